// The score view's input: the mouse and keys handed to the editor, the Hand tool's scrolling, the
// context menu, the temporary Nudge mode on Shift, the single-key shortcuts, and the edit-mode,
// tool, undo, page, view-mode and save commands.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QWheelEvent>

#include <functional>
#include <tuple>
#include <utility>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/editor/TextEditor.h"
#include "app/frames/EMFSplitter.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "dialogs/GuchMainDlg.h"
#include "edit/UndoHistory.h"
#include "layout/PreferenceReads.h"
#include "midi/model/Midi.h"
#include "midi/playback/PlaybackConsole.h"
#include "platform/core/CodePage.h"
#include "platform/core/StringTable.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/WinApp.h"
#include "layout/SpacingServices.h"
#include "layout/TextBlockMeasurer.h"
#include "score/containers/Part.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Score.h"

namespace {

// The palette keys open a hidden palette and leave a shown one alone.
void ShowPaletteIfHidden(int id) {
    if (!g_PaletteManager.IsPaletteVisible(id)) g_PaletteManager.ShowPalette(id, 0);
}

using PM = CPaletteManager;

// The bits have the values of the Win32 MK_ flags and can be combined: KeyFlags gives 0x1 | 0x4 =
// 0x5 for the left button with Shift held.
constexpr unsigned kMkLeft = 0x1;
constexpr unsigned kMkRight = 0x2;
constexpr unsigned kMkShift = 0x4;
constexpr unsigned kMkControl = 0x8;
constexpr int kIdsLayoutProperties = 24764;
constexpr int32_t kDocPrefLyrics = 8247;
constexpr int kToolLyric = 16530;
constexpr int kToolMultipleTie = 16415;

// Single-key shortcuts: the keys and their commands; with Ctrl the first three, with Shift the first
// six have commands of their own.
constexpr char kShortcutKeys[] = "123456789ABCDFGHILOPRSTUVXYZ";
// Parallel to kShortcutKeys by index, 28 entries in both: '9' is index 8 and runs 16400, 'A' is
// index 9 and runs 32850 (kCmdBeamCycle), 'Z' is index 27 and runs 32879 (kCmdClusterTool). A key
// added or removed in one table must move in the other at the same place.
constexpr int kShortcutCommands[] = {16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16400, 32850,
                                     32776, 32845, 32848, 63547, 32900, 32936, 16456, 63502, 32855, 16510,
                                     16425, 32837, 16499, 32853, 32849, 32878, 32901, 32879};
// Indexed like kShortcutKeys, so Ctrl+1 runs 16420 and Ctrl+3 runs 16416. keyPressEvent tests the
// index against the literal 3 here and 6 for the Shift table; the tables and these limits must
// change together.
constexpr int kCtrlCommands[] = {16420, 16418, 16416};
constexpr int kShiftCommands[] = {16423, 16424, 16425, 16426, 16427, 16428};

// The main window, which passes commands on to the active view.
CMDIFrameWnd* MainWindow() {
    // Null before the application object exists or when it has no main window, so callers test the
    // result.
    CWinApp* app = CWinApp::Get();
    return app != nullptr ? app->GetMainWnd() : nullptr;
}

// Packs Qt's modifiers and held buttons into the flag word the editor's mouse methods take. In a
// press event buttons() already contains the button just pressed; in a release event it no longer
// does.
unsigned KeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    unsigned flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMkLeft;
    if (buttons & Qt::RightButton) flags |= kMkRight;
    if (modifiers & Qt::ShiftModifier) flags |= kMkShift;
    if (modifiers & Qt::ControlModifier) flags |= kMkControl;
    return flags;
}

// Index of the key in the shortcut table; the keypad's digits count as digits; -1 when none.
int ShortcutIndex(const QKeyEvent& event) {
    const int key = event.key();
    char c = 0;
    // With Shift held Qt reports the shifted symbol, so on a US layout Shift+1 arrives as
    // Key_Exclam and not as Key_1. The six symbols are mapped back to '1' to '6', which are the
    // six keys that have a Shift command.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) c = static_cast<char>('0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_A && key <= Qt::Key_Z) c = static_cast<char>('A' + (key - Qt::Key_A));
    else if (key == Qt::Key_Exclam) c = '1';
    else if (key == Qt::Key_At) c = '2';
    else if (key == Qt::Key_NumberSign) c = '3';
    else if (key == Qt::Key_Dollar) c = '4';
    else if (key == Qt::Key_Percent) c = '5';
    else if (key == Qt::Key_AsciiCircum) c = '6';
    if (c == 0) return -1;
    // The search ends at the string's terminator. '0' and letters such as 'E' pass the mapping
    // above but are not in the table, so they end at -1 too.
    for (int i = 0; kShortcutKeys[i] != 0; ++i) {
        if (kShortcutKeys[i] == c) return i;
    }
    return -1;
}

}  // namespace

// ---- texts

ITextBlockMeasurer& CQuavertine4View::GetScreenMeasurer() {
    // Kept for the whole run: the layout services of every open score hold it.
    struct TScreen {
        // Members are constructed in the order of their declaration, and each of the next two
        // takes the one before it, so this order must stay. The image only has to give the context
        // something to measure on; nothing in it is shown.
        QImage image{8, 8, QImage::Format_RGB32};
        CQtDC dc{image};
        CTextBlockMeasurer measurer{&dc};
    };
    // Built on the first call and not deleted, so no destructor runs at program exit while a
    // layout service may still hold the pointer.
    static TScreen* screen = new TScreen;
    return screen->measurer;
}

void CQuavertine4View::MeasureTexts(CScore& score) {
    // A score whose layout is of another kind, or which has none, fails the cast and keeps its
    // layout as it is; its parts' texts are measured all the same. The measurer is installed
    // first, so spacing and text metrics rest on the same fonts.
    if (auto* spacing = dynamic_cast<CSpacingServices*>(score.GetLayout())) spacing->SetTextMeasurer(&GetScreenMeasurer());
    for (int32_t p = 0; p < score.GetPartCount(); ++p) score.GetPart(p)->PrepareTextMetrics(GetScreenMeasurer());
}

// ---- commands

