#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/stream/ObjectList.h"
#include "score/containers/ScoreSyncObject.h"

class CEnfReader;

// Base of every object of the score model: tag, object id, the selection flags and the reference-id
// lists through which an object read from a file finds the objects it points to.
//
// Load protocol (see ReadObjectStream and CScore::ReadObjects):
//  - Read fills the object from its record body and puts the ids it refers to into its reference
//    lists (GetRefList(k)), in file order. It sees its own record only; a value out of range is
//    clamped and noted on the reader (CEnfReader::NoteRepair), a structure it cannot take fails the
//    reader (CEnfReader::MarkFailed).
//  - ResolveLink is offered, once per id occurrence that names a loaded object, that object. A
//    container takes ownership of the object offered only when ClaimOwnership succeeds: a damaged
//    file may name one object from two containers. The container that takes an object makes the
//    link on both sides; an object never links itself to a container that has not taken it, and
//    each offer is handled in constant time.
//  - Ids are then renumbered, AfterLoad runs, and DropAfterLoad lets an incomplete object that its
//    container holds remove and delete itself. The reference lists are released at the end of the
//    load.
//  - CollectInto must append every object the class owns: loaded objects that the score's
//    collection does not reach are deleted by the loader once (TObjectList::DeleteUnreached).
class CScoreObject : public CScoreSyncObject {
public:
    CScoreObject(uint32_t tag, uint32_t id);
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
    // True when the object found itself incomplete, removed itself from its owner and was deleted.
    // The removed-objects list, when given, is passed on to that removal.
    virtual bool DropAfterLoad(TObjectList* removed);
    // Derives run-time state once every link is resolved and every object has its final id.
    virtual void AfterLoad();
    // Appends this object (and, in containers, everything below it) to the list.
    virtual void CollectInto(TObjectList& list);

    // Claims a loaded object for the container that takes ownership of it; false when another
    // container has claimed it already.
    bool ClaimOwnership();
    bool IsClaimed() const { return m_claimed; }

    // A mark the loader sets on the objects the score reaches while it looks for the others.
    bool HasReachMark() const { return m_reachMark; }
    void SetReachMark(bool mark) { m_reachMark = mark; }

    size_t GetRefListCount() const { return m_refLists ? m_refLists->size() : 0; }
    // The k-th reference list; the lists up to k are made when missing.
    std::vector<uint32_t>& GetRefList(size_t k);
    // The k-th reference list, empty when there is none.
    const std::vector<uint32_t>& GetRefList(size_t k) const;
    bool RefListContains(size_t k, uint32_t id) const;
    // Makes sure at least count lists exist.
    void EnsureRefLists(size_t count);
    void ClearRefLists() {
        if (m_refLists) m_refLists->clear();
    }
    // Drops the lists with their memory: loading is over and nothing reads them any more.
    void ReleaseRefLists() { m_refLists.reset(); }
    // Offers ResolveLink every loaded object that one of the reference ids names, list by list, id
    // by id; ids that name no object, and id 0, are skipped.
    void ResolveRefLists(const TObjectIdMap& idMap);

protected:
    uint8_t m_preselected = 0;
    uint8_t m_marked = 0;
    uint8_t m_selected = 0;

private:
    uint32_t m_tag;
    uint32_t m_id;
    bool m_claimed = false;
    bool m_reachMark = false;
    // Made by the first list asked for: an object built in memory has none.
    std::unique_ptr<std::vector<std::vector<uint32_t>>> m_refLists;
};
