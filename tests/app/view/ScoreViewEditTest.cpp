#include "tests/app/view/ScoreViewFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "app/editor/PasteOptionsDialog.h"
#include "app/editor/ScoreEditor.h"
#include "app/editor/TextEditor.h"
#include "dialogs/GotoDlg.h"
#include "app/midiviews/MidiScrView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/TextStylesDlg.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/Clipboard.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/text/TextChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using PM = CPaletteManager;
using qvtest::ScoreViewTest;

constexpr int32_t kBottomLine = 0x88000;

// A score of empty measures; presses go into the first staff's second measure.
class ScoreViewEdit : public ScoreViewTest {
protected:
    void SetUp() override {
        ScoreViewTest::SetUp();
        g_PaletteManager.Reset();
    }
    void TearDown() override {
        g_PaletteManager.Reset();
        ScoreViewTest::TearDown();
    }
    bool OpenEmpty() {
        if (!Open(Sample("edit.enf"))) return false;
        m_view->RenderClient();
        m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        m_measure = m_entry->GetMeasures().size() > 1 ? m_entry->GetMeasures()[1] : nullptr;
        return m_measure != nullptr && Columns().empty();
    }
    // The client point at the fraction of the measure's width and the pitch word.
    QPoint At(double fraction, int32_t pitch) {
        CScorePainter& painter = Editor().GetPainter();
        painter.SetCurrentStaff(m_entry);
        int32_t x = 0;
        m_entry->FindMeasureX(m_measure, x);
        const int32_t width = m_measure->GetSystem()->GetLaidOutWidth();
        const int32_t unzoomed = x + static_cast<int32_t>(width * fraction);
        const TPoint scroll = m_view->GetScrollPosition();
        return {painter.Scale(unzoomed) + m_view->GetLeftRulerWidth() - scroll.x,
                painter.StepToY(pitch) + m_view->GetTopRulerHeight() - scroll.y};
    }
    void MoveTo(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, at, m_view->mapToGlobal(at), Qt::NoButton, buttons, {});
        QApplication::sendEvent(m_view, &move);
    }
    void Click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        MoveTo(at);
        QTest::mouseClick(m_view, button, {}, at);
        qvtest::ProcessFor(20);
    }
    std::vector<CVerticalEventChunk*> Columns() const {
        std::vector<CVerticalEventChunk*> columns;
        for (CMeasureChunk* chunk : m_measure->GetChunks()) {
            if (auto* column = dynamic_cast<CVerticalEventChunk*>(chunk)) columns.push_back(column);
        }
        return columns;
    }
    // The pitches of the measure's notes, column by column.
    std::vector<int32_t> Pitches() const {
        std::vector<int32_t> pitches;
        for (CVerticalEventChunk* column : Columns()) {
            for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                CDurationChunk* voice = column->GetVoiceSlot(v);
                for (CNoteChunk* head = voice != nullptr ? voice->GetFirstNote() : nullptr; head != nullptr;
                     head = voice->GetNextNote(head))
                    pitches.push_back(head->GetPitch());
            }
        }
        return pitches;
    }
    std::vector<std::string> UndoNames() {
        std::vector<std::string> names;
        Document().GetHistory().FillUndoRedoList(names, CQuavertine4View::kCmdUndo);
        return names;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(m_view, key, modifiers);
        qvtest::ProcessFor(20);
    }

    // A band in Select mode over the whole measure.
    void SelectMeasureBand() {
        Key(Qt::Key_O);
        const QPoint from = At(0.02, kBottomLine + 8 + 3);
        const QPoint to = At(0.98, kBottomLine - 3);
        QTest::mousePress(m_view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) MoveTo(from + (to - from) * i / 4, Qt::LeftButton);
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);
        qvtest::ProcessFor(20);
    }

    // The centre (or the point that far across) of the first staff's first record that passes, in
    // client pixels; (-1, -1) when none.
    template <class F>
    QPoint RecordCentre(F&& pass, double across = 0.5) {
        m_view->RenderClient();
        m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        std::vector<int32_t> records = m_entry->GetChunkRecords();
        records.insert(records.end(), m_entry->GetEdgeRecords().begin(), m_entry->GetEdgeRecords().end());
        for (int32_t index : records) {
            const TChunkHitRect* hit = m_entry->GetChunkHitRect(index);
            if (hit == nullptr || !pass(*hit)) continue;
            CScorePainter& painter = Editor().GetPainter();
            painter.SetCurrentStaff(m_entry);
            const TPoint scroll = m_view->GetScrollPosition();
            const int32_t x = hit->left + static_cast<int32_t>((hit->right - hit->left) * across);
            return {painter.Scale(m_entry->GetXOrigin() + x) + m_view->GetLeftRulerWidth() - scroll.x,
                    painter.PitchToY((hit->top + hit->bottom) / 2) + m_view->GetTopRulerHeight() - scroll.y};
        }
        return {-1, -1};
    }
    int32_t ColumnCount() { return Document().GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(); }

    CLayoutStaffEntry* m_entry = nullptr;
    CMeasure* m_measure = nullptr;
};

TEST_F(ScoreViewEdit, TheGhostShowsThePitchAClickPutsANoteAtAndUndoRedoRepeatIt) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_3);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(PM::kToolNoteQuarter));
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));

    // The ghost follows the pointer over the staff, and leaves it far above.
    MoveTo(At(0.5, kBottomLine + 3));
    MoveTo(At(0.5, kBottomLine + 5));
    EXPECT_TRUE(Editor().IsInsertCursorVisible());
    EXPECT_EQ(Editor().GetInsertPitch(), kBottomLine + 5);
    MoveTo(At(0.5, kBottomLine + 8 + 14));
    EXPECT_FALSE(Editor().IsInsertCursorVisible());

    Click(At(0.5, kBottomLine + 5));
    EXPECT_EQ(Pitches(), std::vector<int32_t>{kBottomLine + 5});
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Insert note");
    const int32_t steps = Document().GetHistory().CountUndoable();
    // Above the middle line the stem points down.
    ASSERT_EQ(Columns().size(), 1u);
    auto* stem = dynamic_cast<CStemChunk*>(Columns()[0]->GetVoiceSlot(0));
    ASSERT_NE(stem, nullptr);
    EXPECT_TRUE(stem->GetStemDirection());

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Columns().empty());
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), std::vector<int32_t>{kBottomLine + 5});
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);
}

// The ghost, and with it a note, stands up to eleven steps above the top line or below the bottom
// line; a press in the staff's room above or below it puts the note there.
TEST_F(ScoreViewEdit, NotesGoOnlyWithinElevenStepsOfTheStaff) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_4);
    struct TCase {
        int32_t pitch;
        bool ghost;
    };
    const TCase ghosts[] = {{kBottomLine + 8 + 12, false}, {kBottomLine - 12, false},
                            {kBottomLine + 8 + 11, true},  {kBottomLine - 11, true}};
    for (const TCase& c : ghosts) {
        SCOPED_TRACE(c.pitch - kBottomLine);
        MoveTo(At(0.5, kBottomLine + 4));
        MoveTo(At(0.5, c.pitch));
        EXPECT_EQ(Editor().IsInsertCursorVisible(), c.ghost);
        if (c.ghost) EXPECT_EQ(Editor().GetInsertPitch(), c.pitch);
    }
    Click(At(0.3, kBottomLine + 8 + 6));
    Click(At(0.7, kBottomLine - 6));
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{kBottomLine + 8 + 6, kBottomLine - 6}));
}

TEST_F(ScoreViewEdit, ARightClickTurnsTheNewStemTheOtherWay) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_3);
    Click(At(0.3, kBottomLine + 6), Qt::RightButton);
    ASSERT_EQ(Columns().size(), 1u);
    EXPECT_FALSE(Columns()[0]->GetVoiceSlot(0)->GetStemDirection());
}

