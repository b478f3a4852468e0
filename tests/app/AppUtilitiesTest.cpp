#include "app/shell/AppUtilities.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialogs/Splash.h"
#include "app/shell/StartupEnvironment.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/FileDialog.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::ProcessFor;

class AppUtilitiesTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
    }
};

TEST_F(AppUtilitiesTest, ProfileDescriptorsGiveSectionKeyAndDefault) {
    std::array<std::string, 3> fields;
    ASSERT_TRUE(ReadProfileDescriptor(296, fields));
    EXPECT_EQ(fields[0], "Settings");
    EXPECT_EQ(fields[1], "ZoomWndFlags");
    EXPECT_EQ(GetProfileIntById(296), 65796);
    EXPECT_TRUE(WriteProfileIntById(296, -12));
    EXPECT_EQ(GetProfileIntById(296), -12);
    EXPECT_FALSE(ReadProfileDescriptor(999999, fields));
    EXPECT_EQ(GetProfileIntById(999999), 0);
}

// A rectangle is 8 bytes: four 16-bit little-endian numbers.
TEST_F(AppUtilitiesTest, RectanglesAreEightBytesOfSixteenBitNumbers) {
    ASSERT_TRUE(WriteProfileRectById(63511, {-2, 3, 0x1234, 70000}));
    const auto stored = Store().GetBinary("Settings", "WindowRect");
    ASSERT_TRUE(stored.has_value());
    const std::vector<uint8_t> expected = {0xFE, 0xFF, 0x03, 0x00, 0x34, 0x12, 0x70, 0x11};
    EXPECT_EQ(*stored, expected);
    TWindowRect rect;
    ASSERT_TRUE(GetProfileRectById(63511, rect));
    EXPECT_EQ(rect.left, -2);
    EXPECT_EQ(rect.right, 0x1234);
    EXPECT_EQ(rect.bottom, 70000 - 65536);
    EXPECT_FALSE(GetProfileRectById(297, rect));  // nothing stored
}

TEST_F(AppUtilitiesTest, WindowRectanglesAreCutToTheWorkAreaAndNotSavedWhileMaximised) {
    const TWindowRect area = GetWorkArea();
    ASSERT_FALSE(area.IsEmpty());
    QWidget window;
    window.setGeometry(10, 20, 200, 100);
    window.show();
    ProcessFor(20);
    ASSERT_TRUE(SaveWindowRectById(63511, window));
    window.showMaximized();
    ProcessFor(20);
    EXPECT_FALSE(SaveWindowRectById(63511, window));
    TWindowRect kept;
    ASSERT_TRUE(GetProfileRectById(63511, kept));
    EXPECT_EQ(kept.left, 10);
    EXPECT_EQ(kept.top, 20);
    window.showNormal();
    WriteProfileRectById(63511, {area.right - 50, area.top + 10, area.right + 100, area.top + 60});
    ASSERT_TRUE(RestoreWindowRectById(63511, window));
    EXPECT_EQ(window.geometry().left(), area.right - 50);
    EXPECT_EQ(window.geometry().width(), 50);
    EXPECT_TRUE(IntersectRects({0, 0, 10, 10}, {20, 20, 30, 30}).IsEmpty());
}

TEST_F(AppUtilitiesTest, PathsNumbersAndPaper) {
    EXPECT_EQ(GetFolderOfPath("/a/b/c.enf", true), "/a/b/");
    EXPECT_EQ(GetFolderOfPath("/a/b/c.enf", false), "/a/b");
    EXPECT_EQ(GetFolderOfPath("/c.enf", false), "");
    EXPECT_EQ(GetFolderOfPath("c.enf", true), "");
    EXPECT_EQ(ExtractFileName("a\\b/c.enf"), "c.enf");
    EXPECT_EQ(ExtractFileName("c.enf"), "c.enf");
    EXPECT_DOUBLE_EQ(ConvertLengthUnits(2.0, 1, 0, 300), 600.0);
    EXPECT_DOUBLE_EQ(ConvertLengthUnits(1.0, 1, 2, 0), 0.0254);
    EXPECT_DOUBLE_EQ(ConvertLengthUnits(1.0, 3, 0, 300), 0.0);
    EXPECT_EQ(LeastCommonMultiple(4, 6), 12);
    EXPECT_DOUBLE_EQ(GetPaperWidthInches(1), 8.284);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(3), 11.0);
    EXPECT_DOUBLE_EQ(GetPaperHeightInches(4), 0.0);
}

// The splash sits at the screen's top-left corner and closes itself after 3 seconds: one precise
// 3000 ms timer of its window.
TEST_F(AppUtilitiesTest, TheSplashSitsTopLeftAndClosesItself) {
    CSplash splash;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(splash.Create(true));
    ProcessFor(20);
    ASSERT_TRUE(splash.IsWindow());
    EXPECT_EQ(splash.GetWindow()->pos(), QPoint(0, 0));
    EXPECT_EQ(splash.GetWindow()->size(), QSize(454, 548));
    std::vector<std::pair<int, Qt::TimerType>> timers;
    for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(splash.GetWindow()))
        timers.emplace_back(info.interval, info.timerType);
    EXPECT_EQ(timers, (std::vector<std::pair<int, Qt::TimerType>>{{3000, Qt::PreciseTimer}}));
    // Not before, and (loosely, on a busy machine) not much after.
    ASSERT_TRUE(qvtest::ProcessUntil([&]() { return !splash.IsWindow(); }, 8000));
    const auto open = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(open.count(), 2990);
    splash.Close();  // already closed: nothing happens
    EXPECT_FALSE(splash.IsWindow());
}

