// Staves of thin lines that a poor scan turns or leaves dotted: the skew the rows of ink show, the
// page bitmap with the lines' gaps closed, and the staves found through both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/rle/RleImage.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/driver/StageTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader Header300(const TPageBitmap& page) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    return header;
}

// Five lines `thickness` rows thick, 21 rows apart, from `left` to `right`, falling one row per
// `run` columns (negative: rising; 0: level), with a stroke at both ends; of the lines' pixels about
// `percent` in a hundred are drawn, the same ones every time (a poor scan's grey lines).
void DrawStave(TPageBitmap& page, int left, int right, int top, int run, int thickness, uint32_t percent = 100) {
    const auto rowAt = [&](int x) {
        return run == 0 ? 0 : int(std::floor(double(x - left) / run));
    };
    uint32_t seed = uint32_t(top);
    for (int k = 0; k < 5; ++k)
        for (int x = left; x < right; ++x)
            for (int y = top + 21 * k + rowAt(x); y < top + 21 * k + rowAt(x) + thickness; ++y) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 16) % 100 < percent) page.Set(x, y, true);
            }
    for (int x : {left, right - 3}) page.Fill(x, top + rowAt(x), x + 3, top + 84 + rowAt(x) + thickness);
}

bool Ink(const TPageGeometry& g, const std::vector<uint8_t>& bits, int x, int y) {
    return (bits[size_t(g.height - 1 - y) * g.stride + size_t(x >> 3)] & (0x80 >> (x & 7))) == 0;
}

