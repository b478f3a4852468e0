/*
 * Checks that column widths recorded per line of a laid-out part are scaled when the usable page
 * width changes. Each rescaling test sets widths and a usable width, captures, alters the space
 * available and then rescales, so the capture has to come before the change. Resizing goes through
 * an optional transaction, and passing null applies it directly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "edit/UndoHistory.h"
#include "layout/ColumnWidthSnapshot.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "score/containers/PageTemplates.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

using qvtest::SetUsableWidth;

TEST(ColumnWidthSnapshotTest, ColumnsKeepTheirShareOfTheirLine) {
    TColumnScore model(1, 2);
    model.Column(0)->SetWidth(8000);
    model.Column(1)->SetWidth(12000);
    SetUsableWidth(model.part, 20000);
    CColumnWidthSnapshot snapshot(nullptr, *model.part);
    snapshot.Capture(true);
    ASSERT_EQ(snapshot.GetEntryCount(), 1);

    // The columns fill the line, 8000 + 12000 = 20000, so the new width scales both by 25000 /
    // 20000 = 1.25. The result counts recorded lines, not columns.
    SetUsableWidth(model.part, 25000);
    EXPECT_EQ(snapshot.RescaleColumns(nullptr), 1);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 10000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 15000);
}

TEST(ColumnWidthSnapshotTest, ResizesAreUndoneAsOneStep) {
    TColumnScore model(1, 2);
    model.Column(0)->SetWidth(3333);
    model.Column(1)->SetWidth(6667);
    SetUsableWidth(model.part, 10000);
    CColumnWidthSnapshot snapshot(nullptr, *model.part);
    snapshot.Capture(true);
    SetUsableWidth(model.part, 15000);
    CUndoTransaction& transaction = model.Transaction();
    transaction.Begin(44000);
    snapshot.RescaleColumns(&transaction);
    transaction.Commit();
    // Ratio 1.5, truncated.
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 4999);
    // 6667 * 1.5 = 10000.5 also loses its half, so the columns add up to 14999, one unit short of
    // the line.
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 10000);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 3333);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 6667);
}

TEST(ColumnWidthSnapshotTest, NothingRecordedRescalesNothing) {
    TColumnScore model(1, 2);
    CColumnWidthSnapshot snapshot(nullptr, *model.part);
    snapshot.Capture(false);  // never laid out: no pages
    EXPECT_EQ(snapshot.GetEntryCount(), 0);
    EXPECT_EQ(snapshot.RescaleColumns(nullptr), 0);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), CSystem::kDefaultWidth);
}

TEST(ColumnWidthSnapshotTest, LinesWithoutWidthAndColumnsGoneSinceTheCaptureAreSafe) {
    TColumnScore model(1, 4);
    for (int c = 0; c < 4; ++c) model.Column(c)->SetWidth(10000);
    // Two lines of two columns; the indent takes all of the first line's width.
    SetUsableWidth(model.part, 20000);
    model.Column(0)->SetParam(1, 20000);
    CColumnWidthSnapshot snapshot(nullptr, *model.part);
    snapshot.Capture(true);
    ASSERT_GE(snapshot.GetEntryCount(), 2);

    // Giving the indent back leaves the first line with room now but a recorded width of 0, which
    // cannot serve as a divisor.
    model.Column(0)->SetParam(1, 0);
    // Removing from the back keeps index 2 valid for the next removal. Resetting the returned
    // pointer destroys the column while the snapshot still has its line recorded.
    std::unique_ptr<CSystem> gone = model.manager->RemoveSystem(model.Column(3), false, nullptr);
    gone.reset();
    model.manager->RemoveSystem(model.Column(2), false, nullptr).reset();
    // An entry whose columns are all gone still counts.
    EXPECT_EQ(snapshot.RescaleColumns(nullptr), snapshot.GetEntryCount());
    EXPECT_EQ(model.manager->GetSystemCount(), 2);
    EXPECT_GE(model.Column(0)->GetNominalWidth(), 0);
}

}  // namespace
