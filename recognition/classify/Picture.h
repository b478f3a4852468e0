#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

class CImage;

// A read-only view of a rectangular region of a 1-bit CImage in which ink is a set bit. Every glyph
// measurement goes through GetPixel, GetWidth and GetHeight. The picture never owns the image.
class CPictureInterface {
public:
    CPictureInterface() = default;
    CPictureInterface(const CPictureInterface&) = delete;
    CPictureInterface& operator=(const CPictureInterface&) = delete;
    virtual ~CPictureInterface() = default;

    virtual bool Prepare(int32_t, int32_t) { return true; }
    // 1 ink, 0 background, -1 outside; (x, y) relative to the region's top-left pixel.
    virtual int GetPixel(int32_t x, int32_t y) const;
    // One less than the region's columns and rows, at least 1.
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    // Switches between a normalised grid and the raw region; plain pictures have only the region.
    virtual void SetNormalized(bool) {}

    int GetPixelAt(TPoint p) const { return GetPixel(p.x, p.y); }
    int32_t GetLeft() const { return m_left; }
    int32_t GetTop() const { return m_top; }
    int32_t GetRight() const { return m_right; }
    int32_t GetBottom() const { return m_bottom; }

    // The longest chain of pixels with the value at p through p along one direction: its first
    // point (backward end), the point one step past its last, and its length. Returns the value at
    // p; -1 gives first = pastEnd = p and length 0.
    int FindHorizontalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const;
    int FindVerticalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const;
    int FindDiagonalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const;
    // Steps (+1, -1): the first point is the lower-left end.
    int FindAntiDiagonalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const;

protected:
    int FindRun(TPoint p, int32_t dx, int32_t dy, TPoint& first, TPoint& pastEnd, int32_t& length) const;

    int32_t m_regionWidth = 0;
    int32_t m_regionHeight = 0;
    int32_t m_left = 0;  // inclusive edges in image coordinates
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    const CImage* m_image = nullptr;
};
