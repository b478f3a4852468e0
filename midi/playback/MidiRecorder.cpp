/*
 * Turns incoming MIDI messages into undoable edits of the destination tracks. Begin clears the
 * state of the last take, ReadInput drains the input queue into RecordEvent, and Finish commits
 * what is open. RecordEvent picks a destination by key and an instrument by channel and device,
 * then inserts events by measure. A note-on waits in m_openNotes until its note-off, because the
 * note is inserted with its length. m_kind steers the work: 0 takes channel messages of all kinds,
 * 1 records notes for the percussion instrument, 2 is step recording, where StepCommand sets
 * lengths and moves the position.
 */
#include "midi/playback/MidiRecorder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "score/ops/StepNames.h"

namespace {

// One more than the highest key, 127, so a destination with this split accepts any key that
// reaches it.
constexpr int kAllKeys = 128;
// MIDI channel 10, counted from 0.
constexpr int kPercussionChannel = 9;

}  // namespace

CMidiRecorder::CMidiRecorder(CMidiPlaybackSession& session) : m_session(session) {}

CMidiRecorder::~CMidiRecorder() {
    // A take or step still open is given up rather than left half in the transaction.
    if (m_open || m_stepOpen) {
        if (CUndoTransaction* transaction = Transaction()) transaction->Rollback();
    }
}

// Looked up afresh on each call, through the session's current document. Null without a MIDI model
// or a document, so callers have to check.
CUndoTransaction* CMidiRecorder::Transaction() const {
    CMidi* midi = m_session.GetMidi();
    IMidiInstrumentHost* host = midi != nullptr ? midi->GetDocument() : nullptr;
    return host != nullptr ? host->GetUndoTransaction() : nullptr;
}

// The result is voice 0 for a track with a staff, but a channel number for one without. With
// instruments on channels 0 and 1 it is 2; when all fifteen candidates are taken it falls back to
// 0.
int CMidiRecorder::FirstFreeVoice(const CMidiTrack* track) const {
    if (track == nullptr || track->GetStaff() != nullptr) return 0;
    // Without a staff: the first channel other than the percussion channel no instrument uses.
    const CMidi* midi = m_session.GetMidi();
    const CMidiInstrumentList* list = midi != nullptr ? midi->GetInstrumentList() : nullptr;
    for (int channel = 0; channel < 16; ++channel) {
        if (channel == kPercussionChannel) continue;
        bool used = false;
        for (int i = 0; list != nullptr && i < list->GetCount() && !used; ++i) used = list->GetAt(i)->GetChannel() == channel;
        if (!used) return channel;
    }
    return 0;
}

void CMidiRecorder::SetSingleTarget(CMidiTrack* track) { SetTargets({track}, {kAllKeys}); }

// Destinations, key splits and voices are parallel vectors: the longer input is cut to the
// shorter, and one voice is added per track. Splits should ascend, since DestinationOf takes the
// first one that reaches the key.
void CMidiRecorder::SetTargets(const std::vector<CMidiTrack*>& tracks, const std::vector<int>& keySplits) {
    const size_t count = std::min(tracks.size(), keySplits.size());
    m_destinations.assign(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(count));
    m_keySplits.assign(keySplits.begin(), keySplits.begin() + static_cast<std::ptrdiff_t>(count));
    m_voices.clear();
    for (const CMidiTrack* track : m_destinations) m_voices.push_back(FirstFreeVoice(track));
}

// One track may stand in several destinations, so the loop goes on after a match.
void CMidiRecorder::SetTrackTarget(CMidiTrack* track, int voice) {
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (m_destinations[i] == track) m_voices[i] = voice;
    }
}

