/*
 * Checks atoms that name their target by a path of seven ids: part, column, staff, measure and up
 * to three nested chunks. An atom built from live objects applies to them directly; once its
 * targets are released, or when it was built from ids alone, it searches the score it was given.
 * Two small atoms defined here drive the tests: one records what it reached, the other writes a
 * measure parameter and can merge. The fixture builds a fresh small score, and the later tests run
 * the atoms through transactions to check merging, undo, redo and rollback.
 */
#include "score/ops/ScoreAtomOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/score/TestDocument.h"
#include "edit/MultiOperation.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/SwapAtom.h"
#include "tests/edit/TestCellAtom.h"

namespace {

constexpr uint32_t kTestTag = 0x74657374;  // 'test'

// A measure chunk that holds further chunks by id, as a vertical event holds stems and a stem notes.
class CTestChunk : public CMeasureChunk {
public:
    explicit CTestChunk(uint32_t id) : CMeasureChunk(kTestTag, id) {}
    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool*, int32_t, int32_t, std::vector<int32_t>&, uint32_t) override {}
    // Looks at direct children only, so a path is followed one level at a time: 200 yields 300,
    // and 300 yields 400. The null for an unknown id is what makes the lookup of a wrong note id
    // fail.
    CChunk* FindLinkedChunk(uint32_t id) override {
        for (auto& child : children) {
            if (child->GetId() == id) return child.get();
        }
        return nullptr;
    }
    // Returns the new child and not this chunk, so chained calls nest:
    // AddChild(300)->AddChild(400) puts 400 inside 300. The pointer stays good when the vector
    // grows, because the chunk itself lives on the heap.
    CTestChunk* AddChild(uint32_t id) {
        return children.emplace_back(std::make_unique<CTestChunk>(id)).get();
    }

    std::vector<std::unique_ptr<CTestChunk>> children;
};

// Reaches its target through the path and remembers what it found there.
class CTestTouchAtom : public CScoreAtomOperation {
public:
    CTestTouchAtom() = default;
    // Addresses a chunk chain inside a measure, innermost last, or the measure itself.
    CTestTouchAtom(CMeasure* measure, const std::vector<CChunk*>& chunks, int32_t mergeKind = kMergeNone) {
        SetMergeKind(mergeKind);
        // The test compares before it decrements, so the body sees size - 1 down to 0 and an empty
        // list runs no round, although size_t cannot go below zero.
        for (size_t i = chunks.size(); i-- > 0;)
            SetPathEntry(kLevelChunk + static_cast<int32_t>(i), chunks[i]);
        // The depth counts the chunk levels in use; 0 makes the measure itself the target.
        SetDepth(static_cast<int32_t>(chunks.size()));
        SetPathFromMeasure(measure, Ids(), Objects());
    }
    // Takes ids without objects, so the first Apply has to search the score. The address may be
    // one that does not exist.
    CTestTouchAtom(const TIdPath& ids, int32_t depth) {
        Ids() = ids;
        SetDepth(depth);
    }

    std::unique_ptr<COperation> MakeInverse() const override {
        auto inverse = std::make_unique<CTestTouchAtom>();
        // Carries over the ids and the score but not the objects, so the inverse does its own
        // lookup when it is applied.
        CopyAddressTo(*inverse);
        return inverse;
    }
    bool Apply() override {
        // Cleared before the lookup, so that a failed Apply does not leave the object of an
        // earlier one to be mistaken for a result.
        touched = nullptr;
        if (!ResolveTargets()) return false;
        // Depth 2 gives kLevelChunk + 1, the second chunk of the chain; depth 0 gives the measure
        // level.
        const int32_t level = GetDepth() > 0 ? kLevelChunk + GetDepth() - 1 : kLevelMeasure;
        touched = GetPathObject<CScoreObject>(level);
        return true;
    }

    CScoreObject* touched = nullptr;
};

