/*
 * Keeps an ordered set of parts with their tracks, and holds part indices, global track numbers
 * and the id index in step as parts come and go. Instruments, object ids and view notifications go
 * through the attached document; without one, GetInstrumentList falls back to the model's own
 * list, new ids are 0 and no view is told. The default tempo is owned either by the model or by a
 * measure, and RefreshDefaultTempo moves it to the start of the first track once a score is
 * present. Division, styles and range selection are set here and handed on to each part.
 */
#include "midi/model/Midi.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/model/MidiStructureOps.h"
#include "midi/model/MidiSystem.h"
#include "midi/fromscore/MidiStyles.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "platform/core/Assert.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/settings/PreferenceIds.h"

// 0xFFFF marks a device volume that has not been set; GetDeviceVolume gives the same value for a
// table or device out of range.
CMidi::CMidi() : m_styles(std::make_unique<CMidiStylesGroup>()) {
    for (auto& table : m_deviceVolumes) {
        for (uint16_t& volume : table) volume = 0xFFFF;
    }
}

CMidi::~CMidi() {
    // Playback of the model stops and its session goes while the model is whole.
    ForgetPlaybackSession();
    // The score's edits no longer reach a model that goes.
    if (CScore* score = GetScore(); score != nullptr && score->GetMidiSync() == &GetScoreToMidiSync()) {
        // Only a sync that belongs to this model is detached; a score that meanwhile reports to
        // another one keeps its connection.
        score->SetMidiSync(nullptr);
        score->EnableMidiSync(false);
    }
    // Parts first: a placed default tempo goes with its measure.
    m_partIds.Clear();
    while (!m_parts.empty()) m_parts.pop_back();
    // The unplaced tempo is a member and is destroyed only after this body has run, so its link
    // back to the model is cut first.
    if (m_unplacedDefaultTempo != nullptr) m_unplacedDefaultTempo->SetDefaultOf(nullptr);
    m_defaultTempo = nullptr;
}

// The new document is in place before the old parts go, so the removal notices reach its views,
// and a default tempo made by RemoveAllParts takes its id from it. With a null document the
// notices are dropped and that id is 0.
void CMidi::AttachDocument(IMidiInstrumentHost* document) {
    StopForEdit();
    m_document = document;
    RemoveAllParts();
    m_ticksPerQuarter = kDefaultTicksPerQuarter;
}

CScore* CMidi::GetScore() const { return dynamic_cast<CScore*>(GetScorePartner()); }

void CMidi::UpdateScoreLayout() {
    if (CScore* score = GetScore()) score->UpdatePartLayout(nullptr);
}

// An attached document decides alone: if it has no list the result is null, and the model's own
// list is not tried.
CMidiInstrumentList* CMidi::GetInstrumentList() const {
    return m_document != nullptr ? m_document->GetInstrumentList() : m_ownInstrumentList;
}

// Unlike the overload taking a CMidiPart pointer, this leaves the MIDI part in the model. It walks
// the staves of the linked score part and makes the instrument list let go of each, so it has to
// run while those staves still exist.
void CMidi::RemovePart(CMidiSyncObject& midiPart) {
    const auto* part = dynamic_cast<const CMidiPart*>(&midiPart);
    CPart* scorePart = part != nullptr ? part->GetScorePart() : nullptr;
    CMidiInstrumentList* list = GetInstrumentList();
    CSystemManager* manager = scorePart != nullptr ? scorePart->GetSystemManager() : nullptr;
    if (list == nullptr || manager == nullptr) return;
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        if (CStaff* staff = manager->GetStaff(s)) list->ForgetStaff(*staff);
    }
}

int32_t CMidi::NewObjectId() { return m_document != nullptr ? m_document->NextObjectId() : 0; }

CObjectIdCounter* CMidi::GetObjectIdCounter() const {
    return m_document != nullptr ? m_document->GetObjectIdCounter() : nullptr;
}

CUndoTransaction* CMidi::GetUndoManager() const {
    return m_document != nullptr ? m_document->GetUndoTransaction() : nullptr;
}

