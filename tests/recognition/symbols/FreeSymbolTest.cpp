// The free-symbol stage on hand-drawn pages: region moments, the scanner's cuts and strips, and the
// rest recognizer's bar test and size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/symbols/FreeSymbolScanner.h"
#include "recognition/symbols/MomentAnalyzer.h"
#include "recognition/symbols/RestRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "fixtures/recognition/symbols/FlaggedRests.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TPageBitmap;

constexpr int kDrawnSpace = 20;

// A stave of five lines two pixels thick, kDrawnSpace apart, its top line at `top`; the right end's
// lines `drop` rows lower than the left end's.
void AddTestStave(TStaveTable& table, int left, int right, int top, int drop = 0) {
    TStaveRecord& s = table.records[table.staveCount++];
    s = TStaveRecord{};
    s.leftX = left;
    s.rightX = right;
    s.spacing = kDrawnSpace;
    s.lineThickness = 2;
    s.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
        s.samples[k].x = k == 0 ? left : right;
        s.samples[k].lineCount = 5;
        for (int l = 0; l < 5; ++l) s.samples[k].y[l] = top + l * kDrawnSpace + (k == 0 ? 0 : drop);
    }
}

void DrawTestStave(TPageBitmap& page, int left, int right, int top) {
    for (int l = 0; l < 5; ++l) page.Fill(left, top + l * kDrawnSpace, right, top + l * kDrawnSpace + 2);
}

TEST(MomentAnalyzerTest, BlankAndOnePixelWideRegionsHaveNoMoments) {
    TPageBitmap page(64, 64);
    page.Fill(10, 10, 11, 30);  // a one-pixel-wide stroke
    const auto recognizer = page.Read();
    CMomentAnalyzer moments(&recognizer->RleImage());
    struct Case {
        int32_t rect[4];
    } cases[] = {{{30, 30, 50, 50}}, {{10, 10, 11, 30}}, {{5, 20, 40, 21}}};
    for (const Case& c : cases) {
        moments.Compute(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        for (auto [p, q] : {std::pair{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 3}}) EXPECT_EQ(moments.GetMoment(p, q), 0) << c.rect[0];
        EXPECT_EQ(moments.GetPhi1(), 0) << c.rect[0];
        EXPECT_EQ(moments.GetRootPhi2(), 0) << c.rect[0];
    }
}

// A filled 4 x 2 box: offsets -2 .. 1 and -1 .. 0 from the box's centre, over r = sqrt(5).
TEST(MomentAnalyzerTest, FilledBoxGivesItsMomentsAndNoThirdOrderInvariants) {
    TPageBitmap page(32, 32);
    page.Fill(8, 8, 12, 10);
    const auto recognizer = page.Read();
    CMomentAnalyzer moments(&recognizer->RleImage());
    moments.Compute(8, 8, 12, 10);
    EXPECT_EQ(moments.Count(), 8);
    const double r = std::sqrt(5.0);
    EXPECT_NEAR(moments.GetMoment(1, 0), -0.5 / r, 1e-12);
    EXPECT_NEAR(moments.GetMoment(0, 1), -0.5 / r, 1e-12);
    EXPECT_NEAR(moments.GetMoment(2, 0), 0.3, 1e-12);
    EXPECT_NEAR(moments.GetPhi1(), 0.25 + 0.05, 1e-12);
    EXPECT_NEAR(moments.GetRootPhi2(), 0.2, 1e-12);
    for (double v : {moments.GetRootPhi3(), moments.GetRootPhi4(), moments.GetRootPhi5(), moments.GetRootPhi6()})
        EXPECT_NEAR(v, 0, 1e-6);
    // An L is lopsided: its third-order invariants are not 0.
    page.Fill(8, 10, 10, 16);
    const auto lRecognizer = page.Read();
    CMomentAnalyzer l(&lRecognizer->RleImage());
    l.Compute(8, 8, 12, 16);
    EXPECT_GT(l.GetRootPhi3(), 0.01);
    EXPECT_GT(l.GetRootPhi4(), 0.01);
}

TEST(FreeSymbolScannerTest, RectanglesTouchWhenACornerOfOneLiesInTheOther) {
    const struct {
        TShortRect a, b;
        bool touch;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 10, 20, 20}, true},  // corners meet, bounds included
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true},
        {{0, 0, 20, 20}, {5, 5, 8, 8}, true},      // one inside the other
        {{0, 5, 30, 10}, {10, 0, 15, 30}, false},  // a cross
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFreeSymbolScanner::Touch(c.a, c.b), c.touch) << c.b.left << " " << c.b.top;
        EXPECT_EQ(CFreeSymbolScanner::Touch(c.b, c.a), c.touch) << c.b.left << " " << c.b.top;
    }
}