// Has to run before a track is destroyed, as this object holds plain pointers to it. Running
// backwards keeps the indexes still to be visited valid while entries are erased from the three
// parallel vectors.
void CMidiRecorder::RemoveTrack(const CMidiTrack* track) {
    for (size_t i = m_destinations.size(); i-- > 0;) {
        if (m_destinations[i] != track) continue;
        m_destinations.erase(m_destinations.begin() + static_cast<std::ptrdiff_t>(i));
        m_keySplits.erase(m_keySplits.begin() + static_cast<std::ptrdiff_t>(i));
        m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::erase(m_recorded, track);
    // TakeScoreNotes goes through entry.track, so an entry left here would lead to a track that is
    // gone.
    std::erase_if(m_scoreNotes, [track](const TScoreNote& entry) { return entry.track == track; });
    if (m_destinations.empty() && m_session.IsRecordingSession()) m_session.GetPlayback().Stop();
}

// The lead-in as a negative tick, 0 for none. It is measured with the time signature of the first
// column in the first destination's part: two measures of 3/4 at 480 ticks per quarter give 480 *
// 3 * 4 / 4 = 1440 a measure, so -2880.
int32_t CMidiRecorder::GetLeadIn(int kind) const {
    const CMidi* midi = m_session.GetMidi();
    if (midi == nullptr || m_destinations.empty() || m_destinations[0] == nullptr) return 0;
    IMidiInstrumentHost* host = midi->GetDocument();
    const int32_t measures = playback_settings::GetLeadInMeasures(host != nullptr ? host->GetApplicationSettings() : nullptr, kind);
    const CMidiPart* part = m_destinations[0]->GetPart();
    const CMidiSystem* column = part != nullptr ? part->GetFirstSystem() : nullptr;
    if (measures <= 0 || column == nullptr || column->GetDenominator() <= 0) return 0;
    const int64_t length = int64_t{midi->GetTicksPerQuarter()} * column->GetNumerator() * 4 / column->GetDenominator();
    return ClampMidiTick(-int64_t{measures} * length);
}

// A list index, not a device number. When no output is open, -1 becomes 0, the entry of the MIDI
// Mapper.
int CMidiRecorder::GetTargetPort(const CMidiPortManager* ports) const {
    if (m_kind != 1 || ports == nullptr) return CPlaybackEngine::kNoRecordTarget;
    return std::max(ports->GetFirstOutputDevice(), 0);
}

// For kind 1, the lowest drum channel of the first open output; channel 9 when that output is
// missing or has no drum channel.
int CMidiRecorder::GetTargetChannel(const CMidiPortManager* ports) const {
    if (m_kind != 1 || ports == nullptr) return 15;
    const int32_t first = ports->GetFirstOutputDevice();
    const std::vector<CMidiOutDevice>& devices = ports->GetOutputDevices();
    if (first < 0 || size_t(first) >= devices.size()) return kPercussionChannel;
    for (int channel = 0; channel < 16; ++channel) {
        if (devices[size_t(first)].IsDrumChannel(channel)) return channel;
    }
    return kPercussionChannel;
}

void CMidiRecorder::Begin(int kind) {
    m_session.GetEngine().SetPendingInputEvent();
    m_kind = kind;
    m_stepCount = 0;
    if (kind == 2) {
        // A step starts out as one quarter, 1/1.
        m_stepNumerator = m_stepDenominator = 1;
        m_stepPending = true;
        m_stepOpen = false;
        if (!m_stepWindow) m_stepWindow = m_session.GetPlayback().MakeStepWindow();
        if (m_stepWindow) m_stepWindow->ShowStepWindow();
    }
    // Instruments, open notes and controllers are plain pointers or ticks of an earlier take and
    // mean nothing in this one.
    for (std::vector<CMidiInstrument*>& instruments : m_channelInstruments) instruments.clear();
    for (std::vector<TOpenNote>& notes : m_openNotes) notes.clear();
    m_openControllers.fill(nullptr);
    m_recorded.clear();
    m_scoreNotes.clear();
    // Step recording makes one undo step of each step instead of the take.
    if (CUndoTransaction* transaction = Transaction(); transaction != nullptr && !m_open && kind != 2) {
        // Stays open until Finish commits it or the destructor rolls it back. The m_open test
        // keeps a repeated Begin from nesting a second level, which the single Commit in Finish
        // would not close.
        transaction->Begin(kind == 1 ? kStepRecordDrumKit : kStepRecordMidi);
        m_open = true;
    }
}

// Messages are taken from the queue only while the session records. The views are updated once
// after the whole batch rather than per message.
void CMidiRecorder::ReadInput() {
    if (m_session.IsRecording()) {
        TEngineRecord record;
        while (m_input.Get(record)) {
            // 0xFC is the MIDI Stop message. It ends playback, and messages behind it are not read
            // in this pass.
            if ((record.forward & 0xFF) == 0xFC) {
                m_session.GetPlayback().Stop();
                break;
            }
            const int32_t time = record.time + m_session.GetOffset();
            // Messages before tick 0 are dropped. If that loses a note-on, its later note-off
            // finds no open note and is ignored as well.
            if (time >= 0) RecordEvent(time, record.forward);
        }
        CMidi* midi = m_session.GetMidi();
        if (IMidiInstrumentHost* host = midi != nullptr ? midi->GetDocument() : nullptr) host->UpdateAllViews(0, nullptr);
    }
    m_session.GetEngine().SetPendingInputEvent();
}

// Each split is the highest key its destination takes. With splits {59, 128}, key 59 goes to
// destination 0 and key 60 to destination 1. A key above all splits goes to the last destination;
// -1 means there are none.
int CMidiRecorder::DestinationOf(int key) const {
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (m_keySplits[i] >= key) return int(i);
    }
    return m_destinations.empty() ? -1 : int(m_destinations.size()) - 1;
}

