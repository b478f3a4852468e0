/*
 * Feeds hand-made stave tables to a score builder and checks the columns, measures, staff flags,
 * barlines and cursors that come out. A test begins a page, fills the records and staveCount, then
 * calls CreateSystems; FinishPage comes after that and settles the margins. Widths and paddings
 * are in units, 9144 to 300 pixels on this 300 dpi page, while recognition rectangles stay in page
 * pixels and BarlineAt takes pixels from the system's left edge. Barline and measure lookups work
 * through a numbered cursor, which has to stand on a system and stave first.
 */
#include <gtest/gtest.h>

#include "recognition/builder/ScoreBuilder.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {

CSystemManager& Manager(TBuilderFixture& f) { return *f.builder->GetPart()->GetSystemManager(); }

TEST(ScoreBuilderTest, OneRecordReusesThePartsColumn) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 1;
    SetStave(f.table.records[0], 300, 2400, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    ASSERT_EQ(Manager(f).GetSystemCount(), 1);
    const CSystem* column = Manager(f).GetSystem(0);
    // The stave is 2400 - 300 = 2100 pixels wide, which makes 64008 units.
    EXPECT_EQ(column->GetNominalWidth(), 2100 * 9144 / 300);
    const CMeasure* measure = column->GetMeasure(0);
    EXPECT_TRUE(f.builder->HasPageMark(measure));
    const TMeasureExtraRecord rect = measure->GetRecogRect();
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 900);
    EXPECT_EQ(rect.right, 2400);
    EXPECT_EQ(rect.bottom, 980);
    EXPECT_EQ(rect.page, 0);
    // The start margin is one staff space: 20 pixels, or 609 units after integer division.
    EXPECT_EQ(measure->GetParam(CMeasure::kParamStartMargin), 20 * 9144 / 300);
    EXPECT_EQ(measure->GetLineCount(), 5);
}

TEST(ScoreBuilderTest, JoinedRecordsMakeOneSystemWithTheWidthOfTheLastJoined) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 3;
    // The flag ties a record to the next one, so the third record, without it, closes the system.
    SetStave(f.table.records[0], 300, 2400, 500, 5, 20, kStaveJoinedBelow);
    SetStave(f.table.records[1], 300, 2300, 700, 5, 20, kStaveJoinedBelow);
    SetStave(f.table.records[2], 300, 2200, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    EXPECT_EQ(Manager(f).GetRegularStaffCount(), 3);
    EXPECT_EQ(Manager(f).GetSystemCount(), 1);
    EXPECT_EQ(f.builder->GetSystemCount(), 1);
    // The width comes from the second record, the last to carry the flag: 2300 - 300 = 2000
    // pixels. The third record, 1900 pixels wide, does not count.
    EXPECT_EQ(Manager(f).GetSystem(0)->GetNominalWidth(), 2000 * 9144 / 300);
    EXPECT_EQ(f.builder->GetStatistics().largestParts, 3);
}

TEST(ScoreBuilderTest, ShortStavesAreWidenedToFiveLines) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 2;
    SetStave(f.table.records[0], 300, 2400, 200, 1, 20);
    SetStave(f.table.records[1], 300, 2400, 500, 3, 20);
    f.builder->CreateSystems(f.table);
    f.builder->SelectStave(0, 0);
    // The rectangle reaches two spaces of 20 to either side of the middle line: 200 gives 160 to
    // 240. Three lines from 500 have their middle at 520, giving 480 to 560.
    EXPECT_EQ(f.builder->GetCursorStave(0)->Rect().top, 160);
    EXPECT_EQ(f.builder->GetCursorStave(0)->Rect().bottom, 240);
    f.builder->SelectStave(0, 1);
    EXPECT_EQ(f.builder->GetCursorStave(0)->Rect().top, 480);
    EXPECT_EQ(f.builder->GetCursorStave(0)->Rect().bottom, 560);
}

