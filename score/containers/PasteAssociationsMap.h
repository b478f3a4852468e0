#pragma once

#include <cstdint>
#include <map>

class CScoreObject;

// What one paste made of the objects it copied: the copied object's id and the object that stands
// for it in the target, so that links copied later (partners, spanner members) find their copies.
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
    void Clear() { m_objects.clear(); }

private:
    std::map<uint32_t, CScoreObject*> m_objects;
};
