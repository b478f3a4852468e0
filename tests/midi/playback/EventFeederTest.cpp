#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiSystem.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

using qvtest::AddNote;
using Strings = std::vector<std::string>;

CMidiMeasure* M(CMidiPart* part, int system, int track) { return part->GetSystem(system)->GetMeasureSlot(track); }

// Plays the document from the start until it ends (at most `seconds`); the note messages with
// their milliseconds from the start.
Strings PlayNotes(qvtest::TPlaybackDocument& doc, int seconds = 20) {
    const int64_t start = doc.clock.now;
    doc.root.Play();
    doc.Run(int64_t{seconds} * 1'000'000);
    return doc.output.Notes(start);
}

// The performance before playback stopped: everything up to the stop's all-notes-off.
Strings Performance(const qvtest::TPlaybackDocument& doc, int64_t start) {
    std::vector<qvtest::TSentMessage> sent = doc.output.sent;
    const auto reset = std::find_if(sent.begin(), sent.end(), [](const qvtest::TSentMessage& m) {
        return (m.message & 0xF0) == 0xB0 && ((m.message >> 8) & 0x7F) == 123;
    });
    qvtest::TRecordingOutput cut(doc.clock);
    cut.sent.assign(sent.begin(), reset);
    return cut.Notes(start);
}

TEST(EngineWords, PackedAsTheEngineReadsThem) {
    using namespace engine_word;
    EXPECT_EQ(PackEngineWordPortChannel(129, 3, 9, 0x82), 0x81039082u);
    EXPECT_EQ(PackEngineWord(130, -1, -2), 0x82FFFFFEu);
    EXPECT_EQ(PackEngineWord16(138, 5), 0x8A000500u);
    EXPECT_EQ(PackTimeSignature(6, 3), 0x93060300u);
    EXPECT_EQ(uint32_t(kTicksPerQuarter) << 24 | 120u << 10, 0x8801E000u);
    EXPECT_EQ(PackPortChannel(2, 9), 0x29u);
}

// Word 156: what the buffer plays on the old port and channel goes to the new one from then on,
// following further moves; a message sent directly keeps its channel; a new start forgets it.
TEST(EngineWords, AMovedPortAndChannelReroutesWhatTheBufferPlays) {
    using namespace engine_word;
    qvtest::TFakeClock clock;
    qvtest::TRecordingOutput output(clock);
    CPlaybackEngine engine;
    engine.SetClock(&clock);
    engine.SetOutput(&output);
    CEngineBuffer buffer;
    for (int32_t time : {0, 120, 240, 360}) {
        TEngineRecord record;
        record.time = time;
        record.forward = 0x01403C91u;  // port 1, channel 2: note-on 60
        buffer.Put(record);
    }
    // Port and channel of each message sent, as "port:channel".
    const auto places = [&output] {
        std::vector<std::string> found;
        for (const qvtest::TSentMessage& m : output.sent)
            found.push_back(std::to_string(m.message >> 24) + ":" + std::to_string(m.message & 0xF));
        output.sent.clear();
        return found;
    };
    engine.StartTimer(1, 0, &buffer, 0, 0);
    engine.Poll();
    EXPECT_EQ(places(), Strings{"1:1"});
    engine.MidiMessage(PackEngineWord(kMovePortChannel, int(PackPortChannel(1, 1)), int(PackPortChannel(2, 5))), 0);
    engine.MidiMessage(0x01007BB1u, 0);  // all notes off on the old channel, sent directly
    clock.now += 500'000;
    engine.Poll();
    EXPECT_EQ(places(), (Strings{"1:1", "2:5"}));
    engine.MidiMessage(PackEngineWord(kMovePortChannel, int(PackPortChannel(2, 5)), int(PackPortChannel(1, 3))), 0);
    clock.now += 500'000;
    engine.Poll();
    EXPECT_EQ(places(), Strings{"1:3"});
    engine.StartTimer(1, 360, &buffer, 0, 0);
    engine.Poll();
    EXPECT_EQ(places(), Strings{"1:1"});
}

