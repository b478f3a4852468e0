/*
 * Manages one system of a MIDI part: a column of measures, one slot per track, sharing a
 * signature, a length and a start tick. The slots only point at measures; the tracks own them. The
 * length comes from the score column when there is one and the system is not of free length,
 * otherwise from the signature, and start ticks are the running sum of the lengths, so whatever
 * changes a length must be followed by UpdateStartTicks. Signature edits go through the score
 * column if it exists, else through an atom that ends in ApplyTimeSignature.
 */
#include "midi/model/MidiSystem.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiStructureOps.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScorePartner.h"
#include "platform/core/Assert.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

namespace {

// A measure of at least one tick: a zero length would leave the position walks without end.
int32_t AtLeastOneTick(int64_t ticks) { return static_cast<int32_t>(std::clamp<int64_t>(ticks, 1, 0x7FFFFFFF)); }

}  // namespace

// Starts with one empty slot for each track the part has now; later tracks need InsertMeasureSlot
// to keep slot and track indices equal.
CMidiSystem::CMidiSystem(int32_t id, CMidiPart* part) : CMidiObject(id), m_part(part) {
    m_slots.resize(part != nullptr ? static_cast<size_t>(part->GetTrackCount()) : 0, nullptr);
}

// Measures left in the slots (their tracks keep them) stand in no system from now on.
CMidiSystem::~CMidiSystem() {
    for (CMidiMeasure* measure : m_slots) {
        // A measure that has meanwhile moved to another system keeps that one.
        if (measure != nullptr && measure->GetSystem() == this) measure->SetSystem(nullptr);
    }
}

CMidi* CMidiSystem::GetRoot() const { return m_part != nullptr ? m_part->GetRoot() : nullptr; }

CSystem* CMidiSystem::GetScoreSystem() const { return ScorePartnerAs<CSystem>(*this); }

CMidiSystem* CMidiSystem::GetPrevious() const {
    return m_part != nullptr && m_index > 0 ? m_part->GetSystem(m_index - 1) : nullptr;
}

CMidiSystem* CMidiSystem::GetNext() const {
    // The test for a negative index matters: a system outside the part has -1, and adding one
    // would yield the part's first system.
    return m_part != nullptr && m_index >= 0 ? m_part->GetSystem(m_index + 1) : nullptr;
}

// An index out of range gives null just like an empty slot, so callers may ask for a neighbour
// without checking.
CMidiMeasure* CMidiSystem::GetMeasureSlot(int trackIndex) const {
    return trackIndex >= 0 && trackIndex < GetSlotCount() ? m_slots[trackIndex] : nullptr;
}

void CMidiSystem::SetMeasureSlot(int trackIndex, CMidiMeasure* measure) {
    if (trackIndex < 0) return;
    // Grows on demand; slots skipped on the way are filled with null.
    if (trackIndex >= GetSlotCount()) m_slots.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    m_slots[trackIndex] = measure;
}

// Shifts the later slots up by one, as the track indices shift when a track comes in. An index
// equal to the count appends.
void CMidiSystem::InsertMeasureSlot(int trackIndex) {
    if (trackIndex < 0 || trackIndex > GetSlotCount()) return;
    m_slots.insert(m_slots.begin() + trackIndex, nullptr);
}

void CMidiSystem::RemoveMeasureSlot(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= GetSlotCount()) return;
    m_slots.erase(m_slots.begin() + trackIndex);
}

CMidiMeasure* CMidiSystem::GetTrackMeasure(const CMidiTrack* track) const {
    // Track indices count within one part, so a track of another part would hit a foreign slot.
    if (track == nullptr || track->GetPart() != m_part) return nullptr;
    return GetMeasureSlot(track->GetIndex());
}

int CMidiSystem::GetSlotIndex(const CMidiMeasure* measure) const {
    if (measure == nullptr) return -1;
    // The measure's own track index first.
    const CMidiTrack* track = measure->GetTrack();
    // This spares the search in the usual case. The search below still finds a measure whose track
    // index does not match its slot.
    if (track != nullptr && GetMeasureSlot(track->GetIndex()) == measure) return track->GetIndex();
    const auto it = std::find(m_slots.begin(), m_slots.end(), measure);
    return it != m_slots.end() ? static_cast<int>(it - m_slots.begin()) : -1;
}

