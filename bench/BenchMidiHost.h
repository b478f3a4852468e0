/*
 * Gives a MIDI model a host that supplies object ids alone: NextObjectId and GetObjectIdCounter
 * draw on the same counter, so ids taken either way come from one sequence. The getters for
 * instruments and settings return null, and the calls that change voice instruments do nothing.
 */
#pragma once

#include <cstdint>

#include "edit/ObjectIdCounter.h"
#include "midi/model/MidiInstrumentHost.h"

namespace qvbench {

// The least document a MIDI model needs: object ids and nothing else (no instrument list,
// templates or settings).
class CBenchMidiHost : public IMidiInstrumentHost {
public:
    explicit CBenchMidiHost(int32_t firstId = 0) : counter(firstId) {}
    int32_t NextObjectId() override { return counter.Next(); }
    CMidi* GetMidi() override { return nullptr; }
    CMidiInstrumentList* GetInstrumentList() override { return nullptr; }
    const CInstrumentTemplateTable* GetInstrumentTemplates() override { return nullptr; }
    IPropertiesOwner* GetApplicationSettings() override { return nullptr; }
    CMidiInstrument* GetVoiceInstrument(CStaff&, int) override { return nullptr; }
    void SetVoiceInstrument(CStaff&, int, CMidiInstrument*) override {}
    void ReleaseVoiceInstrument(CStaff&, int, const CMidiInstrument*) override {}
    void ChangeVoiceInstrument(CUndoTransaction&, CStaff&, int, int) override {}
    CObjectIdCounter* GetObjectIdCounter() override { return &counter; }

    // GetObjectIdCounter hands out this member's address, so the host must outlive its users.
    CObjectIdCounter counter;
};

}  // namespace qvbench