TEST(EngineBuffer, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
    CEngineBuffer buffer(3);
    TEngineRecord record;
    for (int32_t time : {1, 2, 3}) {
        record.time = time;
        EXPECT_TRUE(buffer.Put(record));
    }
    EXPECT_TRUE(buffer.IsFull());
    EXPECT_FALSE(buffer.Put(record));
    ASSERT_TRUE(buffer.Get(record));
    EXPECT_EQ(record.time, 1);
    record.time = 4;
    EXPECT_TRUE(buffer.Put(record));
    std::vector<int32_t> times;
    while (buffer.Get(record)) times.push_back(record.time);
    EXPECT_EQ(times, (std::vector<int32_t>{2, 3, 4}));
}

// Quarter notes of pitch 60, 62, 64, 65 in the first 4/4 column at 120 ticks per quarter, and a
// tempo event on the fixed track of the part at tick 240 that doubles the speed.
TEST(EventFeeder, EventsReachTheDeviceInOrderAtTheirTicksAcrossTempoChanges) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    int32_t tick = 0;
    for (int pitch : {60, 62, 64, 65}) {
        AddNote(M(part, 0, 1), tick, 120, pitch, nullptr, doc.root.NewObjectId());
        tick += 120;
    }
    qvtest::AddMeta<CMidiTempo>(M(part, 0, 0), 240, doc.root.NewObjectId())->SetTempo(250'000);

    // 500,000 us a quarter for the first two quarters, then 250,000: one poll a millisecond, so
    // each message leaves within a millisecond of its time.
    EXPECT_EQ(PlayNotes(doc), (Strings{"on60@0", "off60@500", "on62@500", "off62@1000", "on64@1000", "off64@1250",
                                       "on65@1250", "off65@1500"}));
    EXPECT_FALSE(doc.playback.IsPlaying());
    EXPECT_EQ(doc.highlights.size(), 8u);
}

// A stall of the polling thread (a long layout, a dialog's first paint) does not make every note
// that fell due in it sound at once: the time line slips, and the music goes on in its own time.
TEST(EventFeeder, AfterAStallTheMusicGoesOnInTimeInsteadOfInABurst) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    int32_t tick = 0;
    for (int pitch : {60, 62, 64, 65}) {
        AddNote(M(part, 0, 1), tick, 120, pitch, nullptr, doc.root.NewObjectId());
        tick += 120;
    }
    const int64_t start = doc.clock.now;
    doc.root.Play();
    doc.Run(600'000);
    doc.clock.now += 1'500'000;
    doc.Run(3'000'000);
    EXPECT_EQ(doc.output.Notes(start), (Strings{"on60@0", "off60@500", "on62@500", "off62@2100", "on64@2100",
                                                "off64@2600", "on65@2600", "off65@3100"}));
}

TEST(EventFeeder, ATempoEventOnAnotherTrackIsIgnored) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    AddNote(M(part, 0, 1), 0, 120, 60, nullptr, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 240, 120, 62, nullptr, doc.root.NewObjectId());
    qvtest::AddMeta<CMidiTempo>(M(part, 0, 1), 120, doc.root.NewObjectId())->SetTempo(250'000);
    EXPECT_EQ(PlayNotes(doc), (Strings{"on60@0", "off60@500", "on62@1000", "off62@1500"}));
}

TEST(EventFeeder, StoppingEndsTheSoundingNotesAndResetsTheControllers) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    AddNote(M(part, 0, 1), 0, 480, 67, nullptr, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 240, 240, 71, nullptr, doc.root.NewObjectId());
    const int64_t start = doc.clock.now;
    doc.root.Play();
    doc.Run(1'200'000);
    ASSERT_TRUE(doc.playback.IsPlaying());
    doc.root.Stop();
    EXPECT_FALSE(doc.playback.IsPlaying());
    const size_t atStop = doc.output.sent.size();
    std::vector<std::string> after;
    for (size_t i = 0; i < doc.output.sent.size(); ++i) {
        const uint32_t m = doc.output.sent[i].message;
        if ((m & 0xF0) == 0xB0) after.push_back("cc" + std::to_string((m >> 8) & 0x7F));
    }
    EXPECT_EQ(doc.output.Notes(start), (Strings{"on67@0", "on71@1000", "off67@1200", "off71@1200"}));
    EXPECT_EQ(after, (Strings{"cc64", "cc123", "cc121"}));
    // A stopped session sends nothing more.
    doc.Run(3'000'000);
    EXPECT_EQ(doc.output.sent.size(), atStop);
    // A stop by the user pauses.
    EXPECT_TRUE(doc.root.IsSessionIdle());
}

