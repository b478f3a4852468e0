/*
 * Turns the bytes of a Standard MIDI File, bare or wrapped in RIFF, into the parts, tracks,
 * measures and events of a document. The header is checked and the tracks are made first; a scan
 * then notes where each track chunk lies and when its first event falls, and a queue ordered by
 * time hands one event after another to the channel, SysEx or meta reader. Those readers share one
 * buffer position, one table of sixteen channels, the lists of open notes and a budget of objects,
 * so each track's place is saved between events. Placing an event appends systems on demand.
 * Broken data ends the read, while running out of ticks, systems or budget drops a track or
 * shortens a note and the rest goes on.
 */
#include "midi/files/MidiFileReader.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <queue>
#include <tuple>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

// Also set for a buffer of fewer than 8 bytes, not just for a file that fails to load.
constexpr unsigned kErrorNoFile = 24668;
constexpr unsigned kErrorNotMidi = 24674;
constexpr unsigned kErrorTrackHeader = 310;
// Covers a data byte with no running status before it as well as the status bytes from 0xF1 up
// that are neither 0xF7 nor 0xFF.
constexpr unsigned kErrorStatus = 311;
constexpr unsigned kErrorUnexpectedEnd = 312;
constexpr unsigned kErrorOpening = 313;
// Set for a tick past 2^31 - 1 and also when the systems or the object budget run out. None of
// these stops the read by itself, so ReadBuffer can return true with this error set.
constexpr unsigned kErrorDeltaTooBig = 316;

}  // namespace

CMidiFileReader::CMidiFileReader(std::string path) : CMidiByteBuffer(std::move(path)) {}

CMidiFileReader::CMidiFileReader(int32_t count, const uint8_t* bytes) : CMidiByteBuffer(count, bytes) {}

bool CMidiFileReader::ReadFile(CMidi& midi) {
    SetError(0);
    if (!LoadFromFile()) {
        SetError(kErrorNoFile);
        return false;
    }
    return ReadBuffer(midi);
}

bool CMidiFileReader::ReadBuffer(CMidi& midi) {
    m_midi = &midi;
    SetError(0);
    // -1 lifts the limit that reading inside a track chunk sets, so an earlier read cannot leave
    // the buffer cut short.
    SetReadEnd(-1);
    SetPosition(0);
    if (GetSize() < 8) {
        SetError(kErrorNoFile);
        return false;
    }
    if (GetString(4) == "RIFF") {
        GetLE32();
        if (GetString(4) != "RMID") {
            SetError(kErrorNotMidi);
            return false;
        }
        // Walks the RIFF chunks to "data". The skip starts at 0, so the first pass reads the chunk
        // right after the form type; later passes first jump over the content of the chunk just
        // read. The jump is summed in 64 bits and held to the buffer size, so a huge length ends
        // the loop. On success the position is at the first byte of the "data" content, where the
        // MIDI header is expected.
        std::string tag = "RMID";
        uint32_t skip = 0;
        while (GetRemaining() >= 8 && tag != "data") {
            SetPosition(static_cast<int32_t>(std::min<int64_t>(int64_t{GetPosition()} + skip, GetSize())));
            if (GetRemaining() < 8) break;
            tag = GetString(4);
            skip = GetLE32();
        }
        if (tag != "data") {
            SetError(kErrorNotMidi);
            return false;
        }
    } else {
        // The four bytes looked at for "RIFF" belong to the MIDI header here and must be read
        // again.
        SetPosition(0);
    }
    // A file of 1000 bytes, for instance, may make 4096 + 8 * 1000 = 12096 objects.
    m_budget = kObjectAllowance + kObjectsPerByte * GetSize();
    midi.SetReadingFile(true);
    const bool read = ReadHeader();
    // Cleared before the result is looked at, so the document leaves the reading state on failure
    // too.
    midi.SetReadingFile(false);
    if (!read) {
        midi.RemoveAllParts();
        return false;
    }
    return true;
}

