/*
 * Keeps one staff of a music line: collects its measures, asks them to make symbol rectangles in
 * shared pools, and finds, places and releases those rectangles by index. The pitch range and
 * spacing come from the measures as they are added. A build then fills the chunk, edge and lyric
 * lists, and the drag handles are made from those lists, so a rebuild of the rectangles has to
 * come before the handles. The owner field in each pooled record is what lets the entry recognise
 * its own records, since a pool may have reused an index. Positions on the page come last, read
 * back from the painter after the entry has registered its row there.
 */
#include "layout/LayoutStaffEntry.h"

#include <algorithm>

#include "layout/LayoutLine.h"
#include "layout/PageGeometry.h"
#include "layout/EditorQueries.h"
#include "platform/core/Assert.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunk.h"

namespace {

constexpr int64_t kMaxSortedSide = 65535;
constexpr uint32_t kOssiaSegmentTag = enf::Tag("oss~");

// A rectangle 100000 wide and 10 high counts as 65535 * 10 = 655350. The subtraction is done in 64
// bits so that far apart sides cannot overflow.
int64_t ClampedArea(const TChunkHitRect& rect) {
    // Each side at most 65535: the product stays far inside 64 bits and huge symbols sort alike.
    const int64_t width = std::min<int64_t>(int64_t{rect.right} - rect.left, kMaxSortedSide);
    const int64_t height = std::min<int64_t>(int64_t{rect.bottom} - rect.top, kMaxSortedSide);
    return width * height;
}

// All four sides are inclusive, so a rectangle of zero width or height can still be hit, and two
// that share a side both contain a point on it.
bool Contains(const TChunkHitRect& rect, int32_t x, int32_t y) {
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

}  // namespace

CLayoutStaffEntry::CLayoutStaffEntry(CStaff* staff, CLayoutLine* line, const TLayoutPools& pools)
    : m_pools(pools), m_staff(staff), m_line(line) {
    // An entry without a staff still belongs to the barline group, just with no bracketing bits.
    m_groupFlags = static_cast<int32_t>(staff ? staff->GetBracketing() : 0) | kBarlineGroup;
}

// Releasing records reaches into the pools and the chunks, so both have to be alive still when an
// entry is destroyed.
CLayoutStaffEntry::~CLayoutStaffEntry() { ClearAllRecords(); }

// The pool comparison and the clearing work on the old m_pools, so they must come before the new
// pools are stored. Otherwise old indexes would be released in the wrong pool.
void CLayoutStaffEntry::Reset(CStaff* staff, CLayoutLine* line, const TLayoutPools& pools) {
    // The symbol records stay until the entry builds its own, so that giving them back and
    // taking new ones meet the same memory.
    if (pools.chunks == m_pools.chunks && pools.handles == m_pools.handles) {
        ClearVelocityRecords();
        ClearTempoRecords();
        // Remembers that the four kept lists are stale. BuildChunkRecords reads this flag and
        // clears them before it makes new records.
        m_recordsOfLastLayout = !m_chunkRecords.empty() || !m_edgeRecords.empty() || !m_lyricRecords.empty() ||
                                !m_handleRecords.empty();
    } else {
        ClearAllRecords();
    }
    m_measures.clear();
    m_ossiaRanges.clear();
    m_pools = pools;
    m_staff = staff;
    m_line = line;
    m_spaceAbove = m_spaceBelow = m_staffSpace = 0;
    // 0x8004 lies midway between kFiveLineBottom and kFiveLineTop. It is a placeholder that the
    // first measure overwrites, and an entry without measures has height 0.
    m_topPitch = m_bottomPitch = 0x8004;
    m_xStart = m_xEnd = m_topY = m_bottomY = 0;
    // The start and end bits that ComputeBracketFlags added for the old line are lost here, so it
    // has to run again after a reset.
    m_groupFlags = static_cast<int32_t>(staff ? staff->GetBracketing() : 0) | kBarlineGroup;
    m_chunkRecordsBuilt = m_handlesBuilt = m_velocityBuilt = m_tempoBuilt = false;
    m_tempoRangeFrom = m_tempoRangeTo = -1;
}

// Spacing is taken from the first measure alone, while the pitch range grows to cover the lines of
// all measures added. A null measure is ignored and takes no slot in the list.
void CLayoutStaffEntry::AddMeasure(CMeasure* measure) {
    if (!measure) return;
    // The reader holds the bottom line and the line count to what a staff can have.
    const int32_t bottom = measure->GetParam(CMeasure::kParamBottomLine);
    QV_ASSERT(measure->GetLineCount() >= 0 && measure->GetLineCount() <= qvrange::kMaxLineCount);
    QV_ASSERT(bottom >= CMeasure::kLowestBottomLine && bottom <= CMeasure::kHighestBottomLine);
    // Neighbouring lines are two pitch steps apart, so five lines on 0x8000 give 0x8000 + 10 - 2 =
    // 0x8008, and a single line gives a top equal to its bottom.
    const int32_t top = bottom + 2 * measure->GetLineCount() - 2;
    if (m_measures.empty()) {
        // A staff space of at least 1 keeps later scaling by it from collapsing to nothing.
        m_staffSpace = std::max(measure->GetParam(CMeasure::kParamStartMargin), 1);
        m_spaceAbove = measure->GetParam(CMeasure::kParamLeftPadding);
        m_spaceBelow = measure->GetParam(CMeasure::kParamRightPadding);
        m_topPitch = top;
        m_bottomPitch = bottom;
    }
    m_measures.push_back(measure);
    m_topPitch = std::max(m_topPitch, top);
    m_bottomPitch = std::min(m_bottomPitch, bottom);
}

// Three lines span 4 steps and are widened, four lines span 6 and keep their own range. The
// replacement is the fixed five-line range, wherever the few lines were. It belongs after the last
// AddMeasure, which could otherwise widen the range again.
void CLayoutStaffEntry::FixPitchRange() {
    if (m_topPitch - m_bottomPitch <= 4) {
        m_topPitch = kFiveLineTop;
        m_bottomPitch = kFiveLineBottom;
    }
}

// Bits are added here and never removed. Example: a bracket starts on staff 2 and ends on staff 4,
// and the line shows staves 1, 3 and 4. For staff 3 the walk upwards meets staff 2 with the start
// bit before it reaches staff 1, so staff 3 gets the start. For staff 4 it meets staff 3 at once,
// and nothing is added.
void CLayoutStaffEntry::ComputeBracketFlags(const CStaff* above, const CStaff* below) {
    struct TGroup {
        int32_t member;
        int32_t start;
        int32_t end;
    };
    static constexpr TGroup kGroups[] = {{kBarlineGroup, kBarlineStart, kBarlineEnd},
                                         {kBracketGroup, kBracketStart, kBracketEnd},
                                         {kBraceGroup, kBraceStart, kBraceEnd}};
    // True when the group's edge lies on a staff that the line does not show: the walk meets a
    // staff with the edge bit, or runs off the part, before it meets the shown neighbour.
    auto edgeHidden = [&](const CStaff* neighbour, int32_t bit, bool upwards) {
        if (!neighbour || !m_staff) return true;
        const CStaff* staff = upwards ? m_staff->GetPreviousStaff() : m_staff->GetNextStaff();
        // The guard bounds the walk should the chain of staves ever loop.
        for (int32_t guard = 0; staff && guard < 100000; ++guard) {
            // The neighbour is tested before its bits: an edge that lies on a shown staff is not
            // hidden, and that staff draws it itself.
            if (staff == neighbour) return false;
            if (static_cast<int32_t>(staff->GetBracketing()) & bit) return true;
            staff = upwards ? staff->GetPreviousStaff() : staff->GetNextStaff();
        }
        return true;
    };
    for (const TGroup& group : kGroups) {
        if (!(m_groupFlags & group.member)) continue;
        if (!(m_groupFlags & group.start) && edgeHidden(above, group.start, true)) m_groupFlags |= group.start;
        if (!(m_groupFlags & group.end) && edgeHidden(below, group.end, false)) m_groupFlags |= group.end;
    }
}

// The index is not checked, so callers keep it below the measure count. A missing measure or one
// without a system counts as width 0.
int32_t CLayoutStaffEntry::ColumnWidth(size_t i) const {
    const CSystem* column = m_measures[i] ? m_measures[i]->GetSystem() : nullptr;
    return column ? column->GetLaidOutWidth() : 0;
}

// Walks the measures left to right with a running x. With widths 1000 and 800 and a trailerEnd of
// 50 in both columns, the contents start at 0 and 1000 and the closing barlines are built at 950
// and 1750. Measure i is paired with column i, and a measure beyond the given columns gets default
// areas and no trailer.
void CLayoutStaffEntry::BuildChunkRecords(const std::vector<TLayoutColumn>& columns, bool lyricsOnly,
                                          bool showHidden) {
    // Stale records of the previous layout go completely, even when just the lyrics are asked for,
    // because they describe measures the entry may no longer hold.
    if (m_recordsOfLastLayout) ClearAllRecords();
    ClearChunkRecords(lyricsOnly);
    if (!m_pools.chunks) return;
    CHitRectPool* pool = m_pools.chunks;
    const uint32_t flags = showHidden ? kHitRectsShowHidden : 0;
    const bool firstEntry = !m_line || m_line->IndexOfStaffEntry(this) <= 0;
    // Borrows a member vector so that repeated builds reuse its memory.
    std::vector<int32_t>& made = m_madeRecords;
    made.clear();
    int64_t x = 0;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        CMeasure* measure = m_measures[i];
        const int32_t width = ColumnWidth(i);
        if (!measure) {
            x += width;
            continue;
        }
        TMeasureAreas areas;
        int32_t trailerEnd = 0;
        if (i < columns.size()) {
            areas = {columns[i].headerPad, columns[i].clefEnd, columns[i].keyEnd, columns[i].timeEnd};
            trailerEnd = columns[i].trailerEnd;
        }
        const int32_t origin = static_cast<int32_t>(x);
        if (lyricsOnly) {
            measure->BuildLyricMarkers(pool, origin, m_staffSpace, made);
        } else {
            // The opening barline belongs to the line's start, so it is built for the first
            // measure alone. The other measures begin where the previous one's closing barline
            // stands.
            if (i == 0) {
                measure->BuildBarlineHitRects(pool, 0, m_staffSpace, areas, true, firstEntry, false, flags, made);
            }
            measure->BuildHitRects(pool, origin, m_staffSpace, areas, i == 0, flags, made);
        }
        // The width is added before the closing barline is built, because that barline is placed
        // back from the measure's right end.
        x += width;
        if (!lyricsOnly) {
            measure->BuildBarlineHitRects(pool, static_cast<int32_t>(x - trailerEnd), m_staffSpace, areas, false,
                                          firstEntry, i + 1 == m_measures.size(), flags, made);
        }
    }
    if (lyricsOnly) {
        // Only the lyric records are wanted: anything else goes straight back.
        std::vector<int32_t> rest;
        for (int32_t index : made) {
            const TChunkHitRect* rect = pool->Get(index);
            (rect && (rect->flags & kLyricRecord) ? m_lyricRecords : rest).push_back(index);
        }
        DropHitRects(rest, pool);
        for (int32_t index : m_lyricRecords) {
            if (TChunkHitRect* rect = pool->Get(index)) rect->owner = this;
        }
        // Leaves before the built flag is set: a lyrics pass says nothing about the chunk and edge
        // lists.
        return;
    }
    // The order matters: adopting fills the chunk list, the ossia ranges are read from that list,
    // and clipping needs the ranges. Clipping keeps the order of what remains, so the list stays
    // sorted.
    AdoptRecords(made);
    SortChunkRecordsByArea();
    if (IsOssia()) {
        BuildOssiaRanges();
        ClipToOssiaRanges();
    }
    m_chunkRecordsBuilt = true;
}