TEST_F(ScoreViewEdit, ARestToolInsertsARestAndDeleteByGroupRemovesItAgain) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_R);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16425));
    Click(At(0.4, kBottomLine + 4));
    ASSERT_EQ(Columns().size(), 1u);
    CDurationChunk* rest = Columns()[0]->GetVoiceSlot(0);
    ASSERT_NE(dynamic_cast<CRestChunk*>(rest), nullptr);
    EXPECT_EQ(rest->GetDurationCode(), 4);
    EXPECT_EQ(UndoNames().front(), "Insert rest");

    // Delete by Group with no tool: the press on the rest takes it away, as one step.
    m_view->OnCmdMsg(CQuavertine4View::kCmdDeleteByGroup, nullptr);
    g_PaletteManager.ClearToolSelection(true);
    m_view->RenderClient();
    CScorePainter& painter = Editor().GetPainter();
    const TChunkHitRect* hit = nullptr;
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    for (int32_t index : m_entry->GetChunkRecords()) {
        const TChunkHitRect* record = m_entry->GetChunkHitRect(index);
        if (record != nullptr && dynamic_cast<CRestChunk*>(record->chunk) != nullptr) hit = record;
    }
    ASSERT_NE(hit, nullptr);
    painter.SetCurrentStaff(m_entry);
    const TPoint scroll = m_view->GetScrollPosition();
    const QPoint centre(painter.Scale(m_entry->GetXOrigin() + (hit->left + hit->right) / 2) + m_view->GetLeftRulerWidth() -
                            scroll.x,
                        painter.PitchToY((hit->top + hit->bottom) / 2) + m_view->GetTopRulerHeight() - scroll.y);
    Click(centre);
    EXPECT_TRUE(Columns().empty());
    EXPECT_EQ(UndoNames().front(), "Delete rest");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Columns().size(), 1u);
}

// A symbol other than a note, rest or barline goes in a step named for the deletion, not for
// what the deletion does inside it.
TEST_F(ScoreViewEdit, DeleteByGroupOnASymbolIsOneStepNamedForTheDeletion) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    m_view->OnCmdMsg(CQuavertine4View::kCmdDeleteByGroup, nullptr);
    g_PaletteManager.ClearToolSelection(true);
    m_view->RenderClient();
    CScorePainter& painter = Editor().GetPainter();
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    const TChunkHitRect* hit = nullptr;
    for (int32_t index : m_entry->GetChunkRecords()) {
        const TChunkHitRect* record = m_entry->GetChunkHitRect(index);
        if (record != nullptr && record->chunk != nullptr && record->chunk->GetTag() == CTimeSignatureChunk::kTag) hit = record;
    }
    ASSERT_NE(hit, nullptr);
    painter.SetCurrentStaff(m_entry);
    const TPoint scroll = m_view->GetScrollPosition();
    const QPoint centre(painter.Scale(m_entry->GetXOrigin() + (hit->left + hit->right) / 2) + m_view->GetLeftRulerWidth() -
                            scroll.x,
                        painter.PitchToY((hit->top + hit->bottom) / 2) + m_view->GetTopRulerHeight() - scroll.y);
    Click(centre);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Delete symbol");
}

TEST_F(ScoreViewEdit, EditDeleteRemovesTheSelectedNotesAsOneStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_4);
    Click(At(0.2, kBottomLine + 2));
    Click(At(0.6, kBottomLine + 6));
    ASSERT_EQ(Pitches().size(), 2u);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Pitches().empty());
    EXPECT_EQ(UndoNames().front(), "Delete selection");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{kBottomLine + 2, kBottomLine + 6}));
}

TEST_F(ScoreViewEdit, CtrlUpAndDownMoveTheSelectedNotesAStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_4);
    Click(At(0.3, kBottomLine + 2));
    SelectMeasureBand();
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), std::vector<int32_t>{kBottomLine + 3});
    EXPECT_EQ(UndoNames().front(), "Edit object's shape and position");
    Key(Qt::Key_Down, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), std::vector<int32_t>{kBottomLine + 1});
}

// S with nothing selected turns the stems of the notes to come; B beams the selected eighths.
TEST_F(ScoreViewEdit, FlipStemWithoutASelectionTurnsNewStemsAndBBeamsTheSelection) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_S);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditStemFlipped));
    EXPECT_TRUE(UndoNames().empty());
    Key(Qt::Key_4);
    Click(At(0.3, kBottomLine + 6));
    ASSERT_EQ(Columns().size(), 1u);
    EXPECT_FALSE(Columns()[0]->GetVoiceSlot(0)->GetStemDirection());
    Key(Qt::Key_S);
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditStemFlipped));

    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_5);
    Click(At(0.2, kBottomLine + 2));
    Click(At(0.5, kBottomLine + 3));
    ASSERT_EQ(Columns().size(), 2u);
    EXPECT_FALSE(Columns()[0]->GetVoiceSlot(0)->IsBeamed());
    SelectMeasureBand();
    Key(Qt::Key_B);
    ASSERT_EQ(Columns().size(), 2u);
    EXPECT_TRUE(Columns()[0]->GetVoiceSlot(0)->IsBeamed());
    EXPECT_EQ(Columns()[0]->GetVoiceSlot(0)->GetBeam(), Columns()[1]->GetVoiceSlot(0)->GetBeam());
    EXPECT_EQ(UndoNames().front(), "Beam notes");
}

TEST_F(ScoreViewEdit, AutoBeamingAsksForASelectionFirstAndThenBeamsItAsOneStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_5);
    Click(At(0.2, kBottomLine + 2));
    Click(At(0.4, kBottomLine + 3));
    const int32_t steps = Document().GetHistory().CountUndoable();
    m_view->OnCmdMsg(CQuavertine4View::kCmdApplyAutoBeaming, nullptr);
    EXPECT_EQ(CountMessages(44196), 1u);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);

    Key(Qt::Key_A, Qt::ControlModifier);
    m_view->OnCmdMsg(CQuavertine4View::kCmdApplyAutoBeaming, nullptr);
    EXPECT_EQ(CountMessages(44196), 1u);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps + 1);
    EXPECT_EQ(UndoNames().front(), "Apply auto beams");
    ASSERT_EQ(Columns().size(), 2u);
    EXPECT_TRUE(Columns()[0]->GetVoiceSlot(0)->IsBeamed());
}

TEST_F(ScoreViewEdit, ACtrlClickPicksUpTheToolOfTheClickedNote) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_5);
    const QPoint at = At(0.4, kBottomLine + 4);
    Click(at);
    ASSERT_EQ(Columns().size(), 1u);
    Key(Qt::Key_2);
    EXPECT_FALSE(g_PaletteManager.IsToolActive(16404));
    // The press lands on the note's head: the note stands where its column begins.
    m_view->RenderClient();
    const TChunkHitRect* hit = nullptr;
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    for (int32_t index : m_entry->GetChunkRecords()) {
        const TChunkHitRect* record = m_entry->GetChunkHitRect(index);
        if (record != nullptr && dynamic_cast<CNoteChunk*>(record->chunk) != nullptr) hit = record;
    }
    ASSERT_NE(hit, nullptr);
    CScorePainter& painter = Editor().GetPainter();
    painter.SetCurrentStaff(m_entry);
    const TPoint scroll = m_view->GetScrollPosition();
    const QPoint head(painter.Scale(m_entry->GetXOrigin() + (hit->left + hit->right) / 2) + m_view->GetLeftRulerWidth() -
                          scroll.x,
                      painter.PitchToY((hit->top + hit->bottom) / 2) + m_view->GetTopRulerHeight() - scroll.y);
    const size_t steps = UndoNames().size();
    MoveTo(head);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::ControlModifier, head);
    qvtest::ProcessFor(20);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16405));
    EXPECT_FALSE(g_PaletteManager.IsToolActive(16402));
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditToolsByProgram));
    EXPECT_EQ(UndoNames().size(), steps);
}

