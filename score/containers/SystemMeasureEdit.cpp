// Column-wide forwarders of the measure edits.
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

// Carries measure edits, copy collection and text measuring out over a whole column by passing the
// call to the measure of each staff and skipping empty slots. Edits take the caller's transaction
// along. Several of them walk a copy of the measure list, so the loop stays valid even if the
// column's own list changes during the edit. Beaming leaves out ossia staves.
void CSystem::DeleteSelected(CUndoTransaction* transaction) {
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->DeleteSelected(transaction);
    }
}

// A staffIndex of -1 collects from every row; any other value selects the one row with that index,
// and a value beyond the rows collects nothing.
void CSystem::CollectForCopy(IChunkCollector& collector, int32_t staffIndex) {
    for (int32_t index = 0; index < GetMeasureCount(); ++index) {
        CMeasure* measure = m_measures[size_t(index)];
        if (measure != nullptr && (staffIndex == -1 || staffIndex == index)) measure->CollectAllForCopy(collector);
    }
}

void CSystem::CollectSelectedForCopy(IChunkCollector& collector) {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->CollectSelectedForCopy(collector);
    }
}

void CSystem::DeleteAbsentChunks(CUndoTransaction* transaction) {
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->DeleteAbsentChunks(transaction);
    }
}

void CSystem::RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles) {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->RemapTextStyles(transaction, styles);
    }
}

void CSystem::AutoBeam(CUndoTransaction* transaction) {
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        // A measure not yet linked to a staff is skipped as well, since it can't be told whether
        // it belongs to an ossia.
        if (measure != nullptr && measure->GetStaff() != nullptr && !measure->GetStaff()->IsOssia()) {
            measure->AutoBeam(transaction);
        }
    }
}

// Beams only the measures that have flag A set and belong to a regular staff. The result tells
// that at least one measure was handled, not that its beams really changed.
bool CSystem::NormalizePreselectedMeasures(CUndoTransaction* transaction) {
    bool any = false;
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure == nullptr || !measure->IsFlagA() || measure->GetStaff() == nullptr || measure->GetStaff()->IsOssia())
            continue;
        measure->AutoBeam(transaction);
        any = true;
    }
    return any;
}

int32_t CSystem::CountPreselectedVerticalEvents() const {
    int32_t count = 0;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr) count += measure->CountPreselectedVerticalEvents();
    }
    return count;
}

void CSystem::ResetTextStyle(CUndoTransaction* transaction, int32_t style) {
    // The map has a single entry, from the given style to 0, so no other style is named in it.
    RemapTextStyles(transaction, {{style, 0}});
}

void CSystem::SetSelectedTextStyle(CUndoTransaction* transaction, int32_t style) {
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->SetStyleOfPreselectedTexts(transaction, style);
    }
}

void CSystem::PrepareTextMetrics(ITextBlockMeasurer& measurer) {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        // The verse count is not stored: a loaded measure has it counted here.
        measure->UpdateVerseCount();
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            // A chunk is tried as text first and as a vertical event only if that fails, so it is
            // measured at most once. Other chunks need no measuring here.
            if (auto* text = dynamic_cast<CTextChunk*>(chunk)) {
                text->MeasureText(measurer);
            } else if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
                event->MeasureLyrics(measurer);
            }
        }
    }
}
