/*
 * Checks that hiding a measure chunk through a transaction makes one undoable step, and that
 * without a transaction the flag changes but the history stays empty.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fixtures/score/TestDocument.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

class CMark : public CMeasureSimplePosChunk {
public:
    explicit CMark(uint32_t id) : CMeasureSimplePosChunk(0x62727468 /* 'brth' */, id) {}
    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool*, int32_t, int32_t, std::vector<int32_t>&, uint32_t) override {}
};

// A document whose score has one part, one staff and one column.
class MeasureChunkUndo : public testing::Test {
protected:
    void SetUp() override {
        auto score = std::make_unique<CScore>();
        CScore* raw = score.get();
        m_doc.SetScore(std::move(score));
        auto part = std::make_unique<CPart>(static_cast<uint32_t>(m_doc.GetIdCounter().Next()));
        part->InitEmpty(raw);
        // Taken before the part is moved into the score, because the local part pointer is null
        // after that. The score keeps the part and its manager alive.
        CSystemManager* manager = part->GetSystemManager();
        raw->AppendPart(std::move(part));
        manager->InsertStaffAt(0, 0, 0);
        manager->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
        m_measure = manager->GetSystem(0)->GetMeasure(0);
        m_chunk = new CMark(static_cast<uint32_t>(m_doc.GetTransaction().NextObjectId()));
        // The measure owns the chunk from here and m_chunk only points to it. Adopting records
        // nothing, so the history is empty when a test starts.
        m_measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(m_chunk));
    }

    qvtest::CTestDocument m_doc;
    CMeasure* m_measure = nullptr;
    CMark* m_chunk = nullptr;
};

TEST_F(MeasureChunkUndo, HidingIsOneUndoStep) {
    // No step is opened by the test; the call itself yields one complete step that Undo can take
    // back.
    ASSERT_TRUE(m_chunk->SetHidden(&m_doc.GetTransaction(), true));
    EXPECT_TRUE(m_chunk->IsHidden());
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    EXPECT_FALSE(m_chunk->IsHidden());
    ASSERT_TRUE(m_doc.GetHistory().Redo());
    EXPECT_TRUE(m_chunk->IsHidden());
}

TEST_F(MeasureChunkUndo, WithoutTransactionTheFlagIsSetDirectly) {
    EXPECT_TRUE(m_chunk->SetHidden(nullptr, true));
    EXPECT_TRUE(m_chunk->IsHidden());
    EXPECT_FALSE(m_doc.GetHistory().CanUndo());
}

}  // namespace
