// Part-wide changes that read the part's lines: equal column widths, appended lines, a new part's
// lines and page templates that keep the columns' shares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/tables/SystemTemplates.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

// One page format of the usable width (margins of 1000), tall enough for every line.
CPageFormat Format(int32_t usableWidth) {
    CPageFormat format;
    format.width = usableWidth + 2000;
    format.height = 1000000;
    format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
    return format;
}

CPageTemplates Templates(int32_t usableWidth) {
    CPageTemplates templates;
    templates.SetDefaultFormat(CPageTemplates::kSlotCentred, Format(usableWidth));
    return templates;
}

// Per line of the part's layout, the nominal widths of its columns.
std::vector<std::vector<int32_t>> LineWidths(const CPart* part) {
    std::vector<std::vector<int32_t>> lines;
    const CPartPages* pages = CPartPages::Of(part);
    for (int32_t p = 0; pages != nullptr && p < pages->GetPageCount(); ++p) {
        const CLayoutPage* page = pages->GetPage(p);
        for (int32_t l = 0; l < page->GetLineCount(); ++l) {
            std::vector<int32_t>& widths = lines.emplace_back();
            for (const TLayoutColumn& column : page->GetLine(l)->GetColumns())
                widths.push_back(column.column->GetNominalWidth());
        }
    }
    return lines;
}

// A part of columns laid out through the page layout services.
class PartWideLayoutTest : public ::testing::Test {
protected:
    explicit PartWideLayoutTest(int columns = 4) : model(1, columns) {
        model.doc.GetScore()->AttachLayout(&services);
        model.part->SetPageTemplates(Templates(12000));
    }
    ~PartWideLayoutTest() override { model.doc.GetScore()->AttachLayout(nullptr); }

    void SetWidths(const std::vector<int32_t>& widths) {
        for (size_t c = 0; c < widths.size(); ++c) model.Column(static_cast<int>(c))->SetWidth(widths[c]);
        model.part->UpdateLayout();
    }
    CUndoHistory& History() { return model.doc.GetHistory(); }

    CPageLayoutServices services;
    TColumnScore model;
};

TEST_F(PartWideLayoutTest, GroupsOfColumnsShareTheirLineEqually) {
    struct TCase {
        int32_t count;
        std::vector<std::vector<int32_t>> lines;
    };
    const TCase cases[] = {
        {4, {{3000, 3000, 3000, 3000}}},
        // The first pair fills a line of its own; the second pair then shares the next line.
        {2, {{6000, 6000}, {6000, 6000}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.count);
        SetWidths({1000, 2000, 3000, 4000});
        CUndoTransaction& transaction = model.Transaction();
        transaction.Begin(0);
        model.part->EqualizeSystemWidths(&transaction, 0, 0x7FFFFFFF, c.count);
        transaction.Commit();
        EXPECT_EQ(LineWidths(model.part), c.lines);
        ASSERT_TRUE(History().Undo());
        model.part->UpdateLayout();
        EXPECT_EQ(LineWidths(model.part), (std::vector<std::vector<int32_t>>{{1000, 2000, 3000, 4000}}));
    }
}

TEST_F(PartWideLayoutTest, EqualWidthsLeaveTheIndentsOutAndStopAtTheLastColumn) {
    model.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, 1000);
    model.Column(0)->SetParam(CLayoutLine::kParamRightIndent, 1000);
    SetWidths({1000, 2000, 3000, 4000});
    CUndoTransaction& transaction = model.Transaction();
    transaction.Begin(0);
    model.part->EqualizeSystemWidths(&transaction, -5, 1, 2);
    transaction.Commit();
    // (12000 - 2000) / 2 for columns 0 and 1; columns 2 and 3 keep theirs.
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 5000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 5000);
    EXPECT_EQ(model.Column(2)->GetNominalWidth(), 3000);
    EXPECT_EQ(model.Column(3)->GetNominalWidth(), 4000);
}

