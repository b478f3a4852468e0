#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader CollectionHeader(const TPageBitmap& page, int dpi) {
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(dpi / 0.0254 + 1);
    return header;
}

// Staves of five lines `thickness` rows thick, `spacing` apart, from x = left to right.
void DrawStave(TPageBitmap& page, int left, int right, int top, int spacing, int thickness = 3) {
    for (int k = 0; k < 5; ++k) page.Fill(left, top + k * spacing, right, top + k * spacing + thickness);
}

struct TFinder {
    TPageBitmap page;
    CPageRecognizer recognizer;
    std::unique_ptr<TLineList> list = std::make_unique<TLineList>();
    TFinder(TPageBitmap bitmap, int dpi) : page(std::move(bitmap)) {
        *list = {};
        EXPECT_EQ(recognizer.SetPage(CollectionHeader(page, dpi)), 1);
        EXPECT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    }
    int Collect() { return recognizer.StaveFinder().CollectLines(*list, recognizer.RleImage().RowList()); }
    // The finder's steps after the collection.
    void Clean() {
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        recognizer.StaveFinder().DropShortLines(*list, list->Header(kListMeanLength) / 8);
        recognizer.StaveFinder().MergeLineSegments(*list);
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        recognizer.StaveFinder().RefineLineEnds(*list, 3);
        recognizer.StaveFinder().EstimateSpacingAndDropIsolated(*list);
    }
};

TEST(LineCollectionTest, ThreeStavesGiveFifteenLinesAndTheirSpacing) {
    TPageBitmap page(2000, 1200);
    for (int s = 0; s < 3; ++s) DrawStave(page, 150, 1850, 200 + 300 * s, 20);
    TFinder finder(std::move(page), 300);
    EXPECT_EQ(finder.Collect(), 16);
    finder.Clean();
    TLineList& list = *finder.list;
    ASSERT_EQ(list.Header(kListCount), 16);
    EXPECT_EQ(list.Header(kListSpacing), 20);
    for (int i = 1; i <= 15; ++i) {
        const int16_t* segment = list.Segment(i);
        const int top = 200 + 300 * ((i - 1) / 5) + 20 * ((i - 1) % 5);
        EXPECT_NEAR(segment[kLineRow], top + 1, 1) << i;
        EXPECT_EQ(segment[kLineLeft], 150) << i;
        EXPECT_EQ(segment[kLineRight], 1850) << i;
    }
}

// A stave clear of the centre window is followed around its own runs, in row order with the lines
// found at the centre; a row whose longest run is shorter than two large units gives no segment.
TEST(LineCollectionTest, StavesBesideTheCentreWindowAreFollowedAroundTheirRuns) {
    TPageBitmap page(2000, 1000);
    DrawStave(page, 1000 + 2 * 50 + 10, 1900, 200, 20);
    DrawStave(page, 100, 1900, 400, 20);
    DrawStave(page, 100, 500, 600, 20);
    page.Fill(100, 850, 100 + 2 * 50 - 1, 853);
    TFinder finder(std::move(page), 300);
    ASSERT_EQ(finder.Collect(), 16);
    for (int i = 1; i <= 15; ++i) {
        const int16_t* segment = finder.list->Segment(i);
        const int stave = (i - 1) / 5;
        EXPECT_NEAR(segment[kLineRow], 200 + 200 * stave + 20 * ((i - 1) % 5) + 1, 1) << i;
        EXPECT_EQ(segment[kLineLeft], stave == 0 ? 1110 : 100) << i;
        EXPECT_EQ(segment[kLineRight], stave == 2 ? 500 : 1900) << i;
    }
}

// A short stave's beam below it, longer than two large units but shorter than four and thicker
// than a staff line, gives no segment: its rows once joined the stave's lines and moved them.
TEST(LineCollectionTest, AShortThickBeamBesideAShortStaveIsNoLine) {
    TPageBitmap page(2000, 800);
    DrawStave(page, 300, 1100, 200, 21);
    page.Fill(620, 300, 730, 311);
    TFinder finder(std::move(page), 300);
    ASSERT_EQ(finder.Collect(), 6);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(finder.list->Segment(i)[kLineRow], 200 + 21 * (i - 1) + 1, 1) << i;
}

