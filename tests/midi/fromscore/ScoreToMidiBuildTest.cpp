#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/events/ControlChange.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/ScoreToMidiSupport.h"
#include "tests/score/ReloadedScore.h"

namespace {

using qvtest::MidiNoteOf;
using qvtest::NotesOf;
using qvtest::StepWord;

constexpr int32_t kQuarterUnits = 43008;

TEST(ScoreToMidiBuild, AScoreWithoutPartsBuildsNothing) {
    CScore score;
    CMidi root;
    root.CreatePart(0);
    EXPECT_FALSE(BuildMidiFromScore(score, root));
    EXPECT_EQ(root.GetPartCount(), 0);
}

TEST(ScoreToMidiBuild, TrackZeroIsFixedAndTheOthersFollowTheRegularStaves) {
    qvtest::TScoreMidi s(2, 2);
    s.score.manager->InsertStaffAt(0, 1, 1);  // an ossia staff between the two
    s.Attach();
    ASSERT_EQ(s.Root().GetPartCount(), 1);
    CMidiPart* part = s.Part();
    ASSERT_EQ(part->GetTrackCount(), 3);
    EXPECT_TRUE(part->GetTrack(0)->IsFixed());
    std::vector<CScoreSyncObject*> partners;
    for (int i = 0; i < s.score.manager->GetStaffCount(); ++i) {
        CStaff* staff = s.score.manager->GetStaff(i);
        if (!staff->IsOssia()) partners.push_back(staff);
    }
    EXPECT_EQ(part->GetTrack(1)->GetScorePartner(), partners[0]);
    EXPECT_EQ(part->GetTrack(2)->GetScorePartner(), partners[1]);
    EXPECT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 2);
    // The end of track stands at the end of the last system.
    EXPECT_EQ(part->GetTrack(1)->GetEndOfTrack()->GetAbsoluteTime(), 960);
}

TEST(ScoreToMidiBuild, AQuarterLastsTheTicksPerQuarter) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.AddStem(0, 0x2000, 5, {StepWord(1)});
    s.Attach();
    EXPECT_EQ(NotesOf(s.MidiMeasure(0)), (std::vector<std::string>{"0+120:71", "120+60:72"}));
    EXPECT_EQ(MidiNoteOf(stem->GetFirstNote())->GetScorePartner(), stem->GetFirstNote());
}

TEST(ScoreToMidiBuild, TempoConversions) {
    struct TCase {
        int32_t unit, dots, bpm, quarterBpm;
    };
    for (const TCase& c : std::vector<TCase>{{4, 1, 60, 90}, {4, 0, 100, 100}, {3, 0, 60, 120}, {5, 0, 120, 60}}) {
        EXPECT_EQ(BeatTempoToQuarterTempo(c.unit, c.dots, c.bpm), c.quarterBpm) << c.unit << "/" << c.dots;
        EXPECT_EQ(QuarterTempoToBeatTempo(c.quarterBpm, c.unit, c.dots), c.bpm) << c.unit << "/" << c.dots;
    }
}

// The note-ons of a file's track chunk (from 0) as "tick:key"; the writer uses no running status.
// The note-ons of a chunk as "tick:pitch"; with note-offs too, each as "tick:pitch off".
std::vector<std::string> NoteOnsOfTrack(const uint8_t* data, size_t size, int chunk, bool withOffs = false) {
    std::vector<std::string> notes;
    size_t at = 14;
    for (; chunk > 0 && at + 8 <= size; --chunk)
        at += 8 + ((size_t{data[at + 4]} << 24) | (size_t{data[at + 5]} << 16) | (size_t{data[at + 6]} << 8) | data[at + 7]);
    at += 8;
    int64_t tick = 0;
    while (at < size) {
        int64_t delta = 0;
        while (at < size && (data[at] & 0x80) != 0) delta = (delta << 7) | (data[at++] & 0x7F);
        if (at >= size) break;
        delta = (delta << 7) | data[at++];
        tick += delta;
        const uint8_t status = data[at++];
        if (status == 0xFF) {
            const uint8_t type = data[at++];
            const uint8_t length = data[at++];
            at += length;
            if (type == 0x2F) break;
        } else if (status == 0xF0 || status == 0xF7) {
            at += 1u + data[at];
        } else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
            at += 1;
        } else {
            const bool on = (status & 0xF0) == 0x90 && data[at + 1] != 0;
            const bool off = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data[at + 1] == 0);
            if (on || (withOffs && off)) {
                notes.push_back(std::to_string(tick) + ":" + std::to_string(data[at]) + (on ? "" : " off"));
            }
            at += 2;
        }
    }
    return notes;
}

