// System Manager on the current line of the editor: the dialog walks the editor over lines, pages
// and parts and changes the score through the editor's transaction.
#include "app/editor/EditorNavigator.h"
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "dialogs/EMFSystemDlg.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

namespace {

// Gives the dialog its access to the editor. GetPart and GetLine sync first, so the pointers they
// return fit the score after the dialog's latest change. The editor is held by reference and must
// outlive this object.
class CEditorSystemAccess final : public CEMFSystemDlg::IEditor {
public:
    explicit CEditorSystemAccess(CScoreEditor& editor) : m_editor(editor), m_moves(editor) {}
    bool CanMove(int button) override { return m_moves.CanMove(button); }
    bool Move(int button) override { return m_moves.Move(button); }
    void RedrawView() override {
        m_editor.EnsureSynced();
        m_editor.UpdateAllViews();
    }
    void Sync() override { m_editor.EnsureSynced(); }
    CPart* GetPart() override {
        m_editor.EnsureSynced();
        return m_editor.GetCurrentPart();
    }
    const CLayoutLine* GetLine() override {
        m_editor.EnsureSynced();
        return m_editor.GetCurrentLine();
    }
    CUndoTransaction* GetTransaction() override { return m_editor.GetTransaction(); }
    void GetPartVoices(TVoiceUsage& table) override {
        CPart::TVoiceTable part;
        m_editor.GetStaffVoiceTable(part);
        // Copies rows up to the end of the shorter table; further rows of the caller's table keep
        // what they held.
        for (size_t s = 0; s < table.size() && s < part.size(); ++s) table[s] = part[s];
    }
    void GetLineVoices(TVoiceUsage& table) override { m_editor.GetLineVoiceTable(table); }

private:
    CScoreEditor& m_editor;
    CEditorNavigator m_moves;
};

}  // namespace

// Runs the dialog and reports whether the score's undo history changed, by comparing the number of
// undoable steps before and after: 12 before and 14 after gives true. A transaction that is
// already open is refused, because the rollback after the dialog would take that step away as
// well.
bool CScoreEditor::EditSystemManager() {
    SyncIfStale();
    if (m_transaction == nullptr || m_line == nullptr || m_part == nullptr || m_transaction->IsOpen()) return false;
    const int32_t steps = m_transaction->GetHistory() != nullptr ? m_transaction->GetHistory()->CountUndoable() : 0;
    CEditorSystemAccess access(*this);
    CEMFSystemDlg dialog(access);
    SetLineMark(true);
    UpdateAllViews();
    const int result = dialog.DoModal();
    SetLineMark(false);
    // A step the dialog left open is dropped before anything is applied to a new document and
    // before the steps are counted.
    if (m_transaction->IsOpen()) m_transaction->Rollback();
    if (result == CEMFSystemDlg::kResultApplyToNew) ApplySystemManagerToNew(dialog);
    // The dialog can move the editor to other parts, so m_part is read again here and the layout
    // of the score's parts is updated, not just that of the part the dialog started on.
    if (CScore* score = m_part != nullptr ? m_part->GetScore() : nullptr) {
        for (int32_t p = 0; p < score->GetPartCount(); ++p)
            if (CPart* part = score->GetPart(p)) part->UpdateLayout();
    }
    EnsureSynced();
    UpdateAllViews();
    const int32_t now = m_transaction->GetHistory() != nullptr ? m_transaction->GetHistory()->CountUndoable() : 0;
    return now != steps;
}

// Copies the current part into a new document and applies the dialog's settings to the first part
// there. The copy's own transaction is used, so these changes do not enter the history of the
// source. If a document, score or part is lacking, it returns without applying.
void CScoreEditor::ApplySystemManagerToNew(CEMFSystemDlg& dialog) {
    CQuavertine4Doc* source = m_view != nullptr ? m_view->GetScoreDocument() : nullptr;
    if (source == nullptr || m_part == nullptr || g_pApp == nullptr) return;
    auto* copy = dynamic_cast<CQuavertine4Doc*>(g_pApp->CopyPartToNewDocument(*source, *m_part));
    CScore* score = copy != nullptr ? copy->GetScore() : nullptr;
    CPart* part = score != nullptr && score->GetPartCount() > 0 ? score->GetPart(0) : nullptr;
    if (part == nullptr) return;
    dialog.ApplyToNewPart(&copy->GetTransaction(), *part);
    copy->UpdateAllViews(nullptr);
}
