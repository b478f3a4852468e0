/*
 * Checks how a TObjectList orders, indexes, numbers and frees score objects, together with the
 * rank table and the id counter that work on it. The sorting and id cases build their lists
 * through TObjects, which owns the objects itself, so the list merely points at them and results
 * can be compared as plain id sequences. The deletion cases hand objects over with Adopt instead,
 * after which the list frees them unless someone claims them first. COwner counts its destructor
 * calls, and that count together with entries turned null shows what was freed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "score/stream/EnfIdCounter.h"
#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectList.h"
#include "score/stream/ObjectOrderTable.h"
#include "score/containers/ScoreObject.h"

namespace {

// Packs four characters with the first in the top byte, so "scor" gives 0x73636F72. The cast to
// uint8_t comes before widening because a negative char would otherwise fill the upper bits with
// ones. The string needs at least four characters.
uint32_t TagOf(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Objects made from tags, ids 1, 2, 3 ... in the given order.
class TObjects {
public:
    explicit TObjects(std::initializer_list<const char*> tags) {
        for (const char* tag : tags) {
            // The size is read before the push, so the first object gets id 1 and an id is the
            // index plus one until a case changes it.
            m_objects.push_back(std::make_unique<CScoreObject>(TagOf(tag), uint32_t(m_objects.size() + 1)));
            list.Append(m_objects.back().get());
        }
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (CScoreObject* object : list) {
            // A null entry is reported as 0, so an emptied slot keeps its place in the compared
            // sequence.
            ids.push_back(object != nullptr ? object->GetId() : 0);
        }
        return ids;
    }
    CScoreObject* operator[](size_t i) { return m_objects[i].get(); }
    TObjectList list;

private:
    std::vector<std::unique_ptr<CScoreObject>> m_objects;
};

TEST(ObjectOrderTable, Ranks) {
    struct Case {
        const char* tag;
        int rank;
    };
    // scor holds rank 0, and a tag without a rank, such as temk or zzzz, answers 0 as well.
    // GetRank alone cannot tell the two apart, which is what IsRanked is for.
    const Case cases[] = {
        {"scor", 0},  {"part", 1},  {"staf", 2},  {"brln", 4},  {"meas", 5},  {"stem", 7},
        {"tstm", 7},  {"note", 9},  {"tnot", 9},  {"slu~", 18}, {"slu-", 19}, {"acc]", 37},
        {"al8~", 42}, {"tre-", 74}, {"tre~", 75}, {"lpv~", 78}, {"temk", 0},  {"zzzz", 0},
    };
    const TObjectOrderTable& table = TObjectOrderTable::Get();
    for (const Case& c : cases) {
        EXPECT_EQ(table.GetRank(TagOf(c.tag)), c.rank) << c.tag;
    }
    EXPECT_TRUE(table.IsRanked(TagOf("scor")));
    EXPECT_FALSE(table.IsRanked(TagOf("temk")));
}

TEST(ObjectList, SortPutsContainersFirst) {
    TObjects objects{"note", "meas", "part", "scor"};
    objects.list.Sort();
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{4, 3, 2, 1}));
}

TEST(ObjectList, SortIsStableForEqualRanks) {
    // stem and tstm share rank 7, note and tnot rank 9.
    TObjects objects{"tnot", "tstm", "note", "meas", "stem", "tstm", "note"};
    objects.list.Sort();
    // The meas of rank 5 leads, then the three of rank 7 in their old order 2, 5, 6, then the
    // three of rank 9 as 1, 3, 7.
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{4, 2, 5, 6, 1, 3, 7}));
}

TEST(ObjectList, SortPutsTagsWithoutARankLast) {
    // A tempo mark has no rank; it must not move ahead of the measure that holds it.
    TObjects objects{"temk", "meas", "zzzz", "text", "part"};
    objects.list.Sort();
    // Sorting by GetRank alone would see 0 for temk and zzzz and put them in front of part.
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{5, 2, 4, 1, 3}));
}

TEST(ObjectList, MergeTakesTheSecondRunOnlyWhenStrictlySmaller) {
    TObjects objects{"meas", "note", "meas", "part"};
    // Merges entries 0 and 1 with entries 2 and 3. The two meas tie, so 1 is taken before 3; then
    // 3 (rank 5) and 4 (rank 1) both beat the note of rank 9. The part does not overtake, since a
    // merge compares just the heads of the two runs.
    objects.list.MergeByObjectOrder(0, 2, 4);
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{1, 3, 4, 2}));
}

TEST(ObjectList, IdMapKeepsTheLaterObjectOfAnId) {
    TObjects objects{"note", "note", "stem"};
    objects[1]->SetId(1);
    // The stale key 77 must be gone afterwards: the expected size of 2 covers ids 1 and 3 alone.
    TObjectIdMap map = {{77, objects[0]}};
    objects.list.BuildIdMap(map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1), objects[1]);
    EXPECT_EQ(map.at(3), objects[2]);
}

TEST(EnfIdCounter, AssignsConsecutiveIdsInListOrder) {
    TObjects objects{"part", "staf", "meas", "note", "stem"};
    // Gives the objects falling ids 510 to 506, so an id order taken from the old ids would show
    // up as reversed.
    for (size_t i = 0; i < 5; ++i) {
        objects[i]->SetId(uint32_t(510 - i));
    }
    objects.list[3] = nullptr;  // dropped entries are skipped
    // The counter holds the last id given out, so 40 makes 41 the first new one, and the null
    // entry uses up none.
    CObjectIdCounter counter(40);
    CEnfIdCounter ids;
    ids.SetCounter(&counter);
    ids.AssignIds(objects.list);
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{41, 42, 43, 0, 44}));
    EXPECT_EQ(counter.Get(), 44);
    EXPECT_EQ(ids.NextId(), 45u);
    EXPECT_EQ(counter.Get(), 45);
}

TEST(EnfIdCounter, WithoutACounterNothingChanges) {
    TObjects objects{"part"};
    CEnfIdCounter ids;
    ids.AssignIds(objects.list);
    EXPECT_EQ(objects.Ids(), (std::vector<uint32_t>{1}));
    // 0 stands for "no id" here, and the object above keeps its old id 1.
    EXPECT_EQ(ids.NextId(), 0u);
}

// Owns the objects it is given and collects them after itself.
class COwner : public CScoreObject {
public:
    COwner(uint32_t id, int* deleted) : CScoreObject(TagOf("part"), id), m_deleted(deleted) {}
    ~COwner() override { ++*m_deleted; }
    // Puts the children ahead of the owner, so a walk over the result meets what is held before
    // its holder.
    void CollectInto(TObjectList& list) override {
        for (auto& child : children) {
            child->CollectInto(list);
        }
        CScoreObject::CollectInto(list);
    }
    std::vector<std::unique_ptr<CScoreObject>> children;

private:
    int* m_deleted;
};

TEST(ObjectList, DeleteUnreachedDeletesOnlyObjectsWithoutOwner) {
    int deleted = 0;
    // root claims child; kept is reached from outside; lone has no owner.
    TObjectList list;
    // The entries end up as child, kept, null, root, lone at indices 0 to 4, which the checks at
    // the end rely on.
    CScoreObject* child = list.Adopt(std::make_unique<COwner>(2, &deleted));
    auto kept = std::make_unique<COwner>(3, &deleted);
    list.Append(kept.get());
    list.Append(nullptr);
    auto* root = static_cast<COwner*>(list.Adopt(std::make_unique<COwner>(1, &deleted)));
    list.Adopt(std::make_unique<COwner>(4, &deleted));
    // From here root owns child, and the list entry is a mere view. If the list still freed it
    // too, child would be destroyed twice.
    root->children.push_back(child->ClaimOwnership());
    TObjectList reached;
    reached.Append(kept.get());
    list.DeleteUnreached(reached);

    EXPECT_EQ(deleted, 3);  // root, child through root, lone
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], kept.get());
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list[4], nullptr);
}

TEST(ObjectList, DeleteUnreachedLeavesAnObjectThatHoldsAReachedOne) {
    int deleted = 0;
    auto shared = std::make_unique<COwner>(1, &deleted);
    TObjectList list;
    // A damaged file made this unreached object take an object the score also holds.
    auto* holder = static_cast<COwner*>(list.Adopt(std::make_unique<COwner>(2, &deleted)));
    // Two unique_ptrs now own the same object. The release at the end takes it out of holder
    // before the list destroys holder; without it shared would be deleted twice.
    holder->children.emplace_back(shared.get());
    TObjectList reached;
    reached.Append(shared.get());
    list.DeleteUnreached(reached);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(list[0], holder);
    (void)holder->children[0].release();
}

TEST(ObjectList, DeleteUnmarkedShowsEveryEntryAndLeavesTheMarksToTheCaller) {
    int deleted = 0;
    auto kept = std::make_unique<COwner>(1, &deleted);
    TObjectList list;
    CScoreObject* child = list.Adopt(std::make_unique<COwner>(3, &deleted));
    list.Append(kept.get());
    list.Append(nullptr);
    auto* root = static_cast<COwner*>(list.Adopt(std::make_unique<COwner>(2, &deleted)));
    root->children.push_back(child->ClaimOwnership());
    kept->SetReachMark(true);
    std::vector<CScoreObject*> seen;
    list.DeleteUnmarked([&seen](CScoreObject* object) { seen.push_back(object); });

    // The visitor gets the entries in list order without the null one, and sees root and child
    // too, so it runs on entries that are about to go.
    EXPECT_EQ(seen, (std::vector<CScoreObject*>{child, kept.get(), root}));
    EXPECT_EQ(deleted, 2);  // root and its child
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], kept.get());
    EXPECT_EQ(list[3], nullptr);
    EXPECT_TRUE(kept->HasReachMark());
}

TEST(ObjectList, DeleteUnmarkedKeepsWhatAVisitMarksBeforeOrAfterItsEntry) {
    int deleted = 0;
    TObjectList list;
    CScoreObject* earlier = list.Adopt(std::make_unique<COwner>(1, &deleted));
    CScoreObject* user = list.Adopt(std::make_unique<COwner>(2, &deleted));
    CScoreObject* later = list.Adopt(std::make_unique<COwner>(3, &deleted));
    list.Adopt(std::make_unique<COwner>(4, &deleted));  // reached by nothing
    user->SetReachMark(true);
    // The reached user marks what it names, one entry before it and one after.
    list.DeleteUnmarked([&](CScoreObject* object) {
        // The marks are set while the deletion pass is running. earlier has already been visited
        // by then, so no entry may be deleted before all of them have been shown.
        if (object != user) return;
        earlier->SetReachMark(true);
        later->SetReachMark(true);
    });

    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list[0], earlier);
    EXPECT_EQ(list[1], user);
    EXPECT_EQ(list[2], later);
    EXPECT_EQ(list[3], nullptr);
}

TEST(ObjectList, AClaimTakesTheObjectOnceAndTheListFreesWhatNobodyClaimed) {
    int deleted = 0;
    // Declared outside the block so that the claimed object outlives the list and its survival can
    // be seen.
    std::unique_ptr<CScoreObject> claimed;
    {
        TObjectList list;
        CScoreObject* first = list.Adopt(std::make_unique<COwner>(1, &deleted));
        CScoreObject* second = list.Adopt(std::make_unique<COwner>(2, &deleted));
        COwner outside(3, &deleted);
        list.Append(&outside);
        EXPECT_FALSE(first->IsClaimed());
        claimed = first->ClaimOwnership();
        EXPECT_EQ(claimed.get(), first);
        EXPECT_TRUE(first->IsClaimed());
        // A second claim, or a claim of what the list only shows, gets nothing.
        EXPECT_EQ(first->ClaimOwnership(), nullptr);
        EXPECT_EQ(outside.ClaimOwnership(), nullptr);
        // The entry still shows the claimed object, for the load's later walks.
        EXPECT_EQ(list[0], first);
        // A container that lets go of a claimed object during the load gives it back.
        std::unique_ptr<CScoreObject> taken = second->ClaimOwnership();
        // Puts the object back under the list's ownership instead of deleting it, so the count
        // stays 0 and the list frees it at the end of the block.
        CScoreObject::ReturnToLoad(std::move(taken));
        EXPECT_FALSE(second->IsClaimed());
        EXPECT_EQ(deleted, 0);
    }
    // Locals go in reverse order: outside is destroyed first, then the list with second in it.
    // first lives on in claimed.
    EXPECT_EQ(deleted, 2);  // the outside object and the one the list kept
    claimed.reset();
    EXPECT_EQ(deleted, 3);
}

TEST(ObjectList, SortingMovesTheKeptObjectsWithTheirEntries) {
    TObjectList list;
    // A staff read before its part: after sorting, a claim still finds the staff's entry.
    CScoreObject* staff = list.Adopt(std::make_unique<CScoreObject>(TagOf("staf"), 2));
    CScoreObject* part = list.Adopt(std::make_unique<CScoreObject>(TagOf("part"), 1));
    list.Sort();
    ASSERT_EQ(list[0], part);
    ASSERT_EQ(list[1], staff);
    std::unique_ptr<CScoreObject> taken = staff->ClaimOwnership();
    EXPECT_EQ(taken.get(), staff);
    EXPECT_FALSE(part->IsClaimed());
    // The temporary owner deletes the part at the end of this statement, so part must not be used
    // after it.
    EXPECT_EQ(part->ClaimOwnership().get(), part);
}

}  // namespace
