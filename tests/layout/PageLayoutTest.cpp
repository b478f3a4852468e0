#include <gtest/gtest.h>

#include <memory>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "layout/PageGeometry.h"
#include "score/containers/Measure.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

// A five-line staff with staff space 600: 2400 high.
constexpr int32_t kStaffHeight = 2400;

// Every measure of the column gets the room above and below and the staff space 600.
void SetRoom(CSystem* column, int32_t above, int32_t below) {
    for (CMeasure* measure : column->GetMeasures()) {
        measure->SetParam(CMeasure::kParamLeftPadding, above);
        measure->SetParam(CMeasure::kParamRightPadding, below);
        measure->SetParam(CMeasure::kParamStartMargin, 600);
    }
}

CPageFormat Format(int32_t width, int32_t height, int32_t margin) {
    CPageFormat format;
    format.width = width;
    format.height = height;
    format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = margin;
    return format;
}

std::unique_ptr<CLayoutLine> LineOf(std::initializer_list<CSystem*> columns) {
    auto line = std::make_unique<CLayoutLine>();
    for (CSystem* column : columns) line->AddColumn(column);
    return line;
}

void SetBreak(CSystem* column, int32_t kind) {
    column->GetBarline(true)->SetParam(CBarlineChunk::kParamPageLayout, kind);
}

TEST(LayoutLineTest, ColumnsShareTheWidthInProportion) {
    TColumnScore model(1, 2);
    model.Column(0)->SetWidth(10668);
    model.Column(1)->SetWidth(21336);
    auto line = LineOf({model.Column(0), model.Column(1)});
    line->SetWidth(48000);
    EXPECT_EQ(model.Column(0)->GetLaidOutWidth(), 16000);
    EXPECT_EQ(model.Column(1)->GetLaidOutWidth(), 32000);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 10668);

    // Indents come off the width first.
    model.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, 8000);
    auto indented = LineOf({model.Column(0), model.Column(1)});
    indented->SetWidth(56000);
    EXPECT_EQ(indented->GetWidth(), 48000);
    EXPECT_EQ(model.Column(1)->GetLaidOutWidth(), 32000);
}

TEST(LayoutLineTest, ZeroDivisorsLeaveTheLineAlone) {
    // No columns: no nominal width to share.
    CLayoutLine empty;
    empty.SetWidth(48000);
    empty.BuildStaves({});
    EXPECT_EQ(empty.GetStaffCount(), 0);
    EXPECT_EQ(empty.ComputeHeight(), 0);
    empty.RecomputeColumns();

    // No spacing to shrink, with and without an excess.
    TColumnScore model(1, 1);
    SetRoom(model.Column(0), 0, 0);
    auto line = LineOf({model.Column(0)});
    line->BuildStaves({});
    line->ShrinkSpacing(0);
    line->ShrinkSpacing(500);
    EXPECT_EQ(line->ComputeHeight(), kStaffHeight);
}

TEST(LayoutLineTest, ShrinkingTakesTheExcessFromEveryStaffsRoom) {
    TColumnScore model(2, 1);
    SetRoom(model.Column(0), 1000, 3000);
    auto line = LineOf({model.Column(0)});
    line->BuildStaves({});
    EXPECT_EQ(line->ComputeHeight(), 2 * (4000 + kStaffHeight));
    line->ShrinkSpacing(9000);  // more than the 8000 of room: nothing changes
    EXPECT_EQ(line->ComputeHeight(), 2 * (4000 + kStaffHeight));
    line->ShrinkSpacing(2000);  // a quarter of the room goes
    EXPECT_EQ(line->GetStaffEntry(1)->GetSpaceAbove(), 750);
    EXPECT_EQ(line->GetStaffEntry(1)->GetSpaceBelow(), 2250);
    EXPECT_EQ(line->ComputeHeight(), 2 * (3000 + kStaffHeight));
}