// With no tool, Delete by Group on a barline joins its two measures; the barline that ends a
// system asks first, and Cancel leaves the score as it was.
TEST_F(ScoreViewEdit, DeleteByGroupOnABarlineJoinsItsMeasures) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    m_view->OnCmdMsg(CQuavertine4View::kCmdDeleteByGroup, nullptr);
    g_PaletteManager.ClearToolSelection(true);
    const int32_t columns = ColumnCount();
    // The barline after the line's last measure, and one between two of its measures.
    auto barline = [this](bool atEnd) {
        return [this, atEnd](const TChunkHitRect& hit) {
            const auto* found = dynamic_cast<CBarlineChunk*>(hit.chunk);
            if (found == nullptr || found->GetLeftColumn() == nullptr) return false;
            const CSystem* last = m_entry->GetLastMeasure()->GetSystem();
            const CSystem* first = m_entry->GetFirstMeasure()->GetSystem();
            if (atEnd) return found->GetLeftColumn() == last;
            return found->GetLeftColumn() != last && found->GetRightColumn() != first;
        };
    };
    // Its left edge: the line ends at its centre.
    const QPoint end = RecordCentre(barline(true), 0.1);
    ASSERT_NE(end.x(), -1);
    m_answers.push_back(qvmb::kIdCancel);
    MoveTo(end);
    ASSERT_NE(Editor().GetTouchedSymbol(), nullptr);
    ASSERT_NE(dynamic_cast<CBarlineChunk*>(Editor().GetTouchedSymbol()->chunk), nullptr);
    EXPECT_FALSE(Editor().DeleteBarline(*Editor().GetTouchedSymbol()));
    EXPECT_EQ(CountMessages(54055), 1u);
    EXPECT_EQ(ColumnCount(), columns);
    EXPECT_TRUE(UndoNames().empty());

    const QPoint inner = RecordCentre(barline(false));
    ASSERT_NE(inner.x(), -1);
    Click(inner);
    EXPECT_EQ(ColumnCount(), columns - 1);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Delete barline");
    EXPECT_EQ(CountMessages(54055), 1u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ColumnCount(), columns);
}

// The ending tools work in pairs: the start tool asks the ending numbers at the touched barline and
// hands over to the end tool, which closes the ending at the next barline and hands back. A
// double click over the ending's line opens the numbers again; Delete by Group with the start tool
// takes the ending away with its end mark. Each is one step; Cancel changes nothing.
TEST_F(ScoreViewEdit, EndingsAreSetInPairsEditedByADoubleClickAndRemovedAsOneStepEach) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    CSystem* column = m_measure->GetSystem();
    CBarlineChunk* start = column->GetBarline(true);
    CBarlineChunk* end = column->GetBarline(false);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(end->GetRightColumn(), nullptr);
    const auto barlineAt = [this](const CBarlineChunk* barline) {
        return RecordCentre([barline](const TChunkHitRect& hit) { return hit.chunk == barline; });
    };
    // The dialog shows the checks it opened with, then takes the given ones and the answer.
    std::vector<uint32_t> shown;
    const auto answer = [&shown](uint32_t mask, int result) {
        CDialog::SetModalHook([&shown, mask, result](CDialog& dialog, int& ended) {
            auto* endings = dynamic_cast<CAltEndRepDlg*>(&dialog);
            ended = IDCANCEL;
            if (endings == nullptr) return true;
            endings->Create(false);
            uint32_t checked = 0;
            for (int k = 0; k < 8; ++k) {
                if (endings->IsDlgButtonChecked(CAltEndRepDlg::kFirstCheck + k)) checked |= 1u << k;
                endings->CheckDlgButton(CAltEndRepDlg::kFirstCheck + k, (mask & (1u << k)) != 0);
            }
            shown.push_back(checked);
            endings->ClickDlgButton(result);
            ended = result;
            return true;
        });
    };
    m_view->OnCmdMsg(CQuavertine4View::kCmdInsertMode, nullptr);
    g_PaletteManager.ClearToolSelection(true);
    g_PaletteManager.SelectTool(16468);
    ASSERT_TRUE(g_PaletteManager.IsToolActive(16468));

    // Cancel: nothing changes, and the palette still moves on to the end tool.
    answer(0b1, IDCANCEL);
    Click(barlineAt(start));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(start->GetEndings(), 0);
    EXPECT_TRUE(UndoNames().empty());
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16469));

    g_PaletteManager.SelectTool(16468);
    answer(0b1, IDOK);
    Click(barlineAt(start));
    EXPECT_EQ(start->GetEndings(), 0b1);
    ASSERT_EQ(UndoNames().size(), 1u);
    EXPECT_EQ(UndoNames().front(), "Insert alt repeat");
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16469));
    Click(barlineAt(end));
    EXPECT_TRUE(end->GetEndingCloses());
    EXPECT_EQ(UndoNames().size(), 2u);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16468));

    // A double click in Select mode over the ending's line, half across its measure.
    Key(Qt::Key_O);
    answer(0b110, IDOK);
    const QPoint over = At(0.5, kBottomLine + 8 + 5);
    QTest::mouseDClick(m_view, Qt::LeftButton, {}, over);
    qvtest::ProcessFor(20);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back(), 0b1u);
    EXPECT_EQ(start->GetEndings(), 0b110);
    EXPECT_EQ(UndoNames().size(), 3u);
    // The same numbers again leave no step.
    QTest::mouseDClick(m_view, Qt::LeftButton, {}, over);
    qvtest::ProcessFor(20);
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(UndoNames().size(), 3u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(start->GetEndings(), 0b1);
    // Over the measure after the ending, or below the ending's line, no ending is meant.
    CMeasure* ending = m_measure;
    ASSERT_GT(m_entry->GetMeasures().size(), 2u);
    m_measure = m_entry->GetMeasures()[2];
    const QPoint after = At(0.5, kBottomLine + 8 + 5);
    m_measure = ending;
    for (const QPoint& outside : {after, At(0.5, kBottomLine + 8 + 1)}) {
        QTest::mouseDClick(m_view, Qt::LeftButton, {}, outside);
        qvtest::ProcessFor(20);
    }
    EXPECT_EQ(shown.size(), 4u);

    // Delete by Group with the start tool on the start barline.
    m_view->OnCmdMsg(CQuavertine4View::kCmdDeleteByGroup, nullptr);
    g_PaletteManager.ClearToolSelection(true);
    g_PaletteManager.SelectTool(16468);
    Click(barlineAt(start));
    EXPECT_EQ(start->GetEndings(), 0);
    EXPECT_FALSE(end->GetEndingCloses());
    EXPECT_EQ(UndoNames().front(), "Remove alt repeat");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(start->GetEndings(), 0b1);
    EXPECT_TRUE(end->GetEndingCloses());
    EXPECT_EQ(shown.size(), 4u);
}

// With hidden symbols shown and no tool, a click hides the clicked note's chord and a second
// click shows it again, each one step.
TEST_F(ScoreViewEdit, WithHiddenSymbolsShownAClickTogglesTheChordsVisibility) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_3);
    Click(At(0.4, kBottomLine + 3));
    ASSERT_EQ(Columns().size(), 1u);
    CDurationChunk* stem = Columns()[0]->GetVoiceSlot(0);
    g_PaletteManager.ClearToolSelection(true);
    g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() | PM::EditShowHidden);
    auto head = [](const TChunkHitRect& hit) { return dynamic_cast<CNoteChunk*>(hit.chunk) != nullptr; };
    Click(RecordCentre(head));
    EXPECT_TRUE(stem->IsHidden());
    EXPECT_EQ(UndoNames().front(), "Change chunk visibility");
    Click(RecordCentre(head));
    EXPECT_FALSE(stem->IsHidden());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(stem->IsHidden());
}

// Notes put in with the keys and the mouse as real X events, undone, redone and saved: the saved
// file holds them.
class RealWindowScoreViewEdit : public ScoreViewEdit {
protected:
    bool XDo(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForStarted(5000)) return false;
        qvtest::ProcessUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        qvtest::ProcessFor(50);
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    bool XClick(const QPoint& client) {
        const QPoint at = m_view->mapToGlobal(client);
        // Two moves, so that the view sees the pointer arrive over the staff.
        return XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y() - 1)}) &&
               XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    bool XKey(const char* key) { return XDo({QStringLiteral("key"), QString::fromLatin1(key)}); }
};

