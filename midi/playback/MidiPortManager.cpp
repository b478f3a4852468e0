/*
 * Turns the MIDI devices of the system into numbered lists with bit masks of the open ones, and
 * shares out their channels among a document's instruments. This has two stages: the strategies
 * picked by AutoAssignChannels only write a device and channel into the instruments, while
 * AssignChannel makes an assignment live by filling the channel state, sending the setup and
 * recording the occupant. Use counts, occupants and channel states describe the same live
 * assignments and have to be kept in step. The bank texts read and written here decide which
 * channels count as drum channels, and so what the searches offer.
 */
#include "midi/playback/MidiPortManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/Midi.h"
#include "platform/audio/AlsaSequencer.h"
#include "score/containers/Staff.h"

namespace {

TMidiOutCaps MapperCaps() {
    TMidiOutCaps caps;
    // The copy stops one byte short of the field, so a longer name is cut; GetName limits its
    // reading to the field in any case.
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

// Unknown names are ignored, and of several devices with the same name the first is taken. If
// nothing matches, the first device of the list is chosen, so the result is 0 only when that
// device has no bit or the list is empty.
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

// The bits are shifted by one to make room for the mapper: -1 gives bit 0, device 0 bit 1 and
// device 30 bit 31. From 31 on there is no bit left, so such a device cannot be in a mask.
uint32_t DeviceMaskBit(int32_t number) { return number < 0 ? 1u : number + 1 < 32 ? 1u << (number + 1) : 0u; }

bool IsDeviceInMask(int32_t number, uint32_t mask) { return (mask & DeviceMaskBit(number)) != 0; }

CMidiOutDevice::CMidiOutDevice() : m_number(-1), m_caps(MapperCaps()) {}

CMidiOutDevice::CMidiOutDevice(int32_t number, const TMidiOutCaps& caps) : m_number(number), m_caps(caps) {}

std::string CMidiOutDevice::GetName() const { return std::string(m_caps.name, strnlen(m_caps.name, sizeof(m_caps.name))); }

// Channels count from 0, and bit n of the bank's mask makes channel n a drum channel: 0x200 means
// channel 9. A bank number beyond the list falls back on the first bank, so the bank list must not
// be empty.
bool CMidiOutDevice::IsDrumChannel(int channel) const {
    if (channel < 0 || channel > 15) return false;
    const uint16_t bank = channels[size_t(channel)].bank;
    const TMidiBank& b = bank < banks.size() ? banks[bank] : banks.front();
    return (b.drumChannels >> channel) & 1;
}

// Takes the louder side. Full volume, 0xFFFF, gives 100, and 0x8000 gives 3276800 / 65535 = 50.
int32_t CMidiOutDevice::GetVolumePercent() const { return std::max(leftVolume, rightVolume) * 100 / 0xFFFF; }

// The order matters, since EnumerateMidiOutDevices numbers the devices by their place here. A
// native output, if there is one, takes number 0 and pushes the sequencer ports up by one.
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
    // The list starts with one default device, the mapper with number -1. A device's place in the
    // list is therefore its number plus one, the same as its bit in the mask.
    std::vector<CMidiOutDevice> devices(1);
    for (size_t i = 0; i < names.outputs.size(); ++i) devices.emplace_back(int32_t(i), PortCaps(names.outputs[i]));
    return devices;
}

// Inputs have no mapper entry, so here the place in the list equals the number.
std::vector<CMidiInDevice> EnumerateMidiInDevices(const TMidiDeviceNames& names) {
    std::vector<CMidiInDevice> devices;
    for (size_t i = 0; i < names.inputs.size(); ++i) devices.emplace_back(int32_t(i), names.inputs[i]);
    return devices;
}

// Empty lines are skipped and the last name needs no newline: "A\n\nB" gives A and B.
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

// Output can't be left without a device: an empty mask becomes bit 0. An empty input mask is kept
// as it is. The new list brings its own channel states, and pointers from StateOf into the old one
// are no longer valid.
void CMidiPortManager::SetDevices(std::vector<CMidiOutDevice> outputs, uint32_t openOutputs,
                                  std::vector<CMidiInDevice> inputs, uint32_t openInputs) {
    m_outputs = std::move(outputs);
    m_inputs = std::move(inputs);
    m_openOutputs = openOutputs != 0 ? openOutputs : 1;
    m_openInputs = openInputs;
}

// Returns the number of the lowest set bit, which callers use as a place in the output list, or -1
// if nothing is open.
int32_t CMidiPortManager::GetFirstOutputDevice() const {
    for (int32_t k = 0; k < 32; ++k) {
        if (m_openOutputs & (1u << k)) return k;
    }
    return -1;
}

// Picks the open devices that are sequencer ports and leaves out the mapper. The result has a
// compact list of names and a table from device index to place in that list, with -1 for those
// without one. If only the device with index 3 qualifies, the table is -1, -1, -1, 0.
CMidiPortManager::TExternalOutputs CMidiPortManager::GetExternalOutputs(const std::vector<std::string>& sequencerPorts) const {
    TExternalOutputs external;
    for (const CMidiOutDevice& device : m_outputs) {
        if (device.GetNumber() < 0 || !device.IsInMask(m_openOutputs)) continue;
        const std::string name = device.GetName();
        if (std::find(sequencerPorts.begin(), sequencerPorts.end(), name) == sequencerPorts.end()) continue;
        const size_t port = size_t(device.GetIndex());
        if (external.destinationOfPort.size() <= port) external.destinationOfPort.resize(port + 1, -1);
        external.destinationOfPort[port] = int(external.names.size());
        external.names.push_back(name);
    }
    return external;
}

// Matches the devices by place, not by name, and copies only the banks, so the channel states and
// the live assignments stay. Surplus devices on either side are ignored.
void CMidiPortManager::ApplyBanks(const std::vector<CMidiOutDevice>& edited) {
    for (size_t i = 0; i < m_outputs.size() && i < edited.size(); ++i) m_outputs[i].banks = edited[i].banks;
}

namespace {

// A stored text with more banks than this is refused as a whole.
constexpr size_t kMaxBanks = 16384;

// One bank "i,d,m"; false unless the three numbers read whole and in range.
bool ParseBank(const std::string& text, TMidiBank& bank) {
    long values[3] = {};
    const char* at = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        // Tested first because strtol would accept leading spaces and a sign.
        if (*at < '0' || *at > '9') return false;
        values[i] = std::strtol(at, &end, 10);
        // The first two numbers must be followed by a comma and the third by the end of the text.
        if (end == at || *end != (i < 2 ? ',' : '\0')) return false;
        at = end + (i < 2 ? 1 : 0);
    }
    // For example, "0,6,512" passes and makes channel 9 the drum channel, since 512 is bit 9. A
    // number too large for strtol comes back as the largest long and fails here too.
    if (values[0] < 0 || values[0] > 5 || values[1] < 6 || values[1] > 11 || values[2] > 0xFFFF) return false;
    bank.instrumentNames = int32_t(values[0]);
    bank.drumKitNames = int32_t(values[1]);
    bank.drumChannels = uint16_t(values[2]);
    return true;
}

// Reads the whole text or nothing: the target is replaced only once every bank has been read. The
// loop runs up to and including the text's length, so an empty text or a trailing semicolon yields
// an empty bank and fails. A successful read therefore has at least one bank, as IsDrumChannel
// needs.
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

// Writes one line per device: the name, a tab and the banks parted by semicolons, such as "Synth",
// tab, "0,6,512;1,7,0". A name with a tab or newline would break this format and is left out. Of
// devices with the same name only the first is written, which is also the one ApplyStoredBanks
// fills.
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
        // A line that can't be read is skipped and the others still apply; a device without a
        // valid line keeps its banks.
        if (tab == std::string::npos || !ParseBanks(line.substr(tab + 1), banks)) continue;
        const std::string name = line.substr(0, tab);
        for (CMidiOutDevice& device : m_outputs) {
            if (device.GetName() != name) continue;
            device.banks = banks;
            break;
        }
    }
}

