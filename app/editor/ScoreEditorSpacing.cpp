// Staff Spacing: the Spacing dialog on the current line, every edit shown at once inside one open
// step of the editor's transaction, committed by OK, Copy or a move to another line and rolled
// back by Cancel.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/editor/EditorNavigator.h"
#include "app/editor/ScoreEditor.h"
#include "dialogs/ENFSpacingDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

namespace {

constexpr int32_t kPrefSpacingUnits = 48;

// Links the dialog to the editor and its transaction, both held by reference and so required to
// outlive it. Restart opens the step, Apply writes into it, and Commit or Rollback closes it;
// Apply does not open one itself.
class CEditorSpacingTarget final : public CENFSpacingDlg::ITarget {
public:
    CEditorSpacingTarget(CScoreEditor& editor, CUndoTransaction& transaction)
        : m_editor(editor), m_transaction(transaction) {}

    // Syncs first so that the values come from the present layout. Without a current line the
    // dialog gets no rows.
    CENFSpacingDlg::TLine Read() override {
        m_editor.EnsureSynced();
        CENFSpacingDlg::TLine values;
        const CLayoutLine* line = m_editor.GetCurrentLine();
        if (line == nullptr) return values;
        for (int32_t i = 0; i < line->GetStaffCount(); ++i) {
            const CLayoutStaffEntry* entry = line->GetStaffEntry(i);
            const CStaff* staff = entry != nullptr ? entry->GetStaff() : nullptr;
            if (staff == nullptr) continue;
            values.rows.push_back({staff->GetIndex() + 1, staff->GetName(), staff->GetAbbreviation(),
                                   entry->GetSpaceAbove(), entry->GetSpaceBelow(), entry->GetStaffSpace()});
        }
        values.systemSpacing = line->GetStaffMargin();
        const CSystem* first = line->GetFirstColumnSystem();
        values.topOffset = first != nullptr ? first->GetParam(CSystem::kParamExtraSpace) : 0;
        return values;
    }
    // Drops whatever has not been committed and opens a fresh step. After a Commit there is
    // nothing to drop, so it simply starts the next one.
    void Restart() override {
        if (m_transaction.IsOpen()) m_transaction.Rollback();
        m_editor.EnsureSynced();
        m_transaction.Begin(kStepChangeSpacing);
    }
    // Writes the dialog's values at one of three scopes: the current line, from this line on with
    // toEnd, or the whole part with all, which takes precedence over toEnd. Original holds the
    // values to compare with, so that a single-line edit touches only what differs.
    void Apply(const CENFSpacingDlg::TLine& values, const CENFSpacingDlg::TLine& original, bool toEnd,
               bool all) override {
        const CLayoutLine* line = m_editor.GetCurrentLine();
        CPart* part = m_editor.GetCurrentPart();
        if (line == nullptr || part == nullptr) return;
        CSystemManager* manager = part->GetSystemManager();
        // The row count is held to the shortest of the two lists and the line's staves, so no
        // index runs past any of them.
        const size_t rows = std::min(values.rows.size(), original.rows.size());
        for (size_t i = 0; i < rows && i < size_t(line->GetStaffCount()); ++i) {
            const CENFSpacingDlg::TRow& row = values.rows[i];
            // An unchanged row may be skipped only for a single line. With a wider scope it is
            // still written, because other lines may hold different values.
            if (!all && !toEnd && row == original.rows[i]) continue;
            if (all) {
                CStaff* staff = line->GetStaffEntry(int32_t(i))->GetStaff();
                for (CMeasure* measure : staff != nullptr ? staff->GetMeasures() : std::vector<CMeasure*>{}) {
                    if (measure != nullptr) measure->SetMargins(&m_transaction, row.top, row.bottom, row.line);
                }
            } else {
                line->SetStaffMargins(&m_transaction, int32_t(i), row.top, row.bottom, row.line, toEnd);
            }
        }
        if (all) {
            for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount(); ++c) {
                CSystem* column = manager->GetSystem(c);
                // Columns that already have the value are left out, which keeps needless changes
                // from the undo step.
                if (column != nullptr && column->GetParam(CSystem::kParamStaffMargin) != values.systemSpacing)
                    column->ChangeParam(&m_transaction, CSystem::kParamStaffMargin, values.systemSpacing);
            }
        } else if (toEnd || values.systemSpacing != original.systemSpacing) {
            line->SetStaffMarginParam(&m_transaction, values.systemSpacing, toEnd);
        }
        // The top offset belongs to this line alone, whatever scope was chosen.
        if (values.topOffset != original.topOffset) line->SetExtraSpaceFirst(&m_transaction, values.topOffset);
        m_editor.EnsureSynced();
        m_editor.UpdateAllViews();
    }
    void Commit() override {
        // Without an open step there is nothing to commit, and only the sync is done.
        if (m_transaction.IsOpen()) m_transaction.Commit();
        m_editor.EnsureSynced();
    }
    void Rollback() override {
        if (m_transaction.IsOpen()) m_transaction.Rollback();
        m_editor.EnsureSynced();
        m_editor.UpdateAllViews();
    }

private:
    CScoreEditor& m_editor;
    CUndoTransaction& m_transaction;
};

}  // namespace

// Runs the dialog with a step already open and reports whether the undo history grew or shrank. It
// refuses to start inside another open step, because Restart would roll that one back.
bool CScoreEditor::EditStaffSpacing() {
    SyncIfStale();
    if (m_transaction == nullptr || m_line == nullptr || m_transaction->IsOpen()) return false;
    // The dialog may commit several times, so its result is not enough: 5 steps before and 7 after
    // means changed, while a plain Cancel leaves 5 and returns false.
    const int32_t steps = m_transaction->GetHistory() != nullptr ? m_transaction->GetHistory()->CountUndoable() : 0;
    CEditorSpacingTarget target(*this, *m_transaction);
    const bool metric = PreferenceInt(GetProgramProperties(), kPrefSpacingUnits, 0) != 0;
    CEditorNavigator navigator(*this);
    CENFSpacingDlg dialog(target, metric, &navigator);
    // Must come before DoModal, since the first edit in the dialog needs an open step.
    target.Restart();
    SetLineMark(true);
    SetSpacingMark(true);
    dialog.DoModal();
    SetSpacingMark(false);
    SetLineMark(false);
    // Whatever ended the dialog, no step is left open.
    if (m_transaction->IsOpen()) target.Rollback();
    EnsureSynced();
    UpdateAllViews();
    const int32_t now = m_transaction->GetHistory() != nullptr ? m_transaction->GetHistory()->CountUndoable() : 0;
    return now != steps;
}
