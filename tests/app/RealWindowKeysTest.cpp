// On a real X server (ctest runs these under Xvfb): after the start page closed, a sample score
// edited with the mouse as X events from xdotool is undone with Ctrl+Z and redone with Ctrl+Y on the
// first press, again after the Edit menu showed nothing to redo, and Ctrl+W shows the task window;
// the Window menu lists the open scores, and Cascade
// leaves every window large enough to work in. The screens are written to the build folder's
// "rendered" folder (keys-*.png) to be looked at.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/NoteChunk.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "app/palettes/QVToolBox.h"
#include "edit/UndoHistory.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/app/ScoreWindowTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using PM = CPaletteManager;

class RealWindowKeys : public qvtest::ScoreWindowTest {
protected:
    bool Drag(const QPoint& from, const QPoint& to) {
        if (!MoveTo(m_view->mapToGlobal(from)) || !XDo({QStringLiteral("mousedown"), QStringLiteral("1")})) return false;
        for (int i = 1; i <= 4; ++i) {
            if (!MoveTo(m_view->mapToGlobal(from + (to - from) * i / 4))) return false;
        }
        return XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    void Shoot(const char* name) { ShootAs(std::string("keys-") + name + ".png"); }
    // The menu bar's pop-up holding the command, opened by a click on its title.
    QMenu* OpenMenuOf(int id) {
        QAction* command = Frame().FindMenuAction(id);
        if (command == nullptr) return nullptr;
        QMenu* menu = nullptr;
        for (QObject* object : command->associatedObjects()) menu = menu != nullptr ? menu : qobject_cast<QMenu*>(object);
        if (menu == nullptr) return nullptr;
        QMenuBar* bar = Frame().menuBar();
        const QRect title = bar->actionGeometry(menu->menuAction());
        if (!Click(bar->mapToGlobal(title.center()))) return nullptr;
        qvtest::ProcessUntil([&] { return menu->isVisible(); }, 3000);
        return menu;
    }
    // The first staff's note of the given order on the first line, with its head in client pixels.
    std::pair<CNoteChunk*, QRect> NoteOnFirstStaff(int order) {
        const auto heads = FirstStaffHeads();
        if (order >= static_cast<int>(heads.size())) return {nullptr, {}};
        return heads[size_t(order)];
    }
    int StepHeight() {
        CScorePainter& painter = m_view->GetEditor()->GetPainter();
        painter.SetCurrentStaff(m_view->GetEditor()->GetPage(0)->GetLine(0)->GetStaffEntry(0));
        return painter.StepToY(0x8003) - painter.StepToY(0x8004);
    }
    CQVToolBoxBtn* BarButton(int id) {
        for (QWidget* widget : Frame().findChildren<QWidget*>()) {
            auto* button = dynamic_cast<CQVToolBoxBtn*>(widget);
            if (button != nullptr && button->GetID() == id && button->isVisible()) return button;
        }
        return nullptr;
    }
};

TEST_F(RealWindowKeys, AMovedNoteIsUndoneAndRedoneByTheFirstKeyPress) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    // The start page of start-up shows and is closed with Escape, as a user does on a first start.
    int taskWindows = 0;
    CDialog::SetModalHook([&taskWindows](CDialog& dialog, int&) {
        if (dynamic_cast<CTaskDlg*>(&dialog) == nullptr) return false;
        ++taskWindows;
        qvtest::WatchModalRun(dialog);
        QTimer::singleShot(1500, []() {
            QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        });
        return false;
    });
    ASSERT_TRUE(Start());
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    ASSERT_TRUE(OpenScore("Sonatina.enf"));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return taskWindows == 1 && GetOpenTaskWindow() == nullptr; }, 10000));
    qvtest::ProcessFor(300);
    // Without a window manager no window is active now; keys still reach the view.
    std::fprintf(stderr, "main window active after the start page: %d\n", Frame().isActiveWindow() ? 1 : 0);
    // Ctrl+W brings the task window back (closed again with Escape).
    ASSERT_TRUE(Key("ctrl+w"));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return taskWindows == 2 && GetOpenTaskWindow() == nullptr; }, 10000));

    // Select the fourth note with a band and move it two steps up with Shift held.
    CQVToolBoxBtn* select = BarButton(CQuavertine4View::kCmdSelectMode);
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(Click(select->mapToGlobal(QPoint(select->width() / 2, select->height() / 2))));
    ASSERT_TRUE(g_PaletteManager.IsModeSet(PM::EditSelect));
    const auto [note, head] = NoteOnFirstStaff(3);
    ASSERT_NE(note, nullptr);
    const int pitch = note->GetPitch();
    ASSERT_TRUE(Drag(head.topLeft() - QPoint(5, 5), head.bottomRight() + QPoint(5, 5)));
    ASSERT_TRUE(note->IsPreselected());
    ASSERT_TRUE(XDo({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(Drag(head.center(), head.center() - QPoint(0, 2 * StepHeight())));
    ASSERT_TRUE(XDo({QStringLiteral("keyup"), QStringLiteral("shift")}));
    ASSERT_EQ(note->GetPitch(), pitch + 2);
    ASSERT_EQ(History().CountUndoable(), 1);
    m_view->GetEditor()->ClearSelection(true);
    Shoot("moved");

    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(note->GetPitch(), pitch);
    EXPECT_EQ(History().CountUndoable(), 0);
    Shoot("undone");
    ASSERT_TRUE(Key("ctrl+y"));
    EXPECT_EQ(note->GetPitch(), pitch + 2);
    EXPECT_EQ(History().CountUndoable(), 1);
    Shoot("redone");

    // The Edit menu looked at while there is nothing to redo; Ctrl+Z and then Ctrl+Y work again.
    QMenu* edit = OpenMenuOf(kCommandEditUndo);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(Frame().FindMenuAction(kCommandEditUndo)->isEnabled());
    EXPECT_FALSE(Frame().FindMenuAction(kCommandEditRedo)->isEnabled());
    Shoot("edit-menu");
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(note->GetPitch(), pitch);
    ASSERT_TRUE(Key("ctrl+y"));
    EXPECT_EQ(note->GetPitch(), pitch + 2);
    // Undo again, and once more with nothing left: the extra press changes nothing.
    ASSERT_TRUE(Key("ctrl+z"));
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(note->GetPitch(), pitch);
    EXPECT_EQ(History().CountRedoable(), 1);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditSelect));

    // Ctrl+W shows the task window again (the hook answers it).
    CDialog::SetModalHook([&taskWindows](CDialog& dialog, int& result) {
        result = IDCANCEL;
        taskWindows += dynamic_cast<CTaskDlg*>(&dialog) != nullptr ? 1 : 0;
        return true;
    });
    ASSERT_TRUE(Key("ctrl+w"));
    EXPECT_EQ(taskWindows, 3);
}

