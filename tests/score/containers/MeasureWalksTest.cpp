/*
 * Exercises edits that one measure applies across its vertical events: evening out velocities and
 * tempi, selecting by voice, turning stems, changing head kinds and articulations, and rebuilding
 * beams. The fixture holds a small score, its helpers put events, heads and tempo marks into
 * measure 0, and each test calls the measure and reads the outcome back from those chunks. Several
 * edits run twice, first inside an undo check and then through the direct transaction. The second
 * run gives the expected numbers only because the first one was undone, so that order matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/BeamChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

class MeasureWalksTest : public ::testing::Test {
protected:
    MeasureWalksTest() : s(2, false) {}

    CMeasure* M() const { return s.Measure(0); }
    // The event gets one stem in voice slot 0 with a single head, so the event's average velocity
    // is exactly the velocity passed in.
    CVerticalEventChunk* Event(int32_t position, int32_t velocity) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&s.direct, M(), position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, 5));
        CNoteChunk::InsertOnStem(&s.direct, stem, kMiddleLine)->SetVelocityUndoable(&s.direct, velocity);
        return event;
    }
    // A chord of one head on a new event.
    CNoteChunk* Head(int32_t position, int32_t code, int32_t pitch) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&s.direct, M(), position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, code));
        return CNoteChunk::InsertOnStem(&s.direct, stem, pitch);
    }
    // The cast is unchecked and holds because the helpers above put a stem into slot 0; an event
    // built another way must do the same first.
    static CStemChunk* StemOf(CVerticalEventChunk* event) { return static_cast<CStemChunk*>(event->GetVoiceSlot(0)); }
    CTempoMarkChunk* Mark(int32_t position, int32_t quarterTempo) {
        auto* mark = new CTempoMarkChunk(s.score.doc.GetIdCounter().Next());
        mark->SetPosition(position);
        // The measure takes ownership here, so the raw pointer handed back is only for looking at
        // the mark and must not be deleted.
        M()->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
        // With note value 4 and no dots the beat is a quarter, so the number given is also what
        // GetQuarterTempo returns.
        mark->SetTempo(4, 0, quarterTempo, true);
        return mark;
    }

    TSpannerScore s;
};

TEST_F(MeasureWalksTest, VelocitiesArePulledTowardTheirMiddle) {
    CVerticalEventChunk* soft = Event(1000, 40);
    CVerticalEventChunk* loud = Event(5000, 100);
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part,
                               [&](CUndoTransaction& t) { EXPECT_TRUE(M()->CompressVelocities(&t, 0.5)); });
    // Starts again from 40 and 100, since the run above was undone; compressing the already
    // compressed values would end nearer the middle than 55 and 86.
    EXPECT_TRUE(M()->CompressVelocities(&s.direct, 0.5));
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
    // The middle of 40 and 100 is 70. Halving the distance lifts 40 to 55, while plain arithmetic
    // would bring 100 to 85; the expected 86 fixes how the method rounds the upper side. The tempi
    // below behave alike: 60 and 180 become 90 and 151.
    EXPECT_EQ(loud->GetAverageVelocity(), 86);
    // The factors 0 and 1 are refused along with those outside that range, and a refused call
    // leaves the velocities as they were.
    for (double factor : {1.0, 0.0, -0.5, 2.0}) EXPECT_FALSE(M()->CompressVelocities(&s.direct, factor)) << factor;
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
}

TEST_F(MeasureWalksTest, EqualVelocitiesAreLeftAlone) {
    Event(1000, 85);
    Event(5000, 85);
    EXPECT_FALSE(M()->CompressVelocities(&s.direct, 0.5));
    // 85 is the value a reset gives, so with both events already there nothing changes and the
    // result is false. The event at 30 then makes the same call return true.
    EXPECT_FALSE(M()->ResetVelocities(&s.direct));
    CVerticalEventChunk* other = Event(9000, 30);
    EXPECT_TRUE(M()->ResetVelocities(&s.direct));
    EXPECT_EQ(other->GetAverageVelocity(), 85);
}

TEST_F(MeasureWalksTest, TempiArePulledTowardTheirMiddle) {
    CTempoMarkChunk* slow = Mark(1000, 60);
    CTempoMarkChunk* fast = Mark(5000, 180);
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part,
                               [&](CUndoTransaction& t) { EXPECT_TRUE(M()->CompressTempi(&t, 0.5)); });
    EXPECT_TRUE(M()->CompressTempi(&s.direct, 0.5));
    EXPECT_EQ(slow->GetQuarterTempo(), 90);
    EXPECT_EQ(fast->GetQuarterTempo(), 151);
    EXPECT_FALSE(M()->CompressTempi(&s.direct, 1.0));
}

TEST_F(MeasureWalksTest, SelectVoicesSelectsTheChosenSlots) {
    CVerticalEventChunk* event = Event(1000, 64);
    CDurationChunk* second = CStemChunk::InsertInVoice(&s.direct, event, 1, 5);
    // Voices are given as slot indices from 0, so this list names the second voice and leaves the
    // stem in slot 0 unselected.
    const int32_t voices[] = {1};
    M()->SelectVoices(voices, 1, true, true);
    EXPECT_FALSE(event->GetVoiceSlot(0)->IsSelected());
    EXPECT_TRUE(second->IsSelected());
    M()->ClearPreselection();
    EXPECT_FALSE(M()->IsFlagA());
}

TEST_F(MeasureWalksTest, StemsOfTheSecondAndFourthVoicesTurn) {
    CVerticalEventChunk* event = Event(1000, 64);
    // Slot 1 is the second voice, one of the two that turn; slot 0 is the first voice and serves
    // as the control.
    CDurationChunk* second = CStemChunk::InsertInVoice(&s.direct, event, 1, 5);
    const bool first = event->GetVoiceSlot(0)->GetStemDirection();
    const bool before = second->GetStemDirection();
    M()->FlipStemsOfVoices2And4(&s.direct);
    EXPECT_EQ(event->GetVoiceSlot(0)->GetStemDirection(), first);
    EXPECT_NE(second->GetStemDirection(), before);
}

TEST_F(MeasureWalksTest, HeadKindsFollowTheModelHead) {
    // Only a head of the model's pitch on a stem of the model's value takes the kind; without a
    // model every head does.
    CNoteChunk* model = Head(1000, 5, kMiddleLine);
    CNoteChunk* same = Head(3000, 5, kMiddleLine);
    CNoteChunk* higher = Head(5000, 5, kMiddleLine + 2);
    CNoteChunk* quarter = Head(7000, 4, kMiddleLine);
    // Read before any change and used for the quarter as well, which relies on all new heads
    // starting with the same kind.
    const int32_t plain = higher->GetHeadKind();
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part,
                               [&](CUndoTransaction& t) { M()->SetNoteParam4Like(&t, model, 2); });
    M()->SetNoteParam4Like(&s.direct, model, 2);
    EXPECT_EQ(model->GetHeadKind(), 2);
    EXPECT_EQ(same->GetHeadKind(), 2);
    EXPECT_EQ(higher->GetHeadKind(), plain);
    EXPECT_EQ(quarter->GetHeadKind(), plain);
    M()->SetNoteParam4Like(&s.direct, nullptr, 3);
    for (CNoteChunk* head : {model, same, higher, quarter}) EXPECT_EQ(head->GetHeadKind(), 3);
}

TEST_F(MeasureWalksTest, OnlyPreselectedStemsTakeTheHalfBeamAndMarkChanges) {
    CStemChunk* chosen = StemOf(Event(1000, 64));
    CStemChunk* other = StemOf(Event(5000, 64));
    chosen->SetPreselected();
    M()->ToggleParam5OfPreselectedStems(&s.direct);
    // A new stem has side 1, as the untouched one shows; the first toggle gives 0 and the second
    // returns to 1.
    EXPECT_EQ(chosen->GetPartialBeamSide(), 0);
    EXPECT_EQ(other->GetPartialBeamSide(), 1);
    M()->ToggleParam5OfPreselectedStems(&s.direct);
    EXPECT_EQ(chosen->GetPartialBeamSide(), 1);
    // On: the mark above (-1); off: below (+1).
    M()->SetPreselectedArticulation(&s.direct, 1, true);
    M()->SetPreselectedArticulation(&s.direct, 3, false);
    EXPECT_EQ(chosen->GetArticulations().Get(CArticulationSet::kStaccato), -1);
    EXPECT_EQ(chosen->GetArticulations().Get(CArticulationSet::kAccent), 1);
    EXPECT_EQ(other->GetArticulations().Get(CArticulationSet::kStaccato), 0);
    EXPECT_EQ(other->GetArticulations().Get(CArticulationSet::kAccent), 0);
}

TEST_F(MeasureWalksTest, ResetArticulationsGiveTheDefaultsAndDeleteTheTrills) {
    CStemChunk* chosen = StemOf(Event(1000, 64));
    CStemChunk* other = StemOf(Event(5000, 64));
    CArticulationSet marks;  // all percentages 0
    marks.SetMark(1, true);
    chosen->SetArticulations(marks);
    other->SetArticulations(marks);
    CTrillChunkData* over = CTrillChunkData::CreateTrill(&s.direct, M(), 500, M(), 1500);
    CTrillChunkData* elsewhere = CTrillChunkData::CreateTrill(&s.direct, M(), 4500, M(), 5500);
    ASSERT_TRUE(over && elsewhere);
    // Brings the stems' lists of covering spanners up to date. The trill from 500 to 1500 covers
    // only the stem at 1000, which is how the reset finds the one to delete.
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(chosen->GetCoveringSpanners(CStemChunk::kTrillList), std::vector<CLongChunkData*>{over});
    chosen->SetPreselected();
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part,
                               [&](CUndoTransaction& t) { M()->ResetPreselectedArticulations(&t); });
    ASSERT_EQ(s.Staff()->GetLongChunks().size(), 2u);
    M()->ResetPreselectedArticulations(&s.direct);
    const CArticulationSet& reset = chosen->GetArticulations();
    EXPECT_EQ(reset.Get(CArticulationSet::kStaccato), 0);
    // Mark values are signed, with -1 for above, so a percentage is turned into an unsigned byte
    // before it is compared.
    EXPECT_EQ(uint8_t(reset.Get(CArticulationSet::kStaccatoPercent)), CArticulationSet::kDefaultStaccatoPercent);
    EXPECT_EQ(uint8_t(reset.Get(CArticulationSet::kTenutoPercent)), CArticulationSet::kDefaultTenutoPercent);
    EXPECT_EQ(uint8_t(reset.Get(CArticulationSet::kAccentPercent)), CArticulationSet::kDefaultAccentPercent);
    EXPECT_EQ(other->GetArticulations().Get(CArticulationSet::kStaccato), -1);
    ASSERT_EQ(s.Staff()->GetLongChunks().size(), 1u);
    EXPECT_EQ(s.Staff()->GetLongChunks()[0].get(), elsewhere);
}

TEST_F(MeasureWalksTest, RefreshLaysBeamsOutAgainAndPrepareRenewsTheKeys) {
    CStemChunk* first = StemOf(Event(1000, 64));
    CStemChunk* second = StemOf(Event(5000, 64));
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&s.direct, s.Staff());
    ASSERT_NE(beam, nullptr);
    beam->AddStem(first);
    beam->AddStem(second);
    ASSERT_NE(beam->Segment(0), nullptr);
    // Emptying the segment while the beam still knows its stems gives the refresh something to
    // rebuild; without this the check below would pass even if it did nothing.
    beam->Segment(0)->ClearStems();
    M()->RefreshVerticalEvents(&s.direct);
    EXPECT_EQ(beam->Segment(0)->GetStems(), (std::vector<CDurationChunk*>{first, second}));

    // A pitch set on the head alone leaves its sounding key behind until the preparation.
    CNoteChunk* head = first->GetFirstNote();
    const int32_t before = head->GetCachedMidiKey();
    head->SetPitch(kMiddleLine + 2, true);
    ASSERT_EQ(head->GetCachedMidiKey(), before);
    M()->PrepareVerticalEvents();
    EXPECT_EQ(head->GetCachedMidiKey(), head->GetMidiKey(false));
    EXPECT_NE(head->GetCachedMidiKey(), before);
}

}  // namespace
