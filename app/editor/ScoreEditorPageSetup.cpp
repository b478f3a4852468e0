// The editor's Page Setup: the Document Page Setup dialog on a copy of the current part's page
// templates, or its "Center on Page" choice made silently for printing and export.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "dialogs/DocumentPageSetupDlg.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"

bool CScoreEditor::PageSetup(bool centre) {
    SyncIfStale();
    if (m_score == nullptr || m_part == nullptr) return true;
    CDialogDocumentPageSetup dialog;
    dialog.SetRecord(m_part->GetPageTemplates());
    dialog.SetPartCount(m_score->GetPartCount());
    int result = IDCANCEL;
    if (centre) {
        // Only recognised pages can be centred.
        if (m_part->GetPageTemplates().pageFormats.empty()) return true;
        if (dialog.ChooseCentredSilently()) result = IDOK;
    } else {
        result = dialog.DoModal();
    }
    if (result != IDOK && result != CDialogDocumentPageSetup::kResultApply) return true;

    m_transaction->Begin(kStepPageSettings);
    {
        const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
        CProgressJob job;
        if (dialog.IsAllParts()) {
            for (int32_t p = 0; p < m_score->GetPartCount(); ++p) {
                if (CPart* part = m_score->GetPart(p)) part->ChangePageTemplates(m_transaction, dialog.GetRecord(), false, &job);
            }
        } else {
            m_part->ChangePageTemplates(m_transaction, dialog.GetRecord(), false, &job);
        }
    }
    if (m_score->GetLayoutMode() != 0) m_score->ChangeParam(m_transaction, 0, 0);
    m_transaction->Commit();
    m_score->UpdatePartLayout(nullptr);
    return result != CDialogDocumentPageSetup::kResultApply;
}
