// On a real X server (ctest runs the RealWindow tests under Xvfb): the program started with a
// file it cannot open shows its message while the splash is up, and the splash closing on its own
// timer behind the message takes neither the message nor the program with it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/dialogs/Splash.h"
#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

std::string RunXdotool(const QStringList& arguments) { return qvtest::Xdotool(arguments, 5000); }

// The program's visible windows, through the X server: ids in the server's order.
QStringList ProgramWindows() {
    const std::string found = RunXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--classname"), QStringLiteral("quavertine")});
    return QString::fromStdString(found).split('\n', Qt::SkipEmptyParts);
}

// The program's visible window whose title is exactly the text (the server's search ignores case);
// empty when none.
std::string ProgramWindowTitled(const std::string& title) {
    for (const QString& id : ProgramWindows()) {
        if (RunXdotool({QStringLiteral("getwindowname"), id}) == title) return id.toStdString();
    }
    return {};
}

// Waits while the process runs for what the probe finds; empty when nothing shows in time.
template <class TProbe>
std::string AwaitWhileRunning(const QProcess& process, int seconds, TProbe probe) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const std::string found = probe();
        if (!found.empty()) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (process.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline);
    return {};
}

class RealWindowDamagedFile : public qvtest::RealWindowTest {
protected:
    RealWindowDamagedFile() : TRealWindowTest("damaged") {}
};

TEST_F(RealWindowDamagedFile, AFileThatFailsToOpenAtStartShowsItsMessageAndTheSplashClosesBehindIt) {
    QV_REQUIRE_X_SERVER();
    // A score file whose score record claims 1,169 bytes and holds 12.
    const fs::path damaged = m_dir / "damaged.enf";
    const char bytes[] = {'E', 'N', 'F', ' ', 0x02, 0x49, 's', 'c', 'o', 'r', 0x04, char(0x91),
                          0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    std::ofstream(damaged, std::ios::binary).write(bytes, sizeof bytes);
    ASSERT_TRUE(StartProgram({QString::fromStdString(damaged.string())}));
    // The splash, the program's first window, gets the focus (no window manager hands it over), so
    // that it is the active window when the message comes.
    const std::string splash = AwaitWhileRunning(m_program, 60, []() {
        const QStringList windows = ProgramWindows();
        return windows.isEmpty() ? std::string() : windows.front().toStdString();
    });
    ASSERT_FALSE(splash.empty());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::fromStdString(splash)});

    // The message box carries the program's name; the main window is not shown before it is answered.
    const std::string message = AwaitWhileRunning(m_program, 90, []() { return ProgramWindowTitled("Quavertine"); });
    EXPECT_FALSE(message.empty()) << "no message; the program " << (m_program.state() == QProcess::Running ? "runs" : "ended");
    // Past the splash's own timer, which fires while the message waits.
    m_program.waitForFinished(CSplash::kTimerPeriod + 2000);
    EXPECT_EQ(m_program.state(), QProcess::Running) << "exit code " << m_program.exitCode();
    EXPECT_EQ(ProgramWindowTitled("Quavertine"), message);
    StopProgram();
}

}  // namespace
