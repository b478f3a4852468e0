#include "midi/playback/MidiRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The notes of a track as "tick+duration:pitch", by absolute tick.
Strings NotesOf(const CMidiTrack* track) {
    Strings notes;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
            if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
            // A note at a column's first tick stands in that column, not at the end of the one before.
            EXPECT_LT(note->GetTime(), measure->GetSystem()->GetLength());
            notes.push_back(std::to_string(note->GetAbsoluteTime()) + "+" +
                            std::to_string(const_cast<CMidiNote*>(note)->GetTiedDuration(0)) + ":" +
                            std::to_string(note->GetPitch()));
        }
    }
    return notes;
}

// A document recording from input device 0 into the one track of a plain part, with the lead-in
// measures given; the input arrives as (milliseconds after the start, message).
struct TRecording {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiTrack* track = part->GetTrack(1);

    explicit TRecording(int leadIn) {
        doc.settings.AddInt(playback_settings::kLeadInMeasures, false, leadIn);
        doc.playback.SetOpenInputs(0b10);
        CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true, true);
        session->GetRecorder()->SetSingleTarget(track);
    }

    void Record(const std::vector<std::pair<int, uint32_t>>& input, int totalMs) {
        doc.root.StartRecordingWith(0);
        ASSERT_TRUE(doc.playback.IsRecording());
        const int64_t start = doc.clock.now;
        size_t next = 0;
        for (int ms = 0; ms <= totalMs; ++ms) {
            doc.clock.now = start + int64_t{ms} * 1000;
            for (; next < input.size() && input[next].first == ms; ++next) doc.playback.GetEngine().ReceiveInput(input[next].second, 0);
            doc.playback.Poll();
        }
        doc.root.Stop();
    }
};

TEST(MidiRecorder, TheNotesPlayedGoIntoTheTrackAsOneUndoStep) {
    TRecording recording(0);
    // 120 ticks a half second: C at 120 for 120 ticks, E held over the barline from 360 to 600,
    // a note-off without its note-on, and G on the second column's first tick.
    recording.Record({{500, 0x503C90}, {1000, 0x003C80}, {1500, 0x604090}, {2500, 0x004090}, {2600, 0x004380},
                      {4000, 0x504390}, {4250, 0x004380}},
                     4500);
    EXPECT_FALSE(recording.doc.playback.IsRecording());
    EXPECT_EQ(NotesOf(recording.track), (Strings{"120+120:60", "360+240:64", "960+60:67"}));
    EXPECT_EQ(recording.doc.history.CountUndoable(), 1);
    ASSERT_TRUE(recording.doc.history.Undo());
    EXPECT_EQ(NotesOf(recording.track), Strings{});
}

// At the end of a take the instruments no event plays on go in its undo step; one an instrument
// name names stays.
TEST(MidiRecorder, ATakeDeletesTheInstrumentsLeftWithoutEvents) {
    TRecording recording(0);
    CMidiInstrument* spare = recording.doc.list.CreateInstrument();
    spare->SetChannel(4);
    const int32_t spareId = spare->GetId();
    CMidiInstrument* named = recording.doc.list.CreateInstrument();
    named->SetChannel(5);
    qvtest::AddMeta<CMidiInstrumentNameText>(recording.track->GetMeasure(0), 0)->SetInstrument(named);
    recording.Record({{500, 0x503C90}, {1000, 0x003C80}}, 1500);
    EXPECT_EQ(recording.doc.list.FindById(spareId), nullptr);
    ASSERT_TRUE(recording.doc.list.Contains(named));
    EXPECT_EQ(named->GetEventCount(), 0);
    EXPECT_EQ(NotesOf(recording.track), (Strings{"120+120:60"}));
    EXPECT_EQ(recording.doc.history.CountUndoable(), 1);
    ASSERT_TRUE(recording.doc.history.Undo());
    EXPECT_EQ(NotesOf(recording.track), Strings{});
    ASSERT_NE(recording.doc.list.FindById(spareId), nullptr);
    EXPECT_EQ(recording.doc.list.FindById(spareId)->GetChannel(), 4);
}

