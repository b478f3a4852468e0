#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/MarkBits.h"
#include "fixtures/recognition/symbols/DottedRests.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/recognition/stems/StemTestPage.h"

namespace {

using qvtest::TStemTestPage;

// A chord of one filled head, 14 x 10, on a 120 x 160 page; its centre column is 57.
constexpr TShortRect kChord{50, 80, 64, 90};
constexpr int kCentre = 57;
constexpr int kHeadWidth = 14;

// A wedge of `rows` rows with its point at (kCentre, py): opening upward (point at the bottom)
// when `pointDown`, else downward. Two arms three pixels wide, one pixel further out per row; a
// filled wedge is one solid triangle.
void Wedge(TStemTestPage& page, int py, int rows, bool pointDown, bool filled = false) {
    for (int k = 0; k < rows; ++k) {
        const int y = pointDown ? py - k : py + k;
        if (filled) page.Box(kCentre - k, y, kCentre + k + 1, y + 1);
        else {
            page.Box(kCentre - k - 2, y, kCentre - k + 1, y + 1);
            page.Box(kCentre + k, y, kCentre + k + 3, y + 1);
        }
    }
}

// A fermata above: a round arc of 12 rows from its crown at row `crown`, arms four pixels wide,
// and a 4 x 4 dot under the crown in rows crown + 7 … crown + 10.
void FermataAbove(TStemTestPage& page, int crown) {
    const int out[12] = {0, 2, 4, 6, 7, 8, 9, 10, 10, 11, 11, 11};
    for (int k = 0; k < 12; ++k) {
        page.Box(kCentre - out[k] - 3, crown + k, kCentre - out[k] + 1, crown + k + 1);
        page.Box(kCentre + out[k], crown + k, kCentre + out[k] + 4, crown + k + 1);
    }
    page.Box(kCentre - 1, crown + 7, kCentre + 3, crown + 11);
}

// A down-bow above: a bar four rows thick and 18 wide from row `top`, legs three wide reaching
// eleven rows down.
void DownBow(TStemTestPage& page, int top) {
    page.Box(48, top, 66, top + 4);
    page.Box(48, top, 51, top + 11);
    page.Box(63, top, 66, top + 11);
}

// An accent: two strokes three rows thick meeting at a point on the right.
void AccentAbove(TStemTestPage& page) {
    page.Line(49, 60, 65, 66, 3);
    page.Line(49, 72, 65, 66, 3);
}

int ChordMarks(TStemTestPage& page, bool bowings, TShortRect rects[12]) {
    return page.recognizer->MarkFinder().FindChordMarks(page.Moved(kChord), 7, kHeadWidth, kChord.top,
                                                        kChord.bottom, page.rows, bowings, rects);
}

TEST(MarkFindersTest, EachMarkAroundAChordSetsItsBit) {
    struct TCase {
        const char* what;
        std::function<void(TStemTestPage&)> draw;
        bool bowings;
        int bits;
    } cases[] = {
        {"nothing", [](TStemTestPage&) {}, true, 0},
        {"staccato above", [](TStemTestPage& p) { p.Box(55, 73, 59, 77); }, false, kMarkStaccatoAbove},
        {"staccato below", [](TStemTestPage& p) { p.Box(55, 93, 59, 97); }, false, kMarkStaccatoBelow},
        {"fermata above, its dot no staccato", [](TStemTestPage& p) { FermataAbove(p, 67); }, false,
         kMarkFermataAbove},
        {"accent above", AccentAbove, false, kMarkAccentAbove},
        {"strong accent above", [](TStemTestPage& p) { Wedge(p, 68, 8, false); }, false, kMarkStrongAccentAbove},
        {"strong accent below", [](TStemTestPage& p) { Wedge(p, 101, 8, true); }, false, kMarkStrongAccentBelow},
        {"tenuto below", [](TStemTestPage& p) { p.Box(49, 93, 65, 96); }, false, kMarkTenutoBelow},
        {"up-bow", [](TStemTestPage& p) { Wedge(p, 75, 8, true); }, true, kMarkUpBow},
        {"down-bow", [](TStemTestPage& p) { DownBow(p, 66); }, true, kMarkDownBow},
        {"down-bow not asked for", [](TStemTestPage& p) { DownBow(p, 66); }, false, 0},
    };
    const int n = int(std::size(cases));
    TStemTestPage page(120 * n, 160);
    for (int k = 0; k < n; ++k) {
        page.dx = 120 * k;
        page.Box(kChord.left, kChord.top, kChord.right, kChord.bottom);
        cases[k].draw(page);
    }
    page.Read();
    for (int k = 0; k < n; ++k) {
        page.dx = 120 * k;
        TShortRect rects[12];
        EXPECT_EQ(ChordMarks(page, cases[k].bowings, rects), cases[k].bits) << cases[k].what;
    }
}

TEST(MarkFindersTest, AFermataAboveTakesItsDotFromTheStaccatoTest) {
    TStemTestPage page(120, 160);
    page.Box(kChord.left, kChord.top, kChord.right, kChord.bottom);
    FermataAbove(page, 67);
    page.Read();
    TShortRect rects[12];
    EXPECT_EQ(ChordMarks(page, false, rects), kMarkFermataAbove);
    // The arc spans its arms and reaches down to its dot.
    EXPECT_EQ(rects[2], (TShortRect{kCentre - 14, 67, kCentre + 15, 79}));
    // Alone, the staccato test would read the fermata's dot as a staccato.
    TShortRect above, below;
    EXPECT_EQ(page.recognizer->MarkFinder().FindStaccatos(kChord, 7, page.rows, above, below), kMarkStaccatoAbove);
    EXPECT_EQ(above, (TShortRect{kCentre - 1, 74, kCentre + 2, 78}));
}

// Staccato dots by the stave's line thickness T: sizes m … M in a band of T + (T + 1) / 2 rows,
// m = 4 below T = 28 and (T + 4) / 8 from there, M = T - (T + 2) / 4.
TEST(MarkFindersTest, StaccatoDotSizesAndBandFollowTheLineThickness) {
    struct TCase {
        int t, width, height, gap;  // the dot's size and its first row below the chord
        bool found;
    } cases[] = {
        {7, 4, 4, 2, true},     {7, 5, 5, 2, true},     {7, 3, 3, 2, false},   {7, 6, 6, 2, false},
        {7, 4, 4, 7, true},     {7, 4, 4, 8, false},    {27, 4, 4, 2, true},   {27, 20, 20, 2, true},
        {27, 21, 21, 2, false}, {27, 4, 4, 37, true},   {27, 4, 4, 38, false}, {40, 4, 4, 2, false},
        {40, 5, 5, 2, true},    {40, 30, 30, 2, true},  {40, 31, 31, 2, false},
        // Twice as wide as high is no dot.
        {27, 16, 8, 2, false},  {27, 15, 8, 2, true},
    };
    const TShortRect chord{20, 60, 100, 70};
    const int n = int(std::size(cases));
    TStemTestPage page(140 * n, 200);
    for (int k = 0; k < n; ++k) {
        page.dx = 140 * k;
        page.Box(chord.left, chord.top, chord.right, chord.bottom);
        const int left = 60 - cases[k].width / 2, top = chord.bottom + cases[k].gap;
        page.Box(left, top, left + cases[k].width, top + cases[k].height);
    }
    CPageRecognizer& recognizer = page.Read();
    for (int k = 0; k < n; ++k) {
        const TCase& c = cases[k];
        page.dx = 140 * k;
        const int left = 60 - c.width / 2 + page.dx, top = chord.bottom + c.gap;
        TShortRect above, below;
        const int bits = recognizer.MarkFinder().FindStaccatos(page.Moved(chord), c.t, page.rows, above, below);
        EXPECT_EQ(bits, c.found ? kMarkStaccatoBelow : 0)
            << "T " << c.t << ", " << c.width << " x " << c.height << " at " << c.gap;
        if (c.found)
            EXPECT_EQ(below, (TShortRect{int16_t(left), int16_t(top), int16_t(left + c.width - 1),
                                         int16_t(top + c.height)}));
    }
}

TEST(MarkFindersTest, WedgeArmsRunningTogetherSetNoBit) {
    TStemTestPage page(240, 160);
    for (bool filled : {false, true}) {
        page.dx = filled ? 120 : 0;
        page.Box(kChord.left, kChord.top, kChord.right, kChord.bottom);
        Wedge(page, 101, 8, true, filled);
    }
    CPageRecognizer& recognizer = page.Read();
    for (bool filled : {false, true}) {
        page.dx = filled ? 120 : 0;
        TShortRect out;
        int left = 0, right = 0;
        const TShortRect below = page.Moved({kChord.left, kChord.bottom, kChord.right, kChord.bottom + 42});
        EXPECT_EQ(recognizer.MarkFinder().TraceWedge(below, 7, kHeadWidth, page.rows, 1, out, left, right), 1)
            << filled;
        EXPECT_EQ(out, page.Moved({int16_t(kCentre - (filled ? 7 : 9)), 94, int16_t(kCentre + (filled ? 8 : 10)), 102}))
            << filled;
        EXPECT_EQ(left, filled ? -1 : 3);
        EXPECT_EQ(right, filled ? -1 : 3);
        TShortRect a, b;
        EXPECT_EQ(recognizer.MarkFinder().FindStrongAccents(page.Moved(kChord), 7, kHeadWidth, kChord.top,
                                                            kChord.bottom, page.rows, a, b),
                  filled ? 0 : kMarkStrongAccentBelow);
    }
}

// A tenuto is at most 2T/3 rows thick.
TEST(MarkFindersTest, TenutoBarThicknessByLineThickness) {
    struct TCase {
        int t, rows;
        bool found;
    } cases[] = {{4, 2, true}, {4, 3, false}, {7, 3, true}, {7, 5, false}};
    const int n = int(std::size(cases));
    TStemTestPage page(120 * n, 160);
    for (int k = 0; k < n; ++k) {
        page.dx = 120 * k;
        page.Box(kChord.left, kChord.top, kChord.right, kChord.bottom);
        page.Box(49, 92, 65, 92 + cases[k].rows);
    }
    CPageRecognizer& recognizer = page.Read();
    for (int k = 0; k < n; ++k) {
        const TCase& c = cases[k];
        page.dx = 120 * k;
        TShortRect above, below;
        EXPECT_EQ(recognizer.MarkFinder().FindTenutos(page.Moved(kChord), c.t, kHeadWidth, page.rows, above, below),
                  c.found ? kMarkTenutoBelow : 0)
            << "T " << c.t << ", " << c.rows << " rows";
        if (c.found) EXPECT_EQ(below, page.Moved({49, 92, 65, int16_t(92 + c.rows)}));
    }
}

// A rest asks for its fermata with the staff space (20) for the line thickness and its own width
// for the head width; above the stave's top line the arc and its dot are found.
TEST(MarkFindersTest, ARestFindsItsFermataAboveTheStave) {
    TStemTestPage page(120, 220);
    FermataAbove(page, 64);
    page.Box(50, 95, 64, 125);  // the rest, inside the stave
    CPageRecognizer& recognizer = page.Read();
    auto table = std::make_unique<TStaveTable>();
    table->Clear();
    table->staveCount = 1;
    TStaveRecord& stave = table->records[0];
    stave.spacing = 20;
    stave.lineThickness = 7;
    stave.rightX = 120;
    stave.sampleCount = 2;
    for (int k = 0; k < 3; ++k) {
        stave.samples[k].x = k == 2 ? 120 : 0;
        stave.samples[k].lineCount = 5;
        for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 80 + 20 * line;
    }
    CLocContext& context = recognizer.LocContext();
    context.BindPage(table.get(), page.bitmap.bits.data(), &page.bitmap.geometry, nullptr);
    std::vector<int16_t> transfer(size_t(CStaveParams::kTransferRows) * 220);
    int16_t* rows[CStaveParams::kTransferRows];
    for (int k = 0; k < CStaveParams::kTransferRows; ++k) rows[k] = transfer.data() + 220 * k;
    context.GetStave(0).Params().SetTransferBuffer(rows);
    const int32_t rest[4] = {50, 95, 64, 125};
    int32_t above[4] = {}, below[4] = {};
    EXPECT_EQ(context.FindFermatas(0, rest, above, below), kMarkFermataAbove);
    EXPECT_EQ(std::vector<int32_t>(above, above + 4), (std::vector<int32_t>{kCentre - 14, 64, kCentre + 15, 76}));
    context.Rests().AddRest(0, rest, 4);
    qvtest::TRecordingEmitter emitter;
    context.Rests().EmitAll(emitter, 0);
    EXPECT_EQ(emitter.calls, (std::vector<std::string>{"stave 0", "rest 50 4 0 -1"}));
    context.BindPage(nullptr, nullptr, nullptr, nullptr);
}

// A rest's dots, on cut-outs of a generated page: a half rest's dot a staff space and a half clear
// of its bar is the rest's, as is a quarter rest's dot close beside it.
TEST(MarkFindersTest, ADottedRestFindsItsDotBesideIt) {
    const struct {
        const char* what;
        const char* const* cut;
        int rows;
        int32_t kind;
        int32_t rest[4];  // the rest's ink in the cut
    } cases[] = {
        {"half", qvtest::kDottedHalfRest, int(std::size(qvtest::kDottedHalfRest)), 3, {20, 51, 51, 63}},
        {"quarter",
         qvtest::kDottedQuarterRest,
         int(std::size(qvtest::kDottedQuarterRest)),
         4,
         {11, 31, 38, 90}},
    };
    for (const auto& c : cases) {
        constexpr int kLeft = 100, kWidth = 300, kHeight = 140, kTop = 10;
        TStemTestPage page(kWidth, kHeight);
        for (int y = 0; y < c.rows; ++y) {
            const std::string row = c.cut[y];
            if (std::count(row.begin(), row.end(), '#') * 10 > int(row.size()) * 9)
                page.Box(0, kTop + y, kWidth, kTop + y + 1);
            for (int x = 0; x < int(row.size()); ++x)
                if (row[size_t(x)] == '#') page.Box(kLeft + x, kTop + y, kLeft + x + 1, kTop + y + 1);
        }
        CPageRecognizer& recognizer = page.Read();
        auto table = std::make_unique<TStaveTable>();
        table->Clear();
        table->staveCount = 1;
        TStaveRecord& stave = table->records[0];
        stave.spacing = 21;
        stave.lineThickness = 15;
        stave.rightX = kWidth;
        stave.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            stave.samples[k].x = k == 1 ? kWidth : 0;
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = kTop + 22 + 21 * line;
        }
        CLocContext& context = recognizer.LocContext();
        context.BindPage(table.get(), page.bitmap.bits.data(), &page.bitmap.geometry, nullptr);
        std::vector<int16_t> transfer(size_t(CStaveParams::kTransferRows) * kWidth);
        int16_t* rows[CStaveParams::kTransferRows];
        for (int k = 0; k < CStaveParams::kTransferRows; ++k) rows[k] = transfer.data() + kWidth * k;
        context.GetStave(0).Params().SetTransferBuffer(rows);
        const int32_t rest[4] = {kLeft + c.rest[0], kTop + c.rest[1], kLeft + c.rest[2], kTop + c.rest[3]};
        context.Rests().AddRest(0, rest, c.kind);
        qvtest::TRecordingEmitter emitter;
        context.Rests().EmitAll(emitter, 0);
        EXPECT_EQ(emitter.calls,
                  (std::vector<std::string>{
                      "stave 0", "rest " + std::to_string(rest[0]) + " " + std::to_string(c.kind) + " 1 0"}))
            << c.what;
        context.BindPage(nullptr, nullptr, nullptr, nullptr);
    }
}