TEST(EventFeeder, OverlappingNotesOfOnePitchEndOnceWithTheLaterNote) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    AddNote(M(part, 0, 1), 0, 240, 60, piano, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 120, 240, 60, piano, doc.root.NewObjectId());
    const int64_t start = doc.clock.now;
    PlayNotes(doc);
    EXPECT_EQ(Performance(doc, start), (Strings{"on60@0", "on60@500", "off60@1500"}));
}

// A note that leaves playback while it sounds (removed from the model) no longer holds its key:
// the later note of the key still ends. Short notes of other keys between fill the buffer, so
// that the later note-off is put after the removal.
TEST(EventFeeder, ANoteRemovedWhileItSoundsLeavesItsKey) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    CMidiNote* first = AddNote(M(part, 0, 1), 0, 960, 60, piano, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 240, 480, 60, piano, doc.root.NewObjectId());
    for (int32_t tick = 241; tick < 480; ++tick) {
        for (int key = 20; key < 36; ++key) AddNote(M(part, 0, 1), tick, 1, key, nullptr, doc.root.NewObjectId());
    }
    const int64_t start = doc.clock.now;
    doc.root.Play();
    doc.Run(1'100'000);
    M(part, 0, 1)->DeleteEvent(first);
    doc.Run(20'000'000);
    Strings notes = Performance(doc, start);
    std::erase_if(notes, [](const std::string& n) { return n.find("60@") == std::string::npos; });
    EXPECT_EQ(notes, (Strings{"on60@0", "on60@1000", "off60@3000"}));
}

// More events than the buffer holds: every message arrives once, in order.
TEST(EventFeeder, AFullBufferResumesWithoutLosingOrRepeatingAMessage) {
    qvtest::TPlaybackDocument doc;
    const int columns = 40;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, columns);
    // 32nds: 16 ticks each, 30 a column, 2400 notes in all.
    for (int c = 0; c < columns; ++c) {
        for (int i = 0; i < 30; ++i) AddNote(M(part, c, 1), i * 16, 8, 40 + i, nullptr, doc.root.NewObjectId());
    }
    const int64_t start = doc.clock.now;
    doc.root.Play();
    doc.Run(int64_t{columns} * 2'000'000 + 500'000, 5000);
    const Strings notes = Performance(doc, start);
    ASSERT_EQ(notes.size(), size_t(columns * 30 * 2));
    for (int c = 0; c < columns; ++c) {
        for (int i = 0; i < 30; ++i) {
            const size_t at = size_t(c * 30 + i) * 2;
            EXPECT_EQ(notes[at].substr(0, notes[at].find('@')), "on" + std::to_string(40 + i)) << at;
            EXPECT_EQ(notes[at + 1].substr(0, notes[at + 1].find('@')), "off" + std::to_string(40 + i)) << at;
        }
    }
}

// A document deleted while it plays stops playback and takes its session with it.
TEST(EventFeeder, AModelDeletedWhilePlayingStopsPlayback) {
    qvtest::TFakeClock clock;
    qvtest::TRecordingOutput output(clock);
    CMidiPlayback playback;
    playback.GetEngine().SetClock(&clock);
    playback.GetEngine().SetOutput(&output);
    {
        qvtest::TFakeDocument doc(&playback);
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
        AddNote(M(part, 0, 1), 0, 480, 60, nullptr, doc.root.NewObjectId());
        doc.root.Play();
        playback.Poll();
        ASSERT_TRUE(playback.IsPlaying());
    }
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_EQ(playback.GetAttachedSession(), nullptr);
    clock.now += 5'000'000;
    playback.Poll();
    EXPECT_EQ(output.Notes(0).back().substr(0, 5), "off60");
}

