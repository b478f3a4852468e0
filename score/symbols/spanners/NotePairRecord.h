#pragma once

#include <cstdint>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

// Spanners between two noteheads (ties, glissandi) keep no anchors: whatever anchor ids their record
// holds are not followed, and the start and end note ids come after the common fields.
inline void ReadNotePair(CLongChunkData& data, CEnfReader& reader) {
    data.GetRefList(CLongChunkData::kAnchorRefList).assign(2, 0);
    TRefIds& notes = data.GetRefList(CLongChunkData::kMemberRefList);
    notes.assign(2, 0);
    notes[0] = reader.ReadU32();
    notes[1] = reader.ReadU32();
}

// Pastes a spanner between two noteheads: a copy of the tag joining the copies of both notes, or
// nothing when either note was not pasted (a lone end note would take the copy's start slot).
inline CLongChunkData* PasteNotePair(uint32_t tag, const CNoteChunk* startNote, const CNoteChunk* endNote,
                                     CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map) {
    if (map == nullptr || target == nullptr || transaction == nullptr) return nullptr;
    if (startNote == nullptr || endNote == nullptr) return nullptr;
    auto* start = dynamic_cast<CNoteChunk*>(map->Find(startNote->GetId()));
    auto* end = dynamic_cast<CNoteChunk*>(map->Find(endNote->GetId()));
    if (start == nullptr || end == nullptr) return nullptr;
    const auto id = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, target, tag, id, 0)) return nullptr;
    CLongChunkData* copy = target->FindChunkById(id);
    if (copy == nullptr) return nullptr;
    SpannerAtoms::Associate(transaction, copy, start, true);
    SpannerAtoms::Associate(transaction, copy, end, true);
    return copy;
}