// Caches one instrument per input channel and device for the length of the recording, so the first
// message decides and later ones reuse it. Kind 1 bypasses the cache. Null makes RecordEvent drop
// the message.
CMidiInstrument* CMidiRecorder::InstrumentFor(int destination, int channel, int device, int32_t tick) {
    CMidi* midi = m_session.GetMidi();
    CMidiInstrumentList* list = midi != nullptr ? midi->GetInstrumentList() : nullptr;
    CUndoTransaction* transaction = Transaction();
    if (list == nullptr) return nullptr;
    if (m_kind == 1) return list->GetPercussionInstrument();
    std::vector<CMidiInstrument*>& byDevice = m_channelInstruments[size_t(channel & 0xF)];
    // The vector must grow before the reference below is taken, as resizing could leave that
    // reference dangling. Assigning through the reference fills the cache.
    if (size_t(device) >= byDevice.size()) byDevice.resize(size_t(device) + 1, nullptr);
    CMidiInstrument*& instrument = byDevice[size_t(device)];
    if (instrument == nullptr && transaction != nullptr) {
        CMidiTrack* track = m_destinations[size_t(destination)];
        const int voice = m_voices[size_t(destination)];
        if (track->GetStaff() == nullptr) {
            if (CMidiInstrument* found = track->FindInstrumentAt(tick, 0, voice)) instrument = found;
        }
        // Between steps no transaction is open, so the step begins before an instrument may be
        // created; undoing the step then removes the instrument too.
        if (instrument == nullptr && m_kind == 2) BeginStep(*transaction);
        if (instrument == nullptr) instrument = list->GetOrCreateInstrument(*transaction, track->GetStaff(), voice, 0, false);
    }
    return instrument;
}

