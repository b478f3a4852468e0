#include "platform/audio/AlsaSequencer.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace {

// ALSA reports errors through a handler that prints to the console; a machine without a
// sequencer is not an error the user needs to see there.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

snd_seq_t* OpenSequencer() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaError); });
    snd_seq_t* seq = nullptr;
    // Non-blocking: a sequencer that does not answer must not hang the program.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
    return seq;
}

}  // namespace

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
    const unsigned needed = outputs ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                    : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    if (client && port) {
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                const unsigned type = snd_seq_port_info_get_type(port);
                if ((caps & needed) != needed || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
                if (!(type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION)))
                    continue;
                ports.push_back({id, snd_seq_port_info_get_port(port),
                                 std::string(snd_seq_client_info_get_name(client)) + ":" +
                                     snd_seq_port_info_get_name(port)});
            }
        }
    }
    if (port) snd_seq_port_info_free(port);
    if (client) snd_seq_client_info_free(client);
    snd_seq_close(seq);
    return ports;
}
