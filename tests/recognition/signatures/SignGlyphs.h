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

// A natural as the music font engraves it at 300 dpi: strokes 4 wide, 15 columns in all, the left
// one from 31 rows above y to 19 below, the right one from 17 above to 33 below, bars 8 thick.
inline void DrawEngravedNatural(TPageBitmap& page, int x, int y) {
    page.Fill(x, y - 31, x + 4, y + 19);
    page.Fill(x + 11, y - 17, x + 15, y + 33);
    FillSlantedBar(page, x, x + 15, y - 12, 8, 2);
    FillSlantedBar(page, x, x + 15, y + 13, 8, 2);
}

// A sharp as the music font engraves it at 300 dpi: 24 columns wide, strokes 3 wide 10 apart (the
// left one from 28 rows above y to 27 below, the right one from 31 above to 25 below), bars 8
// thick rising 8 across the sign, centred 12 rows above y and 9 below.
inline void DrawEngravedSharp(TPageBitmap& page, int x, int y) {
    page.Fill(x + 5, y - 28, x + 8, y + 28);
    page.Fill(x + 15, y - 31, x + 18, y + 26);
    FillSlantedBar(page, x, x + 24, y - 12, 8, 8);
    FillSlantedBar(page, x, x + 24, y + 9, 8, 8);
}

// The bowl's right extent at row offset r from its middle (−s/2 … s/2): rounded at its top, full
// down to a quarter space below its middle, then narrowing to the stem's foot.
inline int FlatBowlWidth(int r, int s) {
    const int top = -s / 2, bottom = s / 2, full = 3 * s / 5;
    if (r < top || r >= bottom) return 0;
    if (r < top + 3) return full - 2 * (top + 3 - r);
    if (r <= s / 4) return full;
    return std::max(1, full * (bottom - r) / (bottom - s / 4));
}

// The width of a flat drawn by DrawFlat.
inline int FlatWidth(int s) { return std::max(2, s / 10) + 3 * s / 5; }

// A stem from two spaces above the bowl's middle, a thick bowl at its foot with a hole:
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
        if (r >= -s / 4 - 2 && r < s / 4)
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

namespace qvtest {

// A page with one five-line stave (lines 3 pixels thick, s = 20 apart, the top line's centre at
// row `top`) from x 20 to width − 20, its record in the stave table as stave 0.
struct TStavePage : TSignPage {
    static constexpr int kSpace = 20;
    int top;
    TStavePage(int width, int height, int top = 80) : TSignPage(width, height), top(top) {
        for (int l = 0; l < 5; ++l) bitmap.Fill(20, top + l * kSpace - 1, width - 20, top + l * kSpace + 2);
    }
    // The row of a position code (0x80 the bottom line, one more per half space up).
    int Row(int code) const { return top + 4 * kSpace - (code - 0x80) * kSpace / 2; }
    CPageRecognizer& Ready() {
        CPageRecognizer& r = TSignPage::Ready();
        TStaveTable& table = *r.StaveTable();
        table.staveCount = 1;
        TStaveRecord& stave = table.records[0];
        stave.leftX = 20;
        stave.rightX = bitmap.geometry.width - 20;
        stave.spacing = kSpace;
        stave.lineThickness = 3 + 4;
        stave.sampleCount = 2;
        for (int i = 0; i < 2; ++i) {
            TStaffLineSample& sample = stave.samples[i];
            sample.x = i == 0 ? stave.leftX : stave.rightX;
            sample.lineCount = 5;
            for (int l = 0; l < 5; ++l) sample.y[l] = top + l * kSpace;
        }
        table.currentStave = table.currentRecord = 0;
        return r;
    }
    const TStaveRecord& Stave() { return recognizer->StaveTable()->records[0]; }
};

}  // namespace qvtest
