#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "midi/events/MidiChannelEvents.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiSysExEvents.h"
#include "platform/core/StringTable.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Concatenated parts: text as its characters, numbers as bytes.
struct TBytesPart {
    TBytesPart(const char* text) : bytes(text, text + std::char_traits<char>::length(text)) {}
    TBytesPart(const Bytes& part) : bytes(part) {}
    TBytesPart(std::initializer_list<int> values) {
        for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    }
    Bytes bytes;
};

Bytes Join(std::initializer_list<TBytesPart> parts) {
    Bytes all;
    for (const TBytesPart& part : parts) all.insert(all.end(), part.bytes.begin(), part.bytes.end());
    return all;
}

Bytes Header(int format, int tracks, int division) {
    return Join({"MThd", {0, 0, 0, 6, 0, format, 0, tracks, division >> 8, division & 0xFF}});
}

Bytes Track(const Bytes& events) {
    const auto n = static_cast<uint32_t>(events.size());
    Bytes chunk = Join({"MTrk", {int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}});
    chunk.insert(chunk.end(), events.begin(), events.end());
    return chunk;
}

Bytes File(const Bytes& header, std::initializer_list<Bytes> tracks) {
    Bytes all = header;
    for (const Bytes& t : tracks) all.insert(all.end(), t.begin(), t.end());
    return all;
}

struct TRead {
    qvtest::TFakeDocument doc;
    bool ok = false;
    std::string error;

    explicit TRead(const Bytes& bytes) {
        CMidiFileReader reader(static_cast<int32_t>(bytes.size()), bytes.data());
        ok = reader.ReadBuffer(doc.root);
        error = reader.GetError();
    }
    CMidiTrack* TrackAt(int part, int track) const { return doc.root.GetPart(part)->GetTrack(track); }
};

// (absolute tick, pitch, tied duration, velocity, note-off velocity, channel) of every note head.
using TNote = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

std::vector<TNote> TrackNotes(CMidiTrack* track) {
    std::vector<TNote> notes;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        for (const CMidiTrackEvent* event : qvtest::EventsOf(track->GetMeasure(m))) {
            auto* note = const_cast<CMidiNote*>(dynamic_cast<const CMidiNote*>(event));
            if (note == nullptr || note->GetTiePrevious() != nullptr) continue;
            notes.emplace_back(note->GetAbsoluteTime(), note->GetPitch(), note->GetTiedDuration(0), note->GetVelocity(),
                               note->GetLastTiedNote()->GetNoteOffVelocity(), note->GetChannel());
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

template <class TEvent>
std::vector<const TEvent*> EventsOfClass(CMidiTrack* track) {
    std::vector<const TEvent*> found;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        for (const CMidiTrackEvent* event : qvtest::EventsOf(track->GetMeasure(m))) {
            if (const auto* typed = dynamic_cast<const TEvent*>(event)) found.push_back(typed);
        }
    }
    return found;
}

TEST(MidiFileReader, AHeaderWithoutTracksIsAnEmptyDocumentOfItsDivision) {
    TRead read(Join({"MThd", {0, 0, 0, 6, 0, 1, 0, 0, 1, 0xE0}}));
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.doc.root.GetPartCount(), 0);
    EXPECT_EQ(read.doc.root.GetTicksPerQuarter(), 480);
}

TEST(MidiFileReader, ExtraHeaderBytesAreSkippedAndAnRmidFormIsOpened) {
    const Bytes track = Track(Join({{0, 0x90, 60, 64, 0x78, 0x80, 60, 0}}));
    const Bytes longHeader = Join({"MThd", {0, 0, 0, 8, 0, 0, 0, 1, 0, 120, 0xAA, 0xBB}});
    Bytes smf = File(longHeader, {track});
    // "LIST" of an odd size, not padded, before "data".
    Bytes rmid = Join({"RIFF", {0, 0, 0, 0}, "RMID", "LIST", {9, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "data",
                       {int(smf.size()), 0, 0, 0}});
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    for (const Bytes& bytes : {smf, rmid}) {
        TRead read(bytes);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.doc.root.GetSmfFormat(), 0);
        EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)), (std::vector<TNote>{{0, 60, 120, 64, 0, 0}}));
    }
    for (const Bytes& riff : {Join({"RIFF", {0, 0, 0, 0}, "WAVE", "data", {0, 0, 0, 0}}),
                              Join({"RIFF", {0, 0, 0, 0}, "RMID", "LIST", {2, 0, 0, 0}, {1, 2}})}) {
        TRead read(riff);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, QvLoadString(24674));
    }
}

