#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidiInstrumentList;
class CMidiPart;
class CMidiTrack;
class IMidiInstrumentHost;

// The MIDI model of one document: its document, its parts and, for a root without document, its
// own instrument list.
class CMidi : public CMidiObject, public IMidiScorePartner {
public:
    CMidi();
    ~CMidi() override;

    IMidiInstrumentHost* GetDocument() const { return m_document; }
    void AttachDocument(IMidiInstrumentHost* document) { m_document = document; }
    // The list a root without document uses (not owned).
    void SetOwnInstrumentList(CMidiInstrumentList* list) { m_ownInstrumentList = list; }
    CMidiInstrumentList* GetOwnInstrumentList() const { return m_ownInstrumentList; }
    // The document's list, else the own one.
    CMidiInstrumentList* GetInstrumentList() const;
    // A new id from the document's counter; 0 for a root without document.
    int32_t NewObjectId();

    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CMidiPart* GetPart(int index) const;
    int GetPartIndex(const CMidiPart* part) const;
    // Takes the part at the index (appended past the end); always true.
    bool InsertPart(int index, std::unique_ptr<CMidiPart> part);
    // The score side. The model is not built from the score yet.
    void AttachScore(CScore* score) override {}
    void InsertPart(CMidiSyncObject& midiPart) override {}
    void RemovePart(CMidiSyncObject& midiPart) override {}
    uint16_t GetDeviceVolume(int table, int device) const override;
    void SetDeviceVolume(int table, int device, uint16_t volume) override;
    // There is no automatic drum track yet: both stay as given.
    void GetDrumTrackMixer(int32_t& pan, int32_t& volume) const override {}
    void SetPercussionMixer(int32_t pan, int32_t volume) override;
    void SetQuarterTempo(int32_t beatsPerMinute) override { m_quarterTempo = beatsPerMinute; }
    int32_t GetQuarterTempo() const { return m_quarterTempo; }

    // Track 0 of part 0; null when there is none.
    CMidiTrack* GetFirstTrack() const;
    // The next track of the same part, else track 0 of the next part; null argument: the first track.
    CMidiTrack* GetNextTrack(const CMidiTrack* track) const;

private:
    IMidiInstrumentHost* m_document = nullptr;
    CMidiInstrumentList* m_ownInstrumentList = nullptr;
    std::vector<std::unique_ptr<CMidiPart>> m_parts;
    static constexpr int kDeviceCount = 32;
    uint16_t m_deviceVolumes[2][kDeviceCount];
    int32_t m_quarterTempo = 120;
};
