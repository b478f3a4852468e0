/*
 * Keeps the rubber band's corners and the editor's selection of hit records, target chunks and
 * measures. Hit records are the source: RebuildTargets filters them into targets, and
 * DeriveMeasuresFromChunks turns targets into measures, so the calls belong in that order. The
 * lists hold plain pointers that are compared by identity and never deleted here, so the objects
 * must outlive the set.
 */
#include "app/view/SelectionSet.h"

#include <algorithm>
#include <climits>

#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/StemChunk.h"

// Sets all three corners, so the band starts empty. The first-drawing flag stays as it is; without
// ResetDrawing a reused rectangle still reports a previous band.
TPoint CSelectionRect::Start(const TViewPoint& point) {
    m_start = m_end = m_previousEnd = point;
    return {point.px, point.py};
}

// The previous corner is that of the last move, not of the last drawing. Two moves without a
// drawing between them would make GetDrawRects report a band that was never drawn.
void CSelectionRect::MoveTo(const TViewPoint& point) {
    m_previousEnd = m_end;
    m_end = point;
}

// Widened to 64 bits so that the difference of two far corners can't overflow. A difference of
// exactly 40 is still too small.
bool CSelectionRect::IsLargeEnough() const {
    return std::abs(int64_t(m_end.px) - m_start.px) > kLargeEnough ||
           std::abs(int64_t(m_end.py) - m_start.py) > kLargeEnough;
}

// Changes the stored scroll position and the first-drawing flag, so call it once per drawing. The
// rectangles run from start to end corner and are not normalised: left exceeds right after a drag
// to the left.
CSelectionRect::TDrawRects CSelectionRect::GetDrawRects(const TRect& clip, int scrollX, int scrollY) {
    TDrawRects rects;
    rects.band = {m_start.px, m_start.py, m_end.px, m_end.py};
    if (!m_firstDrawing) rects.previous = TRect{m_start.px, m_start.py, m_previousEnd.px, m_previousEnd.py};
    m_previousScrollX = m_scrollX;
    m_previousScrollY = m_scrollY;
    m_scrollX = scrollX;
    m_scrollY = scrollY;
    // Old minus new scroll: going from 100 to 130 moves the clip 30 pixels to the left, as the
    // content moved.
    const int dx = m_previousScrollX - m_scrollX;
    const int dy = m_previousScrollY - m_scrollY;
    rects.clip = {clip.left + dx, clip.top + dy, clip.right + dx, clip.bottom + dy};
    m_firstDrawing = false;
    return rects;
}

bool CSelectionSet::Contains(const TChunkHitRect* hit) const {
    return std::find(m_chunks.begin(), m_chunks.end(), hit) != m_chunks.end();
}

bool CSelectionSet::ContainsMeasure(const CMeasure* measure) const {
    return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

// Keeps the pointer and copies the corners. Later moves of the band show in GetBand but not in
// GetBandCorners until this is called again; null drops the band and leaves the last corners.
void CSelectionSet::SetBand(const CSelectionRect* band) {
    m_band = band;
    if (band == nullptr) return;
    m_x1 = band->GetStart().px;
    m_y1 = band->GetStart().py;
    m_x2 = band->GetEnd().px;
    m_y2 = band->GetEnd().py;
}

void CSelectionSet::RebuildTargets(uint32_t modeBits, int32_t tool) {
    m_targets.clear();
    for (TChunkHitRect* hit : m_chunks) {
        if (hit != nullptr && hit->chunk != nullptr && hit->chunk->IsToolEnabled(modeBits, tool, 0))
            m_targets.push_back(hit->chunk);
    }
}

// Dereferences its entries without a null test. RebuildTargets filters nulls out, but AddTarget
// and AddMeasure store what they are given.
void CSelectionSet::CommitPreselection() {
    for (CChunk* chunk : m_targets) chunk->SetPreselected();
    for (CMeasure* measure : m_measures) measure->SetFlagA();
}

void CSelectionSet::DrawHighlights(IHighlighter& editor, bool on) const {
    for (const TChunkHitRect* hit : m_chunks) {
        if (hit != nullptr) editor.DrawChunkHighlight(hit, on, true);
    }
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) editor.DrawMeasureHighlight(measure, on);
    }
}

