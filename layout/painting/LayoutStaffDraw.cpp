// Drawing of a staff entry: its staves and measures, and the symbols of its record lists.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "layout/painting/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "layout/painting/ScoreChunkDrawer.h"
#include "layout/painting/ScorePainter.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Program preference: staves drawn without an editor, or printed, at full strength.
constexpr int32_t kPrefFullStrength = 1539;

// These three are added to the staff's flags for each symbol, from its own state, just before it
// draws.
constexpr uint32_t kDrawSelected = 0x01;
constexpr uint32_t kDrawMarked = 0x02;
constexpr uint32_t kDrawHidden = 0x10;
// Text mode and the editor's second global mode, as the chunks read them.
constexpr uint32_t kDrawTextMode = 4096;
constexpr uint32_t kDrawSecondMode = 8192;

}  // namespace

uint32_t CLayoutStaffEntry::GetDrawFlags(const CScorePainter& painter, const IEditorQueries* editor,
                                         bool forRecords) const {
    // Without an editor, and in the image and all-staves modes, no staff counts as active, so all
    // staves get one strength. The mode bits are left out here even for records.
    if (editor == nullptr || editor->IsImageMode() || editor->IsAllStavesMode()) {
        return PreferenceBool(painter.GetProgramPreferences(), kPrefFullStrength, false) ? kColorFull
                                                                                         : kColorBlack;
    }
    // The active staff is drawn at full strength and the others with 0. The mode bits concern
    // symbols, so they are added for records and not for the measures.
    uint32_t flags = editor->IsActiveStaff(this) ? kColorFull : 0;
    if (forRecords) {
        const uint32_t mode = editor->GetGlobalMode();
        if (mode & IEditorQueries::kModeText) flags |= kDrawTextMode;
        if (mode & IEditorQueries::kModeSecond) flags |= kDrawSecondMode;
    }
    return flags;
}

// Builds what is not there yet and leaves the rest alone, so calling it before each drawing costs
// little. A change to the music has to reset m_chunkRecordsBuilt for the lists to follow.
void CLayoutStaffEntry::PrepareForDrawing(CScorePainter& painter, const IEditorQueries* editor,
                                          const std::vector<TLayoutColumn>& columns) {
    if (!m_chunkRecordsBuilt) {
        BuildChunkRecords(columns, false);
        TOssiaRanges ranges;
        for (const TOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.from, range.to);
        // The ranges are copied for the current staff, so this one has to be set first.
        painter.SetCurrentStaff(this);
        painter.CopyOssiaRanges(ranges);
    }
    if (!m_handlesBuilt && ShowsHandles(editor)) BuildHandles();
}

// CLayoutLine::Draw applies the same conditions before it calls DrawHandles. If the two differ,
// handles may be drawn that were never built.
bool CLayoutStaffEntry::ShowsHandles(const IEditorQueries* editor) const {
    return editor != nullptr && (editor->GetGlobalMode() & IEditorQueries::kModeText) &&
           editor->GetCurrentStaffEntry() == this;
}

void CLayoutStaffEntry::Draw(CScorePainter& painter, const IEditorQueries* editor,
                             const std::vector<TLayoutColumn>& columns, const TRect* clip) {
    painter.PushRunningX();
    painter.SetCurrentStaff(this);
    painter.ResetRunningX();
    // Comes after the staff is set and the running X reset, so the geometry is taken from this
    // staff's own origin.
    UpdateDeviceGeometry(painter);
    // An ossia staff shows nothing outside its brackets.
    if (IsOssia()) {
        TOssiaRanges ranges;
        for (const TOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.from, range.to);
        painter.ClipToOssiaRanges(ranges);
    }

    if (ShowsHandles(editor)) {
        ForEachHandle([&](const TLayoutRecord& handle) {
            // A negative linkedIndex means the handle has no link. The lines are drawn ahead of
            // the measures, so the music lies over them.
            if (handle.linkedIndex >= 0) painter.DrawLinkLine(handle);
        });
    }

    const uint32_t flags = GetDrawFlags(painter, editor, false);
    painter.SetObjectColor(int(flags), -1, 0);
    CScoreChunkDrawer drawer(painter);
    // A second push for the walk over the columns. Its pop brings the running X back to the
    // staff's start before the vertical events are drawn.
    painter.PushRunningX();
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i] != nullptr) m_measures[i]->Draw(drawer, flags);
        // Advances for a null measure too, so the later ones stay in their columns. Widths of 200,
        // 150 and 180 put the measures at 0, 200 and 350 from the start.
        painter.SetRunningX(painter.GetRunningX() + ColumnWidth(i));
    }
    painter.PopRunningX();
    // A pass of its own after all measures, so that a measure drawn later does not cover the
    // events of the one before it.
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->DrawVerticalEvents(drawer);
    }
    painter.PopRunningX();
    painter.RestoreObjectColor(1);
    // Undoes the clipping set above; left in place, it would cut off whatever is drawn next.
    if (IsOssia()) painter.ResetClip();
}

