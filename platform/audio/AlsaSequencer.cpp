/*
 * Lists the ALSA sequencer ports other programs offer, converts sequencer events to packed short
 * MIDI messages and back, and plays or reads them through a client of its own. Opening an output
 * or input creates a client with one port, looks the wanted names up in a fresh port list and
 * subscribes to those found. An entry's position in the list of names then serves as its index.
 * Sending turns the index into a port address, and reading turns the sender's address back into an
 * index. The handles come from one helper that opens them non-blocking.
 */
#include "platform/audio/AlsaSequencer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

namespace {

// ALSA reports errors through a handler that prints to the console; a machine without a
// sequencer is not an error the user needs to see there.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The caller owns the handle and must close it. The error handler belongs to the whole process, so
// it is installed once, before the first attempt to open.
snd_seq_t* OpenSequencer() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaError); });
    snd_seq_t* seq = nullptr;
    // Non-blocking: a sequencer that does not answer must not hang the program.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
    return seq;
}

}  // namespace

// Answers by a trial opening, so nothing stays open afterwards.
bool HasSequencer() {
    snd_seq_t* seq = OpenSequencer();
    if (!seq) return false;
    snd_seq_close(seq);
    return true;
}

std::vector<TSequencerPort> ListSequencerPorts(bool outputs) {
    std::vector<TSequencerPort> ports;
    snd_seq_t* seq = OpenSequencer();
    if (!seq) return ports;
    const int self = snd_seq_client_id(seq);
    // Seen from the other program: a port we send to must be writable, a port we receive from
    // readable. The SUBS bits say that it also accepts subscriptions, which connecting needs.
    const unsigned needed = outputs ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                    : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    if (client && port) {
        // The query looks for the next number above the one stored, so -1 starts before client 0.
        // The port number is set back to -1 for each client for the same reason.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                const unsigned type = snd_seq_port_info_get_type(port);
                // Both needed bits must be set; testing for a nonzero result would let through a
                // port that cannot be subscribed to. NO_EXPORT marks ports that do not want
                // connections made by others.
                if ((caps & needed) != needed || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
                // One of the three types is enough.
                if (!(type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION)))
                    continue;
                // The client info still describes the client being walked, since the inner loop
                // advances only the port. OpenConnected compares against exactly this joined name.
                ports.push_back({id, snd_seq_port_info_get_port(port),
                                 std::string(snd_seq_client_info_get_name(client)) + ":" +
                                     snd_seq_port_info_get_name(port)});
            }
        }
    }
    // Either allocation may have failed, so each is checked by itself.
    if (port) snd_seq_port_info_free(port);
    if (client) snd_seq_client_info_free(client);
    snd_seq_close(seq);
    return ports;
}

// For example, a note on for channel 2, note 60 and velocity 100 becomes 0x643C92. Zero can stand
// for "no message" because every status byte here has its high bit set.
uint32_t SequencerEventMessage(const snd_seq_event& event) {
    // Clamping keeps a value outside 0 to 127 from spilling into the neighbouring byte.
    const auto pack = [](unsigned status, unsigned channel, int data1, int data2) {
        return uint32_t(status | (channel & 0x0F)) | uint32_t(std::clamp(data1, 0, 127)) << 8 |
               uint32_t(std::clamp(data2, 0, 127)) << 16;
    };
    switch (event.type) {
        case SND_SEQ_EVENT_NOTEON:
            return pack(0x90, event.data.note.channel, event.data.note.note, event.data.note.velocity);
        case SND_SEQ_EVENT_NOTEOFF:
            return pack(0x80, event.data.note.channel, event.data.note.note, event.data.note.velocity);
        case SND_SEQ_EVENT_KEYPRESS:
            return pack(0xA0, event.data.note.channel, event.data.note.note, event.data.note.velocity);
        case SND_SEQ_EVENT_CONTROLLER:
            return pack(0xB0, event.data.control.channel, int(event.data.control.param), event.data.control.value);
        case SND_SEQ_EVENT_PGMCHANGE:
            return pack(0xC0, event.data.control.channel, event.data.control.value, 0);
        case SND_SEQ_EVENT_CHANPRESS:
            return pack(0xD0, event.data.control.channel, event.data.control.value, 0);
        case SND_SEQ_EVENT_PITCHBEND: {
            // The sequencer counts from -8192; the message from 0, the low 7 bits first.
            const int value = std::clamp(event.data.control.value + 8192, 0, 16383);
            // A centred bend of 0 becomes 8192, which splits into low 0 and high 64: 0x4000E0 on
            // channel 0.
            return pack(0xE0, event.data.control.channel, value & 0x7F, value >> 7);
        }
        case SND_SEQ_EVENT_STOP: return 0xFC;
        default: return 0;
    }
}

// The event is cleared even when the answer is false. Source, destination and delivery mode are
// left to the caller, who must set them after this call.
bool SequencerEventOf(uint32_t message, snd_seq_event& event) {
    snd_seq_ev_clear(&event);
    const int status = int(message & 0xF0);
    const int channel = int(message & 0x0F);
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    switch (status) {
        case 0x80: snd_seq_ev_set_noteoff(&event, channel, data1, data2); return true;
        case 0x90: snd_seq_ev_set_noteon(&event, channel, data1, data2); return true;
        case 0xA0: snd_seq_ev_set_keypress(&event, channel, data1, data2); return true;
        case 0xB0: snd_seq_ev_set_controller(&event, channel, data1, data2); return true;
        case 0xC0: snd_seq_ev_set_pgmchange(&event, channel, data1); return true;
        case 0xD0: snd_seq_ev_set_chanpress(&event, channel, data1); return true;
        // The message counts from 0, the low 7 bits first; the sequencer from -8192.
        case 0xE0: snd_seq_ev_set_pitchbend(&event, channel, (data1 | data2 << 7) - 8192); return true;
        // System messages (0xF0 and up) and values without a status bit end here.
        default: return false;
    }
}