bool CMidiFileReader::ReadHeader() {
    m_midi->RemoveAllParts();
    m_tracks.clear();
    m_states.clear();
    // The name and note records are emptied together. The order of an open note is an index into
    // m_noteClosed, so an entry kept from an earlier read would point past the emptied vector or
    // at another note's flag.
    m_namesRead = 0;
    m_nameOrder.clear();
    m_trackOpenNotes.clear();
    m_noteClosed.clear();
    m_noteMatchSteps = 0;
    for (CMidiChannelReadState& channel : m_channels) {
        for (std::vector<CMidiOpenNote>& open : channel.openNotes) open.clear();
    }
    uint32_t length = 0;
    if (!GetChunkHeader("MThd", length) || length < 6) {
        SetError(kErrorNotMidi);
        return false;
    }
    const int64_t dataStart = GetPosition();
    uint8_t fields[6] = {};
    if (!GetBytes(6, fields)) {
        SetError(kErrorNotMidi);
        return false;
    }
    // The three fields are big-endian: division bytes 0x01 0xE0 give 480.
    const int format = fields[0] << 8 | fields[1];
    const int count = fields[2] << 8 | fields[3];
    const int division = fields[4] << 8 | fields[5];
    if (division == 0) {
        SetError(kErrorOpening);
        return false;
    }
    m_midi->SetFileDivision(division);
    // A header that announces no tracks is a successful read that leaves the document without
    // parts.
    if (count < 1) return true;
    // The header's own length decides where the tracks begin, so a header longer than 6 bytes has
    // its extra bytes skipped. The sum is 64-bit because the length can be any 32-bit value.
    const int64_t tracksStart = dataStart + length;
    // Every track chunk needs its eight header bytes.
    if (tracksStart > GetSize() || int64_t{count} * 8 > GetSize() - tracksStart) {
        SetError(kErrorTrackHeader);
        return false;
    }
    if (!PrepareTracks(format, count)) return false;
    SetPosition(static_cast<int32_t>(tracksStart));
    return ReadTracks();
}

// Makes one model track per announced chunk, in file order, before any chunk is read. Formats 0
// and 1 put them all in the first part; from format 2 on each chunk gets a part of its own and
// uses that part's first track. A failure here returns false without setting an error.
bool CMidiFileReader::PrepareTracks(int format, int count) {
    CMidiPart* first = m_midi->CreatePart(0);
    if (first == nullptr || first->GetFirstTrack() == nullptr) return false;
    m_tracks.push_back(first->GetFirstTrack());
    for (int k = 1; k < count; ++k) {
        if (format >= 2) {
            CMidiPart* part = m_midi->CreatePart(k);
            if (part == nullptr || part->GetFirstTrack() == nullptr) return false;
            m_tracks.push_back(part->GetFirstTrack());
        } else {
            auto track = std::make_unique<CMidiTrack>(m_midi->NewObjectId(), first, false);
            // The plain pointer is taken before the move, as the part owns the track afterwards.
            CMidiTrack* added = track.get();
            if (!first->AppendTrack(std::move(track))) return false;
            m_tracks.push_back(added);
        }
    }
    if (format == 0 || format == 2) m_midi->SetSmfFormat(format);
    return true;
}

// Finds every chunk before any event is read, since the merge by time needs the first tick of all
// tracks at once. Each state gets the chunk's end, the tick of its first event and a cursor just
// past that first delta. ReadTracks then queues pointers into m_states, so nothing may be added to
// the vector once this is done.
bool CMidiFileReader::ScanTracks() {
    for (CMidiTrack* track : m_tracks) {
        uint32_t length = 0;
        if (!SkipToTrackChunk(length)) {
            SetError(kErrorTrackHeader);
            return false;
        }
        CMidiTrackReadState state;
        state.track = track;
        const int32_t start = GetPosition();
        // A length that runs past the file is cut to the file's end, so a truncated last track is
        // still read as far as it goes.
        state.end = static_cast<int32_t>(std::min<int64_t>(int64_t{start} + length, GetSize()));
        if (state.end > start) {
            // Holds the delta inside its own chunk; otherwise a cut-off number would go on into
            // the next chunk's header.
            SetReadEnd(state.end);
            if (!GetVarLen(state.time)) {
                SetReadEnd(-1);
                SetError(kErrorUnexpectedEnd);
                return false;
            }
            SetReadEnd(-1);
        }
        state.cursor = GetPosition();
        m_states.push_back(state);
        SetPosition(state.end);
    }
    return true;
}

