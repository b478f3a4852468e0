// Tests on a real X server (ctest runs them under Xvfb with QT_QPA_PLATFORM=xcb): the program
// started on a sample score shows a window titled with it, a second start hands its file over and
// ends with 0, and the progress dialog grabbed from the server matches its reference picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QString>
#include <QStyleFactory>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/jobs/ProgressJob.h"
#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// A window whose title holds the text, found through the X server; empty when none shows in time.
std::string FindWindow(const std::string& title, int seconds = 20) {
    // xdotool ends on an X error, such as a window that closes while it searches: search again
    // until the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const std::string found = qvtest::Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QString::fromStdString(title)}, 5000);
        if (!found.empty()) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

class RealWindow : public qvtest::RealWindowTest {
protected:
    RealWindow() : TRealWindowTest("window") {}

    std::string Copy(const char* sample) const {
        const fs::path target = m_dir / sample;
        fs::copy_file(fs::path(qvtest::kSamplesDir) / sample, target);
        return target.string();
    }
};

TEST_F(RealWindow, TheProgramShowsItsScoreAndTakesASecondStartsFile) {
    QV_REQUIRE_X_SERVER();
    const std::string sonatina = Copy("Sonatina.enf");
    const std::string piano = Copy("Piano.enf");
    ASSERT_TRUE(StartProgram({QString::fromStdString(sonatina)}));
    EXPECT_FALSE(FindWindow("Sonatina.enf").empty());

    QProcess second;
    second.setProcessEnvironment(Environment());
    second.start(QString::fromUtf8(qvtest::kProgram), {QString::fromStdString(piano)});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(FindWindow("Piano.enf").empty());
    EXPECT_EQ(m_program.state(), QProcess::Running);
    StopProgram();
}

int HoldAtAQuarter(CProgressJob* job, void* argument) {
    auto* grabbed = static_cast<std::atomic<bool>*>(argument);
    job->BeginRange(4);
    job->Step(1);
    while (!grabbed->load() && !job->IsCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    job->EndRange();
    return 1;
}

// The progress dialog as the X server shows it, at a quarter after a minute.
TEST_F(RealWindow, TheProgressDialogMatchesItsReference) {
    QV_REQUIRE_X_SERVER();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    uint32_t now = 5000;
    CProgressDlg::SetTickSource([&now]() { return now; });
    std::atomic<bool> grabbed{false};
    CProgressJob job(&HoldAtAQuarter, &grabbed);
    job.SetText("Loading file\nSonatina.enf\nplease wait...");
    now = 65000;
    QImage picture;
    QTimer::singleShot(1500, [&]() {
        if (job.IsWindow() && job.GetWindow()->isVisible()) {
            qvtest::ProcessFor(300);
            picture = job.GetWindow()->screen()->grabWindow(job.GetWindow()->winId()).toImage();
        }
        grabbed = true;
    });
    EXPECT_EQ(job.Run(), 1);
    CProgressDlg::SetTickSource({});
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(qvtest::MatchesReference(
        picture, std::string(qvtest::kSourceDir) + "/tests/app/references/progress-dialog.png",
        std::string(qvtest::kBinaryDir) + "/rendered"));
}

}  // namespace
