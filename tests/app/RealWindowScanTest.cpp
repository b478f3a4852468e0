// Scanning on a real X server (ctest runs the RealWindow tests under Xvfb) from SANE's test
// scanner, through a SANE configuration of the test's own: the program started with "-s" shows the
// Scan dialog with its prescan, scans two pages with the keys a user presses (Final Scan, Next
// Page, Final Scan, Finish), opens them in an image window and saves them; the saved file holds both
// pages at the size and resolution scanned. The screens are written to the build folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QString>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "image/DibImage.h"
#include "image/ImageFiles.h"
#include "tests/app/RealWindowSupport.h"

// A namespace of its own: the tests of this folder compile in unity batches.
namespace qvscanwindow {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RealWindowScan : public qvtest::RealWindowTest {
protected:
    RealWindowScan() : TRealWindowTest("scan", "scan-windows") {}

    void TearDown() override {
        StopProgram();
        TRealWindowTest::TearDown();
    }
    // The program with only SANE's test scanner (its grid picture), started with the arguments.
    bool StartScanning(const QStringList& arguments) {
        const fs::path sane = m_dir / "sane";
        fs::create_directories(sane);
        std::ofstream(sane / "dll.conf") << "test\n";
        std::ofstream(sane / "test.conf") << "number_of_devices 1\ntest-picture \"Grid\"\n";
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("SANE_CONFIG_DIR"), QString::fromStdString(sane.string()));
        m_program.setProcessEnvironment(env);
        m_program.start(QString::fromUtf8(qvtest::kProgram), arguments);
        return m_program.waitForStarted(10000);
    }
    void Keys(const char* keys) { qvtest::Keys(keys, 600ms); }
    QImage Grab(const char* name) {
        std::this_thread::sleep_for(800ms);
        return Screen(name);
    }
};

TEST_F(RealWindowScan, TwoPagesScannedOpenInAnImageWindow) {
    QV_REQUIRE_X_SERVER();
    // No task window; 150 dpi; the next-page prompt, an automatic prescan, deskew and cropping.
    WriteSettings("43=int:0\nd1=int:150\nd0=int:406\nd8=int:8\n");
    ASSERT_TRUE(StartScanning({QStringLiteral("-s")}));
    ASSERT_FALSE(qvtest::WaitForShownWindow("^Scan$", 60).empty()) << "no Scan dialog";
    // The prescan runs by itself.
    std::this_thread::sleep_for(3s);
    Grab("scan-dialog.png");
    qvtest::FocusWindow(QStringLiteral("^Scan$"));
    // Final Scan is the default button; the next-page prompt answers Next Page with Return.
    Keys("Return");
    std::this_thread::sleep_for(3s);
    Grab("next-page.png");
    Keys("Return");
    std::this_thread::sleep_for(3s);
    qvtest::FocusWindow(QStringLiteral("^Scan$"));
    Keys("Return");
    std::this_thread::sleep_for(3s);
    Grab("next-page-2.png");
    // Finish, then Open Pages in Image Editor.
    Keys("Tab space");
    std::this_thread::sleep_for(2s);
    Grab("after-scan.png");
    Keys("Tab space");
    ASSERT_TRUE(qvtest::WaitForTitle("Image1", 60s)) << "no image window";
    std::this_thread::sleep_for(2s);
    Grab("image-window.png");
    const fs::path saved = m_dir / "scanned.tif";
    qvtest::FocusWindow(QStringLiteral("^Quavertine - "));
    Keys("ctrl+s");
    ASSERT_TRUE(qvtest::WaitForTitle("Save As", 30s));
    std::this_thread::sleep_for(1s);
    qvtest::FocusWindow(QStringLiteral("^Save As$"));
    qvtest::Type(saved.string());
    Keys("Return");
    ASSERT_TRUE(qvtest::WaitFor([&]() { return fs::exists(saved) && fs::file_size(saved) > 0; }, 30s)) << "not saved";
    std::this_thread::sleep_for(1s);
    StopProgram();

    int code = 0;
    const auto pages = OpenImageFile(saved.string(), &code);
    ASSERT_TRUE(pages) << code;
    ASSERT_EQ(GetDibImageListCount(pages.get()), 2);
    for (int i = 0; i < 2; ++i) {
        const TDibImage* page = GetDibImageListPage(pages.get(), i);
        // The test scanner's 200 mm square at 150 dpi, grey.
        EXPECT_NEAR(GetDibWidth(page), 1181, 1) << i;
        EXPECT_NEAR(GetDibHeight(page), 1181, 1) << i;
        EXPECT_EQ(GetDibXDpi(page), 150) << i;
        EXPECT_EQ(GetDibYDpi(page), 150) << i;
    }
}

// Without a scanner the Scan command says so and the program goes on.
TEST_F(RealWindowScan, WithoutAScannerScanSaysSo) {
    QV_REQUIRE_X_SERVER();
    WriteSettings("43=int:0\n");
    const fs::path sane = m_dir / "sane";
    fs::create_directories(sane);
    std::ofstream(sane / "dll.conf") << "";
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), QString::fromStdString(sane.string()));
    m_program.setProcessEnvironment(env);
    m_program.start(QString::fromUtf8(qvtest::kProgram), {QStringLiteral("-s")});
    ASSERT_TRUE(m_program.waitForStarted(10000));
    ASSERT_TRUE(qvtest::WaitFor([]() { return !qvtest::Titles("Quavertine").empty(); }, 60s));
    std::this_thread::sleep_for(3s);
    Grab("no-scanner.png");
    EXPECT_TRUE(qvtest::WaitForShownWindow("^Scan$", 2).empty()) << "no Scan dialog without a scanner";
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

}  // namespace
}  // namespace qvscanwindow
