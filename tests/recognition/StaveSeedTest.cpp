/*
 * Checks how a stave candidate is grown from a list of line segments, either collected from a
 * drawn page or written by hand. TSeed passes its bitmap to the recognizer on construction,
 * Collect runs the finder's steps that fill the list, and SeedStave turns the list into a
 * candidate whose first record holds the range of lines in use. Segments are numbered from 1 and
 * the list's count is one past the last, so ten lines give 11. The hand-written lists skip Collect
 * and use pages with nothing drawn on them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader SeedHeader(int width, int height) {
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
    return header;
}

struct TSeed {
    TPageBitmap page;
    CPageRecognizer recognizer;
    std::unique_ptr<TLineList> list = std::make_unique<TLineList>();
    std::unique_ptr<TStaveCandidate> candidate = std::make_unique<TStaveCandidate>();
    explicit TSeed(TPageBitmap bitmap) : page(std::move(bitmap)) {
        *list = {};
        *candidate = {};
        // The checks are EXPECT because a failing ASSERT returns a value from the function, which
        // a constructor does not allow.
        EXPECT_EQ(recognizer.SetPage(SeedHeader(page.geometry.width, page.geometry.height)), 1);
        EXPECT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    }
    // The line list as the finder leaves it before tracing.
    void Collect() {
        recognizer.StaveFinder().CollectLines(*list, recognizer.RleImage().RowList());
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        // The limit is read from the header of the same list, which starts out zeroed, so the
        // steps above must have filled it first.
        recognizer.StaveFinder().DropShortLines(*list, list->Header(kListMeanLength) / 8);
        recognizer.StaveFinder().MergeLineSegments(*list);
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        recognizer.StaveFinder().EstimateSpacingAndDropIsolated(*list);
    }
    // Closes the gap by moving each later segment of 10 values down one place, so the numbers of
    // all segments after i drop by one.
    void RemoveSegment(int i) {
        const int count = list->Header(kListCount);
        for (int k = i; k + 1 < count; ++k) std::copy(list->Segment(k + 1), list->Segment(k + 1) + 10, list->Segment(k));
        --list->Header(kListCount);
    }
    // The candidate's range is half-open. Points are stored as x and y in turn from slot 18, so
    // slot 21 is the row of a line's second point.
    std::vector<int> LineRows() const {
        std::vector<int> rows;
        for (int i = candidate->records[0][0]; i < candidate->records[0][1]; ++i) rows.push_back(candidate->Line(i)[21]);
        return rows;
    }
};

TPageBitmap TwoStaves() {
    TPageBitmap page(2000, 900);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k) page.Fill(150, 200 + 300 * s + 20 * k, 1850, 203 + 300 * s + 20 * k);
    return page;
}

TEST(StaveSeedTest, AStaveGrowsFromItsTopPair) {
    TSeed seed(TwoStaves());
    seed.Collect();
    // The segment numbers used below rely on one segment per drawn line, so another count ends the
    // test here.
    ASSERT_EQ(seed.list->Header(kListCount), 11);
    EXPECT_EQ(seed.recognizer.StaveFinder().SeedStave(1, 1, *seed.candidate, *seed.list), 5);
    // The five lines sit in slots 4 to 8, with 9 as the exclusive end. Slot 6 is therefore the
    // third line, the one at row 240.
    EXPECT_EQ(seed.candidate->records[0][0], 4);
    EXPECT_EQ(seed.candidate->records[0][1], 9);
    // The slope correction of level lines rounds -1/2 down: each distance counts 21.
    EXPECT_EQ(seed.candidate->Spacing(), 21);
    EXPECT_EQ(seed.LineRows(), (std::vector<int>{200, 220, 240, 260, 280}));
    EXPECT_EQ(seed.candidate->Line(6)[2], 3);  // from segment 3
}

TEST(StaveSeedTest, AMissingThirdLineIsFoundByTheProbe) {
    TSeed seed(TwoStaves());
    seed.Collect();
    seed.RemoveSegment(3);
    // The result is 4 although the candidate holds five lines: the probed line is not counted.
    EXPECT_EQ(seed.recognizer.StaveFinder().SeedStave(1, 1, *seed.candidate, *seed.list), 4);
    ASSERT_EQ(seed.LineRows().size(), 5u);
    // A probed line has no segment to take its row from, so one row of difference is allowed.
    EXPECT_NEAR(seed.LineRows()[2], 240, 1);
    EXPECT_EQ(seed.candidate->Line(6)[2], 0);  // probed
    // Two listed segments and probed lines only: no stave.
    TSeed sparse(TwoStaves());
    sparse.Collect();
    // Removed from the highest number down, so that the earlier removals do not renumber the ones
    // still to go. Segments 1 and 2 remain of the upper stave.
    sparse.RemoveSegment(5);
    sparse.RemoveSegment(4);
    sparse.RemoveSegment(3);
    EXPECT_EQ(sparse.recognizer.StaveFinder().SeedStave(1, 1, *sparse.candidate, *sparse.list), 0);
}

// A hand-made list of two segments 1600 wide with the given rows.
void PutPair(TLineList& list, int leftRowA, int rightRowA, int leftRowB, int rightRowB, int rightB = 1800) {
    list = {};
    // One past the last segment, so 3 means two segments. The header has to be set by hand because
    // Collect does not run on this list.
    list.Header(kListCount) = 3;
    list.Header(kListSpacing) = 20;
    list.Header(kListMergeDistance) = 15;
    const int rows[2][2] = {{leftRowA, rightRowA}, {leftRowB, rightRowB}};
    for (int i = 0; i < 2; ++i) {
        int16_t* s = list.Segment(i + 1);
        s[kLineLeft] = s[kLineWideLeft] = 200;
        s[kLineRight] = s[kLineWideRight] = int16_t(i ? rightB : 1800);
        s[kLineLeftRow] = int16_t(rows[i][0]);
        s[kLineRightRow] = int16_t(rows[i][1]);
        // The middle row of the segment: one falling from 300 to 400 gets 350.
        s[kLineRow] = s[kLineFirstRow] = int16_t((rows[i][0] + rows[i][1]) / 2);
    }
}

TEST(StaveSeedTest, SteepOrDivergingOrFarPairsStartNoStave) {
    struct TCase {
        const char* what;
        // Left and right rows of the two segments. Slopes are in 1/1024 of a row per column: 6
        // rows over 1600 columns give 3.84, about 4.
        int a0, a1, b0, b1;
        int result;
    };
    // 1600 wide: a drop of 100 rows is a slope of 64.
    const TCase cases[] = {
        {"level", 300, 300, 320, 320, 0},  // accepted, but two lines are no stave
        {"slope 64", 300, 400, 320, 420, 0},
        {"slopes 4 apart", 300, 300, 320, 326, 0},
        {"too far", 300, 300, 360, 360, 0},
        {"too close", 300, 300, 310, 310, 0},
    };
    for (const TCase& c : cases) {
        TSeed seed(TPageBitmap(2000, 900));
        PutPair(*seed.list, c.a0, c.a1, c.b0, c.b1);
        EXPECT_EQ(seed.recognizer.StaveFinder().SeedStave(1, 1, *seed.candidate, *seed.list), c.result) << c.what;
        // Each case returns 0, so the result alone cannot tell them apart. Pairs at an unfit
        // distance, 60 or 10 rows against a spacing of 20, also leave the candidate's first record
        // cleared.
        const bool cleared = std::string(c.what) == "too far" || std::string(c.what) == "too close";
        if (cleared) {
            EXPECT_EQ(seed.candidate->records[0][0], 0) << c.what;
            EXPECT_EQ(seed.candidate->records[0][2], 0) << c.what;
        }
    }
    // The slopes are stored in the segments.
    TSeed seed(TPageBitmap(2000, 900));
    PutPair(*seed.list, 300, 400, 320, 420);
    seed.recognizer.StaveFinder().SeedStave(1, 1, *seed.candidate, *seed.list);
    // 100 rows * 1024 / 1600 columns = 64.
    EXPECT_EQ(seed.list->Segment(1)[kLineSlope], 64);
    // Level pair: spacing kept in the header.
    TSeed level(TPageBitmap(2000, 900));
    PutPair(*level.list, 300, 300, 320, 320);
    level.recognizer.StaveFinder().SeedStave(1, 1, *level.candidate, *level.list);
    EXPECT_EQ(level.candidate->Spacing(), 21);
}

}  // namespace
