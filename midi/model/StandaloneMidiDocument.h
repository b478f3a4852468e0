#pragma once

#include <cstdint>

#include "edit/ObjectIdCounter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"

// A MIDI model that is its own document: object ids from its own counter and an instrument list of
// its own, with no score, instrument templates or settings behind it. For reading and writing MIDI
// files outside the program's documents (tools, fuzzing, benchmarks).
class CStandaloneMidiDocument : public IMidiInstrumentHost {
public:
    CStandaloneMidiDocument() : list(this) { root.AttachDocument(this); }
    CStandaloneMidiDocument(const CStandaloneMidiDocument&) = delete;
    CStandaloneMidiDocument& operator=(const CStandaloneMidiDocument&) = delete;

    int32_t NextObjectId() override { return counter.Next(); }
    CMidi* GetMidi() override { return &root; }
    CMidiInstrumentList* GetInstrumentList() override { return &list; }
    const CInstrumentTemplateTable* GetInstrumentTemplates() override { return nullptr; }
    IPropertiesOwner* GetApplicationSettings() override { return nullptr; }
    CMidiInstrument* GetVoiceInstrument(CStaff&, int) override { return nullptr; }
    void SetVoiceInstrument(CStaff&, int, CMidiInstrument*) override {}
    void ReleaseVoiceInstrument(CStaff&, int, const CMidiInstrument*) override {}
    void ChangeVoiceInstrument(CUndoTransaction&, CStaff&, int, int) override {}
    CObjectIdCounter* GetObjectIdCounter() override { return &counter; }

    CObjectIdCounter counter;
    CMidiInstrumentList list;
    CMidi root;
};
