/*
 * Owns a document's MIDI instruments and keeps their outputs, solo choice and event-driven state
 * in step. Changes in use mark instruments as changed; the next channel lookup then sorts the list
 * and has the engine reassign ports, unless the engine holds one of the instruments. Instruments
 * for staff voices come from the document, while others are found by channel or inserted through a
 * transaction. The list also refreshes and sends the state of instruments in use and deletes those
 * that nothing refers to. Solo and percussion are plain pointers into the owned instruments, so
 * deletion has to clear them.
 */
#include "midi/instruments/MidiInstrumentList.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

constexpr unsigned kIdsPercussion = 63037;

// Order of the port assignment: bound instruments by part, staff position and slot, then the
// others by device and channel.
bool AssignmentLess(const std::unique_ptr<CMidiInstrument>& a, const std::unique_ptr<CMidiInstrument>& b) {
    int32_t slotA = 0;
    int32_t slotB = 0;
    const CStaff* staffA = a->GetStaffBinding(&slotA);
    const CStaff* staffB = b->GetStaffBinding(&slotB);
    // Exactly one of the two is bound, and the bound one goes first.
    if ((staffA != nullptr) != (staffB != nullptr)) return staffA != nullptr;
    if (staffA != nullptr) {
        // A staff without a part counts as part -1 and so sorts ahead of part 0.
        const auto partIndex = [](const CStaff* staff) {
            return staff->GetPart() != nullptr ? staff->GetPart()->GetIndex() : -1;
        };
        // Compared left to right: part 0, staff 1, slot 3 comes before part 1, staff 0, slot 0.
        return std::make_tuple(partIndex(staffA), staffA->GetIndex(), slotA) <
               std::make_tuple(partIndex(staffB), staffB->GetIndex(), slotB);
    }
    return std::make_tuple(a->GetDevice(), a->GetChannel()) <
           std::make_tuple(b->GetDevice(), b->GetChannel());
}

}  // namespace

CMidiInstrumentList::CMidiInstrumentList(IMidiInstrumentHost* document) : m_document(document) {}

// The instruments are destroyed here, while m_document is still intact, because their destructors
// reach the host through this list.
CMidiInstrumentList::~CMidiInstrumentList() {
    m_solo = nullptr;
    m_percussion = nullptr;
    m_instruments.clear();
}

// The document's root takes precedence; m_root serves a list without a document or whose document
// has no root yet.
CMidi* CMidiInstrumentList::GetRoot() const {
    CMidi* root = m_document != nullptr ? m_document->GetMidi() : nullptr;
    return root != nullptr ? root : m_root;
}

CMidiInstrument* CMidiInstrumentList::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? m_instruments[static_cast<size_t>(index)].get() : nullptr;
}

// With a document, ids come from its shared counter; without one they are unique just within this
// list's own numbering.
int32_t CMidiInstrumentList::NextId() {
    return m_document != nullptr ? m_document->NextObjectId() : ++m_ownIdCounter;
}

// Adds directly, without an undo step; InsertMidiInstrument is the undoable way.
CMidiInstrument* CMidiInstrumentList::CreateInstrument() {
    m_instruments.push_back(std::make_unique<CMidiInstrument>(NextId(), this));
    return m_instruments.back().get();
}

// The list takes ownership and the returned pointer is borrowed. It survives later sorting, which
// moves the owning pointers and not the instruments.
CMidiInstrument* CMidiInstrumentList::AddInstrument(std::unique_ptr<CMidiInstrument> instrument) {
    if (!instrument) return nullptr;
    instrument->SetList(this);
    // An id of -1 means none was given; any other id is kept, so an instrument can come back under
    // its old one.
    if (instrument->GetId() == -1) instrument->SetId(NextId());
    m_instruments.push_back(std::move(instrument));
    return m_instruments.back().get();
}

bool CMidiInstrumentList::Contains(const CMidiInstrument* instrument) const {
    return std::any_of(m_instruments.begin(), m_instruments.end(),
                       [instrument](const auto& own) { return own.get() == instrument; });
}

