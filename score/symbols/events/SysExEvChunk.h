#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/MidiChunk.h"

// A system-exclusive message kept in a measure: the status byte (0xF0 or 0xF7) is the record's
// kind, the message its data.
class CSysExEvChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("sysx");

    CSysExEvChunk(uint32_t id, int32_t statusKind);

    // Null, making nothing, for data longer than a record holds.
    static CSysExEvChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                          int32_t statusKind, int32_t time, const std::vector<uint8_t>& data);

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
