#pragma once

#include "platform/core/EnfReader.h"
#include "score/symbols/spanners/LongChunkData.h"

// Spanners between two noteheads (ties, glissandi) keep no anchors: whatever anchor ids their record
// holds are not followed, and the start and end note ids come after the common fields.
inline void ReadNotePair(CLongChunkData& data, CEnfReader& reader) {
    data.GetRefList(CLongChunkData::kAnchorRefList).assign(2, 0);
    std::vector<uint32_t>& notes = data.GetRefList(CLongChunkData::kMemberRefList);
    notes.assign(2, 0);
    notes[0] = reader.ReadU32();
    notes[1] = reader.ReadU32();
}
