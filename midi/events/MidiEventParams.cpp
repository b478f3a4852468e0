// The event-list parameters of every event class: column titles and texts, their descriptors,
// and applying an edited descriptor as the event's undoable change.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiParam.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiPitchName.h"
#include "midi/model/MidiStepNames.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "score/containers/ScoreSyncObject.h"
#include "score/symbols/events/ControlChange.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/InstrumentNames.h"

namespace {

// Column numbers double as descriptor indices: CreateParam stores the column in the descriptor and
// ApplyParam reads it back through GetIndex, so both must use the same number. Columns past 6 have
// no name here; the SMPTE offset runs to 9 and the time signature to 8.
constexpr int32_t kColumnStatus = 0;
constexpr int32_t kColumnChannel = 1;
constexpr int32_t kColumnTime = 2;
constexpr int32_t kColumnDuration = 3;
constexpr int32_t kColumnPitch = 4;
constexpr int32_t kColumnP1 = 5;
constexpr int32_t kColumnP2 = 6;

// Column titles.
constexpr unsigned kTitleStatus = 20708;
constexpr unsigned kTitleTime = 20709;
constexpr unsigned kTitleDuration = 20710;
constexpr unsigned kTitleChannel = 20711;
// Titles that form a run are reached by adding the column's distance from column 5, so the string
// ids must stay consecutive. Column 7, for example, gives 20712 + 2 = 20714.
constexpr unsigned kTitleP1 = 20712;  // to P5 at 20716
constexpr unsigned kTitlePitch = 20718;
constexpr unsigned kTitleVoice = 25005;
constexpr unsigned kTitlePressure = 25006;
constexpr unsigned kTitleMsb = 25007;
constexpr unsigned kTitleLsb = 25008;
constexpr unsigned kTitleValue7 = 25009;
constexpr unsigned kTitleVelocity = 25010;
constexpr unsigned kTitleInstrument = 25011;
constexpr unsigned kTitlePitchBend = 25012;
constexpr unsigned kTitleKey = 25013;
constexpr unsigned kTitleTonality = 25014;
constexpr unsigned kTitleHours = 25015;  // to fractional frames at 25019
constexpr unsigned kTitleTempo = 25020;
constexpr unsigned kTitleSysExData = 25021;
constexpr unsigned kTitleNumerator = 25022;  // to notated 32nds at 25025
constexpr unsigned kTitleValue = 25026;
// Base of a run of names indexed by controller number: controller 7 loads string 20587.
constexpr unsigned kStringControllerNames = 20580;

// Dividing this by a tempo converts in either direction: 500000 microseconds per quarter note
// gives 120 beats per minute, and 120 gives 500000 again.
constexpr int32_t kMicrosecondsPerMinute = 60000000;

std::string Format(int64_t value) { return std::to_string(value); }

// Casting a pointer rather than a reference makes a mismatched descriptor come back as null
// instead of throwing. The ApplyParam methods rely on this to refuse a descriptor of the wrong
// kind by returning false.
template <class TParam>
TParam* As(CMidiParam& param) {
    return dynamic_cast<TParam*>(&param);
}

// Tests the link at measure level: an event without a measure, or whose measure has no score
// measure, counts as unlinked. The answer selects the voice or channel behaviour of column 1, and
// must be taken before a change that may rebuild the event.
bool IsScoreLinked(const CMidiTrackEvent& event) {
    const CMidiMeasure* measure = event.GetMeasure();
    return measure != nullptr && measure->GetScoreMeasure() != nullptr;
}

// The same test one level up, on the system's score side. Time and key signatures use it to decide
// whether their time may be edited.
bool IsSystemScoreLinked(const CMidiTrackEvent& event) {
    const CMidiMeasure* measure = event.GetMeasure();
    return measure != nullptr && measure->GetSystem() != nullptr && measure->GetSystem()->GetScoreSystem() != nullptr;
}

// Climbs from measure to track to root and yields null as soon as one link is absent, so callers
// have a single result to check for a detached event.
CMidi* RootOfEvent(const CMidiTrackEvent& event) {
    const CMidiMeasure* measure = event.GetMeasure();
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetRoot() : nullptr;
}

// One named step around the change; the change's own step nests inside it.
template <class TChange>
void InStep(CUndoTransaction& transaction, int32_t step, TChange&& change) {
    transaction.Begin(step);
    change();
    transaction.Commit();
}

// Builds a temporary descriptor just to format the number, so the list text follows the same
// velocity display setting as the descriptor made by CMidiNote::CreateParam. Mode 1 selects the
// original velocity, other modes the current one.
std::string VelocityText(const CMidiNote& note, int32_t mode) {
    CMidiNumericBoundParam velocity(mode == 1 ? note.GetOriginalVelocity() : note.GetVelocity(), 0, 127,
                                    const_cast<CMidiNote*>(&note), kColumnP1, {}, 10, kSettingVelocityAsValue);
    return velocity.FormatValue();
}

}  // namespace

