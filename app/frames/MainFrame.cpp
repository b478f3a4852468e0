#include "app/frames/MainFrame.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Dialog.h"

CMainFrame::CMainFrame() {
    OnMessage(qvapp::kMsgOpenAtom, [this](uintptr_t wParam, intptr_t) { return OnOpenAtom(wParam); });
    OnMessage(qvapp::kMsgRunDialog, [](uintptr_t, intptr_t lParam) -> intptr_t {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        const int result = dialog != nullptr ? dialog->DoModal() : 0;
        if (g_pApp != nullptr) g_pApp->CompleteCrossThreadRequest(result);
        return 0;
    });
    OnMessage(qvapp::kMsgMessageIds, [](uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (g_pApp == nullptr) return 0;
        if (wParam != 0) g_pApp->CrossThreadText() = QvLoadString(static_cast<unsigned>(wParam));
        if (lParam != 0) g_pApp->CrossThreadCaption() = QvLoadString(static_cast<unsigned>(lParam));
        const int result = QvMessageBox(0, g_pApp->CrossThreadText(), qvmb::kOkCancel);
        g_pApp->CompleteCrossThreadRequest(result);
        return result;
    });
    OnMessage(qvapp::kMsgMessageTexts, [](uintptr_t wParam, intptr_t) -> intptr_t {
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
    OnCommand(qvcmd::kWindowCascade, [this]() { GetMdiArea()->cascadeSubWindows(); });
    OnCommand(qvcmd::kWindowTile, [this]() { GetMdiArea()->tileSubWindows(); });
    OnUpdateCommand(qvcmd::kFileClose, [this](CCmdUI& ui) { ui.Enable(GetActiveChild() != nullptr); });
}

CMainFrame::~CMainFrame() = default;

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
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddMenuCommand(file, qvcmd::kFileNew, QStringLiteral("&New..."), QKeySequence::New);
    AddMenuCommand(file, qvcmd::kFileOpen, QStringLiteral("&Open..."), QKeySequence::Open);
    AddMenuCommand(file, qvcmd::kFileClose, QStringLiteral("&Close"), QKeySequence::Close);
    AddMenuCommand(file, qvcmd::kFileSave, QStringLiteral("&Save"), QKeySequence::Save);
    AddMenuCommand(file, qvcmd::kFileSaveAs, QStringLiteral("Save &As..."), QKeySequence::SaveAs);
    QAction* recent = file->addSeparator();
    SetRecentFileMenu(file, recent);
    AddMenuCommand(file, qvcmd::kAppExit, QStringLiteral("E&xit"), QKeySequence::Quit);
    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    AddMenuCommand(window, qvcmd::kWindowCascade, QStringLiteral("&Cascade"));
    AddMenuCommand(window, qvcmd::kWindowTile, QStringLiteral("&Tile"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddMenuCommand(help, qvcmd::kAppAbout, QStringLiteral("&About Quavertine..."));
    setAcceptDrops(true);
    return 0;
}

void CMainFrame::OnHandOver(const std::vector<std::string>& words) {
    // Brought forward, then each file opens in turn as message 0x801 with its atom.
    ActivateFrame(-1);
    for (const std::string& word : words) {
        const unsigned atom = CAtomTable::Instance().Add(word);
        if (atom != 0) PostMessage(qvapp::kMsgOpenAtom, atom, 0);
    }
}

intptr_t CMainFrame::OnOpenAtom(uintptr_t atom) {
    std::string path;
    const bool read = CAtomTable::Instance().GetName(static_cast<unsigned>(atom), path, kMaxAtomName);
    CAtomTable::Instance().Delete(static_cast<unsigned>(atom));
    if (!read) return 0;
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    if (g_pApp != nullptr && !path.empty()) g_pApp->OpenDocumentFile(path);
    return 0;
}

intptr_t CMainFrame::OnRecoverAutosave() {
    if (g_pApp != nullptr) g_pApp->GetAutosaveRecovery().RecoverStep(*g_pApp);
    return 0;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveWindowRectById(kIdsWindowRect, *this);
    CMDIFrameWnd::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    if (g_pApp == nullptr) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) g_pApp->OpenDocumentFile(url.toLocalFile().toStdString());
    }
}