TEST(MidiFileReader, RunningStatusSurvivesMetaEvents) {
    // 90 3C 40, then a data run 3E 40, a text event, another run 40 40; all closed by running 3x 00.
    TRead read(File(Header(1, 1, 120),
                    {Track(Join({{0, 0x90, 0x3C, 0x40, 0, 0x3E, 0x40, 0, 0xFF, 0x01, 1, 'x', 0, 0x40, 0x40},
                                 {10, 0x3C, 0, 0, 0x3E, 0, 0, 0x40, 0}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)), (std::vector<TNote>{
                                               {0, 60, 10, 64, 64, 0}, {0, 62, 10, 64, 64, 0}, {0, 64, 10, 64, 64, 0}}));
}

TEST(MidiFileReader, NoteOffsCloseTheLastOpenNoteOfTheirChannelAcrossTracks) {
    // Track 1 opens 60 twice on channel 1 (at 0 and 10); track 2 closes both (at 20 and 40, the
    // second note first) with velocities 30 and 50.
    TRead read(File(Header(1, 2, 120), {Track(Join({{0, 0x91, 60, 100, 10, 0x91, 60, 90}})),
                                       Track(Join({{20, 0x81, 60, 30, 20, 0x81, 60, 50}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)),
              (std::vector<TNote>{{0, 60, 40, 100, 50, 1}, {10, 60, 10, 90, 30, 1}}));
}

TEST(MidiFileReader, ANoteOffClosesTheNoteOfItsOwnTrackFirst) {
    // Both tracks play 60 on channel 1: track 1 from 0 to 30, track 2 from 10 to 100.
    TRead read(File(Header(1, 2, 120), {Track(Join({{0, 0x91, 60, 100, 30, 0x81, 60, 30}})),
                                       Track(Join({{10, 0x91, 60, 90, 90, 0x81, 60, 50}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)), (std::vector<TNote>{{0, 60, 30, 100, 30, 1}}));
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 1)), (std::vector<TNote>{{10, 60, 90, 90, 50, 1}}));
}

TEST(MidiFileReader, ANoteClosedByAnotherTrackIsNotClosedAgain) {
    // Track 1 opens 60 at 0 and 10 and ends at 50; track 2, with none open, closes the last at 20;
    // track 1's own note-off at 30 then closes the note of 0, and its end closes nothing more.
    TRead read(File(Header(1, 2, 120), {Track(Join({{0, 0x91, 60, 100, 10, 0x91, 60, 90, 20, 0x81, 60, 40,
                                                      20, 0xFF, 0x2F, 0}})),
                                       Track(Join({{20, 0x81, 60, 30}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)),
              (std::vector<TNote>{{0, 60, 30, 100, 40, 1}, {10, 60, 10, 90, 30, 1}}));
}

TEST(MidiFileReader, NoteOffsOfAnotherTrackFindTheirNotesInConstantSteps) {
    // Track 1 opens 60 H times at tick 0 and holds them (its chunk ends without an end of track),
    // then opens it again on every even tick 2 .. 2N; track 2 sends a note-off of 60 on every odd
    // tick 3 .. 2N+1, closing the note just opened. A walk over the held notes per note-off made
    // H * N steps (a hang at File > Open for H = N = 100,000).
    constexpr int kHeld = 2000;
    constexpr int kNotes = 3000;
    Bytes opens = {0, 0x90, 60, 100};
    for (int k = 1; k < kHeld; ++k) opens.insert(opens.end(), {0, 60, 100});
    for (int k = 0; k < kNotes; ++k) opens.insert(opens.end(), {2, 60, 90});
    Bytes closes = {3, 0x80, 60, 20};
    for (int k = 1; k < kNotes; ++k) closes.insert(closes.end(), {2, 60, 20});
    const Bytes file = File(Header(1, 2, 0x7FFF), {Track(opens), Track(closes)});
    qvtest::TFakeDocument doc;
    CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
    ASSERT_TRUE(reader.ReadBuffer(doc.root)) << reader.GetError();
    EXPECT_LE(reader.GetNoteMatchSteps(), 2 * (kHeld + kNotes));
    const std::vector<TNote> notes = TrackNotes(doc.root.GetPart(0)->GetTrack(0));
    ASSERT_EQ(notes.size(), size_t{kHeld + kNotes});
    int32_t wrong = 0;
    for (int k = 0; k < kNotes; ++k) wrong += notes[size_t(kHeld + k)] != TNote{2 * k + 2, 60, 1, 90, 20, 0};
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::get<2>(notes[kHeld - 1]), 0);
}

TEST(MidiFileReader, ManyNotesOfOneTickArePlacedInLinearWork) {
    // N notes of pitch 60 start together at tick 0 (division 480, 4/4): either all end at tick 1,
    // or the end of track closes them three measures on, each then tied over two barlines. Every
    // note end placed among the notes of its tick moved the rest of the measure's list aside, and
    // the save looked for each note-off's note among all those sounding: work of N * N each (a
    // 300 KB file held File > Open and Save for minutes).
    constexpr int kNotes = 2000;
    struct TCase {
        const char* name;
        int endTick;      // 0: closed by the end of track at `trackEnd`
        int trackEnd;
        int pieces;       // note and tied notes of each note
    };
    const TCase cases[] = {{"ended on the next tick", 1, 1, 1}, {"held over two barlines", 0, 3 * 1920 - 10, 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes events = {0, 0x90, 60, 100};
        for (int k = 1; k < kNotes; ++k) events.insert(events.end(), {0, 60, 100});
        if (c.endTick > 0) {
            events.insert(events.end(), {uint8_t(c.endTick), 60, 0});
            for (int k = 1; k < kNotes; ++k) events.insert(events.end(), {0, 60, 0});
            events.insert(events.end(), {0, 0xFF, 0x2F, 0});
        } else {
            events.insert(events.end(), {uint8_t(0x80 | c.trackEnd >> 7), uint8_t(c.trackEnd & 0x7F), 0xFF, 0x2F, 0});
        }
        TRead read(File(Header(0, 1, 480), {Track(events)}));
        ASSERT_TRUE(read.ok) << read.error;
        CMidiTrack* track = read.TrackAt(0, 0);
        int64_t placed = 0;
        int64_t shifted = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            placed += track->GetMeasure(m)->GetEventCount();
            shifted += track->GetMeasure(m)->GetShiftedEvents();
        }
        EXPECT_EQ(placed, int64_t{kNotes} * (c.pieces + 1) + 1);
        EXPECT_LE(shifted, 8 * placed);
        const std::vector<TNote> notes = TrackNotes(track);
        ASSERT_EQ(notes.size(), size_t{kNotes});
        const int32_t length = c.endTick > 0 ? c.endTick : c.trackEnd;
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [&](const TNote& n) { return std::get<2>(n) == length; }),
                  kNotes);
        CMidiFileWriter writer(read.doc.root);
        ASSERT_TRUE(writer.Build(false));
        EXPECT_LE(writer.GetSoundingNoteSteps(), 4 * kNotes);
    }
}

TEST(MidiFileReader, ChunksOfOtherKindsArePassedOver) {
    const Bytes alien = Join({"XFIH", {0, 0, 0, 3, 1, 2, 3}});
    TRead read(File(Header(1, 2, 120), {alien, Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), alien,
                                       Track({0, 0x90, 62, 64, 10, 0x80, 62, 0})}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(std::get<1>(TrackNotes(read.TrackAt(0, 0)).at(0)), 60);
    EXPECT_EQ(std::get<1>(TrackNotes(read.TrackAt(0, 1)).at(0)), 62);
}

TEST(MidiFileReader, AFineControllerJoinsItsCoarsePartnerAtTheSameTick) {
    struct TCase {
        int gap;
        std::vector<std::pair<int32_t, int32_t>> controls;  // controller, value
    };
    for (const TCase& c : {TCase{0, {{7, 0x3210}}}, TCase{5, {{7, 0x3200}, {39, 0x10}}}}) {
        TRead read(File(Header(1, 1, 120), {Track(Join({{0, 0xB0, 7, 0x64, c.gap, 0xB0, 0x27, 0x10}}))}));
        ASSERT_TRUE(read.ok) << read.error;
        std::vector<std::pair<int32_t, int32_t>> controls;
        for (const CMidiControlEvent* e : EventsOfClass<CMidiControlEvent>(read.TrackAt(0, 0))) {
            controls.emplace_back(e->GetController(), e->GetValue());
        }
        EXPECT_EQ(controls, c.controls) << "gap " << c.gap;
    }
}

TEST(MidiFileReader, AFirstProgramChangeMakesASecondInstrument) {
    TRead read(File(Header(1, 1, 120), {Track(Join({{0, 0xC1, 5, 0, 0x91, 60, 64, 10, 0x81, 60, 64}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.doc.list.GetCount(), 2);
    EXPECT_EQ(read.doc.list.GetAt(0)->GetProgram(), 0);
    EXPECT_EQ(read.doc.list.GetAt(1)->GetProgram(), 5);
    const auto programs = EventsOfClass<CMidiProgramChange>(read.TrackAt(0, 0));
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0]->GetInstrument(), read.doc.list.GetAt(1));
    EXPECT_TRUE(programs[0]->FollowsInstrument());
}

TEST(MidiFileReader, ATimeSignaturePastTheSystemsMiddleStartsTheNextSystem) {
    // 4/4 systems of 1920 ticks at 480; the signature goes on the part's first track.
    for (const auto& [tick, placed] : {std::pair{1000, 1920}, std::pair{900, 0}}) {
        const Bytes delta = tick == 1000 ? Bytes{0x87, 0x68} : Bytes{0x87, 0x04};
        Bytes events = delta;
        for (int b : {0xFF, 0x58, 4, 3, 2, 24, 8}) events.push_back(uint8_t(b));
        TRead read(File(Header(1, 2, 480), {Track({0, 0xFF, 0x2F, 0}), Track(events)}));
        ASSERT_TRUE(read.ok) << read.error;
        const auto signatures = EventsOfClass<CMidiTimeSignature>(read.TrackAt(0, 0));
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_EQ(signatures[0]->GetAbsoluteTime(), placed);
        EXPECT_EQ(signatures[0]->GetMeasure()->GetSystem()->GetNumerator(), 3);
    }
}

TEST(MidiFileReader, BrokenFilesFailWithTheirMessageAndLeaveNoParts) {
    const Bytes note = Track(Join({{0, 0x90, 60, 64, 10, 0x80, 60, 64}}));
    struct TCase {
        const char* name;
        Bytes bytes;
        unsigned error;
    };
    const std::vector<TCase> cases = {
        {"too short", Join({"MThd", {0, 0}}), 24668},
        {"no header", Join({"MTrk", {0, 0, 0, 6, 0, 1, 0, 1, 0, 120}}), 24674},
        {"three tracks over two chunks", File(Header(1, 3, 120), {note, note}), 310},
        {"a chunk of another kind", File(Header(1, 2, 120), {note, Join({"XTrk", {0, 0, 0, 0}})}), 310},
        {"a track behind a chunk longer than the file",
         File(Header(1, 2, 120), {note, Join({"XFIH", {0, 0, 1, 0}}), note}), 310},
        {"more tracks than the bytes hold", File(Header(1, 200, 120), {note, note}), 310},
        {"division 0", File(Header(1, 1, 0), {note}), 313},
        {"a data byte first", File(Header(1, 1, 120), {Track({0, 60, 64})}), 311},
        {"a system-common status", File(Header(1, 1, 120), {Track({0, 0xF2, 0, 0})}), 311},
        {"meta data past the chunk", File(Header(1, 1, 120), {Track({0, 0xFF, 0x01, 20, 'a', 'b'})}), 312},
        {"a long delta", File(Header(1, 1, 120), {Track({0, 0x90, 60, 64, 0x81, 0x81, 0x81, 0x81, 0x01})}), 312},
        {"a chunk longer than the file",
         File(Header(1, 1, 120), {Join({"MTrk", {0, 0, 0x10, 0, 0, 0xFF, 0x01, 0x7F, 'a'}})}), 312},
    };
    for (const TCase& c : cases) {
        TRead read(c.bytes);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error, QvLoadString(c.error)) << c.name;
        EXPECT_EQ(read.doc.root.GetPartCount(), 0) << c.name;
    }
}

TEST(MidiFileReader, BadTimeSignaturesAreSkippedAndReadingGoesOn) {
    TRead read(File(Header(1, 1, 120), {Track(Join({{0, 0xFF, 0x58, 4, 0, 2, 24, 8, 0, 0xFF, 0x58, 4, 3, 9, 24, 8},
                                                    {0, 0x90, 60, 64, 10, 0x80, 60, 64}}))}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(EventsOfClass<CMidiTimeSignature>(read.TrackAt(0, 0)).empty());
    EXPECT_EQ(read.TrackAt(0, 0)->GetMeasure(0)->GetSystem()->GetNumerator(), 4);
    EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)).size(), 1u);
}

TEST(MidiFileReader, ATrackBeyondTheTickOrSystemRangeIsDroppedAndTheOthersRead) {
    const Bytes good = Track(Join({{0, 0x90, 60, 64, 10, 0x80, 60, 64}}));
    // Deltas adding up past 2^31 - 1; a tick beyond 65,536 systems of one tick per quarter.
    Bytes overflow;
    for (int i = 0; i < 9; ++i) overflow.insert(overflow.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, uint8_t(61 + i), 64});
    const Bytes beyond = Track({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 63, 64});
    for (const auto& [division, bad] : {std::pair{0x7FFF, Track(overflow)}, std::pair{1, beyond}}) {
        TRead read(File(Header(1, 2, division), {good, bad}));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.error, QvLoadString(316));
        EXPECT_EQ(TrackNotes(read.TrackAt(0, 0)).size(), 1u);
        EXPECT_LE(read.doc.root.GetPart(0)->GetSystemCount(), CMidiFileReader::kMaxSystems);
    }
}

TEST(MidiFileReader, LongNotesMakeNoMoreTiedNotesThanTheFilesBudget) {
    // Division 1: a 4/4 system is 4 ticks; each note-off comes 0x0FFFFFFF ticks later.
    Bytes events;
    for (int i = 0; i < 8; ++i) events.insert(events.end(), {0, 0x90, uint8_t(60 + i), 64});
    for (int i = 0; i < 8; ++i) {
        if (i == 0) {
            events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F});
        } else {
            events.push_back(0);
        }
        events.insert(events.end(), {0x80, uint8_t(60 + i), 64});
    }
    const Bytes file = File(Header(1, 1, 1), {Track(events)});
    TRead read(file);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.error, QvLoadString(316));
    int64_t objects = 0;
    CMidiTrack* track = read.TrackAt(0, 0);
    for (int m = 0; m < track->GetMeasureCount(); ++m) objects += 1 + track->GetMeasure(m)->GetEventCount();
    EXPECT_LE(objects, CMidiFileReader::kObjectAllowance + CMidiFileReader::kObjectsPerByte * int64_t(file.size()));
    EXPECT_EQ(TrackNotes(track).size(), 8u);
}

// 512 held notes, then one wait of 0x0FFFFFFF ticks before their note-offs: far more systems
// than a document gets. The note ends are refused before any system is made for them, and each is
// found without walking the systems.
TEST(MidiFileReader, NoteEndsBeyondTheSystemsLimitMakeNoSystems) {
    constexpr int kNotes = 512;
    Bytes events;
    for (int i = 0; i < kNotes; ++i) events.insert(events.end(), {0, uint8_t(0x90 | (i / 128)), uint8_t(i % 128), 64});
    for (int i = 0; i < kNotes; ++i) {
        if (i == 0) {
            events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F});
        } else {
            events.push_back(0);
        }
        events.insert(events.end(), {uint8_t(0x80 | (i / 128)), uint8_t(i % 128), 64});
    }
    TRead read(File(Header(1, 1, 480), {Track(events)}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.error, "Event delta-time too big, track dropped");
    EXPECT_EQ(read.doc.root.GetPart(0)->GetSystemCount(), 1);
    const std::vector<TNote> notes = TrackNotes(read.TrackAt(0, 0));
    ASSERT_EQ(notes.size(), size_t{kNotes});
    for (const TNote& note : notes) EXPECT_LE(std::get<2>(note), 1920);
}

// A note or the track's end on the last barline belongs to the measure it ends: no empty measure
// follows it, as none follows the music in the file.
TEST(MidiFileReader, AnEndOnTheLastBarlineMakesNoEmptyMeasureAfterIt) {
    const struct {
        const char* name;
        Bytes events;  // 480 ticks a quarter, 1920 a 4/4 measure
        int systems;
        int32_t duration;  // of the note, tied pieces included
    } cases[] = {
        {"note ends on the barline", {0, 0x90, 60, 64, 0x8F, 0x00, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}, 1, 1920},
        {"track ends on the barline", {0, 0x90, 60, 64, 0x87, 0x40, 0x80, 60, 0, 0x87, 0x40, 0xFF, 0x2F, 0}, 1, 960},
        {"note ends past the barline", {0, 0x90, 60, 64, 0x8F, 0x01, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}, 2, 1921},
        {"tied note ends on the second barline", {0, 0x90, 60, 64, 0x9E, 0x00, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}, 2, 3840},
        {"note ends on the barline, no end of track", {0, 0x90, 60, 64, 0x8F, 0x00, 0x80, 60, 0}, 1, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRead read(File(Header(1, 1, 480), {Track(c.events)}));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.doc.root.GetPart(0)->GetSystemCount(), c.systems);
        const std::vector<TNote> notes = TrackNotes(read.TrackAt(0, 0));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(std::get<2>(notes[0]), c.duration);
    }
}

TEST(MidiFileReader, FormatTwoPartsFollowFileOrder) {
    TRead read(File(Header(2, 3, 120), {Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), Track({0, 0x90, 61, 64, 10, 0x80, 61, 0}),
                                       Track({0, 0x90, 62, 64, 10, 0x80, 62, 0})}));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.doc.root.GetPartCount(), 3);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(std::get<1>(TrackNotes(read.TrackAt(p, 0)).at(0)), 60 + p);
}

