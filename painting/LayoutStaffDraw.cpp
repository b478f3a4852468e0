// Drawing of a staff entry: its staves and measures, and the symbols of its record lists.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "layout/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "painting/ScoreChunkDrawer.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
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

// These three bits are set for each chunk from its own state and are added to the flags shared by
// the entry.
constexpr uint32_t kDrawSelected = 0x01;
constexpr uint32_t kDrawMarked = 0x02;
constexpr uint32_t kDrawHidden = 0x10;
// Text mode and the editor's second global mode, as the chunks read them.
constexpr uint32_t kDrawTextMode = 4096;
constexpr uint32_t kDrawSecondMode = 8192;

TOssiaRanges OssiaRangesOf(const CLayoutStaffEntry& entry) {
    TOssiaRanges ranges;
    for (const CLayoutStaffEntry::TOssiaRange& range : entry.GetOssiaRanges()) ranges.emplace_back(range.from, range.to);
    return ranges;
}

// Pool slots can be empty or no longer in use, so each index is checked before the visitor sees
// its record. The record is passed as mutable, and an entry without a handle pool visits nothing.
template <class TVisit>
void ForEachHandle(const CLayoutStaffEntry& entry, TVisit visit) {
    const TLayoutPools& pools = entry.GetPools();
    if (pools.handles == nullptr) return;
    for (int32_t index : entry.GetHandleRecords()) {
        TLayoutRecord* handle = pools.handles->Get(index);
        if (handle != nullptr && handle->IsInUse()) visit(*handle);
    }
}

// Common path for an entry's symbols and its edge records. It places the painter on the staff,
// then draws each live record that meets the clip, with the flags of its chunk added.
void DrawRecords(CScorePainter& painter, CLayoutStaffEntry& entry, const std::vector<int32_t>& records,
                 uint32_t flags, const TRect* clip) {
    const TLayoutPools& pools = entry.GetPools();
    if (pools.chunks == nullptr) return;
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    CScoreChunkDrawer drawer(painter);
    // On a copy: a chunk may give its rectangles back while it draws.
    const std::vector<int32_t> indexes = records;
    for (int32_t index : indexes) {
        TChunkHitRect* rect = pools.chunks->Get(index);
        // An index in the copied list may refer to a rectangle given back by a chunk drawn earlier
        // in this same loop. The in-use test catches that case.
        if (rect == nullptr || !rect->IsInUse() || rect->chunk == nullptr) continue;
        const CChunk* chunk = rect->chunk;
        // The tag is compared first because the static cast is valid only for a tempo mark.
        if (chunk->GetTag() == CTempoMarkChunk::kTag &&
            !static_cast<const CTempoMarkChunk*>(chunk)->IsShown())
            continue;
        const std::pair<int, int> range{rect->left, rect->right};
        if (!painter.IsRangeInClip(&range, clip)) continue;
        // Starting again from the shared flags for each chunk keeps one chunk's selection from
        // colouring the next.
        uint32_t own = flags;
        if (chunk->IsPreselected()) own |= kDrawSelected;
        if (chunk->IsMarked()) own |= kDrawMarked;
        if (chunk->IsHidden()) own |= kDrawHidden;
        chunk->Draw(drawer, rect, own, 0);
    }
}

}  // namespace

// Without an editor, and in image or all-staves mode, the program preference alone decides between
// full strength and black. Otherwise the active staff gets full strength and the others start from
// 0.
uint32_t EntryDrawFlags(const CScorePainter& painter, const CLayoutStaffEntry& entry, const IEditorQueries* editor,
                        bool forRecords) {
    if (editor == nullptr || editor->IsImageMode() || editor->IsAllStavesMode()) {
        return PreferenceBool(painter.GetProgramPreferences(), kPrefFullStrength, false) ? kColorFull
                                                                                         : kColorBlack;
    }
    uint32_t flags = editor->IsActiveStaff(&entry) ? kColorFull : 0;
    // The mode bits are meant for chunks. DrawEntry asks without them because it also passes the
    // result to the painter as a colour.
    if (forRecords) {
        const uint32_t mode = editor->GetGlobalMode();
        if (mode & IEditorQueries::kModeText) flags |= kDrawTextMode;
        if (mode & IEditorQueries::kModeSecond) flags |= kDrawSecondMode;
    }
    return flags;
}

