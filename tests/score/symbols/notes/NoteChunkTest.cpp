#include <gtest/gtest.h>

#include <memory>

#include "edit/UndoTransaction.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/containers/HitArea.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

struct TKeyCase {
    const char* name;
    int32_t pitch;
    uint8_t accidental;
    int32_t key;
};

class NoteKey : public ::testing::TestWithParam<TKeyCase> {};

// Without a clef of its own a head reads the treble clef: the bottom line is E4.
TEST_P(NoteKey, UnderTheTrebleClef) {
    const TKeyCase& c = GetParam();
    CStemChunk stem(1, 4);
    CNoteChunk* head = stem.NewNote(2);
    head->SetPitch(c.pitch, true);
    head->SetAccidental(c.accidental);
    EXPECT_EQ(head->GetMidiKey(false), c.key);
}

INSTANTIATE_TEST_SUITE_P(Pitches, NoteKey,
                         ::testing::Values(TKeyCase{"BottomLine", 0x88000, 0, 64},
                                           TKeyCase{"MiddleC", 0x87FFE, 0, 60},
                                           TKeyCase{"Sharp", 0x88001, 128, 66},
                                           TKeyCase{"DoubleFlat", 0x88003, 48, 67},
                                           TKeyCase{"Natural", 0x88003, 8, 69},
                                           TKeyCase{"ParenthesisedSharpSoundsAsNone", 0x88001, 132, 65},
                                           TKeyCase{"StaffBelowKeepsItsLine", 0x18002, 192, 69},
                                           TKeyCase{"FarBelowTheClef", 0x80000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoteChunk, AccidentalTables) {
    EXPECT_EQ(CNoteChunk::AccidentalExtents(52).width, 8);
    EXPECT_EQ(CNoteChunk::AccidentalExtents(32).above, 4);
    EXPECT_EQ(CNoteChunk::AccidentalExtents(32).below, 2);
    EXPECT_EQ(CNoteChunk::AccidentalExtents(196).width, 6);
    EXPECT_EQ(CNoteChunk::AccidentalExtents(7).width, 0);
    EXPECT_EQ(CNoteChunk::AccidentalTool(132), 16416);
    EXPECT_EQ(CNoteChunk::AccidentalTool(48), 16419);
    EXPECT_EQ(CNoteChunk::AccidentalTool(0), 0);
    EXPECT_TRUE(CNoteChunk::IsValidAccidental(196));
    EXPECT_FALSE(CNoteChunk::IsValidAccidental(4));
    EXPECT_FALSE(CNoteChunk::IsValidAccidental(64));
    using Lines = std::array<int32_t, 7>;
    EXPECT_EQ(CNoteChunk::GetKeySignatureLines(1, false), (Lines{8, 5, 9, 6, 3, 7, 4}));
    EXPECT_EQ(CNoteChunk::GetKeySignatureLines(9, true), (Lines{2, 5, 1, 4, 0, 3, -1}));
    EXPECT_EQ(CNoteChunk::GetKeySignatureLines(5, true), (Lines{5, 8, 4, 7, 3, 6, 2}));
    EXPECT_EQ(CNoteChunk::GetKeySignatureLines(11, false), Lines{});
}

TEST(NoteChunk, ParametersChangeTheChord) {
    CStemChunk stem(1, 4);
    CNoteChunk* low = stem.NewNote(2);
    CNoteChunk* high = stem.NewNote(3);
    low->SetParam(CNoteChunk::kParamPitch, 0x88002);
    high->SetParam(CNoteChunk::kParamPitchFollowTies, 0x88003);
    EXPECT_EQ(stem.GetLastNote(), high);
    EXPECT_EQ(high->GetSide(), CNoteChunk::kRightOfStem);
    // Moving the low head above the high one re-sorts and re-arranges the chord.
    low->SetParam(CNoteChunk::kParamPitch, 0x88004);
    EXPECT_EQ(stem.GetLastNote(), low);
    EXPECT_EQ(high->GetSide(), CNoteChunk::kLeftOfStem);
    EXPECT_EQ(low->GetSide(), CNoteChunk::kRightOfStem);
    EXPECT_EQ(high->GetHeadColumn(), 0);
    EXPECT_EQ(low->GetHeadColumn(), 4);

    low->SetParam(CNoteChunk::kParamAccidental, 32);
    low->SetParam(CNoteChunk::kParamVelocity, 100);
    low->SetParam(CNoteChunk::kParamHeadKind, 3);
    EXPECT_EQ(low->GetParam(CNoteChunk::kParamAccidental), 32);
    EXPECT_EQ(low->GetParam(CNoteChunk::kParamVelocity), 100);
    EXPECT_EQ(low->GetCheckedHeadTool(), 16571);
    EXPECT_EQ(low->GetParam(9), 0);
    EXPECT_EQ(low->GetCheckedToolForArea(HitArea::kAccidental), 16418);
}

// A head keeps its velocity, MIDI key, head kind, accidental column and side in a byte or less: a
// value outside its range is brought in where it enters, never cut to its low bits (300 would
// become 44, kind 130 would become 2).
TEST(NoteChunk, EveryEntryBringsSmallValuesIntoTheirRanges) {
    struct TCase {
        int32_t value, velocity, headKind, accidentalColumn;
    };
    const TCase cases[] = {{0, 0, 0, 0},         {5, 5, 5, 5},          {6, 6, 0, 6},
                           {255, 255, 0, 127},   {300, 255, 0, 127},    {-1, 0, 0, -1},
                           {-200, 0, 0, -128},   {0x10003, 255, 0, 127}, {130, 130, 0, 127}};
    for (const TCase& c : cases) {
        CStemChunk stem(1, 4);
        CNoteChunk* head = stem.NewNote(2);
        head->SetParam(CNoteChunk::kParamVelocity, c.value);
        head->SetParam(CNoteChunk::kParamHeadKind, c.value);
        head->SetAccidentalColumn(c.value);
        EXPECT_EQ(head->GetParam(CNoteChunk::kParamVelocity), c.velocity) << c.value;
        EXPECT_EQ(head->GetHeadKind(), c.headKind) << c.value;
        EXPECT_EQ(head->GetCheckedHeadTool(), CNoteChunk::kToolFirstHead + c.headKind) << c.value;
        EXPECT_EQ(head->GetAccidentalColumn(), c.accidentalColumn) << c.value;
        head->SetStoredVelocity(c.value);
        EXPECT_EQ(head->GetStoredVelocity(), c.velocity) << c.value;

        CTabulatureNoteChunk fret(3);
        fret.SetParam(CTabulatureNoteChunk::kParamVelocity, c.value);
        EXPECT_EQ(fret.GetStoredVelocity(), c.velocity) << c.value;
    }

    // The side is one of two; the head kind beside it stays.
    CStemChunk stem(1, 4);
    CNoteChunk* head = stem.NewNote(2);
    head->SetParam(CNoteChunk::kParamHeadKind, 5);
    for (const uint8_t side : {uint8_t(CNoteChunk::kRightOfStem), uint8_t(CNoteChunk::kLeftOfStem), uint8_t(3)}) {
        head->SetSide(side);
        EXPECT_EQ(head->GetSide(), side == CNoteChunk::kRightOfStem ? CNoteChunk::kRightOfStem : CNoteChunk::kLeftOfStem);
        EXPECT_EQ(head->GetHeadKind(), 5);
    }
}

TEST(NoteChunk, HeadFollowsItsStem) {
    CStemChunk stem(1, 4);
    CNoteChunk* head = stem.NewNote(2);
    EXPECT_EQ(head->GetVoice(), -1);
    EXPECT_FALSE(head->IsHidden());
    stem.SetHiddenFlag(true);
    EXPECT_TRUE(head->IsHidden());
    stem.SetMarked();
    EXPECT_TRUE(head->IsMarked());
    stem.SetPreselected();
    EXPECT_TRUE(head->IsPreselected());
    EXPECT_FALSE(head->IsInSelection());
}

TEST(NoteChunk, AHeadMovesOnlyOntoAnotherStem) {
    CStemChunk first(1, 4), second(2, 4);
    CNoteChunk* head = first.NewNote(3);
    EXPECT_FALSE(head->MoveToStem(&first));
    // Given no stem, the head stays in its chord rather than being left without an owner.
    EXPECT_FALSE(head->MoveToStem(nullptr));
    EXPECT_EQ(head->GetStemChunk(), &first);
    EXPECT_EQ(first.GetNoteCount(), 1);
    EXPECT_TRUE(head->MoveToStem(&second));
    EXPECT_EQ(first.GetNoteCount(), 0);
    EXPECT_EQ(second.FindNoteById(3), head);
}

TEST(NoteChunk, BeamGraceAndDotToolsAreTheStems) {
    CStemChunk stem(1, 5, 2);
    CNoteChunk* head = stem.NewNote(2);
    CBeamChunkData beam(3);
    CStemChunk next(4, 5);
    stem.SetBeam(&beam);
    next.SetBeam(&beam);
    EXPECT_EQ(head->GetCheckedDotTool(), 16433);
    EXPECT_EQ(head->GetCheckedBeamTool(), 16410);
    EXPECT_EQ(head->GetCheckedGraceTool(), 0);
    stem.SetDots(1);
    EXPECT_EQ(head->GetCheckedDotTool(), 16432);

    CNoteChunk loose(5);
    EXPECT_EQ(loose.GetCheckedBeamTool(), 0);
    EXPECT_EQ(loose.GetCheckedDotTool(), 0);
}

TEST(NoteChunk, DeletingThroughTheAccidentalAreaKeepsTheHead) {
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    CStemChunk stem(1, 4);
    CNoteChunk* head = CNoteChunk::InsertOnStem(&direct, &stem, 0x88002);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetPitch(), 0x88002);
    head->SetAccidentalUndoable(&direct, 128);
    EXPECT_EQ(head->GetAccidental(), 128);
    EXPECT_TRUE(head->Delete(&direct, HitArea::kAccidental));
    EXPECT_EQ(stem.GetNoteCount(), 1);
    EXPECT_EQ(head->GetAccidental(), 0);
}

// A head freed outside an edit (its staff going) leaves the tie and the glissando that named it, and
// the heads at their other ends keep them.
TEST(NoteChunk, AFreedHeadLeavesItsTieAndGlissando) {
    qvtest::TSpannerScore s;
    CNoteChunk* first = s.Note(0, 1, 0);
    CNoteChunk* middle = s.Note(1, 0, 0);
    CTieChunkData* tie = first->TieTo(&s.direct, middle, false, 1);
    ASSERT_NE(tie, nullptr);
    CGlissChunkData* gliss = middle->AddGlissando(&s.direct);
    ASSERT_NE(gliss, nullptr);
    CNoteChunk* last = gliss->GetEndNote();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(middle->GetPrevTiedNote(), first);
    EXPECT_EQ(middle->GetSpannerLink(CNoteChunk::kTieIn), tie);
    EXPECT_EQ(middle->GetSpannerLink(CNoteChunk::kGlissandoOut), gliss);
    EXPECT_EQ(middle->GetSpannerLink(CNoteChunk::kTieOut), nullptr);
    EXPECT_EQ(first->GetSpannerLink(CNoteChunk::kGlissandoIn), nullptr);

    middle->RemoveFromStem().reset();
    EXPECT_EQ(tie->GetEndNote(), nullptr);
    EXPECT_EQ(tie->GetStartNote(), first);
    EXPECT_EQ(first->GetTie(1), tie);
    EXPECT_EQ(first->GetNextTiedNote(), nullptr);
    EXPECT_EQ(gliss->GetStartNote(), nullptr);
    EXPECT_EQ(last->GetGlissando(true), gliss);
}

// No source rectangle reads as the empty one (page -1); one that was set reads back until it is
// set to the empty one again.
TEST(NoteChunk, SourceRectangleReadsBackAsSet) {
    CNoteChunk head(1);
    EXPECT_EQ(head.GetSourceRect(), TMeasureExtraRecord{});
    EXPECT_FALSE(head.GetSourceRect().HasArea());
    const TMeasureExtraRecord found{10, 30, 20, 40, 1};
    head.SetSourceRect(found);
    EXPECT_EQ(head.GetSourceRect(), found);
    // Marked empty, the rectangle itself stays, as the file keeps it.
    TMeasureExtraRecord emptied = found;
    emptied.Init();
    head.SetSourceRect(emptied);
    EXPECT_EQ(head.GetSourceRect(), emptied);
    head.SetSourceRect(TMeasureExtraRecord{});
    EXPECT_EQ(head.GetSourceRect(), TMeasureExtraRecord{});
}

}  // namespace

