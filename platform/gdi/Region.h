#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"

// An area of the plane made of disjoint rectangles (banded: rows of equal top and bottom, sorted).
class CRgn {
public:
    enum class ECombine { And, Or, Xor, Diff };

    CRgn() = default;
    explicit CRgn(const TRect& rect);

    static CRgn Combine(const CRgn& a, const CRgn& b, ECombine mode);

    bool IsEmpty() const { return m_rects.empty(); }
    bool Contains(TPoint p) const;
    // The smallest rectangle holding the region; empty for an empty region.
    TRect GetBox() const;
    const std::vector<TRect>& GetRects() const { return m_rects; }
    void Offset(int32_t dx, int32_t dy);

    bool operator==(const CRgn&) const = default;

private:
    std::vector<TRect> m_rects;
};