// Looks at the adjacent slot only: an empty neighbour gives null even if a measure stands further
// off.
CMidiMeasure* CMidiSystem::GetPreviousSlot(const CMidiMeasure* measure) const {
    const int index = GetSlotIndex(measure);
    return index > 0 ? m_slots[index - 1] : nullptr;
}

CMidiMeasure* CMidiSystem::GetNextSlot(const CMidiMeasure* measure) const {
    const int index = GetSlotIndex(measure);
    return index >= 0 ? GetMeasureSlot(index + 1) : nullptr;
}

CMidiMeasure* CMidiSystem::FindMeasureById(int32_t id) const {
    for (CMidiMeasure* measure : m_slots) {
        if (measure != nullptr && measure->GetId() == id) return measure;
    }
    return nullptr;
}

// Clears the pointer but keeps the slot, so the other tracks stay in place.
void CMidiSystem::ForgetMeasure(const CMidiMeasure* measure) {
    for (CMidiMeasure*& slot : m_slots) {
        if (slot == measure) slot = nullptr;
    }
}

int32_t CMidiSystem::GetTicksPerQuarter() const {
    const CMidi* root = GetRoot();
    return root != nullptr ? root->GetTicksPerQuarter() : 0;
}

// The length of a single measure, before the measure count is applied.
int32_t CMidiSystem::GetMeasureLength() const {
    const CSystem* column = GetScoreSystem();
    if (!IsFreeLength() && column != nullptr) {
        const CTimeSignatureChunk* signature = column->GetTimeSignature();
        // A column without a signature counts as one whole note.
        int64_t units = signature != nullptr ? signature->GetMeasureDuration() : CTimeSignatureChunk::kWholeNote;
        // A column that does not keep its metric length (a pickup) lasts as long as it is filled; an
        // overfull one lasts until its last note ends, so that every note written sounds in turn.
        const int64_t filled = column->GetFilledLength();
        if (filled > 0 && (!column->UsesMetricLength() || filled > units)) units = filled;
        // Multiplied in 64 bits before the one division, so that little is lost to rounding and
        // nothing overflows on the way.
        return AtLeastOneTick(int64_t{GetTicksPerQuarter()} * units * 8 / kUnitsPerEighthTicks);
    }
    return GetSignatureMeasureLength();
}

// At 480 ticks per quarter, 6/8 gives 480 * 6 * 4 / 8 = 1440 ticks.
int32_t CMidiSystem::GetSignatureMeasureLength() const {
    QV_ASSERT(IsValidSignature(m_numerator, m_denominator));
    return AtLeastOneTick(int64_t{GetTicksPerQuarter()} * m_numerator * 4 / m_denominator);
}

// A system can stand for several measures: four of 1920 ticks make it 7680 long.
int32_t CMidiSystem::GetLength() const {
    QV_ASSERT(m_measureCount >= 1 && m_measureCount <= kMaxMeasureCount);
    return AtLeastOneTick(int64_t{GetMeasureLength()} * m_measureCount);
}

// What the system would last at another division, by signature alone; the score column is not
// asked.
int32_t CMidiSystem::GetLengthAtDivision(int32_t ticksPerQuarter) const {
    QV_ASSERT(ticksPerQuarter >= 1 && ticksPerQuarter <= CMidi::kMaxTicksPerQuarter);
    QV_ASSERT(IsValidSignature(m_numerator, m_denominator));
    QV_ASSERT(m_measureCount >= 1 && m_measureCount <= kMaxMeasureCount);
    return AtLeastOneTick(int64_t{ticksPerQuarter} * m_numerator * 4 / m_denominator * m_measureCount);
}

// Taking the next start tick leaves no gap or overlap between systems; only the last one has to
// add its length.
int32_t CMidiSystem::GetEndTick() const {
    const CMidiSystem* next = GetNext();
    return next != nullptr ? next->GetStartTick() : ClampMidiTick(int64_t{m_startTick} + GetLength());
}

// The beat is the note of the denominator: 480 ticks per quarter give 240 for an eighth. Without a
// root the result is 0, which callers must not divide by.
int32_t CMidiSystem::GetBeatLength() const {
    if (m_denominator <= 0) return 0;
    return static_cast<int32_t>(int64_t{GetTicksPerQuarter()} * 4 / m_denominator);
}

