// Instrument Settings: the port list, the bank controls and what OK stores into the copied output
// list (every bank of every port, or one bank grown into being); the custom names dialog.
#include "dialogs/InstrumentSettingsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChar>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "score/tables/InstrumentNames.h"

namespace {

using SettingsDialog = CInstrumentSettingsDialog;

// At most sizeof(caps.name) - 1 bytes are copied, so the last byte of the field keeps its initial
// value. A shorter name is padded with zeros up to there.
CMidiOutDevice Device(int number, const char* name) {
    TMidiOutCaps caps;
    std::strncpy(caps.name, name, sizeof(caps.name) - 1);
    return CMidiOutDevice(number, caps);
}

// The MIDI Mapper, "Synth" (device 0) with three bank entries and "Keys" (device 1) with one.
std::vector<CMidiOutDevice> Devices() {
    // The place in this list is one more than the device number: the Mapper is at 0, device 0 at 1
    // and device 1 at 2. ChoosePort() takes device numbers, while the open masks and GetDevices()
    // go by place.
    std::vector<CMidiOutDevice> devices{CMidiOutDevice(), Device(0, "Synth"), Device(1, "Keys")};
    // The values of an entry are the instrument names, the drum kit names and the drum channel
    // mask. They differ from bank to bank, so that the controls show which bank is chosen.
    devices[1].banks = {TMidiBank{1, 7, 0x0200}, TMidiBank{2, 8, 0x0001}, TMidiBank{3, 9, 0x8000}};
    return devices;
}

// Outputs 0 and 1 of the list open (the Mapper and Synth), or all three.
constexpr uint32_t kMapperAndSynth = 0x3;
// Bit n stands for place n in the list of Devices(), so 0x2 alone means Synth and not device 1.
constexpr uint32_t kAllThree = 0x7;

// Qt emits activated() for a choice by the user but not for setCurrentIndex(), so the signal is
// emitted by hand after the index is set. An ASSERT that fails here leaves this helper but not the
// calling test.
void ChoosePort(SettingsDialog& dialog, int deviceNumber) {
    auto* ports = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kPort));
    ASSERT_NE(ports, nullptr);
    const int entry = ports->findData(deviceNumber);
    ASSERT_GE(entry, 0);
    ports->setCurrentIndex(entry);
    Q_EMIT ports->activated(entry);
}

// The characters arrive as key presses, so they pass the checks made while typing and join the
// text already in the box. The key code is 0 because the text of the event carries the character.
// No focus change or Return key follows, hence the editingFinished() by hand.
void TypeBank(SettingsDialog& dialog, const std::string& text) {
    auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(SettingsDialog::kBank));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (char c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
    }
    Q_EMIT edit->editingFinished();
}

void MakeDrumChannels(SettingsDialog& dialog, uint16_t mask) {
    // Both values of a bit check a button, so channels that were drums before are turned back.
    // Over a shown mask of 0x0200, 0x0001 makes channel 0 a drum channel and channel 9 an
    // instrument channel again.
    for (int k = 0; k < 16; ++k) dialog.CheckDlgButton(((mask >> k) & 1) ? SettingsDialog::DrumButton(k) : SettingsDialog::InstrumentButton(k), true);
}

}  // namespace

TEST(InstrumentSettingsDlg, ThePortListOffersAllDevicesOnlyWhenMoreThanOnePortIsOpen) {
    EnsureQtApplication();
    // Mask 0x2 lists Synth alone, so there is one entry and port 0 is chosen. With 0x3 there are
    // two ports and the entry for all of them, which makes 3, and with 0x7 there are 4.
    const struct {
        uint32_t open;
        int entries;
        int port;  // chosen at the start
    } cases[] = {{0x2, 1, 0}, {kMapperAndSynth, 3, SettingsDialog::kAllPorts}, {kAllThree, 4, SettingsDialog::kAllPorts}};
    for (const auto& c : cases) {
        SettingsDialog dialog(Devices(), c.open);
        ASSERT_TRUE(dialog.Create(false));
        auto* ports = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kPort));
        ASSERT_NE(ports, nullptr);
        EXPECT_EQ(ports->count(), c.entries) << c.open;
        EXPECT_EQ(dialog.GetPort(), c.port);
        // With all ports or with one, all banks are chosen first; the bank box waits for one port.
        EXPECT_EQ(dialog.GetBank(), SettingsDialog::kAllBankEntries);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(SettingsDialog::kAllBanks));
        EXPECT_FALSE(dialog.IsDlgItemEnabled(SettingsDialog::kBank));
        // The box for all banks can be cleared in the case of the single port. The bank number
        // stays disabled even there, because that box is still checked.
        EXPECT_EQ(dialog.IsDlgItemEnabled(SettingsDialog::kAllBanks), c.port != SettingsDialog::kAllPorts);
    }
}

