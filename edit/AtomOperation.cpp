/*
 * Supplies the default merge target of an atom, its merge kind, and turns inverses into atoms.
 */
#include "edit/AtomOperation.h"

CAtomOperation::CAtomOperation() = default;

CAtomOperation::~CAtomOperation() = default;

bool CAtomOperation::IsSameTarget(const CAtomOperation& other) const {
    return GetMergeKind() != kMergeNone && GetMergeKind() == other.GetMergeKind();
}

size_t CAtomOperation::GetMergeKey() const { return static_cast<size_t>(GetMergeKind()); }

std::unique_ptr<CAtomOperation> MakeInverseAtom(const CAtomOperation& atom) {
    std::unique_ptr<COperation> inverse = atom.MakeInverse();
    if (auto* asAtom = dynamic_cast<CAtomOperation*>(inverse.get())) {
        // Given up only once the cast has succeeded; otherwise the first pointer still owns the
        // inverse and deletes it.
        inverse.release();
        return std::unique_ptr<CAtomOperation>(asAtom);
    }
    return nullptr;
}