void CLayoutStaffEntry::BuildOssiaRanges() {
    m_ossiaRanges.clear();
    if (!m_pools.chunks) return;
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        // The tag test is what makes the cast to CLongChunk below valid.
        if (!rect || !rect->chunk || rect->chunk->GetTag() != kOssiaSegmentTag) continue;
        m_ossiaRanges.push_back({rect->left, rect->right, static_cast<CLongChunk*>(rect->chunk)->GetData()});
    }
}

// Touching counts as covered: with a range of 200 to 500, a record from 500 to 520 stays and one
// from 501 to 520 goes. Without any range, all symbol records are dropped. Edge and lyric records
// are not clipped.
void CLayoutStaffEntry::ClipToOssiaRanges() {
    if (!m_pools.chunks) return;
    std::vector<int32_t> dropped;
    std::erase_if(m_chunkRecords, [&](int32_t index) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (!rect || (rect->chunk && rect->chunk->GetTag() == kOssiaSegmentTag)) return false;
        const bool covered = std::any_of(m_ossiaRanges.begin(), m_ossiaRanges.end(), [rect](const TOssiaRange& range) {
            return rect->left <= range.to && rect->right >= range.from;
        });
        if (!covered) dropped.push_back(index);
        return !covered;
    });
    // Released after the erase has finished, so that no call into a chunk happens while the list
    // is being compacted.
    DropHitRects(dropped, m_pools.chunks);
}

