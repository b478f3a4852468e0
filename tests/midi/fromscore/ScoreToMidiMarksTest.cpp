/*
 * Plays marks of a score, such as accelerandos, fermatas, hairpins and arpeggios, into MIDI and
 * compares the result with ticks and values worked out by hand. A test builds a small score with
 * TScoreMidi, adds stems, attaches it, sets up the mark and calls Process to realise the measures.
 * It then reads note times, velocities, tempo events or controller events back. Values set on a
 * spanner reach its MIDI side through RefreshMembers and SyncMidi, which therefore come before
 * Process. Several tests invalidate measures and process again, to see that a second pass leaves
 * the same events rather than a second set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/TempoChunkData.h"
#include "score/settings/PreferenceIds.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::MidiNoteOf;
using qvtest::StepWord;

// The generated tempo events of the part's fixed track: absolute tick and microseconds.
std::vector<std::pair<int32_t, int32_t>> GeneratedTempos(const CMidiPart* part) {
    std::vector<std::pair<int32_t, int32_t>> tempos;
    // Tempo events are looked for in track 0 only; the notes of the staves are on the tracks after
    // it.
    const CMidiTrack* track = part->GetTrack(0);
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* tempo = dynamic_cast<const CMidiTempo*>(measure->GetEvent(i));
            // The cast gives null for events of other kinds. Tempos that no group generated are
            // left out, so the counts in the tests cover just what the marks placed.
            if (tempo != nullptr && tempo->IsGenerated()) tempos.emplace_back(tempo->GetAbsoluteTime(), tempo->GetTempo());
        }
    }
    return tempos;
}

// The quarters start at ticks 0, 960 and 1080, and the last one ends at 1200. Ten steps over 1200
// ticks give an event each 120 ticks, but the ramp is measured against 1080, the start of the last
// note. The tenth event, at 1200, brings the old tempo back.
TEST(ScoreToMidiMarks, AnAccelerandoRampsTheTempoInTenSteps) {
    qvtest::TScoreMidi s(1, 3);
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.AddStem(2, 0x1000, 4, {StepWord(0)});
    s.AddStem(2, 0x2000, 4, {StepWord(0)});
    s.Attach();
    // Tempos are microseconds per quarter, so 500000 would be 120 beats a minute. The division
    // truncates, and the expected values below repeat the same integer steps in the same order to
    // land on the same numbers.
    const int32_t base = s.Root().GetDefaultTempo()->GetTempo();
    const int32_t bpm = 60000000 / base;
    auto* data = dynamic_cast<CTempoChunkData*>(
        CLongChunkData::CreateWithAnchors(&s.direct, enf::Tag("acc-"), 0, s.Measure(0), 0x0800, s.Measure(2), 0x2800));
    ASSERT_NE(data, nullptr);
    data->SetStartValue(100);
    data->SetEndValue(150);
    // The percentages were set after the spanner was created on an attached score, so its members
    // and then its MIDI group are brought up to date before the measures are processed.
    data->RefreshMembers();
    data->SyncMidi();
    s.Process();
    const auto tempos = GeneratedTempos(s.Part());
    ASSERT_EQ(tempos.size(), 10u);
    for (size_t i = 0; i < tempos.size(); ++i) EXPECT_EQ(tempos[i].first, int32_t(120 * (i + 1)));
    // With 120 beats a minute, for example, 150 percent gives a delta of 60. The first event then
    // adds 120 * 60 / 1080 = 6 beats and the second 13, cut down from 13.3.
    const int32_t delta = bpm * 150 / 100 - bpm;
    EXPECT_EQ(tempos[0].second, 60000000 / (bpm + 120 * delta / 1080));
    EXPECT_EQ(tempos[1].second, 60000000 / (bpm + 240 * delta / 1080));
    EXPECT_EQ(tempos[9].second, base);
    // Processed again, the same events carry the same tempos.
    s.MidiMeasure(0)->Invalidate(true);
    s.Process();
    // Only the first measure was invalidated, though the ten events lie in three measures.
    // Comparing the whole list, ticks included, would also show events that were added a second
    // time.
    EXPECT_EQ(GeneratedTempos(s.Part()), tempos);
}

// Ten steps over 7 ticks would each be less than one tick long, so no ramp can be laid out and the
// tempo is left alone, even with an end value of 200 percent.
TEST(ScoreToMidiMarks, AnAccelerandoShorterThanTenTicksPlacesNothing) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x1000, 8, {StepWord(0)});  // a 64th: 7 ticks
    s.Attach();
    ASSERT_EQ(MidiNoteOf(stem->GetFirstNote())->GetDuration(), 7);
    auto* data = dynamic_cast<CTempoChunkData*>(
        CLongChunkData::CreateWithAnchors(&s.direct, enf::Tag("acc-"), 0, s.Measure(0), 0x0800, s.Measure(0), 0x1800));
    ASSERT_NE(data, nullptr);
    data->SetStartValue(100);
    data->SetEndValue(200);
    data->RefreshMembers();
    data->SyncMidi();
    s.Process();
    EXPECT_TRUE(GeneratedTempos(s.Part()).empty());
}

// Both staves have a fermata on the quarter from 120 to 240. The slower tempo is needed once at
// 120 and the return once at 240, so two events are expected and not four. At zero percent no
// tempo event may appear at all.
TEST(ScoreToMidiMarks, FermatasAtOneTickShareTheirTempoEvents) {
    struct TCase {
        int percent;
        size_t events;
    };
    for (const TCase& c : std::vector<TCase>{{50, 2}, {0, 0}}) {
        qvtest::TScoreMidi s(2, 1);
        s.AddStem(0, 0x1000, 4, {StepWord(0)}, 0, 0);
        s.AddStem(0, 0x1000, 4, {StepWord(0)}, 0, 1);
        CStemChunk* upper = s.AddStem(0, 0x2000, 4, {StepWord(0)}, 0, 0);
        CStemChunk* lower = s.AddStem(0, 0x2000, 4, {StepWord(0)}, 0, 1);
        s.Attach();
        for (CStemChunk* stem : {upper, lower}) {
            stem->SetFermataTempoPercent(c.percent);
            stem->SetFermata(1);
            // The fermata is set after Attach, so the stem has to rebuild its MIDI groups before
            // Process can take it into account.
            stem->RefreshMidiGroups();
        }
        s.Process();
        const auto tempos = GeneratedTempos(s.Part());
        EXPECT_EQ(tempos.size(), c.events) << c.percent;
        if (c.events == 2) {
            EXPECT_EQ(tempos[0].first, 120);
            EXPECT_EQ(tempos[1].first, 240);
            // Half of the beats per minute, not half of the microseconds: 500000 would be 120
            // beats, 60 after halving, and so 1000000.
            EXPECT_EQ(tempos[0].second, 60000000 / (60000000 / s.Root().GetDefaultTempo()->GetTempo() / 2));
        }
    }
}

// The hairpin covers one chord, so its first and last notes start at the same tick and there is no
// length to interpolate over. Both notes take the start velocity of 40 instead of a division by
// zero or the end value.
TEST(ScoreToMidiMarks, ACrescendoOverOneTickGivesTheBeginVelocity) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* chord = s.AddStem(0, 0x1000, 4, {StepWord(0), StepWord(2)});
    s.Attach();
    auto* data = dynamic_cast<CDynamicsChunkData*>(
        CLongChunkData::CreateWithAnchors(&s.direct, enf::Tag("dyn-"), 0, s.Measure(0), 0x0800, s.Measure(0), 0x1800));
    ASSERT_NE(data, nullptr);
    data->SetStartVelocity(40);
    data->SetEndVelocity(100);
    data->RefreshMembers();
    data->SyncMidi();
    s.Process();
    for (CNoteChunk* head = chord->GetFirstNote(); head != nullptr; head = chord->GetNextNote(head)) {
        EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), 40);
        // The hairpin changes only the played velocity. The note keeps its own value beside it,
        // from which a later pass can start afresh.
        EXPECT_EQ(MidiNoteOf(head)->GetOriginalVelocity(), CNoteBaseChunk::kDefaultVelocity);
    }
}

}  // namespace

#include "midi/fromscore/MidiPerformanceGroups.h"
#include "score/symbols/marks/ArpeggioChunk.h"

namespace {

// The lowest note starts on the beat and the others follow, or the other way round with the
// downward arrow. A spread of 0 leaves the chord together. Nothing is processed explicitly here,
// since the starts are already right after Attach.
TEST(ScoreToMidiMarks, AnArpeggioSpreadsTheChordUpwards) {
    struct TCase {
        uint8_t spread;
        int32_t arrow;
        std::vector<int32_t> starts;  // of the notes from the lowest up
    };
    for (const TCase& c : std::vector<TCase>{{50, 0, {0, 15, 31}}, {50, CArpeggioChunk::kArrowDown, {31, 15, 0}},
                                             {0, 0, {0, 0, 0}}}) {
        qvtest::TScoreMidi s(1, 1);
        CStemChunk* chord = s.AddStem(0, 0x1000, 4, {StepWord(0), StepWord(2), StepWord(4)});
        CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&s.direct, chord->GetVerticalEvent(), c.arrow);
        ASSERT_NE(arpeggio, nullptr);
        arpeggio->SetStyle(c.spread);
        s.Attach();
        // Sorting by pitch puts the starts in the order of the expected list, whatever order the
        // stem keeps its heads in.
        std::vector<std::pair<int32_t, int32_t>> byPitch;
        for (CNoteChunk* head = chord->GetFirstNote(); head != nullptr; head = chord->GetNextNote(head)) {
            byPitch.emplace_back(MidiNoteOf(head)->GetPitch(), MidiNoteOf(head)->GetTime());
        }
        std::sort(byPitch.begin(), byPitch.end());
        std::vector<int32_t> starts;
        for (const auto& [pitch, start] : byPitch) starts.push_back(start);
        EXPECT_EQ(starts, c.starts) << int(c.spread) << "/" << c.arrow;
        // The ends stay.
        for (CNoteChunk* head = chord->GetFirstNote(); head != nullptr; head = chord->GetNextNote(head)) {
            // A delayed note is shortened by its delay: one starting at 31 lasts 89 ticks, so that
            // the chord still ends at 120.
            EXPECT_EQ(MidiNoteOf(head)->GetTime() + MidiNoteOf(head)->GetDuration(), 120);
        }
    }
}

// Top and bottom limit which heads take part, and a head outside keeps its start. With the range
// from step 2 to step 4 the lowest note stays at 0, the next also starts at 0 and the top one at
// 23. A link to the staff below lifts the lower limit, so step 0 joins although the bottom is step
// 2.
TEST(ScoreToMidiMarks, AnArpeggioTakesTheNotesOfItsRangeAndEverythingTowardsALinkedStaff) {
    struct TCase {
        const char* name;
        int32_t top;
        int32_t bottom;
        bool linkedBelow;
        size_t notes;
        std::vector<int32_t> starts;  // of the notes from the lowest up
    };
    const std::vector<TCase> cases = {
        {"the whole chord", CArpeggioChunk::kNoTop, 0, false, 3, {0, 15, 31}},
        {"the upper two", StepWord(4), StepWord(2), false, 2, {0, 0, 23}},
        {"the lowest one alone spreads nothing", StepWord(0), StepWord(0), false, 1, {0, 0, 0}},
        {"a linked end is open", StepWord(4), StepWord(2), true, 3, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(2, 1);
        CStemChunk* chord = s.AddStem(0, 0x1000, 4, {StepWord(0), StepWord(2), StepWord(4)});
        CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&s.direct, chord->GetVerticalEvent(), 0);
        ASSERT_NE(arpeggio, nullptr);
        arpeggio->SetStyle(50);
        if (c.linkedBelow) {
            CStemChunk* lower = s.AddStem(0, 0x1000, 4, {StepWord(0)}, 0, 1);
            CArpeggioChunk* below = CArpeggioChunk::InsertArpeggio(&s.direct, lower->GetVerticalEvent(), 0);
            ASSERT_NE(below, nullptr);
            arpeggio->LinkBelow(below, true);
        }
        s.Attach();
        // The range is set after Attach, so the expected starts depend on Process picking up this
        // change without an explicit Invalidate.
        arpeggio->SetRange(c.top, c.bottom);
        s.Process();
        const auto* group = dynamic_cast<const CMidiArpeggio*>(arpeggio->GetMidiGroup());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetNotes().size(), c.notes);
        // An empty list means that only the number of notes is compared, not that no note should
        // start.
        if (c.starts.empty()) continue;
        std::vector<int32_t> starts;
        for (CNoteChunk* head = chord->GetFirstNote(); head != nullptr; head = chord->GetNextNote(head)) {
            starts.push_back(MidiNoteOf(head)->GetTime());
        }
        EXPECT_EQ(starts, c.starts);
    }
}

// The controller events of a measure: "tick:controller=value", generated ones marked with "*".
std::vector<std::string> ControlsOf(const CMidiMeasure* measure) {
    std::vector<std::string> controls;
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        const auto* control = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i));
        if (control == nullptr) continue;
        controls.push_back(std::to_string(control->GetTime()) + ":" + std::to_string(control->GetController()) + "=" +
                           std::to_string(control->GetValue()) + (control->IsGenerated() ? "*" : ""));
    }
    return controls;
}

// Follows one controller event per stem through its life: created with the mean velocity, kept
// over a second pass, made anew after a deletion and removed when the setting goes off.
TEST(ScoreToMidiMarks, AStemSendsItsMeanVelocityAsModulationWhileTheProgramAsksForIt) {
    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    program.AddBool(kSettingVelocityAsMod, false, true);
    // Locals are destroyed in reverse order, so the score goes first, then the scope, and the
    // settings object outlives both.
    CProgramPropertiesScope scope(&program);
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* chord = s.AddStem(0, 0x2000, 4, {StepWord(0), StepWord(4)});
    CStemChunk* single = s.AddStem(0, 0x4000, 4, {StepWord(2)});
    chord->GetFirstNote()->SetVelocityUndoable(&s.direct, 100);
    chord->GetLastNote()->SetVelocityUndoable(&s.direct, 51);
    s.Attach();
    s.Process();
    CMidiMeasure* measure = s.MidiMeasure(0);
    const int32_t chordStart = MidiNoteOf(chord->GetFirstNote())->GetTime();
    const int32_t singleStart = MidiNoteOf(single->GetFirstNote())->GetTime();
    // The second stem has one note and its velocity was not set here, so the expected value is
    // read from the realised note instead of being written out.
    const int32_t single7 = MidiNoteOf(single->GetFirstNote())->GetVelocity();
    // (100 + 51) / 2 = 75, as 75 × 16383 / 128 in fourteen bits.
    const std::vector<std::string> expected = {std::to_string(chordStart) + ":1=" + std::to_string(75 * 16383 / 128) + "*",
                                               std::to_string(singleStart) + ":1=" +
                                                   std::to_string(single7 * 16383 / 128) + "*"};
    // Multiplying before dividing matters: 75 * 16383 / 128 gives 9599, while 75 * (16383 / 128)
    // would give only 9525.
    EXPECT_EQ(ControlsOf(measure), expected);
    auto* modulation = dynamic_cast<CMidiVelocityAsMod*>(chord->GetMidiVelocityMod());
    ASSERT_NE(modulation, nullptr);
    CMidiControlEvent* control = modulation->GetControlEvent();
    ASSERT_NE(control, nullptr);
    // The controller has to go out on the instrument of the notes it belongs to, or it would act
    // on other notes.
    EXPECT_EQ(control->GetInstrument(), MidiNoteOf(chord->GetFirstNote())->GetInstrument());
    // Realised again: the same event, nothing more.
    measure->Invalidate(true);
    s.Process();
    EXPECT_EQ(modulation->GetControlEvent(), control);
    EXPECT_EQ(ControlsOf(measure), expected);
    // Deleted from a view, it comes back at the next realisation.
    measure->DeleteEvent(control);
    // The group must forget a deleted event, as a pointer left behind would keep the next pass
    // from making a new one.
    EXPECT_EQ(modulation->GetControlEvent(), nullptr);
    measure->Invalidate(true);
    s.Process();
    EXPECT_EQ(ControlsOf(measure), expected);
    // Switched off, the stems drop their groups and the events go.
    program.SetInternalBool(kSettingVelocityAsMod, false);
    // Changing the setting does not reach the stems by itself; each one looks at it when its
    // groups are refreshed. The events vanish with the group, without another Process.
    RefreshDurationChunkGroups(*chord);
    RefreshDurationChunkGroups(*single);
    EXPECT_EQ(chord->GetMidiVelocityMod(), nullptr);
    EXPECT_TRUE(ControlsOf(measure).empty());
}

// Without a program settings object in scope the feature counts as off, so a stem has no
// modulation group and the measure holds no controller event.
TEST(ScoreToMidiMarks, WithoutTheProgramsSettingNoStemSendsModulation) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0x2000, 4, {StepWord(0)});
    s.Attach();
    s.Process();
    EXPECT_EQ(stem->GetMidiVelocityMod(), nullptr);
    EXPECT_TRUE(ControlsOf(s.MidiMeasure(0)).empty());
}

// A hairpin from 40 to 100 over the quarters on the first beats of five 4/4 measures and the
// second quarter of the last one, after a quarter or a half.
struct THairpin {
    // The score is declared first because the constructor fills the pointers below from it.
    qvtest::TScoreMidi s{1, 5};
    std::vector<CStemChunk*> stems;
    // The note whose length decides where the last one starts. It lies under the hairpin too, but
    // its velocity is not collected.
    CStemChunk* before = nullptr;

    explicit THairpin(int32_t beforeCode) {
        for (int c = 0; c < 4; ++c) stems.push_back(s.AddStem(c, 0x1000, 4, {StepWord(0)}));
        before = s.AddStem(4, 0x1000, beforeCode, {StepWord(2)});
        stems.push_back(s.AddStem(4, 0x2000, 4, {StepWord(0)}));
        s.Attach();
        auto* data = dynamic_cast<CDynamicsChunkData*>(CLongChunkData::CreateWithAnchors(
            &s.direct, enf::Tag("dyn-"), 0, s.Measure(0), 0x0800, s.Measure(4), 0x2800));
        // A fatal gtest assertion cannot be used in a constructor. Without the hairpin the
        // velocities stay as they were, and the comparisons in the test fail instead.
        if (data == nullptr) return;
        data->SetStartVelocity(40);
        data->SetEndVelocity(100);
        data->RefreshMembers();
        data->SyncMidi();
        s.Process();
    }
    std::vector<int32_t> Velocities() const {
        std::vector<int32_t> velocities;
        for (const CStemChunk* stem : stems) velocities.push_back(MidiNoteOf(stem->GetFirstNote())->GetVelocity());
        return velocities;
    }
};

// Lengthening the note before the hairpin's last one moves that note from 2040 to 2160 ticks: every
// queued measure of the hairpin is realised with the moved end, as in a model built after the edit.
TEST(ScoreToMidiMarks, ACrescendoFollowsItsLastNoteMovedByAnEdit) {
    THairpin edited(4);
    // The four quarters start at 0, 480, 960 and 1440. With the end at 2040 the second gets 40 +
    // 60 * 480 / 2040 = 54, the fraction being dropped.
    ASSERT_EQ(edited.Velocities(), (std::vector<int32_t>{40, 54, 68, 82, 100}));
    edited.before->SetDurationCode(3);
    // The new length moves the following note only once the voice times are computed again, so
    // this must come before the measures are realised.
    edited.s.Score().ComputeVoiceTimes();
    for (int c = 0; c < 5; ++c) edited.s.MidiMeasure(c)->Invalidate(true);
    edited.s.Process();
    const THairpin built(3);
    // With the end at 2160 the second note gets 40 + 60 * 480 / 2160 = 53 and the fourth exactly
    // 80. Notes in untouched measures change too, which is why all five were invalidated.
    EXPECT_EQ(built.Velocities(), (std::vector<int32_t>{40, 53, 66, 80, 100}));
    EXPECT_EQ(edited.Velocities(), built.Velocities());
}

}  // namespace
