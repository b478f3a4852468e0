#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"

class CDocument;
class CScore;

// The document's side of its MIDI model: ids from the document's counter, the document's undo
// transaction and instrument list, the score's instrument templates, the program's settings, the
// document's views and the program's playback.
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
    // The views that hear of playback: the document's, and the main frame's mini console.
    void SetDocument(CDocument* document) { m_document = document; }
    void UpdateAllViews(int32_t code, CMidiHint* hint) override;
    // The model's hints (parts and tracks coming and going) reach the document's views.
    void NotifyMidiViews(int32_t code, const CMidiHint* hint) override;
    void NotifyMidiConsole(int32_t code) override;
    // The program's playback object once it exists.
    IMidiPlaybackEngine* GetPlaybackEngine() override;

private:
    // The playback console hears every code the views do.
    void TellConsole(int32_t code) const;

    CObjectIdCounter& m_ids;
    CUndoTransaction& m_transaction;
    std::function<CMidi*()> m_midi;
    std::function<const CScore*()> m_score;
    std::map<std::pair<const CStaff*, int>, CMidiInstrument*> m_voices;
    CDocument* m_document = nullptr;
    CMidiInstrumentList m_instruments;
};
