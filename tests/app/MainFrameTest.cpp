// The main window: bars by tool-bar mode with a layout per mode, the console's place, the bar
// commands, the status bar's panes and view buttons, and the undo drop-down's list.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTest>
#include <QToolBar>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/frames/ScoreFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/AppUtilities.h"
#include "app/view/ScoreView.h"
#include "dialogs/DialogUndoRedo.h"
#include "dialogs/MenuListBox.h"
#include "app/frames/MenuResource.h"
#include "app/palettes/PaletteManager.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CommandRecorder.h"

namespace {

using qvtest::AppTest;

// Fixture for the main window. The direct-job flag is global and is therefore on just between
// SetUp and TearDown. The helpers reach the frame through the application, so a test has to call
// Start before it uses them.
class MainFrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_bDirectJobCall = true;
    }
    void TearDown() override {
        g_bDirectJobCall = false;
        AppTest::TearDown();
    }
    CMainFrame& Frame() { return *m_app->GetMainFrame(); }
    bool Shown(CControlBar& bar) { return bar.IsBarVisible(); }
    // The bars each mode shows: navigator, main, ENF, console, MIDI, image, preview.
    std::vector<bool> Bars() {
        CMainFrame& f = Frame();
        return {Shown(f.GetNavigator()), Shown(f.GetMainBar()),  Shown(f.GetEnfBar()),    Shown(f.GetMiniConsole()),
                Shown(f.GetMidiBar()),   Shown(f.GetImageBar()), Shown(f.GetPreviewBar())};
    }
    // The result may be null, so tests assert on it. The pause lets the events of the newly opened
    // window run before the bars or the active view are checked.
    CDocument* OpenScore(const std::string& name = "one.enf") {
        CDocument* document = m_app->OpenDocumentFile(Sample(name));
        qvtest::ProcessFor(50);
        return document;
    }
};

// Runs through the modes in one program run, so each case also starts from the bars the previous
// one left. Preview hides the navigator and the main bar, for example, and the overlay case after
// it checks that they come back.
TEST_F(MainFrameTest, EachModeShowsItsDefaultBars) {
    ASSERT_TRUE(Start());
    struct TCase {
        int mode;
        std::vector<bool> bars;
        // Whether the console is enabled, which is asked separately from whether it shows. In
        // these six cases it agrees with the fourth value of `bars`.
        bool transport;
    };
    const TCase cases[] = {
        {CMainFrame::kModeScore, {true, true, true, true, false, false, false}, true},
        {CMainFrame::kModeMidi, {true, true, false, true, true, false, false}, true},
        {CMainFrame::kModeImage, {true, true, false, false, false, true, false}, false},
        {CMainFrame::kModePreview, {false, false, false, false, false, false, true}, false},
        {CMainFrame::kModeOverlay, {true, true, true, true, false, false, false}, true},
        {CMainFrame::kModeNone, {true, true, true, false, false, false, false}, false},
    };
    // Checked before a mode is set: the program starts in kModeNone with the same bars as the last
    // case of the table.
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeNone);
    EXPECT_EQ(Bars(), (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_FALSE(Frame().GetMiniConsole().IsConsoleEnabled());
    for (const auto& c : cases) {
        Frame().SetToolbarMode(c.mode, true);
        EXPECT_EQ(Frame().GetToolbarMode(), c.mode);
        EXPECT_EQ(Bars(), c.bars) << c.mode;
        EXPECT_EQ(Frame().GetMiniConsole().IsConsoleEnabled(), c.transport) << c.mode;
    }
}

TEST_F(MainFrameTest, AScoreViewKeepsPrintPreviewAndMainViewEndsIt) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore(), nullptr);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeScore);
    Frame().SetToolbarMode(CMainFrame::kModePreview, false);
    // A score view asking for its usual bars must not end print preview. The mode stays
    // kModePreview until score mode is set directly below.
    Frame().SetToolbarModeForView(CMainFrame::kKindScore, false);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModePreview);
    EXPECT_TRUE(Shown(Frame().GetPreviewBar()));
    // Returning to the main view forces score mode (the view's call when it leaves print preview).
    Frame().SetToolbarMode(CMainFrame::kModeScore, true);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeScore);
}

// Goes the way a user does, through the view's commands. PostCommand queues the command, so events
// have to run before the mode and the bar are checked.
TEST_F(MainFrameTest, TheScoreViewsPrintPreviewAndReturnToMainViewSetTheBars) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore(), nullptr);
    Frame().PostCommand(CQuavertine4View::kCmdPrintPreview);
    qvtest::ProcessFor(50);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModePreview);
    EXPECT_TRUE(Shown(Frame().GetPreviewBar()));
    Frame().PostCommand(CQuavertine4View::kCmdReturnToMainView);
    qvtest::ProcessFor(50);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeScore);
    EXPECT_FALSE(Shown(Frame().GetPreviewBar()));
}