// An overfull measure (four quarters and four eighths in 4/4, as Insert mode leaves it) lasts until
// its last note ends: every note sounds in turn, as written, and the next measure follows it.
TEST(ScoreToMidiBuild, AnOverfullMeasurePlaysEveryNoteItHolds) {
    qvtest::TScoreMidi s(1, 2);
    for (int i = 0; i < 4; ++i) s.AddStem(0, 0x1000 * (i + 1), 4, {StepWord(i)});
    for (int i = 0; i < 4; ++i) s.AddStem(0, 0x5000 + 0x800 * i, 5, {StepWord(4 + i)});
    s.AddStem(1, 0x1000, 4, {StepWord(0)});
    s.Attach();
    EXPECT_EQ(NotesOf(s.MidiMeasure(0)),
              (std::vector<std::string>{"0+120:71", "120+120:72", "240+120:74", "360+120:76", "480+60:77",
                                        "540+60:79", "600+60:81", "660+60:83"}));
    EXPECT_EQ(s.MidiMeasure(0)->GetLength(), 720);
    EXPECT_EQ(s.MidiMeasure(1)->GetSystem()->GetStartTick(), 720);
    CMidiFileWriter writer(s.Root());
    ASSERT_TRUE(writer.Build(false));
    EXPECT_EQ(NoteOnsOfTrack(writer.GetData(), size_t(writer.GetSize()), 1),
              (std::vector<std::string>{"0:71", "120:72", "240:74", "360:76", "480:77", "540:79", "600:81", "660:83",
                                        "720:71"}));
}