void CQuavertine4View::RegisterInputCommands() {
    // The range takes in one id past kLastTool. The handlers capture the id by value, since they
    // run long after the loop variable is gone.
    for (int id = PM::kFirstTool; id <= PM::kLastTool + 1; ++id) {
        OnCommand(id, [this, id]() { OnToolCommand(id); });
        OnUpdateCommand(id, [this, id](CCmdUI& ui) {
            ui.SetCheck(g_PaletteManager.IsToolActive(id));
            bool enable = g_PaletteManager.IsToolEnabled(id);
            // When the document's preference 8247 is 1 the lyric tool is disabled even if the
            // palette manager would allow it. Without a score the preference can't be asked, and
            // the palette manager's answer stands.
            if (id == kToolLyric && GetScore() != nullptr &&
                PreferenceInt(GetScore()->GetDocument(), kDocPrefLyrics, 0) == 1)
                enable = false;
            ui.Enable(enable);
        });
    }
    // kCmdInsertMode and kCmdInsertKey lead to the same bit, so both show their check mark
    // together.
    const std::pair<int, uint32_t> modes[] = {
        {kCmdInsertMode, PM::EditInsert},           {kCmdInsertKey, PM::EditInsert},
        {kCmdDeleteByGroup, PM::EditDeleteByGroup}, {kCmdPropertiesMode, PM::EditProperties},
        {kCmdHandMode, PM::EditHand},
    };
    for (const auto& [id, bit] : modes) {
        // The capture is written bit = bit because a structured binding can't be captured by name
        // in C++17; the same form is used in the loops below.
        OnCommand(id, [this, bit = bit]() { SetMode(bit); });
        OnUpdateCommand(id, [bit = bit](CCmdUI& ui) { ui.SetCheck(g_PaletteManager.IsModeSet(bit)); });
    }
    // Unlike the modes above, a second press of these goes back to the mode that was set before;
    // ToggleMode keeps track of it.
    const std::pair<int, uint32_t> toggles[] = {
        {kCmdSelectMode, PM::EditSelect}, {kCmdZoomMode, PM::EditZoom}, {kCmdNudgeMode, PM::EditNudge}};
    for (const auto& [id, bit] : toggles) {
        OnCommand(id, [this, bit = bit]() { ToggleMode(bit); });
        OnUpdateCommand(id, [bit = bit](CCmdUI& ui) { ui.SetCheck(g_PaletteManager.IsModeSet(bit)); });
    }
    // Both the mode and the tool are reset. With the tool left selected, later switching to Insert
    // mode would go on with it, and a right click there would go to the editor instead of opening
    // the layout menu.
    OnCommand(kCmdEscape, [this]() {
        g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditProperties);
        g_PaletteManager.ClearToolSelection(true);
        RefreshMode();
    });
    for (const auto& [id, bit] : {std::pair<int, uint32_t>{kCmdAutoSpacing, PM::EditAutoSpacing},
                                  std::pair<int, uint32_t>{kCmdAutoBeaming, PM::EditAutoBeaming}}) {
        OnCommand(id, [this, bit = bit]() {
            // The exclusive or flips this one flag and leaves the other bits of the word, the
            // current mode among them, as they were.
            g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() ^ bit);
            RefreshMode();
        });
        OnUpdateCommand(id, [bit = bit](CCmdUI& ui) { ui.SetCheck(g_PaletteManager.IsModeSet(bit)); });
    }
    OnCommand(kCmdDotTool, [this]() { ToggleToolOrSwapModes(PM::kToolDot); });
    OnCommand(kCmdMultipleTieTool, [this]() { ToggleToolOrSwapModes(kToolMultipleTie); });
    OnCommand(kCmdBeamCycle, [this]() {
        // Beams apply to the note tools from the eighth to the 128th; with another tool selected
        // the key does nothing. Otherwise the presses go round: right, middle, left, then right
        // again, where the last else also serves as the start when no beam tool is active.
        if (g_PaletteManager.FindSelectedToolInRange(PM::kToolNoteEighth, PM::kToolNote128th) == 0) return;
        if (g_PaletteManager.IsToolActive(PM::kToolRightBeam)) g_PaletteManager.SelectTool(PM::kToolMiddleBeam);
        else if (g_PaletteManager.IsToolActive(PM::kToolMiddleBeam)) g_PaletteManager.SelectTool(PM::kToolLeftBeam);
        else g_PaletteManager.SelectTool(PM::kToolRightBeam);
        RefreshMode();
    });
    OnCommand(kCmdDeleteToggle, [this]() {
        // The first press only enters the delete mode, and SetMode refreshes the views itself.
        // Further presses in that mode alternate: with a tool selected it is stored and cleared,
        // with none selected the stored one comes back.
        if (!g_PaletteManager.IsModeSet(PM::EditDeleteByGroup)) {
            SetMode(PM::EditDeleteByGroup);
            return;
        }
        if (g_PaletteManager.GetSelectedTool() != 0) {
            g_PaletteManager.SaveToolState();
            g_PaletteManager.ClearToolSelection(true);
        } else {
            g_PaletteManager.RestoreToolState();
        }
        RefreshMode();
    });
    OnCommand(kCmdClusterTool, [this]() {
        // A second press leaves the cluster tool for the note or rest tool used last, so the key
        // works as a switch between the two.
        if (g_PaletteManager.FindSelectedToolInRange(PM::kToolNoteBreve, PM::kToolCluster) != 0 &&
            g_PaletteManager.IsToolActive(PM::kToolCluster))
            g_PaletteManager.SelectTool(g_PaletteManager.GetLastNoteOrRestTool());
        else g_PaletteManager.SelectTool(PM::kToolCluster);
        RefreshMode();
    });

    OnCommand(kCmdUndo, [this]() { UndoOrRedo(true, 1); });
    OnCommand(kCmdRedo, [this]() { UndoOrRedo(false, 1); });
    OnUpdateCommand(kCmdUndo, [this](CCmdUI& ui) { ui.Enable(CanUndoOrRedo(true)); });
    OnUpdateCommand(kCmdRedo, [this](CCmdUI& ui) { ui.Enable(CanUndoOrRedo(false)); });
    OnCommand(kCmdUndoList, [this]() { ShowUndoRedoList(true); });
    OnCommand(kCmdRedoList, [this]() { ShowUndoRedoList(false); });
    OnUpdateCommand(kCmdUndoList, [this](CCmdUI& ui) { ui.Enable(CanUndoOrRedo(true)); });
    OnUpdateCommand(kCmdRedoList, [this](CCmdUI& ui) { ui.Enable(CanUndoOrRedo(false)); });

    OnCommand(kCmdNextPage, [this]() { GoToPage(true); });
    OnCommand(kCmdPreviousPage, [this]() { GoToPage(false); });
    // Page indices count from 0, so the first page has index 0 and has no previous page. Without
    // an editor both entries are disabled.
    OnUpdateCommand(kCmdNextPage, [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && !m_editor->IsLastPage()); });
    OnUpdateCommand(kCmdPreviousPage,
                    [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && m_editor->GetCurrentPageIndex() > 0); });

    // The second value is the score's own layout mode number and does not follow the order of the
    // command ids: 905 (vertical) is mode 1, while 902 (long) is mode 3.
    const std::pair<int, int32_t> viewModes[] = {{kCmdViewHorizontal, 0}, {kCmdViewVertical, 1},
                                                 {kCmdViewFacing, 2}, {kCmdViewLong, 3}};
    for (const auto& [id, mode] : viewModes) {
        OnCommand(id, [this, mode = mode]() {
            // The mode belongs to the score and not to this view, so the other windows on the
            // document change with it and are updated too.
            if (CScore* score = GetScore()) score->SetLayoutMode(mode);
            InvalidateAll(true);
            UpdateAllDocumentViews();
        });
        OnUpdateCommand(id, [this, mode = mode](CCmdUI& ui) {
            ui.SetCheck(GetScore() != nullptr && GetScore()->GetLayoutMode() == mode);
        });
    }
    OnCommand(kCmdSave, [this]() {
        if (CQuavertine4Doc* document = GetScoreDocument()) document->OnFileSave();
    });
    OnCommand(kCmdSaveAs, [this]() {
        if (CQuavertine4Doc* document = GetScoreDocument()) document->OnFileSaveAs();
    });
    OnCommand(kCmdGoTo, [this]() {
        if (m_editor != nullptr) m_editor->RunGoToDialog();
    });
    OnCommand(kCmdSelectAll, [this]() {
        if (m_editor == nullptr) return;
        m_editor->SelectMeasuresInColumns(-1, -1, -1);
        m_editor->SetSelectionBoundsToPage();
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdEditDelete, [this]() {
        CScore* score = GetScore();
        if (m_editor == nullptr || score == nullptr) return;
        // Typed text (or a fret) takes the Delete key first.
        if (m_editor->OnKeyDown(CTextEditor::kDelete, false)) {
            InvalidateAll(true);
            return;
        }
        m_editor->DeleteSelection();
        // The parts are laid out before the views are told to repaint, so that they draw the score
        // as it stands after the deletion.
        score->UpdatePartLayout(nullptr);
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdCopy, [this]() {
        if (m_editor == nullptr) return;
        // Copying repaints this view alone, while Cut below also updates the document's other
        // views.
        m_editor->CopySelection();
        InvalidateAll(true);
    });
    OnCommand(kCmdCut, [this]() {
        if (m_editor == nullptr || GetScore() == nullptr) return;
        m_editor->CutSelection();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    // Paste and Paste Replace arm the mode; the next press pastes.
    for (const auto& [id, bit] : {std::pair{kCmdPaste, PM::EditPaste}, std::pair{kCmdPasteReplace, PM::EditPasteReplace}}) {
        OnCommand(id, [this, bit = bit]() {
            // An open text editor takes the clipboard at once and the paste mode is not armed, so
            // the next click doesn't also paste music. With no text being typed, the mode is set
            // unless it is armed already.
            if (m_editor != nullptr && m_editor->PasteIntoTextEditor()) {
                InvalidateAll(true);
                return;
            }
            TheScoreClipboard().SetShowOptionsDialog(true);
            if (!g_PaletteManager.IsModeSet(bit)) SetMode(bit);
            UpdateAllDocumentViews();
        });
    }
    // Edit > Special: the selection's stems, beams and voices.
    const std::pair<int, void (CScoreEditor::*)()> specials[] = {
        {kCmdBeamNotes, &CScoreEditor::BeamSelectedNotes},
        {kCmdSplitVoices, &CScoreEditor::SplitVoices},
        {kCmdVerticalAlignment, &CScoreEditor::AlignVertically},
        {kCmdSwapStems, &CScoreEditor::SwapStems},
        {kCmdHalfBeamDirection, &CScoreEditor::ChangeHalfBeamDirection},
        {kCmdDeleteSelectedArticulations, &CScoreEditor::DeleteSelectedArticulations},
    };
    for (const auto& [id, operation] : specials) {
        // The operations are member pointers called on this view's editor, so a new one needs just
        // a table entry as long as it takes no arguments and is content with one layout pass
        // afterwards.
        OnCommand(id, [this, operation = operation]() {
            if (m_editor == nullptr || GetScore() == nullptr) return;
            ((*m_editor).*operation)();
            GetScore()->UpdatePartLayout(nullptr);
            InvalidateAll(true);
            UpdateAllDocumentViews();
        });
    }
    OnCommand(kCmdFlipStem, [this]() {
        if (m_editor == nullptr || GetScore() == nullptr) return;
        // True means selected stems were flipped and the parts need a new layout. Otherwise the
        // exclusive or flips both stem bits together, so pressing the key twice with nothing
        // selected puts both back as they were, and the tool cursor is refreshed without a layout.
        if (m_editor->FlipSelectedStems()) {
            GetScore()->UpdatePartLayout(nullptr);
        } else {
            // Nothing selected: new notes get the other stem direction.
            g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() ^ (PM::EditStemFlipped | PM::EditStemDown));
            RefreshToolCursor(false);
        }
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdApplyAutoBeaming, [this]() {
        if (m_editor == nullptr) return;
        m_editor->ApplyAutoBeams();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdApplyAutoSpacing, [this]() {
        if (m_editor == nullptr) return;
        m_editor->ApplyAutoSpacing();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdStaffSpacing, [this]() {
        if (m_editor == nullptr) return;
        m_editor->EditStaffSpacing();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnUpdateCommand(kCmdStaffSpacing, [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && !IsImagePane()); });
    OnCommand(kCmdTranspose, [this]() {
        if (m_editor == nullptr) return;
        m_editor->Transpose();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnUpdateCommand(kCmdTranspose, [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && !IsImagePane()); });
    OnCommand(kCmdGuitarChordLibrary, [this]() {
        CQuavertine4Doc* document = GetScoreDocument();
        if (document == nullptr) return;
        CGuchMainDlg dialog;
        // The owner has to be set before the dialog runs, since DoModal returns only when the
        // dialog is closed.
        dialog.GetWorkingChord().SetOwner(document);
        dialog.DoModal();
        // The chord scale and name form are the document's: its chord symbols follow.
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnCommand(kCmdSystemManager, [this]() {
        if (m_editor == nullptr) return;
        m_editor->EditSystemManager();
        InvalidateAll(true);
        UpdateAllDocumentViews();
    });
    OnUpdateCommand(kCmdSystemManager, [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && !IsImagePane()); });
    OnCommand(kCmdSelectEntirePart, [this]() {
        if (m_editor == nullptr) return;
        m_editor->SelectStaffMeasures(-1, -1);
        UpdateAllDocumentViews();
    });
    // Structure edits of the layout menu: System Insert Above, Below and Remove, Staff Insert Above and Below.
    const std::pair<int, std::function<bool(CScoreEditor&)>> structure[] = {
        {32827, [](CScoreEditor& editor) { return editor.InsertSystemAbove(); }},
        {32830, [](CScoreEditor& editor) { return editor.InsertSystemBelow(); }},
        {32917, [](CScoreEditor& editor) { return editor.InsertStaff(false); }},
        {32919, [](CScoreEditor& editor) { return editor.InsertStaff(true); }},
        {32833, [](CScoreEditor& editor) { return editor.RemoveSystem(); }}};
    for (const auto& [id, edit] : structure) {
        // An operation that returns false ends the handler without a repaint. The null test comes
        // first in the condition because the edit is given the editor by reference.
        OnCommand(id, [this, edit = edit]() {
            if (m_editor == nullptr || !edit(*m_editor)) return;
            InvalidateAll(true);
            UpdateAllDocumentViews();
        });
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(m_editor != nullptr && !IsImagePane()); });
    }
    // Staff Remove, and the ossia entries: from the layout menu at the point where it was opened,
    // else on the current staff at the last click's measure.
    const auto menuPoint = [this]() {
        // Worked out at the moment of the call: m_lastClick holds client pixels, which are turned
        // into document pixels with the current scroll position and then into a view point at the
        // painter's zoom. It uses m_editor without a test, so its callers test the editor first.
        const TPoint p = ToViewPixels(m_lastClick.x, m_lastClick.y);
        return TViewPoint::FromPixels(p.x, p.y, m_editor->GetPainter().GetZoom());
    };
    const std::tuple<int, std::function<bool(CScoreEditor&)>, std::function<bool(CScoreEditor&)>> staves[] = {
        {32921, [](CScoreEditor& editor) { return editor.RemoveStaff(); },
         [](CScoreEditor& editor) { return editor.CanRemoveStaff(); }},
        {33213, [this, menuPoint](CScoreEditor& editor) { return editor.InsertOssia(menuPoint(), true, m_inLayoutMenu); },
         {}},
        {33214,
         [this, menuPoint](CScoreEditor& editor) { return editor.InsertOssia(menuPoint(), false, m_inLayoutMenu); }, {}},
        {35027,
         [this, menuPoint](CScoreEditor& editor) { return editor.StaffPropertiesAtClick(menuPoint(), m_inLayoutMenu); },
         {}},
        {33215, [this, menuPoint](CScoreEditor& editor) { return editor.RemoveOssia(menuPoint(), m_inLayoutMenu); },
         [this, menuPoint](CScoreEditor& editor) {
             // A state query: it looks at the staff under the menu's point without making it current.
             return m_inLayoutMenu ? editor.CanRemoveOssiaAt(menuPoint()) : editor.CanRemoveOssia();
         }}};
    for (const auto& [id, edit, enabled] : staves) {
        // The edits read m_inLayoutMenu when they run, not when they are registered;
        // ShowLayoutMenu sets it around both the state queries and the command itself.
        OnCommand(id, [this, edit = edit]() {
            if (m_editor == nullptr || !edit(*m_editor)) return;
            InvalidateAll(true);
            UpdateAllDocumentViews();
        });
        OnUpdateCommand(id, [this, enabled = enabled](CCmdUI& ui) {
            // An empty third entry means the command has no condition of its own. The tests run
            // from left to right, so the query is called only when there is an editor and this is
            // not the image pane.
            ui.Enable(m_editor != nullptr && !IsImagePane() && (!enabled || enabled(*m_editor)));
        });
    }
}

CQuavertine4View* CQuavertine4View::OpenNewWindow() {
    CQuavertine4Doc* document = GetScoreDocument();
    // Each step needs the one before it: no document, no template or no frame leads to the null
    // return below, and nothing is shown.
    CDocTemplate* docTemplate = document != nullptr ? document->GetDocTemplate() : nullptr;
    CMDIChildWnd* frame = docTemplate != nullptr ? docTemplate->CreateNewFrame(document) : nullptr;
    if (frame == nullptr) return nullptr;
    // Inside the main window the frame becomes one of its children; without a main window it is
    // shown as a window of its own. The view gets its initial update after that, once it has its
    // place in a frame.
    if (CMDIFrameWnd* main = MainWindow()) main->AddChild(frame);
    else frame->show();
    CView* view = frame->GetActiveView();
    if (view != nullptr) view->OnInitialUpdate();
    // A frame whose active view is of another type stays open and gives null to the caller.
    return dynamic_cast<CQuavertine4View*>(view);
}

// Common last step of the mode and tool commands. The palette manager is global, so a change made
// here holds for the other views as well and they are updated along with the cursor and the
// pointer shape.
void CQuavertine4View::RefreshMode() {
    RefreshToolCursor(false);
    setCursor(g_PaletteManager.GetCurrentCursor());
    UpdateAllDocumentViews();
}

void CQuavertine4View::SetMode(uint32_t bit) {
    // The whole mode mask is passed with the one new bit, so that the new mode takes the place of
    // the current one instead of being added to it.
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, bit);
    RefreshMode();
}

void CQuavertine4View::ToggleMode(uint32_t bit) {
    if (g_PaletteManager.IsModeSet(bit)) {
        // Goes back to the mode stored when this one was entered: from Insert, pressing Select
        // stores Insert and sets Select, and pressing it again brings Insert back. If the stored
        // bits hold this same mode the toggle would have no effect, so the next line falls back to
        // Insert.
        g_PaletteManager.SetEditModeBits(PM::EditModeMask, g_PaletteManager.GetSavedModeBits());
        if (g_PaletteManager.IsModeSet(bit)) g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditInsert);
    } else {
        g_PaletteManager.SetSavedModeBits(g_PaletteManager.GetEditMode() & PM::EditModeMask);
        g_PaletteManager.SetEditModeBits(PM::EditModeMask, bit);
    }
    RefreshMode();
}

void CQuavertine4View::ToggleToolOrSwapModes(int tool) {
    // Three cases: another tool selected, then this one replaces it in Insert mode; this tool in
    // Insert or Delete mode, then the two modes are swapped; this tool in some other mode, then
    // back to Insert. So pressing D again and again selects the dot, then deletes with it, then
    // inserts again.
    if (g_PaletteManager.GetSelectedTool() != tool) {
        g_PaletteManager.ClearToolSelection(true);
        g_PaletteManager.SelectTool(tool);
        g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditInsert);
    } else if (g_PaletteManager.IsModeSet(PM::EditInsert | PM::EditDeleteByGroup)) {
        // One of the two bits is set and the other clear, so flipping both exchanges them: Insert
        // becomes Delete and the next press turns it back.
        g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() ^ (PM::EditInsert | PM::EditDeleteByGroup));
    } else {
        g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditInsert);
    }
    RefreshMode();
}

void CQuavertine4View::OnToolCommand(int id) {
    g_PaletteManager.SelectTool(id);
    // The command can come from a palette or a menu; taking the focus makes the next keys arrive
    // at this view.
    setFocus();
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditInsert);
    RefreshMode();
}

