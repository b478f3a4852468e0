/*
 * Checks the MIDI event chunks of a measure: inserting, changing, deleting and pasting them, each
 * with undo. A test gets ids from the transaction, runs its edit inside Step, and finds the chunks
 * again by id. Whole-score comparisons use State, a byte snapshot of the system manager; single
 * events are compared by their record. An event has a time in its record besides its position in
 * the measure, and several tests depend on the two being separate.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/OpMidiChunk.h"
#include "score/symbols/events/ChanPressureChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/events/KeyPressureChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/events/PitchBendChunk.h"
#include "score/symbols/events/ProgramChangeChunk.h"
#include "score/symbols/events/SysExEvChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;

class MidiChunkOps : public testing::Test {
protected:
    MidiChunkOps() : m_score(1, 2) {}

    CMeasure* Measure(int column) const { return m_score.Measure(column, 0); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    uint32_t NewId() { return static_cast<uint32_t>(Transaction().NextObjectId()); }
    Bytes State() const { return qvtest::Snapshot(*m_score.manager); }

    template <class F>
    void Step(F&& change) {
        Transaction().Begin(44181);
        change();
        Transaction().Commit();
    }

    // Gives null both when no chunk has the id and when the chunk is of another type, so a plain
    // Find also serves to check that a chunk is gone.
    template <class T = CMidiChunk>
    T* Find(int column, uint32_t id) const {
        return dynamic_cast<T*>(Measure(column)->FindChunkById(id));
    }

    qvtest::TColumnScore m_score;
};

TEST_F(MidiChunkOps, EveryInsertIsOneUndoableStepAtPositionZero) {
    const std::vector<uint8_t> data = {1, 2, 3};
    const Bytes empty = State();
    std::vector<uint32_t> ids;
    // Seven inserts share one step, so a single Undo must empty the measure and a single Redo fill
    // it again.
    Step([&] {
        ids.push_back(NewId());
        EXPECT_NE(CChanPressureChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0x100, 1, 90), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CKeyPressureChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0x200, 2, 80, 60), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CControlEvChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0x300, 0, 7, 100), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CPitchBendChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0x400, 3, -200), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CProgramChangeChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0, -1, 0x141), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CMetaEvChunk::InsertTextInMeasure(&Transaction(), Measure(0), ids.back(), 1, 0x500, "cue"), nullptr);
        ids.push_back(NewId());
        EXPECT_NE(CSysExEvChunk::InsertInMeasure(&Transaction(), Measure(0), ids.back(), 0xF7, 0x600, data), nullptr);
    });
    const Bytes full = State();
    ASSERT_EQ(Measure(0)->GetChunks().size(), 7u);
    // The events were given times from 0 to 0x600, yet all sit at position 0: an insert stores the
    // time in the record only.
    for (CMeasureChunk* chunk : Measure(0)->GetChunks()) EXPECT_EQ(chunk->GetPosition(), 0);
    EXPECT_EQ(Find<CKeyPressureChunk>(0, ids[1])->GetKey(), 60);
    EXPECT_EQ(Find<CKeyPressureChunk>(0, ids[1])->GetPressure(), 80);
    EXPECT_EQ(Find<CPitchBendChunk>(0, ids[3])->GetBend(), -200);
    // Program 0x141 was passed in; the bits above the low byte are dropped, which leaves 0x41.
    EXPECT_EQ(Find<CProgramChangeChunk>(0, ids[4])->GetProgram(), 0x41);
    EXPECT_EQ(Find<CMetaEvChunk>(0, ids[5])->GetText(), "cue");
    // The text insert takes no voice, and such an event reports -1.
    EXPECT_EQ(Find<CMetaEvChunk>(0, ids[5])->GetVoice(), -1);
    EXPECT_EQ(Find<CSysExEvChunk>(0, ids[6])->GetRecord().data, data);
    EXPECT_EQ(Find<CSysExEvChunk>(0, ids[6])->GetAuxValue(), 0xF7);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), empty);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(State(), full);
}

TEST_F(MidiChunkOps, DeletingAndUndoingBringsBackTheWholeRecord) {
    const uint32_t id = NewId();
    Step([&] { CMetaEvChunk::InsertTextInMeasure(&Transaction(), Measure(1), id, 5, 0x1234, "la la"); });
    // A voice other than the -1 of a text insert, so the restored record must carry a changed
    // value and not a default one.
    Step([&] { Find(1, id)->ChangeVoice(&Transaction(), 2); });
    const TMidiEventRecord before = Find(1, id)->GetEventRecord();
    const Bytes state = State();
    Step([&] { EXPECT_TRUE(Find(1, id)->Delete(&Transaction(), 0)); });
    EXPECT_EQ(Find(1, id), nullptr);
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(Find(1, id), nullptr);
    EXPECT_EQ(Find(1, id)->GetEventRecord(), before);
    EXPECT_EQ(State(), state);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Find(1, id), nullptr);
}

// Setting a value that is already there must add no operation to the open step. The transaction is
// opened by hand so that the count can be read before Commit.
TEST_F(MidiChunkOps, UnchangedValuesRecordNothing) {
    const uint32_t p = NewId();
    const uint32_t c = NewId();
    const uint32_t k = NewId();
    const uint32_t b = NewId();
    Step([&] {
        CProgramChangeChunk::InsertInMeasure(&Transaction(), Measure(0), p, 0, 0, 12);
        CControlEvChunk::InsertInMeasure(&Transaction(), Measure(0), c, 0, 1, 10, 64);
        CKeyPressureChunk::InsertInMeasure(&Transaction(), Measure(0), k, 0, 2, 30, 40);
        CPitchBendChunk::InsertInMeasure(&Transaction(), Measure(0), b, 0, 3, 100);
    });
    Transaction().Begin(44147);
    // 12 + 0x300 is 0x30C, whose low byte is 12 again. The comparison therefore has to come after
    // the upper bits are dropped.
    Find<CProgramChangeChunk>(0, p)->SetProgramUndoable(&Transaction(), 12 + 0x300);
    Find<CControlEvChunk>(0, c)->SetValueUndoable(&Transaction(), 64);
    Find<CKeyPressureChunk>(0, k)->SetPressureUndoable(&Transaction(), 30);
    // For key pressure the first value is the key, inserted here as 40, and the pressure is 30.
    Find<CKeyPressureChunk>(0, k)->SetValue1Undoable(&Transaction(), 40);
    Find<CPitchBendChunk>(0, b)->SetValue1Undoable(&Transaction(), 100);
    Find(0, b)->ChangeVoice(&Transaction(), 3);
    EXPECT_EQ(Transaction().GetCurrent()->GetCount(), 0u);
    // A real change, from 64 to 65, shows that the count would have risen had one of the calls
    // above recorded something.
    Find<CControlEvChunk>(0, c)->SetValueUndoable(&Transaction(), 65);
    EXPECT_EQ(Transaction().GetCurrent()->GetCount(), 1u);
    Transaction().Commit();
}

TEST_F(MidiChunkOps, ControllerValueChangeUndoesTheWholeRecord) {
    const uint32_t id = NewId();
    Step([&] { CControlEvChunk::InsertInMeasure(&Transaction(), Measure(0), id, 0x40, 1, 10, 0); });
    auto* chunk = Find<CControlEvChunk>(0, id);
    // A copy, so editing it leaves the chunk alone until SetEventRecordUndoable hands it over.
    // Value, time and data change together and must come back in one undo, while controller 10 and
    // channel 1 are kept.
    TMidiEventRecord changed = chunk->GetEventRecord();
    changed.value2 = 127;
    changed.time = 0x80;
    changed.data = {9, 9};
    const TMidiEventRecord before = chunk->GetEventRecord();
    Step([&] { EXPECT_TRUE(chunk->SetEventRecordUndoable(&Transaction(), changed)); });
    EXPECT_EQ(chunk->GetValue(0), 127);
    EXPECT_EQ(chunk->GetTime(0), 0x80);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(chunk->GetEventRecord(), before);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(chunk->GetEventRecord(), changed);
    EXPECT_EQ(chunk->GetChangeKind(), 1);
    EXPECT_EQ(chunk->GetController(0), 10);
    EXPECT_EQ(chunk->GetChannel(0), 1);
}

// Pastes a pressure event, a track name and a system exclusive event at several offsets and checks
// in which measure the copies land and at what time.
TEST_F(MidiChunkOps, PasteRollsIntoTheNextMeasurePastItsEnd) {
    const uint32_t pressure = NewId();
    const uint32_t name = NewId();
    const uint32_t sysex = NewId();
    Step([&] {
        CChanPressureChunk::InsertInMeasure(&Transaction(), Measure(0), pressure, 0, 1, 77);
        CMetaEvChunk::InsertTextInMeasure(&Transaction(), Measure(0), name, CMetaEvChunk::kTrackName, 0, "Oboe");
        CSysExEvChunk::InsertInMeasure(&Transaction(), Measure(0), sysex, 0xF0, 0, {0x41, 0x10});
    });
    struct Case {
        int32_t offset;
        int column;
        int32_t time;
    };
    const int32_t length = Measure(0)->GetMeasureDuration();
    // A full measure is 0x8000. That offset still belongs to the first measure, at its end; 0x8001
    // is one past it and becomes fraction 1 of the next measure; 0x4000 gives half the length.
    for (const Case& c : {Case{0x8000, 0, length}, Case{0x8001, 1, Measure(1)->FractionToDuration(1)},
                          Case{0x4000, 0, length / 2}}) {
        SCOPED_TRACE(c.offset);
        // Maps the id of a source event to its copy. A new map for each case keeps copies from
        // earlier passes out of the checks.
        CPasteAssociationsMap map;
        // Counted anew each time, because the copies of earlier cases stay: the first measure
        // holds 3 chunks, then 5, then 7.
        const size_t before = Measure(c.column)->GetChunks().size();
        Step([&] {
            for (uint32_t id : {pressure, name, sysex}) Find(0, id)->PasteCopy(Measure(0), &Transaction(), &map, 0, c.offset);
        });
        // The track name is not pasted.
        ASSERT_EQ(Measure(c.column)->GetChunks().size(), before + 2);
        auto* copy = dynamic_cast<CMidiChunk*>(map.Find(pressure));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetMeasure(), Measure(c.column));
        EXPECT_EQ(copy->GetRecord().time, c.time);
        EXPECT_EQ(copy->GetRecord().value2, 77);
        EXPECT_EQ(copy->GetVoice(), 1);
        EXPECT_EQ(map.Find(name), nullptr);
        ASSERT_NE(map.Find(sysex), nullptr);
        EXPECT_EQ(static_cast<CMidiChunk*>(map.Find(sysex))->GetRecord().data, (std::vector<uint8_t>{0x41, 0x10}));
    }
    // Past the last measure nothing is pasted.
    CPasteAssociationsMap map;
    const Bytes state = State();
    // Measure 1 is the last one, so rolling over by 0x8001 finds no measure to go to.
    Step([&] { Find(0, pressure)->PasteCopy(Measure(1), &Transaction(), &map, 0, 0x8001); });
    EXPECT_EQ(map.Find(pressure), nullptr);
    EXPECT_EQ(State(), state);
}

TEST_F(MidiChunkOps, InsertsNeedAnOpenStepExceptTheDirectMetaInsert) {
    // A transaction without an open step is refused and nothing is made. This differs from passing
    // null below, which inserts directly and leaves no history.
    EXPECT_EQ(CControlEvChunk::InsertInMeasure(&Transaction(), Measure(0), NewId(), 0, 0, 7, 1), nullptr);
    EXPECT_TRUE(Measure(0)->GetChunks().empty());

    CMetaEvChunk* direct = CMetaEvChunk::InsertTextInMeasure(nullptr, Measure(0), NewId(), 3, 0, "Viola");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->GetText(), "Viola");
    EXPECT_FALSE(History().CanUndo());
    direct->SetText("Viola da gamba");
    EXPECT_EQ(direct->GetText(), "Viola da gamba");

    // Data that no record could hold is refused before anything is made.
    const std::vector<uint8_t> huge(CMidiChunk::kMaxDataSize + 1, 0x55);
    Step([&] {
        EXPECT_EQ(CSysExEvChunk::InsertInMeasure(&Transaction(), Measure(1), NewId(), 0xF0, 0, huge), nullptr);
        EXPECT_EQ(CMetaEvChunk::InsertInMeasure(&Transaction(), Measure(1), NewId(), 1, 0, huge), nullptr);
        // The refusal must also leave existing data untouched, which the text check at the end
        // confirms.
        EXPECT_FALSE(direct->SetDataUndoable(&Transaction(), huge));
    });
    EXPECT_TRUE(Measure(1)->GetChunks().empty());
    EXPECT_EQ(direct->GetText(), "Viola da gamba");
}

TEST_F(MidiChunkOps, TimeSettersKeepOrTakeThePosition) {
    const uint32_t id = NewId();
    Step([&] { CPitchBendChunk::InsertInMeasure(&Transaction(), Measure(0), id, 0, 0, 5); });
    CMidiChunk* chunk = Find(0, id);
    const int32_t half = Measure(0)->GetMeasureDuration() / 2;
    // The undoable setter changes the time in the record and leaves the chunk at position 0.
    Step([&] { EXPECT_TRUE(chunk->MoveToMidiTime(&Transaction(), nullptr, half)); });
    EXPECT_EQ(chunk->GetRecord().time, half);
    EXPECT_EQ(chunk->GetPosition(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(chunk->GetRecord().time, 0);
    // SetTime moves the chunk as well: half the measure's duration is half of 0x8000, so the
    // position becomes 0x4000.
    chunk->SetTime(half);
    EXPECT_EQ(chunk->GetPosition(), 0x4000);
}

}  // namespace
