#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/MidiNewViewDialog.h"
#include "app/dialogs/TaskDlg.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/Document.h"
#include <QDialog>
#include <QTimer>
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestPaths.h"

namespace qvtest {

// Whether the tests run on a real X server (ctest runs the real-window tests under Xvfb).
inline bool OnXServer() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform != nullptr && std::string(platform) == "xcb" && std::getenv("DISPLAY") != nullptr;
}

// Puts the X server's pointer back at the screen's centre, where a new server starts it, so that
// what a test sees does not hang on where an earlier one left the pointer: a button lit under it,
// or the keys going elsewhere (without a window manager the window under the pointer takes the keys
// unless one has taken the input focus).
inline void CentrePointer() {
    if (!OnXServer()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    QCursor::setPos(screen, area.left() + area.width() / 2, area.top() + area.height() / 2);
    QCoreApplication::processEvents();
}

// A start-up environment that records what start-up asks of the machine, in order.
class CRecordingEnvironment : public IStartupEnvironment {
public:
    struct TState {
        std::vector<std::string> log;
        bool autosaveFiles = false;
        bool musicFont = true;
        bool cursors = true;
        std::vector<std::string> printers;
        std::vector<std::string> opened;
        std::string programFolder = "/opt/quavertine";
    };
    explicit CRecordingEnvironment(std::shared_ptr<TState> state) : m_state(std::move(state)) {}

    void OnStep(const char* step) override { m_state->log.push_back(step); }
    std::string GetProgramFolder() override { return m_state->programFolder; }
    bool HasCurrentMusicFont() override { return Note("font check", m_state->musicFont); }
    void RunFirstRunHook(const std::string&) override { Note("first run"); }
    std::vector<std::string> GetPrinterNames() override {
        Note("printers");
        return m_state->printers;
    }
    void InstallSampleFiles() override { Note("sample files"); }
    void CreateUserDataFolder() override { Note("user folder"); }
    bool LoadCursorLibrary() override { return Note("cursor library", m_state->cursors); }
    void RegisterFileType(const std::string&) override { Note("file type"); }
    bool HasScannerSourceManager() override { return Note("scanner", false); }
    std::string ReadOtherNotationOpenCommand() override {
        Note("other notation program");
        return {};
    }
    bool HasAutosaveFiles() override { return Note("autosave files", m_state->autosaveFiles); }
    void ShowAboutAtStartup() override { Note("About"); }
    bool OpenWithDesktop(const std::string& target) override {
        m_state->opened.push_back(target);
        return true;
    }

private:
    bool Note(const char* what, bool answer = true) {
        m_state->log.push_back(what);
        return answer;
    }
    std::shared_ptr<TState> m_state;
};

// Runs the GUI thread's events for a while.
inline void ProcessFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs events until the condition holds or the time is up; the condition's last answer.
inline bool ProcessUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A modal dialog that nobody answers within the time fails the test and is cancelled, so a
// dialog opened by surprise ends the test instead of waiting for input for ever. Call from a modal
// hook that lets the dialog run. The dialog is only looked at while it is the running modal one,
// so a dialog that ends before its run is watched is never touched.
inline void WatchModalRun(CDialog& dialog, int milliseconds = 15000) {
    using Clock = std::chrono::steady_clock;
    CDialog* watched = &dialog;
    auto* timer = new QTimer(QCoreApplication::instance());
    const Clock::time_point created = Clock::now();
    auto runningSince = std::make_shared<Clock::time_point>();
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        const bool running = CDialog::GetRunningModal() == watched;
        if (*runningSince == Clock::time_point{}) {
            if (running) *runningSince = Clock::now();
            else if (Clock::now() - created > std::chrono::seconds(5)) timer->deleteLater();
            return;
        }
        if (!running) {
            timer->deleteLater();
            return;
        }
        if (Clock::now() - *runningSince < std::chrono::milliseconds(milliseconds)) return;
        timer->deleteLater();
        const QDialog* window = watched->GetWindow();
        ADD_FAILURE() << "a modal dialog was left open with nobody to answer it: \""
                      << (window != nullptr ? window->windowTitle().toStdString() : std::string()) << "\"";
        watched->EndDialog(IDCANCEL);
    });
    timer->start(10);
}

