#include "tests/app/view/ScoreViewFixture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <string>
#include <vector>

#include "app/palettes/PaletteDialogs.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/CheckedMessageBox.h"
#include "app/palettes/QVToolBox.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/StringTable.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/StemChunk.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/spanners/All8Chunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

using PM = CPaletteManager;
using qvtest::ScoreViewTest;

const std::string kReferences = std::string(qvtest::kSourceDir) + "/tests/app/references/";
const std::string kRendered = std::string(qvtest::kBinaryDir) + "/rendered";

QImage GrabArea(CQuavertine4View& view) {
    const TRect client = view.GetClientRect();
    return view.grab().toImage().copy(0, 0, client.Width(), client.Height()).convertToFormat(QImage::Format_RGB32);
}

class ScoreViewInput : public ScoreViewTest {
protected:
    void SetUp() override {
        ScoreViewTest::SetUp();
        g_PaletteManager.Reset();
    }
    void TearDown() override {
        g_PaletteManager.Reset();
        ScoreViewTest::TearDown();
    }
    // The client point of a document pixel.
    QPoint Client(int px, int py) const {
        const TPoint scroll = m_view->GetScrollPosition();
        return {px + m_view->GetLeftRulerWidth() - scroll.x, py + m_view->GetTopRulerHeight() - scroll.y};
    }
    // The staff's note of the given order on the line (the first unless told), as its head's
    // rectangle in client pixels.
    struct TNoteAt {
        CNoteChunk* note = nullptr;
        QRect head;
    };
    TNoteAt NoteOnFirstStaff(int order, int staff = 0, int lineIndex = 0) {
        TNoteAt found;
        CScoreEditor& editor = Editor();
        // Drawn once: the staff entries take their places from the painter.
        m_view->RenderClient();
        const CLayoutLine* line = editor.GetPage(0)->GetLine(lineIndex);
        CLayoutStaffEntry* entry = line->GetStaffEntry(staff);
        std::vector<std::pair<int32_t, TChunkHitRect*>> heads;
        for (int32_t index : entry->GetChunkRecords()) {
            TChunkHitRect* rect = entry->GetChunkHitRect(index);
            if (rect != nullptr && dynamic_cast<CNoteChunk*>(rect->chunk) != nullptr) heads.emplace_back(rect->left, rect);
        }
        std::sort(heads.begin(), heads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (order >= static_cast<int>(heads.size())) return found;
        const TChunkHitRect* rect = heads[size_t(order)].second;
        CScorePainter& painter = editor.GetPainter();
        painter.SetCurrentStaff(entry);
        const QPoint a = Client(painter.Scale(entry->GetXOrigin() + rect->left), painter.PitchToY(rect->bottom));
        const QPoint b = Client(painter.Scale(entry->GetXOrigin() + rect->right), painter.PitchToY(rect->top));
        found.note = static_cast<CNoteChunk*>(rect->chunk);
        found.head = QRect(a, b).normalized();
        return found;
    }
    // The head of the staff step (0 the bottom line) that comes that many heads of its step after
    // the first on the line's upper staff, left to right (an accidental counts as its head).
    TNoteAt HeadOfStep(int line, int step, int occurrence) {
        int seen = 0;
        for (int order = 0;; ++order) {
            const TNoteAt at = NoteOnFirstStaff(order, 0, line);
            if (at.note == nullptr) return at;
            if ((at.note->GetPitch() & 0xFFFF) == 0x8000 + step && seen++ == occurrence) return at;
        }
    }
    // The rectangle in client pixels of the chunk's first hit record on the line's upper staff.
    QRect ChunkOnFirstStaff(const CChunk* chunk, int lineIndex) {
        CScoreEditor& editor = Editor();
        m_view->RenderClient();
        CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(lineIndex)->GetStaffEntry(0);
        for (int32_t index : entry->GetChunkRecords()) {
            const TChunkHitRect* rect = entry->GetChunkHitRect(index);
            if (rect == nullptr || rect->chunk != chunk) continue;
            CScorePainter& painter = editor.GetPainter();
            painter.SetCurrentStaff(entry);
            const QPoint a = Client(painter.Scale(entry->GetXOrigin() + rect->left), painter.PitchToY(rect->bottom));
            const QPoint b = Client(painter.Scale(entry->GetXOrigin() + rect->right), painter.PitchToY(rect->top));
            return QRect(a, b).normalized();
        }
        return {};
    }
    // One staff step in client pixels at the note's staff.
    int StepHeight() {
        CScorePainter& painter = Editor().GetPainter();
        painter.SetCurrentStaff(Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0));
        return painter.StepToY(0x8003) - painter.StepToY(0x8004);
    }
    void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {},
              Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(m_view, button, modifiers, from);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, button, modifiers);
            QApplication::sendEvent(m_view, &move);
        }
        QTest::mouseRelease(m_view, button, modifiers, to);
        qvtest::ProcessFor(20);
    }
    // In Insert mode with this tool, a band dragged over the heads of two notes, from the bottom
    // upward or from the top downward.
    bool DrawBand(int tool, const TNoteAt& from, const TNoteAt& to, bool upward) {
        g_PaletteManager.SetEditMode(PM::EditInsert);
        if (!g_PaletteManager.SelectTool(tool)) return false;
        const QRect around = from.head.united(to.head).adjusted(-6, -6, 6, 6);
        if (upward) {
            Drag(around.bottomLeft(), around.topRight());
        } else {
            Drag(around.topLeft(), around.bottomRight());
        }
        return true;
    }
    CQVToolBoxBtn* BarButton(int id) {
        for (QWidget* widget : m_app->GetMainWnd()->findChildren<QWidget*>()) {
            auto* button = dynamic_cast<CQVToolBoxBtn*>(widget);
            if (button != nullptr && button->GetID() == id) return button;
        }
        return nullptr;
    }
    std::vector<std::string> UndoNames() {
        std::vector<std::string> names;
        Document().GetHistory().FillUndoRedoList(names, kCommandEditUndo);
        return names;
    }
};

