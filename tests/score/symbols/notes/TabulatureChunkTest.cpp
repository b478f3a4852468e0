/*
 * Tests tablature stems and their fret notes, from the byte stream to editing with undo. The
 * record tests load hand-built bytes, look at the linked objects, and write them back or expect a
 * load error. The editing tests start from a fixture column whose strings 0 and 1 sound 52 and 57
 * when open, change a note, stem or column, and check where the notes end up. Records refer to
 * each other by id, so the numbers in the byte builders must agree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"
#include "tests/score/TablatureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::MeasureBody;
using qvtest::TBytes;
using qvtest::TStreamLoad;

// The duration-chunk body of a quarter in voice 0 of column 30.
TBytes& QuarterBody(TBytes& b) {
    return b.U32(30).U8(0).U8(0xFF).U16(4).U8(0).U8(1).U8(0).U8(0x32).U8(0).U16(0xFFFF);
}

// Column 30 with a tablature stem of two fret notes; from version 579 the notes carry velocity
// and key and the stem its beam list. On the five-line staff of the bare measure the open strings
// sound 40, 45, 50 ...
Bytes TabColumn(uint16_t version) {
    // Below 579 a note ends after its fret byte and the stem after its head ids, so one builder
    // serves both sides of the version change.
    const bool full = version >= 579;
    TBytes stem;
    QuarterBody(stem).Ids({32, 33});
    if (full) stem.Ids({});
    TBytes first;
    // String 0 at fret 3 stores key 43, which is 40 + 3. The second note is string 2 left open, so
    // its key is 50. The older-file test expects the same two keys without reading them.
    first.U32(31).U8(0).U8(3);
    if (full) first.U8(90).U8(43);
    TBytes second;
    second.U32(31).U8(2).U8(0);
    if (full) second.U8(85).U8(50);
    return TBytes()
        .Record("vert", 30, TBytes().U32(20).U32(0x1000).U8(0).U32(31).U32(0).U32(0).U32(0).U32(0).U8(0))
        .Record("tstm", 31, stem)
        .Record("tnot", 32, first)
        .Record("tnot", 33, second);
}

TEST(TabulatureRecord, AColumnOfFretNotesSurvivesTheStream) {
    TBytes stream;
    stream.Record("meas", 20, MeasureBody({30}));
    stream.Append(TabColumn(585));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read()) << load.Error();
    auto* event = dynamic_cast<CVerticalEventChunk*>(load.At(1));
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(load.At(2));
    ASSERT_NE(event, nullptr);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(event->GetVoiceSlot(0), stem);
    EXPECT_TRUE(event->HasTablatureStem());
    ASSERT_EQ(stem->GetTabNoteCount(), 2);
    const CTabulatureNoteChunk* first = stem->GetTabNotes()[0];
    EXPECT_EQ(first->GetTabStem(), stem);
    EXPECT_EQ(first->GetFret(), 3);
    EXPECT_EQ(first->GetStoredVelocity(), 90);
    EXPECT_EQ(first->GetMidiKey(true), 43);
    EXPECT_EQ(stem->FindNoteOnString(2), stem->GetTabNotes()[1]);
    // The open string of the second note is passed over; counting it would give 0.
    EXPECT_EQ(stem->GetLowestFret(), 3);
    EXPECT_EQ(event->FindLinkedChunk(31), stem);
    EXPECT_EQ(stem->FindLinkedChunk(33), stem->GetTabNotes()[1]);

    CEnfWriter writer;
    // Writing the event also writes its stem and notes, so the buffer holds four records.
    event->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), TabColumn(585));
}

TEST(TabulatureRecord, OlderFilesGiveDefaultVelocitiesAndComputedKeys) {
    // A measure of version 578: no hidden-line mask.
    TBytes measure;
    measure.U32(0).U32(0).U32(0).U32(2286).U32(2286).U16(609).U32(0x087FF900).U32(0x8000).U32(5);
    measure.U16(0xFFFF).U8(1).U8(0).Ids({30});
    TBytes stream;
    stream.Record("meas", 20, measure);
    stream.Append(TabColumn(578));
    TStreamLoad load(stream, 578);
    ASSERT_TRUE(load.Read()) << load.Error();
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(load.At(2));
    ASSERT_NE(stem, nullptr);
    ASSERT_EQ(stem->GetTabNoteCount(), 2);
    EXPECT_EQ(stem->GetTabNotes()[0]->GetStoredVelocity(), CNoteBaseChunk::kDefaultVelocity);
    // No key byte was read, so the key is the open string plus the fret: 40 + 3 here and 50 + 0
    // below.
    EXPECT_EQ(stem->GetTabNotes()[0]->GetCachedMidiKey(), 43);
    EXPECT_EQ(stem->GetTabNotes()[1]->GetCachedMidiKey(), 50);
}

TEST(TabulatureRecord, DamagedHeadsEndTheLoad) {
    TBytes stem;
    QuarterBody(stem).U16(5000).U32(32);
    TStreamLoad tooMany(TBytes().Record("tstm", 31, stem));
    EXPECT_FALSE(tooMany.Read());
    EXPECT_NE(tooMany.Error().find("tablature stem 31 lists more heads"), std::string::npos)
        << tooMany.Error();

    // Stem id, string 0, fret 140, then velocity and key as in records from version 579; the fret
    // is what stops the load.
    TStreamLoad badFret(TBytes().Record("tnot", 32, TBytes().U32(31).U8(0).U8(140).U8(80).U8(0)));
    EXPECT_FALSE(badFret.Read());
    EXPECT_NE(badFret.Error().find("tablature note 32 has the impossible fret 140"), std::string::npos);
}

using Tabulature = qvtest::CTablatureColumnTest;

TEST_F(Tabulature, KeysChooseStringAndFret) {
    CTabulatureStemChunk* stem = Stem(0);
    CTabulatureNoteChunk* note = Note(stem, 0, 0);
    EXPECT_EQ(note->GetMidiKey(true), 52);
    struct Case {
        int32_t key;
        int32_t string;
        int32_t fret;
    };
    const Case cases[] = {
        {64, 0, 12},              // within 24 frets of the current string
        {80, 1, 23},              // beyond: the first string upward that reaches it
        {40, 1, 23},              // below every open string: unchanged
        {57, 1, 0},  {53, 0, 1},  // below the current string: the next string down
    };
    // One note runs through the cases, so each starts where the last one left it and their order
    // matters. Key 80 would need fret 28 on string 0, over 24, and lands on string 1 at 80 - 57 =
    // 23; key 40 then leaves it there. Key 53 is under the open 57, so it drops to string 0 at
    // fret 1.
    for (const Case& c : cases) {
        note->SetMidiKeyUndoable(c.key, nullptr);
        EXPECT_EQ(note->GetString(), c.string) << c.key;
        EXPECT_EQ(note->GetFret(), c.fret) << c.key;
    }
}

TEST_F(Tabulature, TypedDigitsReplaceOrExtendTheFret) {
    CTabulatureNoteChunk* note = Note(Stem(0), 2, 1);
    // In replace mode the digit takes the place of the old fret 1; outside it, digits are
    // appended.
    note->SetEditing(CTabulatureNoteChunk::kReplaceFret);
    ASSERT_TRUE(note->TypeFretDigit(&T(), 7));
    EXPECT_EQ(note->GetFret(), 7);
    note->SetEditing(CTabulatureNoteChunk::kNotEditing);
    note->SetParam(CTabulatureNoteChunk::kParamFret, 1);
    ASSERT_TRUE(note->TypeFretDigit(&T(), 2));
    EXPECT_EQ(note->GetFret(), 12);
    // Appending 5 to 12 would make 125, so the leading 1 falls away and 25 remains.
    ASSERT_TRUE(note->TypeFretDigit(&T(), 5));
    EXPECT_EQ(note->GetFret(), 25);
    ASSERT_TRUE(note->EraseFretDigit(&T()));
    EXPECT_EQ(note->GetFret(), 2);
    // The erased digit is an undo step of its own, so this brings back 25 and not an earlier fret.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(note->GetFret(), 25);
}

TEST_F(Tabulature, DraggingTwoStepsMovesToTheNextStringSwappingPitchesStay) {
    CTabulatureStemChunk* stem = Stem(0);
    CTabulatureNoteChunk* low = Note(stem, 0, 7);   // 59
    CTabulatureNoteChunk* next = Note(stem, 1, 5);  // 62
    TLayoutRecord record{};
    record.kind = 6;
    // Drag positions count 256 to a staff step, and neighbouring strings lie two steps apart.
    const int32_t y = low->GetStaffPosition() * 256;
    low->MoveBy(&record, 0, y + 256, &T());  // one step: nothing
    EXPECT_EQ(low->GetString(), 0);
    T().Begin(44000);
    // String 1 is taken, so the two notes trade strings and keep their sound: 59 - 57 gives fret 2
    // and 62 - 52 gives fret 10.
    low->MoveBy(&record, 0, y + 2 * 256, &T());
    T().Commit();
    EXPECT_EQ(low->GetString(), 1);
    EXPECT_EQ(low->GetFret(), 2);
    EXPECT_EQ(next->GetString(), 0);
    EXPECT_EQ(next->GetFret(), 10);
    EXPECT_EQ(low->GetMidiKey(true), 59);
    EXPECT_EQ(next->GetMidiKey(true), 62);
    // Both notes moved in one transaction, so one undo restores the pair.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(low->GetString(), 0);
    EXPECT_EQ(next->GetFret(), 5);
}

TEST_F(Tabulature, AVoiceChangeGoesToVoiceZeroOrOne) {
    CTabulatureStemChunk* stem = Stem(0);
    const uint32_t stemId = stem->GetId();
    CTabulatureNoteChunk* first = Note(stem, 0, 1);
    CTabulatureNoteChunk* second = Note(stem, 2, 2);
    // A request for voice 3 ends in slot 1, where a new stem with the quarter code 4 is made for
    // the note.
    first->ChangeVoice(&T(), 3);
    auto* lower = dynamic_cast<CTabulatureStemChunk*>(m_event->GetVoiceSlot(1));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(first->GetTabStem(), lower);
    EXPECT_EQ(lower->GetDurationCode(), 4);
    EXPECT_TRUE(lower->GetStemDirection());
    second->ChangeVoice(&T(), 1);
    EXPECT_EQ(second->GetTabStem(), lower);
    EXPECT_EQ(m_event->GetVoiceSlot(0), nullptr);  // left without heads: deleted
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(m_event->GetVoiceSlot(0), nullptr);
    EXPECT_EQ(m_event->GetVoiceSlot(0)->GetId(), stemId);
    EXPECT_EQ(second->GetTabStem(), m_event->GetVoiceSlot(0));
}

TEST_F(Tabulature, DeletingTheOnlyFretNoteDeletesTheColumn) {
    CTabulatureNoteChunk* note = Note(Stem(0), 3, 4);
    // Held as an id, since the column leaves the measure and has to be found again after the undo.
    const uint32_t eventId = m_event->GetId();
    ASSERT_TRUE(note->Delete(&T(), 0));
    // Delete began and closed the transaction by itself, which is why the test calls neither Begin
    // nor Commit.
    EXPECT_FALSE(T().IsOpen());
    EXPECT_EQ(M()->FindChunkById(eventId), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* event = dynamic_cast<CVerticalEventChunk*>(M()->FindChunkById(eventId));
    ASSERT_NE(event, nullptr);
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceSlot(0));
    ASSERT_NE(stem, nullptr);
    ASSERT_EQ(stem->GetTabNoteCount(), 1);
    EXPECT_EQ(stem->GetTabNotes()[0]->GetString(), 3);
    EXPECT_EQ(stem->GetTabNotes()[0]->GetFret(), 4);
}

TEST_F(Tabulature, ANoteAmongOthersGoesAloneAndAStemBesideARestGoesWithoutItsColumn) {
    CTabulatureStemChunk* stem = Stem(0);
    Note(stem, 0, 1);
    CTabulatureNoteChunk* second = Note(stem, 1, 2);
    ASSERT_TRUE(second->Delete(&T(), 0));
    EXPECT_EQ(stem->GetTabNoteCount(), 1);
    T().Begin(44000);
    // The rest in voice 1 is what keeps the column when the last fret note takes its stem along.
    ASSERT_NE(CRestChunk::InsertInVoice(&T(), m_event, 1, 4), nullptr);
    T().Commit();
    ASSERT_TRUE(stem->GetTabNotes()[0]->Delete(&T(), 0));
    EXPECT_EQ(m_event->GetVoiceSlot(0), nullptr);
    EXPECT_NE(m_event->GetVoiceSlot(1), nullptr);
}

TEST_F(Tabulature, MergingStemsTakesFreeStringsAndTheShorterValue) {
    CTabulatureStemChunk* upper = Stem(0);
    CTabulatureStemChunk* lower = Stem(1);
    Note(upper, 0, 1);
    CTabulatureNoteChunk* taken = Note(lower, 2, 3);
    CTabulatureNoteChunk* kept = Note(lower, 0, 5);
    // Larger codes are shorter values, so the merged stem must take over this 6.
    lower->SetDurationCode(6);
    T().Begin(44000);
    upper->MergeTabStem(&T(), lower);
    T().Commit();
    // String 2 is free on the upper stem and string 0 is not; the note that cannot move stays on
    // the lower stem.
    EXPECT_EQ(taken->GetTabStem(), upper);
    EXPECT_EQ(kept->GetTabStem(), lower);
    EXPECT_EQ(upper->GetDurationCode(), 6);
}

TEST_F(Tabulature, ANewKeyFingersTheChordAgainWithTheHandAtTheLowestFretBefore) {
    qvtest::CRecordingLayout layout;
    m_score.doc.GetScore()->AttachLayout(&layout);
    CTabulatureNoteChunk* note = Note(Stem(0), 0, 0);
    // No column before: the hand is at fret 0.
    note->SetMidiKeyUndoable(57, nullptr);
    ASSERT_EQ(layout.fingered.size(), 1u);
    EXPECT_EQ(layout.fingered[0].target, m_event);
    EXPECT_EQ(layout.fingered[0].value, 0);

    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    // Position 0x800 puts this column ahead of m_event, so its frets decide the hand position.
    CVerticalEventChunk* before = CVerticalEventChunk::InsertInMeasure(&direct, M(), 0x800);
    auto* chord = static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&direct, before, 0, 4));
    std::vector<CTabulatureNoteChunk*> notes;
    for (int32_t string : {0, 1, 2}) notes.push_back(CTabulatureNoteChunk::InsertOnStem(&direct, chord, string));
    // The field lowest is what the earlier column reports, with 0x7FFFFFFF for no fretted note.
    // The field hand is what reaches the layout: the same fret if a hand position can use it,
    // otherwise 0, as with 26.
    struct Case {
        std::vector<int32_t> frets;
        int32_t lowest;
        int32_t hand;
    };
    const Case cases[] = {
        {{0, 7, 3}, 3, 3},             // open strings do not count
        {{0, 0, 0}, 0x7FFFFFFF, 0},    // no fretted string
        {{26, 30, 0}, 26, 0},          // beyond the reach of a hand position
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < notes.size(); ++i) notes[i]->SetParam(CTabulatureNoteChunk::kParamFret, c.frets[i]);
        EXPECT_EQ(before->GetLowestTabValue(), c.lowest) << c.frets[1];
        // Drops the request of the previous case, so the single entry expected below belongs to
        // this one.
        layout.fingered.clear();
        note->SetMidiKeyUndoable(30, &T());  // below every string: string and fret stay
        ASSERT_EQ(layout.fingered.size(), 1u);
        EXPECT_EQ(layout.fingered[0].target, m_event);
        EXPECT_EQ(layout.fingered[0].transaction, &T());
        EXPECT_EQ(layout.fingered[0].value, c.hand) << c.frets[1];
        // The note is still where key 57 put it before the loop: string 0, fret 57 - 52 = 5.
        EXPECT_EQ(note->GetString(), 0);
        EXPECT_EQ(note->GetFret(), 5);
    }
    // The layout is a local and the score outlives it, so it is detached before it goes out of
    // scope.
    m_score.doc.GetScore()->AttachLayout(nullptr);
}

TEST_F(Tabulature, AMergedColumnHandsItsFretNotesToTheTablatureStemOfTheSameVoice) {
    CTabulatureStemChunk* target = Stem(0);
    Note(target, 0, 1);
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    CVerticalEventChunk* pasted = CVerticalEventChunk::InsertInMeasure(&direct, M(), 0x1010);
    auto* source = static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&direct, pasted, 0, 4));
    CTabulatureNoteChunk* taken = CTabulatureNoteChunk::InsertOnStem(&direct, source, 2);
    CTabulatureNoteChunk* kept = CTabulatureNoteChunk::InsertOnStem(&direct, source, 0);
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&direct, m_score.Staff(0));
    ASSERT_NE(beam, nullptr);
    // Only the source stem has a beam at first, so a beam on the target afterwards must come from
    // the merge.
    beam->AssociateChunk(&direct, source);

    T().Begin(44000);
    // The pasted column gives to m_event: string 2 is free there and its note moves, string 0 is
    // taken and its note stays, so the source stem remains in the pasted column.
    pasted->MergeWith(&T(), m_event);
    T().Commit();
    EXPECT_EQ(taken->GetTabStem(), target);
    EXPECT_EQ(kept->GetTabStem(), source);  // its string is taken on the target
    EXPECT_EQ(source->GetVerticalEvent(), pasted);
    EXPECT_EQ(m_event->CountVoices(), 1);
    EXPECT_EQ(target->GetBeam(), beam);  // it joins the beam of the stem it took notes from
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(taken->GetTabStem(), source);
    EXPECT_EQ(target->GetTabNoteCount(), 1);
    EXPECT_EQ(target->GetBeam(), nullptr);
}

}  // namespace