int CSelectionSet::CommonVoice() const {
    if (m_targets.empty()) return -2;
    const int voice = m_targets.front()->GetVoice();
    for (const CChunk* chunk : m_targets) {
        if (chunk->GetVoice() != voice) return -1;
    }
    return voice;
}

CMeasure* CSelectionSet::GetFirstMeasure(int staff) const {
    CMeasure* best = nullptr;
    int bestStaff = INT_MAX;
    int bestColumn = INT_MAX;
    for (CMeasure* measure : m_measures) {
        // A measure without a staff counts as staff 0. Equal positions keep the measure added
        // first, and null is returned when nothing matches.
        const int staffIndex = measure->GetStaff() != nullptr ? measure->GetStaff()->GetIndex() : 0;
        if (staff != -1 && staffIndex != staff) continue;
        const int column = measure->GetColumnIndex();
        if (staffIndex < bestStaff || (staffIndex == bestStaff && column < bestColumn)) {
            best = measure;
            bestStaff = staffIndex;
            bestColumn = column;
        }
    }
    return best;
}

// INT_MAX means that no measure has a system, while GetHighestMeasureNumber answers −1 then, so a
// loop from lowest to highest runs zero times.
int CSelectionSet::GetLowestMeasureNumber() const {
    int lowest = INT_MAX;
    for (const CMeasure* measure : m_measures) {
        if (measure->GetSystem() != nullptr) lowest = std::min(lowest, int(measure->GetSystem()->GetMeasureNumber()));
    }
    return lowest;
}

int CSelectionSet::GetHighestMeasureNumber() const {
    int highest = -1;
    for (const CMeasure* measure : m_measures) {
        if (measure->GetSystem() != nullptr) highest = std::max(highest, int(measure->GetSystem()->GetMeasureNumber()));
    }
    return highest;
}

void CSelectionSet::AddMeasuresInRange(CSystemManager& manager) {
    int firstColumn = INT_MAX, lastColumn = INT_MIN, firstStaff = INT_MAX, lastStaff = INT_MIN;
    for (const CMeasure* measure : m_measures) {
        const int column = measure->GetSystem() != nullptr ? measure->GetSystem()->GetIndex() : 0;
        const int staff = measure->GetStaff() != nullptr ? measure->GetStaff()->GetIndex() : 0;
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
        firstStaff = std::min(firstStaff, staff);
        lastStaff = std::max(lastStaff, staff);
    }
    // Noted before the list is cleared. Measures at staff 1, column 3 and staff 2, column 5 grow
    // to columns 3 to 5 on both staves, six measures, less those a staff lacks.
    const bool bounded = !m_measures.empty();
    m_measures.clear();
    if (!bounded) return;
    for (int s = firstStaff; s <= lastStaff; ++s) {
        CStaff* staff = manager.GetStaff(s);
        if (staff == nullptr) continue;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            m_measures.push_back(measure);
            measure->SetFlagB();
        }
    }
}

std::unique_ptr<CSelectionSet> CSelectionSet::Difference(const CSelectionSet& other) const {
    auto result = std::make_unique<CSelectionSet>();
    for (TChunkHitRect* hit : m_chunks) {
        if (!other.Contains(hit)) result->m_chunks.push_back(hit);
    }
    for (CMeasure* measure : m_measures) {
        if (!other.ContainsMeasure(measure)) result->m_measures.push_back(measure);
    }
    return result;
}

void CSelectionSet::DeriveMeasuresFromChunks() {
    std::vector<CMeasure*> old;
    // Emptying the list first lets ContainsMeasure check for duplicates among the new measures
    // only; several notes of one measure add it once.
    old.swap(m_measures);
    for (CChunk* target : m_targets) {
        CMeasure* measure = nullptr;
        if (auto* stem = dynamic_cast<CStemChunk*>(target)) measure = stem->GetMeasure();
        else if (target->IsMeasureChunk()) {
            if (auto* chunk = dynamic_cast<CMeasureChunk*>(target)) measure = chunk->GetMeasure();
        }
        if (measure != nullptr && !ContainsMeasure(measure)) m_measures.push_back(measure);
    }
    // The old measures come back only when the targets yielded none; otherwise they are replaced,
    // not merged.
    if (m_measures.empty() && !old.empty()) m_measures.swap(old);
}
