#include "tests/app/view/ScoreViewFixture.h"

#include <QAbstractEventDispatcher>
#include <QImage>

#include <algorithm>

#include <cmath>

#include "app/palettes/PaletteManager.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "midi/model/Midi.h"
#include "platform/gdi/RecordingDC.h"

namespace {

using qvtest::ScoreViewTest;

// The pages whose frames the painter drew: a frame is a rectangle of a page's own rectangle.
int CountPagesDrawn(const CRecordingDC& dc, const CScorePainter& painter) {
    int count = 0;
    for (size_t i = 0; i < painter.GetPages().size(); ++i) {
        const TRect r = painter.GetPageRect(static_cast<int>(i));
        for (const TDcCall& call : dc.CallsNamed("Rectangle")) {
            if (call.args == std::vector<int64_t>{r.left, r.top, r.right, r.bottom}) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// A view whose document has no score makes no editor, paints nothing and answers empty sizes;
// the first update after the score exists makes the editor.
TEST_F(ScoreViewTest, WithoutAScoreTheViewHasNoEditor) {
    ASSERT_TRUE(Start());
    const std::string path = (m_dir / "later.enf").string();
    qvtest::WriteSampleScore(path);
    CQuavertine4Doc document;
    CQuavertine4View view;
    view.resize(300, 200);
    view.AttachDocument(&document);
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetEditor(), nullptr);
    EXPECT_EQ(view.GetDocSize(), (TSize{0, 0}));
    EXPECT_EQ(view.GetPageOrigin(true), (TPoint{0, 0}));
    const QImage shown = view.RenderClient();
    EXPECT_NE(shown.pixel(50, 50), qRgb(204, 204, 204));

    ASSERT_TRUE(document.OnOpenDocument(path));
    view.OnUpdate(nullptr, 0, nullptr);
    ASSERT_NE(view.GetEditor(), nullptr);
    EXPECT_GT(view.GetDocSize().cx, 0);
}

// The first update of a view that never had a zoom picks the 100 % preset; a general update sets
// the scroll sizes to the pages' extent plus a quarter of the client and the status texts.
TEST_F(ScoreViewTest, AGeneralUpdateSetsScrollSizesAndStatusTexts) {
    ASSERT_TRUE(Open({}, 4));
    EXPECT_NEAR(m_view->GetZoom(), 100 / CScrollZoomView::GetScreenZoomFactor(), 1e-9);
    m_view->OnUpdate(nullptr, 0, nullptr);
    int width = 0;
    int height = 0;
    Editor().GetDocumentExtent(width, height);
    const TRect client = m_view->GetClientRect();
    EXPECT_EQ(m_view->GetDocumentSize(), (TSize{width + client.Width() / 4, height + client.Height() / 4}));
    const int line = static_cast<int>(m_view->GetZoom() * 36);
    EXPECT_EQ(m_view->GetLineSize(), (TSize{line, line}));
    ASSERT_GE(Editor().GetPageCount(), 2);
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPanePart), " Part 1 / 1");
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPanePage),
              " Page 1 / " + std::to_string(Editor().GetPageCount()));
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPaneZoom), "100%");
    Editor().NextPage();
    m_view->OnUpdate(nullptr, 0, nullptr);
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPanePage),
              " Page 2 / " + std::to_string(Editor().GetPageCount()));
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoomFirst + 10);
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPaneZoom), "200%");
}

// The cursor text measures from the page's corner in inches or centimetres; other units show nothing.
TEST_F(ScoreViewTest, TheCursorTextFollowsThePageUnits) {
    ASSERT_TRUE(Open());
    const TPoint origin = Editor().GetCurrentPageOrigin(false);
    struct TCase {
        int units;
        const char* text;
    };
    const TCase cases[] = {{0, " 1.00,2.00 inches"}, {1, " 2.5,5.1 cm"}, {2, ""}, {-1, ""}};
    for (const TCase& c : cases) {
        GetProgramPropertiesOwner().SetPrefInt(48, c.units);
        m_view->SetStatusCursorText(origin.x + 9144, origin.y + 2 * 9144);
        EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPaneCursor), c.text) << c.units;
    }
    // Left of and above the page the distances count as well.
    GetProgramPropertiesOwner().SetPrefInt(48, 0);
    m_view->SetStatusCursorText(origin.x - 9144, origin.y - 4572);
    EXPECT_EQ(m_view->GetStatusText(CQuavertine4View::kPaneCursor), " 1.00,0.50 inches");
}

