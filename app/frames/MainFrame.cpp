/*
 * Runs the main window: its messages and commands, its menu, the bars shown in each mode, and
 * files handed over by another start of the program. Activating a child window derives a mask from
 * its document's template, and the mask selects the mode, the menu and the status bar buttons. A
 * mode's bar layout is saved in m_layouts on leaving and restored on return, with the defaults
 * used the first time. An m_mode of -1 means that no mode is in force, so there is no layout to
 * save. OnCreate must record the default bar state before ResetToolbars can load it.
 */
#include "app/frames/MainFrame.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPoint>
#include <QToolBar>
#include <QUrl>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/TaskDlg.h"
#include "app/frames/MenuResource.h"
#include "app/frames/ScoreFrame.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/AppCommands.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/DialogUndoRedo.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/View.h"

namespace {

// Which bars a mode shows by default, and whether the transport is enabled.
struct TModeDefaults {
    // The table below fills these flags by position, so a change of order here needs the same
    // change in each row.
    bool navigator, main, enf, console, midi, image, preview, transport;
};
// Indexed directly by mode number, so the rows must keep the order of the mode constants.
constexpr TModeDefaults kModeDefaults[CMainFrame::kModeCount] = {
    {true, true, true, false, false, false, false, false},
    {true, true, true, true, false, false, false, true},
    {true, true, false, true, true, false, false, true},
    {true, true, false, false, false, true, false, false},
    {false, false, false, false, false, false, true, false},
    {true, true, true, true, false, false, false, true},
};

constexpr int kMenuNone = 128;

}  // namespace

CMainFrame::CMainFrame() : m_undoRedo(std::make_unique<CDialogUndoRedo>()) {
    OnMessage(qvapp::kMsgOpenAtom, [this](uintptr_t wParam, intptr_t) { return OnOpenAtom(wParam); });
    // The dialog travels as a pointer in lParam and must stay alive until its result is handed
    // over. A null pointer still completes the request, with 0.
    OnMessage(qvapp::kMsgRunDialog, [](uintptr_t, intptr_t lParam) -> intptr_t {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        const int result = dialog != nullptr ? dialog->DoModal() : 0;
        if (g_pApp != nullptr) g_pApp->CompleteCrossThreadRequest(result);
        return 0;
    });
    OnMessage(qvapp::kMsgMessageIds, [](uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (g_pApp == nullptr) return 0;
        // A zero id keeps the text or caption already stored in the application.
        if (wParam != 0) g_pApp->CrossThreadText() = QvLoadString(static_cast<unsigned>(wParam));
        if (lParam != 0) g_pApp->CrossThreadCaption() = QvLoadString(static_cast<unsigned>(lParam));
        const int result = QvMessageBox(0, g_pApp->CrossThreadText(), qvmb::kOkCancel);
        g_pApp->CompleteCrossThreadRequest(result);
        return result;
    });
    OnMessage(qvapp::kMsgMessageTexts, [](uintptr_t wParam, intptr_t) -> intptr_t {
        // The parameter is a bare pointer, so the sender has to keep the text alive until the
        // message box closes.
        const char* text = reinterpret_cast<const char*>(wParam);
        const int result = QvMessageBox(0, text != nullptr ? text : "", qvmb::kOkCancel);
        if (g_pApp != nullptr) g_pApp->CompleteCrossThreadRequest(result);
        return 0;
    });
    OnMessage(qvapp::kMsgRecoverAutosave, [this](uintptr_t, intptr_t) { return OnRecoverAutosave(); });
    OnMessage(qvapp::kMsgSaveAsMidi, [](uintptr_t wParam, intptr_t lParam) -> intptr_t {
        const char* score = reinterpret_cast<const char*>(wParam);
        const char* midi = reinterpret_cast<const char*>(lParam);
        if (g_pApp == nullptr || score == nullptr || midi == nullptr) return 0;
        return g_pApp->SaveScoreFileAsMidi(score, midi);
    });
    OnCommand(qvcmd::kFileClose, [this]() {
        if (CMDIChildWnd* child = GetActiveChild()) child->close();
    });
    OnCommand(qvcmd::kWindowCascade, [this]() { CascadeChildren(); });
    OnCommand(qvcmd::kWindowTile, [this]() { GetMdiArea()->tileSubWindows(); });
    OnUpdateCommand(qvcmd::kFileClose, [this](CCmdUI& ui) { ui.Enable(GetActiveChild() != nullptr); });
    RegisterFrameCommands();
    m_appCommands = std::make_unique<CAppCommands>(*this);
    // Both callbacks look up m_activeScoreView when they are called, so the undo list follows the
    // current score without being set up again. The first yields no history when there is no score
    // document.
    m_undoRedo->SetTarget({[this]() -> CUndoHistory* {
                               auto* document = m_activeScoreView != nullptr
                                                    ? dynamic_cast<CQuavertine4Doc*>(m_activeScoreView->GetDocument())
                                                    : nullptr;
                               return document != nullptr ? &document->GetHistory() : nullptr;
                           },
                           [this]() {
                               if (m_activeScoreView != nullptr && m_activeScoreView->GetDocument() != nullptr)
                                   m_activeScoreView->GetDocument()->UpdateAllViews(nullptr);
                           }});
}