TEST(LayoutLineTest, ALineWithoutShownStavesShowsTheFirstRegularStaff) {
    TColumnScore model(3, 2);
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 3; ++s) model.Measure(c, s)->SetVisible(false);
    }
    auto line = LineOf({model.Column(0), model.Column(1)});
    line->BuildStaves({});
    ASSERT_EQ(line->GetStaffCount(), 1);
    EXPECT_EQ(line->GetStaffEntry(0)->GetStaff(), model.Staff(0));
    EXPECT_TRUE(model.Measure(1, 0)->IsLaidOut());
    EXPECT_FALSE(model.Measure(1, 2)->IsLaidOut());
}

TEST(LayoutStaffEntryTest, NarrowStavesTakeTheFiveLineRange) {
    struct TCase {
        int32_t lines;
        int32_t bottom;
        int32_t space;
        int32_t top;
        int32_t expectedBottom;
        int32_t expectedSpace;
    };
    const TCase cases[] = {
        {1, 0x8004, 600, 0x8008, 0x8000, 600},  // one line
        {3, 0x8002, 600, 0x8008, 0x8000, 600},  // three lines: a range of 4
        {5, 0x8000, 0, 0x8008, 0x8000, 1},      // no staff space: 1
        {6, 0x7FFF, 600, 0x8009, 0x7FFF, 600},  // six lines keep their range
    };
    for (const TCase& c : cases) {
        TColumnScore model(1, 1);
        CMeasure* measure = model.Measure(0, 0);
        measure->SetParam(CMeasure::kParamLineCount, c.lines);
        measure->SetParam(CMeasure::kParamBottomLine, c.bottom);
        measure->SetParam(CMeasure::kParamStartMargin, c.space);
        CLayoutStaffEntry entry(model.Staff(0), nullptr, {});
        entry.AddMeasure(measure);
        entry.FixPitchRange();
        EXPECT_EQ(entry.GetTopPitch(), c.top) << c.lines;
        EXPECT_EQ(entry.GetBottomPitch(), c.expectedBottom) << c.lines;
        EXPECT_EQ(entry.GetStaffSpace(), c.expectedSpace) << c.lines;
    }
}

TEST(LayoutStaffEntryTest, GroupsStartAndEndAtTheShownStaves) {
    TColumnScore model(4, 1);
    using E = CLayoutStaffEntry;
    // A brace over staves 0 to 2, a bracket over staves 2 and 3.
    model.Staff(0)->SetBracketing(E::kBraceGroup | E::kBraceStart);
    model.Staff(1)->SetBracketing(E::kBraceGroup);
    model.Staff(2)->SetBracketing(E::kBraceGroup | E::kBraceEnd | E::kBracketGroup | E::kBracketStart);
    model.Staff(3)->SetBracketing(E::kBracketGroup | E::kBracketEnd);
    model.Measure(0, 0)->SetVisible(false);
    model.Measure(0, 3)->SetVisible(false);
    auto line = LineOf({model.Column(0)});
    line->BuildStaves({});
    ASSERT_EQ(line->GetStaffCount(), 2);
    const int32_t first = line->GetStaffEntry(0)->GetGroupFlags();
    const int32_t last = line->GetStaffEntry(1)->GetGroupFlags();
    EXPECT_EQ(first & (E::kBarlineStart | E::kBarlineEnd), E::kBarlineStart);
    EXPECT_EQ(last & (E::kBarlineStart | E::kBarlineEnd), E::kBarlineEnd);
    EXPECT_TRUE(first & E::kBraceStart) << "the hidden first staff's brace starts at staff 1";
    EXPECT_FALSE(first & E::kBraceEnd);
    EXPECT_TRUE(last & E::kBraceEnd);
    EXPECT_TRUE(last & E::kBracketStart);
    EXPECT_TRUE(last & E::kBracketEnd) << "the hidden last staff's bracket ends at staff 2";
}

