/*
 * Small scores are built stem by stem, turned into the MIDI model and checked against literal
 * times, keys, lengths and velocities. A case adds its stems, attaches the score, adds marks or
 * spanners before or after that, and calls Process, which realises the groups of the marks as
 * notes of the MIDI measure. Marks live on the stem, while trills, glissandi and two-note tremolos
 * are chunks of their own; trills and glissandi are handed over with SyncMidi before Process.
 * Later cases invalidate measures or refresh groups and process again, to hold the model to the
 * same result each time. Most of the expected numbers rest on 120 ticks a quarter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/files/MidiFileWriter.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/fromscore/MidiOrnamentGroups.h"
#include "midi/fromscore/MidiPerformanceGroups.h"
#include "edit/PropertiesOwner.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::MidiNoteOf;
using qvtest::NotesOf;
using qvtest::StepWord;

// Durations of the measure's notes in list order.
std::vector<int32_t> DurationsOf(const CMidiMeasure* measure) {
    std::vector<int32_t> durations;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        // A measure's list also holds events that are not notes; the cast gives null for them and
        // they are skipped.
        if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i))) durations.push_back(note->GetDuration());
    }
    return durations;
}

// The measure's notes as "time:pitch/duration", by time and, at one time, by text.
std::vector<std::string> TimedNotesOf(const CMidiMeasure* measure) {
    std::vector<std::string> notes;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i)))
            notes.push_back(std::to_string(note->GetTime()) + ":" + std::to_string(note->GetPitch()) + "/" +
                            std::to_string(note->GetDuration()));
    }
    // The leading number must be compared as a number: as text "120:74/20" would come before
    // "30:74/20". std::stoi stops at the colon, so it reads just the time.
    std::sort(notes.begin(), notes.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b) : a < b;
    });
    return notes;
}

// Keys in list order, left unsorted on purpose: the ornament tests check the order in which the
// pieces stand.
std::vector<int32_t> PitchesOf(const CMidiMeasure* measure) {
    std::vector<int32_t> pitches;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i))) pitches.push_back(note->GetPitch());
    }
    return pitches;
}

// Builds a mark set from index and value pairs. Init comes first, so that the entries not named
// here have a defined start value.
CArticulationSet Marks(std::initializer_list<std::pair<CArticulationSet::Index, int>> bytes) {
    CArticulationSet set;
    set.Init();
    for (const auto& [index, value] : bytes) set.Set(index, value);
    return set;
}

// One staff of two 4/4 measures; the stem under test is the first quarter of the first measure
// unless the case puts it last.
struct TMarked {
    qvtest::TScoreMidi s{1, 2};
    CStemChunk* stem = nullptr;

    explicit TMarked(bool inLastMeasure = false, int32_t code = 4) {
        if (inLastMeasure) {
            // Fills the first three beats, at 0x1000, 0x2000 and 0x3000, so that the stem under
            // test at 0x4000 ends with the last measure.
            for (int i = 0; i < 3; ++i) s.AddStem(1, 0x1000 * (i + 1), 4, {StepWord(2)});
            stem = s.AddStem(1, 0x4000, code, {StepWord(0)});
        } else {
            stem = s.AddStem(0, 0x1000, code, {StepWord(0)});
        }
        s.Attach();
    }
    // The set replaces the one before it, so a second call tests a change of marks: a turn set
    // after a mordent leaves the turn alone.
    void Mark(const CArticulationSet& set) {
        stem->SetArticulations(set);
        s.Process();
    }
    // Found through the stem's first MIDI note, so it fits either place of the stem. It needs that
    // note to exist, which means calling it after Process.
    CMidiMeasure* Measure() const { return MidiNoteOf(stem->GetFirstNote())->GetMeasure(); }
};

// The two marks change the sounding length by a percentage, while the original duration stays at
// the written 120 ticks, so that the change can be worked out afresh from it.
TEST(ScoreToMidiGroups, StaccatoAndTenutoChangeTheLength) {
    struct TCase {
        const char* name;
        CArticulationSet::Index mark, percent;
        int value;
        bool last;
        int32_t duration;
    };
    // Staccato at 50 % leaves 120 * 50 / 100 = 60 ticks, and tenuto at 10 % adds 12 to give 132.
    // With 0x80 set in the percentage the mark has no effect on the length. A tenuto on the last
    // beat of the score stays at 120, as there is nothing after it to run into.
    const std::vector<TCase> cases{
        {"staccato 50 %", CArticulationSet::kStaccato, CArticulationSet::kStaccatoPercent, 50, false, 60},
        {"staccato off", CArticulationSet::kStaccato, CArticulationSet::kStaccatoPercent, 0x80 | 50, false, 120},
        {"tenuto 10 %", CArticulationSet::kTenuto, CArticulationSet::kTenutoPercent, 10, false, 132},
        {"tenuto in the last measure", CArticulationSet::kTenuto, CArticulationSet::kTenutoPercent, 10, true, 120},
    };
    for (const TCase& c : cases) {
        TMarked m(c.last);
        m.Mark(Marks({{c.mark, -1}, {c.percent, c.value}}));
        CMidiNote* note = MidiNoteOf(m.stem->GetFirstNote());
        EXPECT_EQ(note->GetTiedDuration(0), c.duration) << c.name;
        EXPECT_EQ(note->GetOriginalDuration(), 120) << c.name;
    }
}

// The rise is a whole-number percentage of the default velocity, rounded down: from 85, an accent
// of 25 % adds 2125 / 100 = 21 and gives 106. The sforzando's 30 % does not depend on the accent
// percentage, which is switched off in its case.
TEST(ScoreToMidiGroups, AccentsRaiseTheVelocity) {
    struct TCase {
        const char* name;
        CArticulationSet::Index mark;
        int value, accentPercent;
        int32_t velocity;
    };
    const int32_t v = CNoteBaseChunk::kDefaultVelocity;
    const std::vector<TCase> cases{
        {"sforzando with the accent percentage off", CArticulationSet::kSforzato, 2, 0x80 | 25, v + v * 30 / 100},
        {"accent 25 %", CArticulationSet::kAccent, -1, 25, v + v * 25 / 100},
        {"accent off", CArticulationSet::kAccent, -1, 0x80 | 25, v},
    };
    for (const TCase& c : cases) {
        TMarked m;
        m.Mark(Marks({{c.mark, c.value}, {CArticulationSet::kAccentPercent, c.accentPercent}}));
        EXPECT_EQ(MidiNoteOf(m.stem->GetFirstNote())->GetVelocity(), c.velocity) << c.name;
    }
}

TEST(ScoreToMidiGroups, StemOrnamentsAddNotes) {
    struct TCase {
        const char* name;
        CArticulationSet::Index mark;
        int value;
        int32_t ticksPerQuarter;
        std::vector<int32_t> durations;
    };
    // A mordent takes two eighths of the note and leaves the rest: 120 / 8 = 15, then 120 - 2 * 15
    // = 90. A turn takes five equal parts, 123 / 5 = 24, and the 3 ticks left over go to no piece.
    // Three tremolo strokes space the notes 120 / 8 = 15 ticks apart and hold each for two thirds,
    // 10. Where a piece would come to less than a tick, as in 7 / 8 or 120 / 256, the note stays
    // whole.
    const std::vector<TCase> cases{
        {"mordent on 120 ticks", CArticulationSet::kMordent, -1, 120, {15, 15, 90}},
        {"turn on 123 ticks", CArticulationSet::kTurn, -1, 123, {24, 24, 24, 24, 24}},
        {"tremolo of 3 strokes", CArticulationSet::kTremolo, 3, 120, {10, 10, 10, 10, 10, 10, 10, 10}},
        {"tremolo under a tick (8 strokes)", CArticulationSet::kTremolo, 8, 120, {120}},
        {"mordent on a note under 8 ticks", CArticulationSet::kMordent, -1, 7, {7}},
    };
    for (const TCase& c : cases) {
        qvtest::TScoreMidi s(1, 2);
        CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
        // The division is set before the score is attached and processed, because the lengths in
        // ticks are derived from it.
        s.Root().SetFileDivision(c.ticksPerQuarter);
        s.Attach();
        stem->SetArticulations(Marks({{c.mark, c.value}}));
        s.Process();
        EXPECT_EQ(DurationsOf(s.MidiMeasure(0)), c.durations) << c.name;
    }
}

// Checks the spacing, where the case above checks the lengths: 10 ticks of sound every 15 leave a
// gap of 5 before the next stroke.
TEST(ScoreToMidiGroups, TremoloRepeatsEveryFifteenTicks) {
    TMarked m;
    m.Mark(Marks({{CArticulationSet::kTremolo, 3}}));
    std::vector<int32_t> starts;
    for (int i = 0; i < m.Measure()->GetEventCount(); ++i) {
        if (const auto* note = dynamic_cast<const CMidiNote*>(m.Measure()->GetEvent(i))) starts.push_back(note->GetTime());
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 15, 30, 45, 60, 75, 90, 105}));
}

// A tremolo's strokes add to the note's flags, and every head of a chord is repeated: starts and
// keys of the measure's notes at 120 ticks a quarter.
TEST(ScoreToMidiGroups, TremoloRepeatsEveryHeadInTheValueOfItsStrokesAndFlags) {
    struct TCase {
        const char* name;
        int32_t code;  // 4 quarter, 5 eighth
        int32_t dots;
        int strokes;
        std::vector<int> steps;
        std::vector<std::string> notes;
    };
    // Each stroke and each flag halves the spacing, starting from 120: one stroke on a quarter
    // gives 60, one on an eighth 30, two on an eighth 15. Dots lengthen the note but not the
    // spacing, so a dotted quarter of 180 ticks holds 180 / 60 = 3 notes.
    const TCase cases[] = {
        {"quarter, one stroke", 4, 0, 1, {0}, {"0:71", "60:71"}},
        {"eighth, one stroke", 5, 0, 1, {0}, {"0:71", "30:71"}},
        {"eighth, two strokes", 5, 0, 2, {0}, {"0:71", "15:71", "30:71", "45:71"}},
        {"dotted quarter, one stroke", 4, 1, 1, {0}, {"0:71", "60:71", "120:71"}},
        {"chord of two, one stroke", 4, 0, 1, {0, 2}, {"0:71", "0:74", "60:71", "60:74"}},
    };
    for (const TCase& c : cases) {
        qvtest::TScoreMidi s(1, 2);
        std::vector<int32_t> words;
        for (int step : c.steps) words.push_back(StepWord(step));
        CStemChunk* stem = s.AddStem(0, 0x1000, c.code, words);
        stem->SetDots(c.dots);
        s.Attach();
        stem->SetArticulations(Marks({{CArticulationSet::kTremolo, c.strokes}}));
        s.Process();
        std::vector<std::string> notes;
        for (int i = 0; i < s.MidiMeasure(0)->GetEventCount(); ++i) {
            if (const auto* note = dynamic_cast<const CMidiNote*>(s.MidiMeasure(0)->GetEvent(i)))
                notes.push_back(std::to_string(note->GetTime()) + ":" + std::to_string(note->GetPitch()));
        }
        // The heads of a chord start together and their order in the list is not what is tested,
        // so equal times are ordered by text.
        std::sort(notes.begin(), notes.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b) : a < b;
        });
        EXPECT_EQ(notes, c.notes) << c.name;
    }
}

// A tremolo between two quarters alternates their chords, whatever their sizes, in the value of
// its strokes (two: sixteenths, held two thirds): starts, keys and lengths at 120 ticks a quarter.
TEST(ScoreToMidiGroups, ATremoloBetweenTwoStemsAlternatesTheirChords) {
    struct TCase {
        const char* name;
        std::vector<int> first, second;
        std::vector<std::string> notes;
    };
    // The pair fills 120 ticks and two strokes on unflagged stems give steps of 120 / 4 = 30. The
    // first chord sounds at 0 and 60, the second at 30 and 90, each for 30 * 2 / 3 = 20 ticks.
    const TCase cases[] = {
        {"note and note", {0}, {2}, {"0:71/20", "30:74/20", "60:71/20", "90:74/20"}},
        {"chord and note", {0, 2}, {4}, {"0:71/20", "0:74/20", "30:77/20", "60:71/20", "60:74/20", "90:77/20"}},
        {"chord and chord", {0, 2}, {4, 6},
         {"0:71/20", "0:74/20", "30:77/20", "30:81/20", "60:71/20", "60:74/20", "90:77/20", "90:81/20"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(1, 2);
        std::vector<int32_t> words[2];
        for (int step : c.first) words[0].push_back(StepWord(step));
        for (int step : c.second) words[1].push_back(StepWord(step));
        CStemChunk* first = s.AddStem(0, 0x1000, 4, words[0]);
        CStemChunk* second = s.AddStem(0, 0x2000, 4, words[1]);
        // The tremolo is made from both stems while the score is still being built, and its
        // strokes are set before the voice times are computed.
        CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&s.direct, first, second);
        ASSERT_NE(tremolo, nullptr);
        tremolo->SetOptionalParam(CLongTremoloChunkData::kPropertyStrokes, 2);
        // Each stem of the pair sounds half its value: the two quarters take one quarter together.
        s.Measure(0)->ComputeVoiceTimes();
        s.Attach();
        s.Process();
        EXPECT_EQ(TimedNotesOf(s.MidiMeasure(0)), c.notes);
    }
}

// The strokes between two eighths add to their flag: one stroke alternates them in sixteenths, two in
// thirty-seconds, over the eighth the pair takes.
TEST(ScoreToMidiGroups, ATremoloBetweenEighthsCountsTheirFlagWithItsStrokes) {
    struct TCase {
        int32_t strokes;
        std::vector<std::string> notes;
    };
    // The pair takes 60 ticks. One stroke and the flag give steps of 30, held for 20, so each stem
    // sounds once; two strokes give steps of 15, held for 10, so each sounds twice.
    const TCase cases[] = {
        {1, {"0:71/20", "30:74/20"}},
        {2, {"0:71/10", "15:74/10", "30:71/10", "45:74/10"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.strokes);
        qvtest::TScoreMidi s(1, 2);
        CStemChunk* first = s.AddStem(0, 0x1000, 5, {StepWord(0)});
        // 0x1800 lies half a quarter after 0x1000, directly behind the first eighth.
        CStemChunk* second = s.AddStem(0, 0x1800, 5, {StepWord(2)});
        CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&s.direct, first, second);
        ASSERT_NE(tremolo, nullptr);
        tremolo->SetOptionalParam(CLongTremoloChunkData::kPropertyStrokes, c.strokes);
        // The tremolo halves what each stem takes, so the voice times are computed again before
        // the score is attached; the expected starts rely on the halved values.
        s.Measure(0)->ComputeVoiceTimes();
        s.Attach();
        s.Process();
        EXPECT_EQ(TimedNotesOf(s.MidiMeasure(0)), c.notes);
    }
}

// The neighbours are steps of the scale and not fixed intervals: above B (71) lies C (72), a
// semitone away, and below it A (69), a whole tone away. The turn goes to the lower neighbour
// first.
TEST(ScoreToMidiGroups, MordentNeighbourAndTurnOrder) {
    TMarked m;
    m.Mark(Marks({{CArticulationSet::kMordent, -1}}));
    const std::vector<int32_t> mordent = PitchesOf(m.Measure());
    // Stops the test here when the count is wrong, since the lines below index the list.
    ASSERT_EQ(mordent.size(), 3u);
    EXPECT_EQ(mordent[0], 71);
    EXPECT_EQ(mordent[1], 72);
    EXPECT_EQ(mordent[2], 71);
    // Going from three pieces to five on the same stem also shows that nothing of the mordent is
    // left in the measure.
    m.Mark(Marks({{CArticulationSet::kTurn, -1}}));
    EXPECT_EQ(PitchesOf(m.Measure()), (std::vector<int32_t>{71, 69, 71, 72, 71}));
}

// Compares the addresses of the events as well as their text: a second realisation must keep the
// same objects in the same order, so that pointers held elsewhere stay valid.
TEST(ScoreToMidiGroups, ProcessingTwiceReusesTheGeneratedNotes) {
    TMarked m;
    m.Mark(Marks({{CArticulationSet::kMordent, -1}}));
    std::vector<const CMidiTrackEvent*> before;
    for (int i = 0; i < m.Measure()->GetEventCount(); ++i) before.push_back(m.Measure()->GetEvent(i));
    const std::vector<std::string> notes = NotesOf(m.Measure());
    // Invalidating the measure makes the next Process realise it again, even though nothing in the
    // score has changed.
    m.Measure()->Invalidate(true);
    m.s.Process();
    std::vector<const CMidiTrackEvent*> after;
    for (int i = 0; i < m.Measure()->GetEventCount(); ++i) after.push_back(m.Measure()->GetEvent(i));
    EXPECT_EQ(after, before);
    EXPECT_EQ(NotesOf(m.Measure()), notes);
}

// A mordent's chord: its group generates a second note after the head's.
struct TMordent {
    TMarked m;
    std::vector<std::string> notes;
    CMidiNote* head = nullptr;
    CMidiNoteGroup* group = nullptr;
    CMidiTrackEvent* generated = nullptr;

    TMordent() {
        m.Mark(Marks({{CArticulationSet::kMordent, -1}}));
        notes = NotesOf(m.Measure());
        head = MidiNoteOf(m.stem->GetFirstNote());
        // The mordent is the stem's only mark, so its group is the first in the list. The cast
        // gives null for a group of another kind, which the tests check before they use it.
        group = dynamic_cast<CMidiNoteGroup*>(m.stem->GetMidiGroups().front().get());
        // The pieces of a split note form a chain from the score's own note, so the first link is
        // a note made by the group.
        generated = head != nullptr ? head->GetSplitNext() : nullptr;
    }
};

TEST(ScoreToMidiGroups, AGeneratedNoteDeletedComesBackAtTheNextRealisation) {
    TMordent t;
    // The names bind to the members of TMordent in the order of their declaration. A member added,
    // removed or moved there has to be matched here and in the next test.
    auto& [m, notes, head, group, generated] = t;
    ASSERT_NE(group, nullptr);
    // A mordent has three pieces, but the first is the note of the head itself; the group lists
    // just the two it has made.
    ASSERT_EQ(group->GetGeneratedEvents().size(), 2u);
    ASSERT_NE(generated, nullptr);
    m.Measure()->DeleteEvent(generated);
    // The group drops the event at the moment of deletion and not at the next realisation, so its
    // list never refers to a note that is gone.
    EXPECT_EQ(group->GetGeneratedEvents().size(), 1u);
    m.Measure()->Invalidate(true);
    m.s.Process();
    EXPECT_EQ(NotesOf(m.Measure()), notes);
    EXPECT_EQ(group->GetGeneratedEvents().size(), 2u);
}

TEST(ScoreToMidiGroups, AGeneratedNoteTakenOutOfItsMeasureIsLeftToItsHolder) {
    TMordent t;
    auto& [m, notes, head, group, generated] = t;
    ASSERT_NE(group, nullptr);
    ASSERT_NE(generated, nullptr);
    // RemoveEvent passes ownership to the caller, unlike DeleteEvent above, so the note outlives
    // its place in the measure.
    std::unique_ptr<CMidiTrackEvent> held = m.Measure()->RemoveEvent(generated);
    ASSERT_EQ(held.get(), generated);
    // The next realisation makes the note afresh and lets go of the one taken out, which lives on.
    m.Measure()->Invalidate(true);
    m.s.Process();
    EXPECT_EQ(NotesOf(m.Measure()), notes);
    const std::vector<CMidiTrackEvent*>& now = group->GetGeneratedEvents();
    EXPECT_EQ(now.size(), 2u);
    // The comparison by address is sound because held still owns the old note: no new note can
    // have been given the same address.
    EXPECT_EQ(std::count(now.begin(), now.end(), generated), 0);
    EXPECT_NE(head->GetSplitNext(), generated);
    // The note taken out no longer refers to the measure or the group. The holder can destroy it
    // on its own, as happens here at the end of the test, before the score goes.
    EXPECT_EQ(held->GetMeasure(), nullptr);
    EXPECT_EQ(held->GetGeneratingGroup(), nullptr);
}

// A trill spanner over the stem with the rate.
CMidiNoteGroup* AddTrill(qvtest::TScoreMidi& s, int32_t rate) {
    // The anchors at 0x0800 and 0x1800 lie on either side of the stem at 0x1000, so the range
    // takes in that stem and not one at 0x2000.
    CLongChunkData* data = CLongChunkData::CreateWithAnchors(&s.direct, CTrillChunkData::kTag, 0, s.Measure(0), 0x0800,
                                                             s.Measure(0), 0x1800);
    auto* trill = dynamic_cast<CTrillChunkData*>(data);
    if (trill == nullptr) return nullptr;
    // The rate is set first, then the members are collected from the range, then the MIDI group is
    // brought up to date, and Process turns it into notes. The result is null if no trill was
    // created.
    trill->SetPermutationLevel(rate);
    trill->RefreshMembers();
    trill->SyncMidi();
    s.Process();
    return dynamic_cast<CMidiNoteGroup*>(trill->GetMidiGroup());
}

// Rate 8 divides the quarter into eight pieces of 120 / 8 = 15 ticks. They start on the written
// note and, the count being even, end on the upper neighbour.
TEST(ScoreToMidiGroups, ATrillAlternatesAtItsRate) {
    qvtest::TScoreMidi s(1, 2);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Attach();
    ASSERT_NE(AddTrill(s, 8), nullptr);
    EXPECT_EQ(DurationsOf(s.MidiMeasure(0)), (std::vector<int32_t>(8, 15)));
    EXPECT_EQ(PitchesOf(s.MidiMeasure(0)), (std::vector<int32_t>{71, 72, 71, 72, 71, 72, 71, 72}));
    // The written note is not replaced: it becomes the first piece and is cut to its length.
    EXPECT_EQ(MidiNoteOf(stem->GetFirstNote())->GetDuration(), 15);
}

// A rate of zero makes no pieces, so the note must keep its 120 ticks and its tie to the next
// note, as if there were no trill.
TEST(ScoreToMidiGroups, ATrillOfRateZeroPlaysTheNoteAndKeepsItsTie) {
    qvtest::TScoreMidi s(1, 2);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    CStemChunk* next = s.AddStem(0, 0x2000, 4, {StepWord(0)});
    stem->GetFirstNote()->TieTo(&s.direct, next->GetFirstNote(), false, 1);
    s.Attach();
    ASSERT_NE(AddTrill(s, 0), nullptr);
    EXPECT_EQ(DurationsOf(s.MidiMeasure(0)), (std::vector<int32_t>{120, 120}));
    EXPECT_EQ(MidiNoteOf(stem->GetFirstNote())->GetTieNext(), MidiNoteOf(next->GetFirstNote()));
}

// Both ornaments are present on one stem, but only the mordent shapes it: the lengths are its 15,
// 15, 90 and not the trill's eight times 15.
TEST(ScoreToMidiGroups, TheFirstOrnamentAttachedWins) {
    qvtest::TScoreMidi s(1, 2);
    CStemChunk* stem = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Attach();
    stem->SetArticulations(Marks({{CArticulationSet::kMordent, -1}}));
    s.Process();
    ASSERT_NE(AddTrill(s, 8), nullptr);
    EXPECT_EQ(DurationsOf(s.MidiMeasure(0)), (std::vector<int32_t>{15, 15, 90}));
}

TEST(ScoreToMidiGroups, AGlissandoFillsTheSemitonesBetween) {
    struct TCase {
        int32_t steps;
        // Counts the two written notes too. From 71 to 72 there are just these 2; from 71 to 83
        // the slide plays 71 to 82, which is 12 notes, and the end note makes 13.
        size_t notes;
    };
    // One step up from B is C (a semitone): nothing between; seven steps up is an octave.
    for (const TCase& c : std::vector<TCase>{{1, 2}, {7, 13}}) {
        qvtest::TScoreMidi s(1, 2);
        CStemChunk* from = s.AddStem(0, 0x1000, 4, {StepWord(0)});
        s.AddStem(0, 0x2000, 4, {StepWord(c.steps)});
        s.Attach();
        CGlissChunkData* gliss = from->GetFirstNote()->AddGlissando(&s.direct);
        ASSERT_NE(gliss, nullptr);
        // The glissando is added after the score was attached, so its MIDI side is synchronised by
        // hand before Process.
        gliss->SyncMidi();
        s.Process();
        EXPECT_EQ(NotesOf(s.MidiMeasure(0)).size(), c.notes) << c.steps;
    }
}

// The slide runs through the first quarter and the end note sounds on its beat for its whole value.
TEST(ScoreToMidiGroups, AGlissandoArrivesOnTheEndNotesBeat) {
    qvtest::TScoreMidi s(1, 2);
    CStemChunk* from = s.AddStem(0, 0x1000, 4, {StepWord(0)});
    CStemChunk* to = s.AddStem(0, 0x2000, 4, {StepWord(2)});
    s.Attach();
    CGlissChunkData* gliss = from->GetFirstNote()->AddGlissando(&s.direct);
    ASSERT_NE(gliss, nullptr);
    gliss->SyncMidi();
    s.Process();
    std::vector<std::string> notes = NotesOf(s.MidiMeasure(0));
    // The texts begin with the time, and std::stoi stops at the plus sign. Comparing times alone
    // is enough, as no two of these notes start together.
    std::sort(notes.begin(), notes.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    // B, C and C sharp a third of the quarter each; D on the second beat.
    EXPECT_EQ(notes, (std::vector<std::string>{"0+40:71", "40+40:72", "80+40:73", "120+120:74"}));
    // Checks through the end stem's own note that the 74 at 120 is the written one, left in its
    // place by the slide.
    EXPECT_EQ(MidiNoteOf(to->GetFirstNote())->GetTime(), 120);
}

// Tests the rule by itself, without a score. The order of the list decides between ornaments: the
// trill stands before the mordent and shuts it out, while the slur and the glissando act beside
// it. A group that is not in the list is refused.
TEST(ScoreToMidiGroups, PrecedenceLetsTheFirstOrnamentAndAGlissandoAct) {
    CMidiTrill trill(1);
    CMidiMordent mordent(2, false);
    CMidiGlissando gliss(3);
    CMidiSlur slur(4);
    const std::vector<CMidiNoteGroup*> groups{&slur, &trill, &mordent, &gliss};
    EXPECT_TRUE(CanGroupActOnNote(groups, &slur));
    EXPECT_TRUE(CanGroupActOnNote(groups, &trill));
    EXPECT_FALSE(CanGroupActOnNote(groups, &mordent));
    EXPECT_TRUE(CanGroupActOnNote(groups, &gliss));
    CMidiTurn absent(5);
    EXPECT_FALSE(CanGroupActOnNote(groups, &absent));
}


TEST(ScoreToMidiGroups, OnlyAStemTakesArticulationAndVelocityModulationGroups) {
    IPropertiesOwner program;
    // The velocity modulation depends on a program setting, so the test supplies its own
    // properties. They are declared before the scope that points to them and are therefore
    // destroyed after it.
    program.CreateInternalSettings(false);
    program.AddBool(kSettingVelocityAsMod, false, true);
    CProgramPropertiesScope scope(&program);
    // Made outside the table because its mark has to be set before it is moved in.
    auto stem = std::make_unique<CStemChunk>(1);
    stem->SetArticulations(Marks({{CArticulationSet::kMordent, -1}}));
    // A plain array, since a unique_ptr can be moved but not copied, and filling a std::vector
    // from a braced list would need copies.
    const struct {
        const char* name;
        std::unique_ptr<CDurationChunk> chunk;
        bool grouped;
    } cases[] = {
        {"stem", std::move(stem), true},
        {"rest", std::make_unique<CRestChunk>(2), false},
        {"tablature stem", std::make_unique<CTabulatureStemChunk>(3), false},
    };
    for (const auto& c : cases) {
        RefreshDurationChunkGroups(*c.chunk);
        // The mordent gives the stem exactly one group; the rest and the tablature stem stay
        // without one, and without a velocity modulation, although the setting is on.
        EXPECT_EQ(c.chunk->GetMidiGroups().size(), c.grouped ? 1u : 0u) << c.name;
        EXPECT_EQ(c.chunk->GetMidiVelocityMod() != nullptr, c.grouped) << c.name;
    }
}

using Bytes = std::vector<uint8_t>;

// A chunk of a written file: "MTrk", the length and the events, each a delta time and a message.
Bytes TrackChunk(std::initializer_list<Bytes> events) {
    // The four zeros hold the place of the length, which is known once the events are in.
    Bytes chunk{'M', 'T', 'r', 'k', 0, 0, 0, 0};
    // The pieces are joined as they stand, so a delta time and its message may be given
    // separately, as with {120} and tempo120 below.
    for (const Bytes& event : events) chunk.insert(chunk.end(), event.begin(), event.end());
    const auto n = static_cast<uint32_t>(chunk.size() - 8);
    // Writes the length with the highest byte first, leaving out the 8 bytes of tag and length.
    // The 20 bytes of plainFixed's events give 0, 0, 0, 20.
    for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    return chunk;
}

// A plain chord C5 F5 on the first beat and a chord B4 E5 with a mark on the second, in the first
// of two 4/4 measures. Each note goes before the events it ties with when it is built, so a chord
// whose heads are built low to high plays high to low, its note-offs too. Refreshing the marked
// stem's groups queues the measure; its refresh writes the same file every time.
TEST(ScoreToMidiGroups, RefreshingAMarkedChordKeepsItsEventsInTheirOrder) {
    // 0x07A120 is 500000 microseconds a quarter, which is 120 quarters a minute. The delta time is
    // left out here and in end, so that both can follow different waits; fourFour includes its
    // own.
    const Bytes tempo120{0xFF, 0x51, 3, 0x07, 0xA1, 0x20};
    const Bytes fourFour{0, 0xFF, 0x58, 4, 4, 2, 0x78, 8};
    const Bytes end{0xFF, 0x2F, 0};
    // Tempo 120 and 4/4 at 0, the end at 960.
    const Bytes plainFixed = TrackChunk({{0}, tempo120, fourFour, {0x87, 0x40}, end});
    // The plain chord from 0 to 120, the marked one from 120 with velocity v and its note-offs after
    // 60 or 120 ticks, the end at 960 (780 or 720 ticks later).
    auto staff = [&end](uint8_t v, bool half) {
        // The delta times must add up to 960 in both forms: 120 + 60 + 780 and 120 + 120 + 720. A
        // delta above 127 takes two bytes of seven bits each: 0x86 0x0C is 6 * 128 + 12 = 780, and
        // 0x85 0x50 is 5 * 128 + 80 = 720.
        return TrackChunk({{0, 0xC0, 0},
                           {0, 0x90, 77, 85},
                           {0, 0x90, 72, 85},
                           {120, 0x80, 77, 85},
                           {0, 0x80, 72, 85},
                           {0, 0x90, 76, v},
                           {0, 0x90, 71, v},
                           {uint8_t(half ? 60 : 120), 0x80, 76, 85},
                           {0, 0x80, 71, 85},
                           half ? Bytes{0x86, 0x0C} : Bytes{0x85, 0x50},
                           end});
    };
    struct TCase {
        const char* name;
        CArticulationSet marks;
        int fermataPercent;
        Bytes fixed, staff;
    };
    // The staccato and the accent change only the staff track. The fermata changes only the tempo
    // track: 0x0F4240 is 1000000 microseconds a quarter, twice the usual, set at 120 and taken
    // back at 240, with 720 ticks left to the end.
    const TCase cases[] = {
        {"staccato 50 %: the note-offs at 180",
         Marks({{CArticulationSet::kStaccato, -1}, {CArticulationSet::kStaccatoPercent, 50}}), 0, plainFixed,
         staff(85, true)},
        {"accent 25 %: velocity 106",
         Marks({{CArticulationSet::kAccent, -1}, {CArticulationSet::kAccentPercent, 25}}), 0, plainFixed,
         staff(106, false)},
        {"fermata at half the tempo: 60 from 120 to 240", Marks({}), 50,
         TrackChunk({{0},
                     tempo120,
                     fourFour,
                     {120, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40},
                     {120},
                     tempo120,
                     {0x85, 0x50},
                     end}),
         staff(85, false)},
    };
    for (const TCase& c : cases) {
        qvtest::TScoreMidi s{1, 2};
        s.AddStem(0, 0x1000, 4, {StepWord(1), StepWord(4)});
        CStemChunk* stem = s.AddStem(0, 0x2000, 4, {StepWord(0), StepWord(3)});
        stem->SetArticulations(c.marks);
        // Zero stands for a case without a fermata.
        if (c.fermataPercent > 0) {
            stem->SetFermataTempoPercent(c.fermataPercent);
            stem->SetFermata(1);
        }
        s.Attach();
        s.Process();
        // The file header: a length of 6, format 1, two tracks and 120 ticks a quarter. The track
        // with tempo and metre comes before the staff's.
        Bytes expected{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120};
        expected.insert(expected.end(), c.fixed.begin(), c.fixed.end());
        expected.insert(expected.end(), c.staff.begin(), c.staff.end());
        // The first pass checks the file as first processed, the next two after one and two
        // refreshes. An order that flipped with each refresh would show in the second pass even if
        // the third brought it back.
        for (int refreshes = 0; refreshes < 3; ++refreshes) {
            if (refreshes > 0) {
                RefreshDurationChunkGroups(*stem);
                s.Process();
            }
            CMidiFileWriter writer(s.Root());
            ASSERT_TRUE(writer.Build(false));
            // Compared as hex text, so that a failure prints the bytes in a readable form.
            EXPECT_EQ(qvtest::HexBytes(Bytes(writer.GetData(), writer.GetData() + writer.GetSize())),
                      qvtest::HexBytes(expected))
                << c.name << ", refreshed " << refreshes << " times";
        }
    }
}

// A trill on the last quarter of the first measure, tied to the first quarter of the second: the
// trill splits the note and links its last piece to the tied note. Processing both measures again
// re-derives both notes from the score before the trill splits the first again, and leaves the
// model as the first processing did.
TEST(ScoreToMidiGroups, ProcessingATrilledNoteTiedOverTheBarlineAgainKeepsItsLinkToTheTiedNote) {
    qvtest::TScoreMidi s(1, 2);
    for (int i = 0; i < 3; ++i) s.AddStem(0, 0x1000 * (i + 1), 4, {StepWord(2)});
    CStemChunk* stem = s.AddStem(0, 0x4000, 4, {StepWord(0)});
    CStemChunk* next = s.AddStem(1, 0x1000, 4, {StepWord(0)});
    stem->GetFirstNote()->TieTo(&s.direct, next->GetFirstNote(), false, 1);
    s.Attach();
    // The anchors lie on either side of the fourth beat at 0x4000, so the trill takes in the last
    // quarter alone.
    CLongChunkData* data = CLongChunkData::CreateWithAnchors(&s.direct, CTrillChunkData::kTag, 0, s.Measure(0), 0x3800,
                                                             s.Measure(0), 0x4800);
    auto* trill = dynamic_cast<CTrillChunkData*>(data);
    ASSERT_NE(trill, nullptr);
    trill->SetPermutationLevel(4);
    trill->RefreshMembers();
    trill->SyncMidi();
    s.Process();
    // Rate 4 cuts the last quarter into pieces of 120 / 4 = 30 ticks, and the fourth ends at 450 +
    // 30 = 480, on the barline.
    const std::vector<std::string> first{"0+120:74",  "120+120:74", "240+120:74", "360+30:71",
                                         "390+30:72", "420+30:71",  "450+30:72"};
    for (int processed = 1; processed <= 2; ++processed) {
        SCOPED_TRACE("processed " + std::to_string(processed) + " times");
        EXPECT_EQ(NotesOf(s.MidiMeasure(0)), first);
        EXPECT_EQ(NotesOf(s.MidiMeasure(1)), (std::vector<std::string>{"0+120:71"}));
        // The last piece (an upper neighbour) leads on to the tied note.
        const CMidiNote* piece = MidiNoteOf(stem->GetFirstNote());
        ASSERT_NE(piece, nullptr);
        int pieces = 1;
        // The chain of pieces runs on into the tied note of the second measure. Without the check
        // of the measure the walk would go past the last piece and count that note as a fifth.
        while (piece->GetSplitNext() != nullptr && piece->GetSplitNext()->GetMeasure() == s.MidiMeasure(0)) {
            piece = piece->GetSplitNext();
            ++pieces;
        }
        EXPECT_EQ(pieces, 4);
        EXPECT_EQ(piece->GetSplitNext(), MidiNoteOf(next->GetFirstNote()));
        // Both measures are invalidated, since the link under test crosses the barline and both of
        // its ends have to be derived again.
        s.MidiMeasure(0)->Invalidate(true);
        s.MidiMeasure(1)->Invalidate(true);
        s.Process();
    }
}

}  // namespace
