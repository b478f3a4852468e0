// On a real X server (ctest runs this under Xvfb): a new user starts the program, closes the
// task window, asks for a new score with Ctrl+N and fills the New score dialog with xdotool as a
// user types: title "Evening Song", composer "Night Piece", the system type "Vocal, Piano". The page
// the score view then shows, grabbed from the server, matches its reference: the title and the
// composer, three lines of four measures of a voice over a braced piano, and the labels "S." and
// "Gr. Pno." left of the staves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Gives the window the keyboard and types the keys (xdotool key names) into it.
void KeysTo(const std::string& window, const QStringList& keys) {
    qvtest::Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(window)});
    qvtest::Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

void TypeText(const std::string& text) {
    qvtest::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(text)});
}

void Settle(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The program with a home of its own, as a new user first starts it.
class RealWindowNewScore : public qvtest::RealWindowTest {
protected:
    RealWindowNewScore() : TRealWindowTest("new-score") {}
};

TEST_F(RealWindowNewScore, ANewVocalPianoScoreFromTheDialogShowsItsTitleComposerLinesBraceAndLabels) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(StartProgram());
    // A first start shows the task window over the main window; Escape closes it.
    const std::string task = qvtest::WaitForShownWindow("Quavertine Task Window");
    ASSERT_FALSE(task.empty());
    Settle(500);
    KeysTo(task, {QStringLiteral("Escape")});
    const std::string main = qvtest::WaitForShownWindow("Quavertine");
    ASSERT_FALSE(main.empty());
    Settle(300);
    KeysTo(main, {QStringLiteral("ctrl+n")});

    // The dialog opens on its title; the composer's edit is two tabs on (past its check box), the
    // system types two further; Vocal, Piano is the third type.
    const std::string dialog = qvtest::WaitForShownWindow("New score");
    ASSERT_FALSE(dialog.empty());
    Settle(300);
    KeysTo(dialog, {QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    TypeText("Evening Song");
    KeysTo(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab")});
    TypeText("Night Piece");
    KeysTo(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down")});
    Settle(300);
    KeysTo(dialog, {QStringLiteral("Return")});

    // The new document's window, its view painted; the pointer rests on the status bar, away from
    // the page.
    ASSERT_FALSE(qvtest::WaitForShownWindow("Quavertine - \\[ENF1\\]").empty());
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("1020")});
    Settle(2500);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    const QRect page = qvtest::FindPage(screen);
    ASSERT_FALSE(page.isNull());
    screen.save(QString::fromStdString((m_rendered / "new-vocal-piano-screen.png").string()), "PNG");
    EXPECT_TRUE(qvtest::MatchesReference(screen.copy(page),
                                         std::string(qvtest::kSourceDir) + "/tests/app/references/new-vocal-piano-page.png",
                                         m_rendered.string()));
}

}  // namespace