TEST(LayoutStaffEntryTest, TheSmallestRecordUnderAPointWins) {
    CHitRectPool pool(10);
    TLayoutPools pools;
    pools.chunks = &pool;
    CLayoutStaffEntry entry(nullptr, nullptr, pools);
    auto add = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const int32_t index = pool.Allocate();
        pool.Get(index)->Fill(nullptr, left, top, right, bottom, 0);
        return index;
    };
    // Sides beyond 65535 count as 65535: a 100000 square is larger than a 60000 one, though
    // their true areas overflow 32 bits.
    const int32_t huge = add(0, 0, 100000, 100000);
    const int32_t wide = add(0, 0, 60000, 60000);
    const int32_t small = add(100, 100, 200, 300);
    const int32_t tie = add(0, 0, 70000, 10);
    const int32_t tieLater = add(0, 0, 66000, 10);
    entry.AdoptRecords({huge, wide, small, tie, tieLater});
    entry.SortChunkRecordsByArea();
    EXPECT_EQ(entry.GetChunkRecords(), (std::vector<int32_t>{small, tie, tieLater, wide, huge}));
    EXPECT_EQ(entry.FindRecordAt(150, 200), small);
    EXPECT_EQ(entry.FindRecordAt(200, 300), small) << "edges belong to the rectangle";
    EXPECT_EQ(entry.FindRecordAt(201, 300), wide);
    EXPECT_EQ(entry.FindRecordAt(80000, 80000), huge);
    EXPECT_EQ(entry.FindRecordAt(-1, 0), -1);

    // A rectangle that goes back to the pool leaves the entry's list.
    pool.Release(small);
    EXPECT_EQ(entry.FindRecordAt(150, 200), wide);
    EXPECT_EQ(entry.GetChunkRecords().size(), 4u);
}

class PageTest : public ::testing::Test {
protected:
    // Two columns of one staff, lines of heights 5000 + 2400 and 3000 + 2400.
    PageTest() : model(1, 2) {
        SetRoom(model.Column(0), 2000, 3000);
        SetRoom(model.Column(1), 1000, 2000);
    }
    TColumnScore model;
};

TEST_F(PageTest, LinesFitTheUsableHeight) {
    struct TCase {
        int32_t shortBy;
        bool accepted;
    };
    // The page is exactly as tall as both lines, the margins and the title band; shortBy takes
    // units off it.
    const int32_t lines = 5000 + kStaffHeight + 3000 + kStaffHeight;
    for (const TCase c : {TCase{0, true}, TCase{1, false}}) {
        CLayoutPage page(Format(60000, 2 * 4000 + 500 + lines - c.shortBy, 4000), 0, model.part);
        page.SetHeaderRooms(500, 0);
        auto first = LineOf({model.Column(0)});
        auto second = LineOf({model.Column(1)});
        ASSERT_TRUE(page.AddLine(first));
        EXPECT_EQ(page.AddLine(second), c.accepted) << "short by " << c.shortBy;
        EXPECT_EQ(page.GetLineCount(), c.accepted ? 2 : 1);
        EXPECT_EQ(second == nullptr, c.accepted);
        EXPECT_EQ(page.GetUsedHeight(), c.accepted ? lines : 5000 + kStaffHeight);
    }
}

TEST_F(PageTest, AnEmptyPageTakesATallLineAndShrinksIt) {
    // Usable height 6400: the line of 7400 loses 1000 of its 5000 of room.
    CLayoutPage page(Format(60000, 8000 + 6400, 4000), 0, model.part);
    auto line = LineOf({model.Column(0)});
    ASSERT_TRUE(page.AddLine(line));
    EXPECT_EQ(page.GetUsedHeight(), 6400);
    EXPECT_EQ(page.GetLine(0)->GetWidth(), 52000);

    // Too little room to shrink into: taken all the same.
    CLayoutPage tiny(Format(60000, 8000 + 100, 4000), 0, model.part);
    auto tall = LineOf({model.Column(1)});
    ASSERT_TRUE(tiny.AddLine(tall));
    EXPECT_EQ(tiny.GetUsedHeight(), 3000 + kStaffHeight);
}

TEST_F(PageTest, APageBreakIsRefusedByAPageThatHoldsALine) {
    SetBreak(model.Column(1), 1);
    CLayoutPage page(Format(60000, 1000000, 4000), 0, model.part);
    auto first = LineOf({model.Column(1)});
    ASSERT_TRUE(page.AddLine(first)) << "an empty page takes it";
    auto second = LineOf({model.Column(1)});
    EXPECT_FALSE(page.AddLine(second));
    EXPECT_EQ(page.GetLineCount(), 1);
}

