// Positions, play range, snap grid and playback calls of the root and its parts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "edit/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiParam.h"
#include "midi/model/MidiPart.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/model/MidiSystem.h"
#include "midi/events/MidiTrackEvent.h"

namespace {

// Converts between ticks, zero-based measure/beat/tick positions and their text, works out the
// snap step and the play range, and forwards playback calls. The root answers position questions
// through its part 0 alone, with a fixed answer when there is none. The part walks its systems,
// whose measure lengths may differ; its text forms rest on that walk unless the settings ask for
// plain ticks. Playback calls look up the engine of the root's document and pass the root along to
// identify the session.
constexpr int32_t kSnapNothing = 22401;

// Duration code and tuplet factor of a snap command.
struct TSnapGrid {
    int32_t command, code, factor, divisor;
};

constexpr TSnapGrid kSnapGrids[] = {
    {22402, 2, 1, 1}, {22403, 3, 1, 1}, {22406, 4, 1, 1}, {22404, 5, 1, 1}, {22405, 5, 2, 3},
    {22407, 6, 1, 1}, {22408, 6, 2, 3}, {22409, 7, 1, 1}, {22410, 7, 2, 3},
};

// A plain tick text: a leading number (with blanks and a sign) is taken; 0 only when nothing
// follows it; anything else is -1.
int32_t ParseTicks(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    // No digits were read: empty text counts as tick 0, while "abc" or blanks alone are rejected.
    if (end == start) return text.empty() ? 0 : -1;
    // Trailing text is tolerated after a nonzero number but not after zero: "12x" gives 12, "0x"
    // gives -1.
    if (value == 0) return *end == '\0' ? 0 : -1;
    return ClampMidiTick(value);
}

}  // namespace

int32_t MidiTicksToMilliseconds(int32_t ticksPerQuarter, int32_t ticks, int32_t microsecondsPerQuarter) {
    if (ticksPerQuarter <= 0) return 0;
    // The product is formed in 64 bits because it soon exceeds 32: 960 ticks at 480 per quarter
    // and 500000 microseconds give 480000000 / 480 / 1000 = 1000 ms.
    return ClampMidiTick(int64_t{ticks} * microsecondsPerQuarter / ticksPerQuarter / 1000);
}

void CMidi::SetSnapCommand(int32_t command) {
    m_snapCommand = command;
    if (command == kSnapNothing) {
        m_snapGrid = 1;
        return;
    }
    // A command missing from the table keeps this entry, so it snaps by duration code 9.
    TSnapGrid grid{command, 9, 1, 1};
    for (const TSnapGrid& known : kSnapGrids) {
        if (known.command == command) grid = known;
    }
    // Multiplying before dividing keeps the tuplet step from losing ticks: with a factor of 2 over
    // 3, a duration of 480 ticks becomes 320.
    m_snapGrid = static_cast<int32_t>(int64_t{grid.factor} * DurationCodeToTicks(grid.code) / grid.divisor);
}

bool CMidi::ShowsPositionsAsTicks() const {
    IPropertiesOwner* settings = m_document != nullptr ? m_document->GetApplicationSettings() : nullptr;
    return settings != nullptr && settings->GetInternalInt(kSettingPositionsAsTicks) == 1;
}

int CMidi::GetMeasureCount() const {
    const CMidiPart* part = GetPart(0);
    if (part == nullptr) return 0;
    int32_t measure = 0, beat = 0, tick = 0;
    part->TickToPosition(GetEndTick(), measure, beat, tick);
    // A started measure counts as a whole one. With measures of 1920 ticks, an end at 1920 gives 1
    // and an end at 1930 gives 2.
    return measure + (beat > 0 || tick > 0 ? 1 : 0);
}

