/*
 * Ties Qt's MDI windows to documents, views and numbered commands. A command goes from the active
 * child, its view first, to the main frame and then the application; ExecuteCommand sends it to be
 * run, and UpdateCommand sends a CCmdUI along the same route to learn its state. m_actions maps
 * menu actions to command numbers, whose states are refreshed when a menu opens or a matching key
 * arrives, while the bars are refreshed at idle time. Control bars sit in QToolBar holders and are
 * listed in m_bars, on which docking and updates rely.
 */
#include "platform/qt/Frames.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QStyle>
#include <QMenuBar>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QToolBar>

#include "platform/core/SettingsStore.h"
#include "platform/qt/StatusBar.h"

#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/WindowFrame.h"

namespace {

// A name as a menu item shows it: each '&' doubled, so that none becomes a mnemonic.
QString MenuText(QString name) { return name.replace(QStringLiteral("&"), QStringLiteral("&&")); }

// Another document window in front changes what the bars' commands do.
void RestartIdle() {
    if (CWinApp* app = CWinApp::Get()) app->RestartIdle();
}

}  // namespace

CMDIChildWnd::CMDIChildWnd() {
    setAttribute(Qt::WA_DeleteOnClose);
    // A document window closes with Ctrl+F4 only: Ctrl+W belongs to the main menu.
    if (QMenu* menu = systemMenu()) {
        const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
        for (QAction* action : menu->actions()) {
            // setShortcut replaces all keys of the action, so Ctrl+W is gone from it and not
            // merely joined.
            if (action->shortcuts().contains(ctrlW)) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
        }
    }
}

CMDIChildWnd::~CMDIChildWnd() = default;

void CMDIChildWnd::SetView(CView* view) {
    m_view = view;
    setWidget(view);
    OnUpdateFrameTitle();
}

CDocument* CMDIChildWnd::GetActiveDocument() const {
    return m_view != nullptr ? m_view->GetDocument() : nullptr;
}

void CMDIChildWnd::OnUpdateFrameTitle() {
    CDocument* document = GetActiveDocument();
    if (document == nullptr) return;
    setWindowTitle(QvText(document->GetWindowTitle()));
    if (auto* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr) main->OnUpdateFrameTitle();
}

// Closes without asking to save. The view is forgotten first, so that commands arriving meanwhile
// do not reach it, and the area lets go of the window before it is deleted. Callers must not use
// the frame afterwards.
void CMDIChildWnd::DestroyFrame() {
    m_destroying = true;
    m_view = nullptr;
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
    delete this;
}