TEST(FreeSymbolScannerTest, ABlobTouchingTwoListedOnesMergesThemAll) {
    CFreeSymbolScanner scanner(nullptr, nullptr, nullptr);
    scanner.AddBlob({0, 0, 10, 10});
    scanner.AddBlob({30, 0, 40, 10});
    scanner.AddBlob({100, 0, 110, 10});
    ASSERT_EQ(scanner.Blobs().size(), 3u);
    scanner.AddBlob({8, 5, 32, 6});
    ASSERT_EQ(scanner.Blobs().size(), 2u);
    bool merged = false;
    for (const auto& blob : scanner.Blobs()) merged = merged || blob.rect == TShortRect{0, 0, 40, 10};
    EXPECT_TRUE(merged);
}

TEST(FreeSymbolScannerTest, StripsFollowTheFlagsAndTheSlopeOfTheStaves) {
    TStaveTable table{};
    AddTestStave(table, 100, 900, 200, 6);  // sloped: its right end 6 rows lower
    AddTestStave(table, 100, 900, 400);
    TPageBitmap page(1000, 700);
    const auto recognizer = page.Read();
    CFreeSymbolScanner scanner(&recognizer->RleImage(), &table, nullptr);
    TShortRect r;
    int fall = 0;
    scanner.SetFlags(CFreeSymbolScanner::kOuterStrips);
    EXPECT_FALSE(scanner.StripRect(1, r, fall));
    ASSERT_TRUE(scanner.StripRect(0, r, fall));
    EXPECT_EQ(r, (TShortRect{100, 0, 900, 200}));  // down to the higher end of the top line
    EXPECT_EQ(fall, 40);
    ASSERT_TRUE(scanner.StripRect(2, r, fall));
    EXPECT_EQ(r, (TShortRect{100, 280, 900, 400}));  // from the higher end of the bottom line
    ASSERT_TRUE(scanner.StripRect(4, r, fall));
    EXPECT_EQ(r, (TShortRect{100, 480, 900, 700}));
    EXPECT_FALSE(scanner.StripRect(5, r, fall));
    scanner.SetFlags(CFreeSymbolScanner::kStaveStrips);
    EXPECT_FALSE(scanner.StripRect(0, r, fall));
    ASSERT_TRUE(scanner.StripRect(1, r, fall));
    EXPECT_EQ(r, (TShortRect{100, 160, 900, 326}));  // half a stave height beyond the lower end
}

// The column cut: a symbol starts a band where the collapsed column counts rise by more than 3 and
// ends at the fall within the fall window.
TEST(FreeSymbolScannerTest, ColumnCutNeedsARiseAbove3AndAFallWithinTheWindow) {
    const struct {
        int height, width;
        size_t blobs;
    } cases[] = {{3, 12, 0}, {4, 12, 1}, {8, 19, 1}, {8, 20, 0}, {8, 30, 0}};
    for (const auto& c : cases) {
        TPageBitmap page(200, 100);
        page.Fill(50, 40, 50 + c.width, 40 + c.height);
        const auto recognizer = page.Read();
        CFreeSymbolScanner scanner(&recognizer->RleImage(), nullptr, nullptr);
        scanner.SegmentStrip({10, 20, 190, 80}, 20);
        ASSERT_EQ(scanner.Blobs().size(), c.blobs) << c.height << " x " << c.width;
        if (c.blobs == 1) EXPECT_EQ(scanner.Blobs()[0].rect, (TShortRect{50, 40, int16_t(50 + c.width), int16_t(40 + c.height)}));
    }
}

