// The editor's velocity overlay of a staff entry: a bar per vertical event with notes at the height
// of its notes' velocity, previews of hairpins, and velocities set by drawing a line.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/LayoutStaffEntry.h"
#include "layout/overlays/OverlayScales.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"

namespace {

// New noteheads get this velocity; an event that still has it follows the hairpin's preview.
constexpr int32_t kNewNoteVelocity = 85;
// Half of kBarWidth, so a marker stands in the middle of its bar: for an event whose rectangle
// starts at 100, the bar goes from 96 to 100 and the marker is at 98.
constexpr int32_t kMarkerOffset = 2;
constexpr int32_t kBarWidth = 4;

const uint32_t kCrescendoSegment = CLongChunkData::SegmentTagOf(CCrescendoChunkData::kTag);
const uint32_t kHairpinSegment = CLongChunkData::SegmentTagOf(CHairpinChunkData::kTag);

// The tag is checked first because the static_cast is valid only for that type. An event without
// notes counts as null, so it gets no bar and no height, and a drawn line passes it by.
CVerticalEventChunk* EventWithNotes(CChunk* chunk) {
    if (!chunk || chunk->GetTag() != CVerticalEventChunk::kTag) return nullptr;
    auto* event = static_cast<CVerticalEventChunk*>(chunk);
    return event->CountNotes() > 0 ? event : nullptr;
}

// The loudness change a hairpin or crescendo segment shows, or null.
const CDynamicsChunkData* DynamicsOf(CChunk* chunk) {
    if (!chunk) return nullptr;
    // The two kinds keep their loudness in different places: a crescendo segment in its layout
    // data, a hairpin segment in its data. The dynamic_cast gives null when that data is of
    // another type.
    if (chunk->GetTag() == kCrescendoSegment)
        return dynamic_cast<const CDynamicsChunkData*>(static_cast<CLongChunk*>(chunk)->GetLayoutData());
    if (chunk->GetTag() == kHairpinSegment)
        return dynamic_cast<const CDynamicsChunkData*>(static_cast<CLongChunk*>(chunk)->GetData());
    return nullptr;
}

// The vertical events of the member stems, in order, each once.
std::vector<const CVerticalEventChunk*> EventsUnder(const CDynamicsChunkData& data) {
    std::vector<const CVerticalEventChunk*> events;
    for (const CStemChunk* stem : data.GetMembers().Get()) {
        const CVerticalEventChunk* event = stem ? stem->GetVerticalEvent() : nullptr;
        // Stems that share an event would list it twice. The first occurrence keeps its place,
        // because PreviewHairpinVelocities takes the front and back of the list as the ends of the
        // ramp.
        if (event && std::find(events.begin(), events.end(), event) == events.end()) events.push_back(event);
    }
    return events;
}

}  // namespace

void CLayoutStaffEntry::BuildVelocityRecords() {
    ClearVelocityRecords();
    // Without the pools the built flag stays false, so the next GetVelocityMarkers tries again.
    if (!m_pools.chunks || !m_pools.velocities) return;
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        CVerticalEventChunk* event = rect ? EventWithNotes(rect->chunk) : nullptr;
        if (!event) continue;
        const int32_t left = rect->left;
        m_velocityRecords.push_back(TakeOverlayRecord(m_pools.velocities, event, left - kBarWidth,
                                                      kOverlayOwnStaff | kOverlayBandBottom, left,
                                                      kOverlayOwnStaff | kOverlayBandTop, left - kBarWidth));
    }
    // Set even when no event has notes, or such a staff would be built again at each call.
    m_velocityBuilt = true;
}

void CLayoutStaffEntry::ClearVelocityRecords() {
    DropOverlayRecords(m_velocityRecords, m_pools.velocities);
    m_velocityBuilt = false;
}

std::vector<std::pair<int32_t, int32_t>> CLayoutStaffEntry::GetVelocityMarkers() {
    std::vector<std::pair<int32_t, int32_t>> markers;
    if (IsOssia() || !m_pools.chunks) return markers;
    // SetVelocitiesAlongLine walks these records but does not build them, so with none built it
    // changes nothing.
    if (!m_velocityBuilt) BuildVelocityRecords();
    // Keyed by chunk record index. The events' own heights go in first and the hairpins then write
    // over them; where two hairpins cover one event, the later record has the last word.
    std::map<int32_t, int32_t> heights;
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (const CVerticalEventChunk* event = rect ? EventWithNotes(rect->chunk) : nullptr)
            heights[index] = VelocityToFine(event->GetAverageVelocity());
    }
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        const CDynamicsChunkData* data = rect ? DynamicsOf(rect->chunk) : nullptr;
        if (data)
            PreviewHairpinVelocities(EventsUnder(*data), data->GetStartVelocity(), data->GetEndVelocity(), heights);
    }
    for (const auto& [index, fine] : heights) {
        if (const TChunkHitRect* rect = m_pools.chunks->Get(index)) markers.emplace_back(rect->left - kMarkerOffset, fine);
    }
    return markers;
}