TEST_F(RealWindowScoreViewEdit, NotesTypedAndClickedAreUndoneRedoneAndSaved) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_app->GetMainWnd()->show();
    m_view->window()->show();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_view->isVisible(); }));
    qvtest::ProcessFor(300);
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                     QString::number(m_app->GetMainWnd()->winId())}));
    m_view->setFocus();
    qvtest::ProcessFor(50);

    ASSERT_TRUE(XKey("4"));
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16404));
    const std::vector<int32_t> melody{kBottomLine + 2, kBottomLine + 4, kBottomLine + 6, kBottomLine + 3};
    for (size_t i = 0; i < melody.size(); ++i) ASSERT_TRUE(XClick(At(0.1 + 0.2 * double(i), melody[i])));
    EXPECT_EQ(Pitches(), melody);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), 4);

    ASSERT_TRUE(XKey("ctrl+z"));
    ASSERT_TRUE(XKey("ctrl+z"));
    EXPECT_EQ(Pitches(), (std::vector<int32_t>{melody[0], melody[1]}));
    ASSERT_TRUE(XKey("ctrl+y"));
    ASSERT_TRUE(XKey("ctrl+y"));
    EXPECT_EQ(Pitches(), melody);

    ASSERT_TRUE(XKey("ctrl+s"));
    EXPECT_FALSE(Document().IsModified());
    const std::filesystem::path copy = m_dir / "typed.enf";
    std::filesystem::copy_file(Document().GetPathName(), copy);
    ASSERT_TRUE(Open(copy.string()));
    m_view->RenderClient();
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    m_measure = m_entry->GetMeasures()[1];
    EXPECT_EQ(Pitches(), melody);
}

}  // namespace

namespace {

// The system's clipboard as the program sees it, held in the test.
struct TTestClipboard : IClipboard {
    std::string format;
    std::vector<uint8_t> bytes;
    int puts = 0;
    mutable int gets = 0;
    void Put(const std::string& f, const std::vector<uint8_t>& b, const std::string&) override {
        ++puts;
        format = f;
        bytes = b;
    }
    bool Get(const std::string& f, std::vector<uint8_t>& out) const override {
        ++gets;
        out.clear();
        if (f != format) return false;
        out = bytes;
        return true;
    }
    size_t Size(const std::string& f) const override { return f == format ? bytes.size() : 0; }
};

// Copy and paste with the test's system clipboard installed, and the score clipboard's options
// as a new run has them.
class ScoreViewClipboard : public ScoreViewEdit {
protected:
    void SetUp() override {
        ScoreViewEdit::SetUp();
        m_previous = QvSetClipboard(&m_clipboard);
        TheScoreClipboard().Clear();
        TheScoreClipboard().GetContext() = TPasteContext{};
    }
    void TearDown() override {
        QvSetClipboard(m_previous);
        TheScoreClipboard().Clear();
        ScoreViewEdit::TearDown();
    }
    // Two notes in the second measure, copied with Ctrl+A, Ctrl+C.
    void CopyTwoNotes() {
        m_view->setFocus();
        Key(Qt::Key_4);
        Click(At(0.2, kBottomLine + 2));
        Click(At(0.6, kBottomLine + 6));
        ASSERT_EQ(Pitches().size(), 2u);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
    }
    CMeasure* MeasureOfLine(size_t index) const {
        return m_entry->GetMeasures().size() > index ? m_entry->GetMeasures()[index] : nullptr;
    }

    TTestClipboard m_clipboard;
    IClipboard* m_previous = nullptr;
};

TEST_F(ScoreViewClipboard, CopiedNotesPasteFromTheClickedPointAsOneStepAndGoOnTheSystemClipboard) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    EXPECT_EQ(m_clipboard.puts, 1);
    EXPECT_EQ(m_clipboard.format, kScoreClipboardFormat);
    EXPECT_EQ(m_clipboard.bytes, TheScoreClipboard().GetBytes());
    const std::vector<int32_t> copied = Pitches();

    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditPaste));
    m_measure = MeasureOfLine(2);
    ASSERT_NE(m_measure, nullptr);
    ASSERT_TRUE(Columns().empty());
    Click(At(0.1, kBottomLine + 4));
    EXPECT_EQ(Pitches(), copied);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Paste");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Columns().empty());
}

TEST_F(ScoreViewClipboard, DamagedBytesOnTheSystemClipboardAreRefusedWithAMessage) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    // Another program put other bytes under the format: the header of a score file, then noise.
    m_clipboard.bytes = {'E', 'N', 'F', ' ', 0x00, 0x02, 0xFF, 0x13, 0x37};
    const size_t messages = m_messages.size();
    const std::vector<std::string> before = UndoNames();
    Key(Qt::Key_V, Qt::ControlModifier);
    m_measure = MeasureOfLine(2);
    ASSERT_NE(m_measure, nullptr);
    Click(At(0.1, kBottomLine + 4));
    EXPECT_TRUE(Columns().empty());
    EXPECT_EQ(UndoNames(), before);
    ASSERT_EQ(m_messages.size(), messages + 1);
    EXPECT_NE(m_messages.back().text.find("cannot be read"), std::string::npos);
    // The score clipboard kept its own copy.
    EXPECT_EQ(TheScoreClipboard().GetColumnCount(), 1);
}

TEST_F(ScoreViewClipboard, PasteAtABarlineAsksForTheOptionsAndInsertsNewBars) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    const int32_t columns = ColumnCount();
    // The dialog opens with "Merge with existing bars"; the user picks "Insert new bars" and OK.
    int shown = 0;
    CDialog::SetModalHook([&shown](CDialog& dialog, int&) {
        if (dynamic_cast<CDialogPaste*>(&dialog) == nullptr) return false;
        ++shown;
        QTimer::singleShot(0, [&dialog]() {
            EXPECT_TRUE(dialog.IsDlgButtonChecked(CDialogPaste::kMergeBars));
            EXPECT_FALSE(dialog.IsDlgItemEnabled(CDialogPaste::kBeforeBarline));
            dialog.ClickDlgButton(CDialogPaste::kInsertBars);
            EXPECT_TRUE(dialog.IsDlgItemEnabled(CDialogPaste::kBeforeBarline));
            dialog.ClickDlgButton(IDOK);
        });
        return false;
    });
    Key(Qt::Key_V, Qt::ControlModifier);
    const QPoint inner = RecordCentre([this](const TChunkHitRect& hit) {
        const auto* found = dynamic_cast<CBarlineChunk*>(hit.chunk);
        return found != nullptr && found->GetLeftColumn() == m_measure->GetSystem();
    });
    ASSERT_NE(inner.x(), -1);
    Click(inner);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(TheScoreClipboard().GetContext().insertNewBars);
    ASSERT_EQ(ColumnCount(), columns + 1);
    // The new bar follows the copied one and holds its notes.
    const CSystem* inserted = Document().GetScore()->GetPart(0)->GetSystemManager()->GetSystem(
        m_measure->GetSystem()->GetIndex() + 1);
    EXPECT_EQ(inserted->GetMeasure(0)->CountVerticalEvents(), 2);
    EXPECT_EQ(UndoNames().front(), "Paste");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ColumnCount(), columns);
}

TEST_F(ScoreViewClipboard, CutCopiesTheSelectionAndDeletesItAsOneStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_4);
    Click(At(0.2, kBottomLine + 2));
    Click(At(0.6, kBottomLine + 6));
    const std::vector<int32_t> cut = Pitches();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(Columns().empty());
    EXPECT_EQ(UndoNames().front(), "Delete selection");
    EXPECT_EQ(m_clipboard.bytes, TheScoreClipboard().GetBytes());
    EXPECT_EQ(TheScoreClipboard().GetColumnCount(), 1);
    // Pasted back where it was.
    Key(Qt::Key_V, Qt::ControlModifier);
    Click(At(0.2, kBottomLine + 4));
    EXPECT_EQ(Pitches(), cut);
}

// A band drawn over the notes of a measure in Select mode and Ctrl+X: they leave the measure, go
// on the clipboard and come back with Ctrl+Z.
TEST_F(ScoreViewClipboard, ABandOverTheMeasureAndCtrlXCutsItsNotes) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    Key(Qt::Key_4);
    Click(At(0.2, kBottomLine + 2));
    Click(At(0.6, kBottomLine + 6));
    const std::vector<int32_t> notes = Pitches();
    ASSERT_EQ(notes.size(), 2u);
    SelectMeasureBand();
    ASSERT_TRUE(Editor().HasSelection());
    const size_t messages = m_messages.size();
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(m_messages.size(), messages);
    EXPECT_TRUE(Pitches().empty());
    EXPECT_EQ(UndoNames().front(), "Delete selection");
    EXPECT_EQ(m_clipboard.bytes, TheScoreClipboard().GetBytes());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), notes);
}