// Maps a meta event's type byte to the string id of its name. The ids do not follow the type order
// (0x08 gives 20542 but 0x09 gives 20541), so this must stay a table and cannot become an offset.
// Unlisted types share the default name.
unsigned GetMidiMetaTypeNameId(int32_t type) {
    switch (type) {
        case 0x00: return 20506;
        case 0x01: return 20507;
        case 0x02: return 20508;
        case 0x03: return 20509;
        case 0x04: return 20510;
        case 0x05: return 20511;
        case 0x06: return 20512;
        case 0x07: return 20513;
        case 0x08: return 20542;
        case 0x09: return 20541;
        case 0x20: return 20514;
        case 0x21: return 20540;
        case 0x2F: return 20515;
        case 0x51: return 20516;
        case 0x54: return 20517;
        case 0x58: return 20518;
        case 0x59: return 20519;
        case 0x7F: return 20520;
        default: return 20521;
    }
}

// ----- CMidiTrackEvent -----

std::string CMidiTrackEvent::GetParamTitle(int32_t n) const {
    switch (n) {
        case kColumnStatus: return QvLoadString(kTitleStatus);
        // A score-linked event is edited by voice instead of channel, matching the branch taken in
        // CMidiEvent::ApplyParam.
        case kColumnChannel: return QvLoadString(IsScoreLinked(*this) ? kTitleVoice : kTitleChannel);
        case kColumnTime: return QvLoadString(kTitleTime);
        case kColumnDuration: return QvLoadString(kTitleDuration);
        case kColumnPitch: return QvLoadString(kTitlePitch);
        default:
            // Columns 5 to 9 take the generic numbered titles; an index beyond them, or a negative
            // one, yields an empty string.
            return n >= kColumnP1 && n <= 9 ? QvLoadString(kTitleP1 + static_cast<unsigned>(n - kColumnP1)) : std::string();
    }
}

// Handles just the columns common to all events, status and time. Other columns come back empty,
// so a class without a channel shows nothing in column 1 unless it overrides this method.
std::string CMidiTrackEvent::GetParamText(int32_t n, int32_t mode) const {
    if (n == kColumnStatus) {
        const unsigned id = GetMidiStatusNameId(m_status);
        // An id of 0 stands for a status without a name and gives an empty text instead of a
        // string lookup.
        return id != 0 ? QvLoadString(id) : std::string();
    }
    if (n == kColumnTime) {
        CMidiTimeParam time(const_cast<CMidiTrackEvent*>(this), kColumnTime, {});
        // The time base has to be set before Reload, and Reload has to come before FormatValue;
        // otherwise the text would be formatted from the value the descriptor was constructed
        // with.
        time.SetTimeBase(mode);
        time.Reload();
        return time.FormatValue();
    }
    return {};
}

std::unique_ptr<CMidiParam> CMidiTrackEvent::CreateParam(int32_t n) {
    // A time can be edited only while the event sits in a measure. A null result means there is no
    // descriptor for that column, and overrides return it as well to withhold a column from
    // editing.
    if (n == kColumnTime && m_measure != nullptr) return std::make_unique<CMidiTimeParam>(this, kColumnTime, std::string());
    return nullptr;
}

// Last stop of the ApplyParam chain: only a time descriptor for the time column is accepted. The
// result tells whether the descriptor was handled, so false means nothing was changed here.
bool CMidiTrackEvent::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const auto* time = As<CMidiTimeParam>(param);
    // A duration descriptor is refused explicitly, because it could otherwise pass the cast to the
    // time descriptor and its length would be taken for a position.
    if (param.GetIndex() != kColumnTime || time == nullptr || dynamic_cast<CMidiDurationParam*>(&param) != nullptr ||
        m_measure == nullptr) {
        return false;
    }
    // A score-linked event may be remade by the move: it is not touched afterwards.
    const bool linked = IsScoreLinked(*this);
    InStep(transaction, kStepChangeNoteStartTime, [&] {
        ChangeTime(transaction, time->GetValue());
        // For a program change this reassigns the part's instruments, since moving it alters which
        // notes it governs. Running it inside the same step lets one undo restore both the
        // position and the instruments.
        if (!linked) UpdateInstrument(transaction);
    });
    return true;
}