bool CQuavertine4View::CanUndoOrRedo(bool undo) {
    CQuavertine4Doc* document = GetScoreDocument();
    // A step still open waits, and so does a take being recorded: steps taken back under it would
    // go into the take, or take away the track it records into.
    if (document == nullptr || document->GetTransaction().IsOpen()) return false;
    if (document->GetMidi() != nullptr && document->GetMidi()->IsRecording()) return false;
    return undo ? document->GetHistory().CanUndo() : document->GetHistory().CanRedo();
}

void CQuavertine4View::UndoOrRedo(bool undo, int steps) {
    CQuavertine4Doc* document = GetScoreDocument();
    // The state is tested here as well, because this method is public and can be called without
    // the menu entry's enabled state having been asked.
    if (document == nullptr || GetScore() == nullptr || !CanUndoOrRedo(undo)) return;
    StepHistory(*document, undo, steps);
    // The result of the steps is not looked at: even when none was taken, ending the text entry
    // may have changed what the views show.
    InvalidateAll(true);
    UpdateAllDocumentViews();
}

bool CQuavertine4View::StepHistory(CQuavertine4Doc& document, bool undo, int steps) {
    // A syllable, text or fret being typed is stored first: no editor may outlive what it edits.
    for (CView* view : document.GetViews()) {
        // Each window on the document has its own editor, so one that was not the source of the
        // command may hold an open text too. Views of other kinds, and score views without an
        // editor, are passed over.
        auto* scoreView = dynamic_cast<CQuavertine4View*>(view);
        if (CScoreEditor* editor = scoreView != nullptr ? scoreView->m_editor.get() : nullptr) {
            editor->EndTextEdit(false);
            editor->EndFretEntry();
        }
    }
    CUndoHistory& history = document.GetHistory();
    // Counts the steps that succeeded; the loop stops at the first one the history refuses. With 5
    // steps asked and 3 available, three are taken and the result is still true.
    int taken = 0;
    while (taken < steps && (undo ? history.Undo() : history.Redo())) ++taken;
    // The console's strips show the channels, programs, volumes and pans the restored document
    // gives its instruments.
    if (CMidi* midi = document.GetMidi(); midi != nullptr && taken > 0) {
        playback_console::Notify(midi, playback_console::kCodeProgram);
        playback_console::Notify(midi, playback_console::kCodeVolume);
        playback_console::Notify(midi, playback_console::kCodePan);
    }
    CScore* score = document.GetScore();
    // Without a score there is nothing to measure or lay out, but steps taken in the history still
    // count for the result.
    if (taken == 0 || score == nullptr) return taken > 0;
    // The texts are measured again, the parts laid out twice and the voice times recomputed.
    MeasureTexts(*score);
    // The staves' derived state (stem extents among it) follows the restored symbols.
    for (int32_t p = 0; p < score->GetPartCount(); ++p) score->GetPart(p)->RefreshStaves();
    // The texts and the staves are brought up to date above because spacing uses the text
    // measures; the voice times are computed last, on the final layout. Moving one of these calls
    // would let a later one work from values of the score before the step.
    score->UpdatePartLayout(nullptr);
    score->UpdatePartLayout(nullptr);
    score->ComputeVoiceTimes();
    return true;
}