// False means either that there is no list or that the list could not complete the assignment.
bool CMidi::UpdateInstrumentAssignments() {
    CMidiInstrumentList* list = GetInstrumentList();
    return list != nullptr && list->UpdateAssignments();
}

// Works only with a document: the model's own list is not used here, whereas
// CreateChannelInstrument does use it.
CMidiInstrument* CMidi::CreateInstrument() {
    CMidiInstrumentList* list = m_document != nullptr ? m_document->GetInstrumentList() : nullptr;
    return list != nullptr ? list->CreateInstrument() : nullptr;
}

// The lock reaches the instruments in use at this moment. One used by several tracks is simply set
// to the same value again.
void CMidi::SetAssignmentLock(bool lock) {
    m_assignmentLock = lock ? 1 : 0;
    for (CMidiTrack* track = GetFirstTrack(); track != nullptr; track = GetNextTrack(track)) {
        for (const auto& [instrument, count] : track->GetInstrumentUses()) {
            if (instrument != nullptr) instrument->SetFixedAssignment(lock);
        }
    }
}

CMidiInstrument* CMidi::CreateChannelInstrument(int channel) {
    CMidiInstrumentList* list = GetInstrumentList();
    CMidiInstrument* instrument = list != nullptr ? list->CreateInstrument() : nullptr;
    if (instrument == nullptr) return nullptr;
    const int device = PlaybackEngineOf(m_document).GetFirstOutputDevice();
    instrument->SetProgram(0);
    instrument->SetTransposition(0);
    instrument->SetDevice(device >= 0 ? device : 0);
    // Only the low four bits count, so channel 25 becomes 9. Channel 9, counted from zero, is the
    // General MIDI drum channel and makes the instrument percussion. A missing output device (-1)
    // was replaced by device 0 above.
    instrument->SetChannel(static_cast<uint8_t>(channel & 0x0F));
    instrument->SetPercussion((channel & 0x0F) == 9);
    instrument->SetNativeSound(true);
    return instrument;
}

void CMidi::SetNativeSound(bool native) {
    m_nativeSound = native ? 1 : 0;
    for (CMidiTrack* track = GetFirstTrack(); track != nullptr; track = GetNextTrack(track)) {
        for (const auto& [instrument, count] : track->GetInstrumentUses()) {
            // Instruments that a track uses without any notes are left as they are.
            if (track->GetNoteUseCount(instrument) > 0) instrument->SetNativeSound(native);
        }
    }
}

// Part and track changes carry a hint with the object, and the removals also its id; any other
// code is sent with a null hint, so its object and id are not passed on.
void CMidi::NotifyViews(int32_t code, CMidiObject* object, int32_t id) {
    if (m_document == nullptr) return;
    switch (code) {
        case CMidiHint::kTrackRemoving:
        case CMidiHint::kTrackRemoved: {
            const CMidiTrackRemoveHint hint(code, object, id);
            m_document->NotifyMidiViews(code, &hint);
            return;
        }
        case CMidiHint::kPartRemoving:
        case CMidiHint::kPartRemoved: {
            const CMidiPartRemoveHint hint(code, object, id);
            m_document->NotifyMidiViews(code, &hint);
            return;
        }
        case CMidiHint::kTrackInserted: {
            const CMidiTrackInsertHint hint(code, object);
            m_document->NotifyMidiViews(code, &hint);
            return;
        }
        case CMidiHint::kPartInserted: {
            const CMidiPartInsertHint hint(code, object);
            m_document->NotifyMidiViews(code, &hint);
            return;
        }
        default:
            m_document->NotifyMidiViews(code, nullptr);
    }
}

CMidiPart* CMidi::GetPart(int index) const {
    return index >= 0 && index < GetPartCount() ? m_parts[index].get() : nullptr;
}

// The index stored in the part is checked against the array, so a part that has been taken out, or
// whose number is stale, gives -1 instead of another part's position.
int CMidi::GetPartIndex(const CMidiPart* part) const {
    if (part == nullptr || part->GetRoot() != this) return -1;
    const int index = part->GetPartIndex();
    return GetPart(index) == part ? index : -1;
}

