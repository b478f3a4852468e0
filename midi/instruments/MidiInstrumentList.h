#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CStaff;
class CUndoTransaction;
class IMidiInstrumentHost;

// The instruments of one document (or of a MIDI root without document), shared by its score staves
// and its MIDI model, with the soloed instrument and the document's percussion instrument.
class CMidiInstrumentList {
public:
    explicit CMidiInstrumentList(IMidiInstrumentHost* document = nullptr);
    ~CMidiInstrumentList();
    CMidiInstrumentList(const CMidiInstrumentList&) = delete;
    CMidiInstrumentList& operator=(const CMidiInstrumentList&) = delete;

    IMidiInstrumentHost* GetDocument() const { return m_document; }
    // The root of a list without document.
    void SetMidi(CMidi* root) { m_root = root; }
    // The document's MIDI root, else the list's own.
    CMidi* GetRoot() const;

    int GetCount() const { return static_cast<int>(m_instruments.size()); }
    CMidiInstrument* GetAt(int index) const;

    // A new instrument with the next object id, appended.
    CMidiInstrument* CreateInstrument();
    // Takes the instrument (nothing when it is already here); one without id gets the next id.
    CMidiInstrument* AddInstrument(std::unique_ptr<CMidiInstrument> instrument);
    // Deletes the instrument when it is in the list; the solo and percussion references go with it.
    void DeleteInstrument(CMidiInstrument* instrument);
    bool Contains(const CMidiInstrument* instrument) const;
    CMidiInstrument* FindById(int32_t id) const;
    // After UpdateAssignments, the first instrument on the channel.
    CMidiInstrument* FindByChannel(int channel);
    // The instrument of a voice of the staff a track is linked to (voice clamped to 0..3), or else of
    // a channel (clamped to 0..15), inserted through the transaction when there is none yet.
    CMidiInstrument* GetOrCreateInstrument(CUndoTransaction& transaction, CStaff* trackStaff,
                                           int channelOrVoice, int program, bool percussion);
    // The document's percussion instrument ("Percussion"), made on first use.
    CMidiInstrument* GetPercussionInstrument();

    CMidiInstrument* GetSolo() const { return m_solo; }
    // An instrument of another list is ignored; null clears the solo.
    void SetSolo(CMidiInstrument* instrument);
    // The program-name set of the document's score; 0 without.
    int GetNameSet() const;

    // Orders the instruments (bound ones by part, staff and slot, then the others by device and
    // channel) and has the port manager reassign the ports when the set of used instruments
    // changed. False when the port manager holds one of them.
    bool UpdateAssignments();
    void MarkAllChanged();
    // The staff is going for good: the instruments of its voices let go of it and are no longer
    // found for it, so that nothing reaches the staff once it is freed.
    void ForgetStaff(CStaff& staff);
    // Every used instrument refreshes pan, volume and current program at the tick from the last
    // track (parts and tracks in order) that plays on it.
    void RefreshFromEvents(int32_t tick);
    void SendSetupOfUsed() const;
    void SendSustainOff() const;
    // Deletes every instrument no event plays on, except the percussion instrument, the instruments
    // of staff voices and those an instrument name names.
    void DeleteUnusedInstruments(CUndoTransaction& transaction);

private:
    int32_t NextId();

    std::vector<std::unique_ptr<CMidiInstrument>> m_instruments;
    CMidiInstrument* m_solo = nullptr;
    CMidiInstrument* m_percussion = nullptr;
    IMidiInstrumentHost* m_document = nullptr;
    CMidi* m_root = nullptr;
    // Ids of a list without document.
    int32_t m_ownIdCounter = 0;
};