TEST(MidiRecorder, InputDuringTheLeadInIsNotRecorded) {
    // Two lead-in measures of 4/4: engine time 0 is play time -960 (four seconds before the start).
    TRecording recording(2);
    recording.Record({{1000, 0x503C90}, {1500, 0x003C80}, {4500, 0x504090}, {5000, 0x004080}}, 5500);
    EXPECT_EQ(NotesOf(recording.track), (Strings{"120+120:64"}));
}

TEST(MidiRecorder, TwoNoteOnsOfOneKeyEndLastInFirstOut) {
    TRecording recording(0);
    recording.Record({{0, 0x503C90}, {500, 0x603C90}, {1000, 0x003C80}, {1500, 0x003C90}}, 2000);
    // The first note-off ends the later note; the second the earlier one.
    EXPECT_EQ(NotesOf(recording.track), (Strings{"0+360:60", "120+120:60"}));
}

// The controllers of a track as "tick:controller=value".
Strings ControllersOf(const CMidiTrack* track) {
    Strings controllers;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i));
            if (control == nullptr) continue;
            controllers.push_back(std::to_string(control->GetAbsoluteTime()) + ":" + std::to_string(control->GetController()) +
                                  "=" + std::to_string(control->GetValue()));
        }
    }
    return controllers;
}

TEST(MidiRecorder, ControllersJoinTheirLeastSignificantPartnerAtTheSameTick) {
    TRecording recording(0);
    // 7 then 39 at one tick: one 14-bit volume; 39 alone later keeps its 7 bits; the pedal (64)
    // keeps its 7-bit value, which is what it plays.
    recording.Record({{500, 0x2007B0}, {500, 0x0527B0}, {1000, 0x0927B0}, {1500, 0x7F40B0}}, 2000);
    EXPECT_EQ(ControllersOf(recording.track), (Strings{"120:7=4101", "240:39=9", "360:64=127"}));
    ASSERT_TRUE(recording.doc.history.Undo());
    EXPECT_EQ(ControllersOf(recording.track), Strings{});
}

// The channel events of a track other than notes and controllers, as "tick:kind value".
Strings ChannelEventsOf(const CMidiTrack* track) {
    Strings events;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const CMidiTrackEvent* event = measure->GetEvent(i);
            const std::string at = std::to_string(event->GetAbsoluteTime()) + ":";
            if (const auto* key = dynamic_cast<const CMidiKeyPressure*>(event)) {
                events.push_back(at + "key " + std::to_string(key->GetPitch()) + "=" + std::to_string(key->GetPressure()));
            } else if (const auto* pressure = dynamic_cast<const CMidiChannelPressure*>(event)) {
                events.push_back(at + "pressure " + std::to_string(pressure->GetPressure()));
            } else if (const auto* bend = dynamic_cast<const CMidiPitchBend*>(event)) {
                events.push_back(at + "bend " + std::to_string(bend->GetValue()));
            } else if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
                events.push_back(at + "program " + std::to_string(program->GetProgram()));
            }
        }
    }
    return events;
}

TEST(MidiRecorder, PressuresPitchBendsAndProgramChangesAreRecordedAndUndoneWithTheTake) {
    TRecording recording(0);
    // Key pressure 50 on key 60, channel pressure 70, a bend of 0x2000 + 5 (LSB first), program 12.
    recording.Record({{500, 0x323CA0}, {1000, 0x0046D0}, {1500, 0x4005E0}, {2000, 0x000CC0}}, 2500);
    EXPECT_EQ(ChannelEventsOf(recording.track),
              (Strings{"120:key 60=50", "240:pressure 70", "360:bend 8197", "480:program 12"}));
    ASSERT_TRUE(recording.doc.history.Undo());
    EXPECT_EQ(ChannelEventsOf(recording.track), Strings{});
}

