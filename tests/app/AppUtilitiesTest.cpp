#include "app/shell/AppUtilities.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPageLayout>
#include <QPoint>
#include <QPrinter>
#include <QString>
#include <QToolBar>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialogs/Splash.h"
#include "app/frames/MainFrame.h"
#include "app/frames/MenuResource.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "platform/core/RcDataResource.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "app/shell/StartupEnvironment.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WindowFrame.h"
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
    // The rectangles are the window's with its frame (the platform may frame it).
    QWidget window;
    PlaceWindowFrame(window, QRect(10, 20, 200, 100));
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
    EXPECT_EQ(window.frameGeometry().left(), area.right - 50);
    EXPECT_EQ(window.frameGeometry().width(), 50);
    EXPECT_TRUE(IntersectRects({0, 0, 10, 10}, {20, 20, 30, 30}).IsEmpty());
    // Stored on a screen that is no longer there: the window stays where it is, at its size.
    const QRect before = window.frameGeometry();
    WriteProfileRectById(63511, {area.right + 100, area.top, area.right + 400, area.top + 300});
    EXPECT_FALSE(RestoreWindowRectById(63511, window));
    ProcessFor(20);
    EXPECT_EQ(window.frameGeometry(), before);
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

// A 2 x 2 bitmap of 24 bits, rows bottom-up and padded to 4 bytes, as a DIB header and its rows.
TEST_F(AppUtilitiesTest, ADibGoesToTheClipboardAsAPicture) {
    const uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    const uint8_t bits[16] = {
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // bottom row: red, green (blue, green, red order)
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,  // top row: blue, white
    };
    ASSERT_TRUE(CopyDibToClipboard(header, sizeof header, bits, sizeof bits));
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFFu, 0xFFFFFFu);
    // No header, a header too short for one, or no rows: nothing is put there.
    EXPECT_FALSE(CopyDibToClipboard(nullptr, 40, bits, sizeof bits));
    EXPECT_FALSE(CopyDibToClipboard(header, 12, bits, sizeof bits));
    EXPECT_FALSE(CopyDibToClipboard(header, sizeof header, bits, 0));
}

// Data resources by id: the filter lists; a missing id loads as size 0 with a zero-filled buffer.
TEST_F(AppUtilitiesTest, DataResourcesAndTheirFilterLists) {
    const auto open = LoadFilterList(64);
    ASSERT_EQ(open.size(), 6u);
    EXPECT_EQ(open[1], std::make_pair(std::string("MIDI Files"), std::string("*.rmi;*.mid;*.midi")));
    EXPECT_EQ(LoadFilterList(68).size(), 2u);
    EXPECT_EQ(LoadFilterList(69).front().first, "MIDI Format 0 (*.mid)");
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    CRcDataResource resource(66, buffer, sizeof buffer);
    ASSERT_NE(resource.GetData(), nullptr);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "ENF File");
    EXPECT_EQ(resource.Load(12345, buffer, sizeof buffer), 0u);
    EXPECT_EQ(resource.GetData(), nullptr);
    EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), '\0'), 8);
    EXPECT_TRUE(LoadFilterList(12345).empty());
}

// The menu that holds a command, item by item: a pop-up before a later item of the same id wins.
TEST_F(AppUtilitiesTest, FindMenuWithCommandSearchesItemByItem) {
    QMenu root;
    const auto item = [](QMenu& menu, int id) { menu.addAction(QString::number(id))->setData(id); };
    item(root, 1);
    QMenu* first = root.addMenu("first");
    item(*first, 2);
    QMenu* nested = first->addMenu("nested");
    item(*nested, 3);
    item(root, 3);
    EXPECT_EQ(FindMenuWithCommand(&root, 1), &root);
    EXPECT_EQ(FindMenuWithCommand(&root, 2), first);
    EXPECT_EQ(FindMenuWithCommand(&root, 3), nested);
    EXPECT_EQ(FindMenuWithCommand(&root, 4), nullptr);
    EXPECT_EQ(FindMenuWithCommand(nullptr, 1), nullptr);
}

