// The task window's buttons, descriptions and closing; the About dialog's auto close, statistics
// and credits; links.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRgb>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <set>

#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/AppCommands.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/app/CommandRecorder.h"

namespace {

// Drives the task window, the About dialogs and the link control. A dialog is either built with
// Create(false) and asked for its state, or run with DoModal, and then the actions are queued on
// timers beforehand because DoModal blocks until the dialog closes. Both fixtures rest on the
// shared application fixture: Start comes first, then m_app gives settings and commands, and
// m_messages collects the message boxes. The modal hook, closing delay, modifier source and run
// start belong to the classes, not to one dialog, so TearDown resets them before the next test.
// The link test does without a started application.
class TaskWindowTest : public qvtest::AppTest {
protected:
    void TearDown() override {
        CDialog::SetModalHook({});
        AppTest::TearDown();
    }
};

TEST_F(TaskWindowTest, WithoutARecentScoreTheFirstButtonAndItsLabelAreHidden) {
    ASSERT_TRUE(Start());
    const struct {
        const char* recent;
        bool shown;
    } cases[] = {{"", false}, {"/scores/last.enf", true}};
    // Setting 265 holds the path of the recent score and is written before the dialog exists, so
    // each case builds a dialog of its own.
    for (const auto& c : cases) {
        m_app->GetInternalSettings()->SetString(265, c.recent);
        CTaskDlg dialog;
        ASSERT_TRUE(dialog.Create(false));
        // isHidden() tells whether the control itself was hidden; isVisible() would also be false
        // as long as the dialog is not on the screen.
        EXPECT_EQ(!dialog.GetButton(0)->isHidden(), c.shown);
        EXPECT_EQ(!dialog.GetDlgItem(CTaskDlg::kFirstLabel)->isHidden(), c.shown);
        EXPECT_FALSE(dialog.GetButton(1)->isHidden());
        // Buttons sit centred 65 pixels above their labels.
        const QRect label = dialog.GetDlgItem(CTaskDlg::kFirstLabel + 1)->geometry();
        EXPECT_EQ(dialog.GetButton(1)->geometry().top(), label.top() - 65);
        // 60 is the button's width: over a label 100 wide that starts at 20, the button starts at
        // 20 + (100 - 60) / 2 = 40.
        EXPECT_EQ(dialog.GetButton(1)->geometry().left(), label.left() + (label.width() - 60) / 2);
        // In the second pass this also shows that the new dialog is the registered one, not the
        // one destroyed at the end of the first pass.
        EXPECT_EQ(GetOpenTaskWindow(), &dialog);
    }
}

TEST_F(TaskWindowTest, HoveringShowsTheDescriptionAndLeavingClearsIt) {
    ASSERT_TRUE(Start());
    m_app->GetInternalSettings()->SetString(265, "/scores/last.enf");
    CTaskDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    // The first argument is 0 on entering and 1 on leaving; the second is the button's id, 100
    // plus its index, so 104 is button 4.
    dialog.OnButtonHover(0, 100);
    EXPECT_EQ(dialog.GetDescription(), "Open Recent Score\n/scores/last.enf");
    dialog.OnButtonHover(0, 104);
    EXPECT_EQ(dialog.GetDescription(), "New Score");
    // The leave of 100 arrives after 104 was entered; it must not wipe the description that now
    // belongs to 104.
    dialog.OnButtonHover(1, 100);  // not the current one
    EXPECT_EQ(dialog.GetDescription(), "New Score");
    dialog.OnButtonHover(1, 104);
    EXPECT_EQ(dialog.GetDescription(), "");
    // 0 means no button, which cannot be mistaken for one because the ids start at 100.
    EXPECT_EQ(dialog.GetCurrentButton(), 0);
}

TEST_F(TaskWindowTest, EachButtonPostsItsCommandAndCloses) {
    // SANE sees no scanner.
    qvtest::CSaneTestBackend withoutScanners({}, false);
    const int expected[] = {63529, 32914, 32867, 32863, 57600, 63530, 32913, 63528};
    // Ids 100 to 107 map to the table in order, so 102 gives 32867. A ninth button needs a ninth
    // entry, or the loop reads past the table.
    for (int i = 0; i < CTaskDlg::kButtons; ++i) EXPECT_EQ(CTaskDlg::CommandOf(100 + i), expected[i]);
    ASSERT_TRUE(Start());
    qvtest::ProcessFor(50);  // the start page of start-up is answered by the hook
    // With no hook to answer for it, DoModal runs its real loop, in which the timer below can
    // fire.
    CDialog::SetModalHook({});
    int result = -5;
    QTimer::singleShot(50, [&]() {
        CTaskDlg* open = GetOpenTaskWindow();
        ASSERT_NE(open, nullptr);
        // Index 2 is Scan Music, chosen because its command leaves a visible trace when there is
        // no scanner.
        qvtest::Click(open->GetButton(2), {30, 30});
    });
    CTaskDlg dialog;
    result = dialog.DoModal();
    // A button closes the window with 0, while an opened document closes it with IDOK.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetOpenTaskWindow(), nullptr);
    // Scan Music posted once: without a scanner the scanning command says so.
    qvtest::ProcessFor(50);
    size_t noScanner = 0;
    // rfind from position 0 matches only at the start of the text, so this counts messages that
    // begin with it; a command posted twice would give 2.
    for (const auto& message : m_messages) noScanner += message.text.rfind("No scanner was found.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(noScanner, 1u);
}

TEST_F(TaskWindowTest, OpeningADocumentClosesTheTaskWindow) {
    ASSERT_TRUE(Start());
    qvtest::ProcessFor(50);  // the start page of start-up is answered by the hook
    CDialog::SetModalHook({});
    const std::string path = Sample("open.enf");
    // The flag is global: it must be on when the timer opens the document inside DoModal, and off
    // again before the next test.
    g_bDirectJobCall = true;
    CTaskDlg dialog;
    QTimer::singleShot(50, [&]() { m_app->OpenDocumentFile(path); });
    // A safety net: a window still open after three seconds ends the test as a failure.
    QTimer::singleShot(3000, [&]() {
        // -7 is not IDOK, so a window that nothing closed fails the comparison below instead of
        // blocking the run.
        if (GetOpenTaskWindow() == &dialog) dialog.EndDialog(-7);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    g_bDirectJobCall = false;
    EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);
}

class AboutTest : public qvtest::AppTest {
protected:
    // The sources and hooks set in a test may refer to its locals, which are gone by now; empty
    // ones replace them before the base fixture takes the application down.
    void TearDown() override {
        CAboutDlg::SetAutoCloseMilliseconds(15000);
        CAboutDlg::SetModifierSource({});
        CAboutDlg::SetRunStart({});
        CDialog::SetModalHook({});
        AppTest::TearDown();
    }
};

TEST_F(AboutTest, TheStartUpFormClosesItselfUnlessShiftIsHeld) {
    ASSERT_TRUE(Start());
    CAboutDlg::SetAutoCloseMilliseconds(100);
    {
        CAboutDlg about(true);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(about.DoModal(), IDOK);
        // The bound is 90 and not 100 because Qt's default coarse timers may fire up to 5 % early.
        EXPECT_GE(timer.elapsed(), 90);
    }
    {
        Qt::KeyboardModifiers keys = Qt::ShiftModifier;
        // The lambda reads keys by reference, so the timer below can let go of Shift while the
        // dialog is running.
        CAboutDlg::SetModifierSource([&]() { return keys; });
        CAboutDlg about(true);
        bool stillOpen = false;
        QTimer::singleShot(400, [&]() {
            // At 400 ms the closing delay of 100 ms is long over, so a form still on the screen
            // was held open by Shift.
            stillOpen = about.IsWindow() && about.GetWindow()->isVisible();
            keys = Qt::NoModifier;
            about.ClickDlgButton(IDOK);
        });
        EXPECT_EQ(about.DoModal(), IDOK);
        EXPECT_TRUE(stillOpen);
    }
}

TEST_F(AboutTest, ShiftCtrlDoubleClickTogglesTheStatistics) {
    ASSERT_TRUE(Start());
    m_app->SetInternalInt(146, 7);
    m_app->SetInternalInt(144, 3);
    m_app->SetInternalInt(145, 2);
    // The stored time is in seconds, here 3665 or 1:01:05. The 10500 ms of the run start below add
    // 10 whole seconds, the half being dropped, which makes the 1:01:15 expected further down.
    m_app->SetInternalDword(178, 3600 + 60 + 5);
    CAboutDlg::SetRunStart([]() -> int64_t { return 10500; });
    CAboutDlg::SetModifierSource([]() { return Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier); });
    CAboutDlg about(false);
    ASSERT_TRUE(about.Create(false));
    // Taken before the first toggle, so that the second one can be shown to restore exactly this
    // height.
    const int shrunk = about.GetWindow()->height();
    about.OnDoubleClick({5, 5});
    EXPECT_TRUE(about.IsShowingStatistics());
    EXPECT_GT(about.GetWindow()->height(), shrunk);
    EXPECT_EQ(about.FormatStatistics(),
              "\tApplication version:\t 10.3.3\r\n\tInstance version:\t7\r\n\tTotal running time:\t1:01:15\r\n"
              "\tRecognitions cnt:\t3\r\n\tMIDI Convs cnt:\t2\r\n\tCompilation date:\tJul  8 2010");
    about.OnDoubleClick({5, 5});
    EXPECT_FALSE(about.IsShowingStatistics());
    EXPECT_EQ(about.GetWindow()->height(), shrunk);
}

TEST_F(AboutTest, TheCreditsHaveFourPages) {
    ASSERT_TRUE(Start());
    CAboutDevelopersDlg credits;
    ASSERT_TRUE(credits.Create(false));
    // The first caption is read before any click, so three clicks make four captions.
    std::vector<std::string> captions = {credits.GetWindow()->windowTitle().toStdString()};
    std::string firstPage = credits.GetDlgItemText(CAboutDevelopersDlg::kText);
    for (int i = 0; i < 3; ++i) {
        credits.ClickDlgButton(IDOK);
        captions.push_back(credits.GetWindow()->windowTitle().toStdString());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Publisher", "Publisher", "Developers", "Music"}));
    // The button that turned the pages reads "OK" once the last page is reached.
    EXPECT_EQ(credits.GetDlgItemText(IDOK), "OK");
    EXPECT_EQ(CAboutDevelopersDlg::Unscramble(CAboutDevelopersDlg::Scramble("Quavertine 10")), "Quavertine 10");
}

// The two pictures of the About box fill their boxes with a drawing (not a blank or a text); a
// double click on the first opens the credits, one on the second does not.
TEST_F(AboutTest, ThePicturesFillTheirBoxesAndTheFirstOpensTheCredits) {
    ASSERT_TRUE(Start());
    CAboutDlg about(false);
    ASSERT_TRUE(about.Create(false));
    for (const int id : {CAboutDlg::kPicture, CAboutDlg::kPicture2}) {
        SCOPED_TRACE(id);
        const auto* box = dynamic_cast<const QLabel*>(about.GetDlgItem(id));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().isEmpty());
        const QPixmap picture = box->pixmap();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), box->size());
        // Light ink on a dark ground and the other way round: many colours, dark and light ones.
        const QImage image = picture.toImage();
        std::set<QRgb> colours;
        int dark = 0;
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                colours.insert(pixel);
                // Greys from 96 to 200 count as neither. A blank picture has one colour and adds
                // to one of the counts at most, so it fails the checks below.
                dark += qGray(pixel) < 96 ? 1 : 0;
                light += qGray(pixel) > 200 ? 1 : 0;
            }
        }
        EXPECT_GE(colours.size(), 16u);
        EXPECT_GT(dark, 20);
        EXPECT_GT(light, 20);
    }
    int credits = 0;
    CDialog::SetModalHook([&credits](CDialog& dialog, int& result) {
        // Returning false leaves other dialogs to run as usual; true means the hook has answered
        // with result.
        if (dynamic_cast<CAboutDevelopersDlg*>(&dialog) == nullptr) return false;
        ++credits;
        result = IDOK;
        return true;
    });
    // geometry() is relative to the parent, as the point of a double click is. The second picture
    // goes first, while the count is still 0.
    about.OnDoubleClick(about.GetDlgItem(CAboutDlg::kPicture2)->geometry().center());
    EXPECT_EQ(credits, 0);
    about.OnDoubleClick(about.GetDlgItem(CAboutDlg::kPicture)->geometry().center());
    EXPECT_EQ(credits, 1);
}

