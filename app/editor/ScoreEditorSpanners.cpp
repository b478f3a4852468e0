// Spanners drawn over the selection with a band tool.
#include <algorithm>
#include <cstdint>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/SelectionSet.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/ChunkListManager.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/ops/StepNames.h"
#include "score/symbols/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8Chunk.h"
#include "score/symbols/spanners/All8ChunkData.h"

namespace {

// The lowest base a spanner placed below may take and the highest one above may take.
constexpr int32_t kHighestBelow = 0x87FFA00;
constexpr int32_t kLowestAbove = 0x8800E00;
constexpr int32_t kOttavaBelowOffset = 1280;
constexpr int32_t kOttavaAboveOffset = 768;

}  // namespace

void CScoreEditor::InsertSpannersOverSelection() {
    if (m_selection == nullptr) return;
    const bool hidden = g_PaletteManager.IsModeSet(CPaletteManager::EditShowHidden);
    for (const int tool : {CAll8Chunk::kToolAlta, CAll8Chunk::kToolBassa}) {
        if (g_PaletteManager.IsToolActive(tool)) InsertOttavaOverSelection(*m_selection, tool, hidden);
    }
}

bool CScoreEditor::InsertOttavaOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    if (tool != CAll8Chunk::kToolAlta && tool != CAll8Chunk::kToolBassa) return false;
    CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    if (staff == nullptr || m_transaction == nullptr || selection.GetChunks().empty()) return false;
    CChunkListManager::TList chunks;
    for (const TChunkHitRect* hit : selection.GetChunks()) {
        if (hit != nullptr && hit->chunk != nullptr) chunks.push_back(hit->chunk);
    }
    CStemListManager stems;
    if (stems.Collect(chunks) < 1 || stems.KeepStaff(staff) < 1) return false;
    stems.Sort();
    auto* first = static_cast<CDurationChunk*>(stems.GetFirst());
    auto* last = static_cast<CDurationChunk*>(stems.GetLast());
    const CVerticalEventChunk* firstEvent = first->GetVerticalEvent();
    const CVerticalEventChunk* lastEvent = last->GetVerticalEvent();
    CMeasure* startMeasure = first->GetMeasure();
    CMeasure* endMeasure = last->GetMeasure();
    if (firstEvent == nullptr || lastEvent == nullptr || startMeasure == nullptr || endMeasure == nullptr) return false;

    const bool alta = tool == CAll8Chunk::kToolAlta;
    m_transaction->Begin(alta ? kStepInsertOttavaAlta : kStepInsertOttavaBassa);
    CAll8ChunkData* line =
        CAll8ChunkData::CreateOttava(m_transaction, startMeasure, firstEvent->GetPosition() - 1, endMeasure,
                                     lastEvent->GetPosition() + 1, alta ? CAll8ChunkData::kAlta : CAll8ChunkData::kBassa);
    if (line == nullptr) {
        m_transaction->Rollback();
        return false;
    }
    const int voice = selection.CommonVoice();
    if (voice >= -1) line->ChangeVoice(m_transaction, voice);
    line->SetHidden(m_transaction, hidden);
    // A band drawn upward puts the line below the group, any other band above it.
    const CSelectionRect* band = selection.GetBand();
    if (band != nullptr && band->IsUpward()) {
        line->ChangeBasePosition(m_transaction, std::min(stems.GetMinBottom() - kOttavaBelowOffset, kHighestBelow));
    } else {
        line->ChangeBasePosition(m_transaction, std::max(stems.GetMaxTop() + kOttavaAboveOffset, kLowestAbove));
    }
    m_transaction->Commit();
    staff->RebuildLongChunks();
    if (m_part != nullptr) m_part->UpdateLayout();
    SyncIfStale();
    UpdateAllViews();
    return true;
}