// Events that leave the model while it plays (an edit, an undo, a measure that goes) are let go
// of first: playback goes on with the rest and never reaches a freed event.
TEST(EventFeeder, EventsRemovedWhilePlayingAreLetGoOf) {
    qvtest::TFakeClock clock;
    qvtest::TRecordingOutput output(clock);
    CMidiPlayback playback;
    playback.GetEngine().SetClock(&clock);
    playback.GetEngine().SetOutput(&output);
    qvtest::TFakeDocument doc(&playback);
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiNote* sounding = AddNote(M(part, 0, 1), 0, 480, 60, nullptr, doc.root.NewObjectId());
    CMidiNote* next = AddNote(M(part, 0, 1), 480, 480, 62, nullptr, doc.root.NewObjectId());
    AddNote(M(part, 1, 1), 0, 480, 64, nullptr, doc.root.NewObjectId());
    doc.root.Play();
    playback.Poll();
    ASSERT_TRUE(playback.IsPlaying());
    M(part, 0, 1)->DeleteEvent(sounding);
    M(part, 0, 1)->DeleteEvent(next);
    for (int step = 0; step < 10'000 && playback.IsPlaying(); ++step) {
        clock.now += 1000;
        playback.Poll();
    }
    // What the engine held already may sound; the rest of the score plays on.
    const Strings notes = output.Notes(0);
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) { return n.rfind("on64", 0) == 0; }));
}

// Mute and solo act per instrument: the other instrument's notes sound, the muted ones not.
TEST(EventFeeder, MuteAndSoloSilenceTheOtherTracks) {
    struct TCase {
        const char* name;
        bool muteFirst;
        bool soloSecond;
        Strings heard;
    };
    const TCase cases[] = {
        {"none", false, false, {"on60@0", "on72@0", "off60@500", "off72@500"}},
        {"mute", true, false, {"on72@0", "off60@500", "off72@500"}},
        {"solo", false, true, {"on72@0", "off60@500", "off72@500"}},
    };
    for (const TCase& c : cases) {
        qvtest::TPlaybackDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 1);
        CMidiInstrument* first = doc.list.CreateInstrument();
        first->SetChannel(0);
        CMidiInstrument* second = doc.list.CreateInstrument();
        second->SetChannel(1);
        AddNote(M(part, 0, 1), 0, 120, 60, first, doc.root.NewObjectId());
        AddNote(M(part, 0, 2), 0, 120, 72, second, doc.root.NewObjectId());
        if (c.muteFirst) first->SetMute(true);
        if (c.soloSecond) second->SetSolo(true);
        const int64_t start = doc.clock.now;
        PlayNotes(doc);
        EXPECT_EQ(Performance(doc, start), c.heard) << c.name;
    }
}

// A play range of the second column: looping jumps back to its start after its end; without
// the loop playback stops there and the session is rewound to the range start. The engine starts
// a tick (4.2 ms) before the position.
TEST(EventFeeder, ALoopedRangeJumpsBackAndAnUnloopedOneStopsAtItsEnd) {
    for (const bool loop : {true, false}) {
        qvtest::TPlaybackDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
        AddNote(M(part, 0, 1), 0, 120, 55, nullptr, doc.root.NewObjectId());
        AddNote(M(part, 1, 1), 0, 120, 60, nullptr, doc.root.NewObjectId());
        AddNote(M(part, 2, 1), 0, 120, 62, nullptr, doc.root.NewObjectId());
        doc.root.SetWholeScore(false);
        doc.root.SetPlayRange(1, 1);
        doc.root.SetLoop(loop);
        const int64_t start = doc.clock.now;
        doc.root.Play();
        doc.Run(5'000'000);
        if (loop) {
            EXPECT_TRUE(doc.playback.IsPlaying());
            EXPECT_EQ(Performance(doc, start), (Strings{"on60@5", "off60@505", "on60@2005", "off60@2505", "on60@4005",
                                                        "off60@4505"}));
        } else {
            EXPECT_FALSE(doc.playback.IsPlaying());
            EXPECT_EQ(Performance(doc, start), (Strings{"on60@5", "off60@505"}));
            CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, false);
            ASSERT_NE(session, nullptr);
            EXPECT_TRUE(session->IsRewound());
            EXPECT_EQ(session->GetPosition(), 480);
        }
        doc.root.Stop();
    }
}

