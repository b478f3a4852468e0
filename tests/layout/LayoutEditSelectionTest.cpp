#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "layout/PageGeometry.h"
#include "platform/gdi/GdiTypes.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/PageTemplates.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

constexpr uint32_t kTool = 0x100;
// Fine pitches of the bottom and top line of a five-line staff.
constexpr int32_t kBottom = 0x8800000;
constexpr int32_t kTop = 0x8800800;

// A symbol that takes the palette tool only when told to, with drag handles at given points.
class CToolChunk : public qvtest::CPlainChunk {
public:
    CToolChunk(uint32_t id, bool takesTool, std::vector<std::pair<int32_t, int32_t>> handles = {})
        : CPlainChunk(0x74657374, id), m_takesTool(takesTool), m_handles(std::move(handles)) {}
    bool IsToolEnabled(uint32_t context, int32_t, int32_t) override { return m_takesTool && (context & kTool); }
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect*) override {
        for (const auto& [x, y] : m_handles) {
            const int32_t index = pool->Allocate();
            pool->Get(index)->Fill(x, y, 7, this, 1 + static_cast<int32_t>(records.size()));
            records.push_back(index);
        }
    }

private:
    bool m_takesTool;
    std::vector<std::pair<int32_t, int32_t>> m_handles;
};

// One staff of two columns of 10000 on a page with margins of 1000, registered with a painter at
// zoom 100; the symbols are given their records by hand.
class LayoutSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPageTemplates templates;
        CPageFormat format;
        format.width = 22000;
        format.height = 100000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        for (int c = 0; c < 2; ++c) {
            m_model.Column(c)->SetWidth(10000);
            m_model.Measure(c, 0)->SetParam(CMeasure::kParamStartMargin, 600);
        }
        m_model.part->SetPageTemplates(templates);
        CPageBreaker::Relayout(*m_model.part, false);
        m_pages = CPartPages::Of(m_model.part);
        m_painter.ResetLayout(4);
        m_pages->RegisterWithPainter(m_painter);
        m_pages->GetPage(0)->UpdateStaffGeometry(m_painter);
        m_entry = m_pages->GetPage(0)->GetLine(0)->GetFirstStaffEntry();
    }

    // A record of the chunk over x (from the entry's start) and fine pitches; edge records when asked.
    void Record(CChunk* chunk, int32_t left, int32_t top, int32_t right, int32_t bottom, bool edge = false) {
        CHitRectPool* pool = m_pages->GetPools().chunks;
        const int32_t index = pool->Allocate();
        pool->Get(index)->Fill(chunk, left, top, right, bottom, 0);
        if (edge) pool->Get(index)->flags |= CLayoutStaffEntry::kEdgeRecord;
        m_entry->AdoptRecords({index});
        m_entry->SortChunkRecordsByArea();
    }

    CChunk* ChunkOf(int32_t index) const { return index < 0 ? nullptr : m_pages->GetPools().chunks->Get(index)->chunk; }
    int32_t TopLineY() const { return m_painter.GetPages()[0].rows[0].y; }

    // Before the model, so that the pages let go of their records first.
    CToolChunk m_refusing{1, false, {{100, 200}, {110, 200}}};
    CToolChunk m_small{2, true};
    CToolChunk m_large{3, true};
    CToolChunk m_edge{4, true};
    TColumnScore m_model{1, 2};
    CPartPages* m_pages = nullptr;
    CPageGeometry m_painter;
    CLayoutStaffEntry* m_entry = nullptr;
};