// Parts broken through the score's layout services.
class BreakingTest : public ::testing::Test {
protected:
    explicit BreakingTest(int columns = 14) : model(1, columns) {
        model.doc.GetScore()->AttachLayout(&services);
        for (int c = 0; c < columns; ++c) {
            model.Column(c)->SetWidth(10000);
            SetRoom(model.Column(c), 2000, 3000);
        }
        // Usable 65000 x 25000: six columns to a line, three lines of 7400 to a page.
        CPageTemplates templates;
        CPageFormat format = Format(75000, 35000, 5000);
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        model.part->SetPageTemplates(templates);
    }
    ~BreakingTest() override { model.doc.GetScore()->AttachLayout(nullptr); }

    // Per line, its first column's index, and per page its number of lines.
    void Layout(std::vector<int32_t>& starts, std::vector<int32_t>& linesPerPage) {
        model.part->UpdateLayout();
        const CPartPages* pages = CPartPages::Of(model.part);
        ASSERT_NE(pages, nullptr);
        for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
            const CLayoutPage* page = pages->GetPage(p);
            linesPerPage.push_back(page->GetLineCount());
            for (int32_t l = 0; l < page->GetLineCount(); ++l) {
                starts.push_back(page->GetLine(l)->GetFirstColumnSystem()->GetIndex());
            }
        }
    }

    CPageLayoutServices services;
    TColumnScore model;
};

TEST_F(BreakingTest, BreakKindsDecideWhereLinesAndPagesStart) {
    // Columns 4 and 5 are 40000 wide: they never share a line with their neighbours on their own.
    model.Column(4)->SetWidth(40000);
    model.Column(5)->SetWidth(40000);
    struct TCase {
        int32_t kind;
        std::vector<int32_t> starts;
        std::vector<int32_t> linesPerPage;
    };
    const TCase cases[] = {
        {0, {0, 4, 5, 8}, {3, 1}},
        {1, {0, 4, 5, 8}, {2, 2}},  // column 5 starts a page, though it would fit below
        {2, {0, 4, 6, 12}, {3, 1}},  // column 5 stays with column 4 and overflows the line
    };
    for (const TCase& c : cases) {
        SetBreak(model.Column(5), c.kind);
        std::vector<int32_t> starts;
        std::vector<int32_t> linesPerPage;
        Layout(starts, linesPerPage);
        EXPECT_EQ(starts, c.starts) << "kind " << c.kind;
        EXPECT_EQ(linesPerPage, c.linesPerPage) << "kind " << c.kind;
    }
    // The glued pair is squeezed into the line's 65000.
    const CLayoutLine* line = CPartPages::Of(model.part)->GetPage(0)->GetLine(1);
    EXPECT_EQ(line->GetColumnCount(), 2);
    EXPECT_EQ(model.Column(4)->GetLaidOutWidth(), 32500);
}

TEST_F(BreakingTest, LinesThatDoNotFitMoveToNewPagesWithoutTheTitle) {
    model.part->SetParam(0, 1);  // show the title: 4572 less room on page 0
    for (int c = 14; c < 20; ++c) {
        model.manager->InsertSystemRaw(c, 10000, 1);
        model.Column(c)->SetWidth(10000);
        SetRoom(model.Column(c), 2000, 3000);
    }
    std::vector<int32_t> starts;
    std::vector<int32_t> linesPerPage;
    Layout(starts, linesPerPage);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 6, 12, 18}));
    EXPECT_EQ(linesPerPage, (std::vector<int32_t>{2, 2}));
    const CPartPages* pages = CPartPages::Of(model.part);
    EXPECT_EQ(pages->GetPage(0)->GetTitleRoom(), CLayoutPage::kTitleRoom);
    EXPECT_EQ(pages->GetPage(1)->GetTitleRoom(), 0);
    EXPECT_EQ(pages->GetPage(1)->GetPageNumber(), 1);
    // Walking across the pages.
    const CLayoutLine* last = pages->GetPage(0)->GetLine(1);
    EXPECT_EQ(pages->GetPage(0)->GetNextLine(last, true), pages->GetPage(1)->GetLine(0));
    EXPECT_EQ(pages->GetPage(0)->GetNextLine(last, false), nullptr);
    EXPECT_EQ(pages->GetPage(1)->GetNextLine(pages->GetPage(1)->GetLine(1), true), nullptr);
    EXPECT_EQ(pages->GetPage(1)->GetLine(0)->GetPreviousLine(), last);
    EXPECT_EQ(pages->FindLineOfColumn(model.Column(13)), pages->GetPage(1)->GetLine(0));
    EXPECT_EQ(pages->FindLineByColumnIndex(19), pages->GetPage(1)->GetLine(1));
    EXPECT_EQ(model.part->GetPageCount(), 2);
}

