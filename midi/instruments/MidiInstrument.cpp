/*
 * Keeps the output settings of one MIDI instrument and reports changes to the playback engine,
 * reached through the owning list's host. Reads resolve in layers: a program change in force comes
 * before the instrument's own program, which comes before the staff's definition, with 255 and 100
 * marking values that follow the definition. Binding to a staff voice copies that voice's record;
 * from then on the program lives in the staff. Pan, volume and current program can be refreshed
 * from track events, and the Send methods put the resulting state on the output. Undoable edits go
 * through a transaction, while the plain setters act directly.
 */
#include "midi/instruments/MidiInstrument.h"

#include "edit/PropertiesOwner.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/instruments/MidiInstrumentOps.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "platform/core/StringTable.h"
#include "score/containers/Staff.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"

namespace {

// The low four bits of these status bytes are free for the channel, which the senders OR in.
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kControllerVolume = 7;
constexpr uint8_t kControllerPan = 10;
constexpr uint8_t kControllerSustain = 64;
constexpr uint8_t kControllerResetAll = 121;
constexpr uint8_t kControllerAllNotesOff = 123;

// Engine words are addressed by device and channel, so they affect an output rather than a single
// instrument.
constexpr int kEngineWordMute = 129;
constexpr int kEngineWordTransposition = 130;
// Separate bits that are ORed into one value: a muted output with its pan set gives 0x80 + 4 =
// 0x84.
constexpr int kMuteFlagMuted = 0x80;
constexpr int kMuteFlagPanSet = 4;
constexpr int kMuteFlagVolumeSet = 2;

// Used when no control change is found; they match the initial values of m_pan and m_volume.
constexpr int32_t kDefaultPan = 64;
constexpr int32_t kDefaultVolume = 100;

// The track's latest event of the status and kind at or before the tick that plays on the
// instrument.
const CMidiEvent* FindLatestOn(const CMidiInstrument* instrument, const CMidiTrack& track, int32_t tick,
                               int32_t status, int32_t kind) {
    // The search looks before a tick, so tick + 1 takes in events at the tick itself: for tick 480
    // it looks before 481.
    for (const CMidiTrackEvent* event = track.FindEventBefore(tick + 1, status, kind); event != nullptr;
         event = track.FindPreviousEventOfKind(event, status, kind)) {
        const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event);
        // Events of other instruments on the same track are stepped over, and the search goes on
        // backwards.
        if (channelEvent != nullptr && channelEvent->GetInstrument() == instrument) return channelEvent;
    }
    return nullptr;
}

// A null track gives the fallback, just as a track without a matching event does. The static cast
// relies on the search having asked for the control change status.
int32_t ControllerValueAt(const CMidiInstrument* instrument, const CMidiTrack* track, int32_t tick,
                          int32_t controller, int32_t fallback) {
    const CMidiEvent* event =
        track != nullptr ? FindLatestOn(instrument, *track, tick, CMidiTrackEvent::kStatusControlChange, controller)
                         : nullptr;
    return event != nullptr ? static_cast<const CMidiControlEvent*>(event)->GetValue7() : fallback;
}

// An instrument outside a list, such as a clone, has no host; callers pass that null on when they
// ask for the engine.
IMidiInstrumentHost* HostOf(const CMidiInstrumentList* list) {
    return list != nullptr ? list->GetDocument() : nullptr;
}

// Builds a three-byte control change: volume 100 on channel 9 becomes B9 07 64 in hexadecimal. The
// value is cut to seven bits, not clamped, so 130 would go out as 2. It does not test for a
// playback window; its callers do that first.
void SendControl(const CMidiInstrument& instrument, uint8_t controller, int value) {
    TMidiShortMessage message;
    message.instrument = &instrument;
    message.status = static_cast<uint8_t>(kControlChange | (instrument.GetChannel() & 0x0F));
    message.data1 = controller;
    message.data2 = static_cast<uint8_t>(value & 0x7F);
    PlaybackEngineOf(HostOf(instrument.GetList())).SendEvent(message);
}

}  // namespace

CMidiInstrument::CMidiInstrument() = default;

