#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

constexpr int kTop = 300;  // first line's top row; lines 3 rows thick, 20 apart

TBitmapInfoHeader EndSearchHeader(const TPageBitmap& page) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
    return header;
}

void DrawEndLines(TPageBitmap& page, int left, int right, int lines = 5) {
    for (int k = 0; k < lines; ++k) page.Fill(left, kTop + 20 * k, right, kTop + 20 * k + 3);
}

// Five lines at the drawn rows' centres from `left` to `right`, spacing 20, with their end clusters.
TStaveCandidate Candidate(CPageRecognizer& recognizer, int left, int right) {
    TStaveCandidate c{};
    c.FirstLine() = 1;
    c.EndLine() = 6;
    c.Spacing() = 20;
    for (int i = 1; i <= 5; ++i) {
        int16_t* line = c.Line(i);
        line[0] = kSeedFirst;
        line[1] = kSeedEnd;
        const int16_t y = int16_t(kTop + 20 * (i - 1) + 1);
        const int16_t xs[4] = {int16_t(left), int16_t(left + 100), int16_t(right - 100), int16_t(right)};
        for (int p = 0; p < 4; ++p) {
            line[kSeedFirst + 2 * p] = xs[p];
            line[kSeedFirst + 2 * p + 1] = y;
        }
    }
    recognizer.StaveFinder().UpdateEndStatistics(c, 0);
    recognizer.StaveFinder().UpdateEndStatistics(c, 1);
    return c;
}