CMidiPart* CMidi::FindPartById(int32_t id) const {
    if (TMidiIdIndex<CMidiPart>::IsIndexed(id)) {
        // The index search asks each part for its position, which is why RenumberParts must run
        // before a part is added to the index.
        return m_partIds.Find(id, [](const CMidiPart* p) { return p->GetPartIndex(); });
    }
    for (const auto& part : m_parts) {
        if (part->GetId() == id) return part.get();
    }
    return nullptr;
}

// Null starts the walk at the first part, while a part that is not in the model ends it, so a loop
// cannot start over by accident.
CMidiPart* CMidi::GetNextPart(const CMidiPart* part) const {
    if (part == nullptr) return GetPart(0);
    const int index = GetPartIndex(part);
    return index >= 0 ? GetPart(index + 1) : nullptr;
}

CMidiPart* CMidi::GetPreviousPart(const CMidiPart* part) const {
    if (part == nullptr) return GetPart(GetPartCount() - 1);
    const int index = GetPartIndex(part);
    return index > 0 ? GetPart(index - 1) : nullptr;
}

// Only parts from the given index on are renumbered, continuing from the part before. With 2, 3
// and 1 tracks the first global tracks are 0, 2 and 5; starting at index 1, the count begins at 0
// + 2 = 2.
void CMidi::RenumberParts(int from) {
    from = std::clamp(from, 0, GetPartCount());
    const CMidiPart* before = GetPart(from - 1);
    int32_t first = before != nullptr ? before->GetFirstGlobalTrack() + before->GetTrackCount() : 0;
    for (int i = from; i < GetPartCount(); ++i) {
        m_parts[i]->SetPartIndex(i);
        m_parts[i]->SetFirstGlobalTrack(first);
        first += m_parts[i]->GetTrackCount();
    }
}

bool CMidi::InsertPart(int index, std::unique_ptr<CMidiPart> part) {
    StopForEdit();
    // Any index out of range, such as -1, means append. The part itself must not be null, as
    // renumbering dereferences it.
    if (index < 0 || index > GetPartCount()) index = GetPartCount();
    CMidiPart* inserted = m_parts.insert(m_parts.begin() + index, std::move(part))->get();
    RenumberParts(index);
    m_partIds.Add(inserted);
    NotifyViews(CMidiHint::kPartInserted, inserted);
    return true;
}

CMidiPart* CMidi::CreatePart(int index) {
    auto part = std::make_unique<CMidiPart>(NewObjectId(), this);
    CMidiPart* created = part.get();
    InsertPart(index, std::move(part));
    created->ResetTracks();
    return created;
}

// Null is returned both for a part that is not in the model and after a deletion. The part lives
// in a local until the function returns, so views can still read it during the second notice, when
// it has already left the array and the others are renumbered.
std::unique_ptr<CMidiPart> CMidi::RemovePart(CMidiPart* part, bool deleteIt) {
    const int index = GetPartIndex(part);
    if (index < 0) return nullptr;
    NotifyViews(CMidiHint::kPartRemoving, part, part->GetId());
    m_partIds.Remove(part);
    std::unique_ptr<CMidiPart> taken = std::move(m_parts[index]);
    m_parts.erase(m_parts.begin() + index);
    RenumberParts(index);
    NotifyViews(CMidiHint::kPartRemoved, part, part->GetId());
    if (deleteIt) return nullptr;
    return taken;
}

void CMidi::RemoveAllParts() {
    while (!m_parts.empty()) RemovePart(m_parts.front().get(), true);
    // If the default tempo went with its measure, a new one is made here; with no parts left it
    // stays unplaced.
    RefreshDefaultTempo();
}

CMidiTrack* CMidi::GetFirstTrack() const { return GetNextTrack(nullptr); }

// Null gives the first track. After the last track of a part the walk goes on with the first track
// of the next part, and a track whose part is not in the model ends it.
CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* track) const {
    if (track == nullptr) return m_parts.empty() ? nullptr : m_parts.front()->GetTrack(0);
    const CMidiPart* part = track->GetPart();
    if (GetPartIndex(part) < 0) return nullptr;
    if (CMidiTrack* next = part->GetTrack(track->GetIndex() + 1)) return next;
    const CMidiPart* nextPart = GetNextPart(part);
    return nextPart != nullptr ? nextPart->GetTrack(0) : nullptr;
}

