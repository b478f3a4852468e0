#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct snd_seq_event;
struct _snd_seq;

// A MIDI port of the ALSA sequencer: a client's port that takes events (an output of ours) or
// sends them (an input of ours).
struct TSequencerPort {
    int client = 0;
    int port = 0;
    // "client name:port name".
    std::string name;

    bool operator==(const TSequencerPort&) const = default;
};

// The sequencer's MIDI ports other programs can connect to, in client and port order: those that
// take events when `outputs` is set, else those that send them. Empty when the machine has no
// sequencer; the system client and this program's own clients are left out.
std::vector<TSequencerPort> ListSequencerPorts(bool outputs);

// Whether the sequencer can be opened on this machine.
bool HasSequencer();

// The short MIDI message of a sequencer event: status, data 1 in bits 8-15 and data 2 in bits
// 16-23 (a pitch bend's 14 bits split into the two); 0xFC for a stop; 0 for an event that carries
// no such message.
uint32_t SequencerEventMessage(const snd_seq_event& event);

// The sequencer event of a short MIDI message, the reverse of SequencerEventMessage: channel
// messages only (false for any other).
bool SequencerEventOf(uint32_t message, snd_seq_event& event);

// MIDI output to sequencer ports: a port of ours from which each message goes at once to one
// chosen destination (a synthesizer or MIDI interface outside the program), without blocking.
class CSequencerOutput {
public:
    CSequencerOutput() = default;
    ~CSequencerOutput();
    CSequencerOutput(const CSequencerOutput&) = delete;
    CSequencerOutput& operator=(const CSequencerOutput&) = delete;

    // Connects the ports of these names ("client name:port name"); a name no port has stays
    // unconnected and keeps its index. False (and closed) without a sequencer or when no
    // destination could be connected.
    bool Open(const std::vector<std::string>& destinationNames);
    void Close();
    bool IsOpen() const { return m_seq != nullptr; }
    // Sends a channel message to the destination of that index; false when it is not connected,
    // the message is no channel message or the sequencer refused it (a full queue drops it).
    bool Send(uint32_t message, int destination);
    // The destinations connected, by index (client -1: not connected).
    const std::vector<TSequencerPort>& GetDestinations() const { return m_destinations; }

private:
    _snd_seq* m_seq = nullptr;
    int m_port = -1;
    std::vector<TSequencerPort> m_destinations;
};

// MIDI input from sequencer ports: a port of ours, connected to the chosen sources, read without
// blocking. Each message goes out with the index of the source it came from.
class CSequencerInput {
public:
    using TSink = std::function<void(uint32_t message, int source)>;

    CSequencerInput() = default;
    ~CSequencerInput();
    CSequencerInput(const CSequencerInput&) = delete;
    CSequencerInput& operator=(const CSequencerInput&) = delete;

    // Connects the ports of these names ("client name:port name"); a name no port has stays
    // unconnected and keeps its index. False (and closed) without a sequencer or when no source
    // could be connected.
    bool Open(const std::vector<std::string>& sourceNames);
    void Close();
    bool IsOpen() const { return m_seq != nullptr; }
    // Hands every event waiting now to the sink; the number of messages handed.
    int Read(const TSink& sink);
    // One event as it came from the sequencer: its message to the sink, with the index of its
    // source (events from a port not connected are dropped). True when a message was handed.
    bool Deliver(const snd_seq_event& event, const TSink& sink) const;
    // The sources connected, by index (client -1: not connected).
    const std::vector<TSequencerPort>& GetSources() const { return m_sources; }
    // Sources given directly (tests: a port by its address, no sequencer needed).
    void SetSources(std::vector<TSequencerPort> sources) { m_sources = std::move(sources); }

private:
    _snd_seq* m_seq = nullptr;
    int m_port = -1;
    std::vector<TSequencerPort> m_sources;
};