// Unchecking "Show this dialog before each paste" keeps the dialog away until Paste is chosen
// again.
TEST_F(ScoreViewClipboard, TheOptionsDialogStaysAwayOnceUncheckedUntilPasteIsChosenAgain) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    int shown = 0;
    CDialog::SetModalHook([&shown](CDialog& dialog, int&) {
        if (dynamic_cast<CDialogPaste*>(&dialog) == nullptr) return false;
        ++shown;
        QTimer::singleShot(0, [&dialog]() {
            EXPECT_TRUE(dialog.IsDlgButtonChecked(CDialogPaste::kShowEveryTime));
            dialog.ClickDlgButton(CDialogPaste::kShowEveryTime);
            dialog.ClickDlgButton(IDOK);
        });
        return false;
    });
    const auto barline = [this](const TChunkHitRect& hit) {
        const auto* found = dynamic_cast<CBarlineChunk*>(hit.chunk);
        return found != nullptr && found->GetLeftColumn() == m_measure->GetSystem();
    };
    Key(Qt::Key_V, Qt::ControlModifier);
    const int32_t columns = ColumnCount();
    for (int paste = 1; paste <= 2; ++paste) {
        const QPoint at = RecordCentre(barline);
        ASSERT_NE(at.x(), -1);
        Click(at);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(ColumnCount(), columns);
        EXPECT_EQ(UndoNames().size(), 2u + static_cast<size_t>(paste));
    }
    EXPECT_FALSE(TheScoreClipboard().GetShowOptionsDialog());
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(TheScoreClipboard().GetShowOptionsDialog());
    Click(RecordCentre(barline));
    EXPECT_EQ(shown, 2);
}

TEST_F(ScoreViewClipboard, CutOfASelectionInTwoPartsDeletesNothingAndSaysWhy) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    const std::vector<uint8_t> copied = m_clipboard.bytes;
    const std::vector<int32_t> notes = Pitches();
    // A second part with a selected measure beside the first part's selection.
    CScore* score = Document().GetScore();
    auto added = std::make_unique<CPart>(Document().GetIdCounter().Next());
    added->InitEmpty(score);
    CPart* second = added.get();
    score->AppendPart(std::move(added));
    second->GetSystemManager()->InsertStaffAt(0, 0, 0);
    second->GetSystemManager()->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    second->GetSystemManager()->GetSystem(0)->GetMeasure(0)->SetFlagA();
    const std::vector<std::string> before = UndoNames();
    const size_t messages = m_messages.size();
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Pitches(), notes);
    EXPECT_EQ(UndoNames(), before);
    EXPECT_EQ(m_clipboard.bytes, copied);
    ASSERT_EQ(m_messages.size(), messages + 1);
    EXPECT_NE(m_messages.back().text.find("one part"), std::string::npos);
}

TEST_F(ScoreViewClipboard, AnOversizedSystemClipboardEntryIsRefusedUnread) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    m_clipboard.bytes.resize(kScoreClipboardMaxBytes + 1);
    m_clipboard.gets = 0;
    const std::vector<std::string> before = UndoNames();
    const size_t messages = m_messages.size();
    Key(Qt::Key_V, Qt::ControlModifier);
    m_measure = MeasureOfLine(2);
    ASSERT_NE(m_measure, nullptr);
    Click(At(0.1, kBottomLine + 4));
    EXPECT_TRUE(Columns().empty());
    EXPECT_EQ(UndoNames(), before);
    EXPECT_EQ(m_clipboard.gets, 0);
    ASSERT_EQ(m_messages.size(), messages + 1);
    EXPECT_NE(m_messages.back().text.find("too much"), std::string::npos);
    EXPECT_EQ(TheScoreClipboard().GetColumnCount(), 1);
}

// A copy of a lone clef holds no music to place: a paste of it changes nothing and leaves no
// step behind.
TEST_F(ScoreViewClipboard, APasteOfACopyWithoutMusicLeavesNoStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    qvtest::TColumnScore source(1, 1);
    CUndoTransaction& t = source.Transaction();
    t.Begin(kStepPaste);
    ASSERT_NE(CClefChunk::InsertClef(&t, source.Measure(0, 0), 0, static_cast<uint32_t>(t.NextObjectId())), nullptr);
    t.Commit();
    CScoreClipboard copy;
    ASSERT_TRUE(copy.CopyFrom(*source.part, false, 0));
    m_clipboard.format = kScoreClipboardFormat;
    m_clipboard.bytes = copy.GetBytes();
    m_view->setFocus();
    const std::vector<std::string> before = UndoNames();
    const bool modified = Document().IsModified();
    Key(Qt::Key_V, Qt::ControlModifier);
    Click(At(0.3, kBottomLine + 4));
    EXPECT_TRUE(Columns().empty());
    EXPECT_EQ(UndoNames(), before);
    EXPECT_EQ(Document().IsModified(), modified);
}

// Copy ends the selection: a Delete after it removes nothing.
TEST_F(ScoreViewClipboard, CopyEndsTheSelectionSoADeleteAfterItKeepsTheNotes) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    CopyTwoNotes();
    const std::vector<int32_t> copied = Pitches();
    const std::vector<std::string> before = UndoNames();
    Key(Qt::Key_Delete);
    EXPECT_EQ(Pitches(), copied);
    EXPECT_EQ(UndoNames(), before);
}

// A measure banded and copied in one score pastes into a new score opened after it.
TEST_F(ScoreViewClipboard, AMeasureCopiedInOneScorePastesIntoAnotherScore) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open(Sample("sonatina.enf", "Sonatina.enf")));
    m_view->RenderClient();
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    m_measure = MeasureOfLine(0);
    ASSERT_NE(m_measure, nullptr);
    const std::vector<int32_t> source = Pitches();
    ASSERT_FALSE(source.empty());
    m_view->setFocus();
    SelectMeasureBand();
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(TheScoreClipboard().IsEmpty());
    EXPECT_EQ(TheScoreClipboard().GetColumnCount(), 1);

    ASSERT_TRUE(Open(Sample("new.enf")));
    m_view->RenderClient();
    m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
    m_measure = MeasureOfLine(1);
    ASSERT_NE(m_measure, nullptr);
    ASSERT_TRUE(Columns().empty());
    m_view->setFocus();
    Key(Qt::Key_V, Qt::ControlModifier);
    Click(At(0.05, kBottomLine + 4));
    EXPECT_EQ(Pitches(), source);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().front(), "Paste");
    EXPECT_TRUE(Document().IsModified());
}

}  // namespace

namespace {

// Lyrics typed under the notes of the second measure.
class ScoreViewLyrics : public ScoreViewEdit {
protected:
    // Three quarter notes in the measure, then the lyric tool on the first of them.
    void ThreeNotesAndTheLyricTool() {
        m_view->setFocus();
        Key(Qt::Key_4);
        for (const double at : {0.15, 0.45, 0.75}) Click(At(at, kBottomLine + 4));
        ASSERT_EQ(Columns().size(), 3u);
        m_view->OnCmdMsg(CScoreEditor::kToolLyric, nullptr);
        Click(At(0.15, kBottomLine + 4));
        ASSERT_NE(Editor().GetTextEditor(), nullptr);
        ASSERT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    }
    void Type(const char* text) {
        QTest::keyClicks(m_view, text);
        qvtest::ProcessFor(20);
    }
    // Text and separator of the verse's syllable at each column.
    std::vector<std::string> Verse(int32_t verse) const {
        std::vector<std::string> syllables;
        for (CVerticalEventChunk* column : Columns()) {
            const CLyricSyllable s = column->GetLyric(verse);
            syllables.push_back(s.IsEmpty() ? std::string() : s.GetText() + "|" + s.GetSeparator());
        }
        return syllables;
    }
    size_t Steps(const char* name) {
        size_t n = 0;
        for (const std::string& step : UndoNames()) n += step == name ? 1 : 0;
        return n;
    }
};

TEST_F(ScoreViewLyrics, SyllablesTypedWithSeparatorsGoNoteByNoteEachAsOneStep) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    Type("Hap-");
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[1]);
    Type("py ");
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[2]);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
    EXPECT_EQ(Verse(0), (std::vector<std::string>{"Hap|-", "py| ", ""}));
    EXPECT_EQ(Steps("Set lyric"), 2u);
    // Undo takes the last syllable back alone.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Verse(0), (std::vector<std::string>{"Hap|-", "", ""}));
}

