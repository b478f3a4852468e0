#pragma once

#include <cstdint>

class CImage;

// A walker over the pixels of one image.
class CImageIterator {
public:
    virtual ~CImageIterator() = default;
    virtual void SetX(int32_t x) = 0;
    virtual void SetY(int32_t y) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void NextX() = 0;
    virtual void PrevX() = 0;
    virtual void NextY() = 0;
    virtual void PrevY() = 0;
    virtual int GetValue() const = 0;
    virtual void SetValue(int value) = 0;
    virtual double GetValueF() const = 0;
    virtual void GetRGB(double& r, double& g, double& b) const = 0;
};

// Walks a 1-bit CImage: a set bit reads 0 (black), a clear bit 255. Positions outside the image
// read 255 and ignore writes.
class CBilevelImageIterator : public CImageIterator {
public:
    explicit CBilevelImageIterator(CImage* image);

    void SetX(int32_t x) override;
    void SetY(int32_t y) override;
    void MoveTo(int32_t x, int32_t y) override;
    void NextX() override;
    void PrevX() override;
    void NextY() override;
    void PrevY() override;
    int GetValue() const override;
    // Sets the bit when the low byte of `value` is below 127, clears it otherwise.
    void SetValue(int value) override;
    double GetValueF() const override { return GetValue(); }
    void GetRGB(double& r, double& g, double& b) const override { r = g = b = GetValueF(); }

    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

private:
    uint8_t* CurrentByte() const;

    CImage* m_image;
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint8_t m_mask = 128;
    uint8_t* m_row = nullptr;  // start of the current row; null outside the image
};
