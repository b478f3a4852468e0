/*
 * Ties an edit atom to its target by two parallel paths, one of ids and one of object pointers,
 * from the part down to nested chunks. The path setters fill both from live objects;
 * ResolveTargets relies on the pointers while m_resolved is set and otherwise walks the ids
 * through m_score again. ReleaseTargets drops that mark, and CopyAddressTo gives an inverse the
 * ids without the pointers, so both lead to a fresh lookup. The ids also decide whether two atoms
 * share a target. Objects taken out by a deletion leave through a slot that works once.
 */
#include "score/ops/ScoreAtomOperation.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "edit/UndoTransaction.h"
#include "score/symbols/base/Chunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"

namespace {

uint32_t IdOf(const CScoreObject* object) { return object != nullptr ? object->GetId() : 0; }

CMeasure* FindStaffMeasure(CStaff& staff, uint32_t id) {
    for (CMeasure* measure : staff.GetMeasures()) {
        if (measure != nullptr && measure->GetId() == id) return measure;
    }
    return nullptr;
}

}  // namespace

CScoreAtomOperation::CScoreAtomOperation() = default;

CScoreAtomOperation::~CScoreAtomOperation() = default;

// The ids stay. The old pointers remain in m_objects but count for nothing until the next lookup.
// The slot goes too, since AddDeletion points it at a local.
void CScoreAtomOperation::ReleaseTargets() {
    m_resolved = false;
    m_removedSlot = nullptr;
}

void CScoreAtomOperation::HandOver(std::unique_ptr<CScoreObject> removed) {
    std::unique_ptr<CScoreObject>* slot = std::exchange(m_removedSlot, nullptr);
    if (slot != nullptr) *slot = std::move(removed);
}

TDeletion AddDeletion(CUndoTransaction* transaction, std::unique_ptr<CScoreAtomOperation> atom) {
    TDeletion deleted;
    if (atom != nullptr) atom->HandRemovedTo(&deleted.taken);
    // The slot must be set first, because this move gives the atom away. A null transaction ends
    // the test before the move, so the atom dies here and done is false.
    deleted.done = transaction != nullptr && transaction->Add(std::move(atom));
    return deleted;
}

void CScoreAtomOperation::SetContext(IAtomContext* context) {
    auto* scoreContext = context != nullptr ? context->GetLayerInterface<IScoreAtomContext>() : nullptr;
    m_score = scoreContext != nullptr ? scoreContext->GetAtomScore() : nullptr;
}

bool CScoreAtomOperation::IsSameTarget(const CAtomOperation& other) const {
    if (GetMergeKind() == kMergeNone || GetMergeKind() != other.GetMergeKind()) return false;
    // Mostly an atom of this atom's own class: no search of the class tree for it.
    const auto* scoreAtom = typeid(other) == typeid(*this) ? static_cast<const CScoreAtomOperation*>(&other)
                                                           : dynamic_cast<const CScoreAtomOperation*>(&other);
    return scoreAtom != nullptr && scoreAtom->m_ids == m_ids;
}

size_t CScoreAtomOperation::GetMergeKey() const {
    uint64_t key = static_cast<uint32_t>(GetMergeKind());
    // Multiplying after each id makes its place count, so the same ids at other levels normally
    // give another key. Different targets may still share a key; IsSameTarget decides.
    for (uint32_t id : m_ids) key = (key ^ id) * 0x100000001B3ull;
    return static_cast<size_t>(key ^ (key >> 32));
}

void CScoreAtomOperation::SetPathEntry(int32_t level, CScoreObject* object) {
    m_ids[level] = IdOf(object);
    m_objects[level] = object;
}

void CScoreAtomOperation::SetPathFromPart(CPart* part, TIdPath& ids, TObjectPath& objects) {
    ids[kLevelPart] = IdOf(part);
    objects[kLevelPart] = part;
    // Objects just written into the own path are live: the first Apply needs no lookup.
    if (&ids == &m_ids) m_resolved = true;
}

void CScoreAtomOperation::SetPathFromStaff(CStaff* staff, TIdPath& ids, TObjectPath& objects) {
    ids[kLevelStaff] = IdOf(staff);
    objects[kLevelStaff] = staff;
    SetPathFromPart(staff != nullptr ? staff->GetPart() : nullptr, ids, objects);
}