// Rests drawn on a stave at 300 dpi proportions (a staff space of 20 pixels).
struct TDrawnRests {
    TPageBitmap page{400, 300};
    TStaveTable table{};
    std::unique_ptr<CPageRecognizer> recognizer;
    TDrawnRests() {
        AddTestStave(table, 20, 380, 100);
        DrawTestStave(page, 20, 380, 100);
    }
    TRestMatch Recognize(const TRestBox& box, int stave = 0) {
        recognizer = page.Read();
        CRestRecognizer rests(&recognizer->RleImage(), &table);
        return rests.Recognize(box, stave);
    }
};

TEST(RestRecognizerTest, BarsHangingFromTheSecondLineOrSittingOnTheMiddleLineAreWholeAndHalfRests) {
    const struct {
        int top;
        ERestKind kind;
    } cases[] = {
        {120, kRestWhole},  // hangs from the second line (y 120)
        {130, kRestHalf},   // sits on the middle line (y 140)
        {126, kRestNone},   // floats between the lines, more than a fifth of a space from both
    };
    for (const auto& c : cases) {
        TDrawnRests p;
        p.page.Fill(100, c.top, 130, c.top + (c.kind == kRestNone ? 9 : 12));
        const TRestMatch match = p.Recognize({100, 95, 130, 185});  // the blob: the bar's columns
        EXPECT_EQ(match.kind, c.kind) << c.top;
        if (match.Found()) {
            EXPECT_EQ(match.box.left, 100) << c.top;
            EXPECT_EQ(match.box.right, 130) << c.top;
        }
    }
}

// A whole rest of a small stave (a space of 12 pixels, lines 3 thick) as an office scan leaves it:
// the line it hangs from thickened by a row along the bar and beside it. The line counts at its drawn
// width; a bar taller than a space stays refused.
TEST(RestRecognizerTest, AWholeRestUnderALineTheScanThickenedIsStillWhole) {
    const struct {
        int lineTop;  // the second line's first row at the bar (drawn: 120)
        int bodyRows;
        ERestKind kind;
    } cases[] = {{120, 7, kRestWhole}, {119, 7, kRestWhole}, {120, 10, kRestNone}};
    for (const auto& c : cases) {
        TPageBitmap page{400, 300};
        TStaveTable table{};
        TStaveRecord& stave = table.records[table.staveCount++];
        stave.leftX = 20;
        stave.rightX = 380;
        stave.spacing = 12;
        stave.lineThickness = 3;
        stave.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            stave.samples[k].x = k == 0 ? 20 : 380;
            stave.samples[k].lineCount = 5;
            for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = 109 + 12 * l;
        }
        for (int l = 0; l < 5; ++l) page.Fill(20, 108 + 12 * l, 380, 111 + 12 * l);
        page.Fill(190, c.lineTop, 228, 123);
        page.Fill(200, 123, 218, 123 + c.bodyRows);
        const auto recognizer = page.Read();
        CRestRecognizer rests(&recognizer->RleImage(), &table);
        EXPECT_EQ(rests.Recognize({200, 100, 218, 150}, 0).kind, c.kind) << c.lineTop << " " << c.bodyRows;
    }
}