// ----- CMidiEvent -----

std::string CMidiEvent::GetParamText(int32_t n, int32_t mode) const {
    // Channels are stored from 0 but shown from 1, so stored channel 9 reads as 10. The sum is
    // widened to 64 bits before formatting.
    if (n == kColumnChannel) return Format(int64_t{GetChannel()} + 1);
    return CMidiTrackEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiEvent::CreateParam(int32_t n) {
    if (n == kColumnChannel) return std::make_unique<CMidiChannelParam>(GetChannel(), this, kColumnChannel, std::string());
    return CMidiTrackEvent::CreateParam(n);
}

// Changes column 1, as a voice for score-linked events and as a channel for the others, and leaves
// the remaining columns to the base class.
bool CMidiEvent::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnChannel) return CMidiTrackEvent::ApplyParam(transaction, param);
    const auto* value = As<CMidiNumericParam>(param);
    if (value == nullptr) return false;
    // The voice of a score-linked event changes on the score side, which rebuilds the event.
    if (IsScoreLinked(*this)) {
        // The arrangement belongs to the step, so that one undo takes both back.
        CMidiMeasure* measure = GetMeasure();
        InStep(transaction, kStepChangeVoice, [&] {
            // Wraps the value into the four voices 0 to 3. The remainder in C++ keeps the sign of
            // the dividend, so 4 is added and the remainder taken again: -1 becomes 3, and 5
            // becomes 1.
            SetChunkVoice(transaction, ((value->GetValue() % 4) + 4) % 4);
            measure->ArrangeScoreVoices(transaction);
        });
        return true;
    }
    // The same wrapping for the sixteen channels 0 to 15: 16 becomes 0 and -1 becomes 15. The
    // value is used as a stored channel, without subtracting 1 here.
    InStep(transaction, kStepChangeMidiChannel, [&] { ChangeChannel(transaction, ((value->GetValue() % 16) + 16) % 16); });
    return true;
}

// ----- Duration events and notes -----

std::string CMidiDurationEvent::GetParamText(int32_t n, int32_t mode) const {
    if (n != kColumnDuration) return CMidiEvent::GetParamText(n, mode);
    const CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    if (system == nullptr) return {};
    int32_t units = 0, beats = 0, ticks = 0;
    // Mode 1 shows the original duration, other modes the current one.
    system->SplitDuration(mode == 1 ? m_originalDuration : m_duration, units, beats, ticks);
    char text[48];
    // Ticks are padded to four digits: 1 unit, 2 beats and 30 ticks read as 1:2:0030. The buffer
    // is large enough even for three integers of maximal length.
    std::snprintf(text, sizeof text, "%d:%d:%04d", units, beats, ticks);
    return text;
}

// An end event holds no editable values of its own: edits are redirected to the first note of the
// tied chain it closes. Moving the end in time becomes a change of that note's duration, while
// other columns are passed to the note as they are. Without a note as partner the edit is refused.
bool CMidiDurationEndEvent::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    auto* partner = dynamic_cast<CMidiNote*>(m_partner);
    if (partner == nullptr) return false;
    // With tied notes the partner may be a later link of the chain, so the start used below must
    // be that of the first note.
    CMidiNote* head = partner->GetFirstTiedNote();
    if (param.GetIndex() != kColumnTime) return head->ApplyParam(transaction, param);
    const auto* time = As<CMidiTimeParam>(param);
    if (time == nullptr) return false;
    // The start is read in the same time base as the edited end; mixing original and current times
    // would give a wrong length.
    const int64_t start = param.GetTimeBase() == 1 ? head->GetOriginalAbsoluteTime() : head->GetAbsoluteTime();
    CMidiDurationParam duration(head, kColumnDuration, {});
    // The subtraction is done in 64 bits so that it cannot overflow, and an end before the start
    // yields 0. With a start of 960, an end of 1440 gives a duration of 480, and an end of 900
    // gives 0 instead of -60.
    duration.SetValue(ClampMidiTick(std::max<int64_t>(0, int64_t{time->GetValue()} - start)));
    return head->ApplyParam(transaction, duration);
}

std::string CMidiNote::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleVelocity) : CMidiEvent::GetParamTitle(n);
}

std::string CMidiNote::GetParamText(int32_t n, int32_t mode) const {
    switch (n) {
        case kColumnDuration: {
            // A temporary duration descriptor produces the text, so the list shows exactly what
            // the editing descriptor would format; as with the time column, the base is set before
            // the reload.
            CMidiDurationParam duration(const_cast<CMidiNote*>(this), kColumnDuration, {});
            duration.SetTimeBase(mode);
            duration.Reload();
            return duration.FormatValue();
        }
        case kColumnPitch: return FormatMidiPitchName(m_pitch);
        case kColumnP1: return VelocityText(*this, mode);
        default: return CMidiDurationEvent::GetParamText(n, mode);
    }
}

