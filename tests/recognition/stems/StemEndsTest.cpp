#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/stems/BeamLineCount.h"
#include "recognition/stems/LocStem.h"
#include "tests/recognition/stems/StemTestSupport.h"

namespace {

using qvtest::TPageBitmap;
using qvtest::TStemPage;

// A 200 × 220 page, a stave record (lines 60 … 100 not drawn: H 40, space 10, line value 5, so
// beam thickness 5, strokes need 13 columns and runs under 3 rows are noise), and a stem at
// x 100 … 102, y 50 … 150 drawn with whatever the case adds.
struct TEndFixture {
    TStemPage page{200, 220};
    std::unique_ptr<CLocContext> context;
    CStaveParams params;
    std::vector<int16_t> rows = std::vector<int16_t>(11 * 3000);
    int16_t* rowTable[11] = {};
    uint16_t pageSize[2] = {200, 220};
    CLocStem chord;

    explicit TEndFixture(const std::function<void(TPageBitmap&)>& draw, TRect stem = LocRect(100, 50, 102, 150),
                         int space = 10, int filledHeadWidth = 12, int lineValue = 5) {
        TStaveRecord& stave = page.AddStave(60, space, 0, 200, false, 5, lineValue);
        page.page.Fill(stem.left, stem.top, stem.right, stem.bottom);
        if (draw) draw(page.page);
        page.Build();
        context = std::make_unique<CLocContext>(page.image.get(), nullptr, nullptr);
        params.Set(&stave, pageSize, filledHeadWidth, 14, false);
        for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
        params.SetTransferBuffer(rowTable);
        chord.BindContext(context.get());
        chord.stem = chord.firstRect = stem;
    }
};

// Rows [top, top + thickness) from column x over `length` columns (leftward for a negative
// length), the top moving by `slope` per column.
void Stroke(TPageBitmap& p, int x, int top, int length, int thickness, double slope = 0) {
    const int step = length < 0 ? -1 : 1;
    for (int i = 0; i < std::abs(length); ++i) {
        const int y = top + int(std::lround(i * slope));
        p.Fill(x + step * i, y, x + step * i + 1, y + thickness);
    }
}

TEST(StemEndsTest, FlagStrokesAreTracedAtTheEnds) {
    struct TCase {
        const char* name;
        std::function<void(TPageBitmap&)> draw;
        int found;
        int end;
        TStrokeTracer expected;
    } cases[] = {
        {"too short: 12 columns", [](auto& p) { Stroke(p, 102, 50, 12, 5); }, 0, 0, TStrokeTracer()},
        {"20 columns right of the top", [](auto& p) { Stroke(p, 102, 50, 20, 5); }, 1, 0, [] {
             TStrokeTracer t;
             t.found = 1, t.x1 = 102, t.y1 = 50, t.x2 = 121, t.y2 = 50, t.thickness = 5, t.lineCount = 1;
             return t;
         }()},
        // Traced upward with thickness -4, delivered by its upper edge, left to right.
        {"left of the bottom", [](auto& p) { Stroke(p, 99, 146, -30, 4); }, 1, 1, [] {
             TStrokeTracer t;
             t.found = 1, t.x1 = 70, t.y1 = 146, t.x2 = 100, t.y2 = 146, t.thickness = 4, t.lineCount = 1;
             return t;
         }()},
        // A beam ending a pixel short of the stem: the white column beside it is passed.
        {"left of the top, one white column away", [](auto& p) { Stroke(p, 98, 50, -20, 5); }, 1, 0, [] {
             TStrokeTracer t;
             t.found = 1, t.x1 = 79, t.y1 = 50, t.x2 = 100, t.y2 = 50, t.thickness = 5, t.lineCount = 1;
             return t;
         }()},
        {"two white columns away", [](auto& p) { Stroke(p, 97, 50, -20, 5); }, 0, 0, TStrokeTracer()},
        // Two beam lines in one stroke: 12 rows where one line is 5.
        {"a double stroke", [](auto& p) { Stroke(p, 102, 50, 30, 12); }, 1, 0, [] {
             TStrokeTracer t;
             t.found = 1, t.x1 = 102, t.y1 = 50, t.x2 = 131, t.y2 = 50, t.thickness = 6, t.lineCount = 2;
             return t;
         }()},
    };
    for (const TCase& c : cases) {
        TEndFixture f(c.draw);
        EXPECT_EQ(f.chord.DetectEndStrokes(f.params), c.found) << c.name;
        const TStrokeTracer& t = f.chord.tracers[c.end];
        const TStrokeTracer& e = c.expected;
        EXPECT_EQ(t.found, e.found) << c.name;
        if (!e.found) continue;
        EXPECT_EQ((std::vector<int32_t>{t.x1, t.y1, t.x2, t.y2, t.thickness, t.lineCount}),
                  (std::vector<int32_t>{e.x1, e.y1, e.x2, e.y2, e.thickness, e.lineCount}))
            << c.name;
        EXPECT_NEAR(t.slope, 0.0, 1e-9) << c.name;
        EXPECT_EQ(f.chord.tracers[1 - c.end].found, 0) << c.name;
    }
}

// A staff line (rows 48, 49) across the stem's tip and the white column beside it, a beam 7 rows
// thick over the line from the column beyond: the line's run in the white column is no stroke, and
// the beam is traced from its top edge. Without the beam the line alone is no stroke.
TEST(StemEndsTest, ABeamAColumnShortOfTheStemIsTracedPastAStaffLineAtTheTip) {
    for (const bool beam : {true, false}) {
        TEndFixture f(
            [&](auto& p) {
                p.Fill(0, 48, 200, 50);
                if (beam) Stroke(p, 98, 46, -20, 7);
            },
            LocRect(100, 48, 102, 150));
        f.chord.DetectEndStrokes(f.params);
        const TStrokeTracer& t = f.chord.tracers[0];
        EXPECT_EQ(t.found, beam ? 1 : 0) << beam;
        if (!beam) continue;
        EXPECT_EQ((std::vector<int32_t>{t.x1, t.x2, t.lineCount}), (std::vector<int32_t>{79, 100, 1}));
        EXPECT_NEAR(t.slope, 0.0, 1e-9);
    }
}

// Another symbol's stem crossing a beam a few columns from the traced stem, reaching far past the
// traced edge (above a beam at the top, rows 50 … 54, from x 102; below one at the bottom, rows 146
// … 149, leftward from x 99). A stroke up to a quarter space wide (3 columns), white on both sides
// half a space (5 rows) outside the edge and ending within half a space past the band, is passed
// when the band goes on beside it for half a space; otherwise the trace stops at it, here mostly
// before the 13 columns a stroke needs.
TEST(StemEndsTest, AStemCrossingTheBeamIsPassed) {
    struct TCase {
        const char* name;
        int end;
        int length;                   // the beam's columns
        std::vector<TRect> crossing;  // the strokes and what lies beside them
        int found;
        int x1, x2;
    } cases[] = {
        {"two columns from above", 0, 30, {LocRect(108, 10, 110, 58)}, 1, 102, 131},
        {"three columns from above", 0, 30, {LocRect(108, 10, 111, 58)}, 1, 102, 131},
        {"four columns from above", 0, 30, {LocRect(108, 10, 112, 58)}, 0, 0, 0},
        {"two columns from below", 1, 30, {LocRect(92, 144, 94, 200)}, 1, 70, 100},
        // The stroke's foot moved a column on over the two rows before the band: the column beside
        // the crossing one is black outside the edge but apart from the band.
        {"a foot moved away, from above", 0, 30, {LocRect(108, 10, 110, 48), LocRect(109, 48, 111, 50)}, 1, 102, 131},
        {"a foot moved away, from below", 1, 30, {LocRect(92, 152, 94, 200), LocRect(91, 150, 93, 152)}, 1, 70, 100},
        {"a foot moved away, a head before it outside the edge", 0, 30,
         {LocRect(108, 10, 110, 48), LocRect(109, 48, 111, 50), LocRect(103, 40, 108, 46)}, 0, 0, 0},
        {"through to the heads' side", 0, 30, {LocRect(108, 10, 110, 80)}, 0, 0, 0},
        {"a head before it outside the edge", 0, 30, {LocRect(108, 10, 110, 58), LocRect(103, 40, 108, 46)}, 0, 0, 0},
        {"a head past it outside the edge", 0, 30, {LocRect(108, 10, 110, 58), LocRect(110, 40, 115, 46)}, 0, 0, 0},
        {"over the beam's last columns", 0, 22, {LocRect(122, 10, 124, 58)}, 1, 102, 121},
        {"the band going on half a space past it", 0, 27, {LocRect(122, 10, 124, 58)}, 1, 102, 128},
        {"the band going on 4 columns past it", 0, 26, {LocRect(122, 10, 124, 58)}, 1, 102, 121},
        // A sharp's bar: the band goes on between the two strokes and 3 columns past the second.
        {"two strokes close together", 0, 31, {LocRect(122, 10, 124, 58), LocRect(128, 10, 130, 58)}, 1, 102, 121},
    };
    for (const TCase& c : cases) {
        TEndFixture f([&](auto& p) {
            if (c.end == 0) Stroke(p, 102, 50, c.length, 5);
            else Stroke(p, 99, 146, -c.length, 4);
            for (const TRect& r : c.crossing) p.Fill(r.left, r.top, r.right, r.bottom);
        });
        f.chord.DetectEndStrokes(f.params);
        const TStrokeTracer& t = f.chord.tracers[c.end];
        EXPECT_EQ(t.found, c.found) << c.name;
        if (c.found) EXPECT_EQ((std::vector<int32_t>{t.x1, t.x2}), (std::vector<int32_t>{c.x1, c.x2})) << c.name;
    }
}

// A beam 6 rows thick under the stem's bottom (rows 144 … 149, leftward from x 99 over 30 columns)
// with column 90 (or 90 and 89) whitened over rows [top, bottom), or inked there: a pinhole over
// rows 146 … 147 leaves a run of 2 rows at the traced edge, too thin for a stroke, and the edge found
// there lies 4 rows into the beam. A single such column is passed. Two in a row are followed at the
// upper edge but leave the stroke measured too thin in too many columns; a column cut from the edge
// up is no pinhole, nor is one whose ink reaches 4 rows past the edge: the trace ends there before
// the 13 columns a stroke needs.
TEST(StemEndsTest, APinholeColumnAtTheEdgeIsPassed) {
    struct TCase {
        const char* name;
        int columns, top, bottom;  // columns from x 90 leftward, rows [top, bottom)
        bool ink;
        int found;
    } cases[] = {
        {"no pinhole", 0, 0, 0, false, 1},
        {"a pinhole column", 1, 146, 148, false, 1},
        {"two pinhole columns", 2, 146, 148, false, 0},
        {"a column cut from the edge", 1, 146, 150, false, 0},
        {"a column reaching past the edge", 1, 150, 154, true, 0},
    };
    for (const TCase& c : cases) {
        TEndFixture f([&](auto& p) {
            Stroke(p, 99, 144, -30, 6);
            for (int i = 0; i < c.columns; ++i)
                for (int y = c.top; y < c.bottom; ++y) p.Set(90 - i, y, c.ink);
        });
        f.chord.DetectEndStrokes(f.params);
        const TStrokeTracer& t = f.chord.tracers[1];
        EXPECT_EQ(t.found, c.found) << c.name;
        if (c.found) EXPECT_EQ((std::vector<int32_t>{t.x1, t.x2, t.lineCount}), (std::vector<int32_t>{70, 100, 1})) << c.name;
    }
}

// A beam 50 columns long past the stem's tip, under its bottom (last row 149) or over its top (row
// 50), or a flag beside the stem toward the heads, five rows thick, `white` rows between the tip's
// last black row and the stroke. A stroke past the tip belongs to the stem within a quarter space
// (3 rows from the tip's row: 2 white rows) only, at either end; one toward the heads within half
// a space (5 rows: 4 white rows).
TEST(StemEndsTest, AStrokePastTheTipIsTheStemsOnlyWhenItIsClose) {
    struct TCase {
        const char* name;
        int end;
        bool past;
        int white;
        bool found;
    } cases[] = {
        {"below the bottom, 2 white rows", 1, true, 2, true},    {"below the bottom, 3 white rows", 1, true, 3, false},
        {"above the top, 2 white rows", 0, true, 2, true},       {"above the top, 3 white rows", 0, true, 3, false},
        {"flag below the top, 4 white rows", 0, false, 4, true}, {"flag below the top, 5 white rows", 0, false, 5, false},
    };
    for (const TCase& c : cases) {
        TEndFixture f([&](auto& p) {
            if (c.past) Stroke(p, 80, c.end == 1 ? 150 + c.white : 45 - c.white, 50, 5);
            else Stroke(p, 102, 51 + c.white, 20, 5);
        });
        f.chord.DetectEndStrokes(f.params);
        EXPECT_EQ(f.chord.tracers[c.end].found, c.found ? 1 : 0) << c.name;
    }
}

// The stem as the scanner bridged it: its rectangle runs past its body (rows 50 … 149) at the bottom
// or the top onto a stroke 50 columns long, `white` rows cleared across the stem between. A gap of
// a quarter space (3 rows) or more before a stroke running on past the stem on both sides is another
// symbol's stroke: the stem ends at the gap and the stroke, past the tip, is not taken. The end
// stays at a stroke ending at the stem (a beam's end stem), where a stroke meets the stem at the gap
// (the beam's inner line, the stem broken between its lines), where the stem goes on past the gap to
// the stroke, and at a hole across the stem inside a double stroke. Offsets count rows away from the
// body.
TEST(StemEndsTest, AStrokeBridgedPastAWhiteGapAtTheEndIsAnotherSymbols) {
    struct TCase {
        const char* name;
        int end;
        int strokeFrom, strokeRows;
        int gapFrom, white;
        int innerRows;  // a stroke at the gap, from the body
        bool oneSided;  // the stroke starts at the stem and runs right
        bool found;
        int32_t stemEnd;
    } cases[] = {
        {"bottom, 2 white rows", 1, 2, 5, 0, 2, 0, false, true, 157},
        {"bottom, 3 white rows", 1, 3, 5, 0, 3, 0, false, false, 150},
        {"top, 2 white rows", 0, 2, 5, 0, 2, 0, false, true, 43},
        {"top, 3 white rows", 0, 3, 5, 0, 3, 0, false, false, 50},
        {"bottom, 3 white rows, the stroke ending at the stem", 1, 3, 5, 0, 3, 0, true, true, 158},
        {"top, an inner line at the gap", 0, 8, 5, 5, 3, 5, false, true, 37},
        {"bottom, stem broken 7 rows short of the stroke", 1, 10, 5, 0, 3, 0, false, true, 165},
        {"bottom, a hole inside a double stroke", 1, 0, 12, 5, 3, 0, false, true, 162},
    };
    for (const TCase& c : cases) {
        // The first row of the `n` rows from `offset` past the body.
        const auto row = [&](int offset, int n) { return c.end == 1 ? 150 + offset : 50 - offset - n; };
        const int reach = c.strokeFrom + c.strokeRows;
        const TRect stem =
            c.end == 1 ? LocRect(100, 50, 102, 150 + reach) : LocRect(100, 50 - reach, 102, 150);
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, c.oneSided ? 100 : 80, row(c.strokeFrom, c.strokeRows), c.oneSided ? 30 : 50,
                       c.strokeRows);
                if (c.innerRows > 0) Stroke(p, 80, row(0, c.innerRows), 50, c.innerRows);
                const int gap = row(c.gapFrom, c.white);
                for (int y = gap; y < gap + c.white; ++y)
                    for (int x = 100; x < 102; ++x) p.Set(x, y, false);
            },
            stem);
        f.chord.DetectEndStrokes(f.params);
        EXPECT_EQ(f.chord.tracers[c.end].found, c.found ? 1 : 0) << c.name;
        EXPECT_EQ(c.end == 1 ? f.chord.stem.bottom : f.chord.stem.top, c.stemEnd) << c.name;
    }
}