// Notes of one key that overlap on one channel, in two staves or two voices: no note-off falls
// while one of them still sounds; the earlier note-off waits for the last note's. Notes that only
// touch keep their ends, and one chunk ends the first before it strikes the second; but a later
// chunk's note-off on the tick an earlier chunk strikes the key, which a player merging the chunks
// in order meets after that note-on, waits as well. A quarter of B3 (59) puts a note on the second
// beat.
TEST(ScoreToMidiBuild, OverlappingNotesOfOneKeySoundUntilTheLastOfThemEnds) {
    struct TStem {
        int staff, voice;
        int32_t position, code, step;
    };
    struct TCase {
        const char* name;
        std::vector<TStem> stems;
        std::vector<std::string> first, second;
        // B4's (71) messages in one merged chunk.
        std::vector<std::string> merged;
    };
    const TStem filler1{1, 0, 0x1000, 4, -7};
    const std::vector<TCase> cases{
        {"a short note inside a long one",
         {{0, 0, 0x1000, 2, 0}, filler1, {1, 0, 0x2000, 4, 0}},
         {"0:71", "480:71 off"},
         {"0:59", "120:59 off", "120:71", "480:71 off"},
         {"0:71", "120:71", "480:71 off", "480:71 off"}},
        {"the later note ends later",
         {{0, 0, 0x1000, 3, 0}, filler1, {1, 0, 0x2000, 3, 0}},
         {"0:71", "360:71 off"},
         {"0:59", "120:59 off", "120:71", "360:71 off"},
         {"0:71", "120:71", "360:71 off", "360:71 off"}},
        {"two voices of one staff",
         {{0, 0, 0x1000, 2, 0}, {0, 1, 0x1000, 4, -7}, {0, 1, 0x2000, 4, 0}},
         {"0:59", "0:71", "120:59 off", "120:71", "480:71 off", "480:71 off"},
         {},
         {"0:71", "120:71", "480:71 off", "480:71 off"}},
        {"the second staff starts where the first ends",
         {{0, 0, 0x1000, 4, 0}, filler1, {1, 0, 0x2000, 4, 0}},
         {"0:71", "120:71 off"},
         {"0:59", "120:59 off", "120:71", "240:71 off"},
         {"0:71", "120:71 off", "120:71", "240:71 off"}},
        {"the first staff starts where the second ends",
         {{0, 0, 0x1000, 4, -7}, {0, 0, 0x2000, 4, 0}, {1, 0, 0x1000, 4, 0}},
         {"0:59", "120:59 off", "120:71", "240:71 off"},
         {"0:71", "240:71 off"},
         {"0:71", "120:71 off", "120:71", "240:71 off"}},
        // The upper staff ends its B4 on the third beat and strikes it again there: the lower
        // staff's note-off, waiting since the second beat, waits on for the second B4's end.
        {"the first staff strikes again where the key ends",
         {{0, 0, 0x1000, 4, -7}, {0, 0, 0x2000, 4, 0}, {0, 0, 0x3000, 4, 0}, {1, 0, 0x1000, 4, 0}},
         {"0:59", "120:59 off", "120:71", "240:71 off", "240:71", "360:71 off"},
         {"0:71", "360:71 off"},
         {"0:71", "120:71 off", "120:71", "240:71 off", "240:71", "360:71 off"}},
        {"other keys",
         {{0, 0, 0x1000, 2, 0}, filler1, {1, 0, 0x2000, 4, 1}},
         {"0:71", "480:71 off"},
         {"0:59", "120:59 off", "120:72", "240:72 off"},
         {"0:71", "480:71 off"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(2, 1);
        for (const TStem& stem : c.stems) s.AddStem(0, stem.position, stem.code, {StepWord(stem.step)}, stem.voice, stem.staff);
        s.Attach();
        for (const int format : {1, 0}) {
            s.Root().SetSmfFormat(format);
            CMidiFileWriter writer(s.Root());
            ASSERT_TRUE(writer.Build(false));
            const auto size = size_t(writer.GetSize());
            if (format == 1) {
                EXPECT_EQ(NoteOnsOfTrack(writer.GetData(), size, 1, true), c.first);
                EXPECT_EQ(NoteOnsOfTrack(writer.GetData(), size, 2, true), c.second);
                continue;
            }
            std::vector<std::string> merged = NoteOnsOfTrack(writer.GetData(), size, 0, true);
            std::erase_if(merged, [](const std::string& e) { return e.find(":71") == std::string::npos; });
            EXPECT_EQ(merged, c.merged);
        }
    }
}

// Format 1, the bytes written out by hand: the upper staff strikes B4 on the second beat where the
// lower staff's B4 ends. A player that merges the chunks in their order meets the upper staff's
// note-on before the lower staff's note-off of the same tick, which would end the new note at
// once: the lower staff's note-off waits for the end of the upper staff's B4.
TEST(ScoreToMidiBuild, ALaterChunksNoteOffOnTheTickAnEarlierChunkStrikesItsKeyWaits) {
    qvtest::TScoreMidi s(2, 1);
    s.AddStem(0, 0x1000, 4, {StepWord(-7)});
    s.AddStem(0, 0x2000, 4, {StepWord(0)});
    s.AddStem(0, 0x1000, 4, {StepWord(0)}, 0, 1);
    s.Attach();
    CMidiFileWriter writer(s.Root());
    ASSERT_TRUE(writer.Build(false));
    const std::vector<uint8_t> expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 120,  // format 1, three chunks, 120 ticks a quarter
        'M', 'T', 'r', 'k', 0, 0, 0, 20,
        0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,               // a quarter 500,000 microseconds
        0x00, 0xFF, 0x58, 4, 4, 2, 120, 8,                   // 4/4
        0x83, 0x60, 0xFF, 0x2F, 0,                           // 480: end of track
        'M', 'T', 'r', 'k', 0, 0, 0, 24,                     // the upper staff
        0x00, 0xC0, 0,                                       // program 0
        0x00, 0x90, 59, 85, 120, 0x80, 59, 85,               // B3 on the first beat
        0x00, 0x90, 71, 85,                                  // 120: B4 on the second
        120, 0x80, 71, 85,                                   // 240: its end
        0x81, 0x70, 0xFF, 0x2F, 0,                           // 480
        'M', 'T', 'r', 'k', 0, 0, 0, 17,                     // the lower staff
        0x00, 0xC0, 0,
        0x00, 0x90, 71, 85,                                  // B4 on the first beat
        0x81, 0x70, 0x80, 71, 85,                            // 240, not 120: with the upper staff's B4
        0x81, 0x70, 0xFF, 0x2F, 0,                           // 480
    };
    EXPECT_EQ(std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize()), expected);
}

