// An object that finds itself incomplete once a load is over leaves its owner and hands the owner's
// hold on it back to the loader, which lets it die; what stays behind is whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Each case builds an object that lacks something it needs and confirms that an owner holds it. It
// then calls DropAfterLoad, which must return that same object and take it out of the owner. The
// score's invariants are checked twice, once while the object is still alive outside its owner and
// once after it has died.
TEST(DropAfterLoad, EachKindThatCannotStandHandsItsOwnersHoldBack) {
    using TScore = qvtest::TColumnScore;
    struct TCase {
        const char* kind;
        // Leaves an object of the kind incomplete, in the score or in the load's list, and answers it.
        std::function<CScoreObject*(TScore&, TObjectList&, CUndoTransaction&)> make;
        // Whether the owner the object had still holds it.
        std::function<bool(TScore&, const TObjectList&, CScoreObject*)> held;
    };
    // Two of the cases share this check, since in both the measure is the owner.
    const auto inMeasure = [](TScore& s, const TObjectList&, CScoreObject* object) {
        return s.Measure(0, 0)->GetChunks().contains(static_cast<CMeasureChunk*>(object));
    };
    const TCase cases[] = {
        {"vertical event without voices",
         [](TScore& s, TObjectList&, CUndoTransaction& t) -> CScoreObject* {
             return CVerticalEventChunk::InsertInMeasure(&t, s.Measure(0, 0), 0x1000);
         },
         inMeasure},
        {"vertical event that its measure does not list",
         [](TScore& s, TObjectList& load, CUndoTransaction& t) -> CScoreObject* {
             // Here the load's list is the owner: the event points to the measure, but the measure
             // does not list it. It is the first object adopted, hence Owns(0) as the check.
             auto* event = static_cast<CVerticalEventChunk*>(
                 load.Adopt(std::make_unique<CVerticalEventChunk>(s.doc.GetIdCounter().Next())));
             event->LinkMeasure(s.Measure(0, 0));
             return event;
         },
         [](TScore&, const TObjectList& load, CScoreObject*) { return load.Owns(0); }},
        {"spanner anchor no spanner took",
         [](TScore& s, TObjectList&, CUndoTransaction&) -> CScoreObject* {
             // The measure owns this end piece, but no spanner data refers to it, so nothing would
             // ever use it.
             return s.Measure(0, 0)->AdoptChunk(
                 std::make_unique<CLongChunkEnd>(enf::Tag("slu["), s.doc.GetIdCounter().Next()));
         },
         inMeasure},
        {"tie without its end note",
         [](TScore& s, TObjectList&, CUndoTransaction& t) -> CScoreObject* {
             // The tie needs a real first note, so a column, a stem and a head are built for it.
             // Only end 0 is set, and end 1 stays empty.
             CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, s.Measure(0, 0), 0x1000);
             auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 5));
             CNoteChunk* note = CNoteChunk::InsertOnStem(&t, stem, 0x88000);
             CLongChunkData* tie =
                 s.Staff(0)->AddLongChunk(std::make_unique<CTieChunkData>(s.doc.GetIdCounter().Next()));
             static_cast<CTieChunkData*>(tie)->SetNoteAt(0, note);
             return tie;
         },
         [](TScore& s, const TObjectList&, CScoreObject* object) {
             return s.Staff(0)->FindChunkById(object->GetId()) != nullptr;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Score and list are new for each case, so what one object leaves behind cannot affect the
        // next.
        TScore s(1, 1);
        TObjectList load;
        CUndoTransaction direct(nullptr, nullptr, &s.doc.GetIdCounter());
        CScoreObject* object = c.make(s, load, direct);
        ASSERT_NE(object, nullptr);
        // Without this precondition the later check that the owner has let go could pass for an
        // object it never held.
        ASSERT_TRUE(c.held(s, load, object));

        std::unique_ptr<CScoreObject> hold = object->DropAfterLoad(nullptr);
        EXPECT_EQ(hold.get(), object);
        // Asked while hold still keeps the object alive, because the tie's check reads the
        // object's id.
        EXPECT_FALSE(c.held(s, load, object));
        EXPECT_EQ(s.doc.GetScore()->FindBrokenInvariant(), "");
        // Destroys the object; its destructor must not upset a score it has already left.
        hold.reset();
        EXPECT_EQ(s.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

}  // namespace
