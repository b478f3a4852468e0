#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "midi/MidiInstrumentHost.h"
#include "midi/MidiInstrumentList.h"

class CScore;

// The document's side of its MIDI model: ids from the document's counter, the document's undo
// transaction and instrument list, the score's instrument templates and the program's settings.
class CDocumentMidiHost : public IMidiInstrumentHost {
public:
    CDocumentMidiHost(CObjectIdCounter& ids, CUndoTransaction& transaction, std::function<CMidi*()> midi,
                      std::function<const CScore*()> score);
    ~CDocumentMidiHost() override;
    CDocumentMidiHost(const CDocumentMidiHost&) = delete;
    CDocumentMidiHost& operator=(const CDocumentMidiHost&) = delete;

    int32_t NextObjectId() override;
    CMidi* GetMidi() override;
    CMidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    const CInstrumentTemplateTable* GetInstrumentTemplates() override;
    IPropertiesOwner* GetApplicationSettings() override;
    CMidiInstrument* GetVoiceInstrument(CStaff& staff, int voice) override;
    void SetVoiceInstrument(CStaff& staff, int voice, CMidiInstrument* instrument) override;
    void ReleaseVoiceInstrument(CStaff& staff, int voice, const CMidiInstrument* instrument) override;
    void ChangeVoiceInstrument(CUndoTransaction& transaction, CStaff& staff, int voice, int program) override;
    CUndoTransaction* GetUndoTransaction() override { return &m_transaction; }
    CObjectIdCounter* GetObjectIdCounter() override { return &m_ids; }

private:
    CObjectIdCounter& m_ids;
    CUndoTransaction& m_transaction;
    std::function<CMidi*()> m_midi;
    std::function<const CScore*()> m_score;
    std::map<std::pair<const CStaff*, int>, CMidiInstrument*> m_voices;
    CMidiInstrumentList m_instruments;
};
