// Every atom family through the undo oracle: do, undo, redo and undo again must give back the
// part's record bytes exactly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/ops/OpMeasure.h"
#include "score/ops/OpStaff.h"
#include "score/ops/OpSystem.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

// Two staves and three columns. Made without undo: in measure (0, 0) a treble clef, a key of two
// sharps and one vertical event with a quarter chord of one head in voice 0 and a quarter rest in
// voice 1; a 3/4 time signature from column 0 on.
struct TOracleScore : qvtest::TColumnScore {
    // Builds from the outside in: signs first, then the vertical event, then the stem and rest in
    // it, then the head on the stem. Each later call takes a pointer that an earlier one produced.
    TOracleScore() : TColumnScore(2, 3) {
        // A local transaction with two null pointers and the document's id counter. Begin and
        // Commit are not called on it, so the set-up is no step that a case's Undo could take
        // back.
        CUndoTransaction direct(nullptr, nullptr, &doc.GetIdCounter());
        clef = CClefChunk::InsertClef(&direct, Measure(0, 0), 0, NewId());
        key = Measure(0, 0)->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, false);
        time = Column(0)->SetTimeSignature(&direct, 3, 4);
        auto owned = std::make_unique<CVerticalEventChunk>(NewId());
        // Taken before the std::move below, which leaves owned empty; this raw pointer is how the
        // later inserts and the cases reach the event.
        event = owned.get();
        owned->SetPosition(4000);
        Measure(0, 0)->AdoptChunk(std::move(owned));
        // InsertInVoice hands back a wider type, and the cast is unchecked: it relies on
        // CStemChunk's own insert yielding a stem.
        stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
        head = CNoteChunk::InsertOnStem(&direct, stem, 0x88000);
        rest = static_cast<CRestChunk*>(CRestChunk::InsertInVoice(&direct, event, 1, 4));
    }
    // Draws from the same counter the direct transactions are given, so ids chosen by hand and ids
    // handed out elsewhere come from one sequence.
    uint32_t NewId() { return static_cast<uint32_t>(doc.GetIdCounter().Next()); }

    // These pointers own nothing. They serve a case while its edit runs; the oracle afterwards
    // works from the part alone, so an edit may delete what they point to.
    CClefChunk* clef = nullptr;
    CKeySignatureChunk* key = nullptr;
    CTimeSignatureChunk* time = nullptr;
    CVerticalEventChunk* event = nullptr;
    CStemChunk* stem = nullptr;
    CNoteChunk* head = nullptr;
    CRestChunk* rest = nullptr;
};

// Puts a bass clef and a key of one flat of its own into a measure, without undo.
void GiveSigns(TOracleScore& s, CMeasure* measure) {
    // Runs from a case's prepare, before the oracle takes its first snapshot, so the signs belong
    // to the state that undo must give back.
    CUndoTransaction direct(nullptr, nullptr, &s.doc.GetIdCounter());
    CClefChunk* clef = CClefChunk::InsertClef(&direct, measure, 0, s.NewId());
    clef->ChangeKind(&direct, CClefChunk::kBass);
    measure->SetKeySignature(&direct, 1, CKeySignatureChunk::kFlats, false);
    // Gives the measure a parameter value of its own, so undoing its deletion has more to bring
    // back than the two signs.
    measure->SetParam(CMeasure::kParamStartMargin, 777);
}

// One row of the table: the name labels failures, prepare (if set) runs first, and edit is handed
// to the oracle.
struct TUndoCase {
    const char* name;
    // Runs between the oracle's Begin and Commit, so it must call neither. It must change the
    // part's records, and every change must go through the transaction, or the comparison after
    // undo fails.
    std::function<void(TOracleScore&, CUndoTransaction&)> edit;
    // What the case needs beyond the common score, made without undo.
    std::function<void(TOracleScore&)> prepare = nullptr;
};