// Builds only what is not built yet, so repeated drawing costs little. Handles wait until the
// editor shows them for this entry. The staff has to be current before its ossia ranges are copied
// to the painter.
void PrepareEntryForDrawing(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor,
                            const std::vector<TLayoutColumn>& columns) {
    if (!entry.AreChunkRecordsBuilt()) {
        entry.BuildChunkRecords(columns, false);
        const TOssiaRanges ranges = OssiaRangesOf(entry);
        painter.SetCurrentStaff(&entry);
        painter.CopyOssiaRanges(ranges);
    }
    if (!entry.AreHandlesBuilt() && entry.ShowsHandles(editor)) entry.BuildHandles();
}

// Draws the staff's measures and their vertical events, but not the symbols of the record lists,
// which DrawLine adds in a later pass. The pushes, the colour and the ossia clip are all undone
// before it returns, so the next staff starts from the same state.
void DrawEntry(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor, const TRect* clip) {
    painter.PushRunningX();
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    entry.UpdateDeviceGeometry(painter);
    // An ossia staff shows nothing outside its brackets.
    if (entry.IsOssia()) painter.ClipToOssiaRanges(OssiaRangesOf(entry));

    if (entry.ShowsHandles(editor)) {
        ForEachHandle(entry, [&](const TLayoutRecord& handle) {
            // Index 0 is a valid link, so only negative values mean that the handle has none.
            if (handle.linkedIndex >= 0) painter.DrawLinkLine(handle);
        });
    }

    const uint32_t flags = EntryDrawFlags(painter, entry, editor, false);
    painter.SetObjectColor(int(flags), -1, 0);
    CScoreChunkDrawer drawer(painter);
    // The loop moves the running x along the measures. This inner push lets the vertical events
    // below start again from the beginning of the staff.
    painter.PushRunningX();
    const std::vector<CMeasure*>& measures = entry.GetMeasures();
    for (size_t i = 0; i < measures.size(); ++i) {
        if (measures[i] != nullptr) measures[i]->Draw(drawer, flags);
        // The width is added even for a null measure, so a gap keeps its room. With columns of 100
        // and 80, the third measure starts at 180 from the first.
        painter.SetRunningX(painter.GetRunningX() + entry.ColumnWidth(i));
    }
    painter.PopRunningX();
    for (const CMeasure* measure : measures) {
        if (measure != nullptr) measure->DrawVerticalEvents(drawer);
    }
    painter.PopRunningX();
    painter.RestoreObjectColor(1);
    if (entry.IsOssia()) painter.ResetClip();
}

// Draws a single record and can be called by itself: it places the painter and updates the device
// geometry instead of relying on DrawEntry. No clip is tested, and the running x is put back at
// the end.
void DrawChunkRecord(CScorePainter& painter, CLayoutStaffEntry& entry, TChunkHitRect* record, uint32_t flags) {
    if (record == nullptr || record->chunk == nullptr) return;
    painter.PushRunningX();
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    entry.UpdateDeviceGeometry(painter);
    CScoreChunkDrawer drawer(painter);
    const CChunk* chunk = record->chunk;
    if (chunk->IsPreselected()) flags |= kDrawSelected;
    if (chunk->IsMarked()) flags |= kDrawMarked;
    if (chunk->IsHidden()) flags |= kDrawHidden;
    chunk->Draw(drawer, record, flags, 0);
    painter.PopRunningX();
}

void DrawEntryChunkRecords(CScorePainter& painter, CLayoutStaffEntry& entry, const IEditorQueries* editor,
                           const TRect* clip) {
    DrawRecords(painter, entry, entry.GetChunkRecords(), EntryDrawFlags(painter, entry, editor, true), clip);
}