// Offers duration, pitch and velocity; channel and time come from the base classes. The note
// passes itself as the owner of each descriptor.
std::unique_ptr<CMidiParam> CMidiNote::CreateParam(int32_t n) {
    switch (n) {
        case kColumnDuration: return std::make_unique<CMidiDurationParam>(this, n, std::string());
        case kColumnPitch: return std::make_unique<CMidiPitchParam>(m_pitch, this, n, std::string());
        case kColumnP1:
            return std::make_unique<CMidiNumericBoundParam>(m_originalVelocity, 0, 127, this, n, std::string(), 10,
                                                            kSettingVelocityAsValue);
        default: return CMidiEvent::CreateParam(n);
    }
}

// Duration, pitch and velocity share one numeric check and one value; their columns are separated
// first so that channel and time edits keep the base class rules.
bool CMidiNote::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n != kColumnDuration && n != kColumnPitch && n != kColumnP1) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    const int32_t value = numeric->GetValue();
    switch (n) {
        case kColumnDuration:
            if (GetMeasure() != nullptr) {
                InStep(transaction, kStepChangeNoteDuration, [&] {
                    // Whether the note has a score partner is read before the duration changes,
                    // since the change may rebuild a score note. Only a note without a partner is
                    // touched again afterwards, for its instrument.
                    const bool scoreNote = GetScorePartner() != nullptr;
                    ChangeDuration(transaction, std::max(0, value));
                    if (!scoreNote) UpdateInstrument(transaction);
                });
            }
            return true;
        case kColumnPitch:
            // Pitch and velocity are changed by one operation, so each edit passes the current
            // value of the other field to leave it as it is.
            InStep(transaction, kStepEditNoteMidiPitch, [&] { ChangePitchAndVelocity(transaction, value, m_velocity); });
            return true;
        default:
            InStep(transaction, kStepChangeNoteVelocity,
                   [&] { ChangePitchAndVelocity(transaction, m_pitch, ClampMidiValue(value)); });
            return true;
    }
}

// ----- Channel events -----

int32_t CMidiControlEvent::GetParamCount() const { return IsCoarse() ? 7 : 6; }

// For a coarse controller, column 5 is the high part and column 6 the low part of the value;
// otherwise column 5 is the whole 7-bit value.
std::string CMidiControlEvent::GetParamTitle(int32_t n) const {
    if (n == kColumnP1) return QvLoadString(IsCoarse() ? kTitleMsb : kTitleValue7);
    if (n == kColumnP2) return QvLoadString(kTitleLsb);
    return CMidiEvent::GetParamTitle(n);
}

std::string CMidiControlEvent::GetParamText(int32_t n, int32_t mode) const {
    switch (n) {
        // The status column shows the controller's name instead of the event type. The controller
        // number is clamped first so that the id stays within the run of names.
        case kColumnStatus: return QvLoadString(kStringControllerNames + static_cast<unsigned>(ClampMidiValue(m_controller)));
        case kColumnP1: return Format(GetValue7());
        case kColumnP2: return Format(m_value & 0x7F);
        default: return CMidiEvent::GetParamText(n, mode);
    }
}

std::unique_ptr<CMidiParam> CMidiControlEvent::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiNumericBoundParam>(GetValue7(), 0, 127, this, n, std::string());
    if (n == kColumnP2) return std::make_unique<CMidiNumericBoundParam>(m_value & 0x7F, 0, 127, this, n, std::string());
    return CMidiEvent::CreateParam(n);
}

// Turns the edited column back into a complete controller value before changing it; the controller
// number itself stays the same.
bool CMidiControlEvent::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n != kColumnP1 && n != kColumnP2) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    const int32_t value = ClampMidiValue(numeric->GetValue());
    int32_t newValue = value;
    // A coarse value packs two 7-bit halves, and the half that was not edited is kept. From 1000,
    // which is 7 * 128 + 104, setting the high part to 10 gives 1384, and setting the low part to
    // 5 gives 901.
    if (IsCoarse()) newValue = n == kColumnP1 ? (value << 7) | (m_value & 0x7F) : (m_value & ~0x7F) | value;
    InStep(transaction, kStepChangeControllerValue, [&] { ChangeControl(transaction, m_controller, newValue); });
    return true;
}