void CQuavertine4View::ShowUndoRedoList(bool undo) {
    // A view whose top-level window is not the main frame shows no list. The plain undo or redo
    // id, not the list command's own, tells the frame which of the two to show.
    if (auto* frame = dynamic_cast<CMainFrame*>(window())) {
        frame->ShowUndoRedoList(undo ? kCmdUndo : kCmdRedo, this);
    }
}

void CQuavertine4View::GoToPage(bool next) {
    if (m_editor == nullptr) return;
    if (next) m_editor->NextPage();
    else m_editor->PrevPage();
    UpdateAllDocumentViews();
    // Read after the page change, so it is the new page's position. It is given to both bars as an
    // absolute thumb position, and the other pane is sent to the same place whatever the direction
    // of the split.
    const TPoint at = m_editor->GetCurrentPagePosition();
    ScrollHorz(kThumbTrack, at.x);
    ScrollVert(kThumbTrack, at.y);
    if (CQuavertine4View* other = GetOtherPane()) {
        other->ScrollHorz(kThumbTrack, at.x);
        other->ScrollVert(kThumbTrack, at.y);
    }
}

// ---- scrolling both panes

void CQuavertine4View::OnBarScroll(unsigned code, int position) {
    // The low byte of the code belongs to the horizontal bar, and kNoScroll there means that the
    // vertical bar was moved.
    const bool horizontal = (code & 0xFFu) != kNoScroll;
    CEMFSplitter* splitter = GetSplitter();
    CQuavertine4View* other = GetPaneCount() == 2 ? GetOtherPane() : nullptr;
    const int along = horizontal ? CEMFSplitter::kColumns : CEMFSplitter::kRows;
    // Side by side panes share horizontal scrolling and stacked panes share vertical scrolling.
    // For the other direction, or with a single pane, just this view scrolls.
    if (other == nullptr || splitter == nullptr || splitter->GetArrangement() != along) {
        CScrollZoomView::OnBarScroll(code, position);
        return;
    }
    // Moving the other pane's bar can lead back to this handler. A call that arrives while the
    // flag is set is dropped, otherwise the two panes could go on moving each other. wheelEvent
    // uses the same flag, so both must clear it on their way out.
    if (m_scrollSyncGuard) return;
    m_scrollSyncGuard = true;
    CScrollZoomView::OnBarScroll(code, position);
    // The same place in pixels: the panes' bars may count in different scales.
    if (horizontal) other->ScrollHorz(kThumbTrack, GetScrollPixel(0));
    else other->ScrollVert(kThumbTrack, GetScrollPixel(1));
    m_scrollSyncGuard = false;
    InvalidateAll(true);
    other->InvalidateAll(true);
}

