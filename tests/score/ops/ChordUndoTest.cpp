/*
 * Edits stems, rests and note heads of one measure through a recording transaction, then checks
 * what undo and redo bring back. The tests group edits between Begin and Commit, and the history
 * then takes each group back as one step. Deleted symbols are looked up afresh in their voice slot
 * after an undo, and are recognised by id and values instead of by pointer. Others check that a
 * drag made of several moves collapses into one recorded operation.
 */
#include <gtest/gtest.h>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

constexpr int32_t kStringInsertNote = 44030;

// One staff, one column, one vertical event in its measure; edits go through the document's
// recording transaction.
class ChordUndo : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};
    // Borrowed pointer: the measure owns the event once SetUp has handed it over.
    CVerticalEventChunk* m_event = nullptr;

    void SetUp() override {
        auto event = std::make_unique<CVerticalEventChunk>(m_score.doc.GetIdCounter().Next());
        m_event = event.get();
        ASSERT_TRUE(m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(m_event)));
        event.release();
    }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    // Null means either an empty voice or a voice that holds a rest. The slot is read on each
    // call, so the answer is right even after an undo has built a new stem.
    CStemChunk* StemInVoice(int32_t voice) const {
        return dynamic_cast<CStemChunk*>(m_event->GetVoiceSlot(voice));
    }
};

// A copy of a head's values, kept so that a chord can be compared after its note objects are gone.
struct THead {
    uint32_t id;
    int32_t pitch;
    uint8_t accidental;
    int32_t velocity;
    int32_t kind;
};

// Heads come in the stem's own order, so comparing two of these vectors also checks that the order
// of the chord survived.
std::vector<THead> Heads(const CStemChunk& stem) {
    std::vector<THead> heads;
    for (CNoteChunk* head = stem.GetFirstNote(); head != nullptr; head = stem.GetNextNote(head)) {
        heads.push_back({head->GetId(), head->GetPitch(), head->GetAccidental(), head->GetStoredVelocity(),
                         head->GetHeadKind()});
    }
    return heads;
}

// Comparing two vectors finds this through the namespace of THead, so it has to stay beside the
// struct.
bool operator==(const THead& a, const THead& b) {
    return a.id == b.id && a.pitch == b.pitch && a.accidental == b.accidental && a.velocity == b.velocity &&
           a.kind == b.kind;
}

TEST_F(ChordUndo, DeletingAChordAndUndoingRestoresIt) {
    T().Begin(kStringInsertNote);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_event, 0, 5));
    ASSERT_NE(stem, nullptr);
    // The first two heads are one step apart, 0x88000 and 0x88001, and the third lies two steps
    // higher, so the chord has a second that must be laid out again after undo.
    CNoteChunk::InsertOnStem(&T(), stem, 0x88000);
    CNoteChunk* f = CNoteChunk::InsertOnStem(&T(), stem, 0x88001);
    CNoteChunk* a = CNoteChunk::InsertOnStem(&T(), stem, 0x88003);
    f->SetAccidentalUndoable(&T(), CNoteChunk::kSharp);
    a->SetAccidentalUndoable(&T(), CNoteChunk::kFlat);
    a->SetVelocityUndoable(&T(), 100);
    a->SetParam4Undoable(&T(), 3);
    stem->SetMarkUndoable(&T(), CArticulationSet::kMarkAccent, true);
    stem->SetMarkUndoable(&T(), CArticulationSet::kMarkTurn, false);
    stem->SetDotsUndoable(&T(), 2, false);
    stem->SetFermataUndoable(&T(), 1);
    stem->SetHeight(&T(), -2048);
    T().Commit();

    // Taken as values before the deletion, because neither the stem nor its heads can be read
    // afterwards.
    const uint32_t stemId = stem->GetId();
    const std::vector<THead> heads = Heads(*stem);
    const CArticulationSet marks = stem->GetArticulations();
    ASSERT_EQ(heads.size(), 3u);

    T().Begin(44048);
    // The answer that holds the removed stem is dropped within this statement, so the old pointer
    // is dead from here on and is fetched again from the voice after the undo.
    EXPECT_TRUE(stem->Delete(&T(), 0));
    T().Commit();
    EXPECT_EQ(StemInVoice(0), nullptr);

    ASSERT_TRUE(History().Undo());
    stem = StemInVoice(0);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetId(), stemId);
    EXPECT_EQ(Heads(*stem), heads);
    EXPECT_EQ(stem->GetArticulations(), marks);
    EXPECT_EQ(stem->GetDots(), 2);
    EXPECT_EQ(stem->GetFermata(), 1);
    EXPECT_EQ(stem->GetOwnStemLength(), -2048);
    // The undone chord is arranged again: the second E-F of the down stem puts E left.
    EXPECT_EQ(stem->GetFirstNote()->GetSide(), CNoteChunk::kLeftOfStem);

    // Redo deletes it again, and a second undo brings the same chord back.
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(StemInVoice(0), nullptr);
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(StemInVoice(0), nullptr);
    // The redo took out the stem that the first undo made, so the slot is asked again and the
    // variable from before is not used.
    EXPECT_EQ(Heads(*StemInVoice(0)), heads);
}