bool CMidiFileReader::SkipToTrackChunk(uint32_t& length) {
    // Chunks of a kind this reader does not know are passed over whole.
    while (!GetChunkHeader("MTrk", length)) {
        if (GetRemaining() < 8) return false;
        uint8_t header[8] = {};
        GetBytes(8, header);
        const uint32_t skipped = uint32_t{header[4]} << 24 | uint32_t{header[5]} << 16 | uint32_t{header[6]} << 8 | header[7];
        // Compared while still unsigned: a length such as 0xFFFFFFF0 is refused here, before the
        // cast below could make it negative and move the position backwards, which might loop
        // forever.
        if (skipped > static_cast<uint32_t>(GetRemaining())) return false;
        SetPosition(GetPosition() + static_cast<int32_t>(skipped));
    }
    return true;
}

bool CMidiFileReader::ReadTracks() {
    if (!ScanTracks()) return false;
    // By time; on equal times the track read last goes on, then the others in file order.
    using TEntry = std::tuple<int32_t, int64_t, CMidiTrackReadState*>;
    // The smallest entry comes out first: lowest tick, then lowest order. Orders are unique, so
    // the pointers never decide.
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> next;
    int64_t order = 0;
    for (CMidiTrackReadState& state : m_states) {
        if (state.cursor < state.end) next.emplace(state.time, order++, &state);
    }
    // Counts down, so a track put back gets a lower order than all waiting ones and wins a tie.
    // With tracks A and B both at tick 0 (orders 0 and 1), A is read first; if its next event is
    // also at 0 it returns as (0, -1) and goes on before B.
    int64_t again = 0;
    while (!next.empty()) {
        CMidiTrackReadState* state = std::get<2>(next.top());
        next.pop();
        // ReadEvent marks a tick overflow with a negative time. The track is not queued again, so
        // its remaining events are left out while the other tracks continue.
        if (state->time < 0) {
            SetError(kErrorDeltaTooBig);
            continue;
        }
        if (!ReadEvent(*state)) {
            SetReadEnd(-1);
            return false;
        }
        if (state->cursor < state->end && !state->ended) next.emplace(state->time, --again, state);
    }
    // Tracks that never reached an end-of-track event can still hold open notes. Entries already
    // closed through a channel's list may linger here, hence the look at the flags.
    SetReadEnd(-1);
    // Notes still open end where they start.
    for (const auto& [track, keys] : m_trackOpenNotes) {
        for (const auto& [key, open] : keys) {
            for (const CMidiOpenNote& entry : open) {
                if (!m_noteClosed[static_cast<size_t>(entry.order)]) entry.note->SyncEndEvent();
            }
        }
    }
    return true;
}

// Reads one event at the track's cursor and then the delta to the next one, so that state.time is
// already the next event's tick when the track is queued again. False means broken data and ends
// the whole read; a track that was merely dropped returns true with ended set.
bool CMidiFileReader::ReadEvent(CMidiTrackReadState& state) {
    SetReadEnd(state.end);
    SetPosition(state.cursor);
    uint8_t b = 0;
    if (!GetBytes(1, &b)) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    if ((b & 0x80) != 0) {
        // Only statuses below 0xF0 are remembered. In 90 3C 40 3E 40 the byte 3E has its top bit
        // clear, so it starts a second event with status 90, and the position steps back one so
        // that 3E is read again as the pitch.
        if ((b & 0xF0) != 0xF0) state.runningStatus = b;
    } else {
        if (state.runningStatus == 0) {
            SetError(kErrorStatus);
            return false;
        }
        b = state.runningStatus;
        SetPosition(GetPosition() - 1);
    }
    // The prefix counts only for the event directly after it. It is taken out before the event is
    // read because ReadMetaEvent may store a new one.
    CMidiTrackEvent* prefix = state.prefix;
    state.prefix = nullptr;
    bool read = false;
    if (b < 0xF0) {
        read = ReadChannelEvent(state, b);
        // Must be set before BindUnboundName, which looks up the instrument by this channel. Later
        // instrument names in the track are bound to it as well.
        state.channel = b & 0x0F;
        if (read) BindUnboundName(state);
    } else if (b == 0xF0 || b == 0xF7) {
        read = ReadSysExEvent(state, b);
    } else if (b == 0xFF) {
        uint8_t type = 0;
        if (!GetBytes(1, &type)) {
            SetError(kErrorUnexpectedEnd);
            return false;
        }
        read = ReadMetaEvent(state, type, prefix);
    } else {
        SetError(kErrorStatus);
        return false;
    }
    if (!read) return false;
    if (!state.ended && GetPosition() < state.end) {
        int32_t delta = 0;
        if (!GetVarLen(delta)) {
            SetError(kErrorUnexpectedEnd);
            return false;
        }
        // A name with no channel yet waits only for a channel event of its own tick, so moving on
        // in time gives it up.
        if (delta != 0) state.unboundNames.clear();
        // Added in 64 bits: 2147483000 + 1000 is beyond 2147483647 and becomes -1, the mark
        // ReadTracks looks for.
        const int64_t time = int64_t{state.time} + delta;
        state.time = time > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(time);
    }
    // The other tracks move the shared buffer position before this one is read again.
    state.cursor = GetPosition();
    return true;
}