// The message is packed from the low byte up: status, data1, data2, device. 0x01403C90 is a
// note-on on channel 0, key 60, velocity 64, from device 1.
void CMidiRecorder::RecordEvent(int32_t time, uint32_t message) {
    const int status = int(message & 0xFF);
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Capped rather than masked, so a value above 127 becomes 127. Either way the slot index stays
    // within the 128 entries of its channel.
    const int data1 = std::min(int(message >> 8) & 0xFF, 127);
    const int data2 = int(message >> 16) & 0x7F;
    const int device = int(message >> 24) & 0xFF;
    // Drops stray data bytes and system messages, which carry no channel.
    if (status < 0x80 || status >= 0xF0) return;
    if (m_kind != 0 && kind != 0x80 && kind != 0x90) return;
    const int destination = DestinationOf(data1);
    CUndoTransaction* transaction = Transaction();
    if (destination < 0 || transaction == nullptr) return;
    CMidiTrack* track = m_destinations[size_t(destination)];
    CMidiPart* part = track->GetPart();
    CMidi* midi = m_session.GetMidi();
    if (part == nullptr || midi == nullptr) return;
    // Step recording ignores when the key was pressed and uses the session's position. Otherwise
    // the play time is converted to a tick of this track's part.
    const int32_t tick = m_kind == 2 ? m_session.GetCurrentTime() : m_session.PlayToLinear(midi->GetPartIndex(part), time);
    CMidiInstrument* instrument = InstrumentFor(destination, channel, device, tick);
    if (instrument == nullptr) return;
    // Events are placed relative to the start of their column: tick 2400 in a column starting at
    // 1920 gives inColumn 480.
    const auto measureAt = [&](int32_t at, int32_t& inColumn) -> CMidiMeasure* {
        CMidiMeasure* measure = track->FindMeasure(*transaction, at, false);
        const CMidiSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
        inColumn = column != nullptr ? at - column->GetStartTick() : at;
        return measure;
    };
    const auto recorded = [&] {
        if (std::find(m_recorded.begin(), m_recorded.end(), track) == m_recorded.end()) m_recorded.push_back(track);
    };
    // A channel event at the message's tick, inserted through an atom so that undo takes it out.
    const auto insertEvent = [&](int32_t status, const std::function<void(CMidiTrackEvent*)>& set) {
        int32_t inColumn = 0;
        CMidiMeasure* measure = measureAt(tick, inColumn);
        if (measure == nullptr) return;
        const int32_t id = transaction->NextObjectId();
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, inColumn, status, 0));
        // The atom creates the event, so the id taken beforehand is the way to get at it. The
        // settings go through the transaction as well, inside the same Begin and Commit.
        if (auto* event = dynamic_cast<CMidiEvent*>(measure->FindEventById(id))) {
            event->ChangeInstrument(*transaction, instrument);
            set(event);
        }
        transaction->Commit();
    };
    // One slot per channel and key: channel 2, key 60 is 2 * 128 + 60 = 316.
    const size_t slot = size_t(channel * 128 + data1);
    switch (kind) {
    case 0x90:
        if (data2 > 0) {
            m_openNotes[slot].push_back({tick, data2});
            // Tells the next note-off in step recording to add a step length.
            m_stepPending = true;
            break;
        }
        // A note-on with velocity 0 is a note-off by the MIDI standard.
        [[fallthrough]];
    case 0x80: {
        std::vector<TOpenNote>& open = m_openNotes[slot];
        if (open.empty()) break;
        // If the same key was struck twice without a release, the latest strike is closed first.
        const TOpenNote on = open.back();
        open.pop_back();
        int32_t length = tick - on.tick;
        // In step recording a note takes the step length; the chord ends with its last note, and
        // the position moves to its end.
        const bool step = m_kind == 2;
        // Starts at 1 for the note just popped; the notes still held are added below, so 1 means
        // the last key of the chord went up.
        size_t stillOpen = 1;
        if (step) {
            // The position stands still while a chord is held, so tick - on.tick is 0 and the step
            // length becomes the whole length: 0 + 480 for a quarter. If the position was moved
            // forward with the key held, m_stepPending is false and the distance moved is the
            // length.
            if (m_stepPending || length <= 0) length = ClampMidiTick(int64_t{length} + GetStepTicks());
            for (const std::vector<TOpenNote>& notes : m_openNotes) stillOpen += notes.size();
        }
        // A note released at the tick it started is dropped here; its open entry is already gone.
        if (length <= 0) break;
        int32_t start = on.tick;
        const bool intoScore = track->GetStaff() != nullptr;
        if (intoScore && m_scoreGrid > 1) SnapToScoreGrid(start, length);
        int32_t inColumn = 0;
        // Looked up after snapping, since that can move the start into another measure.
        CMidiMeasure* measure = measureAt(start, inColumn);
        if (measure == nullptr) break;
        // Must come before the inner Begin, so that the note lies inside the step. It does nothing
        // when InstrumentFor has already opened one.
        if (step) BeginStep(*transaction);
        transaction->Begin(0);
        const int32_t id = transaction->NextObjectId();
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, inColumn, CMidiTrackEvent::kStatusNoteOn, 0));
        if (auto* note = dynamic_cast<CMidiNote*>(measure->FindEventById(id))) {
            note->ChangeInstrument(*transaction, instrument);
            note->ChangePitchAndVelocity(*transaction, data1, on.velocity);
            note->ChangeDuration(*transaction, length);
            recorded();
            // Kept as ids instead of a pointer, since the note may be gone by the time
            // TakeScoreNotes looks for it.
            if (intoScore) m_scoreNotes.push_back({track, measure->GetId(), id});
        }
        transaction->Commit();
        if (step) {
            // The Commit above closed the note's own level; this one closes the step. Each
            // released note thus makes an undo step and counts once in m_stepCount.
            transaction->Commit();
            m_stepOpen = false;
            ++m_stepCount;
            if (stillOpen <= 1) m_session.SetPosition(ClampMidiTick(int64_t{start} + length));
        }
        break;
    }
    case 0xB0: {
        int32_t inColumn = 0;
        CMidiMeasure* measure = measureAt(tick, inColumn);
        if (measure == nullptr) break;
        // Controllers 32-63 carry the low seven bits of controllers 0-31. If the high part came at
        // the same tick, its event is completed instead of a second one inserted: controller 7
        // with 100 is stored as 12800, and controller 39 with 5 makes it 12805.
        if (data1 >= 32 && data1 < 64) {
            const size_t msb = size_t(channel * 128 + data1 - 32);
            CMidiControlEvent* partner = m_openControllers[msb];
            if (partner != nullptr && m_openControllerTicks[msb] == tick) {
                partner->ChangeControl(*transaction, partner->GetController(), (partner->GetValue() & ~0x7F) | data2);
                // The pair is complete; a further low part at this tick gets its own event.
                m_openControllers[msb] = nullptr;
                break;
            }
        }
        // Controllers 0-31 hold 14 bits (the MSB here, the LSB from 32-63); the others 7 bits, as the
        // model plays them.
        const int32_t value = data1 < 32 ? data2 << 7 : data2;
        // Inserted through an atom, so that undo takes it out again.
        const int32_t id = transaction->NextObjectId();
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, inColumn, CMidiTrackEvent::kStatusControlChange, 0));
        auto* event = dynamic_cast<CMidiControlEvent*>(measure->FindEventById(id));
        if (event != nullptr) {
            event->ChangeInstrument(*transaction, instrument);
            event->ChangeControl(*transaction, data1, value);
        }
        transaction->Commit();
        // A low part without a partner is filed under its high controller's slot, 39 under 7.
        // Another low part at the same tick finds it there and replaces its value.
        const size_t own = size_t(channel * 128 + (data1 >= 32 && data1 < 64 ? data1 - 32 : data1));
        m_openControllers[own] = event;
        m_openControllerTicks[own] = tick;
        if (event != nullptr) recorded();
        break;
    }
    case 0xC0:
        // The instrument itself takes the program, so after several changes in one take it holds
        // the last.
        instrument->ChangeProgram(*transaction, data1);
        // A staff's track takes its program from the staff's instrument.
        if (track->GetStaff() == nullptr) insertEvent(CMidiTrackEvent::kStatusProgramChange, [&](CMidiTrackEvent* event) {
            if (auto* change = dynamic_cast<CMidiProgramChange*>(event)) change->ChangeProgram(*transaction, data1);
        });
        recorded();
        break;
    case 0xA0:
        insertEvent(CMidiEvent::kStatusKeyPressure, [&](CMidiTrackEvent* event) {
            // In this message data1 is the key and data2 the pressure, hence the swapped order.
            if (auto* pressure = dynamic_cast<CMidiKeyPressure*>(event)) pressure->ChangeKeyPressure(*transaction, data2, data1);
        });
        recorded();
        break;
    case 0xD0:
        insertEvent(CMidiEvent::kStatusChannelPressure, [&](CMidiTrackEvent* event) {
            if (auto* pressure = dynamic_cast<CMidiChannelPressure*>(event)) pressure->ChangePressure(*transaction, data1);
        });
        recorded();
        break;
    case 0xE0:
        insertEvent(CMidiEvent::kStatusPitchBend, [&](CMidiTrackEvent* event) {
            // The low seven bits come first in the message: data1 0 and data2 64 give 8192, the
            // centre.
            if (auto* bend = dynamic_cast<CMidiPitchBend*>(event)) bend->ChangeBend(*transaction, data2 * 128 + data1);
        });
        recorded();
        break;
    default:
        break;
    }
}

