// Spanners drawn over the selection with a band tool.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/SelectionSet.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/ChunkListManager.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8Chunk.h"
#include "score/symbols/spanners/All8ChunkData.h"

namespace {

// The lowest base a spanner placed below may take and the highest one above may take.
constexpr int32_t kHighestBelow = 0x87FFA00;
constexpr int32_t kLowestAbove = 0x8800E00;
constexpr int32_t kOttavaBelowOffset = 1280;
constexpr int32_t kOttavaAboveOffset = 768;
// Fine pitches of the current staff: its bottom line and one staff step.
constexpr int32_t kBottomLine = 0x8800000;
constexpr int32_t kStep = 256;

constexpr int kTupletTools[] = {CTupletChunkData::kToolDuplet,     CTupletChunkData::kToolTriplet,
                                CTupletChunkData::kToolQuadruplet, CTupletChunkData::kToolQuintuplet,
                                CTupletChunkData::kToolSextuplet,  CTupletChunkData::kToolSeptuplet,
                                CTupletChunkData::kToolCustom};

struct TTupletNumbers {
    int32_t division = 0;
    int32_t value = 0;
    std::string label;
};

// The numbers and label a tuplet tool puts; a division of 0 for any other tool.
TTupletNumbers TupletNumbersOf(int tool) {
    switch (tool) {
    case CTupletChunkData::kToolDuplet: return {2, 3, "2"};
    case CTupletChunkData::kToolTriplet: return {3, 2, "3"};
    case CTupletChunkData::kToolQuadruplet: return {4, 3, "4"};
    case CTupletChunkData::kToolQuintuplet: return {5, 4, "5"};
    case CTupletChunkData::kToolSextuplet: return {6, 4, "6"};
    case CTupletChunkData::kToolSeptuplet: return {7, 4, "7"};
    case CTupletChunkData::kToolCustom: {
        const auto& custom = g_PaletteManager.GetCustomToolValues();
        TTupletNumbers numbers{custom[3], custom[4], {}};
        char text[32];
        std::snprintf(text, sizeof text, "%i:%i", int(numbers.division), int(numbers.value));
        numbers.label = text;
        return numbers;
    }
    default: return {};
    }
}

// The chunks of a selection, in its order.
CChunkListManager::TList SelectedChunks(const CSelectionSet& selection) {
    CChunkListManager::TList chunks;
    for (const TChunkHitRect* hit : selection.GetChunks()) {
        if (hit != nullptr && hit->chunk != nullptr) chunks.push_back(hit->chunk);
    }
    return chunks;
}

}  // namespace

void CScoreEditor::InsertSpannersOverSelection() {
    if (m_selection == nullptr) return;
    const bool hidden = g_PaletteManager.IsModeSet(CPaletteManager::EditShowHidden);
    for (const int tool : {CAll8Chunk::kToolAlta, CAll8Chunk::kToolBassa}) {
        if (g_PaletteManager.IsToolActive(tool)) InsertOttavaOverSelection(*m_selection, tool, hidden);
    }
    for (const int tool : kTupletTools) {
        if (g_PaletteManager.IsToolActive(tool) && m_selection != nullptr)
            InsertTupletOverSelection(*m_selection, tool, hidden);
    }
}

bool CScoreEditor::InsertTupletOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    const TTupletNumbers numbers = TupletNumbersOf(tool);
    if (numbers.division == 0) return false;
    CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    if (staff == nullptr || m_transaction == nullptr || selection.GetChunks().empty()) return false;
    const CChunkListManager::TList chunks = SelectedChunks(selection);
    CDurationChunkListManager rhythm;
    if (rhythm.Collect(chunks) < 1 || rhythm.KeepStaff(staff) < 1) return false;
    rhythm.Sort();
    auto* first = static_cast<CDurationChunk*>(rhythm.GetFirst());
    auto* last = static_cast<CDurationChunk*>(rhythm.GetLast());
    const CVerticalEventChunk* firstEvent = first->GetVerticalEvent();
    const CVerticalEventChunk* lastEvent = last->GetVerticalEvent();
    CMeasure* measure = first->GetMeasure();
    // A tuplet never crosses a barline.
    if (firstEvent == nullptr || lastEvent == nullptr || measure == nullptr || last->GetMeasure() != measure) return false;

    m_transaction->Begin(kStepInsertTuplet);
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(m_transaction, measure, firstEvent->GetPosition() - 1,
                                                              measure, lastEvent->GetPosition() + 1);
    if (tuplet == nullptr) {
        m_transaction->Rollback();
        return false;
    }
    const int voice = selection.CommonVoice();
    if (voice >= -1) tuplet->ChangeVoice(m_transaction, voice);
    tuplet->SetHidden(m_transaction, hidden);
    int32_t height = 0;
    if (staff->IsPercussionStaff()) {
        const int32_t lines = measure->GetParam(CMeasure::kParamLineCount);
        height = voice != 0 ? kBottomLine - 7 * kStep : kBottomLine + (2 * lines + 5) * kStep;
    } else if (const CSelectionRect* band = selection.GetBand(); band != nullptr && band->IsUpward()) {
        height = std::min(rhythm.GetMinBottom() - 3 * kStep, kHighestBelow);
    } else {
        height = std::max(rhythm.GetMaxTop() + 3 * kStep, kLowestAbove);
    }
    tuplet->SetBracketHeightUndoable(m_transaction, 0, height);
    tuplet->SetBracketHeightUndoable(m_transaction, 1, height);
    tuplet->SetDataUndoable(m_transaction, numbers.division, numbers.value, numbers.label);
    SymbolEdits::TFollowUps followUps;
    followUps.autoBeam = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoBeaming);
    followUps.autoSpace = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoSpacing);
    if (followUps.autoBeam) measure->AutoBeam(m_transaction);
    if (followUps.autoSpace && measure->GetSystem() != nullptr) measure->GetSystem()->RelayoutFrom(m_transaction);
    m_transaction->Commit();
    staff->RebuildLongChunks();
    if (m_part != nullptr) {
        m_part->ComputeVoiceTimes();
        m_part->UpdateLayout();
    }
    SyncIfStale();
    UpdateAllViews();

    // The same tuplet twice in a row over the same beamed rhythm: offered for every such group.
    tuplet->RebuildMembers();
    const std::string code = tuplet->GetRhythmSignature();
    if (m_tuplets.OnTupletInserted(code, tool, numbers.division, numbers.value, tuplet->CoversWholeBeam(true, nullptr))) {
        ClearSelection(true);
        if (m_score != nullptr &&
            SuggestAutoTuplets(m_transaction, *m_score, m_score->GetDocument(), code, numbers.division, numbers.value,
                               numbers.label)) {
            if (m_part != nullptr) m_part->UpdateLayout();
            EnsureSynced();
            UpdateAllViews();
        }
    }
    return true;
}

bool CScoreEditor::InsertOttavaOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    if (tool != CAll8Chunk::kToolAlta && tool != CAll8Chunk::kToolBassa) return false;
    CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    if (staff == nullptr || m_transaction == nullptr || selection.GetChunks().empty()) return false;
    const CChunkListManager::TList chunks = SelectedChunks(selection);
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