// Starts unbound with program 255 and transposition 100, which both read as 0 until a value is set
// or a staff with a definition is bound.
CMidiInstrument::CMidiInstrument(int32_t id, CMidiInstrumentList* list) : CMidiObject(id), m_list(list) {}

// The engine and the host are both reached through m_list, so the list and its document must still
// be alive here. The engine is told to forget the pointer before the voice is released.
CMidiInstrument::~CMidiInstrument() {
    PlaybackEngineOf(HostOf(m_list)).ForgetInstrument(this);
    if (IMidiInstrumentHost* host = HostOf(m_list); host != nullptr && m_staff != nullptr) {
        host->ReleaseVoiceInstrument(*m_staff, m_slot, this);
    }
}

CMidi* CMidiInstrument::GetMidi() const {
    IMidiInstrumentHost* host = HostOf(m_list);
    return host != nullptr ? host->GetMidi() : nullptr;
}

CStaff* CMidiInstrument::GetStaffBinding(int32_t* slot) const {
    if (slot != nullptr) *slot = m_slot;
    return m_staff;
}

// Binding again to the same staff and slot does nothing, so it does not pick up later changes to
// the voice record. Unbinding tells the host nothing, which is why
// CMidiInstrumentList::ForgetStaff releases the voice itself beforehand.
void CMidiInstrument::BindToStaff(CStaff* staff, int32_t slot) {
    if (staff == m_staff && slot == m_slot) return;
    // The binding is stored before the host is called, so the host already sees the new staff and
    // slot if it asks.
    m_staff = staff;
    m_slot = slot;
    if (staff != nullptr && slot >= 0 && slot < CStaff::kVoiceCount) TakeVoiceRecord(*staff, slot);
    if (IMidiInstrumentHost* host = HostOf(m_list); host != nullptr && staff != nullptr) {
        host->SetVoiceInstrument(*staff, slot, this);
    }
}

// Writes the fields directly, so the engine is not told of the new values.
void CMidiInstrument::TakeVoiceRecord(const CStaff& staff, int32_t slot) {
    // The staff's record of the voice is what the score keeps of its sound: output, program and
    // transposition (either may follow the staff's definition), and pan and volume when set. A
    // percussion staff left on the first channel plays on the drum channel.
    const TVoiceInstrument& voice = staff.GetVoiceInstrument(slot);
    m_device = static_cast<int32_t>(voice.device);
    m_channel = static_cast<uint8_t>(voice.channel & 0x0F);
    // Channel 0 counts as not chosen for a percussion staff and becomes 9; any other channel, say
    // 3, is kept.
    if (m_channel == 0 && staff.IsPercussionStaff()) m_channel = kDrumChannel;
    m_nativeSound = voice.nativeSound;
    // The follow markers 255 and 100 are copied as they are and resolved later by the getters.
    m_program = voice.program;
    m_transposition = voice.transposition;
    // Without a set volume or pan in the record, the instrument's earlier value and its set flag
    // remain.
    if (voice.volumeSet) {
        m_volume = voice.volume;
        m_volumeSet = 1;
    }
    if (voice.panSet) {
        m_pan = voice.pan;
        m_panSet = 1;
    }
}

// Looked up afresh on each call, so a changed instrument index on the staff takes effect at once
// without any cache to update.
const TInstrumentTemplate* CMidiInstrument::GetStaffDefinition() const {
    IMidiInstrumentHost* host = HostOf(m_list);
    if (m_staff == nullptr || host == nullptr) return nullptr;
    const CInstrumentTemplateTable* table = host->GetInstrumentTemplates();
    return table != nullptr ? table->GetTemplate(m_staff->GetInstrumentIndex()) : nullptr;
}

// Writes both copies, because GetRawProgram reads the staff's record while bound to a valid slot
// and m_program otherwise. The engine is not told.
void CMidiInstrument::SetProgram(uint8_t program) {
    m_program = program;
    if (m_staff != nullptr && m_slot >= 0 && m_slot < CStaff::kVoiceCount) m_staff->SetVoiceProgram(m_slot, program);
}

