/*
 * Adds the hit rectangles of a measure's symbols to a CHitRectPool, handing the caller's rects
 * list to each call that adds some. BuildHitRects covers the line-start clef, the key and time
 * signatures and the chunks, and finishes with BuildLyricMarkers. BuildBarlineHitRects is called
 * separately for the barline, its jumps and its repeat dots. A hidden clef, chunk or barline is
 * skipped unless the flags contain kHitRectsShowHidden.
 */
#include <algorithm>

#include "edit/PropertiesOwner.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "platform/core/Assert.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/Score.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Flags of a clef's rectangle: the line-start copy, and one that is not the measure's own clef at
// its start (drawn as a courtesy).
constexpr uint32_t kClefLineStartArea = CClefChunk::kHitLineStartArea;
constexpr uint32_t kClefCourtesy = 0x80;
// Base flag of the barline's own records; the line-start, last-measure and repeat-dots flags are
// added to it.
constexpr uint32_t kEdgeRecord = 0x20;

}  // namespace

void CMeasure::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, const TMeasureAreas& areas,
                             bool lineStart, uint32_t flags, std::vector<int32_t>& rects) {
    if (pool == nullptr) return;
    const bool showHidden = (flags & kHitRectsShowHidden) != 0;
    const CScore* score = GetScore();
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : nullptr;
    if (lineStart && m_startClef != nullptr) {
        const bool own = m_startClef->GetMeasure() == this;
        // With the preference set to 1, a clef that belongs to another measure gets no rectangle
        // at the line start. The measure's own clef is not affected.
        const bool onlyWhereItStands =
            document != nullptr && document->GetPrefInt(kPrefClefOnlyWhereItStands) == 1 && !own;
        if (!onlyWhereItStands && (showHidden || !m_startClef->IsHidden())) {
            // A clef of this measure at position 0 gets the line-start flag alone. A clef from
            // another measure, or one that stands later in this measure, is marked as a courtesy
            // as well.
            const uint32_t clefFlags = kClefLineStartArea | (own && m_startClef->GetPosition() == 0 ? 0 : kClefCourtesy);
            m_startClef->BuildHitRects(pool, xOrigin + areas.clef, staffSpace, rects, clefFlags);
        }
    }
    // The key signature gets a rectangle at each line start, but within a line just in the first
    // measure that uses it.
    if (m_keySignature != nullptr && (lineStart || m_keySignature->IsFirstUser(this))) {
        const int32_t clefKind = m_startClef != nullptr ? m_startClef->GetKind() : 0;
        m_keySignature->BuildHitRect(pool, xOrigin + areas.key, staffSpace, lineStart ? 1 : 0, clefKind, rects);
    }
    CTimeSignatureChunk* time = m_system != nullptr ? m_system->GetTimeSignature() : nullptr;
    // The time signature comes from the column, not the measure, and is added only in the first
    // column that uses it; a line start does not repeat it.
    if (time != nullptr && time->IsFirstUser(m_system)) time->BuildHitRect(pool, xOrigin + areas.time, staffSpace, rects);
    const uint32_t chunkFlags = lineStart ? CClefChunk::kHitLineStart : 0;
    // Within a line the clef that changes at the measure's start stands before the key signature.
    const int32_t openingClef = lineStart ? 0 : GetOpeningClefWidth(staffSpace);
    for (CMeasureChunk* chunk : m_chunks) {
        if (chunk == nullptr || (chunk->IsHidden() && !showHidden)) continue;
        if (openingClef > 0 && chunk == m_startClef) {
            // The clef is shifted left so that its width ends where the key area begins: with
            // areas.key at 40 and a width of 12 it goes to xOrigin + 28. The continue keeps it
            // from getting a second rectangle at its ordinary place.
            chunk->BuildHitRects(pool, xOrigin + areas.key - openingClef, staffSpace, rects,
                                 CClefChunk::kHitOpeningArea | (flags & kHitRectsShowHidden));
            continue;
        }
        chunk->BuildHitRects(pool, xOrigin, staffSpace, rects, chunkFlags | (flags & kHitRectsShowHidden));
    }
    BuildLyricMarkers(pool, xOrigin, staffSpace, rects);
}

// A pass of its own after the chunks, so the markers follow the chunk rectangles. It does not test
// for hidden events.
void CMeasure::BuildLyricMarkers(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects) {
    for (CMeasureChunk* chunk : m_chunks) {
        if (chunk != nullptr && chunk->GetTag() == CVerticalEventChunk::kTag)
            static_cast<CVerticalEventChunk*>(chunk)->AddLayoutMarker(pool, xOrigin, staffSpace, rects);
    }
}

void CMeasure::BuildBarlineHitRects(CHitRectPool* pool, int32_t x, int32_t staffSpace, const TMeasureAreas& areas,
                                    bool lineStart, bool firstEntry, bool lastMeasure, uint32_t flags,
                                    std::vector<int32_t>& rects) {
    CBarlineChunk* barline = GetBarline(lineStart);
    if (pool == nullptr || barline == nullptr) return;
    if (barline->IsHidden() && !(flags & kHitRectsShowHidden)) return;
    // Half a step below the bottom line to a step above the top line.
    QV_ASSERT(m_lineCount >= 0 && m_lineCount <= qvrange::kMaxLineCount);
    // Heights are in 1/256 of a staff step, so 128 is half a step and 256 a whole one. The mask
    // keeps a negative bottom line from setting the upper bits beside kOwnStaff.
    const int32_t bottom = (StaffPosition::kOwnStaff | (m_bottomLine & 0xFFFF)) * 256;
    // Neighbouring lines are two steps, or 512, apart: five lines put the top 2048 above the
    // bottom. A staff with no lines is treated like one with a single line.
    const int32_t top = bottom + 512 * std::max(m_lineCount - 1, 0);
    // Stays at least 1 wide when half the staff space rounds down to 0.
    const int32_t width = std::max(staffSpace / 2, 1);
    uint32_t recordFlags = kEdgeRecord;
    if (lineStart) recordFlags |= CBarlineChunk::kRecordLineStart;
    // The barline at a line start never carries the last-measure flag, even in the last measure.
    if (lastMeasure && !lineStart) recordFlags |= CBarlineChunk::kRecordLastMeasure;
    pool->Add(barline, x, bottom - 128, x + width, top + 256, x, recordFlags, rects);
    if (firstEntry) {
        for (int i = 0; i < barline->GetJumpCount(); ++i) {
            if (CJumpChunk* jump = barline->GetJump(i)) jump->AddJumpRecord(pool, x, rects, staffSpace, lineStart, !lineStart && lastMeasure);
        }
    }
    if (lineStart && CBarlineChunk::OpensRepeat(barline->GetKind())) {
        const int32_t dots = x + areas.repeat;
        // The repeat dots are a second record for the same barline, at their own place and without
        // the line-start flag.
        pool->Add(barline, dots, bottom - 128, dots + width, top + 256, dots, kEdgeRecord | CBarlineChunk::kRecordRepeatDots,
                  rects);
    }
}
