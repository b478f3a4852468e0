/*
 * Keeps the playback state of one MIDI document and converts between the time the engine reports
 * and the ticks of the score. A start sends the engine its setup, fixes the positions and prefills
 * the feeder; from then on engine notifications drive the session: periods advance the positions
 * and the views, taken events go to the feeder, and the engine's end asks for a refill or stops.
 * The time conversions read the play orders, so these must be rebuilt before a conversion whenever
 * the columns may have changed. Scrubbing and recording switch the same conversions to plain
 * linear ticks.
 */
#include "midi/playback/MidiPlaybackSession.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiIterator.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/PlaybackEngine.h"
#include "score/containers/Measure.h"
#include "score/containers/PlayOrder.h"
#include "score/containers/System.h"

namespace {

// Microseconds per quarter, which makes 120 beats per minute; TempoFromModel falls back on it when
// the model gives no positive tempo.
constexpr int32_t kDefaultTempo = 500'000;

// The column of the part that contains the tick; the last one past the end, null without any.
CMidiSystem* ColumnAt(const CMidiPart& part, int32_t tick) {
    if (part.GetSystemCount() == 0) return nullptr;
    CMidiSystem* column = part.FindSystemAt(std::max(tick, 0), false);
    return column != nullptr ? column : part.GetLastSystem();
}

// A column of which a measure is selected as a whole (marked for playback).
bool IsMarkedForPlayback(const CSystem* column) {
    // A MIDI column without a score partner arrives here as null; the loop condition catches that
    // and the answer is false.
    for (int32_t m = 0; column != nullptr && m < column->GetMeasureCount(); ++m) {
        const CMeasure* measure = column->GetMeasure(m);
        if (measure != nullptr && measure->IsFlagA()) return true;
    }
    return false;
}

}  // namespace

// The feeder is made before the body runs because Reset clears it. Its constructor gets a session
// whose later members, the positions and flags among them, are not yet initialised, so it may keep
// the reference but not read them.
CMidiPlaybackSession::CMidiPlaybackSession(CMidi& midi, CMidiPlayback& playback)
    : m_midi(&midi), m_playback(playback), m_feeder(std::make_unique<CMidiEventFeeder>(*this)) {
    Reset();
}

// Defined here, where the feeder, recorder and play order types are complete; the header only
// declares them and the unique_ptr members need the full types to delete.
CMidiPlaybackSession::~CMidiPlaybackSession() = default;

CPlaybackEngine& CMidiPlaybackSession::GetEngine() const { return m_playback.GetEngine(); }

// Made on first use and then kept, so repeated calls return the same recorder. The session owns
// it.
CMidiRecorder* CMidiPlaybackSession::CreateRecorder() {
    if (m_recorder == nullptr) m_recorder = std::make_unique<CMidiRecorder>(*this);
    return m_recorder.get();
}

bool CMidiPlaybackSession::IsPlaying() const { return m_playback.IsMidiSessionPlaying(this); }

bool CMidiPlaybackSession::IsRecordingSession() const { return m_playback.IsMidiSessionRecording(this); }

bool CMidiPlaybackSession::IsIdle() const { return !IsPlaying() && !m_rewound; }

int32_t CMidiPlaybackSession::GetPartPosition(int index) const {
    return index >= 0 && size_t(index) < m_partPositions.size() ? m_partPositions[size_t(index)] : -1;
}

void CMidiPlaybackSession::SetPartPosition(int index, int32_t tick) {
    if (index >= 0 && size_t(index) < m_partPositions.size()) m_partPositions[size_t(index)] = tick;
}

void CMidiPlaybackSession::NotifyConsole(int code) const {
    IMidiInstrumentHost* host = m_midi != nullptr ? m_midi->GetDocument() : nullptr;
    if (host != nullptr) host->NotifyMidiConsole(code);
}