void CQuavertine4View::wheelEvent(QWheelEvent* event) {
    // Ends the round trip between the panes: this view passes the event to the other one, whose
    // own wheelEvent passes it back, and that second call returns here because the flag is still
    // set.
    if (m_scrollSyncGuard) return;
    m_scrollSyncGuard = true;
    InvalidateAll(true);
    CScrollZoomView::wheelEvent(event);
    if (m_editor != nullptr) {
        // The page moved under the pointer: the ghost follows to the pitch now under it.
        const QPoint at = event->position().toPoint();
        // The pointer kept its client position, but the scroll position has changed, so the
        // conversion is done after the base class has scrolled and gives a different document
        // pixel.
        const TPoint p = ToViewPixels(at.x(), at.y());
        m_editor->ResetInsertCursor();
        m_editor->UpdateInsertCursor(p.x, p.y);
    }
    // A zoom step reaches the other pane through the zoom itself; a scroll step is passed on.
    if (!(event->modifiers() & Qt::ControlModifier) && GetPaneCount() == 2) {
        if (CQuavertine4View* other = GetOtherPane()) other->wheelEvent(event);
    }
    m_scrollSyncGuard = false;
}

// ---- mouse

TPoint CQuavertine4View::ToViewPixels(int x, int y) const {
    // With a left ruler 20 pixels wide and the view scrolled by 300, client x 120 gives 120 - 20 +
    // 300 = 400. The result is in pixels at the current zoom; TViewPoint::FromPixels takes the
    // zoom out where that is needed.
    const TPoint scroll = GetScrollPosition();
    return {x - GetLeftRulerWidth() + scroll.x, y - GetTopRulerHeight() + scroll.y};
}

// A true result also means that the editor exists, so the mouse handlers use m_editor after it
// without a test of their own. The image pane lets the editor have the pointer just for the Hand
// and Zoom modes.
bool CQuavertine4View::EditorTakesPointer() const {
    return m_editor != nullptr && (!IsImagePane() || g_PaletteManager.IsModeSet(PM::EditHand | PM::EditZoom));
}

