// The rulers' markers of the current line and staves, and the edits made by dragging them.
#include "tests/app/view/ScoreViewFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <string>
#include <vector>

#include "app/palettes/PaletteManager.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Part.h"
#include "score/containers/PageTemplates.h"

namespace {

using qvtest::ScoreViewTest;
using Editor_ = CScoreEditor;

class ScoreViewRulerEdit : public ScoreViewTest {
protected:
    void SetUp() override {
        ScoreViewTest::SetUp();
        g_PaletteManager.Reset();
    }
    void TearDown() override {
        g_PaletteManager.Reset();
        ScoreViewTest::TearDown();
    }
    // The rulers as the view, the only pane of its frame, sets them up: ids and positions in order.
    std::vector<std::pair<int, int>> Markers(bool vertical) {
        m_view->SetPane(1, 0);
        m_view->OnUpdate(nullptr, 0, nullptr);
        std::vector<std::pair<int, int>> markers;
        for (const CScoreRuler::TMarker& marker : m_view->GetRuler(vertical).GetMarkers())
            markers.emplace_back(marker.id, marker.position);
        return markers;
    }
    const CLayoutLine& Line() { return *Editor().GetCurrentLine(); }
    const CLayoutStaffEntry& Entry(int i) { return *Line().GetStaffEntry(i); }
    std::vector<std::string> UndoNames() {
        std::vector<std::string> names;
        Document().GetHistory().FillUndoRedoList(names, kCommandEditUndo);
        return names;
    }
    // The spaces and line distance of every staff of the current line.
    std::vector<int> Spacing() {
        std::vector<int> values;
        for (int i = 0; i < Line().GetStaffCount(); ++i)
            values.insert(values.end(), {Entry(i).GetSpaceAbove(), Entry(i).GetSpaceBelow(), Entry(i).GetStaffSpace()});
        return values;
    }
    // Drags the marker to the position as the ruler hands it over, then the editor re-reads the
    // laid-out line.
    void Drag(int id, int position) {
        m_view->ApplyRulerDrag(id, position);
        Editor().EnsureSynced();
    }
};

// The current line's markers: its ends on the horizontal ruler; its top, every staff's top and
// bottom and the space below the last staff on the vertical one; none in Zoom mode.
TEST_F(ScoreViewRulerEdit, MarkersShowTheLineAndItsStaves) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    ASSERT_EQ(Line().GetStaffCount(), 2);
    const CPageFormat& format = Editor().GetCurrentPage()->GetFormat();
    EXPECT_EQ(Markers(false), (std::vector<std::pair<int, int>>{
                                  {Editor_::kMarkerLineLeft, format.leftMargin + Line().GetLeftIndent()},
                                  {Editor_::kMarkerLineRight, format.width - format.rightMargin - Line().GetRightIndent()},
                                  {Editor_::kMarkerPartNames, format.leftMargin + Line().GetPartNameOffset()}}));
    std::vector<std::pair<int, int>> expected;
    const CLayoutPage& page = *Editor().GetCurrentPage();
    const CPart& part = *Editor().GetCurrentPart();
    if (page.GetTitleRoom() > 0)
        expected.emplace_back(Editor_::kMarkerFirstHeader, format.topMargin + page.GetTitleRoom() + part.GetParam(2));
    if (page.GetSubtitleRoom() > 0)
        expected.emplace_back(Editor_::kMarkerSecondHeader,
                              format.topMargin + page.GetTitleRoom() + page.GetSubtitleRoom() + part.GetParam(3));
    expected.emplace_back(Editor_::kMarkerLineTop, Line().GetTop());
    for (int i = 0; i < 2; ++i) {
        const int top = Line().GetStaffTop(&Entry(i));
        expected.emplace_back(Editor_::kMarkerStaffTop + i, top);
        expected.emplace_back(Editor_::kMarkerStaffBottom + i, top + Entry(i).GetHeight());
    }
    expected.emplace_back(Editor_::kMarkerSpaceBelow + 1,
                          Line().GetStaffTop(&Entry(1)) + Entry(1).GetHeight() + Entry(1).GetSpaceBelow());
    EXPECT_EQ(Markers(true), expected);
    EXPECT_GT(Line().GetStaffTop(&Entry(1)), Line().GetStaffTop(&Entry(0)));

    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditZoom);
    EXPECT_TRUE(Markers(true).empty());
    EXPECT_TRUE(Markers(false).empty());
}

