#include "score/stream/ObjectList.h"

#include <unordered_set>

#include "score/stream/ObjectOrderTable.h"
#include "score/containers/ScoreObject.h"

bool TObjectList::Contains(const CScoreObject* object) const {
    for (const CScoreObject* entry : m_objects) {
        if (entry == object) {
            return true;
        }
    }
    return false;
}

void TObjectList::BuildIdMap(TObjectIdMap& idMap) const {
    idMap.clear();
    idMap.reserve(m_objects.size());
    for (CScoreObject* object : m_objects) {
        if (object != nullptr) {
            idMap[object->GetId()] = object;
        }
    }
}

int TObjectList::SortRank(const CScoreObject* object) {
    if (object == nullptr) {
        return TObjectOrderTable::kTagCount;
    }
    const TObjectOrderTable& table = TObjectOrderTable::Get();
    const uint32_t tag = object->GetTag();
    return table.IsRanked(tag) ? table.GetRank(tag) : TObjectOrderTable::kTagCount;
}

void TObjectList::Sort() { SortByObjectOrder(0, m_objects.size()); }

void TObjectList::SortByObjectOrder(size_t first, size_t last) {
    if (last > m_objects.size()) {
        last = m_objects.size();
    }
    if (last <= first || last - first < 2) {
        return;
    }
    const size_t middle = first + (last - first) / 2;
    SortByObjectOrder(first, middle);
    SortByObjectOrder(middle, last);
    MergeByObjectOrder(first, middle, last);
}

void TObjectList::MergeByObjectOrder(size_t first, size_t middle, size_t last) {
    std::vector<CScoreObject*> merged;
    merged.reserve(last - first);
    size_t a = first;
    size_t b = middle;
    while (a < middle && b < last) {
        if (SortRank(m_objects[b]) < SortRank(m_objects[a])) {
            merged.push_back(m_objects[b++]);
        } else {
            merged.push_back(m_objects[a++]);
        }
    }
    while (a < middle) {
        merged.push_back(m_objects[a++]);
    }
    while (b < last) {
        merged.push_back(m_objects[b++]);
    }
    for (size_t i = 0; i < merged.size(); ++i) {
        m_objects[first + i] = merged[i];
    }
}

void TObjectList::DeleteUnreached(const TObjectList& reached) {
    // The reached objects carry a mark while this runs, in place of a set of every object.
    for (CScoreObject* object : reached) {
        if (object != nullptr) {
            object->SetReachMark(true);
        }
    }
    std::unordered_set<const CScoreObject*> candidates;
    for (CScoreObject* object : m_objects) {
        if (object != nullptr && !object->HasReachMark()) {
            candidates.insert(object);
        }
    }
    std::vector<CScoreObject*> roots;
    if (!candidates.empty()) {
        roots = TakeUnreachedRoots(candidates);
    }
    for (CScoreObject* object : reached) {
        if (object != nullptr) {
            object->SetReachMark(false);
        }
    }
    for (CScoreObject* root : roots) {
        delete root;
    }
}

std::vector<CScoreObject*> TObjectList::TakeUnreachedRoots(
    const std::unordered_set<const CScoreObject*>& candidates) {
    // An unreached object owned by another unreached object goes with its owner.
    std::unordered_set<const CScoreObject*> owned;
    std::vector<CScoreObject*> roots;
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
            if (child->HasReachMark()) {
                sharesReached.insert(object);
            }
        }
    }
    std::unordered_set<const CScoreObject*> gone;
    for (CScoreObject*& entry : m_objects) {
        if (entry == nullptr || candidates.count(entry) == 0) {
            continue;
        }
        if (owned.count(entry) == 0 && sharesReached.count(entry) == 0 && gone.count(entry) == 0) {
            roots.push_back(entry);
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
    for (CScoreObject*& entry : m_objects) {
        if (entry != nullptr && gone.count(entry) != 0) {
            entry = nullptr;
        }
    }
    return roots;
}
