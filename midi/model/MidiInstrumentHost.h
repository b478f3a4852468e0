#pragma once

#include <cstdint>

class CInstrumentTemplateTable;
class CMidi;
class CMidiHint;
class CMidiInstrument;
class CMidiInstrumentList;
class CObjectIdCounter;
class CStaff;
class CUndoTransaction;
class IMidiPlaybackEngine;
class IPropertiesOwner;

// The document that owns a MIDI root and an instrument list, as the model uses it: the object-id
// counter, the MIDI root, the score's instrument templates, the application's settings, the voice
// instruments of the score's staves, its undo transaction, its MIDI views and its playback engine.
// The document implements it.
class IMidiInstrumentHost {
public:
    virtual ~IMidiInstrumentHost() = default;

    // The document's object-id counter, incremented; the new value.
    virtual int32_t NextObjectId() = 0;
    // The document's MIDI root; null while there is none.
    virtual CMidi* GetMidi() = 0;
    // The document's instrument list.
    virtual CMidiInstrumentList* GetInstrumentList() = 0;
    // The score's instrument template table, in which a staff's definition index points; null
    // without a score.
    virtual const CInstrumentTemplateTable* GetInstrumentTemplates() = 0;
    // The application's settings: internal setting 160 (instrument colour mode), preferences
    // 1554 + voice (voice colours).
    virtual IPropertiesOwner* GetApplicationSettings() = 0;

    // The staff's instrument of a voice, created from the document's list and bound on first use.
    virtual CMidiInstrument* GetVoiceInstrument(CStaff& staff, int voice) = 0;
    // Registers the instrument of a voice with its staff.
    virtual void SetVoiceInstrument(CStaff& staff, int voice, CMidiInstrument* instrument) = 0;
    // Clears the staff's instrument of a voice when it is still the given one.
    virtual void ReleaseVoiceInstrument(CStaff& staff, int voice, const CMidiInstrument* instrument) = 0;
    // Changes the program of a voice's instrument through the transaction.
    virtual void ChangeVoiceInstrument(CUndoTransaction& transaction, CStaff& staff, int voice,
                                       int program) = 0;

    // The document's undo transaction and the counter behind NextObjectId; null when it has none.
    virtual CUndoTransaction* GetUndoTransaction() { return nullptr; }
    virtual CObjectIdCounter* GetObjectIdCounter() { return nullptr; }
    // Hands a hint of the model (a null hint for code 19) to the document's MIDI views.
    virtual void NotifyMidiViews(int32_t code, const CMidiHint* hint) {}
    // Hands a hint of playback (code 1: a played note, 13: the playback state) to all the document's
    // views.
    virtual void UpdateAllViews(int32_t code, CMidiHint* hint) {}
    // Tells the document's consoles that the playback state (13) or the tempo (14) changed.
    virtual void NotifyMidiConsole(int32_t code) {}
    // The document's playback engine (not owned); null while none is loaded, when the model plays,
    // sends and asks nothing.
    virtual IMidiPlaybackEngine* GetPlaybackEngine() { return nullptr; }
};