bool CMDIChildWnd::OnCmdMsg(int id, CCmdUI* ui) {
    if (m_view != nullptr && m_view->OnCmdMsg(id, ui)) return true;
    return DispatchOwnCommand(id, ui);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
    if (m_destroying) {
        event->accept();
        return;
    }
    CDocument* document = GetActiveDocument();
    // The last window of a document asks to save it (a split window holds several of its views).
    bool last = document != nullptr;
    if (document != nullptr) {
        // Only a view in another window makes this one not the last: of two frames on one document
        // the first closes without a question, while a single frame with two panes still asks.
        for (CView* view : document->GetViews()) {
            if (view->GetParentFrame() != this) last = false;
        }
    }
    if (last && !document->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

CMDIFrameWnd::CMDIFrameWnd() {
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    // Keys are matched against the menu commands only after their enabling is brought up to date.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
    QObject::connect(m_mdi, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* window) {
        // A null window means that none is active, for instance while another application is in
        // front; the last one stays remembered for GetActiveChild.
        if (window != nullptr) m_lastActive = window;
        RestartIdle();
        OnUpdateFrameTitle();
        OnChildActivated(dynamic_cast<CMDIChildWnd*>(window));
    });
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

bool CMDIFrameWnd::LoadFrame(const std::string& title) {
    // PreCreateWindow may refuse or fill in a placement; a width or height of zero leaves Qt's
    // own. OnCreate runs after the placement, and its -1 stops the loading.
    TCreateStruct cs;
    if (!PreCreateWindow(cs)) return false;
    m_baseTitle = title;
    // The placement is the frame's, title bar and borders included.
    if (cs.cx > 0 && cs.cy > 0) PlaceWindowFrame(*this, QRect(cs.x, cs.y, cs.cx, cs.cy));
    if (OnCreate() == -1) return false;
    OnUpdateFrameTitle();
    return true;
}

// Qt reports no active window while the main window itself is inactive, yet commands and titles
// still need one. The search falls back to the last one remembered, if it still belongs to the
// area, then to the current one, then to the last in the list. The result is null when the area is
// empty or the window found is of another type.
CMDIChildWnd* CMDIFrameWnd::GetActiveChild() const {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active == nullptr && m_lastActive != nullptr && m_lastActive->mdiArea() == m_mdi) active = m_lastActive;
    if (active == nullptr) active = m_mdi->currentSubWindow();
    if (active == nullptr && !m_mdi->subWindowList().isEmpty()) active = m_mdi->subWindowList().last();
    return dynamic_cast<CMDIChildWnd*>(active);
}

CView* CMDIFrameWnd::GetActiveView() const {
    CMDIChildWnd* child = GetActiveChild();
    return child != nullptr ? child->GetActiveView() : nullptr;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child) {
    // Asked before the child joins, since afterwards the child itself would be found.
    const bool first = GetActiveChild() == nullptr;
    m_mdi->addSubWindow(child);
    QObject::connect(child, &QObject::destroyed, this, [this]() {
        // The destroyed signal is sent from inside the destructor; the zero timer puts the work
        // off until the child is fully gone. With this frame as context, neither step runs once
        // the frame is destroyed.
        QTimer::singleShot(0, this, [this]() {
            OnChildDestroyed();
            RestartIdle();
        });
    });
    if (first && child->MaximizeWhenFirst()) child->showMaximized();
    else child->show();
    m_mdi->setActiveSubWindow(child);
    m_lastActive = child;
    // The MDI area tells of activations only while the main window is active.
    OnChildActivated(child);
    OnUpdateFrameTitle();
    RestartIdle();
}

void CMDIFrameWnd::ActivateFrame(int showCommand) {
    if (isMinimized()) showNormal();
    else if (!isVisible()) show();
    raise();
    activateWindow();
}

bool CMDIFrameWnd::ExecuteCommand(int id) {
    return OnCmdMsg(id, nullptr);
}

CCmdUI CMDIFrameWnd::UpdateCommand(int id) {
    CCmdUI ui(id);
    // A command that no handler answers shows as disabled.
    if (!OnCmdMsg(id, &ui) || !ui.WasHandled()) ui.Enable(false);
    return ui;
}

bool CMDIFrameWnd::OnCmdMsg(int id, CCmdUI* ui) {
    // The first taker ends the search, so a child's handler overrides the frame's for the same id.
    if (CMDIChildWnd* child = GetActiveChild(); child != nullptr && child->OnCmdMsg(id, ui)) return true;
    if (DispatchOwnCommand(id, ui)) return true;
    return CWinApp::Get() != nullptr && CWinApp::Get()->OnCmdMsg(id, ui);
}

QAction* CMDIFrameWnd::AddMenuCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key) {
    QAction* action = menu->addAction(text);
    if (!key.isEmpty()) action->setShortcut(key);
    m_actions[action] = id;
    QObject::connect(action, &QAction::triggered, [this, id]() { ExecuteCommand(id); });
    // The property marks a menu already connected: however many commands it gets, UpdateMenu runs
    // once per opening. SetRecentFileMenu and SetWindowMenu share the mark.
    if (!menu->property("qvUpdates").toBool()) {
        menu->setProperty("qvUpdates", true);
        QObject::connect(menu, &QMenu::aboutToShow, [this, menu]() { UpdateMenu(menu); });
    }
    return action;
}

void CMDIFrameWnd::SetRecentFileMenu(QMenu* menu, QAction* before) {
    m_recentMenu = menu;
    m_recentMarker = before;
    if (!menu->property("qvUpdates").toBool()) {
        menu->setProperty("qvUpdates", true);
        QObject::connect(menu, &QMenu::aboutToShow, [this, menu]() { UpdateMenu(menu); });
    }
}

void CMDIFrameWnd::SetWindowMenu(QMenu* menu) {
    m_windowMenu = menu;
    if (!menu->property("qvUpdates").toBool()) {
        menu->setProperty("qvUpdates", true);
        QObject::connect(menu, &QMenu::aboutToShow, [this, menu]() { UpdateMenu(menu); });
    }
}

