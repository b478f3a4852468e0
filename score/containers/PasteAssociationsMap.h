#pragma once

#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>

class CMeasure;
class CScoreObject;

// What one paste made of the objects it copied: the copied object's id and the object that stands
// for it in the target, so that links copied later (partners, spanner members) find their copies.
// Measures are kept apart, by position: a measure copied at an offset lands in two target measures,
// the part from a source position on in the second.
class CPasteAssociationsMap {
public:
    virtual ~CPasteAssociationsMap();

    // Records the pasted object for the copied id; measures are not recorded and an id keeps its
    // first object.
    void Record(uint32_t copiedId, CScoreObject* pasted);
    // The pasted object of a copied id, or null.
    CScoreObject* Find(uint32_t copiedId) const;
    // Forgets the copied id (its pasted object went again).
    void Remove(uint32_t copiedId) { m_objects.erase(copiedId); }
    // Forgets every copied id whose pasted object is among those that went.
    void RemoveObjects(const std::unordered_set<const CScoreObject*>& gone);

    // Records that the content of the copied measure from the position on landed in the target
    // measure; a position keeps its first target.
    void RecordAt(uint32_t copiedId, int32_t position, CMeasure* target);
    // The target measure of the copied measure's content at the position: the entry with the
    // greatest recorded position not after it; null when the measure was not copied.
    CMeasure* LookupAt(uint32_t copiedId, int32_t position) const;

    void Clear() {
        m_objects.clear();
        m_measures.clear();
    }

private:
    std::map<uint32_t, CScoreObject*> m_objects;
    std::map<std::pair<uint32_t, int32_t>, CMeasure*> m_measures;
};