TEST(RestRecognizerTest, BeyondTheStavesABarNeedsALedgerLineOnOneSideOnly) {
    const struct {
        bool above, below;
        ERestKind kind;
    } cases[] = {{true, false, kRestWhole}, {false, true, kRestHalf}, {true, true, kRestNone}, {false, false, kRestNone}};
    for (const auto& c : cases) {
        TDrawnRests p;
        // A bar two staff spaces above the stave, its ledger lines wider than the bar.
        p.page.Fill(100, 62, 130, 72);
        if (c.above) p.page.Fill(90, 60, 140, 62);
        if (c.below) p.page.Fill(90, 72, 140, 74);
        EXPECT_EQ(p.Recognize({100, 55, 130, 80}).kind, c.kind) << c.above << c.below;
    }
}

TEST(RestRecognizerTest, CandidatesOfTheWrongSizeOrStaveAreRefused) {
    TDrawnRests p;
    p.page.Fill(100, 120, 130, 132);
    EXPECT_EQ(p.Recognize({96, 95, 134, 185}, 36).kind, kRestNone);  // no stave beyond the 36th
    EXPECT_EQ(p.Recognize({96, 95, 134, 185}, 1).kind, kRestNone);   // no such stave on the page
    TDrawnRests small;
    small.page.Fill(200, 125, 208, 140);  // not taller than a staff space
    EXPECT_EQ(small.Recognize({196, 115, 212, 150}).kind, kRestNone);
    TDrawnRests tall;
    tall.page.Fill(200, 20, 215, 280);  // taller than the size limit
    EXPECT_EQ(tall.Recognize({196, 15, 219, 285}).kind, kRestNone);
}

// A sixty-fourth rest is a staff space taller than the size limit of the shorter rests: it is read
// by its four heads, and a thirty-second rest of the same page stays a thirty-second. The candidate
// is the blob's box as the scanner offers it.
TEST(RestRecognizerTest, SixtyFourthAndThirtySecondRestsAreToldByTheirHeads) {
    const struct {
        const char* what;
        const char* const* cut;
        int rows;
        ERestKind kind;
    } cases[] = {
        {"sixty-fourth", qvtest::kSixtyFourthRest, int(std::size(qvtest::kSixtyFourthRest)), kRestSixtyFourth},
        {"thirty-second", qvtest::kThirtySecondRest, int(std::size(qvtest::kThirtySecondRest)), kRestThirtySecond},
    };
    for (const auto& c : cases) {
        constexpr int kLeft = 150, kTop = 60;
        TPageBitmap page(400, 260);
        TStaveTable table{};
        TStaveRecord& stave = table.records[table.staveCount++];
        stave.leftX = 20;
        stave.rightX = 380;
        stave.spacing = 21;
        stave.lineThickness = 15;  // the column ink of the five lines
        stave.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            stave.samples[k].x = k == 0 ? 20 : 380;
            stave.samples[k].lineCount = 5;
            for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = kTop + 24 + 21 * l;
        }
        TRestBox blob{kLeft + 50, kTop + c.rows, kLeft, kTop};
        for (int y = 0; y < c.rows; ++y) {
            const std::string row = c.cut[y];
            const bool line = row.find('.') == std::string::npos;
            if (line) page.Fill(20, kTop + y, 380, kTop + y + 1);
            for (int x = 0; x < int(row.size()); ++x) {
                if (row[size_t(x)] != '#') continue;
                page.Set(kLeft + x, kTop + y, true);
                if (line) continue;
                blob.left = std::min(blob.left, kLeft + x), blob.right = std::max(blob.right, kLeft + x + 1);
                blob.top = std::min(blob.top, kTop + y), blob.bottom = std::max(blob.bottom, kTop + y + 1);
            }
        }
        const auto recognizer = page.Read();
        CRestRecognizer rests(&recognizer->RleImage(), &table);
        const TRestMatch match = rests.Recognize(blob, 0);
        EXPECT_EQ(match.kind, c.kind) << c.what;
        EXPECT_NEAR(match.box.top, blob.top, 3) << c.what;
        EXPECT_NEAR(match.box.bottom, blob.bottom, 3) << c.what;
    }
}

