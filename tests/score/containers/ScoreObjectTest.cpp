#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/core/EnfVersion.h"
#include "score/containers/MidiSyncObject.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreObject.h"
#include "tests/support/PooledBytes.h"

namespace {

constexpr uint32_t kNote = enf::Tag("note");

// Records every object offered to it.
class CLinkRecorder : public CScoreObject {
public:
    using CScoreObject::CScoreObject;
    void ResolveLink(CScoreObject* object) override { offered.push_back(object); }
    std::vector<CScoreObject*> offered;
};

template <std::size_t kPayload, std::size_t kAlign = alignof(CScoreObject)>
class alignas(kAlign) CPadded : public CScoreObject {
public:
    CPadded() : CScoreObject(kNote, 1) {}
    unsigned char payload[kPayload] = {};
};

// Objects come from the object pool by their own size, and go back to it through their base;
// over-aligned and large ones come from the heap. Under the address sanitizer every object does.
TEST(ScoreObject, ObjectsGoBackToThePoolByTheirOwnSize) {
    using qvtest::ExpectPooledBytes;
    using qvtest::PoolRounded;
    ExpectPooledBytes<CScoreObject, CPadded<1>>(PoolRounded(sizeof(CPadded<1>)));
    ExpectPooledBytes<CScoreObject, CPadded<200>>(PoolRounded(sizeof(CPadded<200>)));
    ExpectPooledBytes<CScoreObject, CPadded<1000>>(0);
    ExpectPooledBytes<CScoreObject, CPadded<8, 64>>(0);
}

TEST(ScoreObject, NewObjectHasNoFlagsAndNoLists) {
    CScoreObject object(kNote, 12);
    EXPECT_EQ(object.GetTag(), kNote);
    EXPECT_EQ(object.GetId(), 12u);
    EXPECT_FALSE(object.IsPreselected());
    EXPECT_FALSE(object.IsMarked());
    EXPECT_FALSE(object.IsSelected());
    EXPECT_EQ(object.GetRefListCount(), 0u);
    EXPECT_EQ(object.GetMidiPartner(), nullptr);
    EXPECT_EQ(object.GetAuxValue(), 0);
}

TEST(ScoreObject, FlagsAreIndependent) {
    CScoreObject object(kNote, 1);
    object.SetMarked();
    EXPECT_TRUE(object.IsMarked());
    EXPECT_FALSE(object.IsPreselected());
    EXPECT_FALSE(object.IsSelected());
    object.SetPreselected();
    object.ClearMarked();
    EXPECT_TRUE(object.IsPreselected());
    EXPECT_FALSE(object.IsMarked());
    object.ClearPreselected();
    EXPECT_FALSE(object.IsPreselected());
}

TEST(ScoreObject, CommitPreselectionCopiesItIntoTheSelection) {
    struct Case {
        bool preselected;
        bool selectedBefore;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, false}, Case{true, true}}) {
        CScoreObject object(kNote, 1);
        object.SetSelected(c.selectedBefore);
        if (c.preselected) {
            object.SetPreselected();
        }
        EXPECT_EQ(object.CommitPreselection(), c.preselected);
        EXPECT_EQ(object.IsSelected(), c.preselected);
        EXPECT_EQ(object.IsPreselected(), c.preselected);
    }
}

TEST(ScoreObject, ResolveRefListsOffersEveryIdOccurrenceInListOrder) {
    CScoreObject a(kNote, 10), b(kNote, 20), c(kNote, 30);
    TObjectIdMap map = {{10, &a}, {20, &b}, {30, &c}};
    CLinkRecorder recorder(enf::Tag("stem"), 1);
    recorder.GetRefList(0) = {20, 99, 10};
    recorder.GetRefList(2) = {20, 30};
    recorder.ResolveRefLists(map);
    // Id 99 names no object and is skipped; list 1 is empty; id 20 is offered twice.
    EXPECT_EQ(recorder.offered, (std::vector<CScoreObject*>{&b, &a, &b, &c}));
    EXPECT_EQ(recorder.GetRefListCount(), 3u);
}