// Two staves striking B4 without a pause, quarters above and eighths below: each staff's note-off
// goes no later than that staff's next B4, so every note keeps its own end (instead of all waiting
// for the last B4 of the piece), and the work of holding grows with the notes, not faster.
TEST(ScoreToMidiBuild, ANoteOffWaitsNoLongerThanItsChunksNextNoteOfTheKey) {
    const auto build = [](int columns, std::vector<std::string>& upper, std::vector<std::string>& lower) {
        qvtest::TScoreMidi s(2, columns);
        for (int column = 0; column < columns; ++column) {
            for (int beat = 0; beat < 4; ++beat) s.AddStem(column, 0x1000 * (beat + 1), 4, {StepWord(0)});
            for (int eighth = 0; eighth < 8; ++eighth) {
                s.AddStem(column, 0x1000 + 0x800 * eighth, 5, {StepWord(0)}, 0, 1);
            }
        }
        s.Attach();
        CMidiFileWriter writer(s.Root());
        EXPECT_TRUE(writer.Build(false));
        upper = NoteOnsOfTrack(writer.GetData(), size_t(writer.GetSize()), 1, true);
        lower = NoteOnsOfTrack(writer.GetData(), size_t(writer.GetSize()), 2, true);
        return writer.GetSoundingNoteSteps();
    };
    const auto notes = [](int columns, int32_t length) {
        std::vector<std::string> expected;
        for (int32_t tick = 0; tick < columns * 480; tick += length) {
            expected.push_back(std::to_string(tick) + ":71");
            expected.push_back(std::to_string(tick + length) + ":71 off");
        }
        return expected;
    };
    std::vector<std::string> upper, lower;
    const int64_t steps = build(4, upper, lower);
    EXPECT_EQ(upper, notes(4, 120));
    EXPECT_EQ(lower, notes(4, 60));
    const int64_t doubled = build(8, upper, lower);
    EXPECT_EQ(lower, notes(8, 60));
    EXPECT_LE(doubled, 2 * steps + 8);
}

// A full measure made overfull after the model was built: the next measure moves on.
TEST(ScoreToMidiBuild, AMeasureMadeOverfullPushesTheNextOn) {
    qvtest::TScoreMidi s(1, 2);
    for (int i = 0; i < 4; ++i) s.AddStem(0, 0x1000 * (i + 1), 4, {StepWord(i)});
    s.AddStem(1, 0x1000, 4, {StepWord(0)});
    s.Attach();
    s.Process();
    ASSERT_EQ(s.MidiMeasure(1)->GetSystem()->GetStartTick(), 480);
    s.AddStem(0, 0x5000, 5, {StepWord(4)});
    s.Process();
    EXPECT_EQ(NotesOf(s.MidiMeasure(0)).back(), "480+60:77");
    EXPECT_EQ(s.MidiMeasure(1)->GetSystem()->GetStartTick(), 540);
}

TEST(ScoreToMidiBuild, ALeadLargerThanTheStartGivesANegativeOriginalStart) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Attach();
    stem->GetVerticalEvent()->SetGraceShift(kQuarterUnits / 2);
    CMidiNote* note = BuildMidiNote(stem->GetFirstNote(), s.MidiMeasure(0), MidiNoteOf(stem->GetFirstNote()));
    EXPECT_EQ(note->GetTime(), 0);
    EXPECT_EQ(note->GetOriginalTime(), -60);
    EXPECT_EQ(note->GetOriginalDuration(), note->GetDuration() + 60);
}

