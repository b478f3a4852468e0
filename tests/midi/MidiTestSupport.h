#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "score/containers/Staff.h"
#include "score/tables/InstrumentTemplateTable.h"

class CUndoTransaction;

namespace qvtest {

// Bytes as upper-case hex pairs with the separator between them.
inline std::string HexBytes(const std::vector<uint8_t>& bytes, std::string_view separator = " ") {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += separator;
        // The high four bits come first: 0x3C gives 3 and then 12, written "3C".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// A document for the instrument list: its own id counter, root, template table, settings and a
// record of the staves' voice instruments.
class TFakeDocument : public IMidiInstrumentHost {
public:
    // The list gets this document while the root, declared after it, is not yet built, so the
    // list's constructor must not use the root. Attaching waits for the body, when every member
    // exists. The engine is borrowed and is not deleted here.
    explicit TFakeDocument(IMidiPlaybackEngine* playback = nullptr) : engine(playback), list(this) {
        root.AttachDocument(this);
        settings.CreatePreferences(false);
        settings.CreateInternalSettings(false);
    }
    int32_t NextObjectId() override { return idCounter.Next(); }
    CMidi* GetMidi() override { return &root; }
    CMidiInstrumentList* GetInstrumentList() override { return &list; }
    const CInstrumentTemplateTable* GetInstrumentTemplates() override {
        return withTemplates ? &templates : nullptr;
    }
    IPropertiesOwner* GetApplicationSettings() override { return &settings; }
    CMidiInstrument* GetVoiceInstrument(CStaff& staff, int voice) override {
        // Looking up a missing key adds a null entry, and the reference to it stays valid while
        // other entries are added. The new instrument is not stored here: the slot is filled only
        // if the binding calls SetVoiceInstrument for the same staff and voice, and otherwise null
        // is returned.
        CMidiInstrument*& instrument = voices[{&staff, voice}];
        if (instrument == nullptr) {
            CMidiInstrument* created = list.CreateInstrument();
            created->BindToStaff(&staff, voice);
        }
        return instrument;
    }
    void SetVoiceInstrument(CStaff& staff, int voice, CMidiInstrument* instrument) override {
        voices[{&staff, voice}] = instrument;
    }
    void ReleaseVoiceInstrument(CStaff& staff, int voice, const CMidiInstrument* instrument) override {
        const auto it = voices.find({&staff, voice});
        // The slot is cleared only if it still holds the instrument that lets go. If B has
        // replaced A in a voice, a late release by A leaves B in place.
        if (it != voices.end() && it->second == instrument) it->second = nullptr;
    }
    void ChangeVoiceInstrument(CUndoTransaction&, CStaff& staff, int voice, int program) override {
        // Only the request is noted; no instrument changes and nothing is recorded in the
        // transaction.
        voiceProgramChanges.push_back({voice, program});
    }
    CObjectIdCounter* GetObjectIdCounter() override { return &idCounter; }
    // The transaction MIDI edits record into, when a test shares one (a score document's, say).
    CUndoTransaction* GetUndoTransaction() override { return sharedTransaction; }
    IMidiPlaybackEngine* GetPlaybackEngine() override { return engine; }
    // Each hint as "code", or "code:id" for the remove hints.
    void NotifyMidiViews(int32_t code, const CMidiHint* hint) override {
        // A null hint fails both casts and leaves the bare code. Code 5 with a track remove hint
        // of id 12 gives "5:12".
        std::string text = std::to_string(code);
        if (const auto* track = dynamic_cast<const CMidiTrackRemoveHint*>(hint)) text += ":" + std::to_string(track->GetId());
        if (const auto* part = dynamic_cast<const CMidiPartRemoveHint*>(hint)) text += ":" + std::to_string(part->GetId());
        hints.push_back(text);
    }

    // The engine the document hands to its model; null plays nothing.
    IMidiPlaybackEngine* engine = nullptr;
    CObjectIdCounter idCounter{100};
    CUndoTransaction* sharedTransaction = nullptr;
    CInstrumentTemplateTable templates{CInstrumentTemplateTable::TEmpty()};
    bool withTemplates = true;
    IPropertiesOwner settings;
    // Keyed by staff and voice number. The instruments are borrowed, and a released voice stays in
    // the map as null.
    std::map<std::pair<CStaff*, int>, CMidiInstrument*> voices;
    std::vector<std::pair<int, int>> voiceProgramChanges;
    std::vector<std::string> hints;
    // Its instruments release their voices while the rest still exists.
    CMidiInstrumentList list;
    // Declared last: its events leave their instruments while the list still exists.
    CMidi root;
};

// A playback engine that keeps what it is sent and told; a document hands it to its model.
class TRecordingEngine : public IMidiPlaybackEngine {
public:
    bool HasPlaybackWindow() override { return window; }
    void SendEvent(const TMidiShortMessage& m) override {
        // All numbers are decimal: status 0x90 with data 60 and 100 is kept as "event 144 60 100".
        sent.push_back("event " + std::to_string(m.status) + " " + std::to_string(m.data1) + " " +
                       std::to_string(m.data2));
    }
    void SendEngineWord(uint32_t word) override { sent.push_back("word " + std::to_string(word)); }
    void SendEngineMessage(uint32_t word, uint32_t mask) override {
        sent.push_back("message " + std::to_string(word) + " mask " + std::to_string(mask));
    }
    uint32_t PackEngineWordPortChannel(int code, int port, int channel, int value) override {
        // The code takes the top eight bits, then come four for the port, four for the channel and
        // sixteen for the value. Code 1, port 2, channel 3 and value 5 give 0x01230005. Larger
        // numbers are cut to their field, so port 17 becomes 1, and a value of -1 becomes 0xFFFF.
        return uint32_t(code) << 24 | uint32_t(port & 0xF) << 20 | uint32_t(channel & 0xF) << 16 |
               (uint32_t(value) & 0xFFFF);
    }
    int GetFirstOutputDevice() override { return firstDevice; }
    // With nothing held, the answer is true only for a null instrument.
    bool HasInstrument(const CMidiInstrument* instrument) override { return held == instrument; }
    bool ReassignPorts(CMidi*) override {
        // Reports success without touching any port; tests read the count.
        ++reassignments;
        return true;
    }
    void OnProgramChanged(CMidiInstrument*, int program) override {
        told.push_back("program " + std::to_string(program));
    }
    void OnVolumeChanged(CMidiInstrument*, int volume) override {
        told.push_back("volume " + std::to_string(volume));
    }
    void OnPanChanged(CMidiInstrument*, int pan) override { told.push_back("pan " + std::to_string(pan)); }
    void OnTranspositionChanged(CMidiInstrument*, int t) override {
        told.push_back("transposition " + std::to_string(t));
    }
    bool GetPortSettings(int device, int channel, TMidiPortSettings& settings) override {
        // Without settings from the test the query fails and the caller's structure is left as it
        // was.
        if (!port) return false;
        settings = *port;
        return true;
    }
    // Each channel gets a colour of its own: channel 3 gives 0x010003.
    uint32_t GetChannelColor(int channel) override { return 0x010000u + uint32_t(channel); }

    bool window = true;
    int firstDevice = 2;
    const CMidiInstrument* held = nullptr;
    int reassignments = 0;
    std::unique_ptr<TMidiPortSettings> port;
    // Messages for output go here and change notices go to the other list, so the order between
    // the two kinds is not kept.
    std::vector<std::string> sent;
    std::vector<std::string> told;
};

}  // namespace qvtest