// With beats of 240 ticks, tick 500 is beat 2 with 20 left over. Beats count from 0, and without a
// beat length everything stays in the rest.
void CMidiSystem::TickToBeat(int32_t tick, int32_t& beat, int32_t& rest) const {
    const int32_t length = GetBeatLength();
    if (length <= 0) {
        beat = 0;
        rest = tick;
        return;
    }
    beat = tick / length;
    rest = tick % length;
}

int32_t CMidiSystem::ScoreUnitsToTicks(int32_t units) const {
    return ClampMidiTick(int64_t{units} * GetTicksPerQuarter() * 8 / kUnitsPerEighthTicks);
}

// The reverse of ScoreUnitsToTicks. Both divisions cut off the fraction, so going there and back
// can lose a little.
int32_t CMidiSystem::TicksToScoreUnits(int32_t ticks) const {
    const int64_t perQuarter = GetTicksPerQuarter();
    if (perQuarter <= 0) return 0;
    return ClampMidiTick(int64_t{ticks} * kUnitsPerEighthTicks / (perQuarter * 8));
}

// Clocks and notated 32nds count too: two 4/4 systems that differ only in these are a change of
// signature.
bool CMidiSystem::HasSameSignature(const CMidiSystem& other) const {
    return m_numerator == other.m_numerator && m_denominator == other.m_denominator && m_clocks == other.m_clocks &&
           m_notated32nds == other.m_notated32nds;
}

// Counts whole systems from this one on as units, then splits the remainder into beats and ticks.
// In 4/4 at 480 with single measures of 1920, a span of 5000 gives 2 units, 2 beats and 200 ticks.
void CMidiSystem::SplitDuration(int32_t span, int32_t& units, int32_t& beats, int32_t& ticks) const {
    units = beats = ticks = 0;
    const CMidiSystem* current = this;
    int64_t rest = span;
    for (;;) {
        const int64_t length = current->GetLength();
        if (rest < length) break;
        const CMidiSystem* next = current->GetNext();
        if (next == nullptr) {
            // Past the last system: whole lengths of this one.
            units += static_cast<int32_t>(rest / length);
            rest %= length;
            break;
        }
        rest -= length;
        ++units;
        // From a change of signature on, the next system counts the rest itself, so that beats are
        // measured in the signature where the span ends.
        if (!next->HasSameSignature(*this)) {
            int32_t moreUnits = 0;
            next->SplitDuration(static_cast<int32_t>(rest), moreUnits, beats, ticks);
            units += moreUnits;
            return;
        }
        current = next;
    }
    int32_t beat = 0;
    int32_t remainder = 0;
    current->TickToBeat(static_cast<int32_t>(rest), beat, remainder);
    beats = beat;
    ticks = remainder;
}

// Mirrors SplitDuration and must walk the systems the same way: 2 units, 2 beats and 200 ticks in
// 4/4 at 480 give 3840 + 960 + 200 = 5000.
int32_t CMidiSystem::JoinDuration(int32_t units, int32_t beats, int32_t ticks) const {
    int64_t total = 0;
    const CMidiSystem* current = this;
    while (units > 0) {
        total += current->GetLength();
        --units;
        const CMidiSystem* next = current->GetNext();
        if (next == nullptr) {
            // Past the last system: whole lengths of it, as SplitDuration counts them.
            total += int64_t{units} * current->GetLength();
            units = 0;
            break;
        }
        if (!next->HasSameSignature(*this)) return ClampMidiTick(total + next->JoinDuration(units, beats, ticks));
        current = next;
    }
    return ClampMidiTick(total + int64_t{beats} * current->GetBeatLength() + ticks);
}

void CMidiSystem::SetMeasureCount(int32_t count) {
    // GetLength asserts this range, so a count from outside is forced into it here.
    m_measureCount = std::clamp(count, 1, kMaxMeasureCount);
    UpdateStartTicks();
}

// The flag decides whether the column or the signature sets the length, so it is switched before
// the start ticks are summed. With columnTimed the column's voice times are not computed again.
void CMidiSystem::SetFreeLength(bool free, bool columnTimed) {
    if (IsFreeLength() == free) return;
    m_freeLength = free ? 1 : 0;
    if (CSystem* column = GetScoreSystem(); column != nullptr && !columnTimed) column->ComputeVoiceTimes();
    UpdateStartTicks();
    InvalidateAll();
}

void CMidiSystem::RefreshFromScorePartner() {
    if (CSystem* column = GetScoreSystem()) column->ComputeVoiceTimes();
    UpdateStartTicks();
    InvalidateAll();
}