TEST(ScoreToMidiBuild, TiesLinkNotesOfOnePitchThatTouch) {
    struct TCase {
        const char* name;
        int32_t firstCode, secondStep;
        bool acrossBarline, linked;
    };
    const std::vector<TCase> cases{
        {"same pitch, touching", 4, 0, false, true},
        {"other pitch", 4, 1, false, false},
        {"across the barline from the last beat", 4, 0, true, true},
        {"across the barline from the third beat", 4, 0, true, false},
    };
    for (const TCase& c : cases) {
        qvtest::TScoreMidi s(1, 2);
        const bool early = std::string(c.name).find("third") != std::string::npos;
        CStemChunk* first = nullptr;
        CStemChunk* second = nullptr;
        if (c.acrossBarline) {
            for (int i = 0; i < (early ? 3 : 4); ++i) first = s.AddStem(0, 0x1000 * (i + 1), c.firstCode, {StepWord(0)});
            second = s.AddStem(1, 0x1000, 4, {StepWord(0)});
        } else {
            first = s.AddStem(0, 0x1000, c.firstCode, {StepWord(0)});
            second = s.AddStem(0, 0x2000, 4, {StepWord(0)});
        }
        first->GetFirstNote()->TieTo(&s.direct, second->GetFirstNote(), false, 1);
        s.Attach();
        CMidiNote* a = MidiNoteOf(first->GetFirstNote());
        CMidiNote* b = MidiNoteOf(second->GetFirstNote());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Tied heads sound one pitch in the score: the MIDI side is told of another.
        ClearMidiTiePrevious(*second->GetFirstNote());
        EXPECT_EQ(a->GetTieNext(), nullptr);
        b->SetPitch(b->GetPitch() + c.secondStep);
        LinkTiedMidiNotes(*first->GetFirstNote(), *second->GetFirstNote());
        EXPECT_EQ(a->GetTieNext() == b, c.linked) << c.name;
        EXPECT_EQ(b->GetTiePrevious() == a, c.linked) << c.name;
    }
}

TEST(ScoreToMidiBuild, WithTheSwitchOffNoteEditsStayOnTheScoreSide) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Attach();
    CNoteChunk* head = stem->GetFirstNote();
    s.Score().EnableMidiSync(false);
    head->SetParam(CNoteChunk::kParamVelocity, 30);
    EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), CNoteBaseChunk::kDefaultVelocity);
    EXPECT_EQ(ResyncEventFromScore(MidiNoteOf(head)), nullptr);
    s.Score().EnableMidiSync(true);
    head->SetParam(CNoteChunk::kParamVelocity, 40);
    EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), 40);
}

TEST(ScoreToMidiBuild, TheEditsOfAnotherScoreReachNothing) {
    qvtest::TScoreMidi attached(1, 1);
    CStemChunk* stem = attached.AddStem(0, 0x1000, 4, {StepWord(0)});
    attached.Attach();
    qvtest::TScoreMidi other(1, 1);
    CStemChunk* otherStem = other.AddStem(0, 0x1000, 4, {StepWord(0)});
    EXPECT_EQ(other.Score().GetMidiSync(), nullptr);
    otherStem->GetFirstNote()->SetParam(CNoteChunk::kParamVelocity, 30);
    other.AddStem(0, 0x2000, 4, {StepWord(1)});
    EXPECT_EQ(MidiNoteOf(otherStem->GetFirstNote()), nullptr);
    EXPECT_EQ(NotesOf(attached.MidiMeasure(0)), (std::vector<std::string>{"0+120:71"}));
    EXPECT_EQ(MidiNoteOf(stem->GetFirstNote())->GetVelocity(), CNoteBaseChunk::kDefaultVelocity);
}