// A page turned by a degree either way (a row step every 57 columns), by a third of a degree and not
// at all, its lines two rows thick: the turn comes back as the stave table's skew (columns per row
// step, positive when the lines fall to the right), and a page within 20 rows of level over its
// width counts as level.
TEST(TurnedThinLinesTest, TheRowsOfInkGiveTheSkewOfATurnedPage) {
    for (const auto& [run, skew] : {std::pair{57, 57}, std::pair{-57, -57}, std::pair{172, 0}, std::pair{0, 0}}) {
        TPageBitmap page(2480, 1400);
        for (int s = 0; s < 3; ++s) DrawStave(page, 120, 2360, 200 + 380 * s + (run < 0 ? 60 : 0), run, 2);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(Header300(page)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        const int estimate = recognizer.StaveFinder().EstimateLineSkew();
        if (skew == 0) EXPECT_EQ(estimate, 0) << run;
        else EXPECT_NEAR(estimate, skew, 3) << run;
    }
}

// Thin grey lines turned by a degree break into pieces a row high that make no stave: the page is
// still not refused on its first attempt but asks to be turned back by the skew its rows of ink show,
// its bits as they were (the turn starts from the page as scanned, lone pixels and all).
TEST(TurnedThinLinesTest, APageOfTurnedThinLinesAsksToBeTurned) {
    TPageBitmap bitmap(2480, 1400);
    for (int s = 0; s < 3; ++s) DrawStave(bitmap, 120, 2360, 200 + 380 * s, 57, 2, 60);
    bitmap.Set(1000, 1300, true);  // a speck the cleaning would take
    const std::vector<uint8_t> scanned = bitmap.bits;
    TBitmapInfoHeader header = Header300(bitmap);
    TBuilderFixture fixture;
    qvtest::TStageProgress progress;
    CPageRecognizer recognizer(nullptr);
    TRecogPage page;
    page.image = &header;
    page.bits = bitmap.bits.data();
    page.firstAttempt = 1;
    EXPECT_EQ(recognizer.RecognizePage(page, &progress, fixture.builder.get()), 0);
    EXPECT_NEAR(page.deskewRequest, 57, 3);
    EXPECT_TRUE(bitmap.bits == scanned);
}

// Pastes a 1-bit PBM cut-out of tests/recognition/ of the given size into the page, its top left
// corner at (left, 200).
bool PasteCutOut(TPageBitmap& page, const std::string& name, int width, int height, int left = 200) {
    return page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/" + name, left, 200, width, height);
}

// Each row takes the ink of its neighbours; white gaps up to the limit between ink are filled, wider
// ones and the white beyond the last ink stay.
TEST(TurnedThinLinesTest, ClosingFillsShortGapsBetweenInkOfThreeRows) {
    TPageBitmap page(40, 9);
    page.Fill(2, 4, 5, 5);    // ink ...
    page.Fill(8, 3, 10, 4);   // ... a gap of 3, a row higher
    page.Fill(14, 5, 16, 6);  // a gap of 4, a row lower
    page.Fill(30, 0, 31, 1);  // alone in the top row
    const std::vector<uint8_t> closed = CloseLineGaps(page.geometry, page.bits.data(), 3);
    ASSERT_EQ(closed.size(), page.bits.size());
    const auto row = [&](int y) {
        std::string text;
        for (int x = 0; x < 40; ++x) text += Ink(page.geometry, closed, x, y) ? '#' : '.';
        return text;
    };
    EXPECT_EQ(row(0), "..............................#.........");
    EXPECT_EQ(row(1), "..............................#.........");
    EXPECT_EQ(row(2), "........##..............................");
    EXPECT_EQ(row(3), "..########..............................");
    EXPECT_EQ(row(4), "..########....##........................");
    EXPECT_EQ(row(5), "..###.........##........................");
    EXPECT_EQ(row(6), "..............##........................");
    EXPECT_EQ(row(7), "........................................");
    // Padding bits past the width stay white.
    EXPECT_EQ(closed[size_t(page.geometry.stride) - 1] & 0xFF, 0xFF);
}

// A stave cut from a poor scan of a MuseScore page turned back level: its thin grey lines came out
// dotted (the third and fourth barely), and the lines' pieces made no stave, so that the page was
// refused. With the gaps closed the stave is found, its lines where they are drawn.
TEST(TurnedThinLinesTest, AStaveOfDottedLinesIsFound) {
    TPageBitmap page(2480, 600);
    ASSERT_TRUE(PasteCutOut(page, "dotted-lines-cutout.pbm", 1200, 150));
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(Header300(page)), 1);
    ASSERT_TRUE(recognizer.PrepareStaves(page.bits.data(), true));
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 1);
    EXPECT_EQ(table.pageSkew, 0);
    const TStaveRecord& stave = table.records[0];
    EXPECT_LT(stave.leftX, 260);
    EXPECT_GT(stave.rightX, 1350);
    ASSERT_GE(stave.sampleCount, 1);
    ASSERT_EQ(stave.samples[0].lineCount, 5);
    // The top line runs from row 236 at the left to row 232 (the scan bowed the page), the lines
    // 20 or 21 rows apart.
    for (int k = 0; k < stave.sampleCount; ++k) {
        const TStaffLineSample& sample = stave.samples[k];
        ASSERT_EQ(sample.lineCount, 5) << k;
        EXPECT_NEAR(sample.y[0], 234, 2) << k;
        for (int line = 1; line < 5; ++line) EXPECT_NEAR(sample.y[line] - sample.y[line - 1], 20.5, 1) << k << " " << line;
    }
}

// A stave cut from a poor scan of a MuseScore page turned back level, its bottom line left dotted:
// the stave was made of the four solid lines and an empty line a space above them (the tracing
// followed neither that line nor the dotted one), so that every note read a third too high. The
// dotted line, with ink along the stave, is the stave's fifth line.
TEST(TurnedThinLinesTest, AStaveKeepsItsDottedBottomLineOverEmptyPaperAbove) {
    TPageBitmap page(2480, 600);
    ASSERT_TRUE(PasteCutOut(page, "dotted-bottom-line-cutout.pbm", 2480, 180, 0));
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(Header300(page)), 1);
    ASSERT_TRUE(recognizer.PrepareStaves(page.bits.data()));
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 1);
    const TStaveRecord& stave = table.records[0];
    ASSERT_GE(stave.sampleCount, 1);
    for (int k = 0; k < stave.sampleCount; ++k) {
        const TStaffLineSample& sample = stave.samples[k];
        ASSERT_EQ(sample.lineCount, 5) << k;
        // The lines run from row 251 in the middle to 256 at the ends (the scan bowed the page).
        EXPECT_NEAR(sample.y[0], 253, 4) << k;
        EXPECT_NEAR(sample.y[4], 337, 4) << k;
    }
}

}  // namespace
