#include "dialogs/TextStyleEditor.h"

#include <memory>

#include "dialogs/TextStylesDlg.h"
#include "edit/UndoTransaction.h"
#include "platform/core/StringTable.h"
#include "score/containers/Score.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/tables/ETextStyleMgr.h"

int CTextStyleEditor::Run(int currentStyle, bool locked) {
    if (m_score == nullptr || m_transaction == nullptr) return -1;
    CETextStyleMgr styles = m_score->GetTextStyles();
    CTextStylesDlg dialog(&styles, QvLoadString(CTextStylesDlg::kIdsSample));
    dialog.SetCurrentStyle(currentStyle);
    dialog.SetLocked(locked);
    if (dialog.DoModal() != IDOK) return -1;
    const int chosen = dialog.GetCurrentStyle();
    // A table left as it was is not put back: a style only chosen records no step unless a
    // preselected text takes it.
    const bool tableChanged = dialog.IsChanged() || styles.GetSize() != m_score->GetTextStyles().GetSize();
    m_transaction->Begin(kStepChangeTextStyles);
    for (const int deleted : dialog.GetDeletedStyles()) m_score->ResetTextStyle(m_transaction, deleted);
    if (tableChanged) m_transaction->Add(std::make_unique<COpScoreTextStylesChange>(m_score, styles));
    m_score->SetTextStyleOfSelectedTexts(m_transaction, chosen);
    m_transaction->Commit();
    return chosen;
}
