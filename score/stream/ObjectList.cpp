/*
 * Keeps loaded objects in three parallel vectors: the listed pointer, the ownership while the list
 * still has it, and a flag telling whether the object knows its slot. Adopt fills all three, a
 * claim empties only the ownership, and the object's end clears the pointer through Unlink, so
 * steps that move or drop entries must treat the three alike. Deleting what a load did not reach
 * works on reach marks: unmarked objects are gathered, the topmost ones are taken out, their
 * entries are nulled, and only then is anything freed. The id map beside it switches between a
 * direct table and a sorted vector.
 */
#include "score/stream/ObjectList.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "score/stream/ObjectOrderTable.h"
#include "score/containers/ScoreObject.h"

TObjectList::~TObjectList() {
    // The claimed objects outlive the list: they forget it.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_linked[i] != 0 && m_owned[i] == nullptr && m_objects[i] != nullptr) m_objects[i]->ForgetLoadList();
    }
    Clear();
}

// With the link flag at 0 the list never calls back into this object, and Unlink ignores the
// entry, so the pointer is not cleared when the object dies.
void TObjectList::Append(CScoreObject* object) {
    m_objects.push_back(object);
    m_owned.emplace_back();
    m_linked.push_back(0);
}

CScoreObject* TObjectList::Adopt(std::unique_ptr<CScoreObject> object) {
    CScoreObject* listed = object.get();
    if (listed != nullptr) {
        // The size before the push is the index the entry is about to get.
        listed->LinkLoadList(this, m_objects.size());
    }
    m_objects.push_back(listed);
    m_owned.push_back(std::move(object));
    m_linked.push_back(listed != nullptr ? 1 : 0);
    return listed;
}

void TObjectList::Clear() { Resize(0); }

void TObjectList::Resize(size_t count) {
    // Entries are cleared before anything is freed: a destructor may look for its own entry.
    std::vector<std::unique_ptr<CScoreObject>> gone;
    for (size_t i = count; i < m_owned.size(); ++i) {
        // Claimed objects are told too, since their slot is about to disappear although the list
        // no longer owns them.
        if (m_linked[i] != 0 && m_objects[i] != nullptr) m_objects[i]->ForgetLoadList();
        if (m_owned[i] != nullptr) gone.push_back(std::move(m_owned[i]));
    }
    m_objects.resize(count, nullptr);
    m_owned.resize(count);
    m_linked.resize(count, 0);
    gone.clear();
}

// Only the ownership leaves. The pointer and the link flag stay, so a claimed object is still
// listed, still renumbered by a sort and still able to clear its entry.
std::unique_ptr<CScoreObject> TObjectList::Release(size_t slot, const CScoreObject* object) {
    if (slot >= m_owned.size() || m_owned[slot].get() != object) return nullptr;
    return std::move(m_owned[slot]);
}

// Takes the object back only if the slot still lists it and holds no ownership; otherwise the
// object is destroyed with the parameter.
void TObjectList::Restore(size_t slot, std::unique_ptr<CScoreObject> object) {
    if (slot < m_objects.size() && m_objects[slot] == object.get() && m_owned[slot] == nullptr) {
        m_owned[slot] = std::move(object);
    }
}

void TObjectList::Unlink(size_t slot, const CScoreObject* object, bool gone) {
    if (slot >= m_objects.size() || m_objects[slot] != object || m_linked[slot] == 0) return;
    m_linked[slot] = 0;
    // Without gone the object lives on and stays listed, but its later end will no longer clear
    // the entry.
    if (gone) m_objects[slot] = nullptr;
}

void TObjectList::RenumberSlots(size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
        if (m_linked[i] != 0 && m_objects[i] != nullptr) m_objects[i]->SetLoadSlot(i);
    }
}

bool TObjectList::Contains(const CScoreObject* object) const {
    for (const CScoreObject* entry : m_objects) {
        if (entry == object) {
            return true;
        }
    }
    return false;
}

void TObjectList::BuildIdMap(TObjectIdMap& idMap) const {
    std::vector<TObjectIdMap::TEntry> entries;
    entries.reserve(m_objects.size());
    for (CScoreObject* object : m_objects) {
        if (object != nullptr) {
            entries.emplace_back(object->GetId(), object);
        }
    }
    idMap.Assign(entries);
}

TObjectIdMap::TObjectIdMap(std::initializer_list<TEntry> entries) { Assign(std::vector<TEntry>(entries)); }

void TObjectIdMap::clear() {
    m_entries.clear();
    m_base = 0;
    m_dense = false;
    m_count = 0;
}