// The second staff's top marker 120 units lower: the new distance to the first staff is shared
// equally by the space below the first and the space above the second; one undo step gives the
// old spacing back.
TEST_F(ScoreViewRulerEdit, AStaffsTopMarkerSplitsTheDistanceEquallyAsOneUndoStep) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    const std::vector<int> before = Spacing();
    const int distance = Entry(0).GetSpaceBelow() + Entry(1).GetSpaceAbove();
    const size_t steps = UndoNames().size();
    Drag(Editor_::kMarkerStaffTop + 1, Line().GetStaffTop(&Entry(1)) + 121);
    EXPECT_EQ(Entry(0).GetSpaceBelow(), (distance + 121) / 2);
    EXPECT_EQ(Entry(1).GetSpaceAbove(), (distance + 121) / 2);
    ASSERT_EQ(UndoNames().size(), steps + 1);
    EXPECT_EQ(UndoNames().front(), "Change position");
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);

    ASSERT_TRUE(Document().GetHistory().Undo());
    Editor().EnsureSynced();
    EXPECT_EQ(Spacing(), before);

    // The first staff takes the whole distance above it.
    const int above = Entry(0).GetSpaceAbove();
    Drag(Editor_::kMarkerStaffTop, Line().GetStaffTop(&Entry(0)) + 40);
    EXPECT_EQ(Entry(0).GetSpaceAbove(), above + 40);
}

// The same edit with the pointer: a press on the outer half of the left ruler at the second staff's
// top marker, a drag down and the release lay the line out with the new spacing as one step.
TEST_F(ScoreViewRulerEdit, DraggingTheMarkerWithThePointerMovesTheStaff) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    ASSERT_FALSE(Markers(true).empty());
    CScoreRuler& ruler = m_view->GetRuler(true);
    const int top = Line().GetStaffTop(&Entry(1));
    const int distance = Entry(0).GetSpaceBelow() + Entry(1).GetSpaceAbove();
    const QPoint from(CScoreRuler::kBand / 4, ruler.PixelFor(top) + CScoreRuler::kBand);
    const QPoint to = from + QPoint(0, 30);
    ASSERT_LT(to.y(), m_view->height());
    const int position = ruler.PositionFor(to.y() - CScoreRuler::kBand);
    const size_t steps = UndoNames().size();
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    EXPECT_EQ(ruler.GetDraggedId(), Editor_::kMarkerStaffTop + 1);
    QMouseEvent move(QEvent::MouseMove, to, m_view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_view, &move);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);
    Editor().EnsureSynced();
    const int shared = (distance + position - top) / 2;
    EXPECT_EQ(Entry(0).GetSpaceBelow(), shared);
    EXPECT_EQ(Entry(1).GetSpaceAbove(), shared);
    EXPECT_EQ(UndoNames().size(), steps + 1);
    EXPECT_EQ(ruler.GetDraggedId(), 0);
}

// The staff-size marker sets the line distance from the staff's new height, never below 2; the
// marker below the last staff sets its space below, never below 0.
TEST_F(ScoreViewRulerEdit, TheStaffSizeAndSpaceBelowMarkersKeepTheirLimits) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    const int steps = Entry(0).GetTopPitch() - Entry(0).GetBottomPitch();
    ASSERT_GT(steps, 0);
    const int space = Entry(0).GetStaffSpace();
    const int top = Line().GetStaffTop(&Entry(0));
    struct TCase {
        int position;
        int lineDistance;
    };
    for (const TCase& c : {TCase{top + (space + 10) * steps / 2, space + 10}, TCase{top + 1, 2}, TCase{top - 500, 2}}) {
        SCOPED_TRACE(c.position - top);
        Drag(Editor_::kMarkerStaffBottom, c.position);
        EXPECT_EQ(Entry(0).GetStaffSpace(), c.lineDistance);
    }
    const int bottom = Line().GetStaffTop(&Entry(1)) + Entry(1).GetHeight();
    for (const auto& [position, below] : std::vector<std::pair<int, int>>{{bottom + 300, 300}, {bottom - 50, 0}}) {
        Drag(Editor_::kMarkerSpaceBelow + 1, position);
        EXPECT_EQ(Entry(1).GetSpaceBelow(), below);
    }
    // A code without an edit opens no step.
    const size_t stepsBefore = UndoNames().size();
    EXPECT_FALSE(Editor().ChangePositionFromRuler(4000, 10));
    EXPECT_EQ(UndoNames().size(), stepsBefore);
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
}

// The part-name marker shows on the lines that carry the names: with "Part names" 1 or 3 on the
// part's first line only. Its drag places the names of every column of the line.
TEST_F(ScoreViewRulerEdit, ThePartNameMarkerFollowsThePartNamesSetting) {
    ASSERT_TRUE(Open("", 3));
    Editor().EnsureSynced();
    ASSERT_TRUE(Line().IsFirstOfPart());
    auto hasNames = [&] {
        for (const auto& [id, position] : Markers(false))
            if (id == Editor_::kMarkerPartNames) return true;
        return false;
    };
    ASSERT_TRUE(Editor().NextLine());
    ASSERT_FALSE(Line().IsFirstOfPart());
    for (const auto& [names, shown] : std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}, {3, false}, {4, true}}) {
        SCOPED_TRACE(names);
        Document().SetPrefInt(8240, names);
        EXPECT_EQ(hasNames(), shown);
    }
    const int left = Editor().GetCurrentPage()->GetFormat().leftMargin;
    const size_t steps = UndoNames().size();
    Drag(Editor_::kMarkerPartNames, left + 900);
    EXPECT_EQ(Line().GetPartNameOffset(), 900);
    EXPECT_EQ(UndoNames().size(), steps + 1);
    ASSERT_TRUE(Document().GetHistory().Undo());
    Editor().EnsureSynced();
    EXPECT_NE(Line().GetPartNameOffset(), 900);
}