TEST(ScoreToMidiBuild, LyricsTakeTheirSeparator) {
    struct TCase {
        std::string text;
        char separator;
        std::string written;
    };
    const std::vector<TCase> cases{{"_", ' ', ""}, {"la", ' ', "la "}, {"la", '-', "la"}, {"la", '_', "la"}};
    for (const TCase& c : cases) {
        qvtest::TScoreMidi s(1, 1);
        CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
        stem->GetVerticalEvent()->SetLyric(CLyricSyllable(c.text, c.separator, 0), 0);
        s.Attach();
        auto* lyric = dynamic_cast<CMidiLyricText*>(stem->GetVerticalEvent()->GetMidiPartner());
        ASSERT_NE(lyric, nullptr) << c.text;
        EXPECT_EQ(lyric->GetText(), c.written) << c.text << c.separator;
        EXPECT_EQ(lyric->GetMeasure(), s.MidiMeasure(0));
    }
}

// A controller chunk that stands for a given number of controller events.
class CCountedControls : public qvtest::CPlainChunk, public IControlChange {
public:
    explicit CCountedControls(int32_t count) : CPlainChunk(enf::Tag("ctrl"), 77), m_count(count) {}
    using CPlainChunk::GetTime;
    int32_t GetChangeKind() override { return m_count; }
    int32_t GetChannel(int32_t) override { return -1; }
    int32_t GetController(int32_t) override { return 64; }
    int32_t GetValue(int32_t event) override { return event % 2 == 0 ? 127 : 0; }
    bool SetValueUndoable(CUndoTransaction*, int32_t) override { return false; }
    int32_t GetTime(int32_t event) override { return event * kQuarterUnits / 2; }
    bool SetMidiTrackUndoable(CUndoTransaction*, CMidiSystem*, int32_t, int32_t) override { return false; }
    int32_t m_count;
};

// A MIDI part of one track and one measure, for the controller events a chunk builds.
struct TControlMeasure {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasure(0);
};

TEST(ScoreToMidiBuild, AControllerChunkKeepsItsFirstEventsWhenItStandsForFewer) {
    TControlMeasure m;
    CMidiMeasure* measure = m.measure;
    CCountedControls pedal(8);
    BuildMidiControlEvents(pedal, measure, nullptr);
    ASSERT_EQ(pedal.GetListeners().size(), 8u);
    std::vector<CMidiTrackEvent*> firstFour;
    for (int i = 0; i < 4; ++i) firstFour.push_back(pedal.GetListeners()[i].first);
    pedal.m_count = 4;
    BuildMidiControlEvents(pedal, measure, nullptr);
    ASSERT_EQ(pedal.GetListeners().size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pedal.GetListeners()[i].first, firstFour[i]);
    EXPECT_EQ(measure->GetEventCount(), 4);
    EXPECT_EQ(measure->GetEvent(3)->GetTime(), 180);
    RemoveControlChunkEvents(pedal);
    EXPECT_EQ(measure->GetEventCount(), 0);
    EXPECT_TRUE(pedal.GetListeners().empty());
}

TEST(ScoreToMidiBuild, AControlEventNoMeasureHoldsIsLeftToItsHolder) {
    TControlMeasure m;
    CMidiMeasure* measure = m.measure;
    CCountedControls pedal(2);
    BuildMidiControlEvents(pedal, measure, nullptr);
    ASSERT_EQ(pedal.GetListeners().size(), 2u);
    std::unique_ptr<CMidiTrackEvent> heldControl = measure->RemoveEvent(pedal.GetListeners()[1].first);
    ASSERT_NE(heldControl, nullptr);
    pedal.m_count = 1;
    BuildMidiControlEvents(pedal, measure, nullptr);
    // The held event stops listening and stays alive.
    EXPECT_EQ(pedal.GetListeners().size(), 1u);
    EXPECT_EQ(heldControl->GetMeasure(), nullptr);
}

TEST(ScoreToMidiBuild, ALyricEventNoMeasureHoldsIsLeftToItsHolder) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    stem->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    s.Attach();
    auto* lyric = dynamic_cast<CMidiLyricText*>(stem->GetVerticalEvent()->GetMidiPartner());
    ASSERT_NE(lyric, nullptr);
    std::unique_ptr<CMidiTrackEvent> heldLyric = s.MidiMeasure(0)->RemoveEvent(lyric);
    ASSERT_NE(heldLyric, nullptr);
    // Verse 1 has no syllable: the lyric given for it would go, were it a measure's.
    EXPECT_EQ(BuildMidiLyric(*stem->GetVerticalEvent(), 1, s.MidiMeasure(0), lyric), nullptr);
    EXPECT_EQ(heldLyric->GetMeasure(), nullptr);
}