TEST(StemEndsTest, OnlyStrokesLongerThanSixteenColumnsGetASlope) {
    struct TCase {
        int length;
        double slope;
    } cases[] = {{16, 0.0}, {40, 0.25}, {40, -0.25}};
    for (const TCase& c : cases) {
        const int top = c.slope < 0 ? 60 : 50;
        TEndFixture f([&](auto& p) { Stroke(p, 102, top, c.length, 5, c.slope); },
                      LocRect(100, top, 102, 150));
        ASSERT_EQ(f.chord.DetectEndStrokes(f.params), 1) << c.length;
        EXPECT_NEAR(f.chord.tracers[0].slope, c.slope, 0.03) << c.length;
        EXPECT_NEAR(f.chord.tracers[0].x2, 102 + c.length - 1, 4) << c.length;
    }
}

TEST(StemEndsTest, TracesOnBothSidesCombineWhenTheirSlopesAgree) {
    const auto trace = [](int x1, int x2, double slope, int thickness) {
        TStrokeTracer t;
        t.found = 1, t.x1 = x1, t.y1 = 50, t.x2 = x2, t.y2 = 50 + int(slope * (x2 - x1)), t.thickness = thickness;
        t.lineCount = 1, t.slope = slope;
        return t;
    };
    struct TCase {
        const char* name;
        TStrokeTracer left, right;
        int32_t found;
        double slope;
    } cases[] = {
        {"0.2 and 1.0", trace(100, 80, 0.2, 5), trace(102, 122, 1.0, 5), 0, 0.0},
        {"0.2 and 0.3", trace(100, 80, 0.2, 5), trace(102, 122, 0.3, 6), 1, 0.25},
        {"thicknesses of two signs", trace(100, 80, 0.2, 5), trace(102, 122, 0.3, -6), 0, 0.25},
        {"both rightward", trace(100, 120, 0.2, 5), trace(102, 122, 0.3, 5), 0, 0.25},
    };
    for (const TCase& c : cases) {
        TStrokeTracer end;
        EXPECT_EQ(end.Combine(c.left, c.right), c.found) << c.name;
        EXPECT_EQ(end.found, c.found) << c.name;
        EXPECT_NEAR(end.slope, c.slope, 1e-9) << c.name;
        if (!c.found) continue;
        EXPECT_EQ((std::vector<int32_t>{end.x1, end.y1, end.x2, end.y2, end.thickness}),
                  (std::vector<int32_t>{80, c.left.y2, 122, c.right.y2, 6}))
            << c.name;
    }
    // One side alone is taken as it is.
    TStrokeTracer end;
    TStrokeTracer none;
    EXPECT_EQ(end.Combine(none, trace(102, 130, 1.5, 5)), 1);
    EXPECT_EQ(end.x2, 130);
    EXPECT_EQ(end.slope, 1.5);
}

