#pragma once

// What the tests that start the program on a real X server share: xdotool, the environment of a
// program started as a new user, the fixture that starts it, and the page a grab of the screen shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStyleFactory>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestPaths.h"

// Skips the test where there is no X server.
#define QV_REQUIRE_X_SERVER()                                                                       \
    do {                                                                                            \
        if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb"; \
    } while (0)

namespace qvtest {

// Runs xdotool with the arguments; its output, trimmed; empty when it does not end in time.
inline std::string Xdotool(const QStringList& arguments, int milliseconds = 10000) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(milliseconds)) return {};
    return tool.readAllStandardOutput().trimmed().toStdString();
}

// Presses the keys (xdotool's names, separated by spaces) one after another, pausing after each.
inline void Keys(const char* keys, std::chrono::milliseconds pause = std::chrono::milliseconds(300)) {
    for (const QString& key : QString::fromLatin1(keys).split(' ')) {
        Xdotool({QStringLiteral("key"), key});
        std::this_thread::sleep_for(pause);
    }
}

// Types the text into the window that has the input focus.
inline void Type(const std::string& text) {
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QString::fromStdString(text)});
}

// The titles of the windows whose title holds the text (several lines for several windows).
inline std::string Titles(const std::string& text) {
    // xdotool takes the name as a regular expression.
    const QString pattern = QRegularExpression::escape(QString::fromStdString(text));
    return Xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern, QStringLiteral("getwindowname"),
                    QStringLiteral("%@")});
}

// Waits until the condition holds; false when it does not in time.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Waits until a window title holds the text; false when none does in time.
inline bool WaitForTitle(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
    return WaitFor([&text]() { return Titles(text).find(text) != std::string::npos; }, limit);
}

// Gives the input focus to the first window whose title matches (a regular expression). Without a
// window manager only the input focus can be set.
inline void FocusWindow(const QString& title) {
    const std::string id = Xdotool({QStringLiteral("search"), QStringLiteral("--name"), title});
    if (id.empty()) return;
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(id.substr(0, id.find('\n')))});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The first shown window whose whole title is the text, found through the X server; empty when none
// shows in time.
inline std::string WaitForShownWindow(const std::string& title, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const std::string found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QString::fromStdString("^" + title + "$")});
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// The program as a new user starts it: settings, data and temporary files below a home of its
// own, a single-instance key of its own (the name and this process's id), on the X server, with
// no leak report of its own at exit.
inline QProcessEnvironment NewUserEnvironment(const std::filesystem::path& home, const std::string& instance) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(home.string());
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + "/data");
    env.insert(QStringLiteral("TEMP"), folder + "/temp");
    env.insert(QStringLiteral("QV_INSTANCE_KEY"), QString::fromStdString(instance + "-" + std::to_string(::getpid())));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// A test that starts the built program on the X server as a new user: a folder of the test's own
// (removed after it) with the user's home, the program's process (killed when the test leaves it
// running) and grabs of the screen written to a folder of the build to be looked at. The base gives
// the folder (m_dir) and keeps the settings of the test's own process apart: SettingsSandbox, or
// AppTest for a test that also opens documents in its own process.
template <class TBase>
class TRealWindowTest : public TBase {
protected:
    // The kind names the program's single-instance key; the grabs go to the folder of that name
    // below the build's test folder.
    explicit TRealWindowTest(std::string kind, std::string rendered = "rendered")
        : m_kind(std::move(kind)), m_renderedName(std::move(rendered)) {}

    void SetUp() override {
        TBase::SetUp();
        EnsureQtApplication();
        CentrePointer();
        m_home = this->m_dir / "home";
        std::filesystem::create_directories(m_home / "temp");
        m_rendered = std::filesystem::path(kBinaryDir) / m_renderedName;
        std::filesystem::create_directories(m_rendered);
    }
    void TearDown() override {
        KillProgram();
        TBase::TearDown();
    }

    // The program's settings at its start: lines of its [Settings] section ("43=int:0\n").
    void WriteSettings(const std::string& lines) const {
        const std::filesystem::path folder = m_home / "config" / "Korvane";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Quavertine.ini") << "[Settings]\n" << lines;
    }
    // The environment of a program started as the new user, with the user's libraries in the home.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = NewUserEnvironment(m_home, m_kind);
        env.insert(QStringLiteral("QUAVERTINE_USER_DIR"), QString::fromStdString((m_home / "user").string()));
        return env;
    }
    // Starts the program with the arguments; false when it does not start.
    bool StartProgram(const QStringList& arguments = {}) {
        m_program.setProcessEnvironment(Environment());
        m_program.start(QString::fromUtf8(kProgram), arguments);
        return m_program.waitForStarted(10000);
    }
    // Asks the program to end, and ends it when it does not in time.
    void StopProgram() {
        if (m_program.state() == QProcess::NotRunning) return;
        m_program.terminate();
        if (!m_program.waitForFinished(10000)) KillProgram();
    }
    // Ends the program at once, as a crash would.
    void KillProgram() {
        if (m_program.state() == QProcess::NotRunning) return;
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    // The whole screen, grabbed by the X server into the named file of the grabs' folder.
    QImage Screen(const std::string& name) const {
        const QString path = QString::fromStdString((m_rendered / name).string());
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        return QImage(path);
    }

    std::string m_kind;
    std::string m_renderedName;
    std::filesystem::path m_home;
    std::filesystem::path m_rendered;
    QProcess m_program;
};

using RealWindowTest = TRealWindowTest<SettingsSandbox>;

// The look the reference pictures of windows are drawn in: Qt's Fusion style and Liberation Sans of
// 12 pixels, unhinted, where Debian's font is installed.
inline void UseReferenceLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const char* dir : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"}) {
        const std::string file = std::string(dir) + "/LiberationSans-Regular.ttf";
        if (!std::filesystem::exists(file)) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) continue;
        QFont font(families.front());
        font.setPixelSize(12);
        font.setHintingPreference(QFont::PreferNoHinting);
        QApplication::setFont(font);
        break;
    }
}

// The white page a grab of the screen shows: the widest run of white across a row (a row between
// two lines of music runs from the page's left edge to its right one) that also runs down the
// column just inside its left edge for a good part of the screen, as far as the page shows. Null
// when there is none.
inline QRect FindPage(const QImage& screen) {
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    auto white = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    constexpr int kLeast = 300;
    QRect best;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            if (!white(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && white(x, y)) ++x;
            if (x - start < kLeast || x - start <= best.width()) continue;
            const int column = start + 2;
            int top = y, bottom = y;
            while (top > 0 && white(column, top - 1)) --top;
            while (bottom + 1 < image.height() && white(column, bottom + 1)) ++bottom;
            if (bottom - top + 1 >= kLeast) best = QRect(start, top, x - start, bottom - top + 1);
        }
    }
    return best;
}

}  // namespace qvtest