CMidiTrack* CMidi::GetPreviousTrack(const CMidiTrack* track) const {
    if (track == nullptr) {
        const CMidiPart* last = GetPart(GetPartCount() - 1);
        return last != nullptr ? last->GetTrack(last->GetTrackCount() - 1) : nullptr;
    }
    const CMidiPart* part = track->GetPart();
    if (GetPartIndex(part) < 0) return nullptr;
    if (CMidiTrack* previous = part->GetTrack(track->GetIndex() - 1)) return previous;
    const CMidiPart* previousPart = GetPreviousPart(part);
    return previousPart != nullptr ? previousPart->GetTrack(previousPart->GetTrackCount() - 1) : nullptr;
}

// At most the given part keeps an automatic drum track; passing null removes it from all parts.
void CMidi::SetAutoDrumPart(CMidiPart* part) {
    for (const auto& other : m_parts) {
        if (other.get() != part && other->GetAutoDrumTrack() != nullptr) {
            other->RemoveTrack(other->GetAutoDrumTrack(), true);
        }
    }
    if (part != nullptr) part->GetOrCreateAutoDrumTrack();
}

void CMidi::SplitTracksByChannel(bool byChannel) {
    // Format 0 is the single-track kind of Standard MIDI File. The format becomes 1 afterwards, so
    // a second call does nothing, whatever its argument.
    if (m_smfFormat != 0) return;
    for (const auto& part : m_parts) part->SplitByChannel(byChannel);
    m_smfFormat = 1;
}

void CMidi::ServeInstrumentsInUse() {
    for (const auto& part : m_parts) {
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            if (CMidiTrack* track = part->GetTrack(t)) track->ServeInstrumentsInUse();
        }
    }
}

void CMidi::ProcessPendingMeasures(bool regroup) {
    for (const auto& part : m_parts) part->GetPendingMeasures().Process(regroup);
}

void CMidi::SortEvents(int mode) {
    for (const auto& part : m_parts) part->SortEvents(mode);
}

// An unchanged or out-of-range division is ignored. Without a score, a smaller division shortens
// the systems while events keep their ticks, so systems are appended until the last event tick is
// covered.
void CMidi::SetDivision(CUndoTransaction& transaction, int32_t ticksPerQuarter) {
    if (ticksPerQuarter == m_ticksPerQuarter || ticksPerQuarter < 1 || ticksPerQuarter > kMaxTicksPerQuarter) return;
    if (GetScore() == nullptr) {
        // Events keep their ticks: systems for every event at the new division, counted first.
        std::vector<int64_t> appended(m_parts.size(), 0);
        for (size_t p = 0; p < m_parts.size(); ++p) {
            const CMidiPart* part = m_parts[p].get();
            const CMidiSystem* last = part->GetLastSystem();
            if (last == nullptr) continue;
            int64_t rest = part->GetEndTick();
            for (int s = 0; s < part->GetSystemCount(); ++s) rest -= part->GetSystem(s)->GetLengthAtDivision(ticksPerQuarter);
            if (rest <= 0) continue;
            const int64_t length = std::max<int64_t>(last->GetLengthAtDivision(ticksPerQuarter) / last->GetMeasureCount(), 1);
            // Rounds up to whole systems of one average measure of the last system. With 2000
            // ticks left over and a last system of 3840 ticks in 4 measures, the length is 960 and
            // (2000 + 959) / 960 gives 3.
            appended[p] = (rest + length - 1) / length;
            // The counting pass changes nothing, so one part over the limit cancels the whole
            // change before anything is recorded.
            if (part->GetSystemCount() + appended[p] > CMidiPart::kMaxSystemCount) return;
        }
        for (size_t p = 0; p < m_parts.size(); ++p) {
            CMidiPart* part = m_parts[p].get();
            for (int64_t i = 0; i < appended[p]; ++i) InsertMidiSystem(transaction, part, part->GetSystemCount());
        }
    }
    RecordOrApply<COpMidiDivisionChg>(&transaction, this, ticksPerQuarter);
}

