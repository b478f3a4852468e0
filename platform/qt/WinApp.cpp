/*
 * Runs the application: it opens documents through the best matching template, keeps the recent
 * files and drives idle work from the event loop. CQtApplication::notify sees events before their
 * receivers, restarts the idle count on input, lets the application consume an event and catches
 * what handlers throw. When the loop is about to block, RunIdle serves the waiting documents and
 * then calls OnIdle. The two classes meet through g_theApp, which is set while a CWinApp lives.
 */
#include "platform/qt/WinApp.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/core/MessageBox.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/Wnd.h"

namespace {

CWinApp* g_theApp = nullptr;
constexpr const char* kRecentSection = "Recent File List";

}  // namespace

CWinApp::CWinApp(std::string appName) : m_appName(std::move(appName)) {
    g_theApp = this;
    OnCommand(qvcmd::kFileNew, [this]() { OnFileNew(); });
    OnCommand(qvcmd::kFileOpen, [this]() { OnFileOpen(); });
    OnCommand(qvcmd::kAppExit, [this]() {
        if (m_mainWnd) m_mainWnd->close();
    });
    // The sixteen commands are registered whatever the list holds; the size is read when the
    // command is updated, so entries beyond the list are disabled.
    for (int i = 0; i < 16; ++i) {
        OnCommand(qvcmd::kFileMruFirst + i, [this, i]() { OnOpenRecentFile(i); });
        OnUpdateCommand(qvcmd::kFileMruFirst + i,
                        [this, i](CCmdUI& ui) { ui.Enable(i < static_cast<int>(m_recentFiles.size())); });
    }
}

CWinApp::~CWinApp() {
    // Documents close before their templates and the main window go.
    for (auto& docTemplate : m_templates) docTemplate->CloseAllDocuments();
    m_mainWnd.reset();
    m_templates.clear();
    if (g_theApp == this) g_theApp = nullptr;
}

CWinApp* CWinApp::Get() {
    return g_theApp;
}

int CWinApp::ExitInstance() {
    return 0;
}

// After RestartIdle the pass with count 0 updates the title and commands and asks for more; the
// pass with count 1 does nothing and ends the idle time.
bool CWinApp::OnIdle(long count) {
    if (count == 0 && m_mainWnd) {
        m_mainWnd->OnUpdateFrameTitle();
        m_mainWnd->OnIdleUpdateCmdUI();
    }
    return count < 1;
}

// Timers, repaints and queued calls can come from idle work itself; counted as input, they could
// keep the idle passes going without end.
bool CWinApp::IsIdleMessage(QEvent* event) {
    switch (event->type()) {
        case QEvent::Timer:
        case QEvent::UpdateRequest:
        case QEvent::Paint:
        case QEvent::MetaCall:
        case QEvent::SockAct:
            return false;
        default:
            return true;
    }
}

void CWinApp::OnUnhandledException(const char* what) {
    QvMessageBox(0, what != nullptr ? what : "", qvmb::kOk | qvmb::kIconError);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
    CDocTemplate* best = nullptr;
    CDocTemplate::EConfidence bestConfidence = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (const auto& docTemplate : m_templates) {
        CDocument* match = nullptr;
        const CDocTemplate::EConfidence confidence = docTemplate->MatchDocType(path, match);
        // Strictly greater, so on equal confidence the template added first wins, and one that
        // answers noAttempt is not chosen. This relies on the order of the enum's values.
        if (confidence > bestConfidence) {
            bestConfidence = confidence;
            best = docTemplate.get();
            if (confidence == CDocTemplate::yesAlreadyOpen) open = match;
        }
        if (confidence == CDocTemplate::yesAlreadyOpen) break;
    }
    if (open != nullptr) {
        if (!open->GetViews().empty()) {
            if (CMDIChildWnd* frame = open->GetViews().front()->GetParentFrame(); frame && m_mainWnd)
                m_mainWnd->GetMdiArea()->setActiveSubWindow(frame);
        }
        return open;
    }
    return best != nullptr ? best->OpenDocumentFile(path) : nullptr;
}