void CMidiSystem::UpdateStartTicks() { UpdateStartTicksThrough(std::numeric_limits<int>::max()); }

// Sums the start ticks from this system onward. Systems up to lastChanged may have a new length
// and are always passed; playback-related state is stopped first through StopForEdit, even if the
// system has no index yet.
void CMidiSystem::UpdateStartTicksThrough(int lastChanged) {
    if (m_part == nullptr) return;
    m_part->StopForEdit();
    if (m_index < 0) return;
    const CMidiSystem* previous = GetPrevious();
    int64_t start = previous != nullptr ? int64_t{previous->GetStartTick()} + previous->GetLength() : 0;
    for (int i = m_index; i < m_part->GetSystemCount(); ++i) {
        CMidiSystem* system = m_part->GetSystem(i);
        const int32_t tick = ClampMidiTick(start);
        // Beyond the last changed system an unchanged start means that all later starts are right
        // already. Before it, an equal start proves nothing, as the system's own length may be
        // new.
        if (i > lastChanged && system->GetStartTick() == tick) break;
        system->SetStartTick(tick);
        start += system->GetLength();
    }
    // The automatic drum track follows the system lengths and is refreshed from here on.
    if (CMidiTrack* drums = m_part->GetAutoDrumTrack()) drums->RefreshAutoDrums(this);
}

// Invalidates the measures one by one and has the part process its pending ones once, after the
// loop.
void CMidiSystem::InvalidateAll() {
    for (CMidiMeasure* measure : m_slots) {
        if (measure != nullptr) measure->Invalidate(false);
    }
    if (m_part != nullptr) m_part->GetPendingMeasures().Process(true);
}

bool CMidiSystem::IsScoreMultiRest() const {
    const CSystem* column = GetScoreSystem();
    return column != nullptr && column->GetMultiRestCount() > 0;
}

void CMidiSystem::SetScoreMultiRest(CUndoTransaction& transaction, int32_t count) {
    if (CSystem* column = GetScoreSystem()) column->SetMultiRest(&transaction, count);
}

// Asks first, so that nothing goes to the score when there is no multi-measure rest; the question
// also proves that the column exists.
void CMidiSystem::ClearScoreMultiRest(CUndoTransaction& transaction) {
    if (IsScoreMultiRest()) GetScoreSystem()->SetMultiRest(&transaction, 0);
}

// Only the first track's measure is searched, so a part without tracks has no such event.
CMidiTimeSignature* CMidiSystem::GetTimeSignatureEvent() const {
    const CMidiMeasure* measure = GetFirstTrackMeasure();
    if (measure == nullptr) return nullptr;
    return dynamic_cast<CMidiTimeSignature*>(
        measure->FindFirstEventOfKindFrom(0, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTimeSignature));
}

// Keeps zero out of the divisions by the denominator. The denominator need not be a power of two.
bool CMidiSystem::IsValidSignature(int32_t numerator, int32_t denominator) {
    return numerator >= 1 && numerator <= kMaxNumerator && denominator >= 1 && denominator <= kMaxDenominator;
}

bool CMidiSystem::ApplyTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks, int32_t notated32nds) {
    // A damaged file or edit: the values in force stay.
    if (!IsValidSignature(numerator, denominator)) return false;
    // The signature holds until the next system with its own event. If system 5 is changed and
    // system 8 has an event, systems 5 to 7 take the new values.
    for (CMidiSystem* system = this; system != nullptr; system = system->GetNext()) {
        if (system != this && system->GetTimeSignatureEvent() != nullptr) break;
        system->m_numerator = numerator;
        system->m_denominator = denominator;
        system->m_clocks = clocks;
        system->m_notated32nds = notated32nds;
    }
    UpdateStartTicks();
    CMidiMeasure* measure = GetFirstTrackMeasure();
    const CMidiSystem* previous = GetPrevious();
    // An event is needed only where the signature really changes: at the first system or where it
    // differs from the one before.
    if (measure != nullptr && GetTimeSignatureEvent() == nullptr &&
        (previous == nullptr || !previous->HasSameSignature(*this))) {
        CMidi* root = GetRoot();
        measure->AddEvent(std::make_unique<CMidiTimeSignature>(root != nullptr ? root->NewObjectId() : 0));
    }
    return true;
}