uint8_t CMidiInstrument::GetRawProgram() const {
    return m_staff != nullptr && m_slot >= 0 && m_slot < CStaff::kVoiceCount ? m_staff->GetVoiceProgram(m_slot) : m_program;
}

// With a raw program of 255 and a definition whose program is 40 the answer is 40; unbound it is
// 0.
int CMidiInstrument::GetProgram() const {
    if (HasOwnProgram()) return GetRawProgram();
    const TInstrumentTemplate* definition = GetStaffDefinition();
    return definition != nullptr ? static_cast<uint8_t>(definition->program) : 0;
}

int CMidiInstrument::GetCurrentProgram() const {
    return m_currentProgram != kNoCurrentProgram ? m_currentProgram : GetProgram();
}

// Passing 255 clears the override. The engine is given GetCurrentProgram instead of the argument,
// because 255 is a marker and not a playable program.
void CMidiInstrument::SetCurrentProgram(uint8_t program) {
    m_currentProgram = program;
    PlaybackEngineOf(HostOf(m_list)).OnProgramChanged(this, GetCurrentProgram());
}

int CMidiInstrument::GetTransposition() const {
    if (HasOwnTransposition()) return m_transposition;
    const TInstrumentTemplate* definition = GetStaffDefinition();
    return definition != nullptr ? definition->transposition : 0;
}

// If the definition transposes by 2, setting 2 stores 100, and GetTransposition still answers 2.
// Should the staff later get another definition, the instrument follows it.
void CMidiInstrument::SetTransposition(int32_t semitones) {
    const TInstrumentTemplate* definition = GetStaffDefinition();
    m_transposition = definition != nullptr && definition->transposition == semitones
                          ? kDefinitionTransposition
                          : semitones;
    // The effective value is sent, since the stored one may be the marker 100.
    PlaybackEngineOf(HostOf(m_list)).OnTranspositionChanged(this, GetTransposition());
}

// While bound, the instrument's own percussion flag is ignored.
bool CMidiInstrument::IsPercussion() const {
    if (m_staff == nullptr) return m_percussion != 0;
    // A percussion staff plays drums whatever its definition (a staff written from a MIDI file's
    // drum channel has none).
    const TInstrumentTemplate* definition = GetStaffDefinition();
    return (definition != nullptr && definition->drum != 0) || m_staff->IsPercussionStaff();
}

std::string CMidiInstrument::GetName() const {
    if (m_staff == nullptr) return m_name;
    // A staff without a name of its own shows the name of its instrument definition.
    if (!m_staff->GetRawName().empty()) return m_staff->GetRawName();
    const TInstrumentTemplate* definition = GetStaffDefinition();
    return definition != nullptr ? definition->GetName() : std::string();
}

void CMidiInstrument::SetName(const std::string& name) {
    m_name = name;
    // Comparing with the shown name keeps a staff following its definition: if the raw name is
    // empty and the definition supplies the same name, the raw name stays empty.
    if (m_staff != nullptr && GetName() != name) m_staff->SetName(name);
}

// The set flag raised here is passed to the engine by SendMuteState, as is the one for volume.
void CMidiInstrument::SetPan(int32_t pan) {
    m_pan = pan;
    m_panSet = 1;
    PlaybackEngineOf(HostOf(m_list)).OnPanChanged(this, pan);
}

void CMidiInstrument::SetVolume(int32_t volume) {
    m_volume = volume;
    m_volumeSet = 1;
    PlaybackEngineOf(HostOf(m_list)).OnVolumeChanged(this, volume);
}

void CMidiInstrument::RestorePan(int32_t pan, bool set) {
    m_pan = pan;
    m_panSet = set ? 1 : 0;
    PlaybackEngineOf(HostOf(m_list)).OnPanChanged(this, pan);
}

void CMidiInstrument::RestoreVolume(int32_t volume, bool set) {
    m_volume = volume;
    m_volumeSet = set ? 1 : 0;
    PlaybackEngineOf(HostOf(m_list)).OnVolumeChanged(this, volume);
}

