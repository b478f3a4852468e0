/*
 * Checks the root of the MIDI model: its defaults, the numbering of parts and tracks, lookup by
 * id, range selection, and above all what a change of division does. A division change gives
 * systems a new length in ticks while the events keep their absolute ticks, so the tests compare
 * ticks, tied lengths and the measure an event ends up in. Parts and events are built with helper
 * functions, either in a fake document that hands out ids and records hints, or in a bare root
 * without one. Undoable changes go through a transaction, with a history where the test undoes
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::AddControl;
using qvtest::AddMeta;
using qvtest::AddNote;

TEST(MidiRoot, ANewRootHasItsDefaults) {
    CMidi root;
    EXPECT_EQ(root.GetTicksPerQuarter(), 120);
    EXPECT_EQ(root.GetSmfFormat(), 1);
    EXPECT_EQ(root.GetPartCount(), 0);
    for (int device = 0; device < CMidi::kDeviceCount; ++device) {
        EXPECT_EQ(root.GetLeftVolume(device), 0xFFFFu);
        EXPECT_EQ(root.GetRightVolume(device), 0xFFFFu);
    }
    EXPECT_EQ(root.GetTransposition(), 0);
    EXPECT_EQ(root.GetSnapCommand(), 22404);
    EXPECT_EQ(root.GetSnapGrid(), 1);
    EXPECT_EQ(root.GetPlayStart(), -1);
    EXPECT_TRUE(root.IsWholeScore());
    EXPECT_FALSE(root.IsLooping());
    EXPECT_EQ(root.GetId(), -1);
    EXPECT_EQ(root.GetEndTick(), 0);

    struct TCase {
        int32_t code, ticks;
    };
    // Code 1 is eight quarters, 960 ticks, and each further code halves it with the fraction cut
    // off: code 9 is 960 / 256 = 3.75, so 3. Codes outside the range, here 0 and 40, give 0.
    for (const TCase& c : {TCase{1, 960}, TCase{2, 480}, TCase{3, 240}, TCase{4, 120}, TCase{5, 60}, TCase{9, 3},
                           TCase{0, 0}, TCase{40, 0}}) {
        EXPECT_EQ(root.DurationCodeToTicks(c.code), c.ticks) << c.code;
    }
}

// Ids come from a counter that belongs to the document. A root without one has no counter to
// advance, so each object made in it gets the id 0, which makes lookup by id ambiguous there.
TEST(MidiRoot, ADetachedRootHandsOutIdZero) {
    CMidi root;
    EXPECT_EQ(root.NewObjectId(), 0);
    EXPECT_EQ(root.NewObjectId(), 0);
    EXPECT_EQ(root.GetUndoManager(), nullptr);
    EXPECT_EQ(root.GetObjectIdCounter(), nullptr);
    CMidiPart* part = root.CreatePart(0);
    EXPECT_EQ(part->GetId(), 0);
    // A new part is not empty: it starts with one fixed track. This is why the track counts in the
    // other tests are one higher than the number given to MakePlainPart.
    ASSERT_EQ(part->GetTrackCount(), 1);
    EXPECT_EQ(part->GetTrack(0)->GetId(), 0);
    EXPECT_TRUE(part->GetTrack(0)->IsFixed());
    // Ids that repeat are found in order.
    CMidiPart* second = root.CreatePart(1);
    EXPECT_EQ(root.FindPartById(0), part);
    root.RemovePart(part, true);
    EXPECT_EQ(root.FindPartById(0), second);
}

TEST(MidiRoot, PartsAreRenumberedAndAnnounced) {
    qvtest::TFakeDocument doc;
    CMidi& root = doc.root;
    CMidiPart* a = qvtest::MakePlainPart(root, 2, 1);  // three tracks
    CMidiPart* b = qvtest::MakePlainPart(root, 0, 1);  // one track
    // Building the two parts left hints of its own. They are dropped, so that the next comparison
    // sees those of CreatePart alone.
    doc.hints.clear();
    CMidiPart* created = root.CreatePart(0);
    EXPECT_EQ(doc.hints, (std::vector<std::string>{"9", "6"}));
    const std::vector<CMidiPart*> order{created, a, b};
    // The new part goes in front with one track, so a begins at 1, and b at 1 + 3 = 4. Global
    // track numbers are the running sum of the track counts before a part.
    const int32_t expectedFirst[] = {0, 1, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(root.GetPart(i), order[i]);
        EXPECT_EQ(order[i]->GetPartIndex(), i);
        EXPECT_EQ(order[i]->GetFirstGlobalTrack(), expectedFirst[i]) << i;
    }
    EXPECT_EQ(b->GetTrack(0)->GetGlobalIndex(), 4);
    EXPECT_EQ(root.FindPartById(a->GetId()), a);

    doc.hints.clear();
    // Read before the part is removed, because both hints carry the id and the lookup after them
    // needs it.
    const int32_t id = created->GetId();
    root.RemovePart(created, true);
    EXPECT_EQ(doc.hints, (std::vector<std::string>{"7:" + std::to_string(id), "8:" + std::to_string(id)}));
    EXPECT_EQ(root.FindPartById(id), nullptr);
    EXPECT_EQ(a->GetPartIndex(), 0);
    EXPECT_EQ(b->GetPartIndex(), 1);
    EXPECT_EQ(a->GetFirstGlobalTrack(), 0);
    EXPECT_EQ(b->GetFirstGlobalTrack(), 3);
    // A part of another root is left alone.
    CMidi other;
    CMidiPart* foreign = other.CreatePart(0);
    // The null result tells the caller that nothing was removed, and the foreign part stays in its
    // own root.
    EXPECT_EQ(root.RemovePart(foreign, false), nullptr);
    EXPECT_EQ(other.GetPartCount(), 1);

    // Tracks across the parts, both ways.
    EXPECT_EQ(root.GetFirstTrack(), a->GetTrack(0));
    EXPECT_EQ(root.GetNextTrack(a->GetTrack(2)), b->GetTrack(0));
    EXPECT_EQ(root.GetNextTrack(b->GetTrack(0)), nullptr);
    EXPECT_EQ(root.GetPreviousTrack(b->GetTrack(0)), a->GetTrack(2));
    // Null stands for the place outside the score: going back from it reaches the last track, and
    // going on from it, as with GetNextPart below, reaches the first part.
    EXPECT_EQ(root.GetPreviousTrack(nullptr), b->GetTrack(0));
    EXPECT_EQ(root.GetNextPart(nullptr), a);
    EXPECT_EQ(root.GetPreviousPart(a), nullptr);
}

TEST(MidiRoot, ARangeFromBeyondTheEndSelectsTheWholeScore) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 10);
    ASSERT_EQ(doc.root.GetEndTick(), 4800);
    CMidiInstrument* channel1 = doc.list.CreateInstrument();
    channel1->SetChannel(1);
    CMidiInstrument* channel3 = doc.list.CreateInstrument();
    channel3->SetChannel(3);
    std::vector<CMidiTrackEvent*> ones;
    std::vector<CMidiTrackEvent*> threes;
    // Each of the ten measures gets one event per channel, at ticks 100 and 200 of its system, so
    // the absolute ticks are s * 480 + 100 and s * 480 + 200.
    for (int s = 0; s < 10; ++s) {
        CMidiMeasure* measure = part->GetSystem(s)->GetMeasureSlot(1);
        ones.push_back(AddControl(measure, 100, 7, 1, channel1));
        threes.push_back(AddControl(measure, 200, 7, 1, channel3));
    }
    // The score ends at 4800, so a start of 5000 lies beyond it. The range is then dropped, with
    // -1 at both ends, and the whole score is selected; the channel mask still applies, and bit 1
    // reaches the events on channel 1 but not those on channel 3.
    doc.root.SelectRange(5000, 6000, 1u << 1);
    EXPECT_EQ(doc.root.GetRangeStart(), -1);
    EXPECT_EQ(doc.root.GetRangeEnd(), -1);
    for (int s = 0; s < 10; ++s) {
        EXPECT_TRUE(ones[s]->IsSelected()) << s;
        EXPECT_FALSE(threes[s]->IsSelected()) << s;
    }
    EXPECT_TRUE(part->HasSelection());

    // A range inside the score reaches the measures it covers, with ticks of their systems.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(part->HasSelection());
    // Both ends are chosen to hit an event exactly: 580 is 480 + 100 and 1060 is 2 * 480 + 100.
    // Both are selected, as is 680 between them, so the range includes its two limits; 1160 is
    // left out.
    doc.root.SelectRange(580, 1060, 1u << 1 | 1u << 3);
    for (int s = 0; s < 10; ++s) {
        const int32_t one = s * 480 + 100;
        const int32_t three = s * 480 + 200;
        EXPECT_EQ(ones[s]->IsSelected(), one >= 580 && one <= 1060) << s;
        EXPECT_EQ(threes[s]->IsSelected(), three >= 580 && three <= 1060) << s;
    }
    // The range starts in the second system, at 580 - 480 = 100 of its own ticks. The third system
    // is entered from its beginning, so its start has no tick and stays negative.
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1)->GetRangeStart(), 100);
    EXPECT_LT(part->GetSystem(2)->GetMeasureSlot(1)->GetRangeStart(), 0);  // open

    // With false the events are highlighted but the root itself is not marked, so IsHighlighted on
    // the root says nothing about its events.
    doc.root.HighlightAll(false);
    EXPECT_FALSE(doc.root.IsHighlighted());
    EXPECT_TRUE(ones[4]->IsHighlighted());
    doc.root.UnhighlightAll(true);
    EXPECT_FALSE(ones[4]->IsHighlighted());
}

TEST(MidiRoot, ObjectsAreFoundByTheirIds) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 3, 4);
    CMidiTrack* track = part->GetTrack(2);
    CMidiSystem* system = part->GetSystem(3);
    // A measure lies where a track and a system cross, so it can be looked up from either side, as
    // the checks below do.
    CMidiMeasure* measure = system->GetTrackMeasure(track);
    CMidiTrackEvent* event = AddControl(measure, 5, 7, 1, nullptr, doc.NextObjectId());
    EXPECT_EQ(doc.root.FindPartById(part->GetId()), part);
    EXPECT_EQ(part->FindTrackById(track->GetId()), track);
    EXPECT_EQ(part->FindSystemById(system->GetId()), system);
    EXPECT_EQ(track->FindMeasureById(measure->GetId()), measure);
    EXPECT_EQ(system->FindMeasureById(measure->GetId()), measure);
    EXPECT_EQ(measure->FindEventById(event->GetId()), event);
    // Each lookup covers one kind of object: a measure's id does not turn up as a track, even
    // within the same part.
    EXPECT_EQ(part->FindTrackById(measure->GetId()), nullptr);

    // The id is saved first, since the track must not be asked for it once it has been removed.
    const int32_t trackId = track->GetId();
    part->RemoveTrack(track, true);
    EXPECT_EQ(part->FindTrackById(trackId), nullptr);
    const int32_t systemId = system->GetId();
    part->RemoveSystem(system, true);
    EXPECT_EQ(part->FindSystemById(systemId), nullptr);
    // Removing one of the four systems takes a measure out of each track that is left, so three
    // remain.
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 3);
}

TEST(MidiRoot, ADivisionChangeKeepsEveryAbsoluteTick) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
    CMidiTrack* track = part->GetTrack(1);
    CMidiTrackEvent* atSix = AddControl(part->GetSystem(1)->GetMeasureSlot(1), 120, 7, 1);
    CMidiTrackEvent* atTwelve = AddControl(part->GetSystem(2)->GetMeasureSlot(1), 240, 7, 1);
    CMidiTrackEvent* early = AddControl(part->GetSystem(0)->GetMeasureSlot(1), 30, 7, 1);
    // A tempo event in the first track shows that the change reaches the events of all tracks, not
    // just those of the track with the controls.
    CMidiTrackEvent* tempo = AddMeta<CMidiTempo>(part->GetSystem(2)->GetFirstTrackMeasure(), 0);
    ASSERT_EQ(atSix->GetAbsoluteTime(), 600);
    ASSERT_EQ(atTwelve->GetAbsoluteTime(), 1200);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    transaction.Begin(0);
    // Doubling the division makes a 4/4 system 960 ticks long instead of 480, and ticks are not
    // scaled along. The event at 600 thus drops back from the second system to the first, the one
    // at 1200 from the third to the second, where it is 240 ticks in.
    doc.root.SetDivision(transaction, 240);
    transaction.Commit();
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 240);
    EXPECT_EQ(part->GetSystem(0)->GetLength(), 960);
    EXPECT_EQ(atSix->GetAbsoluteTime(), 600);
    EXPECT_EQ(atSix->GetMeasure(), part->GetSystem(0)->GetMeasureSlot(1));
    EXPECT_EQ(atTwelve->GetAbsoluteTime(), 1200);
    EXPECT_EQ(atTwelve->GetMeasure(), part->GetSystem(1)->GetMeasureSlot(1));
    EXPECT_EQ(early->GetAbsoluteTime(), 30);
    EXPECT_EQ(tempo->GetAbsoluteTime(), 960);
    // The two events began in different measures and now share one, where they have to be in tick
    // order.
    EXPECT_EQ(track->GetNextEvent(early), atSix);

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 120);
    EXPECT_EQ(atSix->GetAbsoluteTime(), 600);
    // The undo has to restore the measure as well as the tick: with 480 ticks a system, 600
    // belongs to the second one again.
    EXPECT_EQ(atSix->GetMeasure(), part->GetSystem(1)->GetMeasureSlot(1));

    // Divisions below 1 or beyond what a MIDI file can state are refused.
    for (const int32_t division : {0, -5, 0x8000, 0x10000000, 0x7FFFFFFF}) {
        // A MIDI file has 15 bits for ticks per quarter, so 0x8000 is the first value too large.
        // Both ways of setting the division leave the 120 in place.
        doc.root.SetDivision(transaction, division);
        EXPECT_FALSE(doc.root.ApplyDivision(division)) << division;
        EXPECT_EQ(doc.root.GetTicksPerQuarter(), 120) << division;
    }
    ASSERT_TRUE(doc.root.ApplyDivision(CMidi::kMaxTicksPerQuarter));
    // The largest division is accepted, and the longest duration code is still eight quarters of
    // it.
    EXPECT_EQ(doc.root.DurationCodeToTicks(1), CMidi::kMaxTicksPerQuarter * 8);
}

// A note tied over a barline keeps its tick and its whole length: the chain is laid out again from
// its first piece, whose later pieces are neither cut off nor moved on their own.
TEST(MidiRoot, ADivisionChangeKeepsATiedNoteWhole) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiTrack* track = part->GetTrack(1);
    CMidiNote* note = AddNote(part->GetSystem(0)->GetMeasureSlot(1), 400, 80, 60);
    // The note is given 400 ticks and ends at 800, past the barline at 480, which splits it into
    // tied pieces.
    ASSERT_TRUE(track->MoveNote(note, 400, 400));
    ASSERT_NE(note->GetTieNext(), nullptr);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    // Each division starts from the result of the one before. At 240 a system has 960 ticks and
    // spans the whole note; at 60 it has 240, so barlines at 480 and 720 cut it; at 120 the first
    // layout is due again.
    for (const int32_t division : {240, 60, 120}) {
        const struct {
            int32_t division;
        } c{division};
        transaction.Begin(0);
        doc.root.SetDivision(transaction, c.division);
        transaction.Commit();
        ASSERT_EQ(doc.root.GetTicksPerQuarter(), c.division);
        EXPECT_EQ(note->GetAbsoluteTime(), 400) << c.division;
        EXPECT_EQ(note->GetTiedDuration(0), 400) << c.division;
        // Every piece is in the track, one after another.
        int32_t end = note->GetAbsoluteTime();
        // Walks the chain with the expected start of the next piece in end. A gap, an overlap or a
        // lost piece shows up at once, and the sum has to come out at 400 + 400 = 800.
        for (const CMidiNote* piece = note; piece != nullptr; piece = piece->GetTieNext()) {
            EXPECT_EQ(piece->GetMeasure()->GetTrack(), track) << c.division;
            EXPECT_EQ(piece->GetAbsoluteTime(), end) << c.division;
            end += piece->GetDuration();
        }
        EXPECT_EQ(end, 800) << c.division;
    }
}

// A line of short notes over several measures, as a MIDI file brings them: after a smaller or larger
// division every note still starts on its tick and lasts as long.
TEST(MidiRoot, ADivisionChangeKeepsTheTicksOfAWholeLineOfNotes) {
    for (const int32_t division : {48, 96, 240}) {
        SCOPED_TRACE(division);
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
        std::vector<std::pair<CMidiNote*, int32_t>> notes;
        // There are 48 notes, one each 30 ticks and each 40 long, so neighbours overlap by 10. The
        // pitches climb through twelve steps, which keeps two overlapping notes from sharing a
        // pitch.
        for (int32_t tick = 0; tick < 1440; tick += 30) {
            CMidiMeasure* measure = part->GetSystem(tick / 480)->GetMeasureSlot(1);
            notes.emplace_back(AddNote(measure, tick % 480, 40, 60 + tick / 30 % 12), tick);
        }
        // No history and no Begin here: the change is made without an undo step, and the result
        // alone is compared.
        CUndoTransaction transaction(nullptr, nullptr, &doc.idCounter);
        doc.root.SetDivision(transaction, division);
        ASSERT_EQ(doc.root.GetTicksPerQuarter(), division);
        for (const auto& [note, tick] : notes) {
            EXPECT_EQ(note->GetAbsoluteTime(), tick);
            EXPECT_EQ(note->GetTiedDuration(0), 40) << tick;
            // In the column that holds its tick, so that a saved file has it there too.
            EXPECT_LT(note->GetTime(), note->GetMeasure()->GetSystem()->GetLength()) << tick;
        }
        // The score is written out and read into a second document, so the ticks are also checked
        // as a MIDI file carries them.
        CMidiFileWriter writer(doc.root);
        ASSERT_TRUE(writer.Build(false));
        qvtest::TFakeDocument back;
        CMidiFileReader reader(writer.GetSize(), writer.GetData());
        ASSERT_TRUE(reader.ReadBuffer(back.root));
        std::vector<int32_t> written;
        for (CMidiTrack* track = back.root.GetFirstTrack(); track != nullptr; track = back.root.GetNextTrack(track)) {
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
                    // A note over a barline comes back as a chain of tied pieces. Counting the
                    // first piece alone gives one entry per original note.
                    if (note != nullptr && note->GetTiePrevious() == nullptr) written.push_back(note->GetAbsoluteTime());
                }
            }
        }
        // Notes are collected track by track, so they are sorted before the comparison with the
        // original ticks, which already ascend.
        std::sort(written.begin(), written.end());
        std::vector<int32_t> ticks;
        for (const auto& entry : notes) ticks.push_back(entry.second);
        EXPECT_EQ(written, ticks);
    }
}

TEST(MidiRoot, ADivisionChangeMakesRoomForEventsThatWouldFallOff) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiTrackEvent* last = AddControl(part->GetSystem(1)->GetMeasureSlot(1), 470, 7, 1);
    CUndoTransaction transaction(nullptr, nullptr, &doc.idCounter);
    // Halving the division halves a system to 240 ticks, so the two systems would end at 480 with
    // the event at 480 + 470 = 950 beyond them. Two more are added, and the event lies in the
    // fourth, which covers 720 to 959.
    doc.root.SetDivision(transaction, 60);
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 60);
    EXPECT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(last->GetAbsoluteTime(), 950);
    EXPECT_EQ(last->GetMeasure()->GetSystem(), part->GetSystem(3));
}

TEST(MidiRoot, ADivisionChangeNeedingTooManySystemsIsRefused) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    // An event near 2^30 (a file's tick) in a system of many measures.
    part->GetSystem(1)->SetMeasureCount(CMidiSystem::kMaxMeasureCount);
    CMidiTrackEvent* far = AddControl(part->GetSystem(1)->GetMeasureSlot(1), 0x1FFFFFF, 7, 1);
    CUndoTransaction transaction(nullptr, nullptr, &doc.idCounter);
    // At one tick per quarter a 4/4 measure has 4 ticks, and the event at 33554911 lies more than
    // eight million such measures in. The change is refused as a whole: division, systems and the
    // event's tick all stay as they were.
    doc.root.SetDivision(transaction, 1);
    EXPECT_EQ(doc.root.GetTicksPerQuarter(), 120);
    EXPECT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(far->GetAbsoluteTime(), 480 + 0x1FFFFFF);
}

TEST(MidiRoot, TheDefaultTempoFollowsTheRootsTempo) {
    CMidi root;
    // Given in quarters per minute, while the tempo event stores microseconds per quarter:
    // 60000000 / 100 = 600000.
    root.SetQuarterTempo(100);
    root.RemoveAllParts();
    ASSERT_NE(root.GetDefaultTempo(), nullptr);
    EXPECT_EQ(root.GetDefaultTempo()->GetTempo(), 600000);
    // Without a score it stays in no measure.
    EXPECT_EQ(root.GetDefaultTempo()->GetMeasure(), nullptr);
}

}  // namespace
