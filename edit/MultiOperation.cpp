/*
 * Gathers the atoms of one action in order, folding value changes of the same key together as they
 * arrive. Add finds the newest mergeable atom of a key through a hash table and walks back along
 * the previous links. Apply runs the list forward, and MakeInverse sends the inverse atoms through
 * Add in reverse.
 */
#include "edit/MultiOperation.h"

#include <algorithm>

CMultiOperation::CMultiOperation(const std::string& nameText) : COperation(nameText) {}

CMultiOperation::CMultiOperation(int32_t nameStringId) : COperation(nameStringId) {}

CMultiOperation::~CMultiOperation() = default;

void CMultiOperation::Add(std::unique_ptr<CAtomOperation> atom) {
    if (!atom) return;
    atom->ReleaseTargets();
    if (atom->GetMergeKind() == kMergeNone) {
        m_atoms.push_back(std::move(atom));
        return;
    }
    // Walk back over the held atoms of the same target: an earlier atom whose values chain still
    // takes it, however many atoms of other targets came between.
    if (2 * (m_usedKeySlots + 1) > m_keySlots.size()) GrowKeyTable();
    const uint64_t fullKey = atom->GetMergeKey();
    const uint32_t key = static_cast<uint32_t>(fullKey ^ (fullKey >> 32));
    // The reference stays good because the table was grown beforehand; a rehash after this point
    // would leave it dangling.
    TKeySlot& slot = SlotOf(key);
    for (uint32_t i = slot.last; i != kNone; i = m_mergeable[i].previous) {
        CAtomOperation* held = m_mergeable[i].atom;
        if (held->CanMerge(*atom) && held->Merge(*atom)) {
            held->ReleaseTargets();
            return;  // the folded atom is dropped here
        }
    }
    if (slot.last == kNone) {
        slot.key = key;
        ++m_usedKeySlots;
    }
    // The raw pointer survives growth of m_atoms, since only the owning unique_ptr moves; it has
    // to be read before atom is moved from.
    m_mergeable.push_back({atom.get(), slot.last});
    slot.last = static_cast<uint32_t>(m_mergeable.size() - 1);
    m_atoms.push_back(std::move(atom));
}

CMultiOperation::TKeySlot& CMultiOperation::SlotOf(uint32_t key) {
    const size_t mask = m_keySlots.size() - 1;
    size_t i = static_cast<size_t>((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_keySlots[i].last != kNone && m_keySlots[i].key != key) i = (i + 1) & mask;
    return m_keySlots[i];
}

// Starts at 16 slots and doubles: the ninth distinct key gives 2 * 9 > 16 and makes it 32. Slot
// positions depend on the mask, so used slots are inserted again.
void CMultiOperation::GrowKeyTable() {
    std::vector<TKeySlot> old(std::max<size_t>(16, 2 * m_keySlots.size()), TKeySlot{0, kNone});
    old.swap(m_keySlots);
    for (const TKeySlot& slot : old) {
        if (slot.last != kNone) SlotOf(slot.key) = slot;
    }
}

bool CMultiOperation::Apply() {
    for (auto& atom : m_atoms) {
        atom->Apply();
        atom->ReleaseTargets();
    }
    return true;
}

std::unique_ptr<COperation> CMultiOperation::MakeInverse() const {
    auto inverse = std::make_unique<CMultiOperation>(GetNameText() + " - inverted");
    for (auto held = m_atoms.rbegin(); held != m_atoms.rend(); ++held) {
        inverse->Add(MakeInverseAtom(**held));
    }
    return inverse;
}
