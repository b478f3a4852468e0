#include <gtest/gtest.h>

#include <cstdint>

#include "score/containers/VoiceOrder.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::TColumnScore;
using TOrder = TVoiceOrder::TOrder;

constexpr int32_t kMiddle = 0x88004;
constexpr int32_t kHigh = 0x88008;
constexpr int32_t kLow = 0x88000;
// The middle line of the staff below.
constexpr int32_t kBelow = 0x18004;

class VoiceOrderTest : public ::testing::Test {
protected:
    VoiceOrderTest() : score(1, 2), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {}

    CVerticalEventChunk* Event(int column, int32_t position, bool grace = false) {
        auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        event->SetGrace(grace);
        score.Measure(column, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        return event;
    }
    // Duration code 4 is a quarter, 3 a half.
    CStemChunk* Stem(CVerticalEventChunk* event, int slot, int32_t pitch = kMiddle, int code = 4) {
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, slot, code));
        CNoteChunk::InsertOnStem(&direct, stem, pitch);
        return stem;
    }
    static TOrder OrderOf(const CVerticalEventChunk& event) {
        TOrder order{-1, -1, -1, -1};
        EXPECT_TRUE(TVoiceOrder::Compute(event, order));
        return order;
    }

    TColumnScore score;
    CUndoTransaction direct;
};

TEST_F(VoiceOrderTest, VoicesThatContinueTheirNeighboursStay) {
    CVerticalEventChunk* previous = Event(0, 0x1000);
    Stem(previous, 0, kHigh);
    Stem(previous, 1, kLow);
    CVerticalEventChunk* event = Event(0, 0x5000);
    Stem(event, 0, kHigh);
    Stem(event, 1, kLow);
    EXPECT_EQ(OrderOf(*event), (TOrder{0, 1, 2, 3}));
}

TEST_F(VoiceOrderTest, ALoneChunkMovesIntoTheVoiceItContinues) {
    Stem(Event(0, 0x1000), 0);
    CVerticalEventChunk* event = Event(0, 0x5000);
    CStemChunk* stem = Stem(event, 2);
    TOrder defaults{};
    TVoiceOrder::DefaultOrder(*event, defaults);
    EXPECT_EQ(defaults, (TOrder{2, 0, 1, 3}));
    EXPECT_EQ(OrderOf(*event), (TOrder{2, 0, 1, 3}));

    qvtest::ExpectUndoRestores(score.doc, *score.part,
                               [&](CUndoTransaction& t) { event->ArrangeVoices(&t, true); });
    event->ArrangeVoices(&direct, true);
    EXPECT_EQ(event->GetVoiceSlot(0), stem);
    EXPECT_EQ(stem->GetVoice(), 0);
}

TEST_F(VoiceOrderTest, AFixedVoiceIsKept) {
    Stem(Event(0, 0x1000), 0);
    CVerticalEventChunk* event = Event(0, 0x5000);
    Stem(event, 1)->SetPermanentVoice(1);
    EXPECT_EQ(OrderOf(*event)[1], 1);
}

TEST_F(VoiceOrderTest, TheFirstEventOfTheStaffGetsTheDefaultOrder) {
    // Occupied free slots first, the higher top line first.
    CVerticalEventChunk* event = Event(0, 0x1000);
    Stem(event, 1, kLow);
    Stem(event, 3, kHigh);
    EXPECT_EQ(OrderOf(*event), (TOrder{3, 1, 0, 2}));
}

TEST_F(VoiceOrderTest, TheLookBackCrossesMeasures) {
    Stem(Event(0, 0x5000), 0);
    CVerticalEventChunk* event = Event(1, 0x1000);
    Stem(event, 3);
    EXPECT_EQ(OrderOf(*event)[0], 3);
}

// Times count from each measure's start: a second voice of the measure before does not sound on
// into this one. The lone stem after a half continues the half's voice; had the earlier measure's
// quarter (ending at 1 of its measure) been taken as still sounding after the half's start (0 of
// this one), its earlier end would have ranked its voice first and drawn the stem into voice 1.
TEST_F(VoiceOrderTest, VoicesOfAnEarlierMeasureAreNotStillSounding) {
    CVerticalEventChunk* first = Event(0, 0x1000);
    Stem(first, 0, kHigh);
    Stem(first, 1, kLow);
    Stem(Event(1, 0x1000), 0, kHigh, 3);
    CVerticalEventChunk* event = Event(1, 0x5000);
    CStemChunk* stem = Stem(event, 2, kHigh);
    ASSERT_GT(event->GetTime(), 0);

    CVoicesStruct reference;
    ASSERT_TRUE(reference.InitFromPrevious(*event));
    EXPECT_NE(reference.Voice(0), nullptr);
    EXPECT_EQ(reference.Voice(1), nullptr);
    EXPECT_EQ(OrderOf(*event), (TOrder{2, 0, 1, 3}));

    event->ArrangeVoices(&direct, true);
    EXPECT_EQ(event->GetVoiceSlot(0), stem);
    EXPECT_EQ(stem->GetVoice(), 0);
}

TEST_F(VoiceOrderTest, AGraceEventFollowsTheNextEvent) {
    Stem(Event(0, 0x1000), 0);
    CVerticalEventChunk* grace = Event(0, 0x3000, true);
    Stem(grace, 2);
    Stem(Event(0, 0x5000), 1);
    // Compared with the previous event the chunk would go to voice 0.
    EXPECT_EQ(OrderOf(*grace), (TOrder{0, 2, 1, 3}));
}

TEST_F(VoiceOrderTest, VoicesOnAnotherStaffAreMatchedWithoutOverflow) {
    CVerticalEventChunk* previous = Event(0, 0x1000);
    Stem(previous, 0, kMiddle);
    Stem(previous, 1, kBelow);
    CVerticalEventChunk* event = Event(0, 0x5000);
    Stem(event, 0, kBelow);
    Stem(event, 1, kMiddle);
    EXPECT_EQ(OrderOf(*event), (TOrder{1, 0, 2, 3}));
}

TEST_F(VoiceOrderTest, CostCountsMissingVoicesAndDepartures) {
    Stem(Event(0, 0x1000), 0);
    CVerticalEventChunk* event = Event(0, 0x5000);
    Stem(event, 2);
    CVoicesStruct reference;
    ASSERT_TRUE(reference.InitFromPrevious(*event));
    CVoicesStruct identity;
    identity.Init(*event, nullptr);
    const TOrder defaults{2, 0, 1, 3};
    EXPECT_EQ(TVoiceOrder::Cost(reference, identity, defaults), 40000001);
    CVoicesStruct moved;
    moved.Init(*event, &defaults);
    EXPECT_LT(TVoiceOrder::Cost(reference, moved, defaults), 40000000);
    EXPECT_GE(TVoiceOrder::Cost(reference, moved, defaults), 30000000);
}

}  // namespace