// ---- channels and instruments

namespace {

// Lies outside the programs 0 to 127, so the program field of a channel state also tells whether
// the channel is free. Writers have to clamp their programs to keep the two apart.
constexpr uint8_t kFreeProgram = 255;

// An instrument without events counts as unused and gets no channel from the strategies.
bool InUse(const CMidiInstrument& instrument) { return instrument.GetEventCount() > 0; }

// The instruments of the document's list in their order.
std::vector<CMidiInstrument*> InstrumentsOf(const CMidi& midi) {
    // A copy of the pointers only; the document's list still owns the instruments.
    std::vector<CMidiInstrument*> instruments;
    const CMidiInstrumentList* list = midi.GetInstrumentList();
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) instruments.push_back(list->GetAt(i));
    return instruments;
}

// In use, not fixed and of the kind: the instruments the strategies place.
bool IsPlaced(const CMidiInstrument& instrument, bool drum) {
    return InUse(instrument) && !instrument.IsFixedAssignment() && instrument.IsPercussion() == drum;
}

// Changes only the instrument. Nothing is sent, and channel states and occupants stay as they
// were; AssignChannel does that part.
void Place(CMidiInstrument& instrument, int32_t device, int channel) {
    instrument.SetDevice(device);
    instrument.SetChannel(static_cast<uint8_t>(channel));
}

}  // namespace