TEST(MidiRecorder, RecordingWithoutAnInputDeviceDoesNotStart) {
    TRecording recording(0);
    recording.doc.playback.SetOpenInputs(0b01);
    recording.doc.root.StartRecordingWith(0);
    EXPECT_FALSE(recording.doc.playback.IsRecording());
    EXPECT_FALSE(recording.doc.playback.IsPlaying());
}

// Two synthesizers after the MIDI Mapper, the second one open, whose bank makes the given
// channels percussion channels.
CMidiPortManager SecondSynthOpen(uint16_t drumChannels) {
    CMidiPortManager ports(TMidiDeviceNames{{"Synth A", "Synth B"}, {}}, "Synth B\n", "");
    std::vector<CMidiOutDevice> edited = ports.GetOutputDevices();
    for (CMidiOutDevice& device : edited) device.banks[0].drumChannels = drumChannels;
    ports.ApplyBanks(edited);
    return ports;
}

// The record target: a drum-kit take sounds on the first open output's first percussion channel,
// other takes leave the input as it comes (port 127, channel 15).
TEST(MidiRecorder, TheRecordTargetIsTheFirstOpenOutputsPercussionChannelForTheDrumKit) {
    CMidiPortManager drumsOn12 = SecondSynthOpen(1u << 12);
    CMidiPortManager noDrums = SecondSynthOpen(0);
    const struct {
        int kind;
        CMidiPortManager* ports;
        int port, channel;
    } cases[] = {{1, &drumsOn12, 2, 12}, {1, &noDrums, 2, 9}, {0, &drumsOn12, 127, 15}, {2, &drumsOn12, 127, 15},
                 {1, nullptr, 127, 15}};
    for (const auto& c : cases) {
        TRecording recording(0);
        recording.doc.playback.SetPortManager(c.ports);
        recording.doc.root.StartRecordingWith(c.kind);
        ASSERT_TRUE(recording.doc.playback.IsRecording()) << c.kind;
        const CMidiRecorder* recorder = recording.doc.playback.GetSession(&recording.doc.root, false, false)->GetRecorder();
        EXPECT_EQ(recorder->GetTargetPort(c.ports), c.port) << c.kind;
        EXPECT_EQ(recorder->GetTargetChannel(c.ports), c.channel) << c.kind;
        // The engine took the target from word 151.
        EXPECT_EQ(recording.doc.playback.GetEngine().GetRecordTargetPort(), c.port) << c.kind;
        EXPECT_EQ(recording.doc.playback.GetEngine().GetRecordTargetChannel(), c.channel) << c.kind;
        recording.doc.root.Stop();
        EXPECT_EQ(recording.doc.playback.GetEngine().GetRecordTargetPort(), CPlaybackEngine::kNoRecordTarget);
    }
}

// While a drum-kit take records, a key of the computer keyboard (word 158) and an echoed input key
// sound on the target's port and channel; the take still receives the key on channel 10.
TEST(MidiRecorder, ADrumKitTakeSoundsItsKeysOnTheTarget) {
    CMidiPortManager ports = SecondSynthOpen(1u << 12);
    TRecording recording(0);
    recording.doc.playback.SetPortManager(&ports);
    CPlaybackEngine& engine = recording.doc.playback.GetEngine();
    engine.StartEcho(0b10, 0b100);
    recording.doc.root.StartRecordingWith(1);
    ASSERT_TRUE(recording.doc.playback.IsRecording());
    recording.doc.output.sent.clear();
    engine.MidiMessage(engine_word::PackEngineWord24(engine_word::kDrumKitNote, 0x553C99), 0b100);
    engine.ReceiveInput(0x402690, 0);
    std::vector<uint32_t> sent;
    for (const qvtest::TSentMessage& m : recording.doc.output.sent) sent.push_back(m.message);
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x02553C9Cu, 0x0240269Cu}));
    recording.doc.root.Stop();
    recording.doc.output.sent.clear();
    // Without a take the keyboard's key goes to the port of its mask, on channel 10.
    engine.MidiMessage(engine_word::PackEngineWord24(engine_word::kDrumKitNote, 0x553C99), 0b100);
    ASSERT_FALSE(recording.doc.output.sent.empty());
    EXPECT_EQ(recording.doc.output.sent.front().message, 0x02553C99u);
    engine.StopEcho();
}