// The pixels of the transparent colour leave the destination as it was; the others are drawn.
TEST_F(AppUtilitiesTest, TransparentPixelsLeaveTheDestination) {
    constexpr QRgb kMagenta = qRgb(255, 0, 255);
    constexpr QRgb kBlue = qRgb(0, 0, 255);
    // Source 3 x 2: magenta, red, green / red, magenta, white; the part from (1, 0) is drawn.
    QImage source(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {{kMagenta, qRgb(255, 0, 0), qRgb(0, 255, 0)},
                               {qRgb(255, 0, 0), kMagenta, qRgb(255, 255, 255)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.setPixel(x, y, pixels[y][x]);
    const QImage before = source.copy();
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(kBlue);
    {
        QPainter painter(&target);
        DrawTransparentBitmap(painter, source, 1, 1, 2, 2, kMagenta, 1, 0);
    }
    const QRgb expected[4][4] = {{kBlue, kBlue, kBlue, kBlue},
                                 {kBlue, qRgb(255, 0, 0), qRgb(0, 255, 0), kBlue},
                                 {kBlue, kBlue, qRgb(255, 255, 255), kBlue},
                                 {kBlue, kBlue, kBlue, kBlue}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(source, before);
}

// Clipboard text is code page 1252 on our side.
TEST_F(AppUtilitiesTest, ClipboardTextRoundTrips) {
    ASSERT_TRUE(SetClipboardText("Caf\xE9 \x80"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(GetClipboardText(), "Caf\xE9 \x80");
}

// The folder chooser: 1 with the chosen folder, 2 (path untouched) when cancelled.
TEST_F(AppUtilitiesTest, BrowseForFolderAnswersOkOrCancel) {
    std::vector<TFileDialogRequest> requests;
    bool answer = true;
    SetFileDialogHook([&](TFileDialogRequest& request) {
        requests.push_back(request);
        if (answer) request.chosen = {"/scores/new"};
        return answer;
    });
    std::string path = "/scores";
    EXPECT_EQ(BrowseForFolder(57344, path), 1);
    EXPECT_EQ(path, "/scores/new");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].folder);
    EXPECT_EQ(requests[0].title, "Quavertine");
    EXPECT_EQ(requests[0].initialPath, "/scores");
    answer = false;
    EXPECT_EQ(BrowseForFolder(57344, path), 2);
    EXPECT_EQ(path, "/scores/new");
    SetFileDialogHook({});
}

// The documents folder is made when missing and ends with a separator.
TEST_F(AppUtilitiesTest, TheDocumentsFolderIsMadeWhenMissing) {
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const auto home = m_dir / "home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const std::string folder = GetMyDocumentsFolder();
    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(folder, (home / "Documents").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Documents"));
}

// The font list is the system's, the old entries gone.
TEST_F(AppUtilitiesTest, FontFaceNamesReplaceTheList) {
    std::vector<std::string> names = {"stale"};
    GetFontFaceNames(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "stale"), 0);
    EXPECT_EQ(names.size(), static_cast<size_t>(QFontDatabase::families().size()));
}

// The desktop entry quotes the program's path as the desktop-entry rules ask.
TEST_F(AppUtilitiesTest, DesktopEntryAndMimePackage) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {{"/opt/qv/quavertine", "/opt/qv/quavertine"},
                 {"/opt/my apps/quavertine", "\"/opt/my apps/quavertine\""},
                 {"/opt/a\"b/$x", "\"/opt/a\\\\\"b/\\\\$x\""},
                 {"/opt/100%/q", "/opt/100%%/q"},
                 // Line feed and tab are reserved (quoted); they and carriage return take the string escapes.
                 {"/opt/a\nb", "\"/opt/a\\nb\""},
                 {"/opt/a\tb", "\"/opt/a\\tb\""},
                 {"/opt/a\rb", "/opt/a\\rb"}};
    for (const auto& c : cases) EXPECT_EQ(QuoteDesktopExecArgument(c.path), c.exec) << c.path;
    const std::string home = (m_dir / "share").string();
    ASSERT_TRUE(WriteDesktopFileType(home, "/opt/my apps/quavertine", "enffile", "Enhanced Notation Format", ".enf"));
    std::ifstream entry(home + "/applications/quavertine.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/my apps/quavertine\" %F\n"), std::string::npos);
    EXPECT_NE(text.str().find("MimeType=application/x-enffile;"), std::string::npos);
    std::ifstream mime(home + "/mime/packages/quavertine-enffile.xml");
    std::stringstream xml;
    xml << mime.rdbuf();
    EXPECT_NE(xml.str().find("<glob pattern=\"*.enf\"/>"), std::string::npos);
}

}  // namespace