namespace {

// A client of ours with one port, connected to each of the named ports found (to them for an
// output, from them for an input); `connected[i]` is the port of names[i], client -1 where none is.
// Null (nothing left open) without a sequencer or when no port could be connected.
snd_seq_t* OpenConnected(bool output, const std::vector<std::string>& names,
                         std::vector<TSequencerPort>& connected, int& port) {
    // Filled before anything can fail, so there is one entry for each name even when null is
    // returned.
    connected.assign(names.size(), TSequencerPort{-1, -1, {}});
    port = -1;
    snd_seq_t* seq = OpenSequencer();
    if (seq == nullptr) return nullptr;
    snd_seq_set_client_name(seq, "Quavertine");
    // The capabilities state what others may do with our port: they read from an output and write
    // to an input.
    const unsigned caps = output ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                 : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    port = snd_seq_create_simple_port(seq, output ? "Quavertine output" : "Quavertine input", caps,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    bool any = false;
    if (port >= 0) {
        // Names are resolved on each opening because client numbers may differ from one run to the
        // next.
        const std::vector<TSequencerPort> ports = ListSequencerPorts(output);
        for (size_t i = 0; i < names.size(); ++i) {
            // When several ports share a name, the first one listed is taken.
            const auto found = std::find_if(ports.begin(), ports.end(),
                                            [&](const TSequencerPort& candidate) { return candidate.name == names[i]; });
            if (found == ports.end()) continue;
            const int status = output ? snd_seq_connect_to(seq, port, found->client, found->port)
                                      : snd_seq_connect_from(seq, port, found->client, found->port);
            // A refused connection leaves its entry at client -1, and the other names are still
            // tried.
            if (status < 0) continue;
            connected[i] = *found;
            any = true;
        }
    }
    if (any) return seq;
    // Closing the client removes its port as well.
    snd_seq_close(seq);
    port = -1;
    return nullptr;
}

}  // namespace

CSequencerOutput::~CSequencerOutput() { Close(); }

// The destinations are replaced even when opening fails, so the former connections cannot be used
// again.
bool CSequencerOutput::Open(const std::vector<std::string>& destinationNames) {
    Close();
    m_seq = OpenConnected(true, destinationNames, m_destinations, m_port);
    return m_seq != nullptr;
}

// May be called repeatedly. The destination list stays, but Send refuses while the handle is null.
void CSequencerOutput::Close() {
    if (m_seq != nullptr) snd_seq_close(m_seq);
    m_seq = nullptr;
    m_port = -1;
}

bool CSequencerOutput::Send(uint32_t message, int destination) {
    if (m_seq == nullptr || destination < 0 || size_t(destination) >= m_destinations.size()) return false;
    const TSequencerPort& to = m_destinations[size_t(destination)];
    snd_seq_event_t event;
    // An unconnected index is turned away before the conversion.
    if (to.client < 0 || !SequencerEventOf(message, event)) return false;
    // The addresses follow the conversion because SequencerEventOf clears the event.
    snd_seq_ev_set_source(&event, m_port);
    snd_seq_ev_set_dest(&event, to.client, to.port);
    // Direct delivery bypasses the queues, so the event carries no scheduled time.
    snd_seq_ev_set_direct(&event);
    // Non-blocking: a sequencer that cannot take the event now loses it rather than hold playback up.
    return snd_seq_event_output_direct(m_seq, &event) >= 0;
}

CSequencerInput::~CSequencerInput() { Close(); }

bool CSequencerInput::Open(const std::vector<std::string>& sourceNames) {
    Close();
    m_seq = OpenConnected(false, sourceNames, m_sources, m_port);
    return m_seq != nullptr;
}

void CSequencerInput::Close() {
    if (m_seq != nullptr) snd_seq_close(m_seq);
    m_seq = nullptr;
    m_port = -1;
}

// Uses only the source list and not the handle, so it also works on sources given through
// SetSources.
bool CSequencerInput::Deliver(const snd_seq_event& event, const TSink& sink) const {
    const uint32_t message = SequencerEventMessage(event);
    if (message == 0) return false;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        // Client and port must both match, since one client may have several ports. An unconnected
        // entry never matches, because the event's client number is unsigned and the entry holds
        // -1.
        if (m_sources[i].client == event.source.client && m_sources[i].port == event.source.port) {
            sink(message, int(i));
            return true;
        }
    }
    return false;
}

int CSequencerInput::Read(const TSink& sink) {
    // One call takes at most 4096 rounds, so a source that sends without pause cannot hold the
    // caller here; what is left waits for the next call. Overruns count as rounds too.
    int handed = 0;
    // Non-blocking: the input runs dry with -EAGAIN; an overrun (-ENOSPC) drops what was lost and goes on.
    for (int guard = 0; m_seq != nullptr && guard < 4096; ++guard) {
        // The event lies in the handle's own buffer and is good only until the next read, so the
        // sink gets the packed message instead.
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(m_seq, &event);
        if (result == -ENOSPC) continue;
        if (result < 0 || event == nullptr) break;
        handed += Deliver(*event, sink) ? 1 : 0;
    }
    return handed;
}
