#pragma once

#include <QAction>
#include <QCloseEvent>
#include <QKeyCombination>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "platform/qt/ControlBar.h"
#include "platform/qt/Wnd.h"

class CDocument;
class CStatusBar;
class CView;
class QToolBar;

// Standard command ids of the framework.
namespace qvcmd {
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileClose = 57602;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
constexpr int kFileMruFirst = 57616;  // the recent files, one id each
constexpr int kWindowCascade = 57650;
constexpr int kWindowTile = 57651;
constexpr int kWindowFirstChild = 0xFF00;  // the document windows listed in the Window menu, one id each
constexpr int kWindowListed = 9;
constexpr int kAppAbout = 57664;
constexpr int kAppExit = 57665;
}  // namespace qvcmd

// A document window inside the main frame: it holds one view and is titled after its document.
// Commands reach its view first, then the frame itself.
class CMDIChildWnd : public TWnd<QMdiSubWindow> {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Takes the view as the window's content (a subclass may place it in a splitter).
    virtual void SetView(CView* view);
    CView* GetActiveView() const { return m_view; }
    // The view that receives commands; it must be one of the window's views.
    void SetActiveView(CView* view) { m_view = view; }
    // A first document window opens maximised when this answers true.
    virtual bool MaximizeWhenFirst() const { return false; }
    CDocument* GetActiveDocument() const;
    // The title from the document (its title and a suffix the frame may add).
    virtual void OnUpdateFrameTitle();
    // Closes the window without asking (the document is already closing).
    void DestroyFrame();

    bool OnCmdMsg(int id, CCmdUI* ui) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CView* m_view = nullptr;
    bool m_destroying = false;
};

// Window placement asked of a frame before it is created.
struct TCreateStruct {
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string className;
};

// The main window: document windows in an MDI area, menus of command ids, private messages and
// timers by id. Commands reach the active document window (its view, then its document) first,
// then the main frame, then the application.
class CMDIFrameWnd : public TWnd<QMainWindow> {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // PreCreateWindow, then OnCreate; false when either refuses (the frame must then be deleted).
    bool LoadFrame(const std::string& title);
    virtual bool PreCreateWindow(TCreateStruct& cs) { return true; }
    // -1 refuses the creation.
    virtual int OnCreate() { return 0; }

    QMdiArea* GetMdiArea() const { return m_mdi; }
    CMDIChildWnd* GetActiveChild() const;
    CView* GetActiveView() const;
    // Adds a document window, shown and active.
    void AddChild(CMDIChildWnd* child);
    void ActivateFrame(int showCommand = -1);

    // Bars: docked in a holder at a side of the frame, in a new row or in the row of another bar
    // right after it; shown or hidden; their places kept as a dock state.
    void DockControlBar(CControlBar* bar, Qt::ToolBarArea area, bool newRow = true);
    void DockControlBarAfter(CControlBar* bar, CControlBar* after);
    void ShowControlBar(CControlBar* bar, bool show);
    const std::vector<CControlBar*>& GetControlBars() const { return m_bars; }
    CControlBar* FindControlBar(int id) const;
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    // The dock state in the settings under the section; false when none is stored.
    void SaveBarState(const std::string& section) const;
    bool LoadBarState(const std::string& section);
    void SetStatusBarWnd(CStatusBar* bar);
    CStatusBar* GetStatusBarWnd() const { return m_statusBar; }
    // The command-update pass of every bar (idle time).
    virtual void OnIdleUpdateCmdUI();
    // A document window was destroyed (called once the destruction is over).
    virtual void OnChildDestroyed() {}
    // A document window was activated (null: none is active).
    virtual void OnChildActivated(CMDIChildWnd* child) {}

    // Runs a command through the routing; false when nobody handles it.
    bool ExecuteCommand(int id);
    // The command's state as the routing answers it; a command nobody handles is disabled.
    CCmdUI UpdateCommand(int id);
    // A menu item for a command; the item's state is updated each time its menu opens.
    QAction* AddMenuCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key = {});
    // The menu action of a command in the menu bar, or null.
    QAction* FindMenuAction(int id) const;
    // Forgets the menu bar's actions (before it is built again).
    void ClearMenuCommands();
    // Updates the enabling and checks of the menu's items now.
    void UpdateMenuNow(QMenu* menu) { UpdateMenu(menu); }
    // The recent-file entries under the menu's marker action are rebuilt when the menu opens.
    void SetRecentFileMenu(QMenu* menu, QAction* before);
    // The document windows are listed at the end of the menu ("&1 title", the active one checked)
    // each time it opens.
    void SetWindowMenu(QMenu* menu);
    // Brings the enabling of the menu commands that the key starts up to date, so that a key
    // reaches a command that became available since its menu last opened; the first enabled one, or
    // null.
    QAction* UpdateShortcutCommands(const QKeyCombination& key);
    // The document windows in a staircase from the top left, each large enough to work in.
    void CascadeChildren();

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    void OnUpdateFrameTitle();
    const std::string& GetBaseTitle() const { return m_baseTitle; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void UpdateMenu(QMenu* menu);

private:
    QMdiArea* m_mdi = nullptr;
    std::string m_baseTitle;
    std::vector<CControlBar*> m_bars;
    CStatusBar* m_statusBar = nullptr;
    // The window activated last, so that finding the active window does not walk every window.
    QPointer<QMdiSubWindow> m_lastActive;
    std::map<QAction*, int> m_actions;
    QMenu* m_recentMenu = nullptr;
    QAction* m_recentMarker = nullptr;
    std::vector<QAction*> m_recentActions;
    QMenu* m_windowMenu = nullptr;
    std::vector<QAction*> m_windowActions;
};