void TObjectIdMap::Assign(const std::vector<TEntry>& entries) {
    clear();
    if (entries.empty()) {
        return;
    }
    uint32_t low = entries.front().first;
    uint32_t high = low;
    for (const TEntry& entry : entries) {
        low = std::min(low, entry.first);
        high = std::max(high, entry.first);
    }
    // A table at most four times the entries (and some slack for small maps) is indexed by id.
    const uint64_t span = uint64_t(high) - low + 1;
    // The span is computed in 64 bits because ids 0 to 0xFFFFFFFF would wrap to 0 in 32. With 100
    // entries the limit is 1424, so ids 5000 to 6000 (span 1001) make a table; two entries with
    // ids 1 and 100000 exceed their limit of 1032 and are sorted.
    if (span <= 4 * uint64_t(entries.size()) + 1024) {
        m_dense = true;
        m_base = low;
        m_entries.assign(span, TEntry(0, nullptr));
        for (const TEntry& entry : entries) {
            TEntry& slot = m_entries[entry.first - low];
            if (entry.second == nullptr) {
                continue;
            }
            // A repeated id overwrites its slot but is counted once.
            m_count += slot.second == nullptr ? 1 : 0;
            slot = entry;
        }
        return;
    }
    m_entries = entries;
    // Stable, so that among equal ids the later entry is last; it alone stays.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // An entry followed by its own id is dropped: ids 3, 7, 7, 9 keep the first, third and
        // fourth entries. kept never passes i, so packing in place overwrites nothing still
        // unread.
        if (i + 1 < m_entries.size() && m_entries[i + 1].first == m_entries[i].first) {
            continue;
        }
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
    m_count = kept;
}

void TObjectIdMap::Insert(uint32_t id, CScoreObject* object) {
    if (object == nullptr) {
        return;
    }
    // The lower bound is tested first because the unsigned subtraction would wrap. With base 100
    // and 50 slots, id 149 lands in slot 49, while id 150 falls through to a rebuild.
    if (m_dense && id >= m_base && id - m_base < m_entries.size()) {
        TEntry& slot = m_entries[id - m_base];
        m_count += slot.second == nullptr ? 1 : 0;
        slot = TEntry(id, object);
        return;
    }
    std::vector<TEntry> entries;
    entries.reserve(m_count + 1);
    for (const TEntry& entry : m_entries) {
        if (entry.second != nullptr) {
            entries.push_back(entry);
        }
    }
    // The new entry goes last so that it wins over an older one with the same id. Assign then
    // chooses the layout afresh, which makes this path cost a copy of the whole map.
    entries.emplace_back(id, object);
    Assign(entries);
}

// The result points into m_entries, so it must not be kept across an Assign, a clear or an Insert
// that rebuilds.
TObjectIdMap::const_iterator TObjectIdMap::find(uint32_t id) const {
    if (m_dense) {
        if (id < m_base || id - m_base >= m_entries.size()) {
            return end();
        }
        const TEntry& slot = m_entries[id - m_base];
        return slot.second != nullptr ? &slot : end();
    }
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const TEntry& entry, uint32_t key) { return entry.first < key; });
    // lower_bound stops at the first id not below the key, which may be a different one: searching
    // 5 among 3 and 9 stops at 9 and answers end().
    return it != m_entries.end() && it->first == id ? &*it : end();
}

CScoreObject* TObjectIdMap::at(uint32_t id) const {
    const const_iterator found = find(id);
    if (found == end()) {
        throw std::out_of_range("no object of the id");
    }
    return found->second;
}

int TObjectList::SortRank(const CScoreObject* object) {
    if (object == nullptr) {
        return TObjectOrderTable::kTagCount;
    }
    const TObjectOrderTable& table = TObjectOrderTable::Get();
    const uint32_t tag = object->GetTag();
    // Unranked objects share the rank of null entries, so the two kinds keep their order among
    // themselves.
    return table.IsRanked(tag) ? table.GetRank(tag) : TObjectOrderTable::kTagCount;
}

void TObjectList::Sort() { SortByObjectOrder(0, m_objects.size()); }

void TObjectList::SortByObjectOrder(size_t first, size_t last) {
    if (last > m_objects.size()) {
        last = m_objects.size();
    }
    // The first test also keeps the unsigned difference from wrapping when the range is reversed
    // or starts past the end.
    if (last <= first || last - first < 2) {
        return;
    }
    // Five entries split into [0, 2) and [2, 5); each half is sorted before the merge relies on
    // it.
    const size_t middle = first + (last - first) / 2;
    SortByObjectOrder(first, middle);
    SortByObjectOrder(middle, last);
    MergeByObjectOrder(first, middle, last);
}

void TObjectList::MergeByObjectOrder(size_t first, size_t middle, size_t last) {
    std::vector<CScoreObject*> objects;
    std::vector<std::unique_ptr<CScoreObject>> owned;
    std::vector<uint8_t> linked;
    objects.reserve(last - first);
    owned.reserve(last - first);
    linked.reserve(last - first);
    auto take = [&](size_t from) {
        objects.push_back(m_objects[from]);
        // Ownership moves into the scratch vector, so the range owns nothing until the copy back
        // below.
        owned.push_back(std::move(m_owned[from]));
        linked.push_back(m_linked[from]);
    };
    size_t a = first;
    size_t b = middle;
    while (a < middle && b < last) {
        // Ranks 1, 4 merged with 1, 3 give 1, 1, 3, 4, with the 1 of the first run in front.
        if (SortRank(m_objects[b]) < SortRank(m_objects[a])) {
            take(b++);
        } else {
            take(a++);
        }
    }
    while (a < middle) {
        take(a++);
    }
    while (b < last) {
        take(b++);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        m_objects[first + i] = objects[i];
        m_owned[first + i] = std::move(owned[i]);
        m_linked[first + i] = linked[i];
    }
    // Linked objects remember their slot, and Release, Restore and Unlink check it against the
    // entry; a stale slot would make them do nothing.
    RenumberSlots(first, last);
}