void CLayoutStaffEntry::DrawRecords(CScorePainter& painter, const std::vector<int32_t>& records,
                                    uint32_t flags, const TRect* clip) {
    if (m_pools.chunks == nullptr) return;
    painter.SetCurrentStaff(this);
    // The running X is not pushed here, so it stays at this staff's start afterwards.
    // CLayoutLine::Draw restores it for the whole line.
    painter.ResetRunningX();
    CScoreChunkDrawer drawer(painter);
    // On a copy: a chunk may give its rectangles back while it draws.
    const std::vector<int32_t> indexes = records;
    for (int32_t index : indexes) {
        TChunkHitRect* rect = m_pools.chunks->Get(index);
        // Each index is checked as its turn comes, since a symbol drawn earlier in the loop may
        // have released this record.
        if (rect == nullptr || !rect->IsInUse() || rect->chunk == nullptr) continue;
        const CChunk* chunk = rect->chunk;
        if (chunk->GetTag() == CTempoMarkChunk::kTag &&
            !static_cast<const CTempoMarkChunk*>(chunk)->IsShown())
            continue;
        const std::pair<int, int> range{rect->left, rect->right};
        // The test is horizontal, by the rectangle's left and right, and spares the drawing of
        // symbols outside the clip.
        if (!painter.IsRangeInClip(&range, clip)) continue;
        // A fresh copy for each symbol, or the selection of one would carry over to those after
        // it.
        uint32_t own = flags;
        if (chunk->IsPreselected()) own |= kDrawSelected;
        if (chunk->IsMarked()) own |= kDrawMarked;
        if (chunk->IsHidden()) own |= kDrawHidden;
        chunk->Draw(drawer, rect, own, 0);
    }
}

// Gives null for a negative index, a missing pool or a record no longer in use, so callers have a
// single case to test.
TChunkHitRect* CLayoutStaffEntry::GetChunkHitRect(int32_t index) const {
    if (m_pools.chunks == nullptr || index < 0) return nullptr;
    TChunkHitRect* rect = m_pools.chunks->Get(index);
    return rect != nullptr && rect->IsInUse() ? rect : nullptr;
}

// Draws one symbol outside the drawing of a line, so it sets the staff, the running X and the
// device geometry itself and puts the running X back. Unlike DrawRecords it tests neither the clip
// nor whether a tempo mark is shown.
void CLayoutStaffEntry::DrawChunkRecord(CScorePainter& painter, TChunkHitRect* record, uint32_t flags) {
    if (record == nullptr || record->chunk == nullptr) return;
    painter.PushRunningX();
    painter.SetCurrentStaff(this);
    painter.ResetRunningX();
    UpdateDeviceGeometry(painter);
    CScoreChunkDrawer drawer(painter);
    const CChunk* chunk = record->chunk;
    if (chunk->IsPreselected()) flags |= kDrawSelected;
    if (chunk->IsMarked()) flags |= kDrawMarked;
    if (chunk->IsHidden()) flags |= kDrawHidden;
    chunk->Draw(drawer, record, flags, 0);
    painter.PopRunningX();
}

void CLayoutStaffEntry::DrawChunkRecords(CScorePainter& painter, const IEditorQueries* editor,
                                         const TRect* clip) {
    DrawRecords(painter, m_chunkRecords, GetDrawFlags(painter, editor, true), clip);
}

void CLayoutStaffEntry::DrawEdgeRecords(CScorePainter& painter, const TRect* clip) {
    // The strength follows from the clip alone and not from the active staff, since these records
    // belong to the whole line.
    DrawRecords(painter, m_edgeRecords, clip != nullptr ? kColorFull : kColorBlack, clip);
}

void CLayoutStaffEntry::DrawLyricChain(CScorePainter& painter) {
    if (m_pools.chunks == nullptr) return;
    painter.SetCurrentStaff(this);
    CScoreChunkDrawer drawer(painter);
    // Collected before anything is drawn, so that the neighbours handed to DrawLyrics are
    // themselves events in use and not gaps in the record list.
    std::vector<const TChunkHitRect*> chain;
    for (int32_t index : m_lyricRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (rect != nullptr && rect->IsInUse() &&
            dynamic_cast<const CVerticalEventChunk*>(rect->chunk) != nullptr)
            chain.push_back(rect);
    }
    if (chain.empty()) return;
    // The lowest mark of the line's notes, which the lyrics pass under.
    int32_t lowest = INT32_MAX;
    // Steps grow upwards, so the smallest is the lowest. It is taken over all symbols of the staff
    // entry, which gives its lyrics one common height instead of one per note.
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (rect != nullptr && rect->IsInUse() && rect->chunk != nullptr)
            lowest = std::min(lowest, drawer.LowestMarkStep(*rect->chunk));
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        // This cast cannot give null, because the chain took in nothing but vertical events.
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chain[i]->chunk);
        // The first event has no previous one and the last no next one. In a chain of three, the
        // middle one gets both its neighbours and the ends get null on their outer side.
        drawer.DrawLyrics(*event, *chain[i], i > 0 ? chain[i - 1] : nullptr,
                          i + 1 < chain.size() ? chain[i + 1] : nullptr, lowest);
    }
}

// The single way through the handle records, shared by the link lines and DrawHandles, so that
// both skip released records alike. The visitor gets the pool's own record, not a copy.
template <class TVisit>
void CLayoutStaffEntry::ForEachHandle(TVisit visit) const {
    if (m_pools.handles == nullptr) return;
    for (int32_t index : m_handleRecords) {
        TLayoutRecord* handle = m_pools.handles->Get(index);
        if (handle != nullptr && handle->IsInUse()) visit(*handle);
    }
}

// Called by CLayoutLine::Draw after the symbols, so the handles lie on top of them. It resets the
// running X without saving it and relies on the line to restore it.
void CLayoutStaffEntry::DrawHandles(CScorePainter& painter) const {
    painter.SetCurrentStaff(this);
    painter.ResetRunningX();
    ForEachHandle([&](TLayoutRecord& handle) { painter.DrawHandle(handle); });
}
