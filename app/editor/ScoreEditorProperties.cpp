// The property dialogs of the symbols, opened from the score view.
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "dialogs/SymbolProperties.h"
#include "dialogs/TempoDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

bool CScoreEditor::OpenPropertiesAt(const TViewPoint& point) {
    if (IsViewFlagSet()) return true;
    SyncIfStale();
    if (m_touched == nullptr || m_touched->chunk == nullptr) TouchChunkAt(point, true, 0);
    if (m_transaction == nullptr) return false;
    // Left of the staff's start (its name and bracket) nothing but the staff can be meant.
    if (IsOnStaffHeader(point)) {
        StaffPropertiesAtClick(point, true);
        return true;
    }
    if (m_touched == nullptr || m_touched->chunk == nullptr) return EditMultiRestProperties(point);
    CChunk* symbol = m_touched->chunk;
    if (!HasSymbolProperties(symbol)) return EditMultiRestProperties(point);
    const TSymbolPropertiesResult result = EditSymbolProperties(m_transaction, symbol, GetProgramProperties());
    if (result.changed) {
        if (result.voiceTimes && m_part != nullptr) m_part->ComputeVoiceTimes();
        EnsureSynced();
        UpdateAllViews();
    }
    return result.opened;
}

bool CScoreEditor::OnLButtonDblClk(int x, int y) {
    if (m_textEditor != nullptr || m_fretNote != nullptr) return false;
    SyncIfStale();
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (StaffEntryAt(point) == nullptr && !IsOnStaffHeader(point)) return false;
    TouchChunkAt(point, true, 0);
    return OpenPropertiesAt(point);
}

bool CScoreEditor::EditMultiRestProperties(const TViewPoint& point) {
    if (m_transaction == nullptr || m_part == nullptr) return false;
    int32_t position = 0;
    CMeasure* measure = MeasureAt(point.x, position);
    CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    if (column == nullptr || column->GetMultiRestCount() == 0) return false;
    CPalCustomRestDlg dialog;
    dialog.m_count = column->GetMultiRestCount();
    const uint32_t columnId = column->GetId();
    CPart* part = m_part;
    if (dialog.DoModal() != IDOK) return true;
    // The column is found again by its id: nothing is held across the modal run.
    CSystemManager* manager = part == m_part && m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    CSystem* found = nullptr;
    for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount() && found == nullptr; ++c) {
        if (manager->GetSystem(c) != nullptr && manager->GetSystem(c)->GetId() == columnId) found = manager->GetSystem(c);
    }
    if (found != nullptr && ApplyMultiRestProperties(m_transaction, *found, dialog.m_count)) {
        m_part->ComputeVoiceTimes();
        EnsureSynced();
        UpdateAllViews();
    }
    return true;
}
