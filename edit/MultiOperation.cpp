#include "edit/MultiOperation.h"

CMultiOperation::CMultiOperation(const std::string& nameText) : COperation(nameText) {}

CMultiOperation::CMultiOperation(int32_t nameStringId) : COperation(nameStringId) {}

CMultiOperation::~CMultiOperation() = default;

void CMultiOperation::Add(std::unique_ptr<CAtomOperation> atom) {
    if (!atom) return;
    atom->ReleaseTargets();
    if (atom->GetMergeKind() != kMergeNone) {
        // Walk back past atoms of other targets: an earlier atom whose values chain still takes it.
        for (auto held = m_atoms.rbegin(); held != m_atoms.rend(); ++held) {
            if ((*held)->CanMerge(*atom) && (*held)->Merge(*atom)) {
                (*held)->ReleaseTargets();
                return;  // the folded atom is dropped here
            }
        }
    }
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
