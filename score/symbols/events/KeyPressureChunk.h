#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/ChanPressureChunk.h"

// A polyphonic key pressure event kept in a measure: the key is value 1, the pressure value 2.
class CKeyPressureChunk : public CChanPressureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("kepr");

    explicit CKeyPressureChunk(uint32_t id);

    static CKeyPressureChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                              int32_t time, int32_t voice, int32_t pressure, int32_t key);
    int32_t GetKey() const { return m_record.value1; }

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
