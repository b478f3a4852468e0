/*
 * Exercises the columns of a measure, which hold up to four voices each: sorting, spreading,
 * merging, moving, deleting and converting them for tablature. The fixture's column builder
 * commits each starting column as a step of its own, so a later Undo reverses the edit being
 * checked and not the setup. A voice has both a slot and a separate order byte, and several cases
 * turn on that difference. Beams and slurs link columns from outside and must stay correct when
 * columns move or stems are replaced. Cases that need a second measure build their own score.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// One staff of one measure; columns of rests inserted through the document's recording
// transaction.
class VerticalEventEdit : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};

    CMeasure* M() const { return m_score.Measure(0, 0); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }

    // A column at the position with a rest (or a stem) in each listed slot, each with the given
    // order byte.
    CVerticalEventChunk* Column(int32_t position, std::vector<std::pair<int32_t, int32_t>> slots = {},
                                bool stems = false) {
        // The column and all its voices go into one transaction and so form one undo step. The
        // cases that count their Undo calls depend on this.
        T().Begin(44000);
        CVerticalEventChunk* column = CVerticalEventChunk::InsertInMeasure(&T(), M(), position);
        for (const auto& [slot, order] : slots) {
            CDurationChunk* chunk = stems ? CStemChunk::InsertInVoice(&T(), column, slot, 5)
                                          : CRestChunk::InsertInVoice(&T(), column, slot, 4);
            // Sets the order byte explicitly, so it is independent of the slot the chunk was
            // inserted in.
            chunk->SetHomeVoiceUndoable(&T(), order);
        }
        T().Commit();
        return column;
    }
    // Lists the columns in the measure's chunk order and skips other chunks, such as the clef at
    // the start. The pointers are borrowed from the measure.
    std::vector<CVerticalEventChunk*> Columns() const {
        std::vector<CVerticalEventChunk*> columns;
        for (CMeasureChunk* chunk : M()->GetChunks()) {
            if (auto* column = dynamic_cast<CVerticalEventChunk*>(chunk)) columns.push_back(column);
        }
        return columns;
    }
};

// Slots 0, 1 and 3 have order bytes 3, 1 and 2, so sorting gives slots 1, 3, 0. The unused last
// entry is filled with -1, and the return value tells how many entries count.
TEST_F(VerticalEventEdit, SortedVoicesFollowTheirOrderBytes) {
    CVerticalEventChunk* column = Column(1000, {{0, 3}, {1, 1}, {3, 2}});
    CVerticalEventChunk::TOrder sorted;
    EXPECT_EQ(column->SortedVoiceIndices(sorted), 3);
    EXPECT_EQ(sorted, (CVerticalEventChunk::TOrder{1, 3, 0, -1}));
}

TEST_F(VerticalEventEdit, SpreadingPlacesEachPreselectedVoiceByItsRank) {
    Column(3000, {{0, 1}});
    CVerticalEventChunk* column = Column(9000, {{0, 3}, {1, 1}, {2, 2}});
    Column(18000, {{0, 1}});
    // The rank comes from the order byte and counts from 0: slot 2 has byte 2, between 1 in slot 1
    // and 3 in slot 0.
    CDurationChunk* moving = column->GetVoiceSlot(2);  // rank 1 of 3
    moving->SetPreselected();

    T().Begin(44000);
    column->SpreadPreselectedVoices(&T());
    T().Commit();
    // near = (3000 + 18000) / 3, far = (18000 + 18000) / 3
    const int32_t expected = 7000 + (12000 - 7000) * 1 / 3;
    // The near end, 7000, lies a third of the way from 9000 towards 3000, and the far end, 12000,
    // a third of the way towards 18000. Rank 1 of 3 gives 7000 + 5000 / 3 = 8666 in integer
    // arithmetic.
    CVerticalEventChunk* spread = moving->GetVerticalEvent();
    ASSERT_NE(spread, column);
    EXPECT_EQ(spread->GetPosition(), expected);
    EXPECT_EQ(spread->GetMeasure(), M());
    EXPECT_EQ(column->CountVoices(), 2);
    // The moved voice gets a new column, while the other two voices stay in the old one, making
    // four columns.
    EXPECT_EQ(Columns().size(), 4u);

    ASSERT_TRUE(History().Undo());
    // Undo puts the same chunk object back in its old slot, so the pointer taken before the edit
    // is still good.
    EXPECT_EQ(moving->GetVerticalEvent(), column);
    EXPECT_EQ(moving->GetVoice(), 2);
    EXPECT_EQ(Columns().size(), 3u);
}

// The target has two free slots and three source voices are preselected. The voice in slot 1 is
// refused because its beam already has a stem in the target, so the other two fit exactly.
TEST_F(VerticalEventEdit, PreselectedVoicesMoveOverUnlessTheyShareABeamOrTheTargetIsFull) {
    CVerticalEventChunk* target = Column(1000, {{0, 1}, {1, 2}}, true);
    CVerticalEventChunk* source = Column(2000, {{0, 1}, {1, 2}, {2, 3}}, true);
    CBeamChunkData beam(900);
    // Links one stem of each column, which is what keeps the source's middle voice from moving.
    beam.AddStem(target->GetVoiceSlot(0));
    beam.AddStem(source->GetVoiceSlot(1));
    for (int32_t slot = 0; slot < 3; ++slot) source->GetVoiceSlot(slot)->SetPreselected();
    CDurationChunk* first = source->GetVoiceSlot(0);
    CDurationChunk* beamed = source->GetVoiceSlot(1);
    CDurationChunk* third = source->GetVoiceSlot(2);
    EXPECT_FALSE(target->CanMergeWith(source));  // five chunks together

    T().Begin(44000);
    source->MovePreselectedVoicesTo(&T(), target);
    T().Commit();
    EXPECT_EQ(first->GetVerticalEvent(), target);
    EXPECT_EQ(beamed->GetVerticalEvent(), source);  // its beam is already the target's
    // A refused voice does not stop the pass: the voice after it still moves.
    EXPECT_EQ(third->GetVerticalEvent(), target);
    // Each of these order bytes goes up by 4, from 1 to 5 and from 2 to 6, including that of the
    // voice that stays behind. The refused voice also loses its preselection.
    EXPECT_EQ(first->GetHomeVoice(), 5);
    EXPECT_EQ(beamed->GetHomeVoice(), 6);
    EXPECT_FALSE(beamed->IsPreselected());
    EXPECT_EQ(target->CountVoices(), 4);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(first->GetVerticalEvent(), source);
    // The order byte is part of the undo step too, so it returns from 5 to 1 together with the
    // column.
    EXPECT_EQ(first->GetHomeVoice(), 1);
    EXPECT_EQ(third->GetVoice(), 2);
}

TEST_F(VerticalEventEdit, ColumnsMergeOnlyWithoutSharedBeamsAndWithinFourVoices) {
    CVerticalEventChunk* a = Column(1000, {{0, 1}, {1, 2}}, true);
    CVerticalEventChunk* b = Column(2000, {{0, 1}}, true);
    // Two voices and one make three, within the limit of four. The beam added below is therefore
    // the sole reason for the later refusal.
    EXPECT_TRUE(a->CanMergeWith(b));
    CBeamChunkData beam(900);
    beam.AddStem(a->GetVoiceSlot(1));
    beam.AddStem(b->GetVoiceSlot(0));
    EXPECT_FALSE(a->CanMergeWith(b));
    EXPECT_FALSE(a->CanMergeWith(a));
}

// CanMoveTo returns whether the wanted position is free and always writes a position to allowed
// here: the wanted one on success, otherwise the nearest one the neighbours permit. The required
// gap is one and a quarter symbol units.
TEST_F(VerticalEventEdit, AColumnKeepsItsDistanceFromNeighboursAndClefs) {
    CVerticalEventChunk* left = Column(4000, {{0, 1}});
    CVerticalEventChunk* column = Column(10000, {{0, 1}});
    CVerticalEventChunk* right = Column(16000, {{0, 1}});
    const int32_t unit = M()->GetSymbolUnit();
    const int32_t gap = unit + unit / 4;
    // Makes sure the limits below differ from the neighbours' own positions.
    ASSERT_GT(gap, 1);
    int32_t allowed = 0;
    EXPECT_TRUE(column->CanMoveTo(12000, &allowed));
    EXPECT_EQ(allowed, 12000);
    EXPECT_FALSE(column->CanMoveTo(16000, &allowed));
    EXPECT_EQ(allowed, 16000 - gap);
    EXPECT_FALSE(column->CanMoveTo(4000, &allowed));
    EXPECT_EQ(allowed, 4000 + gap);
    // Nothing but the measure's start is in the way on this side, so the position is held at 1,
    // the smallest value allowed.
    EXPECT_FALSE(left->CanMoveTo(-5, &allowed));  // the start clef at 0 does not block
    EXPECT_EQ(allowed, 1);
    // A column cannot jump over its neighbour: 9000 lies beyond the column at 10000, so the limit
    // is on the near side of that neighbour.
    EXPECT_FALSE(right->CanMoveTo(9000, &allowed));
    EXPECT_EQ(allowed, 10000 + gap);

    // A clef inside the measure blocks like a column; never beyond the column's own place.
    auto* clef = new CClefChunk(800);
    clef->SetPosition(11000);
    // The measure takes ownership of the clef here, so the raw pointer needs no delete.
    M()->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
    EXPECT_FALSE(column->CanMoveTo(12000, &allowed));
    // A wide gap would push the limit behind the column itself. With a gap of 1250, 11000 - 1250
    // is 9750, so the result is held at 10000.
    EXPECT_EQ(allowed, std::max(10000, 11000 - gap));
}

// Merges two columns whose voices both sit in slot 0, so one voice must change slot. Syllables
// move over verse by verse, but only into verses that are empty in the surviving column: "b" and
// "c" are taken, while "x" loses to "a".
TEST_F(VerticalEventEdit, MergingCloseColumnsHandsEmptyVersesOver) {
    CVerticalEventChunk* first = Column(1000, {{0, 1}});
    CVerticalEventChunk* second = Column(1100, {{0, 1}});
    for (CVerticalEventChunk* column : {first, second}) {
        TMeasureExtraRecord source;
        source.page = 0;
        // The two source rectangles touch, running from 100 to 120 and from 120 to 140.
        source.left = column == first ? 100 : 120;
        source.right = source.left + 20;
        column->GetVoiceSlot(0)->SetSourceRect(source);
    }
    first->SetLyric(CLyricSyllable("a", ' ', 0), 0);
    second->SetLyric(CLyricSyllable("x", ' ', 0), 0);
    second->SetLyric(CLyricSyllable("b", '-', 1), 1);
    second->SetLyric(CLyricSyllable("c", ' ', 3), 3);
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    M()->MergeCloseVerticalEvents(&direct);

    ASSERT_EQ(Columns(), std::vector<CVerticalEventChunk*>{first});
    EXPECT_EQ(first->CountVoices(), 2);
    EXPECT_EQ(first->GetLyric(0).GetText(), "a");  // its own stays
    EXPECT_EQ(first->GetLyric(1), CLyricSyllable("b", '-', 1));
    // Verse 2, empty in every column, is compacted away: "c" moves down.
    EXPECT_EQ(first->GetLyric(2).GetText(), "c");
    // The syllable's own verse number must be changed along with its place in the list, from 3 to
    // 2.
    EXPECT_EQ(first->GetLyric(2).GetVerse(), 2);
    EXPECT_TRUE(first->GetLyric(3).IsEmpty());
    EXPECT_EQ(M()->GetVerseCount(), 3);
}

// A column's arpeggio, syllables and verse being edited share one record, made by the first of
// them: each reads back as set and is cleared alone, the others staying; a copy of the column takes
// the arpeggio and the syllables but not the verse being edited.
TEST(ColumnRareFields, TheArpeggioSyllablesAndVerseBeingEditedStandApart) {
    // Each field is one bit, so a case can name a set of fields and the expected rest follows by
    // masking.
    constexpr int kArpeggio = 1, kSyllable = 2, kEditing = 4, kAll = kArpeggio | kSyllable | kEditing;
    // Compares all three fields with the mask, so a field that vanishes or appears by accident
    // shows up too. A syllable in verse 1 makes the verse count 2, because the empty verse 0
    // counts. With no verse being edited the value is -1, since 0 is a real verse.
    const auto expectFields = [](const CVerticalEventChunk* column, int fields) {
        const CArpeggioChunk* arpeggio = column->GetArpeggio();
        EXPECT_EQ(arpeggio != nullptr, (fields & kArpeggio) != 0);
        if (arpeggio != nullptr) EXPECT_EQ(arpeggio->GetVerticalEvent(), column);
        EXPECT_EQ(column->GetVerseCount(), (fields & kSyllable) != 0 ? 2 : 0);
        EXPECT_EQ(column->GetLyric(1).GetText(), (fields & kSyllable) != 0 ? "la" : "");
        EXPECT_EQ(column->GetVerseBeingEdited(), (fields & kEditing) != 0 ? 1 : -1);
    };
    const struct {
        int fields;   // set on the column
        int cleared;  // then cleared alone
    } cases[] = {{0, 0},           {kArpeggio, kArpeggio}, {kSyllable, kSyllable}, {kEditing, kEditing},
                 {kAll, kArpeggio}, {kAll, kSyllable},      {kAll, kEditing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fields " << c.fields << ", cleared " << c.cleared);
        // A fresh score for each case keeps fields from leaking between combinations. The second
        // column's measure receives the copy.
        qvtest::TColumnScore score(1, 2);
        CUndoTransaction& transaction = score.Transaction();
        transaction.Begin(44000);
        CVerticalEventChunk* column = CVerticalEventChunk::InsertInMeasure(&transaction, score.Measure(0, 0), 1000);
        ASSERT_NE(CRestChunk::InsertInVoice(&transaction, column, 0, 4), nullptr);
        transaction.Commit();
        if ((c.fields & kArpeggio) != 0)
            ASSERT_NE(column->AddArpeggio(std::make_unique<CArpeggioChunk>(
                          static_cast<uint32_t>(score.doc.GetIdCounter().Next()), 1)),
                      nullptr);
        if ((c.fields & kSyllable) != 0) column->SetLyric(CLyricSyllable("la", ' ', 1), 1);
        if ((c.fields & kEditing) != 0) column->SetVerseBeingEdited(1);
        expectFields(column, c.fields);

        transaction.Begin(44093);
        column->PasteCopy(score.Measure(1, 0), &transaction, nullptr, 0, 0);
        transaction.Commit();
        // The paste target held no column before, so the nearest one to 1000 is the copy.
        auto* copy = dynamic_cast<CVerticalEventChunk*>(score.Measure(1, 0)->FindNearestVerticalEvent(1000, 0));
        ASSERT_NE(copy, nullptr);
        // With all fields set the mask is 7, and the copy must show 3: the arpeggio and the
        // syllable without the edited verse.
        expectFields(copy, c.fields & ~kEditing);
        // The copy must have an arpeggio object of its own; a shared one could not point back to
        // both columns.
        if ((c.fields & kArpeggio) != 0) EXPECT_NE(copy->GetArpeggio(), column->GetArpeggio());

        if (c.cleared == kArpeggio) EXPECT_NE(column->DetachArpeggio(), nullptr);
        if (c.cleared == kSyllable) {
            // Clearing a syllable means storing an empty one. The trim then drops the empty verses
            // at the end, which brings the count from 2 to 0.
            column->SetLyric(CLyricSyllable(), 1);
            column->TrimTrailingEmptyLyrics();
        }
        if (c.cleared == kEditing) column->SetVerseBeingEdited(-1);
        expectFields(column, c.fields & ~c.cleared);
        // The copy goes with the score with its record filled (the sanitizers check the teardown).
        copy->SetVerseBeingEdited(0);
    }
}

TEST_F(VerticalEventEdit, RecognitionRanksVoicesByTheirScan) {
    CVerticalEventChunk* column = Column(1000, {{0, 1}, {1, 2}, {2, 3}});
    // The left edges run against the slot order. Slot 1 is leftmost and gets rank 1, slot 2 rank 2
    // and slot 0 rank 3, and these ranks replace the order bytes 1, 2 and 3 given at insertion.
    // The voices stay in their slots.
    const int32_t lefts[] = {300, 100, 200};
    for (int32_t slot = 0; slot < 3; ++slot) {
        TMeasureExtraRecord source;
        source.page = 0;
        source.left = lefts[slot];
        source.right = lefts[slot] + 10;
        column->GetVoiceSlot(slot)->SetSourceRect(source);
    }
    column->PrepareAfterRecognition(nullptr);
    // Ranks 1 to 3 by the left edges, + 9.
    EXPECT_EQ(column->GetVoiceSlot(0)->GetHomeVoice(), 12);
    EXPECT_EQ(column->GetVoiceSlot(1)->GetHomeVoice(), 10);
    EXPECT_EQ(column->GetVoiceSlot(2)->GetHomeVoice(), 11);
}

TEST_F(VerticalEventEdit, SwappingTheOrderOfTwoPreselectedVoices) {
    CVerticalEventChunk* column = Column(1000, {{0, 2}, {1, 5}, {2, 7}});
    column->GetVoiceSlot(1)->SetPreselected();
    column->GetVoiceSlot(2)->SetPreselected();
    // Exchanges the bytes 5 and 7 of the two preselected voices. The slots stay as they are, and
    // the null transaction means that no undo step is involved.
    column->SwapVoiceOrderOfPreselected(nullptr);
    EXPECT_EQ(column->GetVoiceSlot(1)->GetHomeVoice(), 7);
    EXPECT_EQ(column->GetVoiceSlot(2)->GetHomeVoice(), 5);
    column->GetVoiceSlot(2)->SetHomeVoice(7);
    // Exchanging two equal bytes would change nothing, so the horizontal offset breaks the tie.
    // Slot 2, at -4, is the left one and goes from 7 to 11.
    column->GetVoiceSlot(2)->SetXOffset(-4);
    column->SwapVoiceOrderOfPreselected(nullptr);  // equal bytes: the left one moves on by 4
    EXPECT_EQ(column->GetVoiceSlot(1)->GetHomeVoice(), 7);
    EXPECT_EQ(column->GetVoiceSlot(2)->GetHomeVoice(), 11);
}

// The result's firstLeft is the slot of the first voice still in the column, or -1 when none is
// left. In the latter case the column itself leaves the measure.
TEST_F(VerticalEventEdit, DeletingPreselectedVoicesLeavesTheRestOrTheColumnGoes) {
    CVerticalEventChunk* column = Column(1000, {{1, 1}, {2, 2}});
    column->GetVoiceSlot(1)->SetPreselected();
    T().Begin(44000);
    EXPECT_EQ(column->DeletePreselected(&T()).firstLeft, 2);
    T().Commit();
    column->GetVoiceSlot(2)->SetPreselected();
    T().Begin(44000);
    EXPECT_EQ(column->DeletePreselected(&T()).firstLeft, -1);
    T().Commit();
    EXPECT_TRUE(Columns().empty());
    // One Undo reverses the second deletion alone, so the column returns with the voice in slot 2.
    ASSERT_TRUE(History().Undo());
    ASSERT_EQ(Columns().size(), 1u);
    EXPECT_NE(Columns()[0]->GetVoiceSlot(2), nullptr);
}

TEST_F(VerticalEventEdit, AColumnLeavingItsMeasureOffersItsVoicesAndHeadsToTheCollector) {
    CVerticalEventChunk* column = Column(1000, {{0, 1}, {2, 2}}, true);
    // The cast holds because the column was built with stems instead of rests.
    auto* upper = static_cast<CStemChunk*>(column->GetVoiceSlot(0));
    auto* lower = static_cast<CStemChunk*>(column->GetVoiceSlot(2));
    T().Begin(44000);
    CNoteChunk* low = CNoteChunk::InsertOnStem(&T(), upper, 0x88000);
    CNoteChunk* high = CNoteChunk::InsertOnStem(&T(), upper, 0x88004);
    CNoteChunk* other = CNoteChunk::InsertOnStem(&T(), lower, 0x88002);
    T().Commit();

    CMeasureChunk::TRemovedList removed;
    // Ownership passes to kept, so the column stays alive and can still be asked for its measure
    // below.
    const std::unique_ptr<CMeasureChunk> kept = M()->TakeChunk(column, &removed);
    ASSERT_EQ(kept.get(), column);
    // The order is fixed: each voice's stem comes before its heads, the voices follow by slot, and
    // the column itself comes last.
    EXPECT_EQ(removed, (CMeasureChunk::TRemovedList{upper->GetId(), low->GetId(), high->GetId(), lower->GetId(),
                                                    other->GetId(), column->GetId()}));
    EXPECT_EQ(column->GetMeasure(), nullptr);
    EXPECT_TRUE(Columns().empty());
}

TEST_F(VerticalEventEdit, NeighboursWithinTheMeasureOrAcrossIt) {
    // The fixture's score has a single measure, so crossing a barline needs a score with two
    // columns.
    qvtest::TColumnScore score{1, 2};
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    CVerticalEventChunk* a = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(0, 0), 1000);
    CVerticalEventChunk* grace = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(0, 0), 2000);
    CVerticalEventChunk* b = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(1, 0), 500);
    t.Commit();
    grace->SetGrace(true);
    // The first argument keeps the search inside the measure, and the second skips grace columns.
    // With both set, only the grace column follows in the measure, so the result is null; with the
    // first one off, the search goes on to the next measure.
    EXPECT_EQ(a->GetNextVe(true, false), grace);
    EXPECT_EQ(a->GetNextVe(true, true), nullptr);
    EXPECT_EQ(a->GetNextVe(false, true), b);
    EXPECT_EQ(b->GetPrevVe(false, false), grace);
    EXPECT_EQ(b->GetPrevVe(false, true), a);
    EXPECT_EQ(a->GetPrevVe(false, false), nullptr);
}

TEST_F(VerticalEventEdit, TheEndAnchorOfASlurFollowsItsLastColumn) {
    CVerticalEventChunk* first = Column(2000, {{0, 1}}, true);
    CVerticalEventChunk* last = Column(10000, {{0, 1}}, true);
    T().Begin(44000);
    CLongChunkData* slur =
        CLongChunkData::CreateWithAnchors(&T(), enf::Tag("slu-"), 0, M(), 1900, M(), 10100);
    T().Commit();
    ASSERT_NE(slur, nullptr);
    // Refreshing works out which events lie between the anchors, here 1900 and 10100, so it must
    // run before asking where the slur starts and ends.
    slur->RefreshMembers();
    ASSERT_TRUE(slur->StartsAtEvent(first));
    ASSERT_TRUE(slur->EndsAtEvent(last));
    // Registering the slur with its end columns is what lets a moved column find the anchors it
    // has to take along.
    last->RegisterSpanner(slur);
    first->RegisterSpanner(slur);

    // A moved column stays inside its spanners: the anchors stand just outside it, so the walk
    // between them still takes both end events.
    T().Begin(44000);
    last->MoveTo(&T(), 12000);
    T().Commit();
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 12001);
    T().Begin(44000);
    first->MoveTo(&T(), 1000);
    T().Commit();
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 999);
    slur->RefreshMembers();
    EXPECT_TRUE(slur->StartsAtEvent(first));
    EXPECT_TRUE(slur->EndsAtEvent(last));
    // Keeping all anchors, only an anchor on the wrong side follows.
    T().Begin(44000);
    last->MoveEndAnchors(&T(), 11000, false, true);
    last->MoveEndAnchors(&T(), 12500, false, true);
    T().Commit();
    // The anchor is placed at exactly 12500, the position passed in, without the extra 1 that
    // moving the column adds.
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 12500);
    // Three Undo calls match the three commits since the slur was made: the anchor step and the
    // two column moves. The slur itself stays, with its first anchors.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(slur->GetEndAnchor()->GetPosition(), 10100);
    EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), 1900);
}

TEST_F(VerticalEventEdit, ASpannerStartingAtAStemFollowsItsVoiceOnlyWhenCarried) {
    CVerticalEventChunk* first = Column(2000, {{0, 1}, {1, 2}}, true);
    Column(10000, {{0, 1}, {1, 2}}, true);
    T().Begin(44000);
    CLongChunkData* slur =
        CLongChunkData::CreateWithAnchors(&T(), enf::Tag("slu-"), 0, M(), 1900, M(), 10100);
    T().Commit();
    ASSERT_NE(slur, nullptr);
    slur->SetVoice(1);
    slur->RefreshMembers();
    ASSERT_TRUE(slur->StartsAtEvent(first));
    // The slurred chunk changes places with voice 0; the slur still keeps voice 1.
    ASSERT_TRUE(first->PlaceInVoice(first->GetVoiceSlot(1), 0, 1));

    T().Begin(44000);
    // This call and the next differ only in the last argument. With false the slur's voice number
    // is left alone; with true it is updated to follow the chunk it starts at.
    first->ReorderVoicesUndoable(&T(), false);
    T().Commit();
    EXPECT_EQ(slur->GetVoice(), 1);
    T().Begin(44000);
    first->ReorderVoicesUndoable(&T(), true);
    T().Commit();
    EXPECT_EQ(slur->GetVoice(), 0);
    // The slur's voice change must be in the same undo step as the reordering, or the slur would
    // end up on another voice after Undo.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(slur->GetVoice(), 1);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(slur->GetVoice(), 0);
}

TEST_F(VerticalEventEdit, ABeamOfTwoKeepsItsConvertedStemAndUndoKeepsTheBeam) {
    CVerticalEventChunk* first = Column(4000, {{0, 1}}, true);
    CVerticalEventChunk* second = Column(8000, {{0, 1}}, true);
    CDurationChunk* other = second->GetVoiceSlot(0);
    // The beam is set up through a separate transaction without a commit, so the two Undo calls at
    // the end reach the conversions and leave the beam in place.
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&direct, m_score.Staff(0));
    ASSERT_NE(beam, nullptr);
    beam->AssociateChunk(&direct, first->GetVoiceSlot(0));
    beam->AssociateChunk(&direct, other);
    const uint32_t original = first->GetVoiceSlot(0)->GetId();

    // Deleting the old stem leaves the beam one member short until the new stem joins it.
    T().Begin(44000);
    first->ConvertForTablature(&T(), true);
    T().Commit();
    auto* tab = dynamic_cast<CTabulatureStemChunk*>(first->GetVoiceSlot(0));
    ASSERT_NE(tab, nullptr);
    // The beam must be the same object as before, with the new stem in the old one's place, so the
    // member count is 2 again.
    EXPECT_EQ(tab->GetBeam(), beam);
    EXPECT_EQ(other->GetBeam(), beam);
    EXPECT_EQ(beam->GetMemberCount(), 2);
    T().Begin(44000);
    first->ConvertForTablature(&T(), false);
    T().Commit();
    auto* back = dynamic_cast<CStemChunk*>(first->GetVoiceSlot(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBeam(), beam);
    EXPECT_EQ(beam->GetMemberCount(), 2);

    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(dynamic_cast<CStemChunk*>(first->GetVoiceSlot(0)), nullptr);
    // Undo brings back the stem with its first id, not merely a stem of the same kind, so other
    // links by id still hold.
    EXPECT_EQ(first->GetVoiceSlot(0)->GetId(), original);
    EXPECT_EQ(first->GetVoiceSlot(0)->GetBeam(), beam);
    EXPECT_EQ(beam->GetMemberCount(), 2);
}

TEST_F(VerticalEventEdit, AColumnConvertsToTablatureAndBackKeepingItsSound) {
    // The rest in slot 2 stands beside the chord added in slot 0, to show what conversion does to
    // a voice without sound.
    CVerticalEventChunk* column = Column(4000, {{2, 1}});
    T().Begin(44000);
    auto* chord = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), column, 0, 5));
    chord->SetDotsUndoable(&T(), 1, false);
    CNoteChunk::InsertOnStem(&T(), chord, 0x88000);  // E4, 64
    // Four steps of the pitch code go from E up to B, which is seven semitones, hence 64 and 71.
    CNoteChunk::InsertOnStem(&T(), chord, 0x88004);  // B4, 71
    T().Commit();

    T().Begin(44000);
    column->ConvertForTablature(&T(), true);
    T().Commit();
    // Conversion drops the rest and keeps the chord with its duration code and dots.
    EXPECT_EQ(column->GetVoiceSlot(2), nullptr);
    auto* tab = dynamic_cast<CTabulatureStemChunk*>(column->GetVoiceSlot(0));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetDurationCode(), 5);
    EXPECT_EQ(tab->GetDots(), 1);
    std::vector<int32_t> keys;
    tab->CollectMidiKeys(keys);
    EXPECT_EQ(keys, (std::vector<int32_t>{64, 71}));

    T().Begin(44000);
    column->ConvertForTablature(&T(), false);
    T().Commit();
    auto* back = dynamic_cast<CStemChunk*>(column->GetVoiceSlot(0));
    ASSERT_NE(back, nullptr);
    std::vector<int32_t> pitches;
    for (CNoteChunk* head = back->GetFirstNote(); head; head = back->GetNextNote(head))
        pitches.push_back(head->GetPitch());
    // Converting back must give the written pitches and not just the same keys, so the heads are
    // compared by pitch code.
    EXPECT_EQ(pitches, (std::vector<int32_t>{0x88000, 0x88004}));
    // Two steps are undone, one for each conversion. This brings back the rest as well as the stem
    // with its heads.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(dynamic_cast<CStemChunk*>(column->GetVoiceSlot(0)), nullptr);
    EXPECT_NE(column->GetVoiceSlot(2), nullptr);
}

}  // namespace