TEST_F(MainFrameTest, TheConsoleDocksAfterTheMidiBarInMidiModeAndAfterTheEnfBarOtherwise) {
    ASSERT_TRUE(Start());
    // The positions of docked bars are compared, so the frame needs a real size and has to be
    // shown for its layout to be carried out.
    Frame().resize(1280, 800);
    Frame().show();
    // Takes the geometry of the dock holder and not of the bar itself, because the holder is what
    // the frame places in a row.
    auto rowOf = [](CControlBar& bar) { return bar.GetDockHolder()->geometry(); };
    // MIDI mode comes twice, so that the console must also find its way back after it has docked
    // beside the ENF bar.
    for (const int mode : {CMainFrame::kModeMidi, CMainFrame::kModeScore, CMainFrame::kModeMidi}) {
        Frame().ResetToolbars();
        // Image mode hides the console. Passing through it makes the following switch show and
        // dock the console anew, instead of leaving it where it was.
        Frame().SetToolbarMode(CMainFrame::kModeImage, true);
        Frame().SetToolbarMode(mode, true);
        qvtest::ProcessFor(50);
        // Both arms are cast to the base class, since a conditional expression needs one common
        // type for two different kinds of bar.
        CControlBar& before = mode == CMainFrame::kModeMidi ? static_cast<CControlBar&>(Frame().GetMidiBar())
                                                            : static_cast<CControlBar&>(Frame().GetEnfBar());
        const QRect console = rowOf(Frame().GetMiniConsole());
        const QRect after = rowOf(before);
        EXPECT_EQ(console.top(), after.top()) << mode;
        // QRect::right() is left + width - 1, so a console directly beside the bar starts at
        // right() + 1 and passes. Equal tops mean that the two share a row.
        EXPECT_GE(console.left(), after.right()) << mode;
    }
    Frame().hide();
}

// Command 32935 switches the console on and off, and its check mark has to follow what is shown.
TEST_F(MainFrameTest, ABarHiddenInScoreModeIsHiddenAgainAfterAnImageViewUntilF1) {
    ASSERT_TRUE(Start());
    Frame().SetToolbarMode(CMainFrame::kModeScore, true);
    ASSERT_TRUE(Shown(Frame().GetMiniConsole()));
    EXPECT_TRUE(Frame().UpdateCommand(32935).IsChecked());
    Frame().ExecuteCommand(32935);
    EXPECT_FALSE(Shown(Frame().GetMiniConsole()));
    EXPECT_FALSE(Frame().UpdateCommand(32935).IsChecked());
    // Image mode hides the console by itself, so this step proves little. The return to score mode
    // shows whether the user's choice was remembered, because that mode's default would bring the
    // console back.
    Frame().SetToolbarMode(CMainFrame::kModeImage, false);
    EXPECT_FALSE(Shown(Frame().GetMiniConsole()));
    Frame().SetToolbarMode(CMainFrame::kModeScore, false);
    EXPECT_FALSE(Shown(Frame().GetMiniConsole()));
    EXPECT_TRUE(Frame().IsModeLayoutValid(CMainFrame::kModeScore));
    // Reset Tools and Palettes: the defaults again, and the window (its frame) at the work area's
    // left + 54.
    Frame().ExecuteCommand(32928);
    EXPECT_TRUE(Shown(Frame().GetMiniConsole()));
    // The reset drops the stored layouts of modes other than the current one too, so image mode
    // will start from its defaults when it is next shown.
    EXPECT_FALSE(Frame().IsModeLayoutValid(CMainFrame::kModeImage));
    EXPECT_EQ(Frame().frameGeometry().left(), GetWorkArea().left + CMainFrame::kLeftOffset);
}

// Closing the first score leaves the second, so the mode must stay kModeScore. The start bars
// return once no document window is left.
TEST_F(MainFrameTest, ClosingTheLastDocumentWindowShowsTheStartBars) {
    ASSERT_TRUE(Start());
    CDocument* first = OpenScore("a.enf");
    CDocument* second = OpenScore("b.enf");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeScore);
    first->OnCloseDocument();
    qvtest::ProcessFor(50);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeScore);
    second->OnCloseDocument();
    qvtest::ProcessFor(50);
    EXPECT_EQ(Frame().GetToolbarMode(), CMainFrame::kModeNone);
    EXPECT_EQ(Bars(), (std::vector<bool>{true, true, true, false, false, false, false}));
}