bool CLayoutStaffEntry::HasLyrics() const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure && measure->GetVerseCount() > 0; });
}

// Appends without sorting, so a caller that adds chunk records has to sort afterwards. A record
// flagged both lyric and edge goes to the lyric list.
void CLayoutStaffEntry::AdoptRecords(const std::vector<int32_t>& records) {
    if (!m_pools.chunks) return;
    for (int32_t index : records) {
        TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (!rect || !rect->IsInUse()) continue;
        rect->owner = this;
        if (rect->flags & kLyricRecord) {
            m_lyricRecords.push_back(index);
        } else if (rect->flags & kEdgeRecord) {
            m_edgeRecords.push_back(index);
        } else {
            m_chunkRecords.push_back(index);
        }
    }
}

// FindRecordAt takes the first match, so this order lets a small symbol lying on a large one be
// picked. An index without a rectangle counts as area 0 and sorts to the front.
void CLayoutStaffEntry::SortChunkRecordsByArea() {
    if (!m_pools.chunks) return;
    CHitRectPool& pool = *m_pools.chunks;
    std::stable_sort(m_chunkRecords.begin(), m_chunkRecords.end(), [&pool](int32_t a, int32_t b) {
        const TChunkHitRect* ra = pool.Get(a);
        const TChunkHitRect* rb = pool.Get(b);
        return (ra ? ClampedArea(*ra) : 0) < (rb ? ClampedArea(*rb) : 0);
    });
}

