// The property dialogs of the symbols, opened from the score view.
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "dialogs/SymbolProperties.h"
#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Part.h"

bool CScoreEditor::OpenPropertiesAt(const TViewPoint& point) {
    if (IsViewFlagSet()) return true;
    SyncIfStale();
    if (m_touched == nullptr || m_touched->chunk == nullptr) TouchChunkAt(point, true, 0);
    if (m_touched == nullptr || m_touched->chunk == nullptr || m_transaction == nullptr) return false;
    CChunk* symbol = m_touched->chunk;
    if (!HasSymbolProperties(symbol)) return false;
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
    if (StaffEntryAt(point) == nullptr) return false;
    TouchChunkAt(point, true, 0);
    return OpenPropertiesAt(point);
}