CMainFrame::~CMainFrame() {
    // The bars are members: take them out of their holders before the window deletes its children.
    for (CControlBar* bar : GetControlBars()) {
        bar->setParent(nullptr);
        bar->SetDockHolder(nullptr);
    }
    m_statusBar.setParent(nullptr);
}

// Fills the work area from kLeftOffset to its right edge. The command line is offered to a running
// instance first; if that one takes it, m_handedOver is set and false stops this window from being
// created. Otherwise this instance starts listening for others.
bool CMainFrame::PreCreateWindow(TCreateStruct& cs) {
    const TWindowRect area = GetWorkArea();
    cs.x = area.left + kLeftOffset;
    cs.y = area.top;
    cs.cx = area.right - cs.x;
    cs.cy = area.bottom - area.top;
    cs.className = QvLoadString(24616);
    const std::vector<std::string> words = g_pApp != nullptr ? g_pApp->GetCommandLine() : std::vector<std::string>{};
    if (CSingleInstance::HandOver(words)) {
        m_handedOver = true;
        return false;
    }
    m_instance.Listen([this](const std::vector<std::string>& handed) { OnHandOver(handed); });
    return true;
}

int CMainFrame::OnCreate() {
    RestoreWindowRectById(kIdsWindowRect, *this);
    setDockOptions(QMainWindow::AnimatedDocks);
    m_menuId = kMenuNone;
    BuildFrameMenu(*this, m_menuId);
    CreateBars();
    if (!m_statusBar.CreateBar(this)) return -1;
    SetStatusBarWnd(&m_statusBar);
    // Taken while the bars are as CreateBars left them; ResetToolbars loads this state again.
    SaveBarStateById(kIdsDefaultToolBar, *this);
    g_PaletteManager.CreatePalettes(*this);
    // With -1 in force ResetToolbars loads the bar state and clears the slots, but its own mode
    // change returns at once. The call after it then enters kModeNone with the default layout.
    m_mode = -1;
    ResetToolbars();
    SetToolbarMode(kModeNone, false);
    g_PaletteManager.PersistPositions(false);
    m_console.EnableConsole(false);
    SetVoiceButtonImages(1, false);
    setAcceptDrops(true);
    return 0;
}

// Does nothing while m_mode is -1, so a layout that belongs to no mode is not stored.
void CMainFrame::SaveModeLayout() {
    if (m_mode < 0 || m_mode >= kModeCount) return;
    TModeLayout& slot = m_layouts[size_t(m_mode)];
    slot.valid = true;
    slot.layout.Clear();
    GetDockState(slot.layout);
}