void CLayoutStaffEntry::DropHitRects(std::vector<int32_t>& list, CHitRectPool* pool) {
    DropRects(list, pool, [](CChunk& chunk, CHitRectPool*, int32_t index) { chunk.RemoveHitRect(index, false); });
}

void CLayoutStaffEntry::DropRects(std::vector<int32_t>& list, CHitRectPool* pool, TForgetRect forget) {
    // The list is walked out of place; its emptied buffer comes back so that it keeps its room.
    std::vector<int32_t> indexes;
    // Swapping first means that a ForgetHitRect call arriving during the loop edits the member
    // list and not the one being walked.
    indexes.swap(list);
    for (int32_t index : indexes) {
        // An unowned rectangle is accepted too, which covers records just made that have not been
        // given an owner yet. With a null pool the list is simply emptied.
        TChunkHitRect* rect = pool ? pool->Get(index) : nullptr;
        // A rectangle that went back to the pool, or that another entry took since, is not ours.
        if (!rect || !rect->IsInUse() || (rect->owner != this && rect->owner != nullptr)) continue;
        rect->owner = nullptr;
        // The chunk lets go of the index before the pool gets it back. Otherwise the chunk could
        // keep pointing at a rectangle that is reused for another symbol.
        if (CChunk* chunk = rect->chunk) forget(*chunk, pool, index);
        pool->Release(index);
    }
    indexes.clear();
    // Entries added to the list during the loop are kept, and then the old buffer is dropped
    // instead of returned.
    if (list.empty()) list.swap(indexes);
}