namespace {

// A head in a measure reads the clef in force there, on its own staff or on the staff it names.
TEST(NoteChunk, KeysFollowTheClefOfTheMeasure) {
    qvtest::TColumnScore score(2, 1);
    CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
    direct.Begin(44000);
    score.Measure(0, 0)->ChangeStartClefKind(&direct, 2);
    score.Measure(0, 1)->ChangeStartClefKind(&direct, 4);
    auto event = std::make_unique<CVerticalEventChunk>(score.doc.GetIdCounter().Next());
    CVerticalEventChunk* column = event.get();
    ASSERT_TRUE(score.Measure(0, 0)->AdoptChunk(std::move(event)));

    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, column, 0, 4));
    ASSERT_NE(stem, nullptr);
    CNoteChunk* bass = CNoteChunk::InsertOnStem(&direct, stem, 0x88008);  // A3 on the bass top line
    CNoteChunk* alto = CNoteChunk::InsertOnStem(&direct, stem, 0x18004);  // C4 on the alto middle line
    EXPECT_EQ(bass->GetMidiKey(false), 57);
    EXPECT_EQ(alto->GetMidiKey(false), 60);
    stem->RefreshDiatonicSteps(0x80000);
    EXPECT_EQ(bass->GetDiatonicStep(), 33);
    EXPECT_EQ(alto->GetDiatonicStep(), 35);  // C4, from the alto clef through the visitor below
    direct.Commit();
}

