/*
 * Edits the score through the layout's staff entries: margins, verses, voices, moved or cleared
 * content and the deletion of a staff from a line. The entry methods turn the request into a list
 * of measures and then work on the score's own objects, leaving the entry's fields as they are.
 * Deletion is the long path: DeleteMeasures takes a view of the line, and DeleteEntryMeasures uses
 * it to pick a staff that receives the music, notes clefs and sounding keys, moves and clears, and
 * finally restores what the move has altered.
 */
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutEditViews.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/spanners/OssiaChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"

namespace {

constexpr uint32_t kTextTag = CTextChunk::kTag;
constexpr uint32_t kOssiaSegmentTag = enf::Tag("oss~");

void ForEachEvent(const std::vector<CMeasure*>& measures, const TVerticalEventVisit& visit) {
    for (CMeasure* measure : measures) {
        if (!measure) continue;
        // Gathered anew for each measure and before its first visit, so the loop does not walk the
        // measure's own containers while a visit changes them.
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (CVerticalEventChunk* event : events) visit(*event);
    }
}

// The clef in force after the last of the measures, and the measure that follows them.
struct TClefCarry {
    CMeasure* after = nullptr;
    // Stays 0 when no clef was found, which KeepClef takes as nothing to restore.
    int32_t kind = 0;
    bool hidden = false;
};

TClefCarry ClefAfter(const std::vector<CMeasure*>& measures) {
    TClefCarry carry;
    CMeasure* last = measures.empty() ? nullptr : measures.back();
    if (last == nullptr) return carry;
    carry.after = last->GetNextMeasure();
    // The largest possible position lies behind everything in the measure, so a clef change in the
    // middle of it counts as well.
    if (const CClefChunk* clef = last->GetClefAt(INT32_MAX)) {
        carry.kind = clef->GetKind();
        carry.hidden = clef->IsHidden();
    }
    return carry;
}

// The measure after keeps the clef it had in force: a clef of its own at its start unless the
// clef in force there is already of that kind.
void KeepClef(CUndoTransaction* transaction, const TClefCarry& carry) {
    CMeasure* after = carry.after;
    // Nothing to do at the end of the staff, without a known clef, or where the measure opens with
    // a clef that already decides for itself.
    if (after == nullptr || carry.kind == 0 || after->FindClefAtStart() != nullptr) return;
    const CClefChunk* now = after->GetClefAt(0);
    if (now != nullptr && now->GetKind() == carry.kind) return;
    CObjectIdCounter* counter = after->GetStaff() != nullptr ? after->GetStaff()->GetIdCounter() : nullptr;
    // The transaction numbers the new clef if there is one, otherwise the staff's own counter
    // does; with neither the id is 0.
    const auto id = static_cast<uint32_t>(transaction != nullptr ? transaction->NextObjectId()
                                          : counter != nullptr ? counter->Next() : 0);
    CClefChunk* clef = CClefChunk::InsertClef(transaction, after, 0, id);
    if (clef == nullptr) return;
    clef->SetHidden(transaction, carry.hidden);
    clef->ChangeKind(transaction, carry.kind);
}

}  // namespace

TEntryView ViewOfEntry(const CLayoutStaffEntry& entry) {
    TEntryView view;
    view.staff = entry.GetStaff();
    view.measures = entry.GetMeasures();
    view.ossiaKind = entry.GetOssiaKind();
    return view;
}

// Keeps the order of the line's entries, so an index from IndexOfStaffEntry can be used on the
// view as it stands.
TLineView ViewOfLine(const CLayoutLine& line) {
    TLineView view;
    for (int32_t i = 0; i < line.GetStaffCount(); ++i) view.entries.push_back(ViewOfEntry(*line.GetStaffEntry(i)));
    return view;
}

bool MoveMeasureContents(CUndoTransaction* transaction, const std::vector<CMeasure*>& from,
                         const std::vector<CMeasure*>& to, bool withClefs) {
    // Measures are paired by position, so lists of different length are refused before anything
    // has moved.
    if (from.size() != to.size()) return false;
    for (size_t i = 0; i < from.size(); ++i) {
        // A pair with a missing measure, or with the same measure on both sides, is passed over
        // and the result is still true.
        if (!from[i] || !to[i] || from[i] == to[i]) continue;
        // On a copy: every move takes the chunk out of the list.
        std::vector<CMeasureChunk*> chunks(from[i]->GetChunks().begin(), from[i]->GetChunks().end());
        for (CMeasureChunk* chunk : chunks) {
            if (chunk->GetTag() == kTextTag || (!withClefs && chunk->GetTag() == CClefChunk::kTag)) continue;
            chunk->MoveToMeasure(transaction, to[i]);
        }
    }
    return true;
}

void ClearAndHideMeasures(CUndoTransaction* transaction, const std::vector<CMeasure*>& measures) {
    for (CMeasure* measure : measures) {
        if (measure) measure->ClearChunks(transaction, true);
    }
}