void CLayoutStaffEntry::ClearChunkRecords(bool keepMain) {
    if (!keepMain) {
        DropHitRects(m_chunkRecords, m_pools.chunks);
        DropHitRects(m_edgeRecords, m_pools.chunks);
        m_chunkRecordsBuilt = false;
    }
    DropHitRects(m_lyricRecords, m_pools.chunks);
}

// Reads the chunk, edge and lyric lists as they stand, so they must be current. Without both pools
// the old handles are gone and the built flag stays false.
void CLayoutStaffEntry::BuildHandles() {
    ClearHandles();
    if (!m_pools.chunks || !m_pools.handles) return;
    for (const std::vector<int32_t>* list : {&m_chunkRecords, &m_edgeRecords}) {
        for (int32_t index : *list) {
            TChunkHitRect* rect = m_pools.chunks->Get(index);
            if (!rect || !rect->chunk) continue;
            if (IsOssia() && rect->chunk->GetTag() == CBarlineChunk::kTag) continue;
            rect->chunk->CreateLayoutRecords(m_pools.handles, m_handleRecords, rect);
        }
    }
    // The lyric lines of the whole staff on the line hang on the first lyric record's column.
    const TChunkHitRect* lyric = m_lyricRecords.empty() ? nullptr : m_pools.chunks->Get(m_lyricRecords.front());
    // The tag is checked before the cast, and the first measure must exist because its vertical
    // parameter is passed along as the position.
    if (lyric && lyric->chunk && lyric->chunk->GetTag() == CVerticalEventChunk::kTag && HasLyrics() &&
        !m_measures.empty() && m_measures.front()) {
        static_cast<CVerticalEventChunk*>(lyric->chunk)
            ->AddLyricsRecord(m_pools.handles, m_handleRecords, m_measures.front()->GetParam(CMeasure::kParamVertical));
    }
    // Ownership is set after all handles are made. MoveSelectedRecords skips handles that do not
    // carry this entry as owner.
    for (int32_t index : m_handleRecords) {
        if (TLayoutRecord* record = m_pools.handles->Get(index)) record->owner = this;
    }
    m_handlesBuilt = true;
}

void CLayoutStaffEntry::ClearHandles() {
    // As DropRects: walked out of place, the buffer given back.
    std::vector<int32_t> indexes;
    indexes.swap(m_handleRecords);
    m_handlesBuilt = false;
    for (int32_t index : indexes) {
        TLayoutRecord* record = m_pools.handles ? m_pools.handles->Get(index) : nullptr;
        if (!record || !record->IsInUse() || (record->owner != this && record->owner != nullptr)) continue;
        record->owner = nullptr;
        record->Release();
    }
    indexes.clear();
    if (m_handleRecords.empty()) m_handleRecords.swap(indexes);
}

// Handles go before the rectangles they were made from. Clearing the flag at the end keeps the
// next build from doing this work again.
void CLayoutStaffEntry::ClearAllRecords() {
    ClearHandles();
    ClearChunkRecords(false);
    ClearVelocityRecords();
    ClearTempoRecords();
    m_recordsOfLastLayout = false;
}

// Lyric records are not searched. The scan relies on the chunk list being sorted by area, and the
// answer is an index into the chunk pool, not a position in a list.
int32_t CLayoutStaffEntry::FindRecordAt(int32_t x, int32_t finePitch) const {
    if (!m_pools.chunks) return -1;
    for (const std::vector<int32_t>* list : {&m_chunkRecords, &m_edgeRecords}) {
        for (int32_t index : *list) {
            const TChunkHitRect* rect = m_pools.chunks->Get(index);
            if (rect && rect->IsInUse() && Contains(*rect, x, finePitch)) return index;
        }
    }
    return -1;
}

