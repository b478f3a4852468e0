/*
 * Tests clefs, key signatures, time signatures and barline endings: how they are inserted,
 * changed, moved, pasted and deleted, and how undo and redo bring them back. A key or time
 * signature is shared by a run of measures or columns, its users, so most tests check which users
 * hold which signature after each step. Keys are held by a staff and time signatures by the system
 * manager, and several tests follow who frees a signature once its users have left. Changes run
 * through the document's recording transaction, through one without a history, or through no
 * transaction at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "fixtures/score/TestDocument.h"
#include "score/ops/OpClef.h"
#include "score/ops/OpKeySignature.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/OpTimeSignature.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"

namespace {

// A document whose score has one part with one staff and a row of columns of the default width.
class SignatureOps : public testing::Test {
protected:
    // The staves go in before the columns, because each inserted column brings a measure for the
    // staves that exist. Calling it again replaces the document's score and repoints the members
    // below, which do not own what they point to; pointers a test took from the earlier score are
    // then no longer valid.
    void Build(int columns, int staves = 1) {
        auto score = std::make_unique<CScore>();
        CScore* raw = score.get();
        m_doc.SetScore(std::move(score));
        auto part = std::make_unique<CPart>(static_cast<uint32_t>(m_doc.GetIdCounter().Next()));
        part->InitEmpty(raw);
        m_part = part.get();
        raw->AppendPart(std::move(part));
        m_manager = m_part->GetSystemManager();
        m_staff = m_manager->InsertStaffAt(0, 0, 0);
        for (int s = 1; s < staves; ++s) m_manager->InsertStaffAt(0, 0, s);
        for (int i = 0; i < columns; ++i) m_manager->InsertSystemRaw(i, CSystem::kDefaultWidth, 1);
    }

    CSystem* Column(int i) const { return m_manager->GetSystem(i); }
    CMeasure* Measure(int i) const { return Column(i)->GetMeasure(0); }
    CUndoTransaction& Transaction() { return m_doc.GetTransaction(); }
    CUndoHistory& History() { return m_doc.GetHistory(); }
    uint32_t NewId() { return static_cast<uint32_t>(Transaction().NextObjectId()); }

    // Begin and Commit enclose the callable, so what it adds is undone together. A fatal assertion
    // inside the callable leaves only the callable, and Commit still closes the step.
    template <class F>
    void Step(int32_t name, F&& change) {
        Transaction().Begin(name);
        change();
        Transaction().Commit();
    }

    // Each key gets a step of its own, so each Undo takes back one key.
    CKeySignatureChunk* InsertKey(int column) {
        CKeySignatureChunk* key = nullptr;
        Step(44069, [&] { key = CKeySignatureChunk::InsertKeySignature(&Transaction(), NewId(), Measure(column)); });
        return key;
    }

    // The stretches of the keys of the first `columns` measures as columns, one list a key, in the
    // order of their first columns.
    using TStretches = std::vector<std::vector<int>>;
    // Walks the measures to find each key, then lists the users the key itself names, so a
    // mismatch between the two sides shows up. With keys written at columns 0 and 5 of eight the
    // result is {0..4} and {5, 6, 7}. Measures without a key add nothing.
    TStretches KeyStretches(int columns) const {
        TStretches found;
        const CKeySignatureChunk* current = nullptr;
        for (int i = 0; i < columns; ++i) {
            const CKeySignatureChunk* key = Measure(i)->GetKeySignature();
            if (key == nullptr || key == current) continue;
            std::vector<int> users;
            for (const CMeasure* user : key->GetUsers()) users.push_back(user->GetSystem()->GetIndex());
            found.push_back(users);
            current = key;
        }
        return found;
    }

    static std::vector<CClefChunk*> ClefsOf(CMeasure* measure) {
        std::vector<CClefChunk*> clefs;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            if (auto* clef = dynamic_cast<CClefChunk*>(chunk)) clefs.push_back(clef);
        }
        return clefs;
    }

    // Id, kind, hidden flag, position and string pitches of every clef of a measure.
    struct TClefState {
        uint32_t id;
        int32_t kind;
        bool hidden;
        int32_t position;
        std::vector<int32_t> pitches;
        bool operator==(const TClefState&) const = default;
    };
    // Copies plain values, so the result can be compared after the clefs have been destroyed and
    // made again.
    static std::vector<TClefState> ClefStates(CMeasure* measure) {
        std::vector<TClefState> states;
        for (CClefChunk* clef : ClefsOf(measure)) {
            states.push_back({clef->GetId(), clef->GetKind(), clef->IsHidden(), clef->GetPosition(),
                              clef->GetStringPitches()});
        }
        return states;
    }

    qvtest::CTestDocument m_doc;
    CPart* m_part = nullptr;
    CSystemManager* m_manager = nullptr;
    CStaff* m_staff = nullptr;
};

TEST_F(SignatureOps, InsertedClefTakesItsKindAndUndoRedoRestoreTheMeasure) {
    Build(2);
    CClefChunk* clef = nullptr;
    const uint32_t id = NewId();
    Step(44070, [&] {
        clef = CClefChunk::InsertClef(&Transaction(), Measure(1), 4000, id);
        ASSERT_NE(clef, nullptr);
        EXPECT_TRUE(clef->ChangeKind(&Transaction(), CClefChunk::kBass));
    });
    // Kind 2 is what kBass reads back as. The id is part of the comparison, so the redo must
    // create the clef under the id of the first run.
    const std::vector<TClefState> after = {{id, 2, false, 4000, {}}};
    EXPECT_EQ(ClefStates(Measure(1)), after);
    EXPECT_EQ(History().CountUndoable(), 1);

    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(ClefsOf(Measure(1)).empty());
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(ClefStates(Measure(1)), after);
}

TEST_F(SignatureOps, DeletingAClefAndUndoingRestoresKindVisibilityAndPitches) {
    Build(1);
    CClefChunk* clef = nullptr;
    const uint32_t id = NewId();
    Step(44070, [&] {
        clef = CClefChunk::InsertClef(&Transaction(), Measure(0), 0, id);
        clef->ChangeKind(&Transaction(), CClefChunk::kTablature);
        clef->SetStringPitchUndoable(&Transaction(), 0, 40);
        // Setting string 2 extends the list to three entries, and string 1, which was not set,
        // reads 0. That gives the {40, 0, 50} checked below.
        clef->SetStringPitchUndoable(&Transaction(), 2, 50);
    });
    clef->SetHidden(&Transaction(), true);
    const std::vector<TClefState> before = ClefStates(Measure(0));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].pitches, (std::vector<int32_t>{40, 0, 50}));
    EXPECT_TRUE(before[0].hidden);

    // The deletion forms its own step, so the undo brings back a clef that is still hidden; the
    // earlier step that hid it stays applied.
    EXPECT_TRUE(clef->Delete(&Transaction(), 0));
    EXPECT_TRUE(ClefsOf(Measure(0)).empty());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(ClefStates(Measure(0)), before);
    ASSERT_TRUE(History().Redo());
    EXPECT_TRUE(ClefsOf(Measure(0)).empty());
    // This clef was deleted by the redo and not by the direct call, so the record must serve more
    // than one round.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(ClefStates(Measure(0)), before);
}

TEST_F(SignatureOps, StringPitchUndoWritesBackTheDefaultTuning) {
    Build(1);
    Measure(0)->SetLineCount(6);
    CClefChunk* clef = nullptr;
    const uint32_t id = NewId();
    Step(44070, [&] { clef = CClefChunk::InsertClef(&Transaction(), Measure(0), 0, id); });
    // Naming string 3 extends the list to four entries, with 0 for the three before it.
    Step(44070, [&] { clef->SetStringPitchUndoable(&Transaction(), 3, 66); });
    EXPECT_EQ(clef->GetStringPitches(), (std::vector<int32_t>{0, 0, 0, 66}));
    ASSERT_TRUE(History().Undo());
    // The undo does not shorten the list. It writes 67, the default pitch of string 3 on a staff
    // of six lines, into the entry that the change created.
    EXPECT_EQ(clef->GetStringPitches(), (std::vector<int32_t>{0, 0, 0, 67}));
}

TEST_F(SignatureOps, ClefChangesWithoutRecordingApplyDirectly) {
    Build(1);
    // A transaction built with no history: changes take effect at once and leave nothing to undo.
    CUndoTransaction direct(&m_doc, nullptr, &m_doc.GetIdCounter());
    direct.Begin(44070);
    const uint32_t id = static_cast<uint32_t>(direct.NextObjectId());
    CClefChunk* clef = CClefChunk::InsertClef(&direct, Measure(0), 0, id);
    ASSERT_NE(clef, nullptr);
    // Returns false although the kind does change, as the next line shows, while the recorded call
    // in the first test returns true. The result must not be read as whether the clef changed.
    EXPECT_FALSE(clef->ChangeKind(&direct, CClefChunk::kAlto));
    EXPECT_EQ(clef->GetKind(), CClefChunk::kAlto);
    clef->SetStringPitchUndoable(&direct, 1, 45);
    EXPECT_EQ(clef->GetStringPitches(), (std::vector<int32_t>{0, 45}));
    direct.Commit();
    EXPECT_EQ(History().CountUndoable(), 0);
    // The step was committed above, so this deletion runs with no step open.
    EXPECT_TRUE(clef->Delete(&direct, 0));
    EXPECT_TRUE(ClefsOf(Measure(0)).empty());

    // Outside an open step the direct forms still apply.
    CClefChunk* second =
        CClefChunk::InsertClef(&direct, Measure(0), 0, static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(second, nullptr);
    CTimeSignatureChunk* time = CTimeSignatureChunk::InsertTimeSignature(
        &direct, Column(0), static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->ChangeUndoable(&direct, 3, 4, 1));
    // A whole note lasts 0x2A000 units, so 3/4 gives 172032 * 3 / 4 = 129024, which is 0x1F800.
    EXPECT_EQ(time->GetMeasureDuration(), 0x1F800);
}

TEST_F(SignatureOps, SignatureChangesWithoutRecordingApplyDirectly) {
    Build(2);
    CUndoTransaction direct(&m_doc, nullptr, &m_doc.GetIdCounter());
    direct.Begin(44069);
    CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(
        &direct, static_cast<uint32_t>(direct.NextObjectId()), Measure(1));
    ASSERT_NE(key, nullptr);
    // Unlike ChangeKind of a clef, the signature setters return true here even though nothing is
    // recorded.
    EXPECT_TRUE(key->ChangeUndoable(&direct, 1, CKeySignatureChunk::kFlats, 1));
    CTimeSignatureChunk* time = CTimeSignatureChunk::InsertTimeSignature(
        &direct, Column(0), static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->ChangeUndoable(&direct, 9, 8, 1));
    EXPECT_TRUE(time->SetHiddenUndoable(&direct, true));
    direct.Commit();
    EXPECT_EQ(key->GetCount(), 1);
    // Inserted at column 0 alone, the signature also governs column 1, because no other one starts
    // there.
    EXPECT_EQ(Column(1)->GetTimeSignature(), time);
    EXPECT_EQ(time->GetMeasureDuration(), 9 * 0x2A000 / 8);
    EXPECT_TRUE(time->IsHidden());
    EXPECT_EQ(History().CountUndoable(), 0);

    EXPECT_TRUE(key->Delete(&direct, 0));
    // No key was written before measure 1, so there is none to take over and the measure is left
    // without one.
    EXPECT_EQ(Measure(1)->GetKeySignature(), nullptr);
    EXPECT_TRUE(time->Delete(&direct, 0));
    EXPECT_EQ(Column(0)->GetTimeSignature(), nullptr);
    EXPECT_EQ(Column(1)->GetTimeSignature(), nullptr);
    EXPECT_EQ(History().CountUndoable(), 0);
}

TEST_F(SignatureOps, AClefMovedToAnotherMeasureStillReleasesItsUsersWhenDeleted) {
    Build(3);
    CUndoTransaction direct(&m_doc, nullptr, &m_doc.GetIdCounter());
    direct.Begin(44070);
    CClefChunk* clef =
        CClefChunk::InsertClef(&direct, Measure(0), 0, static_cast<uint32_t>(direct.NextObjectId()));
    direct.Commit();
    ASSERT_NE(clef, nullptr);
    // A later measure in which the clef is in force.
    Measure(2)->SetStartClef(clef);
    // Moves the clef out of the measure it was inserted in, so the clef can no longer rely on that
    // measure to find those who use it.
    Measure(1)->AdoptChunk(clef->TakeFromMeasure(nullptr));
    // Resetting the returned owner destroys the clef at once. Measure 2 must have been told to let
    // go by then, or it would keep a pointer to freed memory.
    clef->TakeFromMeasure(nullptr).reset();
    EXPECT_EQ(Measure(2)->GetStartClef(), nullptr);
}

TEST_F(SignatureOps, ClefMovesStopShortOfTheirNeighbours) {
    Build(1);
    CClefChunk* a = nullptr;
    CClefChunk* b = nullptr;
    const uint32_t idA = NewId();
    const uint32_t idB = NewId();
    Step(44070, [&] {
        a = CClefChunk::InsertClef(&Transaction(), Measure(0), 5000, idA);
        b = CClefChunk::InsertClef(&Transaction(), Measure(0), 20000, idB);
    });
    // Staff space 609 in a content width of 10668: a unit of 2104 positions, a gap of 2630.
    int32_t limit = -1;
    EXPECT_FALSE(a->CanMoveTo(19000, &limit));
    // The gap is 5/4 of the unit: 2104 * 5 / 4 = 2630. So the clef may go up to 17370, and the
    // next check shows that this position itself is still allowed.
    EXPECT_EQ(limit, 20000 - 2630);
    EXPECT_TRUE(a->CanMoveTo(17370, nullptr));
    // Going left, the same gap counts from the neighbour's other side: 5000 + 2630 = 7630 is the
    // lowest position open to b.
    EXPECT_FALSE(b->CanMoveTo(6000, &limit));
    EXPECT_EQ(limit, 5000 + 2630);
    EXPECT_TRUE(b->CanMoveTo(30000, &limit));
    EXPECT_TRUE(a->CanMoveTo(0, &limit));
    EXPECT_TRUE(a->CanMoveTo(5000, &limit));

    // A clef inside the measure never reaches position 0.
    Step(44070, [&] { a->MoveTo(&Transaction(), 0); });
    // CanMoveTo accepted 0 above, yet the move ends at 1, so the limit at the measure's start is
    // applied by MoveTo itself.
    EXPECT_EQ(a->GetPosition(), 1);
}

TEST_F(SignatureOps, ClefMoveGapComesFromTheMeasuresSymbolUnit) {
    Build(1);
    // Staff space 615: 9/8 of it is 691 whole units, a symbol unit of 2122 positions and a gap of 2652.
    Measure(0)->SetParam(CMeasure::kParamStartMargin, 615);
    // Checked first, so that a wrong unit is told apart from a wrong gap: 691 * 32768 / 10668 is
    // 2122 when cut to a whole number.
    ASSERT_EQ(Measure(0)->GetSymbolUnit(), 2122);
    CClefChunk* a = nullptr;
    const uint32_t idA = NewId();
    const uint32_t idB = NewId();
    Step(44070, [&] {
        a = CClefChunk::InsertClef(&Transaction(), Measure(0), 5000, idA);
        CClefChunk::InsertClef(&Transaction(), Measure(0), 20000, idB);
    });
    int32_t limit = -1;
    EXPECT_FALSE(a->CanMoveTo(19000, &limit));
    // 5/4 of 2122 is 2652.5, cut to 2652. The limit of 17348 differs from the 17370 of the default
    // staff space, so a fixed gap would be noticed.
    EXPECT_EQ(limit, 20000 - 2652);
}

TEST_F(SignatureOps, PastedClefRollsIntoTheNextMeasureWithItsKindAndPitches) {
    Build(2);
    CClefChunk* source = nullptr;
    const uint32_t id = NewId();
    Step(44070, [&] {
        source = CClefChunk::InsertClef(&Transaction(), Measure(0), 20000, id);
        source->ChangeKind(&Transaction(), CClefChunk::kMezzoSoprano);
        source->SetStringPitchUndoable(&Transaction(), 1, 47);
    });
    // The offset is added to the clef's own position: 20000 + 20000 = 40000. A measure spans 32768
    // positions, so the copy lands in the next one at 7232.
    Step(44093, [&] { source->PasteCopy(Measure(0), &Transaction(), nullptr, 0, 20000); });
    const std::vector<CClefChunk*> pasted = ClefsOf(Measure(1));
    ASSERT_EQ(pasted.size(), 1u);
    // A paste makes a new object with its own id, as the source stays in the score.
    EXPECT_NE(pasted[0]->GetId(), id);
    EXPECT_EQ(pasted[0]->GetPosition(), 40000 - 32768);
    EXPECT_EQ(pasted[0]->GetKind(), CClefChunk::kMezzoSoprano);
    EXPECT_EQ(pasted[0]->GetStringPitches(), (std::vector<int32_t>{0, 47}));
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(ClefsOf(Measure(1)).empty());

    struct Case {
        const char* name;
        uint32_t filter;
        int32_t offset;
        bool pasted;
    };
    // With offset 50000 the target is 70000; one measure further that is still 37232, and there is
    // no third measure to hold it. For the filters, byte 4 is the highest and byte 1 the lowest.
    // Byte 3 is set in both a refused and an accepted filter, so it does not decide; and the first
    // paste above showed that filter 0 lets the clef through.
    const Case cases[] = {
        {"past the last measure", 0, 50000, false},
        {"filter without bytes 4 and 1", 0x00FFFF00u, 0, false},
        {"filter with byte 4", 0xFF000000u, 0, true},
        {"filter with bytes 1 and 3", 0x00FF00FFu, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted over both measures, since a paste can land in either, and afresh in each round,
        // since earlier pastes stay in the score.
        const size_t before = Measure(0)->GetChunks().size() + Measure(1)->GetChunks().size();
        Step(44093, [&] { source->PasteCopy(Measure(0), &Transaction(), nullptr, c.filter, c.offset); });
        const size_t after = Measure(0)->GetChunks().size() + Measure(1)->GetChunks().size();
        EXPECT_EQ(after - before, c.pasted ? 1u : 0u);
    }
}

TEST_F(SignatureOps, PastedSignaturesReuseTheTargetsOwnOrInsertOne) {
    Build(3);
    CKeySignatureChunk* key = nullptr;
    CTimeSignatureChunk* time = nullptr;
    Step(44069, [&] {
        key = CKeySignatureChunk::InsertKeySignature(&Transaction(), NewId(), Measure(0));
        key->ChangeUndoable(&Transaction(), 5, CKeySignatureChunk::kSharps, 1);
        time = CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(0), NewId());
        time->ChangeUndoable(&Transaction(), 5, 4, 0);
    });
    Step(44093, [&] {
        // Measure 2 is so far only a user of the key at measure 0. The paste must give it a key of
        // its own instead of changing the shared one, which would alter the other measures too.
        key->PasteCopy(Measure(2), &Transaction(), nullptr);
        time->PasteCopy(Column(2), &Transaction(), nullptr);
    });
    CKeySignatureChunk* pastedKey = Measure(2)->GetKeySignature();
    ASSERT_NE(pastedKey, nullptr);
    EXPECT_NE(pastedKey, key);
    EXPECT_EQ(pastedKey->GetCount(), 5);
    EXPECT_EQ(pastedKey->GetKind(), CKeySignatureChunk::kSharps);
    CTimeSignatureChunk* pastedTime = Column(2)->GetTimeSignature();
    ASSERT_NE(pastedTime, time);
    // The pasted signature has to start at column 2 and not merely reach it.
    EXPECT_TRUE(pastedTime->IsFirstUser(Column(2)));
    EXPECT_EQ(pastedTime->GetNumerator(), 5);
    EXPECT_EQ(pastedTime->GetBeatValue(), 4);
    EXPECT_EQ(pastedTime->GetFlag(), 0);

    // Pasting again onto the same targets changes their own signatures in place.
    key->SetKey(2, CKeySignatureChunk::kFlats, 0);
    Step(44093, [&] {
        key->PasteCopy(Measure(2), &Transaction(), nullptr);
        time->PasteCopy(Column(2), &Transaction(), nullptr);
    });
    // The same object as after the first paste: the target now starts its own signature, so its
    // values are overwritten and no second one is inserted.
    EXPECT_EQ(Measure(2)->GetKeySignature(), pastedKey);
    EXPECT_EQ(pastedKey->GetKind(), CKeySignatureChunk::kFlats);
    EXPECT_EQ(Column(2)->GetTimeSignature(), pastedTime);

    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    // Without a key of its own the measure is back in the key in force before it.
    EXPECT_EQ(Measure(2)->GetKeySignature(), key);
    EXPECT_EQ(Column(2)->GetTimeSignature(), time);
}

TEST_F(SignatureOps, KeyInsertedAtTheOnlyUserOfAnotherKeyReplacesIt) {
    // The replaced key has no user left and goes; the leak checker watches that it does.
    Build(1);
    CUndoTransaction direct(&m_doc, nullptr, &m_doc.GetIdCounter());
    direct.Begin(44069);
    CKeySignatureChunk::InsertKeySignature(&direct, static_cast<uint32_t>(direct.NextObjectId()), Measure(0));
    CKeySignatureChunk* second = CKeySignatureChunk::InsertKeySignature(
        &direct, static_cast<uint32_t>(direct.NextObjectId()), Measure(0));
    direct.Commit();
    EXPECT_EQ(Measure(0)->GetKeySignature(), second);
    // The second key has taken over the only user, which leaves the first with none.
    EXPECT_EQ(second->GetUsers(), (std::vector<CMeasure*>{Measure(0)}));

    const uint32_t id = NewId();
    // This time the replacement is recorded, so its undo has to bring back a key that had already
    // been let go.
    Step(44069, [&] { CKeySignatureChunk::InsertKeySignature(&Transaction(), id, Measure(0)); });
    ASSERT_NE(Measure(0)->GetKeySignature(), nullptr);
    EXPECT_EQ(Measure(0)->GetKeySignature()->GetId(), id);
    ASSERT_TRUE(History().Undo());
    // The redo runs against the restored key and has to displace it again. The test compares ids
    // because the objects may have been made anew.
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(Measure(0)->GetKeySignature(), nullptr);
    EXPECT_EQ(Measure(0)->GetKeySignature()->GetId(), id);
}

TEST_F(SignatureOps, KeySignatureInsertChangeAndUndo) {
    Build(2);
    CKeySignatureChunk* key = nullptr;
    const uint32_t id = NewId();
    Step(44069, [&] {
        key = CKeySignatureChunk::InsertKeySignature(&Transaction(), id, Measure(1));
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->ChangeUndoable(&Transaction(), 3, CKeySignatureChunk::kFlats, 1));
    });
    EXPECT_EQ(Measure(1)->GetKeySignature(), key);
    EXPECT_EQ(key->GetId(), id);
    EXPECT_TRUE(key->IsFirstUser(Measure(1)));
    EXPECT_EQ(key->GetCount(), 3);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
    EXPECT_EQ(key->GetFlag(), 1);

    ASSERT_TRUE(History().Undo());
    // Nothing was written before measure 1, so the undo leaves it with no key at all.
    EXPECT_EQ(Measure(1)->GetKeySignature(), nullptr);
    ASSERT_TRUE(History().Redo());
    // Fetched again, since the undo removed the key that the old pointer referred to.
    key = Measure(1)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), id);
    EXPECT_EQ(key->GetCount(), 3);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
}

// Keys written left to right, one written between two others, one deleted and the steps undone:
// every measure names the key written last before it, and each key's users are its stretch of the
// staff in order.
TEST_F(SignatureOps, KeysWrittenAndDeletedHandTheirStretchesOnInOrder) {
    Build(8);
    CKeySignatureChunk* first = InsertKey(0);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4, 5, 6, 7}}));
    CKeySignatureChunk* last = InsertKey(5);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4}, {5, 6, 7}}));
    // Splits the stretch 0 to 4 of the first key: 0 and 1 stay, 2 to 4 go over. The later key is
    // left alone but gets a new predecessor.
    CKeySignatureChunk* middle = InsertKey(2);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1}, {2, 3, 4}, {5, 6, 7}}));
    EXPECT_EQ(middle->GetPreviousKey(), first);
    EXPECT_EQ(middle->GetNextKey(), last);
    EXPECT_EQ(last->GetPreviousKey(), middle);
    // The measures go back to the key before, and the neighbours on both sides must be linked to
    // each other again.
    EXPECT_TRUE(middle->Delete(&Transaction(), 0));
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4}, {5, 6, 7}}));
    EXPECT_EQ(last->GetPreviousKey(), first);
    // There is no earlier key to inherit measures 0 to 4, and the later key does not spread
    // backwards, so they end up with none.
    EXPECT_TRUE(first->Delete(&Transaction(), 0));
    EXPECT_EQ(KeyStretches(8), (TStretches{{5, 6, 7}}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Measure(i)->GetKeySignature(), nullptr);
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1}, {2, 3, 4}, {5, 6, 7}}));
    // The two undos before this one took back the deletions; this one takes back the key written
    // at 2.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4}, {5, 6, 7}}));
}

// A staff filled column by column holds back the key links of the measures it has not reached: a
// key written links its measures only up to the hold, each measure takes the key in force as the
// hold passes it, and once every measure is linked the stretches and the chain are those of the same
// keys written without a hold.
TEST_F(SignatureOps, AHeldStaffLinksKeysOnlyUpToTheMeasureBeingFilled) {
    Build(8);
    // The index is the first measure held back, so only measure 0 can be linked for now.
    m_staff->HoldKeyLinksFrom(1);
    CKeySignatureChunk* first = InsertKey(0);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0}}));
    // Moving the hold from 1 to 4 links measures 1 to 3, and they take the key in force before
    // them.
    m_staff->HoldKeyLinksFrom(4);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3}}));
    // Takes measure 3 from the first key but does not reach measure 4, which is still held back.
    CKeySignatureChunk* second = InsertKey(3);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2}, {3}}));
    for (int i = 4; i < 8; ++i) EXPECT_EQ(Measure(i)->GetKeySignature(), nullptr) << i;
    m_staff->HoldKeyLinksFrom(6);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2}, {3, 4, 5}}));
    // Lifts the hold. Measures 6 and 7 join the second key, which gives the result of writing keys
    // at 0 and 3 with no hold at all.
    m_staff->HoldKeyLinksFrom(CStaff::kAllKeyLinks);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2}, {3, 4, 5, 6, 7}}));
    EXPECT_EQ(first->GetNextKey(), second);
    EXPECT_EQ(second->GetPreviousKey(), first);
    EXPECT_EQ(second->GetNextKey(), nullptr);
}

// A hold set on a staff whose keys reach its end lets go of the measures past it; a key written
// past the hold joins the chain when the hold is lifted.
TEST_F(SignatureOps, AHoldSetOnALinkedStaffLetsGoOfTheMeasuresPastIt) {
    Build(8);
    CKeySignatureChunk* first = InsertKey(0);
    // Here the hold moves backwards over measures that are already linked, so 5 to 7 must be taken
    // from the key again.
    m_staff->HoldKeyLinksFrom(5);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4}}));
    for (int i = 5; i < 8; ++i) EXPECT_EQ(Measure(i)->GetKeySignature(), nullptr) << i;
    // A key written past the hold gets its own measure and no more; measure 7 stays without a key.
    CKeySignatureChunk* ahead = InsertKey(6);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4}, {6}}));
    // Measure 5 goes to the key before it and measure 7 to the key at 6, which closes the gaps on
    // both sides.
    m_staff->HoldKeyLinksFrom(CStaff::kAllKeyLinks);
    EXPECT_EQ(KeyStretches(8), (TStretches{{0, 1, 2, 3, 4, 5}, {6, 7}}));
    EXPECT_EQ(first->GetNextKey(), ahead);
    EXPECT_EQ(ahead->GetPreviousKey(), first);
}

TEST_F(SignatureOps, DeletingAKeyAndUndoingRestoresItsValuesAndVisibility) {
    Build(1);
    const uint32_t id = NewId();
    Step(44069, [&] {
        CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(&Transaction(), id, Measure(0));
        key->ChangeUndoable(&Transaction(), 4, CKeySignatureChunk::kSharps, 1);
    });
    // Hidden in a step of its own, so that the last part of the test can undo the hiding apart
    // from the deletion.
    Measure(0)->GetKeySignature()->SetHiddenUndoable(&Transaction(), true);
    ASSERT_TRUE(Measure(0)->GetKeySignature()->IsHidden());

    EXPECT_TRUE(Measure(0)->GetKeySignature()->Delete(&Transaction(), 0));
    EXPECT_EQ(Measure(0)->GetKeySignature(), nullptr);
    ASSERT_TRUE(History().Undo());
    // Looked up again, because the deletion destroyed the key and the undo created another under
    // the same id.
    CKeySignatureChunk* key = Measure(0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), id);
    EXPECT_EQ(key->GetCount(), 4);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);
    EXPECT_EQ(key->GetFlag(), 1);
    EXPECT_TRUE(key->IsHidden());
    ASSERT_TRUE(History().Undo());  // the hiding
    EXPECT_FALSE(Measure(0)->GetKeySignature()->IsHidden());
}

TEST_F(SignatureOps, RemovingTheLastUserDestroysTheKeyOnlyWhenAsked) {
    Build(2);
    // Created without a staff to hold it, so the test owns it and deletes it itself once both
    // users are gone.
    auto* kept = new CKeySignatureChunk(NewId());
    kept->AddUser(Measure(0));
    kept->AddUser(Measure(1));
    EXPECT_EQ(kept->GetUsers(), (std::vector<CMeasure*>{Measure(0), Measure(1)}));
    EXPECT_EQ(kept->RemoveUser(Measure(0), false, nullptr), nullptr);
    // The last user leaves here, but the second argument is false, so the key is not handed back
    // and goes on existing without users.
    EXPECT_EQ(kept->RemoveUser(Measure(1), false, nullptr), nullptr);
    EXPECT_TRUE(kept->GetUsers().empty());
    EXPECT_EQ(Measure(1)->GetKeySignature(), nullptr);
    delete kept;

    CKeySignatureChunk* dropped =
        CKeySignatureChunk::ShareFrom(std::make_unique<CKeySignatureChunk>(NewId()), Measure(1));
    ASSERT_NE(dropped, nullptr);
    const uint32_t droppedId = dropped->GetId();
    std::vector<uint32_t> deleted;
    // With true, the last removal passes ownership to the caller and adds the id to the list. The
    // key is freed when this pointer goes out of scope.
    const std::unique_ptr<CKeySignatureChunk> released = dropped->RemoveUser(Measure(1), true, &deleted);
    EXPECT_EQ(released.get(), dropped);
    EXPECT_EQ(deleted, (std::vector<uint32_t>{droppedId}));
    EXPECT_EQ(Measure(1)->GetKeySignature(), nullptr);
}

TEST_F(SignatureOps, TheLastColumnToLeaveATimeSignatureReceivesItOnlyWhenAsked) {
    Build(2);
    auto kept = std::make_unique<CTimeSignatureChunk>(NewId());
    kept->AddUser(Column(0), true);
    kept->AddUser(Column(1), true);
    // Asked for, but column 1 still uses the signature, so nothing is handed over.
    EXPECT_EQ(kept->RemoveUser(Column(0), true), nullptr);
    // Now the last user leaves without asking, so again nothing comes back; the test's own pointer
    // still owns the signature.
    EXPECT_EQ(kept->RemoveUser(Column(1), false), nullptr);
    EXPECT_TRUE(kept->GetUsers().empty());
    EXPECT_EQ(Column(1)->GetTimeSignature(), nullptr);

    CTimeSignatureChunk* dropped =
        CTimeSignatureChunk::ShareFrom(std::make_unique<CTimeSignatureChunk>(NewId()), {Column(1)});
    ASSERT_NE(dropped, nullptr);
    // Last user and asked for: ownership passes to the caller, who frees the signature at the end
    // of the test.
    const std::unique_ptr<CTimeSignatureChunk> released = dropped->RemoveUser(Column(1), true);
    EXPECT_EQ(released.get(), dropped);
    EXPECT_EQ(Column(1)->GetTimeSignature(), nullptr);
}

TEST_F(SignatureOps, TimeSignatureInsertedInARunTakesOverTheRestOnly) {
    Build(4);
    CTimeSignatureChunk* first = nullptr;
    Step(44068, [&] {
        first = CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(0), NewId());
        first->ChangeUndoable(&Transaction(), 3, 4, 1);
    });
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Column(i)->GetTimeSignature(), first) << i;
    EXPECT_EQ(Measure(3)->GetMeasureDuration(), 0x1F800);

    CTimeSignatureChunk* second = nullptr;
    // Reserved outside the step, so that the id of the signature made again by the redo can be
    // checked against it.
    const uint32_t secondId = NewId();
    Step(44068, [&] {
        second = CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(2), secondId);
        second->ChangeUndoable(&Transaction(), 6, 8, 1);
    });
    // The run is cut at column 2: the columns before it keep the first signature, and those from
    // it on go to the second.
    EXPECT_EQ(first->GetUsers(), (std::vector<CSystem*>{Column(0), Column(1)}));
    EXPECT_EQ(second->GetUsers(), (std::vector<CSystem*>{Column(2), Column(3)}));
    EXPECT_TRUE(second->IsFirstUser(Column(2)));

    ASSERT_TRUE(History().Undo());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Column(i)->GetTimeSignature(), first) << i;
    EXPECT_EQ(first->GetNumerator(), 3);
    ASSERT_TRUE(History().Redo());
    // The pointer from before the undo is no longer usable, so the signature is fetched from the
    // column and recognised by its id.
    CTimeSignatureChunk* again = Column(2)->GetTimeSignature();
    ASSERT_NE(again, first);
    EXPECT_EQ(again->GetId(), secondId);
    EXPECT_EQ(again->GetNumerator(), 6);
    EXPECT_EQ(again->GetBeatValue(), 8);
    // The redo must hand over the whole rest of the run, not just the column the signature was
    // inserted at.
    EXPECT_EQ(Column(3)->GetTimeSignature(), again);
}

TEST_F(SignatureOps, TimeSignatureInsertedWhereOneStartsReplacesIt) {
    Build(2);
    CUndoTransaction direct(&m_doc, nullptr, &m_doc.GetIdCounter());
    direct.Begin(44068);
    CTimeSignatureChunk::InsertTimeSignature(&direct, Column(0),
                                             static_cast<uint32_t>(direct.NextObjectId()));
    const uint32_t id = static_cast<uint32_t>(direct.NextObjectId());
    // Starts at the same column as the one before, so it takes over both columns and leaves the
    // earlier signature without users.
    CTimeSignatureChunk* replacing = CTimeSignatureChunk::InsertTimeSignature(&direct, Column(0), id);
    direct.Commit();
    ASSERT_NE(replacing, nullptr);
    EXPECT_EQ(replacing->GetId(), id);
    EXPECT_EQ(replacing->GetUsers(), (std::vector<CSystem*>{Column(0), Column(1)}));
}

TEST_F(SignatureOps, DeletingATimeSignatureGivesItsRunBackAndUndoRestoresIt) {
    Build(3);
    CTimeSignatureChunk* first = nullptr;
    Step(44068, [&] {
        first = CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(0), NewId());
        first->ChangeUndoable(&Transaction(), 2, 0, 1);
    });
    const uint32_t id = NewId();
    Step(44068, [&] {
        CTimeSignatureChunk* seven = CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(1), id);
        seven->ChangeUndoable(&Transaction(), 7, 8, 0);
    });
    Column(1)->GetTimeSignature()->SetHiddenUndoable(&Transaction(), true);

    // With the signature at column 1 gone, columns 1 and 2 fall back to the one in force before
    // them.
    EXPECT_TRUE(Column(1)->GetTimeSignature()->Delete(&Transaction(), 0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Column(i)->GetTimeSignature(), first) << i;

    ASSERT_TRUE(History().Undo());
    CTimeSignatureChunk* seven = Column(1)->GetTimeSignature();
    ASSERT_NE(seven, first);
    EXPECT_EQ(seven->GetId(), id);
    EXPECT_EQ(seven->GetNumerator(), 7);
    EXPECT_EQ(seven->GetBeatValue(), 8);
    EXPECT_EQ(seven->GetFlag(), 0);
    EXPECT_TRUE(seven->IsHidden());
    EXPECT_EQ(Column(2)->GetTimeSignature(), seven);
    // Restoring the second run must also take its columns out of the first signature's user list,
    // or both would claim them.
    EXPECT_EQ(first->GetUsers(), (std::vector<CSystem*>{Column(0)}));

    // The first columns' signature (alla breve, beat value 0) goes and comes back unchanged.
    EXPECT_TRUE(first->Delete(&Transaction(), 0));
    EXPECT_EQ(Column(0)->GetTimeSignature(), nullptr);
    // Only the first signature's own column loses its signature; the run that starts at column 1
    // is not touched.
    EXPECT_EQ(Column(1)->GetTimeSignature(), seven);
    ASSERT_TRUE(History().Undo());
    ASSERT_NE(Column(0)->GetTimeSignature(), nullptr);
    EXPECT_EQ(Column(0)->GetTimeSignature()->GetNumerator(), 2);
    EXPECT_EQ(Column(0)->GetTimeSignature()->GetBeatValue(), 0);
}

TEST_F(SignatureOps, AtomsWhoseTargetIsGoneFailWithoutChange) {
    Build(1);
    CClefChunk* clef = nullptr;
    const uint32_t id = NewId();
    Step(44070, [&] { clef = CClefChunk::InsertClef(&Transaction(), Measure(0), 0, id); });
    // Built while the clef exists, so the atom holds both its ids and a live pointer to it.
    COpClefChg change(clef, CClefChunk::kBass);
    change.SetScore(m_doc.GetScore());
    COpClefDel::Execute(clef);
    // Must come before Apply: the clef has just been destroyed, and without the release the atom
    // would go through its stale pointer. With ids alone, the search finds nothing and Apply
    // reports false.
    change.ReleaseTargets();
    EXPECT_FALSE(change.Apply());

    // A key that no measure uses cannot be addressed.
    CKeySignatureChunk orphan(NewId());
    // The address of a key comes from a measure that uses it. With no user there is no path to
    // store, so the atom cannot find its target.
    COpKeySignatureDel remove(&orphan);
    remove.SetScore(m_doc.GetScore());
    EXPECT_FALSE(remove.Apply());

    Step(44068, [&] {
        // The temporary signature lives until the end of this full statement, so the atom does not
        // outlast it while Add tries to apply it.
        EXPECT_FALSE(Transaction().Add(
            std::make_unique<COpTimeSignatureDel>(std::make_unique<CTimeSignatureChunk>(NewId()).get())));
    });
    // The one step counted is the clef insertion. The step whose only atom failed leaves no entry
    // in the history.
    EXPECT_EQ(History().CountUndoable(), 1);
}

TEST_F(SignatureOps, EndingSettersNormalizeTheKindAndUndoTogether) {
    Build(3);
    CBarlineChunk* barline = Column(1)->GetBarline(false);
    ASSERT_NE(barline, nullptr);
    Step(44122, [&] {
        // Turns the single barline into a final one. The endings set next then turn it into an end
        // repeat, so the kind depends on both setters and must be undone with them.
        EXPECT_TRUE(barline->SetAltRepeatEndUndoable(&Transaction(), true));
        EXPECT_EQ(barline->GetKind(), CBarlineChunk::kFinal);
        EXPECT_TRUE(barline->SetEndingsUndoable(&Transaction(), 0b10));
    });
    EXPECT_EQ(barline->GetKind(), CBarlineChunk::kEndRepeat);
    EXPECT_EQ(barline->GetEndings(), 0b10);
    EXPECT_TRUE(barline->GetEndingCloses());
    // One undo has to reset the kind, the endings and the closing flag, although two calls set
    // them.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(barline->GetKind(), CBarlineChunk::kSingle);
    EXPECT_EQ(barline->GetEndings(), 0);
    EXPECT_FALSE(barline->GetEndingCloses());
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(barline->GetKind(), CBarlineChunk::kEndRepeat);

    // Two steps on different parameters of one barline; each needs its own undo below, and the
    // repeat count goes back to its default of 2.
    Step(44000, [&] { barline->SetParams(&Transaction(), CBarlineChunk::kParamRepeatCount, 5); });
    Step(44000, [&] { barline->SetParams(&Transaction(), CBarlineChunk::kParamHidden, 1); });
    EXPECT_EQ(barline->GetRepeatCount(), 5);
    EXPECT_TRUE(barline->IsHidden());
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(barline->GetRepeatCount(), 2);
    EXPECT_FALSE(barline->IsHidden());
}

TEST_F(SignatureOps, EndingChangesAndTheirUndoRenumberTheMeasures) {
    Build(3);
    CBarlineChunk* b1 = Column(0)->GetBarline(false);
    CBarlineChunk* b2 = Column(1)->GetBarline(false);
    const int32_t number = b2->GetMeasureNumber();
    // A wrong number planted on purpose: if the ending change renumbers the measures, it is
    // overwritten with the right one.
    b2->SetMeasureNumber(99);
    Step(44122, [&] { b1->SetEndingsUndoable(&Transaction(), 0b1); });
    EXPECT_EQ(b2->GetMeasureNumber(), number);
    // Planted again, because the undo has to trigger the renumbering by itself.
    b2->SetMeasureNumber(99);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(b2->GetMeasureNumber(), number);
    // Parameter changes leave the numbers alone.
    b2->SetMeasureNumber(99);
    Step(44000, [&] { b1->SetParams(&Transaction(), CBarlineChunk::kParamKind, CBarlineChunk::kDouble); });
    EXPECT_EQ(b2->GetMeasureNumber(), 99);
}

TEST_F(SignatureOps, BarlineCopyCarriesKindAndEndingsAsOneStep) {
    Build(3);
    CBarlineChunk* source = Column(0)->GetBarline(false);
    CBarlineChunk* target = Column(2)->GetBarline(false);
    // Set directly, without a transaction, so that the copy is the one thing the undo has to take
    // back.
    source->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
    source->SetEndings(0b110);
    source->SetEndingCloses(true);
    Step(44093, [&] { source->CopyTo(target, &Transaction()); });
    EXPECT_EQ(target->GetKind(), CBarlineChunk::kEndRepeat);
    EXPECT_EQ(target->GetEndings(), 0b110);
    EXPECT_TRUE(target->GetEndingCloses());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(target->GetKind(), CBarlineChunk::kSingle);
    EXPECT_EQ(target->GetEndings(), 0);
    EXPECT_FALSE(target->GetEndingCloses());
}

TEST_F(SignatureOps, EndingBracketIsFoundFromEitherEnd) {
    Build(4);
    // Barlines: b0 | c0 | b1 | c1 | b2 | c2 | b3 | c3 | b4.
    CBarlineChunk* b1 = Column(0)->GetBarline(false);
    CBarlineChunk* b3 = Column(2)->GetBarline(false);
    CBarlineChunk* b4 = Column(3)->GetBarline(false);
    b1->SetEndings(0b1);
    b3->SetEndingCloses(true);
    CBarlineChunk* start = nullptr;
    // Searches to the left from the closing barline and returns the endings found there, with the
    // barline they start at in the out parameter.
    EXPECT_EQ(b3->FindEndingStart(&start), 0b1);
    EXPECT_EQ(start, b1);
    EXPECT_EQ(b1->FindEndingEnd(), b3);
    EXPECT_EQ(b4->FindEndingStart(&start), 0);  // no closing flag here
    b4->SetEndingCloses(true);
    EXPECT_EQ(b4->FindEndingStart(&start), 0);  // b3 closes an ending first
    // This is b2, which lies between b1 and b3, so the bracket from b1 is now cut off before it
    // closes.
    Column(1)->GetBarline(false)->SetEndings(0b10);
    EXPECT_EQ(b1->FindEndingEnd(), nullptr);  // another ending starts before any close
}

TEST_F(SignatureOps, DeletionAtomsLeaveWhatNoUserOrMeasureHoldsToItsHolder) {
    Build(1);
    // The three objects belong to the test and have neither users nor a measure. If the atoms
    // freed them, the smart pointers would free them a second time.
    auto key = std::make_unique<CKeySignatureChunk>(NewId());
    auto signature = std::make_unique<CTimeSignatureChunk>(NewId());
    auto anchor = std::make_unique<CLongChunkEnd>(enf::Tag("slu["), NewId());
    EXPECT_FALSE(COpKeySignatureDel::Execute(key.get()));
    EXPECT_FALSE(COpTimeSignatureDel::Execute(signature.get()));
    EXPECT_FALSE(COpLongChunkEndDel::Execute(anchor.get()));
    // Still alive: each is freed once, by its holder here.
    EXPECT_TRUE(key->GetUsers().empty());
    EXPECT_TRUE(signature->GetUsers().empty());
    EXPECT_EQ(anchor->GetMeasure(), nullptr);

    // With users but no holder, the atoms refuse before they change anything.
    key->AddUser(Measure(0));
    signature->AddUser(Column(0), true);
    EXPECT_FALSE(COpKeySignatureDel::Execute(key.get()));
    EXPECT_FALSE(COpTimeSignatureDel::Execute(signature.get()));
    EXPECT_EQ(Measure(0)->GetKeySignature(), key.get());
    EXPECT_EQ(key->GetUsers(), std::vector<CMeasure*>{Measure(0)});
    EXPECT_EQ(Column(0)->GetTimeSignature(), signature.get());
    EXPECT_EQ(signature->GetUsers(), std::vector<CSystem*>{Column(0)});
    // The users have to leave before the smart pointers go out of scope, or the measure and the
    // column would keep pointers to freed signatures. Even as last removal with true nothing is
    // returned, because no staff or manager holds these two.
    EXPECT_EQ(key->RemoveUser(Measure(0), true, nullptr), nullptr);
    EXPECT_EQ(signature->RemoveUser(Column(0), true), nullptr);
}

TEST_F(SignatureOps, SignaturesLeftByEveryUserStayHeldUntilTheScoreGoes) {
    Build(2);
    // Passing null instead of a transaction inserts directly. Unlike the bare objects of the test
    // before, these get a holder, which owns them from here on.
    CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(nullptr, NewId(), Measure(0));
    CTimeSignatureChunk* time = CTimeSignatureChunk::InsertTimeSignature(nullptr, Column(0), NewId());
    ASSERT_NE(key, nullptr);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(key->GetHolder(), m_staff);
    EXPECT_EQ(time->GetHolder(), m_manager);
    // Leaving in one pass hands nothing back; the staff and the manager free them at the end.
    for (CMeasure* user : std::vector<CMeasure*>(key->GetUsers()))
        EXPECT_EQ(key->RemoveUser(user, false, nullptr), nullptr);
    // A copy of the user list is passed, as in the loop above, because the removal changes the
    // list it would otherwise be reading.
    EXPECT_EQ(time->RemoveUsers(std::vector<CSystem*>(time->GetUsers()), false), nullptr);
    EXPECT_EQ(Measure(1)->GetKeySignature(), nullptr);
    EXPECT_EQ(Column(1)->GetTimeSignature(), nullptr);
    // Both are still held with no user left: losing the last user does not free a signature unless
    // the caller asks for it.
    EXPECT_EQ(m_staff->GetKeySignatures().size(), 1u);
    EXPECT_EQ(m_manager->GetTimeSignatures().size(), 1u);
    // Their deletion atoms free them.
    EXPECT_TRUE(COpKeySignatureDel::Execute(key));
    // With a holder to release it from, the atom succeeds even for a signature without users,
    // where it refused those of the test before.
    EXPECT_TRUE(COpTimeSignatureDel::Execute(time));
    EXPECT_TRUE(m_staff->GetKeySignatures().empty());
    EXPECT_TRUE(m_manager->GetTimeSignatures().empty());
}

TEST_F(SignatureOps, ASignatureTakenOverWholeGoesAndComesBackThroughUndoAndRedo) {
    Build(2);
    const uint32_t keyId = NewId();
    const uint32_t timeId = NewId();
    Step(44068, [&] {
        CKeySignatureChunk::InsertKeySignature(&Transaction(), keyId, Measure(1));
        CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(0), timeId);
    });
    // Written again where each starts, each takes over every user of the first, which goes.
    Step(44068, [&] {
        CKeySignatureChunk::InsertKeySignature(&Transaction(), NewId(), Measure(1));
        CTimeSignatureChunk::InsertTimeSignature(&Transaction(), Column(0), NewId());
    });
    // A count of one shows that the displaced signature was really removed from its holder and not
    // left there without users.
    EXPECT_EQ(m_staff->GetKeySignatures().size(), 1u);
    EXPECT_EQ(m_manager->GetTimeSignatures().size(), 1u);
    // The second round works on signatures that the first undo made again, so it fails if a step
    // remembers the original objects instead of their ids.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(History().Undo()) << round;
        EXPECT_EQ(Measure(1)->GetKeySignature()->GetId(), keyId) << round;
        EXPECT_EQ(Column(1)->GetTimeSignature()->GetId(), timeId) << round;
        EXPECT_EQ(Column(0)->GetTimeSignature()->GetUsers(), (std::vector<CSystem*>{Column(0), Column(1)}));
        ASSERT_TRUE(History().Redo()) << round;
        // Only the ids of the first pair are known by name, so the check is that the measure and
        // column no longer carry them.
        EXPECT_NE(Measure(1)->GetKeySignature()->GetId(), keyId) << round;
        EXPECT_NE(Column(1)->GetTimeSignature()->GetId(), timeId) << round;
        EXPECT_EQ(m_staff->GetKeySignatures().size(), 1u) << round;
        EXPECT_EQ(m_manager->GetTimeSignatures().size(), 1u) << round;
    }
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    const CKeySignatureChunk* key = Measure(1)->GetKeySignature();
    const CTimeSignatureChunk* signature = Column(1)->GetTimeSignature();
    // With both steps undone, a signature may be missing altogether, but one with the first id
    // must not be left behind.
    EXPECT_TRUE(key == nullptr || key->GetId() != keyId);
    EXPECT_TRUE(signature == nullptr || signature->GetId() != timeId);
}

TEST_F(SignatureOps, AKeyFollowsItsFirstUserAcrossStavesAndOutlivesTheStaffItLeaves) {
    struct Case {
        const char* name;
        int swapped;  // the column whose measures change staves
    };
    // The key's first measure moves, or a later one while the first stays behind.
    const Case cases[] = {{"first user moves", 0}, {"later user moves", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new score of three columns and two staves; the staff removed in
        // the round before went with the old score.
        Build(3, 2);
        CStaff* other = m_manager->GetStaff(1);
        CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(nullptr, NewId(), Measure(0));
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->GetUsers().size(), 3u);
        const uint32_t keyId = key->GetId();
        // Taken before the swap, because Measure() looks on the first staff and would afterwards
        // return the measure that came over from the other one.
        CMeasure* moved = Measure(c.swapped);
        m_manager->SwapMeasures(m_staff, c.swapped, other, c.swapped);
        ASSERT_EQ(moved->GetStaff(), other);
        // The holder is the staff of the key's first user: the key goes along when column 0 is
        // swapped and stays when only column 1 is.
        EXPECT_EQ(key->GetHolder(), c.swapped == 0 ? other : m_staff);
        EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "");
        // The staff the key started in goes with its measures; the moved measure keeps the key.
        m_manager->RemoveStaff(m_staff).reset();
        ASSERT_EQ(m_manager->GetStaffCount(), 1);
        ASSERT_NE(moved->GetKeySignature(), nullptr);
        EXPECT_EQ(moved->GetKeySignature()->GetId(), keyId);
        EXPECT_EQ(moved->GetKeySignature()->GetUsers(), (std::vector<CMeasure*>{moved}));
        // In the second case the removed staff was the holder, so the key has to pass to the staff
        // of its remaining user instead of being freed with the old one.
        EXPECT_EQ(moved->GetKeySignature()->GetHolder(), other);
        EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "");
    }
}

TEST_F(SignatureOps, RepeatedKeyEditsLeaveTheStaffHoldingOnlyTheKeysItsMeasuresName) {
    Build(4);
    constexpr int32_t kFlats = CKeySignatureChunk::kFlats;
    constexpr int32_t kSharps = CKeySignatureChunk::kSharps;
    // Counts the different keys the measures name and compares that with the number the staff
    // holds. A key left behind without users makes the staff's count too high.
    const auto heldMatchesNamed = [&](const char* step) {
        std::set<const CKeySignatureChunk*> named;
        for (int i = 0; i < 4; ++i) {
            if (const CKeySignatureChunk* key = Measure(i)->GetKeySignature()) named.insert(key);
        }
        EXPECT_EQ(m_staff->GetKeySignatures().size(), named.size()) << step;
        EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "") << step;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Step(44068, [&] { Measure(1)->SetKeySignature(&Transaction(), 2, kFlats, false); });
        heldMatchesNamed("written at 1");
        Step(44068, [&] { Measure(2)->SetKeySignature(&Transaction(), 3, kSharps, false); });
        heldMatchesNamed("written at 2");
        Step(44068, [&] { Measure(1)->SetKeySignature(&Transaction(), 4, kFlats, true); });
        heldMatchesNamed("changed at 1");
        // Ends the third change to the key of measure 1 with a move to the left, so its stretch
        // now also has to cover measure 0.
        Step(44068, [&] { Measure(1)->MoveKeySignatureTo(&Transaction(), Measure(0)); });
        heldMatchesNamed("moved to 0");
        // Takes back three of the four steps, which leaves only the key written at 1. The redo
        // then restores the one at 2, so the loop below has two keys to delete.
        for (int undo = 0; undo < 3; ++undo) {
            ASSERT_TRUE(History().Undo());
            heldMatchesNamed("undone");
        }
        ASSERT_TRUE(History().Redo());
        heldMatchesNamed("redone");
        for (int i = 0; i < 4; ++i) {
            CKeySignatureChunk* key = Measure(i)->GetKeySignature();
            // Going from left to right, a deleted key has none before it to pass its measures to,
            // so its whole stretch is cleared and each key is deleted once.
            if (key != nullptr && key->IsFirstUser(Measure(i))) {
                Step(44069, [&] { key->Delete(&Transaction(), 0); });
            }
            heldMatchesNamed("deleted");
        }
    }
    EXPECT_TRUE(m_staff->GetKeySignatures().empty());

    // A measure that was the only user of its key goes over to another: the key it left goes.
    ASSERT_NE(CKeySignatureChunk::InsertKeySignature(nullptr, NewId(), Measure(3)), nullptr);
    CKeySignatureChunk* first = CKeySignatureChunk::InsertKeySignature(nullptr, NewId(), Measure(0));
    ASSERT_NE(first, nullptr);
    // Measure 3 was the only user of its own key, so joining the first key leaves that one unused
    // and the staff must drop it. One held key remains.
    first->AddUser(Measure(3));
    heldMatchesNamed("taken over");
    EXPECT_EQ(m_staff->GetKeySignatures().size(), 1u);
}

}  // namespace
