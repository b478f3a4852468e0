#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "platform/core/ObjectPool.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreSyncObject.h"

class CEnfReader;

// The ids of one reference list. While a load runs (CRefListMemory) the lists come from its memory.
using TRefIds = std::pmr::vector<uint32_t>;

// Memory for the reference lists made while one load runs: blocks of a fixed size, handed out in
// order and given back all at once, instead of a heap block per list. The blocks are small enough
// for the heap to reuse them in the next load. The blocks go when the load has ended and no object
// keeps lists from them any more: an object that outlives its load with its lists still reads
// them. Loads nest; each thread has its own.
class CRefListMemory {
public:
    CRefListMemory();
    ~CRefListMemory();
    CRefListMemory(const CRefListMemory&) = delete;
    CRefListMemory& operator=(const CRefListMemory&) = delete;

private:
    friend class CScoreObject;
    // The blocks, shared by the load and each object's state made from them.
    class TArena;

    // The running load's blocks on this thread, null outside a load.
    static std::shared_ptr<TArena> Current();

    std::shared_ptr<TArena> m_arena;
    CRefListMemory* m_outer;
};

// A score's objects come from the object pool: a big score's teardown walks them in order on few
// pages.
class CScoreObject : public CScoreSyncObject, public qv::TPoolAllocated {
public:
    CScoreObject(uint32_t tag, uint32_t id);
    CScoreObject(const CScoreObject&) = delete;
    CScoreObject& operator=(const CScoreObject&) = delete;
    ~CScoreObject() override;

    uint32_t GetTag() const { return m_tag; }
    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }

    virtual int32_t GetAuxValue() const;

    virtual bool IsPreselected() const;
    virtual void SetPreselected();
    virtual void ClearPreselected();
    virtual bool IsMarked() const;
    virtual void SetMarked();
    virtual void ClearMarked();
    virtual bool IsSelected() const;
    virtual void SetSelected(bool value);
    // Copies the preselection into the selection; returns the selection.
    virtual bool CommitPreselection();

    // Reads the record body; the record frame has been read already.
    virtual void Read(CEnfReader& reader);
    // Offered a loaded object whose id is one of this object's reference ids.
    virtual void ResolveLink(CScoreObject* object);
    // An object that finds itself incomplete leaves its owner, which hands its hold on the object
    // back here: the caller lets it die once the call has returned. Null when the object stays. The
    // removed-objects list, when given, is passed on to that removal.
    [[nodiscard]] virtual std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList* removed);
    // Derives run-time state once every link is resolved and every object has its final id.
    virtual void AfterLoad();
    // Appends this object (and, in containers, everything below it) to the list.
    virtual void CollectInto(TObjectList& list);

    // Takes a loaded object out of the load's list for the container that will own it; null when
    // the list does not keep it (another container has claimed it already, or it was never read).
    std::unique_ptr<CScoreObject> ClaimOwnership();
    // Whether no load list keeps the object.
    bool IsClaimed() const;
    // A claimed object a container lets go of during its load goes back to the load's list, which
    // frees it with what nothing reaches; outside a load it is freed here.
    static void ReturnToLoad(std::unique_ptr<CScoreObject> object);

    // A mark the loader sets on the objects the score reaches while it looks for the others.
    bool HasReachMark() const { return m_reachMark; }
    void SetReachMark(bool mark) { m_reachMark = mark; }

    size_t GetRefListCount() const;
    // The k-th reference list; the lists up to k are made when missing.
    TRefIds& GetRefList(size_t k);
    // The k-th reference list, empty when there is none.
    const TRefIds& GetRefList(size_t k) const;
    bool RefListContains(size_t k, uint32_t id) const;
    // Makes sure at least count lists exist.
    void EnsureRefLists(size_t count);
    void ClearRefLists();
    // Drops the lists and the object's place in its load list: loading is over and nothing reads
    // them any more. What came from a load's memory is only forgotten (the memory goes with the
    // load), so that the walk over every loaded object touches the object and its load state alone.
    void ReleaseRefLists();
    // Offers ResolveLink every loaded object that one of the reference ids names, list by list, id
    // by id; ids that name no object, and id 0, are skipped. Returns how many ids named no object.
    size_t ResolveRefLists(const TObjectIdMap& idMap);

private:
    friend class TObjectList;
    // What only a load needs: the load list that read the object, its entry there and the
    // reference lists. Made when the object enters a load list or its first list is asked for,
    // gone when both are over, so that an object built in memory, or one whose load has ended,
    // carries one pointer of it.
    struct TLoadState;

    // The state, made when missing.
    TLoadState& MakeLoadState();
    // Enters the object in the list's slot.
    void LinkLoadList(TObjectList* list, size_t slot);
    // The list's entry moved to another slot.
    void SetLoadSlot(size_t slot);
    // The list no longer knows the object.
    void ForgetLoadList();
    TObjectList* GetLoadList() const;
    // The state goes when it keeps neither a list nor reference lists (forced: at any rate).
    void DropLoadState(bool force);

    // The pointer first and the flags last: a derived class's first small field fills the end.
    TLoadState* m_load = nullptr;
    uint32_t m_tag;
    uint32_t m_id;
    bool m_reachMark = false;

protected:
    uint8_t m_preselected = 0;
    uint8_t m_marked = 0;
    uint8_t m_selected = 0;
};

// ClaimOwnership as the class the claimant knows the object by.
template <class T>
std::unique_ptr<T> ClaimLoaded(T* object) {
    if (object == nullptr) return nullptr;
    // The list hands out the object as a score object; it is the T it was offered as.
    return std::unique_ptr<T>(static_cast<T*>(object->ClaimOwnership().release()));
}