// The mode indexes the table unchecked, so callers must pass one from 0 to kModeCount - 1.
void CMainFrame::ApplyDefaultLayout(int mode) {
    const TModeDefaults& d = kModeDefaults[mode];
    ShowControlBar(&m_mainBar, true);
    ShowControlBar(&m_navigator, d.navigator);
    ShowControlBar(&m_mainBar, d.main);
    ShowControlBar(&m_enfBar, d.enf);
    ShowControlBar(&m_imageBar, d.image);
    ShowControlBar(&m_midiBar, d.midi);
    // The console follows the MIDI bar in MIDI mode and the ENF bar otherwise. The cast gives both
    // branches of the conditional a common pointer type.
    DockControlBarAfter(&m_console, mode == kModeMidi ? static_cast<CControlBar*>(&m_midiBar) : &m_enfBar);
    ShowControlBar(&m_console, d.console);
    m_console.EnableConsole(d.transport);
    m_statusBar.show();
    ShowControlBar(&m_previewBar, d.preview);
}

// On the first change from score to MIDI, the score layout is saved, the MIDI slot is still
// invalid, and the defaults are applied and stored. Going back finds the score slot valid and
// restores it.
void CMainFrame::SetToolbarMode(int mode, bool force) {
    if (mode == m_mode) return;
    // Activating a score window must not end the preview, so leaving it for score or overlay takes
    // force.
    if (!force && m_mode == kModePreview && (mode == kModeScore || mode == kModeOverlay)) return;
    SaveModeLayout();
    // Checked after the save, so a mode outside the table stores the current layout and changes
    // nothing else.
    if (mode < 0 || mode >= kModeCount) return;
    const int previous = m_mode;
    m_mode = mode;
    if (m_layouts[size_t(mode)].valid && previous != -1) {
        SetDockState(m_layouts[size_t(mode)].layout);
        m_console.EnableConsole(kModeDefaults[mode].transport);
        return;
    }
    ApplyDefaultLayout(mode);
    SaveModeLayout();
}

// Kinds other than score detach the palette state, while kind 0 leaves it attached.
void CMainFrame::SetToolbarModeForView(int kind, bool overlay) {
    if (kind != 0 && kind != kKindScore) g_PaletteManager.AttachPaletteState(nullptr);
    if (kind == kKindScore) SetToolbarMode(overlay ? kModeOverlay : kModeScore, false);
    else if (kind == kKindMidi) SetToolbarMode(kModeMidi, false);
    else if (kind == kKindImage) SetToolbarMode(kModeImage, false);
    // SetToolbarMode may return early, in an unchanged mode or in preview, so the transport is set
    // by kind here in any case.
    m_console.EnableConsole(kind == kKindScore || kind == kKindMidi);
    if (m_activeScoreView != nullptr && dynamic_cast<CQuavertine4Doc*>(m_activeScoreView->GetDocument()) != nullptr)
        m_console.OnPlaybackChange(m_activeScoreView->GetDocument(), 13);
}

// Documents without views do not count as open here. As soon as one with a view is found, the
// mode, menu and palettes stay as they are.
void CMainFrame::ShowNoDocumentMode() {
    if (g_pApp != nullptr) {
        for (CDocument* document : g_pApp->GetOpenDocuments()) {
            if (!document->GetViews().empty()) return;
        }
    }
    // Cleared so that the undo callbacks no longer reach a view when none is left.
    m_activeScoreView = nullptr;
    g_PaletteManager.AttachPaletteState(nullptr);
    if (m_menuId != kMenuNone) {
        m_menuId = kMenuNone;
        BuildFrameMenu(*this, m_menuId);
    }
    if (m_mode == kModeNone) return;
    // Takes the same steps as SetToolbarMode: store the old layout, then restore the saved one or
    // apply the defaults. Slot 0 belongs to kModeNone.
    SaveModeLayout();
    const int previous = m_mode;
    m_mode = kModeNone;
    if (m_layouts[0].valid && previous != -1) {
        SetDockState(m_layouts[0].layout);
        m_console.EnableConsole(false);
        return;
    }
    ApplyDefaultLayout(kModeNone);
    SaveModeLayout();
}