// Ending the line at a barline: the columns before it fill the line in their proportions and the
// rest begin the next line, as one undo step; at the line's end nothing changes.
TEST_F(PartWideLayoutTest, ALineEndsAtTheBarlineItIsSplitAt) {
    struct TCase {
        int column;  // the barline ending this column
        bool splits;
        std::vector<std::vector<int32_t>> lines;
    };
    const TCase cases[] = {
        {0, true, {{12000}, {2000, 3000, 4000}}},
        {1, true, {{4000, 8000}, {3000, 4000}}},
        {2, true, {{2000, 4000, 6000}, {4000}}},
        {3, false, {{1000, 2000, 3000, 4000}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.column);
        SetWidths({1000, 2000, 3000, 4000});
        const CLayoutLine* line = CPartPages::Of(model.part)->FindLineOfColumn(model.Column(0));
        ASSERT_NE(line, nullptr);
        const CBarlineChunk* barline = model.Column(c.column)->GetBarline(false);
        ASSERT_NE(barline, nullptr);
        EXPECT_EQ(line->CanSplitAt(*barline), c.splits);
        CUndoTransaction& transaction = model.Transaction();
        transaction.Begin(0);
        EXPECT_EQ(line->SplitSystemAt(&transaction, *barline), c.splits);
        transaction.Commit();
        model.part->UpdateLayout();
        EXPECT_EQ(LineWidths(model.part), c.lines);
        if (!c.splits) continue;
        ASSERT_TRUE(History().Undo());
        model.part->UpdateLayout();
        EXPECT_EQ(LineWidths(model.part), (std::vector<std::vector<int32_t>>{{1000, 2000, 3000, 4000}}));
        History().Clear();
    }
}

TEST_F(PartWideLayoutTest, AppendedLinesHoldEqualEmptyColumnsWithTheLastColumnsParameters) {
    SetWidths({1000, 2000, 3000, 4000});
    model.Column(3)->SetParam(0, 914);
    model.Measure(3, 0)->SetParam(CMeasure::kParamStartMargin, 444);
    CUndoTransaction& transaction = model.Transaction();
    transaction.Begin(0);
    model.part->AppendColumns(&transaction, 2, 3);
    transaction.Commit();
    EXPECT_EQ(History().CountUndoable(), 1);
    ASSERT_EQ(model.manager->GetSystemCount(), 10);
    EXPECT_EQ(LineWidths(model.part), (std::vector<std::vector<int32_t>>{
                                          {1000, 2000, 3000, 4000}, {4000, 4000, 4000}, {4000, 4000, 4000}}));
    for (int32_t c = 4; c < 10; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(model.Column(c)->GetParam(0), 914);
        EXPECT_EQ(model.Measure(c, 0)->GetParam(CMeasure::kParamStartMargin), 444);
        EXPECT_TRUE(model.Measure(c, 0)->IsVisible());
    }
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(model.manager->GetSystemCount(), 4);
}

TEST_F(PartWideLayoutTest, NewTemplatesKeepEveryColumnsShareOfItsLine) {
    SetWidths({1000, 2000, 3000, 4000});
    // Lines of 12000 hold the part in one line of 10000 stretched over 12000.
    CUndoTransaction& transaction = model.Transaction();
    transaction.Begin(0);
    EXPECT_TRUE(model.part->ChangePageTemplates(&transaction, Templates(24000), true));
    transaction.Commit();
    EXPECT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(model.part->GetPageTemplates(), Templates(24000));
    EXPECT_EQ(LineWidths(model.part), (std::vector<std::vector<int32_t>>{{2400, 4800, 7200, 9600}}));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(model.part->GetPageTemplates(), Templates(12000));
    EXPECT_EQ(model.Column(3)->GetNominalWidth(), 4000);
}

// A new part of three lines of four columns: each line's columns share its width equally.
TEST(NewPartLayoutTest, EveryLineOfANewPartHoldsItsColumnsAtEqualWidths) {
    qvtest::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    CPageLayoutServices services;
    doc.GetScore()->AttachLayout(&services);
    CNewScoreInfo info;
    info.systemsPerPage = 3;
    info.measuresPerSystem = 4;
    info.insertClefs = false;
    CStaffLayoutList staves;
    staves.staffCount = 2;
    CDocPageSetup setup;
    setup.formats[CPageTemplates::kSlotCentred] = Format(40000);
    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(0);
    CPart* part = doc.GetScore()->CreatePartFromDescription(0, &transaction, CPageFormat(), info, staves, setup);
    transaction.Commit();
    ASSERT_NE(part, nullptr);
    // The first line loses the first column's indent of 6705.
    const int32_t first = (40000 - 6705) / 4;
    EXPECT_EQ(LineWidths(part), (std::vector<std::vector<int32_t>>{
                                    {first, first, first, first}, {10000, 10000, 10000, 10000},
                                    {10000, 10000, 10000, 10000}}));
    doc.GetScore()->AttachLayout(nullptr);
}

}  // namespace