bool CMidiFileReader::ReadChannelEvent(CMidiTrackReadState& state, uint8_t status) {
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    CMidiInstrument* instrument = GetChannelInstrument(channel);
    if (instrument != nullptr && instrument->GetRawProgram() == 255) instrument->SetProgram(0);
    // A note-off makes no event of its own: it sets the release velocities and the end of the note
    // it closes. One that matches no open note is read and passed over.
    if (kind == CMidiTrackEvent::kStatusNoteOff) {
        uint8_t bytes[2] = {};
        if (!GetBytes(2, bytes)) {
            SetError(kErrorUnexpectedEnd);
            return false;
        }
        if (CMidiNote* note = TakeOpenNote(state, channel, bytes[0] & 0x7F)) {
            note->SetNoteOffVelocities(bytes[1] & 0x7F, bytes[1] & 0x7F);
            PlaceNoteEnd(state, note, state.time);
        }
        return true;
    }
    // `event` is a second view of the object `made` owns. It is still used after the move into
    // PlaceEvent, which is valid only when that call returned true and a measure holds the object.
    std::unique_ptr<CMidiTrackEvent> made = CreateMidiEvent(m_midi->NewObjectId(), kind, 0);
    auto* event = dynamic_cast<CMidiEvent*>(made.get());
    if (event == nullptr) {
        SetError(kErrorStatus);
        return false;
    }
    event->SetInstrument(instrument);
    if (!event->ReadFromFile(*this)) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    if (auto* program = dynamic_cast<CMidiProgramChange*>(event); program != nullptr && instrument != nullptr) {
        const int value = program->GetProgram();
        // A program other than the current one gets a new instrument, so events already placed
        // keep the old one with its sound. Emptying the slot is what makes GetChannelInstrument
        // create it; later events of the channel then find the new one. Repeating the current
        // program keeps the instrument.
        if (value != instrument->GetProgram()) {
            m_channels[channel].instrument = nullptr;
            if (CMidiInstrument* fresh = GetChannelInstrument(channel)) instrument = fresh;
            program->SetInstrument(instrument);
        }
        instrument->SetProgram(static_cast<uint8_t>(value));
        program->SetFollowsInstrument(true);
    }
    // This object serves only to carry the pitch and velocity; it was never placed, so it is
    // destroyed on return.
    if (auto* note = dynamic_cast<CMidiNote*>(event); note != nullptr && note->GetStatus() == CMidiTrackEvent::kStatusNoteOff) {
        // A note-on of velocity 0 closes the last open note of its pitch.
        if (CMidiNote* opened = TakeOpenNote(state, channel, note->GetPitch())) {
            opened->SetNoteOffVelocities(note->GetVelocity(), note->GetVelocity());
            PlaceNoteEnd(state, opened, state.time);
        }
        return true;
    }
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
        const int number = control->GetController();
        // Controllers 32 to 63 are the fine halves of 0 to 31: controller 39 looks in slot 7. If a
        // coarse event of that number was stored at the same tick, the value is merged into it and
        // no event is made. The slot is then emptied, so a second fine value at that tick is
        // placed as an event of its own. The slots belong to the channel, so the halves may come
        // from different tracks.
        if (number >= 32 && number < 64) {
            CMidiControlEvent*& coarse = m_channels[channel].coarse[number - 32];
            if (coarse != nullptr && coarse->GetAbsoluteTime() == state.time) {
                coarse->SetFineValue(control->GetValue());
                coarse = nullptr;
                return true;
            }
        }
    }
    // False means the track was dropped and the event is gone. That is not broken data, so true
    // lets the other tracks go on.
    if (!PlaceEvent(state, std::move(made), state.track)) return true;
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event); control != nullptr && control->IsCoarse()) {
        m_channels[channel].coarse[control->GetController()] = control;
    }
    // A note's end event is placed when the note closes, near the end of its measure's list: one
    // placed at the note's start would be moved aside by every note after it.
    if (auto* note = dynamic_cast<CMidiNote*>(event)) OpenNote(state, channel, note);
    return true;
}