// A running update goes out through NotifyMidiViews, the one after a stop through UpdateAllViews.
// The hint lives on the stack, so a receiver must not hold on to the pointer after the call.
void CMidiPlaybackSession::SendTimeHint(bool running) const {
    IMidiInstrumentHost* host = m_midi != nullptr ? m_midi->GetDocument() : nullptr;
    if (host == nullptr) return;
    CPlayTimeHint hint(m_midi, m_partPositions, m_position, running, m_scrub, m_feeder->IsForward());
    if (running) {
        host->NotifyMidiViews(CPlayTimeHint::kCode, &hint);
    } else {
        host->UpdateAllViews(CPlayTimeHint::kCode, &hint);
    }
}

// ---- time lines

void CMidiPlaybackSession::RebuildPlayOrders() {
    // The list gets one entry per part, null included, so that an index into it stays the part's
    // index. A missing or empty play order is stored as null, which OrderOf passes on and the
    // conversions take to mean linear time.
    m_orders.clear();
    if (m_midi == nullptr) return;
    for (int i = 0; i < m_midi->GetPartCount(); ++i) {
        const CMidiPart* part = m_midi->GetPart(i);
        std::unique_ptr<CPlayOrderList> list = part != nullptr ? CreateMidiPlayOrder(*part) : nullptr;
        if (list != nullptr && list->IsEmpty()) list.reset();
        m_orders.push_back(std::move(list));
    }
}

const CPlayOrderList* CMidiPlaybackSession::OrderOf(int part) const {
    if (UsesLinearTime() || part < 0 || size_t(part) >= m_orders.size()) return nullptr;
    return m_orders[size_t(part)].get();
}

// Finds the play order entry running at the time and carries the offset within it over to the
// column's own start. With an entry that begins at play time 3840 and plays the column starting at
// tick 1920, time 5000 gives 5000 + 1920 - 3840 = 3080. The sum is made in 64 bits and clamped
// afterwards.
int32_t CMidiPlaybackSession::PlayToLinear(int part, int32_t time) const {
    const CPlayOrderList* list = OrderOf(part);
    if (list == nullptr) return time;
    const int32_t index = list->GetEntryAtTime(time);
    const auto* column = dynamic_cast<const CMidiSystem*>(list->GetMidiSystem(index));
    if (index < 0 || column == nullptr) return 0;
    return ClampMidiTick(int64_t{time} + column->GetStartTick() - list->GetTimeBefore(index));
}

// A column played several times maps to its first pass, so a round trip through PlayToLinear and
// back can land in an earlier repeat.
int32_t CMidiPlaybackSession::LinearToPlay(int part, int32_t tick) const {
    if (tick < 0) return 0;
    const CPlayOrderList* list = OrderOf(part);
    const CMidiPart* midiPart = m_midi != nullptr ? m_midi->GetPart(part) : nullptr;
    if (list == nullptr || midiPart == nullptr) return tick;
    const CMidiSystem* column = ColumnAt(*midiPart, tick);
    if (column == nullptr) return 0;
    // The first entry playing the column, else the nearest column that has one (later first).
    const auto entryOf = [list](const CMidiSystem* wanted) {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            if (dynamic_cast<const CMidiSystem*>(list->GetMidiSystem(i)) == wanted) return i;
        }
        return -1;
    };
    int32_t index = entryOf(column);
    const int at = column->GetIndex();
    // Searches outwards from a column that is not played: from column 5 it tries 6, 4, 7, 3 and so
    // on until both ends are passed. The offset within the unplayed column is dropped: a later
    // column gives the start of its entry, an earlier one the time before the following entry,
    // which is its end.
    for (int step = 1; index < 0 && (at + step < midiPart->GetSystemCount() || at - step >= 0); ++step) {
        if (at + step < midiPart->GetSystemCount()) {
            index = entryOf(midiPart->GetSystem(at + step));
            if (index >= 0) return ClampMidiTick(list->GetTimeBefore(index));
        }
        if (at - step >= 0) {
            index = entryOf(midiPart->GetSystem(at - step));
            if (index >= 0) return ClampMidiTick(list->GetTimeBefore(index + 1));
        }
    }
    if (index < 0) return 0;
    // For example, tick 2000 in a column that starts at 1920 and is first played at 3840 gives
    // 3840 + 2000 - 1920 = 3920.
    return ClampMidiTick(list->GetTimeBefore(index) + tick - column->GetStartTick());
}

