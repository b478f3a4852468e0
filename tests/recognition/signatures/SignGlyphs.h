#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/barlines/BarlineTestPages.h"

namespace qvtest {

// Hand-drawn accidentals at a staff space s (glyph boxes start at x; y is the centre row, for a
// flat the middle of its bowl). Sizes follow printed music at 300 dpi (s = 20).
inline void FillSlantedBar(TPageBitmap& page, int left, int right, int centreY, int thickness, int rise) {
    const int width = right - left;
    for (int x = left; x < right; ++x) {
        const int top = centreY - thickness / 2 - (x - left - width / 2) * rise / std::max(width, 1);
        page.Fill(x, top, x + 1, top + thickness);
    }
}

// Two strokes, the right one higher, crossed by two bars rising to the right: s wide.
inline void DrawSharp(TPageBitmap& page, int x, int y, int s) {
    const int stroke = std::max(2, s / 10);
    page.Fill(x + s / 5, y - 6 * s / 5, x + s / 5 + stroke, y + 7 * s / 5);
    page.Fill(x + 7 * s / 10, y - 7 * s / 5, x + 7 * s / 10 + stroke, y + 6 * s / 5);
    FillSlantedBar(page, x, x + s, y - s / 2, 3 * s / 10, s / 3);
    FillSlantedBar(page, x, x + s, y + s / 2, 3 * s / 10, s / 3);
}

// The left stroke high, the right one low, two bars between them: 7s/10 wide.
inline void DrawNatural(TPageBitmap& page, int x, int y, int s) {
    const int stroke = std::max(2, s / 10), w = 7 * s / 10;
    page.Fill(x, y - 7 * s / 5, x + stroke, y + 3 * s / 5);
    page.Fill(x + w - stroke, y - 3 * s / 5, x + w, y + 7 * s / 5);
    FillSlantedBar(page, x, x + w, y - s / 2, s / 4, s / 4);
    FillSlantedBar(page, x, x + w, y + s / 2, s / 4, s / 4);
}

// The bowl's right extent at row offset r from its middle (−s/2 … s/2): widest at its middle,
// narrowing to the stem's foot.
inline int FlatBowlWidth(int r, int s) {
    const int top = -s / 2, widest = 0, bottom = s / 2, full = 3 * s / 5;
    if (r < top || r >= bottom) return 0;
    if (r < widest) return full - (widest - r) / 2;
    return std::max(1, full * (bottom - r) / (bottom - widest));
}

// A stem from two spaces above the bowl's middle, a thick bowl at its foot with a small hole:
// returns the glyph's width.
inline int DrawFlat(TPageBitmap& page, int x, int y, int s) {
    const int stroke = std::max(2, s / 10);
    page.Fill(x, y - 2 * s, x + stroke, y + s / 2);
    int width = stroke;
    for (int r = -s / 2; r < s / 2; ++r) {
        const int outer = FlatBowlWidth(r, s);
        if (outer == 0) continue;
        page.Fill(x + stroke, y + r, x + stroke + outer, y + r + 1);
        width = std::max(width, stroke + outer);
        if (r >= -s / 4 && r < s / 4)
            for (int c = x + stroke; c < x + stroke + outer - 5; ++c) page.Set(c, y + r, false);
    }
    return width;
}

// A blank page of the given size with its recognizer, the run lists rebuilt on demand.
struct TSignPage {
    TPageBitmap bitmap;
    std::unique_ptr<CPageRecognizer> recognizer = std::make_unique<CPageRecognizer>();
    std::vector<int16_t> buffer = std::vector<int16_t>(400, 0);

    TSignPage(int width, int height) : bitmap(width, height) {}
    CPageRecognizer& Ready() {
        recognizer->SetPage(BarlinePageHeader(bitmap));
        recognizer->BuildPageLists(bitmap.bits.data());
        return *recognizer;
    }
    TProfileSpan Span() { return {buffer.data(), int(buffer.size())}; }
};

}  // namespace qvtest
