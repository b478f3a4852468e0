#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <unordered_set>
#include <vector>

class CScoreObject;

// Loaded objects by object id, alive while one load or copy runs. Ids of a file lie close
// together: the map is a table indexed by id when they do, else a vector sorted by id.
class TObjectIdMap {
public:
    using TEntry = std::pair<uint32_t, CScoreObject*>;
    using const_iterator = const TEntry*;

    TObjectIdMap() = default;
    TObjectIdMap(std::initializer_list<TEntry> entries);

    // Replaces the map with the entries; of two with the same id the later one stays.
    void Assign(const std::vector<TEntry>& entries);
    // Enters the object under the id, in place of one held there.
    void Insert(uint32_t id, CScoreObject* object);
    void clear();
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The entry of the id, or end().
    const_iterator find(uint32_t id) const;
    const_iterator end() const { return nullptr; }
    // The object of the id; throws std::out_of_range when there is none.
    CScoreObject* at(uint32_t id) const;

private:
    // Indexed from m_base when m_dense, else sorted by id; an empty slot holds no object.
    std::vector<TEntry> m_entries;
    uint32_t m_base = 0;
    bool m_dense = false;
    size_t m_count = 0;
};

// Score objects in the order their records were read (or collected). An object entered by Adopt
// (what a load reads) is owned by its entry until a container claims it
// (CScoreObject::ClaimOwnership); the list frees what is never claimed. An object entered by Append
// is only listed. An entry is null once its object has been dropped.
class TObjectList {
public:
    TObjectList() = default;
    ~TObjectList();
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    // Lists an object the list does not own.
    void Append(CScoreObject* object);
    // Lists an object and keeps it until a container claims it.
    CScoreObject* Adopt(std::unique_ptr<CScoreObject> object);
    size_t GetCount() const { return m_objects.size(); }
    bool IsEmpty() const { return m_objects.empty(); }
    CScoreObject* GetAt(size_t i) const { return i < m_objects.size() ? m_objects[i] : nullptr; }
    CScoreObject*& operator[](size_t i) { return m_objects[i]; }
    CScoreObject* operator[](size_t i) const { return m_objects[i]; }
    // Whether the entry's object is still the list's own (entered by Adopt, never claimed).
    bool Owns(size_t i) const { return i < m_owned.size() && m_owned[i] != nullptr; }
    // Frees what the list owns and empties it.
    void Clear();
    // Frees what the list owns beyond count; new entries are null.
    void Resize(size_t count);
    bool Contains(const CScoreObject* object) const;
    auto begin() { return m_objects.begin(); }
    auto end() { return m_objects.end(); }
    auto begin() const { return m_objects.begin(); }
    auto end() const { return m_objects.end(); }

    // Empties the map, then enters every object under its id in list order: of two objects with
    // the same id the later one stays.
    void BuildIdMap(TObjectIdMap& idMap) const;

    // Stable sort by the object order of the tags: containers before what they hold.
    void Sort();
    // Merge sort of the entries [first, last) by object order.
    void SortByObjectOrder(size_t first, size_t last);
    // Merges the sorted runs [first, middle) and [middle, last); an entry of the second run goes
    // first only when its rank is strictly smaller, so entries of equal rank keep their order.
    void MergeByObjectOrder(size_t first, size_t middle, size_t last);

    // Frees every object the list owns that neither the reached list nor another object of this
    // list (through its CollectInto) accounts for, and clears its entry. An object whose collection
    // holds a reached object is left alone rather than freed twice. Objects a container has
    // claimed go with their container, never here.
    void DeleteUnreached(const TObjectList& reached);
    // The same for a caller that has set the reach mark on the reached objects and clears it
    // afterwards. Visit, when given, is shown every object of the list in the same walk; it may mark
    // any object, listed before or after: the marks read are those left once every object was shown.
    void DeleteUnmarked(const std::function<void(CScoreObject*)>& visit = nullptr);

    // Rank used to sort an object: the object order of its tag, tags without a rank last.
    static int SortRank(const CScoreObject* object);

private:
    friend class CScoreObject;
    // The object of the slot out of the list's keeping, for its claimant; null when the list does
    // not own it.
    std::unique_ptr<CScoreObject> Release(size_t slot, const CScoreObject* object);
    // An object claimed from the slot comes back to it (a container let go of it during the load).
    void Restore(size_t slot, std::unique_ptr<CScoreObject> object);
    // The object of the slot no longer knows the list; when it goes, its entry is cleared.
    void Unlink(size_t slot, const CScoreObject* object, bool gone);
    // Tells every owned object its slot again after entries moved.
    void RenumberSlots(size_t first, size_t last);
    // Takes the unreached candidates that no other candidate owns out of the list, to be freed with
    // what they own; their entries and those of what they own are cleared.
    std::vector<std::unique_ptr<CScoreObject>> TakeUnreachedRoots(
        const std::unordered_set<const CScoreObject*>& candidates);
    // The roots of the entries without a reach mark (none when every entry has one).
    std::vector<std::unique_ptr<CScoreObject>> TakeUnmarkedRoots(const std::function<void(CScoreObject*)>& visit);

    std::vector<CScoreObject*> m_objects;
    // Parallel to m_objects: the object while the list owns it, else null.
    std::vector<std::unique_ptr<CScoreObject>> m_owned;
    // Parallel to m_objects: whether the entry's object (owned or claimed) knows its slot here; its
    // destructor clears the entry, so a linked entry always shows a live object.
    std::vector<uint8_t> m_linked;
};
