/*
 * Checks that inserting a key or time signature over one already in force can be undone and redone
 * without loss. Each test sets up the old signature directly, outside the undo history, then
 * snapshots the score and the ids in force. Next it records one insertion and runs the round
 * trips. These end on a redo, so each test undoes once more before it looks at the restored
 * signature. The fixture's single score carries all of this, and the insertion has to be the
 * newest step in its history when the round trips begin.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/ops/OpKeySignature.h"
#include "score/ops/OpTimeSignature.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;

// Inserting a signature where another one is in force, and undoing it, gives back the other one:
// the same id, values and users, whether the insertion replaced it entirely or took part of it.
class SignatureReplaceUndo : public testing::Test {
protected:
    // One staff of four columns. KeyIds and TimeIds loop to the same four, so a change of the
    // column count has to reach them too.
    SignatureReplaceUndo() : m_score(1, 4) {}

    CSystem* Column(int i) const { return m_score.Column(i); }
    CMeasure* Measure(int i) const { return m_score.Measure(i, 0); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    uint32_t NewId() { return static_cast<uint32_t>(Transaction().NextObjectId()); }
    Bytes State() const { return qvtest::Snapshot(*m_score.manager); }

    // Wraps one atom in a transaction of its own, so that a single Undo takes back exactly this
    // insertion. The arguments are evaluated before Begin, so an id from NewId() is drawn before
    // the step opens.
    template <class TAtom, class... TArgs>
    void Record(TArgs... args) {
        Transaction().Begin(44000);
        EXPECT_TRUE(Transaction().Add(std::make_unique<TAtom>(args...)));
        Transaction().Commit();
    }

    // Gives one id per measure, with 0 where no key is in force. The list shows which neighbours
    // share a key: four equal ids mean one key over all four measures.
    std::vector<uint32_t> KeyIds() const {
        std::vector<uint32_t> ids;
        for (int i = 0; i < 4; ++i) ids.push_back(Measure(i)->GetKeySignature() ? Measure(i)->GetKeySignature()->GetId() : 0);
        return ids;
    }
    std::vector<uint32_t> TimeIds() const {
        std::vector<uint32_t> ids;
        for (int i = 0; i < 4; ++i) ids.push_back(Column(i)->GetTimeSignature() ? Column(i)->GetTimeSignature()->GetId() : 0);
        return ids;
    }

    // Undo gives the state before, redo the state after, twice over.
    void ExpectRoundTrips(const Bytes& before, const std::vector<uint32_t>& idsBefore, bool keys) {
        // The state after is read here, so the edit must already be applied when this is called.
        // The loop ends on Redo and leaves the edit applied again.
        const Bytes after = State();
        const std::vector<uint32_t> idsAfter = keys ? KeyIds() : TimeIds();
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(History().Undo());
            EXPECT_EQ(State(), before) << round;
            EXPECT_EQ(keys ? KeyIds() : TimeIds(), idsBefore) << round;
            ASSERT_TRUE(History().Redo());
            EXPECT_EQ(State(), after) << round;
            EXPECT_EQ(keys ? KeyIds() : TimeIds(), idsAfter) << round;
        }
    }

    qvtest::TColumnScore m_score;
};

TEST_F(SignatureReplaceUndo, AKeyReplacedWhereItStartedComesBack) {
    // Three sharps, hidden, used by all four measures. None of this goes through the transaction,
    // so no undo step exists for it.
    auto made = std::make_unique<CKeySignatureChunk>(NewId());
    made->SetKey(3, CKeySignatureChunk::kSharps, 1);
    made->SetHiddenFlag(true);
    CKeySignatureChunk* key = CKeySignatureChunk::ShareFrom(std::move(made), Measure(0));
    ASSERT_NE(key, nullptr);
    for (int i = 1; i < 4; ++i) key->AddUser(Measure(i));
    const uint32_t keyId = key->GetId();
    const Bytes before = State();
    const std::vector<uint32_t> ids = KeyIds();

    Record<COpKeySignatureIns>(Measure(0), NewId());
    EXPECT_NE(Measure(0)->GetKeySignature()->GetId(), keyId);
    ExpectRoundTrips(before, ids, true);
    ASSERT_TRUE(History().Undo());
    // The key is fetched anew from the measure instead of through the pointer from the setup,
    // because the insertion replaced it entirely.
    CKeySignatureChunk* back = Measure(0)->GetKeySignature();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), keyId);
    EXPECT_EQ(back->GetCount(), 3);
    EXPECT_EQ(back->GetKind(), CKeySignatureChunk::kSharps);
    EXPECT_TRUE(back->IsHidden());
    EXPECT_EQ(back->GetUsers(), (std::vector<CMeasure*>{Measure(0), Measure(1), Measure(2), Measure(3)}));
}

TEST_F(SignatureReplaceUndo, AKeyLeftByOneOfItsMeasuresGetsItBack) {
    auto made = std::make_unique<CKeySignatureChunk>(NewId());
    made->SetKey(2, CKeySignatureChunk::kFlats, 1);
    CKeySignatureChunk* key = CKeySignatureChunk::ShareFrom(std::move(made), Measure(0));
    ASSERT_NE(key, nullptr);
    for (int i = 1; i < 4; ++i) key->AddUser(Measure(i));
    const Bytes before = State();
    const std::vector<uint32_t> ids = KeyIds();
    // Measure 2 lies inside the key's span, so the old key stays in force before it.
    Record<COpKeySignatureIns>(Measure(2), NewId());
    ExpectRoundTrips(before, ids, true);
    ASSERT_TRUE(History().Undo());
    // The check goes through the pointer from the setup, so the chunk itself has to outlive the
    // insertion, the undo and the redo, not just its id.
    EXPECT_EQ(key->GetUsers(), (std::vector<CMeasure*>{Measure(0), Measure(1), Measure(2), Measure(3)}));
}

TEST_F(SignatureReplaceUndo, ATimeSignatureReplacedWhereItStartedComesBack) {
    CTimeSignatureChunk* earlier =
        CTimeSignatureChunk::ShareFrom(std::make_unique<CTimeSignatureChunk>(NewId()), {Column(0)});
    auto made = std::make_unique<CTimeSignatureChunk>(NewId());
    made->SetSignature(6, 8, 0);
    made->SetHiddenFlag(true);
    CTimeSignatureChunk* replaced =
        CTimeSignatureChunk::ShareFrom(std::move(made), {Column(1), Column(2), Column(3)});
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(replaced, nullptr);
    const uint32_t replacedId = replaced->GetId();
    const Bytes before = State();
    const std::vector<uint32_t> ids = TimeIds();

    Record<COpTimeSignatureIns>(Column(1), NewId());
    // The new signature takes over the whole run of the old one, columns 1 to 3, not only the
    // column it was inserted at.
    EXPECT_EQ(Column(3)->GetTimeSignature(), Column(1)->GetTimeSignature());
    ExpectRoundTrips(before, ids, false);
    ASSERT_TRUE(History().Undo());
    CTimeSignatureChunk* back = Column(2)->GetTimeSignature();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), replacedId);
    EXPECT_EQ(back->GetNumerator(), 6);
    EXPECT_EQ(back->GetBeatValue(), 8);
    EXPECT_EQ(back->GetFlag(), 0);
    EXPECT_TRUE(back->IsHidden());
    EXPECT_EQ(back->GetUsers(), (std::vector<CSystem*>{Column(1), Column(2), Column(3)}));
    // Column 0 belonged to the earlier signature throughout. Undo must neither drop it nor let the
    // earlier signature spread over the columns that are handed back.
    EXPECT_EQ(earlier->GetUsers(), (std::vector<CSystem*>{Column(0)}));
}

TEST_F(SignatureReplaceUndo, AFirstTimeSignatureReplacedComesBackWithoutStealingLaterColumns) {
    // Columns 2 and 3 have no signature at all, so the ids before are the same id twice, then 0
    // and 0.
    ASSERT_NE(CTimeSignatureChunk::ShareFrom(std::make_unique<CTimeSignatureChunk>(NewId()),
                                             {Column(0), Column(1)}),
              nullptr);
    const Bytes before = State();
    const std::vector<uint32_t> ids = TimeIds();
    Record<COpTimeSignatureIns>(Column(0), NewId());
    ExpectRoundTrips(before, ids, false);
    ASSERT_TRUE(History().Undo());
    // Undo has to leave column 2 empty again, whatever the insertion put there, and must not
    // stretch the restored signature past its two columns.
    EXPECT_EQ(Column(2)->GetTimeSignature(), nullptr);
    EXPECT_EQ(Column(1)->GetTimeSignature()->GetId(), ids[1]);
}

}  // namespace
