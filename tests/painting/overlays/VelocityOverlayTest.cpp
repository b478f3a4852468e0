#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "edit/UndoHistory.h"
#include "layout/overlays/OverlayScales.h"
#include "painting/LayoutDrawing.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "tests/painting/OverlayTestSupport.h"

namespace {

using qvtest::kQuarter;
using qvtest::TOverlayScore;

std::vector<int32_t> VelocitiesOf(const CVerticalEventChunk* event) {
    std::vector<int32_t> out;
    for (const CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice; voice = event->NextVoiceChunk(voice)) {
        for (CNoteChunk* note = voice->GetFirstNote(); note; note = voice->GetNextNote(note))
            out.push_back(note->GetParam(CNoteChunk::kParamVelocity));
    }
    return out;
}

// The y of every velocity marker the entry draws, left to right (they are drawn in the order of
// their records).
std::vector<int64_t> MarkerHeights(TOverlayScore& score, CLayoutStaffEntry* entry) {
    score.dc.ClearCalls();
    DrawVelocities(score.painter, *entry);
    std::map<int64_t, int64_t> byX;
    for (const TDcCall& call : score.dc.CallsNamed("MoveTo")) byX[call.args[0]] = call.args[1];
    std::vector<int64_t> out;
    for (const auto& [x, y] : byX) out.push_back(y);
    return out;
}

TEST(VelocityOverlay, EveryEventWithNotesGetsABarAndAMarkerAtItsVelocity) {
    TOverlayScore score(1, 1);
    CVerticalEventChunk* event = score.AddEvent(0, 0, 0x2000, 0, 64, {0x88004, 0x88006});
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    entry->BuildVelocityRecords();
    ASSERT_EQ(entry->GetVelocityRecords().size(), 1u);
    const int32_t left = score.ChunkRecord(entry, event)->left;
    const TChunkHitRect* bar = score.Pools().velocities->Get(entry->GetVelocityRecords()[0]);
    EXPECT_EQ(bar->chunk, event);
    EXPECT_EQ(bar->owner, entry);
    EXPECT_EQ(bar->left, left - 4);
    EXPECT_EQ(bar->right, left);
    EXPECT_EQ(bar->top, 0x87FF900);
    EXPECT_EQ(bar->bottom, 0x8800F00);
    EXPECT_EQ(bar->value, left - 4);

    // Velocity 64 stands 2816 fine units above the band's floor, two units left of the record.
    const std::vector<int64_t> heights = MarkerHeights(score, entry);
    score.painter.SetCurrentStaff(entry);
    EXPECT_EQ(heights, (std::vector<int64_t>{score.painter.PitchToY(0x7FF900 + 2816)}));
    score.painter.ResetRunningX();
    EXPECT_EQ(score.dc.CallsNamed("MoveTo")[0].args[0], score.painter.GetRunningX() + left - 2);

    // Clearing gives the bars back; an event that goes takes its bar out of the list.
    const int32_t freeBefore = score.Pools().velocities->GetFreeCount();
    entry->ClearVelocityRecords();
    EXPECT_TRUE(entry->GetVelocityRecords().empty());
    EXPECT_FALSE(entry->IsVelocityBuilt());
    EXPECT_EQ(score.Pools().velocities->GetFreeCount(), freeBefore + 1);
    entry->BuildVelocityRecords();
    ASSERT_NE(score.model.Measure(0, 0)->TakeChunk(event, nullptr), nullptr);
    EXPECT_TRUE(entry->GetVelocityRecords().empty());
    EXPECT_EQ(score.Pools().velocities->GetFreeCount(), freeBefore + 1);
}

TEST(VelocityOverlay, ABarRecordKeepsTheEventsHitRectanglesApart) {
    TOverlayScore score(1, 1);
    CVerticalEventChunk* event = score.AddEvent(0, 0, 0x2000, 0, 64);
    score.Layout();
    CLayoutStaffEntry* entry = score.Entry(0);
    const size_t rects = event->GetHitRectIndices().size();
    entry->BuildVelocityRecords();
    EXPECT_EQ(event->GetHitRectIndices().size(), rects);
    EXPECT_EQ(event->GetHitRectPool(), score.Pools().chunks);
    EXPECT_EQ(event->CountOverlayRects(), 1u);
    // A new layout drops the old entry with its bars and the event's chunk records alike.
    score.Layout();
    EXPECT_EQ(event->CountOverlayRects(), 0u);
    EXPECT_EQ(event->GetHitRectIndices().size(), rects);
}

TEST(VelocityOverlay, ALineDrawnOverTheBarsSetsTheVelocitiesUndoably) {
    struct TCase {
        int32_t from;  // x of the start point, from the marker's x
        int32_t to;    // x of the end point
        int32_t endFine;
        int32_t expected;
    };
    const TCase cases[] = {
        // From velocity 0 to 128 over 100 units: the marker halfway gets 64.
        {-50, 50, VelocityToFine(128), 64},
        // An end far above the band gives the event at that end 128, not more.
        {-100, 0, 0x800F00 + 5000, 128},
    };
    for (const TCase& c : cases) {
        TOverlayScore score(1, 1);
        CVerticalEventChunk* event = score.AddEvent(0, 0, 0x2000, 0, 85, {0x88004, 0x88006});
        score.Layout();
        CLayoutStaffEntry* entry = score.Entry(0);
        entry->BuildVelocityRecords();
        const int32_t x = score.ChunkRecord(entry, event)->left - 2;
        // The editor hands fine pitches with the this-staff selector.
        const int32_t y0 = 0x8000000 | VelocityToFine(0);
        const int32_t y1 = 0x8000000 | c.endFine;
        CUndoTransaction& transaction = score.model.Transaction();
        transaction.Begin(kStepChangeVelocity);
        EXPECT_TRUE(entry->SetVelocitiesAlongLine(&transaction, x + c.to, y1, x + c.from, y0)) << "points swapped";
        transaction.Commit();
        EXPECT_EQ(VelocitiesOf(event), (std::vector<int32_t>{c.expected, c.expected})) << c.expected;
        // The same line again changes nothing; a line of no width does nothing.
        EXPECT_FALSE(entry->SetVelocitiesAlongLine(&transaction, x + c.from, y0, x + c.to, y1));
        EXPECT_FALSE(entry->SetVelocitiesAlongLine(&transaction, x, y0, x, y1));
        ASSERT_TRUE(score.model.doc.GetHistory().Undo());
        EXPECT_EQ(VelocitiesOf(event), (std::vector<int32_t>{85, 85}));
    }
}

TEST(VelocityOverlay, HairpinsAndCrescendoWordsPreviewTheVelocitiesOfTheEventsThatKeepTheNewNoteVelocity) {
    struct TCase {
        bool word;
        int32_t from;
        int32_t to;
        std::vector<int32_t> preview;
        std::vector<int32_t> withOwn;  // the third event at velocity 70
    };
    const TCase cases[] = {
        {false, 40, 80, {40, 53, 66, 80}, {40, 53, 70, 80}},
        {true, 80, 40, {80, 67, 54, 40}, {80, 67, 70, 40}},
    };
    for (const TCase& c : cases) {
        TOverlayScore score(1, 1, 8000);
        std::vector<CVerticalEventChunk*> events;
        for (int i = 0; i < 4; ++i) events.push_back(score.AddEvent(0, 0, 0x800 + i * 0x1E00, i * kQuarter, 85));
        CMeasure* measure = score.model.Measure(0, 0);
        CDynamicsChunkData* data =
            c.word ? static_cast<CDynamicsChunkData*>(CCrescendoChunkData::CreateCrescendo(
                         &score.direct, measure, 0x400, measure, 0x7800, CDynamicsChunkData::kCrescendo))
                   : CHairpinChunkData::CreateHairpin(&score.direct, measure, 0x400, measure, 0x7800,
                                                      CDynamicsChunkData::kCrescendo);
        ASSERT_NE(data, nullptr);
        data->SetStartVelocity(c.from);
        data->SetEndVelocity(c.to);
        data->RefreshMembers();
        score.Layout();
        for (int i = 0; i < 4; ++i) events[size_t(i)]->SetStartTime(i * kQuarter);
        CLayoutStaffEntry* entry = score.Entry(0);
        score.painter.SetCurrentStaff(entry);
        auto heights = [&](const std::vector<int32_t>& velocities) {
            std::vector<int64_t> out;
            for (int32_t v : velocities) out.push_back(score.painter.PitchToY(VelocityToFine(v)));
            return out;
        };
        EXPECT_EQ(MarkerHeights(score, entry), heights(c.preview)) << c.word;
        // An event with a velocity of its own shows it.
        events[2]->SetNotesVelocity(&score.direct, 70);
        EXPECT_EQ(MarkerHeights(score, entry), heights(c.withOwn)) << c.word;

        // Equal ends and an empty list preview nothing.
        std::map<int32_t, int32_t> none;
        entry->PreviewHairpinVelocities({events.begin(), events.end()}, 60, 60, none);
        entry->PreviewHairpinVelocities({}, 40, 80, none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(VelocityOverlay, ALongHairpinPreviewsWithoutOverflow) {
    // 0 to 127 over a hundred measures of 4/4: the products of ticks and velocity pass 2^31
    // from about the 98th measure on.
    TOverlayScore score(1, 100, 300);
    CVerticalEventChunk* first = score.AddEvent(0, 0, 0x2000, 0, 85);
    CVerticalEventChunk* late = score.AddEvent(99, 0, 0x1000, 0, 85);
    CVerticalEventChunk* last = score.AddEvent(99, 0, 0x6000, 3 * kQuarter, 85);
    score.Layout();
    ASSERT_EQ(score.Line()->GetColumnCount(), 100);
    first->SetStartTime(0);
    late->SetStartTime(0);
    last->SetStartTime(3 * kQuarter);
    CLayoutStaffEntry* entry = score.Entry(0);
    std::map<int32_t, int32_t> heights;
    entry->PreviewHairpinVelocities({first, late, last}, 0, 127, heights);
    ASSERT_EQ(heights.size(), 3u);
    // 127 x 99 / 99.75 measures.
    EXPECT_EQ(heights[entry->FindChunkRecordOf(late)], VelocityToFine(126));
    EXPECT_EQ(heights[entry->FindChunkRecordOf(last)], VelocityToFine(127));
    EXPECT_EQ(heights[entry->FindChunkRecordOf(first)], VelocityToFine(0));
}

}  // namespace