// The sequence a user follows: select a note with a band, move it two steps up with Shift held,
// undo, redo and save.
TEST_F(ScoreViewInput, SelectNudgeUndoRedoAndSave) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open());
    m_view->window()->show();
    m_view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view->window()));
    m_view->setFocus();

    CQVToolBoxBtn* select = BarButton(CQuavertine4View::kCmdSelectMode);
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(select->width() / 2, select->height() / 2));
    qvtest::ProcessFor(20);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditSelect));

    // The quarter note after the chord: a band around its head.
    const TNoteAt target = NoteOnFirstStaff(3);
    ASSERT_NE(target.note, nullptr);
    const int pitch = target.note->GetPitch();

    const QRect around = target.head.adjusted(-5, -5, 5, 5);
    QTest::mousePress(m_view, Qt::LeftButton, {}, around.topLeft());
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = around.topLeft() + (around.bottomRight() - around.topLeft()) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(m_view, &move);
    }
    // While dragging, the candidate holds the note's chord, drawn highlighted.
    ASSERT_NE(Editor().GetCandidate(), nullptr);
    EXPECT_TRUE(std::any_of(Editor().GetCandidate()->GetTargets().begin(), Editor().GetCandidate()->GetTargets().end(),
                            [&](const CChunk* chunk) { return chunk == target.note->GetStem(); }));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, around.bottomRight());
    qvtest::ProcessFor(20);
    EXPECT_EQ(Editor().GetSelection().GetState(), 1);
    EXPECT_TRUE(target.note->IsPreselected());
    EXPECT_TRUE(qvtest::MatchesReference(GrabArea(*m_view), kReferences + "view-selected.png", kRendered));

    // Shift held: the temporary Nudge mode; the head dragged two steps up.
    QTest::keyPress(m_view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditNudge | PM::EditShiftNudge));
    const QPoint head = target.head.center();
    Drag(head, head - QPoint(0, 2 * StepHeight()), Qt::ShiftModifier);
    QTest::keyRelease(m_view, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditSelect));
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditNudge));
    EXPECT_EQ(target.note->GetPitch(), pitch + 2);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Edit object's shape and position");
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    EXPECT_TRUE(qvtest::MatchesReference(GrabArea(*m_view), kReferences + "view-nudged.png", kRendered));

    // With the selection cleared, Undo gives the opened score's picture back; Redo the nudged one.
    Editor().ClearSelection(true);
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    qvtest::ProcessFor(20);
    EXPECT_EQ(target.note->GetPitch(), pitch);
    EXPECT_TRUE(qvtest::MatchesReference(GrabArea(*m_view), kReferences + "view-100.png", kRendered));
    QTest::keyClick(m_view, Qt::Key_Y, Qt::ControlModifier);
    qvtest::ProcessFor(20);
    EXPECT_EQ(target.note->GetPitch(), pitch + 2);
    EXPECT_TRUE(qvtest::MatchesReference(GrabArea(*m_view), kReferences + "view-nudged-plain.png", kRendered));

    // Ctrl+S writes the file; a copy of it opens with the nudged note.
    QTest::keyClick(m_view, Qt::Key_S, Qt::ControlModifier);
    qvtest::ProcessFor(20);
    EXPECT_FALSE(Document().IsModified());
    const std::filesystem::path copy = m_dir / "copy.enf";
    std::filesystem::copy_file(Document().GetPathName(), copy);
    ASSERT_TRUE(Open(copy.string()));
    const TNoteAt reopened = NoteOnFirstStaff(3);
    ASSERT_NE(reopened.note, nullptr);
    EXPECT_EQ(reopened.note->GetPitch(), pitch + 2);
}

// Select, Zoom and Nudge go back to the mode before them (Insert when it was the same); Escape
// gives Properties without a tool.
TEST_F(ScoreViewInput, ToggledModesReturnAndEscapeGivesProperties) {
    ASSERT_TRUE(Open());
    struct TCase {
        int command;
        uint32_t bit;
    };
    for (const TCase& c : {TCase{CQuavertine4View::kCmdSelectMode, PM::EditSelect},
                           TCase{CQuavertine4View::kCmdZoomMode, PM::EditZoom},
                           TCase{CQuavertine4View::kCmdNudgeMode, PM::EditNudge}}) {
        SCOPED_TRACE(c.command);
        g_PaletteManager.SetEditMode(PM::EditDeleteByGroup | PM::EditAutoSpacing);
        m_view->OnCmdMsg(c.command, nullptr);
        EXPECT_EQ(g_PaletteManager.GetEditMode(), c.bit | PM::EditAutoSpacing);
        m_view->OnCmdMsg(c.command, nullptr);
        EXPECT_EQ(g_PaletteManager.GetEditMode(), PM::EditDeleteByGroup | PM::EditAutoSpacing);
        // Saved while the mode itself was on: back to Insert.
        g_PaletteManager.SetEditMode(c.bit);
        g_PaletteManager.SetSavedModeBits(c.bit);
        m_view->OnCmdMsg(c.command, nullptr);
        EXPECT_EQ(g_PaletteManager.GetEditMode(), PM::EditInsert);
    }
    g_PaletteManager.SelectTool(16403);
    m_view->OnCmdMsg(CQuavertine4View::kCmdZoomMode, nullptr);
    EXPECT_EQ(g_PaletteManager.GetCurrentCursor().shape(), Qt::BitmapCursor);
    QTest::keyClick(m_view, Qt::Key_Escape);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditProperties));
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), 0);
}

// Keys: Shift holds Nudge and Shift+3 posts "Rest 1/4" inside it; "D" twice selects the dot and
// then swaps Insert and Delete by Group; Page Down and Page Up page.
TEST_F(ScoreViewInput, KeysHoldNudgeSelectToolsAndPage) {
    ASSERT_TRUE(Open("", 3));
    m_view->window()->show();
    m_view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view->window()));
    m_view->setFocus();
    m_view->OnCmdMsg(16404, nullptr);
    QTest::keyPress(m_view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditNudge | PM::EditShiftNudge));
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), 0);
    // Sent alone: Qt Test would release Shift around the key.
    QKeyEvent hash(QEvent::KeyPress, Qt::Key_NumberSign, Qt::ShiftModifier, QStringLiteral("#"));
    QApplication::sendEvent(m_view, &hash);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditNudge | PM::EditShiftNudge));
    QTest::keyRelease(m_view, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditNudge | PM::EditShiftNudge));
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), 16425);

    QTest::keyClick(m_view, Qt::Key_D);
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), PM::kToolDot);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));
    QTest::keyClick(m_view, Qt::Key_D);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditDeleteByGroup));
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditInsert));
    QTest::keyClick(m_view, Qt::Key_D);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));

    ASSERT_GT(Editor().GetPageCount(), 1);
    QTest::keyClick(m_view, Qt::Key_PageDown);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 1);
    QTest::keyClick(m_view, Qt::Key_PageUp);
    EXPECT_EQ(Editor().GetCurrentPageIndex(), 0);
    // Next Page is offered up to the last page.
    CCmdUI next(CQuavertine4View::kCmdNextPage);
    for (int i = 1; i < Editor().GetPageCount(); ++i) m_view->OnCmdMsg(CQuavertine4View::kCmdNextPage, nullptr);
    Editor().EnsureSynced();
    m_view->OnCmdMsg(CQuavertine4View::kCmdNextPage, &next);
    EXPECT_FALSE(next.IsEnabled());
}

// Bands: a right band takes whole measures, a zoom band zooms in and a right click in Zoom mode
// zooms out by the square root of two; presses off every staff do nothing and a drag released
// outside the window leaves no undo level open.
TEST_F(ScoreViewInput, BandsTakeMeasuresAndZoom) {
    ASSERT_TRUE(Open());
    m_view->setFocus();
    const TNoteAt note = NoteOnFirstStaff(3);
    ASSERT_NE(note.note, nullptr);
    const QRect around = note.head.adjusted(-20, -10, 20, 10);

    m_view->OnCmdMsg(CQuavertine4View::kCmdSelectMode, nullptr);
    Drag(around.topLeft(), around.bottomRight(), {}, Qt::RightButton);
    EXPECT_EQ(Editor().GetSelection().GetState(), 2);
    EXPECT_FALSE(Editor().GetSelection().GetMeasures().empty());
    EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragNone);

    // Above the title, away from every staff: nothing starts.
    Drag(QPoint(300, 40), QPoint(340, 60));
    EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragNone);

    m_view->OnCmdMsg(CQuavertine4View::kCmdSelectMode, nullptr);
    m_view->OnCmdMsg(CQuavertine4View::kCmdZoomMode, nullptr);
    const double zoom = m_view->GetZoom();
    Drag(around.topLeft(), around.topLeft() + QPoint(120, 80));
    EXPECT_GT(m_view->GetZoom(), zoom * 1.5);
    const double zoomed = m_view->GetZoom();
    const TNoteAt again = NoteOnFirstStaff(3);
    QTest::mouseClick(m_view, Qt::RightButton, {}, again.head.center());
    EXPECT_NEAR(m_view->GetZoom(), zoomed / std::sqrt(2.0), zoomed * 0.01);

    // A nudge released outside the window ends its step.
    m_view->OnCmdMsg(CQuavertine4View::kCmdZoom100, nullptr);
    m_view->OnCmdMsg(CQuavertine4View::kCmdNudgeMode, nullptr);
    const TNoteAt head = NoteOnFirstStaff(3);
    Drag(head.head.center(), QPoint(-50, -50));
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragNone);
}