// Hands over the notes recorded into staves and empties the list, so a second call returns
// nothing. Notes that no longer exist are left out. Finish keeps the list but Begin clears it, so
// it has to be fetched before the next recording.
std::vector<CMidiNote*> CMidiRecorder::TakeScoreNotes() {
    std::vector<CMidiNote*> notes;
    for (const TScoreNote& entry : m_scoreNotes) {
        const CMidiMeasure* measure = entry.track->FindMeasureById(entry.measure);
        if (auto* note = measure != nullptr ? dynamic_cast<CMidiNote*>(measure->FindEventById(entry.note)) : nullptr) {
            notes.push_back(note);
        }
    }
    m_scoreNotes.clear();
    return notes;
}

// Start and end are rounded separately, so the length can change by more than rounding it alone
// would. With grid 120, start 130 and length 200 become start 120 and end 360, length 240.
void CMidiRecorder::SnapToScoreGrid(int32_t& start, int32_t& length) const {
    const int64_t grid = m_scoreGrid;
    const auto nearest = [grid](int64_t tick) {
        // The second modulo keeps the rest non-negative for ticks below 0. A tick exactly halfway
        // rounds down.
        const int64_t rest = ((tick % grid) + grid) % grid;
        return rest > grid / 2 ? tick - rest + grid : tick - rest;
    };
    const int64_t from = std::max<int64_t>(0, nearest(start));
    // A note shorter than half the grid keeps one grid step rather than vanishing.
    const int64_t to = std::max(nearest(int64_t{start} + length), from + grid);
    start = ClampMidiTick(from);
    length = ClampMidiTick(to - from);
}

