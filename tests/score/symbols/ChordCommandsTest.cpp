/*
 * Runs chord and column edits of a score and checks the notation they leave behind and what undo
 * brings back. The fixture's helpers insert columns and chords, each inside a transaction of its
 * own, so the tests call them outside their own Begin and Commit. An edit then either runs between
 * a test's Begin and Commit or is called bare and makes its own history step, as the tie commands
 * do. Undo takes back the latest step, which leaves the columns and chords built earlier standing
 * for further checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Follows the stem's own chain of heads until GetNextNote answers null, so the vector has the
// stem's order. The tests rely on that order running from the lowest pitch word upwards, with
// GetFirstNote at the bottom and GetLastNote at the top.
std::vector<int32_t> Pitches(const CStemChunk* stem) {
    std::vector<int32_t> pitches;
    for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head))
        pitches.push_back(head->GetPitch());
    return pitches;
}

// Two staves of two columns; chords built through the document's recording transaction.
class ChordCommands : public ::testing::Test {
protected:
    // The staff count comes first here and the column count second; the {1, 4} score further down
    // is asked for columns 0 to 3 of staff 0.
    qvtest::TColumnScore m_score{2, 2};

    // Takes the column before the staff, the reverse of the score's constructor arguments. Without
    // a second argument the measure lies on staff 0.
    CMeasure* M(int column, int staff = 0) const { return m_score.Measure(column, staff); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    // The insertion is committed before the pointer is returned, so it is a step of its own. A
    // test that edits afterwards and undoes once loses the edit and keeps the column.
    CVerticalEventChunk* Column(CMeasure* measure, int32_t position) {
        T().Begin(44000);
        CVerticalEventChunk* column = CVerticalEventChunk::InsertInMeasure(&T(), measure, position);
        T().Commit();
        return column;
    }
    // Inserts the stem, gives it its height and then hangs the heads on it one by one, all within
    // one transaction. The sign of the length matters: -1792 makes a stem whose GetStemDirection()
    // is true, which the split test checks before it goes on.
    CStemChunk* Chord(CVerticalEventChunk* column, int32_t voice, std::vector<int32_t> pitches,
                      int32_t length) {
        T().Begin(44000);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), column, voice, 4));
        stem->SetHeight(&T(), length);
        for (int32_t pitch : pitches) CNoteChunk::InsertOnStem(&T(), stem, pitch);
        T().Commit();
        return stem;
    }
};

// Four heads part two and two: the upper pair stays on the existing stem in voice 0, the lower
// pair moves to a new stem in voice 1, and the two stems end with opposite directions.
TEST_F(ChordCommands, SplittingAFourHeadChordGivesEachStemTwoHeads) {
    CVerticalEventChunk* column = Column(M(0), 4000);
    CStemChunk* stem = Chord(column, 0, {0x88000, 0x88002, 0x88004, 0x88006}, -1792);
    // The start must be true, or the false expected after the split would not show that the
    // direction was turned.
    ASSERT_TRUE(stem->GetStemDirection());
    T().Begin(44000);
    ASSERT_TRUE(stem->SplitChord(&T()));
    T().Commit();
    EXPECT_FALSE(stem->GetStemDirection());
    EXPECT_EQ(Pitches(stem), (std::vector<int32_t>{0x88004, 0x88006}));
    // The cast yields null for an empty slot as well as for a chunk of another kind, so the
    // assertion below covers both before the stem is used.
    auto* lower = dynamic_cast<CStemChunk*>(column->GetVoiceSlot(1));
    ASSERT_NE(lower, nullptr);
    EXPECT_TRUE(lower->GetStemDirection());
    EXPECT_EQ(Pitches(lower), (std::vector<int32_t>{0x88000, 0x88002}));
    // The split was recorded between one Begin and one Commit, so a single Undo empties slot 1,
    // returns all four heads and turns the direction back. The stem and column pointers stay
    // usable because undo works on the same objects.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(column->GetVoiceSlot(1), nullptr);
    EXPECT_EQ(Pitches(stem).size(), 4u);
    EXPECT_TRUE(stem->GetStemDirection());

    // Three heads cannot be shared out evenly; SplitChord answers false and the test commits the
    // transaction all the same.
    CStemChunk* odd = Chord(Column(M(0), 8000), 0, {0x88000, 0x88002, 0x88004}, 1792);
    T().Begin(44000);
    EXPECT_FALSE(odd->SplitChord(&T()));
    T().Commit();
}

// With a model given, a head changes when its pitch equals the model's: 0x88002 takes kind 3 while
// 0x88000 keeps kind 0. With a null model that pitch filter falls away and the first head takes
// kind 2 as well.
TEST_F(ChordCommands, HeadKindsFollowAModel) {
    CVerticalEventChunk* column = Column(M(0), 4000);
    CStemChunk* stem = Chord(column, 0, {0x88000, 0x88002}, 1792);
    // Sits in voice 1 of the same column and repeats the upper pitch of the first chord, so its
    // head can serve as a model from outside the stem being changed.
    CStemChunk* other = Chord(column, 1, {0x88002}, -1792);
    CNoteChunk* model = other->GetFirstNote();
    T().Begin(44000);
    stem->SetHeadKindLike(&T(), model, 3);
    T().Commit();
    EXPECT_EQ(stem->GetFirstNote()->GetHeadKind(), 0);
    EXPECT_EQ(stem->GetLastNote()->GetHeadKind(), 3);
    T().Begin(44000);
    stem->SetHeadKindLike(&T(), nullptr, 2);
    T().Commit();
    EXPECT_EQ(stem->GetFirstNote()->GetHeadKind(), 2);
}

// The search measures from the centre of each head's scanned rectangle. The heads here are centred
// at (110, 208) and (110, 168), each 20 wide and 16 high.
TEST_F(ChordCommands, TheNearestScannedHeadAnswersAPointOfThePage) {
    CStemChunk* stem = Chord(Column(M(0), 4000), 0, {0x88000, 0x88004}, 1792);
    const auto scan = [](CNoteChunk* head, int32_t top) {
        TMeasureExtraRecord source;
        source.page = 0;
        source.left = 100;
        source.right = 120;
        source.top = top;
        source.bottom = top + 16;
        head->SetSourceRect(source);
    };
    scan(stem->GetFirstNote(), 200);
    scan(stem->GetLastNote(), 160);
    int64_t distance = 0;
    // The point is 20 to the right of the lower head's centre and 3 above it; the 3 is doubled to
    // 6, which gives 400 + 36 = 436. The upper head's centre is 37 away in height, so it loses.
    EXPECT_EQ(stem->FindNoteAtSourcePoint(130, 205, 0, 0, distance), stem->GetFirstNote());
    EXPECT_EQ(distance, 20 * 20 + 6 * 6);  // above the centre the height counts twice
    // Now the upper head's centre is 2 away in height and the lower one's 38, so the answer
    // changes although the horizontal offset is the same.
    EXPECT_EQ(stem->FindNoteAtSourcePoint(130, 170, 0, 0, distance), stem->GetLastNote());
    EXPECT_EQ(stem->FindNoteAtSourcePoint(400, 205, 0, 0, distance), nullptr);  // beyond 3 widths
    // A miss still writes the distance, and writes the largest 32-bit value. A caller comparing
    // several stems by distance therefore cannot take a miss for the nearest hit.
    EXPECT_EQ(distance, 0x7FFFFFFF);
    // The point lies 60 to the left of the centre, which is exactly 3 widths of 20, and the head
    // still answers.
    EXPECT_EQ(stem->FindNoteAtSourcePoint(50, 205, 1, 0, distance), stem->GetFirstNote());
    // The sums start above zero to show that the call adds to what it is given: 5 + 20 + 20 = 45
    // for the widths and 1 + 2 = 3 for the count. This lets a caller pass the same pair from stem
    // to stem.
    double sum = 5.0;
    int32_t count = 1;
    stem->SumSourceWidths(sum, count);
    EXPECT_EQ(sum, 45.0);
    EXPECT_EQ(count, 3);
}

// The column does no work on heads itself in these checks; what counts is which of its two stems a
// request reaches and in what order the answers are put together.
TEST_F(ChordCommands, TheColumnHandsRequestsToItsStems) {
    CVerticalEventChunk* column = Column(M(0), 4000);
    CStemChunk* up = Chord(column, 0, {0x88004}, 1792);
    CStemChunk* down = Chord(column, 1, {0x88000}, -1792);
    const auto scan = [](CNoteChunk* head, int32_t left) {
        TMeasureExtraRecord source;
        source.page = 0;
        source.left = left;
        source.right = left + 20;
        source.top = 200;
        source.bottom = 216;
        head->SetSourceRect(source);
    };
    scan(up->GetFirstNote(), 100);
    scan(down->GetFirstNote(), 140);
    int64_t distance = 0;
    // Both heads are centred at height 208, so the horizontal offset alone decides. From 165 it is
    // 55 to the upper stem's head at 110 and 15 to the other at 150; from 115 it is 5 and 35.
    EXPECT_EQ(column->FindNoteAtSourcePoint(165, 208, 0, 0, distance), down->GetFirstNote());
    EXPECT_EQ(column->FindNoteAtSourcePoint(115, 208, 0, 0, distance), up->GetFirstNote());
    std::vector<CNoteChunk*> notes;
    column->CollectStemNotes(notes);
    // The heads come in voice order, voice 0 before voice 1, although the voice 1 head is the
    // lower pitch.
    EXPECT_EQ(notes, (std::vector<CNoteChunk*>{up->GetFirstNote(), down->GetFirstNote()}));

    // Only the preselected stem takes the mark, and loses it again.
    down->SetPreselected();
    // This call stands outside any Begin and Commit, unlike the reset below, which is recorded in
    // a transaction the test opens.
    ASSERT_TRUE(column->SetMarkOfPreselected(&T(), CArticulationSet::kMarkStaccato, false));
    EXPECT_TRUE(up->GetArticulations().IsEmpty());
    EXPECT_FALSE(down->GetArticulations().IsEmpty());
    T().Begin(44042);
    column->ResetArticulationsOfPreselected(&T());
    T().Commit();
    EXPECT_TRUE(down->GetArticulations().IsEmpty());
    // Takes back the reset alone, so the staccato set before it is there again.
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(down->GetArticulations().IsEmpty());

    // The beam break and the head kinds go to the preselected stems, or to every stem when asked.
    const int32_t side = up->GetPartialBeamSide();
    // The toggle is judged against the value both stems begin with, so the test does not depend on
    // which side is the default. If the two differed, a toggle on the wrong stem could go
    // unnoticed.
    ASSERT_EQ(down->GetPartialBeamSide(), side);
    T().Begin(44000);
    column->TogglePartialBeamSideOfPreselected(&T());
    // The last argument limits the change to preselected stems; with false, further down, both
    // stems take the kind. The null model means that pitch plays no part.
    column->SetHeadKindLike(&T(), nullptr, 2, true);
    T().Commit();
    EXPECT_EQ(down->GetPartialBeamSide(), side == 0 ? 1 : 0);
    EXPECT_EQ(up->GetPartialBeamSide(), side);
    EXPECT_EQ(down->GetFirstNote()->GetHeadKind(), 2);
    EXPECT_EQ(up->GetFirstNote()->GetHeadKind(), 0);
    T().Begin(44000);
    column->SetHeadKindLike(&T(), nullptr, 3, false);
    T().Commit();
    EXPECT_EQ(up->GetFirstNote()->GetHeadKind(), 3);
    EXPECT_EQ(down->GetFirstNote()->GetHeadKind(), 3);
    double sum = 0.0;
    int32_t count = 0;
    // One head of width 20 on each stem gives 40 and a count of 2, so the running sums pass
    // through both voices.
    column->SumSourceWidths(sum, count);
    EXPECT_EQ(sum, 40.0);
    EXPECT_EQ(count, 2);
}

// Sends a chord from a notation staff to a tablature staff and back. The sounding keys must
// survive the first trip and the pitch words the round trip.
TEST_F(ChordCommands, ACopyOnATablatureStaffSoundsTheHeads) {
    // Used for setup without Begin or Commit. It shares the document's id counter, so whatever it
    // creates draws its id from the same sequence as the rest of the score.
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    // The staff must be tablature before the copy is made, because the copy arrives there as a
    // CTabulatureStemChunk and no longer as a CStemChunk.
    ASSERT_NE(M(0, 1)->ChangeStartClefKind(&direct, CClefChunk::kTablature), nullptr);
    M(0, 1)->SetLineCount(6);
    CStemChunk* chord = Chord(Column(M(0), 4000), 0, {0x88000, 0x88004}, 1792);  // E4 64, B4 71
    CVerticalEventChunk* target = Column(M(0, 1), 4000);
    T().Begin(44000);
    chord->CopyToVoice(target, 2, &T(), nullptr, 0);  // tablature has voices 0 and 1 only
    // Checked while the transaction is still open: the refused copy into voice 2 left nothing
    // behind, so the next copy meets an empty column.
    EXPECT_FALSE(target->IsOccupied());
    CPasteAssociationsMap across;
    chord->CopyToVoice(target, 1, &T(), &across, 0);
    T().Commit();
    auto* copy = dynamic_cast<CTabulatureStemChunk*>(target->GetVoiceSlot(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetTabNoteCount(), 2);
    // Stem and fret notes are registered under the ids they copy.
    EXPECT_EQ(across.Find(chord->GetId()), copy);
    // The map is asked with the id of the original and answers the copy, so links between copied
    // objects can be redirected. The lowest head corresponds to the first fret note.
    EXPECT_EQ(across.Find(chord->GetFirstNote()->GetId()), copy->GetTabNotes()[0]);
    EXPECT_EQ(copy->GetTabNotes()[0]->GetMidiKey(true), 64);
    EXPECT_EQ(copy->GetTabNotes()[1]->GetMidiKey(true), 71);

    // And back across: the fret notes become heads of the same sound.
    CVerticalEventChunk* back = Column(M(1), 4000);
    T().Begin(44000);
    CPasteAssociationsMap backAgain;
    // The target staff decides the kind of stem again: column 1 of staff 0 is still notation, so
    // the fret notes turn back into heads.
    copy->CopyToVoice(back, 0, &T(), &backAgain, 0);
    T().Commit();
    auto* heads = dynamic_cast<CStemChunk*>(back->GetVoiceSlot(0));
    ASSERT_NE(heads, nullptr);
    EXPECT_EQ(backAgain.Find(copy->GetId()), heads);
    EXPECT_EQ(backAgain.Find(copy->GetTabNotes()[1]->GetId()), heads->GetLastNote());
    // Keys 64 and 71 lead back to the same words the chord began with, so nothing was respelled on
    // the way.
    EXPECT_EQ(Pitches(heads), (std::vector<int32_t>{0x88000, 0x88004}));
}

// A paste lands either in a column that already stands near the target position, in a column of
// its own, or nowhere. The three PasteCopy calls take these cases in turn.
TEST_F(ChordCommands, APastedColumnMergesIntoAColumnStandingClose) {
    CVerticalEventChunk* source = Column(M(0), 4000);
    Chord(source, 0, {0x88002}, 1792);
    // The syllable hangs on the column and not on a stem; it is needed for the second paste, which
    // must bring it along.
    source->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    CVerticalEventChunk* existing = Column(M(1), 4000);
    // Uses voice 0 just like the source chord, so merging has to find another voice for the pasted
    // stem instead of replacing this one.
    Chord(existing, 0, {0x88006}, -1792);
    CPasteAssociationsMap merged;
    T().Begin(44000);
    // The target is 4000 + 0x8000 + 10. The measure is 0x8000 long, so that is position 4010 of
    // the next measure, 10 away from the column at 4000.
    source->PasteCopy(M(0), &T(), &merged, 0, 0x8000 + 10);  // carried into the next measure
    T().Commit();
    ASSERT_EQ(M(1)->CountVerticalEvents(), 1);
    EXPECT_EQ(existing->CountVoices(), 2);
    EXPECT_EQ(merged.Find(source->GetId()), nullptr);  // the emptied copy went again
    // One Undo takes the merged voice out again and leaves the column it had joined.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(existing->CountVoices(), 1);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 1);

    CPasteAssociationsMap own;
    T().Begin(44000);
    // 4000 + 0x2000 is 12192, which is 8192 away from the nearest column and still inside the
    // measure.
    source->PasteCopy(M(1), &T(), &own, 0, 0x2000);  // far from every column: a column of its own
    T().Commit();
    ASSERT_EQ(M(1)->CountVerticalEvents(), 2);
    auto* pasted = dynamic_cast<CVerticalEventChunk*>(M(1)->GetChunks().back());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(own.Find(source->GetId()), pasted);
    EXPECT_EQ(pasted->GetPosition(), 4000 + 0x2000);
    EXPECT_EQ(pasted->GetLyric(0).GetText(), "la");
    EXPECT_EQ(Pitches(dynamic_cast<CStemChunk*>(pasted->GetVoiceSlot(0))), (std::vector<int32_t>{0x88002}));

    T().Begin(44000);
    // The target would be 4000 beyond the end of column 1, and the score has no column 2. The null
    // map shows that a caller may paste without keeping associations.
    source->PasteCopy(M(1), &T(), nullptr, 0, 0x8000);  // past the last measure: nothing
    T().Commit();
    EXPECT_EQ(M(1)->CountVerticalEvents(), 2);
}

// The pasted column must get an arpeggio of its own, with the same range and an entry in the map,
// not a pointer to the source's.
TEST_F(ChordCommands, APastedColumnTakesItsArpeggioAlong) {
    CVerticalEventChunk* source = Column(M(0), 4000);
    Chord(source, 0, {0x88002, 0x88006}, 1792);
    T().Begin(44118);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&T(), source, 1);
    ASSERT_NE(arpeggio, nullptr);
    // The top comes first and the bottom second, as GetTop and GetBottom confirm on the copy.
    arpeggio->SetPitchesUndoable(&T(), 0x88006, 0x88002);
    T().Commit();
    CPasteAssociationsMap map;
    T().Begin(44000);
    source->PasteCopy(M(1), &T(), &map, 0, 0);
    T().Commit();
    auto* pasted = dynamic_cast<CVerticalEventChunk*>(map.Find(source->GetId()));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->GetArpeggio(), nullptr);
    EXPECT_NE(pasted->GetArpeggio(), arpeggio);
    EXPECT_EQ(map.Find(arpeggio->GetId()), pasted->GetArpeggio());
    // Voices and heads are registered too.
    auto* stem = dynamic_cast<CStemChunk*>(source->GetVoiceSlot(0));
    auto* pastedStem = dynamic_cast<CStemChunk*>(pasted->GetVoiceSlot(0));
    ASSERT_NE(pastedStem, nullptr);
    EXPECT_EQ(map.Find(stem->GetId()), pastedStem);
    EXPECT_EQ(map.Find(stem->GetLastNote()->GetId()), pastedStem->GetLastNote());
    EXPECT_EQ(pasted->GetArpeggio()->GetTop(), 0x88006);
    EXPECT_EQ(pasted->GetArpeggio()->GetBottom(), 0x88002);
    // The whole paste is one step, so one Undo removes the column together with its stem and
    // arpeggio.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(M(1)->CountVerticalEvents(), 0);
}

// The chords share 0x88000, while 0x88004 faces 0x88005, so one of the two heads can be tied.
// TieAll still answers true, since one tie is enough.
TEST_F(ChordCommands, AllHeadsTieToTheSamePitchesOfTheNextChord) {
    CStemChunk* first = Chord(Column(M(0), 4000), 0, {0x88000, 0x88004}, 1792);
    CStemChunk* second = Chord(Column(M(0), 12000), 0, {0x88000, 0x88005}, 1792);
    EXPECT_TRUE(first->CanTieAny());
    EXPECT_FALSE(second->CanTieAny());  // nothing follows it
    ASSERT_TRUE(first->TieAll(&T(), false));
    EXPECT_TRUE(first->HasAnyTieOut());
    EXPECT_EQ(first->GetFirstNote()->GetNextTiedNote(), second->GetFirstNote());
    // Index 1 is the tie that leaves a head and index 0 the one that arrives at it. The upper head
    // found no partner and so has none.
    EXPECT_EQ(first->GetLastNote()->GetTie(1), nullptr);
    EXPECT_FALSE(first->CanTieAny());  // the target is tied already
    ASSERT_TRUE(first->DeleteAllTies(&T()));
    EXPECT_FALSE(first->HasAnyTieOut());
    // TieAll and DeleteAllTies are separate steps: the first Undo brings the deleted tie back, the
    // second removes it by undoing TieAll.
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(first->HasAnyTieOut());
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(first->HasAnyTieOut());
    ASSERT_TRUE(first->TieAll(&T(), true));
    const CTieChunkData* tie = first->GetFirstNote()->GetTie(1);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->GetOptionalParam(CTieChunkData::kPropertyBelow), 0);  // flipped from below
}

TEST_F(ChordCommands, AHeadTiesToTheSamePitchAheadAsOneStepOrNotAtAll) {
    CStemChunk* first = Chord(Column(M(0), 4000), 0, {0x88002, 0x88004}, 1792);
    CStemChunk* second = Chord(Column(M(0), 12000), 0, {0x88002}, 1792);
    // Counted after both chords are built, so a later difference comes from the tie calls alone.
    const int32_t steps = History().CountUndoable();
    // The upper head has no partner ahead; the lower one ties to the next chord.
    EXPECT_EQ(first->GetLastNote()->TieToNext(&T(), false), nullptr);
    // A tie that could not be made must not leave an empty step, which the user would have to undo
    // without seeing anything change.
    EXPECT_EQ(History().CountUndoable(), steps);
    CTieChunkData* tie = first->GetFirstNote()->TieToNext(&T(), false);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(first->GetFirstNote()->GetNextTiedNote(), second->GetFirstNote());
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    // Tied already: no second tie.
    EXPECT_EQ(first->GetFirstNote()->TieToNext(&T(), false), nullptr);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(first->GetFirstNote()->GetTie(1), nullptr);
}

// Both ends of the arpeggio's range are inclusive. An end that is linked to a neighbouring
// arpeggio stops limiting the range on that side.
TEST_F(ChordCommands, AHeadIsInTheArpeggiosRangeUnlessItLiesBeyondAClosedEnd) {
    CVerticalEventChunk* column = Column(M(0), 4000);
    CStemChunk* stem = Chord(column, 0, {0x88000, 0x88002, 0x88004, 0x88006}, 1792);
    std::vector<CNoteChunk*> heads;
    for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) heads.push_back(head);
    ASSERT_EQ(heads.size(), 4u);
    for (CNoteChunk* head : heads) EXPECT_FALSE(head->IsInRange());  // no arpeggio
    T().Begin(44118);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&T(), column, 1);
    ASSERT_NE(arpeggio, nullptr);
    // Of the heads 0x88000, 0x88002, 0x88004 and 0x88006, the middle two lie within this range;
    // the count below confirms that exactly two were covered.
    arpeggio->SetPitchesUndoable(&T(), 0x88004, 0x88002);
    T().Commit();
    int covered = 0;
    for (CNoteChunk* head : heads) {
        const int32_t word = head->GetPitch();
        EXPECT_EQ(head->IsInRange(), word >= 0x88002 && word <= 0x88004) << word;
        covered += head->IsInRange() ? 1 : 0;
    }
    EXPECT_EQ(covered, 2);
    // Linked to an arpeggio on the staff below, the lower end is open.
    CVerticalEventChunk* below = Column(M(0, 1), 4000);
    Chord(below, 0, {0x88003}, 1792);
    T().Begin(44118);
    CArpeggioChunk* lower = CArpeggioChunk::InsertArpeggio(&T(), below, 1);
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(arpeggio->ConnectUndoable(&T(), lower));
    T().Commit();
    // The lower limit has gone, so 0x88000 is now in range too; the upper end is still closed, and
    // 0x88006 stays out.
    for (CNoteChunk* head : heads) EXPECT_EQ(head->IsInRange(), head->GetPitch() <= 0x88004) << head->GetPitch();
}

TEST_F(ChordCommands, ATieReachesAtMostTwoMeasureColumnsAhead) {
    // The head in column 0, another voice in column 1, the same pitch three columns on.
    qvtest::TColumnScore score{1, 4};
    CUndoTransaction& t = score.Transaction();
    // One transaction spans the whole construction because the fixture's helpers work on the other
    // score.
    t.Begin(44000);
    std::vector<CVerticalEventChunk*> events;
    for (int column = 0; column < 4; ++column)
        events.push_back(CVerticalEventChunk::InsertInMeasure(&t, score.Measure(column, 0), 8000));
    const auto chord = [&](int column, int32_t voice, int32_t pitch) {
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, events[column], voice, 4));
        return CNoteChunk::InsertOnStem(&t, stem, pitch);
    };
    CNoteChunk* head = chord(0, 0, 0x88002);
    // Column 1 holds a note of another voice and pitch, so it is passed over as no match rather
    // than as an empty column.
    chord(1, 1, 0x88006);
    chord(3, 0, 0x88002);
    // At this point the sole head of the same pitch is three columns away, which is too far.
    // Column 2 is filled afterwards, so the same question then gets a partner.
    EXPECT_EQ(head->FindTieTarget(), nullptr);
    CNoteChunk* twoOn = chord(2, 0, 0x88002);
    t.Commit();
    EXPECT_EQ(head->FindTieTarget(), twoOn);
}

TEST_F(ChordCommands, ATieThatLostItsSecondHeadFindsTheSamePitchOnOrGoes) {
    CStemChunk* first = Chord(Column(M(0), 4000), 0, {0x88002, 0x88004}, 1792);
    CVerticalEventChunk* next = Column(M(0), 12000);
    CStemChunk* second = Chord(next, 0, {0x88002, 0x88004}, 1792);
    ASSERT_TRUE(first->TieAll(&T(), false));
    // The pointer is kept so that the end of the test can show that this very tie was completed
    // again, not replaced by a new one.
    CTieChunkData* low = first->GetFirstNote()->GetTie(1);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(first->GetLastNote()->GetTie(1), nullptr);
    // The second chord's heads leave their ties and move away; another voice holds the low pitch.
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    // The arriving tie of each head lets go of it, which leaves both ties with a first head and no
    // second.
    for (CNoteChunk* head : {second->GetFirstNote(), second->GetLastNote()})
        head->GetTie(0)->RemoveNote(head);
    // With the words 0x88000 and 0x88001 the second chord no longer offers either pitch, so it
    // cannot be found again as a partner.
    second->GetFirstNote()->SetPitchUndoable(&direct, 0x88000, true);
    second->GetLastNote()->SetPitchUndoable(&direct, 0x88001, true);
    CStemChunk* other = Chord(next, 1, {0x88002}, -1792);
    EXPECT_FALSE(low->IsComplete());

    T().Begin(44000);
    // Treats the two broken ties differently: the low one finds 0x88002 in voice 1 of the same
    // column, while the high one finds nothing and is deleted.
    first->RetieNotes(&T());
    T().Commit();
    EXPECT_EQ(first->GetFirstNote()->GetNextTiedNote(), other->GetFirstNote());
    EXPECT_TRUE(low->IsComplete());
    EXPECT_EQ(first->GetLastNote()->GetTie(1), nullptr);  // no 0x88004 ahead: deleted
}

}  // namespace
