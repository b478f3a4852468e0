/*
 * Carries out requests for a whole staff or a range of its columns by handing them to the measures
 * one by one, and answers questions about the staff by combining what the measures answer. Three
 * helpers do the shared looping: one visits a snapshot of all measures, one looks for a measure
 * that passes a test, one visits a range of columns. Null slots are passed over throughout. No
 * undo step is opened here: a transaction is only handed on, so a caller that wants several
 * changes undone together opens the step itself.
 */
#include <algorithm>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/PitchGroupRecord.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

// The visitor gets a reference and need not test for null. The snapshot holds plain pointers, so a
// visitor must not destroy a measure whose turn is still to come.
template <typename TVisit>
void ForEachMeasure(const std::vector<CMeasure*>& measures, TVisit visit) {
    // A copy: an operation may change the staff's measure slots.
    const std::vector<CMeasure*> snapshot = measures;
    for (CMeasure* measure : snapshot) {
        if (measure != nullptr) visit(*measure);
    }
}

template <typename TTest>
bool AnyMeasure(const std::vector<CMeasure*>& measures, TTest test) {
    // Stops at the first measure that passes. A staff with no measures, or with null slots only,
    // answers false.
    return std::any_of(measures.begin(), measures.end(),
                       [&test](const CMeasure* measure) { return measure != nullptr && test(*measure); });
}

// The measures of columns first..last, last clamped to the last column.
template <typename TVisit>
void ForEachInRange(const std::vector<CMeasure*>& measures, int32_t first, int32_t last, TVisit visit) {
    // The size is cast to a signed type before 1 is taken off, so an empty list gives -1 and the
    // loop doesn't run; in unsigned arithmetic 0 - 1 would wrap to a huge number.
    last = std::min<int32_t>(last, static_cast<int32_t>(measures.size()) - 1);
    // This walks the staff's own list, not a copy as ForEachMeasure does, so the visitor must not
    // add or remove slots.
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        if (measures[i] != nullptr) visit(*measures[i]);
    }
}

}  // namespace

// Hide takes the wanted visibility: true here, false in HideAllMeasures. Measures already in that
// state get the call too, unlike in ShowMeasureRange.
void CStaff::ShowAllMeasures(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [transaction](CMeasure& m) { m.Hide(transaction, true); });
}

void CStaff::HideAllMeasures(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [transaction](CMeasure& m) { m.Hide(transaction, false); });
}

// This setter and the next two write through SetParam without a transaction, so they leave nothing
// to undo; SetMargins is the way that takes one.
void CStaff::SetLeftPadding(int32_t value) {
    ForEachMeasure(m_measures, [value](CMeasure& m) { m.SetParam(CMeasure::kParamLeftPadding, value); });
}

void CStaff::SetRightPadding(int32_t value) {
    ForEachMeasure(m_measures, [value](CMeasure& m) { m.SetParam(CMeasure::kParamRightPadding, value); });
}

void CStaff::SetStartMargin(int32_t value) {
    ForEachMeasure(m_measures, [value](CMeasure& m) { m.SetParam(CMeasure::kParamStartMargin, value); });
}

void CStaff::SetMargins(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start) {
    // Capturing by reference is sound here and below, because the helpers call the visitor before
    // they return and don't keep it.
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetMargins(transaction, left, right, start); });
}

// Needs no test of its own for present measures, since SetMargins already passes over null slots.
void CStaff::SetMarginsOfPresent(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start) {
    SetMargins(transaction, left, right, start);
}

// Both ends are included. Unlike SetLineSpacing, which writes the same parameter, this doesn't
// compare first, so ChangeParam is called even where the value is already right.
void CStaff::ChangeStartMarginRange(CUndoTransaction* transaction, int32_t value, int32_t first, int32_t last) {
    ForEachInRange(m_measures, first, last,
                   [&](CMeasure& m) { m.ChangeParam(transaction, CMeasure::kParamStartMargin, value); });
}

// Writes the same three parameters as SetLineLayout, but neither compares them first nor computes
// the voice times afterwards; a caller that needs the times brought up to date calls
// ComputeVoiceTimes.
void CStaff::ChangeLineParamsRange(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t lineCount,
                                   int32_t bottomLine, int32_t hiddenLines) {
    ForEachInRange(m_measures, first, last, [&](CMeasure& m) {
        m.ChangeParam(transaction, CMeasure::kParamLineCount, lineCount);
        m.ChangeParam(transaction, CMeasure::kParamBottomLine, bottomLine);
        m.ChangeParam(transaction, CMeasure::kParamHiddenLines, hiddenLines);
    });
}

void CStaff::ShowMeasureRange(CUndoTransaction* transaction, int32_t first, int32_t last, bool respace) {
    ForEachInRange(m_measures, first, last, [&](CMeasure& m) {
        // Leaves only the visitor, so the range goes on with the next measure.
        if (m.IsVisible()) return;
        m.Hide(transaction, true);
        // Follows Hide, so that the layout sees the measure as shown. It runs once for each
        // measure that newly appears, and a measure without a column is merely shown.
        if (respace && m.GetSystem() != nullptr) m.GetSystem()->RelayoutFrom(transaction);
    });
}

void CStaff::ComputeVoiceTimes() {
    ForEachMeasure(m_measures, [](CMeasure& m) { m.ComputeVoiceTimes(); });
}

int64_t CStaff::GetDurationLcm() const {
    // 1 is the neutral start for a common multiple, and also the answer for a staff without
    // measures.
    int64_t lcm = 1;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr) lcm = CDurationChunk::CombineDenominators(lcm, measure->GetDurationLcm());
    }
    return lcm;
}

