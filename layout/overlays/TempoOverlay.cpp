// The editor's tempo curve of a staff entry: tempo points from the line's accelerandos and tempo
// marks, drawn as a step line, and the erasing of tempo marks across it.
#include <algorithm>

#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/overlays/OverlayScales.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/events/TempoChange.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"

namespace {

constexpr int32_t kPointWidth = 5;
constexpr int32_t kRampSteps = 10;

const uint32_t kAccelerandoSegment = CLongChunkData::SegmentTagOf(CAccelerandoChunkData::kTag);

// Clamped first, because converting a double outside the integer range is undefined.
int32_t Truncate(double value) { return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX))); }

// A tempo in percent of another, in floating point, kept on the scale.
int32_t PercentOf(int32_t tempo, int32_t percent) {
    // 150 percent of 120 is 180; 200 percent would be 240 and is held at 200, and 10 percent would
    // be 12 and is held at 30.
    const double value = static_cast<double>(tempo) * percent / 100.0;
    return Truncate(std::clamp(value, double(kTempoLowest), double(kTempoHighest)));
}

// An event's x on the line with its time within the measure, the pairs CarryOverByTime
// interpolates between.
struct TEventPlace {
    int32_t x;
    int32_t time;
};

// The vertical events of a measure with their x on the line.
std::vector<TEventPlace> EventPlaces(const CMeasure* measure, int32_t measureX) {
    // Listed in chunk order and not sorted by x or time, so users must search for the nearest.
    std::vector<TEventPlace> places;
    if (!measure) return places;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk && chunk->GetTag() == CVerticalEventChunk::kTag)
            places.push_back({measureX + chunk->GetX(), static_cast<const CVerticalEventChunk*>(chunk)->GetTime()});
    }
    return places;
}

}  // namespace

void CLayoutStaffEntry::ClearTempoRecords() {
    DropOverlayRecords(m_tempoRecords, m_pools.tempos);
    // Makes the next GetTempoCurve build the points again. The range is reset as well, or the
    // first accelerando of a rebuild could be taken for one already laid.
    m_tempoBuilt = false;
    m_tempoRangeFrom = -1;
    m_tempoRangeTo = -1;
}

void CLayoutStaffEntry::InsertTempoRecord(int32_t x, int32_t y, CChunk* chunk, size_t* at) {
    // With a position given, the record goes there and the position moves on, which keeps a ramp's
    // points in order even where their x is equal. Without one, the place is searched by x.
    size_t position = 0;
    if (at) {
        position = std::min(*at, m_tempoRecords.size());
        *at = position + 1;
    } else {
        // Before the first record whose x is not smaller.
        while (position < m_tempoRecords.size() && m_pools.tempos->Get(m_tempoRecords[position])->left < x) ++position;
    }
    // The record is a flat strip with top and bottom both at y, so the curve can read the point
    // from left and top.
    const int32_t index = TakeOverlayRecord(m_pools.tempos, chunk, x, y, x + kPointWidth, y, x);
    m_tempoRecords.insert(m_tempoRecords.begin() + static_cast<std::ptrdiff_t>(position), index);
}

void CLayoutStaffEntry::BuildTempoRecords() {
    ClearTempoRecords();
    if (!m_pools.tempos) return;
    // Ramps go in first: each reads its starting tempo from the ramp points already to its left,
    // or from the default tempo. The marks are then sorted in among the points.
    AddAccelerandoRecords();
    AddTempoMarkRecords();
    m_tempoBuilt = true;
}