// A null track gives the centre value 64. The set flag is cleared because the value now comes from
// the events.
void CMidiInstrument::RefreshPan(const CMidiTrack* track, int32_t tick) {
    m_pan = ControllerValueAt(this, track, tick, kControllerPan, kDefaultPan);
    PlaybackEngineOf(HostOf(m_list)).OnPanChanged(this, m_pan);
    m_panSet = 0;
}

void CMidiInstrument::RefreshVolume(const CMidiTrack* track, int32_t tick) {
    m_volume = ControllerValueAt(this, track, tick, kControllerVolume, kDefaultVolume);
    PlaybackEngineOf(HostOf(m_list)).OnVolumeChanged(this, m_volume);
    m_volumeSet = 0;
}

// Just the latest program change decides. If it follows its instrument, an earlier one with its
// own program is not looked for, and 255 makes GetCurrentProgram fall back to GetProgram.
void CMidiInstrument::RefreshCurrentProgram(const CMidiTrack* track, int32_t tick) {
    uint8_t current = kNoCurrentProgram;
    const CMidiEvent* event =
        track != nullptr ? FindLatestOn(this, *track, tick, CMidiTrackEvent::kStatusProgramChange, 0) : nullptr;
    if (const auto* change = static_cast<const CMidiProgramChange*>(event);
        change != nullptr && !change->FollowsInstrument()) {
        current = static_cast<uint8_t>(change->GetProgram());
    }
    SetCurrentProgram(current);
}

// One transaction spans all the tracks, so the edit undoes as a unit.
void CMidiInstrument::SetControllerAt(CUndoTransaction& transaction, int32_t tick, int32_t controller,
                                      int32_t value) {
    CMidi* root = GetMidi();
    if (root == nullptr) return;
    transaction.Begin(kStepChangeControllerValue);
    for (CMidiTrack* track = root->GetFirstTrack(); track != nullptr; track = root->GetNextTrack(track)) {
        // Tracks without events on this instrument are left alone, so no control change is added
        // to them.
        if (track->GetInstrumentUseCount(this) <= 0) continue;
        CMidiControlEvent* found = nullptr;
        // Only the control changes at the tick: a later one of this instrument keeps its value.
        for (CMidiTrackEvent* event = track->FindEventAt(tick, CMidiTrackEvent::kStatusControlChange, controller);
             event != nullptr && event->GetAbsoluteTime() == tick;
             event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusControlChange, controller)) {
            auto* control = static_cast<CMidiControlEvent*>(event);
            // Another instrument may have the same controller at the same tick on this track; its
            // event is passed over.
            if (control->GetInstrument() == this) {
                found = control;
                break;
            }
        }
        if (found != nullptr) {
            found->ChangeControl(transaction, controller, value);
        } else if (CMidiMeasure* measure = track->GetMeasureAt(tick, false)) {
            // New events are placed relative to the start of the measure's system: tick 2000 in a
            // system starting at 1920 gives 80. A track with no measure at the tick gets no event.
            const int32_t start = measure->GetSystem() != nullptr ? measure->GetSystem()->GetStartTick() : 0;
            CMidiControlEvent::Create(transaction, measure, this, tick - start, controller, value);
        }
    }
    transaction.Commit();
}

// The raw program is copied so that a marker of 255 survives. Going through SetProgram also writes
// the staff's record if this instrument is bound.
void CMidiInstrument::CopySettings(const CMidiInstrument& other) {
    SetProgram(other.GetRawProgram());
    m_channel = other.m_channel;
    m_device = other.m_device;
    m_transposition = other.m_transposition;
    m_nativeSound = other.m_nativeSound;
    m_percussion = other.m_percussion;
}

// Null counts as the same output, so IsMuted and IsSolo test for a missing solo before they call
// this.
bool CMidiInstrument::SameOutput(const CMidiInstrument* other) const {
    return other == nullptr || (other->m_channel == m_channel && other->m_device == m_device);
}

// A solo overrides the own flags without changing them, so they apply again once the solo is
// cleared.
bool CMidiInstrument::IsMuted() const {
    const CMidiInstrument* solo = m_list != nullptr ? m_list->GetSolo() : nullptr;
    if (solo != nullptr) return !SameOutput(solo);
    return m_mute != 0;
}