// A plain part of the fixed track and two more at 120: a tempo, a note on channel 0, a controller
// on channel 1, ends of track at 240 and 200.
struct TWriteScene {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 2);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    CMidiInstrument* organ = doc.list.CreateInstrument();

    TWriteScene() {
        piano->SetChannel(0);
        organ->SetChannel(1);
        qvtest::AddMeta<CMidiTempo>(part->GetSystem(0)->GetMeasureSlot(0), 0, doc.root.NewObjectId());
        qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 0, 120, 60, piano, doc.root.NewObjectId());
        qvtest::AddControl(part->GetSystem(0)->GetMeasureSlot(2), 0, 7, 100 << 7, organ, doc.root.NewObjectId());
        part->GetTrack(1)->PlaceEndOfTrack(240);
        part->GetTrack(2)->PlaceEndOfTrack(200);
    }
    Bytes Write(int format, bool flag = false) {
        doc.root.SetSmfFormat(format);
        CMidiFileWriter writer(doc.root);
        EXPECT_TRUE(writer.Build(flag));
        return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }
};

TEST(MidiFileWriter, FormatOneWritesTheFixedTrackFirstAndAChunkPerTrack) {
    TWriteScene scene;
    EXPECT_EQ(qvtest::HexBytes(scene.Write(1)), qvtest::HexBytes( File(Header(1, 3, 120), {Track({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}),
                                                       Track({0, 0x90, 60, 64, 0x78, 0x80, 60, 64, 0x78, 0xFF, 0x2F, 0}),
                                                       Track({0, 0xB1, 7, 100, 0x81, 0x48, 0xFF, 0x2F, 0})})));
}