bool CMidiPortManager::IsDrum(int32_t device, int channel) const {
    return device >= 0 && device < int32_t(m_outputs.size()) && m_outputs[size_t(device)].IsDrumChannel(channel);
}

// The device is a place in the output list, so 0 is the mapper in an enumerated list. Callers must
// expect null for anything out of range.
TMidiChannelState* CMidiPortManager::StateOf(int32_t device, int channel) {
    if (device < 0 || device >= int32_t(m_outputs.size()) || channel < 0 || channel > 15) return nullptr;
    return &m_outputs[size_t(device)].channels[size_t(channel)];
}

// Looks from the given device and channel onwards, the start included, through the open devices
// for a channel of the wanted kind. The freeOnly flag tests the live channel states, while used
// tests a separate map of taken channels, which lets a strategy plan without touching the live
// state.
bool CMidiPortManager::Search(int32_t& device, int& channel, bool drum, const TMidiChannelOccupants* used,
                              bool freeOnly) const {
    const int32_t fromDevice = std::max(device, 0);
    for (int32_t d = fromDevice; d < int32_t(m_outputs.size()); ++d) {
        const CMidiOutDevice& output = m_outputs[size_t(d)];
        if (!output.IsInMask(m_openOutputs)) continue;
        // The start channel applies to the first device only. Channel 16 there gives no pass at
        // all, so the search moves on to channel 0 of the next device.
        for (int c = d == fromDevice ? std::max(channel, 0) : 0; c < 16; ++c) {
            if (output.IsDrumChannel(c) != drum) continue;
            if (freeOnly && output.channels[size_t(c)].program != kFreeProgram) continue;
            if (used != nullptr && used->count({d, c}) != 0) continue;
            device = d;
            channel = c;
            return true;
        }
    }
    // A failed search also ends on device 0, channel 0, so only the return value tells it from a
    // real find there.
    device = 0;
    channel = 0;
    return false;
}

// One open device with only channel 9 as a drum channel adds 15 to melodic and 1 to drum. Channels
// already taken are counted too.
void CMidiPortManager::CountChannels(int& melodic, int& drum) const {
    melodic = drum = 0;
    for (const CMidiOutDevice& output : m_outputs) {
        if (!output.IsInMask(m_openOutputs)) continue;
        for (int c = 0; c < 16; ++c) ++(output.IsDrumChannel(c) ? drum : melodic);
    }
}

bool CMidiPortManager::FindFirstChannel(int32_t& device, int& channel, bool drum) const {
    device = 0;
    channel = 0;
    return Search(device, channel, drum, nullptr, false);
}

// Stepping on by one leaves the current channel out of the search; from 15 it carries over to the
// next open device.
bool CMidiPortManager::FindNextChannel(int32_t& device, int& channel, bool drum) const {
    ++channel;
    return Search(device, channel, drum, nullptr, false);
}

// Free means free in the live channel states, unlike in the two methods below, which go by the map
// passed in.
bool CMidiPortManager::FindFreeChannel(int32_t& device, int& channel, bool drum) const {
    device = 0;
    channel = 0;
    return Search(device, channel, drum, nullptr, true);
}

bool CMidiPortManager::FindFirstFreeChannel(int32_t& device, int& channel, bool drum,
                                            const TMidiChannelOccupants& used) const {
    device = 0;
    channel = 0;
    return Search(device, channel, drum, &used, false);
}