// Step recording into the recording's track: the input and the step window's commands are given
// in turn, each input message read at once.
struct TStepRecording : TRecording {
    TStepRecording() : TRecording(0) {
        doc.root.StartRecordingWith(2);
        EXPECT_TRUE(doc.playback.IsRecording());
    }
    CMidiPlaybackSession* Session() { return doc.playback.GetAttachedSession(); }
    void Play(std::initializer_list<uint32_t> messages) {
        for (uint32_t message : messages) doc.playback.GetEngine().ReceiveInput(message, 0);
        doc.playback.Poll();
    }
    void Command(int code) { Session()->GetRecorder()->StepCommand(code); }
    int32_t Position() { return Session()->GetCurrentTime(); }
};

TEST(MidiRecorder, StepRecordingGivesEachChordTheChosenLengthAndMovesOn) {
    TStepRecording step;
    // 1/1 at the start: a quarter (120 ticks).
    step.Play({0x503C90, 0x003C80});
    EXPECT_EQ(step.Position(), 120);
    // 317 is a half: a chord of two notes takes it once.
    step.Command(317);
    step.Play({0x504090, 0x504390, 0x004080});
    EXPECT_EQ(step.Position(), 120) << "the chord is still open";
    step.Play({0x004380});
    EXPECT_EQ(step.Position(), 360);
    Strings notes = NotesOf(step.track);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (Strings{"0+120:60", "120+240:64", "120+240:67"}));
    // Each note is a step of its own; step back takes the last one and moves back by the length.
    EXPECT_EQ(step.doc.history.CountUndoable(), 3);
    step.Command(323);
    EXPECT_EQ(NotesOf(step.track), (Strings{"0+120:60", "120+240:64"}));
    EXPECT_EQ(step.Position(), 120);
    // 320 is a sixteenth.
    step.Command(320);
    step.Play({0x504890, 0x004880});
    EXPECT_EQ(NotesOf(step.track), (Strings{"0+120:60", "120+30:72", "120+240:64"}));
    EXPECT_EQ(step.Position(), 150);
    step.doc.root.Stop();
    EXPECT_EQ(step.Session()->GetRecorder()->GetStepWindow(), nullptr);
    EXPECT_EQ(step.doc.history.CountUndoable(), 3);
}

TEST(MidiRecorder, StepCommandsMoveThePositionByBeatAndMeasure) {
    // Four measures of 4/4, 480 ticks each, beats of 120.
    struct TCase {
        int32_t from;
        int code;
        int32_t to;
    };
    const TCase cases[] = {
        {0, 325, 120},    {60, 325, 120},  {360, 325, 480},  {1900, 325, 1920}, {1920, 325, 2040},
        {240, 324, 120},  {250, 324, 240}, {480, 324, 360},  {0, 324, 0},       {0, 327, 480},
        {479, 327, 480},  {1920, 327, 2400}, {500, 326, 480}, {480, 326, 0},    {0, 326, 0},
        {2000, 326, 1920}, {240, 318, 240}, {240, 999, 240},
    };
    for (const TCase& c : cases) {
        TStepRecording step;
        step.Session()->SetPosition(c.from);
        ASSERT_EQ(step.Position(), c.from);
        step.Command(c.code);
        EXPECT_EQ(step.Position(), c.to) << c.code << " from " << c.from;
        step.doc.root.Stop();
    }
}

TEST(MidiRecorder, StepCommandsOutsideStepRecordingDoNothing) {
    TRecording recording(0);
    recording.doc.root.StartRecordingWith(0);
    CMidiPlaybackSession* session = recording.doc.playback.GetAttachedSession();
    session->GetRecorder()->StepCommand(325);
    EXPECT_EQ(session->GetCurrentTime(), 0);
    recording.doc.root.Stop();
}

}  // namespace
