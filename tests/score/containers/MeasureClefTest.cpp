/*
 * Checks which clef and key signature are in force in a measure and what happens when clefs are
 * added, moved, removed or carried on. Clefs are put straight into the measures of one staff with
 * three columns, and the staff is then chained, so that each measure's start clef takes account of
 * the measures before it. The tests compare clefs by pointer, which tells a clef that is shared
 * from an equal one of its own.
 */
#include <gtest/gtest.h>

#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

class MeasureClefTest : public ::testing::Test {
protected:
    // Kind and position are set before the measure adopts the clef. The measure owns it
    // afterwards, and the returned pointer is for comparing and moving. The staff is not chained
    // here, so a test that asks about later measures must call Chain itself.
    CClefChunk* PutClef(CMeasure* measure, int32_t position, int32_t kind) {
        auto* clef = new CClefChunk(score.doc.GetIdCounter().Next());
        clef->SetKind(kind);
        clef->SetPosition(position);
        measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
        return clef;
    }
    void Chain() { score.Staff(0)->ChainMeasures(); }

    qvtest::TColumnScore score{1, 3};
};

TEST_F(MeasureClefTest, ClefInForceAtBeforeAndAfterAClef) {
    CClefChunk* inherited = PutClef(score.Measure(0, 0), 0, CClefChunk::kBass);
    CMeasure* measure = score.Measure(1, 0);
    CClefChunk* at5000 = PutClef(measure, 5000, CClefChunk::kTreble);
    Chain();
    EXPECT_EQ(measure->GetStartClef(), inherited);
    EXPECT_EQ(measure->GetClefAt(0), inherited);
    EXPECT_EQ(measure->GetClefAt(4999), inherited);
    // A clef rules from its own position on: 4999 still reads the inherited clef and 5000 the new
    // one.
    EXPECT_EQ(measure->GetClefAt(5000), at5000);
    EXPECT_EQ(measure->GetClefAt(30000), at5000);
    EXPECT_EQ(measure->GetEndClef(), at5000);
    EXPECT_EQ(score.Measure(2, 0)->GetStartClef(), at5000);

    CClefChunk* atStart = PutClef(measure, 0, CClefChunk::kAlto);
    CClefChunk* at3000 = PutClef(measure, 3000, CClefChunk::kTenor);
    Chain();
    // A clef at the start of the measure overrides the inherited one.
    EXPECT_EQ(measure->GetStartClef(), atStart);
    EXPECT_EQ(measure->GetClefAt(2999), atStart);
    EXPECT_EQ(measure->GetClefAt(3000), at3000);
    EXPECT_EQ(measure->FindClefAtStart(), atStart);
}

// The clef in force follows clefs taken out, moved past each other and carried to another measure.
TEST_F(MeasureClefTest, TheClefInForceFollowsClefsThatLeaveAndMove) {
    CClefChunk* inherited = PutClef(score.Measure(0, 0), 0, CClefChunk::kBass);
    CMeasure* measure = score.Measure(1, 0);
    CClefChunk* early = PutClef(measure, 2000, CClefChunk::kTreble);
    CClefChunk* late = PutClef(measure, 6000, CClefChunk::kAlto);
    Chain();
    EXPECT_EQ(measure->GetClefAt(7000), late);

    // TakeChunk hands the clef over to the caller, and the reset destroys it. The lookup at 7000
    // then falls back to the clef at 2000 without the staff being chained again.
    measure->TakeChunk(late, nullptr).reset();
    EXPECT_EQ(measure->GetClefAt(7000), early);

    // Moved past a later clef, the first one rules from its new place only.
    CClefChunk* later = PutClef(measure, 5000, CClefChunk::kTenor);
    // The move changes only the clef's own position; SortChunks has to follow so that the
    // measure's list is in order of position again. The clefs then lie at 5000 and 9000, and 4000
    // reads the inherited one.
    early->SetPosition(9000);
    measure->SortChunks();
    EXPECT_EQ(measure->GetClefAt(4000), inherited);
    EXPECT_EQ(measure->GetClefAt(6000), later);
    EXPECT_EQ(measure->GetClefAt(9000), early);

    CMeasure* next = score.Measure(2, 0);
    // Positions are kept in the move, so the next measure answers 6000 and 9000 as this one did,
    // while this one has its start clef left for all positions.
    measure->MoveAllChunksTo(next);
    EXPECT_EQ(measure->GetClefAt(9000), measure->GetStartClef());
    EXPECT_EQ(next->GetClefAt(6000), later);
    EXPECT_EQ(next->GetClefAt(9000), early);
}

