// Structure edits: measure columns and staves inserted or removed around the current line.
#include "app/editor/ScoreEditor.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

namespace {

// The measures of the part's first column lay their voices out again.
void ArrangeFirstColumn(CSystemManager& manager, CUndoTransaction* transaction) {
    CSystem* first = manager.GetSystem(0);
    if (first == nullptr) return;
    for (CMeasure* measure : first->GetMeasures()) {
        if (measure != nullptr) measure->ArrangeVoices(transaction, false, true);
    }
}

constexpr int32_t kAnyX = 0x7FFFFFFF;

}  // namespace

bool CScoreEditor::InsertSystemBelow() {
    SyncIfStale();
    if (m_transaction == nullptr || m_part == nullptr || m_line == nullptr || m_page == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    CSystem* last = m_line->GetLastColumnSystem();
    if (manager == nullptr || last == nullptr) return false;
    const int32_t index = manager->IndexOfSystem(last);
    if (index < 0) return false;
    m_transaction->Begin(kStepInsertSystemBelow);
    CSystem* added = manager->CreateSystem(m_transaction, index + 1, false);
    if (added != nullptr) {
        last->CopyParamsTo(added, m_transaction, true, false);
        // A line of its own until the layout divides it.
        added->Resize(m_transaction, m_page->GetUsableWidth());
        ArrangeFirstColumn(*manager, m_transaction);
    }
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return added != nullptr;
}

bool CScoreEditor::InsertStaff(bool below) {
    SyncIfStale();
    if (m_transaction == nullptr || m_part == nullptr || m_line == nullptr || m_staff == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    if (manager == nullptr) return false;
    m_transaction->Begin(below ? kStepInsertStaffBelow : kStepInsertStaffAbove);
    CStaff* staff = m_line->InsertStaffNear(m_transaction, m_staff, below, 0, kAnyX);
    if (staff != nullptr) ArrangeFirstColumn(*manager, m_transaction);
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return staff != nullptr;
}
