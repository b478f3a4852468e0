/*
 * Checks how a MIDI system, one column of measures across the tracks of a part, keeps its time
 * signature, its length, its keys and its place in the part. Most tests build a part with
 * MakePlainPart, change one system and then read its neighbours, because start ticks, signatures
 * and keys carry on into the later systems. Tests that give their transaction a CUndoHistory also
 * step back over the edit. Ticks count 120 to a quarter unless a test changes the division, so a
 * 4/4 measure is 480 ticks long.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::AddControl;
using qvtest::AddMeta;

struct TSignature {
    int32_t numerator, denominator, clocks, notated32nds;
};

// Gathers the four values into one struct, so that a single comparison shows a signature that was
// changed only in part.
TSignature SignatureOf(const CMidiSystem* system) {
    return {system->GetNumerator(), system->GetDenominator(), system->GetClocks(), system->GetNotated32nds()};
}

// The tests wrap this in EXPECT_TRUE, so a failure names the expression but doesn't print the four
// values.
bool operator==(const TSignature& a, const TSignature& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator && a.clocks == b.clocks &&
           a.notated32nds == b.notated32nds;
}

TEST(MidiSystem, ANewSystemHasAnEmptySlotPerTrackAndFourFour) {
    CMidi root;
    // The numbers are the tracks besides track 0 and the systems to make: 2 gives three slots, and
    // 0 leaves the part without systems.
    CMidiPart* part = qvtest::MakePlainPart(root, 2, 0);
    // Made for the part but never put in it, hence the index of -1 below, while the slots still
    // match the part's three tracks.
    CMidiSystem system(7, part);
    EXPECT_EQ(system.GetSlotCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(system.GetMeasureSlot(i), nullptr);
    EXPECT_TRUE(SignatureOf(&system) == (TSignature{4, 4, 120, 8}));
    EXPECT_EQ(system.GetMeasureCount(), 1);
    EXPECT_TRUE(system.IsFreeLength());
    EXPECT_EQ(system.GetIndex(), -1);
    EXPECT_EQ(system.GetMeasureLength(), 480);
    EXPECT_EQ(system.GetLength(), 480);
    EXPECT_EQ(system.GetBeatLength(), 120);
    // One past the last slot gives null instead of reading out of range.
    EXPECT_EQ(system.GetMeasureSlot(3), nullptr);
}

TEST(MidiSystem, AScoreColumnGivesTheLengthUnlessTheLengthIsFree) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 1);
    CMidiSystem* system = part->GetSystem(0);
    CTimeSignatureChunk signature(900);
    signature.SetSignature(3, 4, 0);
    // A quarter is 43008 score units, so 3/4 lasts 3 * 43008 = 129024.
    ASSERT_EQ(signature.GetMeasureDuration(), 129024);
    CSystem column(901);
    column.SetTimeSignaturePointer(&signature);
    column.Link(system);
    EXPECT_EQ(system->GetMeasureLength(), 480);
    // Now the column decides: 129024 units are three quarters, or 360 ticks. The system's own 4/4
    // is kept meanwhile, as 480 comes back once the length is free again.
    system->SetFreeLength(false);
    EXPECT_EQ(system->GetMeasureLength(), 360);
    system->SetFreeLength(true);
    EXPECT_EQ(system->GetMeasureLength(), 480);
    // The signature is a local of this test, so the column gives up its pointer before either is
    // destroyed.
    column.SetTimeSignaturePointer(nullptr);
}

TEST(MidiSystem, MeasureCountsMoveTheLaterSystems) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 3);
    CMidiSystem* first = part->GetSystem(0);
    // A count of zero is raised to one, so a system spans at least one measure.
    first->SetMeasureCount(0);
    EXPECT_EQ(first->GetMeasureCount(), 1);
    first->SetMeasureCount(4);
    EXPECT_EQ(first->GetLength(), 1920);
    // Four measures of 480 push the next system to 1920; the two after the first, with one measure
    // each, take the part's end to 1920 + 2 * 480 = 2880.
    EXPECT_EQ(part->GetSystem(1)->GetStartTick(), 1920);
    EXPECT_EQ(part->GetSystem(2)->GetStartTick(), 2400);
    EXPECT_EQ(part->GetEndTick(), 2880);
    // The index counts measures, not systems: four in the first system and one in the second come
    // before the third.
    EXPECT_EQ(part->GetMeasureIndexOfSystem(part->GetSystem(2)), 5);
}

TEST(MidiSystem, StartsAreRecomputedThroughTheLastChangedSystemAndOnWhileTheyMove) {
    struct TCase {
        const char* name;
        // Index of the last system the walk must reach even if the starts before it already hold.
        int lastChanged;
        std::vector<int32_t> starts;
    };
    // Systems 1 and 3 stand at stale starts; the walk starts at system 0.
    const std::vector<TCase> cases = {
        {"it stops at the first start that holds past the changed ones", 0, {0, 480, 960, 0, 1920}},
        {"every changed system is walked", 3, {0, 480, 960, 1440, 1920}},
        {"the whole walk", std::numeric_limits<int>::max(), {0, 480, 960, 1440, 1920}},
    };
    // In the first case system 1 is put right from 0 to 480, then system 2 already stands at 960
    // and the walk ends there, so system 3 keeps its stale 0. With 3 as the last changed system
    // the walk may not stop at system 2.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMidi root;
        CMidiPart* part = qvtest::MakePlainPart(root, 0, 5);
        // Writes the start of this one system only; systems 2 and 4 keep correct starts, which is
        // what gives the walk a place to stop.
        part->GetSystem(1)->SetStartTick(0);
        part->GetSystem(3)->SetStartTick(0);
        part->GetSystem(0)->UpdateStartTicksThrough(c.lastChanged);
        std::vector<int32_t> starts;
        for (int i = 0; i < part->GetSystemCount(); ++i) starts.push_back(part->GetSystem(i)->GetStartTick());
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(MidiSystem, ATimeSignatureRunsUpToTheNextSystemWithItsOwn) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 4);
    // An event of its own in system 3 ends the run of the 3/4 set below, which therefore reaches
    // system 2 and no further.
    AddMeta<CMidiTimeSignature>(part->GetSystem(3)->GetFirstTrackMeasure(), 0);
    CMidiSystem* second = part->GetSystem(1);
    ASSERT_TRUE(second->ApplyTimeSignature(3, 4, 24, 8));
    EXPECT_TRUE(SignatureOf(part->GetSystem(0)) == (TSignature{4, 4, 120, 8}));
    EXPECT_TRUE(SignatureOf(second) == (TSignature{3, 4, 24, 8}));
    EXPECT_TRUE(SignatureOf(part->GetSystem(2)) == (TSignature{3, 4, 24, 8}));
    EXPECT_TRUE(SignatureOf(part->GetSystem(3)) == (TSignature{4, 4, 120, 8}));
    // One 4/4 measure of 480 and two 3/4 measures of 3 * 120 lie before it.
    EXPECT_EQ(part->GetSystem(3)->GetStartTick(), 480 + 360 + 360);
    // The second system got its own event, the third none.
    const CMidiTimeSignature* event = second->GetTimeSignatureEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(second->GetFirstTrackMeasure()->GetEventCount(), 1);
    EXPECT_EQ(part->GetSystem(2)->GetTimeSignatureEvent(), nullptr);
    int32_t n = 0, d = 0, clocks = 0, notated = 0;
    event->GetSignature(n, d, clocks, notated);
    EXPECT_TRUE((TSignature{n, d, clocks, notated}) == (TSignature{3, 4, 24, 8}));
}

TEST(MidiSystem, SignaturesBelowOneAreRefused) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 2);
    CMidiSystem* system = part->GetSystem(0);
    // Starts from 6/8 rather than the default, so that a refused call that fell back to 4/4 would
    // show.
    ASSERT_TRUE(system->ApplyTimeSignature(6, 8, 36, 8));
    // Counted beforehand to catch a refused call that still leaves an event behind.
    const int32_t events = system->GetFirstTrackMeasure()->GetEventCount();
    struct TCase {
        int32_t numerator, denominator;
    };
    // 256 and 257 lie one past the largest numerator and denominator accepted further down, 255
    // and 256.
    for (const TCase& c : {TCase{0, 4}, TCase{4, 0}, TCase{-3, 4}, TCase{3, -8}, TCase{256, 4}, TCase{4, 257},
                           TCase{4, 512}, TCase{0x7FFFFFFF, 4}, TCase{4, 0x7FFFFFFF}}) {
        EXPECT_FALSE(system->ApplyTimeSignature(c.numerator, c.denominator, 24, 8)) << c.numerator << "/" << c.denominator;
        EXPECT_TRUE(SignatureOf(system) == (TSignature{6, 8, 36, 8}));
        EXPECT_EQ(system->GetFirstTrackMeasure()->GetEventCount(), events);
    }
    // Six eighths of 60 ticks.
    EXPECT_EQ(system->GetMeasureLength(), 360);
    // The largest values: lengths stay exact in 64 bits.
    ASSERT_TRUE(system->ApplyTimeSignature(255, 1, 24, 8));
    // The count is held at kMaxMeasureCount, and the length at the largest division then comes out
    // at the top of the 32-bit range instead of wrapping.
    system->SetMeasureCount(0x7FFFFFFF);
    EXPECT_EQ(system->GetMeasureCount(), CMidiSystem::kMaxMeasureCount);
    EXPECT_EQ(system->GetLengthAtDivision(CMidi::kMaxTicksPerQuarter), 0x7FFFFFFF);
    EXPECT_EQ(system->GetMeasureLength(), 120 * 255 * 4);
    system->SetMeasureCount(1);
    // A denominator far beyond the division still makes a measure of one tick at least, so that
    // the position walks come to an end.
    ASSERT_TRUE(system->ApplyTimeSignature(1, 256, 24, 8));
    // A whole note is 480 ticks, and 480 / 256 is 1 in whole ticks.
    EXPECT_EQ(system->GetMeasureLength(), 1);
    // The signature runs on into system 1, which starts at tick 1 and is one tick long as well.
    EXPECT_EQ(part->GetSystem(1)->GetEndTick(), 2);
    // Appended systems start in 4/4.
    EXPECT_EQ(part->GetSystemAt(10, false)->GetIndex(), 2);
}

TEST(MidiSystem, DurationsSplitAndJoinAcrossSystems) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 5);
    // Holds for system 4 too, since that one has no signature of its own.
    part->GetSystem(3)->ApplyTimeSignature(3, 4, 24, 8);
    const CMidiSystem* first = part->GetSystem(0);
    struct TCase {
        int32_t span, units, beats, ticks;
    };
    // Three 4/4 systems of 480, then two of 3/4 (360).
    const TCase cases[] = {{1000, 2, 0, 40}, {1439, 2, 3, 119}, {1440, 3, 0, 0}, {1440 + 360 + 250, 4, 2, 10},
                           {0, 0, 0, 0}};
    // 1439 is two systems (960) and 479 more, that is 3 beats of 120 and 119 ticks; one tick more
    // fills the third system. 2050 takes three systems of 480 and one of 360, and the 250 left
    // make 2 beats and 10 ticks.
    for (const TCase& c : cases) {
        // Start at -1 so that a result left unwritten fails even where 0 is expected.
        int32_t units = -1, beats = -1, ticks = -1;
        first->SplitDuration(c.span, units, beats, ticks);
        EXPECT_EQ(units, c.units) << c.span;
        EXPECT_EQ(beats, c.beats) << c.span;
        EXPECT_EQ(ticks, c.ticks) << c.span;
        EXPECT_EQ(first->JoinDuration(c.units, c.beats, c.ticks), c.span);
    }
    // Past the last system the spans count in lengths of the last one, both ways.
    int32_t units = 0, beats = 0, ticks = 0;
    // System 4 is 360 long: 1000 is two such lengths and 280 more, or 2 beats and 40 ticks.
    part->GetSystem(4)->SplitDuration(1000, units, beats, ticks);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(part->GetSystem(4)->JoinDuration(units, beats, ticks), 1000);
}

TEST(MidiSystem, ScoreUnitsConvertWithoutOverflow) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 1);
    ASSERT_TRUE(root.ApplyDivision(1920));
    const CMidiSystem* system = part->GetSystem(0);
    // A 2/1 measure (two whole notes) at 1920 ticks a quarter.
    EXPECT_EQ(system->ScoreUnitsToTicks(344064), 15360);
    // 344064 units are eight quarters of 43008, and eight times 1920 ticks is 15360.
    EXPECT_EQ(system->TicksToScoreUnits(15360), 344064);
    EXPECT_EQ(system->ScoreUnitsToTicks(43008), 1920);
    int32_t beat = 0, rest = 0;
    system->TickToBeat(1920 * 2 + 5, beat, rest);
    EXPECT_EQ(beat, 2);
    EXPECT_EQ(rest, 5);
}

TEST(MidiSystem, KeySignaturesStayInForceAndGiveWayToTheEarlierKey) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 3);
    CMidiSystem* first = part->GetSystem(0);
    CMidiSystem* third = part->GetSystem(2);
    first->SetKeySignature(1, 2, 0);
    CMidiMetaKeySignature* own = first->GetKeySignature(1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(third->GetKeySignature(1), own);
    // Keys belong to one track: the key of slot 1 says nothing about slot 0.
    EXPECT_EQ(third->GetKeySignature(0), nullptr);
    // Already in force: nothing new.
    third->SetKeySignature(1, 2, 0);
    EXPECT_EQ(third->GetMeasureSlot(1)->GetEventCount(), 0);
    third->SetKeySignature(1, -1, 0);
    CMidiMetaKeySignature* changed = third->GetKeySignature(1);
    ASSERT_NE(changed, own);
    EXPECT_EQ(changed->GetKey(), -1);
    // The third system has its own event by now, so that event is changed in place and the pointer
    // stays the same.
    third->SetKeySignature(1, 4, 1);
    EXPECT_EQ(third->GetKeySignature(1), changed);
    EXPECT_EQ(changed->GetKey(), 4);
    // Back to the earlier key: the own event goes.
    third->SetKeySignature(1, 2, 0);
    EXPECT_EQ(third->GetKeySignature(1), own);
    EXPECT_EQ(third->GetMeasureSlot(1)->GetEventCount(), 0);
    EXPECT_EQ(third->GetAnyKeySignature(), own);
}

TEST(MidiSystem, TheTempoInForceChangesWhereverItStands) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 3);
    CUndoTransaction transaction(nullptr, nullptr, nullptr);
    part->GetSystem(0)->SetTempo(transaction, 400000);
    ASSERT_EQ(part->GetSystem(0)->GetFirstTrackMeasure()->GetEventCount(), 1);
    CMidiTempo* tempo = root.GetTempoEventAt(1);
    ASSERT_NE(tempo, nullptr);
    // System 2 has no tempo of its own, so the event in system 0 is rewritten and no second one
    // appears.
    part->GetSystem(2)->SetTempo(transaction, 600000);
    EXPECT_EQ(tempo->GetTempo(), 600000);
    EXPECT_EQ(part->GetSystem(2)->GetFirstTrackMeasure()->GetEventCount(), 0);
    EXPECT_EQ(root.GetTempoEventAt(0), nullptr);
}

TEST(MidiSystem, InsertingASystemIsOneUndoStep) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    part->GetSystem(1)->ApplyTimeSignature(3, 4, 24, 8);
    CUndoHistory history;
    // No Begin or Commit is called here: InsertMidiSystem makes a step of its own, which one Undo
    // takes back.
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    // Index 2 equals the system count, so this appends, and the new system takes over the 3/4
    // before it.
    CMidiSystem* inserted = InsertMidiSystem(transaction, part, 2);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(part->GetSystemCount(), 3);
    EXPECT_EQ(inserted->GetIndex(), 2);
    EXPECT_EQ(inserted->GetStartTick(), 480 + 360);
    EXPECT_TRUE(SignatureOf(inserted) == (TSignature{3, 4, 24, 8}));
    EXPECT_NE(inserted->GetMeasureSlot(0), nullptr);
    EXPECT_NE(inserted->GetMeasureSlot(1), nullptr);
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 3);
    // Kept as ids because the checks after Undo and Redo look the objects up anew instead of using
    // the old pointers.
    const int32_t id = inserted->GetId();
    const int32_t measureId = inserted->GetMeasureSlot(1)->GetId();

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 2);
    ASSERT_TRUE(history.Redo());
    ASSERT_EQ(part->GetSystemCount(), 3);
    EXPECT_EQ(part->FindSystemById(id), part->GetSystem(2));
    EXPECT_EQ(part->GetTrack(1)->FindMeasureById(measureId), part->GetSystem(2)->GetMeasureSlot(1));
}

// The key in force is the latest key signature before the system, across measures taken out and
// put back, systems inserted, and key signatures removed.
TEST(MidiSystem, TheKeyInForceFollowsMeasuresTakenOutAndPutBack) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 6);
    CMidiTrack* track = part->GetTrack(1);
    part->GetSystem(0)->SetKeySignature(1, 2, 0);
    part->GetSystem(3)->SetKeySignature(1, -1, 0);
    // Lists the key in force on track 1 for each system; 99 stands for none and differs from the
    // keys set here.
    auto keys = [&] {
        std::vector<int> found;
        for (int i = 0; i < part->GetSystemCount(); ++i) {
            const CMidiMetaKeySignature* key = part->GetSystem(i)->GetKeySignature(1);
            found.push_back(key != nullptr ? key->GetKey() : 99);
        }
        return found;
    };
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2, -1, -1, -1}));

    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    ASSERT_NE(InsertMidiSystem(transaction, part, 2), nullptr);
    // The new system lies between the two keys and takes the earlier one, while -1 moves along
    // from system 3 to system 4.
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2, 2, -1, -1, -1}));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2, -1, -1, -1}));

    // The measure holding the first key leaves the track: nothing is in force before the second.
    CMidiSystem* first = part->GetSystem(0);
    // The caller now owns the measure, so its key event lives on in taken until InsertMeasure puts
    // it back. Without the shift the later measures stay in their systems.
    std::unique_ptr<CMidiMeasure> taken = track->RemoveMeasure(first->GetMeasureSlot(1), false, false);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(first->GetKeySignature(1), nullptr);
    EXPECT_EQ(part->GetSystem(2)->GetKeySignature(1), nullptr);
    ASSERT_NE(track->InsertMeasure(0, std::move(taken), first), nullptr);
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2, -1, -1, -1}));

    // With this key gone, the 2 of system 0 reaches through to the end.
    part->GetSystem(3)->RemoveKeySignature(1);
    EXPECT_EQ(keys(), (std::vector<int>{2, 2, 2, 2, 2, 2}));
    part->GetSystem(0)->RemoveKeySignature(1);
    EXPECT_EQ(keys(), (std::vector<int>{99, 99, 99, 99, 99, 99}));
}

}  // namespace