// Setting m_mode to -1 makes SetToolbarMode treat the current mode as new. Otherwise it would
// return at once, and the cleared slots would not be filled from the defaults.
void CMainFrame::ResetToolbars() {
    LoadBarStateById(kIdsDefaultToolBar, *this);
    for (TModeLayout& slot : m_layouts) slot.valid = false;
    const int current = m_mode;
    m_mode = -1;
    SetToolbarMode(current, false);
}

// The bit is the template's place in the application's list: the first gives 1, the second 2, the
// third 4. The mask constants compared with it therefore depend on the order of registration. 0
// means no active document or an unlisted template.
uint32_t CMainFrame::GetActiveViewMask() const {
    CView* view = GetActiveView();
    if (view == nullptr || view->GetDocument() == nullptr || g_pApp == nullptr) return 0;
    const CDocTemplate* owner = view->GetDocument()->GetDocTemplate();
    uint32_t bit = 1;
    for (const auto& docTemplate : g_pApp->GetDocTemplates()) {
        if (docTemplate.get() == owner) return bit;
        bit <<= 1;
    }
    return 0;
}

// The mask comes from the active view and not from child, so child must already be the active
// window when this runs.
void CMainFrame::OnChildActivated(CMDIChildWnd* child) {
    if (child == nullptr) return;
    // A document that opens closes the start page.
    CloseTaskWindow();
    const uint32_t mask = GetActiveViewMask();
    int menu = kMenuNone;
    if (mask == qvapp::kMaskScore) {
        // Set just for score windows. After a switch to an image or MIDI window it still names the
        // last score, which the undo list and the console go on using.
        m_activeScoreView = child->GetActiveView();
        if (auto* document = dynamic_cast<CQuavertine4Doc*>(child->GetActiveDocument())) {
            document->AttachPalettes();
            document->ApplyRehearsalMarkStyle();
        }
        const auto* frame = dynamic_cast<CEMFFrame*>(child);
        SetToolbarModeForView(kKindScore, frame != nullptr && frame->GetSplitter().GetArrangement() == CEMFSplitter::kOverlay);
        m_statusBar.EnableViewButtons(true, true, true, true, true);
        menu = 129;
    } else if (mask == qvapp::kMaskImage) {
        SetToolbarModeForView(kKindImage, false);
        m_statusBar.EnableViewButtons(false, false, false, false, false);
        menu = 130;
    } else if (mask != 0) {
        SetToolbarModeForView(kKindMidi, false);
        m_statusBar.EnableViewButtons(false, false, false, false, false);
        menu = 20753;
    }
    // The menu is rebuilt just when its id changes, so switching between two score windows keeps
    // it.
    if (menu != m_menuId) {
        m_menuId = menu;
        BuildFrameMenu(*this, m_menuId);
    }
}

void CMainFrame::OnChildDestroyed() {
    ShowNoDocumentMode();
    if (GetActiveChild() == nullptr) m_statusBar.EnableViewButtons(false, false, false, false, false);
}

// The first handler that accepts the command ends the search, so the active child can take over a
// command the frame also knows. With ui set, the same route serves the update of a command's
// state.
bool CMainFrame::OnCmdMsg(int id, CCmdUI* ui) {
    if (CMDIChildWnd* child = GetActiveChild(); child != nullptr && child->OnCmdMsg(id, ui)) return true;
    if (DispatchOwnCommand(id, ui)) return true;
    // The application's commands, then the framework's.
    if (m_appCommands && m_appCommands->OnCmdMsg(id, ui)) return true;
    return CWinApp::Get() != nullptr && CWinApp::Get()->OnCmdMsg(id, ui);
}