void CQuavertine4View::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const unsigned flags = KeyFlags(event->modifiers(), event->buttons());
    if (event->button() == Qt::RightButton) {
        OnRightButtonDown(at.x(), at.y(), flags);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // The strips leave out their common corner: (100, 5) is the top ruler, (5, 100) the left one,
    // and (5, 5) neither, so a press there goes on to the editor.
    if (at.y() < kRulerSize && at.x() >= kRulerSize) m_dragRuler = &m_topRuler;
    else if (at.x() < kRulerSize && at.y() >= kRulerSize) m_dragRuler = &m_leftRuler;
    else m_dragRuler = nullptr;
    // A press in a ruler strip ends here, whether or not the ruler found something to drag, and
    // leaves m_lastClick alone.
    if (m_dragRuler != nullptr) {
        m_dragRuler->BeginDrag(at.x(), at.y());
        return;
    }
    // Kept in client pixels. The Hand tool measures its first movement from it, and the ossia and
    // staff commands take their point from it, so it is set before the editor sees the press.
    m_lastClick = {at.x(), at.y()};
    if (EditorTakesPointer()) {
        const TPoint p = ToViewPixels(at.x(), at.y());
        if (m_editor->OnLButtonDown(p.x, p.y, flags)) {
            InvalidateAll(true);
            UpdateAllDocumentViews();
        }
    }
    RefreshToolCursor(true);
    setCursor(g_PaletteManager.GetCurrentCursor());
}

void CQuavertine4View::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // In Properties mode the first press opened the dialog already.
    if (event->button() == Qt::LeftButton && g_PaletteManager.IsModeSet(PM::EditProperties)) return;
    // Qt sends the double click in place of the second press. Where it has no meaning of its own
    // it is therefore passed on as a press, or the second of two quick clicks, such as two notes
    // entered fast, would be lost.
    const bool opens = event->button() == Qt::LeftButton && at.x() >= kRulerSize && at.y() >= kRulerSize &&
                       g_PaletteManager.IsModeSet(PM::EditSelect) && EditorTakesPointer();
    if (!opens) {
        mousePressEvent(event);
        return;
    }
    const TPoint p = ToViewPixels(at.x(), at.y());
    // The editor is known to exist here, since EditorTakesPointer is part of the condition above.
    if (m_editor->OnLButtonDblClk(p.x, p.y)) {
        InvalidateAll(true);
        UpdateAllDocumentViews();
    }
}

void CQuavertine4View::OnRightButtonDown(int x, int y, unsigned flags) {
    const uint32_t word = g_PaletteManager.GetEditMode();
    const bool noTool = g_PaletteManager.GetSelectedTool() == 0;
    // Properties mode opens the menu with or without a tool; Insert and Delete open it only with
    // no tool selected. So in Insert mode with a note tool the right click goes to the editor, and
    // after the tool is cleared the same click opens the menu.
    const bool menu = (word & PM::EditProperties) != 0 || ((word & PM::EditInsert) != 0 && noTool) ||
                      ((word & PM::EditDeleteByGroup) != 0 && noTool);
    if (!menu) {
        if (EditorTakesPointer()) {
            const TPoint p = ToViewPixels(x, y);
            m_editor->OnRButtonDown(p.x, p.y, flags);
        }
        InvalidateAll(true);
        return;
    }
    // Must be set before the menu is built: the state queries of its entries already ask for the
    // staff under this point. The menu itself needs the position on the screen, hence the mapping.
    m_lastClick = {x, y};
    ShowLayoutMenu(mapToGlobal(QPoint(x, y)));
}

void CQuavertine4View::ShowLayoutMenu(const QPoint& global) {
    // The menu stays alive after it closes, since GetLayoutMenu hands it out, and is replaced at
    // the next right click. Deleting a null pointer does nothing, which covers the first time; as
    // the view's child the last menu goes with the view.
    delete m_layoutMenu;
    m_layoutMenu = new QMenu(this);
    m_layoutMenu->setAttribute(Qt::WA_DeleteOnClose, false);
    m_layoutMenu->setTitle(QString::fromStdString(QvLoadString(kIdsLayoutProperties)));
    // The entries written as numbers are registered by the same numbers: 32945, 32819 and 906 are
    // kCmdBracketing, kCmdSystemManager and kCmdAddEmptyPages, and the System, Staff and Ossia ids
    // stand in RegisterInputCommands. Changing an id in one place breaks its entry here.
    const std::pair<int, const char*> items[] = {
        {kCmdStaffSpacing, "Staff Spacing..."}, {35027, "Staff Properties..."}, {32945, "Bracketing..."},
        {32819, "System Manager..."}, {32939, "Part Linking..."}, {906, "Add empty pages..."},
        {32827, "System Insert Above"}, {32830, "System Insert Below"}, {32833, "System Remove"},
        {32917, "Staff Insert Above"}, {32919, "Staff Insert Below"}, {32921, "Staff Remove"},
        {33213, "Ossia Insert Above"}, {33214, "Ossia Insert Below"}, {33215, "Ossia Remove"},
        {kCmdGoTo, "Go To..."}, {kCmdSelectEntirePart, "Select entire part"}};
    m_layoutMenu->addSection(m_layoutMenu->title());
    // On while the states are asked, so that Ossia Remove is judged by the staff under the pointer
    // and not by the current one.
    m_inLayoutMenu = true;
    for (const auto& [id, text] : items) {
        QAction* action = m_layoutMenu->addAction(QString::fromLatin1(text));
        CCmdUI ui(id);
        // The query takes the same way as the command will, through the main window to the active
        // view, so an entry is enabled by the handler that would carry it out. Without a main
        // window the state is the one CCmdUI starts with.
        if (CMDIFrameWnd* main = MainWindow()) main->OnCmdMsg(id, &ui);
        action->setEnabled(ui.IsEnabled());
        connect(action, &QAction::triggered, this, [this, id = id]() {
            // The command may close the window this view is in. The guarded pointer becomes null
            // then, and the flag is not written into a deleted view.
            const QPointer<CQuavertine4View> self(this);
            // Set again because the entry runs later: popup returns at once, and the flag was
            // cleared before the menu came up.
            m_inLayoutMenu = true;
            if (CMDIFrameWnd* main = MainWindow()) main->OnCmdMsg(id, nullptr);
            if (self != nullptr) self->m_inLayoutMenu = false;
        });
    }
    m_inLayoutMenu = false;
    m_layoutMenu->popup(global);
}