TEST(StemEndsTest, ADetachedBlobAboveTheStemIsCutOffWhenAStrokeStartsBelowIt) {
    TEndFixture f([](auto& p) {
        // The gap across the stem, rows 52 … 56.
        for (int y = 52; y < 57; ++y)
            for (int x = 98; x < 104; ++x) p.Set(x, y, false);
        p.Fill(97, 50, 105, 52);  // the blob: two rows, too thin for a stroke
        Stroke(p, 102, 57, 30, 5);
    });
    EXPECT_EQ(f.chord.DetectEndStrokes(f.params), 1);
    EXPECT_EQ(f.chord.stem.top, 56);  // the gap's last row
    EXPECT_EQ(f.chord.tracers[0].y1, 56);
    EXPECT_EQ(f.chord.tracers[0].y2, 57);
}

TEST(StemEndsTest, WhiteGapsAcrossTheStem) {
    struct TCase {
        const char* name;
        int gapTop, gapBottom;  // white rows [gapTop, gapBottom) across the stem
        int mode, from, to;
        int result, first, last;
    } cases[] = {
        {"down from the top", 60, 63, 1, 50, 150, 1, 60, 62},
        {"up from the bottom", 60, 63, 1, 150, 50, 1, 62, 60},
        {"one row is no gap", 60, 61, 1, 50, 150, 0, -1, -1},
        {"white from the start is no gap", 50, 55, 1, 50, 150, 0, -1, -1},
        {"rows next to each other", 60, 63, 1, 50, 51, 0, 7, 7},  // outputs untouched
    };
    for (const TCase& c : cases) {
        TEndFixture f([&](auto& p) {
            for (int y = c.gapTop; y < c.gapBottom; ++y)
                for (int x = 100; x < 102; ++x) p.Set(x, y, false);
        });
        int32_t first = 7, last = 7;
        EXPECT_EQ(f.chord.FindWhiteGapAcross(c.mode, c.from, c.to, 100, 102, first, last), c.result) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
}

TEST(StemEndsTest, LineCountsFollowTheTotalThickness) {
    struct TCase {
        int32_t count, thickness;
        int32_t newCount, newThickness;
    } cases[] = {
        {2, 5, 2, 5},   // as expected for beams 5 thick
        {3, 2, 2, 3},   // 6 rows are two lines
        {2, 8, 3, 5},   // 16 rows are three
        {2, -8, 3, -5},
        {1, 9, 1, 9},   // a single line is left alone
    };
    TEndFixture f({});
    for (const TCase& c : cases) {
        f.chord.tracers[0].found = 1;
        f.chord.tracers[0].lineCount = c.count;
        f.chord.tracers[0].thickness = c.thickness;
        f.chord.AdjustEndLineCount(f.params, 0);
        EXPECT_EQ(f.chord.tracers[0].lineCount, c.newCount) << c.count << " " << c.thickness;
        EXPECT_EQ(f.chord.tracers[0].thickness, c.newThickness) << c.count << " " << c.thickness;
    }
}

// Beam lines right of the stem top: the first one at rows 50 … 54 as the beam search left it,
// further ones 5 thick below it.
struct TLineCase {
    const char* name;
    std::vector<std::vector<int>> lines;  // top, columns
    int stemBottom;
    int32_t left, right;  // counts before
    int32_t newLeft, newRight;
};

TEST(StemEndsTest, BeamLinesAreCountedAlongTheStem) {
    const TLineCase cases[] = {
        {"no lines at the end", {{58, 30}}, 150, 0, 0, 0, 0},
        {"a repeated count starts again", {}, 150, 2, 0, 1, 1},
        {"a second line where expected", {{58, 30}}, 150, 0, 1, 0, 2},
        {"a short second line where expected", {{58, 6}}, 150, 0, 1, 0, 2},
        {"a short line 4 rows lower", {{62, 6}}, 150, 0, 1, 0, 1},
        {"a long line 4 rows lower", {{62, 30}}, 150, 0, 1, 0, 2},
        {"three lines", {{58, 30}, {66, 30}}, 150, 0, 1, 0, 3},
        {"the third line is within a space of the stem's end", {{58, 30}, {66, 30}}, 80, 0, 1, 0, 2},
    };
    for (const TLineCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 102, 50, 30, 5);
                for (const auto& line : c.lines) Stroke(p, 102, line[0], line[1], 5);
            },
            LocRect(100, 50, 102, c.stemBottom));
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{c.left, c.right, 50, 55, 55, 5, 0.0};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
        if (c.left == 0 && c.right == 0) EXPECT_EQ(end.innerRight, 55) << c.name;
    }
}

