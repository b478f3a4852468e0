#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/synth/NativeSoundsPlayer.h"

class CMidi;
class CMidiInstrument;

// Bit k of a device mask stands for output list entry k: the MIDI Mapper (number -1) is bit 0,
// device number n bit n + 1. Input devices use the same rule with their own numbers.
uint32_t DeviceMaskBit(int32_t number);
bool IsDeviceInMask(int32_t number, uint32_t mask);

struct TMidiBank {
    int32_t instrumentNames = 0;
    int32_t drumKitNames = 6;
    // Bit n: channel n is a percussion channel (channel 10 by default).
    uint16_t drumChannels = 0x0200;
};

struct TMidiChannelState {
    uint16_t bank = 0;
    // 255: no instrument on the channel.
    uint8_t program = 255;
    int32_t volume = 100;
    int32_t pan = 64;
    int8_t transposition = 0;
};

// One entry of the output list.
class CMidiOutDevice {
public:
    // The MIDI Mapper's record.
    CMidiOutDevice();
    CMidiOutDevice(int32_t number, const TMidiOutCaps& caps);

    int32_t GetNumber() const { return m_number; }
    int32_t GetIndex() const { return m_number + 1; }
    bool IsInMask(uint32_t mask) const { return IsDeviceInMask(m_number, mask); }
    const TMidiOutCaps& GetCaps() const { return m_caps; }
    std::string GetName() const;
    bool IsDrumChannel(int channel) const;
    // The larger volume as a percentage of full scale, as the volume word carries it.
    int32_t GetVolumePercent() const;

    int32_t leftVolume = 0xFFFF;
    int32_t rightVolume = 0xFFFF;
    std::vector<TMidiBank> banks{TMidiBank{}};
    std::array<TMidiChannelState, 16> channels{};

private:
    int32_t m_number;
    TMidiOutCaps m_caps;
};

class CMidiInDevice {
public:
    CMidiInDevice(int32_t number, std::string name) : m_number(number), m_name(std::move(name)) {}
    int32_t GetNumber() const { return m_number; }
    uint32_t GetMaskBit() const { return DeviceMaskBit(m_number); }
    const std::string& GetName() const { return m_name; }

private:
    int32_t m_number;
    std::string m_name;
};

// The MIDI devices of the machine by name: the outputs after the MIDI Mapper (the built-in
// synthesizer first when it can sound, then the sequencer's ports) and the inputs.
struct TMidiDeviceNames {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};
TMidiDeviceNames ProbeMidiDevices();

std::vector<CMidiOutDevice> EnumerateMidiOutDevices(const TMidiDeviceNames& names);
std::vector<CMidiInDevice> EnumerateMidiInDevices(const TMidiDeviceNames& names);

// The device names of a stored text, each followed by a newline (the last one may lack it); empty
// names are skipped.
std::vector<std::string> SplitDeviceNames(const std::string& stored);
// The mask of the devices named in a stored text: each name opens the first device of that exact
// name. When none is present, the first device's bit (0 without devices).
uint32_t GetStoredOutputDeviceMask(const std::vector<CMidiOutDevice>& devices, const std::string& stored);
uint32_t GetStoredInputDeviceMask(const std::vector<CMidiInDevice>& devices, const std::string& stored);

// An output channel: the output's list index and the channel (0-15).
using TMidiChannelKey = std::pair<int32_t, int>;
// The instruments on each output channel; several may share one.
using TMidiChannelOccupants = std::multimap<TMidiChannelKey, CMidiInstrument*>;

// The MIDI ports and which of them are open, chosen by the device names stored in the profile
// (each followed by a newline), and which instrument sounds on which output channel.
class CMidiPortManager {
public:
    CMidiPortManager(const TMidiDeviceNames& names, const std::string& storedOutputs, const std::string& storedInputs);

    const std::vector<CMidiOutDevice>& GetOutputDevices() const { return m_outputs; }
    const std::vector<CMidiInDevice>& GetInputDevices() const { return m_inputs; }
    uint32_t GetOpenOutputs() const { return m_openOutputs; }
    uint32_t GetOpenInputs() const { return m_openInputs; }
    void SetOpenOutputs(uint32_t mask) { m_openOutputs = mask; }
    // The lists and masks the devices dialog chose; an output mask of 0 keeps the MIDI Mapper open.
    void SetDevices(std::vector<CMidiOutDevice> outputs, uint32_t openOutputs, std::vector<CMidiInDevice> inputs,
                    uint32_t openInputs);
    // The list index of the lowest open output; -1 when none is open.
    int32_t GetFirstOutputDevice() const;
    // The open outputs that are MIDI ports outside the program (their names among
    // `sequencerPorts`): by list index, the index of its name in `names`; -1 for the outputs the
    // built-in synthesizer plays (the MIDI Mapper, the synthesizer itself) and for closed ones.
    struct TExternalOutputs {
        std::vector<int> destinationOfPort;
        std::vector<std::string> names;
    };
    TExternalOutputs GetExternalOutputs(const std::vector<std::string>& sequencerPorts) const;
    // Each output's bank settings become those of the entry with the same list index in an edited
    // copy of the list; outputs past its end keep theirs.
    void ApplyBanks(const std::vector<CMidiOutDevice>& edited);
    // The bank settings of the outputs as stored in the profile: a line a device, its name, a tab
    // and its banks ("instrument names,drum names,drum channels" separated by ';'). A name that
    // several devices share stands for the first of them.
    std::string GetStoredBanks() const;
    // Gives each output the banks stored under its name; a line that does not read whole, or
    // holds a value out of range, is skipped.
    void ApplyStoredBanks(const std::string& stored);