TEST(ScoreObject, RefListQueries) {
    CScoreObject object(kNote, 1);
    object.GetRefList(1) = {5, 6};
    EXPECT_TRUE(object.RefListContains(1, 6));
    EXPECT_FALSE(object.RefListContains(0, 6));
    EXPECT_FALSE(object.RefListContains(7, 6));
    const CScoreObject& constObject = object;
    EXPECT_TRUE(constObject.GetRefList(9).empty());
    EXPECT_EQ(object.GetRefListCount(), 2u);
}

// Lists asked for one at a time, as a reader meets them, move the lists there are only a few times,
// in a load's memory or on the heap; each keeps its ids and the count is the number asked for.
TEST(ScoreObject, ListsAskedForOneAtATimeMoveOnlyAFewTimes) {
    for (const bool inLoadMemory : {false, true}) {
        SCOPED_TRACE(inLoadMemory ? "in a load's memory" : "on the heap");
        std::optional<CRefListMemory> memory;
        if (inLoadMemory) memory.emplace();
        CScoreObject object(kNote, 1);
        int moves = 0;
        const TRefIds* first = nullptr;
        for (uint32_t k = 0; k < 1000; ++k) {
            object.GetRefList(k) = {k};
            if (&object.GetRefList(0) != first) ++moves;
            first = &object.GetRefList(0);
            ASSERT_EQ(object.GetRefListCount(), k + 1);
        }
        EXPECT_LE(moves, 11);
        for (uint32_t k : {0u, 1u, 2u, 511u, 512u, 999u}) EXPECT_EQ(object.GetRefList(k), TRefIds{k});
        object.ClearRefLists();
        EXPECT_EQ(object.GetRefListCount(), 0u);
        object.GetRefList(2) = {5};
        EXPECT_EQ(object.GetRefListCount(), 3u);
        EXPECT_TRUE(object.GetRefList(1).empty());
    }
}

// An object's place in its load list and its reference lists end apart: the lists outlive the list
// that read the object, in a load's memory or on the heap.
TEST(ScoreObject, TheReferenceListsAndTheLoadListEndApart) {
    for (const bool inLoadMemory : {false, true}) {
        SCOPED_TRACE(inLoadMemory ? "in a load's memory" : "on the heap");
        std::optional<CRefListMemory> memory;
        if (inLoadMemory) memory.emplace();
        std::unique_ptr<CScoreObject> withLists, bare;
        {
            TObjectList list;
            for (uint32_t id = 1; id <= 3; ++id) list.Adopt(std::make_unique<CScoreObject>(kNote, id));
            list[0]->GetRefList(1) = {7};
            withLists = list[0]->ClaimOwnership();
            bare = list[1]->ClaimOwnership();
            ASSERT_NE(withLists, nullptr);
            ASSERT_NE(bare, nullptr);
            // A claimed object freed while the list lives clears its entry.
            list[2]->ClaimOwnership().reset();
            EXPECT_EQ(list[2], nullptr);
            EXPECT_EQ(list[0], withLists.get());
        }
        // The list is gone: a claim gets nothing, the reference lists are still there.
        EXPECT_TRUE(withLists->IsClaimed());
        EXPECT_EQ(withLists->ClaimOwnership(), nullptr);
        EXPECT_EQ(withLists->GetRefListCount(), 2u);
        EXPECT_TRUE(withLists->GetRefList(0).empty());
        EXPECT_EQ(withLists->GetRefList(1), TRefIds{7});
        EXPECT_EQ(bare->GetRefListCount(), 0u);
        EXPECT_TRUE(bare->IsClaimed());
        withLists->ReleaseRefLists();
        EXPECT_EQ(withLists->GetRefListCount(), 0u);
        // Lists asked for later are made afresh.
        bare->GetRefList(0) = {3, 4};
        EXPECT_TRUE(bare->RefListContains(0, 4));
        withLists.reset();
        bare.reset();
    }
}