// A beam rising to the right 10 rows thick meets the top of a stem (space 26, lines 60 … 164) from
// the left, and below it a shorter line (the stub of a dotted rhythm's secondary beam) of the case's
// thickness, 7 rows lower, 24 columns long, one white column away from the stem as the painter
// leaves it. A stub two rows thinner than the beam is its second line; a stroke of a staff line's
// thickness is not.
TEST(StemEndsTest, AStubThinnerThanTheBeamIsASecondLine) {
    struct TCase {
        int thickness;
        double slope;  // rows per column rightward
        int gap;       // white columns between the stub and the stem
        int32_t newLeft;
    } cases[] = {
        {10, -0.25, 1, 2}, {8, -0.25, 1, 2}, {8, 0.0, 1, 2}, {8, -0.25, 0, 2},
        {8, 0.25, 1, 2},   {3, -0.25, 1, 1}, {0, -0.25, 1, 1},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                // Drawn leftward from the column beside the stem: each column further left lies lower.
                Stroke(p, 99, 50, -60, 10, -c.slope);
                if (c.thickness > 0)
                    Stroke(p, 99 - c.gap, 67 - int(std::lround(c.gap * c.slope)), -24, c.thickness, -c.slope);
            },
            LocRect(100, 50, 102, 150), 26);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{1, 0, 50, 60, 60, 10, c.slope};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.thickness << " " << c.slope << " " << c.gap;
        EXPECT_EQ(end.rightCount, 0) << c.thickness << " " << c.slope << " " << c.gap;
    }
}

// The bottom end of a down stem (space 21, lines centred on rows 60, 81, 102, 123, 144) on a beam
// 9 rows thick falling leftward by a quarter row a column, its top at row 116 beside the stem, the
// bottom line through it; above it a 16th's stub 8 rows thick and 23 columns long, shorter than
// the trace a stroke off its expected place needs (heads 24 wide). Its top under the middle line,
// the stub and the line read as one band reaching past where the stub should end; it is still the
// second line, and the line alone is none.
TEST(StemEndsTest, AStubUnderAStaffLineIsASecondLine) {
    struct TCase {
        const char* name;
        bool line, stub;
        int32_t newLeft;
    } cases[] = {
        {"the stub reaching under the line", true, true, 2},
        {"the stub alone", false, true, 2},
        {"the line alone", true, false, 1},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 0, 122, 200, 3);
                if (c.line) Stroke(p, 0, 101, 200, 3);
                Stroke(p, 99, 116, -80, 9, 0.25);
                if (c.stub) Stroke(p, 99, 101, -23, 8, 0.25);
            },
            LocRect(100, 40, 102, 125), 21, 24);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, 126, 117, 117, -9, -0.25};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The top end of an up stem (space 21, lines centred on rows 60, 81, …) under three lines 10 rows
// thick coming from the left and falling leftward by 0.045 rows a column, tops 46, 60 and 77 beside
// the stem, the two lower ones each crossed by a staff line; the third, 72 columns long, ends
// `gap` columns short of the stem.
TEST(StemEndsTest, ALineEndingAColumnShortOfTheStemIsCounted) {
    struct TCase {
        const char* name;
        int gap;  // -1: no third line
        int32_t newLeft;
    } cases[] = {
        {"a column short of the stem", 1, 3},
        {"at the stem", 0, 3},
        {"no third line", -1, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 0, 59, 200, 3);
                Stroke(p, 0, 80, 200, 3);
                Stroke(p, 99, 46, -73, 10, 0.045);
                Stroke(p, 99, 60, -73, 10, 0.045);
                if (c.gap >= 0) Stroke(p, 99 - c.gap, 77, -72, 10, 0.045);
            },
            LocRect(100, 48, 102, 136), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{1, 0, 47, 57, 57, 10, -0.045};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The top end of an up stem (space 21, lines centred on rows 60, 81, …, drawn 3 rows thick) under
// three level lines coming from the left, 72 columns long: rows 59 … 68 over the second staff line,
// rows 75 … 79 above the third one, which completes it, and rows 91 … 99, a white row above the
// fourth staff line. The third line ends a column short of the stem; where the case moves the
// stem's edge a column toward it over the line's lower five rows, the line's end moves with it, so
// that the column beside the stem holds only the stem's rows and the next only the line's upper ones.
// A line ending two white columns short of the stem (a sign's bar) is no line at it.
TEST(StemEndsTest, ALineEndingAColumnShortOfAStemWhoseEdgeMovesIsCounted) {
    struct TCase {
        const char* name;
        int thirdFrom;  // the column the third line starts at going left; 0 for none
        bool edgeMoves;
        int32_t newLeft;
    } cases[] = {
        {"the stem's edge straight", 98, false, 3},
        {"the stem's edge moving", 98, true, 3},
        {"no third line", 0, false, 2},
        {"a third line two white columns short", 97, false, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 0; line < 5; ++line) Stroke(p, 0, 59 + 21 * line, 200, 3);
                Stroke(p, 99, 59, -72, 10);
                Stroke(p, 99, 75, -72, 5);
                if (c.thirdFrom > 0) Stroke(p, c.thirdFrom, 91, -72, 9);
                for (int row = 95; c.edgeMoves && row < 100; ++row) {
                    p.Set(98, row, false);
                    p.Set(99, row, true);
                    p.Set(101, row, false);
                }
            },
            LocRect(100, 59, 102, 126), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{1, 0, 59, 69, 69, 10, 0};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The top end of an up stem (space 21) whose stroke, columns 100 … 102, stands a column right of its
// rectangle (100, 101), under three level lines 10 rows thick going right, rows 48, 63 and 79 on.
// Where the case moves the stroke a further column right over rows 59 and 60, within half a space
// of the end, the rectangle's columns are white there: that is no gap at the tip, and the count
// still goes from line to line. Where the stroke starts at row 52 instead, rows 50 and 51 are clear
// of the stem beside ink that ends at column 99, a line's edge from column 60 or a speck two columns
// wide: clear rows from the end on are the tip's whatever lies beside them.
TEST(StemEndsTest, AStrokeMovingOutOfTheStemsRectangleLeavesTheTip) {
    struct TCase {
        const char* name;
        bool moves;
        int inkFrom;  // rows 50, 51: ink from this column to 99, white to 102; 0 for none
        int32_t edgeY;
    } cases[] = {
        {"a straight stroke", false, 0, 48},
        {"the stroke moving a column out", true, 0, 48},
        {"the stroke starting below a line's edge", false, 60, 51},
        {"the stroke starting below a speck", false, 98, 51},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                p.Fill(102, 50, 103, 150);
                for (int row = 59; c.moves && row < 61; ++row) {
                    p.Set(100, row, false);
                    p.Set(101, row, false);
                    p.Set(103, row, true);
                }
                for (int top : {48, 63, 79}) Stroke(p, 103, top, 72, 10);
                for (int row = 50; c.inkFrom > 0 && row < 52; ++row)
                    for (int x = c.inkFrom; x < 103; ++x) p.Set(x, row, x < 100);
            },
            LocRect(100, 50, 102, 150), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 48, 58, 58, 10, 0};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.edgeY, c.edgeY) << c.name;
        EXPECT_EQ(end.rightCount, 3) << c.name;
        EXPECT_EQ(end.leftCount, 0) << c.name;
    }
}