// Columns 10 … 16 hold runs from row 20 down, 5, 8, 8, 3, 8, 2 and 0 rows long; rows 30 … 36 hold
// runs from column 40 leftward of the same lengths.
TEST(MarkFindersTest, ReachingColumnsAndRowsByMode) {
    TStemTestPage page(60, 60);
    const int lengths[7] = {5, 8, 8, 3, 8, 2, 0};
    for (int k = 0; k < 7; ++k) {
        page.Box(10 + k, 20, 11 + k, 20 + lengths[k]);
        page.Box(41 - lengths[k], 30 + k, 41, 31 + k);
    }
    CPageRecognizer& recognizer = page.Read();
    struct TCase {
        int mode, limit, column;
    } cases[] = {{-1, 100, 11}, {1, 100, 14}, {0, 100, 12}, {0, 8, 10}, {1, 5, 13}};
    for (const TCase& c : cases) {
        EXPECT_EQ(recognizer.MarkFinder().FindColumnReachingDown(10, 16, 20, c.mode, c.limit), c.column)
            << "mode " << c.mode << ", limit " << c.limit;
        EXPECT_EQ(recognizer.MarkFinder().FindRowReachingLeft(40, 30, 36, c.mode > 0 ? 1 : 0, c.limit),
                  c.mode == 0 ? (c.limit == 8 ? 30 : 31) : c.column + 20)
            << "mode " << c.mode << ", limit " << c.limit;
    }
    EXPECT_EQ(recognizer.MarkFinder().FindColumnReachingDown(16, 16, 20, 0, 100), -1);
    EXPECT_EQ(recognizer.MarkFinder().FindColumnReachingUp(10, 16, 22, 1, 100), 14);
}

TEST(MarkFindersTest, SearchesOffThePageFindNothing) {
    TStemTestPage page(40, 30);
    page.Box(10, 0, 24, 10);
    CPageRecognizer& recognizer = page.Read();
    TShortRect rects[12];
    const TShortRect chord{10, 0, 24, 10};
    EXPECT_EQ(recognizer.MarkFinder().FindChordMarks(chord, 40, kHeadWidth, -30000, 30000, page.rows, true, rects), 0);
    TShortRect out;
    EXPECT_EQ(recognizer.MarkFinder().FindDot(TShortRect{-100, -100, -50, -50}, page.rows[0], page.rows[1], 4,
                                              5, 4, out),
              0);
}

}  // namespace