TEST(InstrumentSettingsDlg, WithAllPortsOkWritesEveryBankOfEveryListedPortAndGrowsNone) {
    EnsureQtApplication();
    SettingsDialog dialog(Devices(), kMapperAndSynth);
    ASSERT_TRUE(dialog.Create(false));
    // The Mapper is the reference device: its values are shown.
    auto* instruments = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kInstrumentSet));
    auto* drums = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kDrumSet));
    ASSERT_NE(instruments, nullptr);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(instruments->currentIndex(), 0);
    // The Mapper's bank has the default mask 0x0200, whose set bit is bit 9.
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SettingsDialog::DrumButton(9)));
    instruments->setCurrentIndex(3);
    // The drum kit numbers in a bank begin at 6 for the first entry of this list, so entry 1 is
    // expected as 7 below.
    drums->setCurrentIndex(1);
    // 0x0600 sets bits 9 and 10, which differs from the mask of each bank in the list.
    MakeDrumChannels(dialog, 0x0600);
    dialog.ClickDlgButton(IDOK);
    const std::vector<CMidiOutDevice>& devices = dialog.GetDevices();
    // The sizes are checked before the values: one choice for all banks must neither add a bank to
    // the Mapper nor drop one of Synth's three.
    ASSERT_EQ(devices[0].banks.size(), 1u);
    ASSERT_EQ(devices[1].banks.size(), 3u);
    for (int d = 0; d < 2; ++d) {
        for (const TMidiBank& bank : devices[size_t(d)].banks) {
            EXPECT_EQ(bank.instrumentNames, 3);
            EXPECT_EQ(bank.drumKitNames, 7);
            EXPECT_EQ(bank.drumChannels, 0x0600);
        }
    }
    // Keys is not open: not listed, not changed.
    EXPECT_EQ(devices[2].banks.front().drumChannels, 0x0200);
}

TEST(InstrumentSettingsDlg, ABankBeyondTheListShowsThePreviousValuesAndOkGrowsTheList) {
    EnsureQtApplication();
    SettingsDialog dialog(Devices(), kMapperAndSynth);
    ASSERT_TRUE(dialog.Create(false));
    // Device number 0 is Synth, which is devices[1] in the list read back below.
    ChoosePort(dialog, 0);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(SettingsDialog::kAllBanks));
    // The box starts checked, so this click clears it; the dialog then goes from all banks to bank
    // 0 and enables the number box.
    dialog.ClickDlgButton(SettingsDialog::kAllBanks);
    ASSERT_EQ(dialog.GetBank(), 0);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(SettingsDialog::kBank));
    dialog.StepBank(1);
    dialog.StepBank(1);
    ASSERT_EQ(dialog.GetBank(), 2);
    // Bank 2 has the mask 0x8000, whose set bit is bit 15.
    EXPECT_TRUE(dialog.IsDlgButtonChecked(SettingsDialog::DrumButton(15)));
    // The box holds "2" after the two steps, so the keys make it "20" and then "200".
    TypeBank(dialog, "00");  // "200"
    ASSERT_EQ(dialog.GetBank(), 200);
    // Bank 2's values stay shown.
    auto* instruments = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kInstrumentSet));
    ASSERT_NE(instruments, nullptr);
    EXPECT_EQ(instruments->currentIndex(), 3);
    MakeDrumChannels(dialog, 0x0001);
    dialog.ClickDlgButton(IDOK);
    const std::vector<TMidiBank>& banks = dialog.GetDevices()[1].banks;
    // Banks count from 0, so bank 200 needs 201 entries.
    ASSERT_EQ(banks.size(), 201u);
    // The drum channels were changed while bank 200 was chosen, so bank 2, the source of the
    // values shown, must keep its own mask.
    EXPECT_EQ(banks[2].drumChannels, 0x8000);
    // Banks 3 to 199 were never chosen. They are filled with the default values 0, 6 and 0x0200,
    // not with copies of bank 2.
    for (size_t b = 3; b < 200; ++b) {
        EXPECT_EQ(banks[b].instrumentNames, 0);
        EXPECT_EQ(banks[b].drumKitNames, 6);
        EXPECT_EQ(banks[b].drumChannels, 0x0200);
    }
    // The 3 and the 9 come from bank 2, whose values were still shown when OK was clicked; the
    // mask is the one set for this bank.
    EXPECT_EQ(banks[200].instrumentNames, 3);
    EXPECT_EQ(banks[200].drumKitNames, 9);
    EXPECT_EQ(banks[200].drumChannels, 0x0001);
}

