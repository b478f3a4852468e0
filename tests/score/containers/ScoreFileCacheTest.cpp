// The autosave's pieces of the score file: joined they are always the whole write, and an edit that
// stays in its column writes only that column and its neighbours afresh.
#include "score/containers/ScoreFileCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/MultiOperation.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "tests/edit/TestCellAtom.h"
#include "fixtures/score/TestDocument.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitch = 0x88000;

// Three staves of eight columns, a chord on every beat.
CSystemManager* MakeScore(qvtest::CTestDocument& doc) {
    return qvtest::MakeGridScore(doc, 3, 8, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
        for (int beat = 0; beat < 4; ++beat) measure.CreateStemAt(&direct, kPitch + (c + s + beat) % 5, beat * 0.25, kQuarter, 0);
    });
}

// Pieces taken before any mark: the file head alone is written.
TEST(ScoreFileCacheTest, ATakeWithNothingMarkedWritesOnlyTheHead) {
    qvtest::CTestDocument doc;
    MakeScore(doc);
    TPieceTable pieces;
    ASSERT_TRUE(doc.GetFileCache().Take(*doc.GetScore(), pieces));
    EXPECT_TRUE(doc.GetFileCache().GetLastWroteAll());
    EXPECT_TRUE(SameAsWholeWrite(*doc.GetScore(), pieces));
    ASSERT_TRUE(doc.GetFileCache().Take(*doc.GetScore(), pieces));
    EXPECT_FALSE(doc.GetFileCache().GetLastWroteAll());
    EXPECT_EQ(doc.GetFileCache().GetLastWritten(), 1u);
    EXPECT_TRUE(SameAsWholeWrite(*doc.GetScore(), pieces));
}

// Each edit, its undo and its redo: the pieces join to the whole write, and an edit that stays in
// its column writes at most the head, three columns, the start barline and its staff's two pieces.
TEST(ScoreFileCacheTest, EditsWriteWhatTheyMayHaveChangedAndThePiecesStayWhole) {
    struct TCase {
        const char* name;
        int column;
        bool local;
        std::function<void(CUndoTransaction&, CMeasure&)> edit;
    };
    const std::vector<TCase> cases = {
        {"head added to a chord", 4, true,
         [](CUndoTransaction& t, CMeasure& m) { m.CreateStemAt(&t, kPitch + 9, 0.5, kQuarter, 0); }},
        {"chord in a new voice", 0, true,
         [](CUndoTransaction& t, CMeasure& m) { m.CreateStemAt(&t, kPitch + 3, 0.125, kQuarter, 1); }},
        {"chord in the last column", 7, true,
         [](CUndoTransaction& t, CMeasure& m) { m.CreateStemAt(&t, kPitch + 2, 0.75, kQuarter, 0); }},
        {"key signature", 3, false,
         [](CUndoTransaction& t, CMeasure& m) { m.SetKeySignature(&t, 3, CKeySignatureChunk::kFlats, false); }},
        {"clef", 5, false,
         [](CUndoTransaction& t, CMeasure& m) {
             if (CClefChunk* clef = CClefChunk::InsertClef(&t, &m, 0, static_cast<uint32_t>(t.NextObjectId())))
                 clef->ChangeKind(&t, CClefChunk::kBass);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::CTestDocument doc;
        CSystemManager* manager = MakeScore(doc);
        CMeasure& measure = *manager->GetSystem(c.column)->GetMeasure(1);
        EXPECT_TRUE(qvtest::FilePiecesHold(doc));
        CUndoTransaction& transaction = doc.GetTransaction();
        transaction.Begin(44000);
        c.edit(transaction, measure);
        ASSERT_TRUE(transaction.Commit());
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step == 1) ASSERT_TRUE(doc.GetHistory().Undo());
            if (step == 2) ASSERT_TRUE(doc.GetHistory().Redo());
            EXPECT_TRUE(qvtest::FilePiecesHold(doc));
            EXPECT_EQ(doc.GetFileCache().GetLastWroteAll(), !c.local);
            if (c.local) EXPECT_LE(doc.GetFileCache().GetLastWritten(), 7u);
        }
    }
}

// An atom of another score is no change here; an atom of another model may change anything.
TEST(ScoreFileCacheTest, AtomsOfOtherScoresMarkNothingAndOtherAtomsMarkAll) {
    qvtest::CTestDocument doc;
    MakeScore(doc);
    qvtest::CTestDocument other;
    CSystemManager* otherManager = MakeScore(other);
    EXPECT_TRUE(qvtest::FilePiecesHold(doc));

    other.GetTransaction().Begin(44000);
    otherManager->GetSystem(2)->GetMeasure(0)->CreateStemAt(&other.GetTransaction(), kPitch + 7, 0.25, kQuarter, 0);
    ASSERT_TRUE(other.GetTransaction().Commit());
    doc.GetFileCache().NoteApplied(*other.GetHistory().GetCurrent());
    EXPECT_TRUE(qvtest::FilePiecesHold(doc));
    EXPECT_EQ(doc.GetFileCache().GetLastWritten(), 1u);

    TCellModel model{{{1, 0}}, {}};
    doc.GetTransaction().Begin(44000);
    doc.GetTransaction().Add(CTestCellAtom::Set(model, 1, 5));
    ASSERT_TRUE(doc.GetTransaction().Commit());
    EXPECT_TRUE(qvtest::FilePiecesHold(doc));
    EXPECT_TRUE(doc.GetFileCache().GetLastWroteAll());
}

// A new score, or one whose structure changed outside the marks, is written whole.
TEST(ScoreFileCacheTest, AnotherScoreOrAnotherStructureIsWrittenWhole) {
    qvtest::CTestDocument doc;
    CSystemManager* manager = MakeScore(doc);
    EXPECT_TRUE(qvtest::FilePiecesHold(doc));
    manager->InsertSystemRaw(3, CSystem::kDefaultWidth, 1);
    EXPECT_TRUE(qvtest::FilePiecesHold(doc));
    EXPECT_TRUE(doc.GetFileCache().GetLastWroteAll());

    qvtest::CTestDocument other;
    MakeScore(other);
    TPieceTable pieces;
    ASSERT_TRUE(doc.GetFileCache().Take(*other.GetScore(), pieces));
    EXPECT_TRUE(doc.GetFileCache().GetLastWroteAll());
    EXPECT_TRUE(SameAsWholeWrite(*other.GetScore(), pieces));
}

}  // namespace