// A right click in Insert mode without a tool opens the "Layout Properties" menu; with a tool the
// editor takes it.
TEST_F(ScoreViewInput, ARightClickWithoutAToolOpensTheLayoutMenu) {
    ASSERT_TRUE(Open());
    const TNoteAt note = NoteOnFirstStaff(3);
    g_PaletteManager.SetEditMode(PM::EditInsert);
    QTest::mouseClick(m_view, Qt::RightButton, {}, note.head.center());
    ASSERT_NE(m_view->GetLayoutMenu(), nullptr);
    EXPECT_EQ(m_view->GetLayoutMenu()->title().toStdString(), "Layout Properties");
    m_view->GetLayoutMenu()->close();
    QMenu* first = m_view->GetLayoutMenu();
    g_PaletteManager.SelectTool(16403);
    QTest::mouseClick(m_view, Qt::RightButton, {}, note.head.center());
    EXPECT_EQ(m_view->GetLayoutMenu(), first);
}

// In the velocity graph a left drag across a chord sets its notes' velocity as one "Change velocity"
// step; the tempo graph takes presses on a line's first staff only; Hand and Zoom modes keep both
// graphs from the pointer.
TEST_F(ScoreViewInput, GraphDragsEditOnTheirStaffAsOneStep) {
    ASSERT_TRUE(Open());
    const TNoteAt note = NoteOnFirstStaff(3);
    ASSERT_NE(note.note, nullptr);
    CVerticalEventChunk* event = note.note->GetStem()->GetVerticalEvent();
    ASSERT_NE(event, nullptr);
    const int32_t velocity = event->GetAverageVelocity();
    const size_t steps = UndoNames().size();

    Editor().SetGraphModes(true, false);
    // High over the staff: a loud line.
    const QPoint from = note.head.center() - QPoint(30, 3 * StepHeight());
    Drag(from, from + QPoint(60, 0));
    EXPECT_NE(event->GetAverageVelocity(), velocity);
    ASSERT_EQ(UndoNames().size(), steps + 1);
    EXPECT_EQ(UndoNames().front(), "Change velocity");
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_EQ(event->GetAverageVelocity(), velocity);

    // Which press starts which drag, held until the release.
    const TNoteAt bass = NoteOnFirstStaff(0, 1);
    ASSERT_NE(bass.note, nullptr);
    const QPoint second = bass.head.center();
    struct TCase {
        const char* name;
        bool velocity;
        bool tempo;
        uint32_t mode;
        QPoint at;
        int drag;
    };
    const TCase cases[] = {
        {"velocity", true, false, PM::EditSelect, note.head.center(), CScoreEditor::DragVelocity},
        {"velocity, hand", true, false, PM::EditHand, note.head.center(), CScoreEditor::DragNone},
        {"tempo, first staff", false, true, PM::EditSelect, note.head.center(), CScoreEditor::DragTempo},
        {"tempo, second staff", false, true, PM::EditInsert, second, CScoreEditor::DragNone},
        // Zoom mode zooms instead.
        {"tempo, zoom", false, true, PM::EditZoom, note.head.center(), CScoreEditor::DragZoomBand},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Editor().SetGraphModes(c.velocity, c.tempo);
        g_PaletteManager.SetEditMode(c.mode);
        QTest::mousePress(m_view, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(Editor().GetDragMode(), c.drag);
        QMouseEvent move(QEvent::MouseMove, c.at + QPoint(40, 10), m_view->mapToGlobal(c.at + QPoint(40, 10)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(m_view, &move);
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, c.at + QPoint(40, 10));
        EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragNone);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    }
}

// A spanner tool's band in Insert mode: a Legato band takes the symbols of every staff under it, a
// Ritenuto band only those of the staff it started on; the release leaves no selection behind.
TEST_F(ScoreViewInput, SpannerBandsTakeTheirToolsSymbols) {
    for (const auto& [tool, bothStaves] : std::vector<std::pair<int, bool>>{{16436, true}, {16526, false}}) {
        SCOPED_TRACE(tool);
        // The score as it was: the band before inserted its spanner.
        ASSERT_TRUE(Open());
        const TNoteAt note = NoteOnFirstStaff(3);
        ASSERT_NE(note.note, nullptr);
        const TNoteAt bass = NoteOnFirstStaff(0, 1);
        ASSERT_NE(bass.note, nullptr);
        const CLayoutLine* line = Editor().GetPage(0)->GetLine(0);
        // From above the treble note down past the bass note, around both.
        const QRect around = note.head.united(bass.head).adjusted(-20, -8, 20, 8);
        const QPoint start = around.topLeft();
        const QPoint end = around.bottomRight();
        g_PaletteManager.Reset();
        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(tool));
        ASSERT_TRUE(g_PaletteManager.IsToolActive(tool));
        QTest::mousePress(m_view, Qt::LeftButton, {}, start);
        EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragSpannerBand);
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = start + (end - start) * i / 4;
            QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(m_view, &move);
        }
        ASSERT_NE(Editor().GetCandidate(), nullptr);
        std::set<const CLayoutStaff*> staves;
        for (const TChunkHitRect* hit : Editor().GetCandidate()->GetChunks()) staves.insert(hit->owner);
        EXPECT_EQ(staves.size(), bothStaves ? 2u : 1u);
        EXPECT_TRUE(staves.count(line->GetStaffEntry(0)) == 1);
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, end);
        EXPECT_EQ(Editor().GetDragMode(), CScoreEditor::DragNone);
        EXPECT_FALSE(Editor().HasSelection());
        EXPECT_EQ(Editor().GetRubberBand(), nullptr);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    }
}

// An ottava band in Insert mode: the line runs from the first to the last stem under the band, on
// the side the band chooses, as one undo step; it is drawn, and it survives a save and a reopen.
TEST_F(ScoreViewInput, OttavaBandsInsertOneLineOverTheSelectedStems) {
    struct TCase {
        int tool;
        bool upward;
        int32_t kind;
        const char* step;
    };
    for (const TCase& c : {TCase{16546, false, 5, "Insert ottava alto"}, TCase{16547, true, 6, "Insert ottava baso"}}) {
        SCOPED_TRACE(c.tool);
        const std::string path = (m_dir / ("ottava-" + std::to_string(c.tool) + ".enf")).string();
        qvtest::WriteSampleScore(path);
        ASSERT_TRUE(Open(path));
        g_PaletteManager.Reset();
        const TNoteAt from = NoteOnFirstStaff(3);
        const TNoteAt to = NoteOnFirstStaff(5);
        ASSERT_NE(from.note, nullptr);
        ASSERT_NE(to.note, nullptr);
        CLayoutStaffEntry* entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        CStaff* staff = entry->GetStaff();
        const auto ottavas = [](const CStaff& on) {
            std::vector<const CAll8ChunkData*> found;
            for (const auto& data : on.GetLongChunks()) {
                if (const auto* line = dynamic_cast<const CAll8ChunkData*>(data.get())) found.push_back(line);
            }
            return found;
        };
        ASSERT_TRUE(ottavas(*staff).empty());
        const size_t steps = UndoNames().size();

        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(c.tool));
        CDialog::SetModalHook({});
        const QRect around = from.head.united(to.head).adjusted(-6, -6, 6, 6);
        if (c.upward) {
            Drag(around.bottomLeft(), around.topRight());
        } else {
            Drag(around.topLeft(), around.bottomRight());
        }
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        EXPECT_FALSE(Editor().HasSelection());
        const std::vector<const CAll8ChunkData*> lines = ottavas(*staff);
        ASSERT_EQ(lines.size(), 1u);
        const CAll8ChunkData& line = *lines.front();
        EXPECT_EQ(line.GetKind(), c.kind);
        EXPECT_EQ(line.GetStartAnchor()->GetMeasure(), from.note->GetStem()->GetMeasure());
        EXPECT_EQ(line.GetEndAnchor()->GetMeasure(), to.note->GetStem()->GetMeasure());
        EXPECT_EQ(line.GetStartAnchor()->GetPosition(), from.note->GetStem()->GetVerticalEvent()->GetPosition() - 1);
        EXPECT_EQ(line.GetEndAnchor()->GetPosition(), to.note->GetStem()->GetVerticalEvent()->GetPosition() + 1);
        // Above: at least 14 steps over the bottom line's step; below: at most 6 steps under it.
        if (c.upward) {
            EXPECT_LE(line.GetBasePosition(), 0x87FFA00);
        } else {
            EXPECT_GE(line.GetBasePosition(), 0x8800E00);
        }
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), c.step);
        // Drawn: the line's segment is among the staff entry's hit records.
        m_view->RenderClient();
        bool drawn = false;
        for (int32_t index : entry->GetChunkRecords()) {
            const TChunkHitRect* rect = entry->GetChunkHitRect(index);
            drawn = drawn || (rect != nullptr && dynamic_cast<const CAll8Chunk*>(rect->chunk) != nullptr);
        }
        EXPECT_TRUE(drawn);
        const int32_t base = line.GetBasePosition();

        QTest::keyClick(m_view, Qt::Key_S, Qt::ControlModifier);
        qvtest::ProcessFor(20);
        EXPECT_FALSE(Document().IsModified());
        const std::filesystem::path copy = m_dir / ("ottava-" + std::to_string(c.tool) + "-copy.enf");
        std::filesystem::copy_file(Document().GetPathName(), copy);
        Document().GetHistory().Undo();
        EXPECT_TRUE(ottavas(*staff).empty());

        ASSERT_TRUE(Open(copy.string()));
        const std::vector<const CAll8ChunkData*> reopened =
            ottavas(*Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff());
        ASSERT_EQ(reopened.size(), 1u);
        EXPECT_EQ(reopened.front()->GetKind(), c.kind);
        EXPECT_EQ(reopened.front()->GetBasePosition(), base);
    }
}