TEST(MidiFileWriter, FormatZeroMergesTheTracksWithOneEndOfTrack) {
    TWriteScene scene;
    EXPECT_EQ(qvtest::HexBytes(scene.Write(0)), qvtest::HexBytes(File(Header(0, 1, 120), {Track({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 64, 0,
                                                              0xB1, 7, 100, 0x78, 0x80, 60, 64, 0x78, 0xFF, 0x2F, 0})})));
}

TEST(MidiFileWriter, ADocumentWithoutTracksWritesTheHeaderAlone) {
    qvtest::TFakeDocument doc;
    for (const auto& [format, expected] : {std::pair{1, Header(1, 0, 120)}, std::pair{0, File(Header(0, 1, 120), {Track({})})}}) {
        doc.root.SetSmfFormat(format);
        CMidiFileWriter writer(doc.root);
        ASSERT_TRUE(writer.Build(false));
        EXPECT_EQ(Bytes(writer.GetData(), writer.GetData() + writer.GetSize()), expected);
    }
}

// The header counts the chunks in 16 bits: a document of more written tracks does not save. The
// document is built once: a track appended past the largest count stops the save.
TEST(MidiFileWriter, MoreChunksThanTheHeaderCanCountDoNotSave) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 0xFFFE, 0);
    doc.root.SetSmfFormat(1);
    {
        CMidiFileWriter writer(doc.root);
        ASSERT_TRUE(writer.Build(false));
        EXPECT_EQ(Bytes(writer.GetData(), writer.GetData() + 14),
                  (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0xFF, 0xFF, 0, 120}));
    }
    part->AppendTrack(std::make_unique<CMidiTrack>(doc.root.NewObjectId(), part, false));
    CMidiFileWriter writer(doc.root);
    EXPECT_FALSE(writer.Build(false));
}