TEST_F(ChordUndo, InsertingAStemReplacesTheRestOfItsVoice) {
    T().Begin(kStringInsertNote);
    // The last two arguments are the voice and the duration code.
    CDurationChunk* rest = CRestChunk::InsertInVoice(&T(), m_event, 1, 4);
    T().Commit();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetVoice(), 1);

    T().Begin(kStringInsertNote);
    CDurationChunk* stem = CStemChunk::InsertInVoice(&T(), m_event, 1, 3);
    T().Commit();
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetTag(), enf::Tag("stem"));
    EXPECT_EQ(m_event->GetVoiceSlot(1), stem);

    // An occupied stem voice keeps its stem, and nothing is recorded.
    T().Begin(kStringInsertNote);
    EXPECT_EQ(CStemChunk::InsertInVoice(&T(), m_event, 1, 5), stem);
    T().Commit();
    // Three steps were opened but two count, the rest's and the stem's: a step that recorded
    // nothing leaves no entry in the history.
    EXPECT_EQ(History().CountUndoable(), 2);

    // Takes back the stem's step as a whole, the removal of the rest included, so voice 1 holds a
    // rest again and not an empty slot.
    ASSERT_TRUE(History().Undo());
    CDurationChunk* back = m_event->GetVoiceSlot(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTag(), enf::Tag("rest"));
}

TEST_F(ChordUndo, DeletedRestComesBackWithItsValues) {
    T().Begin(kStringInsertNote);
    auto* rest = static_cast<CRestChunk*>(CRestChunk::InsertInVoice(&T(), m_event, 0, 4));
    ASSERT_NE(rest, nullptr);
    // A new rest starts at 0x88004 here, which is why the pitch set next has to differ from it to
    // prove anything.
    EXPECT_EQ(rest->GetBasePitch(), 0x88004);
    rest->SetBasePitchUndoable(&T(), 0x88006);
    rest->SetFermataUndoable(&T(), -1);
    rest->SetDotsUndoable(&T(), 1, false);
    T().Commit();
    const uint32_t id = rest->GetId();

    // No step is open at this point, yet the deletion becomes an entry of its own. The single undo
    // below therefore gives back the rest with pitch 0x88006, fermata -1 and one dot, and leaves
    // the earlier step with its setters in place.
    rest->Delete(&T(), 0);
    EXPECT_EQ(m_event->GetVoiceSlot(0), nullptr);
    ASSERT_TRUE(History().Undo());
    rest = dynamic_cast<CRestChunk*>(m_event->GetVoiceSlot(0));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetId(), id);
    EXPECT_EQ(rest->GetBasePitch(), 0x88006);
    EXPECT_EQ(rest->GetFermata(), -1);
    EXPECT_EQ(rest->GetDots(), 1);
}