// Installed on the application, so it sees events of other windows too and passes them on. For
// this window's keys it refreshes the matching commands before Qt looks at their shortcuts, and
// runs the command itself when the window is not active.
bool CMDIFrameWnd::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return TWnd<QMainWindow>::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == 0 || key->key() == Qt::Key_unknown) return TWnd<QMainWindow>::eventFilter(watched, event);
    // Keys of other windows (dialogs, a progress dialog while a job writes the document) never
    // reach this window's menu keys: their commands are not asked.
    auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (widget == nullptr || widget->window() != this) return TWnd<QMainWindow>::eventFilter(watched, event);
    // Sent to the focus widget before the key is matched against the shortcuts.
    if (type == QEvent::ShortcutOverride) {
        UpdateShortcutCommands(key->keyCombination());
        return TWnd<QMainWindow>::eventFilter(watched, event);
    }
    // Qt matches the menu's keys only while this window is the active one, yet keys still reach its
    // widgets while no window is active (on an X server without a window manager, after a dialog
    // closed): such a key runs its menu command here, as it would in the active window.
    if (!isActiveWindow() &&
        !widget->testAttribute(Qt::WA_InputMethodEnabled)) {
        // Widgets with input methods enabled do not get here, so that typing in them stays typing.
        if (QAction* action = UpdateShortcutCommands(key->keyCombination())) {
            activateWindow();
            action->trigger();
            return true;
        }
    }
    return TWnd<QMainWindow>::eventFilter(watched, event);
}

// Refreshes every action whose shortcut equals the key, because several may share it and Qt must
// find their present states. The result is the first enabled one in the map's order, or null. A
// shortcut of two key strokes never equals a single key.
QAction* CMDIFrameWnd::UpdateShortcutCommands(const QKeyCombination& key) {
    const QKeySequence pressed(key);
    QAction* enabled = nullptr;
    for (const auto& [action, id] : m_actions) {
        bool matches = false;
        for (const QKeySequence& shortcut : action->shortcuts()) matches = matches || shortcut == pressed;
        if (!matches) continue;
        action->setEnabled(UpdateCommand(id).IsEnabled());
        if (action->isEnabled() && enabled == nullptr) enabled = action;
    }
    return enabled;
}

void CMDIFrameWnd::CascadeChildren() {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
    }
    if (windows.empty()) return;
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    const QRect area = m_mdi->viewport()->rect();
    // At least 16 pixels, which also keeps the divisions below from dividing by zero.
    const int step = std::max(16, windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()));
    // Every window keeps three quarters of the area; the staircase starts over at the top left when
    // the next step would leave the area.
    const QSize size(std::max(area.width() * 3 / 4, std::min(area.width(), 200)),
                     std::max(area.height() * 3 / 4, std::min(area.height(), 150)));
    // An area of 1000 by 800 gives windows of 750 by 600; with a step of 24 the spare 250 and 200
    // allow min(10, 8) + 1 = 9 places, and the tenth window is back at the corner.
    const int steps = std::max(1, std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    for (size_t i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized()) window->showNormal();
        const int at = static_cast<int>(i % static_cast<size_t>(steps)) * step;
        window->setGeometry(QRect(area.topLeft() + QPoint(at, at), size));
    }
    // The active window stays active, on top.
    if (active != nullptr) m_mdi->setActiveSubWindow(active);
}