TEST_F(MeasureClefTest, UselessClefsGoAndNeededOnesStay) {
    PutClef(score.Measure(0, 0), 0, CClefChunk::kTreble);
    CMeasure* measure = score.Measure(1, 0);
    // The id is kept instead of the pointer because this clef is to be deleted, and a lookup by id
    // works after that.
    const uint32_t repeated = PutClef(measure, 0, CClefChunk::kTreble)->GetId();
    CClefChunk* inside = PutClef(measure, 8000, CClefChunk::kTreble);
    CClefChunk* change = PutClef(score.Measure(2, 0), 0, CClefChunk::kBass);
    Chain();
    CUndoTransaction local(&score.doc, nullptr, &score.doc.GetIdCounter());
    local.Begin(0);
    // Only a clef at the start that repeats the one in force is dropped. The treble at 8000
    // repeats it too but stays, and the bass in the next measure stays because it changes the
    // clef.
    measure->RemoveUselessClefs(&local);
    score.Measure(2, 0)->RemoveUselessClefs(&local);
    local.Commit();
    EXPECT_EQ(measure->FindChunkById(repeated), nullptr);
    EXPECT_EQ(measure->GetChunks().size(), 1u);
    EXPECT_EQ(measure->GetChunks().front(), inside);
    EXPECT_EQ(measure->GetStartClef(), score.Measure(0, 0)->GetEndClef());
    EXPECT_EQ(measure->GetEndClef(), inside);
    EXPECT_EQ(score.Measure(2, 0)->GetChunks().front(), change);
    EXPECT_EQ(score.Measure(2, 0)->GetStartClef(), change);
}

TEST_F(MeasureClefTest, KeyOfAMeasureIsSharedByTheFollowingMeasures) {
    CUndoTransaction local(&score.doc, nullptr, &score.doc.GetIdCounter());
    local.Begin(0);
    CKeySignatureChunk* key =
        score.Measure(0, 0)->SetKeySignature(&local, 2, CKeySignatureChunk::kSharps, false);
    local.Commit();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(score.Measure(0, 0)->OwnsKeySignature());
    // Measures attached after it take the key in force.
    auto made = std::make_unique<CMeasure>(score.doc.GetIdCounter().Next());
    // The ids are taken in separate statements because C++ does not fix the order in which the
    // arguments of a call are evaluated.
    const uint32_t columnId = static_cast<uint32_t>(score.doc.GetIdCounter().Next());
    const uint32_t barlineId = static_cast<uint32_t>(score.doc.GetIdCounter().Next());
    CSystem* column = score.manager->InsertSystemAt(columnId, barlineId, 1, false);
    CMeasure* added = CMeasure::AttachToSystem(std::move(made), column, score.Staff(0));
    ASSERT_NE(added, nullptr);
    // The same object, not a copy: the new measure refers to the key of the first measure without
    // owning it.
    EXPECT_EQ(added->GetKeySignature(), key);
    EXPECT_FALSE(added->OwnsKeySignature());
    // The table has seven entries for each octave, starting at C, so F is 3, G is 4 and the next C
    // is 7. Two sharps raise F and C in every octave and leave G at 0.
    const auto table = added->MakeAccidentalTable();
    EXPECT_EQ(table[3], 1);      // F
    EXPECT_EQ(table[7 + 0], 1);  // C, next octave
    EXPECT_EQ(table[4], 0);      // G
}

TEST_F(MeasureClefTest, AnEmptyColumnThatGoesCarriesItsClefChangeOn) {
    PutClef(score.Measure(0, 0), 0, CClefChunk::kTreble);
    PutClef(score.Measure(1, 0), 0, CClefChunk::kBass);
    Chain();
    CSystem* empty = score.Column(1);
    ASSERT_TRUE(empty->IsEmpty());
    // Must come before the removal, which takes the column's bass clef away with it; the following
    // measure would otherwise read the treble of the first.
    empty->CarryEndClefs(&score.doc.GetIdCounter());
    EXPECT_TRUE(empty->RemoveIfEmpty(nullptr, false));
    ASSERT_EQ(score.manager->GetSystemCount(), 2);
    Chain();
    // Index 1 now names what was the third column, and the bass clef carried over stands at its
    // start.
    CMeasure* after = score.Measure(1, 0);
    ASSERT_NE(after->FindClefAtStart(), nullptr);
    EXPECT_EQ(after->GetStartClef()->GetKind(), CClefChunk::kBass);
    EXPECT_EQ(score.Measure(0, 0)->GetEndClef()->GetKind(), CClefChunk::kTreble);
    EXPECT_EQ(score.Column(0)->GetNextSystem(), score.Column(1));
}

TEST_F(MeasureClefTest, WidthsOfTheOpeningSigns) {
    CMeasure* measure = score.Measure(1, 0);
    EXPECT_EQ(measure->GetLeadingClefWidth(100), 0);
    PutClef(score.Measure(0, 0), 0, CClefChunk::kTreble);
    Chain();
    // The width grows from 0 to three and a half times the argument once a clef is inherited, even
    // though the measure has none of its own.
    EXPECT_EQ(measure->GetLeadingClefWidth(100), 350);
    EXPECT_EQ(measure->GetKeySignatureWidth(100, true), 0);
    // The second argument is added to the pitch of the open string, here 2 above it.
    EXPECT_EQ(measure->GetTabStringPitch(0, 2), CClefChunk::DefaultStringPitch(0, 5) + 2);
}

}  // namespace
