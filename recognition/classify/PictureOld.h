#pragma once

#include <cstdint>

#include "recognition/classify/NormalizedPicture.h"

// A picture over a whole CImage (ink is a set bit): the region is 0..right, 0..bottom.
class CPictureInterfaceOld : public CPictureInterface {
public:
    int GetPixel(int32_t x, int32_t y) const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;

protected:
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    int32_t m_oldLeft = 0;
    int32_t m_oldTop = 0;
    int32_t m_oldRight = 0;
    int32_t m_oldBottom = 0;
    const CImage* m_oldImage = nullptr;
};

// The whole image stretched onto a 64 x 64 grid by nearest sample, without trimming or centring.
class CNormalizedPictureInterfaceOld : public CPictureInterfaceOld {
public:
    int GetPixel(int32_t x, int32_t y) const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void SetNormalized(bool normalized) override { m_normalized = normalized; }

    virtual bool Normalize();
    // The second argument is not used.
    virtual void SetImage(const CImage* image, int32_t ignored);

private:
    void Resample();

    int32_t m_grid[kGlyphGrid][kGlyphGrid] = {};  // [row][column]
    bool m_normalized = true;
};