TEST(RestRecognizerTest, FuzzyScoreCountsOnlyFeaturesInsideTheirIntervals) {
    const TFuzzyFeature table[] = {{0, 1, 0.5}, {0, 1, 0.5}, {1, 0, 0.2}};
    const double inside[] = {0.5, 0.75, 0.2};
    EXPECT_NEAR(FuzzyScore(table, inside, 3), (1 + 0.75 + 1) / 3, 1e-12);
    const double outside[] = {1.0, -0.1, 1.2};  // the bounds are open; the last is always counted
    EXPECT_NEAR(FuzzyScore(table, outside, 3), 0, 1e-12);
}

}  // namespace

namespace {

// Pastes a 44 pixels wide plain PBM cut-out of this folder, `height` rows, at (200, top) of the page.
::testing::AssertionResult PasteCutout(TPageBitmap& page, const std::string& name, int top = 100,
                                       int height = 100) {
    if (page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/symbols/" + name, 200, top, 44,
                   height, true))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": no 44 × " << height << " PBM";
}

// One stave from x 20 to 380 through the cut-out's line rows, `top` the row of the cut-out's top.
TStaveTable CutoutStave(const int (&lineRows)[5], int top) {
    TStaveTable table{};
    TStaveRecord& s = table.records[table.staveCount++];
    s.leftX = 20;
    s.rightX = 380;
    s.spacing = 21;
    s.lineThickness = 2;
    s.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
        s.samples[k].x = k == 0 ? 20 : 380;
        s.samples[k].lineCount = 5;
        for (int l = 0; l < 5; ++l) s.samples[k].y[l] = top + lineRows[l];
    }
    return table;
}

}  // namespace

// A key signature's sharp the key reader left (cut from a LilyPond page, a double sharp's foot at
// its top right) is no quarter rest: its two strokes stand through the blob. The candidates are the
// boxes the scanner offered, the sharp with the staff line above it and without.
TEST(RestRecognizerTest, ASharpsTwoUprightStrokesAreNoQuarterRest) {
    // Pasted at (200, 100); the cut-out's staff lines (rows 11, 32, 52, 73 and 94 on) run across the page.
    TPageBitmap page{400, 300};
    ASSERT_TRUE(PasteCutout(page, "key-sharp-cutout.pbm"));
    const int lineRows[5] = {11, 32, 52, 73, 94};
    for (int row : lineRows) {
        page.Fill(20, 100 + row, 200, 102 + row);
        page.Fill(244, 100 + row, 380, 102 + row);
    }
    const TStaveTable table = CutoutStave(lineRows, 101);
    const auto recognizer = page.Read();
    CRestRecognizer rests(&recognizer->RleImage(), &table);
    for (const TRestBox& candidate : {TRestBox{207, 118, 239, 173}, TRestBox{207, 134, 231, 185}})
        EXPECT_EQ(rests.Recognize(candidate, 0).kind, kRestNone) << candidate.top;
}

// A quarter rest cut from a thin print of a slightly turned page, with the staff lines drawn one row
// above the cut-out's lowest two as well, as the symbol mask draws them where the stave record puts
// them: a line row across the whole box lies in the rest's hook band. It is still a quarter rest,
// as its level neighbours, where the line falls below the band, are.
TEST(RestRecognizerTest, AStaffLineThroughTheHookLeavesAQuarterRest) {
    // Pasted at (200, 100); the cut-out's lines are rows 10, 31, 52, 73 and 94 on, two rows thick
    // but the last.
    TPageBitmap page{400, 300};
    ASSERT_TRUE(PasteCutout(page, "quarter-rest-cutout.pbm"));
    const int lineRows[5] = {10, 31, 52, 72, 93};
    for (int row : lineRows) {
        page.Fill(20, 100 + row, 200, 102 + row);
        page.Fill(244, 100 + row, 380, 102 + row);
        for (int x = 200; x < 244; ++x) page.Set(x, 100 + row, true);
    }
    const TStaveTable table = CutoutStave(lineRows, 100);
    const auto recognizer = page.Read();
    CRestRecognizer rests(&recognizer->RleImage(), &table);
    const TRestMatch match = rests.Recognize({210, 120, 234, 179}, 0);
    EXPECT_EQ(match.kind, kRestQuarter);
    EXPECT_GT(rests.Features().quarter, 0.835);
}

