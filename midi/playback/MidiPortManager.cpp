#include "midi/playback/MidiPortManager.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/AlsaSequencer.h"

namespace {

TMidiOutCaps MapperCaps() {
    TMidiOutCaps caps;
    std::strncpy(caps.name, "MIDI Mapper", sizeof(caps.name) - 1);
    caps.technology = 5;
    caps.voices = 16;
    caps.notes = 1;
    caps.channelMask = 0xFFFF;
    caps.support = 2;  // left and right volume
    return caps;
}

TMidiOutCaps PortCaps(const std::string& name) {
    TMidiOutCaps caps;
    std::strncpy(caps.name, name.c_str(), sizeof(caps.name) - 1);
    caps.technology = 1;  // a MIDI port
    caps.channelMask = 0xFFFF;
    return caps;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> names;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) names.push_back(text.substr(at, nl - at));
    // Names are separated, not ended, by newlines: the text after the last one is a name too.
    if (at < text.size()) names.push_back(text.substr(at));
    return names;
}

// The mask of the devices whose names are stored; none: the first device's bit (0 without devices).
template <class TDevice>
uint32_t StoredMask(const std::vector<TDevice>& devices, const std::string& stored) {
    uint32_t mask = 0;
    const std::vector<std::string> names = SplitLines(stored);
    for (const TDevice& device : devices) {
        if (std::find(names.begin(), names.end(), device.GetName()) != names.end() && device.GetNumber() + 1 < 32)
            mask |= DeviceMaskBit(device.GetNumber());
    }
    if (mask == 0 && !devices.empty()) mask = DeviceMaskBit(devices.front().GetNumber());
    return mask;
}

}  // namespace

uint32_t DeviceMaskBit(int32_t number) { return number < 0 ? 1u : number + 1 < 32 ? 1u << (number + 1) : 0u; }

bool IsDeviceInMask(int32_t number, uint32_t mask) { return (mask & DeviceMaskBit(number)) != 0; }

CMidiOutDevice::CMidiOutDevice() : m_number(-1), m_caps(MapperCaps()) {}

CMidiOutDevice::CMidiOutDevice(int32_t number, const TMidiOutCaps& caps) : m_number(number), m_caps(caps) {}

std::string CMidiOutDevice::GetName() const { return std::string(m_caps.name, strnlen(m_caps.name, sizeof(m_caps.name))); }

bool CMidiOutDevice::IsDrumChannel(int channel) const {
    if (channel < 0 || channel > 15) return false;
    const uint16_t bank = channels[size_t(channel)].bank;
    const TMidiBank& b = bank < banks.size() ? banks[bank] : banks.front();
    return (b.drumChannels >> channel) & 1;
}

int32_t CMidiOutDevice::GetVolumePercent() const { return std::max(leftVolume, rightVolume) * 100 / 0xFFFF; }

TMidiDeviceNames ProbeMidiDevices() {
    TMidiDeviceNames names;
    if (NativeMidiOutGetNumDevs() > 0) {
        TMidiOutCaps caps;
        NativeMidiOutGetDevCaps(0, &caps, sizeof caps);
        names.outputs.push_back(caps.name);
    }
    for (const TSequencerPort& port : ListSequencerPorts(true)) names.outputs.push_back(port.name);
    for (const TSequencerPort& port : ListSequencerPorts(false)) names.inputs.push_back(port.name);
    return names;
}

std::vector<CMidiOutDevice> EnumerateMidiOutDevices(const TMidiDeviceNames& names) {
    std::vector<CMidiOutDevice> devices(1);
    for (size_t i = 0; i < names.outputs.size(); ++i) devices.emplace_back(int32_t(i), PortCaps(names.outputs[i]));
    return devices;
}

std::vector<CMidiInDevice> EnumerateMidiInDevices(const TMidiDeviceNames& names) {
    std::vector<CMidiInDevice> devices;
    for (size_t i = 0; i < names.inputs.size(); ++i) devices.emplace_back(int32_t(i), names.inputs[i]);
    return devices;
}

CMidiPortManager::CMidiPortManager(const TMidiDeviceNames& names, const std::string& storedOutputs,
                                   const std::string& storedInputs)
    : m_outputs(EnumerateMidiOutDevices(names)), m_inputs(EnumerateMidiInDevices(names)) {
    m_openOutputs = StoredMask(m_outputs, storedOutputs);
    m_openInputs = StoredMask(m_inputs, storedInputs);
    if (m_openOutputs == 0) m_openOutputs = 1;
}

int32_t CMidiPortManager::GetFirstOutputDevice() const {
    for (int32_t k = 0; k < 32; ++k) {
        if (m_openOutputs & (1u << k)) return k;
    }
    return -1;
}

void CMidiPortManager::ApplyBanks(const std::vector<CMidiOutDevice>& edited) {
    for (size_t i = 0; i < m_outputs.size() && i < edited.size(); ++i) m_outputs[i].banks = edited[i].banks;
}
