/*
 * Checks the edits a measure makes to its chunks: splitting and joining, rescaling, deleting,
 * setting clefs, snapping spanner anchors and copying. The fixture holds one staff of three
 * measures and small helpers that place chunks at given positions. Many tests first run an edit
 * through ExpectUndo, which must leave the score as it was, and then repeat it on the direct
 * transaction to check the result. The results are mostly read as lists of positions, which lie
 * between 0 and kEnd and do not depend on the measure's width.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "score/containers/ChunkCollector.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

// The position of the very end of a measure, 32768; half of it, 16384, is the middle.
constexpr int32_t kEnd = 0x8000;
constexpr uint32_t kSlur = enf::Tag("slu-");

class MeasureEditTest : public ::testing::Test {
protected:
    MeasureEditTest() : s(3, false) {}

    CMeasure* M(int column) const { return s.Measure(column); }
    CUndoTransaction* Direct() { return &s.direct; }
    // One voice with an eighth stem and a note head. The head matters: a stem without one counts
    // as absent and is taken by DeleteAbsentChunks.
    CVerticalEventChunk* Event(int column, int32_t position) {
        auto* event = CVerticalEventChunk::InsertInMeasure(Direct(), M(column), position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(Direct(), event, 0, 5));
        CNoteChunk::InsertOnStem(Direct(), stem, kMiddleLine);
        return event;
    }
    CDynaSymbolChunk* Dynamics(int column, int32_t position) {
        return CDynaSymbolChunk::CreateDynamics(Direct(), M(column), 3, position);
    }
    // Adopted straight into the measure, with no transaction involved, so this step cannot be
    // undone.
    CTempoMarkChunk* Mark(int column, int32_t position) {
        auto* mark = new CTempoMarkChunk(s.score.doc.GetIdCounter().Next());
        mark->SetPosition(position);
        M(column)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
        return mark;
    }
    // The positions come in the order of the measure's chunk list, so a comparison also checks
    // that order.
    std::vector<int32_t> Positions(int column) const {
        std::vector<int32_t> positions;
        for (const CMeasureChunk* chunk : M(column)->GetChunks()) positions.push_back(chunk->GetPosition());
        return positions;
    }
    // Must run before the direct edit: it needs the state the edit starts from and puts that state
    // back.
    void ExpectUndo(const std::function<void(CUndoTransaction&)>& edit) {
        qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, edit);
    }

    TSpannerScore s;
};

TEST_F(MeasureEditTest, SplitMovesTheRightPartAndScalesBothSides) {
    Event(0, 8000);
    Dynamics(0, 24000);
    // SplitAt takes a horizontal place in the layout, not a chunk position; the middle of the
    // content corresponds to position 16384.
    const int32_t half = M(0)->GetContentStart() + M(0)->GetContentWidth() / 2;
    ExpectUndo([&](CUndoTransaction& t) { M(0)->SplitAt(half, M(1), &t); });
    M(0)->SplitAt(half, M(1), Direct());
    // Each half is stretched to a full measure, so distances double: 8000 becomes 16000, and 24000
    // becomes (24000 - 16384) * 2 = 15232 in the new measure.
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{16000}));
    EXPECT_EQ(Positions(1), (std::vector<int32_t>{15232}));
}

TEST_F(MeasureEditTest, SplitAtTheContentEdgesKeepsPositions) {
    Event(0, 8000);
    Dynamics(0, kEnd);
    // At the content start everything moves over unscaled.
    M(0)->SplitAt(M(0)->GetContentStart(), M(1), Direct());
    EXPECT_TRUE(M(0)->GetChunks().empty());
    EXPECT_EQ(Positions(1), (std::vector<int32_t>{8000, kEnd}));
    // Past the content end nothing is scaled and only the chunk at the very end moves.
    M(1)->SplitAt(M(1)->GetContentStart() + 5 * M(1)->GetContentWidth(), M(2), Direct());
    EXPECT_EQ(Positions(1), (std::vector<int32_t>{8000}));
    EXPECT_EQ(Positions(2), (std::vector<int32_t>{kEnd}));
    // A column without content width splits at an edge as well.
    s.score.Column(1)->SetContentOffsets(s.score.Column(1)->GetLaidOutWidth(), 0);
    M(1)->SplitAt(-10, M(2), Direct());
    EXPECT_EQ(Positions(2), (std::vector<int32_t>{8000, kEnd}));
}

TEST_F(MeasureEditTest, SplitDividesTheRecognitionRectangle) {
    TMeasureExtraRecord rect;
    rect.left = 100;
    rect.top = 10;
    rect.right = 500;
    rect.bottom = 90;
    rect.page = 0;
    M(0)->SetRecogRectRaw(rect);
    // A quarter of the nominal width cuts the rectangle at 100 + (500 - 100) / 4 = 200, which
    // becomes the right edge of one part and the left edge of the other.
    M(0)->SplitAt(M(0)->GetSystemNominalWidth() / 4, M(1), Direct());
    EXPECT_EQ(M(0)->GetRecogRect().left, 100);
    EXPECT_EQ(M(0)->GetRecogRect().right, 200);
    EXPECT_EQ(M(1)->GetRecogRect().left, 200);
    EXPECT_EQ(M(1)->GetRecogRect().right, 500);
    EXPECT_EQ(M(1)->GetRecogRect().page, 0);

    // Joining gives the union back.
    M(0)->MergeFrom(M(1), Direct(), true);
    EXPECT_EQ(M(0)->GetRecogRect(), rect);
}

TEST_F(MeasureEditTest, JoiningEqualWidthsHalvesBothMeasures) {
    Event(0, 8000);
    Dynamics(1, 10000);
    ExpectUndo([&](CUndoTransaction& t) { M(0)->MergeFrom(M(1), &t, false); });
    M(0)->MergeFrom(M(1), Direct(), false);
    // Each measure gets half of the joined one: 8000 shrinks to 4000, and 10000 shrinks to 5000
    // and is moved on by 16384.
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{4000, 16384 + 5000}));
    EXPECT_TRUE(M(1)->GetChunks().empty());
}

TEST_F(MeasureEditTest, RescaleLeavesSpannerAnchorsInPlace) {
    Event(0, 8000);
    Event(0, 20000);
    CLongChunkData* slur = CLongChunkData::CreateWithAnchors(Direct(), kSlur, 0, M(0), 7999, M(0), 20001);
    ASSERT_NE(slur, nullptr);
    // The whole range is mapped onto its first half, so the event at 8000 goes to 4000, while the
    // anchor just before it stays at 7999.
    M(0)->RescalePositions(0, 16384, Direct());
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 7999);
    EXPECT_EQ(M(0)->GetFirstChunk(CVerticalEventChunk::kTag)->GetPosition(), 4000);
}

TEST_F(MeasureEditTest, DeletesByRangeTagVoiceAndTempoMark) {
    Event(0, 1000);
    Event(0, 9000);
    Dynamics(0, 9000);
    Dynamics(0, 0);
    ExpectUndo([&](CUndoTransaction& t) { M(0)->DeleteChunksInRange(&t, 0, 5000, 9000, false, false); });
    // The upper bound belongs to the range, as both chunks at 9000 go. A tag of 0 matches the
    // event and the dynamics alike; the call below names a tag and leaves the event at 1000 alone.
    M(0)->DeleteChunksInRange(Direct(), 0, 5000, 9000, false, false);
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{0, 1000}));
    M(0)->DeleteChunksInRange(Direct(), CDynaSymbolChunk::kTag, -5, kEnd, false, true);
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{1000}));

    CTempoMarkChunk* hidden = Mark(1, 100);
    CTempoMarkChunk* shown = Mark(1, 200);
    hidden->SetTempo(4, 0, 90, false);
    shown->SetTempo(4, 0, 90, true);
    // The result tells whether a mark was deleted: the first call finds the one set as not shown,
    // and the second finds none left.
    EXPECT_TRUE(M(1)->DeleteHiddenTempoMarks(Direct()));
    EXPECT_EQ(Positions(1), (std::vector<int32_t>{200}));
    EXPECT_FALSE(M(1)->DeleteHiddenTempoMarks(Direct()));

    CVerticalEventChunk* event = Event(2, 4000);
    CStemChunk::InsertInVoice(Direct(), event, 1, 5);
    ExpectUndo([&](CUndoTransaction& t) { M(2)->DeleteVoice(&t, 0); });
    M(2)->DeleteVoice(Direct(), 0);
    EXPECT_EQ(event->CountVoices(), 1);
    M(2)->DeleteVoice(Direct(), 1);
    EXPECT_TRUE(M(2)->GetChunks().empty()) << "an event left without voices goes";
}

TEST_F(MeasureEditTest, DeleteAbsentChunksTakesStemsWithoutHeads) {
    Event(0, 1000);
    CVerticalEventChunk* bare = CVerticalEventChunk::InsertInMeasure(Direct(), M(0), 5000);
    CStemChunk::InsertInVoice(Direct(), bare, 0, 5);
    Dynamics(0, 6000);
    CVerticalEventChunk* mixed = Event(0, 9000);
    CStemChunk::InsertInVoice(Direct(), mixed, 1, 5);
    ExpectUndo([&](CUndoTransaction& t) { M(0)->DeleteAbsentChunks(&t); });
    // The event at 5000 has only a stem without a head and goes altogether. The one at 9000 loses
    // just its bare second voice, and the dynamics are not touched.
    M(0)->DeleteAbsentChunks(Direct());
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{1000, 6000, 9000}));
    EXPECT_EQ(mixed->CountVoices(), 1);
}

TEST_F(MeasureEditTest, DeleteSelectedTakesThePreselectionOrTheWholeMeasure) {
    CVerticalEventChunk* event = Event(0, 1000);
    CStemChunk::InsertInVoice(Direct(), event, 1, 5);
    Dynamics(0, 3000)->SetPreselected();
    Dynamics(0, 5000);
    event->GetVoiceSlot(1)->SetPreselected();
    ExpectUndo([&](CUndoTransaction& t) { M(0)->DeleteSelected(&t); });
    // Undo brings the chunks back unselected.
    event = static_cast<CVerticalEventChunk*>(M(0)->GetFirstChunk(CVerticalEventChunk::kTag));
    // The chunk after the event is the dynamics at 3000. The selection has to be made anew here,
    // since it did not survive the undo.
    M(0)->GetNextChunk(event, 0)->SetPreselected();
    event->GetVoiceSlot(1)->SetPreselected();
    M(0)->DeleteSelected(Direct());
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{1000, 5000}));
    EXPECT_EQ(event->CountVoices(), 1);

    // With the whole measure marked the preselection no longer matters: all that is left goes, and
    // the measure itself is hidden.
    M(0)->SetFlagA();
    M(0)->DeleteSelected(Direct());
    EXPECT_TRUE(M(0)->GetChunks().empty());
    EXPECT_FALSE(M(0)->IsVisible());
}

// A wholly selected measure loses its music, not its clefs: the staff's opening bass clef and a
// treble change inside the next measure stay, so what follows reads as before. A clef selected
// by itself goes.
TEST_F(MeasureEditTest, DeletingWholeMeasuresKeepsTheirClefs) {
    auto clef = [&](int column, int32_t position, int32_t kind) {
        auto* chunk = new CClefChunk(s.score.doc.GetIdCounter().Next());
        chunk->SetKind(kind);
        chunk->SetPosition(position);
        M(column)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
        return chunk;
    };
    clef(0, 0, CClefChunk::kBass);
    Event(0, 1000);
    Dynamics(0, 3000);
    Event(1, 2000);
    clef(1, 4000, CClefChunk::kTreble);
    Event(1, 6000);
    Event(2, 1000);
    s.Staff()->ChainMeasures();
    M(0)->SetFlagA();
    M(1)->SetFlagA();
    ExpectUndo([&](CUndoTransaction& t) {
        // The third measure is not selected and is still asked, to show that its event stays.
        for (int c = 0; c < 3; ++c) M(c)->DeleteSelected(&t);
    });
    for (int c = 0; c < 3; ++c) M(c)->DeleteSelected(Direct());
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{0}));
    EXPECT_EQ(Positions(1), (std::vector<int32_t>{4000}));
    EXPECT_EQ(Positions(2), (std::vector<int32_t>{1000}));
    ASSERT_NE(M(0)->GetStartClef(), nullptr);
    EXPECT_EQ(M(0)->GetStartClef()->GetKind(), CClefChunk::kBass);
    ASSERT_NE(M(2)->GetClefAt(0), nullptr);
    EXPECT_EQ(M(2)->GetClefAt(0)->GetKind(), CClefChunk::kTreble);

    // Taking the mark off the measure makes the clef's own preselection count, and the clef goes.
    // The third measure then reads the bass of the first again.
    M(1)->ClearFlagA();
    M(1)->GetFirstChunk(CClefChunk::kTag)->SetPreselected();
    M(1)->DeleteSelected(Direct());
    EXPECT_TRUE(M(1)->GetChunks().empty());
    EXPECT_EQ(M(2)->GetClefAt(0)->GetKind(), CClefChunk::kBass);
}

TEST_F(MeasureEditTest, RepeatLastSymbolIsOneStep) {
    Event(0, 1000);
    CUndoTransaction& t = s.Recording();
    EXPECT_TRUE(M(0)->InsertRepeatLastSymbol(&t));
    EXPECT_TRUE(M(0)->GetChunks().empty());
    EXPECT_TRUE(M(0)->IsRepeatLast());
    // A single undo brings back both the deleted event and the cleared repeat sign, so the two
    // changes were recorded together.
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{1000}));
    EXPECT_FALSE(M(0)->IsRepeatLast());
}

TEST_F(MeasureEditTest, ClefRangeRestoresTheClefAfterIt) {
    auto* treble = new CClefChunk(s.score.doc.GetIdCounter().Next());
    treble->SetKind(CClefChunk::kTreble);
    M(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(treble));
    s.Staff()->ChainMeasures();
    ExpectUndo([&](CUndoTransaction& t) { M(1)->SetClefRange(&t, CClefChunk::kBass, 8000, -1); });
    // An end of -1 leaves the range open to the end of the measure, so the treble that ruled
    // before is put back at the start of the next measure and the music there reads as it did.
    CClefChunk* bass = M(1)->SetClefRange(Direct(), CClefChunk::kBass, 8000, -1);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->GetPosition(), 8000);
    EXPECT_EQ(bass->GetKind(), CClefChunk::kBass);
    auto* restored = static_cast<CClefChunk*>(M(2)->GetFirstChunk(CClefChunk::kTag));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetPosition(), 0);
    EXPECT_EQ(restored->GetKind(), CClefChunk::kTreble);

    // Within a measure the clef goes back at the end of the range; the same kind inserts nothing.
    EXPECT_NE(M(0)->SetClefRange(Direct(), CClefChunk::kBass, 1000, 2000), nullptr);
    // The end of the range is not part of it: position 2000 already reads the restored clef.
    EXPECT_EQ(static_cast<CClefChunk*>(M(0)->GetClefAt(2000))->GetKind(), CClefChunk::kTreble);
    EXPECT_EQ(M(0)->SetClefRange(Direct(), CClefChunk::kTreble, 3000, 4000), nullptr);
}

TEST_F(MeasureEditTest, TextsAndTempiMoveToAnotherMeasure) {
    CTextChunk* text = CTextChunk::InsertText(Direct(), M(0), 1234);
    Dynamics(0, 3000);
    ExpectUndo([&](CUndoTransaction& t) { M(0)->MoveTextAndTempoTo(&t, M(1)); });
    // The text keeps its identity and its position in the new measure, while the dynamics stay
    // behind.
    M(0)->MoveTextAndTempoTo(Direct(), M(1));
    EXPECT_EQ(text->GetMeasure(), M(1));
    EXPECT_EQ(text->GetPosition(), 1234);
    EXPECT_EQ(Positions(0), (std::vector<int32_t>{3000}));

    // The map is read as old style to new: the text has style 0 and gets style 2.
    M(1)->RemapTextStyles(Direct(), {{0, 2}});
    EXPECT_EQ(text->GetText().GetStyle(), 2);
}

TEST_F(MeasureEditTest, SnappingDeletesASpannerOverNoMusic) {
    CLongChunkData* slur = CLongChunkData::CreateWithAnchors(Direct(), kSlur, 0, M(1), 100, M(1), 900);
    ASSERT_NE(slur, nullptr);
    std::vector<CScoreObject*> skip;
    M(1)->SnapLeadingAnchors(Direct(), &skip);
    EXPECT_TRUE(s.Staff()->GetLongChunks().empty());
    EXPECT_TRUE(M(1)->GetChunks().empty());
    // At least three entries leave room for the spanner and its two anchors. The caller can pass
    // over these objects later; the pointer to the slur is compared here, not followed.
    EXPECT_GE(skip.size(), 3u);
    EXPECT_NE(std::find(skip.begin(), skip.end(), static_cast<CScoreObject*>(slur)), skip.end());
}

TEST_F(MeasureEditTest, SnappingPutsAnchorsOntoTheMusic) {
    Event(1, 6000);
    Event(1, 12000);
    CLongChunkData* slur = CLongChunkData::CreateWithAnchors(Direct(), kSlur, 0, M(1), 100, M(1), 30000);
    ASSERT_NE(slur, nullptr);
    // Both calls share one transaction, so a single undo must bring both anchors back.
    ExpectUndo([&](CUndoTransaction& t) {
        M(1)->SnapLeadingAnchors(&t, nullptr);
        M(1)->SnapTrailingAnchors(&t, nullptr);
    });
    M(1)->SnapLeadingAnchors(Direct(), nullptr);
    M(1)->SnapTrailingAnchors(Direct(), nullptr);
    // The anchors end up one unit outside the music: just before the first event, 6000 - 1, and
    // just after the last, 12000 + 1.
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 5999);
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 12001);

    // An anchor in a measure without music moves into the neighbour towards its partner.
    CLongChunkData* across = CLongChunkData::CreateWithAnchors(Direct(), kSlur, 0, M(0), 100, M(1), 9000);
    // Measure 0 has no event to snap to, so the start anchor crosses the barline and lands just
    // before the first event of the next measure, where its partner is.
    M(0)->SnapLeadingAnchors(Direct(), nullptr);
    EXPECT_EQ(across->GetStartAnchor()->GetMeasure(), M(1));
    EXPECT_EQ(across->GetStartAnchor()->GetPosition(), 5999);
}

// Keeps plain pointers in the order they are handed over and owns nothing, so a test can compare
// exactly what a copy would take.
class TRecordingCollector : public IChunkCollector {
public:
    void AddChunk(CScoreObject* chunk) override { chunks.push_back(chunk); }
    void AddMeasure(CMeasure* measure) override { measures.push_back(measure); }
    std::vector<CScoreObject*> chunks;
    std::vector<CMeasure*> measures;
};

TEST_F(MeasureEditTest, CollectingForCopyTakesEventMembersAndTheRest) {
    CVerticalEventChunk* event = Event(0, 1000);
    CDynaSymbolChunk* mark = Dynamics(0, 2000);
    TRecordingCollector all;
    M(0)->CollectAllForCopy(all);
    // The event is represented by its voice and is not itself collected, while other chunks are
    // collected as they are. The measure is added as well only when all of it is taken; a
    // selection inside it, as below, adds none.
    EXPECT_EQ(all.chunks, (std::vector<CScoreObject*>{event->GetVoiceSlot(0), mark}));
    EXPECT_EQ(all.measures, (std::vector<CMeasure*>{M(0)}));

    mark->SetPreselected();
    TRecordingCollector selected;
    M(0)->CollectSelectedForCopy(selected);
    EXPECT_EQ(selected.chunks, (std::vector<CScoreObject*>{mark}));
    EXPECT_TRUE(selected.measures.empty());
}

TEST_F(MeasureEditTest, CopyIntoCarriesAnOffsetOverIntoLaterMeasures) {
    Dynamics(0, 0);
    CPasteAssociationsMap map;
    TCopyOptions partial;
    partial.insertColumns = true;
    // A paste runs inside its caller's step.
    Direct()->Begin(0);
    // The dynamics at 0 would land at 40000, past the end of the target, so they go on into the
    // measure after it at 40000 - 32768 = 7232.
    M(0)->CopyInto(M(1), Direct(), &map, &partial, 40000);
    EXPECT_TRUE(M(1)->GetChunks().empty());
    EXPECT_EQ(Positions(2), (std::vector<int32_t>{7232}));
    EXPECT_EQ(map.Find(s.Staff()->GetId()), s.Staff());
    // Past the last measure nothing is copied.
    M(0)->CopyInto(M(2), Direct(), &map, &partial, kEnd);
    Direct()->Commit();
    EXPECT_EQ(Positions(2), (std::vector<int32_t>{7232}));
}

TEST_F(MeasureEditTest, AWholeCopyBringsTheLaterClefToTheFirstMeasure) {
    auto* bass = new CClefChunk(s.score.doc.GetIdCounter().Next());
    bass->SetKind(CClefChunk::kBass);
    bass->SetPosition(3000);
    M(1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(bass));
    s.Staff()->ChainMeasures();
    Dynamics(2, 500);
    M(2)->ChangeParam(Direct(), CMeasure::kParamLeftPadding, 1234);
    ExpectUndo([&](CUndoTransaction& t) { M(2)->CopyInto(M(0), &t, nullptr, nullptr, 0); });
    Direct()->Begin(0);
    // With no options the whole measure is copied, its parameters included. The source reads the
    // bass clef set in the measure before it, so the target gets a bass clef of its own at
    // position 0, and the one at 3000 in between is gone afterwards.
    M(2)->CopyInto(M(0), Direct(), nullptr, nullptr, 0);
    Direct()->Commit();
    auto* clef = static_cast<CClefChunk*>(M(0)->GetFirstChunk(CClefChunk::kTag));
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), CClefChunk::kBass);
    EXPECT_FALSE(M(1)->HasChunkWithTag(CClefChunk::kTag));
    EXPECT_EQ(M(0)->GetParam(CMeasure::kParamLeftPadding), 1234);
    EXPECT_TRUE(M(0)->HasChunkWithTag(CDynaSymbolChunk::kTag));
}

}  // namespace