TEST_F(BreakingTest, LayoutModeThreePutsEveryColumnOnOneLine) {
    SetBreak(model.Column(5), 1);
    const uint32_t generation = model.doc.GetScore()->GetLayoutGeneration();
    model.doc.GetScore()->SetLayoutMode(3);
    EXPECT_NE(model.doc.GetScore()->GetLayoutGeneration(), generation);
    const CPartPages* pages = CPartPages::Of(model.part);
    ASSERT_EQ(pages->GetPageCount(), 1);
    const CLayoutPage* page = pages->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 1);
    EXPECT_EQ(page->GetLine(0)->GetColumnCount(), 14);
    EXPECT_EQ(page->GetFormat().width, 10000 + 14 * 10000);
    EXPECT_EQ(page->GetFormat().height, 10000 + 7400);
    EXPECT_EQ(model.Column(13)->GetLaidOutWidth(), 10000);
}

// The score's page list holds every part's pages in part order, each page knowing its place; it
// follows every part layout and every change of the parts, and each rebuild is a new generation.
TEST_F(BreakingTest, TheScoresPageListFollowsEveryPartLayout) {
    CScore& score = *model.doc.GetScore();
    auto made = std::make_unique<CPart>(model.doc.GetIdCounter().Next());
    made->InitEmpty(&score);
    CPart* second = made.get();
    score.AppendPart(std::move(made));
    second->GetSystemManager()->InsertStaffAt(0, 0, 0);
    for (int c = 0; c < 20; ++c) {
        second->GetSystemManager()->InsertSystemRaw(c, 10000, 1);
        second->GetSystemManager()->GetSystem(c)->SetWidth(10000);
        SetRoom(second->GetSystemManager()->GetSystem(c), 2000, 3000);
    }
    second->SetPageTemplates(model.part->GetPageTemplates());
    EXPECT_EQ(score.GetPageListCount(), 0);

    score.UpdatePartLayout(nullptr);
    // Part 1: 14 columns on one page; part 2: 20 columns on two.
    ASSERT_EQ(model.part->GetPageCount(), 1);
    ASSERT_EQ(second->GetPageCount(), 2);
    const std::vector<CLayoutPage*> expected{model.part->GetFirstPage(), second->GetFirstPage(), second->GetLastPage()};
    EXPECT_EQ(score.GetPageList(), expected);
    EXPECT_EQ(second->IndexOfPage(second->GetLastPage()), 1);
    EXPECT_EQ(second->IndexOfPage(model.part->GetFirstPage()), -1);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[size_t(i)]->GetScorePageIndex(), i);
        EXPECT_EQ(score.IndexOfPage(expected[size_t(i)]), i);
    }
    EXPECT_EQ(score.GetPageFromList(3), nullptr);
    EXPECT_EQ(score.IndexOfPage(nullptr), -1);

    // Part 1 grows to two pages on its own layout: part 2's pages move up in the list.
    for (int c = 14; c < 20; ++c) {
        model.manager->InsertSystemRaw(c, 10000, 1);
        model.Column(c)->SetWidth(10000);
        SetRoom(model.Column(c), 2000, 3000);
    }
    const uint32_t generation = score.GetLayoutGeneration();
    model.part->UpdateLayout();
    EXPECT_NE(score.GetLayoutGeneration(), generation);
    ASSERT_EQ(score.GetPageListCount(), 4);
    EXPECT_EQ(score.GetPageFromList(2), second->GetFirstPage());
    EXPECT_EQ(second->GetFirstPage()->GetScorePageIndex(), 2);

    // A part taken out takes its pages out of the list.
    const uint32_t before = score.GetLayoutGeneration();
    std::unique_ptr<CPart> taken = score.TakePartAt(0);
    EXPECT_NE(score.GetLayoutGeneration(), before);
    EXPECT_EQ(score.GetPageList(), (std::vector<CLayoutPage*>{second->GetFirstPage(), second->GetLastPage()}));
    EXPECT_EQ(second->GetLastPage()->GetScorePageIndex(), 1);
    taken.reset();
    model.part = nullptr;
}