// The tuplets of a staff, in the order the staff keeps them.
std::vector<const CTupletChunkData*> TupletsOf(const CStaff& staff) {
    std::vector<const CTupletChunkData*> found;
    for (const auto& data : staff.GetLongChunks()) {
        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data.get())) found.push_back(tuplet);
    }
    return found;
}

// A tuplet band in Insert mode over the beamed eighths of the first measure: one tuplet of the tool's
// numbers over both, on the side the band chooses, as one undo step that undo takes away again.
TEST_F(ScoreViewInput, TupletBandsInsertOneTupletOverTheSelectedGroup) {
    struct TCase {
        int tool;
        int16_t customDivision;
        int16_t customValue;
        bool upward;
        int32_t division;
        int32_t value;
        const char* label;
    };
    for (const TCase& c : {TCase{16499, 0, 0, false, 3, 2, "3"}, TCase{16498, 0, 0, true, 2, 3, "2"},
                           TCase{16503, 5, 4, true, 5, 4, "5:4"}}) {
        SCOPED_TRACE(c.tool);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        // The custom group's tool asks for its numbers when it is chosen.
        CDialog::SetModalHook([c](CDialog& dialog, int& result) {
            auto* numbers = dynamic_cast<CPalCustomRhytmicGroupDlg*>(&dialog);
            if (numbers == nullptr) return false;
            numbers->SetValue(0, c.customDivision);
            numbers->SetValue(1, c.customValue);
            result = IDOK;
            return true;
        });
        // The chord's three heads, the quarter, then the two beamed eighths.
        const TNoteAt from = NoteOnFirstStaff(4);
        const TNoteAt to = NoteOnFirstStaff(5);
        ASSERT_NE(to.note, nullptr);
        ASSERT_EQ(from.note->GetStem()->GetDurationCode(), 5);
        ASSERT_EQ(to.note->GetStem()->GetDurationCode(), 5);
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        ASSERT_TRUE(TupletsOf(*staff).empty());
        const size_t steps = UndoNames().size();

        ASSERT_TRUE(DrawBand(c.tool, from, to, c.upward));
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        const std::vector<const CTupletChunkData*> tuplets = TupletsOf(*staff);
        ASSERT_EQ(tuplets.size(), 1u);
        const CTupletChunkData& tuplet = *tuplets.front();
        EXPECT_EQ(tuplet.GetActualCount(), c.division);
        EXPECT_EQ(tuplet.GetNormalCount(), c.value);
        EXPECT_EQ(tuplet.GetText(), c.label);
        ASSERT_EQ(tuplet.GetMembers().size(), 2u);
        EXPECT_EQ(tuplet.GetMembers().front(), from.note->GetStem());
        EXPECT_EQ(tuplet.GetMembers().back(), to.note->GetStem());
        EXPECT_EQ(from.note->GetStem()->GetTuplet(0), &tuplet);
        // Above: at least 14 steps over the bottom line; below: at least 6 steps under it.
        if (c.upward) {
            EXPECT_LE(tuplet.GetBracketHeight(0), 0x87FFA00);
        } else {
            EXPECT_GE(tuplet.GetBracketHeight(0), 0x8800E00);
        }
        EXPECT_EQ(tuplet.GetBracketHeight(1), tuplet.GetBracketHeight(0));
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), "Insert tuplet");
        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_TRUE(TupletsOf(*staff).empty());
        EXPECT_TRUE(from.note->GetStem()->GetTuplets().empty());
    }
}

// A band from the first measure's eighths to the second measure's crosses a barline: no tuplet and no
// undo step.
TEST_F(ScoreViewInput, TupletBandsOverTwoMeasuresInsertNothing) {
    ASSERT_TRUE(Open());
    const TNoteAt from = NoteOnFirstStaff(5);
    const TNoteAt to = NoteOnFirstStaff(8);
    ASSERT_NE(to.note, nullptr);
    ASSERT_NE(from.note->GetStem()->GetMeasure(), to.note->GetStem()->GetMeasure());
    CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
    const size_t steps = UndoNames().size();
    g_PaletteManager.SetEditMode(PM::EditInsert);
    ASSERT_TRUE(g_PaletteManager.SelectTool(16499));
    const QRect around = from.head.united(to.head).adjusted(-6, -6, 6, 6);
    Drag(around.topLeft(), around.bottomRight());
    EXPECT_TRUE(TupletsOf(*staff).empty());
    EXPECT_EQ(UndoNames().size(), steps);
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
}