CMidiTimeSignature* CMidiSystem::SetTimeSignature(CUndoTransaction& transaction, int32_t numerator,
                                                  int32_t denominator, int32_t clocks, int32_t notated32nds) {
    CMidiTimeSignature* event = GetTimeSignatureEvent();
    // Equal values alone are not enough to stop here: without an event of its own the system still
    // goes through the change, which adds one where needed.
    if (numerator == m_numerator && denominator == m_denominator && clocks == m_clocks &&
        notated32nds == m_notated32nds && event != nullptr) {
        return event;
    }
    if (!IsValidSignature(numerator, denominator)) return event;
    if (CSystem* column = GetScoreSystem()) {
        // The score leads when there is a column, and it is given numerator and denominator only.
        column->SetTimeSignature(&transaction, numerator, denominator);
    } else {
        RecordOrApply<COpMidiTimeSignatureChg>(&transaction, this, numerator, denominator, clocks, notated32nds);
    }
    // Asked again, since the change may have added the event; null if the system still has none.
    return GetTimeSignatureEvent();
}

CMidiTimeSignature* CMidiSystem::SetTimeSignature(CUndoTransaction& transaction, int32_t numerator,
                                                  int32_t denominator) {
    if (numerator == m_numerator && denominator == m_denominator && GetTimeSignatureEvent() != nullptr) {
        return GetTimeSignatureEvent();
    }
    return SetTimeSignature(transaction, numerator, denominator, m_clocks, m_notated32nds);
}

// The key in force at the end of the system, so one set inside it wins over earlier ones. Failing
// that, the first key event of the track's measure here is taken.
CMidiMetaKeySignature* CMidiSystem::GetKeySignature(int trackIndex) const {
    const CMidiTrack* track = m_part != nullptr && trackIndex >= 0 && trackIndex < m_part->GetTrackCount()
                                  ? m_part->GetTrack(trackIndex)
                                  : nullptr;
    if (track == nullptr) return nullptr;
    constexpr int32_t kMeta = CMidiTrackEvent::kStatusMeta;
    constexpr int32_t kKey = CMidiMetaEvent::kTypeKeySignature;
    if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(track->FindEventBefore(GetEndTick(), kMeta, kKey))) {
        return key;
    }
    const CMidiMeasure* measure = GetMeasureSlot(trackIndex);
    return measure != nullptr ? dynamic_cast<CMidiMetaKeySignature*>(measure->FindFirstEventOfKindFrom(0, kMeta, kKey))
                              : nullptr;
}

CMidiMetaKeySignature* CMidiSystem::GetAnyKeySignature() const {
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (CMidiMetaKeySignature* key = GetKeySignature(i)) return key;
    }
    return nullptr;
}

// Changes the events directly, without a transaction. A key that is already in force is left
// alone; otherwise the event in this system is altered or removed, or a new one is added.
void CMidiSystem::SetKeySignature(int trackIndex, int32_t key, int32_t mode) {
    CMidiMetaKeySignature* inForce = GetKeySignature(trackIndex);
    if (inForce != nullptr && inForce->GetKey() == key && inForce->GetMode() == mode) return;
    const bool here = inForce != nullptr && inForce->GetMeasure() != nullptr && inForce->GetMeasure()->GetSystem() == this;
    if (here) {
        const CMidiSystem* previous = GetPrevious();
        const CMidiMetaKeySignature* before = previous != nullptr ? previous->GetKeySignature(trackIndex) : nullptr;
        // The system before already has the wanted key, so the event here would be redundant: with
        // key 1 before and 2 here, setting 1 deletes the event and the earlier key runs on.
        if (before != nullptr && before != inForce && before->GetKey() == key && before->GetMode() == mode) {
            inForce->GetMeasure()->DeleteEvent(inForce);
            return;
        }
        inForce->SetKey(key);
        inForce->SetMode(mode);
        return;
    }
    CMidiMeasure* measure = GetMeasureSlot(trackIndex);
    if (measure == nullptr) return;
    CMidi* root = GetRoot();
    auto added = std::make_unique<CMidiMetaKeySignature>(root != nullptr ? root->NewObjectId() : 0);
    added->SetKey(key);
    added->SetMode(mode);
    measure->AddEvent(std::move(added));
}

void CMidiSystem::RemoveKeySignature(int trackIndex) {
    CMidiMetaKeySignature* key = GetKeySignature(trackIndex);
    // The key found may stand in an earlier system; that one must stay, as it also holds for the
    // systems in between.
    if (key != nullptr && key->GetMeasure() != nullptr && key->GetMeasure()->GetSystem() == this) {
        key->GetMeasure()->DeleteEvent(key);
    }
}

