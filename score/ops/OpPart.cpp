/*
 * Implements the undoable edits of parts: inserting and deleting one by its index in the score,
 * and changing its name, page templates or a numbered parameter. Insertion and deletion work
 * directly on the score and produce each other as inverses. The value changes store old and new
 * value, resolve the part by its id path in Apply and write the new value.
 */
#include "score/ops/OpPart.h"

#include "score/containers/Part.h"
#include "score/containers/Score.h"

// ---- COpPartIns

bool COpPartIns::Execute(CScore* score, int32_t index, const TPartSkeleton& ids) {
    // A null result from InsertPart is reported as failure.
    return score != nullptr && score->InsertPart(index, ids) != nullptr;
}

std::unique_ptr<COperation> COpPartIns::MakeInverse() const {
    // The deletion itself needs only the index. It carries the ids so that its own inverse can
    // insert the part again under the same ones.
    auto inverse = std::make_unique<COpPartDel>(m_index, m_ids);
    // No path is copied, so the score must be handed over explicitly.
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpPartIns::Apply() { return Execute(GetScore(), m_index, m_ids); }

// ---- COpPartDel

bool COpPartDel::Execute(CScore* score, int32_t index) { return score != nullptr && score->DeletePart(index); }

std::unique_ptr<COperation> COpPartDel::MakeInverse() const {
    auto inverse = std::make_unique<COpPartIns>(m_index, m_ids);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpPartDel::Apply() { return Execute(GetScore(), m_index); }

// ---- value atoms of a part

COpPartName::COpPartName(CPart* part, const std::string& name) : TSwapAtom(part->GetName(), name, {}) {
    // The path ends at the part, the object to be changed.
    SetPathFromPart(part, Ids(), Objects());
}

bool COpPartName::Execute(CPart* part, const std::string& name) {
    if (part == nullptr) return false;
    part->SetName(name);
    return true;
}

// The path must be resolved first, since the part is read from it; a failure skips Execute.
bool COpPartName::Apply() { return ResolveTargets() && Execute(GetPathObject<CPart>(kLevelPart), m_new); }

COpPartPageTemplates::COpPartPageTemplates(CPart* part, const CPageTemplates& templates)
    : TSwapAtom(part->GetPageTemplates(), templates, {}) {
    SetPathFromPart(part, Ids(), Objects());
}

bool COpPartPageTemplates::Execute(CPart* part, const CPageTemplates& templates) {
    if (part == nullptr) return false;
    part->SetPageTemplates(templates);
    return true;
}

bool COpPartPageTemplates::Apply() {
    return ResolveTargets() && Execute(GetPathObject<CPart>(kLevelPart), m_new);
}

COpPartParam::COpPartParam(CPart* part, int32_t index, int32_t value)
    : TSwapAtom(part->GetParam(index), value, index) {
    // The index is stored as key, so old and new value refer to the same parameter.
    SetPathFromPart(part, Ids(), Objects());
}

bool COpPartParam::Execute(CPart* part, int32_t index, int32_t value) {
    if (part == nullptr) return false;
    part->SetParam(index, value);
    return true;
}

bool COpPartParam::Apply() { return ResolveTargets() && Execute(GetPathObject<CPart>(kLevelPart), m_key, m_new); }
