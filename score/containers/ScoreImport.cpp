/*
 * Hands a file to the attached importers and brings the score up to date afterwards; with none
 * attached an import returns false at once. The text metrics are prepared after a failed read too,
 * and before the layout, which follows only a successful one.
 */
#include "score/containers/ScoreImport.h"

#include "edit/UndoTransaction.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"

bool CScore::ImportNiff(const std::string& source) {
    if (m_pImporters == nullptr) return false;
    // The import is not undoable: a transaction without history.
    CUndoTransaction local(nullptr, nullptr, m_pIdCounter);
    const bool imported = m_pImporters->ImportNiff(*this, local, source);
    m_pImporters->PrepareTextMetrics(*this);
    if (imported) {
        UpdatePartLayout(nullptr);
        UpdatePartLayout(nullptr);
    }
    return imported;
}

bool CScore::ImportMusicXml(const std::string& path, IProgressJob* job) {
    if (m_pImporters == nullptr) return false;
    CUndoTransaction local(nullptr, nullptr, m_pIdCounter);
    // Serves both paths below. It captures the locals by reference, so it must not run after this
    // call returns.
    const auto read = [&]() { return m_pImporters->ImportMusicXml(*this, local, path, job); };
    bool imported = false;
    if (job == nullptr) {
        imported = read();
    } else {
        std::string text = QvLoadString(kIdsLoadingFile);
        // Only the first %s is replaced: "Loading %s" with a.xml becomes "Loading a.xml".
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
        job->SetText(text);
        imported = job->Run(read);
    }
    // Shown here, on the thread that asked for the import, after its job ended.
    if (const std::vector<std::string> notes = m_pImporters->TakeImportNotes(); imported && !notes.empty()) {
        // The notes are taken after a failed import too, but then dropped unshown.
        std::string text = "The file was read with these changes:";
        for (const std::string& note : notes) text += "\n" + note;
        QvMessageBox(0, text, qvmb::kOk | qvmb::kIconWarning);
    }
    m_pImporters->PrepareTextMetrics(*this);
    if (imported) {
        UpdatePartLayout(nullptr);
        UpdatePartLayout(nullptr);
    }
    return imported;
}
