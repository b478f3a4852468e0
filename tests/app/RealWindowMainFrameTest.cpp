// On a real X server (ctest runs these under Xvfb): the main window in mode 0 and mode 1's bars, the task
// window and the Properties dialog's first page grabbed from the server match their references
// (Fusion style, Liberation Sans from its file); clicks on the Open button, the part pane and the
// zoom pane post their commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QScreen>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "app/frames/MenuResource.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/AppUtilities.h"
#include "dialogs/GotoDlg.h"
#include "dialogs/PropertiesManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/app/CommandRecorder.h"
#include "platform/qt/WindowFrame.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

class RealWindowMainFrame : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (!qvtest::OnXServer()) return;
        qvtest::UseReferenceLook();
        g_bDirectJobCall = true;
    }
    void TearDown() override {
        g_bDirectJobCall = false;
        AppTest::TearDown();
    }
    // The main window at 1280 × 800, shown and settled.
    CMainFrame& ShowFrame() {
        CMainFrame& frame = *m_app->GetMainFrame();
        frame.setGeometry(0, 0, 1280, 800);
        frame.show();
        qvtest::ProcessFor(400);
        return frame;
    }
    QImage Grab(QWidget* window) {
        // The bars as the idle-time update pass leaves them.
        m_app->GetMainFrame()->OnIdleUpdateCmdUI();
        qvtest::ProcessFor(300);
        return window->screen()->grabWindow(window->winId()).toImage();
    }
    static std::string Reference(const char* name) {
        return std::string(qvtest::kSourceDir) + "/tests/app/references/" + name;
    }
};

std::string Text(const QRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.x()) + "+" +
           std::to_string(rect.y());
}

// Under a window manager, which frames the main window with a title bar: the frame, not the window
// inside it, opens on the work area less 54 pixels at the left, its title bar on the screen; moved
// and closed, its frame's rectangle is stored, and a window restored from it opens with its frame
// there again.
TEST_F(RealWindowMainFrame, UnderAWindowManagerTheFrameOpensInTheWorkAreaAndComesBackWhereItWasLeft) {
    QV_REQUIRE_X_SERVER();
    QProcess manager;
    manager.start(QStringLiteral("openbox"), {});
    if (!manager.waitForStarted(3000)) GTEST_SKIP() << "needs the openbox window manager";
    const auto managed = [] {
        QProcess root;
        root.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return root.waitForFinished(2000) && root.readAllStandardOutput().contains("window id");
    };
    const bool running = qvtest::ProcessUntil(managed, 5000);
    const auto stop = [&manager] {
        manager.terminate();
        manager.waitForFinished(3000);
    };
    if (!running) stop();
    ASSERT_TRUE(running);

    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.show();
    const TWindowRect area = GetWorkArea();
    const QRect placed(area.left + CMainFrame::kLeftOffset, area.top, area.right - area.left - CMainFrame::kLeftOffset,
                       area.bottom - area.top);
    const auto framedAt = [](const QWidget& window, const QRect& rect) {
        return window.frameGeometry() != window.geometry() && window.frameGeometry() == rect;
    };
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return framedAt(frame, placed); }, 5000))
        << "frame " << Text(frame.frameGeometry()) << ", window " << Text(frame.geometry());

    // Moved and sized by the user, then closed: the frame's rectangle is kept.
    const QRect moved(150, 60, 1000, 880);
    PlaceWindowFrame(frame, moved);
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return framedAt(frame, moved); }, 5000))
        << Text(frame.frameGeometry());
    ASSERT_TRUE(SaveWindowRectById(CMainFrame::kIdsWindowRect, frame));
    TWindowRect stored;
    ASSERT_TRUE(GetProfileRectById(CMainFrame::kIdsWindowRect, stored));
    EXPECT_EQ(QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1)), moved);
    QWidget next;
    ASSERT_TRUE(RestoreWindowRectById(CMainFrame::kIdsWindowRect, next));
    next.show();
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return framedAt(next, moved); }, 5000))
        << Text(next.frameGeometry());
    next.hide();
    stop();
}