// A four-stave page followed by a two-stave one leaves two staffs of the part without a stave, and
// the option decides which two.
TEST(ScoreBuilderTest, PartLinkingDecidesWhichStavesCarryThePage) {
    for (int linking : {1, 0}) {
        SCOPED_TRACE(linking);
        TRecogOptions options;
        options.partLinking = linking;
        TBuilderFixture f(options);
        f.BeginPage();
        f.table.staveCount = 4;
        for (int i = 0; i < 4; ++i) SetStave(f.table.records[i], 300, 2400, 300 + 200 * i, 5, 20, i < 3 ? kStaveJoinedBelow : 0);
        f.builder->CreateSystems(f.table);
        // The first page must be finished before the next begins; its one system took column 0, so
        // the second page's column is number 1.
        f.builder->FinishPage();
        // The next page holds a two-stave system.
        f.BeginPage();
        f.table.staveCount = 2;
        SetStave(f.table.records[0], 300, 2400, 300, 5, 20, kStaveJoinedBelow);
        SetStave(f.table.records[1], 300, 2400, 500, 5, 20);
        f.builder->CreateSystems(f.table);
        const CSystem* column = Manager(f).GetSystem(1);
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(column->HasPageBreak());  // the next page starts a page
        const bool top = linking != 0;
        // With linking on, the two staves go to staffs 0 and 1; with it off, to staffs 2 and 3.
        // The comparison with top turns the expectation round for the second case.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.builder->HasPageMark(column->GetMeasure(i)), (i < 2) == top) << i;
    }
}

// A one-stave system, then a two-stave system: the staff added for the second has neither space
// nor page mark in the first system's column, and the first system's cursor still meets its own
// staff's measure, wherever part linking puts the new staff.
TEST(ScoreBuilderTest, AStaffAddedForALaterSystemStaysOutOfTheEarlierOnes) {
    for (int linking : {1, 0}) {
        SCOPED_TRACE(linking);
        TRecogOptions options;
        options.partLinking = linking;
        TBuilderFixture f(options);
        f.BeginPage();
        f.table.staveCount = 3;
        SetStave(f.table.records[0], 300, 2400, 300, 5, 20);
        SetStave(f.table.records[1], 300, 2400, 700, 5, 20, kStaveJoinedBelow);
        SetStave(f.table.records[2], 300, 2400, 900, 5, 20);
        f.builder->CreateSystems(f.table);
        const CSystem* first = Manager(f).GetSystem(0);
        // With linking on, the new staff goes below the existing one and gets index 1; with it off
        // it goes above, gets index 0 and pushes the first system's own staff to index 1.
        const int32_t added = linking != 0 ? 1 : 0;
        const CMeasure* own = first->GetMeasure(1 - added);
        const CMeasure* other = first->GetMeasure(added);
        EXPECT_TRUE(f.builder->HasPageMark(own));
        EXPECT_FALSE(f.builder->HasPageMark(other));
        EXPECT_EQ(other->GetParam(CMeasure::kParamLeftPadding), 0);
        EXPECT_EQ(other->GetParam(CMeasure::kParamRightPadding), 0);
        ASSERT_TRUE(f.builder->SelectStave(0, 0));
        int32_t offset = 0;
        // This position is in units, not pixels: 1000 pixels are 30480 units, well inside the
        // 64008 of the first system's single column.
        EXPECT_EQ(f.builder->FindMeasureAt(0, 1000 * 9144 / 300, offset), own);
    }
}

TEST(ScoreBuilderTest, BracketGroupsBecomeStaffFlags) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 3;
    for (int i = 0; i < 3; ++i) SetStave(f.table.records[i], 300, 2400, 300 + 200 * i, 5, 20, i < 2 ? kStaveJoinedBelow : 0);
    // The bracket spans staves 0 and 1, the brace 1 and 2, and the barlines run through all three.
    // Stave 1 thus ends one group and starts another, and must carry the flags of both.
    f.table.records[0].bracketFlags = kStaveJoinedBelow;
    f.table.records[1].bracketFlags = kStaveJoinedAbove;
    f.table.records[1].braceFlags = kStaveJoinedBelow;
    f.table.records[2].braceFlags = kStaveJoinedAbove;
    f.table.records[0].barFlags = kStaveJoinedBelow;
    f.table.records[1].barFlags = kStaveJoinedBelow | kStaveJoinedAbove;
    f.table.records[2].barFlags = kStaveJoinedAbove;
    f.builder->CreateSystems(f.table);
    const uint32_t initial = Manager(f).GetStaff(0)->GetBracketing();
    // In this table 0x10 marks a bracket's staves, 0x20 its first and 0x40 its last; 0x100, 0x200
    // and 0x400 do the same for the brace. Bit 0x4 is cleared where the barline goes on to the
    // stave below, 0x2 where it goes on to the one above.
    struct {
        uint32_t set, cleared;
    } expected[] = {
        {0x10 | 0x20, 0x4},
        {0x10 | 0x40 | 0x100 | 0x200, 0x2 | 0x4},
        {0x100 | 0x400, 0x2},
    };
    (void)initial;
    for (int i = 0; i < 3; ++i) {
        const uint32_t flags = Manager(f).GetStaff(i)->GetBracketing();
        EXPECT_EQ(flags & expected[i].set, expected[i].set) << i;
        EXPECT_EQ(flags & expected[i].cleared, 0u) << i;
    }
}