void CQuavertine4View::mouseMoveEvent(QMouseEvent* event) {
    CScrollZoomView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // A press in the strip that caught nothing leaves the dragged id at 0; the move is then
    // handled like an ordinary one. The vertical ruler follows y and the horizontal one x.
    if (m_dragRuler != nullptr && m_dragRuler->GetDraggedId() != 0) {
        m_dragRuler->Drag(m_dragRuler->IsVertical() ? at.y() : at.x());
        InvalidateAll(false);
        return;
    }
    const unsigned flags = KeyFlags(event->modifiers(), event->buttons());
    if (g_PaletteManager.IsModeSet(PM::EditHand) && (event->buttons() & Qt::LeftButton)) {
        // Qt can report a move without a change of position; scrolling and repainting both panes
        // for it would be wasted.
        if (at.x() == m_lastClick.x && at.y() == m_lastClick.y) return;
        const int dx = at.x() - m_lastClick.x;
        const int dy = at.y() - m_lastClick.y;
        // The distance is taken from the previous event, not from the press, so the reference
        // point moves along. If it stayed, each event would add the whole way again.
        m_lastClick = {at.x(), at.y()};
        const TPoint scroll = GetScrollPosition();
        // Subtracted so that the page follows the hand: with the scroll at 300 and the pointer
        // moved from 200 to 230, dx is 30, the scroll becomes 270 and the page moves 30 pixels to
        // the right.
        ScrollHorz(kThumbTrack, scroll.x - dx);
        ScrollVert(kThumbTrack, scroll.y - dy);
        RefreshToolCursor(true);
        g_PaletteManager.RefreshToolCursor(false, false, true);
        setCursor(g_PaletteManager.GetCurrentCursor());
        InvalidateAll(true);
        if (CQuavertine4View* other = GetOtherPane()) other->InvalidateAll(true);
        return;
    }
    const bool inPage = at.x() >= GetLeftRulerWidth() && at.y() >= GetTopRulerHeight();
    // With a button held the editor gets the moves over the rulers too, so a drag that leaves the
    // page isn't cut off; without a button it hears of the pointer only over the page.
    if ((event->buttons() != Qt::NoButton || inPage) && EditorTakesPointer()) {
        const TPoint p = ToViewPixels(at.x(), at.y());
        if (m_editor->OnMouseMove(p.x, p.y, flags)) UpdateAllDocumentViews();
    }
    setCursor(inPage ? g_PaletteManager.GetCurrentCursor() : QCursor(Qt::ArrowCursor));
}

void CQuavertine4View::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The editor was not told of the press that began the ruler drag, so it is not told of the
    // release either; it is only brought up to date once the drag has ended.
    if (event->button() == Qt::LeftButton && m_dragRuler != nullptr) {
        m_dragRuler->EndDrag();
        m_dragRuler = nullptr;
        if (m_editor != nullptr) m_editor->EnsureSynced();
        return;
    }
    RefreshToolCursor(false);
    if (EditorTakesPointer()) {
        if (event->button() == Qt::LeftButton) {
            m_editor->OnLButtonUp();
        } else if (event->button() == Qt::RightButton) {
            const TPoint p = ToViewPixels(at.x(), at.y());
            m_editor->OnRButtonUp(p.x, p.y);
        }
    }
    InvalidateAll(true);
    UpdateAllDocumentViews();
}

void CQuavertine4View::leaveEvent(QEvent* event) {
    CScrollZoomView::leaveEvent(event);
    CQuavertine4Doc* document = GetScoreDocument();
    // While the document is busy the editor is left alone, though the base class has already
    // handled the event.
    if (m_editor == nullptr || (document != nullptr && document->IsBusy())) return;
    m_editor->OnMouseLeave();
    InvalidateAll(true);
}

// ---- keys

void CQuavertine4View::EnterShiftNudge() {
    // Holding Shift makes the key repeat, and each repeat comes here. Without the test for the
    // mode already set, the second one would store the cleared tool over the one to be restored.
    // The mode is also not entered in the print preview or while the editor is in graph mode.
    if (m_preview != nullptr || g_PaletteManager.IsModeSet(PM::EditShiftNudge)) return;
    if (m_editor != nullptr && m_editor->IsGraphModeActive()) return;
    // Stored before it is cleared; LeaveShiftNudge brings this state back when Shift is released.
    g_PaletteManager.SaveToolState();
    g_PaletteManager.ClearToolSelection(true);
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, 0x8008);
    RefreshToolCursor(false);
    setCursor(g_PaletteManager.GetCurrentCursor());
    InvalidateAll(true);
}

void CQuavertine4View::LeaveShiftNudge() {
    // Shift can be released without the mode having been entered, in the print preview for one;
    // restoring then would bring back an old tool state.
    if (!g_PaletteManager.IsModeSet(PM::EditShiftNudge)) return;
    g_PaletteManager.RestoreToolState();
    // Cleared after the restore, so the flag is off whatever the restored state holds.
    g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() & ~PM::EditShiftNudge);
    RefreshToolCursor(false);
    setCursor(g_PaletteManager.GetCurrentCursor());
    UpdateAllDocumentViews();
}

bool CQuavertine4View::focusNextPrevChild(bool next) {
    // With false Qt doesn't move the focus and gives Tab to keyPressEvent, from where
    // TypeIntoTextEditor passes it on as a tab character.
    if (m_editor != nullptr && m_editor->GetTextEditor() != nullptr) return false;
    return CScrollZoomView::focusNextPrevChild(next);
}

bool CQuavertine4View::TypeIntoTextEditor(const QKeyEvent& event) {
    static const std::pair<int, int> keys[] = {
        {Qt::Key_Backspace, CTextEditor::kBackspace}, {Qt::Key_Return, CTextEditor::kEnter},
        {Qt::Key_Enter, CTextEditor::kEnter},         {Qt::Key_Escape, 27},
        {Qt::Key_PageUp, CTextEditor::kPageUp},       {Qt::Key_PageDown, CTextEditor::kPageDown},
        {Qt::Key_End, CTextEditor::kEnd},             {Qt::Key_Home, CTextEditor::kHome},
        {Qt::Key_Left, CTextEditor::kLeft},           {Qt::Key_Up, CTextEditor::kUp},
        {Qt::Key_Right, CTextEditor::kRight},         {Qt::Key_Down, CTextEditor::kDown},
        {Qt::Key_Delete, CTextEditor::kDelete},
    };
    // Menu shortcuts (Ctrl, Alt) keep their meaning.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const bool shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    for (const auto& [qt, key] : keys) {
        // The editor's answer is passed on: a key it does not take goes to the view's own
        // handling, so PageUp refused by the text would turn the page.
        if (event.key() == qt) return m_editor->OnKeyDown(key, shift);
    }
    if (event.key() == Qt::Key_Tab) return m_editor->OnChar('\t');
    // The score's texts are code page 1252: the euro, curly quotes and dashes keep their bytes.
    const QByteArray utf8 = event.text().toUtf8();
    std::string typed;
    qv::AppendUtf8As1252(utf8.constData(), size_t(utf8.size()), typed);
    // A key that gives no character, F5 for one, is taken as handled, so the view's shortcuts stay
    // quiet while a text is open. Shift and Caps Lock are let through to the view.
    if (typed.empty()) return event.key() != Qt::Key_Shift && event.key() != Qt::Key_CapsLock;
    // One key event can carry more than one character, for example from a compose sequence, and
    // they are handed on one by one.
    for (const char ch : typed) m_editor->OnChar(ch);
    return true;
}

