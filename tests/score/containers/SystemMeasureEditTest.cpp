/*
 * Checks that editing calls on a column reach the measures of its staves: collecting for copy,
 * deleting the selection, deleting absent chunks and remapping text styles. The score has two
 * staves and one column, so a call that missed a staff or touched the wrong one shows in the
 * measures' chunk lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/containers/ChunkCollector.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Records what the column hands over, in order of arrival, so that the order of the staves can be
// checked too. It stores plain pointers and owns nothing.
class TCollector : public IChunkCollector {
public:
    void AddChunk(CScoreObject* chunk) override { chunks.push_back(chunk); }
    void AddMeasure(CMeasure* measure) override { measures.push_back(measure); }
    std::vector<CScoreObject*> chunks;
    std::vector<CMeasure*> measures;
};

class SystemMeasureEditTest : public ::testing::Test {
protected:
    SystemMeasureEditTest() : score(2, 1), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {}

    CDynaSymbolChunk* Mark(int staff, int32_t position) {
        return CDynaSymbolChunk::CreateDynamics(&direct, score.Measure(0, staff), 3, position);
    }

    // Must stay declared before the transaction, which is built with this score's id counter.
    qvtest::TColumnScore score;
    CUndoTransaction direct;
};

TEST_F(SystemMeasureEditTest, ForwardersReachEveryMeasureOrTheChosenOne) {
    CDynaSymbolChunk* upper = Mark(0, 100);
    CDynaSymbolChunk* lower = Mark(1, 200);
    TCollector one;
    score.Column(0)->CollectForCopy(one, 1);
    EXPECT_EQ(one.chunks, (std::vector<CScoreObject*>{lower}));
    TCollector all;
    // An index of -1 stands for every staff, from top to bottom; 1 above picked a single one.
    score.Column(0)->CollectForCopy(all, -1);
    EXPECT_EQ(all.chunks, (std::vector<CScoreObject*>{upper, lower}));
    EXPECT_EQ(all.measures.size(), 2u);

    lower->SetPreselected();
    TCollector selected;
    score.Column(0)->CollectSelectedForCopy(selected);
    EXPECT_EQ(selected.chunks, (std::vector<CScoreObject*>{lower}));
    score.Column(0)->DeleteSelected(&direct);
    EXPECT_EQ(score.Measure(0, 1)->GetChunks().size(), 0u);
    EXPECT_EQ(score.Measure(0, 0)->GetChunks().size(), 1u);
}

TEST_F(SystemMeasureEditTest, AbsentChunksAndTextStylesColumnWide) {
    auto* bare = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(0, 1), 500);
    // The stem is given no note, and the event holding it must go as a whole.
    CStemChunk::InsertInVoice(&direct, bare, 0, 5);
    CTextChunk* text = CTextChunk::InsertText(&direct, score.Measure(0, 0), 300);
    score.Column(0)->DeleteAbsentChunks(&direct);
    EXPECT_TRUE(score.Measure(0, 1)->GetChunks().empty());
    // The pair maps style 0 to style 1.
    score.Column(0)->RemapTextStyles(&direct, {{0, 1}});
    EXPECT_EQ(text->GetText().GetStyle(), 1);
}

}  // namespace
