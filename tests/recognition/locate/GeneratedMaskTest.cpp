#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TGeneratedPageFile;

constexpr int kLineThickness = 7;  // the stave records' T at 300 dpi (lines of 3 pixels + 4)

bool Ink(const std::vector<uint8_t>& bits, const TPageGeometry& g, int x, int y) {
    return (bits[size_t(g.height - 1 - y) * g.stride + size_t(x / 8)] & (0x80 >> (x % 8))) == 0;
}

// The truth's staves as stave records: nine samples over each stave's length.
void TableOfTruth(const TGeneratedPageFile& page, TStaveTable& table) {
    table.Clear();
    table.staveCount = int(std::min<size_t>(page.staves.size(), kMaxStaves));
    for (int i = 0; i < table.staveCount; ++i) {
        const qvtest::TTruthStave& truth = page.staves[size_t(i)];
        TStaveRecord& stave = table.records[i];
        stave.leftX = int(std::ceil(truth.left));
        stave.rightX = int(truth.right) - 1;
        stave.lineThickness = kLineThickness;
        stave.sampleCount = kMaxStaveSamples;
        for (int k = 0; k < kMaxStaveSamples; ++k) {
            TStaffLineSample& sample = stave.samples[k];
            sample.x = stave.leftX + (stave.rightX - stave.leftX) * k / (kMaxStaveSamples - 1);
            sample.lineCount = truth.lines;
            for (int l = 0; l < truth.lines; ++l) sample.y[l] = int(std::lround(truth.YAt(l, sample.x)));
        }
        stave.spacing = truth.lines > 1 ? (stave.samples[0].y[truth.lines - 1] - stave.samples[0].y[0]) / (truth.lines - 1) : 20;
    }
}

// On a generated piano page: each stave's whole area and its clef go into the managers; after the
// erasing every staff-line row of the truth is ink again from the stave's left to its right end,
// and everything between the lines is erased. The long-symbol pass leaves the page erased and the
// runs showing the unerased page. The page is written with the erased ink red and the protected
// bands green.
TEST(GeneratedMaskTest, ErasingKeepsTheStaffLines) {
    TGeneratedPageFile page;
    std::string error;
    ASSERT_TRUE(qvtest::ReadGeneratedPage(std::string(qvtest::kPagesDir) + "/grand_300", page, error))
        << error;
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(page.header), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    const TPageGeometry& g = recognizer.Geometry();
    const std::vector<uint8_t> original = page.bits;
    TStaveTable& table = *recognizer.StaveTable();
    TableOfTruth(page, table);
    CLocContext& context = recognizer.LocContext();
    std::vector<std::string> log;
    context.SetPassLog(&log);
    context.BindPage(&table, page.bits.data(), &g, nullptr);
    for (int i = 0; i < table.staveCount; ++i) {
        const TStaveRecord& stave = table.records[i];
        const int top = stave.samples[0].y[0];
        const int bottom = stave.samples[0].y[stave.samples[0].lineCount - 1];
        const int32_t area[4] = {stave.leftX, top - 3 * stave.spacing, stave.rightX + 1, bottom + 3 * stave.spacing};
        context.Trash().AddRect(i, area);
        const int32_t clef[4] = {stave.leftX, top - 2 * stave.spacing, stave.leftX + 3 * stave.spacing,
                                 bottom + 2 * stave.spacing};
        context.Clefs().AddItem(i, clef, 1);
    }
    context.MarkRecognized();
    // No chord found accidentals: no second erasing.
    EXPECT_EQ(std::count(log.begin(), log.end(), "ResolveNeighbourOverlaps"), 0);
    EXPECT_EQ(context.SavedBitmap(), original);
    int erased = 0;
    for (int i = 0; i < table.staveCount; ++i) {
        const TStaveRecord& stave = table.records[i];
        const qvtest::TTruthStave& truth = page.staves[size_t(i)];
        for (int x = stave.leftX; x < stave.rightX; ++x) {
            for (int l = 0; l < truth.lines; ++l) {
                const int y = int(std::lround(truth.YAt(l, x)));
                ASSERT_TRUE(Ink(page.bits, g, x, y)) << "stave " << i << " line " << l << " x " << x;
            }
            for (int l = 0; l + 1 < truth.lines; ++l) {
                const int y = int(std::lround((truth.YAt(l, x) + truth.YAt(l + 1, x)) / 2));
                EXPECT_FALSE(Ink(page.bits, g, x, y)) << "stave " << i << " x " << x;
                erased += Ink(original, g, x, y);
            }
        }
    }
    EXPECT_GT(erased, 100);  // heads, stems and clefs crossed the spaces

    // The picture: ink black, erased ink red, the protected bands green (the ink drawn back in them
    // dark green).
    const int w = g.width, h = g.height;
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 255);
    std::vector<uint8_t> inBand(size_t(w) * h, 0);
    for (const CSymbolMask::TBand& band : context.Mask().Bands())
        for (int y = std::max(band.top, 0); y <= std::min(band.bottom, h - 1); ++y)
            for (int x = std::max(band.left, 0); x < std::min(band.right, w); ++x) inBand[size_t(y) * w + x] = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool band = inBand[size_t(y) * w + x] != 0;
            if (Ink(page.bits, g, x, y)) p[0] = 0, p[1] = band ? 140 : 0, p[2] = 0;
            else if (Ink(original, g, x, y)) p[0] = 220, p[1] = 0, p[2] = 0;
            else if (band) p[0] = 150, p[1] = 230, p[2] = 150;
        }
    EXPECT_TRUE(qvtest::WritePng(std::string(qvtest::kPagesDir) + "/mask_grand_300.png", w, h, rgb));

    // The long symbols read the unerased page; the page stays erased.
    const std::vector<uint8_t> erasedPage = page.bits;
    context.FindLongSymbols();
    EXPECT_EQ(page.bits, erasedPage);
    EXPECT_EQ(context.SavedBitmap(), original);
    const TStaveRecord& first = table.records[0];
    const int y = (first.samples[0].y[0] + first.samples[0].y[1]) / 2;
    int16_t start = int16_t(first.leftX + 5), end = 0;
    int blackInRuns = 0;
    for (int x = first.leftX; x < first.leftX + 3 * first.spacing; ++x) {
        start = int16_t(x);
        if (Ink(original, g, x, y)) blackInRuns += recognizer.RleImage().GetRowRunAt(start, end, y) == 0;
    }
    EXPECT_GT(blackInRuns, 0);  // the clef's ink, erased from the page, is in the runs
    context.Clear();
    EXPECT_TRUE(context.SavedBitmap().empty());
    EXPECT_EQ(page.bits, erasedPage);
}

}  // namespace
