#include "midi/playback/MidiPortManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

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

template <class TDevice>
uint32_t StoredMask(const std::vector<TDevice>& devices, const std::string& stored) {
    uint32_t mask = 0;
    for (const std::string& name : SplitDeviceNames(stored)) {
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const TDevice& d) { return d.GetName() == name; });
        if (it != devices.end()) mask |= DeviceMaskBit(it->GetNumber());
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

std::vector<std::string> SplitDeviceNames(const std::string& stored) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < stored.size()) {
        size_t nl = stored.find('\n', at);
        if (nl == std::string::npos) nl = stored.size();
        if (nl > at) names.push_back(stored.substr(at, nl - at));
        at = nl + 1;
    }
    return names;
}

uint32_t GetStoredOutputDeviceMask(const std::vector<CMidiOutDevice>& devices, const std::string& stored) {
    return StoredMask(devices, stored);
}

uint32_t GetStoredInputDeviceMask(const std::vector<CMidiInDevice>& devices, const std::string& stored) {
    return StoredMask(devices, stored);
}

CMidiPortManager::CMidiPortManager(const TMidiDeviceNames& names, const std::string& storedOutputs,
                                   const std::string& storedInputs)
    : m_outputs(EnumerateMidiOutDevices(names)), m_inputs(EnumerateMidiInDevices(names)) {
    m_openOutputs = GetStoredOutputDeviceMask(m_outputs, storedOutputs);
    m_openInputs = GetStoredInputDeviceMask(m_inputs, storedInputs);
    if (m_openOutputs == 0) m_openOutputs = 1;
}

void CMidiPortManager::SetDevices(std::vector<CMidiOutDevice> outputs, uint32_t openOutputs,
                                  std::vector<CMidiInDevice> inputs, uint32_t openInputs) {
    m_outputs = std::move(outputs);
    m_inputs = std::move(inputs);
    m_openOutputs = openOutputs != 0 ? openOutputs : 1;
    m_openInputs = openInputs;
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

namespace {

constexpr size_t kMaxBanks = 16384;

// One bank "i,d,m"; false unless the three numbers read whole and in range.
bool ParseBank(const std::string& text, TMidiBank& bank) {
    long values[3] = {};
    const char* at = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        if (*at < '0' || *at > '9') return false;
        values[i] = std::strtol(at, &end, 10);
        if (end == at || *end != (i < 2 ? ',' : '\0')) return false;
        at = end + (i < 2 ? 1 : 0);
    }
    if (values[0] < 0 || values[0] > 5 || values[1] < 6 || values[1] > 11 || values[2] > 0xFFFF) return false;
    bank.instrumentNames = int32_t(values[0]);
    bank.drumKitNames = int32_t(values[1]);
    bank.drumChannels = uint16_t(values[2]);
    return true;
}

bool ParseBanks(const std::string& text, std::vector<TMidiBank>& banks) {
    std::vector<TMidiBank> read;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find(';', from), text.size());
        TMidiBank bank;
        if (read.size() == kMaxBanks || !ParseBank(text.substr(from, end - from), bank)) return false;
        read.push_back(bank);
        from = end + 1;
    }
    banks = std::move(read);
    return true;
}

}  // namespace

std::string CMidiPortManager::GetStoredBanks() const {
    std::string stored;
    std::set<std::string> named;
    for (const CMidiOutDevice& device : m_outputs) {
        const std::string name = device.GetName();
        if (name.find_first_of("\t\n") != std::string::npos || !named.insert(name).second) continue;
        stored += name + '\t';
        for (size_t b = 0; b < device.banks.size(); ++b) {
            const TMidiBank& bank = device.banks[b];
            if (b > 0) stored += ';';
            stored += std::to_string(bank.instrumentNames) + ',' + std::to_string(bank.drumKitNames) + ',' +
                      std::to_string(bank.drumChannels);
        }
        stored += '\n';
    }
    return stored;
}

void CMidiPortManager::ApplyStoredBanks(const std::string& stored) {
    std::istringstream lines(stored);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        std::vector<TMidiBank> banks;
        if (tab == std::string::npos || !ParseBanks(line.substr(tab + 1), banks)) continue;
        const std::string name = line.substr(0, tab);
        for (CMidiOutDevice& device : m_outputs) {
            if (device.GetName() != name) continue;
            device.banks = banks;
            break;
        }
    }
}