TEST(InstrumentSettingsDlg, TheBankStaysWithinItsRangeAndRefusesOtherText) {
    EnsureQtApplication();
    SettingsDialog dialog(Devices(), kMapperAndSynth);
    ASSERT_TRUE(dialog.Create(false));
    ChoosePort(dialog, 0);
    dialog.ClickDlgButton(SettingsDialog::kAllBanks);
    ASSERT_EQ(dialog.GetBank(), 0);
    // A step below bank 0 must neither wrap round to the top nor fall back to the value that means
    // all banks.
    dialog.StepBank(-1);
    EXPECT_EQ(dialog.GetBank(), 0);
    dialog.SetDlgItemText(SettingsDialog::kBank, "16383");
    // Setting the text from code does not make Qt emit editingFinished(), so it is emitted here
    // for the dialog to take the number.
    Q_EMIT dynamic_cast<QLineEdit*>(dialog.GetDlgItem(SettingsDialog::kBank))->editingFinished();
    ASSERT_EQ(dialog.GetBank(), 16383);
    dialog.StepBank(1);
    EXPECT_EQ(dialog.GetBank(), 16383);
    // A letter, and a number past 16383, are undone as they are typed.
    const struct {
        // What is undone is the last key, not the whole entry: "2000" is in range, and the fifth
        // digit would make it 20000.
        const char* typed;
        const char* kept;
    } cases[] = {{"7x", "7"}, {"20000", "2000"}};
    for (const auto& c : cases) {
        // The box is emptied first, so that the keys typed make up the whole text.
        dialog.SetDlgItemText(SettingsDialog::kBank, "");
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(SettingsDialog::kBank));
        edit->setFocus();
        for (const char* p = c.typed; *p != '\0'; ++p) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*p)));
            QApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(edit->text().toStdString(), c.kept) << c.typed;
    }
}

TEST(InstrumentSettingsDlg, CancelLeavesTheManagersBanksAndOkCopiesThemBackAndStoresThem) {
    EnsureQtApplication();
    // The process id in the name keeps test runs going on at the same time from sharing a profile.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv_instrument_profile_" + std::to_string(::getpid()) + ".ini");
    // A profile left from an earlier run could already hold the key, and the check after Cancel
    // expects it to be absent.
    std::filesystem::remove(path);
    CSettingsStore profile(path);
    CMidiPortManager ports(TMidiDeviceNames{{"Synth"}, {}}, "", "");
    // The one named port and the Mapper in front of it make two devices.
    ASSERT_EQ(ports.GetOutputDevices().size(), 2u);
    // Cancel has to come first: once OK has stored the banks, neither the default mask nor the
    // missing key could be checked.
    for (int button : {IDCANCEL, IDOK}) {
        CDialog::TModalHook previous = CDialog::SetModalHook([button](CDialog& dialog, int&) {
            // EditInstrumentSettings() does not return until its dialog ends, so the clicks are
            // queued here. The timer of 0 ms fires when the dialog's event loop runs.
            QTimer::singleShot(0, [&dialog, button]() {
                auto* settings = dynamic_cast<SettingsDialog*>(&dialog);
                // A dialog of another type is ended at once, as otherwise the test would wait in
                // its loop for ever.
                if (settings == nullptr) return dialog.EndDialog(IDCANCEL);
                // The change is made before Cancel as well as before OK, so the first pass shows
                // that a real edit is dropped.
                MakeDrumChannels(*settings, 0x0003);
                settings->ClickDlgButton(button);
            });
            return false;
        });
        EXPECT_EQ(EditInstrumentSettings(ports, profile), button == IDOK);
        CDialog::SetModalHook(previous);
        EXPECT_EQ(ports.GetOutputDevices()[0].banks.front().drumChannels, button == IDOK ? 0x0003 : 0x0200);
        EXPECT_EQ(profile.Contains(kBankSettingsSection, kBankSettingsKey), button == IDOK);
    }
    // A restart reads the profile again: the manager made then has the banks set.
    CSettingsStore reread(path);
    CMidiPortManager restarted(TMidiDeviceNames{{"Synth"}, {}}, "", "");
    // A missing key would give an empty text here, and the check of the mask 0x0003 below would
    // then fail.
    restarted.ApplyStoredBanks(reread.GetString(kBankSettingsSection, kBankSettingsKey, ""));
    EXPECT_EQ(restarted.GetOutputDevices()[0].banks.front().drumChannels, 0x0003);
    // This compares the text for the banks of all devices, not just the one mask checked above.
    EXPECT_EQ(restarted.GetStoredBanks(), ports.GetStoredBanks());
    std::filesystem::remove(path);
}

