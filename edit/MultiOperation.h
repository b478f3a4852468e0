#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edit/AtomOperation.h"

// The ordered atoms of one user action: the unit of undo and redo.
class CMultiOperation : public COperation {
public:
    using TAtomList = std::vector<std::unique_ptr<CAtomOperation>>;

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
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // One atom that can take a later one (merge kind set) and the one before it of its key.
    struct TMergeable {
        CAtomOperation* atom;
        uint32_t previous;
    };
    // A slot of the open-addressing table from merge key (folded to 32 bits: keys that fold alike
    // share a chain, which CanMerge sorts out) to the last mergeable atom of the key.
    struct TKeySlot {
        uint32_t key;
        uint32_t last;
    };
    // The slot of the key: the key's own, or the empty one where it would go. The table, a power
    // of two in size, is never more than half full.
    TKeySlot& SlotOf(uint32_t key);
    void GrowKeyTable();

    TAtomList m_atoms;
    std::vector<TMergeable> m_mergeable;
    std::vector<TKeySlot> m_keySlots;
    size_t m_usedKeySlots = 0;
};
