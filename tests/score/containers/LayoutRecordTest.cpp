/*
 * Tests layout records: partner links and growth in their pool, and dragging a record along a line
 * of music. A record is taken from the pool by index, tied to a chunk or a hairpin handle and
 * given an owner line. A drag then moves the chunk or anchor to the measure and position that the
 * line shows at the given x. CTestLine supplies a line of equally wide measures and notes what it
 * is told to forget or move.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/LayoutStaff.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

constexpr int32_t kRecordWidth = CSystem::kDefaultWidth;

// A line of music showing some measures side by side from an x origin.
class CTestLine : public CLayoutStaff {
public:
    CTestLine(int32_t origin, std::vector<CMeasure*> measures) : m_origin(origin), m_measures(std::move(measures)) {}

    int32_t GetXOrigin() const override { return m_origin; }
    int32_t GetStaffSpace() const override { return 609; }
    int32_t GetRightEnd() const override { return m_origin + kRecordWidth * int32_t(m_measures.size()); }
    bool FindMeasureX(const CMeasure* measure, int32_t& x) const override {
        for (size_t i = 0; i < m_measures.size(); ++i) {
            if (m_measures[i] == measure) {
                x = m_origin + kRecordWidth * int32_t(i);
                return true;
            }
        }
        return false;
    }
    CMeasure* FindColumnAt(int32_t x, int32_t& offset) const override {
        const int32_t i = (x - m_origin) / kRecordWidth;
        // The test against m_origin is needed as well: integer division rounds towards zero, so
        // with origin 500 an x of 499 also gives column 0. The right end belongs to no column, and
        // offset is set only when a measure is returned.
        if (x < m_origin || i >= int32_t(m_measures.size())) return nullptr;
        offset = x - m_origin - i * kRecordWidth;
        return m_measures[i];
    }
    CMeasure* GetFirstMeasure() const override { return m_measures.empty() ? nullptr : m_measures.front(); }
    CMeasure* GetLastMeasure() const override { return m_measures.empty() ? nullptr : m_measures.back(); }
    // This and the next method only note the call for the tests to check; nothing is moved.
    void ForgetRecord(int32_t index) override { forgotten.push_back(index); }
    void MoveSelectedRecords(int32_t dx, int32_t dy, int32_t kind, CUndoTransaction*) override {
        moved = {dx, dy, kind};
    }

    std::vector<int32_t> forgotten;
    std::array<int32_t, 3> moved{};

private:
    int32_t m_origin;
    std::vector<CMeasure*> m_measures;
};

TEST(LayoutRecord, LinkingMakesTwoRecordsPartnersAndUnlinksFormerOnes) {
    CLayoutRecordPool pool(12);
    std::map<int32_t, TLayoutRecord*> r;
    for (int i = 0; i < 12; ++i) {
        const int32_t index = pool.Allocate();
        // Records are filed by their index, so the test does not depend on the order in which
        // Allocate hands them out.
        r[index] = pool.Get(index);
    }
    r[4]->LinkTo(2);
    EXPECT_EQ(r[2]->linkedIndex, 4);
    // Taking 9 as the new partner has to free 2 as well, or 2 would go on naming a record that no
    // longer names it.
    r[4]->LinkTo(9);
    EXPECT_EQ(r[4]->linkedIndex, 9);
    EXPECT_EQ(r[9]->linkedIndex, 4);
    EXPECT_EQ(r[2]->linkedIndex, -1);
    EXPECT_EQ(r[4]->GetLinked(), r[9]);
    EXPECT_EQ(r[2]->GetLinked(), nullptr);
    // Linking again, or to an index outside the pool, changes nothing.
    r[4]->LinkTo(9);
    r[4]->LinkTo(12);
    r[4]->LinkTo(-1);
    EXPECT_EQ(r[4]->linkedIndex, 9);
    EXPECT_EQ(r[9]->linkedIndex, 4);
    // A partner of the target is unlinked too.
    r[7]->LinkTo(9);
    EXPECT_EQ(r[4]->linkedIndex, -1);
    EXPECT_EQ(r[7]->GetLinked(), r[9]);
    // Releasing a record leaves its partner unlinked and the line forgets it.
    CTestLine line(0, {});
    // Releasing a record reports its index to the owner, so the line has to be set first.
    r[7]->owner = &line;
    pool.Release(7);
    EXPECT_EQ(r[9]->linkedIndex, -1);
    EXPECT_EQ(line.forgotten, std::vector<int32_t>{7});
}

// Growing the pool moves no record: a pointer taken before holds the record's values after the
// pool has grown to several thousand records; only indices below the capacity answer.
TEST(LayoutRecord, RecordsKeepTheirPlaceWhileThePoolGrows) {
    CLayoutRecordPool pool(3);
    const int32_t first = pool.Allocate();
    TLayoutRecord* kept = pool.Get(first);
    kept->x = 1234;
    std::vector<std::pair<int32_t, TLayoutRecord*>> taken;
    for (int i = 0; i < 5000; ++i) {
        const int32_t index = pool.Allocate();
        taken.emplace_back(index, pool.Get(index));
        // Each record gets its own index as y, so records that overlapped or lost their values in
        // growth would show a wrong number later.
        taken.back().second->y = index;
    }
    EXPECT_EQ(pool.GetCapacity(), 5003);
    ASSERT_EQ(pool.Get(first), kept);
    EXPECT_EQ(kept->x, 1234);
    EXPECT_EQ(kept->index, first);
    for (const auto& [index, record] : taken) {
        ASSERT_EQ(pool.Get(index), record) << index;
        EXPECT_EQ(record->y, index);
        EXPECT_EQ(record->index, index);
    }
    EXPECT_EQ(pool.Get(5002)->index, 5002);
    EXPECT_EQ(pool.Get(5003), nullptr);
    EXPECT_EQ(pool.Get(-1), nullptr);
}

TEST(LayoutRecord, DraggingAMeasureChunkMovesItOnlyOnALineThatShowsItsMeasure) {
    qvtest::TColumnScore score(1, 3);
    // The measure takes ownership when it adopts the chunk; the plain pointer is kept only to look
    // at it.
    auto* chunk = new qvtest::CPlainChunk(enf::Tag("temp"), 900, 0x1000);
    score.Measure(1, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
    CLayoutRecordPool pool;
    const int32_t index = pool.Allocate();
    TLayoutRecord* record = pool.Get(index);
    record->Fill(0, 0, 3, chunk, 1);
    // This line shows only the first measure while the chunk sits in the second, so the drag must
    // leave the position at 0x1000.
    CTestLine elsewhere(500, {score.Measure(0, 0)});
    record->owner = &elsewhere;
    record->DragTo(500 + kRecordWidth / 2, 0, nullptr);
    EXPECT_EQ(chunk->GetPosition(), 0x1000);
    CTestLine line(500, {score.Measure(0, 0), score.Measure(1, 0)});
    record->owner = &line;
    // The x lies one and a half widths from the origin, which is the second measure at half its
    // width, and that becomes position 0x4000.
    record->DragTo(500 + kRecordWidth + kRecordWidth / 2, 0, nullptr);
    EXPECT_EQ(chunk->GetPosition(), 0x4000);
    // A selected chunk moves with the line's selection.
    chunk->SetPreselected();
    record->x = 100;
    record->y = 200;
    // The line is given the distance and not the target: 150 - 100 = 50 and 260 - 200 = 60,
    // followed by the kind 1 set in Fill.
    record->DragSelectionOrTo(150, 260, nullptr);
    EXPECT_EQ(line.moved, (std::array<int32_t, 3>{50, 60, 1}));
    TLayoutRecord::TInfo info;
    record->GetInfo(info);
    EXPECT_EQ(info.linkId, 900u);
    EXPECT_EQ(info.kind, 1);
    record->Release();
}

TEST(LayoutRecord, DraggingAHairpinStartHandleMovesItsAnchorAndHeight) {
    CLayoutRecordPool pool;
    CHitRectPool rects;
    qvtest::TSpannerScore s(3, false);
    auto* hairpin = CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 0x2000, s.Measure(1), 0x4000, 1);
    s.Staff()->RebuildLongChunks();
    CTestLine line(1000, {s.Measure(0), s.Measure(1), s.Measure(2)});
    std::vector<int32_t> rectIndices;
    // The origin 1000 and the staff space 609 are the values the line reports, so rectangles and
    // drag use the same coordinates.
    hairpin->GetSegments()[0]->BuildHitRects(&rects, 1000, 609, rectIndices, 0);
    std::vector<int32_t> handles;
    hairpin->GetSegments()[0]->CreateLayoutRecords(&pool, handles, rects.Get(rectIndices[0]));
    ASSERT_EQ(handles.size(), 1u);
    TLayoutRecord* start = pool.Get(handles[0]);
    start->owner = &line;

    // Into the middle of the second measure: the anchor moves there, before the end anchor.
    start->DragTo(1000 + kRecordWidth + kRecordWidth / 2, 0x08801000, nullptr);
    EXPECT_EQ(hairpin->GetBasePosition(), 0x08801000);
    EXPECT_EQ(hairpin->GetStartAnchor()->GetMeasure(), s.Measure(1));
    // The x alone would give 0x4000 in the second measure, exactly where the end anchor stands, so
    // the start is held one unit before it, at 0x3FFF.
    EXPECT_EQ(hairpin->GetStartAnchor()->GetPosition(), 0x4000 - 1);
    // Both anchors are now in the second measure, so the hairpin needs a single segment there.
    ASSERT_EQ(hairpin->GetSegments().size(), 1u);
    EXPECT_EQ(hairpin->GetSegments()[0]->GetMeasure(), s.Measure(1));
}

}  // namespace
