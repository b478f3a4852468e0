#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/recognition/signatures/SignGlyphs.h"

namespace {

constexpr int kAccidentalSpace = 20;
constexpr int kHeight = 4 * kAccidentalSpace;  // first to fifth line
constexpr int kN = 2 * kHeight / 5;   // the sharp and natural boxes reach n rows from the centre

// A sharp at x 20, a natural at x 70 and a flat at x 120, all centred on row 100, a solid blot at
// x 170 and white paper at x 220.
struct TGlyphPage : qvtest::TSignPage {
    int flatWidth = 0;
    TGlyphPage() : TSignPage(260, 200) {
        qvtest::DrawSharp(bitmap, 20, 100, kAccidentalSpace);
        qvtest::DrawNatural(bitmap, 70, 100, kAccidentalSpace);
        flatWidth = qvtest::DrawFlat(bitmap, 120, 100, kAccidentalSpace);
        bitmap.Fill(170, 60, 190, 140);
        Ready();
    }
};

enum class EGlyph { Sharp, Natural, Flat };

int AccidentalScore(CPageRecognizer& r, EGlyph glyph, const TShortRect& box, TShortRect& out, TProfileSpan buf) {
    const int y = (box.top + box.bottom) / 2;
    switch (glyph) {
    case EGlyph::Sharp:
        return r.AccidentalFinder().ScoreSharpGlyph(box, out, y, (box.right - box.left) / 2, kN, kHeight, buf);
    case EGlyph::Natural:
        return r.AccidentalFinder().ScoreNaturalGlyph(box, out, y, (box.right - box.left) / 2, kN, kHeight, buf);
    case EGlyph::Flat:
        return r.AccidentalFinder().ScoreFlatGlyph(box, out, y, kHeight, buf);
    }
    return -1;
}

TShortRect Box(int left, int width, int halfHeight) {
    return {int16_t(left), int16_t(100 - halfHeight), int16_t(left + width), int16_t(100 + halfHeight)};
}

// Each test takes its own sign and gives the box to the caller; a sharp can reach 629
// thousandths at most and a natural 583, so only a flat scores above that.
TEST(AccidentalGlyphsTest, EachTestTakesItsOwnSign) {
    TGlyphPage page;
    CPageRecognizer& r = page.recognizer.operator*();
    struct TCase {
        const char* what;
        EGlyph glyph;
        TShortRect box;
        int least;
        int most;
    } cases[] = {
        {"sharp", EGlyph::Sharp, Box(20, kAccidentalSpace, kN), 1, 629},
        {"natural", EGlyph::Natural, Box(70, 7 * kAccidentalSpace / 10, kN), 1, 583},
        {"flat", EGlyph::Flat, Box(120, page.flatWidth, kHeight / 4), 630, 1000},
    };
    for (const TCase& c : cases) {
        TShortRect out{};
        const int score = AccidentalScore(r, c.glyph, c.box, out, page.Span());
        EXPECT_GE(score, c.least) << c.what;
        EXPECT_LE(score, c.most) << c.what;
        EXPECT_EQ(out, c.box) << c.what;
    }
}

// A solid blot, white paper, a box leaving the image and a box wider than the buffer all score 0
// and leave the output rectangle alone.
TEST(AccidentalGlyphsTest, BlotsPaperAndBoxesOffThePageScoreNothing) {
    TGlyphPage page;
    CPageRecognizer& r = page.recognizer.operator*();
    const TShortRect untouched{1, 2, 3, 4};
    struct TCase {
        const char* what;
        TShortRect sharpBox;  // the flat's box is as wide, half a stave high
        int capacity;
    } cases[] = {
        {"solid blot", Box(170, 20, kN), 400},
        {"white paper", Box(220, 20, kN), 400},
        {"leaving the image on the right", Box(250, 20, kN), 400},
        {"leaving the image on the left", Box(-8, 20, kN), 400},
        {"leaving the image above", {20, -30, 40, 34}, 400},
        {"a sharp wider than the buffer", Box(20, kAccidentalSpace, kN), kAccidentalSpace - 1},
    };
    for (const TCase& c : cases) {
        for (EGlyph glyph : {EGlyph::Sharp, EGlyph::Natural, EGlyph::Flat}) {
            TShortRect box = c.sharpBox;
            if (glyph == EGlyph::Flat) box.top = int16_t(box.top + kN - kHeight / 4), box.bottom = int16_t(box.top + kHeight / 2);
            TShortRect out = untouched;
            EXPECT_EQ(AccidentalScore(r, glyph, box, out, {page.buffer.data(), c.capacity}), 0) << c.what;
            EXPECT_EQ(out, untouched) << c.what;
        }
    }
}

// Every profile stays inside the buffer's capacity: the values after it are never written.
TEST(AccidentalGlyphsTest, ProfilesNeverWritePastTheCapacity) {
    TGlyphPage page;
    CPageRecognizer& r = page.recognizer.operator*();
    constexpr int kCapacity = 12;
    std::vector<int16_t> values(kCapacity + 8, int16_t(-7));
    const TProfileSpan buf{values.data(), kCapacity};
    int min = 0, max = 0, mean = 0;
    EXPECT_EQ(r.AccidentalFinder().SignColumnProfile({10, 60, 60, 140}, buf, min, max, mean), 0);
    EXPECT_EQ(r.AccidentalFinder().SignRowProfile({20, 60, 40, 140}, buf, min, max, mean), 0);
    EXPECT_EQ(r.AccidentalFinder().SignColumnProfile({20, 60, 32, 140}, buf, min, max, mean), 1);
    EXPECT_EQ(r.AccidentalFinder().GetVerticalRunsAtRow(0, 200, 100, buf, max, min), kCapacity);
    EXPECT_EQ(r.AccidentalFinder().GetBridgedVerticalRunsAtRow(0, 200, 100, buf, max, min, 4, 10), kCapacity);
    EXPECT_EQ(r.AccidentalFinder().GetRunsAlongLine({0, 80}, {200, 120}, buf, max, min, 0), kCapacity);
    TShortRect out{};
    r.AccidentalFinder().ScoreSharpGlyph(Box(20, kAccidentalSpace, kN), out, 100, kAccidentalSpace / 2, kN,
                                         kHeight, buf);
    r.AccidentalFinder().ScoreFlatGlyph(Box(120, page.flatWidth, kHeight / 4), out, 100, kHeight, buf);
    for (int i = kCapacity; i < int(values.size()); ++i) EXPECT_EQ(values[i], -7) << i;
}

TEST(AccidentalGlyphsTest, PeakScans) {
    struct TCase {
        const char* what;
        std::vector<int16_t> profile;
        int key, tolerance, first, last;
    } cases[] = {
        {"the key itself", {1, 3, 9, 2, 9, 1}, 9, 2, 2, 4},
        {"a near peak ends at the next low entry", {1, 8, 7, 2, 9, 1}, 9, 2, 1, 4},
        {"a later near entry must be strictly greater", {0, 8, 8, 1, 9}, 9, 2, 1, 4},
        {"nothing above key - tolerance before the key", {0, 1, 2, 9}, 9, 2, 3, 3},
        {"a low entry before the key ends the forward scan", {8, 8, 1, 9}, 9, 2, 0, 3},
    };
    for (const TCase& c : cases) {
        const int n = int(c.profile.size());
        EXPECT_EQ(CAccidentalFinder::FindFirstPeak(c.profile.data(), n, c.key, c.tolerance), c.first) << c.what;
        EXPECT_EQ(CAccidentalFinder::FindLastPeak(c.profile.data(), n - 1, c.key, c.tolerance), c.last) << c.what;
    }
    const std::vector<int16_t> flat = {8, 8, 1, 2};
    EXPECT_EQ(CAccidentalFinder::FindLastPeak(flat.data(), 3, 9, 2), 1) << "runs out on the best entry";
    EXPECT_EQ(CAccidentalFinder::FindLastPeak(flat.data(), 3, 20, 2), -1) << "nothing near the key";
}

TEST(AccidentalGlyphsTest, DescentsMinimaAndEmptyRows) {
    struct TCase {
        std::vector<int16_t> profile;
        bool oneDescent;
    } cases[] = {
        {{}, true},
        {{5}, true},
        {{1, 4, 6, 6, 2, 1}, true},
        {{1, 4, 2, 5, 7}, true},       // rise, fall, rise
        {{6, 4, 4, 2, 1}, true},       // a level step inside one fall
        {{1, 4, 2, 5, 3}, false},      // two humps
        {{4, 2, 2, 3, 1, 1}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CAccidentalFinder::HasAtMostOneDescent(c.profile.data(), int(c.profile.size())), c.oneDescent)
            << ::testing::PrintToString(c.profile);
    const std::vector<int16_t> p = {4, 0, 3, 0, 0, 7};
    EXPECT_EQ(CAccidentalFinder::ProfileMinimum(p.data(), 2, 6), 0);
    EXPECT_EQ(CAccidentalFinder::ProfileMinimum(p.data(), 5, 6), 7);
    EXPECT_EQ(CAccidentalFinder::ProfileMinimum(p.data(), 2, 2), 3) << "an empty range answers its first entry";
    EXPECT_EQ(CAccidentalFinder::CountEmptyRows({0, 10, 5, 12}, p.data()), 1);
    EXPECT_EQ(CAccidentalFinder::CountEmptyRows({0, 10, 5, 16}, p.data()), 3);
    EXPECT_EQ(CAccidentalFinder::CountEmptyRows({0, 10, 5, 10}, p.data()), 0);
    EXPECT_EQ(CAccidentalFinder::RectOverlapPermille({0, 0, 10, 10}, {5, 0, 20, 10}), 500);
    EXPECT_EQ(CAccidentalFinder::RectOverlapPermille({0, 0, 10, 10}, {0, 0, 3, 3}), 90);
    EXPECT_EQ(CAccidentalFinder::RectOverlapPermille({0, 0, 10, 10}, {10, 0, 20, 10}), 0);
    EXPECT_EQ(CAccidentalFinder::RectOverlapPermille({0, 0, 0, 10}, {0, 0, 20, 10}), 0);
}

// Column 1 holds a run of 3 through row 5, then a gap of two rows and a run of 2; column 2 is white
// at row 5; column 3 a run of 8 along the diagonal's rows.
TEST(AccidentalGlyphsTest, VerticalRunsBridgeShortGaps) {
    qvtest::TSignPage page(8, 12);
    page.bitmap = qvtest::TPageBitmap::FromRows({
        "........",
        "........",
        "...#....",
        ".#.#....",
        ".#.#....",
        ".#.#....",
        "...#....",
        "...#....",
        ".#.#....",
        ".#.#....",
        "........",
        "........",
    });
    CPageRecognizer& r = page.Ready();
    const TProfileSpan buf = page.Span();
    int max = 0, min = 0;
    EXPECT_EQ(r.AccidentalFinder().GetVerticalRunsAtRow(0, 4, 5, buf, max, min), 4);
    EXPECT_EQ(std::vector<int16_t>(page.buffer.begin(), page.buffer.begin() + 4), (std::vector<int16_t>{0, 3, 0, 8}));
    EXPECT_EQ(max, 8);
    EXPECT_EQ(min, 0);
    // The run at row 5 of column 1 ends one row below it: the run three rows below its end is added.
    r.AccidentalFinder().GetBridgedVerticalRunsAtRow(0, 4, 5, buf, max, min, 3, 2);
    EXPECT_EQ(page.buffer[1], 5);
    EXPECT_EQ(page.buffer[3], 8) << "a run reaching far on both sides is kept";
    r.AccidentalFinder().GetBridgedVerticalRunsAtRow(0, 4, 5, buf, max, min, 2, 2);
    EXPECT_EQ(page.buffer[1], 3) << "the gap's far side missed";
    // Along a line from (0, 2) to (4, 10): rows 2, 4, 6, 8; mirrored: rows 10, 8, 6, 4.
    r.AccidentalFinder().GetRunsAlongLine({0, 2}, {4, 10}, buf, max, min, 0);
    EXPECT_EQ(std::vector<int16_t>(page.buffer.begin(), page.buffer.begin() + 4), (std::vector<int16_t>{0, 3, 0, 8}));
    r.AccidentalFinder().GetRunsAlongLine({0, 2}, {4, 10}, buf, max, min, 0x8000);
    EXPECT_EQ(std::vector<int16_t>(page.buffer.begin(), page.buffer.begin() + 4), (std::vector<int16_t>{0, 2, 0, 8}));
}

}  // namespace
