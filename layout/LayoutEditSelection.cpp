/*
 * Answers which chunks, handles and measures of laid-out staves lie at a point or inside a
 * rectangle. The entries hold only indices into shared pools, so a lookup fetches each record by
 * index and passes over those that are null or no longer in use. Record positions are kept with x
 * from the entry's start and y as a fine pitch, which is a pitch code times 256; the painter
 * translates between these and the page once it has been told the current staff. The line's
 * methods hand the request to its entries in order, and the results are appended to one list.
 */
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageGeometry.h"
#include "platform/gdi/GdiTypes.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/base/Chunk.h"

namespace {

constexpr int32_t kOwnStaff = 0x80000;
// Fine pitches of the bottom and the top line of a five-line staff.
constexpr int32_t kFiveLineBottomFine = 0x8800000;
constexpr int32_t kFiveLineTopFine = 0x8800800;
// A handle is hit within this distance, in both directions.
constexpr int64_t kHandleReach = 4;

// Edges that just touch count as meeting, so a rectangle of no width or height, such as a plain
// click, can still hit. Both rectangles must have their sides in order; a reversed one would miss
// what it covers.
bool Meets(const TRect& a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return a.left <= right && left <= a.right && a.top <= bottom && top <= a.bottom;
}

}  // namespace

// Puts the sides in ascending order, whichever corner a drag began at. Equal sides stay as they
// are.
void NormalizeRect(TRect& rect) {
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
}

// Returns the index in the chunk pool, not the position in the list, or -1 for no hit. The chunk
// records are searched before the edge records and the first enabled hit wins; a chunk that is
// disabled for the tool does not hide another one at the same point.
int32_t CLayoutStaffEntry::FindChunkAt(int32_t x, int32_t pitchCode, uint32_t context, int32_t tool,
                                       int32_t mode) const {
    if (!m_pools.chunks) return -1;
    const int64_t relative = int64_t{x} - m_xStart;
    // The mask keeps the low 24 bits of the code. Code 0x88004 gives 0x8800400, halfway between
    // the bottom and the top line. The product can pass the 32-bit range, hence int64_t.
    const int64_t fine = int64_t{pitchCode & 0xFFFFFF} * 256;
    for (const std::vector<int32_t>* list : {&m_chunkRecords, &m_edgeRecords}) {
        for (int32_t index : *list) {
            const TChunkHitRect* rect = m_pools.chunks->Get(index);
            if (!rect || !rect->IsInUse() || !rect->chunk) continue;
            if (relative < rect->left || relative > rect->right || fine < rect->top || fine > rect->bottom) continue;
            if (rect->chunk->IsToolEnabled(context, tool, mode)) return index;
        }
    }
    return -1;
}

void CLayoutStaffEntry::CollectChunksInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool,
                                            int32_t mode, std::vector<CChunk*>& chunks) const {
    std::vector<TChunkHitRect*> records;
    CollectRecordsInRect(rect, painter, context, tool, mode, records);
    // Records without a chunk were dropped while collecting, so no null gets into the list. A
    // chunk with two records in the rectangle is listed twice.
    for (TChunkHitRect* record : records) chunks.push_back(record->chunk);
}

void CLayoutStaffEntry::CollectRecordsInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool,
                                             int32_t mode, std::vector<TChunkHitRect*>& records) const {
    if (!m_pools.chunks) return;
    // Has to come before the YToPitch calls, which ask for pitches of the staff set here.
    painter.SetCurrentStaff(this);
    // x from the entry's start, y as fine pitches of this staff.
    TRect area{rect.left - m_xStart, painter.YToPitch(rect.top, false, kOwnStaff) * 256, rect.right - m_xStart,
               painter.YToPitch(rect.bottom, false, kOwnStaff) * 256};
    // Pitch rises upwards while y grows downwards, so the upper edge of the rectangle yields the
    // larger value. Without this step top and bottom would be reversed and Meets would fail.
    NormalizeRect(area);
    for (int32_t index : m_chunkRecords) {
        TChunkHitRect* record = m_pools.chunks->Get(index);
        if (!record || !record->IsInUse() || !record->chunk) continue;
        if (!Meets(area, record->left, record->top, record->right, record->bottom)) continue;
        if (record->chunk->IsToolEnabled(context, tool, mode)) records.push_back(record);
    }
}

