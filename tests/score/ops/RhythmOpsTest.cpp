/*
 * Checks the atoms that create, delete, move and change stems, note heads and rests in the voice
 * slots of a vertical event. SetUp places two events in one measure without recording them; the
 * tests then edit through the document's transaction and step through its history. Some look at
 * how many atoms a step holds, others at the slots and values after undo and redo. A deleted chunk
 * is looked up again through its slot, while one that was only changed or moved to another voice
 * keeps its pointer. Two tests call atoms directly to see them refuse.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/MultiOperation.h"
#include "score/ops/OpDurationChunk.h"
#include "score/ops/OpNote.h"
#include "score/ops/OpStem.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// The tests look at atoms and states, not at the name of a step, so one name serves them all.
constexpr int32_t kRhythmStep = 44000;

// One staff of one column with two vertical events; edits go through the document's recording
// transaction and its history.
class RhythmOps : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};
    CVerticalEventChunk* m_first = nullptr;
    CVerticalEventChunk* m_second = nullptr;

    // The events are added outside the transaction, so the history is empty when a test starts and
    // its undo counts cover the test's own steps only.
    void SetUp() override {
        m_first = NewEvent(0);
        m_second = NewEvent(16384);
    }
    CVerticalEventChunk* NewEvent(int32_t position) {
        // The id comes from the document's counter, as it does for recorded chunks, so the two
        // kinds cannot share one.
        auto* event = new CVerticalEventChunk(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        // The measure takes ownership here; the raw pointer returned is only for access.
        EXPECT_TRUE(m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
        return event;
    }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    // Needs an open step, because the stem and its heads are recorded one by one. The 4 is the
    // duration code, and the heads are inserted in the order of the list.
    CStemChunk* Chord(CVerticalEventChunk* event, int32_t voice, std::initializer_list<int32_t> pitches) {
        auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, voice, 4));
        EXPECT_NE(stem, nullptr);
        for (int32_t pitch : pitches) CNoteChunk::InsertOnStem(&T(), stem, pitch);
        return stem;
    }
    // Counts the atoms a step would collect.
    template <class F>
    size_t CountAtoms(F&& edit) {
        T().Begin(kRhythmStep);
        edit();
        // Has to be read before Commit closes the step. A step with no current operation counts as
        // 0.
        const size_t count = T().GetCurrent() ? T().GetCurrent()->GetCount() : 0;
        // The step is committed and not dropped, so callers can undo what they have just counted.
        T().Commit();
        return count;
    }
};

// A copy of a head's values, which can still be compared after the head itself has been deleted.
struct TRhythmHead {
    uint32_t id;
    int32_t pitch;
    uint8_t accidental;
    bool operator==(const TRhythmHead&) const = default;
};

// Follows the stem's own order of heads, so comparing two lists also finds heads that came back in
// another order.
std::vector<TRhythmHead> RhythmHeads(const CStemChunk* stem) {
    std::vector<TRhythmHead> heads;
    for (CNoteChunk* h = stem->GetFirstNote(); h; h = stem->GetNextNote(h)) {
        heads.push_back({h->GetId(), h->GetPitch(), h->GetAccidental()});
    }
    return heads;
}

TEST_F(RhythmOps, DeletingAChordAndUndoingRestoresIdsPitchesAccidentalsAndMarks) {
    T().Begin(kRhythmStep);
    CStemChunk* stem = Chord(m_first, 0, {0x88000, 0x88002, 0x88004});
    CNoteChunk* middle = stem->GetNextNote(stem->GetFirstNote());
    // Two heads get different accidentals and the first gets none, so a mix-up between heads would
    // show.
    middle->SetAccidentalUndoable(&T(), CNoteChunk::kSharp);
    stem->GetLastNote()->SetAccidentalUndoable(&T(), CNoteChunk::kFlat);
    // The two marks are set with opposite flags, so the restored set must match in more than the
    // kinds of mark it holds.
    stem->SetMarkUndoable(&T(), CArticulationSet::kMarkStaccato, true);
    stem->SetMarkUndoable(&T(), CArticulationSet::kMarkMordent, false);
    stem->SetHeight(&T(), -2048);
    T().Commit();

    // Everything needed for the comparison is copied now, because the stem must not be read after
    // its deletion.
    const uint32_t stemId = stem->GetId();
    const std::vector<TRhythmHead> heads = RhythmHeads(stem);
    const CArticulationSet marks = stem->GetArticulations();
    ASSERT_EQ(heads.size(), 3u);

    // Called with no step open, Delete makes its own, which is why the single undo below brings
    // back stem, heads and marks together.
    EXPECT_TRUE(stem->Delete(&T(), 0));
    EXPECT_EQ(m_first->GetVoiceSlot(0), nullptr);

    ASSERT_TRUE(History().Undo());
    auto* restored = dynamic_cast<CStemChunk*>(m_first->GetVoiceSlot(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetId(), stemId);
    EXPECT_EQ(RhythmHeads(restored), heads);
    EXPECT_EQ(restored->GetArticulations(), marks);
    EXPECT_EQ(restored->GetSignedStemLength(), -2048);

    // Redo deletes it again, a second undo brings it back once more.
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(m_first->GetVoiceSlot(0), nullptr);
    ASSERT_TRUE(History().Undo());
    restored = dynamic_cast<CStemChunk*>(m_first->GetVoiceSlot(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(RhythmHeads(restored), heads);
}

TEST_F(RhythmOps, RestInAnOccupiedVoiceKeepsTheSlotTheEventGranted) {
    T().Begin(kRhythmStep);
    Chord(m_first, 0, {0x88004});
    T().Commit();

    T().Begin(kRhythmStep);
    const uint32_t id = static_cast<uint32_t>(T().NextObjectId());
    // Voice -1 leaves the choice to the event. Slot 0 holds the chord, so the rest gets slot 1.
    ASSERT_TRUE(T().Add(std::make_unique<COpStemIns>(m_first, -1, enf::Tag("rest"), 4, id)));
    T().Commit();
    CDurationChunk* rest = m_first->GetVoiceSlot(1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetId(), id);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(m_first->GetVoiceSlot(1), nullptr);
    // Redo must end in the same slot and with the same id, or later steps that refer to this rest
    // would miss it.
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(m_first->GetVoiceSlot(1), nullptr);
    EXPECT_EQ(m_first->GetVoiceSlot(1)->GetId(), id);
}

TEST_F(RhythmOps, CreationRefusesUnknownTagsAndFullEvents) {
    int32_t voice = 0;
    EXPECT_FALSE(COpStemIns::Execute(m_first, voice, enf::Tag("note"), 4, 900));
    EXPECT_FALSE(m_first->IsOccupied());
    for (int32_t i = 0; i < 4; ++i) {
        // Execute writes the slot it was granted into voice, so -1 has to be set again before each
        // call.
        voice = -1;
        EXPECT_TRUE(COpStemIns::Execute(m_first, voice, enf::Tag("rest"), 4, 901 + i));
        EXPECT_EQ(voice, i);
    }
    voice = -1;
    // Slots 0 to 3 are filled, so a fifth chunk is refused whatever its tag.
    EXPECT_FALSE(COpStemIns::Execute(m_first, voice, enf::Tag("stem"), 4, 910));
}

TEST_F(RhythmOps, ValueChangesMergeWithinOneStep) {
    T().Begin(kRhythmStep);
    CStemChunk* stem = Chord(m_first, 0, {0x88004});
    T().Commit();
    CNoteChunk* head = stem->GetFirstNote();

    // Two stem-length drags leave one atom whose old value is the length before the first.
    EXPECT_EQ(CountAtoms([&] {
                  stem->SetHeight(&T(), 2048);
                  stem->SetHeight(&T(), 2304);
              }),
              1u);
    ASSERT_TRUE(History().Undo());
    // Undo goes back to the default length, not to 2048, the value between the two changes.
    EXPECT_EQ(stem->GetSignedStemLength(), CStemChunk::kDefaultStemLength);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(stem->GetSignedStemLength(), 2304);

    EXPECT_EQ(CountAtoms([&] {
                  head->SetParamUndoable(&T(), CNoteChunk::kParamAccidental, CNoteChunk::kSharp);
                  head->SetParamUndoable(&T(), CNoteChunk::kParamVelocity, 90);
              }),
              2u);
    EXPECT_EQ(CountAtoms([&] {
                  head->SetParamUndoable(&T(), CNoteChunk::kParamVelocity, 70);
                  head->SetParamUndoable(&T(), CNoteChunk::kParamVelocity, 60);
              }),
              1u);
    ASSERT_TRUE(History().Undo());
    // The step before left the velocity at 90. Undoing the merged change from 90 through 70 to 60
    // must return there and not to 70.
    EXPECT_EQ(head->GetStoredVelocity(), 90);
}

TEST_F(RhythmOps, UndoingAHeadMovePutsItBackOnItsFormerStem) {
    T().Begin(kRhythmStep);
    CStemChunk* source = Chord(m_first, 0, {0x88000, 0x88004});
    T().Commit();
    CNoteChunk* moving = source->GetLastNote();
    const uint32_t movingId = moving->GetId();

    // The target stem is created in the same step as the move.
    T().Begin(kRhythmStep);
    // The stem must exist before the atom for the move can be built, so it is created first and
    // starts without heads.
    auto* target = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), m_second, 0, 4));
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(T().Add(std::make_unique<COpNoteHeadChgStem>(moving, target)));
    T().Commit();
    EXPECT_EQ(source->GetNoteCount(), 1);
    ASSERT_EQ(target->GetNoteCount(), 1);
    EXPECT_EQ(target->GetFirstNote()->GetId(), movingId);

    // Undo has to run the atoms backwards: the head returns to its source first, then the empty
    // target stem goes. In the other order the head would be lost with the stem.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(m_second->GetVoiceSlot(0), nullptr);
    ASSERT_EQ(source->GetNoteCount(), 2);
    EXPECT_NE(source->FindNoteById(movingId), nullptr);
}

TEST_F(RhythmOps, MovingAChunkToAnotherEventAndBack) {
    T().Begin(kRhythmStep);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&T(), m_first, 2, 4);
    T().Commit();
    ASSERT_NE(rest, nullptr);
    const uint32_t id = rest->GetId();

    T().Begin(kRhythmStep);
    // The rest leaves slot 2 but arrives in slot 0 of the other event, so the voice is not carried
    // over and undo must remember the old one.
    rest->ChangeVerticalEventUndoable(&T(), m_second);
    T().Commit();
    EXPECT_EQ(m_first->GetVoiceSlot(2), nullptr);
    ASSERT_NE(m_second->GetVoiceSlot(0), nullptr);
    EXPECT_EQ(m_second->GetVoiceSlot(0)->GetId(), id);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(m_second->GetVoiceSlot(0), nullptr);
    ASSERT_NE(m_first->GetVoiceSlot(2), nullptr);
    EXPECT_EQ(m_first->GetVoiceSlot(2)->GetId(), id);
}

TEST_F(RhythmOps, VoicePermanentVoiceAndVisibilityUndo) {
    T().Begin(kRhythmStep);
    CStemChunk* stem = Chord(m_first, 0, {0x88004});
    T().Commit();

    T().Begin(kRhythmStep);
    stem->ChangeVoice(&T(), 3);
    T().Commit();
    EXPECT_EQ(m_first->GetVoiceSlot(3), stem);
    EXPECT_EQ(stem->GetVoice(), 3);
    // A change of voice also sets the permanent voice, so one undo has to restore two values.
    EXPECT_EQ(stem->GetPermanentVoice(), 3);
    // No step is open here, so hiding the stem becomes a step of its own and the first undo below
    // touches visibility alone.
    stem->HideUndoable(&T(), true);
    EXPECT_TRUE(stem->IsHidden());

    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(stem->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(m_first->GetVoiceSlot(0), stem);
    EXPECT_EQ(stem->GetVoice(), 0);
    // The permanent voice was not set before, which is -1; returning to 0 would turn it into a
    // fixed choice.
    EXPECT_EQ(stem->GetPermanentVoice(), -1);
}

TEST_F(RhythmOps, AtomOfAVanishedTargetFailsWithoutChange) {
    T().Begin(kRhythmStep);
    CStemChunk* stem = Chord(m_first, 0, {0x88004});
    T().Commit();
    auto atom = std::make_unique<COpStemParamChg>(stem, CDurationChunk::kParamDots, 2);
    atom->SetScore(m_score.doc.GetScore());
    // Detaching gives up ownership and reset destroys the stem; from here on the pointer must not
    // be used.
    stem->DetachFromVerticalEvent().reset();
    atom->ReleaseTargets();
    EXPECT_FALSE(atom->Apply());
    // An inverse made from an atom without a target has no target either, so it must fail in the
    // same way.
    auto inverse = atom->MakeInverse();
    EXPECT_FALSE(inverse->Apply());
}

TEST_F(RhythmOps, MoveIntoATakenSlotIsRefusedAndTheChunkStaysWhereItWas) {
    T().Begin(kRhythmStep);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&T(), m_first, 1, 4);
    CRestChunk::InsertInVoice(&T(), m_second, 0, 4);
    T().Commit();
    ASSERT_NE(rest, nullptr);

    T().Begin(kRhythmStep);
    // Slot 0 of the second event is taken and the atom asks for exactly that slot, so it has to
    // fail before the rest leaves its old place.
    EXPECT_FALSE(T().Add(std::make_unique<COpDurationChunkChangeVe>(rest, m_second, 0)));
    T().Commit();
    EXPECT_EQ(m_first->GetVoiceSlot(1), rest);
    EXPECT_EQ(rest->GetVerticalEvent(), m_first);
    EXPECT_EQ(rest->GetVoice(), 1);
    // The one entry is the step that inserted the rests. A step whose only atom failed is
    // committed without leaving an entry.
    EXPECT_EQ(History().CountUndoable(), 1);
}

TEST_F(RhythmOps, RestDragIsOneStepAndDeletedRestComesBackWhereItStood) {
    T().Begin(kRhythmStep);
    auto* rest = dynamic_cast<CRestChunk*>(CRestChunk::InsertInVoice(&T(), m_first, 0, 3));
    T().Commit();
    ASSERT_NE(rest, nullptr);
    const int32_t start = rest->GetBasePitch();

    EXPECT_EQ(CountAtoms([&] {
                  // Three changes of one drag merge into one atom that runs from start to start +
                  // 3, so undo does not stop at start + 2.
                  rest->SetBasePitchUndoable(&T(), start + 1);
                  rest->SetBasePitchUndoable(&T(), start + 2);
                  rest->SetBasePitchUndoable(&T(), start + 3);
              }),
              1u);
    EXPECT_EQ(rest->GetBasePitch(), start + 3);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(rest->GetBasePitch(), start);
    // Redo puts the rest at start + 3 again, so the deletion below has to store a pitch that
    // differs from the one it was created with.
    ASSERT_TRUE(History().Redo());

    const uint32_t id = rest->GetId();
    EXPECT_TRUE(rest->Delete(&T(), 0));
    EXPECT_EQ(m_first->GetVoiceSlot(0), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* back = dynamic_cast<CRestChunk*>(m_first->GetVoiceSlot(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), id);
    // The 3 is the duration code given when the rest was inserted, so the deletion must keep it
    // along with id and pitch.
    EXPECT_EQ(back->GetDurationCode(), 3);
    EXPECT_EQ(back->GetBasePitch(), start + 3);
}

}  // namespace
