#pragma once

#include <memory>

#include "app/frames/SingleInstance.h"
#include "platform/qt/Frames.h"

// The program's one top-level window: the document windows, the menus, a single running instance
// and the private messages that worker threads and later starts send to it.
class CMainFrame : public CMDIFrameWnd {
public:
    static constexpr unsigned kIdsWindowRect = 63511;  // "Settings\nWindowRect\n0"
    static constexpr int kLeftOffset = 54;
    // The longest path a hand-over carries.
    static constexpr size_t kMaxAtomName = 4095;

    CMainFrame();
    ~CMainFrame() override;

    // Placement in the work area, and the single instance: a running program takes this start's
    // command line and comes forward, and this frame is not created (false).
    bool PreCreateWindow(TCreateStruct& cs) override;
    int OnCreate() override;
    bool HandedOver() const { return m_handedOver; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnHandOver(const std::vector<std::string>& words);
    intptr_t OnOpenAtom(uintptr_t atom);
    intptr_t OnRecoverAutosave();

    CSingleInstance m_instance;
    bool m_handedOver = false;
};
