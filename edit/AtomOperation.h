#pragma once

#include <cstddef>
#include <typeinfo>

#include "edit/Operation.h"

class IAtomContext;

// One undoable change of one model object.
class CAtomOperation : public COperation {
public:
    CAtomOperation();
    ~CAtomOperation() override;

    // Takes what the atom acts on (the document, or a model root of its own).
    virtual void SetContext(IAtomContext* context) = 0;
    // True when the other atom changes the same thing (same non-zero merge kind by default).
    virtual bool IsSameTarget(const CAtomOperation& other) const;
    // A hash of the target: atoms of the same target answer the same key. A step looks for an
    // atom to merge with only among the held atoms of the key, so CanMerge may answer true only
    // for an atom of the same target (as AsMergeCandidate makes sure). By default the merge kind.
    virtual size_t GetMergeKey() const;

protected:
    // The later operation as a T when it has this atom's merge kind and the same target; else null.
    // Merging classes start their CanMerge with it and then compare sub-target and values.
    template <class T>
    const T* AsMergeCandidate(const COperation& later) const {
        if (GetMergeKind() == kMergeNone || later.GetMergeKind() != GetMergeKind()) return nullptr;
        const T* atom = typeid(later) == typeid(T) ? static_cast<const T*>(&later) : dynamic_cast<const T*>(&later);
        if (atom == nullptr || !IsSameTarget(*atom)) return nullptr;
        return atom;
    }
};

// The inverse of an atom as an atom (atoms always invert to atoms); null otherwise.
std::unique_ptr<CAtomOperation> MakeInverseAtom(const CAtomOperation& atom);