// Sets one numbered parameter of a measure; successive changes of one measure's parameter merge.
class CTestMeasureParamAtom : public TSwapAtom<CTestMeasureParamAtom, int32_t, int32_t> {
public:
    // The old value is read from the measure at construction, so an atom has to be made after the
    // change it follows has been applied. Made too early, it would hold an outdated old value and
    // would not continue the earlier atom.
    CTestMeasureParamAtom(CMeasure* measure, int32_t index, int32_t value)
        : TSwapAtom(measure->GetParam(index), value, index) {
        // Some merge kind must be set, since atoms left at kMergeNone do not count as having the
        // same target, not even when compared with themselves.
        SetMergeKind(kMergeNoteParam);
        SetPathFromMeasure(measure, Ids(), Objects());
    }
    // Sets neither address nor merge kind; the swap base supplies these together with the
    // exchanged values when it makes an inverse.
    explicit CTestMeasureParamAtom(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override {
        if (!ResolveTargets()) return false;
        // Writes the new value whatever the measure holds at that moment. Undo relies on the
        // inverse, whose new value is this atom's old one.
        GetPathObject<CMeasure>(kLevelMeasure)->SetParam(m_key, m_new);
        return true;
    }
    int32_t New() const { return m_new; }
};

// One part, two columns (10, 11), two staves (20, 21); measure 1cs in column c and staff s;
// in measure 100 a chunk 200 holding 300 holding 400.
class ScoreAtomOperationTest : public ::testing::Test {
protected:
    void SetUp() override { doc.SetScore(BuildScore()); }

    // Static and free of fixture state, so a test can build a second score with the very same ids
    // beside the document's own.
    static std::unique_ptr<CScore> BuildScore() {
        auto score = std::make_unique<CScore>();
        auto part = std::make_unique<CPart>(1);
        part->InitEmpty(score.get());
        CSystemManager* manager = part->GetSystemManager();
        // Placed as a load places them, from the list that keeps them until then.
        TObjectList made;
        for (int32_t c = 0; c < 2; ++c)
            manager->PlaceSystemAt(c, static_cast<CSystem*>(made.Adopt(std::make_unique<CSystem>(10 + c))));
        for (int32_t s = 0; s < 2; ++s)
            manager->PlaceStaffAt(s, static_cast<CStaff*>(made.Adopt(std::make_unique<CStaff>(20 + s))));
        // Columns and staves are all in place by now, as each measure is attached to one of both.
        // The ids come out as 100 and 101 in column 10, and 110 and 111 in column 11.
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t s = 0; s < 2; ++s) {
                CMeasure::AttachToSystem(std::make_unique<CMeasure>(100 + 10 * c + s), manager->GetSystem(c),
                                         manager->GetStaff(s));
            }
        }
        // The raw pointer is kept because the measure takes ownership on the next line, while the
        // children are still to be added.
        auto* chunk = new CTestChunk(200);
        manager->GetSystem(0)->GetMeasure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
        chunk->AddChild(300)->AddChild(400);
        score->AppendPart(std::move(part));
        return score;
    }

    CScore* Score() { return doc.GetScore(); }
    CSystemManager* Manager() { return Score()->GetPart(0)->GetSystemManager(); }
    CMeasure* Measure(int32_t column, int32_t staff) {
        return Manager()->GetSystem(column)->GetMeasure(staff);
    }
    // The cast holds because id 200 is given to a CTestChunk wherever this file creates it. The
    // chunk is looked up anew on each call, so a replaced chunk is found too.
    CTestChunk* Chunk() { return static_cast<CTestChunk*>(Measure(0, 0)->FindChunkById(200)); }

    qvtest::CTestDocument doc;
};

TEST_F(ScoreAtomOperationTest, LiveAtomAppliesWithoutLookupAndLooksUpAfterRelease) {
    CTestChunk* stem = Chunk()->children[0].get();
    CTestTouchAtom atom(Measure(0, 0), {Chunk(), stem});
    // The order is part, column, staff, measure, then the chunks from outer to inner. The unused
    // third chunk level stays 0.
    EXPECT_EQ(atom.GetIds(), (CScoreAtomOperation::TIdPath{1, 10, 20, 100, 200, 300, 0}));
    EXPECT_TRUE(atom.IsResolved());
    EXPECT_EQ(atom.GetScore(), nullptr);
    ASSERT_TRUE(atom.Apply());  // no score needed: the objects are live
    EXPECT_EQ(atom.touched, stem);

    // Drops the object pointers and keeps the ids, which is why the same stem can be found again
    // once a score is set.
    atom.ReleaseTargets();
    EXPECT_FALSE(atom.Apply());  // a lookup now, and there is no score
    atom.SetContext(&doc);
    ASSERT_TRUE(atom.Apply());
    EXPECT_EQ(atom.touched, stem);
}