// The same duplet drawn over the beamed eighth pairs of the first two measures asks once, on the
// second; Yes puts it over every other beamed pair of eighths of the score as one more step.
TEST_F(ScoreViewInput, TheSameTupletTwiceOffersItForEverySimilarGroup) {
    ASSERT_TRUE(Open());
    CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
    // Beamed pairs of eighths on the upper staff: one each in the first two measures, two in the
    // third, one in the fifth.
    const auto pairedEighths = [staff] {
        int pairs = 0;
        for (const auto& data : staff->GetLongChunks()) {
            const auto* beam = dynamic_cast<const CBeamChunkData*>(data.get());
            if (beam != nullptr && beam->GetStems().size() == 2 && beam->GetFirstStem()->GetDurationCode() == 5) ++pairs;
        }
        return pairs;
    };
    ASSERT_EQ(pairedEighths(), 5);
    int asked = 0;
    std::string caption;
    CDialog::SetModalHook([&asked, &caption](CDialog& dialog, int& result) {
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        if (box == nullptr) return false;
        ++asked;
        caption = box->GetCaption();
        result = CCheckedMessageBox::kIdYes;
        return true;
    });
    g_PaletteManager.SetEditMode(PM::EditInsert);
    ASSERT_TRUE(g_PaletteManager.SelectTool(16498));
    const size_t steps = UndoNames().size();
    // The records of the second measure's sharp eighth come first: its accidental, then its head.
    for (const auto& [first, second] : {std::pair{4, 5}, std::pair{9, 10}}) {
        const TNoteAt from = NoteOnFirstStaff(first);
        const TNoteAt to = NoteOnFirstStaff(second);
        ASSERT_NE(to.note, nullptr);
        ASSERT_NE(from.note->GetStem(), to.note->GetStem());
        ASSERT_EQ(from.note->GetStem()->GetBeam(), to.note->GetStem()->GetBeam());
        const QRect around = from.head.united(to.head).adjusted(-6, -6, 6, 6);
        Drag(around.topLeft(), around.bottomRight());
        EXPECT_EQ(asked, first == 4 ? 0 : 1);
    }
    CDialog::SetModalHook({});
    EXPECT_EQ(caption, "Auto tuplets");
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    const std::vector<const CTupletChunkData*> tuplets = TupletsOf(*staff);
    ASSERT_EQ(tuplets.size(), 5u);
    for (const CTupletChunkData* tuplet : tuplets) {
        EXPECT_EQ(tuplet->GetText(), "2");
        EXPECT_EQ(tuplet->GetActualCount(), 2);
        EXPECT_EQ(tuplet->GetNormalCount(), 3);
        EXPECT_EQ(tuplet->GetRhythmSignature(), "E0E0");
    }
    ASSERT_EQ(UndoNames().size(), steps + 3);
    EXPECT_EQ(UndoNames()[0], "Insert tuplet");
    // Undoing the offered step leaves the two drawn ones.
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_EQ(TupletsOf(*staff).size(), 2u);
}

// The spanners of a tag on a staff, in the order the staff keeps them.
std::vector<const CLongChunkData*> SpannersOf(const CStaff& staff, uint32_t tag) {
    std::vector<const CLongChunkData*> found;
    for (const auto& data : staff.GetLongChunks()) {
        if (data->GetTag() == tag) found.push_back(data.get());
    }
    return found;
}

// The spanners of now that were not there before.
std::vector<const CLongChunkData*> Added(const std::vector<const CLongChunkData*>& now,
                                         const std::vector<const CLongChunkData*>& before) {
    std::vector<const CLongChunkData*> added;
    for (const CLongChunkData* spanner : now) {
        if (std::find(before.begin(), before.end(), spanner) == before.end()) added.push_back(spanner);
    }
    return added;
}

// The score as its file holds it.
std::vector<uint8_t> ScoreBytes(const CQuavertine4Doc& document) {
    CEnfWriter writer;
    document.GetScore()->Save(writer, false);
    return writer.GetBuffer();
}

// A band tool drawn over the quarter and the two beamed eighths of the first measure: one spanner of
// the tool's kind from one position before the quarter to one after the second eighth, on the side
// the band chooses (the trill always above), as one undo step named for it that undo takes back to
// the bytes of before.
TEST_F(ScoreViewInput, BandToolsInsertTheirSpannerOverTheSelectedNotes) {
    enum TSide { kBelow, kAbove };
    struct TCase {
        int tool;
        bool upward;
        uint32_t tag;
        int32_t kind;
        const char* step;
        TSide side;
    };
    const TCase cases[] = {
        {16436, false, enf::Tag("slu-"), 0, "Insert legato", kAbove},
        {16436, true, enf::Tag("slu-"), 0, "Insert legato", kBelow},
        {16504, false, enf::Tag("dyn-"), 1, "Insert crescendo", kAbove},
        {16505, true, enf::Tag("dyn-"), 2, "Insert decrescendo", kBelow},
        {16506, false, enf::Tag("cre-"), 1, "Insert crescendo", kAbove},
        {16507, true, enf::Tag("cre-"), 2, "Insert decrescendo", kBelow},
        {16526, false, enf::Tag("acc-"), 9, "Insert rittenuto", kAbove},
        {16527, true, enf::Tag("acc-"), 3, "Insert accelerando", kBelow},
        {16552, false, enf::Tag("acc-"), 4, "Insert descelerando", kAbove},
        {16440, true, enf::Tag("tri-"), 0, "Insert trill", kAbove},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + (c.upward ? " upward" : " downward"));
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt from = NoteOnFirstStaff(3);
        const TNoteAt to = NoteOnFirstStaff(5);
        ASSERT_NE(to.note, nullptr);
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        const std::vector<const CLongChunkData*> old = SpannersOf(*staff, c.tag);
        const std::vector<uint8_t> before = ScoreBytes(Document());
        const size_t steps = UndoNames().size();

        ASSERT_TRUE(DrawBand(c.tool, from, to, c.upward));
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        EXPECT_FALSE(Editor().HasSelection());
        const std::vector<const CLongChunkData*> spanners = Added(SpannersOf(*staff, c.tag), old);
        ASSERT_EQ(spanners.size(), 1u);
        const CLongChunkData& spanner = *spanners.front();
        EXPECT_EQ(spanner.GetKind(), c.kind);
        const CDurationChunk* first = from.note->GetStem();
        const CDurationChunk* last = to.note->GetStem();
        EXPECT_EQ(spanner.GetStartAnchor()->GetMeasure(), first->GetMeasure());
        EXPECT_EQ(spanner.GetEndAnchor()->GetMeasure(), last->GetMeasure());
        EXPECT_EQ(spanner.GetStartAnchor()->GetPosition(), first->GetVerticalEvent()->GetPosition() - 1);
        EXPECT_EQ(spanner.GetEndAnchor()->GetPosition(), last->GetVerticalEvent()->GetPosition() + 1);
        if (const auto* slur = dynamic_cast<const CSlurChunkData*>(&spanner)) {
            // The slur runs from the quarter's notes to the second eighth's, bending away from them.
            EXPECT_EQ(slur->GetFirstMemberStem(), first);
            EXPECT_EQ(slur->GetLastMemberStem(), last);
            EXPECT_EQ(slur->IsBelow(), c.side == kBelow);
            const int32_t start = slur->GetEndHeight(true) & 0xFFFFFF;
            const int32_t note = (from.note->GetPitch() & 0xFFFF) * 256;
            EXPECT_EQ(start > note, c.side == kAbove) << std::hex << start << " " << note;
        } else if (c.side == kBelow) {
            // At most 6 steps below the bottom line; at least 14 above it.
            EXPECT_LE(spanner.GetBasePosition(), 0x87FFA00);
        } else {
            EXPECT_GE(spanner.GetBasePosition(), 0x8800E00);
        }
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), c.step);
        // Drawn: a segment of the spanner is among the staff entry's hit records.
        m_view->RenderClient();
        CLayoutStaffEntry* entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        bool drawn = false;
        for (int32_t index : entry->GetChunkRecords()) {
            const TChunkHitRect* rect = entry->GetChunkHitRect(index);
            drawn = drawn || (rect != nullptr && rect->chunk != nullptr &&
                              rect->chunk->GetTag() == CLongChunkData::SegmentTagOf(c.tag));
        }
        EXPECT_TRUE(drawn);

        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_EQ(SpannersOf(*staff, c.tag), old);
        EXPECT_TRUE(ScoreBytes(Document()) == before);
    }
}