// When the event has a source object, the channel is asked from it at the event's index, so the
// source's answer takes precedence over the channel held by the event.
int32_t CMidiControlEvent::GetChannel() const {
    if (m_source != nullptr) return m_source->GetChannel(m_sourceIndex);
    return CMidiEvent::GetChannel();
}

// An event that came from a chunk has its voice changed on that chunk, inside the caller's
// transaction; only without one does the base class handle it. CMidiEvent::ApplyParam reaches this
// for score-linked events.
void CMidiControlEvent::SetChunkVoice(CUndoTransaction& transaction, int32_t voice) {
    if (m_sourceChunk != nullptr) {
        m_sourceChunk->ChangeVoice(&transaction, voice);
        return;
    }
    CMidiEvent::SetChunkVoice(transaction, voice);
}

// Called after an unlinked program change has been moved. The whole part is reassigned, because a
// program change affects the notes that follow it and not just itself; an event without a track or
// part does nothing.
void CMidiProgramChange::UpdateInstrument(CUndoTransaction& transaction) {
    CMidiTrack* track = GetTrack();
    if (CMidiPart* part = track != nullptr ? track->GetPart() : nullptr) part->ReassignInstruments(transaction);
}

std::string CMidiProgramChange::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleInstrument) : CMidiEvent::GetParamTitle(n);
}

std::string CMidiProgramChange::GetParamText(int32_t n, int32_t mode) const {
    if (n != kColumnP1) return CMidiEvent::GetParamText(n, mode);
    const CMidiInstrument* instrument = GetInstrument();
    const CMidi* root = RootOfEvent(*this);
    const CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    // Percussion gets no program name, and without an instrument or a list there is no name set to
    // look the program up in, so the text stays empty.
    if (instrument == nullptr || instrument->IsPercussion() || list == nullptr) return {};
    return GetInstrumentName(static_cast<unsigned>(GetProgram()), list->GetNameSet());
}

std::unique_ptr<CMidiParam> CMidiProgramChange::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiInstrumentParam>(GetProgram(), this, n, std::string());
    if (n == kColumnChannel || n == kColumnTime) {
        const CMidi* root = RootOfEvent(*this);
        // In a document with a score, a program change that follows its instrument has its channel
        // and time withheld, as these are not free to be edited separately. Its program in column
        // 5 remains editable.
        if (FollowsInstrument() && root != nullptr && root->GetScore() != nullptr) return nullptr;
    }
    return CMidiEvent::CreateParam(n);
}

bool CMidiProgramChange::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    InStep(transaction, kStepChangeInstrument, [&] { ChangeProgram(transaction, ClampMidiValue(numeric->GetValue())); });
    return true;
}

std::string CMidiPitchBend::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitlePitchBend) : CMidiEvent::GetParamTitle(n);
}

std::string CMidiPitchBend::GetParamText(int32_t n, int32_t mode) const {
    return n == kColumnP1 ? Format(m_value) : CMidiEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiPitchBend::CreateParam(int32_t n) {
    // The bend is signed and centred on 0, covering the 14-bit range from -8192 to 8191.
    // ApplyParam clamps to the same limits, so a descriptor whose value lies outside them cannot
    // store an invalid bend.
    if (n == kColumnP1) return std::make_unique<CMidiNumericBoundParam>(m_value, -8192, 8191, this, n, std::string());
    return CMidiEvent::CreateParam(n);
}

bool CMidiPitchBend::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    InStep(transaction, kStepChangePitchBend, [&] { ChangeBend(transaction, std::clamp(numeric->GetValue(), -8192, 8191)); });
    return true;
}

std::string CMidiChannelPressure::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitlePressure) : CMidiEvent::GetParamTitle(n);
}

std::string CMidiChannelPressure::GetParamText(int32_t n, int32_t mode) const {
    return n == kColumnP1 ? Format(m_pressure) : CMidiEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiChannelPressure::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiNumericBoundParam>(m_pressure, 0, 127, this, n, std::string());
    return CMidiEvent::CreateParam(n);
}

bool CMidiChannelPressure::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    InStep(transaction, kStepChangeChannelPressure, [&] { ChangePressure(transaction, ClampMidiValue(numeric->GetValue())); });
    return true;
}