// A head's duration, dots, time, staff and voice are read here through the head though they were
// set on the stem or its event, so the expected values are those given to the stem: code 6, one
// dot, voice 2.
TEST_F(ChordUndo, HeadsAnswerForTheirStem) {
    T().Begin(kStringInsertNote);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_event, 2, 6));
    CNoteChunk* head = CNoteChunk::InsertOnStem(&T(), stem, 0x88004);
    stem->SetDotsUndoable(&T(), 1, false);
    T().Commit();
    EXPECT_EQ(head->GetStemDurationCode(), 6);
    EXPECT_EQ(head->GetStemDots(), 1);
    EXPECT_EQ(head->GetStemTime(), 0);
    EXPECT_EQ(head->GetStaff(), m_score.Staff(0));
    EXPECT_EQ(head->GetVoice(), 2);
    stem->RefreshMidiKeys();
    std::vector<std::pair<CNoteChunk*, int32_t>> keys;
    stem->CollectHeadsWithKeys(keys);
    ASSERT_EQ(keys.size(), 1u);
    // The head lies four steps above 0x88000, the E of the first test: E, F, G, A, B. That B
    // without an accidental is MIDI key 71.
    EXPECT_EQ(keys[0], std::make_pair(head, 71));
}

TEST_F(ChordUndo, MovingAHeadToAnotherStemUndoes) {
    T().Begin(kStringInsertNote);
    auto* from = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_event, 0, 4));
    CNoteChunk::InsertOnStem(&T(), from, 0x88002);
    // One step above the other head, so the two cannot share a side of the stem and one is
    // displaced until this one leaves.
    CNoteChunk* moved = CNoteChunk::InsertOnStem(&T(), from, 0x88003);
    T().Commit();
    const uint32_t id = moved->GetId();

    T().Begin(kStringInsertNote);
    auto* to = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_event, 1, 4));
    EXPECT_TRUE(moved->MoveToStemUndoable(&T(), to));
    T().Commit();
    EXPECT_EQ(from->GetNoteCount(), 1);
    // The head object itself changes stems; it is not copied, so the old pointer is still good.
    EXPECT_EQ(to->FindNoteById(id), moved);
    EXPECT_FALSE(from->HasDisplacedHeads());

    ASSERT_TRUE(History().Undo());
    // The new stem and the move were recorded in one step, so one undo removes both. The stem in
    // voice 0 was never deleted, which keeps its pointer usable below.
    EXPECT_EQ(m_event->GetVoiceSlot(1), nullptr);
    ASSERT_EQ(from->GetNoteCount(), 2);
    EXPECT_EQ(from->GetLastNote()->GetId(), id);
    EXPECT_TRUE(from->HasDisplacedHeads());
}

TEST_F(ChordUndo, ARestDragIsOneAtom) {
    T().Begin(kStringInsertNote);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&T(), m_event, 0, 4);
    T().Commit();
    TLayoutRecord handle;
    handle.kind = 6;
    T().Begin(44000);
    // Each move names an absolute place, a pitch times 256, and not a distance. The five moves go
    // to 0x88005 through 0x88009, and the last one decides where the rest ends.
    for (int32_t step = 5; step <= 9; ++step) rest->MoveBy(&handle, 0, (0x88000 + step) * 256, &T());
    ASSERT_NE(T().GetCurrent(), nullptr);
    // Looked at before Commit, while the step is still open: five moves have left a single
    // operation. Its undo leads to 0x88004, where the rest stood before the first move, and not to
    // 0x88008.
    EXPECT_EQ(T().GetCurrent()->GetCount(), 1u);
    T().Commit();
    EXPECT_EQ(static_cast<CRestChunk*>(rest)->GetBasePitch(), 0x88009);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(static_cast<CRestChunk*>(rest)->GetBasePitch(), 0x88004);
}

TEST_F(ChordUndo, StemEndDragsMergeIntoOneStep) {
    T().Begin(kStringInsertNote);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_event, 0, 4));
    CNoteChunk::InsertOnStem(&T(), stem, 0x88004);
    T().Commit();

    T().Begin(44000);
    // The stem's length is the distance from its head in units of 1/256 of a step: the first drag
    // gives 9 * 256 = 2304, the second 10 * 256 = 2560.
    stem->DragStemEnd(&T(), (0x88004 + 9) * 256);
    stem->DragStemEnd(&T(), (0x88004 + 10) * 256);
    T().Commit();
    EXPECT_EQ(stem->GetOwnStemLength(), 2560);
    ASSERT_TRUE(History().Undo());
    // Seven steps, 7 * 256, the length before the first drag. Had the drags been kept as separate
    // steps, one undo would have stopped at 2304.
    EXPECT_EQ(stem->GetOwnStemLength(), 1792);
}

}  // namespace