bool CMidiFileReader::ReadSysExEvent(CMidiTrackReadState& state, uint8_t status) {
    int32_t length = 0;
    if (!GetVarLen(length)) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    const int64_t dataEnd = int64_t{GetPosition()} + length;
    // Checked before the event is made, so a false length cannot ask for more data than there is.
    if (length > GetRemaining()) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    std::unique_ptr<CMidiTrackEvent> made = CreateMidiEvent(m_midi->NewObjectId(), status, 0);
    auto* event = static_cast<CMidiSysExEvent*>(made.get());
    if (!event->ReadData(length, *this)) return false;
    // The result can be ignored: a refused event has already marked the track as ended, and its
    // data are skipped either way.
    PlaceEvent(state, std::move(made), state.track);
    return SkipTo(dataEnd);
}

bool CMidiFileReader::ReadMetaEvent(CMidiTrackReadState& state, uint8_t type, CMidiTrackEvent* prefix) {
    int32_t length = 0;
    if (!GetVarLen(length)) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    const int64_t dataEnd = int64_t{GetPosition()} + length;
    if (length > GetRemaining()) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    // Ends the track whatever bytes are left in its chunk. The time is looked up with atEnd, so a
    // track ending exactly on a system's end does not cause an empty system to be appended.
    if (type == CMidiMetaEvent::kTypeEndOfTrack) {
        CloseOpenNotesOfTrack(state);
        if (GetMeasureForTime(state, state.time, state.track, true) != nullptr) state.track->PlaceEndOfTrack(state.time);
        state.ended = true;
        return SkipTo(dataEnd);
    }
    if (type == CMidiMetaEvent::kTypeTimeSignature && length >= 4) {
        // A numerator of 0 or a denominator beyond 2^7 has no measure: the event is left out.
        const uint8_t* data = GetData() + GetPosition();
        if (data[0] == 0 || data[1] >= 8) return SkipTo(dataEnd);
    }
    std::unique_ptr<CMidiMetaEvent> made = CreateMidiMetaEvent(m_midi->NewObjectId(), type);
    CMidiMetaEvent* event = made.get();
    // Tempo and time signature go to the first track of the part whichever track carries them;
    // with format 2 that is the chunk's own track.
    const bool onFirstTrack = type == CMidiMetaEvent::kTypeTempo || type == CMidiMetaEvent::kTypeTimeSignature;
    CMidiTrack* track = onFirstTrack ? state.track->GetPart()->GetFirstTrack() : state.track;
    if (!PlaceEvent(state, std::move(made), track)) return SkipTo(dataEnd);
    auto* instrumentName = dynamic_cast<CMidiInstrumentNameText*>(event);
    // Names are numbered as they are read, bound or not, so that one bound later still keeps its
    // true place against the others.
    const int64_t nameOrder = instrumentName != nullptr ? m_namesRead++ : 0;
    if (instrumentName != nullptr && state.channel < 16) {
        instrumentName->SetInstrument(GetChannelInstrument(state.channel));
        // A bound name writes its channel prefix itself: the one just before it goes.
        if (prefix != nullptr && prefix->GetAbsoluteTime() == state.time && prefix->GetMeasure() != nullptr) {
            prefix->GetMeasure()->DeleteEvent(prefix);
        }
    }
    // The measure already owns the event at this point, so a failed read has to delete it there
    // rather than just let go of it.
    if (length > 0 && !event->ReadData(length, *this)) {
        event->GetMeasure()->DeleteEvent(event);
        return false;
    }
    if (type == CMidiMetaEvent::kTypeChannelPrefix) {
        // Held to 255 to fit the byte: a value of 300 would otherwise turn into channel 44. Values
        // of 16 and up match no channel, so names after them stay unbound.
        state.channel = static_cast<uint8_t>(std::min<uint32_t>(static_cast<CMidiMetaNumber*>(event)->GetValue(), 255));
        state.prefix = event;
    } else if (type == CMidiMetaEvent::kTypeTrackName) {
        state.track->SetOwnName(static_cast<CMidiMetaText*>(event)->GetText());
    } else if (instrumentName != nullptr && instrumentName->GetInstrument() != nullptr) {
        NameInstrument(instrumentName->GetInstrument(), *instrumentName, nameOrder);
    } else if (instrumentName != nullptr && state.channel >= 16) {
        state.unboundNames.emplace_back(instrumentName, nameOrder);
    }
    return SkipTo(dataEnd);
}

