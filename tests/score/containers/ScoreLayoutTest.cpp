/*
 * Checks that parts are laid out through the layout attached to their score, and that each pass
 * moves the layout generation on by one, however many parts it covers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"

namespace {

TEST(ScoreLayout, PartsAreLaidOutThroughTheAttachedLayoutAndTheGenerationMovesOn) {
    qvtest::TColumnScore score(1, 1);
    CScore* s = score.doc.GetScore();
    auto second = std::make_unique<CPart>(score.doc.GetIdCounter().Next());
    second->InitEmpty(s);
    CPart* other = second.get();
    s->AppendPart(std::move(second));

    // Without a layout only the generation moves.
    const uint32_t start = s->GetLayoutGeneration();
    s->UpdatePartLayout(nullptr);
    EXPECT_EQ(s->GetLayoutGeneration(), start + 1);

    qvtest::CRecordingLayout layout;
    s->AttachLayout(&layout);
    other->UpdateLayout();
    ASSERT_EQ(layout.parts.size(), 1u);
    EXPECT_EQ(layout.parts[0].target, other);
    EXPECT_EQ(s->GetLayoutGeneration(), start + 2);

    EXPECT_EQ(s->GetLayoutMode(), 1);
    // Lays out both parts in score order: the recorded entries go from 1 to 3, while the
    // generation only goes from start + 2 to start + 3.
    s->SetLayoutMode(3);
    EXPECT_EQ(s->GetLayoutMode(), 3);
    ASSERT_EQ(layout.parts.size(), 3u);
    EXPECT_EQ(layout.parts[1].target, score.part);
    EXPECT_EQ(layout.parts[2].target, other);
    EXPECT_EQ(s->GetLayoutGeneration(), start + 3);
    // The layout is declared after the score and so destroyed first; detaching it keeps the score
    // from holding its address.
    s->AttachLayout(nullptr);
    EXPECT_EQ(score.part->GetPageCount(), 0);
}

}  // namespace
