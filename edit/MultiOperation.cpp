#include "edit/MultiOperation.h"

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
    std::vector<CAtomOperation*>& sameKey = m_mergeable[atom->GetMergeKey()];
    for (auto held = sameKey.rbegin(); held != sameKey.rend(); ++held) {
        if ((*held)->CanMerge(*atom) && (*held)->Merge(*atom)) {
            (*held)->ReleaseTargets();
            return;  // the folded atom is dropped here
        }
    }
    sameKey.push_back(atom.get());
    m_atoms.push_back(std::move(atom));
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
