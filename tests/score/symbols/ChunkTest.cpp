/*
 * Checks how a chunk and the pools of hit rectangles and layout records keep track of each other.
 * Filling a pool entry for a chunk makes the chunk list its index, and the chunk's destruction
 * hands the listed entries back, so the pools have to outlive the chunks. Because indices are
 * reused, an entry is released by a chunk only while it still belongs to that chunk. Two shorter
 * tests cover the bytes of a record without a body and the listeners of a control change.
 */
#include "score/symbols/base/Chunk.h"

#include <gtest/gtest.h>

#include <vector>

#include "score/symbols/events/ControlChange.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"

namespace {

// Overrides just enough of CChunk to be created, and adds no body, so the record test sees the
// bare header.
class CBareChunk : public CChunk {
public:
    explicit CBareChunk(uint32_t id) : CChunk(enf::Tag("brth"), id) {}
    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
};

// A new block is handed out from its highest index downwards, and a released index comes first
// again.
TEST(ChunkTest, PoolGrowsByAThousandAndReusesReleasedIndicesFirst) {
    CLayoutRecordPool pool;
    EXPECT_EQ(pool.GetCapacity(), 0);
    EXPECT_EQ(pool.Allocate(), 999);
    EXPECT_EQ(pool.GetCapacity(), 1000);
    EXPECT_EQ(pool.Allocate(), 998);
    pool.Release(999);
    EXPECT_EQ(pool.Allocate(), 999);
    // Releasing a free record twice does not hand its index out twice.
    pool.Release(5);
    pool.Release(5);
    // Of 1000 records two are out, 999 and 998, which leaves 998 free; releasing the free record 5
    // twice does not change that.
    EXPECT_EQ(pool.GetFreeCount(), 998);
    // A request below the present capacity does nothing, so Grow cannot shrink the pool.
    pool.Grow(10);
    EXPECT_EQ(pool.GetCapacity(), 1000);

    CHitRectPool rects(3);
    EXPECT_EQ(rects.Allocate(), 2);
    EXPECT_EQ(rects.Allocate(), 1);
    EXPECT_EQ(rects.Allocate(), 0);
    // The three initial entries are used up, the pool grows by 1000 to 1003, and the highest new
    // index comes first.
    EXPECT_EQ(rects.Allocate(), 1002);
    EXPECT_EQ(rects.GetCapacity(), 1003);
}

TEST(ChunkTest, ChunkGivesItsRectanglesAndRecordsBackWhenDestroyed) {
    CHitRectPool rects;
    CLayoutRecordPool records;
    // Created with new so that the test can choose the moment of destruction while both pools are
    // alive.
    auto* chunk = new CBareChunk(7);
    const int32_t r1 = rects.Allocate();
    const int32_t r2 = rects.Allocate();
    // The corners arrive in the wrong order, 50 before 10 and 40 before 20; Fill sorts them so
    // that left <= right and top <= bottom.
    rects.Get(r1)->Fill(chunk, 50, 40, 10, 20, 3);
    rects.Get(r2)->Fill(chunk, 0, 0, 5, 5, 0);
    EXPECT_EQ(rects.Get(r1)->left, 10);
    EXPECT_EQ(rects.Get(r1)->right, 50);
    EXPECT_EQ(rects.Get(r1)->top, 20);
    EXPECT_EQ(rects.Get(r1)->bottom, 40);
    EXPECT_EQ(chunk->GetFirstHitRect(), rects.Get(r1));
    EXPECT_EQ(chunk->FindHitRect(nullptr), rects.Get(r1));

    const int32_t l1 = records.Allocate();
    records.Get(l1)->Fill(100, 0x8800000, 3, chunk, 7);
    EXPECT_EQ(chunk->GetLayoutRecordIndices(), std::vector<int32_t>{l1});

    // Removing an index the chunk does not list changes nothing.
    chunk->RemoveHitRect(12345, true);
    EXPECT_EQ(chunk->GetHitRectIndices().size(), 2u);
    // With false the chunk forgets the rectangle but does not release it: its owner becomes null
    // and the entry stays in use.
    chunk->RemoveHitRect(r2, false);
    EXPECT_EQ(rects.Get(r2)->chunk, nullptr);
    EXPECT_TRUE(rects.Get(r2)->IsInUse());

    const int32_t freeRects = rects.GetFreeCount();
    const int32_t freeRecords = records.GetFreeCount();
    delete chunk;
    // One rectangle comes back, not two, because r2 was already unlisted and the chunk no longer
    // answers for it.
    EXPECT_EQ(rects.GetFreeCount(), freeRects + 1);
    EXPECT_EQ(records.GetFreeCount(), freeRecords + 1);
    EXPECT_FALSE(rects.Get(r1)->IsInUse());
    EXPECT_FALSE(records.Get(l1)->IsInUse());
}

TEST(ChunkTest, ReleasingALayoutRecordUnlinksItsPartner) {
    CLayoutRecordPool records;
    CBareChunk chunk(1);
    const int32_t a = records.Allocate();
    const int32_t b = records.Allocate();
    records.Get(a)->Fill(0, 0, 0, &chunk, 5);
    records.Get(b)->Fill(0, 0, 0, &chunk, 6);
    // Partners refer to each other by index, so releasing one must reset the other to -1.
    // Otherwise it would point at a record that the pool may give to someone else.
    records.Get(a)->linkedIndex = b;
    records.Get(b)->linkedIndex = a;
    chunk.RemoveLayoutRecord(a, true);
    EXPECT_EQ(records.Get(b)->linkedIndex, -1);
    EXPECT_EQ(chunk.GetLayoutRecordIndices(), std::vector<int32_t>{b});

    // An index the chunk does not list leaves another chunk's record alone.
    CBareChunk other(2);
    records.Get(records.Allocate())->Fill(0, 0, 0, &other, 5);
    other.RemoveLayoutRecord(b, true);
    EXPECT_TRUE(records.Get(b)->IsInUse());
    EXPECT_EQ(chunk.GetLayoutRecordIndices(), std::vector<int32_t>{b});
}

// The layout may take a rectangle back and hand it to another chunk before the first chunk forgets it.
TEST(ChunkTest, StaleRectangleIndexLeavesTheNewOwnersRectangleAlone) {
    CHitRectPool rects;
    CBareChunk other(2);
    auto* chunk = new CBareChunk(1);
    const int32_t index = rects.Allocate();
    rects.Get(index)->Fill(chunk, 0, 0, 4, 4, 0);
    rects.Release(index);
    // The latest released index is handed out first, which guarantees that the new owner gets the
    // very rectangle the old chunk still lists.
    ASSERT_EQ(rects.Allocate(), index);
    rects.Get(index)->Fill(&other, 1, 1, 2, 2, 0);
    // Counted after the second allocation, so an unchanged number shows that the old chunk
    // released nothing.
    const int32_t freeRects = rects.GetFreeCount();

    delete chunk;
    EXPECT_TRUE(rects.Get(index)->IsInUse());
    EXPECT_EQ(rects.Get(index)->chunk, &other);
    EXPECT_EQ(rects.GetFreeCount(), freeRects);
    EXPECT_EQ(other.GetFirstHitRect(), rects.Get(index));
}

TEST(ChunkTest, RecordOfAChunkWithoutBodyIsTenBytes) {
    CBareChunk chunk(0x01020304);
    CEnfWriter writer;
    chunk.WriteRecord(writer);
    // Four tag bytes, a two-byte length that counts the whole record (0x000A = 10), then the
    // four-byte id, high byte first.
    const std::vector<uint8_t> expected = {'b', 'r', 't', 'h', 0x00, 0x0A, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(writer.GetBuffer(), expected);
    chunk.PrepareRefLists();
    EXPECT_EQ(chunk.GetRefListCount(), 3u);
}

TEST(ChunkTest, ControlChangeListsAnEventOnce) {
    struct CControl : IControlChange {
        int32_t GetChangeKind() override { return 1; }
        int32_t GetChannel(int32_t) override { return 0; }
        int32_t GetController(int32_t) override { return 64; }
        int32_t GetValue(int32_t) override { return 127; }
        bool SetValueUndoable(CUndoTransaction*, int32_t) override { return true; }
        int32_t GetTime(int32_t) override { return 0; }
        bool SetMidiTrackUndoable(CUndoTransaction*, CMidiSystem*, int32_t, int32_t) override {
            return true;
        }
    } control;
    // The address is made up and serves as a key for comparison; the list must not look inside the
    // event.
    auto* event = reinterpret_cast<CMidiTrackEvent*>(0x1000);
    control.AddListener(event, 3);
    control.AddListener(event, 4);
    ASSERT_EQ(control.GetListeners().size(), 1u);
    // The second call for the same event is ignored, so the first number, 3, stays and is not
    // replaced by 4.
    EXPECT_EQ(control.GetListeners()[0].second, 3);
    control.RemoveListener(event);
    EXPECT_FALSE(control.HasListener(event));
}

}  // namespace
