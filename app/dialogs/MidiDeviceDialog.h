#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/playback/MidiPortManager.h"
#include "platform/qt/Dialog.h"

class CSettingsStore;
class QListWidget;

// The profile entries that remember the chosen devices by name, each name followed by a newline.
inline constexpr const char* kMidiDevsSection = "Midi Devs";
inline constexpr const char* kInputNamesKey = "InpDevNames";
inline constexpr const char* kOutputNamesKey = "OutDevNames";

// Midi devices: the input and output devices to open, chosen in two lists. The dialog works on
// copies of the lists and masks; OK writes the chosen names to the profile, and the caller applies
// the result (EditMidiDevices). A stored name no present device carries is listed as missing and
// stays chosen until the user drops it, so it opens again when the device returns.
class CMidiDeviceDialog : public CDialog {
public:
    enum : int {
        kInputList = 20977,
        kOutputList = 20978,
        kRefresh = 20981,
        kModWheel = 2124,
    };
    static constexpr int kMaxListed = 32;
    // The item data of a stored device that is not present.
    static constexpr int kMissingDevice = -2;

    using TProbe = std::function<TMidiDeviceNames()>;

    // Fresh lists from the probe; masks from the port manager (none: the first output). The profile
    // holds the stored names (null: the program's store).
    CMidiDeviceDialog(const CMidiPortManager* manager, TProbe probe = ProbeMidiDevices, CSettingsStore* profile = nullptr);

    std::vector<CMidiInDevice> inputs;
    std::vector<CMidiOutDevice> outputs;
    uint32_t inputMask = 0;
    uint32_t outputMask = 1;
    bool modWheel = false;

    // The text of each list's items, missing devices marked, in list order.
    std::vector<std::string> GetItemTexts(bool output) const;
    // Selects or deselects one item as a click would (the output rule then applies).
    void SelectItem(bool output, int index, bool select);
    std::vector<int> GetSelectedItems(bool output) const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void Enumerate();
    void FillLists();
    void ApplyOutputRule();
    CSettingsStore& Profile() const;

    const CMidiPortManager* m_manager;
    TProbe m_probe;
    CSettingsStore* m_profile;
    QListWidget* m_inputList = nullptr;
    QListWidget* m_outputList = nullptr;
    bool m_filling = false;
};

// Runs the devices dialog over the program's port manager: the flag from internal setting 1825 in,
// and on OK the flag back (the open scores' voice times worked out again), the lists and masks into
// the port manager, the inputs and the MIDI Thru echo restarted on them, and an open playback
// console opened again for the active document. False on Cancel, or when the echo could not be
// restarted (the new devices stay in force).
bool EditMidiDevices();