// The header's division has 16 bits, all of them a read file's to use (a frames-per-second
// division sets the top one): it is written as it stands. A division out of that range is never
// held, so the file never gets one cut to its low bits.
TEST(MidiFileWriter, TheHeaderWritesTheDivisionAsItStands) {
    struct TCase {
        int32_t set;
        int32_t written;
    };
    for (const TCase& c : {TCase{1, 1}, TCase{0x7FFF, 0x7FFF}, TCase{0x8000, 0x8000}, TCase{0xFFFF, 0xFFFF},
                           TCase{0, 120}, TCase{0x10000, 120}}) {
        SCOPED_TRACE(c.set);
        qvtest::TFakeDocument doc;
        doc.root.SetFileDivision(c.set);
        doc.root.SetSmfFormat(1);
        CMidiFileWriter writer(doc.root);
        ASSERT_TRUE(writer.Build(false));
        EXPECT_EQ(Bytes(writer.GetData(), writer.GetData() + writer.GetSize()), Header(1, 0, c.written));
    }
}

TEST(MidiFileWriter, ATiedNoteWritesOneNoteOnAndOneNoteOff) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiNote* note = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 400, 10, 60, nullptr, doc.root.NewObjectId());
    part->GetTrack(1)->SetNoteDuration(note, 160);
    ASSERT_NE(note->GetTieNext(), nullptr);
    CMidiFileWriter writer(doc.root);
    ASSERT_TRUE(writer.Build(false));
    const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    EXPECT_EQ(Bytes(bytes.begin() + 14 + 8 + 8, bytes.end()), (Bytes{0x83, 0x10, 0x90, 60, 64, 0x81, 0x20, 0x80, 60, 64}));
}