// Takes a play time. The part positions and m_currentTime become linear ticks, each converted
// along the part's own order, while m_position keeps the play time itself. Without withEnds the
// old part ends stay, so the two vectors can differ in length if the number of parts has changed.
void CMidiPlaybackSession::SetPositions(int32_t time, bool withEnds) {
    if (m_midi == nullptr) return;
    const int count = m_midi->GetPartCount();
    m_partPositions.assign(size_t(count), -1);
    if (withEnds) m_partEnds.assign(size_t(count), -1);
    m_currentTime = time;
    for (int i = 0; i < count; ++i) {
        if (withEnds) {
            const CPlayOrderList* list = OrderOf(i);
            const CMidiPart* part = m_midi->GetPart(i);
            const int64_t end = list != nullptr ? list->GetTotalLength() : (part != nullptr ? part->GetEndTick() : 0);
            // The ends are play times, because OnPosition compares them with m_position.
            m_partEnds[size_t(i)] = ClampMidiTick(end + 1);
        }
        m_partPositions[size_t(i)] = PlayToLinear(i, time);
    }
    if (!m_partPositions.empty()) m_currentTime = m_partPositions[0];
    m_position = time;
}

// While playing, the refresh does nothing and the orders made at the start are used. A range start
// of -1, meaning none, leads to tick 0.
int32_t CMidiPlaybackSession::MoveToRangeStart() {
    RefreshWhenIdle();
    SetPositions(LinearToPlay(0, std::max(m_rangeStart, 0)), false);
    return m_position;
}

// ---- state

void CMidiPlaybackSession::Reset() {
    if (m_midi == nullptr) return;
    RebuildPlayOrders();
    m_rangeStart = m_midi->GetPlayRangeStartTick();
    // A range that starts at tick 0 or before is the same as none, so -1 is the only value for "no
    // range start".
    if (m_rangeStart < 1) m_rangeStart = -1;
    if (m_midi->IsWholeScore()) {
        m_rangeEnd = m_rangeEndPlay = -1;
    } else {
        m_rangeEnd = m_midi->GetPlayRangeEndTick();
        m_rangeEndPlay = m_rangeEnd >= 0 ? LinearToPlay(0, m_rangeEnd) : -1;
    }
    // Measures selected as a whole are what plays: from the earliest column holding one.
    int32_t earliest = -1;
    for (int i = 0; i < m_midi->GetPartCount(); ++i) {
        const CMidiPart* part = m_midi->GetPart(i);
        for (int c = 0; part != nullptr && c < part->GetSystemCount(); ++c) {
            const CMidiSystem* column = part->GetSystem(c);
            // Only the first marked column of a part matters, hence the break; the minimum is then
            // taken over the parts.
            if (!IsMarkedForPlayback(dynamic_cast<const CSystem*>(column->GetScorePartner()))) continue;
            if (earliest < 0 || column->GetStartTick() < earliest) earliest = column->GetStartTick();
            break;
        }
    }
    // The marked column can only move the start later. With a range start of 960, a marked column
    // at 1920 raises it to 1920, and one at 480 changes nothing.
    if (earliest > m_rangeStart) m_rangeStart = earliest;
    SetPositions(LinearToPlay(0, std::max(m_rangeStart, 0)), true);
    m_feeder->Clear();
    if (m_recorder != nullptr) m_recorder->ClearBuffer();
    m_currentColumn = nullptr;
    for (int i = 0; i < m_midi->GetPartCount() && m_currentColumn == nullptr; ++i) {
        if (const CMidiPart* part = m_midi->GetPart(i)) m_currentColumn = part->GetFirstSystem();
    }
    m_columnsPastEnd = 0;
    m_rewound = true;
    NotifyConsole(13);
    if (IMidiInstrumentHost* host = m_midi->GetDocument()) host->UpdateAllViews(13, nullptr);
}