bool CMidiPortManager::FindNextFreeChannel(int32_t& device, int& channel, bool drum,
                                           const TMidiChannelOccupants& used) const {
    ++channel;
    return Search(device, channel, drum, &used, false);
}

int32_t CMidiPortManager::GetUseCount(const CMidiInstrument* instrument) const {
    const auto it = m_useCounts.find(instrument);
    return it != m_useCounts.end() ? it->second : 0;
}

void CMidiPortManager::RemoveOccupant(const CMidiInstrument* instrument) {
    const auto it = std::find_if(m_occupants.begin(), m_occupants.end(),
                                 [instrument](const auto& entry) { return entry.second == instrument; });
    if (it == m_occupants.end()) return;
    // The key is copied because erasing invalidates the iterator. The channel becomes free only
    // when no other occupant remains on it.
    const TMidiChannelKey key = it->first;
    m_occupants.erase(it);
    if (m_occupants.count(key) != 0) return;
    if (TMidiChannelState* state = StateOf(key.first, key.second)) state->program = kFreeProgram;
}

// Without an instrument this only marks the channel free. With one, a bad channel is refused
// before anything has changed.
bool CMidiPortManager::AssignChannel(int32_t device, int channel, CMidiInstrument* instrument) {
    if (instrument == nullptr) {
        if (TMidiChannelState* state = StateOf(device, channel)) state->program = kFreeProgram;
        return true;
    }
    if (channel < 0 || channel > 15) return false;
    // Takes the instrument off its former channel, so that it occupies only one at a time. This
    // has to happen before the new entry is added.
    RemoveOccupant(instrument);
    Place(*instrument, device, channel);
    if (TMidiChannelState* state = StateOf(device, channel)) {
        // The clamp keeps the program below the value that marks a free channel.
        state->program = static_cast<uint8_t>(std::clamp(instrument->GetProgram(), 0, 127));
        state->transposition = static_cast<int8_t>(std::clamp(instrument->GetTransposition(), -128, 127));
        state->pan = instrument->GetPan();
        state->volume = instrument->GetVolume();
    }
    // Sent after the instrument has its new device and channel, so that the setup goes there.
    instrument->SendSetup();
    // Starts a fresh count of 1, whatever it was before.
    m_useCounts[instrument] = 1;
    m_occupants.emplace(TMidiChannelKey{device, channel}, instrument);
    return true;
}

// The first user gets the instrument a channel, its own if fixed, else one from the free ones;
// later users only raise the count. Each successful call needs a matching ReleaseInstrument.
bool CMidiPortManager::AcquireInstrument(CMidiInstrument& instrument) {
    if (const auto it = m_useCounts.find(&instrument); it != m_useCounts.end()) {
        ++it->second;
        return true;
    }
    if (instrument.IsFixedAssignment()) return AssignChannel(instrument.GetDevice(), instrument.GetChannel(), &instrument);
    int32_t device = 0;
    int channel = 0;
    FindFreeChannel(device, channel, instrument.IsPercussion());
    return AssignChannel(device, channel, &instrument);
}

void CMidiPortManager::ReleaseInstrument(CMidiInstrument* instrument) {
    const auto it = m_useCounts.find(instrument);
    // With a count of 2 the release only lowers it to 1; the one that reaches 0 gives up the
    // channel. Instruments without a count are ignored.
    if (it == m_useCounts.end() || --it->second > 0) return;
    m_useCounts.erase(it);
    RemoveOccupant(instrument);
}

// Drops the assignment however many users are left. The pointer is only compared, not followed, so
// this also works for an instrument that is about to go.
void CMidiPortManager::ForgetInstrument(const CMidiInstrument* instrument) {
    if (m_useCounts.erase(instrument) == 0) return;
    RemoveOccupant(instrument);
}

// For an instrument whose device or channel has been changed from outside: the entry still has the
// old key and is put under the new one. Channel states are not touched.
void CMidiPortManager::MoveOccupant(CMidiInstrument& instrument) {
    const auto it = std::find_if(m_occupants.begin(), m_occupants.end(),
                                 [&instrument](const auto& entry) { return entry.second == &instrument; });
    const TMidiChannelKey key{instrument.GetDevice(), instrument.GetChannel()};
    if (it == m_occupants.end() || it->first == key) return;
    m_occupants.erase(it);
    m_occupants.emplace(key, &instrument);
}