TEST(PageBreakerTest, ALayoutOfAPartWithoutColumnsLeavesOneEmptyPage) {
    TColumnScore empty(1, 0);
    CPageLayoutServices layout;
    layout.RelayoutPart(*empty.part, 0);
    EXPECT_EQ(empty.part->GetPageCount(), 1);
    EXPECT_EQ(CPartPages::Of(empty.part)->GetPage(0)->GetLineCount(), 0);
}

}  // namespace

namespace {

TEST(LayoutPageTest, LinesAndStavesArePlacedDownThePage) {
    TColumnScore model(2, 3);
    for (int c = 0; c < 3; ++c) SetRoom(model.Column(c), 1000, 2000);
    model.Column(1)->SetParam(CLayoutLine::kParamStaffMargin, 500);
    model.Column(1)->SetParam(CLayoutLine::kParamExtraSpace, 700);
    CLayoutPage page(Format(60000, 100000, 4000), 0, model.part);
    page.SetHeaderRooms(CLayoutPage::kTitleRoom, CLayoutPage::kSubtitleRoom);
    auto first = LineOf({model.Column(0)});
    auto second = LineOf({model.Column(1), model.Column(2)});
    CLayoutLine* firstLine = first.get();
    CLayoutLine* secondLine = second.get();
    ASSERT_TRUE(page.AddLine(first));
    ASSERT_TRUE(page.AddLine(second));
    const int32_t top = 4000 + CLayoutPage::kTitleRoom + CLayoutPage::kSubtitleRoom;
    const int32_t firstHeight = 2 * (3000 + kStaffHeight);
    EXPECT_EQ(firstLine->ComputeHeight(), firstHeight);
    EXPECT_EQ(secondLine->ComputeHeight(), 700 + 2 * 500 + firstHeight);
    EXPECT_EQ(firstLine->GetTop(), top);
    EXPECT_EQ(secondLine->GetTop(), top + firstHeight);
    EXPECT_EQ(secondLine->GetContentTop(), top + firstHeight + 700);
    // The second staff: extra space, margin, the first staff with its room, its own room above.
    EXPECT_EQ(secondLine->GetStaffTop(secondLine->GetStaffEntry(1)),
              top + firstHeight + 700 + 500 + 3000 + kStaffHeight + 1000);
    EXPECT_EQ(page.GetLineTop(nullptr), top + firstHeight + secondLine->ComputeHeight());
    EXPECT_TRUE(firstLine->IsFirstOfPart());
    EXPECT_TRUE(secondLine->IsLastOnPage());
    EXPECT_EQ(page.GetPreviousLine(secondLine, false), firstLine);
    EXPECT_EQ(page.GetPreviousLine(firstLine, true), nullptr);
    EXPECT_EQ(page.GetNextLine(nullptr, false), firstLine);

    model.manager->UpdateMeasureNumbers();
    const int32_t third = model.Column(2)->GetMeasureNumber();
    EXPECT_EQ(page.FindLineByMeasureNumber(third), secondLine);
    EXPECT_EQ(page.FindLineByMeasureNumber(third + 1), nullptr);
    EXPECT_EQ(page.FindLineByColumnIndex(0), firstLine);
    EXPECT_EQ(page.FindLineOfColumn(model.Column(2)), secondLine);

    page.FitHeightToFirstLine();
    EXPECT_EQ(page.GetFormat().height, top + 4000 + firstHeight);
}

}  // namespace