TEST(InstrumentSettingsDlg, TheCustomNamesAreTakenClearedAndReplacedOnlyByOk) {
    EnsureQtApplication();
    // The custom names are shared by the whole program, so they are reset before and after to keep
    // tests independent of each other.
    ResetCustomInstrumentNames();
    // The Cancel pass leaves the shared names at their defaults, so the OK pass starts from the
    // same state.
    for (int button : {IDCANCEL, IDOK}) {
        CInstrumentSettingsDialogCustom dialog;
        ASSERT_TRUE(dialog.Create(true));
        dialog.SelectTab(1);
        auto* sets = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CInstrumentSettingsDialogCustom::kTakeNamesFrom));
        ASSERT_NE(sets, nullptr);
        sets->setCurrentIndex(0);  // "No Drums"
        dialog.ClickDlgButton(CInstrumentSettingsDialogCustom::kTakeNames);
        EXPECT_EQ(dialog.GetWorkingName(1, 35), " - 36 - ");
        dialog.SelectTab(0);
        dialog.SelectLine(0);
        dialog.ClickDlgButton(CInstrumentSettingsDialogCustom::kClear);
        EXPECT_EQ(dialog.GetWorkingName(0, 0), "");
        // An edit of line 2: typed, kept by the first OK, which leaves the dialog open.
        dialog.SelectLine(1);
        ASSERT_TRUE(dialog.StartEdit());
        // While a line is being edited the list as a whole cannot be cleared.
        EXPECT_FALSE(dialog.IsDlgItemEnabled(CInstrumentSettingsDialogCustom::kClearAll));
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CInstrumentSettingsDialogCustom::kLineEdit));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("Concert Grand"));
        dialog.ClickDlgButton(IDOK);
        EXPECT_FALSE(dialog.IsEditing());
        EXPECT_TRUE(dialog.GetWindow()->isVisible());
        EXPECT_EQ(dialog.GetWorkingName(0, 1), "Concert Grand");
        // The edit has ended, so this click acts on the dialog itself: OK copies the working names
        // to the shared ones and Cancel drops them.
        dialog.ClickDlgButton(button);
        const bool kept = button == IDOK;
        // The three names cover the three kinds of change: cleared, typed and taken from a set.
        // After Cancel each still has its default.
        EXPECT_EQ(GetCustomInstrumentName(0), kept ? "" : "Grand Piano");
        EXPECT_EQ(GetCustomInstrumentName(1), kept ? "Concert Grand" : "Bright Piano");
        EXPECT_EQ(GetCustomDrumName(35), kept ? " - 36 - " : "Acou Bass Drum");
    }
    ResetCustomInstrumentNames();
}