struct TEndPage {
    TPageBitmap bitmap{2000, 800};
    qvtest::TMessageLog log;
    CPageRecognizer recognizer{&log};
    void Build() {
        ASSERT_EQ(recognizer.SetPage(EndSearchHeader(bitmap)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(bitmap.bits.data()), 1);
    }
};

// Reach mode: the right end counts as reached exactly when the lines end within U of it (the end
// is never moved there); the left end moves 2 spacings outward while the lines go on, and counts as
// reached when fewer than three lines are left in its window.
TEST(StaveEndSearchTest, ReachModeFindsWhetherTheLinesGoOn) {
    struct TCase {
        int drawnLines, left, right, side, reached, endX;
    } cases[] = {
        {5, 150, 1850, 1, 1, 1850},  // at the lines' end
        {5, 150, 1000, 1, 0, 1000},  // the lines go on: not reached, end left for the tracer
        {5, 150, 1850, 0, 0, 150},   // at the lines' start: the lines keep their end
        {5, 400, 1850, 0, 0, 360},   // the lines go on leftward: the end moves 2v out
        {2, 400, 1850, 0, 1, 400},   // two of five lines on the page
    };
    for (const TCase& t : cases) {
        TEndPage page;
        DrawEndLines(page.bitmap, 150, 1850, t.drawnLines);
        page.Build();
        TStaveCandidate c = Candidate(page.recognizer, t.left, t.right);
        TLineList list{};
        EXPECT_EQ(page.recognizer.StaveFinder().ReachStaveEnd(c, list, 0, t.side), t.reached) << t.left << " " << t.side;
        for (int i = 1; i <= t.drawnLines; ++i) {
            const int16_t* line = c.Line(i);
            EXPECT_EQ(t.side ? LastX(line) : FirstX(line), t.endX) << t.left << " " << t.side << " " << i;
            EXPECT_NEAR(t.side ? LastY(line) : FirstY(line), kTop + 20 * (i - 1) + 1, 1) << t.left << " " << i;
        }
        EXPECT_TRUE(page.log.entries.empty());
    }
}

// Improve mode: a nearly white column in the end window becomes the end of every line, and the
// end cluster follows it.
TEST(StaveEndSearchTest, ImproveModeMovesTheEndToTheWhiteColumn) {
    struct TCase {
        int left, right, side, endX;
    } cases[] = {
        {200, 1850, 0, 149},   // traced short of the start: back to the column before the lines
        {150, 1800, 1, 1850},  // traced short of the end: on to the first white column
    };
    for (const TCase& t : cases) {
        TEndPage page;
        DrawEndLines(page.bitmap, 150, 1850);
        page.Build();
        TStaveCandidate c = Candidate(page.recognizer, t.left, t.right);
        TLineList list{};
        EXPECT_EQ(page.recognizer.StaveFinder().ReachStaveEnd(c, list, 1, t.side), 1) << t.side;
        EXPECT_EQ(c.records[0][t.side ? kRightCluster : kLeftCluster], t.endX) << t.side;
        for (int i = 1; i <= 5; ++i) {
            const int16_t* line = c.Line(i);
            EXPECT_EQ(t.side ? LastX(line) : FirstX(line), t.endX) << t.side << " " << i;
        }
    }
}

// A stave end hidden under a bracket-like block: the end moves to the white column before the
// block, not into the lines.
TEST(StaveEndSearchTest, AnEndUnderABlockMovesToTheWhiteColumnBeforeIt) {
    TEndPage page;
    DrawEndLines(page.bitmap, 150, 1850);
    page.bitmap.Fill(120, kTop - 10, 160, kTop + 95);
    page.Build();
    TStaveCandidate c = Candidate(page.recognizer, 170, 1850);
    TLineList list{};
    page.recognizer.StaveFinder().ReachStaveEnd(c, list, 1, 0);
    EXPECT_EQ(c.records[0][kLeftCluster], 119);
}

TEST(StaveEndSearchTest, ProfilePeakAndWhiteStretch) {
    TEndPage page;
    page.Build();
    //                         0  1  2  3  4   5   6   7  8  9 10 11
    const int16_t profile[] = {0, 0, 0, 0, 90, 95, 90, 0, 0, 0, 0, 0};
    int position = 0, peak = 0;
    // Centre 0 + 10 / 2 = 5: found at once, width counted downward from there.
    EXPECT_EQ(page.recognizer.StaveFinder().FindProfilePeak(position, peak, 10, 100, 0, profile, 12), 2);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(peak, 95);
    // Centre 7: the peak lies above it and is walked upward.
    position = 2;
    EXPECT_EQ(page.recognizer.StaveFinder().FindProfilePeak(position, peak, 10, 100, 0, profile, 12), 3);
    EXPECT_EQ(position, 6);
    // A floor near the maximum: nothing.
    position = 0;
    EXPECT_EQ(page.recognizer.StaveFinder().FindProfilePeak(position, peak, 10, 100, 90, profile, 12), 0);
    EXPECT_EQ(position, 0);

    const int16_t columns[] = {9, 1, 9, 9, 9, 3, 2, 9};  // white below max(U, 2) = 4
    int at = 2;
    page.recognizer.StaveFinder().FindWhiteStretch(at, 8, 1, columns);
    EXPECT_EQ(at, 5);
    at = 3;  // backward from 8 - 1 - 3 = 4
    page.recognizer.StaveFinder().FindWhiteStretch(at, 8, 0, columns);
    EXPECT_EQ(at, 1);
    const int16_t black[] = {9, 9, 9};
    at = 0;
    page.recognizer.StaveFinder().FindWhiteStretch(at, 3, 1, black);
    EXPECT_EQ(at, 3);
    at = 0;
    page.recognizer.StaveFinder().FindWhiteStretch(at, 3, 0, black);
    EXPECT_EQ(at, -1);
}

TStaveRecord Record(int left, int right) {
    TStaveRecord r{};
    r.spacing = 20;
    r.leftX = left;
    r.rightX = right;
    r.sampleCount = 3;
    const int xs[3] = {left, (left + right) / 2, right};
    for (int k = 0; k < 3; ++k) {
        r.samples[k].x = xs[k];
        r.samples[k].lineCount = 5;
        for (int i = 0; i < 5; ++i) r.samples[k].y[i] = kTop + 20 * i + 1;
    }
    return r;
}

// The end region: a solid block the lines run into (a border, after a barline or not) becomes the
// region and the stave ends before it; a plain end has none unless the search is extended.
TEST(StaveEndSearchTest, EndRegions) {
    struct TCase {
        bool border, barline;
        int extension, result, regionLeft, regionRight, rightX;
    } cases[] = {
        {true, false, 0, 1, 1848, 1849, 1849},
        {true, true, 0, 1, 1848, 1803, 1803},
        {false, false, 0, 0, 0, 0, 1850},
        {false, false, 100, 1, 1950, 1850, 1850},
    };
    for (const TCase& t : cases) {
        TEndPage page;
        DrawEndLines(page.bitmap, 150, t.border ? 1900 : 1850);
        if (t.border) page.bitmap.Fill(1850, 0, 2000, 800);
        if (t.barline) page.bitmap.Fill(1800, kTop, 1803, kTop + 83);
        page.Build();
        TStaveRecord r = Record(150, t.border ? 1900 : 1850);
        r.word15 = r.word16 = 7;
        std::vector<int16_t> profile(2000);
        EXPECT_EQ(page.recognizer.StaveFinder().FindEndRegion(r, profile.data(), t.extension), t.result) << t.border << t.barline;
        EXPECT_EQ(r.endRegionLeft, t.regionLeft) << t.border << t.barline;
        EXPECT_EQ(r.endRegionRight, t.regionRight) << t.border << t.barline;
        EXPECT_EQ(r.rightX, t.rightX) << t.border << t.barline;
        EXPECT_EQ(r.samples[2].x, t.rightX) << t.border << t.barline;
        EXPECT_EQ(r.word15 | r.word16, 0);
    }
}

}  // namespace
