#pragma once

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "edit/AtomOperation.h"

// The ordered atoms of one user action: the unit of undo and redo.
class CMultiOperation : public COperation {
public:
    using TAtomList = std::list<std::unique_ptr<CAtomOperation>>;

    explicit CMultiOperation(const std::string& nameText);
    explicit CMultiOperation(int32_t nameStringId);
    ~CMultiOperation() override;

    // Takes the atom and folds it into a held atom or appends it. Does not apply it.
    void Add(std::unique_ptr<CAtomOperation> atom);
    // Applies every atom in order, skipping those whose target is gone; always true.
    bool Apply() override;
    // A multi-operation that undoes the whole list, last atom first.
    std::unique_ptr<COperation> MakeInverse() const override;

    const TAtomList& GetAtoms() const { return m_atoms; }
    size_t GetCount() const { return m_atoms.size(); }
    bool IsEmpty() const { return m_atoms.empty(); }

private:
    TAtomList m_atoms;
    // The held atoms that can take a later one (merge kind set), by merge key, oldest first.
    std::unordered_map<size_t, std::vector<CAtomOperation*>> m_mergeable;
};
