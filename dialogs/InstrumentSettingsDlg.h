#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/playback/MidiPortManager.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/Dialog.h"


// Instrument Settings: for each output port and bank, the name sets that name programs and drum
// keys and which of the 16 channels play drums, edited on a copy of the output list; and the
// user's custom instrument and drum names, saved to and loaded from ".CIF" files.
class CInstrumentSettingsDialog : public CDialog {
public:
    enum {
        kPort = 21026,
        kBankLabel = 21030,
        kBank = 21027,
        kBankScroll = 21028,
        kAllBanks = 21029,
        kInstrumentSet = 21022,
        kDrumSet = 21023,
        kSaveNames = 1024,
        kLoadNames = 1025,
        kEditNames = 1026,
    };
    static constexpr int kMaxBank = 0x3FFF;
    // The port of all open outputs (a device number is -1 for the MIDI Mapper, else 0 or more).
    static constexpr int kAllPorts = 255;
    static constexpr int kAllBankEntries = -1;
    // The radio buttons of channel k (0-15): an instrument channel, a drum channel.
    static int InstrumentButton(int channel) { return 21058 + 2 * channel; }
    static int DrumButton(int channel) { return 21059 + 2 * channel; }

    // The copy of the output list and the open outputs that the port list offers. The program's
    // settings keep the path of the last ".CIF" file.
    CInstrumentSettingsDialog(std::vector<CMidiOutDevice> devices, uint32_t openOutputs);

    const std::vector<CMidiOutDevice>& GetDevices() const { return m_devices; }
    int GetPort() const { return m_port; }
    int GetBank() const { return m_bank; }
    // The scroll bar's arrows: +1 up, -1 down, within 0-16383.
    void StepBank(int delta);
    // The device a port stands for (the reference device for all ports); null when none.
    const CMidiOutDevice* DeviceOfPort(int port) const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControlCommand(int id) override;

private:
    void ShowSettings();
    void UpdateEnabling();
    // The bank edit's text is refused (undone, with a beep) when it is empty or not a bank number.
    bool CheckBankText();
    void OnBankEdited();
    void OnBankLeft();
    void Store(int deviceNumber, int instrumentSet, int drumSet, uint16_t mask);
    void SaveNames();
    void LoadNames();

    std::vector<CMidiOutDevice> m_devices;
    uint32_t m_openOutputs;
    int m_port = kAllPorts;
    int m_reference = -1;  // device number
    int m_bank = kAllBankEntries;
    int m_instrumentSet = 0;
    int m_drumSet = 6;
    uint16_t m_mask = 0x0200;
    bool m_checking = false;
    std::string m_lastBankText;
};

// Custom Instrument Names: the 128 custom instrument names and the 128 custom drum names on two
// tabs, edited in place, cleared, or taken from a name set. OK replaces the custom names (no file is
// written).
class CInstrumentSettingsDialogCustom : public CDialog {
public:
    enum {
        kTabs = 1148,
        kList = 1120,
        kLineEdit = 1152,
        kEdit = 1024,
        kClear = 1025,
        kClearAll = 1026,
        kTakeNames = 1027,
        kTakeNamesFrom = 1136,
    };

    CInstrumentSettingsDialogCustom();

    // Tab 0: instruments, 1: drums.
    void SelectTab(int tab);
    int GetTab() const { return m_tab; }
    void SelectLine(int n);
    bool StartEdit();
    bool IsEditing() const { return m_editing; }
    const std::string& GetWorkingName(int tab, int n) const { return m_names[tab & 1][static_cast<size_t>(n & 127)]; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void Fill();
    void UpdateLine(int n);
    void CommitEdit();
    void EndEdit();
    void UpdateEnabling();

    std::array<std::array<std::string, 128>, 2> m_names;
    int m_tab = 0;
    bool m_editing = false;
    int m_editLine = -1;
};

// Profile section and key of the outputs' bank settings (CMidiPortManager::GetStoredBanks).
inline constexpr const char* kBankSettingsSection = "Midi Devs";
inline constexpr const char* kBankSettingsKey = "OutDevBanks";

// Runs Instrument Settings on a copy of the manager's outputs; on OK their bank settings are copied
// back and stored in the profile, to be read at the next start. True on OK.
bool EditInstrumentSettings(CMidiPortManager& ports, CSettingsStore& profile = CSettingsStore::Instance());