bool CStaff::HasVisibleMeasure() const {
    return AnyMeasure(m_measures, [](const CMeasure& m) { return m.IsVisible(); });
}

bool CStaff::HasSecondDisplayFlag() const {
    // The flag behind the name is IsLaidOut; one laid-out measure is enough.
    return AnyMeasure(m_measures, [](const CMeasure& m) { return m.IsLaidOut(); });
}

bool CStaff::HasPreselectedChunk(uint32_t tag) const {
    return AnyMeasure(m_measures, [tag](const CMeasure& m) { return m.HasPreselectedChunk(tag); });
}

bool CStaff::HasVoice(int32_t voice) const {
    return AnyMeasure(m_measures, [voice](const CMeasure& m) { return m.IsVoiceUsed(voice); });
}

void CStaff::SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetDynamicsVolume(transaction, volume, kind); });
}

void CStaff::SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetTempoWordValue(transaction, tempo, kind); });
}

// Works inward from both ends, and each pass includes the measure with events that stops it. With
// events only in column 2 of 0 to 4, the leading pass visits 0, 1, 2 and the trailing pass 4, 3,
// 2. Without any events both passes visit every measure.
void CStaff::SnapEdgeAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip) {
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* measure : measures) {
        if (measure == nullptr) continue;
        measure->SnapLeadingAnchors(transaction, skip);
        if (measure->CountVerticalEvents() > 0) break;
    }
    for (auto it = measures.rbegin(); it != measures.rend(); ++it) {
        if (*it == nullptr) continue;
        (*it)->SnapTrailingAnchors(transaction, skip);
        if ((*it)->CountVerticalEvents() > 0) break;
    }
}

bool CStaff::RemoveEmptyTempoMarks(CUndoTransaction* transaction) {
    bool changed = false;
    // The call stands to the left of || so that it runs for every measure; the other way round,
    // the first change would keep the rest from being cleaned.
    ForEachMeasure(m_measures, [&](CMeasure& m) { changed = m.DeleteHiddenTempoMarks(transaction) || changed; });
    return changed;
}

void CStaff::SelectVoice(const int32_t* voices, int32_t count, bool deselectOthers) {
    ForEachMeasure(m_measures, [&](CMeasure& m) {
        m.SelectVoices(voices, count, deselectOthers, false);
        // The time signature is selected whatever voices are asked for.
        if (CTimeSignatureChunk* signature = m.GetTimeSignature()) signature->SetSelected(true);
    });
    // Spanners hang on the staff, not on a measure, so they need a loop of their own.
    // deselectOthers isn't passed to them.
    for (const auto& data : m_longChunks) data->SelectIfVoice(voices, count);
}

// A null from stands for the first column and a null to for the last; both ends are included. An
// unset operation or a staff without measures ends the call at once.
void CStaff::ApplyToMeasureRange(const TMeasureOperation& operation, const CMeasure* from, const CMeasure* to,
                                 int32_t value) {
    if (!operation || m_measures.empty()) return;
    const int32_t first = from != nullptr ? FindMeasureIndex(from) : 0;
    const int32_t last = to != nullptr ? FindMeasureIndex(to) : GetMeasureCount() - 1;
    // A negative first index, or a range that runs backwards, does nothing; the iterators below
    // rely on this check.
    if (first < 0 || last < first) return;
    // The slots first: the operation may change the staff's measures.
    const std::vector<CMeasure*> range(m_measures.begin() + first, m_measures.begin() + last + 1);
    for (CMeasure* measure : range) {
        if (measure != nullptr) operation(*measure, value);
    }
}

// Replaces what out held by one list for each column. A null slot leaves its list empty, so that
// index i in out remains column i.
void CStaff::CollectMeasureRecords(std::vector<std::vector<TPitchGroupRecord>>& out) const {
    out.assign(m_measures.size(), {});
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i] != nullptr) m_measures[i]->CollectEventLayoutRecords(out[i]);
    }
}

void CStaff::ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps, int32_t staffs) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.ShiftPreselectedVoices(transaction, steps, staffs); });
}

void CStaff::RelayoutVoices() {
    ForEachMeasure(m_measures, [](CMeasure& m) { m.RelayoutVoices(); });
}

// Which notes are preselected is judged inside the measure; every measure present gets the call.
void CStaff::SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetNoteParam4OfPreselected(transaction, value); });
}

void CStaff::SetNoteParam4Like(CUndoTransaction* transaction, const CNoteChunk* model, int32_t value) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetNoteParam4Like(transaction, model, value); });
}

void CStaff::FlipStemsOfVoices2And4(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.FlipStemsOfVoices2And4(transaction); });
}

void CStaff::SwapPreselectedVoices(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SwapPreselectedVoices(transaction); });
}

void CStaff::ToggleParam5OfPreselectedStems(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.ToggleParam5OfPreselectedStems(transaction); });
}

void CStaff::ResetPreselectedArticulations(CUndoTransaction* transaction) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.ResetPreselectedArticulations(transaction); });
}

void CStaff::SetPreselectedArticulation(CUndoTransaction* transaction, int32_t kind, bool on) {
    ForEachMeasure(m_measures, [&](CMeasure& m) { m.SetPreselectedArticulation(transaction, kind, on); });
}

// All measures mark the same array and nothing is cleared here, so the caller prepares it and can
// gather the keys of several staves in one array.
void CStaff::MarkUsedDrumKeys(uint8_t* flags) const {
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->MarkUsedDrumKeys(flags);
    }
}
