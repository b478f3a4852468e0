#include "app/Quavertine4Doc.h"

#include "platform/core/StringTable.h"
#include "score/containers/Score.h"

namespace {
constexpr int32_t kIdsDocumentPreferences = 54016;
}

CQuavertine4Doc::CQuavertine4Doc()
    : m_transaction(std::make_unique<CUndoTransaction>(this, &m_history, &m_idCounter)) {
    m_history.SetDocument(this);
    m_autosave.SetDocument(this);
    CreateInternalSettings(false);
    AddInt(kInternalSetting8299, false, kInternalSetting8299Default);
    CreatePreferences(false);
    SetPreferencesCaption(QvLoadString(kIdsDocumentPreferences));
}

CQuavertine4Doc::~CQuavertine4Doc() = default;

void CQuavertine4Doc::OnUndoableEdit() {
    if (m_score) m_autosave.OnEdit();
}

void CQuavertine4Doc::SetScore(std::unique_ptr<CScore> score) {
    // The history's operations address the old score; none of them may reach the new one.
    m_history.Clear();
    m_score = std::move(score);
    if (m_score) m_score->AttachDocument(this, &m_idCounter);
}
