// Columns of a line given equal shares of its width.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "score/containers/Measure.h"
#include "tests/score/MeasureTestSupport.h"

namespace {

// A part of one staff laid out on pages whose usable width is 12000.
struct TLinePart {
    qvtest::TColumnScore model;
    CPageLayoutServices services;

    // The services are attached, and the widths and page format set, before the single
    // UpdateLayout at the end, so that the first layout already works from all of them.
    explicit TLinePart(const std::vector<int32_t>& widths) : model(1, static_cast<int>(widths.size())) {
        model.doc.GetScore()->AttachLayout(&services);
        for (size_t c = 0; c < widths.size(); ++c) model.Column(static_cast<int>(c))->SetWidth(widths[c]);
        CPageFormat format;
        // The two side margins of 1000 come off the page width of 14000, which leaves the 12000
        // that the expected widths are worked out from.
        format.width = 12000 + 2 * 1000;
        format.height = 200000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        CPageTemplates templates;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        model.part->SetPageTemplates(templates);
        model.part->UpdateLayout();
    }
    // The services are declared after the model and so are destroyed before it; detaching them
    // here keeps the score from pointing at a dead object while the model goes.
    ~TLinePart() { model.doc.GetScore()->AttachLayout(nullptr); }

    // These are the widths that SetWidth stores, not the laid-out ones, which a layout stretches
    // or squeezes to fill the line.
    std::vector<int32_t> Widths() {
        std::vector<int32_t> widths;
        for (int32_t c = 0; c < model.manager->GetSystemCount(); ++c) widths.push_back(model.Column(c)->GetNominalWidth());
        return widths;
    }
    std::vector<int32_t> LineStarts() {
        std::vector<int32_t> starts;
        const CPartPages* pages = CPartPages::Of(model.part);
        for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
            for (int32_t l = 0; l < pages->GetPage(p)->GetLineCount(); ++l)
                starts.push_back(pages->GetPage(p)->GetLine(l)->GetFirstColumnSystem()->GetIndex());
        }
        return starts;
    }
};

