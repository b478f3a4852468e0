/*
 * Answers the MIDI model's requests on behalf of one document and passes playback codes on to
 * whatever displays them. The MIDI root and the score are fetched through callables on each
 * request, so no pointer to either is kept here. The voice map is shared by the instrument lookup,
 * which fills it on demand, and by the set and release calls that binding and unbinding go
 * through. Codes travel to the document's views, the mini console and the playback console, and
 * all of these need SetDocument to have been called first. Until something plays, a small engine
 * over the port manager stands in for the playback object.
 */
#include "app/document/DocumentMidiHost.h"

#include <algorithm>

#include "app/frames/MainFrame.h"
#include "app/Quavertine4Doc.h"
#include "app/playback/PcKeyboardHook.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "platform/qt/Document.h"
#include "edit/ObjectIdCounter.h"
#include "edit/ProgramProperties.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackConsole.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"

// The instrument list receives this host while it is still being built. It is declared last, so
// every other member is ready by then, and on destruction it goes first, while the voice map still
// exists.
CDocumentMidiHost::CDocumentMidiHost(CObjectIdCounter& ids, CUndoTransaction& transaction,
                                     std::function<CMidi*()> midi, std::function<const CScore*()> score)
    : m_ids(ids), m_transaction(transaction), m_midi(std::move(midi)), m_score(std::move(score)), m_instruments(this) {}

CDocumentMidiHost::~CDocumentMidiHost() = default;

int32_t CDocumentMidiHost::NextObjectId() {
    return m_ids.Next();
}

CMidi* CDocumentMidiHost::GetMidi() {
    return m_midi ? m_midi() : nullptr;
}

const CInstrumentTemplateTable* CDocumentMidiHost::GetInstrumentTemplates() {
    const CScore* score = m_score ? m_score() : nullptr;
    return score != nullptr ? &score->GetInstrumentTemplates() : nullptr;
}

IPropertiesOwner* CDocumentMidiHost::GetApplicationSettings() {
    return GetProgramProperties();
}

CMidiInstrument* CDocumentMidiHost::GetVoiceInstrument(CStaff& staff, int voice) {
    // The lookup adds a null entry for a new voice. The reference stays valid when the map grows,
    // so an instrument registered during binding shows up in it.
    CMidiInstrument*& instrument = m_voices[{&staff, voice}];
    if (instrument == nullptr) {
        // Binding registers the new instrument through SetVoiceInstrument.
        CMidiInstrument* created = m_instruments.CreateInstrument();
        if (created != nullptr) created->BindToStaff(&staff, voice);
        // Covers a binding that left the slot empty. If creation failed the slot stays null, and
        // the next call tries again.
        if (instrument == nullptr) instrument = created;
    }
    return instrument;
}

void CDocumentMidiHost::SetVoiceInstrument(CStaff& staff, int voice, CMidiInstrument* instrument) {
    m_voices[{&staff, voice}] = instrument;
}

void CDocumentMidiHost::ReleaseVoiceInstrument(CStaff& staff, int voice, const CMidiInstrument* instrument) {
    const auto it = m_voices.find({&staff, voice});
    // Erases only while the entry still holds this instrument, so a late release by a replaced
    // instrument cannot drop its successor.
    if (it != m_voices.end() && it->second == instrument) m_voices.erase(it);
}

void CDocumentMidiHost::ChangeVoiceInstrument(CUndoTransaction& transaction, CStaff& staff, int voice, int program) {
    // The staff's record of the voice is the program its instrument plays and the score saves: a
    // step of the transaction, which undo takes back.
    staff.ChangeVoiceInstrument(&transaction, voice, static_cast<uint8_t>(std::clamp(program, 0, 127)));
}

void CDocumentMidiHost::UpdateAllViews(int32_t code, CMidiHint* hint) {
    if (m_document != nullptr) m_document->UpdateAllViews(nullptr, code, hint);
    TellConsole(code);
}

void CDocumentMidiHost::NotifyMidiViews(int32_t code, const CMidiHint* hint) {
    // A null document fails this cast too, and then falls through both branches without effect.
    if (auto* document = dynamic_cast<CQuavertine4Doc*>(m_document)) {
        document->NotifyMidiViews(nullptr, code, const_cast<CMidiHint*>(hint));
    } else if (m_document != nullptr) {
        m_document->UpdateAllViews(nullptr, code, const_cast<CMidiHint*>(hint));
    }
}

void CDocumentMidiHost::TellConsole(int32_t code) const {
    if (const auto* document = dynamic_cast<const CQuavertine4Doc*>(m_document)) playback_console::Notify(document->GetMidi(), code);
}

void CDocumentMidiHost::NotifyMidiConsole(int32_t code) {
    if (code == playback_console::kCodeTransport) {
        // The keyboard is released and the take written before the consoles are told, so they hear
        // of the change when the score is already up to date.
        ReleasePcKeyboardAfterRecording();
        // A take that ended goes into the score.
        if (auto* document = dynamic_cast<CQuavertine4Doc*>(m_document)) document->WriteRecordedTake();
    }
    CMainFrame* frame = g_pApp != nullptr ? g_pApp->GetMainFrame() : nullptr;
    if (frame != nullptr && m_document != nullptr) frame->GetMiniConsole().OnPlaybackChange(m_document, code);
    TellConsole(code);
}

namespace {

// Before anything has played, the port manager still chooses the instruments' channels (the
// console shows them); nothing sounds.
class CPortsOnlyEngine final : public IMidiPlaybackEngine {
public:
    int GetFirstOutputDevice() override {
        const CMidiPortManager* ports = GetMidiPortManager();
        return ports != nullptr ? ports->GetFirstOutputDevice() : 0;
    }
    bool HasInstrument(const CMidiInstrument* instrument) override {
        const CMidiPortManager* ports = FindMidiPortManager();
        return ports != nullptr && ports->IsAssigned(instrument);
    }
    bool ReassignPorts(CMidi* root) override {
        CMidiPortManager* ports = GetMidiPortManager();
        // Having no port manager or no MIDI root counts as success, because there is nothing to
        // assign.
        return ports == nullptr || root == nullptr || ports->AutoAssignChannels(*root);
    }
    void ForgetInstrument(const CMidiInstrument* instrument) override {
        if (CMidiPortManager* ports = FindMidiPortManager()) ports->ForgetInstrument(instrument);
    }
};

}  // namespace

IMidiPlaybackEngine* CDocumentMidiHost::GetPlaybackEngine() {
    // One instance serves all documents, which works because it holds no state. The result is
    // never null, but a later call may return the real playback object, so ask again rather than
    // keep the pointer.
    static CPortsOnlyEngine portsOnly;
    CMidiPlayback* playback = GetMidiPlayback(false);
    return playback != nullptr ? static_cast<IMidiPlaybackEngine*>(playback) : &portsOnly;
}
