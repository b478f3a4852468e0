#pragma once

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/stems/LocStem.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace qvtest {

// A page with one stave (lines 100 … 180, 20 apart) on which stems with heads are drawn at x 120,
// with a localizer context over its run lists and a chord bound to it.
struct TChordPage : THeadPage {
    static constexpr int kStemLeft = 120;
    static constexpr int kStemRight = 122;
    std::unique_ptr<CPageRecognizer> recognizer;  // the tests of the page's marks and dots, when asked for
    std::unique_ptr<CLocContext> context;
    CLocStem chord;
    TRect stemRect;

    TChordPage() : THeadPage(260, 320, 100, 20) { Lines(); }
    // A stave of other lines (Note, Head and RowOf assume the one above).
    TChordPage(int staveTop, int staffSpace, int lineThickness)
        : THeadPage(260, 320, staveTop, staffSpace, lineThickness) {
        Lines();
    }

    static int RowOf(int position) { return 100 + (136 - position) * 10; }

    // A head at the position, left of an up stem or right of a down stem, with the ledger lines it
    // needs; the stem reaches 3.5 spaces beyond it unless a tip row is given.
    TChordPage& Note(int position, bool up, bool hollow = false, int tip = -1) {
        const int cy = RowOf(position);
        const double cx = up ? kStemLeft - 12 : kStemRight + 12;
        HeadAt(cx, cy, hollow);
        if (tip < 0) tip = up ? cy - 70 : cy + 70;
        stemRect = up ? TRect{kStemLeft, tip, kStemRight, cy + 2} : TRect{kStemLeft, cy - 2, kStemRight, tip};
        Box(stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
        return *this;
    }
    // A further head of the chord beside the stem (left or right of it).
    TChordPage& Head(int position, bool left, bool hollow = false) {
        HeadAt(left ? kStemLeft - 12 : kStemRight + 12, RowOf(position), hollow);
        return *this;
    }
    TChordPage& HeadAt(double cx, int cy, bool hollow) {
        if (hollow) THeadPage::Head(cx, cy, 13, 8.5, 20, 10, 4, 35);
        else THeadPage::Head(cx, cy, 13, 9, 15, 0, 0, 0, 2.6);
        for (int p = 138; p <= 136 + (100 - cy) / 10; p += 2) Line(int(cx) - 19, int(cx) + 19, RowOf(p));
        for (int p = 126; p >= 136 - (cy - 100) / 10; p -= 2) Line(int(cx) - 19, int(cx) + 19, RowOf(p));
        return *this;
    }
    // Run lists, context and the chord on the stem; with `tests`, the context asks a page recognizer
    // of the same page for the mark and dot tests.
    TChordPage& Ready(int filled = 24, int hollow = 24, bool tests = false) {
        Build(filled, hollow);
        recognizer = tests ? page.Read() : nullptr;
        context = std::make_unique<CLocContext>(image.get(), nullptr, recognizer.get());
        chord.BindContext(context.get());
        chord.Reset();
        chord.stem = stemRect;
        return *this;
    }
};

}  // namespace qvtest