TEST(EqualizeSystemWidths, GroupsOfColumnsShareTheirLinesWidth) {
    struct TCase {
        const char* name;
        std::vector<int32_t> widths;
        int32_t leftIndent, rightIndent;  // of the first column
        // Both column indices are inclusive: a first of -5 begins at column 0, and 0x7FFFFFFF
        // reaches the part's end. The count is the number of columns in a group.
        int32_t first, last, count;
        std::vector<int32_t> after;
        std::vector<int32_t> lineStarts;
    };
    // A share is the line's width less the indents, divided by the count: (12000 - 1000 - 2000) /
    // 4 = 2250. The divisor stays the count even when fewer columns remain, so three columns with
    // a count of 4 get 3000 each, not 4000. In the pairs case all four columns first fit one line
    // (10000); widening two to 6000 fills it and pushes the others to a new line, which they then
    // share.
    const TCase cases[] = {
        {"one line of four", {1000, 2000, 3000, 4000}, 0, 0, 0, 0x7FFFFFFF, 4, {3000, 3000, 3000, 3000}, {0}},
        {"indents come off the line first", {1000, 2000, 3000, 4000}, 1000, 2000, 0, 0x7FFFFFFF, 4,
         {2250, 2250, 2250, 2250}, {0}},
        {"two lines of four", {1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000}, 0, 0, 0, 0x7FFFFFFF, 4,
         std::vector<int32_t>(8, 3000), {0, 4}},
        {"pairs: the line is laid out again between groups", {1000, 2000, 3000, 4000}, 0, 0, 0, 0x7FFFFFFF, 2,
         {6000, 6000, 6000, 6000}, {0, 2}},
        {"the last column ends the groups", {1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000}, 0, 0, -5, 3, 4,
         {3000, 3000, 3000, 3000, 1000, 2000, 3000, 4000}, {0, 4}},
        {"a count below one counts one", {1000, 2000}, 0, 0, 0, 0, 0, {12000, 2000}, {0, 1}},
        {"a group that runs past the part's end", {1000, 2000, 3000}, 0, 0, 0, 0x7FFFFFFF, 4,
         {3000, 3000, 3000}, {0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLinePart part(c.widths);
        part.model.Column(0)->SetParam(1, c.leftIndent);
        part.model.Column(0)->SetParam(2, c.rightIndent);
        // The constructor laid the part out before the indents were set, so it needs a second
        // layout to take them in.
        part.model.part->UpdateLayout();
        CUndoTransaction& t = part.model.Transaction();
        t.Begin(0);
        // No UpdateLayout follows in the test, so the line starts compared below also show that
        // the edit itself brings the pages up to date.
        part.model.part->EqualizeSystemWidths(&t, c.first, c.last, c.count);
        t.Commit();
        EXPECT_EQ(part.Widths(), c.after);
        EXPECT_EQ(part.LineStarts(), c.lineStarts);
        // One step gives every width back.
        ASSERT_TRUE(part.model.doc.GetHistory().Undo());
        EXPECT_EQ(part.Widths(), c.widths);
    }
}

TEST(EqualizeSystemWidths, APartNeverLaidOutKeepsItsWidths) {
    qvtest::TColumnScore model(1, 2);
    model.Column(0)->SetWidth(1000);
    model.Column(1)->SetWidth(2000);
    // No layout has run, so there is no line whose width could be shared. The null transaction
    // goes with an edit that changes nothing.
    model.part->EqualizeSystemWidths(nullptr, 0, 0x7FFFFFFF, 2);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 1000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 2000);
}

TEST(AppendColumns, LinesOfEqualColumnsWithTheLastColumnsLayoutValues) {
    TLinePart part({1000});
    CSystem* last = part.model.Column(0);
    const int32_t params[] = {5, 1000, 1000, 77, 9};
    for (int32_t i = 0; i < 5; ++i) last->SetParam(i, params[i]);
    last->GetMeasure(0)->SetParam(CMeasure::kParamLeftPadding, 321);
    part.model.part->UpdateLayout();
    CUndoTransaction& t = part.model.Transaction();
    t.Begin(0);
    // Two lines of four columns make eight new ones, nine with the first.
    part.model.part->AppendColumns(&t, 2, 4);
    t.Commit();
    // Each new column is a quarter of the line less the indents it took over: (12000 - 2000) / 4.
    std::vector<int32_t> expected(9, 2500);
    expected[0] = 1000;
    EXPECT_EQ(part.Widths(), expected);
    for (int32_t c = 1; c < 9; ++c) {
        SCOPED_TRACE(c);
        const CSystem* column = part.model.Column(c);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(column->GetParam(i), params[i]) << i;
        // Only the first four values are carried over; the fifth, 9 on the source column, starts
        // at 0.
        EXPECT_EQ(column->GetParam(4), 0);
        EXPECT_EQ(column->GetMeasure(0)->GetParam(CMeasure::kParamLeftPadding), 321);
        EXPECT_TRUE(column->GetMeasure(0)->IsVisible());
    }
    // The indents leave 10000 a line. The first holds 1000 + 3 * 2500 = 8500, and a fifth column
    // would make 11000; columns 4 to 7 fill the second exactly, so column 8 stands alone.
    EXPECT_EQ(part.LineStarts(), (std::vector<int32_t>{0, 4, 8}));
    ASSERT_TRUE(part.model.doc.GetHistory().Undo());
    EXPECT_EQ(part.Widths(), std::vector<int32_t>{1000});
}

TEST(ScaleColumnWidths, EveryNominalWidthByThePercentage) {
    qvtest::TColumnScore model(1, 3);
    const int32_t widths[] = {1000, 3333, 2000000000};
    for (int c = 0; c < 3; ++c) model.Column(c)->SetWidth(widths[c]);
    // The fraction is dropped: 3333 * 150 / 100 = 4999.5 gives 4999. The third width would become
    // 3000000000, beyond 32 signed bits.
    model.manager->ScaleColumnWidths(150);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 1500);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 4999);
    EXPECT_EQ(model.Column(2)->GetNominalWidth(), INT32_MAX);  // held at the largest width there is
    // The scaling takes no transaction and leaves no undo step.
    EXPECT_FALSE(model.doc.GetHistory().CanUndo());
}

}  // namespace