void CLayoutStaffEntry::AddAccelerandoRecords() {
    // The accelerandos of every staff on the line are taken, not just this one's; their points are
    // placed with this entry's column widths. An entry outside a line looks only at itself.
    const int32_t entries = m_line ? m_line->GetStaffCount() : 1;
    // The x of an anchor on the line; an anchor before or after the line stands at its start or end.
    auto anchorX = [this](const CLongChunkEnd* anchor) {
        // The anchor may belong to another staff; the column is found through the shared system.
        const int32_t column = ColumnIndexOf(anchor->GetMeasure());
        if (column >= 0) return ColumnX(size_t(column)) + anchor->GetX();
        const CMeasure* first = GetFirstMeasure();
        const bool before = first && anchor->GetMeasure()->GetColumnIndex() < first->GetColumnIndex();
        return before ? 0 : ColumnX(m_measures.size());
    };
    for (int32_t e = 0; e < entries; ++e) {
        const CLayoutStaffEntry* entry = m_line ? m_line->GetStaffEntry(e) : this;
        if (!entry) continue;
        for (const CMeasure* measure : entry->GetMeasures()) {
            if (!measure) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                if (!chunk || chunk->GetTag() != kAccelerandoSegment) continue;
                const auto* data =
                    dynamic_cast<const CTempoChunkData*>(static_cast<const CLongChunk*>(chunk)->GetData());
                CLongChunkEnd* start = data ? data->GetStartAnchor() : nullptr;
                CLongChunkEnd* end = data ? data->GetEndAnchor() : nullptr;
                // Both anchors need a measure to be placed by, and a ramp needs two different
                // ends.
                if (!start || !end || start == end || !start->GetMeasure() || !end->GetMeasure()) continue;
                const int32_t from = start->GetMeasure()->GetColumnIndex();
                const int32_t to = end->GetMeasure()->GetColumnIndex();
                // Each accelerando once, however many segments it has on the line.
                if (from == m_tempoRangeFrom && to == m_tempoRangeTo && from != to) continue;
                // The range of the last ramp laid, with which the next segment is compared. Ramps
                // that start and end in the same column are exempt from that test, so several in
                // one measure are each laid.
                m_tempoRangeFrom = from;
                m_tempoRangeTo = to;

                const int32_t v = anchorX(start);
                const int32_t l = anchorX(end);
                // The event at the end anchor, else the last one under the line.
                const CChunk* endEvent = data->GetLastMemberEvent();
                for (const CMeasureChunk* other : end->GetMeasure()->GetChunks()) {
                    if (other && other->GetTag() == CVerticalEventChunk::kTag &&
                        other->GetPosition() == end->GetPosition())
                        endEvent = other;
                }
                const int32_t endRecord = FindChunkRecordOf(endEvent);
                const TChunkHitRect* endRect = endRecord >= 0 ? m_pools.chunks->Get(endRecord) : nullptr;
                // The end event's width, by which the return to the old tempo is put off. It is 0
                // when the event has no record in this staff entry.
                const int32_t w = endRect ? endRect->right - endRect->left : 0;

                // Finds the first point at or right of the start; the ramp is inserted there, and
                // the point before it supplies the tempo.
                size_t at = 0;
                while (at < m_tempoRecords.size() && m_pools.tempos->Get(m_tempoRecords[at])->left < v) ++at;
                const int32_t before = at > 0 ? m_pools.tempos->Get(m_tempoRecords[at - 1])->top
                                              : TempoToFine(kOverlayDefaultTempo);
                // Back from fine units to beats per minute, since the accelerando's values are
                // percentages of a tempo: 2970 units above the band's bottom is 2970 / 33 + 30 =
                // 120.
                const int32_t t0 = FineToTempo(before);
                const int32_t c = PercentOf(t0, data->GetStartValue());
                const int32_t e2 = PercentOf(t0, data->GetEndValue());
                // Integer division: from 120 to 180 the rise is 33 * 60 = 1980, or 198 a step.
                const int32_t yStep = (kTempoStep * e2 - kTempoStep * c) / kRampSteps;
                const double xStep = (static_cast<double>(l) - v) / kRampSteps;
                // Both ends are included, so 10 steps make 11 points: from x 100 to 400 they stand
                // 30 apart. They belong to the start anchor, while the closing point belongs to
                // the end anchor. The shared position keeps the whole ramp together.
                for (int32_t i = 0; i <= kRampSteps; ++i)
                    InsertTempoRecord(Truncate(v + xStep * i), TempoToFine(c) + yStep * i, start, &at);
                // After the end event the tempo returns to what it was.
                InsertTempoRecord(Truncate(double(l) + w), before, end, &at);
            }
        }
    }
}

void CLayoutStaffEntry::AddTempoMarkRecords() {
    const int32_t entries = m_line ? m_line->GetStaffCount() : 1;
    for (int32_t e = 0; e < entries; ++e) {
        const CLayoutStaffEntry* entry = m_line ? m_line->GetStaffEntry(e) : this;
        if (!entry) continue;
        const std::vector<CMeasure*>& measures = entry->GetMeasures();
        for (size_t column = 0; column < measures.size(); ++column) {
            CMeasure* measure = measures[column];
            if (!measure) continue;
            // This entry's column start is used for marks of other staves too, as the points are
            // drawn along this staff.
            const int32_t measureX = ColumnX(column);
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (!chunk || (chunk->GetTag() != CTempoMarkChunk::kTag && chunk->GetTag() != CTempoSymbolChunk::kTag))
                    continue;
                auto* tempo = dynamic_cast<ITempoChange*>(chunk);
                if (!tempo) continue;
                int32_t m = measureX + chunk->GetX();
                // The other staff may have more measures than this one; the target is then null
                // and the mark keeps its x.
                const CMeasure* here = column < m_measures.size() ? m_measures[column] : nullptr;
                // The same x can mean a different time on another staff, so the mark is moved to
                // where its time falls here.
                if (entry != this) m = CarryOverByTime(m, measure, here, measureX);
                // Tempos off the scale are drawn at its ends: 250 is placed as 200, 33 * 170 =
                // 5610 units above the band's bottom.
                InsertTempoRecord(m, TempoToFine(tempo->GetQuarterTempo()), chunk, nullptr);
            }
        }
    }
}