// Around the pages the view is grey; a busy document shows only the grey and "Please Wait...",
// polls with timer 6 and stops polling once it may paint.
TEST_F(ScoreViewTest, TheSurroundIsGreyAndABusyDocumentWaits) {
    ASSERT_TRUE(Open());
    QImage shown = m_view->RenderClient();
    const int corner = CQuavertine4View::kRulerSize + 3;
    EXPECT_EQ(shown.pixel(corner, corner), qRgb(204, 204, 204));
    EXPECT_FALSE(m_view->HasTimer(CQuavertine4View::kTimerBusy));

    Document().SetBusy(true);
    shown = m_view->RenderClient();
    EXPECT_TRUE(m_view->HasTimer(CQuavertine4View::kTimerBusy));
    // It polls every 500 ms (the view's other timers: 1 s until ready, 60 s for autosave).
    std::vector<int> periods;
    for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(m_view))
        periods.push_back(timer.interval);
    EXPECT_NE(std::find(periods.begin(), periods.end(), 500), periods.end());
    int dark = 0;
    for (int y = corner; y < corner + 16; ++y)
        for (int x = corner; x < corner + 80; ++x) dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 20);
    // No page: the middle of the view is grey as well.
    EXPECT_EQ(shown.pixel(300, 300), qRgb(204, 204, 204));
    m_view->OnTimer(CQuavertine4View::kTimerBusy);
    EXPECT_TRUE(m_view->HasTimer(CQuavertine4View::kTimerBusy));
    Document().SetBusy(false);
    m_view->OnTimer(CQuavertine4View::kTimerBusy);
    EXPECT_FALSE(m_view->HasTimer(CQuavertine4View::kTimerBusy));
}

// Only the pages that meet the clip rectangle are drawn.
TEST_F(ScoreViewTest, OnlyVisiblePagesAreDrawn) {
    ASSERT_TRUE(Open({}, 6));
    const int pages = Editor().GetPageCount();
    ASSERT_GE(pages, 3);
    CScorePainter& painter = Editor().GetPainter();
    struct TCase {
        TRect clip;
        int drawn;
    };
    const TRect first = painter.GetPageRect(0);
    const TRect second = painter.GetPageRect(1);
    const TCase cases[] = {
        {{first.left + 5, first.top + 5, first.left + 50, first.top + 50}, 1},
        {{first.left, first.top, second.left + 5, second.top + 5}, 2},
        {{-1000, -1000, -10, -10}, 0},
        {{0, 0, 1 << 30, 1 << 30}, pages},
    };
    for (const TCase& c : cases) {
        CRecordingDC dc;
        Editor().DrawScore(&dc, c.clip);
        EXPECT_EQ(CountPagesDrawn(dc, painter), c.drawn);
    }
}

// The pages are registered with the painter once per layout generation: a second draw does not.
TEST_F(ScoreViewTest, PagesAreRegisteredOncePerLayoutGeneration) {
    ASSERT_TRUE(Open());
    CRecordingDC dc;
    Editor().DrawScore(&dc, {0, 0, 2000, 2000});
    const int registered = Editor().GetRegistrationCount();
    Editor().DrawScore(&dc, {0, 0, 2000, 2000});
    EXPECT_EQ(Editor().GetRegistrationCount(), registered);
    Document().GetScore()->UpdatePartLayout(nullptr);
    EXPECT_TRUE(Editor().IsStale());
    Editor().DrawScore(&dc, {0, 0, 2000, 2000});
    Editor().DrawScore(&dc, {0, 0, 2000, 2000});
    EXPECT_EQ(Editor().GetRegistrationCount(), registered + 1);
    EXPECT_EQ(Editor().GetCounterCopy(), Document().GetScore()->GetLayoutGeneration());
}

// Next Page past the end comes back at the next sync; Previous Page on the first page does
// nothing, not even mark the editor stale.
TEST_F(ScoreViewTest, PageNavigationKeepsTheIndexInRange) {
    ASSERT_TRUE(Open({}, 4));
    const int pages = Editor().GetPageCount();
    ASSERT_GE(pages, 2);
    ASSERT_TRUE(Editor().SyncWithScore());
    Editor().PrevPage();
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
    EXPECT_FALSE(Editor().IsStale());
    for (int i = 0; i < pages + 2; ++i) Editor().NextPage();
    EXPECT_EQ(Editor().GetCurrentPageIndex(), pages + 2);
    EXPECT_FALSE(Editor().IsLastPage());
    EXPECT_TRUE(Editor().IsStale());
    EXPECT_TRUE(Editor().SyncWithScore());
    EXPECT_EQ(Editor().GetCurrentPageIndex(), pages - 1);
    EXPECT_TRUE(Editor().IsLastPage());
    EXPECT_EQ(Editor().GetCurrentPage(), Editor().GetPage(pages - 1));
    Editor().PrevPage();
    EXPECT_EQ(Editor().GetCurrentPageIndex(), pages - 2);
}

