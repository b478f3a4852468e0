#include <gtest/gtest.h>

#include <cmath>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/signatures/Clefs.h"
#include "tests/recognition/signatures/SignatureTestSupport.h"

namespace {

using qvtest::TScratchRows;
using qvtest::TSignaturePage;

TEST(ClefTest, TheStartClefFollowsItsScoreTriple) {
    struct TCase {
        double treble, bass, c;
        int expected;  // -1: the percussion test decides
    };
    const TCase cases[] = {
        {0.64, 0.66, 0.55, -1},  // all at their thresholds
        {-1, -1, -1, -1},        // no candidate at all
        {0.65, 0.7, 0.2, 2},     // the bass clef beats its threshold and is the largest
        {0.7, 0.65, 0.2, 1},
        {0.8, 0.8, 0.3, 1},      // equal treble and bass: treble
        {0.3, 0.8, 0.8, 2},      // equal bass and C: bass
        {0.62, 0.61, 0.56, 5},   // only the C clef beats its threshold
        {0.65, 0.9, 0.95, 5},    // the C score is the largest
        {0.9, 0.5, 0.9, 1},      // equal treble and C: treble
        {0.6, 0.6, 0.5, -1},
    };
    for (const TCase& c : cases) {
        bool percussion = false;
        const int clef = DecideStartClef(c.treble, c.bass, c.c, 5, percussion);
        EXPECT_EQ(percussion ? -1 : clef, c.expected) << c.treble << " " << c.bass << " " << c.c;
    }
}

// A staff from y 100 to 180 (B - T = 80, tolerance (80 + 2) / 4 = 20).
TEST(ClefTest, TheCClefClassFollowsItsMarginsToTheOuterLines) {
    struct TCase {
        int inkTop, inkBottom, expected;
    };
    const TCase cases[] = {
        {95, 185, 4},   // centred
        {110, 189, 4},  // a = 10, b = -9: 19 apart
        {90, 160, 5},   // a = -10, b = 20: high
        {100, 160, 5},  // a = 0, b = 20: exactly the tolerance
        {120, 190, 3},  // low
    };
    for (const TCase& c : cases) EXPECT_EQ(CClefClass(c.inkTop, c.inkBottom, 100, 180), c.expected) << c.inkTop;
}

// h = 80: a column above (h + 4) / 8 = 10 starts a block; a gap of (h + 8) / 16 = 5 columns of fewer
// than 2 pixels, or any gap in the first (h + 2) / 3 = 27 columns, drops the block before it.
TEST(ClefTest, ABraceOrBarlineAtTheStaveStartIsSkipped) {
    struct TCase {
        const char* what;
        std::vector<int16_t> profile;
        int expected;
    };
    const auto make = [](std::initializer_list<std::pair<int, int16_t>> runs) {
        std::vector<int16_t> p;
        for (const auto& [n, v] : runs) p.insert(p.end(), size_t(n), v);
        return p;
    };
    const TCase cases[] = {
        {"white, the lines, a clef", make({{10, 0}, {10, 10}, {20, 40}, {30, 10}}), 20},
        {"a brace, a wide gap, then the clef", make({{28, 0}, {6, 80}, {5, 0}, {4, 10}, {20, 50}, {10, 10}}), 43},
        {"a brace and a narrow gap late in the region", make({{28, 0}, {6, 80}, {4, 1}, {4, 10}, {20, 50}, {10, 10}}), 28},
        {"only lines", make({{40, 10}}), -1},
    };
    for (const TCase& c : cases) EXPECT_EQ(StaveStartBlock(c.profile.data(), int(c.profile.size()), 80), c.expected) << c.what;
}

// A measure that cannot be taken counts as membership 0 with its full weight.
TEST(ClefTest, ARuleWithoutDenominatorLowersTheScore) {
    double rules[3][7] = {{1, 0, 2, 0.5, 1.5, 1.0, 0}, {1, 0.8, 3, 1.2, 2, ClefRuleRatio(5, 0, 0.8), 0}, {}};
    EXPECT_DOUBLE_EQ(FuzzyRuleMean(rules, 3), 0.5);
    EXPECT_DOUBLE_EQ(ClefRuleRatio(3, 2, 0.8), 1.5);
}

// Blocks of ink on a staff at y 100 … 180: too narrow or too wide for a bass clef, too short for a
// C clef.
TEST(ClefTest, ShapesOutsideTheClefsProportionsScoreZero) {
    TSignaturePage page(600, 300);
    page.DrawStave(0, 20, 580, 100, 20);
    page.bitmap.Fill(60, 100, 78, 170);    // in a box 19 wide: below h / 4
    page.bitmap.Fill(200, 105, 375, 160);  // 175 wide: beyond 2h
    page.bitmap.Fill(420, 125, 460, 165);  // 40 high: below 0.575 h
    page.Ready();
    page.recognizer.SetSignatureStave(&page.table->records[0]);
    TScratchRows rows(3000);
    TShortRect narrow{59, 100, 78, 180}, wide{195, 100, 376, 180}, low{415, 100, 465, 180};
    EXPECT_EQ(page.recognizer.ScoreBassClef(narrow, rows.rows[5], 3000, 1), 0);
    EXPECT_EQ(page.recognizer.ScoreBassClef(wide, rows.rows[5], 3000, 1), 0);
    EXPECT_EQ(page.recognizer.ScoreCClef(low, rows.rows[5], 3000), 0);
}

// Inside a stave a candidate needs more than 0.86; of overlapping ones the higher stays (the newer
// on a tie); one apart from the held one lets it go to the clef manager with bit 0x80.
TEST(ClefTest, InnerCandidatesAreHeldThenAdded) {
    TSignaturePage page(600, 300);
    page.DrawStave(0, 20, 580, 100, 20);
    page.Ready();
    TScratchRows rows(3000);
    TClefSearch search;
    search.mode = 0;
    search.stave = 0;
    search.symbols = rows.rows[0];
    CPageRecognizer& r = page.recognizer;
    r.OfferClef(search, {100, 100, 130, 180}, 0.86, 1);  // not taken
    EXPECT_LT(search.score, 0);
    r.OfferClef(search, {100, 100, 130, 180}, 0.9, 1);
    r.OfferClef(search, {120, 100, 150, 180}, 0.88, 2);  // overlaps, lower
    r.OfferClef(search, {110, 100, 140, 180}, 0.9, 1);   // overlaps, equal: the newer
    EXPECT_EQ(search.best.left, 110);
    r.OfferClef(search, {300, 100, 330, 180}, 0.95, 2);  // apart: the held treble clef is added
    r.FinishClefSearch(search);
    const CLocMgrClef& clefs = r.LocContext().Clefs();
    ASSERT_EQ(clefs.GetCount(), 2);
    EXPECT_EQ(clefs.GetItem(0).value, 129);
    EXPECT_EQ(clefs.GetItem(1).value, 130);
    // Both went into the located symbols, in order of x.
    EXPECT_EQ(rows.Entries(0, false), (std::vector<std::vector<int>>{{110, 100, 140, 180}, {300, 100, 330, 180}}));
}

// A page turned by `degrees` about x0 as a scanner turns it: every ink pixel of the upright drawing
// moves down by (x - x0) * tan(degrees) rows, rounded down, so each line steps a row every
// 1 / tan(degrees) columns.
struct TTurnedSignPage {
    TSignaturePage page{700, 300};
    double slope;
    int x0;
    TTurnedSignPage(double degrees, int x) : slope(std::tan(degrees * 3.14159265358979 / 180)), x0(x) {}
    int Shift(int x) const { return int(std::floor((x - x0) * slope)); }
    void Set(int x, int y) { page.bitmap.Set(x, y + Shift(x), true); }
    // Five lines 3 rows thick, s apart, the top one's centre at row y, from x 20 to 680; the stave
    // record holds the lines' centres at both ends.
    void DrawStave(int y, int s) {
        for (int l = 0; l < 5; ++l)
            for (int x = 20; x < 680; ++x)
                for (int r = -1; r < 2; ++r) Set(x, y + l * s + r);
        TStaveRecord& record = page.table->records[0];
        SetStave(record, 20, 680, y, 5, s);
        record.lineThickness = 3;
        for (int l = 0; l < 5; ++l) record.samples[0].y[l] = int16_t(y + l * s + Shift(20));
        for (int l = 0; l < 5; ++l) record.samples[1].y[l] = int16_t(y + l * s + Shift(680));
        page.table->staveCount = 1;
    }
    // A C clef as engraved at a space s, its left edge at x, centred on row c: the thick bar, the
    // thin one, and in each half a ring open to the left, thick on its right side, that leaves the
    // thin bar at the middle and ends in a ball near the outer edge.
    void DrawCClef(int x, int c, int s) {
        const double S = s;
        for (int y = int(c - 2 * S); y <= int(c + 2 * S); ++y) {
            for (int i = 0; i < int(0.57 * S); ++i) Set(x + i, y);
            for (int i = int(0.71 * S); i < int(0.9 * S); ++i) Set(x + i, y);
        }
        for (int half : {-1, 1}) {
            const double cx = x + 1.9 * S, cy = c + half * 0.95 * S, rx = 0.85 * S, ry = 0.9 * S;
            for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
                for (int i = int(cx - rx) - 1; i <= int(cx + rx) + 1; ++i) {
                    const double u = (i + 0.5 - cx) / rx, v = half * (y + 0.5 - cy) / ry;
                    const double r = std::sqrt(u * u + v * v), angle = std::atan2(v, u);
                    const double thick = (0.2 + 0.32 * std::max(0.0, std::cos(angle))) * S / rx;
                    if (r <= 1 && r >= 1 - thick && angle > -2.6 && angle < 2.3) Set(i, y);
                }
            // The ball at the ring's outer end, the stroke from the thin bar to its inner end.
            const double bx = cx + rx * 0.8 * std::cos(2.3), by = cy + half * ry * 0.8 * std::sin(2.3);
            for (int y = int(by - 0.4 * S); y <= int(by + 0.4 * S); ++y)
                for (int i = int(bx - 0.4 * S); i <= int(bx + 0.4 * S); ++i)
                    if ((i + 0.5 - bx) * (i + 0.5 - bx) + (y + 0.5 - by) * (y + 0.5 - by) <= 0.12 * S * S) Set(i, y);
            const double ex = cx + rx * std::cos(-2.6), ey = cy + half * ry * std::sin(-2.6);
            for (int k = 0; k <= 20; ++k) {
                const double px = x + 0.9 * S + (ex - x - 0.9 * S) * k / 20, py = c + (ey - c) * k / 20;
                for (int t = 0; t < int(0.2 * S); ++t) Set(int(px), int(py) + half * t);
            }
        }
    }
};

// A C clef on its line at the stave's start, turned half a degree either way with the staff lines
// stepping a row across its arms, reads as the C clef of its line and scores as it does upright
// (a line row beside a full one is no arm).
TEST(ClefTest, ACClefOnATurnedStaveReadsAsItsClass) {
    struct TCase {
        const char* what;
        double degrees;
        int phase;  // columns from the page's turning point to the clef's left edge
        int line;   // the line the clef is centred on, from the top
        int expected;
    };
    constexpr int kS = 21, kTop = 100, kClefAt = 40;
    const TCase cases[] = {
        {"tenor, turned down, a step across the arms", 0.5, 85, 1, 5},
        {"tenor, turned down, a step at the rings' right side", 0.5, 75, 1, 5},
        {"tenor, turned up", -0.5, 85, 1, 5},
        {"alto, turned down", 0.5, 85, 2, 4},
        {"alto, turned up", -0.5, 75, 2, 4},
    };
    const auto read = [&](double degrees, int phase, int line, int& clef, double& score) {
        TTurnedSignPage turned(degrees, kClefAt - phase);
        turned.DrawStave(kTop, kS);
        turned.DrawCClef(kClefAt, kTop + line * kS, kS);
        turned.page.Ready();
        TScratchRows rows(3000);
        TShortRect found{};
        clef = turned.page.recognizer.RecognizeStaveClef(found, rows.rows, 3000, turned.page.table->records[0], 0);
        TShortRect box{kClefAt, int16_t(kTop + turned.Shift(kClefAt)), int16_t(kClefAt + 55),
                       int16_t(kTop + 4 * kS + turned.Shift(kClefAt))};
        score = turned.page.recognizer.ScoreCClef(box, rows.rows[5], 3000);
    };
    for (const TCase& c : cases) {
        int upright = 0, clef = 0;
        double uprightScore = 0, score = 0;
        read(0, 0, c.line, upright, uprightScore);
        read(c.degrees, c.phase, c.line, clef, score);
        EXPECT_EQ(upright, c.expected) << c.what;
        EXPECT_EQ(clef, c.expected) << c.what;
        EXPECT_GT(uprightScore, 0.95) << c.what;
        EXPECT_NEAR(score, uprightScore, 0.01) << c.what;
    }
}
}  // namespace