namespace {

TEST(LayoutPageTest, PagesHandThePainterTheirStaffRows) {
    TColumnScore model(2, 2);
    for (int c = 0; c < 2; ++c) SetRoom(model.Column(c), 1000, 2000);
    model.Column(0)->SetParam(CLayoutLine::kParamStaffMargin, 500);
    model.Column(0)->SetParam(CLayoutLine::kParamExtraSpace, 700);
    CPageTemplates templates;
    templates.layoutMode = 4;  // page 0 the header page: right-hand
    templates.SetDefaultFormat(CPageTemplates::kSlotHeader, Format(30000, 100000, 4000));
    model.part->SetPageTemplates(templates);
    // One barline group over both staves.
    model.Staff(0)->SetBracketing(CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineStart);
    model.Staff(1)->SetBracketing(CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineEnd);
    CPageBreaker::Relayout(*model.part, false);
    const CPartPages* pages = CPartPages::Of(model.part);
    ASSERT_EQ(pages->GetPageCount(), 1);

    CPageGeometry painter;
    painter.ResetLayout(4);
    pages->RegisterWithPainter(painter);
    ASSERT_EQ(painter.GetPages().size(), 1u);
    const std::vector<TPainterStaffRow>& rows = painter.GetPages()[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    // Rows below the top margin, the line's extra space and staff margin, and their own room.
    EXPECT_EQ(rows[0].y, 4000 + 700 + 500 + 1000);
    EXPECT_EQ(rows[1].y, 4000 + 700 + 500 + 1000 + kStaffHeight + 2000 + 1000);
    // The first row's barlines join the row below; the last row's join the row above.
    EXPECT_EQ(rows[0].flags, 1 | 8);
    EXPECT_EQ(rows[1].flags, 2 | 4);
    EXPECT_EQ(painter.GetRunningY(), 4000 + 700 + 2 * 500 + 2 * (3000 + kStaffHeight));

    // Hit tests at zoom 100: device y is page y. The line's columns start at the left margin.
    CLayoutPage* page = pages->GetPage(0);
    page->UpdateStaffGeometry(painter);
    CLayoutLine* line = page->GetLine(0);
    const CLayoutStaffEntry* second = line->GetStaffEntry(1);
    EXPECT_EQ(second->GetXOrigin(), 4000);
    EXPECT_EQ(second->GetXEnd(), 4000 + 22000);
    EXPECT_EQ(second->GetTopY(), rows[1].y);
    EXPECT_EQ(second->GetBottomY(), rows[1].y + kStaffHeight);
    struct TCase {
        int32_t x;
        int32_t y;
        int32_t entry;  // -1 none
    };
    const TCase cases[] = {
        {5000, rows[1].y, 1},                      // on the top line
        {5000, rows[1].y + kStaffHeight, 1},       // on the bottom line
        {5000, rows[1].y - 300, -1},               // one step above the top line
        {5000, rows[1].y + kStaffHeight + 300, -1},  // one step below the bottom line
        {5000, rows[0].y + 1200, 0},
        {3999, rows[0].y + 1200, -1},              // left of the line
    };
    for (const TCase& c : cases) {
        CLayoutLine* hitLine = nullptr;
        CLayoutStaffEntry* hit = nullptr;
        EXPECT_EQ(page->FindStaffAt(c.x, c.y, painter, hitLine, hit), c.entry >= 0) << c.x << "," << c.y;
        EXPECT_EQ(hit, c.entry >= 0 ? line->GetStaffEntry(c.entry) : nullptr) << c.x << "," << c.y;
    }
    // Between the staves: the nearer one, by the squared distance.
    CLayoutStaffEntry* nearest = nullptr;
    CLayoutLine* nearestLine = nullptr;
    ASSERT_TRUE(page->FindNearestStaff(5000, rows[1].y - 100, painter, nearest, nearestLine));
    EXPECT_EQ(nearest, line->GetStaffEntry(1));
    EXPECT_EQ(nearestLine, line);
    EXPECT_EQ(line->FindNearestStaff(0, rows[1].y, painter, nearest), 4000 * 4000);
}

}  // namespace
