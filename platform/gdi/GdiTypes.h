#pragma once

#include <cstdint>

// Plain geometry, colour and metric records of the device-context layer. Coordinates are integers
// in the units of the device context; y grows downward.

// A colour as 0x00BBGGRR.
using COLORREF = uint32_t;

constexpr COLORREF MakeRgb(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t RedOf(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const TSize&) const = default;
};

// Right and bottom are exclusive.
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // True when both rectangles hold pixels and share at least one.
    bool Intersects(const TRect& o) const {
        return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
    void Offset(int32_t dx, int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool operator==(const TRect&) const = default;
};

// Metrics of one glyph: the ink box and where its top-left lies from the origin (y upward), and the
// advance of the pen.
struct TGlyphMetrics {
    uint32_t blackBoxX = 0;
    uint32_t blackBoxY = 0;
    TPoint glyphOrigin;
    int16_t cellIncX = 0;
    int16_t cellIncY = 0;
};

// Left bearing, ink width and right bearing of a character; their sum is its advance.
struct TAbcWidths {
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};

struct TTextMetrics {
    int32_t height = 0;  // cell height: ascent + descent
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;  // cell height minus the character height
    int32_t aveCharWidth = 0;
};

// Text alignment: one horizontal and one vertical flag.
constexpr uint32_t kTextAlignLeft = 0;
constexpr uint32_t kTextAlignRight = 2;
constexpr uint32_t kTextAlignCenter = 6;
constexpr uint32_t kTextAlignTop = 0;
constexpr uint32_t kTextAlignBottom = 8;
constexpr uint32_t kTextAlignBaseline = 24;
constexpr uint32_t kTextAlignHorizontalMask = 6;
constexpr uint32_t kTextAlignVerticalMask = 24;

// Background modes.
constexpr int kBkTransparent = 1;
constexpr int kBkOpaque = 2;

// Binary raster operations of pens and brushes, by their classic numbers.
constexpr int kRop2Black = 1;
constexpr int kRop2NotMergePen = 2;
constexpr int kRop2MaskNotPen = 3;
constexpr int kRop2NotCopyPen = 4;
constexpr int kRop2MaskPenNot = 5;
constexpr int kRop2Not = 6;
constexpr int kRop2XorPen = 7;
constexpr int kRop2NotMaskPen = 8;
constexpr int kRop2MaskPen = 9;
constexpr int kRop2NotXorPen = 10;
constexpr int kRop2Nop = 11;
constexpr int kRop2MergeNotPen = 12;
constexpr int kRop2CopyPen = 13;
constexpr int kRop2MergePenNot = 14;
constexpr int kRop2MergePen = 15;
constexpr int kRop2White = 16;

// Pattern block transfers.
constexpr uint32_t kPatCopy = 0x00F00021;
constexpr uint32_t kPatInvert = 0x005A0049;
constexpr uint32_t kDstInvert = 0x00550009;

// Pen styles.
constexpr int kPenSolid = 0;
constexpr int kPenDash = 1;
constexpr int kPenDot = 2;
constexpr int kPenNull = 5;