TEST_F(LayoutSelectionTest, TheSmallestRecordTakingTheToolIsFound) {
    ASSERT_EQ(m_entry->GetXOrigin(), 1000);
    Record(&m_large, 0, kBottom, 4000, kTop);
    Record(&m_refusing, 900, kBottom + 0x100, 1100, kBottom + 0x300);
    Record(&m_small, 1500, kBottom + 0x100, 2000, kBottom + 0x300);
    Record(&m_edge, 5000, kBottom, 5200, kTop, true);
    struct TCase {
        int32_t x;      // page units
        int32_t pitch;  // pitch code with its staff selector
        uint32_t context;
        const CChunk* found;
    };
    const TCase cases[] = {
        {2000, 0x88002, kTool, &m_large},   // the refusing symbol is passed over
        {2500, 0x88002, kTool, &m_small},   // on the small record's left edge
        {3000, 0x88003, kTool, &m_small},   // on its top edge
        {3001, 0x88002, kTool, &m_large},
        {2500, 0x88002, 0, nullptr},        // no tool taken
        {6100, 0x88004, kTool, &m_edge},    // edges are searched after the symbols
        {6300, 0x88004, kTool, nullptr},
        {2500, 0x88009, kTool, nullptr},    // above the staff
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ChunkOf(m_entry->FindChunkAt(c.x, c.pitch, c.context, 16400, 0)), c.found) << c.x << " " << c.pitch;
    }
}

TEST_F(LayoutSelectionTest, TheRubberBandCollectsTheSymbolsAndMeasuresItMeets) {
    Record(&m_refusing, 900, kBottom + 0x100, 1100, kBottom + 0x300);
    Record(&m_small, 1500, kBottom + 0x100, 2000, kBottom + 0x300);
    Record(&m_large, 9000, kBottom, 11000, kTop);
    const int32_t staffHeight = m_entry->GetHeight();
    struct TCase {
        TRect rect;  // page x, device y
        std::vector<const CChunk*> chunks;
        size_t measures;
    };
    const TCase cases[] = {
        // Across the whole staff, given right to left and bottom to top.
        {{21000, TopLineY() + staffHeight, 1000, TopLineY()}, {&m_small, &m_large}, 2},
        // The first measure only, touching the small record's right edge.
        {{3000, TopLineY(), 5000, TopLineY() + staffHeight}, {&m_small}, 1},
        // Above the staff: nothing.
        {{1000, TopLineY() - 3000, 21000, TopLineY() - 2000}, {}, 0},
    };
    for (const TCase& c : cases) {
        std::vector<CChunk*> chunks;
        m_entry->CollectChunksInRect(c.rect, m_painter, kTool, 16400, 0, chunks);
        EXPECT_EQ(std::vector<const CChunk*>(chunks.begin(), chunks.end()), c.chunks) << c.rect.left;
        std::vector<CMeasure*> measures;
        m_entry->GetLine()->CollectMeasuresInRect(c.rect, m_painter, measures);
        EXPECT_EQ(measures.size(), c.measures) << c.rect.left;
        if (!measures.empty()) EXPECT_EQ(measures.front(), m_model.Measure(0, 0));
    }
}

TEST_F(LayoutSelectionTest, HandlesAreFoundNearTheirPointAndByTheirKey) {
    Record(&m_refusing, 0, kBottom, 100, kTop);
    m_entry->BuildHandles();
    // The symbol's two handles first; the barlines' follow from the edge records.
    ASSERT_GE(m_entry->GetHandleRecords().size(), 2u);
    const TLayoutRecord* first = m_pages->GetPools().handles->Get(m_entry->GetHandleRecords()[0]);
    const TLayoutRecord* second = m_pages->GetPools().handles->Get(m_entry->GetHandleRecords()[1]);
    EXPECT_EQ(m_entry->FindHandleNear(103, 197), first);
    EXPECT_EQ(m_entry->FindHandleNear(107, 203), second);
    EXPECT_EQ(m_entry->FindHandleNear(104, 200), nullptr);
    EXPECT_EQ(m_entry->FindHandleNear(100, 204), nullptr);
    TLayoutRecord::TInfo key;
    second->GetInfo(key);
    EXPECT_EQ(m_entry->FindHandleEqual(key), second);
    key.kind = 99;
    EXPECT_EQ(m_entry->FindHandleEqual(key), nullptr);
}

TEST(NormalizeRectTest, SidesGivenTheWrongWayRoundAreSwapped) {
    TRect rect{10, 20, 5, 15};
    NormalizeRect(rect);
    EXPECT_EQ(rect, (TRect{5, 15, 10, 20}));
    NormalizeRect(rect);
    EXPECT_EQ(rect, (TRect{5, 15, 10, 20}));
}

}  // namespace