// The console and the undo bar ask for the active score view whenever the menus update: a score
// window closed while an image window stays open leaves them no view that is gone.
TEST_F(MainFrameTest, ClosingTheScoreWindowBesideAnImageWindowLeavesNoActiveScoreView) {
    ASSERT_TRUE(Start());
    // A real one-page image file, written here so that the program has something to open in an
    // image window.
    const std::string page = (m_dir / "page.tif").string();
    {
        // The scope ends the file and the image before the program opens the page. The results of
        // writing and closing are both checked, because a half-written file would make the later
        // steps fail for the wrong reason.
        auto file = CreateTiffFile(page);
        auto image = CreateBlankDibImage(200, 160);
        ASSERT_EQ(WriteTiffPage(file.get(), image.get(), kTiffGroup4), 0);
        ASSERT_EQ(CloseTiffFile(file), 0);
    }
    CDocument* score = OpenScore("a.enf");
    ASSERT_NE(score, nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(page), nullptr);
    qvtest::ProcessFor(50);
    ASSERT_NE(Frame().GetActiveScoreView(), nullptr);
    // The score window again, then closed: the image window becomes the active one.
    for (QMdiSubWindow* window : Frame().GetMdiArea()->subWindowList()) {
        if (window->windowTitle() == QStringLiteral("a.enf")) Frame().GetMdiArea()->setActiveSubWindow(window);
    }
    qvtest::ProcessFor(50);
    // The close command works on the active window, so the test first makes sure that this is the
    // score and not the image.
    ASSERT_NE(Frame().GetActiveChild(), nullptr);
    ASSERT_EQ(Frame().GetActiveChild()->windowTitle().toStdString(), "a.enf");
    Frame().ExecuteCommand(qvcmd::kFileClose);
    qvtest::ProcessFor(100);
    // One window must remain. Otherwise the null below could just mean that everything was closed,
    // which is not the case under test.
    ASSERT_EQ(Frame().GetMdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(Frame().GetActiveScoreView(), nullptr);
}

TEST_F(MainFrameTest, BarButtonsComeInTheirOrder) {
    ASSERT_TRUE(Start());
    // Collects the control ids in the order the box holds them, so comparing the vectors checks
    // both the set of buttons and their sequence.
    auto ids = [](CQVToolBox& box) {
        std::vector<int> out;
        for (const auto& control : box.GetControls()) out.push_back(control->GetID());
        return out;
    };
    EXPECT_EQ(ids(Frame().GetPreviewBar()), (std::vector<int>{57607, 33207, 375, 32818, 33199}));
    EXPECT_EQ(ids(Frame().GetMidiBar()),
              (std::vector<int>{33134, 33133, 33131, 33132, 0, 32924, 0, 22442, 33176, 32883, 22460, 0, 22464}));
    const std::vector<int> main = ids(Frame().GetMainBar());
    // The count has to stop the test when it is wrong: the slice from 7 to 11 and the indexes 7
    // and 8 below would otherwise reach outside the list.
    ASSERT_EQ(main.size(), 23u);
    EXPECT_EQ(std::vector<int>(main.begin() + 7, main.begin() + 11), (std::vector<int>{57643, 34110, 57644, 34111}));
    // Index 7 is the undo command 57643 with a width of 30, and index 8 is its neighbour 34110, a
    // narrow button of 10.
    EXPECT_EQ(Frame().GetMainBar().GetControls()[7]->Width(), 30);
    EXPECT_EQ(Frame().GetMainBar().GetControls()[8]->Width(), 10);
    EXPECT_EQ(Frame().GetNavigator().GetControls()[0]->Height(), 46);
}

// The panes are commands like others, so UpdateCommand tells whether they are enabled: 21 and 18
// are off without a document and on once a score is active.
TEST_F(MainFrameTest, StatusPanesFollowTheActiveViewAndPdfInstallersKeepTheChoice) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Frame().UpdateCommand(21).IsEnabled());
    EXPECT_FALSE(Frame().UpdateCommand(18).IsEnabled());
    ASSERT_NE(OpenScore(), nullptr);
    for (const int pane : {21, 22, 40000, 16, 18}) EXPECT_TRUE(Frame().UpdateCommand(pane).IsEnabled()) << pane;
    std::vector<std::string> launched;
    // Replaces the launcher with one that records the path, so no outside program starts during
    // the test. The vector is held by reference and must outlive the commands run below.
    Frame().SetLauncher([&](const std::string& path) { launched.push_back(path); });
    Frame().ExecuteCommand(33222);
    // The command stores its choice in program preference 8336 as well as launching something, so
    // both effects are checked.
    EXPECT_EQ(m_app->GetPrefInt(8336), 2);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_NE(launched[0].find("PDF995"), std::string::npos);
}