// The bottom end of a down stem (space 21, lines centred on rows 60, 81, …, 144) under three lines
// 9 rows thick coming from the left, tops 139, 125 and 109 beside the stem: the bottom staff line
// crosses the first, the next one touches the second's far side. The first two rise leftward by
// the end's slope, 0.037 rows a column; the third, 73 columns long, by 0.05 and reads as a band
// thicker than a line, its near side measured rows toward the stem's end, so that a trace along
// the row half a line from that side leaves it. It is the third line, traced along its middle.
TEST(StemEndsTest, AThirdLineMeasuredOffItsNearSideIsCounted) {
    struct TCase {
        const char* name;
        bool third;
        int32_t newLeft;
    } cases[] = {
        {"three lines", true, 3},
        {"two lines", false, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 59; line < 150; line += 21) Stroke(p, 0, line, 200, 3);
                Stroke(p, 99, 139, -99, 9, -0.037);
                Stroke(p, 99, 125, -99, 9, -0.037);
                if (c.third) Stroke(p, 99, 109, -73, 9, -0.05);
            },
            LocRect(100, 40, 102, 148), 21, 24);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, 148, 138, 138, -10, 0.037};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The bottom end of a down stem, its line 9 rows thick: a band 5 rows thick (rows 108 … 112 at the
// stem) lies within the allowance of the line's near side but ends 7 rows short of its far side
// (99). The wider allowance for a staff line darkening the band beyond that side does not apply to
// a band ending short of it, with a line (space 22: row 104) in the shortfall or not (space 25),
// and the stub, shorter than the trace a band off its place needs, is no second line.
TEST(StemEndsTest, ABandEndingShortOfItsFarSideGetsNoStaffLineAllowance) {
    struct TCase {
        const char* name;
        int space;
        int32_t newLeft;
    } cases[] = {
        {"a staff line in the shortfall", 22, 1},
        {"no staff line", 25, 1},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 99, 118, -80, 9, 0.25);
                Stroke(p, 99, 108, -23, 5, 0.25);
            },
            LocRect(100, 40, 102, 127), c.space, 24);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, 128, 112, 112, -9, -0.25};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The bottom end of a down stem (space 21, lines centred on rows 60, 81, 102, 123, 144, the lower
// two drawn 3 rows thick) on a line 9 rows thick coming from the left, its top `firstTop` beside
// the stem, its inner edge recorded 5 rows toward the tip as the beam search leaves it on a sloped
// beam; above it a 16th's stub `stubThickness` rows thick from `stubTop`, 25 columns long (shorter
// than the trace a band off its place needs). Lying on the line at 123, the stub and the line read
// as one band whose far side misses the expected one by a line's thickness; the runs through the
// line beside the stem show the stub as the second line, unless they are taller than the staff line
// and one and a half beam lines. The staff line alone is none, nor the first line itself where it
// touches the staff line.
TEST(StemEndsTest, ALineLyingOnAStaffLineIsCounted) {
    struct TCase {
        const char* name;
        int stubTop;   // 0: no stub
        int firstTop;  // the first line's top beside the stem
        int stubThickness;
        int32_t newLeft;
    } cases[] = {
        {"a stub on the line", 113, 128, 9, 2},
        {"a stub on the line, its edge a row into it", 114, 128, 9, 2},
        {"a stub on the line, the first line further down", 113, 130, 9, 2},
        {"a stub on the line too thick for a beam line", 106, 128, 16, 1},
        {"the staff line alone", 0, 128, 9, 1},
        {"the first line touching the staff line", 0, 125, 9, 1},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 0, 101, 200, 3);
                Stroke(p, 0, 122, 200, 3);
                Stroke(p, 99, c.firstTop, -80, 9);
                if (c.stubTop > 0) Stroke(p, 99, c.stubTop, -25, c.stubThickness);
            },
            LocRect(100, 40, 102, c.firstTop + 9), 21, 24);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, c.firstTop + 10, c.firstTop + 5, c.firstTop + 5, -9, 0.0};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The bottom end of a down stem (space 21, lines centred on rows 60, 81, …, 144, drawn 3 rows thick)
// on three lines 8 rows thick from the left, rising leftward a row every 10 columns, tops 131, 116
// and 100 beside the stem, the upper two along staff lines there. Four white rows (139 … 142) part
// the first line from the bottom staff line, yet the stem's rectangle reaches on into that line, and
// the first line's outer edge is recorded at `recorded`: at the tip, or in the staff line where the
// stem's own end put it. Counted from the tip, the lines are three either way.
TEST(StemEndsTest, AFirstLineRecordedPastTheClearRowsIsCountedFromTheTip) {
    for (const auto& [recorded, newLeft] : {std::pair{139, 3}, std::pair{144, 3}}) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 59; line < 150; line += 21) Stroke(p, 0, line, 200, 3);
                for (const int top : {131, 116, 100}) Stroke(p, 99, top, -90, 8, -0.1);
                for (int y = 139; y < 143; ++y) p.Set(100, y, false), p.Set(101, y, false);
            },
            LocRect(100, 40, 102, 144), 21, 24, 15);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, recorded, recorded - 8, recorded - 8, -8, 0.1};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, newLeft) << recorded;
        EXPECT_EQ(end.rightCount, 0) << recorded;
    }
}