// Adds the key in the pitch column to what channel pressure already shows; the pressure itself in
// column 5 comes from that class.
std::string CMidiKeyPressure::GetParamText(int32_t n, int32_t mode) const {
    return n == kColumnPitch ? FormatMidiPitchName(m_pitch) : CMidiChannelPressure::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiKeyPressure::CreateParam(int32_t n) {
    if (n == kColumnPitch) return std::make_unique<CMidiPitchParam>(m_pitch, this, n, std::string());
    return CMidiChannelPressure::CreateParam(n);
}

// Both columns go through ChangeKeyPressure, which takes the pressure first and the pitch second.
// Each branch passes the edited value in one place and the current value in the other, but under a
// different step name. Column 5 must be caught here, since the inherited handling would call
// ChangePressure instead.
bool CMidiKeyPressure::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n != kColumnPitch && n != kColumnP1) return CMidiEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    const int32_t value = ClampMidiValue(numeric->GetValue());
    if (n == kColumnPitch) {
        InStep(transaction, kStepChangeKeyPressure, [&] { ChangeKeyPressure(transaction, GetPressure(), value); });
    } else {
        InStep(transaction, kStepChangeChannelPressure, [&] { ChangeKeyPressure(transaction, value, m_pitch); });
    }
    return true;
}

// ----- Meta events -----

std::string CMidiMetaEvent::GetParamText(int32_t n, int32_t mode) const {
    return n == kColumnStatus ? QvLoadString(GetMidiMetaTypeNameId(m_metaType)) : CMidiTrackEvent::GetParamText(n, mode);
}

std::string CMidiMetaData::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleValue) : CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiMetaData::GetParamText(int32_t n, int32_t mode) const {
    // Empty data falls through to the base classes, which return an empty text for this column.
    if (n == kColumnP1 && !m_data.empty()) return CMidiHexDataParam::Format(m_data);
    return CMidiMetaEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaData::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiHexDataParam>(m_data, this, n, std::string());
    return CMidiMetaEvent::CreateParam(n);
}

bool CMidiMetaData::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* data = As<CMidiHexDataParam>(param);
    if (data == nullptr) return false;
    // No named step is opened at this level; the bytes are handed to ChangeData together with the
    // transaction. The same holds for the number, SMPTE offset, tempo and system-exclusive edits
    // below.
    ChangeData(transaction, data->GetBytes());
    return true;
}

std::string CMidiMetaNumber::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleValue) : CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiMetaNumber::GetParamText(int32_t n, int32_t mode) const {
    // The unsigned value is shown as signed, and ApplyParam casts it back, so all 32 bits survive
    // an edit: 0xFFFFFFFF appears as -1 and is stored again as 0xFFFFFFFF.
    return n == kColumnP1 ? Format(static_cast<int32_t>(m_value)) : CMidiMetaEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaNumber::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiNumericParam>(static_cast<int32_t>(m_value), this, n, std::string());
    return CMidiMetaEvent::CreateParam(n);
}

bool CMidiMetaNumber::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    ChangeNumber(transaction, static_cast<uint32_t>(numeric->GetValue()));
    return true;
}

namespace {

// Upper limits for columns 5 to 9 in order, each with a lower limit of 0. CreateParam and
// ApplyParam both index this table by column minus 5, so its order must match the order of
// m_offset and of the titles.
constexpr std::array<int32_t, 5> kSmpteMaxima = {127, 59, 59, 29, 99};

}  // namespace

int32_t CMidiMetaSMPTE::GetParamCount() const { return 10; }

std::string CMidiMetaSMPTE::GetParamTitle(int32_t n) const {
    if (n >= kColumnP1 && n <= 9) return QvLoadString(kTitleHours + static_cast<unsigned>(n - kColumnP1));
    return CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiMetaSMPTE::GetParamText(int32_t n, int32_t mode) const {
    if (n >= kColumnP1 && n <= 9) return Format(m_offset[n - kColumnP1]);
    return CMidiMetaEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaSMPTE::CreateParam(int32_t n) {
    if (n >= kColumnP1 && n <= 9) {
        return std::make_unique<CMidiNumericBoundParam>(m_offset[n - kColumnP1], 0, kSmpteMaxima[size_t(n - kColumnP1)],
                                                        this, n, std::string());
    }
    return CMidiMetaEvent::CreateParam(n);
}

// Edits one of the five offset bytes. Since ChangeOffset takes the whole offset, the current bytes
// are copied and only the edited one is replaced.
bool CMidiMetaSMPTE::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n < kColumnP1 || n > 9) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    std::array<uint8_t, 5> offset{};
    std::copy(m_offset, m_offset + 5, offset.begin());
    // Clamping comes before the narrowing to a byte, so a large number cannot wrap around: 300 in
    // column 8 becomes 29 and not 44.
    offset[size_t(n - kColumnP1)] = static_cast<uint8_t>(std::clamp(numeric->GetValue(), 0, kSmpteMaxima[size_t(n - kColumnP1)]));
    ChangeOffset(transaction, offset);
    return true;
}

