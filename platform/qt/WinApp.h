#pragma once

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/CmdTarget.h"

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class QEvent;
class QObject;

// The application object of the framework: the document templates, the main window, the recent
// files, the command line, idle time and the last stop of command routing. One per process.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(std::string appName);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The one application object, or null.
    static CWinApp* Get();

    const std::string& GetAppName() const { return m_appName; }

    // The start of the program; false ends it.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance();
    // Idle time after the queue ran empty; count is the number of calls since the last message that
    // counts. True asks for more.
    virtual bool OnIdle(long count);
    // False for messages that must not restart idle processing.
    virtual bool IsIdleMessage(QEvent* event);
    // Sees every event first; true when it handled it.
    virtual bool PreTranslateMessage(QObject* receiver, QEvent* event) { return false; }
    // An exception escaped an event handler: shown, and the program goes on.
    virtual void OnUnhandledException(const char* what);
    // Opens a file through the template that matches it best; an open document of the path is
    // activated instead.
    virtual CDocument* OpenDocumentFile(const std::string& path);

    // The command line's words, without the program.
    void SetCommandLine(std::vector<std::string> words) { m_commandLine = std::move(words); }
    const std::vector<std::string>& GetCommandLine() const { return m_commandLine; }
    // The words joined by blanks.
    std::string GetCommandLineString() const;
    // Opens each word of the command line as a file, in order. A file that fails has been reported
    // by its reader and does not end the program: true.
    virtual bool ProcessShellCommand();

    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
    // Every open document of every template.
    std::vector<CDocument*> GetOpenDocuments() const;

    CMDIFrameWnd* GetMainWnd() const { return m_mainWnd.get(); }
    void SetMainWnd(std::unique_ptr<CMDIFrameWnd> frame);
    // Deletes the main window (after every document closed).
    void DestroyMainWnd();

    // Recent files, newest first, kept in the settings under "Recent File List".
    void LoadStdProfileSettings(int maxRecentFiles);
    virtual void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }
    int GetMaxRecentFiles() const { return m_maxRecentFiles; }

    // Asks every modified document to save; false when one was cancelled.
    bool SaveAllModified();
    void CloseAllDocuments();

    // Runs the event loop with idle time until the main window closes; the exit code.
    int Run();
    // Idle processing the event loop runs when its queue is empty (public for tests).
    void RunIdle();
    // The document's OnIdle runs once at the next idle time, before the application's; asking
    // starts idle processing again.
    void AskIdleTime(CDocument* document);
    // The document goes: its idle call is dropped.
    void CancelIdleTime(CDocument* document);
    // Idle processing starts over from count 0, as after a message that counts: the next idle time
    // brings the bars' commands up to date again. For changes that come without such a message, as
    // a window activated after a load whose progress loop spent the idle time before it.
    void RestartIdle();

    // File/New with one template; File/Open with a file chooser of every template's filter.
    virtual void OnFileNew();
    virtual void OnFileOpen();
    void OnOpenRecentFile(int index);

private:
    void SaveRecentFiles() const;

    std::string m_appName;
    std::vector<std::string> m_commandLine;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::unique_ptr<CMDIFrameWnd> m_mainWnd;
    std::vector<std::string> m_recentFiles;
    int m_maxRecentFiles = 0;
    bool m_idle = true;
    long m_idleCount = 0;
    bool m_idleTimerPending = false;
    std::vector<CDocument*> m_idleDocuments;
    // The documents the running idle pass has still to call.
    std::vector<CDocument*> m_idleRunning;
    // The context of the idle timer: a timer pending when the application goes is dropped with it.
    std::unique_ptr<QObject> m_idleTimerContext = std::make_unique<QObject>();

    friend class CQtApplication;
};

// The Qt application object the framework runs on: every event passes the application's
// pre-translation and its exception guard.
class CQtApplication : public QApplication {
public:
    CQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// A Qt widget application for code that runs without main (tests): created once, offscreen unless
// QT_QPA_PLATFORM chooses a platform.
void EnsureQtApplication();
