#include <gtest/gtest.h>

#include "app/view/SelectionSet.h"
#include "score/containers/ChunkHitRect.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// A measure symbol in a voice that takes every tool.
class CVoiceChunk : public qvtest::CPlainChunk {
public:
    CVoiceChunk(uint32_t id, int voice) : CPlainChunk(0x74657374, id), m_voice(voice) {}
    int32_t GetVoice() const override { return m_voice; }
    bool IsToolEnabled(uint32_t, int32_t, int32_t) override { return true; }

private:
    int m_voice;
};

TViewPoint Pixels(int x, int y) {
    return TViewPoint::FromPixels(x, y, 1.0);
}

// A band is large enough when its corners differ by more than 40 pixels in x or in y.
TEST(SelectionRect, IsLargeEnoughBeyondFortyPixels) {
    struct TCase {
        int dx, dy;
        bool large;
    };
    const TCase cases[] = {{41, 0, true}, {0, 41, true}, {40, 40, false}, {-41, 0, true}, {0, -40, false}, {0, 0, false}};
    for (const TCase& c : cases) {
        CSelectionRect band;
        band.Start(Pixels(100, 100));
        band.MoveTo(Pixels(100 + c.dx, 100 + c.dy));
        EXPECT_EQ(band.IsLargeEnough(), c.large) << c.dx << "," << c.dy;
    }
}

// Dragging above the start corner is upward until a drag below it.
TEST(SelectionRect, TheDirectionFollowsTheMovingCorner) {
    CSelectionRect band;
    band.Start(Pixels(50, 50));
    band.MoveTo(Pixels(60, 20));
    band.UpdateDirection();
    EXPECT_TRUE(band.IsUpward());
    band.MoveTo(Pixels(60, 80));
    EXPECT_TRUE(band.IsUpward());
    band.UpdateDirection();
    EXPECT_FALSE(band.IsUpward());
}

// The first drawing erases nothing; later ones erase the band drawn before, and a scroll in
// between moves the old clip so that the old band is erased where it shows now.
TEST(SelectionRect, DrawingRectanglesEraseThePreviousBand) {
    CSelectionRect band;
    band.Start(Pixels(10, 20));
    band.MoveTo(Pixels(80, 90));
    const TRect clip{0, 0, 400, 300};
    auto first = band.GetDrawRects(clip, 0, 0);
    EXPECT_EQ(first.band, (TRect{10, 20, 80, 90}));
    EXPECT_FALSE(first.previous.has_value());
    EXPECT_EQ(first.clip, clip);
    band.MoveTo(Pixels(120, 60));
    auto second = band.GetDrawRects(clip, 30, 5);
    EXPECT_EQ(second.band, (TRect{10, 20, 120, 60}));
    ASSERT_TRUE(second.previous.has_value());
    EXPECT_EQ(*second.previous, (TRect{10, 20, 80, 90}));
    EXPECT_EQ(second.clip, (TRect{-30, -5, 370, 295}));
    band.ResetDrawing();
    EXPECT_FALSE(band.GetDrawRects(clip, 30, 5).previous.has_value());
}

// The common voice: −2 without targets, the voice when all agree, −1 when they differ.
TEST(SelectionSet, CommonVoice) {
    CVoiceChunk one(1, 1);
    CVoiceChunk alsoOne(2, 1);
    CVoiceChunk two(3, 2);
    TChunkHitRect hits[3];
    hits[0].chunk = &one;
    hits[1].chunk = &alsoOne;
    hits[2].chunk = &two;

    CSelectionSet set;
    set.AddChunk(&hits[0]);
    EXPECT_EQ(set.CommonVoice(), -2);
    set.RebuildTargets(0, 0);
    EXPECT_EQ(set.CommonVoice(), 1);
    set.AddChunk(&hits[1]);
    set.RebuildTargets(0, 0);
    EXPECT_EQ(set.CommonVoice(), 1);
    set.AddChunk(&hits[2]);
    set.RebuildTargets(0, 0);
    EXPECT_EQ(set.CommonVoice(), -1);
    EXPECT_EQ(set.GetTargets().size(), 3u);
    // A hit record without a chunk gives no target.
    TChunkHitRect empty;
    set.AddChunk(&empty);
    set.RebuildTargets(0, 0);
    EXPECT_EQ(set.GetTargets().size(), 3u);
}

// Measures of staves 0 and 2 in columns 3 and 5 widen to all nine of staves 0 to 2 by columns 3
// to 5, staff by staff, each marked.
TEST(SelectionSet, MeasuresInRangeFillTheRectangle) {
    qvtest::TColumnScore score(4, 7);
    CSelectionSet set;
    set.AddMeasure(score.Measure(3, 0));
    set.AddMeasure(score.Measure(5, 2));
    set.AddMeasuresInRange(*score.manager);
    ASSERT_EQ(set.GetMeasures().size(), 9u);
    size_t i = 0;
    for (int staff = 0; staff <= 2; ++staff) {
        for (int column = 3; column <= 5; ++column) {
            EXPECT_EQ(set.GetMeasures()[i], score.Measure(column, staff)) << staff << "," << column;
            EXPECT_TRUE(set.GetMeasures()[i]->IsFlagB());
            ++i;
        }
    }
    EXPECT_FALSE(score.Measure(2, 1)->IsFlagB());
    EXPECT_EQ(set.GetFirstMeasure(-1), score.Measure(3, 0));
    EXPECT_EQ(set.GetFirstMeasure(2), score.Measure(3, 2));
    CSelectionSet empty;
    empty.AddMeasuresInRange(*score.manager);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLowestMeasureNumber(), 2147483647);
    EXPECT_EQ(empty.GetHighestMeasureNumber(), -1);
}

// The difference keeps what the other set lacks, in order; with itself it is empty.
TEST(SelectionSet, Difference) {
    qvtest::TColumnScore score(2, 3);
    TChunkHitRect hits[3];
    CSelectionSet a;
    CSelectionSet b;
    for (TChunkHitRect& hit : hits) a.AddChunk(&hit);
    a.AddMeasure(score.Measure(0, 0));
    a.AddMeasure(score.Measure(1, 1));
    b.AddChunk(&hits[1]);
    b.AddMeasure(score.Measure(0, 0));
    EXPECT_TRUE(a.Difference(a)->IsEmpty());
    const auto rest = a.Difference(b);
    EXPECT_EQ(rest->GetChunks(), (std::vector<TChunkHitRect*>{&hits[0], &hits[2]}));
    EXPECT_EQ(rest->GetMeasures(), (std::vector<CMeasure*>{score.Measure(1, 1)}));
    EXPECT_EQ(rest->GetBand(), nullptr);
}

// Measures from chunks: when no target gives a measure, the old measures stay.
TEST(SelectionSet, MeasuresFromChunksKeepTheOldOnesWhenNoneIsFound) {
    qvtest::TColumnScore score(2, 3);
    CVoiceChunk text(1, 0);
    TChunkHitRect hit;
    hit.chunk = &text;
    CSelectionSet set;
    set.AddMeasure(score.Measure(2, 1));
    set.AddChunk(&hit);
    set.RebuildTargets(0, 0);
    set.DeriveMeasuresFromChunks();
    EXPECT_EQ(set.GetMeasures(), (std::vector<CMeasure*>{score.Measure(2, 1)}));
}

}  // namespace