// Edge records follow neither the editor nor the active staff: they take full strength when a clip
// is given and black without one.
void DrawEntryEdgeRecords(CScorePainter& painter, CLayoutStaffEntry& entry, const TRect* clip) {
    DrawRecords(painter, entry, entry.GetEdgeRecords(), clip != nullptr ? kColorFull : kColorBlack, clip);
}

// Collects the usable lyric records first, so that each event can be drawn with its true
// neighbours even where the list holds unusable records between them.
void DrawLyricChain(CScorePainter& painter, const CLayoutStaffEntry& entry) {
    const TLayoutPools& pools = entry.GetPools();
    if (pools.chunks == nullptr) return;
    painter.SetCurrentStaff(&entry);
    CScoreChunkDrawer drawer(painter);
    std::vector<const TChunkHitRect*> chain;
    for (int32_t index : entry.GetLyricRecords()) {
        const TChunkHitRect* rect = pools.chunks->Get(index);
        // A dynamic cast of a null chunk gives null, so this one test rejects both missing chunks
        // and those of other types. The later cast can then rely on its result.
        if (rect != nullptr && rect->IsInUse() &&
            dynamic_cast<const CVerticalEventChunk*>(rect->chunk) != nullptr)
            chain.push_back(rect);
    }
    if (chain.empty()) return;
    // The lowest mark of the line's notes, which the lyrics pass under.
    int32_t lowest = INT32_MAX;
    // All symbols of the entry count here, not just those with lyrics, so the whole line shares
    // one level. Steps of 3, -2 and -5 give -5.
    for (int32_t index : entry.GetChunkRecords()) {
        const TChunkHitRect* rect = pools.chunks->Get(index);
        if (rect != nullptr && rect->IsInUse() && rect->chunk != nullptr)
            lowest = std::min(lowest, drawer.LowestMarkStep(*rect->chunk));
    }
    const int32_t line = entry.GetLyricLine();
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chain[i]->chunk);
        // The first event has no previous record and the last no next one, which the null pointers
        // tell the drawer. In a chain of three, the middle event gets both.
        drawer.DrawLyrics(*event, *chain[i], i > 0 ? chain[i - 1] : nullptr,
                          i + 1 < chain.size() ? chain[i + 1] : nullptr, line, lowest);
    }
}

void DrawEntryHandles(CScorePainter& painter, const CLayoutStaffEntry& entry) {
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    ForEachHandle(entry, [&](TLayoutRecord& handle) { painter.DrawHandle(handle); });
}

void DrawVelocities(CScorePainter& painter, CLayoutStaffEntry& entry) {
    if (entry.IsOssia() || entry.GetPools().chunks == nullptr) return;
    const std::vector<std::pair<int32_t, int32_t>> markers = entry.GetVelocityMarkers();
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    for (const auto& [x, fine] : markers) painter.DrawVelocityMarker(x, fine);
}

// Draws the curve as steps: a horizontal line at the old height up to each point, then a vertical
// one to the new height. From height 3 with points (10, 5) and (30, 8) and an end at 50, it runs
// level at 3 to 10, at 5 to 30 and at 8 to 50. Nothing is drawn when the entry has no curve.
void DrawTempoCurve(CScorePainter& painter, CLayoutStaffEntry& entry, const std::vector<TLayoutColumn>& columns,
                    const CSystem* firstColumn) {
    CLayoutStaffEntry::TTempoCurve curve;
    if (!entry.GetTempoCurve(columns, firstColumn, curve)) return;
    int32_t y = curve.startFine;
    int32_t d = 0;
    painter.SetCurrentStaff(&entry);
    painter.ResetRunningX();
    for (const auto& [x, fine] : curve.points) {
        painter.DrawTempoCurveLineH(d, x, y);
        painter.DrawTempoCurveLineV(x, y, fine);
        y = fine;
        d = x;
    }
    painter.DrawTempoCurveLineH(d, curve.endX, y);
}