// One address with the expected outcome of its lookup. The found id is compared only when the
// address is expected to resolve.
struct TResolveCase {
    const char* name;
    CScoreAtomOperation::TIdPath ids;
    int32_t depth;
    bool resolves;
    uint32_t foundId;  // id of the deepest object looked up; 0 for none
};

// Joins the fixture with the case parameter, so each case runs as a test of its own on a newly
// built score.
class ScoreAtomResolveTest : public ScoreAtomOperationTest,
                             public ::testing::WithParamInterface<TResolveCase> {};

TEST_P(ScoreAtomResolveTest, FollowsThePath) {
    const TResolveCase& c = GetParam();
    CTestTouchAtom atom(c.ids, c.depth);
    atom.SetContext(&doc);
    ASSERT_EQ(atom.Apply(), c.resolves);
    if (c.resolves) {
        // Apply can succeed with no object at all, as for the empty path, so null is mapped to 0
        // before the ids are compared.
        EXPECT_EQ(atom.touched != nullptr ? atom.touched->GetId() : 0u, c.foundId);
    }
}

// An id of 0 leaves its level out. Measure 100 is found through column 10 even though the path
// names staff 21, on which it does not lie; with no column, staff 21 leads to 111; with neither,
// the measure cannot be reached. Chunk ids beyond the depth are ignored: 999 does no harm at depth
// 0 and fails at depth 1. The case names become test name suffixes, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreAtomResolveTest,
    ::testing::Values(TResolveCase{"EmptyPath", {0, 0, 0, 0, 0, 0, 0}, 0, true, 0},
                      TResolveCase{"UnknownPart", {9, 0, 0, 0, 0, 0, 0}, 0, false, 0},
                      TResolveCase{"UnknownColumn", {1, 19, 20, 100, 0, 0, 0}, 0, false, 0},
                      TResolveCase{"UnknownStaff", {1, 10, 29, 100, 0, 0, 0}, 0, false, 0},
                      TResolveCase{
                          "MeasureThroughColumnDespiteOtherStaff", {1, 10, 21, 100, 0, 0, 0}, 0, true, 100},
                      TResolveCase{"MeasureThroughStaff", {1, 0, 21, 111, 0, 0, 0}, 0, true, 111},
                      TResolveCase{"MeasureNotInColumn", {1, 10, 20, 110, 0, 0, 0}, 0, false, 0},
                      TResolveCase{"MeasureWithoutContainer", {1, 0, 0, 100, 0, 0, 0}, 0, false, 0},
                      TResolveCase{"ChunkLevelUnusedAtDepthZero", {1, 10, 20, 100, 999, 0, 0}, 0, true, 100},
                      TResolveCase{"UnknownChunk", {1, 10, 20, 100, 999, 0, 0}, 1, false, 0},
                      TResolveCase{"NoteAtDepthThree", {1, 10, 20, 100, 200, 300, 400}, 3, true, 400},
                      TResolveCase{"StemWithoutThatNote", {1, 10, 20, 100, 200, 300, 401}, 3, false, 0},
                      TResolveCase{"DepthLimitsTheLookup", {1, 10, 20, 100, 200, 300, 401}, 2, true, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScoreAtomOperationTest, SameTargetIsSameKindAndSevenIdsWhateverTheDepth) {
    CTestTouchAtom held(Measure(0, 0), {Chunk()}, kMergeStemHeight);
    CTestTouchAtom deeper(Measure(0, 0), {Chunk()}, kMergeStemHeight);
    // Now the depth differs while all seven ids are still equal, so the comparison below shows
    // that depth plays no part.
    deeper.SetDepth(3);
    CTestTouchAtom otherMeasure(Measure(0, 1), {}, kMergeStemHeight);
    CTestTouchAtom otherKind(Measure(0, 0), {Chunk()}, kMergeNoteParam);
    CTestTouchAtom noKind(Measure(0, 0), {Chunk()});
    TCellModel model;
    // This atom has the same merge kind as the others, which shows that an equal kind alone does
    // not make the same target.
    CTestCellAtom notAddressed(&model, 1, 0, 1, kMergeStemHeight);

    EXPECT_TRUE(held.IsSameTarget(deeper));
    EXPECT_FALSE(held.IsSameTarget(otherMeasure));
    EXPECT_FALSE(held.IsSameTarget(otherKind));
    EXPECT_FALSE(noKind.IsSameTarget(noKind));
    EXPECT_FALSE(held.IsSameTarget(notAddressed));
}

TEST_F(ScoreAtomOperationTest, TargetDeletedAndRecreatedUnderItsIdResolvesAgain) {
    CTestTouchAtom atom(Measure(0, 0), {Chunk()});
    atom.SetContext(&doc);
    // Released before the chunk goes: an atom that still held its objects would use the pointer to
    // the removed chunk instead of searching by id.
    atom.ReleaseTargets();
    ASSERT_NE(Measure(0, 0)->TakeChunk(Chunk(), nullptr), nullptr);
    EXPECT_FALSE(atom.Apply());

    auto* again = new CTestChunk(200);
    Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(again));
    ASSERT_TRUE(atom.Apply());
    // The atom was built on the earlier chunk, so reaching the new object proves that the id and
    // not the old pointer was followed.
    EXPECT_EQ(atom.touched, again);
}