// Sets up buttons for which several states apply at once and checks which one is reported:
// disabled goes before checked, and checked before hover.
TEST_F(MainFrameTest, ViewButtonsShowDisabledOverCheckedOverHover) {
    ASSERT_TRUE(Start());
    CQVStatusBar& bar = Frame().GetQVStatusBar();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.GetButtonState(i), CQVStatusBar::kDisabled);
    bar.EnableViewButtons(true, true, true, true, true);
    bar.SetPageViewMode(3);
    bar.UpdateViewButtons();
    bar.resize(1200, 24);
    // An item's index in the status bar is the button's plus 5 here: item 9 is button 4, and item
    // 6, used below, is button 1.
    const QPoint overLong = bar.GetItemRect(9).center();
    qvtest::SendMouse(&bar, QEvent::MouseMove, Qt::NoButton, overLong);
    // Button 4 is the one for page view mode 3 and also lies under the mouse, and checked wins.
    // Button 1, hovered next, has no such mark and therefore reports hover.
    EXPECT_EQ(bar.GetButtonState(4), CQVStatusBar::kChecked);
    qvtest::SendMouse(&bar, QEvent::MouseMove, Qt::NoButton, bar.GetItemRect(6).center());
    EXPECT_EQ(bar.GetButtonState(1), CQVStatusBar::kHover);
    EXPECT_EQ(bar.GetButtonState(0), CQVStatusBar::kNormal);
    bar.EnableViewButtons(false, false, false, false, false);
    // The mouse has not moved and the mode is still 3, yet disabled hides both the hover of button
    // 1 and the check of button 4.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar.GetButtonState(i), CQVStatusBar::kDisabled);
}

TEST_F(MainFrameTest, PanesPostGoToWithTheirTargetAndTheZoomPaneOpensTheZoomMenu) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore(), nullptr);
    CQVStatusBar& bar = Frame().GetQVStatusBar();
    bar.resize(1200, 24);
    Frame().OnIdleUpdateCmdUI();
    const struct {
        int pane;
        // The target expected in the two bits 0x300 of the application's flags. Pane 3 sets both
        // bits, so its value is the sum of those of panes 1 and 2.
        uint32_t bits;
    } cases[] = {{1, 0x100}, {2, 0x200}, {3, 0x300}};
    for (const auto& c : cases) {
        // Without clearing, the 0x100 of pane 1 could still be there when pane 2 is clicked and
        // turn its 0x200 into 0x300.
        m_app->ClearFlags(0x300);
        qvtest::SendMouse(&bar, QEvent::MouseButtonPress, Qt::LeftButton, bar.GetItemRect(c.pane).center());
        EXPECT_EQ(m_app->GetFlags() & 0x300, c.bits) << c.pane;
    }
    // A blocking pop-up would hold the test inside the mouse press. The switch is static and so
    // shared by later tests, which is why it goes back right after the click.
    CQVStatusBar::SetNonBlockingMenus(true);
    qvtest::SendMouse(&bar, QEvent::MouseButtonPress, Qt::LeftButton, bar.GetItemRect(10).center());
    CQVStatusBar::SetNonBlockingMenus(false);
    ASSERT_NE(bar.GetLastZoomMenu(), nullptr);
    // Searches by command, since the zoom commands may lie in a submenu of the menu that was kept.
    QMenu* zoom = FindMenuWithCommand(bar.GetLastZoomMenu(), 40270);
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->isVisible());
    zoom->hide();
    EXPECT_TRUE(m_messages.empty());
}

// The text and the key reach the action separately: "&Open..." keeps its mnemonic mark, and Ctrl+O
// is a real shortcut of the action, not part of its text.
TEST_F(MainFrameTest, MenusAndKeysComeFromTheMenuFile) {
    ASSERT_TRUE(Start());
    QAction* open = Frame().FindMenuAction(57601);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text().toStdString(), "&Open...");
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QAction* reset = Frame().FindMenuAction(32928);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->shortcut(), QKeySequence(QStringLiteral("F1")));
    EXPECT_EQ(Frame().FindMenuAction(852), nullptr);  // a score's menu only
    ASSERT_NE(OpenScore(), nullptr);
    EXPECT_NE(Frame().FindMenuAction(852), nullptr);
    // Undo answers two keys; the menu shows the first.
    QAction* undo = Frame().FindMenuAction(57643);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z")),
                                                      QKeySequence(QStringLiteral("Alt+Backspace"))}));
}

