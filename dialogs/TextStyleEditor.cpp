#include "dialogs/TextStyleEditor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    int chosen = dialog.GetCurrentStyle();
    // A table left as it was is not put back: a style only chosen records no step unless a
    // preselected text takes it.
    bool tableChanged = dialog.IsChanged() || styles.GetSize() != m_score->GetTextStyles().GetSize();
    m_transaction->Begin(kStepChangeTextStyles);
    const std::vector<int>& deleted = dialog.GetDeletedStyles();
    if (!deleted.empty()) {
        // Deleted styles leave the table: their texts take the default style, and the texts of
        // the styles after them follow their styles' new places.
        CETextStyleMgr kept = styles;
        kept.RemoveAll();
        std::map<int32_t, int32_t> places;
        for (int i = 0; i < styles.GetSize(); ++i) {
            const bool gone = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
            places[i] = gone ? CETextStyleMgr::kDefault : kept.Add(styles.GetAt(i));
        }
        styles = kept;
        m_score->RemapTextStyles(m_transaction, places);
        const auto moved = places.find(chosen);
        if (moved != places.end()) chosen = moved->second;
        tableChanged = true;
    }
    if (tableChanged) m_transaction->Add(std::make_unique<COpScoreTextStylesChange>(m_score, styles));
    m_score->SetTextStyleOfSelectedTexts(m_transaction, chosen);
    m_transaction->Commit();
    return chosen;
}
