/*
 * Checks which stem CanPairForTremolo offers as the second half of a two-stem tremolo. The fixture
 * puts columns with one stem each into a single measure, and the tests ask a stem for its partner.
 * The answer is the next stem of the same voice, or null when a beam, differing dots or a grace
 * column rules it out.
 */
#include <gtest/gtest.h>

#include <memory>

#include "edit/UndoTransaction.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

class StemTremolo : public ::testing::Test {
protected:
    CBeamChunkData m_beam{900};  // outlives the stems, which leave it when they go
    qvtest::TColumnScore m_score{1, 1};

    // The measure owns the event and the event owns the stem, so the returned pointer is only
    // borrowed.
    CStemChunk* Stem(int32_t position, int32_t code, int32_t dots = 0, bool grace = false,
                     int32_t voice = 0) {
        auto* event = new CVerticalEventChunk(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        event->SetGrace(grace);
        auto* stem = new CStemChunk(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()), code, dots);
        stem->SetVoice(voice);
        EXPECT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>(stem)) != nullptr));
        EXPECT_TRUE(m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
        return stem;
    }
};

TEST_F(StemTremolo, TwoQuartersPair) {
    CStemChunk* first = Stem(1000, 4);
    CStemChunk* second = Stem(9000, 4);
    EXPECT_EQ(first->CanPairForTremolo(), second);
    EXPECT_EQ(second->CanPairForTremolo(), nullptr);  // nothing follows
}

TEST_F(StemTremolo, BeamedEighthsDoNotPairButUnbeamedOnesDo) {
    CStemChunk* first = Stem(1000, 5);
    CStemChunk* second = Stem(9000, 5);
    EXPECT_EQ(first->CanPairForTremolo(), second);
    // The values stay as they were, so the null answer below comes from the beam alone.
    first->SetBeam(&m_beam);
    second->SetBeam(&m_beam);
    EXPECT_EQ(first->CanPairForTremolo(), nullptr);
}

TEST_F(StemTremolo, DifferentValuesGraceAndOtherVoicesDoNotPair) {
    CStemChunk* quarter = Stem(1000, 4);
    Stem(5000, 4, 1);  // dotted
    EXPECT_EQ(quarter->CanPairForTremolo(), nullptr);

    // Higher positions keep the stems of the earlier case out of the search, which runs forward
    // only.
    CStemChunk* half = Stem(9000, 3);
    Stem(13000, 3, 0, true);  // grace
    EXPECT_EQ(half->CanPairForTremolo(), nullptr);

    // The next chunk of voice 1 is looked for past events that hold other voices only.
    CStemChunk* lower = Stem(17000, 3, 0, false, 1);
    Stem(21000, 4);
    CStemChunk* partner = Stem(25000, 3, 0, false, 1);
    EXPECT_EQ(lower->CanPairForTremolo(), partner);
}

}  // namespace