    // Channel searches over the open outputs in list order, channels 0-15, by drum flag. A search
    // that finds nothing answers false with output 0, channel 0.
    // The channels of the open outputs that are not drum channels, and those that are.
    void CountChannels(int& melodic, int& drum) const;
    bool FindFirstChannel(int32_t& device, int& channel, bool drum) const;
    bool FindFirstDrumChannel(int32_t& device, int& channel) const { return FindFirstChannel(device, channel, true); }
    // The next after the given one: on its output from channel + 1, then on the following outputs.
    bool FindNextChannel(int32_t& device, int& channel, bool drum) const;
    // The first channel no instrument holds (program 255).
    bool FindFreeChannel(int32_t& device, int& channel, bool drum) const;
    // As the first and next channel, skipping every channel that is a key of `used`.
    bool FindFirstFreeChannel(int32_t& device, int& channel, bool drum, const TMidiChannelOccupants& used) const;
    bool FindNextFreeChannel(int32_t& device, int& channel, bool drum, const TMidiChannelOccupants& used) const;

    bool IsAssigned(const CMidiInstrument* instrument) const { return m_useCounts.count(instrument) != 0; }
    int32_t GetUseCount(const CMidiInstrument* instrument) const;
    const TMidiChannelOccupants& GetOccupants() const { return m_occupants; }

    // Null frees the channel. Otherwise the instrument takes the output and channel, the channel
    // state its program, transposition, pan and volume; its setup is sent and its use count is 1.
    bool AssignChannel(int32_t device, int channel, CMidiInstrument* instrument);
    // One more use of an assigned instrument; otherwise a fixed instrument is assigned to its own
    // output and channel, any other to a free channel of its kind (output 0, channel 0 when none).
    bool AcquireInstrument(CMidiInstrument& instrument);
    // One use less; the last one takes the instrument off its channel, which is freed when no other
    // instrument is left on it.
    void ReleaseInstrument(CMidiInstrument* instrument);
    // The document's assignments brought up to date, then every instrument in use that is not yet
    // assigned is assigned to its own output and channel.
    bool AssignInstruments(CMidi& midi);
    void ReleaseAllInstruments(CMidi& midi);
    // Chooses output and channel of every instrument in use that is not fixed, melodic and
    // percussion ones apart: one channel each when there are enough, else the ones with notes
    // first, else grouped (melodic: by staff and program) or all on one drum channel. False when
    // not every instrument could have a channel of its own group; each keeps some channel.
    bool AutoAssignChannels(CMidi& midi);
    // The fixed instruments in use of a kind by output and channel; one without an open output
    // takes the first open one, one without a channel the first of its kind there.
    TMidiChannelOccupants CollectFixedAssignments(CMidi& midi, bool drum);
    // An assigned instrument moved to another output or channel: it is found under its new key.
    void MoveOccupant(CMidiInstrument& instrument);
    // An assigned instrument's setting becomes its channel's, and every instrument on the channel
    // takes the channel's settings. False, nothing changed, for an instrument not assigned.
    bool SetChannelVolume(int value, const CMidiInstrument& instrument);
    bool SetChannelPan(int value, const CMidiInstrument& instrument);
    bool SetChannelTransposition(int value, const CMidiInstrument& instrument);
    bool SetChannelProgram(int value, const CMidiInstrument& instrument);
    // Every instrument on the channel takes its program, volume, pan and transposition.
    void RefreshChannelInstruments(int32_t device, int channel);
    // The settings of a channel an instrument holds; false for a free one.
    bool GetPortSettings(int32_t device, int channel, TMidiPortSettings& settings) const;
    // An instrument that goes is forgotten (it is not touched); its channel is freed when no other
    // instrument is left on it.
    void ForgetInstrument(const CMidiInstrument* instrument);

private:
    bool IsDrum(int32_t device, int channel) const;
    // The first channel of the kind at or after (device, channel), skipping `used` keys; free only
    // takes channels no instrument holds.
    bool Search(int32_t& device, int& channel, bool drum, const TMidiChannelOccupants* used, bool freeOnly) const;
    TMidiChannelState* StateOf(int32_t device, int channel);
    template <class TEdit>
    bool EditChannel(const CMidiInstrument& instrument, TEdit edit);
    // Takes the instrument's occupant entry out; its channel is freed when no one is left on it.
    void RemoveOccupant(const CMidiInstrument* instrument);
    bool AssignOneChannelEach(CMidi& midi, bool drum, bool notesFirst);
    bool AssignSharedDrumChannel(CMidi& midi);
    bool AssignGrouped(CMidi& midi);

    std::vector<CMidiOutDevice> m_outputs;
    uint32_t m_openOutputs = 1;
    std::vector<CMidiInDevice> m_inputs;
    uint32_t m_openInputs = 0;
    std::map<const CMidiInstrument*, int32_t> m_useCounts;
    TMidiChannelOccupants m_occupants;
};