// One shown message.
struct TShownMessage {
    unsigned id;
    std::string text;
};

// A sandbox for the whole application: its own settings, user folder, autosave folder and
// single-instance name; messages are recorded and answered from a queue (else the default button);
// the file chooser answers from a queue too.
class AppTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
        CentrePointer();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_key = std::to_string(::getpid()) + "-" + info->name();
        ::setenv("QV_INSTANCE_KEY", m_key.c_str(), 1);
        // A short private runtime folder of the test's own, for the single-instance socket.
        char runtime[] = "/tmp/qvrt-XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        m_runtime = runtime;
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        std::filesystem::create_directories(m_dir / "user");
        std::filesystem::create_directories(m_dir / "temp");
        ::setenv("QUAVERTINE_USER_DIR", (m_dir / "user").c_str(), 1);
        ::setenv("TEMP", (m_dir / "temp").c_str(), 1);
        m_state = std::make_shared<CRecordingEnvironment::TState>();
        // The start page that start-up posts is closed at once; any other dialog runs, watched.
        CDialog::SetModalHook([](CDialog& dialog, int& result) {
            result = IDCANCEL;
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            // The MIDI Views dialog takes the kind and track it offers, as Enter would.
            if (dynamic_cast<CMidiNewView*>(&dialog) != nullptr && dialog.Create(false)) {
                dialog.ClickDlgButton(IDOK);
                result = IDOK;
                return true;
            }
            WatchModalRun(dialog);
            return false;
        });
        QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            m_messages.push_back({id, text});
            m_state->log.push_back("message " + std::to_string(id));
            if (!m_answers.empty()) {
                const int answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            }
            return QvDefaultMessageBoxAnswer(flags);
        });
        SetFileDialogHook([this](TFileDialogRequest& request) {
            m_fileRequests.push_back(request);
            if (m_fileAnswers.empty()) return false;
            request.chosen = {m_fileAnswers.front().first};
            request.filterIndex = m_fileAnswers.front().second;
            m_fileAnswers.pop_front();
            return true;
        });
    }
    void TearDown() override {
        m_app.reset();
        CDialog::SetModalHook({});
        QvSetMessageBoxSink({});
        SetFileDialogHook({});
        ::unsetenv("QV_INSTANCE_KEY");
        ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_runtime);
        ::unsetenv("TEMP");
        ::unsetenv("QUAVERTINE_USER_DIR");
        SettingsSandbox::TearDown();
    }

    // A started application; false when start-up failed.
    bool Start(std::vector<std::string> words = {}) {
        m_app = std::make_unique<CQuavertine4App>(std::make_unique<CRecordingEnvironment>(m_state));
        m_app->SetCommandLine(std::move(words));
        return m_app->InitInstance();
    }

    // A sample score copied into the test's folder under the name.
    std::string Sample(const std::string& name, const std::string& sample = "Solo.enf") {
        const auto target = m_dir / name;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::filesystem::path(qvtest::kSamplesDir) / sample, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    size_t CountMessages(unsigned id) const {
        size_t n = 0;
        for (const auto& m : m_messages) n += m.id == id ? 1 : 0;
        return n;
    }

    std::shared_ptr<CRecordingEnvironment::TState> m_state;
    std::unique_ptr<CQuavertine4App> m_app;
    std::vector<TShownMessage> m_messages;
    std::deque<int> m_answers;
    std::vector<TFileDialogRequest> m_fileRequests;
    std::deque<std::pair<std::string, int>> m_fileAnswers;
    std::string m_key;
    std::string m_runtime;
};

}  // namespace qvtest