// Names, command and place are set before the list is shown. A view without a score document shows
// no list.
void CMainFrame::ShowUndoRedoList(int command, CView* view) {
    if (command != kCommandEditUndo && command != kCommandEditRedo) return;
    auto* document = view != nullptr ? dynamic_cast<CQuavertine4Doc*>(view->GetDocument()) : nullptr;
    if (document == nullptr) return;
    CUndoHistory& history = document->GetHistory();
    const int count = command == kCommandEditUndo ? history.CountUndoable() : history.CountRedoable();
    std::vector<std::string> names;
    history.FillUndoRedoList(names, command);
    m_undoRedo->SetNames(names);
    m_undoRedo->SetCommand(command);
    CQVToolBoxBtn* button = command == kCommandEditUndo ? m_undoButton : m_redoButton;
    QRect rect;
    // Converted to screen coordinates. Without a button the rectangle stays empty.
    if (button != nullptr) rect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    m_undoRedo->PlaceUnder(rect, count);
    m_undoRedo->ShowWindow(true);
}

void CMainFrame::SetVoiceButtonImages(int voice, bool colouring) {
    if (m_voiceVisibilityButton != nullptr) {
        if (colouring) m_voiceVisibilityButton->SetBitmaps(645, 647, 646, 644);
        else m_voiceVisibilityButton->SetBitmaps(649, 651, 650, 648);
    }
    // Each voice has four consecutive images. Voice 2 gives a base of 633 and the images 633, 635,
    // 634 and 632; a voice outside 1 to 4 leaves this button unchanged.
    if (m_voiceColorButton != nullptr && voice >= 1 && voice <= 4) {
        const int base = 629 + (voice - 1) * 4;
        m_voiceColorButton->SetBitmaps(base, base + 2, base + 1, base - 1);
    }
}

QRect CMainFrame::GetVoiceColorButtonRect() const {
    if (m_voiceColorButton == nullptr) return {};
    return QRect(m_voiceColorButton->mapToGlobal(QPoint(0, 0)), m_voiceColorButton->size());
}

void CMainFrame::OnHandOver(const std::vector<std::string>& words) {
    // Brought forward, then each file opens in turn as message 0x801 with its atom.
    ActivateFrame(-1);
    for (const std::string& word : words) {
        // The atom lets a string travel in an integer parameter, and OnOpenAtom deletes it. A word
        // that gets no atom is skipped. Posting lets this method return before the files open.
        const unsigned atom = CAtomTable::Instance().Add(word);
        if (atom != 0) PostMessage(qvapp::kMsgOpenAtom, atom, 0);
    }
}

intptr_t CMainFrame::OnOpenAtom(uintptr_t atom) {
    std::string path;
    const bool read = CAtomTable::Instance().GetName(static_cast<unsigned>(atom), path, kMaxAtomName);
    // Deleted before the result is checked, so the atom is released even when its name could not
    // be read.
    CAtomTable::Instance().Delete(static_cast<unsigned>(atom));
    if (!read) return 0;
    // Each end is checked by itself, so a quote on one side is removed too. A word that is a lone
    // quote becomes empty and opens nothing.
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    if (g_pApp != nullptr && !path.empty()) g_pApp->OpenDocumentFile(path);
    return 0;
}

intptr_t CMainFrame::OnRecoverAutosave() {
    if (g_pApp != nullptr) g_pApp->GetAutosaveRecovery().RecoverStep(*g_pApp);
    return 0;
}

// Layout, window rectangle and palette positions are stored before the base class handles the
// close, while the child windows are still there. OnCreate restores the rectangle under the same
// id.
void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveModeLayout();
    SaveWindowRectById(kIdsWindowRect, *this);
    if (g_pApp != nullptr && g_pApp->CountDocuments(qvapp::kMaskScore) > 0) g_PaletteManager.PlacePalettes(true);
    g_PaletteManager.PersistPositions(true);
    CMDIFrameWnd::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop just where the drag was accepted, so without this dropEvent would not
    // run.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    if (g_pApp == nullptr) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Links to remote places are passed over, and local files open one after another in the
        // order given.
        if (url.isLocalFile()) g_pApp->OpenDocumentFile(url.toLocalFile().toStdString());
    }
}