TEST(MidiFileWriter, TheArticulationFlagWritesOriginalTicksAndVelocities) {
    for (const bool flag : {false, true}) {
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
        CMidiNote* note = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 20, 10, 60, nullptr, doc.root.NewObjectId());
        note->SetOriginalTime(10);
        note->SetVelocity(100);
        note->SetOriginalVelocity(50);
        // An original tick before the one written last: delta 0.
        auto* control = qvtest::AddControl(part->GetSystem(1)->GetMeasureSlot(1), 100, 7, 1 << 7, nullptr, doc.root.NewObjectId());
        control->SetOriginalTime(-480);
        CMidiFileWriter writer(doc.root);
        ASSERT_TRUE(writer.Build(flag));
        const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
        const Bytes expected = flag ? Bytes{10, 0x90, 60, 50, 10, 0x80, 60, 64, 0, 0xB0, 7, 1}
                                    : Bytes{20, 0x90, 60, 100, 10, 0x80, 60, 64, 0x84, 0x26, 0xB0, 7, 1};
        EXPECT_EQ(Bytes(bytes.begin() + 14 + 8 + 8, bytes.end()), expected) << "flag " << flag;
    }
}

// The bytes of a read document saved as it is; empty when the save fails.
Bytes Saved(TRead& read) {
    CMidiFileWriter writer(read.doc.root);
    if (!writer.Build(false)) return {};
    return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

TEST(MidiFileWriter, AFormatTwoDocumentSavesEveryPart) {
    TRead read(File(Header(2, 3, 120), {Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), Track({0, 0x90, 61, 64, 10, 0x80, 61, 0}),
                                       Track({0, 0x90, 62, 64, 10, 0x80, 62, 0})}));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Saved(read), File(Header(2, 3, 120), {Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), Track({0, 0x90, 61, 64, 10, 0x80, 61, 0}),
                                              Track({0, 0x90, 62, 64, 10, 0x80, 62, 0})}));
}

TEST(MidiFileWriter, AFormatTwoSequenceOfNothingButItsEndStaysAChunk) {
    TRead read(File(Header(2, 2, 120), {Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), Track({0, 0xFF, 0x2F, 0})}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(qvtest::HexBytes(Saved(read)),
              qvtest::HexBytes(File(Header(2, 2, 120), {Track({0, 0x90, 60, 64, 10, 0x80, 60, 0}), Track({0, 0xFF, 0x2F, 0})})));
}

TEST(MidiFileWriter, ControllerFineHalvesAndBankSelectsAreWrittenAheadOfTheirProgramChange) {
    struct TCase {
        const char* name;
        Bytes events;   // as read, at tick 0 of channel 1
        Bytes written;  // as saved
    };
    const Bytes end = {0, 0xFF, 0x2F, 0};
    for (const TCase& c : {
             TCase{"bank MSB and LSB, then program", {0, 0xB0, 0, 1, 0, 0xB0, 32, 0, 0, 0xC0, 7},
                   {0, 0xB0, 0, 1, 0, 0xB0, 32, 0, 0, 0xC0, 7}},
             TCase{"program read before the bank", {0, 0xC0, 7, 0, 0xB0, 0, 2}, {0, 0xB0, 0, 2, 0, 0xC0, 7}},
             TCase{"volume with its fine half", {0, 0xB0, 7, 0x64, 0, 0xB0, 39, 0x10}, {0, 0xB0, 7, 0x64, 0, 0xB0, 39, 0x10}},
             TCase{"a fine half alone", {0, 0xB0, 39, 0x10}, {0, 0xB0, 39, 0x10}},
         }) {
        Bytes events = c.events;
        events.insert(events.end(), end.begin(), end.end());
        Bytes written = c.written;
        written.insert(written.end(), end.begin(), end.end());
        TRead read(File(Header(1, 2, 120), {Track(end), Track(events)}));
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
        EXPECT_EQ(qvtest::HexBytes(Saved(read)), qvtest::HexBytes(File(Header(1, 2, 120), {Track(end), Track(written)})))
            << c.name;
    }
}

// The chunks are written side by side, a column of each track in turn: one track's empty
// measure, a note tied over two bar lines in the other, tracks of different lengths and an event
// longer than most still come out as each track alone would write them.
TEST(MidiFileWriter, TracksOfDifferentColumnsSaveAsTheyWereRead) {
    const std::string text(100, 't');
    const Bytes file = File(Header(1, 2, 120),
                            {Track(Join({{0, 0xFF, 0x01, 100}, text.c_str(), {0, 0x90, 60, 64, 10, 0x80, 60, 0},
                                         {0x87, 0x5E, 0x90, 62, 64, 10, 0x80, 62, 0, 0, 0xFF, 0x2F, 0}})),
                             Track({0x83, 0x10, 0x90, 61, 64, 0x88, 0x4C, 0x80, 61, 0, 0x8A, 0x60, 0x90, 63, 64, 10, 0x80, 63, 0,
                                    0, 0xFF, 0x2F, 0})});
    TRead read(file);
    ASSERT_TRUE(read.ok);
    const CMidiTrack* tied = read.TrackAt(0, 1);
    ASSERT_GE(tied->GetMeasureCount(), 3);
    const std::vector<const CMidiTrackEvent*> firstColumn = qvtest::EventsOf(tied->GetMeasure(0));
    const auto* head = firstColumn.empty() ? nullptr : dynamic_cast<const CMidiNote*>(firstColumn.front());
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetTieNext(), nullptr);
    ASSERT_NE(head->GetTieNext()->GetTieNext(), nullptr);
    EXPECT_EQ(qvtest::HexBytes(Saved(read)), qvtest::HexBytes(file));
}