bool CQuavertine4View::TypeIntoFret(const QKeyEvent& event) {
    // The caller has made sure that the editor exists and that a fret number is being typed.
    // Combinations with Ctrl or Alt belong to the view.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    int key = 0;
    switch (event.key()) {
    case Qt::Key_Backspace: key = CTextEditor::kBackspace; break;
    case Qt::Key_Delete: key = CTextEditor::kDelete; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = CTextEditor::kEnter; break;
    case Qt::Key_Escape: key = 27; break;
    case Qt::Key_Space: key = ' '; break;
    default:
        if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9) key = '0' + (event.key() - Qt::Key_0);
        break;
    }
    // Keys that end the entry or are not the fret's go on to the view's own handling.
    if (key == 0 || !m_editor->OnKeyDown(key, false)) return false;
    // A digit reaches the editor twice, first as a key and then as a character, in the manner of
    // Win32's key-down and character messages. For '7' the key code and the character are both 55.
    // The other keys have no character step.
    if (key >= '0' && key <= '9') m_editor->OnChar(static_cast<char>(key));
    return true;
}

void CQuavertine4View::keyPressEvent(QKeyEvent* event) {
    // The image pane has no use for keys of its own: the score pane gets the event and goes
    // through the whole handler. If there is no other pane the event is handled here.
    if (IsImagePane()) {
        if (CQuavertine4View* other = GetOtherPane()) {
            other->keyPressEvent(event);
            return;
        }
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The order of the stages matters: a fret number, then an open text, then the view's own keys,
    // then the single-key shortcuts and last the base class. Were the shortcuts asked earlier,
    // typing "d" into a lyric would select the dot tool.
    if (m_editor != nullptr && m_editor->GetTextEditor() == nullptr && m_editor->GetFretNote() != nullptr &&
        TypeIntoFret(*event)) {
        InvalidateAll(true);
        return;
    }
    if (m_editor != nullptr && m_editor->GetTextEditor() != nullptr && TypeIntoTextEditor(*event)) {
        InvalidateAll(true);
        return;
    }
    if (m_editor != nullptr && m_editor->IsInsertCursorVisible()) {
        m_editor->ClearSelection(event->key() != Qt::Key_Control);
        InvalidateAll(true);
    }
    switch (event->key()) {
    case Qt::Key_Shift: EnterShiftNudge(); return;
    case Qt::Key_CapsLock: UpdateAllDocumentViews(); return;
    case Qt::Key_PageUp: GoToPage(false); return;
    case Qt::Key_PageDown: GoToPage(true); return;
    case Qt::Key_Escape: OnCmdMsg(kCmdEscape, nullptr); return;
    case Qt::Key_Space:
        // Play/Pause of the document; a text or fret being typed took its spaces above.
        if (modifiers == Qt::NoModifier) {
            OnCmdMsg(kCmdPlayPauseKey, nullptr);
            return;
        }
        // Space with a modifier is not a shortcut either; it goes on to the base class at the end.
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if ((modifiers & Qt::ControlModifier) && m_editor != nullptr) {
            m_editor->ShiftSelectedNotes(event->key() == Qt::Key_Up ? 1 : -1, 0);
            InvalidateAll(true);
            UpdateAllDocumentViews();
            return;
        }
        // Without Ctrl the arrow keys find no entry in the shortcut table and reach the base
        // class, after which the scroll position is compared.
        break;
    case Qt::Key_F2: ShowPaletteIfHidden(16384); return;
    case Qt::Key_F3: ShowPaletteIfHidden(16387); return;
    case Qt::Key_F4: ShowPaletteIfHidden(16386); return;
    case Qt::Key_F5: ShowPaletteIfHidden(16385); return;
    case Qt::Key_F6:
    case Qt::Key_F9: ShowPaletteIfHidden(16389); return;
    case Qt::Key_F7: ShowPaletteIfHidden(16390); return;
    case Qt::Key_F8: ShowPaletteIfHidden(16388); return;
    default: break;
    }
    const int index = ShortcutIndex(*event);
    if (index >= 0) {
        if (modifiers & Qt::ShiftModifier) {
            // With Shift the table ends after '6', so Shift+7 or Shift+G does nothing instead of
            // running the plain key's command.
            if (index >= 6) return;
            // Pressing Shift has already put the tool away for the Nudge mode. It is brought back
            // first, so that the command works on the user's tool and not on an empty selection.
            if (g_PaletteManager.IsModeSet(PM::EditShiftNudge)) {
                g_PaletteManager.RestoreToolState();
                RefreshToolCursor(false);
                UpdateAllDocumentViews();
            }
            // For example, Shift+2 arrives as '@', has index 1 and runs 16424.
            OnCmdMsg(kShiftCommands[index], nullptr);
            // Back in the temporary Nudge mode while Shift is held.
            g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() & ~PM::EditShiftNudge);
            // Returns at once while the flag is set, which is why the line above clears it.
            // Entering again stores the tool the command has just chosen, so that is the one
            // restored when Shift is released.
            EnterShiftNudge();
            return;
        }
        if (modifiers & Qt::ControlModifier) {
            // Ctrl+2 has index 1 and runs 16418; Ctrl+5, index 4, ends here without running the
            // plain key's command.
            if (index < 3) OnCmdMsg(kCtrlCommands[index], nullptr);
            return;
        }
        OnCmdMsg(kShortcutCommands[index], nullptr);
        return;
    }
    // The base class doesn't report whether it scrolled, so the position is compared before and
    // after; a key that moved nothing leaves the current page as it was.
    const TPoint before = GetScrollPosition();
    CScrollZoomView::keyPressEvent(event);
    if (GetScrollPosition() != before) FollowScrolledPage();
}

void CQuavertine4View::FollowScrolledPage() {
    if (m_editor == nullptr || IsImagePane()) return;
    // The page in the middle of the view becomes current, so that the rulers measure it.
    const TRect client = GetClientRect();
    // The middle is the scroll position plus half the client size: with the view scrolled down by
    // 600 and 800 high, it lies at pixel 1000. It is turned into a view point because the page
    // test doesn't work in pixels.
    const TPoint scroll = GetScrollPosition();
    const TViewPoint centre = TViewPoint::FromPixels(scroll.x + client.Width() / 2, scroll.y + client.Height() / 2,
                                                     m_editor->GetPainter().GetZoom());
    // False when the middle of the view is on no page, for instance between two; the current page
    // and the rulers then stay as they are.
    if (m_editor->HitTestPage(centre)) {
        UpdateRulers();
        InvalidateAll(true);
    }
}

void CQuavertine4View::keyReleaseEvent(QKeyEvent* event) {
    // The tool state and the mode are put back before the base class sees the event, which it gets
    // for Shift as for other keys.
    if (event->key() == Qt::Key_Shift) LeaveShiftNudge();
    CScrollZoomView::keyReleaseEvent(event);
}