void CLayoutStaffEntry::PreviewHairpinVelocities(const std::vector<const CVerticalEventChunk*>& events,
                                                 int32_t startVelocity, int32_t endVelocity,
                                                 std::map<int32_t, int32_t>& heights) const {
    if (startVelocity == endVelocity || events.empty() || !events.front()) return;
    // Ticks are counted from the start of the first event's measure, through the measures that
    // follow it up to the last event's; in 64 bits, as a long hairpin passes 2^31 in the products.
    const CMeasure* firstMeasure = events.front()->GetMeasure();
    const CMeasure* lastMeasure = events.back() ? events.back()->GetMeasure() : nullptr;
    std::unordered_map<const CMeasure*, int64_t> measureStart;
    int64_t start = 0;
    for (const CMeasure* measure = firstMeasure; measure; measure = measure->GetNextMeasure()) {
        // A measure met twice ends the walk, so links that form a ring cannot loop forever.
        if (measureStart.count(measure)) break;
        measureStart[measure] = start;
        // Leaves after the last measure's start is noted, so the walk does not go on to the end of
        // the score.
        if (measure == lastMeasure) break;
        start += measure->GetMeasureDuration();
    }
    // Gives false for a null event or one whose measure was not reached above. At either end of
    // the hairpin that cancels the preview; in between it skips just that event.
    auto timeOf = [&](const CVerticalEventChunk* event, int64_t& time) {
        const auto it = event ? measureStart.find(event->GetMeasure()) : measureStart.end();
        if (it == measureStart.end()) return false;
        time = it->second + event->GetTime();
        return true;
    };
    int64_t t0 = 0;
    int64_t t1 = 0;
    if (!timeOf(events.front(), t0) || !timeOf(events.back(), t1)) return;
    const int64_t a = startVelocity;
    const int64_t b = endVelocity;
    const int64_t span = t1 - t0;
    for (const CVerticalEventChunk* event : events) {
        // Events without a record on this staff entry are skipped, but the ramp is still measured
        // over the whole hairpin, so the part shown here has the right slope.
        const int32_t record = FindChunkRecordOf(event);
        int64_t t = 0;
        if (record < 0 || !timeOf(event, t)) continue;
        int64_t m = a;
        // From 40 to 80 over 960 ticks, an event 240 ticks in gets 40 + 40 * 240 / 960 = 50; from
        // 80 to 40 it gets 70. The division drops fractions. When both ends fall on the same tick,
        // the start velocity stands.
        if (span >= 1) m = b >= a ? a + (b - a) * (t - t0) / span : a - (a - b) * (t - t0) / span;
        const int32_t own = event->GetAverageVelocity();
        // Only the height changes here, not the notes. The test is on the event's average
        // velocity, and an average other than kNewNoteVelocity is shown as it is.
        heights[record] = VelocityToFine(own == kNewNoteVelocity ? static_cast<int32_t>(m) : own);
    }
}

bool CLayoutStaffEntry::SetVelocitiesAlongLine(CUndoTransaction* transaction, int32_t x0, int32_t y0, int32_t x1,
                                               int32_t y1) {
    // A vertical line has no width to interpolate over, and the division below would be by zero.
    if (x0 == x1 || !m_pools.velocities) return false;
    // Overlay heights can carry selector bits beside the value; they have to go before any
    // arithmetic.
    y0 &= kOverlaySelectorsOff;
    y1 &= kOverlaySelectorsOff;
    // Both coordinates swap together, so a line drawn leftwards from (300, 10) to (100, 50)
    // becomes (100, 50) to (300, 10) and keeps its slope.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    bool changed = false;
    // On a copy: a change may make the layout drop the records.
    const std::vector<int32_t> records = m_velocityRecords;
    for (int32_t index : records) {
        const TChunkHitRect* rect = m_pools.velocities->Get(index);
        // The copied list may name records that an earlier change in this loop has given back.
        if (!rect || !rect->IsInUse()) continue;
        const int64_t x = int64_t{rect->left} + kMarkerOffset;
        if (x < x0 || x > x1) continue;
        CVerticalEventChunk* event = EventWithNotes(rect->chunk);
        if (!event) continue;
        // A line from (100, 20) to (300, 60) has the height 20 + 40 * 50 / 200 = 30 at x = 150.
        // Parts of the line beyond the band are clamped to its edges.
        const double y = y0 + static_cast<double>(int64_t{y1} - y0) * static_cast<double>(x - x0) / (int64_t{x1} - x0);
        const int32_t fine = static_cast<int32_t>(std::clamp(y, double(kOverlayBandBottom), double(kOverlayBandTop)));
        const int32_t velocity = FineToVelocity(fine);
        // An event already at this velocity adds nothing to the transaction and does not make the
        // result true.
        if (velocity == event->GetAverageVelocity()) continue;
        event->SetNotesVelocity(transaction, velocity);
        changed = true;
    }
    return changed;
}
