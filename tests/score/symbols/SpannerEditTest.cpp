/*
 * Checks what a slur reports about the staff it covers: whether it is selected for a set of
 * voices, and how many stems and events belong to it. Each table case builds a fresh TSpannerScore
 * of two measures, creates a slur, sets its voice and then compares the result, so no case sees
 * the state of another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::TSpannerScore;

TEST(SpannerEdit, SelectIfVoiceSelectsSpannersOfTheVoicesAndThoseOfAllVoices) {
    struct TCase {
        int32_t spannerVoice;
        std::vector<int32_t> voices;
        bool selected;
    };
    // A spanner voice of -1 stands for all voices, so it is selected by the list {3} alone. An
    // empty list selects nothing for a spanner with a voice of its own.
    const TCase cases[] = {
        {1, {0}, false}, {1, {0, 1}, true}, {-1, {3}, true}, {2, {}, false},
    };
    for (const TCase& c : cases) {
        TSpannerScore s(2);
        CSlurChunkData* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x2000, s.Measure(1), 0x6000);
        slur->SetVoice(c.spannerVoice);
        slur->SelectIfVoice(c.voices.data(), int32_t(c.voices.size()));
        EXPECT_EQ(slur->IsSelected(), c.selected) << c.spannerVoice;
        // Selecting the data selects its anchors.
        EXPECT_EQ(slur->GetStartAnchor()->IsSelected(), c.selected) << c.spannerVoice;
        EXPECT_EQ(slur->GetEndAnchor()->IsSelected(), c.selected) << c.spannerVoice;
    }
}

TEST(SpannerEdit, ASlurCountsTheEventsOfItsMemberStemsOnce) {
    struct TCase {
        int32_t voice;
        int32_t endColumn;
        // Voice -1 over both measures gives 2 measures * 2 events * 2 voices = 8 stems but only 4
        // events, as stems sharing an event count once there. Voice 3 has no stems, so both counts
        // are 0.
        int32_t stems;
        int32_t events;
    };
    // Every measure has two events with a stem in voices 0 and 1.
    const TCase cases[] = {{0, 1, 4, 4}, {-1, 1, 8, 4}, {-1, 0, 4, 2}, {3, 1, 0, 0}};
    for (const TCase& c : cases) {
        TSpannerScore s(2);
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(c.endColumn), 0x7000);
        slur->SetVoice(c.voice);
        // The member counts are read after this rebuild, which has to follow SetVoice for them to
        // reflect the voice.
        slur->RebuildSegments();
        EXPECT_EQ(slur->GetMemberCount(), c.stems) << c.voice << " " << c.endColumn;
        EXPECT_EQ(slur->CountMemberEvents(), c.events) << c.voice << " " << c.endColumn;
    }
}

}  // namespace
