/*
 * Edits the metronome settings in member copies: the constructor loads them, OnInitDialog shows
 * them, and OnOK reads the controls back and stores them through playback_settings. In between,
 * OnControlCommand follows the user's choices and enforces two exclusions, metronome against step
 * and synchro start against a lead-in. Port and channel together decide whether the pitch lists
 * show drum or note names, so a change of either refills both lists. Cancelling leaves the stored
 * settings as they were, since the writes happen in OnOK.
 */
#include "app/dialogs/MidiMetronomeDialog.h"

#include <QAbstractButton>
#include <QChar>
#include <QComboBox>
#include <QSpinBox>

#include <algorithm>
#include <string>

#include "app/shell/MidiSingletons.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "score/tables/InstrumentNames.h"

namespace ps = playback_settings;

namespace {

// The General MIDI percussion names.
constexpr int kDrumNameSet = 7;

// Splits the key into pitch class and octave: for 60, 60 % 12 is 0 for C and 60 / 12 - 1 is 4,
// giving C4. The range 0..127 runs from C-1 to G9. The key must not be negative, because the
// remainder indexes the table.
std::string PitchName(int key) {
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

}  // namespace

CMidiMetronomeDialog::CMidiMetronomeDialog(IPropertiesOwner* settings)
    : CDialog("METRONOME SETTINGS", 232, 150), m_settings(settings) {
    // A negative stored lead-in counts like missing settings: none of the values is read and the
    // member defaults stay, such as a lead-in of 2 and channel 9.
    if (m_settings == nullptr || ps::GetInt(m_settings, ps::kLeadInMeasures) < 0) return;
    m_metronomeOn = ps::GetBool(m_settings, ps::kMetronomeOn);
    m_primaryOn = ps::GetBool(m_settings, ps::kPrimaryBeatOn);
    m_secondaryOn = ps::GetBool(m_settings, ps::kSecondaryBeatOn);
    m_synchroOn = ps::GetBool(m_settings, ps::kSynchroStart);
    // Synchro start has no lead-in.
    m_leadIn = std::clamp(ps::GetLeadInMeasures(m_settings, 0), 0, 127);
    // MIDI data values span 0..127 and channels 0..15, so a stored value outside is pulled to the
    // nearer limit. The channel and the pitches also serve to compute list rows later, which need
    // these ranges.
    m_primaryVolume = std::clamp(ps::GetInt(m_settings, ps::kPrimaryBeatVolume), 0, 127);
    m_secondaryVolume = std::clamp(ps::GetInt(m_settings, ps::kSecondaryBeatVolume), 0, 127);
    m_channel = std::clamp(ps::GetInt(m_settings, ps::kMetronomeChannel), 0, 15);
    // The port is taken as stored; OnInitDialog checks it against the open outputs.
    m_port = ps::GetInt(m_settings, ps::kMetronomePort);
    m_primaryPitch = std::clamp(ps::GetInt(m_settings, ps::kPrimaryBeatPitch), 0, 127);
    m_secondaryPitch = std::clamp(ps::GetInt(m_settings, ps::kSecondaryBeatPitch), 0, 127);
}

void CMidiMetronomeDialog::OnCreateControls() {
    AddCheckBox(kMetronomeOn, "Metronome On", {7, 7, 70, 10});
    AddCheckBox(kStepOn, "Step On", {80, 7, 50, 10});
    AddStatic(0xFFFF, "MIDI Port", {7, 24, 40, 9});
    m_portCombo = AddDropList(kPort, {50, 22, 50, 60});
    AddStatic(0xFFFF, "MIDI Channel", {110, 24, 50, 9});
    m_channelCombo = AddDropList(kChannel, {162, 22, 40, 60});
    AddCheckBox(kSynchroOn, "Synchro On", {7, 41, 60, 10});
    AddStatic(0xFFFF, "Lead-in meas.", {80, 42, 50, 9});
    AddSpinEdit(kLeadIn, {134, 40, 36, 12}, 0, 127);
    AddCheckBox(kPrimaryOn, "On", {7, 60, 100, 10});
    AddStatic(0xFFFF, "Primary Beat", {7, 60 - 10, 80, 9});
    AddStatic(0xFFFF, "Pitch", {7, 74, 24, 9});
    m_primaryCombo = AddDropList(kPrimaryPitch, {32, 72, 86, 80});
    AddStatic(0xFFFF, "Volume:", {7, 90, 30, 9});
    AddSpinEdit(kPrimaryVolume, {40, 88, 36, 12}, 0, 127);
    AddStatic(0xFFFF, "Secondary Beat", {124, 50, 80, 9});
    AddCheckBox(kSecondaryOn, "On", {124, 60, 100, 10});
    AddStatic(0xFFFF, "Pitch", {124, 74, 24, 9});
    m_secondaryCombo = AddDropList(kSecondaryPitch, {148, 72, 78, 80});
    AddStatic(0xFFFF, "Volume:", {124, 90, 30, 9});
    AddSpinEdit(kSecondaryVolume, {157, 88, 36, 12}, 0, 127);
    AddButton(IDOK, "OK", {112, 130, 54, 14}, true);
    AddButton(IDCANCEL, "Cancel", {172, 130, 54, 14});
}

bool CMidiMetronomeDialog::OnInitDialog() {
    const CMidiPortManager* manager = GetMidiPortManager();
    if (manager != nullptr) {
        for (const CMidiOutDevice& device : manager->GetOutputDevices()) {
            if (!device.IsInMask(manager->GetOpenOutputs())) continue;
            // The label is a letter, index 0 giving A and 25 or more giving Z, while the item data
            // keeps the real index. Read the port from the data and not from the row, because
            // closed devices are skipped and the two can differ.
            m_portCombo->addItem(QString(QChar('A' + std::clamp(device.GetIndex(), 0, 25))), device.GetIndex());
        }
    }
    // The list must not stay empty, since the current item's data becomes m_port below.
    if (m_portCombo->count() == 0) m_portCombo->addItem(QStringLiteral("A"), 0);
    // A stored port that is not open: the first one.
    const int found = m_portCombo->findData(m_port);
    m_portCombo->setCurrentIndex(found >= 0 ? found : 0);
    // m_port and the channel have to be settled before FillPitches, because IsDrumChannel looks
    // both up.
    m_port = m_portCombo->currentData().toInt();
    for (int channel = 1; channel <= 16; ++channel) m_channelCombo->addItem(QString::number(channel));
    // The rows read 1..16 but the row number is the zero-based channel, so m_channel 9 shows as
    // 10.
    m_channelCombo->setCurrentIndex(m_channel);
    FillPitches();
    CheckDlgButton(kMetronomeOn, m_metronomeOn);
    CheckDlgButton(kStepOn, m_stepOn);
    CheckDlgButton(kPrimaryOn, m_primaryOn);
    CheckDlgButton(kSecondaryOn, m_secondaryOn);
    CheckDlgButton(kSynchroOn, m_synchroOn);
    SetDlgItemInt(kLeadIn, m_leadIn);
    SetDlgItemInt(kPrimaryVolume, m_primaryVolume);
    SetDlgItemInt(kSecondaryVolume, m_secondaryVolume);
    // The check boxes that exclude another.
    for (const int id : {kMetronomeOn, kStepOn, kSynchroOn}) {
        if (auto* box = static_cast<QAbstractButton*>(GetDlgItem(id))) {
            // Qt does not emit clicked when code changes a check state, so clearing the opposite
            // box in OnControlCommand does not call back into it.
            QObject::connect(box, &QAbstractButton::clicked, box, [this, id]() { OnControlCommand(id); });
        }
    }
    // A non-zero lead-in set with the arrows ends the synchro start.
    if (auto* leadIn = static_cast<QSpinBox*>(GetDlgItem(kLeadIn))) {
        // valueChanged also fires when code changes the value. Zero is therefore let through
        // without touching the synchro start, as checking Synchro On itself sets the lead-in to 0.
        QObject::connect(leadIn, &QSpinBox::valueChanged, leadIn, [this](int value) {
            m_leadIn = value;
            if (value != 0 && m_synchroOn) {
                m_synchroOn = false;
                CheckDlgButton(kSynchroOn, false);
            }
        });
    }
    return true;
}

// Asks the output device whose index is m_port about m_channel. Without a manager or a matching
// device the General MIDI convention decides: channel 10, which is 9 counted from zero.
bool CMidiMetronomeDialog::IsDrumChannel() const {
    const CMidiPortManager* manager = GetMidiPortManager();
    if (manager == nullptr) return m_channel == 9;
    for (const CMidiOutDevice& device : manager->GetOutputDevices()) {
        if (device.GetIndex() == m_port) return device.IsDrumChannel(m_channel);
    }
    return m_channel == 9;
}

// Rebuilds both lists from key 127 down to 0, so a key's row is 127 - key; key 42 sits in row 85.
// Clearing a list drops its selection, so the rows are selected again from the pitch members.
void CMidiMetronomeDialog::FillPitches() {
    const bool drums = IsDrumChannel();
    for (QComboBox* combo : {m_primaryCombo, m_secondaryCombo}) {
        combo->clear();
        for (int key = 127; key >= 0; --key) {
            const std::string name = drums ? GetInstrumentOrDrumName(unsigned(key), kDrumNameSet) : PitchName(key);
            combo->addItem(QString::fromStdString(name), key);
        }
    }
    m_primaryCombo->setCurrentIndex(127 - m_primaryPitch);
    m_secondaryCombo->setCurrentIndex(127 - m_secondaryPitch);
}

// Returns a reference so that Spin can change the member in place. Any id other than kLeadIn and
// kPrimaryVolume yields the secondary volume.
int& CMidiMetronomeDialog::ValueOf(int edit) {
    return edit == kLeadIn ? m_leadIn : edit == kPrimaryVolume ? m_primaryVolume : m_secondaryVolume;
}

void CMidiMetronomeDialog::Spin(int edit, bool up) {
    int& value = ValueOf(edit);
    // The ends hold instead of wrapping: up from 127 stays 127 and down from 0 stays 0.
    value = std::clamp(value + (up ? 1 : -1), 0, 127);
    SetDlgItemInt(edit, value);
}

void CMidiMetronomeDialog::OnControlCommand(int id) {
    switch (id) {
    case kMetronomeOn:
        m_metronomeOn = IsDlgButtonChecked(kMetronomeOn);
        // Only switching one of the two on clears the other, so both may be off together.
        if (m_metronomeOn) {
            m_stepOn = false;
            CheckDlgButton(kStepOn, false);
        }
        return;
    case kStepOn:
        m_stepOn = IsDlgButtonChecked(kStepOn);
        if (m_stepOn) {
            m_metronomeOn = false;
            CheckDlgButton(kMetronomeOn, false);
        }
        return;
    case kSynchroOn:
        m_synchroOn = IsDlgButtonChecked(kSynchroOn);
        if (m_synchroOn) {
            m_leadIn = 0;
            SetDlgItemInt(kLeadIn, 0);
            // Setting the edit to 0 must not undo the check.
            m_synchroOn = true;
            CheckDlgButton(kSynchroOn, true);
        }
        return;
    case kPort:
        m_port = m_portCombo->currentData().toInt();
        FillPitches();
        return;
    case kChannel:
        // currentIndex is -1 when nothing is selected; that becomes channel 0.
        m_channel = std::max(0, m_channelCombo->currentIndex());
        FillPitches();
        return;
    case kPrimaryPitch: m_primaryPitch = m_primaryCombo->currentData().toInt(); return;
    case kSecondaryPitch: m_secondaryPitch = m_secondaryCombo->currentData().toInt(); return;
    default: CDialog::OnControlCommand(id);
    }
}

void CMidiMetronomeDialog::OnOK() {
    m_metronomeOn = IsDlgButtonChecked(kMetronomeOn);
    // The two beat boxes have no case in OnControlCommand, so the user's changes to them reach the
    // members only here.
    m_primaryOn = IsDlgButtonChecked(kPrimaryOn);
    m_secondaryOn = IsDlgButtonChecked(kSecondaryOn);
    m_synchroOn = IsDlgButtonChecked(kSynchroOn);
    GetDlgItemInt(kLeadIn, m_leadIn);
    GetDlgItemInt(kPrimaryVolume, m_primaryVolume);
    GetDlgItemInt(kSecondaryVolume, m_secondaryVolume);
    m_channel = std::max(0, m_channelCombo->currentIndex());
    m_port = m_portCombo->currentData().toInt();
    m_primaryPitch = m_primaryCombo->currentData().toInt();
    m_secondaryPitch = m_secondaryCombo->currentData().toInt();
    // With null settings the members still take the result, and the getters can deliver it to the
    // caller.
    if (m_settings != nullptr) {
        ps::SetBool(m_settings, ps::kMetronomeOn, m_metronomeOn);
        ps::SetBool(m_settings, ps::kPrimaryBeatOn, m_primaryOn);
        ps::SetBool(m_settings, ps::kSecondaryBeatOn, m_secondaryOn);
        ps::SetBool(m_settings, ps::kSynchroStart, m_synchroOn);
        ps::SetInt(m_settings, ps::kLeadInMeasures, m_leadIn);
        ps::SetInt(m_settings, ps::kPrimaryBeatVolume, m_primaryVolume);
        ps::SetInt(m_settings, ps::kSecondaryBeatVolume, m_secondaryVolume);
        ps::SetInt(m_settings, ps::kPrimaryBeatPitch, m_primaryPitch);
        ps::SetInt(m_settings, ps::kSecondaryBeatPitch, m_secondaryPitch);
        ps::SetInt(m_settings, ps::kMetronomeChannel, m_channel);
        ps::SetInt(m_settings, ps::kMetronomePort, m_port);
    }
    EndDialog(IDOK);
}

void CMidiMetronomeDialog::OnDestroy() {
    // The getters read plain members and keep working once these pointers are cleared.
    m_portCombo = m_channelCombo = m_primaryCombo = m_secondaryCombo = nullptr;
}
