#include <gtest/gtest.h>

#include <QMdiArea>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiNewTrackDialog.h"
#include "app/midiviews/MidiScrView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "edit/UndoHistory.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PlaybackEngine.h"
#include "midi/views/MidiView.h"
#include "midi/views/MidiViewBase.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/View.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// Lead-in measures of recording (program setting).
constexpr int32_t kLeadInSetting = 1441;

// The notes of a track as "tick+duration:pitch", in order.
std::vector<std::string> NotesOf(const CMidiTrack* track) {
    std::vector<std::string> notes;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
            if (note != nullptr) {
                notes.push_back(std::to_string(note->GetAbsoluteTime()) + "+" + std::to_string(note->GetDuration()) + ":" +
                                std::to_string(note->GetPitch()));
            }
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// A new MIDI document with a MIDI input open and its engine's output caught.
class RecordingCommandsTest : public AppTest {
protected:
    struct TSilent final : IEngineOutput {
        void Send(uint32_t) override {}
    };
    // The engine's clock, moved by the test: no stall of a loaded machine moves its time line.
    struct TClock final : IPlaybackClock {
        int64_t now = 1'000'000;
        int64_t NowMicros() const override { return now; }
    };

    CQuavertine4Doc* NewMidi(int command) { return StartWith({}, command); }

    // The sample score's document, its playback set up as for a new MIDI document.
    CQuavertine4Doc* OpenScore() { return StartWith({Sample("rec/Sonatina.enf", "Sonatina.enf")}, 0); }

    CQuavertine4Doc* StartWith(std::vector<std::string> words, int command) {
        if (!Start(std::move(words))) return nullptr;
        g_pApp->SetInternalInt(kLeadInSetting, 0);
        CMidiPlayback* playback = GetMidiPlayback(true);
        playback->SetOpenInputs(0b10);
        m_live = playback->GetEngine().GetOutput();
        playback->GetEngine().SetOutput(&m_silent);
        playback->GetEngine().SetClock(&m_clock);
        if (command != 0) m_app->GetMainWnd()->ExecuteCommand(command);
        for (CDocument* open : m_app->GetOpenDocuments()) {
            if (auto* document = dynamic_cast<CQuavertine4Doc*>(open)) return document;
        }
        return nullptr;
    }

    void TearDown() override {
        if (CMidiPlayback* playback = GetMidiPlayback(false)) {
            playback->GetEngine().SetOutput(m_live);
            playback->GetEngine().SetClock(nullptr);
        }
        AppTest::TearDown();
    }

    // The engine's clock moves on by the milliseconds, polled every 5. No window events run meanwhile:
    // the program's poller would take the moved clock for a stall of its own and hold the time line
    // back.
    void Pass(int ms) {
        for (int t = 0; t < ms; t += 5) {
            m_clock.now += 5000;
            GetMidiPlayback(false)->Poll();
        }
    }

    // A key held for the milliseconds on input device 0, then a rest of as long.
    void Play(int pitch, int ms) {
        CPlaybackEngine& engine = GetMidiPlayback(false)->GetEngine();
        engine.ReceiveInput(0x90u | uint32_t(pitch) << 8 | 100u << 16, 0);
        Pass(ms);
        engine.ReceiveInput(0x80u | uint32_t(pitch) << 8, 0);
        Pass(ms);
    }

    TSilent m_silent;
    TClock m_clock;
    IEngineOutput* m_live = nullptr;
};

// Record New Track arms the piano roll of a new track "new track"; Play/Pause records the keys
// into it; Play/Pause, Stop or Rewind ends the take, which one Undo takes back, and disarms.
TEST_F(RecordingCommandsTest, RecordNewTrackRecordsIntoTheNewTrackAsOneUndoStep) {
    CQuavertine4Doc* document = NewMidi(qvapp::kCmdNewMidi);
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->IsRecordArmed());
    CMidi* midi = document->GetMidi();
    CMidiPart* part = midi->GetPart(0);
    for (void (CQuavertine4Doc::*finish)() : {&CQuavertine4Doc::OnPlayPause, &CQuavertine4Doc::OnPlaybackStop, &CQuavertine4Doc::OnRewind}) {
        const int tracks = part->GetTrackCount();
        document->OnRecordNewTrack();
        ASSERT_EQ(part->GetTrackCount(), tracks + 1);
        CMidiTrack* track = part->GetTrack(tracks);
        EXPECT_EQ(track->GetName(), "new track");
        ASSERT_TRUE(document->IsRecordArmed());
        EXPECT_TRUE(document->IsNewTrackMode());
        EXPECT_EQ(document->GetRecordTarget()->GetTrack(), track);
        const int32_t undoable = document->GetHistory().CountUndoable();

        document->OnPlayPause();
        ASSERT_TRUE(midi->IsRecording());
        Pass(250);
        // A quarter (120 ticks) each, at 120 quarters a minute.
        Play(60, 500);
        Play(64, 500);
        (document->*finish)();
        EXPECT_FALSE(midi->IsRecording());
        EXPECT_FALSE(document->IsRecordArmed());
        EXPECT_EQ(NotesOf(track), (std::vector<std::string>{"300+120:64", "60+120:60"}));
        EXPECT_EQ(document->GetHistory().CountUndoable(), undoable + 1);
        ASSERT_TRUE(document->GetHistory().Undo());
        EXPECT_TRUE(NotesOf(track).empty());
    }
}

