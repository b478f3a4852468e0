#include <gtest/gtest.h>

#include "fixtures/recognition/barlines/BarlineTestPages.h"

namespace {

using qvtest::TBarlinePage;

// The grouping's right ends at 150 dpi (u = 2): a barline through both staves and their gap is
// confirmed in both (2) and joins them (4 above, 8 below); a stroke u + S wide or more is no
// barline, and the staves are marked to take their barlines through.
TEST(StaveLinkTest, TheGroupingConfirmsRightEndBarlinesButNoWideStroke) {
    struct TCase {
        const char* what;
        int width;
        int upperBar, lowerBar;
    } cases[] = {
        {"barline", 4, 2 | 4, 2 | 8},
        {"block u + S wide", 24, 0x14, 0x18},
    };
    for (const TCase& t : cases) {
        TBarlinePage page({300, 500});
        page.Through(0, 1, {150, 3});
        page.Through(0, 1, {1852 - t.width, t.width});
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(qvtest::BarlinePageHeader(page.bitmap, 5906)), 1);
        ASSERT_EQ(recognizer.PrepareImage(page.bitmap.bits.data()), 1);
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 2);
        EXPECT_EQ(table.records[0].barFlags, t.upperBar) << t.what;
        EXPECT_EQ(table.records[1].barFlags, t.lowerBar) << t.what;
    }
}

// A free-standing stroke inside the stave links; one beside a dark blob does not.
TEST(StaveLinkTest, AStrokeMustStandFree) {
    TBarlinePage page({300});
    page.Stroke(0, {700, 3});
    page.Stroke(0, {1000, 3});
    page.bitmap.Fill(990, 320, 1000, 355);
    CPageRecognizer recognizer;
    ASSERT_TRUE(qvtest::RecognizeBarlines(recognizer, page.bitmap));
    TStaveTable& table = *recognizer.StaveTable();
    table.currentStave = table.currentRecord = 0;
    TStaveRecord& stave = table.records[0];
    const int b = stave.lineThickness / 8 + stave.spacing;
    EXPECT_EQ(recognizer.BarlineFinder().TestStaveLink(stave, TShortRect{690, 301, 714, 382}, b), 1);
    EXPECT_LT(recognizer.BarlineFinder().TestStaveLink(stave, TShortRect{990, 301, 1014, 382}, b), 1);
    EXPECT_EQ(recognizer.BarlineFinder().TestStaveLink(stave, TShortRect{1830, 301, 1860, 382}, b), 1);  // at the stave's end
}

// The last run of a stave bar-connected at its right end may continue into the gap below only when
// the candidate test is told so (at 300 dpi; at 150 dpi the lowered threshold of the stroke
// measure widens the run over the staff lines' ends and nothing passes).
TEST(StaveLinkTest, ABarConnectedLastRunMayContinueIntoTheGap) {
    TBarlinePage page({300, 500});
    page.Through(0, 1, {150, 3});
    page.Through(0, 1, {1200, 3});
    page.Through(0, 1, {1847, 3});
    for (const int pelsPerMeter : {11811}) {
        CPageRecognizer recognizer;
        ASSERT_TRUE(qvtest::RecognizeBarlines(recognizer, page.bitmap, pelsPerMeter));
        TStaveTable& table = *recognizer.StaveTable();
        recognizer.BarlineFinder().SetBarlineStave(0);
        const TStaveRecord& stave = table.records[0];
        int16_t* runs = recognizer.BarlineFinder().BarlineRuns();
        runs[0] = 4;
        runs[2] = 1200, runs[3] = 3;
        runs[4] = 1847, runs[5] = 3;
        const int b = stave.lineThickness / 8 + stave.spacing;
        TBarlineRecord record{};
        EXPECT_EQ(recognizer.BarlineFinder().TestBarlineCandidate(4, 1, b, record, false, false), 0) << pelsPerMeter;
        EXPECT_EQ(recognizer.BarlineFinder().TestBarlineCandidate(4, 1, b, record, false, true), 2) << pelsPerMeter;
        EXPECT_EQ(record.left, 1847) << pelsPerMeter;
    }
}

}  // namespace