// Takes each record out to the painter's coordinates instead of bringing the point in, so reach is
// counted in the units of px and py. A distance equal to reach still hits, and the first record
// within it is returned even if a later one is closer.
TLayoutRecord* CLayoutStaffEntry::FindHandleAtPixel(int32_t px, int32_t py, CPageGeometry& painter,
                                                    int32_t reach) const {
    if (!m_pools.handles) return nullptr;
    painter.SetCurrentStaff(this);
    for (int32_t index : m_handleRecords) {
        TLayoutRecord* record = m_pools.handles->Get(index);
        if (!record || !record->IsInUse()) continue;
        const int64_t x = painter.Scale(static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_xStart} + record->x,
                                                                                 INT32_MIN, INT32_MAX)));
        const int64_t y = painter.PitchToY(record->y);
        if (std::abs(x - px) <= reach && std::abs(y - py) <= reach) return record;
    }
    return nullptr;
}

// Tests each measure as a box as wide as its column and as high as five staff lines. Notes and
// signs outside those lines do not make the measure larger.
void CLayoutStaffEntry::CollectMeasuresInRect(const TRect& rect, CPageGeometry& painter,
                                              std::vector<CMeasure*>& measures) const {
    painter.SetCurrentStaff(this);
    TRect area{rect.left - m_xStart, painter.YToPitch(rect.top, false, kOwnStaff) * 256, rect.right - m_xStart,
               painter.YToPitch(rect.bottom, false, kOwnStaff) * 256};
    NormalizeRect(area);
    int64_t x = 0;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        // Columns lie end to end from the entry's start: widths 300 and 200 give 0 to 300 and 300
        // to 500. A rectangle ending exactly at 300 takes both measures, as touching counts.
        const int64_t end = x + ColumnWidth(i);
        const auto left = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
        const auto right = static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
        if (m_measures[i] && Meets(area, left, kFiveLineBottomFine, right, kFiveLineTopFine)) {
            measures.push_back(m_measures[i]);
        }
        // Advances for a null measure too, so the measures after it keep their place.
        x = end;
    }
}

TLayoutRecord* CLayoutStaffEntry::FindHandleNear(int32_t x, int32_t y) const {
    if (!m_pools.handles) return nullptr;
    for (int32_t index : m_handleRecords) {
        TLayoutRecord* record = m_pools.handles->Get(index);
        if (!record || !record->IsInUse()) continue;
        // Works in the records' own coordinates, without a painter. The limit itself is excluded:
        // a difference of 3 hits, one of 4 does not.
        if (std::abs(int64_t{record->x} - x) < kHandleReach && std::abs(int64_t{record->y} - y) < kHandleReach) {
            return record;
        }
    }
    return nullptr;
}

TLayoutRecord* CLayoutStaffEntry::FindHandleEqual(const TLayoutRecord::TInfo& key) const {
    if (!m_pools.handles) return nullptr;
    for (int32_t index : m_handleRecords) {
        TLayoutRecord* record = m_pools.handles->Get(index);
        if (!record || !record->IsInUse()) continue;
        TLayoutRecord::TInfo info;
        record->GetInfo(info);
        // Compares contents rather than addresses, so the key may have been read from a different
        // record object.
        if (info.linkId == key.linkId && info.classValue == key.classValue && info.kind == key.kind) return record;
    }
    return nullptr;
}

void CLayoutLine::CollectChunksInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool,
                                      int32_t mode, std::vector<CChunk*>& chunks) const {
    for (const auto& entry : m_staves) entry->CollectChunksInRect(rect, painter, context, tool, mode, chunks);
}

void CLayoutLine::CollectRecordsInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool,
                                       int32_t mode, std::vector<TChunkHitRect*>& records) const {
    for (const auto& entry : m_staves) entry->CollectRecordsInRect(rect, painter, context, tool, mode, records);
}

void CLayoutLine::CollectMeasuresInRect(const TRect& rect, CPageGeometry& painter,
                                        std::vector<CMeasure*>& measures) const {
    for (const auto& entry : m_staves) entry->CollectMeasuresInRect(rect, painter, measures);
}
