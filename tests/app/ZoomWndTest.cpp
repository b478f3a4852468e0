// The scan view window: the list of views that use it, its zoom entries, the page it holds (loaded
// once per file and page) and its place, moved back into the work area.
#include "app/frames/ZoomWnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QList>
#include <QMenu>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/shell/AppUtilities.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "platform/qt/WinApp.h"
#include "tests/support/SettingsSandbox.h"

namespace {

namespace fs = std::filesystem;

class ZoomWndTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        fs::create_directories(m_dir);
        EnsureQtApplication();
        CZoomWnd::Get().DestroyWindow();
    }
    void TearDown() override {
        CZoomWnd::Get().DestroyWindow();
        SettingsSandbox::TearDown();
    }
    std::vector<std::unique_ptr<QWidget>> Views(int count) {
        std::vector<std::unique_ptr<QWidget>> views;
        for (int i = 0; i < count; ++i) views.push_back(std::make_unique<QWidget>());
        return views;
    }
};

TEST_F(ZoomWndTest, TheNinthViewPushesTheOldestOffTheList) {
    CZoomWnd& scan = CZoomWnd::Get();
    auto views = Views(9);
    int live = 0;
    for (auto& view : views) live = scan.FollowView(view.get());
    EXPECT_EQ(live, 8);
    EXPECT_EQ(scan.BringViewToFront(views[0].get()), 8);  // dropped
    EXPECT_EQ(scan.BringViewToFront(views[1].get()), 7);  // the oldest kept
    EXPECT_EQ(scan.BringViewToFront(views[1].get()), 0);
    // A view closed in the middle: the later ones move forward, the list still ends at its first gap.
    EXPECT_EQ(scan.UnfollowView(views[5].get()), 7);
    EXPECT_EQ(scan.BringViewToFront(views[5].get()), 8);
    // A view whose window went ends the count of live views there.
    views[4].reset();
    EXPECT_LT(scan.CountLiveViews(), 7);
    for (auto& view : views) scan.UnfollowView(view.get());
}

TEST_F(ZoomWndTest, AZoomEntryChangesOnlyTheLowByteOfTheFlags) {
    CZoomWnd& scan = CZoomWnd::Get();
    ASSERT_TRUE(scan.CreateScanWindow());
    EXPECT_EQ(scan.GetFlags(), 65796u);  // the stored default: follow, image, 25 %
    EXPECT_EQ(scan.GetZoomPercent(), 25);
    const struct {
        int command;
        int percent;
    } cases[] = {{CZoomWnd::kCmdZoom50, 50}, {CZoomWnd::kCmdZoomNormal, 100}, {CZoomWnd::kCmdZoom25, 25}};
    for (const auto& c : cases) {
        const int entry = CZoomWnd::FindZoomEntryByCommand(c.command);
        EXPECT_EQ(scan.SetZoomEntry(entry), entry);
        EXPECT_EQ(scan.GetZoomPercent(), c.percent);
        EXPECT_EQ(scan.GetFlags() & 0xFFFF00u, 0x10100u);
    }
    EXPECT_EQ(scan.SetZoomEntry(4), -1);
    EXPECT_EQ(CZoomWnd::FindZoomEntryByCommand(288), -1);
    // Flags and place are stored when the window goes, and read when it is made again.
    scan.SetZoomEntry(0);
    scan.DestroyWindow();
    ASSERT_TRUE(scan.CreateScanWindow());
    EXPECT_EQ(scan.GetZoomPercent(), 100);
}

// The system menu: the three zooms, checked as the flags say, and a separator before Close; a zoom
// changes only the low byte of the flags, and Close hides the window.
TEST_F(ZoomWndTest, TheSystemMenuChoosesTheZoomAndCloses) {
    CZoomWnd& scan = CZoomWnd::Get();
    ASSERT_TRUE(scan.CreateScanWindow());
    scan.Show(true);
    auto* window = dynamic_cast<CZoomWindow*>(scan.GetWindow());
    ASSERT_NE(window, nullptr);
    std::unique_ptr<QMenu> menu = window->CreateSystemMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 5);
    const struct {
        const char* text;
        int command;
        bool checked;
    } expected[] = {{"Zoom &Normal", 0x300, false}, {"Zoom &50%", 0x400, false}, {"Zoom &25%", 0x500, true}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->text().toStdString(), expected[i].text);
        EXPECT_EQ(items[i]->data().toInt(), expected[i].command);
        EXPECT_EQ(items[i]->isChecked(), expected[i].checked) << expected[i].text;
    }
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text().toStdString(), "&Close\tAlt+F4");

    items[1]->trigger();
    EXPECT_EQ(scan.GetZoomPercent(), 50);
    EXPECT_EQ(scan.GetFlags(), 0x10102u);
    EXPECT_TRUE(window->CreateSystemMenu()->actions()[1]->isChecked());
    EXPECT_FALSE(scan.OnSysCommand(0xF020));  // minimize is not in the menu
    EXPECT_TRUE(scan.IsVisible());
    items[4]->trigger();
    EXPECT_FALSE(scan.IsVisible());
}

TEST_F(ZoomWndTest, AStoredPlacePartlyOffTheScreenIsMovedBackWhole) {
    const TWindowRect area = GetWorkArea();
    ASSERT_TRUE(WriteProfileRectById(CZoomWnd::kIdsRect, {area.right - 100, area.bottom - 50, area.right + 156, area.bottom + 206}));
    CZoomWnd& scan = CZoomWnd::Get();
    ASSERT_TRUE(scan.CreateScanWindow());
    const QRect place = scan.GetWindow()->geometry();
    EXPECT_EQ(place.width(), 256);
    EXPECT_EQ(place.height(), 256);
    EXPECT_EQ(place.right() + 1, area.right);
    EXPECT_EQ(place.bottom() + 1, area.bottom);
}

TEST_F(ZoomWndTest, TheSamePageInAnotherLetterCaseIsLoadedOnce) {
    const fs::path path = m_dir / "Scan.tif";
    auto file = CreateTiffFile(path.string());
    for (int page = 0; page < 2; ++page) {
        auto image = CreateBlankDibImage(30, 40);
        EXPECT_EQ(WriteTiffPage(file.get(), image.get(), kTiffGroup4), 0);
    }
    EXPECT_EQ(CloseTiffFile(file), 0);
    CZoomWnd& scan = CZoomWnd::Get();
    const int loads = scan.GetLoadCount();
    EXPECT_TRUE(scan.SetImage(path.c_str(), 2));
    EXPECT_TRUE(scan.HasImage());
    EXPECT_EQ(scan.GetPicture().size(), QSize(40, 30));
    std::string other = path.string();
    std::transform(other.end() - 8, other.end(), other.end() - 8, [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_FALSE(scan.SetImage(other.c_str(), 2));
    EXPECT_EQ(scan.GetLoadCount(), loads + 1);
    // A page that is not there, or a file that is not, leaves the window without an image.
    EXPECT_FALSE(scan.SetImage(path.c_str(), 3));
    EXPECT_FALSE(scan.HasImage());
    EXPECT_FALSE(scan.SetImage((m_dir / "missing.tif").c_str(), 1));
    EXPECT_FALSE(scan.HasImage());
    EXPECT_FALSE(scan.SetImage(nullptr, 0));
    EXPECT_TRUE(scan.GetImagePath().empty());
}

}  // namespace
