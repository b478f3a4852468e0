/*
 * Implements what the events in a measure's list share: their sort order, their ticks, undoable
 * edits and, for channel events, the link to an instrument. Ticks are stored relative to the start
 * of the measure's system, while the absolute getters and ChangeTime add that start in. Undoable
 * edits hand an operation object to the caller's transaction; ChangeTime, Delete and ChangeChannel
 * do nothing for an event without a measure, whereas ChangeInstrument then sets the instrument
 * directly. The instrument pointer changes only in SetInstrument, which keeps the use counts on
 * instrument and track in step with it.
 */
#include "midi/events/MidiTrackEvent.h"

#include <tuple>

#include "midi/files/MidiByteBuffer.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/model/MidiStepNames.h"
#include "score/ops/StepNames.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/Chunk.h"

namespace {

constexpr int32_t kMetaEndOfTrack = 0x2F;

// The order of the enumerators is the sort order at one tick, so moving or inserting one changes
// how simultaneous events are listed.
enum ERank : int32_t { kRankNoteOff, kRankBankSelect, kRankProgramChange, kRankSustain, kRankOther, kRankEndOfTrack };

constexpr int32_t kControllerBankSelect = 0;
constexpr int32_t kControllerBankSelectFine = 32;

// An end at the tick of its own event (a note of no length) follows that event, so it ranks with
// the events of its tick that keep the order they came in; other ends come first.
bool EndsWhereItStarts(const CMidiTrackEvent* event, bool original) {
    const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event);
    const CMidiTrackEvent* partner = end != nullptr ? end->GetPartner() : nullptr;
    // A partner outside a measure has no place in a list to follow, so the end ranks as a plain
    // note-off.
    if (partner == nullptr || partner->GetMeasure() == nullptr) return false;
    // An end not yet placed is still compared. Once both are placed in different measures, their
    // ticks may count from different system starts, so equal numbers would prove nothing.
    if (event->GetMeasure() != nullptr && event->GetMeasure() != partner->GetMeasure()) return false;
    return original ? partner->GetOriginalTime() == event->GetOriginalTime() : partner->GetTime() == event->GetTime();
}

// Rank at one tick, then the value that orders sustain changes (played order; the original order
// of recorded events ranks sustain changes as any other).
std::tuple<int32_t, int32_t> RankOf(const CMidiTrackEvent* event, bool original) {
    switch (event->GetStatus()) {
        case CMidiTrackEvent::kStatusNoteOff:
            return {EndsWhereItStarts(event, original) ? kRankOther : kRankNoteOff, 0};
        case CMidiTrackEvent::kStatusProgramChange:
            return {kRankProgramChange, 0};
        case CMidiTrackEvent::kStatusControlChange:
            // The bank goes ahead of the program change of its tick, which it chooses from.
            if (event->GetMetaType() == kControllerBankSelect || event->GetMetaType() == kControllerBankSelectFine) {
                // Coarse and fine bank select share one rank, so neither is sorted ahead of the
                // other.
                return {kRankBankSelect, 0};
            }
            if (!original && event->GetMetaType() == CMidiTrackEvent::kControllerSustain) {
                const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
                // The value is the second sort key: at one tick a pedal value of 0 gives
                // {kRankSustain, 0} and stands before 127, so the release comes before the new
                // press.
                return {kRankSustain, control != nullptr ? control->GetValue() : 0};
            }
            return {kRankOther, 0};
        case CMidiTrackEvent::kStatusMeta:
            return {event->GetMetaType() == kMetaEndOfTrack ? kRankEndOfTrack : kRankOther, 0};
        default:
            return {kRankOther, 0};
    }
}

}  // namespace

// Compares ticks first and ranks only on a tie. At tick 480 a note-off that ends an earlier note
// ranks below a note-on and so stands before it. Events equal in tick and rank give false both
// ways, which leaves their order to the caller's way of searching the list.
bool MidiEventOrderLess(const CMidiTrackEvent* existing, const CMidiTrackEvent* added) {
    if (existing->GetTime() != added->GetTime()) return existing->GetTime() < added->GetTime();
    return RankOf(existing, false) < RankOf(added, false);
}

bool MidiEventOriginalOrderLess(const CMidiTrackEvent* existing, const CMidiTrackEvent* added) {
    if (existing->GetOriginalTime() != added->GetOriginalTime()) {
        return existing->GetOriginalTime() < added->GetOriginalTime();
    }
    return RankOf(existing, true) < RankOf(added, true);
}

CMidiTrackEvent::CMidiTrackEvent(int32_t id, int32_t status) : CMidiObject(id), m_status(status) {}

