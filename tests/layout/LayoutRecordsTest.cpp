#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

// A symbol that lays out one rectangle of its own width at its place in the column, and one
// handle on it.
class CBoxChunk : public qvtest::CPlainChunk {
public:
    CBoxChunk(uint32_t id, int32_t x, int32_t width) : CPlainChunk(enf::Tag("text"), id), m_x(x), m_width(width) {}
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t, std::vector<int32_t>& rects, uint32_t flags) override {
        const int32_t index = pool->Allocate();
        pool->Get(index)->Fill(this, xOrigin + m_x, 0, xOrigin + m_x + m_width, 100, 0);
        rects.push_back(index);
    }
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override {
        const int32_t index = pool->Allocate();
        pool->Get(index)->Fill(rect->left, rect->top, 0, this, 1);
        records.push_back(index);
    }

private:
    int32_t m_x;
    int32_t m_width;
};

struct TBoxScore {
    TColumnScore model{1, 2};
    CBoxChunk* wide = nullptr;
    CBoxChunk* narrow = nullptr;

    TBoxScore() {
        for (int c = 0; c < 2; ++c) model.Column(c)->SetWidth(10000);
        CPageTemplates templates;
        CPageFormat format;
        format.width = 20000 + 2 * 4572;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        model.part->SetPageTemplates(templates);
        // Overlapping in the second column: the narrow one is found first.
        wide = new CBoxChunk(model.doc.GetIdCounter().Next(), 100, 5000);
        narrow = new CBoxChunk(model.doc.GetIdCounter().Next(), 200, 300);
        model.Measure(1, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(wide));
        model.Measure(1, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(narrow));
    }
    CLayoutStaffEntry* Entry() const { return CPartPages::Of(model.part)->GetPage(0)->GetLine(0)->GetStaffEntry(0); }
};

TEST(LayoutRecordsTest, EntriesListTheRecordsOfTheirMeasuresAndGiveThemBack) {
    TBoxScore score;
    CPageBreaker::Relayout(*score.model.part, false);
    CLayoutStaffEntry* entry = score.Entry();
    ASSERT_EQ(entry->GetChunkRecords().size(), 2u);
    EXPECT_TRUE(entry->AreChunkRecordsBuilt());
    // The second column starts 10000 after the first: the records are placed from the entry's start.
    const int32_t found = entry->FindRecordAt(10000 + 250, 50);
    ASSERT_GE(found, 0);
    EXPECT_EQ(score.narrow->GetFirstHitRect(), score.narrow->GetHitRectPool()->Get(found));
    EXPECT_EQ(score.narrow->GetFirstHitRect()->owner, entry);
    // One handle for each box and for each column's end barline.
    EXPECT_EQ(entry->GetHandleRecords().size(), 4u);

    // A second layout takes back what the first made.
    CHitRectPool* pool = score.narrow->GetHitRectPool();
    const int32_t freeBefore = pool->GetFreeCount();
    CPageBreaker::Relayout(*score.model.part, false);
    EXPECT_EQ(pool->GetFreeCount(), freeBefore);
    EXPECT_EQ(score.narrow->GetHitRectIndices().size(), 1u);
    EXPECT_EQ(score.narrow->GetLayoutRecordIndices().size(), 1u);

    // A symbol that goes takes its records out of the entry's lists.
    entry = score.Entry();
    ASSERT_NE(score.model.Measure(1, 0)->TakeChunk(score.narrow, nullptr), nullptr);
    EXPECT_EQ(entry->GetChunkRecords().size(), 1u);
    EXPECT_EQ(entry->GetHandleRecords().size(), 3u);
    EXPECT_EQ(entry->FindRecordAt(10000 + 250, 50), entry->GetChunkRecords()[0]);

    // Without the layout the symbol keeps no record.
    score.model.part->SetPageLayout(nullptr);
    EXPECT_TRUE(score.wide->GetHitRectIndices().empty());
    EXPECT_TRUE(score.wide->GetLayoutRecordIndices().empty());
}