// The lambdas capture nothing and each row gets a fresh score, so rows do not depend on their
// order.
const TUndoCase kCases[] = {
    // Measures.
    {"measure parameter",
     [](TOracleScore& s, CUndoTransaction& t) {
         // Measure takes the column first, then the staff: with three columns and two staves,
         // Measure(2, 1) is the last column on the second staff.
         s.Measure(1, 0)->ChangeParam(&t, CMeasure::kParamLeftPadding, 999);
     }},
    {"hide a measure", [](TOracleScore& s, CUndoTransaction& t) { s.Measure(1, 1)->Hide(&t, false); }},
    {"repeat-last sign",
     [](TOracleScore& s, CUndoTransaction& t) { s.Measure(2, 1)->MakeRepeatLast(&t, true); }},
    {"recognition rectangle",
     [](TOracleScore& s, CUndoTransaction& t) {
         TMeasureExtraRecord rect;
         rect.Assign(3, TMeasureExtraRecord{10, 20, 300, 400, 0});
         s.Measure(1, 1)->SetRecogRect(&t, rect);
     }},
    {"a measure copies its parameters to another",
     [](TOracleScore& s, CUndoTransaction& t) {
         // Called on the measure that prepare fills as the source; Measure(2, 0) is the other side
         // of the copy.
         s.Measure(0, 1)->CopyParamsFrom(s.Measure(2, 0), &t, true, false);
     },
     [](TOracleScore& s) {
         // The two measures must differ beforehand: a copy between equal ones would change
         // nothing, which the oracle reports as a failure.
         CMeasure* source = s.Measure(0, 1);
         source->SetParam(CMeasure::kParamLeftPadding, 111);
         source->SetParam(CMeasure::kParamStartMargin, 222);
         source->SetLineCount(4);
         source->SetVisible(false);
         source->SetRepeatLastFlag(true);
     }},
    {"delete a measure with its signs",
     [](TOracleScore& s, CUndoTransaction& t) { s.Measure(1, 0)->Delete(&t); },
     [](TOracleScore& s) { GiveSigns(s, s.Measure(1, 0)); }},
    {"delete the measure with the music",
     [](TOracleScore& s, CUndoTransaction& t) { s.Measure(0, 0)->Delete(&t); }},
    {"swap two measures",
     [](TOracleScore& s, CUndoTransaction& t) {
         // The places differ in both staff and column, and only the first holds the music, so the
         // swap shows in the records.
         t.Add(std::make_unique<COpSwapMeasures>(s.Staff(0), s.Column(0), s.Staff(1), s.Column(2)));
     }},
    // Staves.
    {"insert a staff with its measures",
     [](TOracleScore& s, CUndoTransaction& t) {
         const auto id = static_cast<uint32_t>(t.NextObjectId());
         // Add applies the atom at once: the very next line already finds the new staff at index
         // 1, where the old second staff stood. The id check stops the edit before measures go to
         // the wrong staff.
         t.Add(std::make_unique<COpStaffIns>(s.part, 1, id, 0));
         CStaff* staff = s.manager->GetStaff(1);
         ASSERT_EQ(staff->GetId(), id);
         // One measure per column, three here, gives the new staff a full row.
         for (int32_t c = 0; c < s.manager->GetSystemCount(); ++c) {
             t.Add(std::make_unique<COpMeasureCreate>(staff, s.Column(c),
                                                      static_cast<uint32_t>(t.NextObjectId())));
         }
     }},
    {"staff bracketing, names, template and voice program",
     [](TOracleScore& s, CUndoTransaction& t) {
         // Four atoms in one step, so a single Undo must take back all of them. PartRecords writes
         // these staff fields, voice 2 being one of its voices 0 to 3.
         t.Add(std::make_unique<COpStaffBracketing>(s.Staff(1), 5u));
         t.Add(std::make_unique<COpStaffNameAbbr>(s.Staff(1), "Flute", "Fl."));
         t.Add(std::make_unique<COpStaffTemplate>(s.Staff(1), 7));
         t.Add(std::make_unique<COpStaffVoiceInstr>(s.Staff(1), 2, uint8_t{40}));
     }},
    // Columns.
    {"column width and parameter",
     [](TOracleScore& s, CUndoTransaction& t) {
         s.Column(1)->Resize(&t, 7000);
         s.Column(1)->ChangeParam(&t, 2, 123);
     }},
    {"multi-measure rest", [](TOracleScore& s, CUndoTransaction& t) { s.Column(2)->SetMultiRest(&t, 4); }},
    {"multi-measure rest over the music", [](TOracleScore& s, CUndoTransaction& t) { s.Column(0)->SetMultiRest(&t, 4); }},
    {"insert a column with its measures",
     [](TOracleScore& s, CUndoTransaction& t) {
         // A new column brings a barline of its own, so two ids are drawn before the atom is made.
         const auto columnId = static_cast<uint32_t>(t.NextObjectId());
         const auto barlineId = static_cast<uint32_t>(t.NextObjectId());
         t.Add(std::make_unique<COpSystemIns>(s.part, columnId, barlineId, 1, false));
         // Found by the id just handed to the atom, so the measures below go to the new column
         // whatever its index.
         CSystem* column = s.manager->FindSystemById(columnId);
         ASSERT_NE(column, nullptr);
         for (int32_t staff = 0; staff < s.manager->GetStaffCount(); ++staff) {
             t.Add(std::make_unique<COpMeasureCreate>(s.Staff(staff), column,
                                                      static_cast<uint32_t>(t.NextObjectId())));
         }
     }},
    {"delete a column with its signs", [](TOracleScore& s, CUndoTransaction& t) { s.Column(1)->Delete(&t); },
     [](TOracleScore& s) {
         // Signs in one measure plus a time signature on the column itself: undoing the deletion
         // must restore both levels.
         GiveSigns(s, s.Measure(1, 1));
         CUndoTransaction direct(nullptr, nullptr, &s.doc.GetIdCounter());
         // 2/2 differs from the 3/4 running since column 0, so this column carries a real change
         // of time.
         s.Column(1)->SetTimeSignature(&direct, 2, 2);
     }},
    {"delete the column with the music",
     [](TOracleScore& s, CUndoTransaction& t) { s.Column(0)->Delete(&t); }},
    // Signs.
    {"clef inserted and changed",
     [](TOracleScore& s, CUndoTransaction& t) {
         // The kind change acts on a clef that exists only since this same step, so redo must
         // bring the clef back before changing it.
         CClefChunk* clef =
             CClefChunk::InsertClef(&t, s.Measure(1, 1), 16000, static_cast<uint32_t>(t.NextObjectId()));
         ASSERT_NE(clef, nullptr);
         clef->ChangeKind(&t, CClefChunk::kBass);
     }},
    {"clef deleted", [](TOracleScore& s, CUndoTransaction& t) { s.clef->Delete(&t, 0); }},
    {"key signature set further on",
     [](TOracleScore& s, CUndoTransaction& t) {
         s.Measure(1, 0)->SetKeySignature(&t, 3, CKeySignatureChunk::kFlats, false);
     }},
    {"time signature set further on",
     [](TOracleScore& s, CUndoTransaction& t) { s.Column(2)->SetTimeSignature(&t, 6, 8); }},
    {"barline kind",
     [](TOracleScore& s, CUndoTransaction& t) {
         // The argument asks for the start barline; false gives the one at the column's end, which
         // column 1 shares as its start.
         s.Column(0)->GetBarline(false)->SetParams(&t, CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
     }},
    // Pasting signs.
    {"clef pasted",
     [](TOracleScore& s, CUndoTransaction& t) { s.clef->PasteCopy(s.Measure(2, 1), &t, nullptr, 0, 8000); }},
    {"key signature pasted",
     [](TOracleScore& s, CUndoTransaction& t) { s.key->PasteCopy(s.Measure(2, 1), &t, nullptr); }},
    {"time signature pasted",
     [](TOracleScore& s, CUndoTransaction& t) { s.time->PasteCopy(s.Column(1), &t, nullptr); }},
    // Rests, chords and heads.
    {"rest inserted",
     [](TOracleScore& s, CUndoTransaction& t) { CRestChunk::InsertInVoice(&t, s.event, 2, 3); }},
    {"rest copied into another voice",
     [](TOracleScore& s, CUndoTransaction& t) { s.rest->CopyToVoice(s.event, 3, &t, nullptr, 0); }},
    {"rest moved and dotted",
     [](TOracleScore& s, CUndoTransaction& t) {
         s.rest->SetBasePitchUndoable(&t, 7);
         s.rest->SetDotsUndoable(&t, 1, false);
     }},
    {"chord of two heads inserted",
     [](TOracleScore& s, CUndoTransaction& t) {
         // Voice 2 is still free in the common event, as voice 0 holds the chord and voice 1 the
         // rest. The stem comes first because the heads are inserted on it.
         auto* chord = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, s.event, 2, 5));
         ASSERT_NE(chord, nullptr);
         CNoteChunk::InsertOnStem(&t, chord, 0x88002);
         CNoteChunk::InsertOnStem(&t, chord, 0x88004);
     }},
    {"note inserted on a chord",
     [](TOracleScore& s, CUndoTransaction& t) { CNoteChunk::InsertOnStem(&t, s.stem, 0x88004); }},
    {"note deleted",
     [](TOracleScore& s, CUndoTransaction& t) {
         // A second head goes in first, so deleting the original leaves a chord of one head,
         // 0x88004, and the case stays apart from deleting a whole chord.
         CNoteChunk::InsertOnStem(&t, s.stem, 0x88004);
         s.head->Delete(&t, 0);
     }},
    {"head accidental and velocity",
     [](TOracleScore& s, CUndoTransaction& t) {
         s.head->SetAccidentalUndoable(&t, CNoteChunk::kSharp);
         s.head->SetVelocityUndoable(&t, 90);
     }},
    {"stem length and marks",
     [](TOracleScore& s, CUndoTransaction& t) {
         s.stem->SetHeight(&t, -2048);
         s.stem->SetMarkUndoable(&t, CArticulationSet::kMarkAccent, true);
     }},
    {"chord deleted", [](TOracleScore& s, CUndoTransaction& t) { s.stem->Delete(&t, 0); }},
};

