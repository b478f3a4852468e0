/*
 * Checks the copying of music from one score into another at three levels: a range of columns, a
 * single column and a single staff. It also covers restoring a column's width and keeping a
 * staff's track name event in step with its name. A copy test builds the target first, then a
 * clipboard on the target's document, plants telling values on both sides, copies, and reads the
 * target back. Both scores draw their ids from one counter, and edits that need an undo step go
 * through the target's transaction, so Undo, Redo and Rollback can be checked on the same objects.
 * The associations map is filled by the copy and leads from a source id to the object that stands
 * for it in the target.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

constexpr int32_t kPasteViolin = 40;
constexpr uint32_t kPasteQuarter = 1u << 7;
// Some tests add the staff or column index to this pitch, so the notes they plant differ: staff 1
// gets 0x88001.
constexpr int32_t kPastePitch = 0x88000;

// The part a copy comes from, in a score of its own on the document's id counter.
struct TClipboard {
    CScore score;
    // Borrowed: the score owns the part once AppendPart has taken it, so this pointer and manager
    // live as long as score does.
    CPart* part = nullptr;
    CSystemManager* manager = nullptr;

    TClipboard(qvtest::CTestDocument& doc, int staves, int columns) {
        // The counter is the target document's own. Source objects and target objects therefore
        // get different ids, which the map needs because it is looked up by source id.
        score.AttachDocument(&doc, &doc.GetIdCounter());
        auto owned = std::make_unique<CPart>(static_cast<uint32_t>(doc.GetIdCounter().Next()));
        owned->InitEmpty(&score);
        // Taken before the move below, after which owned is null.
        part = owned.get();
        score.AppendPart(std::move(owned));
        manager = part->GetSystemManager();
        for (int s = 0; s < staves; ++s) manager->InsertStaffAt(0, 0, s);
        // Widths grow with the column so that a copied width tells its origin: column 0 has the
        // default width, column 1 the default plus 100. Tests that expect the plain default width
        // after a paste rely on column 0 being unwidened.
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, CSystem::kDefaultWidth + 100 * c, 1);
    }
    CStaff* Staff(int s) const { return manager->GetStaff(s); }
    // The column must exist, since the result of GetSystem is dereferenced at once.
    CMeasure* Measure(int c, int s) const { return manager->GetSystem(c)->GetMeasure(s); }
    // Pastes the clipboard's columns at the target's column in one undo step.
    void PasteInto(qvtest::TColumnScore& target, int column, TCopyOptions options, CPasteAssociationsMap& map) {
        // The step belongs to the target's transaction although the call is made on the
        // clipboard's part, so an Undo on the target's document takes the paste back. The options
        // come in by value, so changes made to them during the paste end here, while the map is
        // the caller's and can be examined afterwards.
        CUndoTransaction& t = target.Transaction();
        t.Begin(44000);
        part->PasteColumns(target.manager, column, &t, &map, options);
        t.Commit();
    }
};

// Puts one note at the start of the measure in an undo step of its own. One note counts as one
// vertical event, which is what the tests later look for with Events.
void AddNote(CUndoTransaction& t, CMeasure* measure, int32_t pitch) {
    t.Begin(44000);
    EXPECT_NE(measure->CreateStemAt(&t, pitch, 0.0, kPasteQuarter, 0), nullptr);
    t.Commit();
}

// A missing measure gives -1, which no test expects, so it shows up as a failed comparison and is
// told apart from an empty measure, which gives 0.
int32_t Events(const CMeasure* measure) { return measure != nullptr ? measure->CountVerticalEvents() : -1; }

// The target has one violin staff and the clipboard two. The first source violin therefore takes
// the existing staff, and the second finds none left and gets a new one.
TEST(PasteColumns, StavesOfATemplateLandOnTheTargetsStavesOfThatTemplateInOrder) {
    qvtest::TColumnScore target(1, 3);
    target.Staff(0)->SetInstrumentIndex(kPasteViolin);
    TClipboard clip(target.doc, 2, 2);
    for (int s = 0; s < 2; ++s) clip.Staff(s)->SetInstrumentIndex(kPasteViolin);
    clip.Staff(1)->SetName("Violin II");
    clip.Staff(1)->SetAbbreviation("Vl. II");
    // Reads back as 0x707 on the new staff: the paste adds 0x200 and 0x400 to the value set here.
    clip.Staff(1)->SetBracketing(0x107);
    CUndoTransaction& t = target.Transaction();
    for (int c = 0; c < 2; ++c) {
        // One note in each source measure, so that after the paste a count of 1 marks a measure
        // that received a copy.
        for (int s = 0; s < 2; ++s) AddNote(t, clip.Measure(c, s), kPastePitch + s);
    }

    CPasteAssociationsMap map;
    TCopyOptions options;
    // With default options the columns are written over existing ones: two source columns at
    // position 1 fill target columns 1 and 2, and the column count stays 3.
    clip.PasteInto(target, 1, options, map);

    // Column 1 and 2 of the target received the two clipboard columns; the second violin staff is
    // new, with the template, name, abbreviation and bracketing of its source.
    ASSERT_EQ(target.manager->GetStaffCount(), 2);
    ASSERT_EQ(target.manager->GetSystemCount(), 3);
    CStaff* made = target.Staff(1);
    EXPECT_EQ(made->GetInstrumentIndex(), kPasteViolin);
    EXPECT_EQ(made->GetName(), "Violin II");
    EXPECT_EQ(made->GetAbbreviation(), "Vl. II");
    // The source's bracketing, with the begin and end marks of its kind-3 group completed.
    EXPECT_EQ(made->GetBracketing(), 0x707u);
    // Column 0 lies before the paste position. It must stay empty on both staves, yet the new
    // staff must have a measure there too, since a missing one would give -1 instead of 0.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Events(target.Measure(c, 0)), c == 0 ? 0 : 1);
        EXPECT_EQ(Events(target.Measure(c, 1)), c == 0 ? 0 : 1);
    }
    // Every source staff stands for its target staff in the map.
    EXPECT_EQ(map.Find(clip.Staff(0)->GetId()), target.Staff(0));
    EXPECT_EQ(map.Find(clip.Staff(1)->GetId()), made);

    // A single Undo has to remove both the notes and the added staff. The column count is 3 before
    // and after, because this paste created no columns.
    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_EQ(target.manager->GetStaffCount(), 1);
    EXPECT_EQ(target.manager->GetSystemCount(), 3);
    // Staff 0 is the one left to look at, as staff 1 went with the undo.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Events(target.Measure(c, 0)), 0);
    ASSERT_TRUE(target.doc.GetHistory().Redo());
    EXPECT_EQ(target.manager->GetStaffCount(), 2);
    // Column 2 on staff 1 is the last place the paste wrote, on the staff it created, so a note
    // here shows that Redo brought back the staff and its contents.
    EXPECT_EQ(Events(target.Measure(2, 1)), 1);
}

// An inserted column does not bring parameters 1 and 2 from its source. It takes them from the
// column after it or, when it goes in at the end, from the column before it.
TEST(PasteColumns, InsertedColumnsTakeTheIndentsOfTheirNeighbours) {
    struct Case {
        const char* name;
        // Column index at which the copy goes in, and where it is found afterwards.
        int32_t position;
        bool withSignature;
        int32_t neighbour;  // target column whose indents the copy takes
    };
    const Case cases[] = {
        {"between two columns", 1, false, 2},
        {"between two columns, with signature", 1, true, 2},
        {"after the last column", 2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore target(1, 2);
        for (int i = 0; i < 2; ++i) {
            // The values carry the original column index: column 1 holds 101 and 201. The checks
            // below can thus tell which neighbour the copy took them from.
            target.Column(i)->SetParam(1, 100 + i);
            target.Column(i)->SetParam(2, 200 + i);
        }
        TClipboard clip(target.doc, 1, 1);
        // Values 7 and 8 must not arrive in the target; 9, in parameter 0, must arrive only when
        // the signature comes along.
        clip.manager->GetSystem(0)->SetParam(1, 7);
        clip.manager->GetSystem(0)->SetParam(2, 8);
        clip.manager->GetSystem(0)->SetParam(0, 9);
        CPasteAssociationsMap map;
        TCopyOptions options;
        options.insertColumns = true;
        options.insertWithSignature = c.withSignature;
        clip.PasteInto(target, c.position, options, map);
        ASSERT_EQ(target.manager->GetSystemCount(), 3);
        const CSystem* copy = target.Column(c.position);
        // The neighbour is given as an index after the paste, but the planted values use the index
        // before it, and columns behind the insertion have moved up by one. Position 1 with
        // neighbour 2 gives original column 1; position 2 with neighbour 1 is not shifted and
        // gives column 1 as well. Both expect 101 and 201.
        const int32_t neighbourIndex = c.neighbour > c.position ? c.neighbour - 1 : c.neighbour;
        EXPECT_EQ(copy->GetParam(1), 100 + neighbourIndex);
        EXPECT_EQ(copy->GetParam(2), 200 + neighbourIndex);
        // The staff margin comes with the signature only.
        EXPECT_EQ(copy->GetParam(0), c.withSignature ? 9 : 0);
        // The single clipboard column is column 0, which was made with the default width.
        EXPECT_EQ(copy->GetNominalWidth(), CSystem::kDefaultWidth);
    }
}

// Inserted columns sound in the transposition of the measure before them, not in the one of the
// place they were copied from; the measures after them keep theirs.
TEST(PasteColumns, InsertedColumnsSoundAsTheMeasureBeforeThem) {
    struct Case {
        const char* name;
        int32_t position;
        // Index 0 is the first column once the copy is in, so the list has one value more than the
        // target had columns.
        std::vector<int32_t> shifts;  // of the target's three columns after the paste
    };
    // The target starts with shifts -3 and 4. Inserting at 1 repeats the -3 before it, and
    // inserting at 2 repeats the 4. At 0 no measure comes before, and the copy takes the -3 of the
    // measure that then follows it.
    const Case cases[] = {
        {"between two columns", 1, {-3, -3, 4}},
        {"after the last column", 2, {-3, 4, 4}},
        {"before the first column", 0, {-3, -3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore target(1, 2);
        target.Measure(0, 0)->SetTranspositionShift(-3);
        target.Measure(1, 0)->SetTranspositionShift(4);
        TClipboard clip(target.doc, 1, 1);
        // No expected list contains 9, so finding it would mean that the shift of the source had
        // been carried over.
        clip.Measure(0, 0)->SetTranspositionShift(9);
        CPasteAssociationsMap map;
        TCopyOptions options;
        options.insertColumns = true;
        clip.PasteInto(target, c.position, options, map);
        ASSERT_EQ(target.manager->GetSystemCount(), 3);
        std::vector<int32_t> shifts;
        for (int i = 0; i < 3; ++i) shifts.push_back(target.Measure(i, 0)->GetTranspositionShift());
        EXPECT_EQ(shifts, c.shifts);
    }
}

// With wholeCopy the column is written over column 0 and no column is added. Neither the clipboard
// nor the target has a time signature at that point, so the 3/8 that follows later in the target
// is brought forward.
TEST(PasteColumns, AWholeCopyTakesTheFirstFollowingSignatureWhenNoneIsInForce) {
    qvtest::TColumnScore target(1, 3);
    CUndoTransaction& t = target.Transaction();
    t.Begin(44000);
    // Set on the last column only, so that none is in force at column 0, where the paste goes.
    target.Column(2)->SetTimeSignature(&t, 3, 8);
    t.Commit();
    TClipboard clip(target.doc, 1, 1);
    // A whole copy keeps this value, unlike the insertion tested above, which takes it from a
    // neighbour.
    clip.manager->GetSystem(0)->SetParam(1, 7);
    CPasteAssociationsMap map;
    TCopyOptions options;
    options.wholeCopy = true;
    clip.PasteInto(target, 0, options, map);
    ASSERT_EQ(target.manager->GetSystemCount(), 3);
    ASSERT_TRUE(target.Column(0)->StartsTimeSignature());
    EXPECT_EQ(target.Column(0)->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(target.Column(0)->GetTimeSignature()->GetBeatValue(), 8);
    // The signature now begins at column 0, so column 2 no longer starts one. It refers to the
    // very same object as column 0, which the pointer comparison on the next line checks.
    EXPECT_FALSE(target.Column(2)->StartsTimeSignature());
    EXPECT_EQ(target.Column(2)->GetTimeSignature(), target.Column(0)->GetTimeSignature());
    EXPECT_EQ(target.Column(0)->GetParam(1), 7);
    EXPECT_EQ(target.Column(0)->GetNominalWidth(), CSystem::kDefaultWidth);

    // Undo must do two things: take the signature off column 0 and give column 2 its own start
    // back.
    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_FALSE(target.Column(0)->StartsTimeSignature());
    ASSERT_TRUE(target.Column(2)->StartsTimeSignature());
    EXPECT_EQ(target.Column(2)->GetTimeSignature()->GetNumerator(), 3);
}

// Inserting music that carries its own clef must not change how the columns behind it read, so the
// clef that was in force there has to be set again after the insertion.
TEST(PasteColumns, TheMusicAfterAnInsertedRangeKeepsItsClef) {
    // A bass-clef passage of four columns; two treble columns go in after the first.
    qvtest::TColumnScore target(1, 4);
    CUndoTransaction& t = target.Transaction();
    t.Begin(44000);
    // One clef at the start of column 0 holds for the whole passage, so columns 1 to 3 have no
    // clef of their own before the paste.
    CClefChunk* bass = CClefChunk::InsertClef(&t, target.Measure(0, 0), 0, t.NextObjectId());
    bass->ChangeKind(&t, CClefChunk::kBass);
    t.Commit();
    TClipboard clip(target.doc, 1, 2);
    t.Begin(44000);
    CClefChunk* treble = CClefChunk::InsertClef(&t, clip.Measure(0, 0), 0, t.NextObjectId());
    treble->ChangeKind(&t, CClefChunk::kTreble);
    t.Commit();
    // Confirms the setup: the second clipboard column has no clef of its own and takes over the
    // treble clef of the first.
    ASSERT_EQ(clip.Measure(1, 0)->GetStartClef()->GetKind(), CClefChunk::kTreble);

    CPasteAssociationsMap map;
    TCopyOptions options;
    options.insertColumns = true;
    clip.PasteInto(target, 1, options, map);
    ASSERT_EQ(target.manager->GetSystemCount(), 6);
    // Column 0 stays, columns 1 and 2 are the inserted ones, and columns 3 to 5 are the former
    // columns 1 to 3.
    const int32_t expected[] = {CClefChunk::kBass, CClefChunk::kTreble, CClefChunk::kTreble,
                                CClefChunk::kBass, CClefChunk::kBass, CClefChunk::kBass};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        ASSERT_NE(target.Measure(c, 0)->GetStartClef(), nullptr);
        EXPECT_EQ(target.Measure(c, 0)->GetStartClef()->GetKind(), expected[c]);
    }
    // Former column 1 now follows treble music, so it must have a real clef at its start, and a
    // visible one, where it relied on column 0 before.
    const CClefChunk* restored = target.Measure(3, 0)->FindClefAtStart();
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->IsHidden());

    ASSERT_TRUE(target.doc.GetHistory().Undo());
    ASSERT_EQ(target.manager->GetSystemCount(), 4);
    // Also proves that the clef added behind the insertion does no harm after the undo: the
    // passage reads as bass throughout again.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(target.Measure(c, 0)->GetStartClef()->GetKind(), CClefChunk::kBass);
}

// The opposite case to the test above: the pasted column brings a bass clef into a place where
// bass is already in force, so the copy of the clef is dropped.
TEST(PasteColumns, AStartClefThatRepeatsTheClefInForceGoes) {
    qvtest::TColumnScore target(1, 2);
    CUndoTransaction& t = target.Transaction();
    t.Begin(44000);
    CClefChunk::InsertClef(&t, target.Measure(0, 0), 0, t.NextObjectId())->ChangeKind(&t, CClefChunk::kBass);
    t.Commit();
    TClipboard clip(target.doc, 1, 1);
    t.Begin(44000);
    CClefChunk::InsertClef(&t, clip.Measure(0, 0), 0, t.NextObjectId())->ChangeKind(&t, CClefChunk::kBass);
    t.Commit();
    CPasteAssociationsMap map;
    TCopyOptions options;
    options.insertColumns = true;
    clip.PasteInto(target, 1, options, map);
    ASSERT_EQ(target.manager->GetSystemCount(), 3);
    EXPECT_EQ(target.Measure(1, 0)->FindClefAtStart(), nullptr);
    // Compares pointers, not kinds: the pasted column must use the clef object handed on from
    // column 0 and not an equal one of its own.
    EXPECT_EQ(target.Measure(1, 0)->GetStartClef(), target.Measure(0, 0)->GetEndClef());
}

// The paste here has to add a staff as well as columns, so that the rollback must undo both kinds
// of structural change.
TEST(PasteColumns, ARollbackUndoesTheWholePaste) {
    qvtest::TColumnScore target(1, 2);
    target.Staff(0)->SetInstrumentIndex(kPasteViolin);
    TClipboard clip(target.doc, 2, 2);
    for (int s = 0; s < 2; ++s) clip.Staff(s)->SetInstrumentIndex(kPasteViolin);
    clip.Staff(1)->SetName("Violin II");
    CUndoTransaction& t = target.Transaction();
    // Notes go on the second source staff only, the one for which the target has to create a
    // staff.
    for (int c = 0; c < 2; ++c) AddNote(t, clip.Measure(c, 1), kPastePitch);
    // Taken after the target's instrument index has been set and before the paste, so a difference
    // at the end can come only from the paste or its rollback.
    const qvtest::TRecordBytes before = qvtest::PartRecords(*target.part);

    CPasteAssociationsMap map;
    TCopyOptions options;
    options.insertColumns = true;
    // The step is opened by hand because PasteInto would commit it, and a committed step is no
    // longer there to roll back.
    t.Begin(44000);
    clip.part->PasteColumns(target.manager, 1, &t, &map, options);
    // Shows that the paste really changed the target, with one staff and two columns more;
    // otherwise the comparison after the rollback would prove nothing.
    ASSERT_EQ(target.manager->GetStaffCount(), 2);
    ASSERT_EQ(target.manager->GetSystemCount(), 4);
    t.Rollback();
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*target.part), before));
}

// Matching of staves by template must also work for index values beyond the tables: equal indexes
// are still counted, so two source staves with index 300 get two different target staves.
TEST(SystemCopy, TemplateIndexesOutsideTheTablesAreKeptAndCounted) {
    // Two source staves of a template index no table has, one violin whose map entry is outside.
    qvtest::TColumnScore target(1, 1);
    target.Staff(0)->SetInstrumentIndex(kPasteViolin);
    TClipboard clip(target.doc, 3, 1);
    clip.Staff(0)->SetInstrumentIndex(300);
    clip.Staff(1)->SetInstrumentIndex(300);
    clip.Staff(2)->SetInstrumentIndex(kPasteViolin);
    CUndoTransaction& t = target.Transaction();
    for (int s = 0; s < 3; ++s) AddNote(t, clip.Measure(0, s), kPastePitch + s);
    CPasteAssociationsMap map;
    TCopyOptions options;
    // The map sends the violin to an index outside the tables. The expected result is that the
    // entry has no effect and the violin keeps its own index.
    options.templateMap[kPasteViolin] = 5000;
    int32_t index = 0;
    t.Begin(44000);
    clip.manager->GetSystem(0)->CopyFrom(target.manager, index, &t, &map, options);
    t.Commit();
    // One existing staff plus two new ones. The violin, third in the source, lands on staff 0,
    // which already has its template, and the two staves of index 300 follow as staves 1 and 2.
    ASSERT_EQ(target.manager->GetStaffCount(), 3);
    EXPECT_EQ(target.Staff(0)->GetInstrumentIndex(), kPasteViolin);
    EXPECT_EQ(target.Staff(1)->GetInstrumentIndex(), 300);
    EXPECT_EQ(target.Staff(2)->GetInstrumentIndex(), 300);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(Events(target.Measure(0, s)), 1) << s;
}

// The counters tell how many staves of a template have been met within one column. They must start
// again at zero for the next column, or its staves would be matched too far down.
TEST(SystemCopy, TemplateCountersRestartForEveryColumn) {
    qvtest::TColumnScore target(2, 2);
    TClipboard clip(target.doc, 2, 2);
    CPasteAssociationsMap map;
    TCopyOptions options;
    // Template 0 is the one in use here, as no test line gives these staves another index.
    options.templateCounters[0] = 5;  // left over from an earlier copy
    CUndoTransaction& t = target.Transaction();
    int32_t index = 0;
    t.Begin(44000);
    for (int c = 0; c < 2; ++c) {
        // AddNote runs its own Begin and Commit while the step opened above is still open.
        AddNote(t, clip.Measure(c, 1), kPastePitch);
        // CopyFrom returns the target column it wrote to and moves index on by one, so the loop
        // passes the same variable again without changing it.
        EXPECT_EQ(clip.manager->GetSystem(c)->CopyFrom(target.manager, index, &t, &map, options), target.Column(c));
    }
    t.Commit();
    EXPECT_EQ(index, 2);
    EXPECT_EQ(target.manager->GetStaffCount(), 2);
    // The source notes are on staff 1 only. Finding them on target staff 1 in both columns shows
    // that the matching began afresh each time.
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(Events(target.Measure(c, 0)), 0);
        EXPECT_EQ(Events(target.Measure(c, 1)), 1);
    }
    // Two staves of template 0 in the last column give 2. Without any restart the counter would
    // have run to 5 + 2 + 2 = 9.
    EXPECT_EQ(options.templateCounters[0], 2);
}

// A skipped measure takes no place in the matching by template, so what follows it moves up by one
// staff.
TEST(SystemCopy, HiddenMeasuresAreSkippedUnlessAsked) {
    for (bool includeHidden : {false, true}) {
        SCOPED_TRACE(includeHidden);
        qvtest::TColumnScore target(2, 1);
        TClipboard clip(target.doc, 2, 1);
        CUndoTransaction& t = target.Transaction();
        AddNote(t, clip.Measure(0, 0), kPastePitch);
        // Only staff 0 is hidden. Both measures hold a note, so the counts below show which of
        // them arrived where.
        clip.Measure(0, 0)->SetVisible(false);
        AddNote(t, clip.Measure(0, 1), kPastePitch);
        CPasteAssociationsMap map;
        TCopyOptions options;
        options.includeHidden = includeHidden;
        int32_t index = 0;
        t.Begin(44000);
        clip.manager->GetSystem(0)->CopyFrom(target.manager, index, &t, &map, options);
        t.Commit();
        // Without the hidden measure the visible one lands on the first staff of the template.
        EXPECT_EQ(Events(target.Measure(0, 0)), 1);
        EXPECT_EQ(Events(target.Measure(0, 1)), includeHidden ? 1 : 0);
        // With includeHidden the hidden measure itself lands on staff 0 and stays hidden; without
        // it, staff 0 receives the visible one.
        EXPECT_EQ(target.Measure(0, 0)->IsVisible(), !includeHidden);
    }
}

// The source has three columns and the target one, so two columns must be created, along with the
// width, margin and time signature of their source columns.
TEST(StaffCopy, CopiesMeasuresSettingsAndMakesTheColumnsItLacks) {
    qvtest::TColumnScore target(1, 1);
    TClipboard clip(target.doc, 1, 3);
    CStaff* source = clip.Staff(0);
    source->SetInstrumentIndex(kPasteViolin);
    source->SetName("Solo");
    source->SetBracketing(0x100);
    TVoiceInstrument voice;
    voice.program = 12;
    voice.channel = 3;
    voice.transposition = -2;
    // Differs from the 0 expected in the target, so that a wrongly copied mute would be noticed.
    voice.mute = 1;
    source->SetVoiceInstrument(2, voice);
    // Planted on column 1, which the target does not have yet; the same goes for the time
    // signature set below.
    clip.manager->GetSystem(1)->SetParam(0, 55);
    CUndoTransaction& t = target.Transaction();
    for (int c = 0; c < 3; ++c) AddNote(t, clip.Measure(c, 0), kPastePitch + c);
    t.Begin(44000);
    clip.manager->GetSystem(1)->SetTimeSignature(&t, 6, 8);
    t.Commit();

    CPasteAssociationsMap map;
    t.Begin(44000);
    // The two zeros are the column shift and the position shift, and false asks for a full copy,
    // not one of spanners alone.
    source->CopyFrom(target.Staff(0), &t, &map, nullptr, nullptr, 0, 0, false);
    t.Commit();
    ASSERT_EQ(target.manager->GetSystemCount(), 3);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Events(target.Measure(c, 0)), 1);
    // Column 1 of a clipboard is 100 wider than the default, so this width can only come from the
    // source column.
    EXPECT_EQ(target.Column(1)->GetNominalWidth(), CSystem::kDefaultWidth + 100);
    EXPECT_EQ(target.Column(1)->GetParam(0), 55);
    ASSERT_TRUE(target.Column(1)->StartsTimeSignature());
    EXPECT_EQ(target.Column(1)->GetTimeSignature()->GetNumerator(), 6);
    CStaff* copy = target.Staff(0);
    EXPECT_EQ(copy->GetInstrumentIndex(), kPasteViolin);
    EXPECT_EQ(copy->GetName(), "Solo");
    EXPECT_EQ(copy->GetBracketing(), 0x100u);
    const TVoiceInstrument& copied = copy->GetVoiceInstrument(2);
    EXPECT_EQ(copied.program, 12);
    EXPECT_EQ(copied.channel, 3);
    EXPECT_EQ(copied.transposition, -2);
    EXPECT_EQ(copied.mute, 0);  // the mixer settings stay the target's
    EXPECT_EQ(map.Find(source->GetId()), copy);

    // One Undo removes the two created columns and puts the settings back.
    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_EQ(target.manager->GetSystemCount(), 1);
    EXPECT_EQ(Events(target.Measure(0, 0)), 0);
    // The pointer is still good after the undo, because staff 0 existed before the copy and was
    // changed, not created, by it.
    EXPECT_EQ(copy->GetRawName(), "");
    EXPECT_EQ(copy->GetInstrumentIndex(), 0);
    // The bracketing the target staff had before the copy replaced it with 0x100.
    EXPECT_EQ(copy->GetBracketing(), 7u);
}

// With the last argument true, neither columns, notes nor settings may arrive, but the staff must
// still be entered in the map.
TEST(StaffCopy, SpannersOnlyLeavesMeasuresAndSettings) {
    qvtest::TColumnScore target(1, 1);
    TClipboard clip(target.doc, 1, 2);
    clip.Staff(0)->SetName("Solo");
    // Gives a measure copy something to show; the second clipboard column does the same for a
    // column that would be created by mistake.
    AddNote(target.Transaction(), clip.Measure(0, 0), kPastePitch);
    CPasteAssociationsMap map;
    clip.Staff(0)->CopyFrom(target.Staff(0), &target.Transaction(), &map, nullptr, nullptr, 0, 0, true);
    EXPECT_EQ(target.manager->GetSystemCount(), 1);
    EXPECT_EQ(Events(target.Measure(0, 0)), 0);
    EXPECT_EQ(target.Staff(0)->GetRawName(), "");
    EXPECT_EQ(map.Find(clip.Staff(0)->GetId()), target.Staff(0));
}

// The staff's spanners are copied once, after its measures, shifted by the paste position.
TEST(StaffCopy, ASpannerOverTwoColumnsIsCopiedOnceWithTheShift) {
    // Three columns leave room for the two source columns shifted by one, so they land on columns
    // 1 and 2.
    qvtest::TColumnScore target(1, 3);
    TClipboard clip(target.doc, 1, 2);
    CUndoTransaction& t = target.Transaction();
    for (int c = 0; c < 2; ++c) AddNote(t, clip.Measure(c, 0), kPastePitch);
    t.Begin(44000);
    // Begins in one column and ends in the next, so both copied measures have a part in it and a
    // copy made per measure would produce it twice.
    CHairpinChunkData::CreateHairpin(&t, clip.Measure(0, 0), 0x1000, clip.Measure(1, 0), 0x6000,
                                     CDynamicsChunkData::kCrescendo);
    t.Commit();

    CPasteAssociationsMap map;
    t.Begin(44000);
    // Column shift 1 and position shift 0x800 apply to both ends: the start goes from column 0,
    // 0x1000 to column 1, 0x1800, and the end from column 1, 0x6000 to column 2, 0x6800.
    clip.Staff(0)->CopyFrom(target.Staff(0), &t, &map, nullptr, nullptr, 1, 0x800, false);
    t.Commit();
    ASSERT_EQ(target.Staff(0)->GetLongChunks().size(), 1u);
    const CLongChunkData* hairpin = target.Staff(0)->GetLongChunks().front().get();
    // Both anchors must exist before the checks below reach through them.
    ASSERT_NE(hairpin->GetStartAnchor(), nullptr);
    ASSERT_NE(hairpin->GetEndAnchor(), nullptr);
    EXPECT_EQ(hairpin->GetStartAnchor()->GetMeasure(), target.Measure(1, 0));
    EXPECT_EQ(hairpin->GetStartAnchor()->GetPosition(), 0x1800);
    EXPECT_EQ(hairpin->GetEndAnchor()->GetMeasure(), target.Measure(2, 0));
    EXPECT_EQ(hairpin->GetEndAnchor()->GetPosition(), 0x6800);
    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_TRUE(target.Staff(0)->GetLongChunks().empty());
}

// The same hairpin taken through a paste of columns. The paste position moves its ends to other
// columns, while their positions inside the measure stay as they were.
TEST(PasteColumns, ASpannerOfTheCopiedColumnsLandsOnTheirTargets) {
    qvtest::TColumnScore target(1, 3);
    TClipboard clip(target.doc, 1, 2);
    CUndoTransaction& t = target.Transaction();
    for (int c = 0; c < 2; ++c) AddNote(t, clip.Measure(c, 0), kPastePitch);
    t.Begin(44000);
    CHairpinChunkData::CreateHairpin(&t, clip.Measure(0, 0), 0x1000, clip.Measure(1, 0), 0x6000,
                                     CDynamicsChunkData::kDecrescendo);
    t.Commit();

    CPasteAssociationsMap map;
    TCopyOptions options;
    clip.PasteInto(target, 1, options, map);

    ASSERT_EQ(target.Staff(0)->GetLongChunks().size(), 1u);
    const CLongChunkData* hairpin = target.Staff(0)->GetLongChunks().front().get();
    EXPECT_EQ(hairpin->GetKind(), CDynamicsChunkData::kDecrescendo);
    ASSERT_NE(hairpin->GetStartAnchor(), nullptr);
    ASSERT_NE(hairpin->GetEndAnchor(), nullptr);
    EXPECT_EQ(hairpin->GetStartAnchor()->GetMeasure(), target.Measure(1, 0));
    EXPECT_EQ(hairpin->GetStartAnchor()->GetPosition(), 0x1000);
    EXPECT_EQ(hairpin->GetEndAnchor()->GetMeasure(), target.Measure(2, 0));
    EXPECT_EQ(hairpin->GetEndAnchor()->GetPosition(), 0x6000);
    // The source keeps its hairpin: the spanner is copied and not moved.
    EXPECT_EQ(clip.Staff(0)->GetLongChunks().size(), 1u);

    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_TRUE(target.Staff(0)->GetLongChunks().empty());
    EXPECT_EQ(Events(target.Measure(1, 0)), 0);
}

// Scaling changes the laid-out width and leaves the nominal one alone, which is what makes it
// possible to restore the first from the second.
TEST(SystemWidth, RestoreWidthGivesTheLaidOutWidthTheNominalOne) {
    qvtest::TColumnScore model(1, 1);
    CSystem* column = model.Column(0);
    column->ScaleWidth(1.5);
    // Without this difference RestoreWidth would have nothing to change, and the checks below
    // would pass anyway.
    ASSERT_NE(column->GetLaidOutWidth(), column->GetNominalWidth());
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    EXPECT_TRUE(column->RestoreWidth(&t));
    t.Commit();
    EXPECT_EQ(column->GetLaidOutWidth(), CSystem::kDefaultWidth);
    EXPECT_EQ(column->GetNominalWidth(), CSystem::kDefaultWidth);
}

// The MIDI track a staff names: only the link matters here.
class CTrackStandIn : public CMidiSyncObject {};

// The placeholder text keeps a staff without an event apart from one whose event has an empty
// text.
std::string TrackName(const CStaff* staff) {
    const CMetaEvChunk* event = staff->FindTrackNameEvent();
    return event != nullptr ? event->GetText() : "<none>";
}

// Goes through the life of the event in one sequence: no track, a linked track, a change of name,
// a lost event, and an ossia staff. Each stage builds on the name and the undo history left by the
// one before.
TEST(StaffTrackName, FollowsTheDisplayedNameOfAStaffWithAMidiTrack) {
    qvtest::TColumnScore model(2, 2);
    CStaff* staff = model.Staff(1);
    CUndoTransaction& t = model.Transaction();
    // Without a MIDI track there is nothing to name.
    t.Begin(44000);
    staff->ChangeNameAndAbbreviation(&t, "Cello", "Vc.");
    t.Commit();
    EXPECT_EQ(TrackName(staff), "<none>");

    CTrackStandIn track;
    staff->Link(&track);
    // With nullptr the event is made outside any transaction. It therefore adds no step to the
    // history, and the Undo further down reaches the change of name.
    staff->SyncTrackNameEvent(nullptr);
    EXPECT_EQ(TrackName(staff), "Cello");
    // The event sits in the staff's measure of the first column.
    EXPECT_EQ(staff->FindTrackNameEvent()->GetMeasure(), model.Measure(0, 1));
    t.Begin(44000);
    // No explicit sync follows: changing the name updates the event by itself, in the same step,
    // so the Undo below brings back "Cello" in both.
    staff->ChangeNameAndAbbreviation(&t, "Bass", "Cb.");
    t.Commit();
    EXPECT_EQ(TrackName(staff), "Bass");
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(TrackName(staff), "Cello");

    // A new event through the transaction goes with the undo of its step.
    model.Measure(0, 1)->TakeChunk(staff->FindTrackNameEvent(), nullptr).reset();
    ASSERT_EQ(TrackName(staff), "<none>");
    t.Begin(44000);
    // Applying a template also syncs the event. As the event was just taken out, a new one is made
    // within this step, and the Undo below removes it again.
    staff->ApplyTemplate(&t, 3);
    t.Commit();
    EXPECT_EQ(TrackName(staff), "Cello");
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(TrackName(staff), "<none>");

    // An ossia staff names no track.
    CTrackStandIn ossiaTrack;
    t.Begin(44000);
    CStaff* ossia = staff->GetOrCreateOssiaBelow(&t, 0, staff);
    t.Commit();
    ASSERT_NE(ossia, nullptr);
    ossia->Link(&ossiaTrack);
    CMetaEvChunk::InsertTextInMeasure(nullptr, ossia->GetMeasure(1), 900, CMetaEvChunk::kTrackName, 0, "x");
    ASSERT_EQ(TrackName(ossia), "x");
    ossia->SyncTrackNameEvent(nullptr);
    EXPECT_EQ(TrackName(ossia), "<none>");
    // The model was declared before the two tracks and so outlives them. The links are cut here,
    // while both ends still exist.
    staff->Unlink();
    ossia->Unlink();
}

}  // namespace