// Undo while a syllable is typed closes the editor first, so that undoing the note under it
// leaves no editor on a note that is gone.
TEST_F(ScoreViewLyrics, UndoWhileTypingClosesTheEditorBeforeTheNoteGoes) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    Type("Hap");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
    EXPECT_EQ(Verse(0)[0], "");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Columns().size(), 2u);
    Type("x");
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
}

// Undo in a MIDI window of the document stores the syllable typed in the score window first, as the
// score window's own undo does: the editor never outlives the note a step takes away.
TEST_F(ScoreViewLyrics, UndoInAMidiWindowStoresTheSyllableBeingTypedFirst) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    Key(Qt::Key_Escape);
    Click(At(0.75, kBottomLine + 4));
    ASSERT_EQ(Editor().GetLyricEvent(), Columns()[2]);
    Type("Hap");
    ASSERT_NE(OpenMidiView(Document(), qvmidiwindow::kPianoRoll, nullptr, nullptr), nullptr);
    CMidiScrView* midiWindow = nullptr;
    for (CView* view : Document().GetViews()) {
        if (auto* found = dynamic_cast<CMidiScrView*>(view)) midiWindow = found;
    }
    ASSERT_NE(midiWindow, nullptr);
    midiWindow->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr);
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
    // The step undone is the syllable stored, not the note under it.
    EXPECT_EQ(Columns().size(), 3u);
    EXPECT_EQ(Verse(0)[2], "");
    Key(Qt::Key_Escape);
}

TEST_F(ScoreViewLyrics, HyphenAndUnderscoreOnAnEmptySyllableAndTheExtender) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    // '_' after a syllable: the next note continues it and the editor goes one note further.
    Type("Ah_");
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[2]);
    // '-' on an empty syllable is the syllable.
    Type("-");
    EXPECT_EQ(Verse(0), (std::vector<std::string>{"Ah|_", "_|_", "-|-"}));
}

TEST_F(ScoreViewLyrics, ArrowsBackspaceAndVersesMoveTheEditor) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    Type("Glo-ri");
    ASSERT_EQ(Editor().GetLyricEvent(), Columns()[1]);
    // Left inside the syllable moves the caret; at its start, to the syllable before, caret at
    // its end.
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[1]);
    Key(Qt::Key_Left);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    EXPECT_TRUE(Editor().GetTextEditor()->IsCaretAtEnd());
    EXPECT_EQ(Verse(0)[1], "ri| ");
    Key(Qt::Key_Right);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[1]);
    // Backspace at the start: back to the syllable before, which no longer joins it.
    Key(Qt::Key_Home);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    EXPECT_EQ(Verse(0)[0], "Glo| ");
    // Up on verse 1 does nothing; Down goes to verse 2 of the same note, Enter to the next verse
    // at the staff's first note.
    Key(Qt::Key_Up);
    EXPECT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst);
    Key(Qt::Key_Down);
    EXPECT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst + 1);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    Type("Peace");
    Key(Qt::Key_Return);
    EXPECT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst + 2);
    EXPECT_EQ(Verse(1)[0], "Peace| ");
    // An unchanged syllable writes nothing when the editor closes.
    const size_t steps = UndoNames().size();
    Key(Qt::Key_Escape);
    EXPECT_EQ(UndoNames().size(), steps);
}

}  // namespace

namespace {

class ScoreViewVerses : public ScoreViewLyrics {
protected:
    // Verse 1 "a b c" typed under the three notes, the editor left on verse 1 of the first note.
    void ThreeSyllables() {
        ThreeNotesAndTheLyricTool();
        Type("a b c");
        Key(Qt::Key_Left);
        Key(Qt::Key_Left);
        Key(Qt::Key_Left);
        Key(Qt::Key_Left);
        Key(Qt::Key_Left);
        ASSERT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    }
};

TEST_F(ScoreViewVerses, ShiftEnterOpensANewEmptyVerseBelowTheOneLeftWhileFewerThanTen) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeSyllables();
    // Verse 2 holds a syllable: Shift+Enter on verse 1 moves it down to verse 3.
    Columns()[1]->SetLyric(CLyricSyllable("two", ' ', 1), 1);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst + 1);
    EXPECT_EQ(Editor().GetLyricEvent(), Columns()[0]);
    EXPECT_EQ(Verse(1), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(Verse(2), (std::vector<std::string>{"", "two| ", ""}));
    Type("x");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Verse(1)[0], "x| ");
    // A plain Enter inserts no line.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Verse(1), (std::vector<std::string>{"", "two| ", ""}));

    // With ten verses on the line no more is inserted.
    for (int32_t v = 0; v < 10; ++v) Columns()[2]->SetLyric(CLyricSyllable("v" + std::to_string(v), ' ', v), v);
    Click(At(0.15, kBottomLine + 4));
    ASSERT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Columns()[2]->GetVerseCount(), 10);
    EXPECT_EQ(Verse(9)[2], "v9| ");
}

TEST_F(ScoreViewVerses, BackspaceAtTheLinesStartOnAnEmptyVerseRemovesThatVerseFromTheLine) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeSyllables();
    Columns()[1]->SetLyric(CLyricSyllable("three", ' ', 2), 2);
    Key(Qt::Key_Down);
    ASSERT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst + 1);
    // Verse 2 is empty on the line: Backspace at the first note takes it out, verse 3 moves up.
    const size_t steps = UndoNames().size();
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Verse(1), (std::vector<std::string>{"", "three| ", ""}));
    EXPECT_EQ(Verse(2), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(Verse(0), (std::vector<std::string>{"a| ", "b| ", "c| "}));
    EXPECT_EQ(UndoNames().size(), steps + 1);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Verse(2), (std::vector<std::string>{"", "three| ", ""}));

    // A verse with a syllable on the line stays.
    Click(At(0.15, kBottomLine + 4));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditLyricFirst + 2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Verse(2), (std::vector<std::string>{"", "three| ", ""}));
}

}  // namespace

namespace {

// Copy, Cut, Paste and Delete while a syllable is typed work on its characters alone.
class ScoreViewTypedTextClipboard : public ScoreViewLyrics {
protected:
    void SetUp() override {
        ScoreViewLyrics::SetUp();
        m_previous = QvSetClipboard(&m_clipboard);
        TheScoreClipboard().Clear();
    }
    void TearDown() override {
        QvSetClipboard(m_previous);
        TheScoreClipboard().Clear();
        ScoreViewLyrics::TearDown();
    }
    std::string ClipboardText() const { return {m_clipboard.bytes.begin(), m_clipboard.bytes.end()}; }
    void SetClipboardText(const std::string& text) {
        m_clipboard.format = "text/plain";
        m_clipboard.bytes.assign(text.begin(), text.end());
    }
    std::string Typed() { return Editor().GetTextEditor()->GetText().lines.front(); }

    TTestClipboard m_clipboard;
    IClipboard* m_previous = nullptr;
};

// Typed and pasted characters keep their code page 1252 bytes; a syllable takes one line of a
// pasted text, and a pasted text larger than any symbol holds is left out.
TEST_F(ScoreViewTypedTextClipboard, TypedAndPastedTextKeepsItsCharactersAndASyllableOneLine) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    // The euro sign and curly quotes around x, as a keyboard layout types them.
    for (const char* typed : {"\xe2\x82\xac", "\xe2\x80\x9c", "x", "\xe2\x80\x9d"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(typed));
        QApplication::sendEvent(m_view, &press);
    }
    qvtest::ProcessFor(20);
    EXPECT_EQ(Typed(), "\x80\x93x\x94");
    SetClipboardText("la\nsecond line");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed(), "\x80\x93x\x94la");
    SetClipboardText(std::string(100000, 'a'));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed(), "\x80\x93x\x94la");
}

