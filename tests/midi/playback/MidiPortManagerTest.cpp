/*
 * Checks how CMidiPortManager numbers the devices it is given, which of them it opens from stored
 * names, and how bank settings survive a restart. Outputs start with the MIDI Mapper at index 0,
 * so the first named output has index 1; an open mask has the bit of that index. Inputs have no
 * mapper, and their first device is bit 1, with bit 0 unused. Settings are stored by device name,
 * not by index, so they still fit when the devices come in another order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/playback/MidiPortManager.h"

namespace {

TEST(MidiPortManager, NoDeviceLeavesTheMapperOpen) {
    // Stored names that match no device count as nothing stored, which opens the first output, the
    // MIDI Mapper.
    CMidiPortManager manager(TMidiDeviceNames{}, "Gone\n", "Gone too\n");
    ASSERT_EQ(manager.GetOutputDevices().size(), 1u);
    EXPECT_EQ(manager.GetOutputDevices()[0].GetName(), "MIDI Mapper");
    EXPECT_EQ(manager.GetOutputDevices()[0].GetIndex(), 0);
    EXPECT_EQ(manager.GetOpenOutputs(), 1u);
    EXPECT_TRUE(manager.GetInputDevices().empty());
    EXPECT_EQ(manager.GetOpenInputs(), 0u);
}

// Only the open outputs that are ports of the sequencer play outside; the MIDI Mapper and the
// built-in synthesizer stay with the synthesizer.
TEST(MidiPortManager, TheOpenSequencerPortsAreTheOutputsPlayedOutside) {
    const TMidiDeviceNames names{{"VST plugins", "FLUID:in", "Keys:out", "Synth:in"}, {}};
    const std::vector<std::string> sequencer{"FLUID:in", "Keys:out", "Synth:in"};
    const struct {
        uint32_t open;
        // Indexed by output, the MIDI Mapper first; the value is an index into the names below, or
        // -1 for the synthesizer. Destinations count open ports only: with 0b10011 Synth:in is
        // output 4 but destination 0. The list is empty when nothing plays outside.
        std::vector<int> destinationOfPort;
        std::vector<std::string> names;
    } cases[] = {
        {0b11111, {-1, -1, 0, 1, 2}, {"FLUID:in", "Keys:out", "Synth:in"}},
        {0b10011, {-1, -1, -1, -1, 0}, {"Synth:in"}},
        {0b00011, {}, {}},
    };
    for (const auto& c : cases) {
        CMidiPortManager manager(names, "", "");
        manager.SetOpenOutputs(c.open);
        const CMidiPortManager::TExternalOutputs external = manager.GetExternalOutputs(sequencer);
        EXPECT_EQ(external.destinationOfPort, c.destinationOfPort) << c.open;
        EXPECT_EQ(external.names, c.names) << c.open;
    }
    CMidiPortManager manager(names, "", "");
    manager.SetOpenOutputs(0b11111);
    // All outputs are open, but none of them is a port of an empty sequencer.
    EXPECT_TRUE(manager.GetExternalOutputs({}).names.empty());
}

TEST(MidiPortManager, StoredNamesOpenTheirDevices) {
    const TMidiDeviceNames names{{"VST plugins", "Keys:out", "Synth:in"}, {"Keys:out", "Pad:out"}};
    // The masks follow from the positions: Synth:in is the third named output, hence bit 3, and
    // VST plugins the first, bit 1, together 0b1010. The input "pad:out" matches nothing because
    // of its case, so the first input opens, 0b10.
    const struct {
        const char* outputs;
        const char* inputs;
        uint32_t openOutputs;
        uint32_t openInputs;
    } cases[] = {
        {"Synth:in\nVST plugins\n", "Pad:out\n", 0b1010, 0b100},
        {"", "", 0b1, 0b10},                          // nothing stored: the first of each
        {"Synth:in", "pad:out\n", 0b1000, 0b10},      // the last name needs no newline; names are case-sensitive
        {"Keys:out\nSynth:in", "Keys:out\nPad:out", 0b1100, 0b110},
        {"MIDI Mapper\nKeys:out\n", "Keys:out\nPad:out\n", 0b101, 0b110},
    };
    for (const auto& c : cases) {
        CMidiPortManager manager(names, c.outputs, c.inputs);
        EXPECT_EQ(manager.GetOpenOutputs(), c.openOutputs) << c.outputs;
        EXPECT_EQ(manager.GetOpenInputs(), c.openInputs) << c.inputs;
    }
    CMidiPortManager manager(names, "", "");
    EXPECT_EQ(manager.GetOutputDevices()[3].GetIndex(), 3);
    EXPECT_TRUE(manager.GetOutputDevices()[3].IsInMask(0b1000));
    manager.SetOpenOutputs(0b110);
    // The lowest open index is the answer, and -1 when no output is open.
    EXPECT_EQ(manager.GetFirstOutputDevice(), 1);
    manager.SetOpenOutputs(0);
    EXPECT_EQ(manager.GetFirstOutputDevice(), -1);
}

TEST(MidiPortManager, AStoredNameOpensOnlyTheFirstDeviceOfThatName) {
    const TMidiDeviceNames names{{"Keys:out", "Keys:out", "Pad:in"}, {"Pad:out", "Pad:out"}};
    // Empty lines are skipped, and the second device called Keys:out stays closed.
    EXPECT_EQ(GetStoredOutputDeviceMask(EnumerateMidiOutDevices(names), "\n\nKeys:out\n\n"), 0b10u);
    // Storing the name twice does not open the second device either.
    EXPECT_EQ(GetStoredInputDeviceMask(EnumerateMidiInDevices(names), "Pad:out\nPad:out\n"), 0b10u);
    EXPECT_EQ(SplitDeviceNames("\nA\n\nB"), (std::vector<std::string>{"A", "B"}));
    // Without devices there is no first one to fall back on.
    EXPECT_EQ(GetStoredInputDeviceMask({}, "Pad:out\n"), 0u);
}

TEST(MidiDeviceRecords, MasksDrumChannelsAndVolume) {
    // Device numbers start at -1 for the MIDI Mapper, and the bit is the number plus one. Number
    // 31 would need bit 32, which a 32-bit mask does not have.
    EXPECT_EQ(DeviceMaskBit(-1), 1u);
    EXPECT_EQ(DeviceMaskBit(0), 2u);
    EXPECT_EQ(DeviceMaskBit(30), 1u << 31);
    EXPECT_EQ(DeviceMaskBit(31), 0u);  // past the mask: never open
    CMidiOutDevice device;
    for (int channel = 0; channel < 16; ++channel) EXPECT_EQ(device.IsDrumChannel(channel), channel == 9) << channel;
    EXPECT_EQ(device.channels[3].program, 255);
    // The louder side counts and the percentage is cut, not rounded: 0x7FFF of 0xFFFF is 49.99 and
    // gives 49.
    const struct {
        int32_t left, right, percent;
    } volumes[] = {{0xFFFF, 0x8000, 100}, {0, 0x7FFF, 49}, {0, 0, 0}};
    for (const auto& v : volumes) {
        device.leftVolume = v.left;
        device.rightVolume = v.right;
        EXPECT_EQ(device.GetVolumePercent(), v.percent);
    }
}

// On this machine: the probe answers without failing, and the synthesizer is the first output
// when a SoundFont is installed.
TEST(MidiPortManager, ProbingTheMachineNeverFails) {
    const TMidiDeviceNames names = ProbeMidiDevices();
    if (NativeMidiOutGetNumDevs() > 0) {
        ASSERT_FALSE(names.outputs.empty());
        EXPECT_EQ(names.outputs[0], "VST plugins");
    }
    CMidiPortManager manager(names, "", "");
    // The manager adds the MIDI Mapper to the devices found.
    EXPECT_EQ(manager.GetOutputDevices().size(), names.outputs.size() + 1);
    EXPECT_EQ(manager.GetOpenOutputs(), 1u);
}

}  // namespace

namespace {

TEST(MidiPortManager, BankSettingsAreStoredByDeviceNameAndReadBack) {
    const TMidiDeviceNames names{{"Synth", "Keys"}, {}};
    CMidiPortManager edited(names, "", "");
    std::vector<CMidiOutDevice> devices = edited.GetOutputDevices();
    // A bank holds the number of its instrument names, that of its drum names and its drum channel
    // mask. 0x0600 sets channels 9 and 10 and is stored as 1536; a default bank is 0, 6 and 512,
    // channel 9 alone.
    devices[1].banks = {TMidiBank{1, 7, 0x0600}, TMidiBank{}, TMidiBank{5, 11, 0}};
    devices[2].banks.front().drumChannels = 0x8000;
    edited.ApplyBanks(devices);
    const std::string stored = edited.GetStoredBanks();
    // One line per device: the name, a tab, then the banks separated by semicolons, their three
    // numbers in decimal.
    EXPECT_EQ(stored, "MIDI Mapper\t0,6,512\nSynth\t1,7,1536;0,6,512;5,11,0\nKeys\t0,6,32768\n");

    // Another start where the devices come in another order.
    CMidiPortManager restarted(TMidiDeviceNames{{"Keys", "Synth"}, {}}, "", "");
    restarted.ApplyStoredBanks(stored);
    // Synth is now the second named device, so its three banks must turn up at index 2.
    ASSERT_EQ(restarted.GetOutputDevices()[2].banks.size(), 3u);
    EXPECT_EQ(restarted.GetOutputDevices()[2].banks[0].drumChannels, 0x0600);
    EXPECT_EQ(restarted.GetOutputDevices()[2].banks[2].instrumentNames, 5);
    EXPECT_EQ(restarted.GetOutputDevices()[1].banks.front().drumChannels, 0x8000);
}

TEST(MidiPortManager, StoredBanksThatDoNotReadWholeAreSkipped) {
    // One fault makes the whole line void, and the device keeps its single default bank. The
    // largest mask accepted would have all sixteen bits set, 65535, so 65536 is refused.
    const char* const refused[] = {
        "Synth\t6,6,512\n",      // instrument names 0-5
        "Synth\t0,5,512\n",      // drum names 6-11
        "Synth\t0,6,65536\n",    // sixteen channels
        "Synth\t0,6\n",          // three numbers
        "Synth\t0,6,512;\n",     // an empty bank
        "Synth\t-1,6,512\n",
        "Synth\t0,6,512x\n",
        "Synth 0,6,512\n",       // no tab
        "Synth\t\n",
    };
    for (const char* text : refused) {
        CMidiPortManager manager(TMidiDeviceNames{{"Synth"}, {}}, "", "");
        manager.ApplyStoredBanks(text);
        ASSERT_EQ(manager.GetOutputDevices()[1].banks.size(), 1u) << text;
        EXPECT_EQ(manager.GetOutputDevices()[1].banks[0].drumChannels, 0x0200) << text;
    }
    CMidiPortManager manager(TMidiDeviceNames{{"Synth"}, {}}, "", "");
    // A line for an absent device is passed over without stopping the lines after it.
    manager.ApplyStoredBanks("Gone\t1,7,0\nSynth\t2,8,1\n");
    EXPECT_EQ(manager.GetOutputDevices()[1].banks[0].instrumentNames, 2);
}

}  // namespace