// Closes the recording but keeps the destinations, the recorded tracks and the score notes for
// whoever reads them afterwards.
void CMidiRecorder::Finish() {
    if (m_open || m_stepOpen) {
        if (CUndoTransaction* transaction = Transaction()) {
            // Instruments left without events go, in the take's step.
            const CMidi* midi = m_session.GetMidi();
            if (CMidiInstrumentList* list = midi != nullptr ? midi->GetInstrumentList() : nullptr) {
                list->DeleteUnusedInstruments(*transaction);
            }
            transaction->Commit();
        }
        m_open = m_stepOpen = false;
    }
    m_stepWindow.reset();
    m_stepCount = 0;
    // The cached pointers may name instruments just deleted above.
    for (std::vector<CMidiInstrument*>& instruments : m_channelInstruments) instruments.clear();
    for (std::vector<TOpenNote>& notes : m_openNotes) notes.clear();
    m_openControllers.fill(nullptr);
    m_input.Clear();
}

// Called both for a new instrument and for a note; the flag makes whichever comes first open the
// step.
void CMidiRecorder::BeginStep(CUndoTransaction& transaction) {
    if (m_stepOpen) return;
    transaction.Begin(kStepRecordStep);
    m_stepOpen = true;
}

// At 480 ticks per quarter, 2/3 gives 320. Multiplying first avoids losing the fraction, and the
// minimum of 1 keeps a step from having no length.
int32_t CMidiRecorder::GetStepTicks() const {
    const CMidi* midi = m_session.GetMidi();
    const int64_t quarter = midi != nullptr ? midi->GetTicksPerQuarter() : CMidi::kDefaultTicksPerQuarter;
    return ClampMidiTick(std::max<int64_t>(1, quarter * m_stepNumerator / m_stepDenominator));
}

namespace {

// The measure around a tick in the columns of a part: its start, length and beat length; past the
// last column its measures repeat. False before the first column or without columns.
struct TStepMeasure {
    int64_t start = 0;
    int64_t length = 1;
    int64_t beat = 1;
};

// Within a column, measures are counted from its start: start 1920, length 1440 and tick 5000 give
// 3080 / 1440 = 2 whole measures, so the measure starts at 4800.
bool StepMeasureAt(const CMidiPart& part, int64_t tick, TStepMeasure& measure) {
    const CMidiSystem* column = part.FindSystemAt(ClampMidiTick(tick), false);
    if (column == nullptr || tick < column->GetStartTick()) return false;
    measure.length = std::max<int32_t>(1, column->GetMeasureLength());
    measure.beat = std::clamp<int64_t>(column->GetBeatLength(), 1, measure.length);
    const int64_t start = column->GetStartTick();
    // The last column has no end, which is what lets its measures repeat.
    const int64_t end = column->GetNext() != nullptr ? column->GetEndTick() : INT64_MAX;
    const int64_t inColumn = std::min(tick, end - 1) - start;
    measure.start = start + inColumn / measure.length * measure.length;
    // A column's last measure may be cut short by the next column.
    if (tick >= end) measure.start = end;
    return true;
}

}  // namespace