// Looks up the tempo at the linear time m_currentTime, not at the play time. This also ends a user
// tempo, so callers that want to keep one must check m_userTempo first, as SendInitialState does.
void CMidiPlaybackSession::TempoFromModel() {
    if (m_midi == nullptr) return;
    const CMidiTempo* tempo = m_midi->GetTempoEventAt(m_currentTime);
    if (tempo == nullptr) tempo = m_midi->GetDefaultTempo();
    m_tempo = tempo != nullptr && tempo->GetTempo() > 0 ? tempo->GetTempo() : kDefaultTempo;
    m_userTempo = false;
    if (IsPlaying()) SendTempo();
}

void CMidiPlaybackSession::SetUserTempo(int32_t beatsPerMinute) {
    if (beatsPerMinute < 1) return;
    // 120 beats per minute become 500000 microseconds per quarter; 90 become 666666, the fraction
    // being cut off.
    m_tempo = 60'000'000 / beatsPerMinute;
    m_userTempo = true;
    if (IsPlaying()) SendTempo();
}

// Only records what the played stream has set and tells the console; no word goes to the engine. A
// value of zero or less keeps the old tempo, but the console is still notified.
void CMidiPlaybackSession::SetPlayedTempo(int32_t microseconds) {
    if (microseconds > 0) m_tempo = microseconds;
    NotifyConsole(14);
}

// A user tempo is sent with time -1 instead of a position. An unset position is raised to 0, so a
// tempo from the model cannot carry that same -1.
void CMidiPlaybackSession::SendTempo() {
    m_playback.SendWord(engine_word::PackEngineWord24(engine_word::kTempo, m_tempo),
                        m_userTempo ? -1 : std::max(m_position, 0));
    NotifyConsole(14);
}

// The reset goes out first, so that the resolution, tempo, transposition and instrument setups
// that follow build on a cleared state.
void CMidiPlaybackSession::SendInitialState() {
    if (m_midi == nullptr) return;
    m_playback.SendWord(uint32_t(engine_word::kResetState) << 24);
    // The command sits in the top byte and the resolution starts at bit 10, which leaves it 14
    // bits: 16384 or more would run into the command.
    m_playback.SendWord(uint32_t(engine_word::kTicksPerQuarter) << 24 | uint32_t(m_midi->GetTicksPerQuarter()) << 10);
    if (!m_userTempo) TempoFromModel();
    SendTempo();
    m_playback.SendWord(engine_word::PackEngineWord(engine_word::kTransposition, -1, m_midi->GetTransposition()));
    // The instruments in use take their output channels, each sending its program, controllers,
    // transposition and mute flags; without a port manager every instrument sends its setup where
    // it is.
    if (CMidiPortManager* ports = m_playback.GetPortManager()) {
        ports->AssignInstruments(*m_midi);
    } else if (const CMidiInstrumentList* list = m_midi->GetInstrumentList()) {
        for (int i = 0; i < list->GetCount(); ++i) list->GetAt(i)->SendSetup();
    }
}

// Unlike SendInitialState, this sends neither the resolution nor the tempo, and it leaves the
// channel assignments as they are.
void CMidiPlaybackSession::ResetDevices() {
    if (m_midi == nullptr) return;
    m_playback.SendWord(uint32_t(engine_word::kResetState) << 24);
    if (const CMidiInstrumentList* list = m_midi->GetInstrumentList()) list->SendSetupOfUsed();
    m_playback.SendWord(engine_word::PackEngineWord(engine_word::kTransposition, -1, m_midi->GetTransposition()));
}

void CMidiPlaybackSession::ReleaseInstruments() {
    CMidiPortManager* ports = m_playback.GetPortManager();
    if (ports != nullptr && m_midi != nullptr) ports->ReleaseAllInstruments(*m_midi);
}