// The engine's mute word addresses a device and channel, so instruments sharing an output must
// agree on the flag. Nothing is sent here; SendMuteState does that.
void CMidiInstrument::SetMute(bool mute) {
    m_mute = mute ? 1 : 0;
    if (m_list == nullptr) return;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        CMidiInstrument* other = m_list->GetAt(i);
        if (other->SameOutput(this)) other->m_mute = m_mute;
    }
}

bool CMidiInstrument::IsSolo() const {
    const CMidiInstrument* solo = m_list != nullptr ? m_list->GetSolo() : nullptr;
    return solo != nullptr && SameOutput(solo);
}

// Any instrument on the soloed output can end the solo, while a call with false from another
// output leaves it in place.
void CMidiInstrument::SetSolo(bool solo) {
    if (m_list == nullptr) return;
    if (solo) {
        m_list->SetSolo(this);
    } else if (IsSolo()) {
        m_list->SetSolo(nullptr);
    }
}

// Bound instruments are coloured by the settings: mode 1 by voice slot, mode 2 by definition, and
// modes 0 and 3 give 0. Unbound ones use the engine's channel colour.
uint32_t CMidiInstrument::GetColor() const {
    IMidiInstrumentHost* host = HostOf(m_list);
    if (m_staff != nullptr && host != nullptr && host->GetInstrumentTemplates() != nullptr) {
        IPropertiesOwner* settings = host->GetApplicationSettings();
        const uint32_t mode = settings != nullptr ? settings->GetInternalDword(kSettingColourMode) & 3 : 0;
        // Settings cannot be null here, because without them the mode is 0.
        if (mode == 1) return settings->GetPrefDword(kPrefVoiceColour + m_slot);
        if (mode == 2) {
            const TInstrumentTemplate* definition = GetStaffDefinition();
            return definition != nullptr ? definition->colour : 0;
        }
        return 0;
    }
    return PlaybackEngineOf(HostOf(m_list)).GetChannelColor(m_channel % 16);
}

int CMidiInstrument::GetVoiceOrChannel() const { return m_staff != nullptr ? m_slot : m_channel; }

// If the engine has no settings to give for the output, the present values stay.
void CMidiInstrument::LoadFromPortSettings() {
    TMidiPortSettings settings;
    if (PlaybackEngineOf(HostOf(m_list)).GetPortSettings(m_device, m_channel, settings)) TakePortSettings(settings);
}

// The program goes into m_currentProgram, so the own program and the staff's record are untouched.
// The fields are written directly, since the setters would report the values back to the engine,
// and the set flags stay as they were.
void CMidiInstrument::TakePortSettings(const TMidiPortSettings& settings) {
    m_currentProgram = static_cast<uint8_t>(settings.program);
    m_pan = settings.pan;
    m_volume = settings.volume;
    const TInstrumentTemplate* definition = GetStaffDefinition();
    m_transposition = definition != nullptr && definition->transposition == settings.transposition
                          ? kDefinitionTransposition
                          : settings.transposition;
}

// The copy has no staff to ask, so the resolved program, percussion, name and transposition are
// stored in it. A source with program 255 and a definition of 40 gives a clone holding 40. SetName
// cannot rename the original's staff, as the clone is unbound.
std::unique_ptr<CMidiInstrument> CMidiInstrument::Clone() const {
    auto clone = std::make_unique<CMidiInstrument>(GetId(), nullptr);
    clone->m_program = static_cast<uint8_t>(GetProgram());
    clone->m_slot = m_slot;
    clone->m_device = m_device;
    clone->m_channel = m_channel;
    clone->m_nativeSound = m_nativeSound;
    clone->m_percussion = IsPercussion() ? 1 : 0;
    clone->SetName(GetName());
    clone->SetTransposition(GetTransposition());
    return clone;
}