TEST_F(RealWindowMainFrame, TheMainWindowInModesZeroAndOneMatchesItsReferences) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    CMainFrame& frame = ShowFrame();
    ASSERT_EQ(frame.GetToolbarMode(), CMainFrame::kModeNone);
    EXPECT_TRUE(qvtest::MatchesReference(Grab(&frame), Reference("main-window-mode0.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));
    ASSERT_NE(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")), nullptr);
    qvtest::ProcessFor(500);
    ASSERT_EQ(frame.GetToolbarMode(), CMainFrame::kModeScore);
    // The score's palettes float in windows of their own over the frame's left edge: the frame
    // alone is compared.
    g_PaletteManager.ShowAllPalettes(false);
    // Mode 1's bars: the menu bar and the top bars, and the status bar; the score view between them
    // is the view's own picture.
    const QImage whole = Grab(&frame);
    const int top = frame.GetNavigator().GetDockHolder()->geometry().top();
    const int statusTop = frame.GetQVStatusBar().geometry().top();
    QImage bars(whole.width(), top + whole.height() - statusTop, whole.format());
    {
        QPainter painter(&bars);
        painter.drawImage(QPoint(0, 0), whole.copy(0, 0, whole.width(), top));
        painter.drawImage(QPoint(0, top), whole.copy(0, statusTop, whole.width(), whole.height() - statusTop));
    }
    EXPECT_TRUE(qvtest::MatchesReference(bars, Reference("main-window-mode1-bars.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));
}

TEST_F(RealWindowMainFrame, TheTaskWindowAndThePropertiesFirstPageMatchTheirReferences) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    qvtest::ProcessFor(100);
    m_app->GetInternalSettings()->SetString(265, "/home/user/Scores/Sonatina.enf");
    {
        CTaskDlg task;
        ASSERT_TRUE(task.Create(true));
        EXPECT_TRUE(qvtest::MatchesReference(Grab(task.GetWindow()), Reference("task-window.png"),
                                             std::string(qvtest::kBinaryDir) + "/rendered"));
    }
    {
        CDialogPropertiesManager properties(false, -1);
        properties.SetSet(m_app->GetPreferences(), nullptr);
        m_app->GetPreferences()->ApplyWorkingValues(false);
        ASSERT_TRUE(properties.Create(true));
        EXPECT_TRUE(qvtest::MatchesReference(Grab(properties.GetWindow()),
                                             Reference("properties-first-page.png"),
                                             std::string(qvtest::kBinaryDir) + "/rendered"));
    }
}

TEST_F(RealWindowMainFrame, ClicksOnTheOpenButtonThePartPaneAndTheZoomPanePostTheirCommands) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->OpenDocumentFile(Sample("a.enf")), nullptr);
    CMainFrame& frame = ShowFrame();
    frame.OnIdleUpdateCmdUI();
    // Open: the button posts File/Open, which asks for files.
    auto* open = dynamic_cast<QWidget*>(frame.GetMainBar().FindControl(57601));
    ASSERT_NE(open, nullptr);
    const size_t asked = m_fileRequests.size();
    qvtest::Click(open, {20, 20});
    qvtest::ProcessFor(100);
    EXPECT_EQ(m_fileRequests.size(), asked + 1);
    // The part pane: Go To with the part preselected (the dialog answered with Cancel); the dialog
    // takes the preselection, so the flags are clear after it.
    CQVStatusBar& bar = frame.GetQVStatusBar();
    m_app->ClearFlags(0x300);
    { CGotoDlg pageLast(0x200); }
    std::vector<int> goToTargets;
    const CDialog::TModalHook before = CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        auto* goTo = dynamic_cast<CGotoDlg*>(&dialog);
        if (goTo == nullptr) return false;
        goToTargets.push_back(goTo->GetTarget());
        result = IDCANCEL;
        return true;
    });
    qvtest::Click(&bar, bar.GetItemRect(1).center());
    qvtest::ProcessFor(100);
    CDialog::SetModalHook(before);
    EXPECT_EQ(goToTargets, std::vector<int>{CGotoDlg::kPart});
    EXPECT_EQ(m_app->GetFlags() & 0x300, 0u);
    CGotoDlg::ResetLastTarget();
    // The zoom pane: the zoom menu with 8 %.
    CQVStatusBar::SetNonBlockingMenus(true);
    qvtest::Click(&bar, bar.GetItemRect(10).center());
    CQVStatusBar::SetNonBlockingMenus(false);
    QMenu* zoom = FindMenuWithCommand(bar.GetLastZoomMenu(), 40270);
    ASSERT_NE(zoom, nullptr);
    qvtest::ProcessFor(100);
    EXPECT_TRUE(zoom->isVisible());
    zoom->hide();
}

}  // namespace