// The instrument-name event of a track's first measure, or null.
const CMidiInstrumentNameText* NameEventOf(CMidiTrack* track) {
    for (const CMidiTrackEvent* event : qvtest::EventsOf(track->GetMeasure(0))) {
        if (const auto* name = dynamic_cast<const CMidiInstrumentNameText*>(event)) return name;
    }
    return nullptr;
}

TEST(MidiFileReader, AnInstrumentNameBeforeAnyChannelTakesTheFirstChannelOfItsTick) {
    // (track events, channel of the first name's instrument or -1 when the name stays unbound,
    // that instrument's name: the text of the name read last of those bound to it)
    const std::vector<std::tuple<Bytes, int, std::string>> cases = {
        {Join({{0, 0xFF, 0x04, 3}, "Org", {0, 0xC3, 19, 0x60, 0xFF, 0x2F, 0}}), 3, "Org"},
        {Join({{0, 0xFF, 0x04, 3}, "Org", {0, 0xFF, 0x01, 1}, "x", {0, 0xB5, 64, 127, 0x60, 0xFF, 0x2F, 0}}), 5, "Org"},
        {Join({{0, 0xFF, 0x04, 3}, "Org", {0x10, 0xC3, 19, 0x60, 0xFF, 0x2F, 0}}), -1, ""},
        {Join({{0, 0xFF, 0x20, 1, 0x7F, 0, 0xFF, 0x04, 3}, "Org", {0x10, 0xC3, 19, 0x60, 0xFF, 0x2F, 0}}), -1, ""},
        // Two names before the channel: both take it.
        {Join({{0, 0xFF, 0x04, 3}, "Org", {0, 0xFF, 0x04, 3}, "Pno", {0, 0xC3, 19, 0x60, 0xFF, 0x2F, 0}}), 3, "Pno"},
        // A name before the channel, then one with its prefix: the later name names the instrument.
        {Join({{0, 0xFF, 0x04, 3}, "Org", {0, 0xFF, 0x20, 1, 3, 0, 0xFF, 0x04, 3}, "Pno",
               {0, 0x93, 60, 64, 0x60, 0x83, 60, 0, 0, 0xFF, 0x2F, 0}}),
         3, "Pno"},
    };
    for (const auto& [events, channel, instrumentName] : cases) {
        const Bytes file = File(Header(1, 1, 96), {Track(events)});
        TRead first(file);
        ASSERT_TRUE(first.ok) << first.error;
        const CMidiInstrumentNameText* name = NameEventOf(first.TrackAt(0, 0));
        ASSERT_NE(name, nullptr);
        if (channel < 0) {
            EXPECT_EQ(name->GetInstrument(), nullptr) << qvtest::HexBytes(events);
        } else {
            ASSERT_NE(name->GetInstrument(), nullptr) << qvtest::HexBytes(events);
            EXPECT_EQ(name->GetInstrument()->GetChannel(), channel);
            EXPECT_EQ(name->GetInstrument()->GetName(), instrumentName);
        }
        // A save writes the program or sustain change ahead of the names and a prefix before
        // each bound name; reading it back binds and names the same way, so a second save gives
        // the same bytes.
        const Bytes once = Saved(first);
        TRead second(once);
        ASSERT_TRUE(second.ok) << second.error;
        EXPECT_EQ(qvtest::HexBytes(Saved(second)), qvtest::HexBytes(once));
        if (channel >= 0) {
            const CMidiInstrumentNameText* again = NameEventOf(second.TrackAt(0, 0));
            ASSERT_TRUE(again != nullptr && again->GetInstrument() != nullptr) << qvtest::HexBytes(events);
            EXPECT_EQ(again->GetInstrument()->GetName(), instrumentName) << qvtest::HexBytes(events);
        }
    }
}