CMidiTrackEvent::~CMidiTrackEvent() {
    // The derived parts are already destroyed here, so a virtual call on this event from the group
    // would reach only the base versions.
    if (m_generator != nullptr) m_generator->RemoveGeneratedEvent(this);
}

CMidiTrack* CMidiTrackEvent::GetTrack() const { return m_measure != nullptr ? m_measure->GetTrack() : nullptr; }

// Stores the tick unchecked and does not move the event within its measure's list; a caller that
// breaks the list order has to restore it.
bool CMidiTrackEvent::SetTime(int32_t tick) {
    m_tick = tick;
    return true;
}

bool CMidiTrackEvent::SetOriginalTime(int32_t tick) {
    m_originalTick = tick;
    return true;
}

int32_t CMidiTrackEvent::GetAbsoluteTime() const {
    const CMidiSystem* system = m_measure != nullptr ? m_measure->GetSystem() : nullptr;
    // The sum is formed in 64 bits, so a large start tick plus a large offset is clamped instead
    // of overflowing.
    return ClampMidiTick(int64_t{system != nullptr ? system->GetStartTick() : 0} + m_tick);
}

int32_t CMidiTrackEvent::GetOriginalAbsoluteTime() const {
    const CMidiSystem* system = m_measure != nullptr ? m_measure->GetSystem() : nullptr;
    return ClampMidiTick(int64_t{system != nullptr ? system->GetStartTick() : 0} + m_originalTick);
}

void CMidiTrackEvent::ChangeTime(CUndoTransaction& transaction, int32_t tick) {
    // The tick is absolute, unlike the one SetTime takes. With a system starting at 1920 and a
    // stored tick of 480, a request for 2400 returns here and leaves no empty undo step.
    if (m_measure == nullptr || GetAbsoluteTime() == tick) return;
    transaction.Begin(kStepChangeNoteStartTime);
    transaction.Add(std::make_unique<COpMidiEventTimeChg>(this, tick));
    transaction.Commit();
}

void CMidiTrackEvent::Delete(CUndoTransaction& transaction) {
    if (m_measure == nullptr) return;
    transaction.Begin(kStepDeleteMidiEvent);
    // The values have to be recorded ahead of the deletion: undo works backwards, so the bare
    // event is created again before its values are put back.
    if (transaction.IsRecording()) RecordValues(transaction);
    // Adding the operation may end this event, so no member is touched after this line.
    transaction.Add(std::make_unique<COpMidiEventDel>(this));
    transaction.Commit();
}

CMidiEvent::CMidiEvent(int32_t id, int32_t status) : CMidiTrackEvent(id, status) {}

CMidiEvent::~CMidiEvent() { SetInstrument(nullptr); }

// Ignores n, since the messages of a plain channel event share one status. Status 0x90 on channel
// 3 and device 1 gives 0x01000093; without an instrument the channel and device bits stay 0.
int32_t CMidiEvent::GetStatus(int32_t n) const {
    if (m_instrument == nullptr) return GetStatus();
    return GetStatus() | (m_instrument->GetChannel() & 0x0F) | (m_instrument->GetDevice() << 24);
}

// Writes three bytes for each message, which suits only messages with two data bytes. A packed
// 0x00643C90 goes out as 90 3C 64. On failure, the bytes already put stay in the buffer.
bool CMidiEvent::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    for (int32_t n = 1; n <= GetMessageCount(); ++n) {
        // The caller has written the delta time of the first message; later ones sound at the same
        // tick and need a zero of their own.
        if (n > 1 && !buffer.PutVarLen(0)) return false;
        const uint32_t message = GetShortMessage(n);
        const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                                  static_cast<uint8_t>(message >> 16)};
        if (!buffer.PutBytes(3, bytes)) return false;
    }
    return true;
}

// This can differ from the channel that is played: an event linked to voice 2 with an instrument
// on channel 9 answers 2 here, while GetStatus(n) still packs 9. ChangeChannel compares against
// this value.
int32_t CMidiEvent::GetChannel() const {
    const CMidiMeasure* measure = GetMeasure();
    const auto* chunk = dynamic_cast<const CChunk*>(GetScorePartner());
    if (chunk != nullptr && measure != nullptr && measure->GetScoreMeasure() != nullptr) {
        const int32_t voice = chunk->GetVoice();
        if (voice >= 0 && voice <= 3) return voice;
    }
    return m_instrument != nullptr ? m_instrument->GetChannel() : -1;
}

void CMidiEvent::SetChunkVoice(CUndoTransaction& transaction, int32_t voice) {
    if (auto* chunk = dynamic_cast<CChunk*>(GetScorePartner())) chunk->ChangeVoice(&transaction, voice);
}