// Starts from m_position, so a paused session goes on where it stood and a reset one begins at its
// range start. The positions have to be set before Prefill, which reads ahead from this session.
void CMidiPlaybackSession::PrepareStart() {
    if (m_midi == nullptr) return;
    RebuildPlayOrders();
    SendInitialState();
    m_rewound = false;
    m_loop = m_midi->IsLooping();
    // When recording, PrepareRecord has already set the offset, and it must survive this call.
    if (!m_recording) m_offset = 0;
    SetPositions(m_position, true);
    m_feeder->Prefill();
    if (IMidiInstrumentHost* host = m_midi->GetDocument()) host->UpdateAllViews(0, nullptr);
    NotifyConsole(13);
}

void CMidiPlaybackSession::RefreshWhenIdle() {
    // Playing, an edit stops and rewinds the session; paused, the columns may have changed under it.
    if (m_midi == nullptr || IsPlaying()) return;
    RebuildPlayOrders();
    m_currentColumn = nullptr;
    m_columnsPastEnd = 0;
    FindCurrentColumn(m_currentTime);
}

// Callers must have checked m_midi. If part 0 has no columns, the current column is left as it
// was.
void CMidiPlaybackSession::FindCurrentColumn(int32_t time) {
    const CMidiPart* part = m_midi->GetPart(0);
    if (part == nullptr || part->GetSystemCount() == 0) return;
    CMidiSystem* column = ColumnAt(*part, time);
    m_currentColumn = column;
    m_columnsPastEnd = 0;
    if (column == part->GetLastSystem() && time >= column->GetEndTick() && column->GetLength() > 0) {
        // Time beyond the last column is counted in further columns of its length. If it ends at
        // 7680 and is 1920 long, time 7680 gives 1 and 9700 gives 2020 / 1920 + 1 = 2. The length
        // test above keeps out a division by zero.
        m_columnsPastEnd = (time - column->GetEndTick()) / column->GetLength() + 1;
    }
}

void CMidiPlaybackSession::SetPosition(int32_t tick) {
    if (m_midi == nullptr) return;
    // The refresh has to precede LinearToPlay, which would otherwise walk columns that an edit has
    // deleted.
    RefreshWhenIdle();
    if (m_rangeStart >= 0) tick = std::max(tick, m_rangeStart);
    SetPositionAndRestart(LinearToPlay(0, tick));
}

// Playing, this is a stop, a rewind, a move and a new start; paused, and in step recording, only
// the positions move. The flags and the tempo are copied first because stopping runs through state
// they live in: OnStopped, for one, clears m_recording.
void CMidiPlaybackSession::SetPositionAndRestart(int32_t time) {
    if (m_midi == nullptr) return;
    RefreshWhenIdle();
    const bool stepRecording = m_recording && m_recorder != nullptr && m_recorder->GetKind() == 2;
    const bool playing = IsPlaying();
    const bool recording = m_recording;
    const int32_t tempo = m_tempo;
    const bool userTempo = m_userTempo;
    if (!stepRecording && playing) {
        m_playback.Stop();
        Reset();
        m_tempo = tempo;
        m_userTempo = userTempo;
    }
    // Comes after Reset, which has just put the positions at the range start.
    SetPositions(std::max(time, 0), false);
    OnPosition(m_currentTime);
    if (stepRecording || !playing) return;
    // With m_userTempo set, the restart keeps this tempo instead of looking one up in the model.
    if (userTempo) {
        m_tempo = tempo;
        m_userTempo = true;
    }
    if (recording && m_recorder != nullptr) {
        m_playback.RecordSession(m_recorder->GetKind());
    } else {
        m_playback.StartSession();
    }
}