std::string CWinApp::GetCommandLineString() const {
    std::string line;
    for (const std::string& word : m_commandLine) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

bool CWinApp::ProcessShellCommand() {
    for (const std::string& word : m_commandLine) OpenDocumentFile(word);
    return true;
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
    m_templates.push_back(std::move(docTemplate));
}

std::vector<CDocument*> CWinApp::GetOpenDocuments() const {
    std::vector<CDocument*> documents;
    for (const auto& docTemplate : m_templates)
        for (const auto& document : docTemplate->GetDocuments()) documents.push_back(document.get());
    return documents;
}

void CWinApp::SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame) {
    m_mainWnd = std::move(frame);
}

void CWinApp::DestroyMainWnd() {
    m_mainWnd.reset();
}

void CWinApp::LoadStdProfileSettings(int maxRecentFiles) {
    m_maxRecentFiles = maxRecentFiles;
    m_recentFiles.clear();
    // Empty slots close up: with File1 and File3 set, they become entries 0 and 1.
    for (int i = 1; i <= maxRecentFiles; ++i) {
        const std::string file = CSettingsStore::Instance().GetString(kRecentSection, "File" + std::to_string(i), "");
        if (!file.empty()) m_recentFiles.push_back(file);
    }
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_maxRecentFiles <= 0 || path.empty()) return;
    // The canonical form lets the same file be found again and moved to the front instead of being
    // listed twice. With room for four, adding c to a, b, c, d gives c, a, b, d; adding e to that
    // drops d.
    const std::string canonical = CDocument::CanonicalPath(path);
    std::erase(m_recentFiles, canonical);
    m_recentFiles.insert(m_recentFiles.begin(), canonical);
    if (static_cast<int>(m_recentFiles.size()) > m_maxRecentFiles) m_recentFiles.resize(size_t(m_maxRecentFiles));
    SaveRecentFiles();
}

void CWinApp::SaveRecentFiles() const {
    CSettingsStore& store = CSettingsStore::Instance();
    // The entries move down together: one save of the file for all of them.
    CSettingsBatch batch(store);
    // Writes blanks beyond the end of the list, or the old entries of a longer list would come
    // back at the next load.
    for (int i = 0; i < m_maxRecentFiles; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        store.WriteString(kRecentSection, name, i < static_cast<int>(m_recentFiles.size()) ? m_recentFiles[size_t(i)] : "");
    }
}

bool CWinApp::SaveAllModified() {
    // Stops at the first document that refuses; those asked before it are not asked again or
    // undone.
    for (CDocument* document : GetOpenDocuments()) {
        if (!document->SaveModified()) return false;
    }
    return true;
}

void CWinApp::CloseAllDocuments() {
    for (const auto& docTemplate : m_templates) docTemplate->CloseAllDocuments();
}

void CWinApp::RunIdle() {
    m_idleTimerPending = false;
    if (!m_idle) return;
    // Those that asked before this pass; one that asks again from its call waits for the next. One
    // at a time: a document's call may close another that waits (CancelIdleTime drops it here too).
    m_idleRunning.insert(m_idleRunning.end(), m_idleDocuments.begin(), m_idleDocuments.end());
    m_idleDocuments.clear();
    // The list is a member because a document's call may run a nested event loop, and with it this
    // method again, which then goes on with the documents left.
    while (!m_idleRunning.empty()) {
        CDocument* document = m_idleRunning.front();
        // Taken off before its call; otherwise AskIdleTime would find the document still waiting
        // and not queue it again.
        m_idleRunning.erase(m_idleRunning.begin());
        document->OnIdle();
    }
    if (!OnIdle(m_idleCount++)) {
        m_idle = false;
        return;
    }
    // More idle time wanted: come back once the queue has run empty again.
    if (!m_idleTimerPending) {
        m_idleTimerPending = true;
        // The timer goes with the application, which may be gone (and another made at its address)
        // before the timer fires.
        QTimer::singleShot(0, m_idleTimerContext.get(), [this]() { RunIdle(); });
    }
}