// A band over the quarter alone: the slur, the hairpin and the crescendo words need two stems and
// insert nothing, no step; the ottava, the trill and the ritenuto span the one note.
TEST_F(ScoreViewInput, BandToolsOverOneNote) {
    struct TCase {
        int tool;
        uint32_t tag;
        bool inserts;
    };
    const TCase cases[] = {
        {16436, enf::Tag("slu-"), false}, {16504, enf::Tag("dyn-"), false}, {16507, enf::Tag("cre-"), false},
        {16546, enf::Tag("al8-"), true},  {16440, enf::Tag("tri-"), true},  {16526, enf::Tag("acc-"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt note = NoteOnFirstStaff(3);
        ASSERT_NE(note.note, nullptr);
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        const std::vector<const CLongChunkData*> old = SpannersOf(*staff, c.tag);
        const size_t steps = UndoNames().size();
        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(c.tool));
        const QRect around = note.head.adjusted(-5, -5, 5, 5);
        Drag(around.topLeft(), around.bottomRight());
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        const std::vector<const CLongChunkData*> spanners = Added(SpannersOf(*staff, c.tag), old);
        ASSERT_EQ(spanners.size(), c.inserts ? 1u : 0u);
        EXPECT_EQ(UndoNames().size(), steps + (c.inserts ? 1 : 0));
        if (!c.inserts) continue;
        const int32_t position = note.note->GetStem()->GetVerticalEvent()->GetPosition();
        EXPECT_EQ(spanners.front()->GetStartAnchor()->GetPosition(), position - 1);
        EXPECT_EQ(spanners.front()->GetEndAnchor()->GetPosition(), position + 1);
    }
}

// Two band spanners drawn over the same notes, one after the other: the second stands beyond the
// first, its text and line clear of the first's, on the side the bands choose; one drawn over other
// notes keeps its place.
TEST_F(ScoreViewInput, SpannersDrawnOverTheSameNotesStack) {
    struct TCase {
        const char* name;
        int first;
        int second;
        bool upward;
        int secondFrom;  // the order of the second band's first note
    };
    const TCase cases[] = {
        {"ritenuto, then ottava", 16526, 16546, false, 3},
        {"ottava, then ritenuto", 16546, 16526, false, 3},
        {"trill, then crescendo words", 16440, 16506, false, 3},
        {"ritenuto, then accelerando", 16526, 16527, false, 3},
        {"below: hairpin, then ottava bassa", 16505, 16547, true, 3},
        {"ritenuto, then ottava over the next measure", 16526, 16546, false, 7},
    };
    const auto everySpanner = [](const CStaff& staff) {
        std::vector<const CLongChunkData*> found;
        for (const auto& data : staff.GetLongChunks()) found.push_back(data.get());
        return found;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        CLayoutStaffEntry* entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        CStaff* staff = entry->GetStaff();
        const std::vector<const CLongChunkData*> old = everySpanner(*staff);
        ASSERT_TRUE(DrawBand(c.first, NoteOnFirstStaff(3), NoteOnFirstStaff(5), c.upward));
        const std::vector<const CLongChunkData*> first = Added(everySpanner(*staff), old);
        ASSERT_EQ(first.size(), 1u);
        const TNoteAt from = NoteOnFirstStaff(c.secondFrom);
        ASSERT_TRUE(DrawBand(c.second, from, NoteOnFirstStaff(c.secondFrom + 2), c.upward));
        std::vector<const CLongChunkData*> second = Added(everySpanner(*staff), old);
        second.erase(std::find(second.begin(), second.end(), first.front()));
        ASSERT_EQ(second.size(), 1u);

        // The height each spans where it is drawn on the line, in fine pitch.
        m_view->RenderClient();
        entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        const auto reach = [entry](const CLongChunkData* spanner) {
            std::pair<int32_t, int32_t> span{INT32_MAX, INT32_MIN};
            for (int32_t index : entry->GetChunkRecords()) {
                const TChunkHitRect* rect = entry->GetChunkHitRect(index);
                const auto* segment = rect != nullptr ? dynamic_cast<const CLongChunk*>(rect->chunk) : nullptr;
                if (segment == nullptr || segment->GetLayoutData() != spanner) continue;
                span.first = std::min({span.first, rect->top, rect->bottom});
                span.second = std::max({span.second, rect->top, rect->bottom});
            }
            return span;
        };
        const auto lower = reach(first.front());
        const auto upper = reach(second.front());
        ASSERT_LE(lower.first, lower.second);
        ASSERT_LE(upper.first, upper.second);
        // Words stand on the base and are about three and a half staff steps high.
        const int32_t apart = second.front()->GetBasePosition() - first.front()->GetBasePosition();
        if (c.secondFrom > 5) {
            EXPECT_EQ(apart, 0);
        } else if (c.upward) {
            EXPECT_LE(upper.second, lower.first);
            EXPECT_LE(apart, -4 * 256);
        } else {
            EXPECT_GE(upper.first, lower.second);
            EXPECT_GE(apart, 4 * 256);
        }
    }
}

// The tie tool pressed on a head: taken by a head whose next chord in the voice has its pitch, and
// tying it there as one step that undo takes back to the bytes of before; curved away from the
// middle line by the left press, the other way by the right one, hidden while hidden symbols show.
// A head whose next chord has no such head, or which is tied already, refuses the tool.
TEST_F(ScoreViewInput, TheTieToolTiesAHeadToTheNextOfItsPitch) {
    struct TCase {
        const char* name;
        int line;
        int step;  // staff step of the head, 0 the bottom line
        int occurrence;
        Qt::MouseButton button;
        bool showHidden;
        bool ties;
    };
    const TCase cases[] = {
        {"the eighth before the chord that holds its pitch", 1, 6, 0, Qt::LeftButton, false, true},
        {"the same with the right press", 1, 6, 0, Qt::RightButton, false, true},
        {"the same while hidden symbols show", 1, 6, 0, Qt::LeftButton, true, true},
        {"a quarter followed by another pitch", 0, 7, 0, Qt::LeftButton, false, false},
        {"an eighth followed by a rest", 0, 6, 1, Qt::LeftButton, false, false},
        {"a chord's head whose next chord lacks its pitch", 0, 6, 0, Qt::LeftButton, false, false},
        {"a chord's head whose next chord, a measure on, lacks its pitch", 1, 9, 1, Qt::LeftButton, false, false},
    };
    const uint32_t insert = PM::EditInsert & PM::EditModeMask;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt head = HeadOfStep(c.line, c.step, c.occurrence);
        ASSERT_NE(head.note, nullptr);
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        const std::vector<const CLongChunkData*> old = SpannersOf(*staff, CTieChunkData::kTag);
        const std::vector<uint8_t> before = ScoreBytes(Document());
        const size_t steps = UndoNames().size();
        g_PaletteManager.SetEditMode(PM::EditInsert | (c.showHidden ? PM::EditShowHidden : 0));
        ASSERT_TRUE(g_PaletteManager.SelectTool(16414));
        EXPECT_EQ(head.note->IsToolEnabled(insert, 16414, 0), c.ties);

        QTest::mouseClick(m_view, c.button, {}, head.head.center());
        qvtest::ProcessFor(20);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        const std::vector<const CLongChunkData*> ties = Added(SpannersOf(*staff, CTieChunkData::kTag), old);
        if (!c.ties) {
            EXPECT_TRUE(ties.empty());
            EXPECT_EQ(UndoNames().size(), steps);
            EXPECT_TRUE(ScoreBytes(Document()) == before);
            continue;
        }
        ASSERT_EQ(ties.size(), 1u);
        const auto* tie = static_cast<const CTieChunkData*>(ties.front());
        EXPECT_EQ(tie->GetStartNote(), head.note);
        ASSERT_NE(tie->GetEndNote(), nullptr);
        EXPECT_EQ(tie->GetEndNote()->GetPitch(), head.note->GetPitch());
        EXPECT_EQ(tie->GetEndNote()->GetStem()->GetVerticalEvent(),
                  head.note->GetStem()->GetVerticalEvent()->GetNextVe(false, false));
        // The head stands above the middle line: the left press curves the tie over it.
        EXPECT_EQ(tie->IsBelowFlag(), c.button == Qt::RightButton);
        // Shown or not with its heads, the tie keeps the press's hidden mark in the file.
        EXPECT_EQ(tie->GetStoredFlag() != 0, c.showHidden);
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), "Insert tie");

        // Tied now, the head takes the tool no more: a second press adds nothing.
        EXPECT_FALSE(head.note->IsToolEnabled(insert, 16414, 0));
        QTest::mouseClick(m_view, c.button, {}, head.head.center());
        qvtest::ProcessFor(20);
        EXPECT_EQ(SpannersOf(*staff, CTieChunkData::kTag).size(), old.size() + 1);
        EXPECT_EQ(UndoNames().size(), steps + 1);

        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_EQ(SpannersOf(*staff, CTieChunkData::kTag), old);
        EXPECT_TRUE(ScoreBytes(Document()) == before);
    }
}

