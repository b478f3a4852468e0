#include "app/Quavertine4Doc.h"

#include "score/settings/DocumentPreferences.h"
#include "app/PreferenceEnvironment.h"
#include "edit/PropertySet.h"
#include "layout/PageLayoutServices.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "midi/PitchSpellingTable.h"

CQuavertine4Doc::CQuavertine4Doc()
    : m_layout(std::make_unique<CPageLayoutServices>()),
      m_transaction(std::make_unique<CUndoTransaction>(this, &m_history, &m_idCounter)) {
    InitPitchSpellingTable();
    m_history.SetDocument(this);
    m_autosave.SetDocument(this);
    DefineDocumentPreferences(*this, GetPreferenceEnvironment().fontFamilies);
    DefineDocumentInternalSettings(*this);
}

CQuavertine4Doc::~CQuavertine4Doc() = default;

void CQuavertine4Doc::OnUndoableEdit() {
    if (m_score) m_autosave.OnEdit();
}

void CQuavertine4Doc::ResetPreferencesForNewScore(const IPropertiesOwner* program) {
    ResetAllToDefaults();
    if (program != nullptr && program->GetPreferences() != nullptr)
        CopyPreferenceValues(*program->GetPreferences(), *GetPreferences());
}

void CQuavertine4Doc::SetScore(std::unique_ptr<CScore> score) {
    // The history's operations address the old score; none of them may reach the new one.
    m_history.Clear();
    m_score = std::move(score);
    if (!m_score) return;
    m_score->AttachDocument(this, &m_idCounter);
    m_score->AttachLayout(m_layout.get());
    m_score->UpdatePartLayout(nullptr);
}

bool CQuavertine4Doc::SaveEnfCopy(const std::string& path) {
    // The document's own path and modified flag are not touched.
    if (!m_score) return false;
    CEnfWriter writer(path);
    m_score->Save(writer, false);
    return writer.SaveToFile();
}

namespace {
class CEnfSnapshot : public IAutosaveSnapshot {
public:
    explicit CEnfSnapshot(const std::string& path) : m_writer(path) {}
    CEnfWriter& Writer() { return m_writer; }
    bool Store() override { return m_writer.SaveToFile(); }

private:
    CEnfWriter m_writer;
};
}  // namespace

std::unique_ptr<IAutosaveSnapshot> CQuavertine4Doc::TakeSnapshot(const std::string& path) {
    if (!m_score) return nullptr;
    auto snapshot = std::make_unique<CEnfSnapshot>(path);
    m_score->Save(snapshot->Writer(), false);
    return snapshot;
}

bool CQuavertine4Doc::OpenRecoveredFile(const std::string& path) {
    CEnfReader reader(path);
    if (!reader.LoadFile()) return false;
    auto score = std::make_unique<CScore>();
    score->AttachDocument(this, &m_idCounter);
    if (!score->LoadFromStream(reader)) return false;
    SetScore(std::move(score));
    m_retrieved = true;
    SetModifiedFlag(true);
    return true;
}
