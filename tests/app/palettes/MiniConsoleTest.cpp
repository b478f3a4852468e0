/*
 * Checks the tempo slider's mapping from position to command word, and the transport buttons as
 * they act on whichever document is active. The slider check calls a static function and needs no
 * running application. The transport tests start the application, take the console from the main
 * frame and send it button commands directly. They then read the result from the active document's
 * CMidi, and for the score also from its playback session.
 */
#include "app/palettes/QVMiniConsole.h"

#include <gtest/gtest.h>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "platform/qt/CmdTarget.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "platform/qt/View.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "tests/app/AppTestSupport.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using qvtest::AppTest;

TEST(MiniConsoleTempo, TheSliderSendsItsTwoPercentages) {
    struct TCase {
        int position;
        uint32_t word;
    };
    // Fully left three times slower, fully right three times faster, the centre neither.
    const TCase cases[] = {{0, 0x9D06412Cu}, {100, 0x9D12C064u}, {50, 0x9D064064u}, {25, 0x9D0640C8u}, {-5, 0x9D06412Cu}};
    for (const TCase& c : cases) EXPECT_EQ(CQVTempoToolBoxSlider::TempoWord(c.position), c.word) << c.position;
}

// The console's buttons act on the active score: play, pause where it is, back to the beginning.
TEST_F(AppTest, TheConsoleTransportPlaysPausesAndRewindsTheActiveScore) {
    ASSERT_TRUE(Start({Sample("console/Sonatina.enf", "Sonatina.enf")}));
    qvtest::ProcessFor(100);
    CMainFrame& frame = *m_app->GetMainFrame();
    CQVMiniConsole& console = frame.GetMiniConsole();
    auto* document = frame.GetActiveScoreView() != nullptr
                         ? dynamic_cast<CQuavertine4Doc*>(frame.GetActiveScoreView()->GetDocument())
                         : nullptr;
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);

    console.OnCommand(CQVMiniConsole::kPlayPause);
    EXPECT_TRUE(midi->IsPlaying());
    EXPECT_TRUE(console.IsButtonChecked(CQVMiniConsole::kPlayPause));
    // Playback needs running time to move on; without it the position check below could still see
    // 0.
    qvtest::ProcessFor(700);
    CMidiPlaybackSession* session = GetMidiPlayback(false)->GetSession(midi, false);
    ASSERT_NE(session, nullptr);
    EXPECT_GT(session->GetPosition(), 0);

    // The same command toggles: the first press started playback, this one pauses it.
    console.OnCommand(CQVMiniConsole::kPlayPause);
    EXPECT_FALSE(midi->IsPlaying());
    EXPECT_FALSE(console.IsButtonChecked(CQVMiniConsole::kPlayPause));
    // Idle tells a paused session from a rewound one here: it is true after the pause, with the
    // position kept, and false once the score is back at 0.
    EXPECT_TRUE(midi->IsSessionIdle());
    EXPECT_GT(session->GetPosition(), 0);

    console.OnCommand(CQVMiniConsole::kToBeginning);
    EXPECT_FALSE(midi->IsSessionIdle());
    EXPECT_EQ(session->GetPosition(), 0);
}

// A MIDI document's window active: the transport is there for it and plays it.
TEST_F(AppTest, TheConsoleTransportFollowsAnActiveMidiDocument) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.ExecuteCommand(qvapp::kCmdNewMidi);
    qvtest::ProcessFor(100);
    CQVMiniConsole& console = frame.GetMiniConsole();
    CView* active = frame.GetActiveView();
    ASSERT_NE(active, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(active->GetDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->HasScore());
    CMidi* midi = document->GetMidi();
    CMidiPart* part = midi->GetPart(0);
    // Gives the new document a note to play before the transport is tried.
    qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 0, 480, 60, nullptr, midi->NewObjectId());
    // Nothing is playing yet, so Stop is expected to be enabled even before playback starts.
    for (const int id : {CQVMiniConsole::kToBeginning, CQVMiniConsole::kStop, CQVMiniConsole::kPlayPause}) {
        CCmdUI ui(id);
        console.UpdateCommand(ui);
        EXPECT_TRUE(ui.IsEnabled()) << id;
    }
    console.OnCommand(CQVMiniConsole::kPlayPause);
    EXPECT_TRUE(document->GetMidi()->IsPlaying());
    console.OnCommand(CQVMiniConsole::kStop);
    EXPECT_FALSE(document->GetMidi()->IsPlaying());
}

}  // namespace