// The bottom end of a down stem (space 21, lines centred on rows 60, 81, …, 144, drawn 3 rows thick)
// on a line 8 rows thick from the left, its top `firstTop` over the 8 columns beside the stem and a
// row lower every 10 columns further left (the slope recorded a little under that). A white row
// under the staff line at 123, the staff line and the counted line's edge darken the band windows
// after it as a thin line; with white from the staff line over a further line's rows they are none.
// A second line `secondTop` 16 rows further up, along the staff line, is still counted.
TEST(StemEndsTest, AStaffLineJustPastTheCountedLineIsNoLine) {
    struct TCase {
        const char* name;
        int firstTop;
        int secondTop;  // 0: no second line
        int32_t newLeft;
    } cases[] = {
        {"one white row under the staff line", 126, 0, 1},
        {"a second line along the staff line", 131, 115, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 59; line < 150; line += 21) Stroke(p, 0, line, 200, 3);
                for (const int top : {c.firstTop, c.secondTop})
                    for (int k = 0; top > 0 && k < 8; ++k)
                        p.Fill(92 - 10 * k, top + k, k == 0 ? 100 : 102 - 10 * k, top + k + 8);
            },
            LocRect(100, 40, 102, c.firstTop + 8), 21, 24, 15);
        TStemEnd& end = f.chord.ends[1];
        end = TStemEnd{1, 0, c.firstTop + 8, c.firstTop, c.firstTop, -8, -0.099};
        f.chord.CountBeamLinesAtEnd(1, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, 0) << c.name;
    }
}

// The top end of an up stem (space 21, lines centred on rows 60, 81, …, drawn 3 rows thick) at the
// top staff line, under a line 9 rows thick along it to the right (rows 60 … 68) and a second 8 rows
// thick from row 74, along the next staff line. A pinhole across the stem at the first line's last
// row but one is a clear row with the line's rows past it: no tip that moves the first line's inner
// edge, and the second line is still counted.
TEST(StemEndsTest, APinholeInTheFirstLineLeavesItsInnerEdge) {
    for (const bool pinhole : {false, true}) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 59; line < 150; line += 21) Stroke(p, 0, line, 200, 3);
                Stroke(p, 102, 60, 90, 9);
                Stroke(p, 102, 74, 90, 8);
                if (pinhole) p.Set(100, 67, false), p.Set(101, 67, false);
            },
            LocRect(100, 59, 102, 160), 21, 24, 15);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 59, 68, 68, 9, 0.0};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << pinhole;
        EXPECT_EQ(end.rightCount, 2) << pinhole;
    }
}

// The top end of an up stem (space 21, lines centred on rows 60, 81, …) under a beam 10 rows thick
// rising rightward a row every 8 or 9 columns, rows 49 … 58 beside the stem, its inner edge on the
// top staff line (rows 59 … 61); below that line a 16th's stub `rows` rows thick and 22 columns
// long, shorter than the trace a band off its place needs, two white rows past the line and rising
// a column later than the beam, as the page draws it. The staff line in the gap reads as the stub's
// near side and the windows that darken through the white rows end the band short of its far side;
// measured past the staff line, the stub is the second line. A stroke of a staff line's thickness
// there is none, nor the staff line alone; nor a stub measured past the line that lies `lower` rows
// further from it, past the staff line's edge and the expected row, nor one whose far side crosses the
// row a space above the stem's bottom `stemBottom`.
TEST(StemEndsTest, AStubPastAStaffLineInTheGapIsASecondLine) {
    struct TCase {
        const char* name;
        int rows;  // 0: no stub
        int lower;
        int stemBottom;
        int32_t newRight;
    } cases[] = {
        {"a stub two rows past the line", 9, 0, 150, 2},
        {"a stroke of a staff line's thickness", 3, 0, 150, 1},
        {"the staff line alone", 0, 0, 150, 1},
        {"a stub twelve rows further down", 9, 10, 150, 1},
        {"a stub crossing the row a space above the stem's bottom", 9, 0, 92, 1},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 0, 59, 200, 3);
                p.Fill(102, 49, 109, 59);
                p.Fill(109, 48, 118, 58);
                p.Fill(118, 47, 127, 57);
                p.Fill(127, 46, 160, 56);
                if (c.rows > 0) {
                    p.Fill(102, 64 + c.lower, 110, 64 + c.lower + c.rows);
                    p.Fill(110, 63 + c.lower, 120, 63 + c.lower + c.rows);
                    p.Fill(120, 62 + c.lower, 124, 62 + c.lower + c.rows);
                }
            },
            LocRect(100, 50, 102, c.stemBottom), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 50, 59, 59, 9, -0.112};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
    }
}

// The top end of an up stem (space 21, lines centred on rows 60, 81, …) under a level beam 10 rows
// thick (rows 49 … 58) recorded 8 rows thick, the top staff line along its lower edge (rows 59 …,
// `staffRows` thick, its recorded thickness 5, or 15 for 5 rows), and a second line
// `secondRows` rows thick from `secondTop` (three white rows after a 3-row staff line, or none). The
// beam's last rows and the staff line continue the counted line in one run: they are its rest, not a
// line of their own. A run reaching further than a staff line's thickness and half a line past the
// counted line's edge (5 rows here) is no rest: a whole line right after the staff line is the
// second, and so is a stub of 4 or even 3 rows there, read with the staff line as one band. A third
// line, a stub 25 columns long (shorter than the trace a band off its place needs) from `thirdTop`,
// two white rows after the second: the first line's rest (7 rows under a 5-row staff line) does not
// widen the gap it is expected after, and it is counted.
TEST(StemEndsTest, ARunContinuingTheCountedLineIsNoFurtherLine) {
    struct TCase {
        const char* name;
        int staffRows;              // 0: no staff line drawn
        int secondTop, secondRows;  // 0 rows: no second line
        int thirdTop;               // 0: no third line
        int32_t newRight;
    } cases[] = {
        {"the second line past the staff line", 3, 65, 9, 0, 2},
        {"the staff line alone", 3, 0, 0, 0, 1},
        {"the second line, no staff line drawn", 0, 65, 9, 0, 2},
        {"the second line right after the staff line", 3, 62, 9, 0, 2},
        {"a stub of 4 rows right after the staff line", 3, 62, 4, 0, 2},
        {"a stub of 3 rows right after the staff line", 3, 62, 3, 0, 2},
        {"a thick staff line, the third line two white rows after the second", 5, 67, 9, 78, 3},
        {"a thick staff line, no third line", 5, 67, 9, 0, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                if (c.staffRows > 0) Stroke(p, 0, 59, 200, c.staffRows);
                Stroke(p, 102, 49, 60, 10);
                if (c.secondRows > 0) Stroke(p, 102, c.secondTop, 40, c.secondRows);
                if (c.thirdTop > 0) Stroke(p, 102, c.thirdTop, 25, 9);
            },
            LocRect(100, 49, 102, 150), 21, 24, c.staffRows == 5 ? 15 : 5);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 49, 57, 57, 8, 0.0};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
    }
}

// The top end of an up stem (space 21) under three beam lines 9 rows thick, 7 white rows apart, with
// the case's slope. A sharp stands a white column right of the stem: verticals at columns 108 and 118
// and a stroke 9 rows thick whose top lies at row 99 beside the stem, where a fourth line belongs. A
// stroke leaving the stem across the beam's slope is the sharp's, not a line; one along it is a line.
TEST(StemEndsTest, AStrokeAcrossTheBeamSlopeIsNoLine) {
    struct TCase {
        double beamSlope, strokeSlope;  // rows per column rightward
        int32_t newRight;
    } cases[] = {
        {0.0, -0.4, 3}, {0.0, 0.4, 3}, {-0.25, 0.15, 3}, {0.0, 0.0, 4}, {-0.25, -0.25, 4},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 0; line < 3; ++line) Stroke(p, 102, 49 + 16 * line, 80, 9, c.beamSlope);
                p.Fill(108, 92 + int(std::lround(6 * c.beamSlope)), 111, 140);
                p.Fill(118, 92 + int(std::lround(16 * c.beamSlope)), 121, 140);
                Stroke(p, 103, 99 + int(std::lround(c.beamSlope)), 24, 9, c.strokeSlope);
            },
            LocRect(100, 49, 102, 200), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 49, 58, 58, 9, c.beamSlope};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << c.beamSlope << " " << c.strokeSlope;
        EXPECT_EQ(end.rightCount, c.newRight) << c.beamSlope << " " << c.strokeSlope;
    }
}