// The multiple-tie tool pressed on a stem ties each of its heads that can be tied, as one step;
// the right press curves the ties the other way. A stem with no such head refuses the tool.
TEST_F(ScoreViewInput, TheMultipleTieToolTiesTheHeadsOfAStem) {
    struct TCase {
        const char* name;
        int line;
        int step;
        int occurrence;
        Qt::MouseButton button;
        bool ties;
    };
    const TCase cases[] = {
        {"the eighth before the chord that holds its pitch", 1, 6, 0, Qt::LeftButton, true},
        {"the same with the right press", 1, 6, 0, Qt::RightButton, true},
        {"a chord whose next chord holds none of its pitches", 0, 6, 0, Qt::LeftButton, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt head = HeadOfStep(c.line, c.step, c.occurrence);
        ASSERT_NE(head.note, nullptr);
        const QRect stem = ChunkOnFirstStaff(head.note->GetStem(), c.line);
        ASSERT_FALSE(stem.isEmpty());
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        const std::vector<const CLongChunkData*> old = SpannersOf(*staff, CTieChunkData::kTag);
        const std::vector<uint8_t> before = ScoreBytes(Document());
        const size_t steps = UndoNames().size();
        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(16415));

        QTest::mouseClick(m_view, c.button, {}, QPoint(stem.center().x(), stem.top() + 2));
        qvtest::ProcessFor(20);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        const std::vector<const CLongChunkData*> ties = Added(SpannersOf(*staff, CTieChunkData::kTag), old);
        if (!c.ties) {
            EXPECT_TRUE(ties.empty());
            EXPECT_EQ(UndoNames().size(), steps);
            continue;
        }
        ASSERT_EQ(ties.size(), 1u);
        const auto* tie = static_cast<const CTieChunkData*>(ties.front());
        EXPECT_EQ(tie->GetStartNote(), head.note);
        EXPECT_EQ(tie->IsBelowFlag(), c.button == Qt::RightButton);
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), "Insert multiple tie");
        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_TRUE(ScoreBytes(Document()) == before);
    }
}

// A pedal band no wider than a point (a click with the tool under the staff) makes no line and no
// step.
TEST_F(ScoreViewInput, APedalBandOfOnePointInsertsNothing) {
    ASSERT_TRUE(Open());
    const TNoteAt note = NoteOnFirstStaff(3);
    ASSERT_NE(note.note, nullptr);
    CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
    const size_t lines = SpannersOf(*staff, enf::Tag("ped-")).size();
    const size_t steps = UndoNames().size();
    g_PaletteManager.SetEditMode(PM::EditInsert);
    ASSERT_TRUE(g_PaletteManager.SelectTool(16535));
    const QPoint at(note.head.center().x(), note.head.bottom() + 8 * StepHeight());
    Drag(at, at);
    EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
    EXPECT_EQ(SpannersOf(*staff, enf::Tag("ped-")).size(), lines);
    EXPECT_EQ(UndoNames().size(), steps);
}

// With hidden symbols shown, what a band inserts is hidden: a trill over the notes, a pedal line
// under them.
TEST_F(ScoreViewInput, BandSpannersInsertedWhileHiddenSymbolsShowAreHidden) {
    for (const auto& [tool, tag] : {std::pair{16440, enf::Tag("tri-")}, std::pair{16535, enf::Tag("ped-")}}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt from = NoteOnFirstStaff(3);
        const TNoteAt to = NoteOnFirstStaff(5);
        ASSERT_NE(to.note, nullptr);
        CStaff* staff = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
        const std::vector<const CLongChunkData*> old = SpannersOf(*staff, tag);
        g_PaletteManager.SetEditMode(PM::EditInsert | PM::EditShowHidden);
        ASSERT_TRUE(g_PaletteManager.SelectTool(tool));
        QRect around = from.head.united(to.head).adjusted(-6, -6, 6, 6);
        if (tool == 16535) around.translate(0, 8 * StepHeight());
        Drag(around.topLeft(), around.bottomRight());
        const std::vector<const CLongChunkData*> added = Added(SpannersOf(*staff, tag), old);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(added.front()->IsHidden());
    }
}

// An arpeggio band over the first chords of both staves: one arpeggio on each chord over its notes'
// range, chained from the upper staff down, the arrow after a band drawn downward, as one step. A
// band over the upper chord alone makes one arpeggio, a plain line after a band drawn upward.
TEST_F(ScoreViewInput, ArpeggioBandsChainTheSelectedChordsOfConsecutiveStaves) {
    struct TCase {
        bool bothStaves;
        bool upward;
    };
    for (const TCase& c : {TCase{true, false}, TCase{false, true}}) {
        SCOPED_TRACE(c.bothStaves);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        std::vector<TNoteAt> chord;
        for (int order = 0; order < 3; ++order) chord.push_back(NoteOnFirstStaff(order));
        const TNoteAt bass = NoteOnFirstStaff(0, 1);
        ASSERT_NE(bass.note, nullptr);
        CVerticalEventChunk* upper = chord[0].note->GetStem()->GetVerticalEvent();
        CVerticalEventChunk* lower = bass.note->GetStem()->GetVerticalEvent();
        ASSERT_EQ(chord[2].note->GetStem()->GetVerticalEvent(), upper);
        QRect around = chord[0].head.united(chord[1].head).united(chord[2].head);
        // Every head of the lower staff's first chord.
        const auto* bassChord = static_cast<const CStemChunk*>(bass.note->GetStem());
        for (int order = 0; c.bothStaves && order < bassChord->GetNoteCount(); ++order) {
            around = around.united(NoteOnFirstStaff(order, 1).head);
        }
        around.adjust(-5, -5, 5, 5);
        const size_t steps = UndoNames().size();
        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(16556));
        if (c.upward) {
            Drag(around.bottomLeft(), around.topRight());
        } else {
            Drag(around.topLeft(), around.bottomRight());
        }
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), "Insert arpeggio");
        const CArpeggioChunk* top = upper->GetArpeggio();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetArrow(), c.upward ? 0 : CArpeggioChunk::kArrowDown);
        std::vector<int32_t> pitches;
        for (const TNoteAt& head : chord) pitches.push_back(head.note->GetPitch());
        EXPECT_EQ(top->GetTop(), *std::max_element(pitches.begin(), pitches.end()));
        EXPECT_EQ(top->GetBottom(), *std::min_element(pitches.begin(), pitches.end()));
        if (c.bothStaves) {
            const CArpeggioChunk* below = lower->GetArpeggio();
            ASSERT_NE(below, nullptr);
            EXPECT_EQ(top->GetPartnerBelow(), below);
            EXPECT_EQ(below->GetPartnerAbove(), top);
            EXPECT_EQ(below->GetTop(), bassChord->GetHighestNote()->GetPitch());
            EXPECT_EQ(below->GetBottom(), bassChord->GetLowestNote()->GetPitch());
            EXPECT_EQ(lower->GetPosition(), upper->GetPosition());
        } else {
            EXPECT_EQ(lower->GetArpeggio(), nullptr);
            EXPECT_EQ(top->GetPartnerBelow(), nullptr);
        }
        // The same band again: a chord takes one arpeggio, so nothing more goes in.
        QRect again;
        for (int order = 0; order < 3; ++order) again = again.united(NoteOnFirstStaff(order).head);
        again.adjust(-5, -5, 5, 5);
        Drag(again.topLeft(), again.bottomRight());
        EXPECT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(upper->GetArpeggio(), top);
        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_EQ(upper->GetArpeggio(), nullptr);
        EXPECT_EQ(lower->GetArpeggio(), nullptr);
    }
}

