// The editor's whole-selection commands of the Edit > Special menu, each one undo step.
#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/base/Chunk.h"
#include "edit/UndoTransaction.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

namespace {

// Every column of the score with a selected measure; false when there is none.
template <class F>
bool ForEachSelectedColumn(CScore& score, F&& apply) {
    // Walks the parts and their columns in order and calls apply on each column with a preselected
    // measure. A part without a system manager and a null column are passed over.
    bool any = false;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* manager = score.GetPart(p)->GetSystemManager();
        for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount(); ++c) {
            CSystem* column = manager->GetSystem(c);
            if (column == nullptr || !column->HasPreselectedMeasure()) continue;
            any = true;
            apply(*column);
        }
    }
    return any;
}

}  // namespace

// Beams every selected column in one undo step. With nothing selected the user is told that a
// selection is needed, the step closes without a beam change, and the result is false.
bool CScoreEditor::ApplyAutoBeams() {
    if (m_score == nullptr || m_transaction == nullptr) return false;
    SyncIfStale();
    m_transaction->Begin(kStepApplyAutoBeams);
    const bool any = ForEachSelectedColumn(*m_score, [this](CSystem& column) { column.AutoBeam(m_transaction); });
    if (!any) QvMessageBox(kStepNeedsSelection, {}, qvmb::kOk);
    // The layout is updated while the step is still open, ahead of Commit.
    m_score->UpdatePartLayout(nullptr);
    m_score->UpdatePartLayout(nullptr);
    m_transaction->Commit();
    return any;
}

// Same course as ApplyAutoBeams, but each selected column is spaced anew through RelayoutFrom.
bool CScoreEditor::ApplyAutoSpacing() {
    if (m_score == nullptr || m_transaction == nullptr) return false;
    SyncIfStale();
    m_transaction->Begin(kStepApplyAutoSpace);
    const bool any =
        ForEachSelectedColumn(*m_score, [this](CSystem& column) { column.RelayoutFrom(m_transaction); });
    if (!any) QvMessageBox(kStepNeedsSelection, {}, qvmb::kOk);
    m_score->UpdatePartLayout(nullptr);
    m_score->UpdatePartLayout(nullptr);
    m_transaction->Commit();
    return any;
}

// Runs one member function of the current part as one undo step. The caller supplies the step's
// name id and the operation; without a part or a transaction nothing is recorded. It does not sync
// afterwards, so a caller that needs a fresh layout has to do that, as BeamSelectedNotes does.
void CScoreEditor::RunOnPart(int32_t step, void (CPart::*operation)(CUndoTransaction*)) {
    if (m_part == nullptr || m_transaction == nullptr) return;
    SyncIfStale();
    m_transaction->Begin(step);
    (m_part->*operation)(m_transaction);
    m_transaction->Commit();
}

void CScoreEditor::BeamSelectedNotes() {
    RunOnPart(kStepBeamNotes, &CPart::BeamSelection);
    EnsureSynced();
    EnsureSynced();
}

// Written out instead of going through RunOnPart, because the part's answer whether any stem was
// flipped has to be returned.
bool CScoreEditor::FlipSelectedStems() {
    if (m_part == nullptr || m_transaction == nullptr) return false;
    SyncIfStale();
    m_transaction->Begin(kStepFlipStems);
    const bool flipped = m_part->FlipPreselectedStems(m_transaction);
    m_transaction->Commit();
    EnsureSynced();
    return flipped;
}

void CScoreEditor::SplitVoices() { RunOnPart(kStepSplitVoices, &CPart::SplitPreselectedVoices); }

void CScoreEditor::AlignVertically() { RunOnPart(kStepVerticalAlignment, &CPart::AlignSelectionVertically); }

void CScoreEditor::SwapStems() { RunOnPart(kStepSwapStems, &CPart::SwapSelectedStems); }

void CScoreEditor::ChangeHalfBeamDirection() { RunOnPart(kStepHalfBeamDirection, &CPart::ChangeHalfBeamDirection); }

void CScoreEditor::DeleteSelectedArticulations() {
    RunOnPart(kStepDeleteSelectedArticulations, &CPart::DeleteSelectedArticulations);
}

// Sets the palettes to match the touched symbol: its main tool first, then its beam, grace, dot
// and head tools. The point plays no part; m_touched alone decides.
void CScoreEditor::PickUpTouchedTool(const TViewPoint& point) {
    SyncIfStale();
    static_cast<void>(point);
    // This bit marks the tool changes below as made by the program. It must come off again on the
    // way out, so an early return added between the two SetEditMode calls would leave it set.
    g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() | CPaletteManager::EditToolsByProgram);
    if (m_touched != nullptr && m_touched->chunk != nullptr) {
        CChunk* chunk = m_touched->chunk;
        // The old tools are cleared first, so that none of them stays active beside the ones
        // picked up.
        g_PaletteManager.ClearToolSelection(true);
        const int tool = chunk->GetCheckedTool();
        // The tool's own command selects it (and Insert mode); the modifiers follow.
        if (tool != 0 && m_view != nullptr) m_view->OnCmdMsg(tool, nullptr);
        // A value of 0 means the symbol has no such modifier, and no command is sent for it.
        for (const int extra : {chunk->GetCheckedBeamTool(), chunk->GetCheckedGraceTool(), chunk->GetCheckedDotTool(),
                                chunk->GetCheckedHeadTool()}) {
            if (extra != 0 && m_view != nullptr) m_view->OnCmdMsg(extra, nullptr);
        }
    }
    // The mode is read afresh here because the commands above may have changed it; writing back
    // the value from the start would undo them.
    g_PaletteManager.SetEditMode(g_PaletteManager.GetEditMode() & ~CPaletteManager::EditToolsByProgram);
}