// An operation that only counts how often it ran.
class CCountingOperation : public COperation {
public:
    // The counter is borrowed, not owned, so it must outlive each history that holds the
    // operation. `sign` is what one run adds: 1 for the operation itself and -1 for its inverse.
    explicit CCountingOperation(int* counter, int sign = 1) : COperation(44009), m_counter(counter), m_sign(sign) {}
    bool Apply() override {
        *m_counter += m_sign;
        return true;
    }
    // The inverse shares the counter and flips the sign, and the inverse of that one adds again.
    // After a do, an undo and a redo the counter reads 1, 0 and 1.
    std::unique_ptr<COperation> MakeInverse() const override {
        return std::make_unique<CCountingOperation>(m_counter, -m_sign);
    }

private:
    int* m_counter;
    int m_sign;
};

// The main window shown and active, with the keyboard in the active document's view.
class MainFrameKeysTest : public MainFrameTest {
protected:
    CView* ShowWithFocusInView() {
        Frame().show();
        Frame().activateWindow();
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void. The
        // result is null when no view is active, which callers check.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        CView* view = Frame().GetActiveView();
        if (view != nullptr) view->setFocus();
        qvtest::ProcessFor(20);
        return view;
    }
    // Finds the menu that holds a command by asking its action where it has been added. Objects of
    // other kinds are passed over, and null means that the command or its menu is absent.
    QMenu* MenuOf(int id) {
        QAction* action = Frame().FindMenuAction(id);
        if (action == nullptr) return nullptr;
        for (QObject* object : action->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
        }
        return nullptr;
    }
};

// Qt does not fire the shortcut of a disabled action. The Undo action is therefore left disabled
// by an early menu update, and the first key press still has to work on the operation that was
// pushed afterwards.
TEST_F(MainFrameKeysTest, UndoAndRedoKeysWorkOnTheFirstPressWhateverTheMenuLastShowed) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuavertine4Doc*>(OpenScore());
    ASSERT_NE(document, nullptr);
    CView* view = ShowWithFocusInView();
    ASSERT_NE(view, nullptr);
    // The Edit menu opened while there was nothing to undo.
    QMenu* edit = MenuOf(57643);
    ASSERT_NE(edit, nullptr);
    Frame().UpdateMenuNow(edit);
    EXPECT_FALSE(Frame().FindMenuAction(57643)->isEnabled());
    int applied = 0;
    auto edit1 = std::make_unique<CCountingOperation>(&applied);
    // Pushing does not run an operation, as the count of 1 below shows, so the test applies it
    // first, just as an edit would.
    edit1->Apply();
    document->GetHistory().Push(std::move(edit1));
    ASSERT_EQ(applied, 1);

    // The count goes 1 to 0 with Ctrl+Z and back to 1 with Ctrl+Y. The second Ctrl+Y finds nothing
    // to redo and leaves it at 1, and Alt+Backspace, the other undo key, takes it to 0.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(applied, 0);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(applied, 1);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(applied, 1);
    QTest::keyClick(view, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(applied, 0);
    // Nothing left to undo: the key changes nothing (and no tool).
    const int tool = g_PaletteManager.GetSelectedTool();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), tool);
}

// Ctrl+W is also a standard key for closing a window on several platforms, so the test checks both
// that the task window comes up and that the score window survives.
TEST_F(MainFrameKeysTest, CtrlWShowsTheTaskWindowOverAScore) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore(), nullptr);
    CView* view = ShowWithFocusInView();
    ASSERT_NE(view, nullptr);
    int shown = 0;
    // Answers each dialog with IDCANCEL so that the test does not wait in a modal loop. Dialogs of
    // other classes are answered too but not counted, so a wrong dialog cannot pass for the task
    // window.
    CDialog::SetModalHook([&shown](CDialog& dialog, int& result) {
        result = IDCANCEL;
        if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) ++shown;
        return true;
    });
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    qvtest::ProcessFor(20);
    EXPECT_EQ(shown, 1);
    // The score window stays open.
    EXPECT_EQ(Frame().GetMdiArea()->subWindowList().size(), 1);
}

// Keys typed into the score while no window is active (an X server without a window manager, once
// a dialog has closed) still reach the menu's commands; other keys still reach the view.
TEST_F(MainFrameKeysTest, MenuKeysWorkWhileTheMainWindowIsNotTheActiveOne) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuavertine4Doc*>(OpenScore());
    ASSERT_NE(document, nullptr);
    CView* view = ShowWithFocusInView();
    ASSERT_NE(view, nullptr);
    // A second top-level window takes the activation away from the frame. Qt's window-wide
    // shortcuts fire just in the active window, so from here on the keys need another way to the
    // menu commands.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(Frame().isActiveWindow());
    int applied = 0;
    auto edit = std::make_unique<CCountingOperation>(&applied);
    edit->Apply();
    document->GetHistory().Push(std::move(edit));

    // keyClick delivers the key straight to the view although its window is inactive. The
    // operation was applied once, so undo gives 0 and redo gives 1 again.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(applied, 0);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(applied, 1);
    int shown = 0;
    CDialog::SetModalHook([&shown](CDialog& dialog, int& result) {
        result = IDCANCEL;
        if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) ++shown;
        return true;
    });
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shown, 1);
    // A tool key is the view's: O takes the Select mode.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(view, Qt::Key_O);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(CPaletteManager::EditSelect));
}