// Enters the note in two lists, one by channel and pitch over all tracks and one of its own track.
// Both copies carry the same order, the index of the note's flag in m_noteClosed, so closing it
// through one list makes the copy in the other recognizable as stale.
void CMidiFileReader::OpenNote(const CMidiTrackReadState& state, int channel, CMidiNote* note) {
    const CMidiOpenNote open{note, static_cast<int64_t>(m_noteClosed.size())};
    m_noteClosed.push_back(false);
    m_channels[channel].openNotes[note->GetPitch()].push_back(open);
    // Channel and pitch fold into one key, as in 9 * 128 + 36 = 1188. It is unique while pitches
    // stay below 128, and the map's ordering yields the notes by channel, then pitch.
    m_trackOpenNotes[state.track][channel * 128 + note->GetPitch()].push_back(open);
}

CMidiNote* CMidiFileReader::TakeOpenNote(const CMidiTrackReadState& state, int channel, int pitch) {
    // The last note its own track opened; only a track with none open closes another's. Entries
    // closed through the other list are dropped when they come to the top.
    const auto dropClosed = [this](std::vector<CMidiOpenNote>& open) {
        // Each entry leaves each list at most once, so over a whole read the dropping costs no
        // more than a constant per opened note.
        while (!open.empty() && m_noteClosed[static_cast<size_t>(open.back().order)]) {
            open.pop_back();
            ++m_noteMatchSteps;
        }
    };
    std::vector<CMidiOpenNote>* own = nullptr;
    if (const auto track = m_trackOpenNotes.find(state.track); track != m_trackOpenNotes.end()) {
        if (const auto key = track->second.find(channel * 128 + pitch); key != track->second.end()) {
            own = &key->second;
            dropClosed(*own);
        }
    }
    std::vector<CMidiOpenNote>& any = m_channels[channel].openNotes[pitch];
    dropClosed(any);
    // With two notes of pitch 60 opened by this track at ticks 0 and 96, a note-off at 120 takes
    // the one from 96.
    std::vector<CMidiOpenNote>* from = own != nullptr && !own->empty() ? own : &any;
    if (from->empty()) return nullptr;
    const CMidiOpenNote taken = from->back();
    from->pop_back();
    ++m_noteMatchSteps;
    // The copy in the list not used here stays behind until this flag gets it dropped.
    m_noteClosed[static_cast<size_t>(taken.order)] = true;
    return taken.note;
}

void CMidiFileReader::CloseOpenNotesOfTrack(CMidiTrackReadState& state) {
    const auto track = m_trackOpenNotes.find(state.track);
    if (track == m_trackOpenNotes.end()) return;
    for (auto& [key, open] : track->second) {
        for (const CMidiOpenNote& entry : open) {
            if (m_noteClosed[static_cast<size_t>(entry.order)]) continue;
            m_noteClosed[static_cast<size_t>(entry.order)] = true;
            CMidiNote* note = entry.note;
            // No note-off gave a release velocity, so the note's own velocity is used.
            note->SetNoteOffVelocities(note->GetVelocity(), note->GetVelocity());
            PlaceNoteEnd(state, note, state.time);
        }
    }
    // The notes' copies in the channel lists remain, but their flags are set and TakeOpenNote
    // passes over them.
    m_trackOpenNotes.erase(track);
}

void CMidiFileReader::BindUnboundName(CMidiTrackReadState& state) {
    // The model keeps a program change, a sustain change or a note end before the texts of its
    // tick, so a save writes such an event ahead of the names read before it. Every such name
    // takes the channel of the first channel event of its tick, as it would when read from that
    // save, where each bound name comes with its channel prefix.
    const auto names = std::exchange(state.unboundNames, {});
    CMidiInstrument* instrument = names.empty() ? nullptr : GetChannelInstrument(state.channel);
    if (instrument == nullptr) return;
    for (const auto& [name, order] : names) {
        if (name->GetMeasure() == nullptr || name->GetAbsoluteTime() != state.time) continue;
        name->SetInstrument(instrument);
        NameInstrument(instrument, *name, order);
    }
}

