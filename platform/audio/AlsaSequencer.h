#pragma once

#include <string>
#include <vector>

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