TEST_F(MainFrameKeysTest, KeysTypedAfterTheLastDocumentClosedSwitchNoTool) {
    ASSERT_TRUE(Start());
    CDocument* document = OpenScore();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(ShowWithFocusInView(), nullptr);
    // Both values are taken while the score is still open and compared after the keys, so a change
    // made by the closing itself would fail the test as well.
    const int tool = g_PaletteManager.GetSelectedTool();
    const uint32_t mode = g_PaletteManager.GetEditMode();
    Frame().ExecuteCommand(qvcmd::kFileClose);
    qvtest::ProcessFor(50);
    ASSERT_EQ(Frame().GetActiveView(), nullptr);
    // Keys go to whichever widget holds the focus after the close, as real typing would. When none
    // has it, the frame stands in, because keyClick needs a target.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &Frame();
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_B, Qt::Key_R, Qt::Key_S}) QTest::keyClick(target, key);
    EXPECT_EQ(g_PaletteManager.GetSelectedTool(), tool);
    EXPECT_EQ(g_PaletteManager.GetEditMode(), mode);
}

TEST_F(MainFrameTest, TheWindowMenuListsTheDocumentWindowsAndActivatesOne) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore("first.enf"), nullptr);
    ASSERT_NE(OpenScore("second.enf"), nullptr);
    QAction* cascade = Frame().FindMenuAction(qvcmd::kWindowCascade);
    ASSERT_NE(cascade, nullptr);
    QMenu* window = nullptr;
    // Keeps the first menu found: once `window` is set, the later objects leave it as it is.
    for (QObject* object : cascade->associatedObjects()) window = window != nullptr ? window : qobject_cast<QMenu*>(object);
    ASSERT_NE(window, nullptr);
    Frame().UpdateMenuNow(window);
    std::vector<std::string> listed;
    std::vector<bool> checked;
    QAction* first = nullptr;
    for (QAction* action : window->actions()) {
        // The menu's own commands (Cascade, Tile, the MIDI views of the document) are no windows.
        bool command = action->isSeparator();
        for (const int id : {int(qvcmd::kWindowCascade), int(qvcmd::kWindowTile), 33131, 33132, 33133, 33134})
            command = command || Frame().FindMenuAction(id) == action;
        if (command) continue;
        listed.push_back(action->text().toStdString());
        checked.push_back(action->isChecked());
        if (first == nullptr) first = action;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 first.enf", "&2 second.enf"}));
    // The score opened last is the active one, so the second entry carries the check mark until
    // the first is triggered below.
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    qvtest::ProcessFor(20);
    ASSERT_NE(Frame().GetActiveChild(), nullptr);
    EXPECT_EQ(Frame().GetActiveChild()->windowTitle().toStdString(), "first.enf");
    // Opened again, the menu lists them once, the active one checked.
    Frame().UpdateMenuNow(window);
    // Updating the menu again must replace the window entries. If it added to them, four would be
    // counted here instead of two.
    int entries = 0;
    for (QAction* action : window->actions()) {
        if (action->text().startsWith(QStringLiteral("&1 ")) || action->text().startsWith(QStringLiteral("&2 "))) {
            ++entries;
            EXPECT_EQ(action->isChecked(), action->text().startsWith(QStringLiteral("&1 ")));
        }
    }
    EXPECT_EQ(entries, 2);
}

// A '&' of a file's name shows as itself in the Window menu and the recent-file list, not as the
// mnemonic of the letter after it.
TEST_F(MainFrameTest, AnAmpersandOfAFileNameShowsInTheMenus) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore("Rock & Roll.enf"), nullptr);
    // Gives the first menu that holds the command, or null when the command is missing. The Window
    // and File menus are found through a command that each of them contains.
    const auto menuOf = [&](int command) {
        QAction* action = Frame().FindMenuAction(command);
        QMenu* menu = nullptr;
        if (action != nullptr)
            for (QObject* object : action->associatedObjects()) menu = menu != nullptr ? menu : qobject_cast<QMenu*>(object);
        return menu;
    };
    QMenu* window = menuOf(qvcmd::kWindowCascade);
    QMenu* file = menuOf(qvcmd::kFileSave);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(file, nullptr);
    Frame().UpdateMenuNow(window);
    Frame().UpdateMenuNow(file);
    std::vector<std::string> entries;
    // The Window menu is searched first, so entries[0] is its line and entries[1] is the
    // recent-file line of the File menu.
    for (QMenu* menu : {window, file}) {
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QStringLiteral("&1 "))) entries.push_back(action->text().toStdString());
    }
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "&1 Rock && Roll.enf");
    // The recent-file entry may start with a folder, which differs from run to run, so just its
    // end is compared. "/Rock && Roll.enf" has 17 characters, the doubled '&' included.
    EXPECT_EQ(entries[1].substr(entries[1].size() - 17), "/Rock && Roll.enf");
}