// The names are kept in code page 1252: the edit shows them as such and stores what is typed so.
TEST(InstrumentSettingsDlg, AccentedCustomNamesAreShownAndStoredInCodePage1252) {
    EnsureQtApplication();
    ResetCustomInstrumentNames();
    // The byte E0 is the accented letter in code page 1252. The escape ends at the space, which is
    // no hex digit.
    SetCustomInstrumentName(1, "Piano \xE0 queue");
    CInstrumentSettingsDialogCustom dialog;
    ASSERT_TRUE(dialog.Create(true));
    dialog.SelectLine(1);
    ASSERT_TRUE(dialog.StartEdit());
    auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CInstrumentSettingsDialogCustom::kLineEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString::fromUtf8("Piano \u00E0 queue"));
    edit->setText(QString::fromUtf8("Fl\u00FBte"));
    dialog.ClickDlgButton(IDOK);
    // The letter must be stored as the single byte FB, not as the two bytes it has in UTF-8. OK
    // has ended the edit but not the dialog, so the working name can be read.
    EXPECT_EQ(dialog.GetWorkingName(0, 1), "Fl\xFBte");
    dialog.ClickDlgButton(IDCANCEL);
    ResetCustomInstrumentNames();
}

// The custom names go to and come from the ".CIF" file chosen; a file that cannot be written or
// read is named in a message, and the names stay as they were.
TEST(InstrumentSettingsDlg, CustomNamesFilesAreSavedAndLoadedAndFailuresNamed) {
    EnsureQtApplication();
    ResetCustomInstrumentNames();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_instrument_settings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved = (folder / "Mine.CIF").string();
    // The folder "missing" is never made, so this path fails for writing as well as for reading.
    const std::string nowhere = (folder / "missing" / "Gone.CIF").string();
    std::vector<std::string> answers;
    // Each request takes the next path from answers, and with none left it returns false, as if no
    // file had been chosen. The hook refers to a local list, so it has to be replaced before the
    // test ends.
    const TFileDialogHook previousFiles = SetFileDialogHook([&answers](TFileDialogRequest& request) {
        EXPECT_EQ(request.defaultExtension, "CIF");
        if (answers.empty()) return false;
        request.chosen = {answers.front()};
        answers.erase(answers.begin());
        return true;
    });
    std::vector<std::pair<unsigned, std::string>> messages;
    // Messages are recorded and answered with OK at once, so no box waits for a user.
    const QvMessageBoxSink previousSink = QvSetMessageBoxSink([&messages](unsigned id, const std::string& text, unsigned) {
        messages.emplace_back(id, text);
        return IDOK;
    });
    SettingsDialog dialog(Devices(), kMapperAndSynth);
    ASSERT_TRUE(dialog.Create(false));

    SetCustomInstrumentName(0, "Concert Grand");
    answers = {saved};
    dialog.ClickDlgButton(SettingsDialog::kSaveNames);
    EXPECT_TRUE(messages.empty());
    // The name is changed after saving, so that "Concert Grand" can come back only from the file.
    SetCustomInstrumentName(0, "Changed");
    answers = {saved};
    dialog.ClickDlgButton(SettingsDialog::kLoadNames);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(GetCustomInstrumentName(0), "Concert Grand");
    auto* instruments = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kInstrumentSet));
    auto* drums = dynamic_cast<QComboBox*>(dialog.GetDlgItem(SettingsDialog::kDrumSet));
    ASSERT_NE(instruments, nullptr);
    ASSERT_NE(drums, nullptr);
    // After loading, both lists stand at the custom names, although instrument set 0 was shown at
    // the start.
    EXPECT_EQ(instruments->currentText(), "Custom");
    EXPECT_EQ(drums->currentText(), "Custom");

    const struct {
        int button;
        unsigned message;
    } failures[] = {{SettingsDialog::kSaveNames, 24720}, {SettingsDialog::kLoadNames, 24721}};
    for (const auto& f : failures) {
        // Emptied for each case, so that the size of 1 below counts the messages of a single
        // click.
        messages.clear();
        answers = {nowhere};
        dialog.ClickDlgButton(f.button);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, f.message);
        EXPECT_NE(messages[0].second.find(nowhere), std::string::npos) << messages[0].second;
        // A load that fails must not clear or half replace the names in use.
        EXPECT_EQ(GetCustomInstrumentName(0), "Concert Grand");
    }
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The hook and the sink hold references to answers and messages, so the previous ones are put
    // back while those still exist.
    SetFileDialogHook(previousFiles);
    QvSetMessageBoxSink(previousSink);
    std::filesystem::remove_all(folder);
    ResetCustomInstrumentNames();
}