// Armed, Record and Record New Track disarm; a target whose window closed is no target.
TEST_F(RecordingCommandsTest, TheRecordCommandsDisarmAndAClosedTargetDisarms) {
    CQuavertine4Doc* document = NewMidi(qvapp::kCmdNewMidi);
    ASSERT_NE(document, nullptr);
    for (void (CQuavertine4Doc::*disarm)() : {&CQuavertine4Doc::OnRecord, &CQuavertine4Doc::OnRecordNewTrack}) {
        document->OnRecordNewTrack();
        ASSERT_TRUE(document->IsRecordArmed());
        (document->*disarm)();
        EXPECT_FALSE(document->IsRecordArmed());
        EXPECT_FALSE(document->IsNewTrackMode());
    }
    document->OnRecordNewTrack();
    ASSERT_TRUE(document->IsRecordArmed());
    CView* window = nullptr;
    for (CView* view : document->GetViews()) {
        const auto* midiWindow = dynamic_cast<const CMidiScrView*>(view);
        if (midiWindow != nullptr && dynamic_cast<CMidiPerTrackView*>(midiWindow->GetLogic()) == document->GetRecordTarget()) window = view;
    }
    ASSERT_NE(window, nullptr);
    window->GetParentFrame()->close();
    qvtest::ProcessFor(50);
    EXPECT_FALSE(document->IsRecordArmed());
    // A piano roll opened later (wherever it lands in memory) is no target.
    OpenMidiView(*document, qvmidiwindow::kPianoRoll, nullptr, nullptr);
    EXPECT_FALSE(document->IsRecordArmed());
    // Play/Pause then plays.
    document->OnPlayPause();
    EXPECT_FALSE(document->GetMidi()->IsRecording());
    document->OnPlaybackStop();
}

// File > MIDI input: the new document's piano roll is armed.
TEST_F(RecordingCommandsTest, AMidiInputDocumentIsArmed) {
    CQuavertine4Doc* document = NewMidi(qvapp::kCmdMidiInput);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->IsRecordArmed());
    EXPECT_EQ(document->GetRecordTarget()->GetTrack(), document->GetMidi()->GetPart(0)->GetTrack(1));
    EXPECT_FALSE(document->IsDrumKitMode());
}