TEST_F(MainFrameTest, CascadeLeavesEveryWindowLargeEnoughToWorkIn) {
    ASSERT_TRUE(Start());
    Frame().resize(1200, 900);
    Frame().show();
    for (const char* name : {"a.enf", "b.enf", "c.enf"}) ASSERT_NE(OpenScore(name), nullptr);
    QMdiArea* area = Frame().GetMdiArea();
    const QRect client = area->viewport()->rect();
    // Makes sure that the area is tall enough for half of it to be a meaningful lower limit for
    // the cascaded windows below.
    ASSERT_GT(client.height(), 300);
    Frame().ExecuteCommand(qvcmd::kWindowCascade);
    qvtest::ProcessFor(20);
    // Creation order gives a, b and c in turn, which the check for increasing tops relies on;
    // stacking or activation order could mix them.
    const auto windows = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    // Starts below zero so that a first window at y = 0 still passes the strict comparison.
    int previousTop = -1;
    for (QMdiSubWindow* window : windows) {
        EXPECT_FALSE(window->isMaximized());
        EXPECT_GE(window->height(), client.height() / 2) << window->windowTitle().toStdString();
        EXPECT_GE(window->width(), client.width() / 2);
        EXPECT_TRUE(client.contains(window->geometry())) << window->windowTitle().toStdString();
        EXPECT_GT(window->y(), previousTop);
        previousTop = window->y();
    }
    // The window that was active stays active.
    EXPECT_EQ(Frame().GetActiveChild()->windowTitle().toStdString(), "c.enf");
}

// Each switch of the menu between kinds of document replaces the pop-ups: the old ones go, so
// that their items neither pile up nor keep answering keys.
TEST_F(MainFrameTest, SwitchingMenusLeavesOnlyTheCurrentPopups) {
    ASSERT_TRUE(Start());
    // Events run first, so that pop-ups whose deletion was put off are really gone. Direct
    // children alone are counted, which leaves out menus nested deeper in the pop-ups.
    const auto popups = [this]() {
        qvtest::ProcessFor(10);
        return Frame().menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size();
    };
    const auto noDocument = popups();
    CDocument* document = OpenScore();
    ASSERT_NE(document, nullptr);
    const auto score = popups();
    EXPECT_GT(score, noDocument);
    // Three rounds of closing and opening: a single pop-up left behind by a switch would already
    // make the counts differ from the first ones.
    for (int i = 0; i < 3; ++i) {
        document->OnCloseDocument();
        EXPECT_EQ(popups(), noDocument);
        document = OpenScore();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(popups(), score);
    }
    // One Ctrl+W item answers the key.
    int ctrlW = 0;
    // Searches at all depths this time, unlike the pop-up count, because the actions belong to the
    // menus below the bar. A leftover menu would add a second Ctrl+W item, and Qt treats a key
    // shared by two enabled actions as ambiguous.
    for (QAction* action : Frame().menuBar()->findChildren<QAction*>()) {
        ctrlW += action->shortcut() == QKeySequence(QStringLiteral("Ctrl+W")) ? 1 : 0;
    }
    EXPECT_EQ(ctrlW, 1);
}

TEST_F(MainFrameTest, TheScoreFileMenuPrintsAndExports) {
    ASSERT_TRUE(Start());
    ASSERT_NE(OpenScore(), nullptr);
    QAction* save = Frame().FindMenuAction(57603);
    ASSERT_NE(save, nullptr);
    const struct {
        int id;
        const char* text;
        const char* key;
    } items[] = {{57607, "&Print...", "Ctrl+P"}, {34109, "Print Preview", ""}, {32818, "&Page Setup...", ""},
                 {34106, "Save as PDF", ""},    {34112, "Save as .WAV", ""},  {32925, "Save and Open MusicXML file in Finale", ""}};
    for (const auto& item : items) {
        QAction* action = Frame().FindMenuAction(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text().toStdString(), item.text);
        // An empty key text makes an empty key sequence, so the items listed with "" must have no
        // shortcut at all.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(item.key)));
        // The lists have to be identical to those of Save, so an item that was also added to
        // another menu or bar would fail here.
        EXPECT_EQ(action->associatedObjects(), save->associatedObjects()) << item.id;  // in the File menu
    }
}