int32_t CMidiTimeSignature::GetParamCount() const { return 9; }

std::string CMidiTimeSignature::GetParamTitle(int32_t n) const {
    if (n >= kColumnP1 && n <= 8) return QvLoadString(kTitleNumerator + static_cast<unsigned>(n - kColumnP1));
    return CMidiMetaEvent::GetParamTitle(n);
}

// The four columns are read through GetSignature into an array in the order numerator,
// denominator, clocks, notated 32nds, so that column minus 5 selects the value.
std::string CMidiTimeSignature::GetParamText(int32_t n, int32_t mode) const {
    if (n < kColumnP1 || n > 8) return CMidiMetaEvent::GetParamText(n, mode);
    std::array<int32_t, 4> values{};
    GetSignature(values[0], values[1], values[2], values[3]);
    return Format(values[size_t(n - kColumnP1)]);
}

std::unique_ptr<CMidiParam> CMidiTimeSignature::CreateParam(int32_t n) {
    int32_t numerator = 0, denominator = 0, clocks = 0, notated32nds = 0;
    GetSignature(numerator, denominator, clocks, notated32nds);
    switch (n) {
        // When the system is linked to a score, the time column gets no descriptor, so the
        // signature cannot be moved from the event list.
        case kColumnTime: return IsSystemScoreLinked(*this) ? nullptr : CMidiMetaEvent::CreateParam(n);
        case 5: return std::make_unique<CMidiMetrumNumerator>(this, n, std::string());
        case 6: return std::make_unique<CMidiMetrumDenominator>(this, n, std::string());
        case 7: return std::make_unique<CMidiNumericBoundParam>(clocks, 0, 255, this, n, std::string());
        case 8: return std::make_unique<CMidiNumericBoundParam>(notated32nds, 0, 255, this, n, std::string());
        default: return CMidiMetaEvent::CreateParam(n);
    }
}

// Reads the current signature, replaces the edited value and sets all four on the measure's
// system, so the three others are preserved. Without a measure and system there is nowhere to
// apply the meter, and the edit is refused.
bool CMidiTimeSignature::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n < kColumnP1 || n > 8) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    if (numeric == nullptr || system == nullptr) return false;
    std::array<int32_t, 4> values{};
    GetSignature(values[0], values[1], values[2], values[3]);
    values[size_t(n - kColumnP1)] = numeric->GetValue();
    InStep(transaction, kStepChangeTime,
           [&] { system->SetTimeSignature(transaction, values[0], values[1], values[2], values[3]); });
    return true;
}

int32_t CMidiMetaKeySignature::GetParamCount() const { return 7; }

std::string CMidiMetaKeySignature::GetParamTitle(int32_t n) const {
    if (n == kColumnP1) return QvLoadString(kTitleKey);
    if (n == kColumnP2) return QvLoadString(kTitleTonality);
    return CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiMetaKeySignature::GetParamText(int32_t n, int32_t mode) const {
    if (n == kColumnP1) return CMidiKeySignatureParam::FormatKey(m_key);
    // The tonality descriptor reads its value from the event, so it is built temporarily just to
    // format the text; the cast is needed because it takes a non-const owner.
    if (n == kColumnP2) return CMidiTonalityParam(const_cast<CMidiMetaKeySignature*>(this), n, {}).FormatValue();
    return CMidiMetaEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaKeySignature::CreateParam(int32_t n) {
    switch (n) {
        case kColumnTime: return IsSystemScoreLinked(*this) ? nullptr : CMidiMetaEvent::CreateParam(n);
        case kColumnP1: return std::make_unique<CMidiKeySignatureParam>(this, n, std::string());
        case kColumnP2: return std::make_unique<CMidiTonalityParam>(this, n, std::string());
        default: return CMidiMetaEvent::CreateParam(n);
    }
}

// Key and tonality are stored by one operation, so the value not being edited is carried over from
// the event.
bool CMidiMetaKeySignature::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    const int32_t n = param.GetIndex();
    if (n != kColumnP1 && n != kColumnP2) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr || GetMeasure() == nullptr) return false;
    // Negative keys count flats and positive ones sharps, up to seven of either; an entry of 9 is
    // stored as 7.
    const int32_t key = n == kColumnP1 ? std::clamp(numeric->GetValue(), -7, 7) : m_key;
    // Only 1 selects the second mode; every other number becomes 0.
    const int32_t mode = n == kColumnP2 ? (numeric->GetValue() == 1 ? 1 : 0) : m_mode;
    // An unchanged signature counts as handled but opens no step, so it leaves no empty entry to
    // undo.
    if (key == m_key && mode == m_mode) return true;
    InStep(transaction, kStepChangeKey,
           [&] { transaction.Add(std::make_unique<COpMidiKeySignatureChg>(this, key, mode)); });
    return true;
}