TEST(LineCollectionTest, AThickLineIsOneSegment) {
    TPageBitmap page(2000, 800);
    page.Fill(100, 300, 1900, 306);  // 6 rows: within L / 8 = 6
    TFinder finder(std::move(page), 300);
    EXPECT_EQ(finder.Collect(), 2);
    EXPECT_EQ(finder.list->Segment(1)[kLineLeft], 100);
    EXPECT_EQ(finder.list->Segment(1)[kLineRight], 1900);
}

TEST(LineCollectionTest, ATopBorderIsSkippedOnlyUpToItsLimit) {
    // At 300 dpi the border skip ends at row L + 2U = 58; dark rows below it are seen.
    TPageBitmap page(2000, 800);
    page.Fill(0, 0, 2000, 70);
    TFinder finder(std::move(page), 300);
    // Rows 58 to 69 are two bands of at most L / 8 rows.
    EXPECT_EQ(finder.Collect(), 3);
    EXPECT_EQ(finder.list->Segment(1)[kLineFirstRow], 58);
}

TEST(LineCollectionTest, MoreThan198SegmentsEmptyTheList) {
    TPageBitmap page(1200, 2600);
    for (int i = 0; i < 199; ++i) page.Fill(100, 20 + 13 * i, 900, 22 + 13 * i);
    TFinder finder(std::move(page), 300);
    EXPECT_EQ(finder.Collect(), -1);
    EXPECT_EQ(finder.list->Header(kListCount), 0);
    TPageBitmap fewer(1200, 2600);
    for (int i = 0; i < 198; ++i) fewer.Fill(100, 20 + 13 * i, 900, 22 + 13 * i);
    TFinder enough(std::move(fewer), 300);
    EXPECT_EQ(enough.Collect(), 199);
}

TEST(LineCollectionTest, RunsAreMeasuredAndDottedLinesBridged) {
    // At 300 dpi D = 37: runs of 10 with gaps of 5 from x = 100 on; one long run at 600.
    TPageBitmap page(1000, 4);
    for (int x = 100; x < 400; x += 15) page.Fill(x, 1, x + 10, 2);
    page.Fill(600, 1, 700, 2);
    TFinder finder(std::move(page), 300);
    CStaveFinder r = finder.recognizer.StaveFinder();
    const uint16_t* row = finder.recognizer.RleImage().GetRowRecord(1, finder.recognizer.RleImage().RowList());
    int end = 0;
    EXPECT_EQ(r.BlackRunLengthAt(row, 207, end), 10);
    EXPECT_EQ(end, 215);
    EXPECT_EQ(r.BlackRunLengthAt(row, 217, end), 0);
    EXPECT_EQ(r.BlackRunLengthAt(row, 1000, end), 0);
    // The third run on: joined with a neighbour on each side, more black than white.
    end = 0;
    EXPECT_EQ(r.BridgedRunAt(row, 207, end), 10 + 5 + 10 + 5 + 10);
    EXPECT_EQ(end, 230);
    // A gap between two runs twice its length.
    EXPECT_EQ(r.BridgedRunAt(row, 217, end), 25);
    EXPECT_EQ(end, 230);
    // The first two runs are never bridged; a long run is itself.
    EXPECT_EQ(r.BridgedRunAt(row, 105, end), 10);
    EXPECT_EQ(r.BridgedRunAt(row, 650, end), 100);
    EXPECT_EQ(end, 700);
    EXPECT_EQ(r.BridgedRunAt(row, 50, end), 0);
    // Nor are the last two: the dotted run before them is, the one next to the long run is not,
    // and neither is the gap before the long run; past the last run there is none.
    EXPECT_EQ(r.BridgedRunAt(row, 375, end), 10 + 5 + 10 + 5 + 10);
    EXPECT_EQ(end, 395);
    EXPECT_EQ(r.BridgedRunAt(row, 390, end), 10);
    EXPECT_EQ(end, 395);
    EXPECT_EQ(r.BridgedRunAt(row, 500, end), 0);
    EXPECT_EQ(r.BridgedRunAt(row, 800, end), 0);
}

}  // namespace
