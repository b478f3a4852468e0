// The score editor's Bracketing and Automatic Drum Track commands: each edits a copy in its
// dialog and applies it as one undo step on OK; Cancel changes nothing.
#include <memory>
#include <string>
#include <vector>

#include "app/editor/ScoreEditor.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/AutoDrumStyle.h"
#include "dialogs/BracketDlg.h"
#include "dialogs/SelectAutoDrumPtrn.h"
#include "edit/UndoTransaction.h"
#include "platform/qt/DocTemplate.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/StaffBracketTable.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"

// Runs two modal dialogs over the current score and turns what was chosen into an undo step. Both
// methods sync the editor before reading its state and again after the dialog closes, because the
// score can change in between; the drum part is then fetched again by index and the bracketed part
// by its id. The drum command can also end in opening a pattern document. Either method returns
// true only after OK has led to an edit.
bool CScoreEditor::AutomaticDrumTrack() {
    SyncIfStale();
    if (m_score == nullptr || m_transaction == nullptr || m_score->GetPartCount() == 0) return false;
    std::vector<std::string> names;
    int drumPart = 0;
    for (int32_t p = 0; p < m_score->GetPartCount(); ++p) {
        const CPart* part = m_score->GetPart(p);
        names.push_back(part->GetName());
        // Preselects the score's present drum part; when no listed part matches, index 0 stays and
        // the dialog starts on the first one.
        if (part == m_score->GetAutoDrumPart()) drumPart = p;
    }
    CSelectAutoDrumPtrn dialog(m_score->GetDrumStyles(), names, drumPart);
    const int result = dialog.DoModal();
    SyncIfStale();
    if (result == IDOK) {
        // The parts may have changed while the dialog was open: the first part stands in.
        CPart* part = m_score->GetPart(dialog.GetDrumPart());
        if (part == nullptr) part = m_score->GetPart(0);
        m_transaction->Begin(kStepChangeDrumTrack);
        m_transaction->Add(std::make_unique<COpScoreDrumTrack>(m_score, dialog.GetStyles(), part));
        m_transaction->Commit();
        return true;
    }
    if (g_pApp == nullptr) return false;
    if (result == CSelectAutoDrumPtrn::kIdModify) {
        PendingAutoDrumStyle() = dialog.GetPattern();
        // The flag is up only around the open call, so documents opened later do not see it. The
        // pattern is stored first, to be in place when the new document is created.
        g_pApp->SetFlags(qvapp::kDrumMidiNext);
        if (CDocTemplate* midi = g_pApp->GetDocTemplateByMask(qvapp::kMaskMidiOverview)) midi->OpenDocumentFile({}, true);
        g_pApp->ClearFlags(qvapp::kDrumMidiNext);
    } else if (result == CSelectAutoDrumPtrn::kIdNewPattern) {
        g_pApp->SetFlags(qvapp::kDrumScoreNext);
        if (CDocTemplate* scores = g_pApp->GetDocTemplateByMask(qvapp::kMaskScore)) scores->OpenDocumentFile({}, true);
        g_pApp->ClearFlags(qvapp::kDrumScoreNext);
    }
    // Both pattern exits leave this score as it was, so they report no change, just as Cancel
    // does.
    return false;
}

bool CScoreEditor::EditBracketing() {
    SyncIfStale();
    if (m_part == nullptr || m_transaction == nullptr) return false;
    const uint32_t partId = m_part->GetId();
    TStaffBracketTable table;
    table.Capture(m_part);
    CBracketDlg dialog(&table);
    const int result = dialog.DoModal();
    CPart* part = PartAfterDialog(partId);
    // The staves are those captured only while the part and its staff count are as they were.
    bool changed = false;
    if (result == IDOK && part == table.part) {
        TStaffBracketTable now;
        now.Capture(part);
        // With three staves captured and two present now, the sizes differ, both loops are skipped
        // and the dialog's edit is dropped.
        bool same = now.entries.size() == table.entries.size();
        for (size_t i = 0; same && i < now.entries.size(); ++i) same = now.entries[i].staff == table.entries[i].staff;
        // Compares with the flags as they are now, so OK without a real difference makes no undo
        // step.
        for (size_t i = 0; same && i < now.entries.size(); ++i) changed |= now.entries[i].flags != table.entries[i].flags;
        if (!same) changed = false;
        if (changed) table.Apply(m_transaction);
    }
    if (part != nullptr) part->UpdateLayout();
    table.Destroy();
    SyncIfStale();
    return changed;
}