// A part whose columns are linked to a score part with a repeat of its second column.
struct TRepeatScene {
    qvtest::TPlaybackDocument doc;
    std::unique_ptr<qvtest::TColumnScore> score;
    CMidiPart* part = nullptr;

    explicit TRepeatScene(int columns, const std::map<int, int>& barKinds) {
        part = qvtest::MakePlainPart(doc.root, 1, columns);
        score = std::make_unique<qvtest::TColumnScore>(1, columns);
        for (int c = 0; c < columns; ++c) score->Column(c)->Link(part->GetSystem(c));
        for (const auto& [b, kind] : barKinds) {
            CBarlineChunk* barline = b == 0 ? score->Column(0)->GetBarline(true) : score->Column(b - 1)->GetBarline(false);
            barline->SetParam(CBarlineChunk::kParamKind, kind);
            barline->SetParam(CBarlineChunk::kParamRepeatCount, 2);
        }
        score->part->Link(part);
    }
};

TEST(EventFeeder, ARepeatedColumnPlaysTwiceAndItsPartPositionJumpsBack) {
    TRepeatScene scene(3, {{1, CBarlineChunk::kStartRepeat}, {2, CBarlineChunk::kEndRepeat}});
    qvtest::TPlaybackDocument& doc = scene.doc;
    AddNote(M(scene.part, 0, 1), 0, 120, 55, nullptr, doc.root.NewObjectId());
    AddNote(M(scene.part, 1, 1), 0, 120, 60, nullptr, doc.root.NewObjectId());
    AddNote(M(scene.part, 2, 1), 0, 120, 64, nullptr, doc.root.NewObjectId());
    const int64_t start = doc.clock.now;
    PlayNotes(doc);
    EXPECT_EQ(Performance(doc, start), (Strings{"on55@0", "off55@500", "on60@2000", "off60@2500", "on60@4000",
                                                "off60@4500", "on64@6000", "off64@6500"}));
    // The part's linear position runs to the repeat's end (960), back to 480, then on.
    const std::vector<int32_t>& seen = doc.partPositions;
    const auto top = std::find_if(seen.begin(), seen.end(), [](int32_t t) { return t >= 900; });
    ASSERT_NE(top, seen.end());
    EXPECT_TRUE(std::any_of(top, seen.end(), [](int32_t t) { return t >= 480 && t < 600; }));
}

// A note tied into the repeated column plays as one note on the first pass; the jump back into
// the tie's continuation attacks it again.
TEST(EventFeeder, ATieIntoARepeatedColumnIsOneNoteAndAttackedAgainAfterTheJump) {
    TRepeatScene scene(3, {{1, CBarlineChunk::kStartRepeat}, {2, CBarlineChunk::kEndRepeat}});
    qvtest::TPlaybackDocument& doc = scene.doc;
    CMidiNote* first = AddNote(M(scene.part, 0, 1), 240, 240, 60, nullptr, doc.root.NewObjectId());
    CMidiNote* second = AddNote(M(scene.part, 1, 1), 0, 120, 60, nullptr, doc.root.NewObjectId());
    second->SetTiePrevious(first);
    ASSERT_EQ(first->GetEndEvent(), nullptr);
    const int64_t start = doc.clock.now;
    PlayNotes(doc);
    EXPECT_EQ(Performance(doc, start), (Strings{"on60@1000", "off60@2500", "on60@4000", "off60@4500"}));
}

// Measures selected as a whole: playback plays their columns (play time 0 is the first) and
// stops after them.
TEST(EventFeeder, TheSelectedMeasuresPlayAlone) {
    TRepeatScene scene(4, {});
    qvtest::TPlaybackDocument& doc = scene.doc;
    for (int c = 0; c < 4; ++c) AddNote(M(scene.part, c, 1), 0, 120, 60 + c, nullptr, doc.root.NewObjectId());
    scene.score->Column(1)->GetMeasure(0)->SetFlagA();
    scene.score->Column(2)->GetMeasure(0)->SetFlagA();
    const int64_t start = doc.clock.now;
    PlayNotes(doc);
    EXPECT_EQ(Performance(doc, start), (Strings{"on61@0", "off61@500", "on62@2000", "off62@2500"}));
}