// Brings a menu up to date just before it shows. Window and recent-file entries are thrown away
// and rebuilt; command states are asked last, so that the new recent-file entries get theirs too.
void CMDIFrameWnd::UpdateMenu(QMenu* menu) {
    if (menu == m_windowMenu) {
        for (QAction* action : m_windowActions) {
            menu->removeAction(action);
            delete action;
        }
        m_windowActions.clear();
        const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
        QMdiSubWindow* active = GetActiveChild();
        int number = 0;
        for (QMdiSubWindow* window : windows) {
            if (number == qvcmd::kWindowListed) break;
            if (number == 0) m_windowActions.push_back(menu->addSeparator());
            ++number;
            // The number becomes the mnemonic. The title is inserted last, so a percent sign in it
            // is not taken for a placeholder.
            auto* action = new QAction(QString("&%1 %2").arg(number).arg(MenuText(window->windowTitle())), menu);
            // The active window's entry carries the check mark.
            action->setCheckable(window == active);
            action->setChecked(window == active);
            // The window can be closed while its entry still exists; the pointer then turns null
            // and the entry does nothing.
            QPointer<QMdiSubWindow> target(window);
            QObject::connect(action, &QAction::triggered, this, [this, target]() {
                if (target == nullptr) return;
                if (target->isMinimized()) target->showNormal();
                m_mdi->setActiveSubWindow(target);
            });
            menu->addAction(action);
            m_windowActions.push_back(action);
        }
    }
    if (menu == m_recentMenu && CWinApp::Get() != nullptr) {
        for (QAction* action : m_recentActions) {
            // Out of the map before it is deleted, or later lookups would meet a dangling pointer.
            m_actions.erase(action);
            menu->removeAction(action);
            delete action;
        }
        m_recentActions.clear();
        const auto& files = CWinApp::Get()->GetRecentFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            auto* action = new QAction(QString("&%1 %2").arg(i + 1).arg(MenuText(QString::fromStdString(files[i]))), menu);
            menu->insertAction(m_recentMarker, action);
            // The third file has i = 2, the label 3 and the id kFileMruFirst + 2.
            const int id = qvcmd::kFileMruFirst + static_cast<int>(i);
            m_actions[action] = id;
            QObject::connect(action, &QAction::triggered, [this, id]() { ExecuteCommand(id); });
            m_recentActions.push_back(action);
        }
    }
    for (QAction* action : menu->actions()) {
        const auto it = m_actions.find(action);
        if (it == m_actions.end()) continue;
        const CCmdUI ui = UpdateCommand(it->second);
        action->setEnabled(ui.IsEnabled());
        // A mark the handler takes away goes too; a handler that says nothing of it leaves it.
        if (ui.HasCheck()) {
            action->setCheckable(ui.IsChecked());
            action->setChecked(ui.IsChecked());
        }
    }
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
    // Built anew from the base title, as in "App - [a.txt *]" for a modified a.txt; with no
    // document only the base remains.
    std::string title = m_baseTitle;
    if (CMDIChildWnd* child = GetActiveChild()) {
        if (CDocument* document = child->GetActiveDocument()) title += " - [" + document->GetWindowTitle() + "]";
    }
    setWindowTitle(QvText(title));
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
    CWinApp* app = CWinApp::Get();
    // No document is closed here until SaveAllModified has agreed, so a refusal keeps the window
    // and its documents.
    if (app != nullptr && !app->SaveAllModified()) {
        event->ignore();
        return;
    }
    if (app != nullptr) app->CloseAllDocuments();
    event->accept();
}

void CMDIFrameWnd::DockControlBar(CControlBar* bar, Qt::ToolBarArea area, bool newRow) {
    QToolBar* holder = bar->GetDockHolder();
    if (holder == nullptr) {
        holder = new QToolBar(QvText(bar->GetTitle()), this);
        // Qt finds a toolbar by its object name when it restores a saved layout, so bar ids must
        // differ and stay the same between runs.
        holder->setObjectName(QStringLiteral("bar%1").arg(bar->GetDlgCtrlID()));
        holder->setMovable(true);
        holder->setFloatable(true);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(bar);
        bar->SetDockHolder(holder);
        bar->Relayout(area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea);
        QObject::connect(holder, &QToolBar::orientationChanged,
                         [bar](Qt::Orientation orientation) { bar->Relayout(orientation == Qt::Horizontal); });
        m_bars.push_back(bar);
    } else {
        // removeToolBar hides the holder, so its state is read before and put back after. isHidden
        // serves even while the main window is not shown yet, when isVisible would be false for
        // any bar.
        const bool visible = !holder->isHidden();
        removeToolBar(holder);
        holder->setVisible(visible);
    }
    bool areaHasBars = false;
    for (CControlBar* other : m_bars) {
        if (other != bar && other->GetDockHolder() != nullptr && toolBarArea(other->GetDockHolder()) == area &&
            other->GetDockHolder()->parent() == this && !other->GetDockHolder()->isFloating())
            areaHasBars = true;
    }
    // The break comes before the bar, which then starts the new row; with no other bar docked
    // there, it would have nothing to separate.
    if (newRow && areaHasBars) addToolBarBreak(area);
    addToolBar(area, holder);
}

