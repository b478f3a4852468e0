/*
 * Keeps the address of a score atom as a path of object ids, one per level, beside a matching path
 * of object pointers. The SetPathFrom methods climb from an object through its owners and fill
 * both paths, with id 0 and a null pointer where there is no object. m_resolved tells whether the
 * pointers of the atom's own path count as found.
 */
#include "edit/ScoreAtomOperation.h"

#include "app/Quavertine4Doc.h"
#include "score/Part.h"
#include "score/Staff.h"
#include "score/System.h"

CScoreAtomOperation::CScoreAtomOperation() = default;

CScoreAtomOperation::~CScoreAtomOperation() = default;

// Only the flag is lowered; ids and pointers stay in place.
void CScoreAtomOperation::ReleaseTargets() { m_resolved = false; }

void CScoreAtomOperation::SetContext(CQuavertine4Doc* document) {
    m_score = document != nullptr ? document->GetScore() : nullptr;
}

// Atoms of kind kMergeNone match nothing, not even each other. Comparing ids rather than pointers
// gives the same answer whether or not either atom is resolved.
bool CScoreAtomOperation::IsSameTarget(const CAtomOperation& other) const {
    if (GetMergeKind() == kMergeNone || GetMergeKind() != other.GetMergeKind()) return false;
    auto* scoreAtom = dynamic_cast<const CScoreAtomOperation*>(&other);
    return scoreAtom != nullptr && scoreAtom->m_ids == m_ids;
}

void CScoreAtomOperation::SetPathEntry(int32_t level, CScoreObject* object) {
    m_ids[level] = object != nullptr ? object->GetId() : 0;
    m_objects[level] = object;
}

void CScoreAtomOperation::SetPathFromPart(CPart* part, TIdPath& ids, TObjectPath& objects) {
    ids[kLevelPart] = part != nullptr ? part->GetId() : 0;
    objects[kLevelPart] = part;
    // The paths may be the atom's own or another pair passed in; only its own raise the flag. This
    // is the last step of the climb, so the lower levels are already filled.
    if (&ids == &m_ids) m_resolved = true;
}

void CScoreAtomOperation::SetPathFromStaff(CStaff* staff, TIdPath& ids, TObjectPath& objects) {
    ids[kLevelStaff] = staff != nullptr ? staff->GetId() : 0;
    objects[kLevelStaff] = staff;
    SetPathFromPart(staff != nullptr ? staff->GetPart() : nullptr, ids, objects);
}

void CScoreAtomOperation::SetPathFromSystem(CSystem* system, TIdPath& ids, TObjectPath& objects,
                                            bool withPart) {
    ids[kLevelSystem] = system != nullptr ? system->GetId() : 0;
    objects[kLevelSystem] = system;
    // Without the part, neither the part level nor m_resolved is touched.
    if (withPart) SetPathFromPart(system != nullptr ? system->GetPart() : nullptr, ids, objects);
}

void CScoreAtomOperation::CopyAddressTo(CScoreAtomOperation& inverse) const {
    inverse.m_ids = m_ids;
    inverse.m_depth = m_depth;
    inverse.m_score = m_score;
    inverse.m_objects = {};
    inverse.m_resolved = false;
}