// An object that outlives its load with its reference lists and its load list entry still reads
// them, takes new lists and goes without touching freed memory. A later load, to which the heap
// would hand the blocks of a load freed too early, writes none of them.
TEST(ScoreObject, ListsFromALoadOutliveTheLoad) {
    std::unique_ptr<CScoreObject> object;
    std::unique_ptr<TObjectList> list;
    {
        CRefListMemory outer;
        {
            CRefListMemory memory;
            list = std::make_unique<TObjectList>();
            list->Adopt(std::make_unique<CScoreObject>(kNote, 1));
            (*list)[0]->GetRefList(0) = {4, 5};
            object = std::make_unique<CScoreObject>(kNote, 2);
            object->GetRefList(1) = {6};
        }
        {
            CRefListMemory second;
            TObjectList others;
            for (uint32_t id = 10; id < 20; ++id) {
                others.Adopt(std::make_unique<CScoreObject>(kNote, id));
                for (int n = 0; n < 3; ++n) others[id - 10]->GetRefList(n).assign(3, id);
            }
            EXPECT_EQ((*list)[0]->GetRefList(0), (TRefIds{4, 5}));
            EXPECT_EQ(object->GetRefList(1), TRefIds{6});
            EXPECT_EQ(object->GetRefListCount(), 2u);
            EXPECT_EQ(others[9]->GetRefList(2), (TRefIds{19, 19, 19}));
        }
        // The inner load is over; its blocks stay while its objects keep lists from them.
        EXPECT_EQ((*list)[0]->GetRefList(0), (TRefIds{4, 5}));
        EXPECT_EQ(object->GetRefList(1), TRefIds{6});
    }
    object->GetRefList(2).assign(100, 7);
    EXPECT_EQ(object->GetRefListCount(), 3u);
    EXPECT_TRUE(object->RefListContains(1, 6));
    object.reset();
    // The list frees the object it still owns; the object clears its entry as it goes.
    list.reset();
}

TEST(ScoreObject, CollectIntoAppendsItselfAtTheEnd) {
    CScoreObject a(kNote, 1), b(kNote, 2);
    TObjectList list;
    a.CollectInto(list);
    b.CollectInto(list);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &b);
}

TEST(ScoreSyncObject, LinkingSetsBothSidesAndReplacesEarlierPartners) {
    CScoreObject first(kNote, 1), second(kNote, 2);
    CMidiSyncObject midiA, midiB;
    first.Link(&midiA);
    EXPECT_EQ(first.GetMidiPartner(), &midiA);
    EXPECT_EQ(midiA.GetScorePartner(), &first);

    // A partner taken by another score object leaves its former score object.
    second.Link(&midiA);
    EXPECT_EQ(first.GetMidiPartner(), nullptr);
    EXPECT_EQ(midiA.GetScorePartner(), &second);

    // A new partner replaces the former one on both sides.
    second.Link(&midiB);
    EXPECT_EQ(midiA.GetScorePartner(), nullptr);
    EXPECT_EQ(midiB.GetScorePartner(), &second);

    EXPECT_EQ(second.Unlink(), &midiB);
    EXPECT_EQ(second.GetMidiPartner(), nullptr);
    EXPECT_EQ(midiB.GetScorePartner(), nullptr);
    EXPECT_EQ(second.Unlink(), nullptr);

    CScoreSyncObject::Link(&first, &midiB);
    EXPECT_EQ(midiB.GetScorePartner(), &first);
    CScoreSyncObject::Link(&first, nullptr);
    EXPECT_EQ(midiB.GetScorePartner(), nullptr);
}

TEST(ScoreSyncObject, DestroyingEitherSideClearsTheOther) {
    CMidiSyncObject midi;
    {
        CScoreObject object(kNote, 1);
        object.Link(&midi);
    }
    EXPECT_EQ(midi.GetScorePartner(), nullptr);

    CScoreObject object(kNote, 2);
    {
        CMidiSyncObject shortLived;
        object.Link(&shortLived);
    }
    EXPECT_EQ(object.GetMidiPartner(), nullptr);
}

}  // namespace