// Queues a document once however often it asks. The idle count stays as it is, so asking does not
// bring on another title and command update; RestartIdle does that.
void CWinApp::AskIdleTime(CDocument* document) {
    const auto waits = [document](const std::vector<CDocument*>& list) {
        return std::find(list.begin(), list.end(), document) != list.end();
    };
    if (!waits(m_idleDocuments) && !waits(m_idleRunning)) m_idleDocuments.push_back(document);
    m_idle = true;
}

void CWinApp::RestartIdle() {
    m_idle = true;
    m_idleCount = 0;
}

// Must be called before a waiting document is deleted, since both lists hold plain pointers.
void CWinApp::CancelIdleTime(CDocument* document) {
    std::erase(m_idleDocuments, document);
    std::erase(m_idleRunning, document);
}

int CWinApp::Run() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection idle;
    if (dispatcher != nullptr) {
        // The dispatcher signals this when it has no more events to handle. While a zero timer is
        // pending, that timer runs the next pass instead.
        idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this]() {
            if (!m_idleTimerPending) RunIdle();
        });
    }
    const int code = QApplication::exec();
    QObject::disconnect(idle);
    // Called whatever the loop returned, but its result counts only when the loop returned 0.
    const int exitCode = ExitInstance();
    return code != 0 ? code : exitCode;
}

void CWinApp::OnFileNew() {
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile({});
}

void CWinApp::OnFileOpen() {
    TFileDialogRequest request;
    request.multiple = true;
    for (const auto& docTemplate : m_templates) {
        std::string name;
        std::string extension;
        docTemplate->GetDocString(name, CDocTemplate::filterName);
        docTemplate->GetDocString(extension, CDocTemplate::filterExt);
        if (name.empty() || extension.empty()) continue;
        std::string patterns;
        size_t start = 0;
        // Turns ".abc;.xyz" into "*.abc;*.xyz" and skips empty parts. The <= lets a trailing ";"
        // end in one last empty part.
        while (start <= extension.size()) {
            const size_t end = extension.find(';', start);
            const std::string one = extension.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!one.empty()) patterns += (patterns.empty() ? "*" : ";*") + one;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        request.filters.emplace_back(name, patterns);
    }
    request.filters.emplace_back("All Files (*.*)", "*");
    if (!RunFileDialog(request)) return;
    for (const std::string& path : request.chosen) OpenDocumentFile(path);
}

void CWinApp::OnOpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(m_recentFiles.size())) return;
    // A copy, because opening the document may reorder the list, and the erase below compares
    // against this text while it changes the list.
    const std::string path = m_recentFiles[size_t(index)];
    if (OpenDocumentFile(path) == nullptr) {
        std::erase(m_recentFiles, path);
        SaveRecentFiles();
    }
}

CQtApplication::CQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CQtApplication::notify(QObject* receiver, QEvent* event) {
    CWinApp* app = g_theApp;
    try {
        if (app != nullptr) {
            // Input from the window system and the program's own posted messages restart the idle
            // count; other events sent inside the program do not.
            if (app->IsIdleMessage(event) && (event->spontaneous() || event->type() == CPostedMessageEvent::EventType()))
                app->RestartIdle();
            if (app->PreTranslateMessage(receiver, event)) return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (app != nullptr) app->OnUnhandledException(error.what());
    } catch (...) {
        if (app != nullptr) app->OnUnhandledException(nullptr);
    }
    // After an exception the event counts as handled. Qt's event loop does not support exceptions
    // passing through it, so they must end here.
    return true;
}

void EnsureQtApplication() {
    if (QApplication::instance() != nullptr) return;
    // Set before the application is built, because its constructor chooses the platform. A
    // platform chosen by the user stays.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "quavertine";
    static char* argv[] = {name, nullptr};
    static CQtApplication* application = new CQtApplication(argc, argv);
    (void)application;
}