// Quarter rests of a second voice set beyond the stave, cut from the scans of a two-voice page: no
// staff line crosses them above their hook, as one does every rest inside the stave. LilyPond's
// reaches down through the top line; MuseScore's lies wholly below the bottom line. The other lines
// are drawn across the page at their rows.
TEST(RestRecognizerTest, QuarterRestsBeyondTheStaveAreRead) {
    const struct {
        const char* cutout;
        int top;
        int lineRows[5];  // the lines' first rows, from the page's top
        TRestBox blob;    // as the free-symbol scan offers it
    } cases[] = {
        {"rest-over-stave-cutout.pbm", 100, {157, 178, 199, 219, 240}, {211, 105, 233, 164}},
        {"rest-under-stave-cutout.pbm", 150, {41, 62, 83, 104, 125}, {211, 155, 233, 214}},
    };
    for (const auto& c : cases) {
        TPageBitmap page{400, 300};
        ASSERT_TRUE(PasteCutout(page, c.cutout, c.top, 68));
        for (int row : c.lineRows) {
            page.Fill(20, row, 200, row + 2);
            page.Fill(244, row, 380, row + 2);
            if (row < c.top || row >= c.top + 68) page.Fill(200, row, 244, row + 2);
        }
        const TStaveTable table = CutoutStave(c.lineRows, 0);
        const auto recognizer = page.Read();
        CRestRecognizer rests(&recognizer->RleImage(), &table);
        const TRestMatch match = rests.Recognize(c.blob, 0);
        EXPECT_EQ(match.kind, kRestQuarter) << c.cutout << " scores " << rests.Features().quarter;
        EXPECT_NEAR(match.box.top, c.blob.top, 3) << c.cutout;
        EXPECT_NEAR(match.box.bottom, c.blob.bottom, 3) << c.cutout;
    }
}

// The black counts of rows and columns on a speckled page, asked twice over ranges of every kind
// (inside, across and beyond the page, one pixel, empty), equal those counted pixel by pixel.
TEST(RestRecognizerTest, RowAndColumnCountsOnASpeckledPageMatchThePixels) {
    const int width = 97, height = 61;
    const TPageBitmap page = TPageBitmap::Noisy(width, height, 76, 45);
    const auto recognizer = page.Read();
    TStaveTable table{};
    const CRestRecognizer rests(&recognizer->RleImage(), &table);
    const auto black = [&](int x, int y) {
        const uint8_t b = page.bits[size_t(height - 1 - y) * page.geometry.stride + size_t(x >> 3)];
        return (b & (0x80 >> (x & 7))) == 0;
    };
    const auto pixels = [&](bool row, int line, int from, int to) {
        int n = 0;
        for (int p = std::max(from, 0); p < std::min(to, row ? width : height); ++p) n += row ? black(p, line) : black(line, p);
        return n;
    };
    const std::pair<int, int> ranges[] = {{0, 1000}, {-5, 7}, {3, 4}, {10, 10}, {20, 12}, {11, 50}, {40, 2000}, {58, 61}};
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [from, to] : ranges) {
            for (int y : {0, 17, height - 1}) EXPECT_EQ(rests.RowBlack(y, from, to), pixels(true, y, from, to)) << y << " " << from;
            for (int x : {0, 33, width - 1}) EXPECT_EQ(rests.ColumnBlack(x, from, to), pixels(false, x, from, to)) << x << " " << from;
        }
    EXPECT_EQ(rests.RowBlack(-1, 0, width), 0);
    EXPECT_EQ(rests.ColumnBlack(width, 0, height), 0);
}