void CMidiInstrumentList::DeleteInstrument(CMidiInstrument* instrument) {
    const auto it = std::find_if(m_instruments.begin(), m_instruments.end(),
                                 [instrument](const auto& own) { return own.get() == instrument; });
    if (it == m_instruments.end()) return;
    // Both plain pointers are cleared before the instrument is destroyed. A later
    // GetPercussionInstrument then creates a new one.
    if (m_solo == instrument) m_solo = nullptr;
    if (m_percussion == instrument) m_percussion = nullptr;
    m_instruments.erase(it);
}

CMidiInstrument* CMidiInstrumentList::FindById(int32_t id) const {
    for (const auto& instrument : m_instruments) {
        if (instrument->GetId() == id) return instrument.get();
    }
    return nullptr;
}

// Pending assignments are brought up to date before channels are compared. The device is not
// considered, so the first match in list order wins.
CMidiInstrument* CMidiInstrumentList::FindByChannel(int channel) {
    UpdateAssignments();
    for (const auto& instrument : m_instruments) {
        if (instrument->GetChannel() == channel) return instrument.get();
    }
    return nullptr;
}

CMidiInstrument* CMidiInstrumentList::GetOrCreateInstrument(CUndoTransaction& transaction, CStaff* trackStaff,
                                                            int channelOrVoice, int program,
                                                            bool percussion) {
    // On a staff the number is a voice, clamped to 0 to 3; the program, percussion flag and
    // transaction are not used.
    if (trackStaff != nullptr) {
        return m_document != nullptr
                   ? m_document->GetVoiceInstrument(*trackStaff, std::clamp(channelOrVoice, 0, 3))
                   : nullptr;
    }
    // Without a staff the number is a channel, so 20 becomes 15. An instrument already on it is
    // returned as it is, even if its program or percussion flag differs from the request.
    const int channel = std::clamp(channelOrVoice, 0, 15);
    if (CMidiInstrument* existing = FindByChannel(channel)) return existing;
    CMidiInstrument* created =
        InsertMidiInstrument(transaction, GetRoot(), program, PlaybackEngineOf(m_document).GetFirstOutputDevice(),
                             channel, percussion, true);
    // An explicit 0 keeps the instrument from following a definition.
    if (created != nullptr) created->SetTransposition(0);
    return created;
}

// Created at the first request and then reused. Program and transposition are set to 0 explicitly,
// replacing the follow markers.
CMidiInstrument* CMidiInstrumentList::GetPercussionInstrument() {
    if (m_percussion == nullptr) {
        m_percussion = CreateInstrument();
        m_percussion->SetName(QvLoadString(kIdsPercussion));
        m_percussion->SetPercussion(true);
        m_percussion->SetProgram(0);
        m_percussion->SetTransposition(0);
    }
    return m_percussion;
}

// Null ends the solo. An instrument from outside the list is ignored and the present solo stays,
// so m_solo points into this list or is null.
void CMidiInstrumentList::SetSolo(CMidiInstrument* instrument) {
    if (instrument != nullptr && !Contains(instrument)) return;
    m_solo = instrument;
}

int CMidiInstrumentList::GetNameSet() const {
    const CInstrumentTemplateTable* table =
        m_document != nullptr ? m_document->GetInstrumentTemplates() : nullptr;
    return table != nullptr ? table->GetInstrumentNameSet() : 0;
}

// Returns false while the engine holds any of the instruments; the changed marks are then kept, so
// a later call can still act on them. With nothing changed, neither the order nor the ports are
// touched.
bool CMidiInstrumentList::UpdateAssignments() {
    if (m_document == nullptr) return true;
    IMidiPlaybackEngine& engine = PlaybackEngineOf(m_document);
    for (const auto& instrument : m_instruments) {
        if (engine.HasInstrument(instrument.get())) return false;
    }
    bool anyChanged = false;
    // The loop runs to the end even after a change is found, because each mark has to be cleared.
    for (const auto& instrument : m_instruments) {
        anyChanged = anyChanged || instrument->IsChanged();
        instrument->SetChanged(false);
    }
    if (!anyChanged) return true;
    // Instruments that compare equal keep their present order, so repeated assignments give the
    // same result.
    std::stable_sort(m_instruments.begin(), m_instruments.end(), AssignmentLess);
    return engine.ReassignPorts(GetRoot());
}

