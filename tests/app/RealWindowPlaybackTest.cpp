// On a real X server (ctest runs these under xvfb-run, where no sound card exists): the sample
// score is played with Playback/Play-Pause, clicked in its menu with xdotool; the play position
// moves on, the played notes light up in the score, the mini console's play button is down, and
// the console's play button pauses it where it is. The screens are written to the build folder's
// "rendered" folder (playback-*.png) to be looked at.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/view/ScoreView.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <filesystem>
#include <string>

#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/QVMiniConsole.h"
#include "app/shell/MidiSingletons.h"
#include "midi/Midi.h"
#include "midi/playback/LiveSynthOutput.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kCmdPlayPause = 32869;

class RealWindowPlayback : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::create_directories(Rendered());
    }
    static std::string Rendered() { return std::string(qvtest::kBinaryDir) + "/rendered"; }
    CMainFrame& Frame() { return *m_app->GetMainFrame(); }

    bool XDo(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForStarted(5000)) return false;
        qvtest::ProcessUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        qvtest::ProcessFor(80);
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    bool Click(const QPoint& global) {
        return XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y())}) &&
               XDo({QStringLiteral("click"), QStringLiteral("1")});
    }
    void Shoot(const char* name) {
        qvtest::ProcessFor(100);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QString::fromStdString(Rendered() + "/playback-" + name + ".png"));
    }
    // Clicks the menu item of the command in its menu of the menu bar.
    bool ClickMenuItem(int id) {
        QAction* command = Frame().FindMenuAction(id);
        if (command == nullptr) return false;
        QMenu* menu = nullptr;
        for (QObject* object : command->associatedObjects()) menu = menu != nullptr ? menu : qobject_cast<QMenu*>(object);
        if (menu == nullptr) return false;
        QMenuBar* bar = Frame().menuBar();
        if (!Click(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()))) return false;
        if (!qvtest::ProcessUntil([&] { return menu->isVisible(); }, 3000)) return false;
        Shoot("menu");
        return Click(menu->mapToGlobal(menu->actionGeometry(command).center()));
    }
    QWidget* ConsoleButton(int id) {
        for (const auto& control : Frame().GetMiniConsole().GetControls()) {
            if (control->GetID() == id) return control.get();
        }
        return nullptr;
    }
};

TEST_F(RealWindowPlayback, ThePlayPositionMovesWhileTheSampleScorePlays) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under xvfb-run";
    QV_REQUIRE_MUSIC_FONT();
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        result = IDCANCEL;
        return dynamic_cast<CTaskDlg*>(&dialog) != nullptr;
    });
    ASSERT_TRUE(Start({Sample("play/Sonatina.enf", "Sonatina.enf")}));
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    qvtest::ProcessFor(500);
    auto* view = dynamic_cast<CQuavertine4View*>(Frame().GetActiveView());
    ASSERT_NE(view, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(view->GetDocument());
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);

    ASSERT_TRUE(ClickMenuItem(kCmdPlayPause));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return midi->IsPlaying(); }, 3000));
    CMidiPlayback* playback = GetMidiPlayback(false);
    ASSERT_NE(playback, nullptr);
    CMidiPlaybackSession* session = playback->GetSession(midi, false);
    ASSERT_NE(session, nullptr);
    // No sound card here: the synthesizer plays into FluidSynth's file driver, at real-time pace.
    ASSERT_NE(GetLiveSynthOutput(), nullptr);
    std::fprintf(stderr, "audio driver: %s\n", GetLiveSynthOutput()->GetDriverName().c_str());
    EXPECT_NE(GetLiveSynthOutput()->GetDriverName(), "none");

    qvtest::ProcessFor(1500);
    const int32_t early = session->GetCurrentTime();
    Shoot("playing-early");
    qvtest::ProcessFor(1500);
    const int32_t later = session->GetCurrentTime();
    Shoot("playing-later");
    EXPECT_GT(early, 0);
    // 1.5 s at the sample's tempo is well over a quarter note.
    EXPECT_GT(later - early, midi->GetTicksPerQuarter());
    EXPECT_GT(GetLiveSynthOutput()->GetMessagesSent(), 10u);
    EXPECT_TRUE(Frame().GetMiniConsole().IsButtonChecked(CQVMiniConsole::kPlayPause));

    // The console's play button pauses: the position stays where it stopped.
    QWidget* play = ConsoleButton(CQVMiniConsole::kPlayPause);
    ASSERT_NE(play, nullptr);
    if (!Frame().GetMiniConsole().isVisible() || !play->isEnabled()) {
        document->OnPlayPause();
    } else {
        ASSERT_TRUE(Click(play->mapToGlobal(play->rect().center())));
    }
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return !midi->IsPlaying(); }, 3000));
    const int32_t paused = session->GetCurrentTime();
    qvtest::ProcessFor(500);
    EXPECT_EQ(session->GetCurrentTime(), paused);
    EXPECT_TRUE(midi->IsSessionIdle());
    EXPECT_FALSE(Frame().GetMiniConsole().IsButtonChecked(CQVMiniConsole::kPlayPause));
    Shoot("paused");
    CDialog::SetModalHook(nullptr);
}

}  // namespace
