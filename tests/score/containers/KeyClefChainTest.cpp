/*
 * Checks the key signature and clef links of one staff of twelve measures: after an edit, its undo
 * and its redo they must equal the links left by chaining the whole staff anew. Chains takes a
 * snapshot of measures, keys and clefs from the live score. ChainedAgain redoes the links in place
 * before taking another, so the first snapshot has to be stored beforehand. Step wraps each edit
 * in one transaction. Two further tests cover tearing down an edited score and events that leave a
 * clef out of order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/VeBaseChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

constexpr uint32_t kChainQuarter = 1u << 7;
constexpr int32_t kChainPitch = 0x88003;
constexpr int kChainColumns = 12;

// Everything the key and clef links of a staff decide: per measure its key, clefs and the MIDI keys
// of its notes; per key its users and neighbours; per clef its user lists and its events.
struct TChains {
    struct TMeasure {
        const void* key;
        const void* startClef;
        const void* endClef;
        std::vector<std::pair<const void*, int32_t>> notes;
        std::vector<const void*> eventClefs;
        bool operator==(const TMeasure&) const = default;
    };
    struct TKey {
        const void* key;
        std::vector<CMeasure*> users;
        const void* previous;
        const void* next;
        bool operator==(const TKey&) const = default;
    };
    struct TClef {
        const void* clef;
        std::vector<CMeasure*> startUsers;
        std::vector<CMeasure*> endUsers;
        std::vector<const void*> events;
        bool operator==(const TClef&) const = default;
    };
    std::vector<TMeasure> measures;
    std::vector<TKey> keys;
    std::vector<TClef> clefs;
    // Objects are compared by address, but each note also carries its number, so a wrong MIDI key
    // shows even where all the pointers agree.
    bool operator==(const TChains&) const = default;
};

class KeyClefChain : public testing::Test {
protected:
    void SetUp() override {
        m_manager = qvtest::MakeGridScore(
            m_doc, 1, kChainColumns, [](CUndoTransaction& direct, CMeasure& measure, int c, int) {
                // The first stem's pitch goes 0x88003, 0x88004, 0x88005 and round again by column,
                // so neighbouring measures hold different notes.
                measure.CreateStemAt(&direct, kChainPitch + c % 3, 0.0, kChainQuarter, 0);
                measure.CreateStemAt(&direct, kChainPitch + 1, 0.5, kChainQuarter, 0);
            });
        m_staff = m_manager->GetStaff(0);
        // Keys written in measures 0, 4 and 8; clefs at the start of 0 and 3 and inside 6.
        Step([&] {
            Measure(0)->SetKeySignature(&T(), 2, CKeySignatureChunk::kSharps, false);
            Measure(4)->SetKeySignature(&T(), 3, CKeySignatureChunk::kFlats, false);
            Measure(8)->SetKeySignature(&T(), 1, CKeySignatureChunk::kSharps, false);
            InsertClef(0, 0, CClefChunk::kTreble);
            InsertClef(3, 0, CClefChunk::kBass);
            InsertClef(6, 8000, CClefChunk::kAlto);
        });
        // Drops the fixture's own step, so that the Undo in a test reverts the tested change.
        m_doc.GetHistory().Clear();
    }

    CMeasure* Measure(int c) const { return m_manager->GetSystem(c)->GetMeasure(0); }
    CUndoTransaction& T() { return m_doc.GetTransaction(); }
    void Step(const std::function<void()>& change) {
        T().Begin(0);
        change();
        T().Commit();
    }
    // Inserting the clef and setting its kind are two changes in the caller's transaction, so they
    // are undone together. If the insertion fails, the ASSERT returns before clef is used.
    void InsertClef(int c, int32_t position, int32_t kind) {
        CClefChunk* clef = CClefChunk::InsertClef(&T(), Measure(c), position, static_cast<uint32_t>(T().NextObjectId()));
        ASSERT_NE(clef, nullptr);
        clef->ChangeKind(&T(), kind);
    }
    // Gives the first clef in chunk order, or nullptr. The cases use the result unchecked, so they
    // may only name a measure that has a clef: 0, 3 or 6 in the fixture.
    CClefChunk* ClefIn(int c) const {
        for (CMeasureChunk* chunk : Measure(c)->GetChunks()) {
            if (chunk->GetTag() == CClefChunk::kTag) return static_cast<CClefChunk*>(chunk);
        }
        return nullptr;
    }

    TChains Chains() const {
        TChains chains;
        std::vector<CKeySignatureChunk*> keys;
        std::vector<CClefChunk*> clefs;
        for (int c = 0; c < kChainColumns; ++c) {
            CMeasure* measure = Measure(c);
            TChains::TMeasure m{measure->GetKeySignature(), measure->GetStartClef(), measure->GetEndClef(), {}, {}};
            if (measure->GetKeySignature() != nullptr) keys.push_back(measure->GetKeySignature());
            // Clefs are gathered through the measures' start and end links and not through the
            // chunk lists, so one clef can turn up many times.
            for (CClefChunk* clef : {measure->GetStartClef(), measure->GetEndClef()})
                if (clef != nullptr) clefs.push_back(clef);
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (auto* event = dynamic_cast<CVeBaseChunk*>(chunk)) {
                    std::vector<std::pair<CNoteChunk*, int32_t>> notes;
                    event->CollectNotes(notes);
                    for (const auto& [note, key] : notes) m.notes.emplace_back(note, key);
                    m.eventClefs.push_back(event->GetOwnClef());
                }
            }
            chains.measures.push_back(std::move(m));
        }
        // std::unique drops only adjacent repeats. That is enough for keys, since measures sharing
        // a key lie side by side: A A B B becomes A B, still in column order. The clefs below are
        // sorted by address first, because their repeats need not be adjacent.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (CKeySignatureChunk* key : keys)
            chains.keys.push_back({key, key->GetUsers(), key->GetPreviousKey(), key->GetNextKey()});
        std::sort(clefs.begin(), clefs.end());
        clefs.erase(std::unique(clefs.begin(), clefs.end()), clefs.end());
        for (CClefChunk* clef : clefs) {
            std::vector<const void*> events(clef->GetVerticalEvents().begin(), clef->GetVerticalEvents().end());
            std::sort(events.begin(), events.end());
            chains.clefs.push_back({clef, clef->GetStartUsers(), clef->GetEndUsers(), std::move(events)});
        }
        return chains;
    }

    // The links as the whole staff chains them.
    TChains ChainedAgain() {
        // Both calls work on the live staff, so a following undo or redo starts from the newly
        // chained links.
        m_staff->LinkKeySignatures();
        m_staff->ChainMeasures();
        return Chains();
    }

    qvtest::CTestDocument m_doc;
    CSystemManager* m_manager = nullptr;
    CStaff* m_staff = nullptr;
};

// The case type names the fixture in its function signature, and the fixture takes the case type
// as its parameter. A reference in a signature needs no complete type, so this declaration breaks
// the circle.
class KeyClefChainCases;
struct TChainCase {
    const char* name;
    std::function<void(KeyClefChainCases&)> change;
};

// The cases' lambdas are not members of the fixture and could not call its protected helpers; the
// using-declarations make these four public.
class KeyClefChainCases : public KeyClefChain, public testing::WithParamInterface<TChainCase> {
public:
    // The fixture's helpers for the cases.
    using KeyClefChain::ClefIn;
    using KeyClefChain::InsertClef;
    using KeyClefChain::Measure;
    using KeyClefChain::T;
};

TEST_P(KeyClefChainCases, LinksAfterChangeUndoAndRedoEqualAWholeStaffChain) {
    const TChains initial = Chains();
    ASSERT_EQ(initial, ChainedAgain());
    Step([&] { GetParam().change(*this); });
    // Stored in its own statement because the order in which function arguments are evaluated is
    // unspecified, and ChainedAgain alters the links this snapshot has to show.
    const TChains changed = Chains();
    EXPECT_EQ(changed, ChainedAgain()) << "after the change";
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    const TChains undone = Chains();
    EXPECT_EQ(undone, ChainedAgain()) << "after the undo";
    ASSERT_TRUE(m_doc.GetHistory().Redo());
    const TChains redone = Chains();
    EXPECT_EQ(redone, ChainedAgain()) << "after the redo";
}

using K = KeyClefChainCases;
// The fixture writes keys in measures 0, 4 and 8 and clefs in 0, 3 and 6. New ones go between
// these and into the last measure, and each fixture key and clef is deleted once.
// KeyKeepingTheFollowingOne is the one case that passes true as the last argument. Case names end
// up in test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Edits, KeyClefChainCases,
    testing::Values(
        TChainCase{"KeyInsideARun", [](K& f) { f.Measure(2)->SetKeySignature(&f.T(), 5, CKeySignatureChunk::kFlats, false); }},
        TChainCase{"KeyInTheLastMeasure", [](K& f) { f.Measure(11)->SetKeySignature(&f.T(), 4, CKeySignatureChunk::kSharps, false); }},
        TChainCase{"KeyKeepingTheFollowingOne", [](K& f) { f.Measure(6)->SetKeySignature(&f.T(), 6, CKeySignatureChunk::kSharps, true); }},
        TChainCase{"KeyChanged", [](K& f) { f.Measure(4)->SetKeySignature(&f.T(), 7, CKeySignatureChunk::kSharps, false); }},
        TChainCase{"FirstKeyChanged", [](K& f) { f.Measure(0)->SetKeySignature(&f.T(), 0, 0, false); }},
        TChainCase{"MiddleKeyDeleted", [](K& f) { f.Measure(4)->GetKeySignature()->Delete(&f.T(), 0); }},
        TChainCase{"LastKeyDeleted", [](K& f) { f.Measure(8)->GetKeySignature()->Delete(&f.T(), 0); }},
        TChainCase{"FirstKeyDeleted", [](K& f) { f.Measure(0)->GetKeySignature()->Delete(&f.T(), 0); }},
        TChainCase{"ClefAtAMeasureStart", [](K& f) { f.InsertClef(5, 0, CClefChunk::kTenor); }},
        TChainCase{"ClefInsideAMeasure", [](K& f) { f.InsertClef(1, 8000, CClefChunk::kBass); }},
        TChainCase{"ClefInTheLastMeasure", [](K& f) { f.InsertClef(11, 0, CClefChunk::kBass); }},
        TChainCase{"ClefKindChanged", [](K& f) { f.ClefIn(3)->ChangeKind(&f.T(), CClefChunk::kAlto); }},
        TChainCase{"StartClefDeleted", [](K& f) { f.ClefIn(3)->Delete(&f.T(), 0); }},
        TChainCase{"ClefInsideDeleted", [](K& f) { f.ClefIn(6)->Delete(&f.T(), 0); }},
        TChainCase{"FirstClefDeleted", [](K& f) { f.ClefIn(0)->Delete(&f.T(), 0); }}),
    [](const testing::TestParamInfo<TChainCase>& info) { return std::string(info.param.name); });

// A staff with key and clef changes and edits on its undo list goes away whole: under the address
// sanitizer a link left to a freed object or an object left unfreed fails the run.
TEST_F(KeyClefChain, TearingDownAStaffWithChangesFreesEverything) {
    Step([&] {
        Measure(2)->SetKeySignature(&T(), 5, CKeySignatureChunk::kFlats, false);
        InsertClef(9, 4000, CClefChunk::kTenor);
    });
    Step([&] { Measure(4)->GetKeySignature()->Delete(&T(), 0); });
    // The deletion is now waiting for a redo while the step before it stays done, so the teardown
    // meets both kinds of history entry.
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    // From here on m_manager and m_staff must not be used, as the score they point into is gone.
    m_doc.SetScore(nullptr);
    SUCCEED();
}

TEST(ClefEvents, EventsLeaveTheClefInAnyOrder) {
    CClefChunk clef(1);
    std::vector<std::unique_ptr<CVerticalEventChunk>> events;
    for (int i = 0; i < 6; ++i) {
        events.push_back(std::make_unique<CVerticalEventChunk>(static_cast<uint32_t>(i + 2)));
        events.back()->SetClef(&clef);
    }
    const auto listed = [&] {
        std::vector<CVeBaseChunk*> list = clef.GetVerticalEvents();
        std::sort(list.begin(), list.end());
        return list;
    };
    for (int leaving : {1, 4, 0, 5}) {
        events[leaving]->SetClef(nullptr);
        std::vector<CVeBaseChunk*> expected;
        for (const auto& event : events) {
            // Membership is read from the events and compared with the clef's own list, so the two
            // sides of the link have to agree. After 1, 4, 0 and 5 have left, events 2 and 3
            // remain.
            if (event->GetOwnClef() == &clef) expected.push_back(event.get());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed(), expected) << "after event " << leaving << " left";
    }
    // Destroying the last two events while they are still linked must empty the list.
    events.clear();
    EXPECT_TRUE(clef.GetVerticalEvents().empty());
}

}  // namespace