void CMidiFileReader::NameInstrument(CMidiInstrument* instrument, const CMidiInstrumentNameText& name, int64_t order) {
    const auto [entry, added] = m_nameOrder.try_emplace(instrument, order);
    // If name 5 has already named the instrument, name 3 bound afterwards changes nothing. This
    // happens when a name waited for its channel while another track's name was read and bound.
    if (!added && entry->second > order) return;
    entry->second = order;
    instrument->SetName(name.GetText());
}

bool CMidiFileReader::SkipTo(int64_t dataEnd) {
    // An event reader that consumed all its data, or went beyond them, leaves the position as it
    // is: this never moves backwards.
    if (GetPosition() >= dataEnd) return true;
    if (dataEnd - GetPosition() > GetRemaining()) {
        SetError(kErrorUnexpectedEnd);
        return false;
    }
    SetPosition(static_cast<int32_t>(dataEnd));
    return true;
}

// Takes ownership of the event: it ends up in a measure or is destroyed when this returns false.
// Each refusal also drops the track through DropTrack, here or in GetMeasureForTime.
bool CMidiFileReader::PlaceEvent(CMidiTrackReadState& state, std::unique_ptr<CMidiTrackEvent> event,
                                 CMidiTrack* track) {
    // An event and, for a note, its end.
    if (m_budget < 2) {
        DropTrack(state);
        return false;
    }
    CMidiMeasure* measure = GetMeasureForTime(state, state.time, track);
    if (measure == nullptr) return false;
    m_budget -= 2;
    CMidiSystem* system = measure->GetSystem();
    int32_t offset = state.time - system->GetStartTick();
    // A time signature starts a system: its own, or the next one when it comes past the middle.
    if (dynamic_cast<CMidiTimeSignature*>(event.get()) != nullptr) {
        // In a system of 1920 ticks a signature at offset 960 goes to that system's start, one at
        // 961 to the next. The end tick already belongs to the next system, so looking it up finds
        // or appends that one.
        if (offset > system->GetLength() / 2) {
            measure = GetMeasureForTime(state, system->GetEndTick(), track);
            if (measure == nullptr) return false;
        }
        offset = 0;
    }
    event->SetTimes(offset, offset);
    measure->AddEvent(std::move(event), true);
    return true;
}

CMidiMeasure* CMidiFileReader::GetMeasureForTime(CMidiTrackReadState& state, int32_t time, CMidiTrack* track,
                                                 bool atEnd) {
    CMidiPart* part = track->GetPart();
    // Found by halving the part's systems, never by walking them.
    CMidiSystem* system = part->FindSystemAt(time, atEnd);
    const auto holds = [time, atEnd](const CMidiSystem* s) { return atEnd ? time <= s->GetEndTick() : time < s->GetEndTick(); };
    // The search may return a system that does not reach the time, so its result is checked
    // against the end rule.
    if (system != nullptr && !holds(system)) system = nullptr;
    if (system == nullptr) {
        // Appended systems take the last one's signature. A time they cannot reach within the
        // limits is refused before any system is made.
        const CMidiSystem* last = part->GetLastSystem();
        // With no system yet, four quarters are taken as the length. If the last system ends at
        // 3840 with 1920 ticks each, tick 9600 needs 5760 / 1920 + 1 = 4 more, the fourth covering
        // 9600 to 11520. Each system costs one object per track of the part, as every track gets a
        // measure in it.
        const int64_t length = last != nullptr ? last->GetSignatureMeasureLength() : int64_t{m_midi->GetTicksPerQuarter()} * 4;
        const int64_t beyond = int64_t{time} - (last != nullptr ? last->GetEndTick() : 0);
        const int64_t needed = std::max<int64_t>(beyond, 0) / std::max<int64_t>(length, 1) + 1;
        if (part->GetSystemCount() + needed > kMaxSystems || needed * part->GetTrackCount() > m_budget) {
            DropTrack(state);
            return nullptr;
        }
    }
    while (system == nullptr) {
        if (part->GetSystemCount() >= kMaxSystems || m_budget < part->GetTrackCount()) {
            DropTrack(state);
            return nullptr;
        }
        CMidiSystem* last = part->GetLastSystem();
        CMidiSystem* added = part->AppendSystem(true);
        m_budget -= part->GetTrackCount();
        if (added == nullptr) {
            DropTrack(state);
            return nullptr;
        }
        // The signature must be set before the time is tested, because it decides where the new
        // system ends.
        if (last != nullptr) {
            added->ApplyTimeSignature(last->GetNumerator(), last->GetDenominator(), last->GetClocks(),
                                      last->GetNotated32nds());
        }
        if (holds(added)) system = added;
    }
    state.system = system;
    return system->GetTrackMeasure(track);
}