int32_t CLayoutStaffEntry::CarryOverByTime(int32_t m, const CMeasure* source, const CMeasure* target,
                                           int32_t measureX) const {
    const std::vector<TEventPlace> own = EventPlaces(source, measureX);
    // Without events there is nothing to tell time by, so x is returned unchanged; the same holds
    // for the target below.
    if (own.empty()) return m;
    // The time at m on the mark's own staff, between the events left and right of it.
    const TEventPlace* left = nullptr;
    const TEventPlace* right = nullptr;
    for (const TEventPlace& place : own) {
        // The nearest event at or left of m, and below it the nearest strictly to the right, so a
        // mark exactly on an event takes that event's time.
        if (place.x <= m && (!left || place.x > left->x)) left = &place;
        if (place.x > m && (!right || place.x < right->x)) right = &place;
    }
    // Stays 0 when no event stands at or left of m: the mark counts as being at the start of the
    // measure.
    double t = 0;
    if (left) {
        // After the last event the end of the measure's content and its full duration serve as the
        // right side. With events at x 100, time 0 and x 200, time 480, a mark at 150 gets time
        // 240.
        const int32_t xa = right ? right->x : measureX + source->GetContentStart() + source->GetContentWidth();
        const int32_t ta = right ? right->time : source->GetMeasureDuration();
        // An event standing at the measure's end leaves no width to divide: the time is its own.
        t = xa == left->x ? left->time
                          : left->time + (static_cast<double>(m) - left->x) / (static_cast<double>(xa) - left->x) *
                                             (static_cast<double>(ta) - left->time);
    }
    const std::vector<TEventPlace> here = EventPlaces(target, measureX);
    if (here.empty()) return m;
    // The same time on this staff, between its events before and from it.
    TEventPlace before{measureX + target->GetContentStart(), 0};
    // Both bounds start as the edges of the measure's content and are replaced by events where
    // there are any on that side.
    TEventPlace after{measureX + target->GetContentStart() + target->GetContentWidth(), target->GetMeasureDuration()};
    bool hasBefore = false;
    bool hasAfter = false;
    for (const TEventPlace& place : here) {
        if (place.time < t && (!hasBefore || place.time > before.time)) {
            before = place;
            hasBefore = true;
        }
        // An event exactly at t becomes the right bound, so the interpolation ends on its x. For t
        // = 240 between x 120, time 0 and x 320, time 480 the result is 220.
        if (place.time >= t && (!hasAfter || place.time < after.time)) {
            after = place;
            hasAfter = true;
        }
    }
    // Equal times would divide by zero. This happens when t is 0 and an event stands at time 0;
    // the result is then the start of the content.
    if (after.time == before.time) return before.x;
    return Truncate(before.x + (static_cast<double>(after.x) - before.x) * (t - before.time) /
                                   (static_cast<double>(after.time) - before.time));
}

bool CLayoutStaffEntry::GetTempoCurve(const std::vector<TLayoutColumn>& columns, const CSystem* firstColumn,
                                      TTempoCurve& curve) {
    // The curve is left untouched when false is returned.
    if (IsOssia() || !m_pools.tempos) return false;
    // Built on first request and kept until ClearTempoRecords runs.
    if (!m_tempoBuilt) BuildTempoRecords();
    int64_t endX = 0;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        const int32_t trailerEnd = i < columns.size() ? columns[i].trailerEnd : 0;
        // The curve stops short of each column's trailer; a column missing from the list counts as
        // having none.
        endX += ColumnWidth(i) - trailerEnd;
    }
    // The tempo before the first point, on the same fine scale as the points.
    curve.startFine = TempoToFine(firstColumn ? firstColumn->GetStartTempo() : kOverlayDefaultTempo);
    curve.points.clear();
    for (int32_t index : m_tempoRecords) {
        if (const TChunkHitRect* point = m_pools.tempos->Get(index)) curve.points.emplace_back(point->left, point->top);
    }
    curve.endX = static_cast<int32_t>(std::clamp<int64_t>(endX, INT32_MIN, INT32_MAX));
    return true;
}

bool CLayoutStaffEntry::DeleteTempoMarksInRange(CUndoTransaction* transaction, int32_t x0, int32_t y, int32_t x1) {
    // (x0, x1], or [x1, x0) when drawn leftward.
    auto inRange = [x0, x1](int32_t x) { return x1 >= x0 ? (x > x0 && x <= x1) : (x >= x1 && x < x0); };
    // Collected first and deleted afterwards, so the chunk lists are not changed while they are
    // being walked.
    std::vector<CMeasureChunk*> marks;
    for (size_t column = 0; column < m_measures.size(); ++column) {
        CMeasure* measure = m_measures[column];
        if (!measure) continue;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            // Only tempo marks on this staff entry are taken; tempo symbols and marks of other
            // staves stay, though the curve shows them.
            if (chunk && chunk->GetTag() == CTempoMarkChunk::kTag && inRange(ColumnX(column) + chunk->GetX()))
                marks.push_back(chunk);
        }
    }
    for (CMeasureChunk* mark : marks) mark->Delete(transaction, 0);
    if (marks.empty()) return false;
    // The points are made again at once, so the curve no longer shows the deleted marks. With
    // nothing deleted the records stay as they were.
    BuildTempoRecords();
    return true;
}
