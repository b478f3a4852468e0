/*
 * Checks how a measure groups the stems of a voice into beams. The tests build stems from lists of
 * duration codes, let the measure beam them and compare the beam sizes or the beams themselves.
 * Grouping goes by time, in groups whose length comes from the time signature, so the voice times
 * are computed once a list of stems is complete.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

// An eighth, duration code 5, in units of voice time; two of them make the quarter that is the
// group length in 4/4 and without a signature.
constexpr int32_t kBeamEighth = 0x5400;

class MeasureBeamsTest : public ::testing::Test {
protected:
    MeasureBeamsTest() : s(2, false) {}

    CMeasure* M(int column) const { return s.Measure(column); }
    // Stems of the codes in voice 0, one event per eighth of time.
    std::vector<CStemChunk*> Stems(int column, const std::vector<int32_t>& codes) {
        std::vector<CStemChunk*> stems;
        int32_t position = 100;
        for (int32_t code : codes) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&s.direct, M(column), position);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, code));
            CNoteChunk::InsertOnStem(&s.direct, stem, kMiddleLine);
            stems.push_back(stem);
            position += 3000;
        }
        // Has to come after the loop, when the last stem is in place, since each start time
        // depends on the stems before it.
        M(column)->ComputeVoiceTimes(false);
        return stems;
    }
    // Reduces a run of stems to numbers: 0 for each stem without a beam, and one size for each new
    // beam met. Two pairs with a lone stem between them would give 2, 0, 2. The size counts all
    // stems of the beam, even those not in the list passed in.
    static std::vector<size_t> BeamSizes(const std::vector<CStemChunk*>& stems) {
        std::vector<size_t> sizes;
        const CBeamChunkData* last = nullptr;
        for (const CStemChunk* stem : stems) {
            const CBeamChunkData* beam = stem->GetBeam();
            if (beam == nullptr) {
                sizes.push_back(0);
            } else if (beam != last) {
                sizes.push_back(beam->GetStems().size());
            }
            last = beam;
        }
        return sizes;
    }

    TSpannerScore s;
};

TEST_F(MeasureBeamsTest, EighthsBeamByQuarterIn44) {
    s.score.Column(0)->SetTimeSignature(&s.direct, 4, 4);
    const std::vector<CStemChunk*> stems = Stems(0, {5, 5, 5, 5, 5, 5, 5, 5});
    // The edit is first made and undone, so the stems are unbeamed again when the next line beams
    // them for the size check.
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) { M(0)->AutoBeam(&t); });
    M(0)->AutoBeam(&s.direct);
    EXPECT_EQ(BeamSizes(stems), (std::vector<size_t>{2, 2, 2, 2}));
}

TEST_F(MeasureBeamsTest, AQuarterSplitsARunAndABeamedStemIsPassedOver) {
    M(0)->GetSystem()->SetTimeSignature(&s.direct, 2, 2);  // a group of a half
    // Counted in eighths the lengths are 1, 2, 1, 1, 1, 1. The first three fill one half, and the
    // quarter keeps its two eighths apart; the last three lie in the second half and share a beam.
    const std::vector<CStemChunk*> stems = Stems(0, {5, 4, 5, 5, 5, 5});
    M(0)->AutoBeam(&s.direct);
    EXPECT_EQ(stems[0]->GetBeam(), nullptr);
    EXPECT_EQ(stems[1]->GetBeam(), nullptr);
    // The first half holds an eighth, a quarter and an eighth: nothing to beam.
    EXPECT_EQ(BeamSizes({stems[2], stems[3], stems[4], stems[5]}), (std::vector<size_t>{0, 3}));

    std::vector<CStemChunk*> more = Stems(1, {5, 5, 5, 5});
    CBeamChunkData* other = CBeamChunkData::CreateInStaff(&s.direct, s.Staff());
    other->AssociateChunk(&s.direct, more[1]);
    // The second stem already belongs to another beam and keeps it, while the three around it are
    // joined in one new beam.
    M(1)->BeamStems(&s.direct, {more[0], more[1], more[2], more[3]});
    EXPECT_EQ(more[1]->GetBeam(), other);
    EXPECT_EQ(more[0]->GetBeam(), more[3]->GetBeam());
    EXPECT_EQ(more[0]->GetBeam()->GetStems().size(), 3u);
}

TEST_F(MeasureBeamsTest, ABeamOverTwoMeasuresSurvives) {
    const std::vector<CStemChunk*> first = Stems(0, {4, 4, 4, 5});
    const std::vector<CStemChunk*> second = Stems(1, {5, 4});
    CBeamChunkData* across = CBeamChunkData::CreateInStaff(&s.direct, s.Staff());
    across->AssociateChunk(&s.direct, first[3]);
    across->AssociateChunk(&s.direct, second[0]);
    // The beam was put together by hand across the barline, so the staff's long chunks are rebuilt
    // before the measures are beamed.
    s.Staff()->RebuildLongChunks();
    M(0)->AutoBeam(&s.direct);
    M(1)->AutoBeam(&s.direct);
    EXPECT_EQ(first[3]->GetBeam(), across);
    EXPECT_EQ(second[0]->GetBeam(), across);
}

TEST_F(MeasureBeamsTest, GroupLengthFollowsTheSignature) {
    EXPECT_EQ(M(0)->GetBeamGroupLength(), 2 * kBeamEighth) << "no signature: a quarter";
    s.score.Column(0)->SetTimeSignature(&s.direct, 4, 4);
    EXPECT_EQ(M(0)->GetBeamGroupLength(), 2 * kBeamEighth);
    // Zero has no usable group length, so the measure falls back to a quarter, and two eighths
    // still get their beam.
    s.score.Column(0)->GetTimeSignature()->SetSignature(0, 0, 0);
    EXPECT_EQ(M(0)->GetBeamGroupLength(), 2 * kBeamEighth) << "0/0 beams as without a signature";
    const std::vector<CStemChunk*> stems = Stems(0, {5, 5});
    M(0)->AutoBeam(&s.direct);
    EXPECT_EQ(BeamSizes(stems), (std::vector<size_t>{2}));
}

}  // namespace