// Help > Quavertine Manual without the manual in the program folder says so, message 1312 with the
// folder in place of "#"; Help > Download names the same folder in its dialog.
TEST_F(AboutTest, AMissingManualIsToldWithTheProgramFolderWhereTheDownloadGoes) {
    ASSERT_TRUE(Start());
    const std::string folder = GetProgramFolderNoSlash();
    ASSERT_FALSE(folder.empty());
    ASSERT_NE(folder.back(), '/');
    m_app->GetMainFrame()->OnCmdMsg(335, nullptr);
    // Fatal, because the next lines index the first message.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].id, 1312u);
    EXPECT_EQ(m_messages[0].text.rfind("Manual not found in " + folder + " directory.", 0), 0u) << m_messages[0].text;
    std::string shown;
    CDialog::SetModalHook([&shown](CDialog& dialog, int& result) {
        // The hook answers before the dialog has run, so it builds the window itself to have a
        // text to read.
        dialog.Create(false);
        shown = dialog.GetDlgItemText(CDownloadManualDlg::kText);
        result = IDCANCEL;
        return true;
    });
    m_app->GetMainFrame()->OnCmdMsg(334, nullptr);
    // The line breaks around the folder show that it stands on a line of its own.
    EXPECT_NE(shown.find("\n" + folder + "\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
}

TEST(LinkStatic, AnAddressWithAnAtOpensAsMail) {
    EnsureQtApplication();
    const struct {
        const char* text;
        const char* target;
        const char* opened;
    } cases[] = {{"info@korvane.example", "", "mailto:info@korvane.example"},
                 {"www.korvane.example", "", "www.korvane.example"},
                 {"anything", "https://korvane.example/", "https://korvane.example/"}};
    // A target, where given, wins over the text; with an empty one the text is the address, and an
    // "@" in it puts "mailto:" in front.
    for (const auto& c : cases) {
        CLinkStatic link;
        link.setText(QString::fromLatin1(c.text));
        link.SetTarget(c.target);
        EXPECT_EQ(link.GetAddress(), c.opened);
    }
    EXPECT_EQ(ReplaceHashWithFolder("in # and #.", "/opt/q"), "in /opt/q and /opt/q.");
}

}  // namespace