// A paste that would make the text larger than its record in the score file holds is left out, so
// that the score still saves: twice 40,000 letters, or 21,000 euro signs (three bytes each there).
TEST_F(ScoreViewTypedTextClipboard, APasteTheScoreFileCouldNotHoldIsLeftOut) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    SetClipboardText(std::string(40000, 'a'));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed().size(), 40000u);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed().size(), 40000u);
    Key(Qt::Key_Escape);
    Click(At(0.45, kBottomLine + 4));
    std::string euros;
    for (int i = 0; i < 21000; ++i) euros += "\xe2\x82\xac";
    SetClipboardText(euros);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed().size(), 0u);
    SetClipboardText(euros.substr(0, 3 * 15000));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(Typed() == std::string(15000, '\x80'));
}

TEST_F(ScoreViewTypedTextClipboard, CopyCutPasteAndDeleteGoToTheTypedText) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    ThreeNotesAndTheLyricTool();
    Type("Gloria");
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_clipboard.format, "text/plain");
    EXPECT_EQ(ClipboardText(), "ia");
    EXPECT_TRUE(TheScoreClipboard().GetBytes().empty());
    ASSERT_NE(Editor().GetTextEditor(), nullptr);

    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Typed(), "Glor");
    EXPECT_EQ(ClipboardText(), "ia");
    // Cut with nothing selected leaves the clipboard as it was.
    SetClipboardText("kept");
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(ClipboardText(), "kept");
    EXPECT_EQ(Typed(), "Glor");

    // Pasted UTF-8 becomes the text's own code page; the notes stay and no paste mode is armed.
    SetClipboardText("\xc3\xad" "a");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Typed(), "Glor\xed" "a");
    EXPECT_FALSE(g_PaletteManager.IsModeSet(PM::EditPaste));
    EXPECT_EQ(Columns().size(), 3u);

    // Edit > Delete removes the selected characters, not the notes.
    Key(Qt::Key_Home, Qt::ShiftModifier);
    m_view->OnCmdMsg(CQuavertine4View::kCmdEditDelete, nullptr);
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(Columns().size(), 3u);
    SetClipboardText("Ky");
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Verse(0)[0], "Ky| ");
}

}  // namespace

namespace {

// Free texts typed on the page with the text tool.
class ScoreViewFreeText : public ScoreViewLyrics {
protected:
    std::vector<CTextChunk*> Texts() const {
        std::vector<CTextChunk*> texts;
        for (CMeasureChunk* chunk : m_measure->GetChunks()) {
            if (auto* text = dynamic_cast<CTextChunk*>(chunk)) texts.push_back(text);
        }
        return texts;
    }
    // The client point of the open editor's rectangle at (dx, dy) pixels from its top-left.
    QPoint InEditor(int dx, int dy) {
        const TRect& rect = Editor().GetTextEditor()->GetRect();
        const TPoint scroll = m_view->GetScrollPosition();
        return {rect.left + dx + m_view->GetLeftRulerWidth() - scroll.x,
                rect.top + dy + m_view->GetTopRulerHeight() - scroll.y};
    }
};

TEST_F(ScoreViewFreeText, ATextTypedAtAPressIsInsertedThereAndEditedInPlaceLater) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenEmpty());
    m_view->setFocus();
    m_view->OnCmdMsg(CScoreEditor::kToolText, nullptr);
    Click(At(0.3, kBottomLine + 14));
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    EXPECT_EQ(Editor().GetTextEditKind(), CScoreEditor::kTextEditNew);
    // Letters that name tools go into the text.
    Type("Dolce");
    Key(Qt::Key_Return);
    Type("e");
    // A right press inside opens the text styles for the text and leaves it open, in the style
    // chosen there; a press outside (right or left) stores the text as one step at the measure
    // position of the press.
    int styleDialogs = 0;
    const CDialog::TModalHook oldHook = CDialog::SetModalHook([this, &styleDialogs](CDialog& dialog, int& result) {
        auto* styles = dynamic_cast<CTextStylesDlg*>(&dialog);
        if (styles == nullptr) return false;
        ++styleDialogs;
        // The caret's timer goes on firing while the dialog is open.
        m_view->OnTimer(CScoreEditor::kTimerCaret);
        styles->Create(false);
        styles->SelectWorkingStyle(CETextStyleMgr::kTitle);
        styles->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    Click(InEditor(2, 2), Qt::RightButton);
    CDialog::SetModalHook(oldHook);
    EXPECT_EQ(styleDialogs, 1);
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    // Back in the text, the caret shows and blinks again.
    EXPECT_TRUE(Editor().GetTextEditor()->IsCaretShown());
    EXPECT_TRUE(m_view->HasTimer(CScoreEditor::kTimerCaret));
    Click(At(0.8, kBottomLine - 12), Qt::RightButton);
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
    ASSERT_EQ(Texts().size(), 1u);
    CTextChunk* text = Texts()[0];
    EXPECT_EQ(text->GetText().GetLines(), (std::vector<std::string>{"Dolce", "e"}));
    EXPECT_EQ(text->GetText().GetStyle(), CETextStyleMgr::kTitle);
    EXPECT_EQ(UndoNames().front(), "Insert text");
    // Its top at the press: 14 steps above the bottom line, in 256ths of a step.
    EXPECT_NEAR(text->GetVerticalPosition() & 0xFFFFF, 14 * 256, 128);
    EXPECT_EQ(Columns().size(), 0u);

    // A press on the text opens it with the caret under the press; typing changes it as one step.
    m_view->RenderClient();
    const QPoint on = RecordCentre([&](const TChunkHitRect& hit) { return hit.chunk == text; }, 0.02);
    ASSERT_GE(on.x(), 0);
    Click(on);
    ASSERT_EQ(Editor().GetEditedText(), text);
    EXPECT_TRUE(text->IsBeingEdited());
    EXPECT_EQ(Editor().GetTextEditor()->GetCaretLine(), 0);
    EXPECT_LE(Editor().GetTextEditor()->GetCaretColumn(), 1);
    Key(Qt::Key_Home);
    Type("Molto ");
    // A press inside the editor moves the caret and keeps it open.
    Click(InEditor(1, 2));
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    EXPECT_EQ(Editor().GetTextEditor()->GetCaretColumn(), 0);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(text->IsBeingEdited());
    EXPECT_EQ(text->GetText().GetLines(), (std::vector<std::string>{"Molto Dolce", "e"}));
    EXPECT_EQ(UndoNames().front(), "Change text");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->GetText().GetLines(), (std::vector<std::string>{"Dolce", "e"}));

    // Emptied, the text is deleted; an empty new text is not inserted.
    Click(on);
    ASSERT_EQ(Editor().GetEditedText(), text);
    Key(Qt::Key_PageUp);
    Key(Qt::Key_Home);
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(UndoNames().front(), "Delete text");
    const size_t steps = UndoNames().size();
    Click(At(0.3, kBottomLine + 14));
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    Key(Qt::Key_Escape);
    EXPECT_EQ(UndoNames().size(), steps);
    EXPECT_TRUE(Texts().empty());
}

}  // namespace

namespace {

// Fret numbers typed into the notes of a tablature staff.
class ScoreViewFrets : public ScoreViewEdit {
protected:
    bool OpenTablature() {
        if (!OpenEmpty()) return false;
        if (!m_measure->GetStaff()->ConvertToTablature(nullptr, 6, nullptr, false, nullptr)) return false;
        Document().GetScore()->UpdatePartLayout(nullptr);
        m_view->RenderClient();
        m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(0);
        return m_entry->IsTablature();
    }
    std::vector<CTabulatureNoteChunk*> Notes() const {
        std::vector<CTabulatureNoteChunk*> notes;
        for (CVerticalEventChunk* column : Columns()) {
            for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(column->GetVoiceSlot(v)))
                    for (CTabulatureNoteChunk* note : stem->GetTabNotes()) notes.push_back(note);
            }
        }
        return notes;
    }
};