// Moves by whole entries of the play order, or by columns where time is linear, and lands on the
// start of the one reached. Going back one from the middle of a column thus gives the start of the
// previous column, not of the current one. If no step is possible, playback is not disturbed.
void CMidiPlaybackSession::StepColumns(int count) {
    if (m_midi == nullptr || count == 0) return;
    RefreshWhenIdle();
    const CMidiPart* part = m_midi->GetPart(0);
    if (part == nullptr || part->GetSystemCount() == 0) return;
    const CPlayOrderList* list = OrderOf(0);
    int32_t time = 0;
    int steps = 0;
    if (list != nullptr) {
        int32_t index = list->GetEntryAtTime(std::max(m_position, 0));
        for (; steps < std::abs(count); ++steps) {
            const int32_t next = index + (count > 0 ? 1 : -1);
            // At either end of the order the remaining steps are dropped, and the steps already
            // made still count.
            if (next < 0 || next >= list->GetCount() || list->GetMidiSystem(next) == nullptr) break;
            index = next;
        }
        time = ClampMidiTick(list->GetTimeBefore(index));
    } else {
        // Found afresh: recording plays on through edits, which may delete the column it was in.
        FindCurrentColumn(m_currentTime);
        const CMidiSystem* column = m_currentColumn != nullptr ? m_currentColumn : part->GetFirstSystem();
        // Past the end, columns of the last one's length are imagined, so that recording can step
        // beyond the score. With the last column at 5760, 1920 long, one column past gives 5760 +
        // 1920 = 7680. Steps back use these up before they enter the real columns.
        int past = m_columnsPastEnd;
        for (int i = 0; i < std::abs(count); ++i) {
            if (count > 0) {
                if (column->GetIndex() + 1 < part->GetSystemCount() && past == 0) {
                    column = part->GetSystem(column->GetIndex() + 1);
                } else {
                    ++past;
                }
                ++steps;
            } else if (past > 0) {
                --past;
                ++steps;
            } else if (column->GetIndex() > 0) {
                column = part->GetSystem(column->GetIndex() - 1);
                ++steps;
            }
        }
        time = ClampMidiTick(int64_t{column->GetStartTick()} + int64_t{past} * column->GetLength());
    }
    if (steps > 0) SetPositionAndRestart(time);
}

void CMidiPlaybackSession::ScrubTo(int32_t tick) {
    if (!IsPlaying() || !m_scrub) return;
    tick = std::max(tick, 0);
    m_feeder->ScrubTo(tick);
    m_playback.GoToTime(tick);
}

// ---- engine notifications

void CMidiPlaybackSession::OnPeriod(int32_t engineTime) {
    // Step recording's engine time stands still: the position is the recorder's.
    const bool stepRecording = m_recording && m_recorder != nullptr && m_recorder->GetKind() == 2;
    if (IsPlaying() && !stepRecording) {
        // Engine time plus the offset is play time: with an offset of 1920, engine time 100 is
        // 2020.
        const int32_t a = engineTime + m_offset;
        if (m_scrub) {
            for (int32_t& part : m_partPositions) {
                if (part >= -1) part = a;
            }
            m_currentTime = a;
        } else {
            // The linear positions move by the same distance as the play time, so this step alone
            // does not follow a jump in the play order. Negative values are markers, such as -2
            // for a part that has ended, and must not be advanced.
            const int32_t delta = a - m_position;
            for (int32_t& part : m_partPositions) {
                if (part >= 0 && (m_recording || part >= -1)) part += delta;
            }
            m_currentTime += delta;
        }
        m_position = a;
        OnPosition(m_currentTime);
    }
    // Reached whether or not the session is playing, so the engine gets its answer to each period.
    GetEngine().SetPendingPeriod();
}