TEST(MenuResource, ItemsParseAndBadLinesAreSkipped) {
    // A line holds menu numbers, id, path with text, and key, split by tabs. The first item goes
    // into menus 128 and 129, and its last path part becomes the text. '-' in place of the id
    // gives an item with id 0. Left out are the comment, the line whose menu is 'x' and the line
    // whose text has no menu path before it.
    const auto items = ParseMenuResource(
        "# comment\n128,129\t57600\t&File/&New/New E&NF...\tCtrl+N\n128\t-\t&File/\t\nx\t1\t&File/A\t\n128\t2\tNoPath\t\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].menus, (std::vector<int>{128, 129}));
    EXPECT_EQ(items[0].path, (std::vector<std::string>{"&File", "&New"}));
    EXPECT_EQ(items[0].text, "New E&NF...");
    EXPECT_EQ(items[0].key, "Ctrl+N");
    EXPECT_EQ(items[1].id, 0);
    // A slash of an item's text is written after a backslash.
    const auto escaped = ParseMenuResource("130\t34107\t&Edit/Convert To B\\/W\t\n");
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].path, (std::vector<std::string>{"&Edit"}));
    EXPECT_EQ(escaped[0].text, "Convert To B/W");
}

TEST(MenuListBox, RowsUpToTheHoverAreSelectedAndAReleaseReportsThem) {
    EnsureQtApplication();
    CMenuListBox list;
    for (int i = 0; i < 10; ++i) list.addItem(QString::number(i));
    list.resize(150, 400);
    std::vector<int> moves;
    int changes = 0;
    // The first callback gets the hover row when it changes, the second runs when a release ends
    // the choice. Both write to locals, so the list must not call them after the test.
    list.SetOwner([&](int hover) { moves.push_back(hover); }, [&]() { ++changes; });
    const int h = list.GetItemHeight();
    // One pixel into row 3, counted from 0. Rows 0 to 3 are selected, which makes four.
    list.OnPointerMove(3 * h + 1);
    EXPECT_EQ(list.GetHoverIndex(), 3);
    EXPECT_EQ(list.GetSelCount(), 4);
    list.OnPointerMove(-1);
    EXPECT_EQ(list.GetSelCount(), 0);
    // A release above the list still reports once, with nothing selected. The hover was already
    // -1, so no third move is recorded.
    list.OnRelease(-5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.GetSelCount(), 0);
    EXPECT_EQ(moves, (std::vector<int>{3, -1}));
}

TEST(DialogUndoRedo, ShowsAtMostFifteenRowsAndDoesHoverPlusOneSteps) {
    EnsureQtApplication();
    int applied = 0;
    CUndoHistory history;
    // Forty operations are applied and pushed and then all undone. That leaves the counter at 0
    // and 40 steps to redo, far more than the list shows at once.
    for (int i = 0; i < 40; ++i) {
        auto operation = std::make_unique<CCountingOperation>(&applied);
        operation->Apply();
        history.Push(std::move(operation));
    }
    for (int i = 0; i < 40; ++i) history.Undo();
    ASSERT_EQ(applied, 0);
    CDialogUndoRedo dropDown;
    int updates = 0;
    // The drop-down gets its history through a function, called when it is needed, and a second
    // one to tell its owner that something was done.
    dropDown.SetTarget({[&]() { return &history; }, [&]() { ++updates; }});
    std::vector<std::string> names;
    history.FillUndoRedoList(names, kCommandEditRedo);
    dropDown.SetNames(names);
    dropDown.SetCommand(kCommandEditRedo);
    dropDown.PlaceUnder(QRect(100, 50, 30, 40), history.CountRedoable());
    const int h = dropDown.GetList()->GetItemHeight();
    // The anchor starts at y = 50 and is 40 high, so the list's top is 90 at the same left edge.
    // With 40 steps to redo, the height stops at the limit of 16 * h + 19.
    EXPECT_EQ(dropDown.GetPlacedRect(), QRect(100, 90, 150, 16 * h + 19));
    // The hover index counts from 0 while the text counts steps, so row 0 reads "1 action" and row
    // 4 "5 actions".
    dropDown.OnHover(0);
    EXPECT_EQ(dropDown.GetHoverText(), "Redo 1 action");
    dropDown.OnHover(4);
    EXPECT_EQ(dropDown.GetHoverText(), "Redo 5 actions");
    // One pixel into row 4, so 4 + 1 = 5 steps are redone: the counter reaches 5 and 35 of the 40
    // stay redoable. The owner is told once for the whole release, not once a step.
    dropDown.GetList()->OnRelease(4 * h + 1);
    EXPECT_EQ(applied, 5);
    EXPECT_EQ(history.CountRedoable(), 35);
    EXPECT_EQ(updates, 1);
}

}  // namespace