// Unlike SetKeySignature, this passes the transaction on to each measure.
void CMidiSystem::SetKeySignatureAll(CUndoTransaction& transaction, int32_t key, int32_t mode) {
    for (CMidiMeasure* measure : m_slots) {
        if (measure != nullptr) measure->SetKeySignature(transaction, key, mode);
    }
}

void CMidiSystem::SetTempo(CUndoTransaction& transaction, int32_t microsecondsPerQuarter) {
    CMidi* root = GetRoot();
    if (root == nullptr) return;
    // An event found for the tick just after the start is changed where it stands, and no second
    // one is added.
    if (CMidiTempo* tempo = root->GetTempoEventAt(m_startTick + 1)) {
        if (tempo->GetTempo() == microsecondsPerQuarter) return;
        if (transaction.IsRecording()) {
            tempo->ChangeTempo(transaction, microsecondsPerQuarter);
        } else {
            tempo->SetTempo(microsecondsPerQuarter);
        }
        return;
    }
    CMidiMeasure* measure = GetFirstTrackMeasure();
    if (measure == nullptr) return;
    if (transaction.IsRecording()) {
        // Inserted bare, then given its tempo, so that undo takes it away again.
        const int32_t id = transaction.NextObjectId();
        transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, 0, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTempo));
        // The new event is looked up by its id because the atom, not this method, created it.
        if (auto* tempo = dynamic_cast<CMidiTempo*>(measure->FindEventById(id))) tempo->ChangeTempo(transaction, microsecondsPerQuarter);
        return;
    }
    auto tempo = std::make_unique<CMidiTempo>(root->NewObjectId());
    tempo->SetTempo(microsecondsPerQuarter);
    measure->AddEvent(std::move(tempo));
}

void CMidiSystem::MoveFirstTrackEvents(CMidiSystem* other) {
    CMidiMeasure* from = GetFirstTrackMeasure();
    CMidiMeasure* to = other != nullptr ? other->GetFirstTrackMeasure() : nullptr;
    // Checked before anything is removed, as the events taken out would be lost without a measure
    // to receive them.
    if (other == this || from == nullptr || to == nullptr) return;
    for (auto& event : from->RemoveAllEvents(false)) to->AddEvent(std::move(event));
}

// The first track counts for the result but not for the range: selections in slots 0, 2 and 4 give
// 2 to 4, and one in slot 0 alone returns true with 0 to 0.
bool CMidiSystem::GetSavedSelectionRange(int& first, int& last) const {
    first = last = 0;
    bool any = false;
    bool found = false;
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (m_slots[i] == nullptr || !m_slots[i]->HasSavedSelection()) continue;
        any = true;
        if (i == 0) continue;
        if (!found) first = i;
        last = i;
        found = true;
    }
    return any;
}

// With a score part the score makes the column, and its MIDI partner is the result. Otherwise the
// system, its signature and a measure for each track are made inside one undo step.
CMidiSystem* InsertMidiSystem(CUndoTransaction& transaction, CMidiPart* part, int index) {
    if (part == nullptr) return nullptr;
    if (CPart* scorePart = part->GetScorePart(); scorePart != nullptr && scorePart->GetSystemManager() != nullptr) {
        CSystem* column = scorePart->GetSystemManager()->CreateSystem(&transaction, index, false);
        return column != nullptr ? dynamic_cast<CMidiSystem*>(column->GetMidiPartner()) : nullptr;
    }
    transaction.Begin(kStepAddMidiSystem);
    RecordOrApply<COpMidiSystemIns>(&transaction, part, transaction.NextObjectId(), index);
    // An index past the end resolves to the last system: 99 in a part that now has 4 systems gives
    // 3.
    CMidiSystem* system = part->GetSystem(std::clamp(index, 0, part->GetSystemCount() - 1));
    if (system != nullptr) {
        if (const CMidiSystem* previous = system->GetPrevious()) {
            // The new system takes over the signature in force before it; being equal to the
            // previous one, it gets no event of its own.
            system->SetTimeSignature(transaction, previous->GetNumerator(), previous->GetDenominator(),
                                     previous->GetClocks(), previous->GetNotated32nds());
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) InsertMidiMeasure(transaction, part->GetTrack(t), system);
    }
    transaction.Commit();
    return system;
}