// Shared path of the four setters below: changes the channel state and then hands it to the
// instruments on that channel, as they share one sound. It fails if the instrument has no live
// assignment or its place is out of range.
template <class TEdit>
bool CMidiPortManager::EditChannel(const CMidiInstrument& instrument, TEdit edit) {
    if (!IsAssigned(&instrument)) return false;
    TMidiChannelState* state = StateOf(instrument.GetDevice(), instrument.GetChannel());
    if (state == nullptr) return false;
    edit(*state);
    RefreshChannelInstruments(instrument.GetDevice(), instrument.GetChannel());
    return true;
}

bool CMidiPortManager::SetChannelVolume(int value, const CMidiInstrument& instrument) {
    return EditChannel(instrument, [value](TMidiChannelState& state) { state.volume = std::clamp(value, 0, 127); });
}

bool CMidiPortManager::SetChannelPan(int value, const CMidiInstrument& instrument) {
    return EditChannel(instrument, [value](TMidiChannelState& state) { state.pan = std::clamp(value, 0, 127); });
}

bool CMidiPortManager::SetChannelTransposition(int value, const CMidiInstrument& instrument) {
    return EditChannel(instrument, [value](TMidiChannelState& state) {
        // The limits are those of the signed byte the state stores; 200 becomes 127.
        state.transposition = static_cast<int8_t>(std::clamp(value, -128, 127));
    });
}

bool CMidiPortManager::SetChannelProgram(int value, const CMidiInstrument& instrument) {
    return EditChannel(instrument, [value](TMidiChannelState& state) {
        // Clamped so that an edit can't mark the channel as free.
        state.program = static_cast<uint8_t>(std::clamp(value, 0, 127));
    });
}

void CMidiPortManager::RefreshChannelInstruments(int32_t device, int channel) {
    TMidiPortSettings settings;
    if (!GetPortSettings(device, channel, settings)) return;
    const auto [from, to] = m_occupants.equal_range({device, channel});
    // TakePortSettings must not remove its instrument from the occupants, since the loop still
    // holds an iterator to that entry.
    for (auto it = from; it != to; ++it) it->second->TakePortSettings(settings);
}

bool CMidiPortManager::GetPortSettings(int32_t device, int channel, TMidiPortSettings& settings) const {
    if (device < 0 || device >= int32_t(m_outputs.size()) || channel < 0 || channel > 15) return false;
    const TMidiChannelState& state = m_outputs[size_t(device)].channels[size_t(channel)];
    // A free channel has no settings worth passing on; the caller's structure then stays
    // unchanged.
    if (state.program == kFreeProgram) return false;
    settings.program = state.program;
    settings.volume = state.volume;
    settings.pan = state.pan;
    settings.transposition = state.transposition;
    return true;
}

// Makes the planned places live: the document first brings its assignments up to date, then each
// instrument in use that has none yet gets its channel. Those already assigned keep theirs, and
// their use count does not rise.
bool CMidiPortManager::AssignInstruments(CMidi& midi) {
    bool ok = midi.UpdateInstrumentAssignments();
    for (CMidiInstrument* instrument : InstrumentsOf(midi)) {
        if (InUse(*instrument) && !IsAssigned(instrument)) {
            // The call stands before ok, so that an earlier failure does not keep the remaining
            // instruments from being assigned.
            ok = AssignChannel(instrument->GetDevice(), instrument->GetChannel(), instrument) && ok;
        }
    }
    return ok;
}

void CMidiPortManager::ReleaseAllInstruments(CMidi& midi) {
    for (CMidiInstrument* instrument : InstrumentsOf(midi)) ReleaseInstrument(instrument);
}