void CScoreAtomOperation::SetPathFromSystem(CSystem* system, TIdPath& ids, TObjectPath& objects,
                                            bool withPart) {
    ids[kLevelSystem] = IdOf(system);
    objects[kLevelSystem] = system;
    // Without the part the resolved mark is not set here, so the path needs a later setter that
    // reaches level 0, or a lookup.
    if (withPart) SetPathFromPart(system != nullptr ? system->GetPart() : nullptr, ids, objects);
}

void CScoreAtomOperation::SetPathFromMeasure(CMeasure* measure, TIdPath& ids, TObjectPath& objects) {
    ids[kLevelMeasure] = IdOf(measure);
    objects[kLevelMeasure] = measure;
    CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
    ids[kLevelStaff] = IdOf(staff);
    objects[kLevelStaff] = staff;
    CSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    ids[kLevelSystem] = IdOf(system);
    objects[kLevelSystem] = system;
    SetPathFromPart(staff != nullptr ? staff->GetPart() : nullptr, ids, objects);
}

bool CScoreAtomOperation::ResolvePath(CScore* score, const TIdPath& ids, TObjectPath& objects) const {
    if (score == nullptr) return false;
    // A path without a part id has nothing to look up and leaves the objects as they are.
    if (ids[kLevelPart] == 0) return true;
    CPart* part = score->FindPartById(ids[kLevelPart]);
    objects[kLevelPart] = part;
    if (part == nullptr) return false;

    // Staff and system are both looked up in the part, not one in the other; the measure can be
    // found through either.
    CStaff* staff = ids[kLevelStaff] != 0 ? part->FindStaffById(ids[kLevelStaff]) : nullptr;
    CSystem* system = ids[kLevelSystem] != 0 ? part->FindColumnById(ids[kLevelSystem]) : nullptr;
    objects[kLevelStaff] = staff;
    objects[kLevelSystem] = system;
    if ((ids[kLevelSystem] != 0 && system == nullptr) || (ids[kLevelStaff] != 0 && staff == nullptr))
        return false;

    if (ids[kLevelMeasure] == 0) return true;
    CMeasure* measure = nullptr;
    if (system != nullptr) {
        // The measure in the staff's row answers at once; a search of the column otherwise.
        CMeasure* row = staff != nullptr ? system->GetMeasure(staff->GetIndex()) : nullptr;
        measure = row != nullptr && row->GetId() == ids[kLevelMeasure] ? row
                                                                        : system->FindMeasureById(ids[kLevelMeasure]);
    } else if (staff != nullptr) {
        measure = FindStaffMeasure(*staff, ids[kLevelMeasure]);
    }
    objects[kLevelMeasure] = measure;
    if (measure == nullptr) return false;

    if (ids[kLevelChunk] == 0 || m_depth == 0) return true;
    CChunk* chunk = measure->FindChunkById(ids[kLevelChunk]);
    objects[kLevelChunk] = chunk;
    if (chunk == nullptr) return false;

    // Depth 1 gives 4, so the loop does not run; depth 2 gives 5 and depth 3 gives 6. A larger
    // depth is capped at 6, the last index.
    const int32_t lastLevel = std::min<int32_t>(kLevelChunk + m_depth, kPathLength) - 1;
    for (int32_t level = kLevelSubChunk; level <= lastLevel; ++level) {
        if (ids[level] == 0) return true;
        chunk = chunk->FindLinkedChunk(ids[level]);
        objects[level] = chunk;
        if (chunk == nullptr) return false;
    }
    return true;
}

bool CScoreAtomOperation::ResolveTargets() {
    // A failed lookup leaves the mark unset, so the next call tries again.
    if (!m_resolved) m_resolved = ResolvePath(m_score, m_ids, m_objects);
    return m_resolved;
}

void CScoreAtomOperation::CopyAddressTo(CScoreAtomOperation& inverse) const {
    inverse.m_ids = m_ids;
    inverse.m_depth = m_depth;
    inverse.m_score = m_score;
    // The merge kind is not part of the address; TSwapAtom::MakeInverse copies it separately.
    inverse.m_objects = {};
    inverse.m_resolved = false;
}