TEST_F(ScoreAtomOperationTest, InverseKeepsAddressAndScoreAndStartsUnresolved) {
    CTestTouchAtom atom(Measure(1, 1), {});
    atom.SetContext(&doc);
    auto inverse = atom.MakeInverse();
    auto& address = static_cast<CTestTouchAtom&>(*inverse);
    EXPECT_EQ(address.GetIds(), atom.GetIds());
    EXPECT_EQ(address.GetScore(), Score());
    EXPECT_FALSE(address.IsResolved());
    // No SetContext was called on the inverse; it finds the measure through the score copied from
    // the atom.
    ASSERT_TRUE(address.Apply());
    EXPECT_EQ(address.touched, Measure(1, 1));
}

TEST_F(ScoreAtomOperationTest, SwapAtomInverseExchangesTheValuesAtTheSameAddressAndKey) {
    // Set before the atom is made, because the atom reads 7 as its old value in its constructor.
    Measure(1, 0)->SetParam(2, 7);
    CTestMeasureParamAtom atom(Measure(1, 0), 2, 9);
    atom.SetContext(&doc);
    auto inverse = atom.MakeInverse();
    // A reference cast throws when the inverse is of another type, so a base that built the wrong
    // class would fail the test here.
    auto& swapped = dynamic_cast<CTestMeasureParamAtom&>(*inverse);
    EXPECT_EQ(swapped.GetOldValue(), 9);
    EXPECT_EQ(swapped.GetNewValue(), 7);
    EXPECT_EQ(swapped.GetIds(), atom.GetIds());
    EXPECT_EQ(swapped.GetMergeKind(), kMergeNoteParam);
    EXPECT_FALSE(swapped.IsResolved());

    ASSERT_TRUE(atom.Apply());
    EXPECT_EQ(Measure(1, 0)->GetParam(2), 9);
    ASSERT_TRUE(swapped.Apply());
    EXPECT_EQ(Measure(1, 0)->GetParam(2), 7);
    EXPECT_EQ(Measure(1, 0)->GetParam(0), Measure(1, 1)->GetParam(0));  // only the keyed value moved
}

