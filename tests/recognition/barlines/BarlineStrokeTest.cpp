/*
 * Checks how the barline finder measures a vertical stroke from a column profile, and how it
 * merges the strokes in the gaps between staves into one list for the system. The measuring tests
 * pass hand-written profiles to a recognizer that knows only its page size and resolution, so no
 * ink is read. The merging tests need staves first: PrepareImage finds three, then the tests join
 * them through systemFlags and fill the gap lists by hand. MergeGapSegments reads those lists and
 * leaves its result in list 0 of the same table, in the first stave's coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/recognition/barlines/BarlineTestPages.h"

namespace {

// A recognizer of a blank page at the given resolution (only its units matter).
struct TUnits {
    qvtest::TPageBitmap bitmap{300, 200};
    CPageRecognizer recognizer;
    // SetPage alone is enough here: the units come from the header's resolution, and each profile
    // is passed in by the test.
    explicit TUnits(int pelsPerMeter) { recognizer.SetPage(qvtest::BarlinePageHeader(bitmap, pelsPerMeter)); }
};

// The threshold passed is 40, yet columns of 38 join a run once it is lowered: in the 4u case the
// run goes from index 2 to 17, 16 columns, where the full columns alone make 12. Too wide for a
// barline, it answers 0 but still reports its position and width.
TEST(BarlineStrokeTest, MeasureStrokeWidensAtTheLoweredThreshold) {
    struct TCase {
        const char* what;
        int pelsPerMeter;
        std::vector<int16_t> profile;  // a strip 100 rows high
        // Answers 2 and 4 are thin and thick, 0 is a run that is no barline, -1 no column at the
        // threshold. x counts from the strip's left edge.
        int answer, x, width;
    } cases[] = {
        {"3 columns: thin", 11811, {15, 15, 15, 15, 15, 100, 100, 100, 15, 15, 15, 15}, 2, 5, 3},
        {"exactly 2u, all full: thick", 11811, {15, 15, 100, 100, 100, 100, 100, 100, 100, 100, 15, 15}, 4, 2, 8},
        {"exactly 2u, 5 full: nothing", 11811, {15, 15, 100, 100, 100, 70, 70, 70, 100, 100, 15, 15}, 0, 2, 8},
        {"4u at the lowered threshold: nothing", 11811,
         {15, 15, 38, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 38, 38, 38, 15}, 0, 2, 16},
        {"no column at the threshold", 11811, {15, 15, 15, 15, 15, 15}, -1, 0, 0},
        {"shoulders stay out above 192 dpi", 11811, {0, 0, 0, 5, 100, 100, 100, 5, 0, 0, 0, 0}, 2, 4, 3},
        {"150 dpi: the threshold drops to d / 16", 5906, {0, 0, 0, 5, 100, 100, 100, 5, 0, 0, 0, 0}, 0, 3, 5},
    };
    for (const TCase& t : cases) {
        TUnits units(t.pelsPerMeter);
        const TShortRect strip{10, 0, int16_t(10 + t.profile.size()), 100};
        int max = 0, sum = 0;
        for (int16_t v : t.profile) max = std::max<int>(max, v), sum += v;
        // Starting at -1 shows up a call that leaves the width unset, as even the case without a
        // column must report 0.
        int x = -1, width = -1;
        EXPECT_EQ(units.recognizer.BarlineFinder().MeasureStroke(strip, 40, max, sum / int(t.profile.size()), x, width, t.profile.data()),
                  t.answer)
            << t.what;
        if (t.answer >= 0) EXPECT_EQ(x, 10 + t.x) << t.what;
        EXPECT_EQ(width, t.width) << t.what;
        // This variant folds -1 into 0, so its callers cannot tell an empty strip from a rejected
        // run.
        EXPECT_EQ(units.recognizer.BarlineFinder().MeasureStrokeOrNone(strip, 40, max, 0, x, width, t.profile.data()),
                  std::max(t.answer, 0))
            << t.what;
    }
}

// A full stroke is its core (at max - 2u) widened at the threshold; its width is known only when that
// run ends inside the strip.
TEST(BarlineStrokeTest, AFullStrokeIsMeasuredOnlyWhereItsRunEndsInsideTheStrip) {
    struct TCase {
        const char* what;
        std::vector<int16_t> profile;
        // In the first case the core is the columns of at least 96 - 8 = 88, indices 5 and 6;
        // their neighbours of 15 lie under the threshold of 18, so the width stays 2. Beside the
        // head and beam the run goes on to index 16, 12 columns, and is refused.
        int answer, x, width;  // x and width when answered
    } cases[] = {
        {"a free thin stroke", {15, 15, 15, 15, 15, 95, 96, 15, 15, 15, 15, 15}, 2, 5, 2},
        {"a free thick stroke", {15, 15, 15, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 15, 15, 15}, 4, 3, 10},
        {"a head and a beam beside the stem",
         {15, 15, 15, 15, 15, 95, 96, 46, 49, 50, 51, 51, 50, 49, 46, 40, 38, 15, 15, 15}, 0, 0, 0},
        {"the head and the beam cut off by the strip's right end",
         {44, 53, 53, 53, 31, 31, 32, 31, 32, 31, 31, 55, 59, 59, 58, 15, 15, 15, 15, 15, 95, 96, 46, 49, 50, 51},
         0, 0, 0},
        {"ink on from the stroke past the strip's left end", {40, 40, 40, 95, 96, 15, 15, 15, 15, 15, 15, 15}, 0, 0, 0},
    };
    TUnits units(11811);
    for (const TCase& t : cases) {
        const TShortRect strip{400, 0, int16_t(400 + t.profile.size()), 100};
        const int max = *std::max_element(t.profile.begin(), t.profile.end());
        int x = -1, width = -1;
        const int answer = units.recognizer.BarlineFinder().MeasureFullStroke(strip, 18, max, x, width, t.profile.data());
        EXPECT_EQ(answer, t.answer) << t.what;
        if (t.answer != 0) {
            EXPECT_EQ(x, 400 + t.x) << t.what;
            EXPECT_EQ(width, t.width) << t.what;
        }
        // The classifying call takes the same strip and must agree with the measuring one, only
        // without giving a position.
        EXPECT_EQ(units.recognizer.BarlineFinder().ClassifyFullStroke(strip, 18, max, t.profile.data()), t.answer) << t.what;
    }
}

TEST(BarlineStrokeTest, FindProfileRunsStopsAfter99Runs) {
    TUnits units(11811);
    std::vector<int16_t> profile(400);
    // Every second column is inked, which makes 200 runs one column wide, more than the 200
    // entries of the buffer could hold at two entries a run.
    for (size_t i = 0; i < profile.size(); i += 2) profile[i] = 9;
    std::vector<int16_t> runs(200, -1);
    const TShortRect rect{100, 0, 500, 50};
    // The answer is the index of the last run's start, twice the number of runs: 2 * 99 = 198.
    // Starts stand at even indices as page columns, so the 99th is 100 + 2 * 98 = 296.
    EXPECT_EQ(units.recognizer.BarlineFinder().FindProfileRuns(5, rect, profile.data(), runs.data()), 198);
    EXPECT_EQ(runs[1], 0);
    EXPECT_EQ(runs[2], 100);
    EXPECT_EQ(runs[3], 1);
    EXPECT_EQ(runs[198], 100 + 2 * 98);
    std::vector<int16_t> empty(50, 0);
    EXPECT_EQ(units.recognizer.BarlineFinder().FindProfileRuns(1, TShortRect{0, 0, 50, 10}, empty.data(), runs.data()), 0);
}

// Segments of the gaps above the second and third staves map onto the first: two within the
// tolerance merge into one system barline at the leftmost position, moved up to the first stave.
TEST(BarlineStrokeTest, GapSegmentsWithinTheToleranceMerge) {
    qvtest::TBarlinePage page({200, 500, 800});
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(qvtest::BarlinePageHeader(page.bitmap)), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bitmap.bits.data()), 1);
    TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 3);
    // Bit 4 joins a stave to the next one below and bit 8 to the one above; the middle stave has
    // both, 12.
    table.records[0].systemFlags = 4;
    table.records[1].systemFlags = 12;
    table.records[2].systemFlags = 8;
    TBarlineTable& gaps = *recognizer.GapSegments();
    // Slot 0 of a list is no segment: a list with Count() 1 is empty, and the first segment goes
    // in at index 1.
    gaps.lists[1].Count() = 1;
    gaps.lists[1].Insert(1, {703, 290, 706, 490, 2});
    gaps.lists[1].Insert(2, {1200, 290, 1203, 490, 2});
    gaps.lists[2].Count() = 1;
    gaps.lists[2].Insert(1, {700, 590, 703, 790, 2});  // 3 left of the first: merged, leftmost wins
    gaps.lists[2].Insert(2, {900, 590, 903, 790, 0});  // rejected segment: skipped
    ASSERT_EQ(recognizer.BarlineFinder().MergeGapSegments(), 1);
    EXPECT_EQ(table.records[0].placementMode, 2);
    const TBarlineList& system = gaps.lists[0];
    // Slot 0 and two barlines, at 700 and 1200; the segment at 900 adds nothing because its kind
    // is 0.
    ASSERT_EQ(system.Count(), 3);
    const int yr = table.records[0].samples[0].y[0] - 4;
    EXPECT_EQ(system.records[1].left, 700);
    EXPECT_EQ(system.records[1].top, yr);
    // The segment moves up as a whole and keeps its height of 200 rows: with yr at 196, the bottom
    // would be 790 - 394 = 396.
    EXPECT_EQ(system.records[1].bottom, 790 - (590 - yr));
    EXPECT_EQ(system.records[1].kind, 4);
    EXPECT_EQ(system.records[2].left, 1200);
}

// The staves of a turned page start and end further left (or right) the lower they stand: a
// segment of a lower gap becomes a system barline at its position mapped onto the first stave,
// as wide as the segment, whichever way the staves lean.
TEST(BarlineStrokeTest, ASegmentOfALeaningSystemIsMappedOntoTheFirstStave) {
    for (const int lean : {-1, 1}) {
        qvtest::TBarlinePage page({200, 500, 800});
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(qvtest::BarlinePageHeader(page.bitmap)), 1);
        ASSERT_EQ(recognizer.PrepareImage(page.bitmap.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 3);
        table.records[0].systemFlags = 4;
        table.records[1].systemFlags = 12;
        table.records[2].systemFlags = 8;
        for (int s = 1; s < 3; ++s) {
            // Both ends of a stave move by the same amount, so its length is unchanged and a
            // position maps across by the shift alone, 4 columns for the second stave and 7 for
            // the third.
            const int shift = lean * (s == 1 ? 4 : 7);
            table.records[s].leftX = int16_t(table.records[0].leftX + shift);
            table.records[s].rightX = int16_t(table.records[0].rightX + shift);
        }
        TBarlineTable& gaps = *recognizer.GapSegments();
        gaps.lists[1].Count() = 1;
        gaps.lists[2].Count() = 1;
        // With lean -1 the segment covers 693 to 696 and must come back as 700 to 703; with lean 1
        // it covers 707 to 710 and maps to the same place.
        gaps.lists[2].Insert(1, {int16_t(700 + 7 * lean), 590, int16_t(703 + 7 * lean), 790, 2});
        ASSERT_EQ(recognizer.BarlineFinder().MergeGapSegments(), 1);
        EXPECT_EQ(table.records[0].placementMode, 2) << lean;
        const TBarlineList& system = gaps.lists[0];
        ASSERT_EQ(system.Count(), 2) << lean;
        EXPECT_EQ(system.records[1].left, 700) << lean;
        EXPECT_EQ(system.records[1].right, 703) << lean;
    }
}

}  // namespace
