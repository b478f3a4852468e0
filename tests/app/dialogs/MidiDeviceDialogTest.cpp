/*
 * Checks how the MIDI device dialog turns device names into list rows, selections, stored text and
 * bit masks. A test sets up the in-memory profile and the simulated machine, builds a port
 * manager, opens the dialog on it and presses a button as a user would. Results are read from the
 * profile through Stored and from the dialog's own masks and lists. Names are what ties a device
 * to its settings: rows and bits shift when a device comes or goes, so several tests change the
 * machine and check that the name still finds its device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs/MidiDeviceDialog.h"
#include "midi/playback/MidiPortManager.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/WinApp.h"

namespace {

using TTexts = std::vector<std::string>;
using TRows = std::vector<int>;

// Two outputs and two inputs; the profile is kept in memory.
class MidiDeviceDialogTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    // Writes the two name lists as an earlier session would have left them, with a line break
    // after each name. It has to run before the port manager is built from Stored and before the
    // dialog opens, or they start from other names.
    void Store(const std::string& outputs, const std::string& inputs) {
        profile.WriteString(kMidiDevsSection, kOutputNamesKey, outputs);
        profile.WriteString(kMidiDevsSection, kInputNamesKey, inputs);
    }
    std::string Stored(const char* key) const { return profile.GetString(kMidiDevsSection, key, "<none>"); }
    // The lambda reads the fixture's machine at the time of the call, so a test can change machine
    // after opening and press Refresh to see the effect. The dialog is handed pointers to the
    // manager and the profile, which therefore have to outlive it; the tests declare the manager
    // before the dialog, so it is destroyed after it.
    std::unique_ptr<CMidiDeviceDialog> Open(const CMidiPortManager& manager) {
        auto dialog = std::make_unique<CMidiDeviceDialog>(&manager, [this]() { return machine; }, &profile);
        EXPECT_TRUE(dialog->Create(false));
        return dialog;
    }

    // The mapper is not among the machine's names; the dialog puts it on row 0. So "Keys:out",
    // second here, is row 2 of the output list, while "Keys:in" is row 0 of the inputs.
    TMidiDeviceNames machine{{"VST plugins", "Keys:out"}, {"Keys:in", "Pad:in"}};
    CSettingsStore profile;
};

TEST_F(MidiDeviceDialogTest, ListsTheDevicesWithTheOpenOnesSelected) {
    Store("Keys:out\n", "Pad:in\nKeys:in\n");
    CMidiPortManager manager(machine, Stored(kOutputNamesKey), Stored(kInputNamesKey));
    auto dialog = Open(manager);
    EXPECT_EQ(dialog->GetItemTexts(true), (TTexts{"MIDI Mapper", "VST plugins", "Keys:out"}));
    EXPECT_EQ(dialog->GetItemTexts(false), (TTexts{"Keys:in", "Pad:in"}));
    EXPECT_EQ(dialog->GetSelectedItems(true), TRows{2});
    EXPECT_EQ(dialog->GetSelectedItems(false), (TRows{0, 1}));

    // OK writes the names in list order, not in the order they were stored.
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(Stored(kInputNamesKey), "Keys:in\nPad:in\n");
    EXPECT_EQ(Stored(kOutputNamesKey), "Keys:out\n");
    // An output's bit is its row with the mapper counted: row 2 gives 0b100.
    EXPECT_EQ(dialog->outputMask, 0b100u);
    // Input bits sit one higher than their rows: rows 0 and 1 give 0b110, with bit 0 left clear.
    EXPECT_EQ(dialog->inputMask, 0b110u);
}

TEST_F(MidiDeviceDialogTest, TheMapperIsNeverCombinedAndOneOutputStaysChosen) {
    CMidiPortManager manager(machine, "VST plugins\n", "");
    // The steps run on one dialog and build on each other. It opens with row 1 selected; adding
    // row 2 gives {1, 2}, choosing the mapper leaves {0}, clearing the mapper brings it straight
    // back, and a device picked while the mapper is chosen does not stick.
    const struct {
        const char* name;
        int row;
        bool select;
        TRows selected;
    } steps[] = {
        {"a second device", 2, true, {1, 2}},
        {"the mapper drops the others", 0, true, {0}},
        {"nothing chosen: the mapper", 0, false, {0}},
        {"a device beside the mapper", 1, true, {0}},
    };
    auto dialog = Open(manager);
    // The manager got no input names and so opened the first input; it is cleared here to reach
    // the case of no input chosen.
    dialog->SelectItem(false, 0, false);
    for (const auto& step : steps) {
        dialog->SelectItem(true, step.row, step.select);
        EXPECT_EQ(dialog->GetSelectedItems(true), step.selected) << step.name;
    }
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(Stored(kOutputNamesKey), "MIDI Mapper\n");
    // No input chosen: an empty text, and the next start opens the first input.
    EXPECT_EQ(Stored(kInputNamesKey), "");
    EXPECT_EQ(CMidiPortManager(machine, Stored(kOutputNamesKey), Stored(kInputNamesKey)).GetOpenInputs(), 0b10u);
}

TEST_F(MidiDeviceDialogTest, AStoredDeviceThatIsGoneIsShownMissingAndKept) {
    Store("Gone:out\n", "Keys:in\nGone:in\n");
    CMidiPortManager manager(machine, Stored(kOutputNamesKey), Stored(kInputNamesKey));
    // The port manager opens the mapper in its place.
    ASSERT_EQ(manager.GetOpenOutputs(), 1u);
    auto dialog = Open(manager);
    EXPECT_EQ(dialog->GetItemTexts(true), (TTexts{"MIDI Mapper", "VST plugins", "Keys:out", "Gone:out (missing)"}));
    EXPECT_EQ(dialog->GetSelectedItems(true), TRows{3}) << "the stand-in is not shown as the choice";
    EXPECT_EQ(dialog->GetItemTexts(false), (TTexts{"Keys:in", "Pad:in", "Gone:in (missing)"}));
    EXPECT_EQ(dialog->GetSelectedItems(false), (TRows{0, 2}));
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(Stored(kOutputNamesKey), "Gone:out\n");
    EXPECT_EQ(Stored(kInputNamesKey), "Keys:in\nGone:in\n");
    // "Gone:in" on row 2 adds no bit, as there is no device to open; what remains is the bit of
    // "Keys:in" on row 0.
    EXPECT_EQ(dialog->inputMask, 0b10u);

    // Applied, the mapper stays open meanwhile; the device opens again once it is back.
    manager.SetDevices(dialog->outputs, dialog->outputMask, dialog->inputs, dialog->inputMask);
    EXPECT_EQ(manager.GetOpenOutputs(), 1u);
    machine.outputs.push_back("Gone:out");
    // Back as the third machine output, the device takes row 3 behind the mapper, hence bit 3.
    EXPECT_EQ(CMidiPortManager(machine, Stored(kOutputNamesKey), "").GetOpenOutputs(), 0b1000u);
}

TEST_F(MidiDeviceDialogTest, AMachineWithoutDevicesListsOnlyTheMapper) {
    machine = {};
    Store("Keys:out\n", "Keys:in\n");
    // The manager gets empty names while the profile holds two, so the missing rows can come from
    // the profile alone.
    CMidiPortManager manager(machine, "", "");
    auto dialog = Open(manager);
    EXPECT_EQ(dialog->GetItemTexts(true), (TTexts{"MIDI Mapper", "Keys:out (missing)"}));
    EXPECT_EQ(dialog->GetItemTexts(false), TTexts{"Keys:in (missing)"});
    // With the missing output cleared no output is chosen, so the mapper takes over and is what OK
    // stores.
    dialog->SelectItem(true, 1, false);
    dialog->SelectItem(false, 0, false);
    dialog->ClickDlgButton(IDOK);
    EXPECT_EQ(Stored(kOutputNamesKey), "MIDI Mapper\n");
    EXPECT_EQ(Stored(kInputNamesKey), "");
}

TEST_F(MidiDeviceDialogTest, RefreshShowsNewDevicesWithThePortManagersChoice) {
    CMidiPortManager manager(machine, "Keys:out\n", "Keys:in\n");
    auto dialog = Open(manager);
    // "Pad:in" is chosen without pressing OK, so the port manager knows nothing of it.
    dialog->SelectItem(false, 1, true);
    // Inserting behind the first output moves "Keys:out" from row 2 to row 3; a selection kept by
    // row would now land on "Drums:out".
    machine.outputs.insert(machine.outputs.begin() + 1, "Drums:out");
    dialog->ClickDlgButton(CMidiDeviceDialog::kRefresh);
    EXPECT_EQ(dialog->GetItemTexts(true), (TTexts{"MIDI Mapper", "VST plugins", "Drums:out", "Keys:out"}));
    // The port manager's open devices are found by name on the renumbered list.
    EXPECT_EQ(dialog->GetSelectedItems(true), TRows{3});
    EXPECT_EQ(dialog->GetSelectedItems(false), TRows{0}) << "the choice made before the refresh is dropped";
    EXPECT_EQ(dialog->outputs.size(), 4u);
}

TEST_F(MidiDeviceDialogTest, RefreshKeepsTheInstrumentSettingsOfDevicesStillPresent) {
    CMidiPortManager manager(machine, "Keys:out\n", "Keys:in\n");
    auto dialog = Open(manager);
    // As the device command hands them in: the port manager's lists with their bank settings.
    dialog->outputs = manager.GetOutputDevices();
    // Two banks, where a fresh device has one, show after the refresh that the settings were
    // carried over and not rebuilt.
    dialog->outputs[2].banks = {TMidiBank{3, 7, 0x0600}, TMidiBank{1, 6, 0x0200}};
    machine.outputs.insert(machine.outputs.begin() + 1, "Drums:out");
    dialog->ClickDlgButton(CMidiDeviceDialog::kRefresh);
    ASSERT_EQ(dialog->outputs.size(), 4u);
    ASSERT_EQ(dialog->outputs[3].GetName(), "Keys:out");
    ASSERT_EQ(dialog->outputs[3].banks.size(), 2u) << "the renumbered device keeps its settings";
    EXPECT_EQ(dialog->outputs[3].banks[0].instrumentNames, 3);
    EXPECT_EQ(dialog->outputs[3].banks[0].drumKitNames, 7);
    EXPECT_EQ(dialog->outputs[3].banks[0].drumChannels, 0x0600);
    EXPECT_EQ(dialog->outputs[3].banks[1].instrumentNames, 1);
    // Index 2 belonged to "Keys:out" before the refresh. Settings carried over by index would show
    // up here as two banks on "Drums:out".
    EXPECT_EQ(dialog->outputs[2].banks.size(), 1u) << "a new device starts with the default bank";
    EXPECT_EQ(dialog->outputs[2].banks[0].instrumentNames, 0);
}

TEST_F(MidiDeviceDialogTest, CancelWritesNothing) {
    CMidiPortManager manager(machine, "", "");
    auto dialog = Open(manager);
    dialog->SelectItem(true, 2, true);
    dialog->ClickDlgButton(IDCANCEL);
    EXPECT_EQ(Stored(kOutputNamesKey), "<none>");
    EXPECT_EQ(Stored(kInputNamesKey), "<none>");
}

}  // namespace