// The top end of an up stem (space 21) under three beam lines 9 rows thick, 7 white rows apart (the
// third at rows 81 … 89 beside the stem), with the case's slope. A sharp stands against the stem:
// verticals at columns 104 and 114 and a bar 10 rows thick from the stem, 22 columns long, whose top
// lies at `barTop` beside the stem, where it joins the third line in one run. A bar glued to a line
// is no line of its own, leaving the stem across the beam's slope or along it; a fourth line after
// white rows is one, a sharp's verticals across it or not.
TEST(StemEndsTest, ABarJoinedToTheCountedLineIsNoLine) {
    struct TCase {
        const char* name;
        double beamSlope, barSlope;  // rows per column rightward
        int barTop, barColumns;
        bool verticals;
        int32_t newRight;
    } cases[] = {
        {"a bar under the third line, rising", 0.0, -0.4, 90, 22, true, 3},
        {"a bar overlapping the third line, rising", 0.0, -0.4, 88, 22, true, 3},
        {"a level bar under the third line", 0.0, 0.0, 90, 22, true, 3},
        {"a bar under a rising third line, rising steeper", -0.125, -0.4, 90, 22, true, 3},
        {"a fourth line after white rows, a sharp across it", 0.0, 0.0, 97, 80, true, 4},
        {"a fourth line after white rows", -0.125, -0.125, 97, 80, false, 4},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (int line = 0; line < 3; ++line) Stroke(p, 102, 49 + 16 * line, 80, 9, c.beamSlope);
                if (c.verticals) {
                    p.Fill(104, 70, 107, 140);
                    p.Fill(114, 70, 117, 140);
                }
                Stroke(p, 102, c.barTop, c.barColumns, 10, c.barSlope);
            },
            LocRect(100, 49, 102, 200), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 49, 58, 58, 9, c.beamSlope};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
    }
}

// Once the heads are known, a line closer than a space to the stem's other end is counted while
// it stays an eighth of a space clear of them: the third line (rows 66 … 70) of a short stem
// whose head, at the stem's bottom, starts at `headTop`.
TEST(StemEndsTest, LinesClearOfTheHeadsAreCountedOnceTheHeadsAreKnown) {
    struct TCase {
        const char* name;
        int headTop;  // 0: no head found
        int32_t newRight;
    } cases[] = {
        {"head four rows below the line", 75, 3},
        {"head right under the line", 72, 2},
        {"no head", 0, 2},
        {"a chord reaching above the line", 60, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (const int top : {50, 58, 66}) Stroke(p, 102, top, 30, 5);
                if (c.headTop > 0) p.Fill(76, c.headTop, 100, c.headTop + 10);
            },
            LocRect(100, 50, 102, 80));
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 50, 55, 55, 5, 0.0};
        const TStemEnd before[2] = {f.chord.ends[0], f.chord.ends[1]};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        ASSERT_EQ(end.rightCount, 2) << c.name;
        if (c.headTop > 0) {
            f.chord.headCount = 1;
            f.chord.headsRect = LocRect(76, c.headTop, 100, c.headTop + 10);
        }
        f.chord.CountBeamLinesPastHeads(before, f.params);
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
        EXPECT_EQ(end.leftCount, 0) << c.name;
    }
}

// The same short stem on a stave of space 20: an eighth of a space is 2.5 rows, so three white
// rows between the third line (rows 66 … 70) and the head are enough, two are not.
TEST(StemEndsTest, AnEighthOfASpaceOfWhiteSeparatesALineFromTheHeads) {
    for (const auto& c : {std::pair{74, 3}, std::pair{73, 2}}) {
        const int headTop = c.first;
        const int32_t newRight = c.second;
        TEndFixture f(
            [&](auto& p) {
                for (const int top : {50, 58, 66}) Stroke(p, 102, top, 30, 5);
                p.Fill(76, headTop, 100, headTop + 10);
            },
            LocRect(100, 50, 102, 80), 20);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 50, 55, 55, 5, 0.0};
        const TStemEnd before[2] = {f.chord.ends[0], f.chord.ends[1]};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        f.chord.headCount = 1;
        f.chord.headsRect = LocRect(76, headTop, 100, headTop + 10);
        f.chord.CountBeamLinesPastHeads(before, f.params);
        EXPECT_EQ(end.rightCount, newRight) << headTop;
    }
}

// A short stem (space 21, its end at row 100) whose first line, rows 49 … 59, is thicker than the
// others (a staff line along its edge), the second and third 8 rows thick at rows 66 and 83, and a
// head from `headTop` once the heads are known. The windows put the third line's far side a first
// line's thickness past its near side, by the head; its runs end at row 91, and three white rows
// before the head keep it clear.
TEST(StemEndsTest, ALineClearOfTheHeadsByItsRunsIsCounted) {
    struct TCase {
        const char* name;
        int headTop;
        int32_t newRight;
    } cases[] = {
        {"three white rows above the head", 94, 3},
        {"two white rows above the head", 93, 2},
        {"the head against the line", 91, 2},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                Stroke(p, 102, 49, 60, 11);
                for (const int top : {66, 83}) Stroke(p, 102, top, 60, 8);
                p.Fill(76, c.headTop, 100, c.headTop + 20);
            },
            LocRect(100, 49, 102, 100), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 49, 60, 60, 11, 0.0};
        const TStemEnd before[2] = {f.chord.ends[0], f.chord.ends[1]};
        f.chord.CountBeamLinesAtEnd(0, f.params);
        ASSERT_EQ(end.rightCount, 2) << c.name;
        f.chord.headCount = 1;
        f.chord.headsRect = LocRect(76, c.headTop, 100, c.headTop + 20);
        f.chord.CountBeamLinesPastHeads(before, f.params);
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
        EXPECT_EQ(end.leftCount, 0) << c.name;
    }
}

// Before the heads are known, counting stops a space before the stem's other end, where a head's
// top may lie. Three lines 9 rows thick at rows 49, 65 and 81, the third `length` columns long, on a
// stem ending at `bottom` (space 21, heads 24 wide): counted along the beam, a line running on past a
// head's width is no head's top and counts to half a space before that end; a head-wide stroke does
// not.
TEST(StemEndsTest, ALineRunningOnAlongTheBeamCountsCloserToTheStemsEnd) {
    struct TCase {
        const char* name;
        bool alongBeam;
        int length, bottom;
        int32_t newRight;
    } cases[] = {
        {"a line along the beam", true, 60, 102, 3},
        {"a line along the beam, counted at the end", false, 60, 102, 2},
        {"a head-wide stroke", true, 24, 102, 2},
        {"a line along the beam within half a space of the end", true, 60, 98, 2},
        {"a head-wide stroke a space from the end", true, 24, 111, 3},
    };
    for (const TCase& c : cases) {
        TEndFixture f(
            [&](auto& p) {
                for (const int top : {49, 65}) Stroke(p, 102, top, 60, 9);
                Stroke(p, 102, 81, c.length, 9);
            },
            LocRect(100, 49, 102, c.bottom), 21, 24);
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{0, 1, 49, 58, 58, 9, 0.0};
        if (c.alongBeam) f.chord.CountBeamLinesAlongBeam(0, f.params);
        else f.chord.CountBeamLinesAtEnd(0, f.params);
        EXPECT_EQ(end.leftCount, 0) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
    }
}

