#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "score/symbols/NoteChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TempoMarkChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

class MeasureWalksTest : public ::testing::Test {
protected:
    MeasureWalksTest() : s(2, false) {}

    CMeasure* M() const { return s.Measure(0); }
    CVerticalEventChunk* Event(int32_t position, int32_t velocity) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&s.direct, M(), position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, 5));
        CNoteChunk::InsertOnStem(&s.direct, stem, kMiddleLine)->SetVelocityUndoable(&s.direct, velocity);
        return event;
    }
    CTempoMarkChunk* Mark(int32_t position, int32_t quarterTempo) {
        auto* mark = new CTempoMarkChunk(s.score.doc.GetIdCounter().Next());
        mark->SetPosition(position);
        M()->InsertChunk(mark);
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
    EXPECT_TRUE(M()->CompressVelocities(&s.direct, 0.5));
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
    EXPECT_EQ(loud->GetAverageVelocity(), 86);
    for (double factor : {1.0, 0.0, -0.5, 2.0}) EXPECT_FALSE(M()->CompressVelocities(&s.direct, factor)) << factor;
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
}

TEST_F(MeasureWalksTest, EqualVelocitiesAreLeftAlone) {
    Event(1000, 85);
    Event(5000, 85);
    EXPECT_FALSE(M()->CompressVelocities(&s.direct, 0.5));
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
    const int32_t voices[] = {1};
    M()->SelectVoices(voices, 1, true, true);
    EXPECT_FALSE(event->GetVoiceSlot(0)->IsSelected());
    EXPECT_TRUE(second->IsSelected());
    M()->ClearPreselection();
    EXPECT_FALSE(M()->IsFlagA());
}

TEST_F(MeasureWalksTest, StemsOfTheSecondAndFourthVoicesTurn) {
    CVerticalEventChunk* event = Event(1000, 64);
    CDurationChunk* second = CStemChunk::InsertInVoice(&s.direct, event, 1, 5);
    const bool first = event->GetVoiceSlot(0)->GetStemDirection();
    const bool before = second->GetStemDirection();
    M()->FlipStemsOfVoices2And4(&s.direct);
    EXPECT_EQ(event->GetVoiceSlot(0)->GetStemDirection(), first);
    EXPECT_NE(second->GetStemDirection(), before);
}

}  // namespace