// Record with two hands: the right hand's piano roll above the left hand's; keys below the split
// pitch go into the left-hand track, the others into the right-hand track. A cancelled track
// choice arms nothing.
TEST_F(RecordingCommandsTest, RecordWithTwoHandsSplitsTheKeysBetweenTwoTracks) {
    CQuavertine4Doc* document = NewMidi(qvapp::kCmdNewMidi);
    ASSERT_NE(document, nullptr);
    CMidiPart* part = document->GetMidi()->GetPart(0);
    CMidiTrack* left = part->GetTrack(1);
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        result = IDCANCEL;
        return dynamic_cast<CMidiNewTrackDialog*>(&dialog) != nullptr;
    });
    document->OnRecord();
    EXPECT_FALSE(document->IsRecordArmed());

    CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        auto* choice = dynamic_cast<CMidiNewTrackDialog*>(&dialog);
        if (choice == nullptr || !choice->Create(false)) return false;
        choice->CheckDlgButton(CMidiNewTrackDialog::kTwoHands, true);
        choice->SetDlgItemText(CMidiNewTrackDialog::kNewTrackName, "right hand");
        choice->ClickDlgButton(CMidiNewTrackDialog::kAddTrack);
        EXPECT_EQ(choice->GetLeftTrack()->GetName(), "right hand");
        for (int row = 0; row < choice->GetListedCount(); ++row) {
            if (choice->GetListedTrack(row) == left) choice->SelectTrack(row);
            if (choice->GetListedTrack(row)->GetName() == "right hand") choice->SelectRightTrack(row);
        }
        choice->SelectSplitPitch(60);
        choice->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    document->OnRecord();
    CDialog::SetModalHook(nullptr);
    ASSERT_TRUE(document->IsRecordArmed());
    ASSERT_NE(document->GetSecondRecordTarget(), nullptr);
    EXPECT_EQ(document->GetRecordTarget()->GetTrack(), left);
    CMidiTrack* right = document->GetSecondRecordTarget()->GetTrack();
    EXPECT_EQ(right->GetName(), "right hand");
    EXPECT_EQ(document->GetSplitPitch(), 60);
    // Stacked: the right hand on top.
    CView* leftView = nullptr;
    CView* rightView = nullptr;
    for (CView* view : document->GetViews()) {
        const auto* window = dynamic_cast<const CMidiScrView*>(view);
        CMidiPerTrackView* shown = window != nullptr ? dynamic_cast<CMidiPerTrackView*>(window->GetLogic()) : nullptr;
        if (shown == document->GetRecordTarget()) leftView = view;
        if (shown == document->GetSecondRecordTarget()) rightView = view;
    }
    ASSERT_NE(leftView, nullptr);
    ASSERT_NE(rightView, nullptr);
    EXPECT_EQ(rightView->GetParentFrame()->geometry().top(), 0);
    EXPECT_EQ(leftView->GetParentFrame()->geometry().top(), rightView->GetParentFrame()->geometry().height());

    document->OnPlayPause();
    ASSERT_TRUE(document->GetMidi()->IsRecording());
    // The recorded windows came to the top, the right hand's last.
    EXPECT_EQ(m_app->GetMainWnd()->GetMdiArea()->activeSubWindow(), rightView->GetParentFrame());
    Pass(250);
    Play(59, 500);
    Play(60, 500);
    document->OnPlayPause();
    EXPECT_EQ(NotesOf(left), (std::vector<std::string>{"60+120:59"}));
    EXPECT_EQ(NotesOf(right), (std::vector<std::string>{"300+120:60"}));
}