void CMidiEvent::ArrangeScoreVoices(CUndoTransaction& transaction) {
    if (CMidiMeasure* measure = GetMeasure()) measure->ArrangeScoreVoices(transaction);
}

void CMidiEvent::UpdateInstrument(CUndoTransaction& transaction) {
    const CMidiTrack* track = GetTrack();
    const CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    if (part == nullptr || m_instrument == nullptr) return;
    // The search uses the device and channel of the present instrument, which is why an event
    // without one is left alone above.
    const CMidiEvent* program = part->FindProgramChangeFor(this, m_instrument->GetDevice(), m_instrument->GetChannel());
    if (program != nullptr && program->GetInstrument() != m_instrument) ChangeInstrument(transaction, program->GetInstrument());
}

void CMidiEvent::SetInstrument(CMidiInstrument* instrument) {
    if (instrument == m_instrument) return;
    CMidiTrack* track = GetMeasure() != nullptr ? GetMeasure()->GetTrack() : nullptr;
    CMidiInstrument* former = m_instrument;
    // The pointer is switched before the counts change, so code reached from the calls below
    // already sees the new instrument. The track is counted only for a placed event.
    m_instrument = instrument;
    if (former != nullptr) {
        former->RemoveUse(IsNote());
        if (track != nullptr) track->ReleaseUse(former, IsNote());
    }
    if (m_instrument != nullptr) {
        m_instrument->AddUse(IsNote());
        if (track != nullptr) track->CountUse(m_instrument, IsNote());
    }
}

// Opens no undo step of its own, unlike ChangeChannel; the operation joins whatever step the
// caller has begun.
void CMidiEvent::ChangeInstrument(CUndoTransaction& transaction, CMidiInstrument* instrument) {
    if (instrument == m_instrument) return;
    if (GetMeasure() == nullptr || !transaction.IsRecording()) {
        SetInstrument(instrument);
        return;
    }
    // An instrument the atom cannot find again by its id is set as it is.
    if (instrument != nullptr && instrument->GetId() == 0) {
        SetInstrument(instrument);
        return;
    }
    // Id 0 stands for no instrument in the operation, so an instrument whose own id is 0 could not
    // be told from none. If the transaction does not take the operation, the change is still made,
    // without undo.
    if (!transaction.Add(std::make_unique<COpMidiEventInstrChg>(this, instrument != nullptr ? instrument->GetId() : 0))) {
        SetInstrument(instrument);
    }
}

void CMidiEvent::ChangeChannel(CUndoTransaction& transaction, int32_t channel) {
    if (channel == GetChannel() || GetMeasure() == nullptr) return;
    transaction.Begin(kStepChangeMidiChannel);
    transaction.Add(std::make_unique<COpMidiEventChanChg>(this, channel));
    transaction.Commit();
}

// The kind matters only for system common and meta events. Callers must be ready for null, which a
// note-off status also gives.
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(int32_t id, int32_t status, int32_t kind) {
    switch (status) {
        case CMidiTrackEvent::kStatusNoteOn:
            return std::make_unique<CMidiNote>(id);
        case CMidiEvent::kStatusKeyPressure:
            return std::make_unique<CMidiKeyPressure>(id);
        case CMidiTrackEvent::kStatusControlChange:
            return std::make_unique<CMidiControlEvent>(id);
        case CMidiTrackEvent::kStatusProgramChange:
            return std::make_unique<CMidiProgramChange>(id);
        case CMidiEvent::kStatusChannelPressure:
            return std::make_unique<CMidiChannelPressure>(id);
        case CMidiEvent::kStatusPitchBend:
            return std::make_unique<CMidiPitchBend>(id);
        case CMidiSysExEvent::kStatusSysEx:
            return std::make_unique<CMidiSysExEvent>(id);
        case CMidiSysCommon::kStatusSysCommon:
            return std::make_unique<CMidiSysCommon>(id, kind);
        case CMidiTrackEvent::kStatusMeta:
            return CreateMidiMetaEvent(id, kind);
        default:
            return nullptr;
    }
}

// Expects the status without its channel: 0x90 has a name, 0x91 gives 0. Both system exclusive
// forms, 0xF0 and 0xF7, share one text.
unsigned GetMidiStatusNameId(int32_t status) {
    switch (status) {
        case 0x80: return 20485;
        case 0x90: return 20484;
        case 0xA0: return 20486;
        case 0xB0: return 20487;
        case 0xC0: return 20488;
        case 0xD0: return 20489;
        case 0xE0: return 20490;
        case 0xF0:
        case 0xF7: return 20491;
        case 0xFF: return 20492;
        default: return 0;
    }
}
