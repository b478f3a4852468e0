/*
 * Builds one measure by hand and checks its searches over vertical events, voice slots and rests.
 * A helper puts events of rests into the fixture's measure, which owns them, while the tests keep
 * raw pointers to compare with the search results. The first test walks a mixed row of plain and
 * grace events in both directions, and the second checks when a whole rest counts as standing
 * alone.
 */
#include <gtest/gtest.h>

#include "score/containers/Measure.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// A measure of vertical events, each holding rests in the voice slots given.
class MeasureEventsTest : public ::testing::Test {
protected:
    CVerticalEventChunk* Event(int32_t position, std::initializer_list<int32_t> voices, int32_t code = 4) {
        auto* event = new CVerticalEventChunk(++m_id);
        // The position is set before the measure adopts the event, because adoption sorts by it.
        event->SetPosition(position);
        measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        for (int32_t voice : voices) {
            auto* rest = new CRestChunk(++m_id, code);
            rest->SetVoice(voice);
            EXPECT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>(rest)) != nullptr));
        }
        return event;
    }

    CMeasure measure{1};
    uint32_t m_id = 100;
};

TEST_F(MeasureEventsTest, VoiceSearchesWalkTheEventsInOrder) {
    CVerticalEventChunk* first = Event(0, {0, 2});
    CVerticalEventChunk* grace = Event(100, {2});
    // The grace event has a rest in voice 2 only, so the event searches below must step over it
    // while the voice searches must stop at it.
    grace->SetGrace(true);
    CVerticalEventChunk* second = Event(8000, {0});
    CVerticalEventChunk* third = Event(16000, {0, 2});

    EXPECT_EQ(measure.GetNextVerticalEvent(first), second);
    EXPECT_EQ(measure.GetPreviousVerticalEvent(second), first);
    // A null start means the search begins at the matching end: the first event going forward, the
    // last going back.
    EXPECT_EQ(measure.GetNextVerticalEvent(nullptr), first);
    EXPECT_EQ(measure.GetPreviousVerticalEvent(nullptr), third);
    EXPECT_EQ(measure.FindVerticalEventAtPosition(100, false, false), grace);
    EXPECT_EQ(measure.FindVerticalEventAtPosition(100, true, false), nullptr);

    CDurationChunk* firstLower = first->GetVoiceSlot(2);
    EXPECT_EQ(measure.GetNextInVoice(firstLower, 2), grace->GetVoiceSlot(2));
    EXPECT_EQ(measure.GetNextInVoice(grace->GetVoiceSlot(2), 2), third->GetVoiceSlot(2));
    EXPECT_EQ(measure.GetPreviousInVoice(third->GetVoiceSlot(0), 0), second->GetVoiceSlot(0));
    EXPECT_EQ(measure.GetNextInVoice(firstLower, 4), nullptr);
    CDurationChunk* before = nullptr;
    CDurationChunk* after = nullptr;
    // The chunk passed in lies in voice 0, yet the neighbours wanted are those of voice 2, which
    // its own event leaves empty.
    measure.GetVoiceNeighbours(second->GetVoiceSlot(0), 2, before, after);
    EXPECT_EQ(before, grace->GetVoiceSlot(2));
    EXPECT_EQ(after, third->GetVoiceSlot(2));

    // This walk ignores voices: it goes through the filled slots of one event, 0 then 2, before
    // moving to the next event.
    EXPECT_EQ(measure.GetNextDurationChunk(first->GetVoiceSlot(0)), firstLower);
    EXPECT_EQ(measure.GetNextDurationChunk(firstLower), grace->GetVoiceSlot(2));
    EXPECT_EQ(measure.GetNextDurationChunk(nullptr), first->GetVoiceSlot(0));

    EXPECT_TRUE(measure.IsVoiceUsed(2));
    EXPECT_FALSE(measure.IsVoiceUsed(1));
    EXPECT_FALSE(measure.IsVoiceUsed(7));
    EXPECT_EQ(measure.CountUsedVoices(), 2);
    EXPECT_EQ(measure.GetSingleWholeRest(), nullptr);
}

TEST_F(MeasureEventsTest, SingleWholeRestNeedsOneEventWithOneWholeRest) {
    CVerticalEventChunk* event = Event(0, {1}, 2);
    EXPECT_EQ(measure.GetSingleWholeRest(), event->GetVoiceSlot(1));
    // A second event, even at the same position and with the same kind of rest, ends the single
    // rest.
    Event(0, {0}, 2);
    EXPECT_EQ(measure.GetSingleWholeRest(), nullptr);
}

}  // namespace