// A line's left end with "Minimize reformating" gives every column its share of the narrower line
// as its width; without it the columns keep their widths. One step either way.
TEST_F(ScoreViewRulerEdit, ALinesLeftEndKeepsTheColumnSharesWhenAsked) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    const CSystem* first = Line().GetFirstColumnSystem();
    ASSERT_NE(first, nullptr);
    const int left = Editor().GetCurrentPage()->GetFormat().leftMargin;
    const int indent = Line().GetLeftIndent();
    const int32_t before = first->GetNominalWidth();
    const int32_t laidOut = first->GetLaidOutWidth();
    const int32_t lineWidth = Line().GetWidth();
    for (bool minimize : {true, false}) {
        SCOPED_TRACE(minimize);
        Document().SetPrefBool(8251, minimize);
        const size_t steps = UndoNames().size();
        Drag(Editor_::kMarkerLineLeft, left + indent + 3000);
        EXPECT_EQ(Line().GetLeftIndent(), indent + 3000);
        EXPECT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        // With it the first column keeps its share of the narrower line; without it its own width.
        const double share = double(laidOut) * (lineWidth - 3000) / lineWidth;
        if (minimize) EXPECT_NEAR(double(Line().GetFirstColumnSystem()->GetNominalWidth()), share, laidOut * 0.01);
        else EXPECT_EQ(Line().GetFirstColumnSystem()->GetNominalWidth(), before);
        ASSERT_TRUE(Document().GetHistory().Undo());
        Editor().EnsureSynced();
        EXPECT_EQ(Line().GetFirstColumnSystem()->GetNominalWidth(), before);
    }
}

// In the print preview of recognised pages the four margin markers show the current page's margins;
// dragging one moves that margin of the current page only, as one step.
TEST_F(ScoreViewRulerEdit, MarginMarkersMoveTheCurrentPagesMargins) {
    ASSERT_TRUE(Open());
    Editor().EnsureSynced();
    CPart& part = *Editor().GetCurrentPart();
    CPageTemplates templates = part.GetPageTemplates();
    CPageFormat own = templates.GetFormatForPage(0);
    templates.layoutMode = 5;
    templates.pageFormats.assign(1, own);
    part.SetPageTemplates(templates);
    part.UpdateLayout();
    Editor().EnsureSynced();
    // Not in the normal view.
    for (const auto& [id, position] : Markers(true)) EXPECT_NE(id, Editor_::kMarkerTopMargin);

    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, nullptr);
    ASSERT_TRUE(Editor().IsViewFlagSet());
    const CPageFormat format = Editor().GetCurrentPage()->GetFormat();
    EXPECT_EQ(Markers(true), (std::vector<std::pair<int, int>>{{Editor_::kMarkerTopMargin, format.topMargin},
                                                               {Editor_::kMarkerBottomMargin, format.height - format.bottomMargin}}));
    EXPECT_EQ(Markers(false), (std::vector<std::pair<int, int>>{{Editor_::kMarkerLeftMargin, format.leftMargin},
                                                                {Editor_::kMarkerRightMargin, format.width - format.rightMargin}}));
    struct TCase {
        int id;
        int position;
        int32_t CPageFormat::*margin;
    };
    const TCase cases[] = {
        {Editor_::kMarkerTopMargin, format.topMargin + 500, &CPageFormat::topMargin},
        {Editor_::kMarkerBottomMargin, format.height - format.bottomMargin - 400, &CPageFormat::bottomMargin},
        {Editor_::kMarkerLeftMargin, format.leftMargin + 300, &CPageFormat::leftMargin},
        {Editor_::kMarkerRightMargin, format.width - format.rightMargin - 200, &CPageFormat::rightMargin},
    };
    const int moved[] = {500, 400, 300, 200};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        const size_t steps = UndoNames().size();
        Drag(cases[i].id, cases[i].position);
        EXPECT_EQ(Editor().GetCurrentPage()->GetFormat().*cases[i].margin, format.*cases[i].margin + moved[i]);
        EXPECT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        ASSERT_TRUE(Document().GetHistory().Undo());
        Editor().EnsureSynced();
        EXPECT_EQ(Editor().GetCurrentPage()->GetFormat().*cases[i].margin, format.*cases[i].margin);
    }
}

}  // namespace