// Every line of the part's layout: its columns, then every entry's staff, room, range, group bits
// and record counts.
std::vector<std::string> DescribeLayout(const CPart* part) {
    std::vector<std::string> lines;
    const CPartPages* pages = CPartPages::Of(part);
    for (int32_t p = 0; pages && p < pages->GetPageCount(); ++p) {
        const CLayoutPage* page = pages->GetPage(p);
        for (int32_t l = 0; l < page->GetLineCount(); ++l) {
            const CLayoutLine* line = page->GetLine(l);
            std::string text = std::to_string(line->GetFirstColumnSystem()->GetIndex()) + "+" +
                               std::to_string(line->GetColumnCount()) + " w" + std::to_string(line->GetWidth());
            for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
                const CLayoutStaffEntry* entry = line->GetStaffEntry(e);
                for (int32_t value :
                     {entry->GetStaff()->GetIndex(), static_cast<int32_t>(entry->GetMeasures().size()),
                      entry->GetStaffSpace(), entry->GetSpaceAbove(), entry->GetSpaceBelow(), entry->GetTopPitch(),
                      entry->GetBottomPitch(), entry->GetGroupFlags(),
                      static_cast<int32_t>(entry->GetChunkRecords().size()),
                      static_cast<int32_t>(entry->GetEdgeRecords().size()),
                      static_cast<int32_t>(entry->GetHandleRecords().size())}) {
                    text += " " + std::to_string(value);
                }
                for (const std::vector<int32_t>* list : {&entry->GetChunkRecords(), &entry->GetEdgeRecords()}) {
                    for (int32_t index : *list) {
                        const TChunkHitRect* rect = CPartPages::Of(part)->GetPools().chunks->Get(index);
                        text += " [" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                                std::to_string(rect->right) + "," + std::to_string(rect->bottom) + "]";
                    }
                }
                text += " |";
            }
            lines.push_back(text);
        }
    }
    return lines;
}

TEST(LayoutRecordsTest, ARelayoutReusingTheLinesBeforeMatchesAFreshLayout) {
    // Three staves of their own spacing; two columns to a line.
    TColumnScore model(3, 6);
    for (int c = 0; c < 6; ++c) {
        for (int s = 0; s < 3; ++s) {
            model.Measure(c, s)->SetParam(CMeasure::kParamStartMargin, 500 + 100 * s);
            model.Measure(c, s)->SetParam(CMeasure::kParamLeftPadding, 1000 * s);
        }
    }
    qvtest::SetUsableWidth(model.part, 2 * CSystem::kDefaultWidth);
    CPageBreaker::Relayout(*model.part, false);
    ASSERT_EQ(DescribeLayout(model.part).size(), 3u);
    // Three columns to a line, the first staff hidden on the first: its entries are the first
    // line's before, now standing for other staves.
    qvtest::SetUsableWidth(model.part, 3 * CSystem::kDefaultWidth);
    for (int c = 0; c < 3; ++c) model.Measure(c, 0)->SetVisible(false);
    CPageBreaker::Relayout(*model.part, false);
    const std::vector<std::string> reused = DescribeLayout(model.part);
    ASSERT_EQ(reused.size(), 2u);
    // Records in use: what the lines of the layout before held went back, on the line that
    // went too.
    auto inUse = [&model] {
        const TLayoutPools pools = CPartPages::Of(model.part)->GetPools();
        return std::vector<int32_t>{pools.chunks->GetCapacity() - pools.chunks->GetFreeCount(),
                                    pools.handles->GetCapacity() - pools.handles->GetFreeCount()};
    };
    const std::vector<int32_t> reusedInUse = inUse();

    model.part->SetPageLayout(nullptr);
    CPageBreaker::Relayout(*model.part, false);
    EXPECT_EQ(reused, DescribeLayout(model.part));
    EXPECT_EQ(reusedInUse, inUse());
}

TEST(LayoutRecordsTest, RecordsBuiltAsEachLineIsPlacedMatchThoseBuiltAfterTheBreaking) {
    // No spanners: every line builds its records when its page takes it.
    TColumnScore model(3, 9);
    for (int c = 0; c < 9; ++c) {
        model.Column(c)->SetWidth(CSystem::kDefaultWidth + 1000 * (c % 3));
        model.Column(c)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, c % 4 == 1 ? 4 : 1);
        for (int s = 0; s < 3; ++s) model.Measure(c, s)->SetParam(CMeasure::kParamStartMargin, 500 + 100 * s);
    }
    model.Measure(4, 2)->SetVisible(false);
    qvtest::SetUsableWidth(model.part, 3 * CSystem::kDefaultWidth);
    CPageBreaker::Relayout(*model.part, false);
    const std::vector<std::string> placed = DescribeLayout(model.part);
    ASSERT_GE(placed.size(), 3u);

    const CPartPages* pages = CPartPages::Of(model.part);
    for (int32_t p = 0; p < pages->GetPageCount(); ++p) pages->GetPage(p)->RelayoutLines();
    EXPECT_EQ(placed, DescribeLayout(model.part));
}

