#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/MidiChunk.h"

// A channel pressure event kept in a measure: the pressure is value 2.
class CChanPressureChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("chpr");

    explicit CChanPressureChunk(uint32_t id, uint32_t tag = kTag);

    static CChanPressureChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                               int32_t time, int32_t voice, int32_t pressure);
    int32_t GetPressure() const { return m_record.value2; }
    // Also the pressure of a key pressure event; nothing is recorded for the current value.
    bool SetPressureUndoable(CUndoTransaction* transaction, int32_t pressure);

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