void TObjectList::DeleteUnreached(const TObjectList& reached) {
    // The reached objects carry a mark while this runs, in place of a set of every object.
    for (CScoreObject* object : reached) {
        if (object != nullptr) {
            object->SetReachMark(true);
        }
    }
    // The roots are only taken out here and freed at the end, so the loop that clears the marks
    // still meets live objects. Marks on reached objects are false afterwards, whatever they were
    // before.
    std::vector<std::unique_ptr<CScoreObject>> roots = TakeUnmarkedRoots(nullptr);
    for (CScoreObject* object : reached) {
        if (object != nullptr) {
            object->SetReachMark(false);
        }
    }
    roots.clear();
}

void TObjectList::DeleteUnmarked(const std::function<void(CScoreObject*)>& visit) {
    TakeUnmarkedRoots(visit).clear();
}

std::vector<std::unique_ptr<CScoreObject>> TObjectList::TakeUnmarkedRoots(const std::function<void(CScoreObject*)>& visit) {
    std::unordered_set<const CScoreObject*> candidates;
    // The objects are far more than the cache holds: the one some entries ahead is fetched first.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        // Only a hint to the processor; leaving it out changes no result.
        if (i + kAhead < m_objects.size()) __builtin_prefetch(m_objects[i + kAhead]);
        CScoreObject* object = m_objects[i];
        if (object == nullptr) {
            continue;
        }
        if (visit) {
            visit(object);
        }
        if (!object->HasReachMark()) {
            candidates.insert(object);
        }
    }
    // A later visit may have marked an object the walk had passed.
    std::erase_if(candidates, [](const CScoreObject* object) { return object->HasReachMark(); });
    if (candidates.empty()) {
        return {};
    }
    return TakeUnreachedRoots(candidates);
}

// Works in passes: collect what each candidate holds, choose the roots, gather what goes with
// them, then clear the entries. CollectInto runs only while all objects are alive, and freeing is
// left to the caller.
std::vector<std::unique_ptr<CScoreObject>> TObjectList::TakeUnreachedRoots(
    const std::unordered_set<const CScoreObject*>& candidates) {
    // An unreached object owned by another unreached object goes with its owner.
    std::unordered_set<const CScoreObject*> owned;
    std::vector<CScoreObject*> roots;
    std::vector<size_t> rootSlots;
    std::unordered_set<const CScoreObject*> sharesReached;
    for (CScoreObject* object : m_objects) {
        if (object == nullptr || candidates.count(object) == 0) {
            continue;
        }
        TObjectList below;
        object->CollectInto(below);
        for (CScoreObject* child : below) {
            if (child == object || child == nullptr) {
                continue;
            }
            owned.insert(child);
            // Freeing this candidate could take a reached object with it, so it is barred from
            // being a root. Unreached objects it holds stay as well, being in owned.
            if (child->HasReachMark()) {
                sharesReached.insert(object);
            }
        }
    }
    std::unordered_set<const CScoreObject*> gone;
    // Roots are chosen in a second walk because an owner may be listed after the object it holds.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CScoreObject* entry = m_objects[i];
        if (entry == nullptr || candidates.count(entry) == 0) {
            continue;
        }
        // A root some container claimed is that container's to free.
        if (owned.count(entry) == 0 && sharesReached.count(entry) == 0 && gone.count(entry) == 0 && Owns(i) &&
            m_owned[i].get() == entry) {
            roots.push_back(entry);
            rootSlots.push_back(i);
            gone.insert(entry);
        }
    }
    // Clear every entry that goes away (roots and what they own) before deleting anything.
    for (CScoreObject* root : roots) {
        TObjectList below;
        root->CollectInto(below);
        for (CScoreObject* child : below) {
            gone.insert(child);
        }
    }
    std::vector<std::unique_ptr<CScoreObject>> taken;
    taken.reserve(rootSlots.size());
    // The slots noted above are still valid, since no entry has moved since.
    for (size_t slot : rootSlots) {
        m_owned[slot]->ForgetLoadList();
        m_linked[slot] = 0;
        taken.push_back(std::move(m_owned[slot]));
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i] != nullptr && gone.count(m_objects[i]) != 0) {
            // What a root lists but never claimed stays the list's, freed after the root.
            if (m_linked[i] != 0) m_objects[i]->ForgetLoadList();
            m_linked[i] = 0;
            // Entries are nulled rather than erased, which keeps the slots of the remaining
            // objects right.
            m_objects[i] = nullptr;
        }
    }
    return taken;
}