TEST_F(ScoreAtomOperationTest, SwapAtomMergesOnlyAContinuationOfTheSameKey) {
    CMeasure* measure = Measure(0, 1);
    measure->SetParam(1, 0);
    measure->SetParam(2, 5);  // starts where the first change ends, but is another parameter
    CTestMeasureParamAtom first(measure, 1, 5);
    // Applied first, so that parameter 1 now reads 5. Both later atoms then start from 5, and the
    // parameter index is all that decides whether they merge.
    ASSERT_TRUE(first.Apply());
    struct Case {
        const char* name;
        int32_t index;
        int32_t value;
        bool merges;
    };
    const Case cases[] = {
        {"continues the same parameter", 1, 6, true},
        {"another parameter", 2, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestMeasureParamAtom later(measure, c.index, c.value);
        EXPECT_EQ(first.CanMerge(later), c.merges);
    }
    // A change that does not start from the first one's new value does not continue it.
    measure->SetParam(1, 8);
    // Goes from 8 to 6, while the first change ended at 5. Merging them would lose the step from 5
    // to 8, so Merge refuses and leaves the first atom's new value alone.
    CTestMeasureParamAtom unrelated(measure, 1, 6);
    EXPECT_FALSE(first.CanMerge(unrelated));
    EXPECT_FALSE(first.Merge(unrelated));
    EXPECT_EQ(first.GetNewValue(), 5);
}

TEST_F(ScoreAtomOperationTest, ScoreOverrideRedirectsAddedAtoms) {
    std::unique_ptr<CScore> other = BuildScore();
    CUndoTransaction local(&doc, nullptr, &doc.GetIdCounter());
    // Set before Add, since Add is what gives the atom its score and applies it.
    local.SetContextOverride(other.get());
    local.Begin(44000);
    CTestTouchAtom::TIdPath path{1, 10, 20, 100, 0, 0, 0};
    auto atom = std::make_unique<CTestTouchAtom>(path, 0);
    CTestTouchAtom* raw = atom.get();
    ASSERT_TRUE(local.Add(std::move(atom)));
    EXPECT_EQ(raw->GetScore(), other.get());
    // Both scores hold the same ids, so comparing the pointers is the way to tell which score was
    // searched.
    EXPECT_EQ(raw->touched, other->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0));
    local.Commit();
}

TEST_F(ScoreAtomOperationTest, DragOfOneMeasureParameterIsOneStepThatUndoesAndRedoes) {
    CUndoTransaction& transaction = doc.GetTransaction();
    const int32_t before = Measure(0, 0)->GetParam(0);
    transaction.Begin(44000);
    // Each atom is made after Add has applied the one before, so the old values line up: before,
    // before + 10, before + 20. That makes each a continuation, and the three merge into one atom
    // from before to before + 30.
    for (int32_t value : {before + 10, before + 20, before + 30}) {
        ASSERT_TRUE(transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(0, 0), 0, value)));
    }
    // Another measure is another target, so this atom stays separate and brings the count of the
    // step to two.
    ASSERT_TRUE(transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(1, 1), 0, 5)));
    transaction.Commit();

    const auto& step = static_cast<const CMultiOperation&>(*doc.GetHistory().GetCurrent());
    ASSERT_EQ(step.GetCount(), 2u);
    EXPECT_EQ(static_cast<const CTestMeasureParamAtom&>(*step.GetAtoms().front()).New(), before + 30);
    EXPECT_EQ(Measure(0, 0)->GetParam(0), before + 30);

    ASSERT_TRUE(doc.GetHistory().Undo());
    EXPECT_EQ(Measure(0, 0)->GetParam(0), before);
    ASSERT_TRUE(doc.GetHistory().Redo());
    EXPECT_EQ(Measure(0, 0)->GetParam(0), before + 30);
    EXPECT_EQ(Measure(1, 1)->GetParam(0), 5);
}

TEST_F(ScoreAtomOperationTest, RollbackLeavesTheScoreAsBefore) {
    std::vector<int32_t> before;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t i = 0; i < CMeasure::kParamCount; ++i) before.push_back(Measure(c, s)->GetParam(i));

    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(44000);
    // The first two changes hit the same parameter, the others a second measure and a second
    // parameter, so the rollback has to cope with a repeated target as well as with separate ones.
    transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(0, 0), 0, 1));
    transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(0, 0), 0, 2));
    transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(0, 1), 2, 3));
    transaction.Add(std::make_unique<CTestMeasureParamAtom>(Measure(0, 0), 1, 4));
    transaction.Rollback();

    std::vector<int32_t> after;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t i = 0; i < CMeasure::kParamCount; ++i) after.push_back(Measure(c, s)->GetParam(i));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_FALSE(doc.IsModified());
}

TEST(ScoreAtomOperationContextTest, NoDocumentGivesNoScore) {
    CTestTouchAtom atom({1, 0, 0, 0, 0, 0, 0}, 0);
    // Serves only as a pointer that is not null, so that the test can see SetContext(nullptr)
    // clear it. It points at no score and must not be followed.
    atom.SetScore(reinterpret_cast<CScore*>(&atom));
    atom.SetContext(nullptr);
    EXPECT_EQ(atom.GetScore(), nullptr);
    // The path names part 1 and holds no object, so it needs a lookup, which fails without a
    // score.
    EXPECT_FALSE(atom.Apply());
}

}  // namespace
