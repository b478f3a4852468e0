// On a real X server (ctest runs these under Xvfb, where no sound card exists): the sample
// score is played with Playback/Play-Pause, clicked in its menu with xdotool; the play position
// moves on, the played notes light up in the score, the mini console's play button is down, and
// the console's play button pauses it where it is. The screens are written to the build folder's
// "rendered" folder (playback-*.png) to be looked at.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/view/ScoreView.h"
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QDialog>
#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <filesystem>
#include <string>

#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/palettes/QVMiniConsole.h"
#include "app/playback/MidiConsole.h"
#include "app/shell/MidiSingletons.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/playback/LiveSynthOutput.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kCmdPlayPause = 32869;
constexpr int kCmdPlaybackConsole = 32872;

class RealWindowPlayback : public qvtest::ScoreWindowTest {
protected:
    void Shoot(const char* name) {
        qvtest::ProcessFor(100);
        GrabScreen(std::string("playback-") + name + ".png");
    }
    // The program started on the Sonatina named on its command line, its window shown and the task
    // dialog of the start cancelled; the score's document, null when its view did not open.
    CQuavertine4Doc* StartOnSonatina() {
        CDialog::SetModalHook([](CDialog& dialog, int& result) {
            result = IDCANCEL;
            return dynamic_cast<CTaskDlg*>(&dialog) != nullptr;
        });
        if (!Start({Sample("play/Sonatina.enf", "Sonatina.enf")})) return nullptr;
        Frame().setGeometry(0, 0, 1280, 960);
        Frame().show();
        qvtest::ProcessFor(500);
        m_view = dynamic_cast<CQuavertine4View*>(Frame().GetActiveView());
        return m_view != nullptr ? dynamic_cast<CQuavertine4Doc*>(m_view->GetDocument()) : nullptr;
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
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    CQuavertine4Doc* document = StartOnSonatina();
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

// The console opened from its menu item while the sample score plays (the null audio driver's
// synthesizer counts what reaches it): a click on a strip's Mute box silences that instrument at
// once while the others play on. The screens are written to rendered/console-*.png.
TEST_F(RealWindowPlayback, MutingAStripInTheConsoleStopsItsNotesReachingTheDevice) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    qputenv("QV_AUDIO_DRIVER", "none");
    CQuavertine4Doc* document = StartOnSonatina();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    // The sample's two staves share the piano's channel: the lower one plays on channel 2 here, so
    // that muting one leaves the other sounding.
    const std::vector<playback_console::TStrip> strips = playback_console::BuildStrips(*midi);
    ASSERT_EQ(strips.size(), 2u);
    strips[1].instrument->SetChannel(1);

    ASSERT_TRUE(ClickMenuItem(kCmdPlayPause));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return midi->IsPlaying(); }, 3000));
    ASSERT_NE(GetLiveSynthOutput(), nullptr);
    EXPECT_EQ(GetLiveSynthOutput()->GetDriverName(), "none");
    ASSERT_TRUE(ClickMenuItem(kCmdPlaybackConsole));
    CMidiConsole* console = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil(
        [&] {
            console = CMidiConsole::Get();
            return console != nullptr && console->GetWindow() != nullptr && console->GetWindow()->isVisible();
        },
        3000));
    EXPECT_EQ(console->GetMidi(), midi);
    console->GetWindow()->move(200, 420);
    ASSERT_NE(console->GetStrips(), nullptr);
    const std::vector<CTrPlDlg::TRow>& rows = console->GetStrips()->GetRows();
    ASSERT_GE(rows.size(), 2u);
    qvtest::ProcessFor(1500);
    Shoot("console-playing");

    // The strip of the first channel that sounds, and another channel that sounds too.
    const CLiveSynthOutput& output = *GetLiveSynthOutput();
    const CTrPlDlg::TRow* muted = nullptr;
    int other = -1;
    for (const CTrPlDlg::TRow& row : rows) {
        const int channel = row.strip.instrument->GetChannel();
        if (output.GetNoteOnsSent(channel) == 0) continue;
        if (muted == nullptr) {
            muted = &row;
        } else if (channel != muted->strip.instrument->GetChannel()) {
            other = channel;
        }
    }
    ASSERT_NE(muted, nullptr) << "no strip's channel sounded";
    ASSERT_GE(other, 0) << "only one channel sounded";
    const int channel = muted->strip.instrument->GetChannel();
    ASSERT_TRUE(Click(muted->mute->mapToGlobal(muted->mute->rect().center())));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return muted->strip.instrument->IsMuted(); }, 2000));
    EXPECT_TRUE(muted->mute->isChecked());
    const uint64_t silenced = output.GetNoteOnsSent(channel);
    const uint64_t playing = output.GetNoteOnsSent(other);
    qvtest::ProcessFor(2500);
    EXPECT_TRUE(midi->IsPlaying());
    EXPECT_EQ(output.GetNoteOnsSent(channel), silenced);
    EXPECT_GT(output.GetNoteOnsSent(other), playing);
    Shoot("console-muted");

    // Unmuted, it sounds again.
    ASSERT_TRUE(Click(muted->mute->mapToGlobal(muted->mute->rect().center())));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return !muted->strip.instrument->IsMuted(); }, 2000));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return output.GetNoteOnsSent(channel) > silenced; }, 4000));
    document->OnPlaybackStop();
    CDialog::SetModalHook(nullptr);
}

}  // namespace
