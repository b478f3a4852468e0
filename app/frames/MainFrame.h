#pragma once

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <memory>

#include "app/frames/QVStatusBar.h"
#include "app/frames/SingleInstance.h"
#include "app/palettes/QVMiniConsole.h"
#include "app/palettes/QVToolBox.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"

class CAppCommands;
class CDialogUndoRedo;

// The program's one top-level window: the document windows, the tool boxes and the mini console
// shown by tool-bar mode, the status bar, the menus of the active document's kind, a single running
// instance and the private messages that worker threads and later starts send to it.
class CMainFrame : public CMDIFrameWnd {
public:
    static constexpr unsigned kIdsWindowRect = 63511;  // "Settings\nWindowRect\n0"
    static constexpr unsigned kIdsDefaultToolBar = 184;  // "ControlBars\DefaultToolBar"
    static constexpr int kLeftOffset = 54;
    // The longest path a hand-over carries.
    static constexpr size_t kMaxAtomName = 4095;

    // Bar ids.
    static constexpr int kMainBar = 500;
    static constexpr int kConsoleBar = 501;
    static constexpr int kEnfBar = 502;
    static constexpr int kMidiBar = 503;
    static constexpr int kImageBar = 504;
    static constexpr int kNavigator = 505;
    static constexpr int kPreviewBar = 507;

    // Tool-bar modes.
    enum { kModeNone = 0, kModeScore = 1, kModeMidi = 2, kModeImage = 3, kModePreview = 4, kModeOverlay = 5 };
    static constexpr int kModeCount = 6;
    // View kinds of SetToolbarModeForView.
    static constexpr int kKindScore = 1;
    static constexpr int kKindMidi = 30;
    static constexpr int kKindImage = 32;

    CMainFrame();
    ~CMainFrame() override;

    // Placement in the work area, and the single instance: a running program takes this start's
    // command line and comes forward, and this frame is not created (false).
    bool PreCreateWindow(TCreateStruct& cs) override;
    int OnCreate() override;
    bool HandedOver() const { return m_handedOver; }

    void SetToolbarMode(int mode, bool force);
    void SetToolbarModeForView(int kind, bool overlay);
    void ShowNoDocumentMode();
    void SaveModeLayout();
    void ResetToolbars();
    int GetToolbarMode() const { return m_mode; }
    bool IsModeLayoutValid(int mode) const { return mode >= 0 && mode < kModeCount && m_layouts[size_t(mode)].valid; }

    void ShowUndoRedoList(int command, CView* view);
    void SetVoiceButtonImages(int voice, bool colouring);
    QRect GetVoiceColorButtonRect() const;
    void SetActiveScoreView(CView* view) { m_activeScoreView = view; }
    CView* GetActiveScoreView() const { return m_activeScoreView.data(); }
    // The template bit (score 0x1 ... image 0x20) of the active view's document; 0 without one.
    uint32_t GetActiveViewMask() const;
    bool IsActiveViewKind(uint32_t mask) const { return (GetActiveViewMask() & mask) != 0; }

    CQVToolBox& GetMainBar() { return m_mainBar; }
    CQVToolBox& GetEnfBar() { return m_enfBar; }
    CQVToolBox& GetMidiBar() { return m_midiBar; }
    CQVToolBox& GetImageBar() { return m_imageBar; }
    CQVToolBox& GetNavigator() { return m_navigator; }
    CQVToolBox& GetPreviewBar() { return m_previewBar; }
    CQVMiniConsole& GetMiniConsole() { return m_console; }
    CQVStatusBar& GetQVStatusBar() { return m_statusBar; }
    CDialogUndoRedo& GetUndoRedoList() { return *m_undoRedo; }

    // Moves the window to the work area less 54 pixels at the left; the palettes go back to their
    // places when a score is open.
    void OnResetPalettes();

    // Starts a program file through the shell (the PDF installers); tests replace it.
    using TLauncher = std::function<void(const std::string& path)>;
    void SetLauncher(TLauncher launcher) { m_launcher = std::move(launcher); }

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    void OnChildDestroyed() override;
    void OnChildActivated(CMDIChildWnd* child) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TModeLayout {
        bool valid = false;
        CDockState layout;
    };
    void CreateBars();
    void ApplyDefaultLayout(int mode);
    void RegisterFrameCommands();
    void ToggleBar(int command, CControlBar& bar);
    void InstallPdfPrinter(const std::string& relativePath, int choice);
    void OnHandOver(const std::vector<std::string>& words);
    intptr_t OnOpenAtom(uintptr_t atom);
    intptr_t OnRecoverAutosave();

    CSingleInstance m_instance;
    bool m_handedOver = false;
    // Cleared when the view goes, whichever window is active then.
    QPointer<CView> m_activeScoreView;
    std::unique_ptr<CDialogUndoRedo> m_undoRedo;
    CQVToolBox m_navigator;
    CQVToolBox m_mainBar;
    CQVToolBoxBtn* m_undoButton = nullptr;
    CQVToolBoxBtn* m_redoButton = nullptr;
    CQVToolBox m_previewBar;
    CQVToolBox m_enfBar;
    CQVToolBoxBtn* m_voiceVisibilityButton = nullptr;
    CQVToolBoxBtn* m_voiceColorButton = nullptr;
    CQVToolBox m_imageBar;
    CQVToolBoxBtn* m_lineWidthButton = nullptr;
    CQVMiniConsole m_console;
    CQVToolBox m_midiBar;
    CQVStatusBar m_statusBar;
    int m_mode = -1;
    std::array<TModeLayout, kModeCount> m_layouts;
    int m_menuId = 0;
    std::unique_ptr<CAppCommands> m_appCommands;
    TLauncher m_launcher;
};