TEST(MidiFileWriter, AFileReadBackWritesTheSameBytes) {
    // Every event kind, over two tracks and two systems.
    const Bytes file = File(
        Header(1, 2, 96),
        {Track(Join({{0, 0xFF, 0x03, 4}, "Cond", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 6, 3, 24, 8},
                     {0, 0xFF, 0x59, 2, 0xFD, 1, 0, 0xFF, 0x54, 5, 1, 2, 3, 4, 5, 0, 0xFF, 0x00, 2, 1, 2},
                     {0, 0xFF, 0x7F, 3, 0, 0x41, 1, 0x81, 0x00, 0xFF, 0x2F, 0}})),
         Track(Join({{0, 0xFF, 0x20, 1, 2, 0, 0xFF, 0x04, 3}, "Org", {0, 0xC2, 19, 0, 0xB2, 7, 100, 0, 0xE2, 0, 0x40},
                     {0, 0xA2, 60, 20, 0, 0xD2, 30, 0, 0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7, 0, 0xF7, 2, 0xF3, 5},
                     {0, 0x92, 60, 100, 0x60, 0x82, 60, 40, 0, 0xFF, 0x05, 2}, "la", {0x60, 0xFF, 0x2F, 0}}))});
    TRead first(file);
    ASSERT_TRUE(first.ok) << first.error;
    const Bytes once = Saved(first);
    TRead second(once);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(qvtest::HexBytes(Saved(second)), qvtest::HexBytes(once));
    EXPECT_EQ(TrackNotes(second.TrackAt(0, 1)), (std::vector<TNote>{{0, 60, 96, 100, 40, 2}}));
}

TEST(MidiFileWriter, AWaitBeyondTheLargestDeltaTimeIsWrittenInStepsThatReadBack) {
    // Division 0x7FFF and deltas of 0x0FFFFFFF (FF FF FF 7F) up to a note; the note-offs between
    // close nothing and are dropped, so the note waits two or three such deltas in the model.
    const Bytes maxDelta = {0xFF, 0xFF, 0xFF, 0x7F};
    const Bytes step = Join({{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0}});
    const Bytes note = Join({{0x90, 60, 64, 10, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}});
    // The reader makes at most 4,096 objects and eight a byte of its file: a long track name (at
    // tick 0) makes the file large enough for the 6,145 systems that three deltas reach.
    const Bytes name = Join({{0, 0xFF, 0x03, 0x82, 0x2C}, std::string(300, 'n').c_str()});
    const Bytes dropped = Join({{0x80, 61, 0}});
    constexpr int32_t kStep = CMidiByteBuffer::kMaxVarLen;
    // (track events read, track events saved, tick of the note, ticks of the empty texts read back)
    const std::vector<std::tuple<Bytes, Bytes, int32_t, std::vector<int32_t>>> cases = {
        {Join({maxDelta, dropped, maxDelta, note}), Join({step, maxDelta, note}), 2 * kStep, {kStep}},
        {Join({name, maxDelta, dropped, maxDelta, dropped, maxDelta, note}), Join({name, step, step, maxDelta, note}),
         3 * kStep, {kStep, 2 * kStep}},
    };
    for (const auto& [events, savedEvents, tick, textTicks] : cases) {
        TRead first(File(Header(0, 1, 0x7FFF), {Track(events)}));
        ASSERT_TRUE(first.ok && first.error.empty()) << first.error;
        const Bytes once = Saved(first);
        EXPECT_EQ(qvtest::HexBytes(once), qvtest::HexBytes(File(Header(0, 1, 0x7FFF), {Track(savedEvents)})));
        TRead second(once);
        ASSERT_TRUE(second.ok && second.error.empty()) << second.error;
        EXPECT_EQ(TrackNotes(second.TrackAt(0, 0)), (std::vector<TNote>{{tick, 60, 10, 64, 0, 0}}));
        // Each step reads back as an empty text event of its own.
        std::vector<int32_t> readTextTicks;
        for (const CMidiMetaText* text : EventsOfClass<CMidiMetaText>(second.TrackAt(0, 0))) {
            if (text->GetMetaType() != CMidiMetaEvent::kTypeText) continue;
            EXPECT_EQ(text->GetText(), "");
            readTextTicks.push_back(text->GetAbsoluteTime());
        }
        EXPECT_EQ(readTextTicks, textTicks);
        EXPECT_EQ(qvtest::HexBytes(Saved(second)), qvtest::HexBytes(once));
    }
}

TEST(MidiFileWriter, NotesOfNoLengthAmongHeldNotesReadBackInTheirSavedOrder) {
    // Six notes at tick 0; the first ends there, the others with the track, whose end is missing.
    const Bytes file = File(Header(0, 1, 480), {Track({0, 0x90, 0, 0x40, 0, 1, 0x40, 0, 2, 0x40, 0, 3, 0x40, 0, 4, 0x40,
                                                       0, 5, 0x40, 0, 0, 0})});
    TRead first(file);
    ASSERT_TRUE(first.ok) << first.error;
    const Bytes once = Saved(first);
    // The end read stays after the six starts; the ends the missing track end makes follow their starts.
    EXPECT_EQ(qvtest::HexBytes(once),
              qvtest::HexBytes(File(Header(0, 1, 480),
                                    {Track({0, 0x90, 0, 0x40, 0, 0x90, 1, 0x40, 0, 0x80, 1, 0x40, 0, 0x90, 2, 0x40,
                                            0, 0x80, 2, 0x40, 0, 0x90, 3, 0x40, 0, 0x80, 3, 0x40, 0, 0x90, 4, 0x40,
                                            0, 0x80, 4, 0x40, 0, 0x90, 5, 0x40, 0, 0x80, 5, 0x40, 0, 0x80, 0, 0x40})})));
    TRead second(once);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(qvtest::HexBytes(Saved(second)), qvtest::HexBytes(once));
}

}  // namespace
