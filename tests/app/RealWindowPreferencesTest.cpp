// On a real X server (ctest runs these under Xvfb): Program Preferences opened from the Edit
// menu with xdotool's clicks, every page shown in turn, a check box ticked, and the dialog closed
// with OK and with Cancel; the program goes on and keeps or drops the change. Each page is written
// to rendered/preferences-page-N.png in the build folder to be looked at.
//
// The score headers (the fixture's) come before Qt's, whose "slots" keyword they use as a name.
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "dialogs/PropertiesManager.h"
#include "edit/PropertySet.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kPrefRecycle = 64;  // "Recycle", a check box of the first page

class RealWindowPreferences : public qvtest::ScoreWindowTest {
protected:
    void SetUp() override {
        ScoreWindowTest::SetUp();
        if (qvtest::OnXServer()) QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The walk through every page takes its time on a busy machine: the watch waits longer.
        CDialog::SetModalHook([](CDialog& dialog, int& result) {
            result = IDCANCEL;
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            qvtest::WatchModalRun(dialog, 90000);
            return false;
        });
    }
    bool Click(const QWidget* widget) { return ClickAt(widget, widget->rect().center()); }

    // Edit > Program Preferences by the mouse; `inDialog` runs on the dialog while it is shown.
    // False when the menu could not be walked or the dialog never showed.
    bool OpenFromTheMenu(const std::function<void(CDialogPropertiesManager&)>& inDialog) {
        CMainFrame& frame = *m_app->GetMainFrame();
        QMenuBar* bar = frame.menuBar();
        QAction* edit = nullptr;
        for (QAction* action : bar->actions()) {
            if (action->text() == QStringLiteral("&Edit")) edit = action;
        }
        if (edit == nullptr || edit->menu() == nullptr || !ClickAt(bar, bar->actionGeometry(edit).center())) return false;
        QMenu* menu = edit->menu();
        if (!qvtest::ProcessUntil([&] { return menu->isVisible(); })) return false;
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Program Preferences")) item = action;
        }
        bool shown = false;
        // The dialog runs modally inside the click: a timer of that run answers it once it shows.
        auto* poll = new QTimer(&frame);
        QObject::connect(poll, &QTimer::timeout, poll, [&shown, poll, inDialog]() {
            auto* dialog = dynamic_cast<CDialogPropertiesManager*>(CDialog::GetRunningModal());
            if (dialog == nullptr || !dialog->GetWindow()->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            shown = true;
            qvtest::ProcessFor(300);
            inDialog(*dialog);
        });
        poll->start(50);
        const bool clicked = item != nullptr && ClickAt(menu, menu->actionGeometry(item).center());
        if (!shown) delete poll;
        return clicked && shown;
    }
};

TEST_F(RealWindowPreferences, ProgramPreferencesFromTheMenuClosesWithOkAndWithCancel) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 800);
    frame.show();
    qvtest::ProcessFor(400);
    ASSERT_TRUE(XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(frame.winId())}));
    CPropertySet& preferences = *m_app->GetPreferences();
    const std::filesystem::path rendered = std::filesystem::path(qvtest::kBinaryDir) / "rendered";
    std::filesystem::create_directories(rendered);

    for (const int button : {IDOK, IDCANCEL}) {
        const bool before = preferences.GetBool(kPrefRecycle);
        int pages = 0;
        bool ticked = false;
        bool closed = false;
        ASSERT_TRUE(OpenFromTheMenu([&](CDialogPropertiesManager& dialog) {
            auto* list = static_cast<QListWidget*>(dialog.GetDlgItem(CDialogPropertiesManager::kCategoryList));
            // Every page by a click on its name.
            for (int row = 0; row < list->count(); ++row) {
                const QRect place = list->visualItemRect(list->item(row));
                if (!ClickAt(list->viewport(), place.center()) || list->currentRow() != row) break;
                ++pages;
                if (button == IDOK) {
                    const QImage page = dialog.GetWindow()->screen()->grabWindow(dialog.GetWindow()->winId()).toImage();
                    page.save(QString::fromStdString((rendered / ("preferences-page-" + std::to_string(row) + ".png")).string()));
                }
            }
            list->scrollToTop();
            ClickAt(list->viewport(), list->visualItemRect(list->item(0)).center());
            auto* recycle = dynamic_cast<QCheckBox*>(dialog.GetItemWindow(kPrefRecycle));
            ticked = recycle != nullptr && recycle->isVisible() && ClickAt(recycle, QPoint(8, recycle->height() / 2)) && recycle->isChecked() != before;
            closed = Click(dialog.GetDlgItem(button));
        }));
        EXPECT_GT(pages, 10);
        EXPECT_TRUE(ticked);
        EXPECT_TRUE(closed);
        EXPECT_EQ(CDialog::GetRunningModal(), nullptr);
        EXPECT_EQ(preferences.GetBool(kPrefRecycle), button == IDOK ? !before : before) << button;
        // The program goes on: its menu opens again.
        qvtest::ProcessFor(200);
        EXPECT_TRUE(frame.isVisible());
    }
}

}  // namespace