// Works from the view alone and asks no layout object again. The order matters: clefs and sounding
// keys are read first, then the music moves, key signatures are handed on, the measures are
// cleared, and only then are clefs and keys compared and put right.
void DeleteEntryMeasures(CUndoTransaction* transaction, const TLineView& line, size_t entryIndex) {
    const std::vector<TEntryView>& entries = line.entries;
    // Tested before Begin, so a bad index opens no undo step.
    if (entryIndex >= entries.size()) return;
    const TEntryView& entry = entries[entryIndex];
    if (transaction) transaction->Begin(kStepDeleteStaff);
    // The content goes to the nearest regular entry: upwards from the line's last entry, else down.
    const TEntryView* keeper = nullptr;
    if (entryIndex + 1 == entries.size()) {
        // The test reads j before lowering it, so the unsigned index ends at 0 without wrapping:
        // from entry 2 it looks at 1, then 0. If no regular entry lies in the chosen direction,
        // keeper stays null and no music is moved.
        for (size_t j = entryIndex; j-- > 0 && !keeper;) {
            if (entries[j].ossiaKind == 0) keeper = &entries[j];
        }
    } else {
        for (size_t j = entryIndex + 1; j < entries.size() && !keeper; ++j) {
            if (entries[j].ossiaKind == 0) keeper = &entries[j];
        }
    }
    // Clefs go with the music they stand in: both staves keep the clef they had in force after the
    // line.
    const TClefCarry removedClef = ClefAfter(entry.measures);
    const TClefCarry keeperClef = keeper != nullptr ? ClefAfter(keeper->measures) : TClefCarry{};
    // The music moved keeps sounding as written: the removed staff's clefs stay behind, and each
    // head it takes is written again under the keeper's clefs for the key it sounded.
    std::vector<std::pair<CNoteChunk*, int32_t>> sounding;
    if (keeper) {
        for (CMeasure* measure : entry.measures) {
            if (!measure) continue;
            std::vector<CVerticalEventChunk*> events;
            measure->CollectVerticalEvents(events);
            for (CVerticalEventChunk* event : events) {
                std::vector<CNoteChunk*> notes;
                event->CollectStemNotes(notes);
                // Read while the note still stands under the removed staff's clefs; after the move
                // the same call answers for the keeper's.
                for (CNoteChunk* note : notes) sounding.emplace_back(note, note->GetMidiKey(false));
            }
        }
        MoveMeasureContents(transaction, entry.measures, keeper->measures, false);
    }
    // The staff's own ossia entries go with it.
    for (size_t j = entryIndex; j-- > 0 && entries[j].ossiaKind == 1;) ClearAndHideMeasures(transaction, entries[j].measures);
    for (size_t j = entryIndex + 1; j < entries.size() && entries[j].ossiaKind == 2; ++j) {
        ClearAndHideMeasures(transaction, entries[j].measures);
    }
    // Key signatures (and opening clefs) carry on into the following measures.
    for (CMeasure* measure : entry.measures) {
        CMeasure* next = measure ? measure->GetNextMeasure() : nullptr;
        if (next) measure->MoveKeySignatureTo(transaction, next);
    }
    ClearAndHideMeasures(transaction, entry.measures);
    // Only now does the following measure show the clef it is left with, so a clef is added just
    // where the deletion made a difference.
    KeepClef(transaction, removedClef);
    KeepClef(transaction, keeperClef);
    for (const auto& [note, key] : sounding) {
        // Runs after the clefs are settled, because the key read here depends on them. A recorded
        // key of 0 or less is not written back, and a note that still sounds the same is left
        // alone.
        if (key > 0 && note->GetMidiKey(false) != key) note->SetMidiKeyUndoable(key, transaction);
    }
    CSystemManager* manager = entry.staff ? entry.staff->GetSystemManager() : nullptr;
    // Goes from the part's first measure down through the measures below it, so the voices are
    // arranged across the staves and not only in the two that changed.
    for (CMeasure* measure = manager ? manager->GetFirstMeasure(false) : nullptr; measure;
         measure = measure->GetMeasureBelow(false)) {
        measure->ArrangeVoices(transaction, false, false);
    }
    // Closes the step opened at the top. No path between the two returns early, and a new one
    // would have to commit as well.
    if (transaction) transaction->Commit();
}

// SetMargins takes all three distances at once, so the two that do not change are passed from the
// entry. The new value goes to the measures only; m_spaceAbove is not written here. The next two
// methods work the same way.
void CLayoutStaffEntry::SetSpaceAbove(CUndoTransaction* transaction, int32_t value) const {
    for (CMeasure* measure : m_measures) {
        if (measure) measure->SetMargins(transaction, value, m_spaceBelow, m_staffSpace);
    }
}

void CLayoutStaffEntry::SetSpaceBelow(CUndoTransaction* transaction, int32_t value) const {
    for (CMeasure* measure : m_measures) {
        if (measure) measure->SetMargins(transaction, m_spaceAbove, value, m_staffSpace);
    }
}

