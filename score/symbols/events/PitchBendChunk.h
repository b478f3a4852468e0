/*
 * Declares a measure event that carries one signed number, with storage, undo and pasting
 * inherited from CMidiChunk.
 */
#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/MidiChunk.h"

// A pitch bend kept in a measure: the signed bend is value 1, 0 the centre.
class CPitchBendChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("bend");

    explicit CPitchBendChunk(uint32_t id);

    static CPitchBendChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                            int32_t time, int32_t voice, int32_t bend);
    // Returned as stored, sign included; this class applies no range on the way in or out.
    int32_t GetBend() const { return m_record.value1; }

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