// A column that leaves the part while it plays (a barline deleted, an undo) stops playback with
// its notes ended and rewinds the session, with or without repeats that unfold the columns.
TEST(EventFeeder, AColumnRemovedWhilePlayingStopsPlaybackAndRewinds) {
    struct TCase {
        bool repeats;
        Strings afterwards;
    } const cases[] = {
        {false, {"on61@0", "off61@1000", "on62@2000", "off62@3000"}},
        // The start repeat went with the first column: the end repeat left repeats from the start.
        {true, {"on61@0", "off61@1000", "on61@2000", "off61@3000", "on62@4000", "off62@5000"}},
    };
    for (const auto& [repeats, afterwards] : cases) {
        TRepeatScene scene(3, repeats ? std::map<int, int>{{1, CBarlineChunk::kStartRepeat}, {2, CBarlineChunk::kEndRepeat}}
                                      : std::map<int, int>{});
        qvtest::TPlaybackDocument& doc = scene.doc;
        for (int c = 0; c < 3; ++c) AddNote(M(scene.part, c, 1), 0, 240, 60 + c, nullptr, doc.root.NewObjectId());
        doc.root.Play();
        doc.Run(2'200'000);
        ASSERT_TRUE(doc.playback.IsPlaying()) << repeats;
        // The first column of the score goes, and with it its MIDI column.
        std::unique_ptr<CSystem> removed = scene.score->manager->RemoveSystem(scene.score->Column(0), false, nullptr);
        ASSERT_NE(removed, nullptr);
        ASSERT_EQ(scene.part->GetSystemCount(), 2);
        removed.reset();
        EXPECT_FALSE(doc.playback.IsPlaying()) << repeats;
        const Strings notes = doc.output.Notes(0);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().substr(0, 5), "off61") << repeats;
        CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, false);
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(session->IsRewound()) << repeats;
        // Played again, the two columns left sound.
        doc.output.sent.clear();
        const int64_t start = doc.clock.now;
        PlayNotes(doc);
        EXPECT_EQ(Performance(doc, start), afterwards) << repeats;
    }
}

TEST(EventFeeder, TheHighlightOfEachPlayedNoteGoesOnAndOff) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    AddNote(M(part, 0, 1), 0, 120, 60, nullptr, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 60, 120, 64, nullptr, doc.root.NewObjectId());
    PlayNotes(doc);
    EXPECT_EQ(doc.highlights, (Strings{"+1", "+1", "-1", "-1"}));
}

}  // namespace

namespace {

// Dragging the play position in scrub mode (a MIDI view's shuttle) sounds the events it passes
// at once, however far it jumps: forwards as they play, backwards reversed (a note-on passed ends
// its note, a note-off passed strikes it again), and none twice in one direction.
TEST(EventFeeder, ScrubbingSoundsTheNotesPassedAndBackwardsTheirNoteOffs) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    AddNote(M(part, 0, 1), 0, 100, 60, piano, doc.root.NewObjectId());
    AddNote(M(part, 0, 1), 240, 100, 62, piano, doc.root.NewObjectId());
    AddNote(M(part, 1, 1), 0, 100, 64, piano, doc.root.NewObjectId());
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true);
    doc.playback.SetSession(session);
    session->SetScrubMode(true);
    session->SetPosition(0);
    ASSERT_TRUE(doc.playback.StartSession());
    const auto scrub = [&](int32_t tick) {
        doc.output.sent.clear();
        session->ScrubTo(tick);
        doc.Run(20'000);
        return doc.output.Notes(doc.clock.now);
    };
    const auto names = [](const Strings& played) {
        Strings kinds;
        for (const std::string& n : played) kinds.push_back(n.substr(0, n.find('@')));
        return kinds;
    };
    EXPECT_EQ(names(scrub(200)), (Strings{"on60", "off60"}));
    EXPECT_EQ(names(scrub(300)), (Strings{"on62"}));
    EXPECT_EQ(names(scrub(250)), (Strings{}));
    EXPECT_EQ(names(scrub(100)), (Strings{"off62", "on60"}));
    EXPECT_EQ(names(scrub(600)), (Strings{"off60", "on62", "off62", "on64", "off64"}));
    doc.root.Stop();
}

}  // namespace