TEST(ScoreBuilderTest, BarlineInTheMiddleSplitsTheColumn) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 1;
    // 350 pixels at 300 dpi: a column of 10668 units.
    SetStave(f.table.records[0], 300, 650, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    CSystem* column = Manager(f).GetSystem(0);
    ASSERT_EQ(column->GetNominalWidth(), 10668);
    // After a reset the first advance lands on system 0, and the next on its first stave;
    // BarlineAt needs both to know where its x is measured from.
    f.builder->ResetCursor(0);
    f.builder->SelectSystem(0, CScoreBuilder::kAdvance);
    f.builder->SelectStaveInSystem(0, CScoreBuilder::kAdvance);
    // Near the start and the end: the column's own barlines, nothing split.
    EXPECT_EQ(f.builder->BarlineAt(0, 10), column->GetBarline(true));
    EXPECT_EQ(f.builder->BarlineAt(0, 345), column->GetBarline(false));
    ASSERT_EQ(Manager(f).GetSystemCount(), 1);

    CBarlineChunk* barline = f.builder->BarlineAt(0, 175);
    ASSERT_EQ(Manager(f).GetSystemCount(), 2);
    CSystem* added = Manager(f).GetSystem(1);
    // Neighbouring columns share one barline object, so a change made through either column shows
    // in both.
    EXPECT_EQ(barline, added->GetBarline(true));
    EXPECT_EQ(barline, column->GetBarline(false));
    EXPECT_TRUE(added->IsJoinedToPrevious());  // the page system's columns stay on one line
    EXPECT_EQ(column->GetNominalWidth() + added->GetNominalWidth(), 10668);
    // The split falls 175 pixels into the 350, so each column gets 5334 units, and the pixel
    // rectangles meet at 300 + 175 = 475.
    EXPECT_EQ(column->GetNominalWidth(), 175 * 9144 / 300);
    const TMeasureExtraRecord left = column->GetMeasure(0)->GetRecogRect();
    const TMeasureExtraRecord right = added->GetMeasure(0)->GetRecogRect();
    EXPECT_EQ(left.left, 300);
    EXPECT_EQ(left.right, 475);
    EXPECT_EQ(right.left, 475);
    EXPECT_EQ(right.right, 650);
    EXPECT_TRUE(f.builder->HasPageMark(added->GetMeasure(0)));
    EXPECT_EQ(added->GetMeasure(0)->GetParam(CMeasure::kParamStartMargin),
              column->GetMeasure(0)->GetParam(CMeasure::kParamStartMargin));
}

// JoinLastColumn merges the last column into the one before it, provided the given x is where the
// last column starts. The splits at 120 and 300 make columns of 120, 180 and 50 pixels, so 340 and
// 200 are refused and 300 is accepted.
TEST(ScoreBuilderTest, JoiningTheLastColumnGivesItsStartBarlineToTheSystemEnd) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 1;
    SetStave(f.table.records[0], 300, 650, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    f.builder->ResetCursor(0);
    f.builder->SelectSystem(0, CScoreBuilder::kAdvance);
    f.builder->SelectStaveInSystem(0, CScoreBuilder::kAdvance);
    EXPECT_FALSE(f.builder->JoinLastColumn(0, 300));  // one column: nothing to join
    f.builder->BarlineAt(0, 120);
    // A barline near the end opened no column: the last column is a measure of its own.
    EXPECT_FALSE(f.builder->JoinLastColumn(0, 340));
    f.builder->BarlineAt(0, 300)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
    ASSERT_EQ(Manager(f).GetSystemCount(), 3);
    EXPECT_FALSE(f.builder->JoinLastColumn(0, 200));
    CSystem* end = Manager(f).GetSystem(2);
    // Fetched before the join, because the column it is reached through is gone afterwards.
    CBarlineChunk* closing = end->GetBarline(false);

    ASSERT_TRUE(f.builder->JoinLastColumn(0, 300));
    ASSERT_EQ(Manager(f).GetSystemCount(), 2);
    CSystem* last = Manager(f).GetSystem(1);
    // The system keeps its closing barline object, which takes over the double kind set on the
    // barline at 300. The merged column runs from 120 to 350, so its measure ends at page x 650.
    EXPECT_EQ(last->GetBarline(false), closing);
    EXPECT_EQ(closing->GetParam(CBarlineChunk::kParamKind), CBarlineChunk::kDouble);
    EXPECT_EQ(Manager(f).GetSystem(0)->GetNominalWidth() + last->GetNominalWidth(), 10668);
    EXPECT_EQ(last->GetMeasure(0)->GetRecogRect().right, 650);
}