TEST_F(RealWindowKeys, TheWindowMenuListsTheScoresAndCascadeKeepsThemUsable) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    ASSERT_TRUE(OpenScore("Sonatina.enf"));
    ASSERT_TRUE(OpenScore("Piano.enf"));
    ASSERT_TRUE(OpenScore("Quartet.enf"));
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(Frame().winId())}));

    QMenu* window = OpenMenuOf(qvcmd::kWindowCascade);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    std::vector<std::string> listed;
    for (QAction* action : window->actions()) {
        if (action->text().size() > 2 && action->text()[0] == '&' && action->text()[1].isDigit())
            listed.push_back((action->text() + (action->isChecked() ? "*" : "")).toStdString());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Sonatina.enf", "&2 Piano.enf", "&3 Quartet.enf*"}));
    Shoot("window-menu");
    // Cascade from the menu.
    QAction* cascade = Frame().FindMenuAction(qvcmd::kWindowCascade);
    ASSERT_TRUE(Click(window->mapToGlobal(window->actionGeometry(cascade).center())));
    qvtest::ProcessFor(300);
    Shoot("cascade");
    const QRect client = Frame().GetMdiArea()->viewport()->rect();
    const auto windows = Frame().GetMdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    for (QMdiSubWindow* child : windows) {
        EXPECT_FALSE(child->isMaximized());
        EXPECT_GE(child->height(), client.height() / 2);
        EXPECT_GE(child->width(), client.width() / 2);
        EXPECT_TRUE(client.contains(child->geometry()));
        // The score shows in it.
        auto* frame = dynamic_cast<CMDIChildWnd*>(child);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetActiveView(), nullptr);
        EXPECT_GT(frame->GetActiveView()->height(), client.height() / 3);
    }
    EXPECT_EQ(Frame().GetActiveChild(), windows.back());
    // Picking the first score from the Window menu brings it forward.
    window = OpenMenuOf(qvcmd::kWindowCascade);
    ASSERT_NE(window, nullptr);
    QAction* first = nullptr;
    for (QAction* action : window->actions()) first = first == nullptr && action->text().startsWith(QStringLiteral("&1 ")) ? action : first;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Click(window->mapToGlobal(window->actionGeometry(first).center())));
    qvtest::ProcessFor(200);
    EXPECT_EQ(Frame().GetActiveChild(), windows.front());
    Shoot("window-picked");
}

}  // namespace