// A copied head keeps its staff selector where the target measure has that staff; a head of the
// staff below or above copied into a part of one staff goes on the target's own staff, on its line.
TEST(NoteChunk, ACopiedHeadOfAStaffTheTargetLacksGoesOnItsOwnStaff) {
    qvtest::TColumnScore source(3, 1);
    qvtest::TColumnScore one(1, 1);
    qvtest::TColumnScore three(3, 1);
    CUndoTransaction from(&source.doc, nullptr, &source.doc.GetIdCounter());
    CUndoTransaction toOne(&one.doc, nullptr, &one.doc.GetIdCounter());
    CUndoTransaction toThree(&three.doc, nullptr, &three.doc.GetIdCounter());
    const auto stemIn = [](CUndoTransaction& t, CMeasure* measure) {
        CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, measure, 0x1000);
        return static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 4));
    };
    from.Begin(1);
    // The middle staff's stem, so that both neighbours exist where the heads are made.
    CStemChunk* stem = stemIn(from, source.Measure(0, 1));
    ASSERT_NE(stem, nullptr);
    from.Commit();
    const struct {
        int32_t pitch;
        int32_t intoOne;    // the copy's word in a part of one staff
        int32_t intoThree;  // in the middle staff of a part of three
    } cases[] = {
        {0x80000 | 0x8004, 0x80000 | 0x8004, 0x80000 | 0x8004},
        {0x10000 | 0x8002, 0x80000 | 0x8002, 0x10000 | 0x8002},
        {0x200000 | 0x8006, 0x80000 | 0x8006, 0x200000 | 0x8006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        from.Begin(1);
        CNoteChunk* head = CNoteChunk::InsertOnStem(&from, stem, c.pitch);
        from.Commit();
        ASSERT_NE(head, nullptr);
        toOne.Begin(1);
        toThree.Begin(1);
        CNoteChunk* a = head->CopyToStem(stemIn(toOne, one.Measure(0, 0)), &toOne, nullptr, 0);
        CNoteChunk* b = head->CopyToStem(stemIn(toThree, three.Measure(0, 1)), &toThree, nullptr, 0);
        toOne.Commit();
        toThree.Commit();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetPitch(), c.intoOne);
        EXPECT_EQ(b->GetPitch(), c.intoThree);
    }
}

}  // namespace