// Parts are rescaled after the member has changed, so they are given the old division explicitly
// and would read the new one from the model.
bool CMidi::ApplyDivision(int32_t ticksPerQuarter) {
    if (ticksPerQuarter < 1 || ticksPerQuarter > kMaxTicksPerQuarter) return false;
    const int32_t old = m_ticksPerQuarter;
    m_ticksPerQuarter = ticksPerQuarter;
    for (const auto& part : m_parts) part->RescaleDivision(old, ticksPerQuarter);
    return true;
}

// Code 1 is eight quarters, code 2 is four, and each further code halves the length. At 480 ticks
// per quarter, codes 1, 2, 4 and 5 give 3840, 1920, 480 and 240. Fractions are cut off: code 10
// gives 1920 / 256 = 7, and very short codes can reach 0. Codes outside 1 to 32 give 0.
int32_t CMidi::DurationCodeToTicks(int32_t code) const {
    QV_ASSERT(m_ticksPerQuarter >= 1 && m_ticksPerQuarter <= 0xFFFF);
    if (code == 1) return m_ticksPerQuarter * 8;
    if (code < 2 || code > 32) return 0;
    return static_cast<int32_t>(int64_t{m_ticksPerQuarter} * 4 / (int64_t{1} << (code - 2)));
}

int32_t CMidi::GetEndTick() const {
    int32_t end = 0;
    for (const auto& part : m_parts) end = std::max(end, part->GetEndTick());
    return end;
}

// Tempo is looked up in the first track of the first part only; tempo events in other tracks have
// no effect on the result.
CMidiTempo* CMidi::GetTempoEventAt(int32_t tick) const {
    const CMidiPart* part = GetPart(0);
    const CMidiTrack* track = part != nullptr ? part->GetFirstTrack() : nullptr;
    if (track == nullptr) return nullptr;
    return dynamic_cast<CMidiTempo*>(track->FindEventBefore(tick, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTempo));
}

// Makes the default tempo if there is none, then places it at tick 0 of the first measure of the
// first track. Without a score or a first measure it stays where it is. Calling this again once it
// is in place changes nothing.
void CMidi::RefreshDefaultTempo() {
    if (m_defaultTempo == nullptr) {
        m_unplacedDefaultTempo = std::make_unique<CMidiTempo>(NewObjectId());
        m_unplacedDefaultTempo->SetDefaultOf(this);
        m_unplacedDefaultTempo->SetBPM(m_quarterTempo);
        m_defaultTempo = m_unplacedDefaultTempo.get();
    }
    if (GetScore() == nullptr) return;
    const CMidiPart* part = GetPart(0);
    const CMidiTrack* track = part != nullptr ? part->GetFirstTrack() : nullptr;
    CMidiMeasure* first = track != nullptr ? track->GetFirstMeasure() : nullptr;
    if (first == nullptr) return;
    std::unique_ptr<CMidiTempo> tempo;
    if (m_unplacedDefaultTempo != nullptr) {
        // Only ownership moves to the measure; m_defaultTempo keeps pointing at the same object.
        tempo = std::move(m_unplacedDefaultTempo);
    } else if (m_defaultTempo->GetMeasure() != nullptr &&
               (m_defaultTempo->GetMeasure() != first || m_defaultTempo->GetTime() != 0)) {
        std::unique_ptr<CMidiTrackEvent> taken = m_defaultTempo->GetMeasure()->RemoveEvent(m_defaultTempo);
        // The removed event is the very object m_defaultTempo points to, so the static cast down
        // to CMidiTempo is valid, and release passes on its ownership without freeing it.
        tempo.reset(static_cast<CMidiTempo*>(taken.release()));
    }
    if (tempo == nullptr) return;
    tempo->SetTimes(0, 0);
    first->AddEvent(std::move(tempo));
}