int32_t CLayoutStaffEntry::IndexOfMeasure(const CMeasure* measure) const {
    const auto it = std::find(m_measures.begin(), m_measures.end(), measure);
    return it == m_measures.end() ? -1 : static_cast<int32_t>(it - m_measures.begin());
}

// Two pitch steps make one staff space: a range of 8 steps with a staff space of 100 gives 8 * 100
// / 2 = 400. The product is taken in 64 bits before it is halved.
int32_t CLayoutStaffEntry::GetHeight() const {
    return static_cast<int32_t>((int64_t{m_topPitch} - m_bottomPitch) * m_staffSpace / 2);
}

bool CLayoutStaffEntry::IsOssia() const { return m_staff && m_staff->IsOssia(); }

bool CLayoutStaffEntry::IsTablature() const { return m_staff && m_staff->IsTablatureStaff(); }

// The answer includes m_xStart, so it is a page position and depends on the entry having been
// placed. When the measure is not found, x is left untouched.
bool CLayoutStaffEntry::FindMeasureX(const CMeasure* measure, int32_t& x) const {
    int64_t position = m_xStart;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i] == measure) {
            x = static_cast<int32_t>(position);
            return true;
        }
        position += ColumnWidth(i);
    }
    return false;
}

// A measure includes its left end but not its right. With a start of 300 and widths 1000 and 800,
// x = 1300 is offset 0 of the second measure. With clampToEnds, x = 250 gives the first measure
// with offset -50, and x = 2200 gives the last with offset 900, beyond its width. A column of
// width 0 is matched by clamping alone.
bool CLayoutStaffEntry::FindMeasureAt(int32_t x, CMeasure*& measure, int32_t& offset, bool clampToEnds) const {
    if (m_measures.empty()) return false;
    const int64_t relative = int64_t{x} - m_xStart;
    int64_t start = 0;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        const int64_t end = start + ColumnWidth(i);
        if (relative >= start && relative < end) {
            measure = m_measures[i];
            offset = static_cast<int32_t>(relative - start);
            return true;
        }
        if (clampToEnds && i == 0 && relative < start) {
            measure = m_measures[0];
            offset = static_cast<int32_t>(relative);
            return true;
        }
        if (clampToEnds && i + 1 == m_measures.size()) {
            measure = m_measures[i];
            offset = static_cast<int32_t>(relative - start);
            return true;
        }
        start = end;
    }
    return false;
}

CMeasure* CLayoutStaffEntry::FindColumnAt(int32_t x, int32_t& offset) const {
    CMeasure* measure = nullptr;
    return FindMeasureAt(x, measure, offset, false) ? measure : nullptr;
}

// The offset is not limited to the measure: it is negative for a point left of it and may exceed
// its width.
bool CLayoutStaffEntry::GetOffsetInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const {
    int32_t measureX = 0;
    if (!FindMeasureX(measure, measureX)) return false;
    offset = static_cast<int32_t>(int64_t{x} - measureX);
    return true;
}

CMeasure* CLayoutStaffEntry::GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }

CMeasure* CLayoutStaffEntry::GetLastMeasure() const { return m_measures.empty() ? nullptr : m_measures.back(); }

void CLayoutStaffEntry::ForgetRecord(int32_t index) { std::erase(m_handleRecords, index); }

// Takes the index off the lists without releasing anything. An index means something only within
// its pool, so the pool decides which lists are searched, and the separate tests also cover one
// pool serving several roles.
void CLayoutStaffEntry::ForgetHitRect(const CHitRectPool* pool, int32_t index) {
    if (pool == m_pools.chunks) {
        for (std::vector<int32_t>* list : {&m_chunkRecords, &m_edgeRecords, &m_lyricRecords}) std::erase(*list, index);
    }
    if (pool == m_pools.velocities) std::erase(m_velocityRecords, index);
    if (pool == m_pools.tempos) std::erase(m_tempoRecords, index);
}