// Not only collects: a fixed instrument whose device is missing or closed is moved to the first
// open device, and an invalid channel is replaced. A valid channel is kept, even if it is not of
// the instrument's kind.
TMidiChannelOccupants CMidiPortManager::CollectFixedAssignments(CMidi& midi, bool drum) {
    TMidiChannelOccupants fixed;
    for (CMidiInstrument* instrument : InstrumentsOf(midi)) {
        if (!InUse(*instrument) || !instrument->IsFixedAssignment() || instrument->IsPercussion() != drum) continue;
        int32_t device = instrument->GetDevice();
        if (device < 0 || device >= int32_t(m_outputs.size()) || !m_outputs[size_t(device)].IsInMask(m_openOutputs)) {
            device = std::max(GetFirstOutputDevice(), 0);
            instrument->SetDevice(device);
        }
        int channel = instrument->GetChannel();
        if (channel > 15) {
            // Stays in force if the device has no channel of the wanted kind; otherwise the loop
            // takes the first one that fits.
            channel = drum ? CMidiInstrument::kDrumChannel : 0;
            for (int c = 0; c < 16; ++c) {
                if (IsDrum(device, c) != drum) continue;
                channel = c;
                break;
            }
            instrument->SetChannel(static_cast<uint8_t>(channel));
        }
        fixed.emplace(TMidiChannelKey{device, channel}, instrument);
    }
    return fixed;
}

// Walks the free channels in step with the instrument list, passing over the fixed ones. With
// channel 0 fixed and 9 a drum channel, the first eight melodic instruments get 1 to 8 and the
// ninth gets 10.
bool CMidiPortManager::AssignOneChannelEach(CMidi& midi, bool drum, bool notesFirst) {
    const TMidiChannelOccupants used = CollectFixedAssignments(midi, drum);
    int32_t device = 0;
    int channel = 0;
    FindFirstFreeChannel(device, channel, drum, used);
    const std::vector<CMidiInstrument*> instruments = InstrumentsOf(midi);
    for (CMidiInstrument* instrument : instruments) {
        if (!IsPlaced(*instrument, drum) || (notesFirst && instrument->GetNoteCount() <= 0)) continue;
        Place(*instrument, device, channel);
        // Moves on right after each placement, so when the loop ends the position is already that
        // of the next unused channel, the one the instruments without notes share.
        FindNextFreeChannel(device, channel, drum, used);
    }
    if (!notesFirst) return true;
    // The instruments without notes share the channel after the last one given.
    for (CMidiInstrument* instrument : instruments) {
        if (IsPlaced(*instrument, drum) && instrument->GetNoteCount() <= 0) Place(*instrument, device, channel);
    }
    return true;
}

// The last resort for percussion: a single channel for those not fixed. A fixed percussion
// instrument's channel is preferred, so that no second drum channel is needed; only without one is
// a drum channel searched for, and that can fail.
bool CMidiPortManager::AssignSharedDrumChannel(CMidi& midi) {
    const TMidiChannelOccupants used = CollectFixedAssignments(midi, true);
    int32_t device = 0;
    int channel = 0;
    if (!used.empty()) {
        device = used.begin()->first.first;
        channel = used.begin()->first.second;
    } else if (!FindFirstDrumChannel(device, channel)) {
        return false;
    }
    for (CMidiInstrument* instrument : InstrumentsOf(midi)) {
        if (IsPlaced(*instrument, true)) Place(*instrument, device, channel);
    }
    return true;
}