void CMidiInstrument::SendSetup() const {
    IMidiPlaybackEngine& engine = PlaybackEngineOf(HostOf(m_list));
    if (!engine.HasPlaybackWindow()) return;
    // The controller reset goes first so that it cannot undo the values sent after it.
    SendControl(*this, kControllerResetAll, 0);
    TMidiShortMessage program;
    program.instrument = this;
    program.status = static_cast<uint8_t>(kProgramChange | (m_channel & 0x0F));
    // Sends the program in force, which may come from a program change instead of the instrument's
    // own setting.
    program.data1 = static_cast<uint8_t>(GetCurrentProgram() & 0x7F);
    engine.SendEvent(program);
    // Transposition goes as an engine word, with the effective value in place of the marker 100.
    engine.SendEngineWord(
        engine.PackEngineWordPortChannel(kEngineWordTransposition, m_device, m_channel, GetTransposition()));
    SendControl(*this, kControllerPan, m_pan);
    SendControl(*this, kControllerVolume, m_volume);
    SendMuteState();
}

// IsMuted is used rather than the own flag, so a solo elsewhere in the list is taken into account.
void CMidiInstrument::SendMuteState() const {
    IMidiPlaybackEngine& engine = PlaybackEngineOf(HostOf(m_list));
    if (!engine.HasPlaybackWindow()) return;
    const int flags = (IsMuted() ? kMuteFlagMuted : 0) | (m_panSet != 0 ? kMuteFlagPanSet : 0) |
                      (m_volumeSet != 0 ? kMuteFlagVolumeSet : 0);
    engine.SendEngineMessage(engine.PackEngineWordPortChannel(kEngineWordMute, m_device, m_channel, flags),
                             0);
}

void CMidiInstrument::SendAllNotesOff() const {
    if (PlaybackEngineOf(HostOf(m_list)).HasPlaybackWindow()) SendControl(*this, kControllerAllNotesOff, 0);
}

void CMidiInstrument::SendSustainOff() const {
    if (PlaybackEngineOf(HostOf(m_list)).HasPlaybackWindow()) SendControl(*this, kControllerSustain, 0);
}

// The comparison uses the effective program: an instrument that follows a definition of 40 and is
// asked for 40 records no step and goes on following.
void CMidiInstrument::ChangeProgram(CUndoTransaction& transaction, int program) {
    if (GetProgram() == program) return;
    transaction.Begin(kStepChangeInstrument);
    IMidiInstrumentHost* host = HostOf(m_list);
    if (m_staff != nullptr && host != nullptr) {
        // A bound program belongs to the score, so the host makes the change; an unbound one is
        // changed by an operation given the instrument's id.
        host->ChangeVoiceInstrument(transaction, *m_staff, m_slot, program);
    } else {
        transaction.Add(std::make_unique<COpMidiInstrumentChg>(m_list != nullptr ? m_list->GetRoot() : nullptr, GetId(), program));
    }
    transaction.Commit();
}

void CMidiInstrument::Delete(CUndoTransaction& transaction) {
    transaction.Begin(kStepDeleteInstrument);
    transaction.Add(std::make_unique<COpMidiInstrumentDel>(m_list != nullptr ? m_list->GetRoot() : nullptr, GetId()));
    transaction.Commit();
}

// A note raises both counts. The changed mark is what CMidiInstrumentList::UpdateAssignments looks
// for, so a second or third event does not trigger a new assignment.
void CMidiInstrument::AddUse(bool note) {
    if (++m_eventCount == 1) m_changed = 1;
    if (note && ++m_noteCount == 1) m_changed = 1;
}

// Must be called with the same note value as the matching AddUse, or the two counts drift apart.
void CMidiInstrument::RemoveUse(bool note) {
    if (m_eventCount-- == 1) m_changed = 1;
    if (note && m_noteCount-- == 1) m_changed = 1;
}

CMidiInstrument* InsertMidiInstrument(CUndoTransaction& transaction, CMidi* root, int program, int device,
                                      int channel, bool percussion, bool nativeSound) {
    CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    if (list == nullptr) return nullptr;
    transaction.Begin(kStepInsertInstrument);
    // The id is drawn before the operation is built, so the new instrument can be found by it
    // after the commit. The result is null without a root or list, or if the list has no such id.
    const int32_t id = transaction.NextObjectId();
    transaction.Add(
        std::make_unique<COpMidiInstrumentIns>(root, id, program, device, channel, percussion, nativeSound));
    transaction.Commit();
    return list->FindById(id);
}