TEST(LayoutLineTest, ColumnHeadersMakeRoomForRepeatStarts) {
    // Staff space 600; no clef, key or time signature in the measures.
    struct TCase {
        int32_t column;
        int32_t kind;
        int32_t clefEnd;
        int32_t contentStart;
    };
    const TCase cases[] = {
        {0, 1, 300, 300},
        {0, 4, 300, 300 + 3 * 600},
        {0, 8, 300, 300 + 3 * 600},
        {1, 1, 300, 300},
        {1, 6, 300 + 900, 300 + 900},
        {1, 7, 300 + 900, 300 + 900},
    };
    for (const TCase& c : cases) {
        TColumnScore model(1, 2);
        for (int col = 0; col < 2; ++col) model.Measure(col, 0)->SetParam(CMeasure::kParamStartMargin, 600);
        model.Column(c.column)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, c.kind);
        CLayoutLine line;
        line.AddColumn(model.Column(0));
        line.AddColumn(model.Column(1));
        line.BuildStaves({});
        line.RecomputeColumns();
        const TLayoutColumn& column = line.GetColumns()[c.column];
        EXPECT_EQ(column.headerPad, 300);
        EXPECT_EQ(column.clefEnd - model.Measure(c.column, 0)->GetLeadingClefWidth(600) * (c.column == 0),
                  c.clefEnd)
            << c.column << " kind " << c.kind;
        const int32_t clefWidth = c.column == 0 ? model.Measure(0, 0)->GetLeadingClefWidth(600) : 0;
        const int32_t keyWidth = model.Measure(c.column, 0)->GetKeySignatureWidth(600, c.column == 0);
        const int32_t timeWidth = model.Column(c.column)->TimeSignatureAllowance(600);
        EXPECT_EQ(column.contentStart, c.contentStart + clefWidth + keyWidth + timeWidth)
            << c.column << " kind " << c.kind;
        EXPECT_EQ(model.Column(c.column)->GetContentStart(), column.contentStart);
        // The part's last line has no courtesy area.
        EXPECT_EQ(line.GetColumns()[1].trailerWidth, 0);
        EXPECT_EQ(model.Column(1)->GetContentEnd(), 0);
    }
}

TEST(LayoutLineTest, AClefChangingAtAColumnStartStandsBeforeItsKeySignature) {
    // Two staves, treble over bass; at the second column the lower staff changes to the treble
    // clef and both take a key of two sharps.
    TColumnScore model(2, 3);
    qvtest::SetUsableWidth(model.part, 60000);
    auto putClef = [&](int column, int staff, int32_t kind) {
        auto* clef = new CClefChunk(model.doc.GetIdCounter().Next());
        clef->SetKind(kind);
        model.Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
        return clef;
    };
    putClef(0, 0, CClefChunk::kTreble);
    putClef(0, 1, CClefChunk::kBass);
    CClefChunk* change = putClef(1, 1, CClefChunk::kTreble);
    for (int staff = 0; staff < 2; ++staff) model.Staff(staff)->ChainMeasures();
    CUndoTransaction transaction(&model.doc, nullptr, &model.doc.GetIdCounter());
    transaction.Begin(0);
    CKeySignatureChunk* keys[2] = {};
    for (int staff = 0; staff < 2; ++staff) {
        keys[staff] = model.Measure(1, staff)->SetKeySignature(&transaction, 2, CKeySignatureChunk::kSharps, false);
        ASSERT_NE(keys[staff], nullptr);
    }
    transaction.Commit();
    CPageBreaker::Relayout(*model.part, false);

    const CLayoutLine* line = CPartPages::Of(model.part)->GetPage(0)->GetLine(0);
    ASSERT_GE(line->GetColumnCount(), 2);
    const TLayoutColumn& column = line->GetColumns()[1];
    const int32_t origin = model.Column(0)->GetLaidOutWidth();
    const CHitRectPool* pool = CPartPages::Of(model.part)->GetPools().chunks;
    auto recordOf = [&](int32_t staff, const CChunk* chunk) -> const TChunkHitRect* {
        for (int32_t index : line->GetStaffEntry(staff)->GetChunkRecords()) {
            if (pool->Get(index)->chunk == chunk) return pool->Get(index);
        }
        return nullptr;
    };
    const TChunkHitRect* clef = recordOf(1, change);
    ASSERT_NE(clef, nullptr);
    // The clef opens the column, small; both keys follow it at one place, then the notes.
    EXPECT_GE(clef->left, origin + column.headerPad);
    EXPECT_EQ(clef->right - clef->left, change->GetWidth(line->GetStaffEntry(1)->GetStaffSpace(), true));
    for (int staff = 0; staff < 2; ++staff) {
        const TChunkHitRect* key = recordOf(staff, keys[staff]);
        ASSERT_NE(key, nullptr) << staff;
        EXPECT_EQ(key->left, origin + column.clefEnd) << staff;
        EXPECT_LE(clef->right, key->left) << staff;
        EXPECT_LE(key->right, origin + column.contentStart) << staff;
        // The sharps take the places of the clef in force from the column's start: the treble's.
        EXPECT_EQ(key->value, CClefChunk::kTreble) << staff;
    }
}

}  // namespace