TEST(ScoreToMidiBuild, KeyKindsOtherThanSharpsAndFlatsGiveKeyZero) {
    struct TCase {
        uint8_t kind, count;
        int32_t key;
    };
    for (const TCase& c : std::vector<TCase>{{CKeySignatureChunk::kSharps, 3, 3},
                                             {CKeySignatureChunk::kFlats, 2, -2},
                                             {0x40, 4, 0},
                                             {0, 5, 0}}) {
        CMidi root;
        CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
        CMidiMeasure* measure = part->GetTrack(1)->GetMeasure(0);
        CKeySignatureChunk key(5);
        key.SetKey(c.count, c.kind, 0);
        SyncKeySignatureToMidi(key, *measure);
        ASSERT_NE(measure->GetKeySignature(false), nullptr);
        EXPECT_EQ(measure->GetKeySignature(false)->GetKey(), c.key) << int(c.kind);
    }
}

TEST(ScoreToMidiBuild, ASystemForAColumnOutsideItsManagerIsNotMade) {
    qvtest::TScoreMidi s(1, 1);
    s.Attach();
    CSystem stray(999);
    EXPECT_EQ(CreateMidiSystemForScoreSystem(stray, *s.Part()), nullptr);
    EXPECT_EQ(s.Part()->GetSystemCount(), 1);
}

}  // namespace

namespace {

TEST(ScoreToMidiBuild, LyricLinesOfAScoreMeasureAndOfAPlainOne) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* first = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.AddStem(0, 0x2000, 5, {StepWord(0)});
    CStemChunk* third = s.AddStem(0, 0x3000, 5, {StepWord(0)});
    first->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    first->GetVerticalEvent()->SetLyric(CLyricSyllable("lu", '-', 1), 1);
    third->GetVerticalEvent()->SetLyric(CLyricSyllable("li", ' ', 0), 0);
    s.Attach();
    std::vector<TMidiLyricLine> lines;
    s.MidiMeasure(0)->CollectLyrics(lines);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][1].syllable.GetText(), "lu");
    EXPECT_EQ(lines[0][0].start, 0);
    EXPECT_EQ(lines[0][0].duration, 120);
    EXPECT_EQ(lines[1][0].start, 180);
    EXPECT_EQ(lines[1][0].duration, 60);

    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    CMidiMeasure* plain = part->GetTrack(1)->GetMeasure(0);
    qvtest::AddMeta<CMidiLyricText>(plain, 30)->SetText("do");
    lines.clear();
    plain->CollectLyrics(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].syllable.GetText(), "do");
    EXPECT_EQ(lines[0][0].start, 30);
}

}  // namespace