// Makes the next UpdateAssignments that is able to run sort and reassign, even if no use count
// moved.
void CMidiInstrumentList::MarkAllChanged() {
    for (const auto& instrument : m_instruments) instrument->SetChanged(true);
}

void CMidiInstrumentList::ForgetStaff(CStaff& staff) {
    for (const auto& instrument : m_instruments) {
        int32_t slot = -1;
        if (instrument->GetStaffBinding(&slot) != &staff) continue;
        // The host is told while the binding still exists, since BindToStaff does not release a
        // voice when it unbinds.
        if (m_document != nullptr) m_document->ReleaseVoiceInstrument(staff, slot, instrument.get());
        instrument->BindToStaff(nullptr, -1);
        // Losing its staff moves the instrument behind the bound ones in the assignment order, so
        // a new assignment is needed.
        instrument->SetChanged(true);
    }
}

// Instruments without events are skipped and keep their values.
void CMidiInstrumentList::RefreshFromEvents(int32_t tick) {
    const CMidi* root = GetRoot();
    for (const auto& instrument : m_instruments) {
        if (instrument->GetEventCount() <= 0) continue;
        const CMidiTrack* playing = nullptr;
        for (const CMidiTrack* track = root != nullptr ? root->GetFirstTrack() : nullptr; track != nullptr;
             track = root->GetNextTrack(track)) {
            // The search does not stop at a match, so when several tracks use the instrument, the
            // last one supplies the values.
            if (track->GetInstrumentUseCount(instrument.get()) > 0) playing = track;
        }
        instrument->RefreshPan(playing, tick);
        instrument->RefreshVolume(playing, tick);
        instrument->RefreshCurrentProgram(playing, tick);
    }
}

// Unused instruments are left out, so they send nothing that could override a used one on the same
// output.
void CMidiInstrumentList::SendSetupOfUsed() const {
    for (const auto& instrument : m_instruments) {
        if (instrument->GetEventCount() > 0) instrument->SendSetup();
    }
}

void CMidiInstrumentList::SendSustainOff() const {
    for (const auto& instrument : m_instruments) instrument->SendSustainOff();
}

// Spares instruments with events, a staff binding or a naming event, and the shared percussion
// instrument.
void CMidiInstrumentList::DeleteUnusedInstruments(CUndoTransaction& transaction) {
    // An instrument name still names its instrument, and a staff's voice keeps its own.
    std::set<const CMidiInstrument*> named;
    const CMidi* root = GetRoot();
    for (const CMidiTrack* track = root != nullptr ? root->GetFirstTrack() : nullptr; track != nullptr;
         track = root->GetNextTrack(track)) {
        for (const CMidiTrackEvent* event = track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta,
                                                                        CMidiMetaEvent::kTypeInstrumentName);
             event != nullptr;
             event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeInstrumentName)) {
            if (const auto* name = dynamic_cast<const CMidiInstrumentNameText*>(event)) named.insert(name->GetInstrument());
        }
    }
    // This outer transaction encloses the one each Delete opens, grouping the deletions.
    transaction.Begin(0);
    std::vector<int32_t> unused;
    for (const auto& instrument : m_instruments) {
        if (instrument->GetEventCount() == 0 && instrument.get() != m_percussion &&
            instrument->GetStaffBinding() == nullptr && named.count(instrument.get()) == 0)
            unused.push_back(instrument->GetId());
    }
    // Ids are collected first and looked up again here, so deleting cannot disturb the walk over
    // m_instruments or leave a stale pointer in use.
    for (int32_t id : unused) {
        if (CMidiInstrument* instrument = FindById(id)) instrument->Delete(transaction);
    }
    transaction.Commit();
}
