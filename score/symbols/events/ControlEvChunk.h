/*
 * Declares a measure event with two bases: CMidiChunk gives it storage, undo and pasting, and
 * IControlChange lets its controller, value and time be asked for by event index.
 */
#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/ControlChange.h"
#include "score/symbols/events/MidiChunk.h"

// A controller change kept in a measure: the controller is value 1, its value value 2.
class CControlEvChunk : public CMidiChunk, public IControlChange {
public:
    static constexpr uint32_t kTag = enf::Tag("ctrl");

    explicit CControlEvChunk(uint32_t id);

    // Needs a transaction with an open step; null when nothing could be inserted.
    static CControlEvChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                            int32_t time, int32_t voice, int32_t controller, int32_t value);

    int32_t GetChangeKind() override;
    int32_t GetChannel(int32_t event) override;
    int32_t GetController(int32_t event) override;
    int32_t GetValue(int32_t event) override;
    // Nothing is recorded for the current value.
    bool SetValueUndoable(CUndoTransaction* transaction, int32_t value) override;
    // Declaring this overload hides the GetTime inherited from CMidiChunk; the using declaration
    // below makes it callable again.
    int32_t GetTime(int32_t event) override;
    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                              int32_t time) override;
    using CMidiChunk::GetTime;

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    // Passes on the voice, controller and value of this chunk; only measure, id and time are new.
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