void CLayoutStaffEntry::MoveSelectedRecords(int32_t dx, int32_t dy, int32_t kind, CUndoTransaction* transaction) {
    if (!m_pools.handles) return;
    // On a copy: a drag may rebuild the records.
    const std::vector<int32_t> snapshot = m_handleRecords;
    for (int32_t index : snapshot) {
        TLayoutRecord* record = m_pools.handles->Get(index);
        // Each index is checked again at its turn, since an earlier drag may have released the
        // record or passed it to another owner.
        if (record && record->IsInUse() && record->owner == this && record->kind == kind &&
            record->IsChunkInSelection()) {
            record->DragBy(dx, dy, transaction);
        }
    }
}

// The barline joins must have been settled by ComputeBracketFlags and the ossia ranges by
// BuildOssiaRanges, as both are handed over here as they stand. An entry without a line registers
// as a row that is both the first and the last.
void CLayoutStaffEntry::RegisterWithPainter(CPageGeometry& painter) const {
    const int32_t count = m_line ? m_line->GetStaffCount() : 1;
    const int32_t index = m_line ? m_line->IndexOfStaffEntry(this) : 0;
    TOssiaRanges ranges;
    for (const TOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.from, range.to);
    painter.AddStaffRow(m_staff ? m_staff->GetIndex() : 0, this, m_line ? m_line->GetLeftIndent() : 0, m_spaceAbove,
                        m_staffSpace, m_spaceBelow, count, !(m_groupFlags & kBarlineStart),
                        !(m_groupFlags & kBarlineEnd), index == 0, index == count - 1, IsOssia(), ranges,
                        m_topPitch, m_bottomPitch);
}

// The entry's row must already be registered. If the painter has none, the old position stays.
void CLayoutStaffEntry::UpdateDeviceGeometry(CPageGeometry& painter) {
    painter.SetCurrentStaff(this);
    const TPainterStaffRow* row = painter.GetCurrentRowRecord();
    if (!row) return;
    // A zoom of zero or less is read as 100 percent, which avoids a division by zero below.
    const double zoom = painter.GetZoom() > 0 ? painter.GetZoom() : 100.0;
    // The row starts where the line's columns start on the page.
    painter.ResetRunningX();
    m_xStart = painter.GetRunningX();
    int64_t end = m_xStart;
    for (size_t i = 0; i < m_measures.size(); ++i) end += ColumnWidth(i);
    m_xEnd = static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
    // Scales the row back to 100 percent. At zoom 200 a row at y 300 with a spacing of 20 and a
    // range of 8 steps has its top at 150 and its bottom at (300 + 4 * 20) / 2 = 190.
    m_topY = static_cast<int32_t>(row->y * 100.0 / zoom);
    // This counts the spaces between the outer lines, 4 for a five-line staff, not the lines
    // themselves.
    const double lines = (m_topPitch - m_bottomPitch) / 2;
    m_bottomY = static_cast<int32_t>((row->y + lines * row->spaceExact) * 100.0 / zoom);
}

// Without an editor, as when printing, no handles are shown.
bool CLayoutStaffEntry::ShowsHandles(const IEditorQueries* editor) const {
    return editor != nullptr && (editor->GetGlobalMode() & IEditorQueries::kModeText) &&
           editor->GetCurrentStaffEntry() == this;
}

// Accepts the -1 of a failed search and answers null for it, and likewise for an index whose
// rectangle has been released.
TChunkHitRect* CLayoutStaffEntry::GetChunkHitRect(int32_t index) const {
    if (m_pools.chunks == nullptr || index < 0) return nullptr;
    TChunkHitRect* rect = m_pools.chunks->Get(index);
    return rect != nullptr && rect->IsInUse() ? rect : nullptr;
}