bool CMidiPortManager::AssignGrouped(CMidi& midi) {
    using TKey = std::pair<int, int>;
    const TMidiChannelOccupants used = CollectFixedAssignments(midi, false);
    int melodic = 0;
    int drum = 0;
    CountChannels(melodic, drum);
    // What is left for the groups once the fixed instruments have their channels.
    const int channels = melodic - int(used.size());
    const std::vector<CMidiInstrument*> instruments = InstrumentsOf(midi);
    std::vector<CMidiInstrument*> candidates;
    for (CMidiInstrument* instrument : instruments) {
        if (IsPlaced(*instrument, false) && instrument->GetNoteCount() > 0) candidates.push_back(instrument);
    }
    // The groups by a key, in key order and list order within one key.
    std::multimap<TKey, CMidiInstrument*> groups;
    const auto group = [&](const auto& keyOf) {
        groups.clear();
        for (CMidiInstrument* instrument : candidates) groups.emplace(keyOf(*instrument), instrument);
        int count = 0;
        // Jumps from key to key with upper_bound, so it counts the groups and not the instruments.
        for (auto it = groups.begin(); it != groups.end(); it = groups.upper_bound(it->first)) ++count;
        return count;
    };
    int count = 0;
    bool grouped = false;
    if (midi.GetScore() != nullptr) {
        // One channel per staff and program, else one per staff.
        const auto staffOf = [](const CMidiInstrument& instrument) {
            const CStaff* staff = instrument.GetStaffBinding();
            // Instruments without a staff, or on an ossia, have no usable staff index and are
            // grouped by their negated program instead.
            return staff != nullptr && !staff->IsOssia() ? int(staff->GetRegularIndex()) : -instrument.GetProgram();
        };
        count = group([&](const CMidiInstrument& i) { return TKey{staffOf(i), i.GetProgram()}; });
        // A staff with programs 0 and 40 makes two groups by the first key and one by this coarser
        // key.
        if (count > channels) count = group([&](const CMidiInstrument& i) { return TKey{staffOf(i), 0}; });
        grouped = count <= channels;
    }
    if (!grouped) {
        // Reached without a score, or if even one group per staff is too many. Transposition is
        // part of the key at first and is dropped if that leaves too many groups.
        count = group([](const CMidiInstrument& i) { return TKey{i.GetProgram(), i.GetTransposition()}; });
        if (count > channels) count = group([](const CMidiInstrument& i) { return TKey{i.GetProgram(), 0}; });
    }
    // Too many groups make the result false, but placing still goes on for as long as channels are
    // found.
    bool ok = count <= channels;
    int32_t device = 0;
    int channel = 0;
    bool found = FindFirstFreeChannel(device, channel, false, used);
    const TKey* last = nullptr;
    for (const auto& [key, instrument] : groups) {
        // The channel advances only when the key changes, so the instruments of one group end up
        // together. The pointer to the last key stays valid because the groups are no longer
        // altered.
        if (last != nullptr && *last != key) found = FindNextFreeChannel(device, channel, false, used);
        if (!found) break;
        Place(*instrument, device, channel);
        last = &key;
    }
    if (!found) return false;
    // The instruments without notes share the channel after the last group.
    if (last != nullptr) found = FindNextFreeChannel(device, channel, false, used);
    for (CMidiInstrument* instrument : instruments) {
        if (!IsPlaced(*instrument, false) || instrument->GetNoteCount() > 0) continue;
        if (!found) return false;
        Place(*instrument, device, channel);
    }
    return ok;
}

// Tries the most generous plan that fits, melodic and percussion apart: a channel for each
// instrument, then a channel for each with notes and one for the rest, and at last sharing. Fixed
// instruments are included in the counts, just as their channels are.
bool CMidiPortManager::AutoAssignChannels(CMidi& midi) {
    int melodic = 0;
    int drum = 0;
    CountChannels(melodic, drum);
    int inUse = 0;
    int withNotes = 0;
    int drumsInUse = 0;
    int drumsWithNotes = 0;
    for (const CMidiInstrument* instrument : InstrumentsOf(midi)) {
        if (!InUse(*instrument)) continue;
        const bool notes = instrument->GetNoteCount() > 0;
        if (instrument->IsPercussion()) {
            ++drumsInUse;
            drumsWithNotes += notes ? 1 : 0;
        } else {
            ++inUse;
            withNotes += notes ? 1 : 0;
        }
    }
    // The percussion instruments without notes need a channel of their own too.
    if (drumsWithNotes < drumsInUse) ++drumsWithNotes;
    bool ok = true;
    if (melodic >= inUse) {
        ok = AssignOneChannelEach(midi, false, false);
    } else if (melodic >= withNotes + (withNotes < inUse ? 1 : 0)) {
        ok = AssignOneChannelEach(midi, false, true);
    } else {
        ok = AssignGrouped(midi);
    }
    bool drumsOk = true;
    if (drum >= drumsInUse) {
        drumsOk = AssignOneChannelEach(midi, true, false);
    } else if (drum >= drumsWithNotes) {
        drumsOk = AssignOneChannelEach(midi, true, true);
    } else {
        drumsOk = AssignSharedDrumChannel(midi);
    }
    // A voice that played by another's program change may now be on a channel of its own.
    midi.ServeInstrumentsInUse();
    // Both kinds have been placed by now; a failure of one does not hold back the other.
    return ok && drumsOk;
}