// Gives a note its end at the given tick, appending systems as needed and shortening the note
// where the limits or the budget require it. The note may lie on another track than the one being
// read, so the track comes from its measure. Callers ignore the result, so a note that cannot be
// ended does not stop the read.
bool CMidiFileReader::PlaceNoteEnd(CMidiTrackReadState& state, CMidiNote* note, int32_t end) {
    CMidiTrack* track = note->GetMeasure() != nullptr ? note->GetMeasure()->GetTrack() : nullptr;
    if (track == nullptr) return false;
    // A throwaway state: if no system can be made, DropTrack marks this one as ended and the track
    // being read goes on.
    CMidiTrackReadState noteState;
    noteState.system = state.system;
    if (GetMeasureForTime(noteState, end, track, true) == nullptr) {
        // No systems left for the note's end: it ends with the last one.
        CMidiSystem* last = track->GetPart()->GetLastSystem();
        end = std::min(end, last->GetEndTick());
    }
    // Every system the note reaches into makes a tied note and its end: within the budget, else
    // the note ends where the budget does.
    CMidiPart* part = track->GetPart();
    const CMidiSystem* from = note->GetMeasure()->GetSystem();
    const CMidiSystem* to = part->FindSystemAt(end, false);
    // Counts the system borders the note crosses, at two objects each. From system 3 into system 6
    // is 3 borders, or 6 objects. With a budget of 5 only 2 are allowed, so the note ends with
    // system 5 and 1 object is left.
    const int64_t reached = to != nullptr && from != nullptr ? to->GetIndex() - from->GetIndex() : 0;
    if (reached > 0 && 2 * reached > m_budget) {
        const int allowed = static_cast<int>(std::max<int64_t>(0, m_budget / 2));
        const CMidiSystem* last = part->GetSystem(from->GetIndex() + allowed);
        end = std::min(end, last != nullptr ? last->GetEndTick() : from->GetEndTick());
        SetError(kErrorDeltaTooBig);
        m_budget -= 2 * int64_t{allowed};
    } else if (reached > 0) {
        m_budget -= 2 * reached;
    }
    if (!track->SetNoteDuration(note, std::max(0, end - note->GetAbsoluteTime()))) return false;
    // Note-offs of one tick keep the order they were read in.
    CMidiDurationEndEvent* off = note->GetLastEndEvent();
    if (off != nullptr && off->GetMeasure() != nullptr) off->GetMeasure()->PlaceAfterEqual(off);
    return true;
}

// Gives the channel's current instrument, made on first use or after a program change emptied the
// slot. Null for a channel outside 0 to 15 or when the document makes none, so callers have to
// check.
CMidiInstrument* CMidiFileReader::GetChannelInstrument(int channel) {
    if (channel < 0 || channel > 15) return nullptr;
    CMidiInstrument*& instrument = m_channels[channel].instrument;
    if (instrument == nullptr) {
        instrument = m_midi->CreateInstrument();
        if (instrument == nullptr) return nullptr;
        instrument->SetDevice(0);
        instrument->SetChannel(static_cast<uint8_t>(channel));
        // The file's channel is kept: channels are not chosen for it.
        instrument->SetFixedAssignment(true);
        instrument->SetTransposition(0);
        instrument->SetNativeSound(true);
        // Channels count from 0 here, so 9 is MIDI channel 10, the percussion channel of General
        // MIDI.
        instrument->SetPercussion(channel == 9);
    }
    return instrument;
}

void CMidiFileReader::DropTrack(CMidiTrackReadState& state) {
    SetError(kErrorDeltaTooBig);
    // ReadTracks does not queue an ended track again and ReadEvent reads no further delta for it.
    // What the track has placed so far stays in the document.
    state.ended = true;
}