// A band 9 rows thick right of x 100 over 60 columns, traced along its middle row 54: a single
// column failing there (a pinhole, or a white column) is passed, two in a row end the band; at the
// start only when asked.
TEST(StemEndsTest, ABandsTracePassesASingleFailingColumn) {
    struct TCase {
        const char* name;
        std::vector<std::vector<int>> holes;  // left, top, right, bottom cleared
        int32_t length;
        bool leadingHole = false;
    } cases[] = {
        {"whole", {}, 60},
        {"a pinhole at the middle row", {{110, 54, 111, 55}}, 60},
        {"a white column", {{110, 50, 111, 59}}, 60},
        {"a column of three rows", {{110, 50, 111, 53}, {110, 56, 111, 59}}, 60},
        {"two white columns", {{110, 50, 112, 59}}, 9},
        {"a pinhole in the first column", {{101, 54, 102, 55}}, 0},
        {"two pinholes apart", {{110, 54, 111, 55}, {120, 54, 121, 55}}, 60},
        {"a white first column, passed at the start", {{101, 50, 102, 59}}, 60, true},
        {"two white first columns, passed at the start", {{101, 50, 103, 59}}, 0, true},
        {"a white column further on, passed at the start", {{110, 50, 111, 59}}, 60, true},
    };
    for (const TCase& c : cases) {
        TEndFixture f([&](auto& p) {
            p.Fill(101, 50, 161, 59);
            for (const auto& h : c.holes)
                for (int y = h[1]; y < h[3]; ++y)
                    for (int x = h[0]; x < h[2]; ++x) p.Set(x, y, false);
        });
        EXPECT_EQ(TraceBandLength(*f.page.image, 100, 54, 9, 0.0, 1, f.params, c.leadingHole), c.length) << c.name;
    }
}

// A band 9 rows thick followed from the stem over 20 columns (x0 100 leftward, 102 rightward) on a
// beam's slope of an eighth of a row per column, falling or rising, so that the slope's row reaches
// a half at the 4th, 12th and 20th column: the band moves `off` rows off the slope by the last column
// (negative: upward). Four rows (half of 8, the thickness given) leave the slope, three do not, on
// either side and for either slope alike.
TEST(StemEndsTest, ABandLeavesTheBeamSlopeAlikeRisingOrFalling) {
    struct TCase {
        int direction;
        double slope;  // rows per column rightward
        int off;
        bool leaves;
    } cases[] = {
        {1, 0.125, -3, false}, {1, -0.125, -3, false}, {1, -0.125, 4, true},   {1, 0.125, 4, true},
        {-1, 0.125, -3, false}, {-1, -0.125, 3, false}, {-1, -0.125, 4, true}, {-1, 0.125, -4, true},
        {1, -0.125, 0, false},  {-1, 0.125, 0, false},
    };
    for (const TCase& c : cases) {
        const int x0 = c.direction > 0 ? 102 : 100;
        TEndFixture f([&](auto& p) {
            for (int i = 1; i <= 24; ++i) {
                const int x = x0 + c.direction * i;
                const int top = 120 + int(std::lround(c.direction * i * c.slope)) +
                                int(std::lround(c.off * (i - 1) / 19.0));
                p.Fill(x, top, x + 1, top + 9);
            }
        });
        EXPECT_EQ(LeavesBeamSlope(*f.page.image, x0, c.direction, 124, 8, c.slope, 20), c.leaves)
            << c.direction << " " << c.slope << " " << c.off;
    }
}

TEST(StemEndsTest, LinesBeyondTheTipStopAtFour) {
    struct TCase {
        const char* name;
        int32_t left, right;
        int32_t newLeft, newRight;
    } cases[] = {
        {"counts 0 and 0 are left alone", 0, 0, 0, 0},
        {"each positive count grows to four", 0, 1, 0, 4},
        {"both sides", 1, 2, 3, 4},
    };
    for (const TCase& c : cases) {
        // A stem from below meeting the lowest of six lines 10 rows apart at its tip, y 100.
        TEndFixture f(
            [](auto& p) {
                for (int top = 50; top <= 100; top += 10) Stroke(p, 80, top, 45, 5);
            },
            LocRect(100, 100, 102, 200));
        TStemEnd& end = f.chord.ends[0];
        end = TStemEnd{c.left, c.right, 100, 105, 105, 5, 0.0};
        f.chord.CountBeamLinesBeyondEnd(0, f.params);
        EXPECT_EQ(end.leftCount, c.newLeft) << c.name;
        EXPECT_EQ(end.rightCount, c.newRight) << c.name;
    }
}

// Cut from a 300 dpi scan: a chord's top head on a ledger line touches the beam leaving its stem
// (space 21, beam 10 rows). Head and beam hide the stem's end, which is recorded inside the beam,
// at its lower edge; the ink running on across the stem past that end is the beam itself, not a
// second line (the chord read as a 16th).
TEST(StemEndsTest, AHeadMergedWithTheBeamAtTheStemsEndIsNoFurtherLine) {
    const char* rows[] = {
        "....................................................................................................",
        "....................................................................................................",
        "....................................................................................................",
        "................##########..........................................................................",
        "..............##############........................................................................",
        "............#################.......................................................................",
        "..........###################......................................................#################",
        ".........#####################................................######################################",
        "........######################..........############################################################",
        ".......#############################################################################################",
        "......##############################################################################################",
        ".....###############################################################################################",
        "....################################################################################################",
        "####################################################################################################",
        "####################################################################################################",
        "####################################################################################################",
        "...#########################################################################################........",
        "...####################################################################.............................",
        "...##############################################...................................................",
        "...#######################.###......................................................................",
        "...######################..###......................................................................",
        "....####################...###......................................................................",
        "....##################.....###......................................................................",
        ".....################......###......................................................................",
        ".......##########..........###......................................................................",
        "..........####.............###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................",
        "...........................###......................................................................"
    };
    TEndFixture f(
        [&](auto& p) {
            for (int y = 0; y < int(std::size(rows)); ++y)
                for (int x = 0; rows[y][x] != 0; ++x)
                    if (rows[y][x] == '#') p.Set(73 + x, 26 + y, true);
        },
        LocRect(100, 43, 103, 124), 21, 27, 10);
    TStemEnd& end = f.chord.ends[0];
    end = TStemEnd{0, 1, 43, 54, 54, 11, -0.045};
    f.chord.CountBeamLinesBeyondEnd(0, f.params);
    EXPECT_EQ(end.leftCount, 0);
    EXPECT_EQ(end.rightCount, 1);
    EXPECT_EQ(end.edgeY, 43);
}

}  // namespace
