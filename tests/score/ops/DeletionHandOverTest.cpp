#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/symbols/ClefChunk.h"
#include "score/symbols/DynaSymbolChunk.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/SimpleMeasureChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TextChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "tests/score/MeasureTestSupport.h"
#include "tests/score/TestChunks.h"

namespace {

// One staff, one column and a column of events in its measure.
struct THandOverScore {
    qvtest::TColumnScore score{1, 1};
    CVerticalEventChunk* event = nullptr;

    THandOverScore() {
        event = static_cast<CVerticalEventChunk*>(
            Measure()->AdoptChunk(std::make_unique<CVerticalEventChunk>(score.doc.GetIdCounter().Next())));
    }
    CMeasure* Measure() const { return score.Measure(0, 0); }
    CUndoTransaction& T() { return score.Transaction(); }
    CUndoHistory& History() { return score.doc.GetHistory(); }
    CStemChunk* StemOf(int32_t voice) const { return dynamic_cast<CStemChunk*>(event->GetVoiceSlot(voice)); }
};

// A measure chunk that says when it dies.
class CMortalChunk : public CTestMeasureChunk {
public:
    CMortalChunk(uint32_t id, bool* died) : CTestMeasureChunk(id), m_died(died) {}
    ~CMortalChunk() override { *m_died = true; }

private:
    bool* m_died;
};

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
             auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.T(), s.event, 0, 5));
             CNoteChunk::InsertOnStem(&s.T(), stem, 0x88000);
             return CNoteChunk::InsertOnStem(&s.T(), stem, 0x88003);
         },
         [](THandOverScore& s, uint32_t id) -> CScoreObject* {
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
        ASSERT_EQ(c.find(s, id), chunk);

        s.T().Begin(44040);
        TDeletion deleted = chunk->Delete(&s.T(), 0);
        s.T().Commit();
        EXPECT_TRUE(deleted);
        // Out of the score and unreachable by its id, yet alive in the caller's hands.
        EXPECT_EQ(deleted.taken.get(), chunk);
        EXPECT_EQ(chunk->GetId(), id);
        EXPECT_EQ(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
        deleted = TDeletion();

        // The atom holds nothing: undo makes the chunk anew under its id, redo takes it out again.
        ASSERT_TRUE(s.History().Undo());
        EXPECT_NE(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
        ASSERT_TRUE(s.History().Redo());
        EXPECT_EQ(c.find(s, id), nullptr);
        EXPECT_EQ(s.score.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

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
            deleted = chunk->Delete(nullptr, 0);
        }
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(died);
        EXPECT_EQ(deleted.taken.get(), chunk);
        EXPECT_EQ(chunk->GetMeasure(), nullptr);
        EXPECT_EQ(s.Measure()->FindChunkById(chunk->GetId()), nullptr);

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
        CHairpinChunkData* hairpin =
            CHairpinChunkData::CreateHairpin(&t, score.Measure(0, 0), 0x0800, score.Measure(2, 0), 0x6000, 2);
        t.Commit();
        ASSERT_NE(hairpin, nullptr);
        const uint32_t id = hairpin->GetId();

        CUndoTransaction direct(nullptr, nullptr, nullptr);
        TDeletion deleted = hairpin->Delete(recording ? &t : &direct, 0);
        // Without undo the answer says false, as it always has; the hold comes back all the same.
        EXPECT_EQ(static_cast<bool>(deleted), recording);
        EXPECT_EQ(deleted.taken.get(), hairpin);
        EXPECT_EQ(hairpin->GetId(), id);
        EXPECT_EQ(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
        deleted = TDeletion();
        if (!recording) continue;

        ASSERT_TRUE(score.doc.GetHistory().Undo());
        EXPECT_NE(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
        ASSERT_TRUE(score.doc.GetHistory().Redo());
        EXPECT_EQ(score.Staff(0)->FindChunkById(id), nullptr);
        EXPECT_EQ(score.doc.GetScore()->FindBrokenInvariant(), "");
    }
}

}  // namespace