// Codes 324 and 325 move a beat back and forward, 326 and 327 a measure. Part 0 alone supplies the
// measures, whatever the destinations are. Returning the given time means no move.
int32_t CMidiRecorder::StepTarget(int code, int32_t time) const {
    const CMidi* midi = m_session.GetMidi();
    const CMidiPart* part = midi != nullptr ? midi->GetPart(0) : nullptr;
    if (part == nullptr || part->GetFirstSystem() == nullptr) return time;
    const int64_t first = part->GetFirstSystem()->GetStartTick();
    const int64_t t = time;
    TStepMeasure here;
    switch (code) {
    case 324:
    case 326: {
        if (t <= first || !StepMeasureAt(*part, t, here)) return 0;
        if (code == 326) {
            // Inside a measure the move goes to its start; from the start itself, t - 1 lies in
            // the measure before.
            if (here.start < t) return ClampMidiTick(here.start);
            TStepMeasure before;
            return StepMeasureAt(*part, t - 1, before) ? ClampMidiTick(before.start) : 0;
        }
        // The latest beat before the time, in the measure before when at its first beat.
        const int64_t inMeasure = t - here.start;
        // The -1 makes a time exactly on a beat go to the one before. With a beat of 480, 960
        // gives 959 / 480 = 1, so 480, while 1000 gives 960.
        if (inMeasure > 0) return ClampMidiTick(here.start + (inMeasure - 1) / here.beat * here.beat);
        TStepMeasure before;
        if (!StepMeasureAt(*part, t - 1, before)) return 0;
        return ClampMidiTick(before.start + (t - 1 - before.start) / before.beat * before.beat);
    }
    case 325:
    case 327: {
        if (t < first) return ClampMidiTick(first);
        if (!StepMeasureAt(*part, t, here)) return time;
        TStepMeasure next;
        // The next column can cut this measure short. With start and length 1920 and a column of
        // equally long measures from 2880, the probe at 3840 finds a measure starting at 2880, and
        // that is the end used.
        const int64_t measureEnd = StepMeasureAt(*part, here.start + here.length, next) && next.start > here.start
                                       ? next.start
                                       : here.start + here.length;
        if (code == 327) return ClampMidiTick(measureEnd);
        const int64_t beat = here.start + ((t - here.start) / here.beat + 1) * here.beat;
        // A beat that would pass the end of the measure stops at that end, the first beat of the
        // next.
        return ClampMidiTick(std::min(beat, measureEnd));
    }
    default:
        return time;
    }
}

// Codes 310-322 choose the step length, 323 takes back the last step and 324-327 move the
// position. Other codes are ignored, as is any command outside a running step recording.
void CMidiRecorder::StepCommand(int code) {
    if (m_kind != 2 || !m_session.IsRecording()) return;
    // Step lengths in quarters: numerator / denominator.
    static constexpr int kLengths[][2] = {{2, 3}, {2, 6}, {2, 12}, {3, 1}, {3, 2}, {3, 4}, {4, 1},
                                          {2, 1}, {1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}};
    if (code >= 310 && code <= 322) {
        // The code range must match the thirteen table rows: 318 is row 8, {1, 1}, a quarter.
        m_stepNumerator = kLengths[code - 310][0];
        m_stepDenominator = kLengths[code - 310][1];
        return;
    }
    if (code < 323 || code > 327) return;
    const int32_t time = m_session.GetCurrentTime();
    int32_t target = time;
    if (code == 323) {
        CUndoTransaction* transaction = Transaction();
        if (transaction == nullptr) return;
        // An open step has no finished note yet, so it is rolled back and the position stays.
        // Otherwise the last committed step is undone and the position goes back by the current
        // step length, but not below 0. m_stepCount keeps the undo within this recording.
        if (m_stepOpen) {
            transaction->Rollback();
            m_stepOpen = false;
        } else if (m_stepCount > 0 && transaction->GetHistory() != nullptr) {
            target = std::max(0, time - GetStepTicks());
            transaction->GetHistory()->Undo();
            --m_stepCount;
        }
        CMidi* midi = m_session.GetMidi();
        if (IMidiInstrumentHost* host = midi != nullptr ? midi->GetDocument() : nullptr) host->UpdateAllViews(0, nullptr);
    } else {
        target = StepTarget(code, time);
    }
    if (target != time) {
        // Keys still held now get their length from the distance moved: pressed at 960 and moved
        // on to 1440, a note is 480 long with no step added.
        m_stepPending = false;
        m_session.SetPosition(target);
    }
}
