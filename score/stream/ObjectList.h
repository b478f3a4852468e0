#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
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

// Score objects in the order their records were read (or collected). The list does not own them;
// an entry is null once its object has been dropped.
class TObjectList {
public:
    void Append(CScoreObject* object) { m_objects.push_back(object); }
    size_t GetCount() const { return m_objects.size(); }
    bool IsEmpty() const { return m_objects.empty(); }
    CScoreObject* GetAt(size_t i) const { return i < m_objects.size() ? m_objects[i] : nullptr; }
    CScoreObject*& operator[](size_t i) { return m_objects[i]; }
    CScoreObject* operator[](size_t i) const { return m_objects[i]; }
    void Clear() { m_objects.clear(); }
    void Resize(size_t count) { m_objects.resize(count, nullptr); }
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

    // Deletes every object of the list that neither the reached list nor another object of this
    // list (through its CollectInto) accounts for, and clears its entry. An object whose collection
    // holds a reached object is left alone rather than deleted twice.
    void DeleteUnreached(const TObjectList& reached);
    // The same for a caller that has set the reach mark on the reached objects and clears it
    // afterwards. Visit, when given, is shown every object of the list before its mark is read.
    void DeleteUnmarked(const std::function<void(CScoreObject*)>& visit = nullptr);

    // Rank used to sort an object: the object order of its tag, tags without a rank last.
    static int SortRank(const CScoreObject* object);

private:
    // The unreached candidates that no other candidate owns, to be deleted with what they own;
    // their entries and those of what they own are cleared.
    std::vector<CScoreObject*> TakeUnreachedRoots(const std::unordered_set<const CScoreObject*>& candidates);
    // The roots of the entries without a reach mark (none when every entry has one).
    std::vector<CScoreObject*> TakeUnmarkedRoots(const std::function<void(CScoreObject*)>& visit);

    std::vector<CScoreObject*> m_objects;
};
