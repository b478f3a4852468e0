#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/MidiChunk.h"

// A program change kept in a measure: the program is the low byte of value 1.
class CProgramChangeChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("pchg");

    explicit CProgramChangeChunk(uint32_t id);

    static CProgramChangeChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                                int32_t time, int32_t voice, int32_t program);
    int32_t GetProgram() const { return m_record.value1 & 0xFF; }
    // Nothing is recorded when the low byte equals the current program.
    bool SetProgramUndoable(CUndoTransaction* transaction, int32_t program);

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