// Clears the pointer only for the default tempo itself, so other tempo events can be reported here
// without effect.
void CMidi::ForgetDefaultTempo(const CMidiTempo* tempo) {
    if (tempo != nullptr && tempo == m_defaultTempo) m_defaultTempo = nullptr;
}

uint16_t CMidi::GetDeviceVolume(int table, int device) const {
    if (table < 0 || table > 1 || device < 0 || device >= kDeviceCount) return 0xFFFF;
    return m_deviceVolumes[table][device];
}

void CMidi::SetDeviceVolume(int table, int device, uint16_t volume) {
    if (table < 0 || table > 1 || device < 0 || device >= kDeviceCount) return;
    m_deviceVolumes[table][device] = volume;
}

// Fetching the percussion instrument creates it on first use, so this call can add an instrument
// to the list.
void CMidi::SetPercussionMixer(int32_t pan, int32_t volume) {
    CMidiInstrumentList* list = GetInstrumentList();
    CMidiInstrument* percussion = list != nullptr ? list->GetPercussionInstrument() : nullptr;
    if (percussion == nullptr) return;
    percussion->SetPan(pan);
    percussion->SetVolume(volume);
}

void CMidi::SelectRange(int32_t start, int32_t end, uint32_t channelMask) {
    // A start at or beyond the end of the music sets the range to -1, -1. The parts are still
    // called, with the range read back from the model, so they get this empty range and not the
    // arguments.
    if (start < GetEndTick()) {
        SetRange(start, end);
    } else {
        SetRange(-1, -1);
    }
    Select();
    for (const auto& part : m_parts) part->SelectRange(GetRangeStart(), GetRangeEnd(), channelMask);
}

CMidiRangeSelectionObject* CMidi::GetChild(int index) const { return GetPart(index); }

void CMidi::AttachScore(CScore* score) {
    if (score == nullptr) return;
    ConnectScoreToMidi(*score);
    BuildMidiFromScore(*score, *this);
}

void CMidi::AddStyle(std::shared_ptr<CMidiStyle> style) {
    if (style == nullptr) return;
    // The group and the parts are given the same shared style object, not copies of it.
    m_styles->AddStyle(style);
    for (const auto& part : m_parts) part->AddStyle(style);
}

void CMidi::RemoveStyle(int32_t code) {
    for (const auto& part : m_parts) part->RemoveStyle(code);
    m_styles->RemoveStyle(code);
}

void CMidi::RefreshStyles() {
    for (const auto& part : m_parts) part->RefreshStyles();
}

// Brings the styles in line with the preferences and touches only what differs, so repeated calls
// with unchanged preferences do nothing.
void CMidi::ApplyStylePreferences(const IPropertiesOwner& document) {
    const bool swing = document.GetPrefBool(kPrefSwingStyle);
    if (swing && m_styles->FindStyle(CMidiNoteGroup::kSwing) == nullptr) AddStyle(std::make_shared<CStyleSwing>());
    if (!swing && m_styles->FindStyle(CMidiNoteGroup::kSwing) != nullptr) RemoveStyle(CMidiNoteGroup::kSwing);

    const bool random = document.GetPrefBool(kPrefRandomStyle);
    auto* randomizer = dynamic_cast<CMidiRandomStyle*>(m_styles->FindStyle(CMidiNoteGroup::kRandom));
    if (!random) {
        if (randomizer != nullptr) RemoveStyle(CMidiNoteGroup::kRandom);
        return;
    }
    // Negative amounts become 0 before the cast; otherwise -1 would turn into 4294967295.
    const auto time = static_cast<uint32_t>(std::max(0, document.GetPrefInt(kPrefRandomTimeAmount)));
    const auto velocity = static_cast<uint32_t>(std::max(0, document.GetPrefInt(kPrefRandomVelocityAmount)));
    if (randomizer == nullptr) {
        AddStyle(std::make_shared<CMidiRandomStyle>(time, velocity));
    } else if (randomizer->GetTimeAmount() != time || randomizer->GetVelocityAmount() != velocity) {
        // The existing style is altered in place, so the parts have to be refreshed explicitly, as
        // no style is added or removed.
        randomizer->SetAmounts(time, velocity);
        RefreshStyles();
    }
}