void CLayoutStaffEntry::SetStaffSpace(CUndoTransaction* transaction, int32_t value) const {
    for (CMeasure* measure : m_measures) {
        if (measure) measure->SetMargins(transaction, m_spaceAbove, m_spaceBelow, value);
    }
}

// Leaves withClefs at its default of true, so clefs move too, unlike in a staff deletion. The
// result is false if the entries differ in their number of measures.
bool CLayoutStaffEntry::MoveContentsTo(CUndoTransaction* transaction, const CLayoutStaffEntry& other) const {
    const std::vector<CMeasure*> from = m_measures;
    const std::vector<CMeasure*> to = other.m_measures;
    return MoveMeasureContents(transaction, from, to);
}

void CLayoutStaffEntry::ClearMeasures(CUndoTransaction* transaction) const {
    const std::vector<CMeasure*> measures = m_measures;
    ClearAndHideMeasures(transaction, measures);
}

// Returns the number of measures in the entry, not how many verses or events were changed.
int32_t CLayoutStaffEntry::RemoveVerse(CUndoTransaction* transaction, int32_t verse) const {
    const std::vector<CMeasure*> measures = m_measures;
    ForEachEvent(measures, [&](CVerticalEventChunk& event) { event.RemoveVerseUndoable(transaction, verse); });
    // A second pass, so that the counts are taken after every event has dropped the verse.
    for (CMeasure* measure : measures) {
        if (measure) measure->UpdateVerseCount();
    }
    return static_cast<int32_t>(measures.size());
}

void CLayoutStaffEntry::InsertVerse(CUndoTransaction* transaction, int32_t verse) const {
    const std::vector<CMeasure*> measures = m_measures;
    ForEachEvent(measures, [&](CVerticalEventChunk& event) { event.InsertVerseUndoable(transaction, verse); });
    for (CMeasure* measure : measures) {
        if (measure) measure->UpdateVerseCount();
    }
}

void CLayoutStaffEntry::ForEachVerticalEvent(const TVerticalEventVisit& visit) const {
    const std::vector<CMeasure*> measures = m_measures;
    ForEachEvent(measures, visit);
}

// Turns the entry into a range of measure indices on its staff. For an entry holding measures 4 to
// 7 of 20, the operation runs on 4 to 7, or on 4 to 19 with toEnd.
void CLayoutStaffEntry::ApplyVoiceOperation(const TVoiceOperation& operation, int32_t voice, bool toEnd) const {
    if (!m_staff || m_measures.empty()) return;
    const int32_t first = m_staff->FindMeasureIndex(m_measures.front());
    const int32_t last = toEnd ? m_staff->GetMeasureCount() - 1 : m_staff->FindMeasureIndex(m_measures.back());
    // Also catches a last measure the staff does not know, whose negative index is below first.
    if (first < 0 || last < first) return;
    // The measures first: the operation may lay the part out again.
    std::vector<CMeasure*> measures;
    for (int32_t i = first; i <= last; ++i) measures.push_back(m_staff->GetMeasure(i));
    for (CMeasure* measure : measures) {
        if (measure) operation(*measure, voice);
    }
}

void CLayoutStaffEntry::DeleteMeasures(CUndoTransaction* transaction) const {
    // An entry outside any line is treated as a line of one. There is then no other staff to
    // receive the music, so it is cleared without being moved.
    if (!m_line) {
        TLineView alone;
        alone.entries.push_back(ViewOfEntry(*this));
        DeleteEntryMeasures(transaction, alone, 0);
        return;
    }
    const int32_t index = m_line->IndexOfStaffEntry(this);
    if (index < 0) return;
    DeleteEntryMeasures(transaction, ViewOfLine(*m_line), static_cast<size_t>(index));
}

bool CLayoutStaffEntry::HasVoice(int32_t voice) const {
    return std::any_of(m_measures.begin(), m_measures.end(),
                       [voice](const CMeasure* measure) { return measure && measure->IsVoiceUsed(voice); });
}

// An entry without a staff counts as regular.
int32_t CLayoutStaffEntry::GetOssiaKind() const { return m_staff ? m_staff->GetOssiaPosition() : 0; }

// Unlike in FindChunkAt, x is already counted from the entry's start, and the height is not
// tested. A segment without range data does not end the search.
COssiaChunkData* CLayoutStaffEntry::FindOssiaRangeAt(int32_t x) const {
    if (!m_pools.chunks) return nullptr;
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (!rect || !rect->IsInUse() || !rect->chunk || rect->chunk->GetTag() != kOssiaSegmentTag) continue;
        if (x < rect->left || x > rect->right) continue;
        auto* segment = dynamic_cast<COssiaChunk*>(rect->chunk);
        if (auto* data = segment ? dynamic_cast<COssiaChunkData*>(segment->GetData()) : nullptr) return data;
    }
    return nullptr;
}