TEST(ScoreBuilderTest, FinishPageTakesTheMarginsFromTheStaves) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 1;
    // The first line 9000 units below the top: 295 pixels (9000 * 300 / 9144 = 295.27).
    SetStave(f.table.records[0], 300, 2400, 295, 5, 20);
    f.builder->CreateSystems(f.table);
    const CMeasure* measure = Manager(f).GetSystem(0)->GetMeasure(0);
    // This parameter holds the space above the stave, here measured from the top of the page. It
    // is read now because FinishPage rewrites it.
    const int32_t above = measure->GetParam(CMeasure::kParamLeftPadding);
    ASSERT_EQ(above, 295 * 9144 / 300);
    f.builder->FinishPage();
    const CPageFormat& format = f.builder->GetPart()->GetPageTemplates().pageFormats.back();
    EXPECT_EQ(format.topMargin, 6858);
    // What goes into the top margin is taken out of the padding, so the stave stays where it was:
    // 8991 - 6858 leaves 2133 units.
    EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), above - 6858);
    EXPECT_EQ(format.leftMargin, 300 * 9144 / 300);
    EXPECT_EQ(Manager(f).GetSystem(0)->GetParam(1), 0);
    EXPECT_EQ(Manager(f).GetSystem(0)->GetParam(3), 2286 - 9144);
    EXPECT_EQ(f.builder->GetStatistics().pages, 1);
}

TEST(ScoreBuilderTest, CursorsWalkSystemsAndStaves) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 3;
    SetStave(f.table.records[0], 300, 2400, 300, 5, 20, kStaveJoinedBelow);
    SetStave(f.table.records[1], 300, 2400, 500, 5, 20);
    SetStave(f.table.records[2], 300, 2400, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    CScoreBuilder& b = *f.builder;
    b.ResetCursor(0);
    int visited = 0;
    // The inner loop ends after a system's last stave, and selecting the next system puts the
    // stave cursor before its first one. Once the systems run out, the system index is back at -1.
    while (b.SelectSystem(0, CScoreBuilder::kAdvance)) {
        while (b.SelectStaveInSystem(0, CScoreBuilder::kAdvance)) {
            EXPECT_EQ(b.GetCursorStaveIndex(0), visited);
            EXPECT_NE(b.GetCursorFirstMeasure(0), nullptr);
            ++visited;
        }
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(b.GetCursorSystemIndex(0), -1);
    b.SelectStave(0, 0);
    // A stave number of -1 deselects the stave and returns 0.
    EXPECT_EQ(b.SelectStaveInSystem(0, -1), 0);
    EXPECT_EQ(b.GetCursorStaveInSystem(0), -1);
    b.SelectStave(1, 1);
    // No stave lies above row 10, so the call fails and leaves the cursor on stave 1; row 2000 is
    // below them all and finds the lowest, stave 2.
    EXPECT_FALSE(b.SelectStaveOver(1, 10));
    EXPECT_EQ(b.GetCursorStaveIndex(1), 1);
    EXPECT_TRUE(b.SelectStaveOver(1, 2000));
    EXPECT_EQ(b.GetCursorStaveIndex(1), 2);
    EXPECT_FALSE(b.SelectStave(1, 3));
    // The second system's staff is the part's first staff again.
    b.SelectStave(2, 2);
    // Stave 2 is the sole stave of its system, and with the default options it is matched to the
    // part's staffs from the top.
    EXPECT_EQ(b.GetCursorStaff(2), f.builder->GetPart()->GetSystemManager()->GetStaff(0));
}

}  // namespace
