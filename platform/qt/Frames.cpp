#include "platform/qt/Frames.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/QtText.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

CMDIChildWnd::CMDIChildWnd() {
    setAttribute(Qt::WA_DeleteOnClose);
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
    setWindowTitle(QvText(document->GetTitle()));
    if (auto* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr) main->OnUpdateFrameTitle();
}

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
    // The last window of a document asks to save it.
    if (document != nullptr && document->GetViews().size() == 1 && !document->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

CMDIFrameWnd::CMDIFrameWnd() {
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    QObject::connect(m_mdi, &QMdiArea::subWindowActivated, [this](QMdiSubWindow*) { OnUpdateFrameTitle(); });
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

bool CMDIFrameWnd::LoadFrame(const std::string& title) {
    TCreateStruct cs;
    if (!PreCreateWindow(cs)) return false;
    m_baseTitle = title;
    if (cs.cx > 0 && cs.cy > 0) setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    if (OnCreate() == -1) return false;
    OnUpdateFrameTitle();
    return true;
}

CMDIChildWnd* CMDIFrameWnd::GetActiveChild() const {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active == nullptr) active = m_mdi->currentSubWindow();
    if (active == nullptr && !m_mdi->subWindowList().isEmpty()) active = m_mdi->subWindowList().last();
    return dynamic_cast<CMDIChildWnd*>(active);
}

CView* CMDIFrameWnd::GetActiveView() const {
    CMDIChildWnd* child = GetActiveChild();
    return child != nullptr ? child->GetActiveView() : nullptr;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child) {
    m_mdi->addSubWindow(child);
    child->show();
    m_mdi->setActiveSubWindow(child);
    OnUpdateFrameTitle();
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
    if (!OnCmdMsg(id, &ui) || !ui.WasHandled()) ui.Enable(false);
    return ui;
}

bool CMDIFrameWnd::OnCmdMsg(int id, CCmdUI* ui) {
    if (CMDIChildWnd* child = GetActiveChild(); child != nullptr && child->OnCmdMsg(id, ui)) return true;
    if (DispatchOwnCommand(id, ui)) return true;
    return CWinApp::Get() != nullptr && CWinApp::Get()->OnCmdMsg(id, ui);
}

QAction* CMDIFrameWnd::AddMenuCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key) {
    QAction* action = menu->addAction(text);
    if (!key.isEmpty()) action->setShortcut(key);
    m_actions[action] = id;
    QObject::connect(action, &QAction::triggered, [this, id]() { ExecuteCommand(id); });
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

void CMDIFrameWnd::UpdateMenu(QMenu* menu) {
    if (menu == m_recentMenu && CWinApp::Get() != nullptr) {
        for (QAction* action : m_recentActions) {
            m_actions.erase(action);
            menu->removeAction(action);
            delete action;
        }
        m_recentActions.clear();
        const auto& files = CWinApp::Get()->GetRecentFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            auto* action = new QAction(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i])), menu);
            menu->insertAction(m_recentMarker, action);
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
        if (ui.IsChecked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
    std::string title = m_baseTitle;
    if (CMDIChildWnd* child = GetActiveChild()) {
        if (CDocument* document = child->GetActiveDocument()) title += " - [" + document->GetTitle() + "]";
    }
    setWindowTitle(QvText(title));
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
    CWinApp* app = CWinApp::Get();
    if (app != nullptr && !app->SaveAllModified()) {
        event->ignore();
        return;
    }
    if (app != nullptr) app->CloseAllDocuments();
    event->accept();
}