void CMidi::TickToPosition(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const {
    measure = beat = 0;
    tickInBeat = tick;
    if (const CMidiPart* part = GetPart(0)) part->TickToPosition(tick, measure, beat, tickInBeat);
}

int32_t CMidi::PositionToTick(int32_t measure, int32_t beat, int32_t tick) const {
    const CMidiPart* part = GetPart(0);
    return part != nullptr ? part->PositionToTick(measure, beat, tick) : 0;
}

std::string CMidi::FormatPosition(int32_t tick) const {
    const CMidiPart* part = GetPart(0);
    return part != nullptr ? part->FormatPosition(tick) : std::string();
}

int32_t CMidi::ParsePosition(const std::string& text) const {
    const CMidiPart* part = GetPart(0);
    return part != nullptr ? part->ParsePosition(text) : 0;
}

int32_t CMidi::TicksToMilliseconds(int32_t ticks) const {
    const CMidiTempo* tempo = GetDefaultTempo();
    // One tempo covers the whole span, so tempo changes along the way play no part; without a
    // default tempo, 500000 microseconds per quarter (120 per minute) applies.
    return MidiTicksToMilliseconds(m_ticksPerQuarter, ticks, tempo != nullptr ? tempo->GetTempo() : 500000);
}

int32_t CMidi::GetPlayRangeStartTick() const {
    const CMidiPart* part = GetPart(0);
    if (IsWholeScore() || part == nullptr) return 0;
    const int count = GetMeasureCount();
    // This must come before the clamp, whose upper bound would otherwise fall below its lower one.
    if (count <= 0) return -1;
    // The two ends may be stored in either order and may lie beyond the music; the smaller one,
    // limited to existing measures, is the start.
    const int32_t first = std::clamp(std::min(m_playRangeFirst, m_playRangeLast), 0, count - 1);
    return part->PositionToTick(first, 0, 0);
}

int32_t CMidi::GetPlayRangeEndTick() const {
    if (IsWholeScore()) return ClampMidiTick(int64_t{GetEndTick()} + 1);
    const CMidiPart* part = GetPart(0);
    const int count = GetMeasureCount();
    if (part == nullptr || count < 1) return -1;
    const int32_t last = std::clamp(std::max(m_playRangeFirst, m_playRangeLast), 0, count - 1);
    // The end is the start of the measure after the last one chosen, so measures 2 to 2 span
    // exactly one measure.
    return part->PositionToTick(last + 1, 0, 0);
}

void CMidi::Play() { PlaybackEngineOf(m_document).PlaySession(this, false); }

void CMidi::StartRecording() { PlaybackEngineOf(m_document).PlaySession(this, true); }

void CMidi::StartRecordingWith(int32_t argument) { PlaybackEngineOf(m_document).StartRecordingSession(this, argument); }

void CMidi::Stop() { PlaybackEngineOf(m_document).StopSession(this); }

void CMidi::ResetPlayback() {
    PlaybackEngineOf(m_document).ResetSession(this);
    // Sent after the session is reset.
    if (const CMidiInstrumentList* list = GetInstrumentList()) list->SendSustainOff();
}

void CMidi::StopForEdit() {
    IMidiPlaybackEngine& engine = PlaybackEngineOf(m_document);
    // A recording session is left running; only plain playback is reset.
    if (engine.IsSessionPlaying(this) && !engine.IsSessionRecording(this)) engine.ResetSession(this);
}

void CMidi::ForgetPlaybackSession() { PlaybackEngineOf(m_document).ForgetSession(this); }

void CMidi::NotifyEventRemoved(const CMidiTrackEvent* event) {
    PlaybackEngineOf(m_document).OnEventRemoved(this, event);
}

bool CMidi::IsPlaying() const { return PlaybackEngineOf(m_document).IsSessionPlaying(this); }

bool CMidi::IsRecording() const { return PlaybackEngineOf(m_document).IsSessionRecording(this); }

bool CMidi::IsSessionIdle() const { return PlaybackEngineOf(m_document).IsSessionIdle(this); }

bool CMidi::IsPlayingInRecordMode() const { return PlaybackEngineOf(m_document).IsSessionInRecordMode(this); }

void CMidiPart::TickToPosition(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const {
    measure = beat = 0;
    tickInBeat = tick;
    if (GetSystemCount() == 0) return;
    int index = 0;
    // A tick on a system's end belongs to the next system; the last system takes everything beyond
    // it.
    while (index + 1 < GetSystemCount() && tick >= GetSystem(index)->GetEndTick()) {
        measure += GetSystem(index)->GetMeasureCount();
        ++index;
    }
    const CMidiSystem* system = GetSystem(index);
    int32_t t = tick - system->GetStartTick();
    const int32_t length = system->GetMeasureLength();
    // The length check avoids a division by zero. Past the last system its measure length simply
    // repeats: with 1920 ticks a measure, an offset of 4000 adds 2 measures and leaves 160.
    if (length > 0 && t >= length) {
        measure += t / length;
        t %= length;
    }
    system->TickToBeat(t, beat, tickInBeat);
}

int32_t CMidiPart::PositionToTick(int32_t measure, int32_t beat, int32_t tick) const {
    if (measure < 0 || beat < 0 || tick < 0 || GetSystemCount() == 0) return 0;
    int index = 0;
    const CMidiSystem* system = GetSystem(0);
    int32_t left = system->GetMeasureCount();
    int64_t sum = 0;
    while (measure > 0) {
        // Moving to the next system uses up no measure, so systems without measures are passed
        // over. At the last system the loop ends with the measures still owed.
        if (left <= 0) {
            if (index + 1 >= GetSystemCount()) break;
            system = GetSystem(++index);
            left = system->GetMeasureCount();
            continue;
        }
        sum += system->GetMeasureLength();
        --left;
        --measure;
        // Surplus beats are exchanged for one more measure and the loop runs on, so the extra
        // measure may come from the next system. In 4/4, measure 1 beat 5 becomes two measures
        // plus beat 1.
        if (measure == 0 && system->GetNumerator() > 0 && beat >= system->GetNumerator()) {
            beat -= system->GetNumerator();
            measure = 1;
        }
    }
    if (measure > 0) {
        // Past the last system its measures go on.
        sum += int64_t{measure} * system->GetMeasureLength();
        // No system is left to step into, so the carry is a plain division. For one 4/4 system of
        // two 1920-tick measures, measure 4 beat 5 gives 3840 + 3840 + 1920, then beat 1 adds 480:
        // 10080.
        if (system->GetNumerator() > 0 && beat >= system->GetNumerator()) {
            sum += int64_t{beat / system->GetNumerator()} * system->GetMeasureLength();
            beat %= system->GetNumerator();
        }
    }
    return ClampMidiTick(sum + tick + int64_t{beat} * system->GetBeatLength());
}

std::string CMidiPart::FormatPosition(int32_t tick) const {
    if (m_root != nullptr && m_root->ShowsPositionsAsTicks()) return std::to_string(static_cast<uint32_t>(tick));
    int32_t measure = 0, beat = 0, rest = 0;
    TickToPosition(tick, measure, beat, rest);
    return FormatPosition(measure, beat, rest);
}

std::string CMidiPart::FormatPosition(int32_t measure, int32_t beat, int32_t tick) const {
    char text[48];
    // Measure and beat are shown from 1, ticks from 0, so the very start reads "1:1:0000".
    std::snprintf(text, sizeof text, "%u:%u:%04u", static_cast<unsigned>(measure + 1), static_cast<unsigned>(beat + 1),
                  static_cast<unsigned>(tick));
    return text;
}

bool CMidiPart::ParsePosition(const std::string& text, int32_t& measure, int32_t& beat, int32_t& tick) const {
    measure = beat = tick = 0;
    int fields[3] = {0, 0, 0};
    // Fields that are not read stay 0, and 0 is invalid for measure and beat: "3:1" is accepted
    // with tick 0, while "3" fails. The outputs are overwritten even on failure.
    std::sscanf(text.c_str(), "%d:%d:%d", &fields[0], &fields[1], &fields[2]);
    measure = fields[0] - 1;
    beat = fields[1] - 1;
    tick = fields[2];
    return measure >= 0 && beat >= 0 && tick >= 0;
}

int32_t CMidiPart::ParsePosition(const std::string& text) const {
    // Empty text differs by mode: tick 0 here, but -1 in the measure form below.
    if (m_root != nullptr && m_root->ShowsPositionsAsTicks()) return ParseTicks(text);
    int32_t measure = 0, beat = 0, tick = 0;
    if (!ParsePosition(text, measure, beat, tick)) return -1;
    return PositionToTick(measure, beat, tick);
}