// The process-wide MIDI objects: none until asked for, one each, gone at exit.
TEST_F(AppUtilitiesTest, TheMidiSingletons) {
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
    CMidiPlayback* playback = GetMidiPlayback(true);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(GetMidiPlayback(false), playback);
    EXPECT_FALSE(playback->IsPlaying());
    CMidiPortManager* ports = GetMidiPortManager();
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(GetMidiPortManager(), ports);
    DeleteMidiSingletons();
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
}

// The playback object reads the settings of the application that made it: it goes with that
// application, whether or not it exited through ExitInstance.
TEST_F(AppUtilitiesTest, TheMidiSingletonsGoWithTheirApplication) {
    auto state = std::make_shared<qvtest::CRecordingEnvironment::TState>();
    auto app = std::make_unique<CQuavertine4App>(std::make_unique<qvtest::CRecordingEnvironment>(state));
    ASSERT_NE(GetMidiPlayback(true), nullptr);
    app.reset();
    EXPECT_EQ(GetMidiPlayback(false), nullptr);
}

class AppHelpersTest : public qvtest::AppTest {};

// The PDF printer of preference 8336 (4: the name in 8337), with the program's page orientation;
// none when the driver is not installed or the name differs in case.
TEST_F(AppHelpersTest, APdfPrinterOnlyForAnInstalledDriver) {
    m_state->printers = {"Office", "PDF995", "My PDF"};
    ASSERT_TRUE(Start());
    const struct {
        int driver;
        const char* name;
        bool made;
    } cases[] = {{2, "", true}, {1, "", false}, {4, "My PDF", true}, {4, "my pdf", false}, {0, "", false}};
    for (const auto& c : cases) {
        m_app->SetPrefInt(8336, c.driver);
        auto* name = m_app->GetPreferences()->FindItemOf<CPropertyItem_string>(8337);
        ASSERT_NE(name, nullptr);
        name->SetValue(c.name);
        EXPECT_EQ(m_app->CreatePdfPrinterDC() != nullptr, c.made) << c.driver << " " << c.name;
    }
    m_app->SetPrefInt(8336, 2);
    m_app->SetPrinterOrientation(true);
    auto printer = m_app->CreatePdfPrinterDC();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    m_app->SetPrinterOrientation(false);
    EXPECT_EQ(m_app->CreatePdfPrinterDC()->pageLayout().orientation(), QPageLayout::Portrait);
}

// The instrument templates' names in table order, as the Preferences page "Midi" lists them.
TEST_F(AppHelpersTest, InstrumentTemplateNamesInTableOrder) {
    ASSERT_TRUE(Start());
    std::vector<std::string> names = {"kept"};
    m_app->ListInstrumentTemplateNames(names);
    const CInstrumentTemplateTable table;
    ASSERT_EQ(names.size(), size_t(table.GetCount()) + 1);
    ASSERT_GT(table.GetCount(), 1);
    EXPECT_EQ(names[0], "kept");
    EXPECT_EQ(names[1], table.GetName(0));
    EXPECT_EQ(names.back(), table.GetName(table.GetCount() - 1));
}

// The main window's bar layout is stored under string 184's section and comes back from there.
TEST_F(AppHelpersTest, BarStateSavedAndLoadedBySectionString) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = m_app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    qvtest::ProcessFor(30);
    const QList<QToolBar*> bars = frame->findChildren<QToolBar*>();
    ASSERT_FALSE(bars.isEmpty());
    QToolBar* bar = bars.front();
    const bool shown = bar->isVisible();
    SaveBarStateById(CMainFrame::kIdsDefaultToolBar, *frame);
    EXPECT_TRUE(CSettingsStore::Instance().GetBinary("ControlBars\\DefaultToolBar", "State").has_value());
    bar->setVisible(!shown);
    ASSERT_TRUE(LoadBarStateById(CMainFrame::kIdsDefaultToolBar, *frame));
    EXPECT_EQ(bar->isVisible(), shown);
    EXPECT_FALSE(LoadBarStateById(63511, *frame));  // nothing stored under that section
}

}  // namespace