// A score without laid-out pages: the index becomes −1, nothing is drawn and the queries answer
// zeros and "?".
TEST(ScoreEditor, AScoreWithoutPagesDrawsNothing) {
    CScore score;
    CScoreEditor editor(&score, nullptr, nullptr);
    EXPECT_FALSE(editor.SyncWithScore());
    EXPECT_EQ(editor.GetCurrentPageIndex(), -1);
    CRecordingDC dc;
    editor.DrawScore(&dc, {0, 0, 10000, 10000});
    EXPECT_TRUE(dc.GetCalls().empty());
    EXPECT_EQ(editor.GetCurrentPageSize(), (TSize{0, 0}));
    EXPECT_EQ(editor.GetCurrentPageName(), "?");
    EXPECT_EQ(editor.GetCurrentPageOrigin(true), (TPoint{0, 0}));
    int width = -1;
    int height = -1;
    editor.GetDocumentExtent(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// Which staves draw at full strength, by the first rule that applies.
TEST_F(ScoreViewTest, TheActiveStaffRules) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Editor().SyncWithScore());
    const CLayoutLine* line = Editor().GetCurrentLine();
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->GetStaffCount(), 2);
    const CLayoutStaffEntry* current = Editor().GetCurrentStaffEntry();
    const CLayoutStaffEntry* other = line->GetStaffEntry(1);
    ASSERT_NE(current, other);
    const CLayoutPage* page = Editor().GetCurrentPage();
    const CLayoutStaffEntry* elsewhere = page->GetLineCount() > 1 ? page->GetLine(1)->GetStaffEntry(0) : nullptr;
    ASSERT_NE(elsewhere, nullptr);
    IPropertiesOwner& program = GetProgramPropertiesOwner();
    const uint32_t mode = g_PaletteManager.GetEditMode();

    struct TCase {
        const char* rule;
        bool graph, locked, showActive, lineMark, hand;
        bool current, other, elsewhere;
    };
    const TCase cases[] = {
        {"graph mode", true, false, true, false, true, false, false, false},
        {"staff lock", false, true, false, false, false, true, false, false},
        {"show active off", false, false, false, true, false, true, true, true},
        {"line mark", false, false, true, true, true, true, true, false},
        {"hand mode", false, false, true, false, true, true, true, true},
        {"current only", false, false, true, false, false, true, false, false},
    };
    for (const TCase& c : cases) {
        Editor().SetGraphModes(c.graph, false);
        g_PaletteManager.SetStaffLocked(c.locked);
        program.SetPrefBool(65, c.showActive);
        Editor().SetLineMark(c.lineMark);
        g_PaletteManager.SetEditMode(c.hand ? CPaletteManager::EditHand : CPaletteManager::EditInsert);
        EXPECT_EQ(Editor().IsStaffActive(current), c.current) << c.rule;
        EXPECT_EQ(Editor().IsStaffActive(other), c.other) << c.rule;
        EXPECT_EQ(Editor().IsStaffActive(elsewhere), c.elsewhere) << c.rule;
    }
    // The print preview and a picture copy draw every staff active, before any other rule.
    Editor().SetGraphModes(true, false);
    Editor().SetPictureCopy(true);
    EXPECT_TRUE(Editor().IsStaffActive(other));
    EXPECT_TRUE(Editor().IsAllStavesMode());
    Editor().SetPictureCopy(false);
    Editor().SetGraphModes(false, false);
    Editor().SetLineMark(false);
    g_PaletteManager.SetStaffLocked(false);
    g_PaletteManager.SetEditMode(mode);
}

// While the score plays, every staff draws at full strength; after stopping, only the current one.
// Starting and stopping draw the view again at once.
TEST_F(ScoreViewTest, EveryStaffIsActiveWhileTheScorePlays) {
    ASSERT_TRUE(Open(Sample("console/Sonatina.enf", "Sonatina.enf")));
    ASSERT_TRUE(Editor().SyncWithScore());
    const CLayoutLine* line = Editor().GetCurrentLine();
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->GetStaffCount(), 2);
    const CLayoutStaffEntry* current = Editor().GetCurrentStaffEntry();
    const CLayoutStaffEntry* other = line->GetStaffEntry(0) == current ? line->GetStaffEntry(1) : line->GetStaffEntry(0);
    const uint32_t mode = g_PaletteManager.GetEditMode();
    g_PaletteManager.SetEditMode(CPaletteManager::EditInsert);
    ASSERT_FALSE(Editor().IsStaffActive(other));
    CMidi* midi = Document().GetMidi();
    ASSERT_NE(midi, nullptr);
    qvtest::ProcessFor(100);
    const auto shown = [this]() {
        const TRect client = m_view->GetClientRect();
        return m_view->grab().toImage().copy(0, 0, client.Width(), client.Height()).convertToFormat(QImage::Format_RGB32);
    };
    const QImage stopped = shown();
    Document().OnPlayPause();
    ASSERT_TRUE(midi->IsPlaying());
    EXPECT_TRUE(Editor().IsStaffActive(other));
    EXPECT_TRUE(Editor().IsStaffActive(current));
    EXPECT_NE(shown(), stopped);
    Document().OnPlayPause();
    EXPECT_FALSE(Editor().IsStaffActive(other));
    EXPECT_TRUE(Editor().IsStaffActive(current));
    EXPECT_EQ(shown(), stopped);
    g_PaletteManager.SetEditMode(mode);
}

// A point outside every measure maps to itself with no page image.
TEST_F(ScoreViewTest, APointOutsideEveryMeasureHasNoImage) {
    ASSERT_TRUE(Open());
    const TViewPoint outside = TViewPoint::FromPixels(-500, -500, m_view->GetZoom());
    int index = 7;
    const TViewPoint mapped = Editor().MapPointToImage(outside, index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(mapped.px, outside.px);
    EXPECT_EQ(mapped.py, outside.py);
}

}  // namespace
