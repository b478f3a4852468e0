#pragma once

#include <cstdint>

#include "recognition/classify/Picture.h"

constexpr int32_t kGlyphGrid = 64;

// Ink mass, density, first moments and centroid of a picture's raw region.
class CPictureMoments {
public:
    explicit CPictureMoments(const CPictureInterface& picture) : m_picture(picture) {}
    void Compute();

    int32_t width = 0;
    int32_t height = 0;
    int32_t mass = 0;
    double density = 0.0;
    double momentX = 0.0;
    double momentY = 0.0;
    double centroidX = 0.0;
    double centroidY = 0.0;

private:
    const CPictureInterface& m_picture;
};

// A glyph picture that also holds a 64 x 64 grid: the region trimmed of nearly empty top and bottom
// rows and scaled around its ink centroid (SetRegion), or stretched onto the grid (SetRegionResampled).
// In normalised mode (the default) every query answers from the grid.
class CNormalizedPictureInterface : public CPictureInterface {
public:
    CNormalizedPictureInterface();

    int GetPixel(int32_t x, int32_t y) const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void SetNormalized(bool normalized) override { m_normalized = normalized; }
    bool IsNormalized() const { return m_normalized; }

    // Only the rectangle's size is used; the region's top-left pixel is (x, y).
    virtual void SetRegion(const CImage* image, const TRect& rectangle, int32_t x, int32_t y);
    virtual bool Normalize();
    virtual void SetRegionResampled(const CImage* image, const TRect& rectangle, int32_t x, int32_t y);

    double GetInkDensity() const { return m_density; }

private:
    void PlaceRegion(const CImage* image, const TRect& rectangle, int32_t x, int32_t y);
    bool IsLightRow(int32_t y, int32_t tolerance) const;
    void TrimRows();
    void ScaleAroundCentroid();
    void Resample();

    int32_t m_grid[kGlyphGrid][kGlyphGrid] = {};  // [row][column]
    bool m_normalized = true;
    double m_density = 0.0;
    int32_t m_centroidX = 0;
    int32_t m_centroidY = 0;
    double m_scale = 0.0;
};
