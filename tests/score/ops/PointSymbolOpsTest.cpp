/*
 * Tests the symbols that sit at one position in a measure, such as breaths, dynamics, pedals and
 * tempo marks: creating, changing, deleting and pasting them as undo steps. Edits run between
 * Begin and Commit of the document's transaction, and byte snapshots of the score taken around a
 * step are compared after undo and redo. Dynamics get further tests, because measures and vertical
 * events point to the mark in force and the mark lists them in return. Symbols are found again by
 * id after undo or redo, since the object may have been rebuilt. A separate test at the end checks
 * the texts of the undo steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "platform/core/StringTable.h"
#include "score/ops/OpSimpleMeasureChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;

class PointSymbolOps : public testing::Test {
protected:
    // One staff with three columns, so a measure is named by its column alone in these tests.
    PointSymbolOps() : m_score(1, 3) {}

    CMeasure* Measure(int column) const { return m_score.Measure(column, 0); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    Bytes State() const { return qvtest::Snapshot(*m_score.manager); }

    // Runs the change once between Begin and Commit. What it does through the transaction becomes
    // one history entry, which a single Undo takes back.
    template <class F>
    void Step(int32_t name, F&& change) {
        Transaction().Begin(name);
        change();
        Transaction().Commit();
    }

    // Runs the change as one step and checks that undo and redo give back the exact state before
    // and after it, twice.
    template <class F>
    void ExpectExactUndoRedo(int32_t name, F&& change) {
        const Bytes before = State();
        Step(name, change);
        const Bytes after = State();
        // Without this check a change that did nothing would pass all the comparisons below.
        EXPECT_NE(before, after);
        // The second round undoes what redo has built, not what the change itself made. The helper
        // ends after a redo, so the change is in force when it returns.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(History().Undo());
            EXPECT_EQ(State(), before) << "undo " << round;
            ASSERT_TRUE(History().Redo());
            EXPECT_EQ(State(), after) << "redo " << round;
        }
    }

    // Creates a symbol in a step of its own and returns null if creation fails. The pointer holds
    // until an undo or a deletion removes the symbol.
    CSimpleMeasureChunk* Create(uint32_t tag, int32_t kind, int32_t position, int column = 0) {
        CSimpleMeasureChunk* chunk = nullptr;
        Step(44017, [&] {
            chunk = CSimpleMeasureChunk::CreateInMeasure(&Transaction(), Measure(column), tag, kind, position);
        });
        return chunk;
    }

    qvtest::TColumnScore m_score;
};

TEST_F(PointSymbolOps, EverySymbolIsCreatedAndDeletedExactly) {
    struct Case {
        uint32_t tag;
        int32_t kind;
    };
    const Case cases[] = {
        {CBreathChunk::kTag, 0},   {CDynaSymbolChunk::kTag, 7}, {CExpressionChunk::kTag, 0},
        {CRehearsalChunk::kTag, 4}, {CPedalChunk::kTag, 1},      {CTempoSymbolChunk::kTag, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        uint32_t id = 0;
        // The id is carried out of the lambda and not the pointer, because the undo and redo
        // rounds remove the symbol made here and create it again.
        ExpectExactUndoRedo(44017, [&] {
            CSimpleMeasureChunk* made =
                CSimpleMeasureChunk::CreateInMeasure(&Transaction(), Measure(1), c.tag, c.kind, 0x2345);
            // On failure this leaves only the lambda; id then stays 0 and the lookup below is what
            // stops the test.
            ASSERT_NE(made, nullptr);
            id = made->GetId();
        });
        // Redo made the symbol again under its id.
        auto* chunk = dynamic_cast<CSimpleMeasureChunk*>(Measure(1)->FindChunkById(id));
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->GetTag(), c.tag);
        EXPECT_EQ(chunk->GetKind(), c.kind);
        EXPECT_EQ(chunk->GetPosition(), 0x2345);
        // A moved, hidden symbol with its own text comes back whole when its deletion is undone.
        Step(44000, [&] {
            // The symbol is changed first so that its deletion has to store more than tag, kind
            // and position. An atom that kept only the creation values would fail the byte
            // comparison.
            chunk->ChangeVerticalPosition(&Transaction(), 0x08800500);
            chunk->SetHidden(&Transaction(), true);
            chunk->ChangeUncommonName(&Transaction(), "rit.");
            // Tempo and volume belong to one class each, so the casts pick them out and the other
            // symbols skip these lines.
            if (auto* word = dynamic_cast<CTempoSymbolChunk*>(chunk)) word->ChangeTempoUndoable(&Transaction(), 33);
            if (auto* mark = dynamic_cast<CDynaSymbolChunk*>(chunk)) mark->SetVolumeUndoable(&Transaction(), 44);
        });
        // The lambda runs a single time, and the later deletions are redone by the history, so the
        // captured pointer is not used after its symbol has gone.
        ExpectExactUndoRedo(44040, [&] { EXPECT_TRUE(chunk->Delete(&Transaction(), 0)); });
        // The helper ends with the deletion redone, which leaves the measure empty for the next
        // case.
        EXPECT_EQ(Measure(1)->GetChunks().size(), 0u);
    }
}

TEST_F(PointSymbolOps, DeletedTempoMarkComesBackWithItsTempoAndFlags) {
    CTempoMarkChunk* mark = nullptr;
    // Drawn before the step so that the same id can find the mark after every undo and redo.
    const uint32_t id = static_cast<uint32_t>(Transaction().NextObjectId());
    ExpectExactUndoRedo(44096, [&] {
        mark = CTempoMarkChunk::CreateTempoMark(&Transaction(), Measure(0), 0x800, id);
        ASSERT_NE(mark, nullptr);
        mark->SetTempoUndoable(&Transaction(), 4, 1, 80);
    });
    // The rounds above have replaced the mark, so the pointer set in the lambda must be renewed
    // before further use.
    mark = dynamic_cast<CTempoMarkChunk*>(Measure(0)->FindChunkById(id));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetBeatsPerMinute(), 80);
    Step(44000, [&] {
        mark->ChangeVerticalPosition(&Transaction(), 0x08800100);
        mark->SetHidden(&Transaction(), true);
    });
    // Changed directly and outside a step: the history has no entry for it, so the deletion itself
    // must store the flag passed as false.
    mark->SetTempo(4, 1, 80, false);
    ExpectExactUndoRedo(44097, [&] { EXPECT_TRUE(mark->Delete(&Transaction(), 0)); });
    // The helper left the mark deleted, so one more undo is needed before its values can be read.
    ASSERT_TRUE(History().Undo());
    auto* back = dynamic_cast<CTempoMarkChunk*>(Measure(0)->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    // The beat set with 4 and 1 lasts one and a half quarters: 80 beats a minute make 80 * 1.5 =
    // 120 quarters.
    EXPECT_EQ(back->GetQuarterTempo(), 120);
    // Shown and hidden are two flags. The first was cleared by SetTempo, the second set by
    // SetHidden, and each must return by itself.
    EXPECT_FALSE(back->IsShown());
    EXPECT_TRUE(back->IsHidden());
}

TEST_F(PointSymbolOps, DynamicsInForceFollowInsertionDeletionAndUndo) {
    CDynaSymbolChunk* piano = CDynaSymbolChunk::CreateDynamics(&Transaction(), Measure(0), 5, 0x100);
    // Outside a step nothing is recorded: open one.
    ASSERT_EQ(piano, nullptr);
    Step(44019, [&] { piano = CDynaSymbolChunk::CreateDynamics(&Transaction(), Measure(0), 5, 0x100); });
    ASSERT_NE(piano, nullptr);
    CSimpleMeasureChunk* forte = Create(CDynaSymbolChunk::kTag, 8, 0x4000, 2);
    ASSERT_NE(forte, nullptr);
    const uint32_t forteId = forte->GetId();

    // Lists the ids at the start and end of each measure in turn, six in all, with 0 where no
    // dynamic is in force.
    auto links = [&] {
        std::vector<uint32_t> ids;
        for (int i = 0; i < 3; ++i) {
            for (CDynaSymbolChunk* mark : {Measure(i)->GetStartDynamics(), Measure(i)->GetEndDynamics()}) {
                ids.push_back(mark != nullptr ? mark->GetId() : 0);
            }
        }
        return ids;
    };
    // Kept as a number because it is still needed after the mark has been deleted.
    const uint32_t p = piano->GetId();
    // Nothing is in force where measure 0 starts. The piano holds from its place there, through
    // measure 1 and into measure 2, until the forte takes over before that measure ends.
    EXPECT_EQ(links(), (std::vector<uint32_t>{0, p, p, p, p, forteId}));
    // The mark's own lists are the reverse of those links: it is in force at the start of measures
    // 1 and 2 and at the end of 0 and 1.
    EXPECT_EQ(piano->GetStartMeasures(), (std::vector<CMeasure*>{Measure(1), Measure(2)}));
    EXPECT_EQ(piano->GetEndMeasures(), (std::vector<CMeasure*>{Measure(0), Measure(1)}));

    Step(44040, [&] { piano->Delete(&Transaction(), 0); });
    // No earlier mark exists to take the piano's place, so its five links become empty and the
    // forte's stays.
    EXPECT_EQ(links(), (std::vector<uint32_t>{0, 0, 0, 0, 0, forteId}));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(links(), (std::vector<uint32_t>{0, p, p, p, p, forteId}));
    auto* back = dynamic_cast<CDynaSymbolChunk*>(Measure(0)->FindChunkById(p));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetEndMeasures(), (std::vector<CMeasure*>{Measure(0), Measure(1)}));
}

TEST_F(PointSymbolOps, ColumnsPointToTheDynamicsInForceAndTheMarkListsThem) {
    CVerticalEventChunk* before = nullptr;
    CVerticalEventChunk* after = nullptr;
    CVerticalEventChunk* later = nullptr;
    // The two events stand on either side of the mark that follows: 0x0800 is before its position
    // 0x1000 and 0x3000 after it.
    Step(44000, [&] {
        before = CVerticalEventChunk::InsertInMeasure(&Transaction(), Measure(0), 0x0800);
        after = CVerticalEventChunk::InsertInMeasure(&Transaction(), Measure(0), 0x3000);
    });
    CDynaSymbolChunk* piano = nullptr;
    Step(44019, [&] { piano = CDynaSymbolChunk::CreateDynamics(&Transaction(), Measure(0), 5, 0x1000); });
    ASSERT_NE(piano, nullptr);
    // A column inserted later takes the mark in force at its place.
    Step(44000, [&] { later = CVerticalEventChunk::InsertInMeasure(&Transaction(), Measure(1), 0x0800); });
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(before->GetDynamics(), nullptr);
    EXPECT_EQ(after->GetDynamics(), piano);
    EXPECT_EQ(later->GetDynamics(), piano);
    // The list must hold both the event that was there when the mark came and the one inserted
    // later, in this order.
    EXPECT_EQ(piano->GetVerticalEvents(), (std::vector<CVerticalEventChunk*>{after, later}));

    const uint32_t p = piano->GetId();
    Step(44040, [&] { piano->Delete(&Transaction(), 0); });
    EXPECT_EQ(after->GetDynamics(), nullptr);
    EXPECT_EQ(later->GetDynamics(), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* back = dynamic_cast<CDynaSymbolChunk*>(Measure(0)->FindChunkById(p));
    ASSERT_NE(back, nullptr);
    // The events themselves were not deleted, so their old pointers still hold, but they must now
    // point to the restored mark.
    EXPECT_EQ(after->GetDynamics(), back);
    EXPECT_EQ(later->GetDynamics(), back);
    // A column that goes leaves the mark's list.
    Step(44044, [&] { later->Delete(&Transaction(), 0); });
    EXPECT_EQ(back->GetVerticalEvents(), (std::vector<CVerticalEventChunk*>{after}));
}

TEST_F(PointSymbolOps, PasteCopiesValuesButNoTempoMarks) {
    CSimpleMeasureChunk* source = Create(CDynaSymbolChunk::kTag, 9, 0x1000);
    Step(44000, [&] {
        source->ChangeVerticalPosition(&Transaction(), 0x08800E00);
        source->ChangeUncommonName(&Transaction(), "ff!");
        // The cast holds because Create was given the tag of this class.
        static_cast<CDynaSymbolChunk*>(source)->SetVolumeUndoable(&Transaction(), 111);
    });
    CTempoMarkChunk* mark = nullptr;
    Step(44096, [&] {
        mark = CTempoMarkChunk::CreateTempoMark(&Transaction(), Measure(0), 0x800,
                                                static_cast<uint32_t>(Transaction().NextObjectId()));
    });
    ASSERT_NE(mark, nullptr);

    const Bytes before = State();
    // Pasting enters each copy under the id of its source, so a lookup by the old id gives the new
    // symbol.
    CPasteAssociationsMap map;
    Step(44093, [&] {
        // The last argument shifts the copy: 0x1000 + 0x200 gives the 0x1200 expected below.
        source->PasteCopy(Measure(1), &Transaction(), &map, 0, 0x200);
        mark->PasteCopy(Measure(1), &Transaction(), &map, 0, 0);
    });
    // Two symbols were pasted but one arrived, since a tempo mark makes no copy. The check also
    // guards the access to the first element.
    ASSERT_EQ(Measure(1)->GetChunks().size(), 1u);
    auto* copy = dynamic_cast<CDynaSymbolChunk*>(Measure(1)->GetChunks()[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPosition(), 0x1200);
    EXPECT_EQ(copy->GetVerticalPosition(), 0x08800E00);
    EXPECT_EQ(copy->GetUncommonName(), "ff!");
    EXPECT_EQ(copy->GetVolume(), 111);
    // The width follows the text, one unit for each character: "ff!" has three.
    EXPECT_EQ(copy->GetWidth(), 3);
    EXPECT_EQ(map.Find(source->GetId()), copy);
    EXPECT_EQ(map.Find(mark->GetId()), nullptr);

    const Bytes after = State();
    // Both pastes ran in one step, so a single undo takes the whole paste back.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), before);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(State(), after);
}

TEST_F(PointSymbolOps, VerticalMovesOfOneSymbolFoldIntoOneAtom) {
    CSimpleMeasureChunk* breath = Create(CBreathChunk::kTag, 0, 0);
    const int32_t start = breath->GetVerticalPosition();
    Transaction().Begin(44000);
    breath->ChangeVerticalPosition(&Transaction(), 0x08800100);
    breath->ChangeVerticalPosition(&Transaction(), 0x08800200);
    breath->ChangeVerticalPosition(&Transaction(), 0x08800300);
    // Moves of the same symbol are merged as they are added, so the count is already 1 before the
    // step is committed.
    EXPECT_EQ(Transaction().GetCurrent()->GetCount(), 1u);
    Transaction().Commit();
    EXPECT_EQ(breath->GetVerticalPosition(), 0x08800300);
    ASSERT_TRUE(History().Undo());
    // Back to the height before the first move, not to 0x08800200, the value the last move
    // replaced.
    EXPECT_EQ(breath->GetVerticalPosition(), start);
}

TEST_F(PointSymbolOps, WithoutRecordingSymbolsChangeDirectly) {
    // A transaction without a history applies changes but keeps nothing to undo. It shares the
    // document's id counter, so ids made through it do not clash with the others.
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    direct.Begin(44017);
    auto* word = dynamic_cast<CTempoSymbolChunk*>(
        CSimpleMeasureChunk::CreateInMeasure(&direct, Measure(0), CTempoSymbolChunk::kTag, 3, 0x10));
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(word->ChangeTempoUndoable(&direct, 50));
    EXPECT_TRUE(word->ChangeUncommonName(&direct, "Adagietto"));
    EXPECT_EQ(word->GetTempo(), 50);
    // "Adagietto" has nine characters, hence the width 9.
    EXPECT_EQ(word->GetWidth(), 9);
    EXPECT_TRUE(word->Delete(&direct, 0));
    direct.Commit();
    EXPECT_TRUE(Measure(0)->GetChunks().empty());
    // Creation, two changes and a deletion went through, yet the document's history has stayed
    // empty.
    EXPECT_FALSE(History().CanUndo());
}

TEST_F(PointSymbolOps, UnknownTagsAndLostMeasuresFail) {
    // Execute works on the measure directly, without a transaction, and returns false for a tag it
    // cannot create or a null measure.
    EXPECT_FALSE(COpSimpleMeasureChunkIns::Execute(Measure(0), enf::Tag("clef"), 0, 99, 0));
    EXPECT_FALSE(COpSimpleMeasureChunkIns::Execute(nullptr, CBreathChunk::kTag, 0, 99, 0));
    Step(44017, [&] {
        // An atom that fails to apply makes Add return false, so callers have to check the result.
        EXPECT_FALSE(Transaction().Add(
            std::make_unique<COpSimpleMeasureChunkIns>(Measure(0), enf::Tag("vert"), 0, 99, 0)));
    });
    EXPECT_TRUE(Measure(0)->GetChunks().empty());
}

}  // namespace

namespace {

// The number of a step is also the number of its text in the string table, so a step without an
// entry would have an empty name.
TEST(PointSymbolSteps, EveryUndoStepHasItsText) {
    const int32_t ids[] = {kStepDeleteSymbol,       kStepInsertJump,          kStepDeleteJump,
                           kStepRemoveTempoMark,    kStepDynamicSymbolProperties, kStepTempoMarkProperties,
                           kStepInsertArpeggio,     kStepDeleteArpeggio,      kStepDeleteMidiEvent,
                           kStepDeleteExpression};
    for (int32_t id : ids) EXPECT_FALSE(QvLoadString(static_cast<unsigned>(id)).empty()) << id;
    EXPECT_EQ(QvLoadString(kStepDeleteMidiEvent), "Delete midi event");
}

}  // namespace