TEST(UndoOracle, EveryAtomFamilyUndoesAndRedoesToTheSameRecords) {
    for (const TUndoCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new document for each row: history, ids and pointers from one edit cannot reach the
        // next.
        TOracleScore score;
        if (c.prepare) c.prepare(score);
        // Capturing by reference is sound because the oracle calls the lambda before it returns. A
        // fatal assertion inside the oracle leaves only that call, so the remaining rows still
        // run.
        qvtest::ExpectUndoRestores(score.doc, *score.part, [&](CUndoTransaction& t) { c.edit(score, t); });
    }
}

TEST(UndoOracle, SeesAChangeTheUndoDoesNotRestore) {
    // A change made beside the transaction is not undone: the oracle must notice it.
    TOracleScore score;
    const qvtest::TRecordBytes before = qvtest::PartRecords(*score.part);
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    // The recorded half of the step, which gives Undo below something to take back.
    score.Measure(1, 0)->ChangeParam(&t, CMeasure::kParamLeftPadding, 999);
    // SetParam takes no transaction, so column parameter 2 stays at 77 after Undo.
    score.Column(1)->SetParam(2, 77);
    t.Commit();
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    // The measure's padding is back but the 77 remains, so the comparison must fail; a pass here
    // would mean the records overlook column parameters.
    EXPECT_FALSE(qvtest::SameRecords(qvtest::PartRecords(*score.part), before));
}

}  // namespace
