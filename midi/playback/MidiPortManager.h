#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/synth/NativeSoundsPlayer.h"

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

// The MIDI ports and which of them are open, chosen by the device names stored in the profile
// (each followed by a newline).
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

private:
    std::vector<CMidiOutDevice> m_outputs;
    uint32_t m_openOutputs = 1;
    std::vector<CMidiInDevice> m_inputs;
    uint32_t m_openInputs = 0;
};