// A pedal band under the staff from the quarter to the second eighth: a pedal line of the tool's kind
// with a step at each corner's measure position, standing at the lower corner and reaching up to the
// other, whichever was drawn first, as one step. The change tool pressed on the line adds a step there.
TEST_F(ScoreViewInput, PedalBandsSpanTheirCornersAndAPressAddsAChange) {
    struct TCase {
        int tool;
        int32_t kind;
        bool upward;
    };
    for (const TCase& c : {TCase{16535, 7, false}, TCase{16534, 8, true}}) {
        SCOPED_TRACE(c.tool);
        ASSERT_TRUE(Open());
        g_PaletteManager.Reset();
        const TNoteAt from = NoteOnFirstStaff(3);
        const TNoteAt middle = NoteOnFirstStaff(4);
        const TNoteAt to = NoteOnFirstStaff(5);
        ASSERT_NE(to.note, nullptr);
        CLayoutStaffEntry* entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        CStaff* staff = entry->GetStaff();
        const size_t steps = UndoNames().size();
        // The corners 6 and 4 steps under the bottom line.
        const int step = StepHeight();
        CScorePainter& painter = Editor().GetPainter();
        painter.SetCurrentStaff(entry);
        const int bottomLine = Client(0, painter.StepToY(0x8000)).y();
        const int lowY = bottomLine + 6 * step;
        const int highY = bottomLine + 4 * step;
        const int left = from.head.left() - 2;
        const int right = to.head.right() + 2;
        g_PaletteManager.SetEditMode(PM::EditInsert);
        ASSERT_TRUE(g_PaletteManager.SelectTool(c.tool));
        if (c.upward) {
            Drag(QPoint(left, lowY), QPoint(right, highY));
        } else {
            Drag(QPoint(left, highY), QPoint(right, lowY));
        }
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        const std::vector<const CLongChunkData*> lines = SpannersOf(*staff, enf::Tag("ped-"));
        ASSERT_EQ(lines.size(), 1u);
        const auto& line = dynamic_cast<const CLongPedalChunkData&>(*lines.front());
        EXPECT_EQ(line.GetKind(), c.kind);
        ASSERT_EQ(line.GetSteps().size(), 2u);
        EXPECT_EQ(line.GetSteps().front()->GetMeasure(), from.note->GetStem()->GetMeasure());
        EXPECT_LT(line.GetSteps().front()->GetPosition(), from.note->GetStem()->GetVerticalEvent()->GetPosition());
        EXPECT_GT(line.GetSteps().back()->GetPosition(), to.note->GetStem()->GetVerticalEvent()->GetPosition());
        // Within a step: the corners stand on whole pixels.
        EXPECT_NEAR(line.GetBasePosition(), 0x8800000 - 6 * 256, 256);
        EXPECT_NEAR(line.GetHook(), 2 * 256, 128);
        ASSERT_EQ(UndoNames().size(), steps + 1);
        EXPECT_EQ(UndoNames().front(), "Insert pedal");
        if (c.tool != 16534) continue;

        // The change tool pressed on the line at the first eighth.
        m_view->RenderClient();
        const QPoint on(middle.head.center().x(), (lowY + highY) / 2);
        QMouseEvent move(QEvent::MouseMove, on, m_view->mapToGlobal(on), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(m_view, &move);
        QTest::mouseClick(m_view, Qt::LeftButton, {}, on);
        qvtest::ProcessFor(20);
        EXPECT_EQ(Document().GetTransaction().GetNesting(), 0);
        ASSERT_EQ(SpannersOf(*staff, enf::Tag("ped-")).size(), 1u);
        ASSERT_EQ(line.GetSteps().size(), 3u);
        const int32_t change = line.GetSteps()[1]->GetPosition();
        EXPECT_GT(change, from.note->GetStem()->GetVerticalEvent()->GetPosition());
        EXPECT_LT(change, to.note->GetStem()->GetVerticalEvent()->GetPosition());
        ASSERT_EQ(UndoNames().size(), steps + 2);
        EXPECT_EQ(UndoNames().front(), "Insert pedal");
        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_EQ(line.GetSteps().size(), 2u);
    }
}

// The same sequence as real X events sent by xdotool to the program's window, the view grabbed
// from the X server.
class RealWindowScoreViewInput : public ScoreViewInput {
protected:
    // Runs xdotool with the arguments while the program keeps answering its events.
    bool XDo(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForStarted(5000)) return false;
        qvtest::ProcessUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        qvtest::ProcessFor(50);
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    bool MoveTo(const QPoint& client) {
        const QPoint at = m_view->mapToGlobal(client);
        return XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y())});
    }
    bool XDrag(const QPoint& from, const QPoint& to) {
        if (!MoveTo(from) || !XDo({QStringLiteral("mousedown"), QStringLiteral("1")})) return false;
        for (int i = 1; i <= 4; ++i) {
            if (!MoveTo(from + (to - from) * i / 4)) return false;
        }
        return XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    QImage GrabScreen() {
        m_view->repaint();
        qvtest::ProcessFor(200);
        const TRect client = m_view->GetClientRect();
        const QPoint at = m_view->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), client.Width(), client.Height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(RealWindowScoreViewInput, SelectNudgeUndoRedoAndSaveAsXEvents) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open());
    m_app->GetMainWnd()->show();
    m_view->window()->show();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_view->isVisible(); }));
    qvtest::ProcessFor(300);
    const QString window = QString::number(m_app->GetMainWnd()->winId());
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));

    CQVToolBoxBtn* select = BarButton(CQuavertine4View::kCmdSelectMode);
    ASSERT_NE(select, nullptr);
    const QPoint button = select->mapToGlobal(QPoint(select->width() / 2, select->height() / 2));
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(button.x()),
                     QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditSelect));

    const TNoteAt target = NoteOnFirstStaff(3);
    ASSERT_NE(target.note, nullptr);
    const int pitch = target.note->GetPitch();
    const QRect around = target.head.adjusted(-5, -5, 5, 5);
    ASSERT_TRUE(XDrag(around.topLeft(), around.bottomRight()));
    EXPECT_TRUE(target.note->IsPreselected());
    EXPECT_TRUE(qvtest::MatchesReference(GrabScreen(), kReferences + "view-selected.png", kRendered));

    const QPoint head = target.head.center();
    ASSERT_TRUE(XDo({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(XDrag(head, head - QPoint(0, 2 * StepHeight())));
    ASSERT_TRUE(XDo({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_EQ(target.note->GetPitch(), pitch + 2);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Edit object's shape and position");
    EXPECT_TRUE(qvtest::MatchesReference(GrabScreen(), kReferences + "view-nudged.png", kRendered));

    Editor().ClearSelection(true);
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    EXPECT_EQ(target.note->GetPitch(), pitch);
    EXPECT_TRUE(qvtest::MatchesReference(GrabScreen(), kReferences + "view-100.png", kRendered));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("ctrl+y")}));
    EXPECT_EQ(target.note->GetPitch(), pitch + 2);
    EXPECT_TRUE(qvtest::MatchesReference(GrabScreen(), kReferences + "view-nudged-plain.png", kRendered));
    ASSERT_TRUE(XDo({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    EXPECT_FALSE(Document().IsModified());
}

}  // namespace