namespace {

TEST(ScoreToMidiBuild, ALargeStoredTempoOfALongNoteValueGivesItsQuarterTempo) {
    CScore score;
    score.SetDefaultTempo(1, 0, 65400);  // a breve at 65400 beats a minute
    EXPECT_EQ(score.GetQuarterTempo(), 65400 * 8);
}

// Building the model of a loaded score takes the voice times the load gave its columns. A score with
// grace notes and a tuplet, saved and loaded again, sounds as it does once every column is timed
// again and the model built anew.
TEST(ScoreToMidiBuild, ALengthChangeReachesTheMidiNotesDoneUndoneAndRedone) {
    const auto toEighth = [](CStemChunk& stem, int32_t word) {
        return [&stem, word](CUndoTransaction& t) {
            SymbolEdits::TNoteValues values;
            values.pitch = word;
            values.duration = 5;
            SymbolEdits::AddNoteToStem(t, stem, values, SymbolEdits::TFollowUps{});
        };
    };
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* first = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    CStemChunk* second = s.AddStem(0, 0x2000, 4, {StepWord(2)});
    s.Attach();
    s.Process();
    const std::vector<std::string> before{"0+120:71", "120+120:74"};
    ASSERT_EQ(NotesOf(s.MidiMeasure(0)), before);
    struct TCase {
        const char* name;
        std::function<void(CUndoTransaction&)> edit;
        std::vector<std::string> after;
    };
    const TCase cases[] = {
        {"the last note made an eighth", toEighth(*second, StepWord(2)), {"0+120:71", "120+60:74"}},
        {"the first note made an eighth", toEighth(*first, StepWord(0)), {"0+60:71", "60+120:74"}},
        {"a dot on the first note", [first](CUndoTransaction& t) { first->SetDotsUndoable(&t, 1, false); },
         {"0+180:71", "180+120:74"}},
    };
    CUndoHistory& history = s.score.doc.GetHistory();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(s.score.Transaction());
        s.Process();
        EXPECT_EQ(NotesOf(s.MidiMeasure(0)), c.after);
        ASSERT_TRUE(history.Undo());
        s.Process();
        EXPECT_EQ(NotesOf(s.MidiMeasure(0)), before);
        ASSERT_TRUE(history.Redo());
        s.Process();
        EXPECT_EQ(NotesOf(s.MidiMeasure(0)), c.after);
        ASSERT_TRUE(history.Undo());
        s.Process();
    }
}

TEST(ScoreToMidiBuild, ALoadedScoreSoundsAsAfterTimingEveryColumnAgain) {
    qvtest::TScoreMidi s(1, 2);
    // A grace note before a quarter, a triplet of eighths, a half note.
    s.AddStem(0, 0x0800, 5, {StepWord(1)})->GetVerticalEvent()->SetGrace(true);
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.AddStem(0, 0x2000, 5, {StepWord(2)});
    s.AddStem(0, 0x2800, 5, {StepWord(3)});
    s.AddStem(0, 0x3000, 5, {StepWord(4)});
    s.AddStem(0, 0x4000, 3, {StepWord(5)});
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&s.direct, s.Measure(0), 0x1800, s.Measure(0), 0x3000);
    tuplet->SetRatio(3, 2, "3");
    tuplet->RebuildMembers();
    // Two grace notes between two halves in the next column.
    s.AddStem(1, 0x1000, 3, {StepWord(0)});
    s.AddStem(1, 0x1800, 5, {StepWord(3)})->GetVerticalEvent()->SetGrace(true);
    s.AddStem(1, 0x2000, 5, {StepWord(2)})->GetVerticalEvent()->SetGrace(true);
    s.AddStem(1, 0x3000, 3, {StepWord(1)});
    std::string error;
    const auto reloaded = qvtest::SaveAndReload(s.Score(), error);
    ASSERT_TRUE(reloaded) << error;
    CScore& loaded = reloaded->score;
    const auto notes = [](qvtest::TFakeDocument& midi) {
        midi.root.ProcessPendingMeasures(true);
        std::vector<std::vector<std::string>> measures;
        const CMidiTrack* track = midi.root.GetPart(0)->GetTrack(1);
        for (int i = 0; i < track->GetMeasureCount(); ++i) measures.push_back(NotesOf(track->GetMeasure(i)));
        return measures;
    };
    qvtest::TFakeDocument opened;
    loaded.AttachMidi(&opened.root, true);
    const std::vector<std::vector<std::string>> afterLoad = notes(opened);

    loaded.ComputeVoiceTimes();
    qvtest::TFakeDocument retimed;
    loaded.AttachMidi(&retimed.root, true);
    EXPECT_EQ(afterLoad, notes(retimed));
    // The triplet's eighths share the second quarter; a grace note ends where its main note starts.
    const std::vector<std::vector<std::string>> expected{
        {"0+20:72", "20+100:71", "120+40:74", "160+40:76", "200+40:77", "240+240:79"},
        {"0+200:71", "200+20:76", "220+20:74", "240+240:72"},
    };
    EXPECT_EQ(afterLoad, expected);
}

}  // namespace