TEST_F(ScoreViewFrets, DigitsTypedAfterANewNoteGiveItsFretBackspaceDropsOneAndEnterEnds) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenTablature());
    m_view->setFocus();
    Key(Qt::Key_4);
    Click(At(0.3, kBottomLine + 2));
    ASSERT_EQ(Notes().size(), 1u);
    CTabulatureNoteChunk* note = Notes()[0];
    EXPECT_EQ(note->GetString(), 1);
    EXPECT_EQ(Editor().GetFretNote(), note);
    EXPECT_EQ(note->GetEditing(), CTabulatureNoteChunk::kReplaceFret);
    EXPECT_EQ(UndoNames().front(), "Insert note");

    // 1, 2, 3: 1, then 12, then 123 modulo 100.
    const struct {
        Qt::Key key;
        int32_t fret;
    } strokes[] = {{Qt::Key_1, 1}, {Qt::Key_2, 12}, {Qt::Key_3, 23}, {Qt::Key_Backspace, 2}, {Qt::Key_Delete, 0},
                   {Qt::Key_9, 9}};
    for (const auto& stroke : strokes) {
        Key(stroke.key);
        EXPECT_EQ(note->GetFret(), stroke.fret) << stroke.key;
    }
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16404));
    EXPECT_EQ(note->GetEditing(), CTabulatureNoteChunk::kAppendDigits);
    // Enter ends the entry; a digit then chooses a tool again.
    Key(Qt::Key_Return);
    EXPECT_EQ(Editor().GetFretNote(), nullptr);
    EXPECT_EQ(note->GetEditing(), CTabulatureNoteChunk::kNotEditing);
    Key(Qt::Key_5);
    EXPECT_EQ(note->GetFret(), 9);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16405));

    // A press with a note tool on the fret starts a fresh number there.
    const QPoint on = RecordCentre([&](const TChunkHitRect& hit) { return hit.chunk == note; });
    ASSERT_GE(on.x(), 0);
    Click(on);
    EXPECT_EQ(Notes().size(), 1u);
    ASSERT_EQ(Editor().GetFretNote(), note);
    Key(Qt::Key_7);
    EXPECT_EQ(note->GetFret(), 7);
    // Undo ends the entry and takes the digit back.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor().GetFretNote(), nullptr);
    EXPECT_EQ(note->GetFret(), 9);

    // A note tool on the rhythm stem gives it the tool's value as one Change note step.
    CTabulatureStemChunk* stem = note->GetTabStem();
    const int32_t before = stem->GetDurationCode();
    const QPoint rhythm = RecordCentre([&](const TChunkHitRect& hit) { return hit.chunk == stem; });
    ASSERT_GE(rhythm.x(), 0);
    Key(Qt::Key_6);
    Click(rhythm);
    EXPECT_EQ(stem->GetDurationCode(), before + 2);
    EXPECT_EQ(UndoNames().front(), "Change note");
    EXPECT_EQ(Notes().size(), 1u);
}

}  // namespace

namespace {

// A melody with lyrics typed on the piano's upper staff, copied to its lower staff, undone and
// redone, a tempo word typed above it, saved and opened again, all by X events.
class RealWindowMelodyWithLyrics : public RealWindowScoreViewEdit {
protected:
    bool XType(const char* text) {
        return XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QString::fromLatin1(text)});
    }
    bool XDrag(const QPoint& from, const QPoint& to) {
        const QPoint a = m_view->mapToGlobal(from);
        const QPoint b = m_view->mapToGlobal(to);
        const QPoint mid = (a + b) / 2;
        return XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(a.x()), QString::number(a.y())}) &&
               XDo({QStringLiteral("mousedown"), QStringLiteral("1")}) &&
               XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(mid.x()), QString::number(mid.y())}) &&
               XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(b.x()), QString::number(b.y())}) &&
               XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    void OnStaff(int staff) {
        m_view->RenderClient();
        m_entry = Editor().GetPage(0)->GetLine(0)->GetStaffEntry(staff);
        m_measure = m_entry != nullptr && m_entry->GetMeasures().size() > 1 ? m_entry->GetMeasures()[1] : nullptr;
    }
    std::vector<std::string> Syllables() const {
        std::vector<std::string> syllables;
        for (CVerticalEventChunk* column : Columns()) syllables.push_back(column->GetLyric(0).GetText());
        return syllables;
    }
    // The first line of each text of the measure.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (CMeasureChunk* chunk : m_measure->GetChunks()) {
            if (auto* text = dynamic_cast<CTextChunk*>(chunk)) texts.push_back(text->GetText().GetLine(0));
        }
        return texts;
    }
    void Grab(const char* name) {
        const std::filesystem::path folder = std::filesystem::path(qvtest::kBinaryDir) / "rendered_edit";
        std::filesystem::create_directories(folder);
        m_view->window()->grab().save(QString::fromStdString((folder / name).string()));
    }
};

TEST_F(RealWindowMelodyWithLyrics, IsCopiedToTheLowerStaffUndoneRedoneSavedAndOpenedAgain) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open(Sample("piano.enf", "Piano.enf")));
    OnStaff(0);
    ASSERT_NE(m_measure, nullptr);
    ASSERT_TRUE(Columns().empty());
    m_app->GetMainWnd()->show();
    m_view->window()->show();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_view->isVisible(); }));
    qvtest::ProcessFor(300);
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                     QString::number(m_app->GetMainWnd()->winId())}));
    m_view->setFocus();
    qvtest::ProcessFor(50);

    // Four quarter notes, then their syllables.
    ASSERT_TRUE(XKey("4"));
    const std::vector<int32_t> melody{kBottomLine + 2, kBottomLine + 4, kBottomLine + 6, kBottomLine + 3};
    for (size_t i = 0; i < melody.size(); ++i) ASSERT_TRUE(XClick(At(0.1 + 0.22 * double(i), melody[i])));
    ASSERT_EQ(Pitches(), melody);
    m_view->OnCmdMsg(CScoreEditor::kToolLyric, nullptr);
    ASSERT_TRUE(XClick(At(0.1, melody[0])));
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    ASSERT_TRUE(XType("Hap-py birth-day"));
    ASSERT_TRUE(XKey("Escape"));
    EXPECT_EQ(Editor().GetTextEditor(), nullptr);
    const std::vector<std::string> words{"Hap", "py", "birth", "day"};
    EXPECT_EQ(Syllables(), words);
    Grab("melody-typed.png");

    // A band over the measure, copied, pasted into the lower staff.
    ASSERT_TRUE(XKey("Escape"));
    ASSERT_TRUE(XKey("o"));
    ASSERT_TRUE(XDrag(At(0.02, kBottomLine + 14), At(0.98, kBottomLine - 6)));
    ASSERT_TRUE(XKey("ctrl+c"));
    ASSERT_TRUE(XKey("ctrl+v"));
    OnStaff(1);
    ASSERT_NE(m_measure, nullptr);
    ASSERT_TRUE(Columns().empty());
    ASSERT_TRUE(XClick(At(0.05, kBottomLine + 4)));
    EXPECT_EQ(Columns().size(), melody.size());
    EXPECT_EQ(Syllables(), words);
    const std::vector<int32_t> pasted = Pitches();
    Grab("melody-pasted.png");

    ASSERT_TRUE(XKey("ctrl+z"));
    EXPECT_TRUE(Columns().empty());
    ASSERT_TRUE(XKey("ctrl+y"));
    EXPECT_EQ(Pitches(), pasted);
    EXPECT_EQ(Syllables(), words);

    // A tempo word typed above the upper staff with the text tool.
    OnStaff(0);
    m_view->setFocus();
    m_view->OnCmdMsg(CScoreEditor::kToolText, nullptr);
    ASSERT_TRUE(XClick(At(0.05, kBottomLine + 16)));
    ASSERT_NE(Editor().GetTextEditor(), nullptr);
    ASSERT_TRUE(XType("Allegro"));
    Grab("text-typed.png");
    ASSERT_TRUE(XKey("Escape"));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Allegro"}));
    Grab("text-stored.png");

    ASSERT_TRUE(XKey("ctrl+s"));
    EXPECT_FALSE(Document().IsModified());
    const std::filesystem::path copy = m_dir / "typed.enf";
    std::filesystem::copy_file(Document().GetPathName(), copy);
    ASSERT_TRUE(Open(copy.string()));
    for (int staff : {0, 1}) {
        SCOPED_TRACE(staff);
        OnStaff(staff);
        ASSERT_NE(m_measure, nullptr);
        EXPECT_EQ(Pitches(), staff == 0 ? melody : pasted);
        EXPECT_EQ(Syllables(), words);
    }
    OnStaff(0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Allegro"}));
}

}  // namespace