// Undo and Redo of the score window wait while a take is recorded: the take's step is open, and
// a step taken back under it would go into the take. The take then ends as one step of its own.
TEST_F(RecordingCommandsTest, TheScoreWindowsUndoWaitsForTheTake) {
    CQuavertine4Doc* document = OpenScore();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->HasScore());
    CQuavertine4View* scoreView = nullptr;
    for (CView* view : document->GetViews()) scoreView = scoreView != nullptr ? scoreView : dynamic_cast<CQuavertine4View*>(view);
    ASSERT_NE(scoreView, nullptr);
    CMidiPart* part = document->GetMidi()->GetPart(0);
    const int tracks = part->GetTrackCount();
    document->OnRecordNewTrack();
    ASSERT_TRUE(document->IsRecordArmed());
    CMidiTrack* track = part->GetTrack(tracks);
    const int32_t undoable = document->GetHistory().CountUndoable();
    ASSERT_GT(undoable, 0);
    EXPECT_TRUE(scoreView->CanUndoOrRedo(true));

    document->OnPlayPause();
    ASSERT_TRUE(document->GetMidi()->IsRecording());
    Pass(250);
    Play(60, 500);
    EXPECT_FALSE(scoreView->CanUndoOrRedo(true));
    // Ctrl+Z in the score window, and the undo list's three steps.
    m_app->GetMainWnd()->GetMdiArea()->setActiveSubWindow(scoreView->GetParentFrame());
    m_app->GetMainWnd()->ExecuteCommand(CQuavertine4View::kCmdUndo);
    scoreView->UndoOrRedo(true, 3);
    EXPECT_TRUE(document->GetMidi()->IsRecording());
    EXPECT_EQ(document->GetHistory().CountUndoable(), undoable);
    EXPECT_EQ(part->GetTrackCount(), tracks + 1);
    Play(64, 500);
    document->OnPlaybackStop();
    EXPECT_EQ(NotesOf(track), (std::vector<std::string>{"300+120:64", "60+120:60"}));
    EXPECT_EQ(document->GetHistory().CountUndoable(), undoable + 1);
    // After the take the score window's Undo takes it back whole.
    ASSERT_TRUE(scoreView->CanUndoOrRedo(true));
    scoreView->UndoOrRedo(true, 1);
    EXPECT_TRUE(NotesOf(track).empty());
}

// The heads of a staff's measures as "measure:key", in order.
std::vector<std::string> HeadsOf(CStaff* staff) {
    std::vector<std::string> heads;
    for (int32_t m = 0; staff != nullptr && m < int32_t(staff->GetMeasures().size()); ++m) {
        CMeasure* measure = staff->GetMeasures()[size_t(m)];
        if (measure == nullptr) continue;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event == nullptr) continue;
            for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
                for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                    heads.push_back(std::to_string(m) + ":" + std::to_string(head->GetMidiKey(false)));
                }
            }
        }
    }
    return heads;
}

// A take into a score: Record New Track makes a staff with a measure in every column; the keys
// played go into its measures, snapped to the quarter grid, with the take as one undo step (a take
// its staff refuses goes into a new staff: MidiTakeIntoScore's tests).
TEST_F(RecordingCommandsTest, ATakeIntoAScoreIsWrittenIntoTheStaffsMeasuresAsOneStep) {
    CQuavertine4Doc* document = OpenScore();
    ASSERT_NE(document, nullptr);
    CMidiPart* part = document->GetMidi()->GetPart(0);
    const int tracks = part->GetTrackCount();
    document->OnRecordNewTrack();
    ASSERT_TRUE(document->IsRecordArmed());
    CMidiTrack* track = part->GetTrack(tracks);
    CStaff* staff = track->GetStaff();
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetMeasures().size(), size_t(staff->GetSystemManager()->GetSystemCount()));
    const int32_t undoable = document->GetHistory().CountUndoable();
    // The MIDI views snap to nothing: the take snaps to quarters.
    document->GetMidi()->SetSnapCommand(22401);

    document->OnPlayPause();
    ASSERT_TRUE(document->GetMidi()->IsRecording());
    // Played at ticks 60 and 300, a quarter each: on the quarter grid 0 and 240.
    Pass(250);
    Play(60, 500);
    Play(64, 500);
    document->OnPlaybackStop();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(HeadsOf(staff), (std::vector<std::string>{"0:60", "0:64"}));
    EXPECT_EQ(NotesOf(track), (std::vector<std::string>{"0+120:60", "240+120:64"}));
    EXPECT_EQ(document->GetHistory().CountUndoable(), undoable + 1);
    ASSERT_TRUE(document->GetHistory().Undo());
    EXPECT_TRUE(HeadsOf(staff).empty());
    EXPECT_TRUE(NotesOf(track).empty());
    ASSERT_TRUE(document->GetHistory().Redo());
    EXPECT_EQ(HeadsOf(staff), (std::vector<std::string>{"0:60", "0:64"}));
}

}  // namespace