std::string CMidiTempo::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleTempo) : CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiTempo::GetParamText(int32_t n, int32_t mode) const {
    if (n != kColumnP1) return CMidiMetaEvent::GetParamText(n, mode);
    // Integer division drops the fraction: 450000 microseconds read as 133, not 133.33. A tempo of
    // 0 or less shows 0, which also keeps the division from dividing by zero.
    return Format(m_microseconds > 0 ? kMicrosecondsPerMinute / m_microseconds : 0);
}

std::unique_ptr<CMidiParam> CMidiTempo::CreateParam(int32_t n) {
    if (n != kColumnP1) return CMidiMetaEvent::CreateParam(n);
    const int32_t bpm = m_microseconds > 0 ? kMicrosecondsPerMinute / m_microseconds : 0;
    return std::make_unique<CMidiNumericBoundParam>(bpm, 1, 16777215, this, n, std::string());
}

bool CMidiTempo::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* numeric = As<CMidiNumericParam>(param);
    if (numeric == nullptr) return false;
    const int32_t bpm = numeric->GetValue();
    // The order matters: bpm below 1 is refused before it can be used as a divisor. A bpm above
    // 60000000 would give 0 microseconds and is refused too, so a stored tempo from here is at
    // least 1.
    if (bpm < 1 || kMicrosecondsPerMinute / bpm < 1) return false;
    ChangeTempo(transaction, kMicrosecondsPerMinute / bpm);
    return true;
}

std::string CMidiMetaText::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleValue) : CMidiMetaEvent::GetParamTitle(n);
}

std::string CMidiMetaText::GetParamText(int32_t n, int32_t mode) const {
    return n == kColumnP1 ? m_text : CMidiMetaEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiMetaText::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiStringParam>(m_text, this, n, std::string());
    return CMidiMetaEvent::CreateParam(n);
}

std::unique_ptr<CMidiParam> CMidiLyricText::CreateParam(int32_t n) {
    // A lyric whose score partner is a vertical event chunk gets no time descriptor, so its
    // position cannot be edited here. A lyric without a partner fails the cast and stays movable.
    if (n == kColumnTime && dynamic_cast<CVerticalEventChunk*>(GetScorePartner()) != nullptr) return nullptr;
    return CMidiMetaText::CreateParam(n);
}

bool CMidiMetaText::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiMetaEvent::ApplyParam(transaction, param);
    const auto* text = As<CMidiStringParam>(param);
    if (text == nullptr) return false;
    // The step is opened only if the text differs; applying the same text still returns true, as
    // the descriptor was understood.
    if (text->GetText() != m_text) InStep(transaction, kStepChangeText, [&] { ChangeText(transaction, text->GetText()); });
    return true;
}

// ----- System-exclusive and system-common events -----

std::string CMidiSysExEvent::GetParamTitle(int32_t n) const {
    return n == kColumnP1 ? QvLoadString(kTitleSysExData) : CMidiTrackEvent::GetParamTitle(n);
}

// The name comes from the system message type instead of the status byte, and the data is written
// as hexadecimal text. The other columns go straight to CMidiTrackEvent, so these events show no
// channel.
std::string CMidiSysExEvent::GetParamText(int32_t n, int32_t mode) const {
    if (n == kColumnStatus) return QvLoadString(GetMidiSystemTypeNameId(m_type));
    if (n == kColumnP1) return CMidiHexDataParam::Format(GetData());
    return CMidiTrackEvent::GetParamText(n, mode);
}

std::unique_ptr<CMidiParam> CMidiSysExEvent::CreateParam(int32_t n) {
    if (n == kColumnP1) return std::make_unique<CMidiHexDataParam>(GetData(), this, n, std::string());
    return CMidiTrackEvent::CreateParam(n);
}

// Replaces the whole data block with the bytes parsed by the descriptor; time edits take the
// common path in CMidiTrackEvent.
bool CMidiSysExEvent::ApplyParam(CUndoTransaction& transaction, CMidiParam& param) {
    if (param.GetIndex() != kColumnP1) return CMidiTrackEvent::ApplyParam(transaction, param);
    const auto* data = As<CMidiHexDataParam>(param);
    if (data == nullptr) return false;
    ChangeData(transaction, data->GetBytes());
    return true;
}