// Both bars must already be docked, as their holders and places in m_bars are needed. With A, B,
// C, D in one area, docking D after A takes out D, B and C, puts D behind A, and gives B and C a
// row each; m_bars then reads A, D, B, C.
void CMDIFrameWnd::DockControlBarAfter(CControlBar* bar, CControlBar* after) {
    // The bar goes at the end of the other bar's row; every bar docked after that one in the same
    // area is docked again behind it, each in a row of its own.
    const Qt::ToolBarArea area = toolBarArea(after->GetDockHolder());
    std::vector<std::pair<CControlBar*, bool>> later;
    bool seen = false;
    for (CControlBar* other : m_bars) {
        if (other == after) {
            seen = true;
            continue;
        }
        if (!seen || other == bar || other->GetDockHolder() == nullptr) continue;
        if (toolBarArea(other->GetDockHolder()) != area) continue;
        // The shown state is noted now, because removal hides the holder.
        later.emplace_back(other, !other->GetDockHolder()->isHidden());
    }
    const bool visible = !bar->GetDockHolder()->isHidden();
    removeToolBar(bar->GetDockHolder());
    for (auto& entry : later) removeToolBar(entry.first->GetDockHolder());
    addToolBar(area, bar->GetDockHolder());
    bar->GetDockHolder()->setVisible(visible);
    for (auto& [other, shown] : later) {
        addToolBarBreak(area);
        addToolBar(area, other->GetDockHolder());
        other->GetDockHolder()->setVisible(shown);
    }
    // The list follows the new order, since the next call decides from it which bars come later.
    m_bars.erase(std::find(m_bars.begin(), m_bars.end(), bar));
    m_bars.insert(std::find(m_bars.begin(), m_bars.end(), after) + 1, bar);
}

void CMDIFrameWnd::ShowControlBar(CControlBar* bar, bool show) {
    if (bar == nullptr) return;
    // Hiding just the bar would leave its empty holder on screen.
    if (bar->GetDockHolder() != nullptr) bar->GetDockHolder()->setVisible(show);
    else bar->setVisible(show);
}

CControlBar* CMDIFrameWnd::FindControlBar(int id) const {
    for (CControlBar* bar : m_bars) {
        if (bar->GetDlgCtrlID() == id) return bar;
    }
    return nullptr;
}

void CMDIFrameWnd::GetDockState(CDockState& state) const {
    state.state = saveState();
}

void CMDIFrameWnd::SetDockState(const CDockState& state) {
    if (!state.IsEmpty()) restoreState(state.state);
}

void CMDIFrameWnd::SaveBarState(const std::string& section) const {
    const QByteArray bytes = saveState();
    CSettingsStore::Instance().WriteBinary(section, "State", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The bars must be docked before this is called, since restoreState matches them by object name.
// False, for nothing stored or for bytes Qt does not accept, tells the caller that no saved layout
// was applied.
bool CMDIFrameWnd::LoadBarState(const std::string& section) {
    const auto bytes = CSettingsStore::Instance().GetBinary(section, "State");
    if (!bytes || bytes->empty()) return false;
    return restoreState(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<int>(bytes->size())));
}

void CMDIFrameWnd::SetStatusBarWnd(CStatusBar* bar) {
    m_statusBar = bar;
    setStatusBar(bar);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() {
    for (CControlBar* bar : m_bars) {
        // Hidden bars are passed over; an idle pass after they are shown refreshes them.
        if (bar->IsBarVisible()) bar->OnUpdateCmdUI(this, true);
    }
    if (m_statusBar != nullptr && !m_statusBar->isHidden()) m_statusBar->OnUpdateCmdUI(this);
}

// Looks through the map by command. Recent-file entries are found only after their menu has been
// opened once, because UpdateMenu creates them.
QAction* CMDIFrameWnd::FindMenuAction(int id) const {
    for (const auto& [action, command] : m_actions) {
        if (command == id) return action;
    }
    return nullptr;
}

// Only forgets the pointers and deletes nothing. Afterwards keys match no command, and no menu is
// treated as the recent-file or window menu until the menus are set up anew.
void CMDIFrameWnd::ClearMenuCommands() {
    m_actions.clear();
    m_recentMenu = nullptr;
    m_recentMarker = nullptr;
    m_recentActions.clear();
    m_windowMenu = nullptr;
    m_windowActions.clear();
}
