/*
 * Checks who holds an object after it has been deleted from a score. Delete, and the edits that
 * delete something on their own, answer a TDeletion whose taken member keeps the object alive
 * until that answer is reset or goes out of scope. The tests create an object, delete it, look at
 * it through the answer, drop the answer and then use undo and redo, which find the object again
 * by id. Several run once with the recording transaction and once without undo, since the
 * hand-over has to work the same way in both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/base/SimpleMeasureChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/TestChunks.h"

namespace {

// One staff, one column and a column of events in its measure.
struct THandOverScore {
    qvtest::TColumnScore score{1, 1};
    // Borrowed: the measure owns the event, and AdoptChunk in the constructor answers the pointer
    // kept here.
    CVerticalEventChunk* event = nullptr;

    THandOverScore() {
        event = static_cast<CVerticalEventChunk*>(
            Measure()->AdoptChunk(std::make_unique<CVerticalEventChunk>(score.doc.GetIdCounter().Next())));
    }
    CMeasure* Measure() const { return score.Measure(0, 0); }
    CUndoTransaction& T() { return score.Transaction(); }
    CUndoHistory& History() { return score.doc.GetHistory(); }
    // Null for an empty voice and also for one that holds something other than a stem.
    CStemChunk* StemOf(int32_t voice) const { return dynamic_cast<CStemChunk*>(event->GetVoiceSlot(voice)); }
};

// A measure chunk that says when it dies.
class CMortalChunk : public CTestMeasureChunk {
public:
    // The flag belongs to the test and is written in the destructor, so it must outlive the chunk.
    CMortalChunk(uint32_t id, bool* died) : CTestMeasureChunk(id), m_died(died) {}
    ~CMortalChunk() override { *m_died = true; }

private:
    bool* m_died;
};

// Runs one check over several kinds of chunk. Each case knows how to make its chunk and how to
// look it up by id in the place where that kind lives: a voice slot, a stem or a measure.
TEST(DeletionHandOver, ARecordedDeletionHandsTheChunkToItsCallerAndUndoBringsItBack) {
    struct TCase {
        const char* kind;
        // Makes the chunk to delete (inside an open step).
        std::function<CChunk*(THandOverScore&)> make;
        // The chunk of the id where it lived, or null.
        std::function<CScoreObject*(THandOverScore&, uint32_t)> find;
    };
    const auto inMeasure = [](THandOverScore& s, uint32_t id) -> CScoreObject* {
        return s.Measure()->FindChunkById(id);
    };
    // Builds a lookup for one voice. The id is compared too, so another chunk in the same slot
    // does not pass for the deleted one.
    const auto inVoice = [](int32_t voice) {
        return [voice](THandOverScore& s, uint32_t id) -> CScoreObject* {
            CChunk* chunk = s.event->GetVoiceSlot(voice);
            return chunk != nullptr && chunk->GetId() == id ? chunk : nullptr;
        };
    };
    const TCase cases[] = {
        {"stem", [](THandOverScore& s) { return CStemChunk::InsertInVoice(&s.T(), s.event, 0, 5); },
         inVoice(0)},
        {"rest", [](THandOverScore& s) { return CRestChunk::InsertInVoice(&s.T(), s.event, 1, 4); },
         inVoice(1)},
        {"head",
         [](THandOverScore& s) -> CChunk* {
             // The chord gets two heads and the second is deleted, so the stem still has a note
             // afterwards and the case is about the head alone.
             auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.T(), s.event, 0, 5));
             CNoteChunk::InsertOnStem(&s.T(), stem, 0x88000);
             return CNoteChunk::InsertOnStem(&s.T(), stem, 0x88003);
         },
         [](THandOverScore& s, uint32_t id) -> CScoreObject* {
             // The stem is fetched again on each lookup, and a voice without one counts as not
             // found.
             return s.StemOf(0) != nullptr ? s.StemOf(0)->FindNoteById(id) : nullptr;
         }},
        {"clef",
         [](THandOverScore& s) -> CChunk* {
             return CClefChunk::InsertClef(&s.T(), s.Measure(), 0x100, s.score.doc.GetIdCounter().Next());
         },
         inMeasure},
        {"text",
         [](THandOverScore& s) -> CChunk* { return CTextChunk::InsertText(&s.T(), s.Measure(), 0x100); },
         inMeasure},
        {"dynamics",
         [](THandOverScore& s) -> CChunk* {
             return CSimpleMeasureChunk::CreateInMeasure(&s.T(), s.Measure(), CDynaSymbolChunk::kTag, 7,
                                                         0x100);
         },
         inMeasure},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        THandOverScore s;
        s.T().Begin(44017);
        CChunk* chunk = c.make(s);
        s.T().Commit();
        ASSERT_NE(chunk, nullptr);
        const uint32_t id = chunk->GetId();
        // Proves that the lookup finds the chunk while it is there; otherwise the null checks
        // after the deletion could pass for the wrong reason.
        ASSERT_EQ(c.find(s, id), chunk);

        s.T().Begin(44040);
        // Keeping the answer in a variable is what makes it legal to go on using the raw pointer
        // after the step is committed.
        TDeletion deleted = chunk->Delete(&s.T(), 0);
        s.T().Commit();
        EXPECT_TRUE(deleted);
        // Out of the score and unreachable by its id, yet alive in the caller's hands.
        EXPECT_EQ(deleted.taken.get(), chunk);
        EXPECT_EQ(chunk->GetId(), id);
        EXPECT_EQ(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
        // Destroys the removed chunk before undo runs, so undo cannot lean on the old object. From
        // here on the raw pointer is dead and the saved id is used.
        deleted = TDeletion();

        // The atom holds nothing: undo makes the chunk anew under its id, redo takes it out again.
        ASSERT_TRUE(s.History().Undo());
        // Asks for any object of that id, not for the old address, since undo makes a new one.
        EXPECT_NE(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
        ASSERT_TRUE(s.History().Redo());
        EXPECT_EQ(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

// Uses a chunk that reports its own destruction to pin down the moment it dies: not during the
// deletion and not at Commit, but when the caller lets go of the answer.
TEST(DeletionHandOver, TheChunkADeleteAtomTookOutDiesWithItsCallersAnswer) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recorded" : "without undo");
        THandOverScore s;
        bool died = false;
        CMeasureChunk* chunk =
            s.Measure()->AdoptChunk(std::make_unique<CMortalChunk>(s.T().NextObjectId(), &died));

        TDeletion deleted;
        if (recording) {
            s.T().Begin(44040);
            deleted = chunk->Delete(&s.T(), 0);
            s.T().Commit();
            EXPECT_TRUE(s.History().CanUndo());
        } else {
            // A null transaction is a valid way to delete without undo, and no step is opened for
            // it.
            deleted = chunk->Delete(nullptr, 0);
        }
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(died);
        EXPECT_EQ(deleted.taken.get(), chunk);
        // The link back to the measure is cleared as well, so the chunk in the caller's hands no
        // longer points into the score.
        EXPECT_EQ(chunk->GetMeasure(), nullptr);
        EXPECT_EQ(s.Measure()->FindChunkById(chunk->GetId()), nullptr);

        // Assigning an empty answer releases the one held before, and with it the chunk.
        deleted = TDeletion();
        EXPECT_TRUE(died);
    }
}

TEST(DeletionHandOver, ASpannerDeletedThroughItsAtomIsTheCallersUntilTheAnswerDies) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recorded" : "without undo");
        qvtest::TColumnScore score(1, 3);
        CUndoTransaction& t = score.Transaction();
        t.Begin(44000);
        // Runs from the first column to the third. The staff lists it, so it is looked up there
        // and not in a measure.
        CHairpinChunkData* hairpin =
            CHairpinChunkData::CreateHairpin(&t, score.Measure(0, 0), 0x0800, score.Measure(2, 0), 0x6000, 2);
        t.Commit();
        ASSERT_NE(hairpin, nullptr);
        const uint32_t id = hairpin->GetId();

        // A transaction without any of its three parts stands for editing without undo. It
        // suffices here because the deletion needs no new ids.
        CUndoTransaction direct(nullptr, nullptr, nullptr);
        TDeletion deleted = hairpin->Delete(recording ? &t : &direct, 0);
        // Without undo the answer says false, as it always has; the hold comes back all the same.
        EXPECT_EQ(static_cast<bool>(deleted), recording);
        EXPECT_EQ(deleted.taken.get(), hairpin);
        EXPECT_EQ(hairpin->GetId(), id);
        EXPECT_EQ(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
        deleted = TDeletion();
        // In this run the history holds the creation of the hairpin alone, so an undo would take
        // that back instead of the deletion.
        if (!recording) continue;

        // The deletion was made outside Begin and Commit, yet it forms one step that a single undo
        // reverses.
        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_NE(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
        ASSERT_TRUE(score.doc.GetHistory().Redo());
        EXPECT_EQ(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

// Covers edits in which the deletion may be a side effect, such as stacking columns or moving a
// spanner to another staff. Whatever the edit is called on, its answer must hold the object that
// left the score, both with and without undo.
TEST(DeletionHandOver, AnObjectThatAnEditOfItsOwnDeletesIsHandedToTheEditsCaller) {
    using TScore = qvtest::TColumnScore;
    struct TCase {
        const char* kind;
        // Sets the score up and answers the object the edit takes out.
        std::function<CScoreObject*(TScore&, CUndoTransaction&)> make;
        // The edit, answering the deletion of that object.
        std::function<TDeletion(TScore&, CScoreObject*, CUndoTransaction&)> edit;
        // The object of the id where it lived, or null.
        std::function<CScoreObject*(TScore&, uint32_t)> find;
    };
    const auto column = [](TScore& s, uint32_t id) -> CScoreObject* { return s.manager->FindSystemById(id); };
    // Spanners and beams are listed by their staff. One that has moved to the second staff, or is
    // gone altogether, is therefore not found here.
    const auto inFirstStaff = [](TScore& s, uint32_t id) -> CScoreObject* {
        return s.Staff(0)->FindChunkById(id);
    };
    const auto hairpin = [](TScore& s, CUndoTransaction& t) -> CScoreObject* {
        return CHairpinChunkData::CreateHairpin(&t, s.Measure(0, 0), 0x0800, s.Measure(2, 0), 0x6000, 2);
    };
    // Makes a vertical event in the first column of the given staff, with one stem in voice 0 and
    // one head on it, and answers the stem.
    const auto stemAt = [](TScore& s, CUndoTransaction& t, int32_t staff) {
        CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, s.Measure(0, staff), 0x1000);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 5));
        CNoteChunk::InsertOnStem(&t, stem, 0x88000);
        return stem;
    };
    const TCase cases[] = {
        {"measure", [](TScore& s, CUndoTransaction&) -> CScoreObject* { return s.Measure(1, 0); },
         [](TScore&, CScoreObject* o, CUndoTransaction& t) { return static_cast<CMeasure*>(o)->Delete(&t); },
         [](TScore& s, uint32_t id) -> CScoreObject* { return s.Column(1)->FindMeasureById(id); }},
        {"column", [](TScore& s, CUndoTransaction&) -> CScoreObject* { return s.Column(1); },
         [](TScore&, CScoreObject* o, CUndoTransaction& t) { return static_cast<CSystem*>(o)->Delete(&t); },
         column},
        {"staff", [](TScore& s, CUndoTransaction&) -> CScoreObject* { return s.Staff(1); },
         [](TScore&, CScoreObject* o, CUndoTransaction& t) { return static_cast<CStaff*>(o)->Delete(&t); },
         [](TScore& s, uint32_t id) -> CScoreObject* { return s.manager->FindStaffById(id); }},
        {"column stacked onto the next",
         [](TScore& s, CUndoTransaction&) -> CScoreObject* {
             s.Measure(0, 1)->SetVisible(false);
             return s.Column(0);
         },
         [](TScore& s, CScoreObject* o, CUndoTransaction& t) {
             // Called on the column that stays, with the one to be removed as argument, so the
             // answer holds the argument and not the object the call is made on.
             return s.Column(1)->StackOntoFrom(static_cast<CSystem*>(o), &t);
         },
         column},
        {"vertical event left without voices",
         [stemAt](TScore& s, CUndoTransaction& t) -> CScoreObject* {
             // This stem is the event's sole voice. Deleting it leaves the event empty, and so the
             // event itself is the object taken out.
             CStemChunk* stem = stemAt(s, t, 0);
             stem->SetPreselected();
             return stem->GetVerticalEvent();
         },
         [](TScore&, CScoreObject* o, CUndoTransaction& t) {
             CVerticalEventChunk::TVoicesDeletion deleted =
                 static_cast<CVerticalEventChunk*>(o)->DeletePreselected(&t);
             // No voice is left, which is answered as -1.
             EXPECT_EQ(deleted.firstLeft, -1);
             // The move is needed because a member of a local variable is not moved by a plain
             // return, and the answer carries ownership.
             return std::move(deleted.column);
         },
         [](TScore& s, uint32_t id) -> CScoreObject* { return s.Measure(0, 0)->FindChunkById(id); }},
        {"spanner remade in its anchors' staff", hairpin,
         [](TScore& s, CScoreObject* o, CUndoTransaction& t) {
             auto* data = static_cast<CHairpinChunkData*>(o);
             // Both anchors go to the second staff before the spanner is asked to follow. The old
             // object is then taken out of the first staff.
             data->GetStartAnchor()->ChangeMeasure(&t, s.Measure(0, 1), 0x0800);
             data->GetEndAnchor()->ChangeMeasure(&t, s.Measure(2, 1), 0x6000);
             return data->MoveToAnchorStaff(&t);
         },
         inFirstStaff},
        {"spanner whose anchors part", hairpin,
         [](TScore& s, CScoreObject* o, CUndoTransaction& t) {
             auto* data = static_cast<CHairpinChunkData*>(o);
             // One anchor alone changes staff, so the two ends now lie in staves 0 and 1 and the
             // spanner has no common staff to follow.
             data->GetEndAnchor()->ChangeMeasure(&t, s.Measure(2, 1), 0x6000);
             return data->MoveToAnchorStaff(&t);
         },
         inFirstStaff},
        {"beam whose members part",
         [stemAt](TScore& s, CUndoTransaction& t) -> CScoreObject* {
             CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&t, s.Staff(0));
             // The members are put in different staves from the start, so the edit needs no
             // further preparation to find them apart.
             for (int32_t staff : {0, 1}) beam->AssociateChunk(&t, stemAt(s, t, staff));
             return beam;
         },
         [](TScore&, CScoreObject* o, CUndoTransaction& t) {
             return static_cast<CBeamChunkData*>(o)->MoveToAnchorStaff(&t);
         },
         inFirstStaff},
    };
    for (const TCase& c : cases) {
        for (const bool recording : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.kind << (recording ? ", recorded" : ", without undo"));
            TScore s(2, 3);
            // Unlike the transaction in the hairpin test, this one gets the document's id counter,
            // because the cases also create objects through it and their ids must not clash with
            // those already in the score.
            CUndoTransaction direct(nullptr, nullptr, &s.doc.GetIdCounter());
            // Creation and edit go through this one reference, so the same code serves both runs.
            CUndoTransaction& t = recording ? s.Transaction() : direct;
            t.Begin(44017);
            CScoreObject* object = c.make(s, t);
            t.Commit();
            ASSERT_NE(object, nullptr);
            const uint32_t id = object->GetId();
            // Checks the lookup while the object is still in place, so that a null after the edit
            // means it really left.
            ASSERT_EQ(c.find(s, id), object);

            t.Begin(44040);
            // Moves of anchors made inside the edit fall into this step too, so one undo reverses
            // them together with the deletion.
            TDeletion deleted = c.edit(s, object, t);
            t.Commit();
            // Out of the score, yet alive in the caller's hands.
            EXPECT_EQ(deleted.taken.get(), object);
            EXPECT_EQ(object->GetId(), id);
            EXPECT_EQ(c.find(s, id), nullptr);
            EXPECT_EQ(s.doc.GetScore()->FindBrokenInvariant(), "");
            // The object dies before undo, which then has to restore it under its id without the
            // old instance.
            deleted = TDeletion();
            if (!recording) continue;

            ASSERT_TRUE(s.doc.GetHistory().Undo());
            EXPECT_NE(c.find(s, id), nullptr);
            EXPECT_EQ(s.doc.GetScore()->FindBrokenInvariant(), "");
            ASSERT_TRUE(s.doc.GetHistory().Redo());
            EXPECT_EQ(c.find(s, id), nullptr);
            EXPECT_EQ(s.doc.GetScore()->FindBrokenInvariant(), "");
        }
    }
}

// The refusal matters because the test still owns the chunk: an answer that also held it would
// give it two owners, and it would be destroyed twice.
TEST(DeletionHandOver, ADeletionWithoutUndoOfAChunkItsMeasureDoesNotListIsNotDoneAndChangesNothing) {
    struct TCase {
        const char* kind;
        std::function<std::unique_ptr<CMeasureChunk>(uint32_t)> make;
    };
    const TCase cases[] = {
        {"plain chunk", [](uint32_t id) { return std::make_unique<CTestMeasureChunk>(id); }},
        {"guitar chord", [](uint32_t id) { return std::make_unique<CGuitarChordChunk>(id); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        THandOverScore s;
        // Declared after the score, so it is destroyed first, while the measure it points to still
        // exists.
        std::unique_ptr<CMeasureChunk> chunk = c.make(s.T().NextObjectId());
        // Sets the chunk's pointer to the measure without entering it in the measure's list, which
        // is the mismatch this test is about.
        chunk->LinkMeasure(s.Measure());
        const size_t listed = s.Measure()->GetChunks().size();

        TDeletion deleted = chunk->Delete(nullptr, 0);
        // The answer is false and empty, and the chunk keeps its link to the measure: a refused
        // deletion must not leave half of its work behind.
        EXPECT_FALSE(deleted);
        EXPECT_EQ(deleted.taken, nullptr);
        EXPECT_EQ(chunk->GetMeasure(), s.Measure());
        EXPECT_EQ(s.Measure()->GetChunks().size(), listed);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

}  // namespace