void CMidiPlaybackSession::OnPosition(int32_t time) {
    if (m_midi == nullptr) return;
    m_currentTime = time;
    FindCurrentColumn(time);
    if (!m_scrub && !m_recording) {
        for (size_t i = 0; i < m_partPositions.size() && i < m_partEnds.size(); ++i) {
            // The value -2 marks a part as finished; OnPeriod leaves it alone from then on.
            if (m_partEnds[i] >= 0 && m_partEnds[i] < m_position) m_partPositions[i] = -2;
        }
    }
    SendTimeHint(true);
    // Compares linear ticks, and strictly: with a range end of 3840, time 3840 still plays and
    // 3841 stops. A loop is left running here.
    if (m_rangeEnd >= 0 && time > m_rangeEnd && !m_loop && !m_recording && IsPlaying()) {
        // Set before Stop, so that IsIdle does not report a pause while the stop is under way.
        m_rewound = true;
        m_playback.Stop();
        Reset();
    }
}

// An event without a tag, with a negative time or arriving while nothing plays is left to the
// engine as pending. Otherwise the position is updated first, so the feeder finds the event's play
// time in the session.
void CMidiPlaybackSession::OnEventTaken(int32_t engineTime, uint64_t tag) {
    if (!IsPlaying() || tag == 0 || engineTime < 0) {
        GetEngine().SetPendingTakenEvent();
        return;
    }
    m_position = engineTime + m_offset;
    m_feeder->OnEventTaken(tag);
}

// Recording goes on when the feeder has nothing more, since new input may still come. Scrubbing
// does not stop here either: the engine is only sent on, with the offset taken off to turn play
// time into engine time.
void CMidiPlaybackSession::OnEngineEnd() {
    const bool more = m_feeder->Refill();
    if (!m_scrub) {
        if (!more && !m_recording) {
            m_rewound = true;
            m_playback.Stop();
            Reset();
        }
        return;
    }
    if (more) m_playback.GoToTime(m_feeder->GetScrubTime() - m_offset);
}

void CMidiPlaybackSession::OnInput() {
    if (m_recording && m_recorder != nullptr) {
        m_recorder->ReadInput();
    } else {
        GetEngine().SetPendingInputEvent();
    }
}

// Needs a recorder from CreateRecorder; without one nothing happens.
void CMidiPlaybackSession::PrepareRecord(int kind) {
    if (m_recorder == nullptr || m_midi == nullptr) return;
    // Runs before m_recording is set, because that flag turns the play orders off and Reset
    // converts the range through them.
    Reset();
    m_recording = true;
    int32_t start = m_midi->GetPlayStart() > 0 ? m_midi->GetPlayStart() : 0;
    // With recording on, this conversion returns the tick unchanged. A start at tick 1920 gives
    // offset 1920, so engine time 0 stands for that tick; without a start the recorder's lead-in
    // becomes the offset.
    m_offset = start > 0 ? LinearToPlay(0, start) : 0;
    if (m_offset < 1) m_offset = m_recorder->GetLeadIn(kind);
    SetPositions(m_offset, false);
    m_position = 0;
    m_partEnds.assign(size_t(m_midi->GetPartCount()), -1);
    if (kind != 2) PrepareStart();
    // Has to follow PrepareStart, which copies the loop flag from the model.
    m_loop = false;
    m_recorder->Begin(kind);
}

// Leaves the positions alone, so a plain stop is a pause; those who want a rewind call Reset
// afterwards. The recording flag is cleared before Finish, which therefore runs with the session
// no longer recording and the play orders in force again.
void CMidiPlaybackSession::OnStopped() {
    m_feeder->Clear();
    if (m_recording) {
        m_recording = false;
        if (m_recorder != nullptr) m_recorder->Finish();
    }
    ReleaseInstruments();
    SendTimeHint(false);
    NotifyConsole(13);
}

void CMidiPlaybackSession::AddTrack(CMidiTrack* track) { m_feeder->AddTrack(track); }

// The recorder is told as well as the feeder, so that neither goes on using a track that is being
// removed.
void CMidiPlaybackSession::RemoveTrack(const CMidiTrack* track) {
    m_feeder->RemoveTrack(track);
    if (m_recorder != nullptr) m_recorder->RemoveTrack(track);
}

void CMidiPlaybackSession::RemoveEvent(const CMidiTrackEvent* event) { m_feeder->SkipEvent(event); }
