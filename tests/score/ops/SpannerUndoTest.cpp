/*
 * Checks that spanners such as slurs, hairpins and ties survive deletion, creation and changes
 * through undo and redo. Most tests build their spanner through the score's direct transaction,
 * which leaves no undo step, then make the edit under test through the recording one. A spanner is
 * data held by the staff plus the places it hangs on in measures or on noteheads, so the tests
 * look at both sides. After a deletion is undone they find the spanner again by its id. The last
 * test uses a plain two-staff score and drives the atoms itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::TSpannerScore;

using qvtest::PlacesOf;
using qvtest::RecordOf;
using qvtest::TPlace;

// One row of the table: a label for failure messages and a function that builds the spanner in a
// fresh score. The function returns the data that the loop then deletes.
struct TUndoKindCase {
    const char* name;
    // Makes the spanner with values other than its defaults, without undo.
    std::function<CLongChunkData*(TSpannerScore&)> make;
};

TEST(SpannerUndo, DeletingEachKindAndUndoingRestoresItWhole) {
    const TUndoKindCase cases[] = {
        {"slur",
         [](TSpannerScore& s) {
             auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(2), 0x7000);
             slur->SetVoice(1);
             slur->SetPoint(1, 700, -900);
             slur->SetExtend(40, false);
             return slur;
         }},
        {"hairpin",
         [](TSpannerScore& s) {
             auto* hairpin =
                 CHairpinChunkData::CreateHairpin(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000, 2);
             hairpin->SetVoice(0);
             hairpin->SetParam(300);
             hairpin->SetBasePosition(0x087FF000);
             hairpin->SetStartVelocity(90);
             return hairpin;
         }},
        {"decrescendo word",
         [](TSpannerScore& s) {
             auto* word =
                 CCrescendoChunkData::CreateCrescendo(&s.direct, s.Measure(1), 0x0800, s.Measure(2), 0x7000, 2);
             word->SetStartVelocity(90);
             word->SetEndVelocity(40);
             word->SetUncommonName("dim. poco");
             word->SetVoice(1);
             return word;
         }},
        {"ritenuto",
         [](TSpannerScore& s) {
             auto* line = CAccelerandoChunkData::CreateAccelerando(&s.direct, s.Measure(0), 0x0800, s.Measure(2),
                                                                   0x7000, 9);
             line->SetUncommonName("rit. molto");
             line->SetStartValue(90);
             line->SetBasePosition(0x08801400);
             return line;
         }},
        {"ottava",
         [](TSpannerScore& s) {
             auto* line = CAll8ChunkData::CreateOttava(&s.direct, s.Measure(1), 0x0800, s.Measure(2), 0x7000, 6);
             line->SetVoice(0);
             return line;
         }},
        {"tie",
         [](TSpannerScore& s) {
             // The tie runs from the second column of measure 0 to the first of measure 1. The
             // checks after the undo name these same two heads, so the two places have to change
             // together.
             CTieChunkData* tie = s.Note(0, 1, 0)->TieTo(&s.direct, s.Note(1, 0, 0), false, 1);
             tie->SetOptionalParam(CTieChunkData::kPropertyBelow, 0);
             return tie;
         }},
    };
    for (const TUndoKindCase& c : cases) {
        TSpannerScore s;
        CLongChunkData* data = c.make(s);
        ASSERT_NE(data, nullptr) << c.name;
        data->SetHiddenFlag(true);
        s.Staff()->RebuildLongChunks();
        // The id, the stored record and the places are copied out before the deletion, because
        // afterwards there is nothing left on the staff to ask.
        const uint32_t id = data->GetId();
        const std::vector<uint8_t> before = RecordOf(data);
        const std::vector<TPlace> places = PlacesOf(data);
        const TPlace start = places.front();

        // No Begin or Commit is needed around this call: the deletion makes its own step, and the
        // single Undo below brings back the data together with its places.
        data->Delete(&s.Recording(), 0);
        EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr) << c.name;
        // A place may have no measure, and then there is no measure to search for a leftover
        // anchor.
        if (start.measure != nullptr) EXPECT_EQ(start.measure->FindChunkById(start.id), nullptr) << c.name;
        // Only the tie case puts a tie on this head. For the other kinds the check holds from the
        // start.
        EXPECT_EQ(s.Note(0, 1, 0)->GetTie(1), nullptr) << c.name;

        ASSERT_TRUE(s.score.doc.GetHistory().Undo()) << c.name;
        CLongChunkData* back = s.Staff()->FindChunkById(id);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(PlacesOf(back), places) << c.name;
        EXPECT_EQ(back->GetStoredFlag(), 1) << c.name;
        // The record is compared byte for byte, so a value that the deletion forgets to save shows
        // up here even if no getter is tested for it.
        EXPECT_EQ(RecordOf(back), before) << c.name;
        // A tie also has to be linked to its heads again in both directions: the tie knows its
        // notes, and the start note knows its tie.
        if (auto* tie = dynamic_cast<CTieChunkData*>(back)) {
            EXPECT_EQ(tie->GetStartNote(), s.Note(0, 1, 0)) << c.name;
            EXPECT_EQ(tie->GetEndNote(), s.Note(1, 0, 0)) << c.name;
            EXPECT_EQ(s.Note(0, 1, 0)->GetTie(1), tie) << c.name;
        }

        ASSERT_TRUE(s.score.doc.GetHistory().Redo()) << c.name;
        EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr) << c.name;
        if (start.measure != nullptr) EXPECT_EQ(start.measure->FindChunkById(start.id), nullptr) << c.name;
    }
}

TEST(SpannerUndo, DeletingAnAnchorDeletesTheSpanner) {
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    const uint32_t id = slur->GetId();
    s.Staff()->RebuildLongChunks();
    // The anchor is deleted, not the slur, yet the data must leave the staff with it. One Undo
    // then restores the whole slur.
    slur->GetEndAnchor()->Delete(&s.Recording(), 0);
    EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr);
    // A segment deletes it just the same once it is back.
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    CLongChunkData* back = s.Staff()->FindChunkById(id);
    ASSERT_NE(back, nullptr);
    // The slur that came back needs its segments built before one can be deleted. It crosses from
    // measure 0 into measure 1, which gives two segments.
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(back->GetSegments().size(), 2u);
    back->GetSegments()[1]->Delete(&s.Recording(), 0);
    EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr);
    // The end anchor sat in measure 1 as well, so one left behind by the second deletion would
    // show as a third chunk.
    EXPECT_EQ(s.Measure(1)->GetChunks().size(), 2u);
}

TEST(SpannerUndo, CreatingASlurAndUndoingRemovesDataAndAnchorsAndRedoGivesTheSameIds) {
    TSpannerScore s;
    CUndoTransaction& t = s.Recording();
    // Creation adds several atoms, for the data and its anchors, and this transaction makes them
    // one step. The extend change further down is a separate step, hence two Undos and two Redos.
    t.Begin(44054);
    CSlurChunkData* slur = CSlurChunkData::CreateSlur(&t, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    t.Commit();
    ASSERT_NE(slur, nullptr);
    // The ids are copied now because the slur is gone after the second Undo. The order is data,
    // start anchor, end anchor, and the lookups below index it that way.
    const uint32_t ids[] = {slur->GetId(), slur->GetStartAnchor()->GetId(), slur->GetEndAnchor()->GetId()};
    slur->SetExtendDurationUndoable(&t, 60, false);

    CUndoHistory& history = s.score.doc.GetHistory();
    ASSERT_TRUE(history.Undo());
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(s.Staff()->GetLongChunks().empty());
    EXPECT_EQ(s.Measure(0)->FindChunkById(ids[1]), nullptr);
    EXPECT_EQ(s.Measure(1)->FindChunkById(ids[2]), nullptr);
    // The first Redo recreates the slur and the second sets the extend values. That second step
    // can only find its slur if the first one gave back the same ids.
    ASSERT_TRUE(history.Redo());
    ASSERT_TRUE(history.Redo());
    auto* again = static_cast<CSlurChunkData*>(s.Staff()->FindChunkById(ids[0]));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetStartAnchor()->GetId(), ids[1]);
    EXPECT_EQ(again->GetEndAnchor()->GetId(), ids[2]);
    EXPECT_EQ(again->GetExtendPercent(), 60);
    EXPECT_TRUE(again->IsExtendOff());
}

TEST(SpannerUndo, SuccessiveDragsOfOnePointFoldIntoOneAtom) {
    TSpannerScore s;
    auto* slur = CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    CUndoTransaction& t = s.Recording();
    t.Begin(44105);
    // Three drags of point 1 share one atom, since a further drag of the same point in the open
    // transaction only updates the atom already there. Point 2 gets its own, which makes two atoms
    // for four calls.
    for (int32_t y : {400, 500, 600}) SpannerAtoms::RecordOrSet<COpArcChangePoint>(&t, slur, 1, 600, y);
    SpannerAtoms::RecordOrSet<COpArcChangePoint>(&t, slur, 2, 600, 700);
    EXPECT_EQ(t.GetCurrent()->GetCount(), 2u);
    t.Commit();
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    // The folded atom must keep the value from before the first drag. Had it taken the old value
    // again on each drag, undo would stop at 500 instead of the initial offset.
    EXPECT_EQ(slur->GetPoint(1).y, CSlurChunkData::kNewInnerOffset);
    EXPECT_EQ(slur->GetPoint(2).y, CSlurChunkData::kNewInnerOffset);
}

TEST(SpannerUndo, DeletingAHeadDeletesItsTiesAndUndoBringsThemBack) {
    TSpannerScore s;
    CNoteChunk* first = s.Note(0, 1, 0);
    CNoteChunk* middle = s.Note(1, 0, 0);
    CNoteChunk* last = s.Note(1, 1, 0);
    // Side 1 of a head is its tie out and side 0 its tie in, so the middle head holds one of each.
    const uint32_t in = first->TieTo(&s.direct, middle, false, 1)->GetId();
    const uint32_t out = middle->TieTo(&s.direct, last, false, 1)->GetId();
    const uint32_t middleId = middle->GetId();

    middle->Delete(&s.Recording(), 0);
    EXPECT_EQ(s.Staff()->FindChunkById(in), nullptr);
    EXPECT_EQ(s.Staff()->FindChunkById(out), nullptr);
    EXPECT_EQ(first->GetTie(1), nullptr);
    EXPECT_EQ(last->GetTie(0), nullptr);

    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    // The restored head is looked up by id in its stem, and the pointer from before the deletion
    // is not used again.
    CNoteChunk* back = s.Stem(1, 0, 0)->FindNoteById(middleId);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetTie(0), nullptr);
    ASSERT_NE(back->GetTie(1), nullptr);
    EXPECT_EQ(back->GetTie(0)->GetId(), in);
    EXPECT_EQ(back->GetTie(1)->GetId(), out);
    EXPECT_EQ(back->GetPrevTiedNote(), first);
    EXPECT_EQ(back->GetNextTiedNote(), last);
}

TEST(SpannerUndo, TieToRefusesTheSameHeadATakenEndAndALoop) {
    TSpannerScore s;
    CNoteChunk* a = s.Note(0, 0, 0);
    CNoteChunk* b = s.Note(0, 1, 0);
    CNoteChunk* c = s.Note(1, 0, 0);
    EXPECT_EQ(a->TieTo(&s.Recording(), a, false, 1), nullptr);
    ASSERT_NE(a->TieTo(&s.Recording(), b, false, 1), nullptr);
    ASSERT_NE(b->TieTo(&s.Recording(), c, false, 1), nullptr);
    // Neither c's tie out nor a's tie in is taken, but c -> a would close the chain a -> b -> c.
    EXPECT_EQ(c->TieTo(&s.Recording(), a, false, 1), nullptr);
    // a's tie out is taken.
    EXPECT_EQ(a->TieTo(&s.Recording(), c, false, 1), nullptr);
    // Only the two accepted ties are on the staff, so the refused calls left no data behind.
    EXPECT_EQ(s.Staff()->GetLongChunks().size(), 2u);
    // IsInChain finds a head two ties back and two ties forward.
    auto* ab = a->GetTie(1);
    auto* bc = b->GetTie(1);
    EXPECT_TRUE(bc->IsInChain(a, 0));
    EXPECT_TRUE(ab->IsInChain(c, 1));
    // The same head is found from the same tie with 1, so the direction argument alone makes the
    // difference.
    EXPECT_FALSE(ab->IsInChain(c, -1));
}

TEST(SpannerUndo, AStaffChangeAndAVoiceChangeUndoAndRedo) {
    qvtest::TColumnScore score(2, 1);
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    // Both anchors lie in the one measure of the upper staff. This creation is an undo step too,
    // and the loop below never goes back far enough to reach it.
    CLongChunkData* slur = CLongChunkData::CreateWithAnchors(&t, enf::Tag("slu-"), 0, score.Measure(0, 0), 0x0800,
                                                             score.Measure(0, 0), 0x7000);
    t.Commit();
    ASSERT_NE(slur, nullptr);
    const uint32_t id = slur->GetId();
    CStaff* upper = score.Staff(0);
    CStaff* lower = score.Staff(1);

    t.Begin(44000);
    // Both atoms share a transaction, so one Undo has to take back the staff and the voice
    // together.
    ASSERT_TRUE(t.Add(std::make_unique<COpLongChunkChangeStaff>(slur, lower)));
    ASSERT_TRUE(t.Add(std::make_unique<COpLongChunkVoice>(slur, 2)));
    t.Commit();
    EXPECT_EQ(upper->FindChunkById(id), nullptr);
    // The move hands the same object to the other staff instead of making a copy, so the slur
    // pointer stays good throughout the test.
    ASSERT_EQ(lower->FindChunkById(id), slur);
    EXPECT_EQ(slur->GetStaff(), lower);
    EXPECT_EQ(slur->GetVoice(), 2);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_EQ(lower->FindChunkById(id), nullptr);
        ASSERT_EQ(upper->FindChunkById(id), slur);  // the same object moves back
        EXPECT_EQ(slur->GetStaff(), upper);
        // The voice was never set after creation, so -1 is the value a new spanner starts with
        // here.
        EXPECT_EQ(slur->GetVoice(), -1);
        ASSERT_TRUE(score.doc.GetHistory().Redo());
        EXPECT_EQ(lower->FindChunkById(id), slur);
        EXPECT_EQ(slur->GetVoice(), 2);
    }
}

}  // namespace
