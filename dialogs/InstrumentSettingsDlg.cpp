/*
 * Lets the user choose, for the banks of the MIDI output ports, which instrument and drum name
 * sets apply and which channels are drums, and edit the custom names. The settings dialog works on
 * its own copy of the devices: m_port and m_bank say what is shown, ShowSettings reads that entry
 * into the controls, and OnOK writes the controls back through Store. EditInstrumentSettings
 * passes the copy to the port manager and the profile only after OK. The custom-names dialog
 * likewise edits two working arrays and hands them over on OK.
 */
#include "dialogs/InstrumentSettingsDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/DataFiles.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/QtText.h"
#include "score/tables/InstrumentNames.h"

namespace instrumentsettingsdlg {

constexpr unsigned kIdsAllDevices = 24658;
constexpr unsigned kIdsCannotSaveNames = 24720;
constexpr unsigned kIdsCannotLoadNames = 24721;
constexpr unsigned kIdsCustomFiles = 24724;
constexpr unsigned kIdsAllFiles = 24725;
constexpr unsigned kIdsInstrumentsTab = 57359;
constexpr unsigned kIdsDrumsTab = 57375;
constexpr int32_t kSettingNamesFile = 147;
// Name sets below this number are for instruments and the drum sets start at it, so entry 0 of a
// drum list means set 6.
constexpr int kDrumSetOffset = 6;
// The entry selected in both lists once custom names have been loaded.
constexpr int kCustomEntry = 5;
// Item data of the port list's "All devices" entry (any value above 254 means all ports).
constexpr int kAllPortsData = CInstrumentSettingsDialog::kAllPorts;

std::string WithPath(unsigned id, const std::string& path) {
    std::string text = QvLoadString(id);
    // Only the first mark is replaced; a text without one comes back as it is.
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// The file chooser of the custom-names buttons: the last ".CIF" file, else the program folder.
bool ChooseNamesFile(bool save, std::string& path) {
    TFileDialogRequest request;
    request.save = save;
    request.defaultExtension = "CIF";
    IPropertiesOwner* settings = GetProgramProperties();
    // Without program properties the chooser starts in the program folder, as it does when no file
    // was used yet.
    const std::string last = settings != nullptr ? settings->GetInternalString(kSettingNamesFile) : std::string();
    request.initialPath = last.empty() ? qv::GetProgramFolder() : last;
    request.filters = {{QvLoadString(kIdsCustomFiles), "*.CIF"}, {QvLoadString(kIdsAllFiles), "*.*"}};
    // A cancelled dialog and an empty choice both count as no file, and the caller's path is left
    // untouched.
    if (!RunFileDialog(request) || request.chosen.empty()) return false;
    path = request.chosen.front();
    return true;
}

}  // namespace instrumentsettingsdlg

using namespace instrumentsettingsdlg;

// ---- Instrument Settings

CInstrumentSettingsDialog::CInstrumentSettingsDialog(std::vector<CMidiOutDevice> devices, uint32_t openOutputs)
    : CDialog("Instrument Settings", 384, 114), m_devices(std::move(devices)), m_openOutputs(openOutputs) {}

// Finds the device a port number stands for; "all ports" stands for the reference device that
// OnInitDialog picks. Number n is expected at index n + 1, because numbers start at -1: port 2 is
// entry 3. The pointer leads into m_devices and is null for a number outside the list.
const CMidiOutDevice* CInstrumentSettingsDialog::DeviceOfPort(int port) const {
    const int number = port == kAllPorts ? m_reference : port;
    const int index = number + 1;
    return index >= 0 && index < static_cast<int>(m_devices.size()) ? &m_devices[static_cast<size_t>(index)] : nullptr;
}

void CInstrumentSettingsDialog::OnCreateControls() {
    AddStatic(-1, "MIDI Port:", {7, 9, 40, 9});
    AddDropList(kPort, {50, 7, 80, 12});
    AddStatic(kBankLabel, "Bank:", {140, 9, 22, 9});
    QLineEdit* bank = AddEdit(kBank, {164, 7, 40, 12});
    // textEdited comes only from the user's typing and not from setText, while editingFinished
    // comes on Enter or when the focus leaves. Each keystroke is therefore checked, but the bank
    // changes only when the field is done.
    QObject::connect(bank, &QLineEdit::textEdited, [this](const QString&) { OnBankEdited(); });
    QObject::connect(bank, &QLineEdit::editingFinished, [this]() { OnBankLeft(); });
    auto* scroll = new QScrollBar(Qt::Vertical);
    // Resting at 1 in a range of 0 to 2 leaves the bar room to step both ways, so neither arrow
    // goes dead.
    scroll->setRange(0, 2);
    scroll->setValue(1);
    QObject::connect(scroll, &QScrollBar::actionTriggered, [this, scroll](int action) {
        // The upper arrow is Qt's "subtract" step, yet here it raises the bank number, as a spin
        // control would.
        if (action == QAbstractSlider::SliderSingleStepSub) StepBank(1);
        else if (action == QAbstractSlider::SliderSingleStepAdd) StepBank(-1);
        // The bar only steps: its position stays in the middle.
        scroll->setSliderPosition(1);
    });
    AddControl(kBankScroll, scroll, {205, 7, 9, 12});
    QAbstractButton* all = AddCheckBox(kAllBanks, "All", {222, 8, 30, 10});
    QObject::connect(all, &QAbstractButton::clicked, [this]() { OnControlCommand(kAllBanks); });

    AddStatic(-1, "Instrument:", {7, 42, 42, 9});
    QComboBox* instruments = AddDropList(kInstrumentSet, {50, 40, 80, 12});
    // Entries are added in the order of the set numbers, since the list index is later stored as
    // the set; the drum list does the same from kDrumSetOffset on.
    for (int set = 0; set < kDrumSetOffset; ++set) instruments->addItem(QvText(GetNameSetName(set)));
    AddStatic(-1, "Drum Kit:", {7, 58, 42, 9});
    QComboBox* drums = AddDropList(kDrumSet, {50, 56, 80, 12});
    for (int set = kDrumSetOffset; set < kNameSetCount; ++set) drums->addItem(QvText(GetNameSetName(set)));
    for (int k = 0; k < 16; ++k) {
        // One column per channel, 15 dialog units apart: channel 1 starts at 142 and channel 16 at
        // 367.
        const int x = 142 + k * 15;
        AddStatic(-1, std::to_string(k + 1), {x, 28, 12, 9}, Qt::AlignHCenter | Qt::AlignTop);
        // Radio buttons with the same parent exclude one another, so without a group for each
        // column only one of the 32 could be on. The dialog window owns the groups.
        auto* group = new QButtonGroup(GetWindow());
        auto* upper = new QRadioButton;
        auto* lower = new QRadioButton;
        group->addButton(upper);
        group->addButton(lower);
        AddControl(InstrumentButton(k), upper, {x + 1, 41, 11, 10});
        AddControl(DrumButton(k), lower, {x + 1, 57, 11, 10});
    }

    AddControl(-1, new QGroupBox(QStringLiteral("Custom Instrument Names")), {7, 76, 186, 30});
    AddButton(kSaveNames, "&Save", {14, 88, 54, 14});
    AddButton(kLoadNames, "&Load", {73, 88, 54, 14});
    AddButton(kEditNames, "&Edit", {132, 88, 54, 14});
    AddButton(IDOK, "OK", {266, 92, 54, 14}, true);
    AddButton(IDCANCEL, "Cancel", {324, 92, 54, 14});
}

bool CInstrumentSettingsDialog::OnInitDialog() {
    auto* ports = dynamic_cast<QComboBox*>(GetDlgItem(kPort));
    if (ports == nullptr) return false;
    ports->clear();
    int open = 0;
    for (const CMidiOutDevice& device : m_devices) open += device.IsInMask(m_openOutputs) ? 1 : 0;
    // The entry for all devices is worth offering only when more than one output is open.
    if (open > 1) ports->addItem(QvText(QvLoadString(kIdsAllDevices)), kAllPortsData);
    for (const CMidiOutDevice& device : m_devices) {
        if (!device.IsInMask(m_openOutputs)) continue;
        const int number = device.GetNumber();
        // Ports are lettered from A and start over after Z: number 0 gives A and 27 gives B. A
        // device with a negative number shows its name instead.
        const std::string label = number < 0 ? device.GetName() : std::string(1, static_cast<char>('A' + number % 26));
        ports->addItem(QString::fromStdString(label), number);
    }
    m_reference = -1;
    bool found = false;
    // The reference is the first real port in the list. Its settings are the ones shown while all
    // ports are selected.
    for (int i = 0; i < ports->count() && !found; ++i) {
        const int data = ports->itemData(i).toInt();
        if (data == kAllPortsData) continue;
        m_reference = data;
        found = true;
    }
    if (ports->count() > 0) {
        if (m_port == kAllPorts) {
            ports->setCurrentIndex(0);
            const int data = ports->itemData(0).toInt();
            // With a single open output the first entry is that device and not "all", so m_port
            // becomes its number.
            m_port = data >= kAllPortsData ? kAllPorts : data;
        } else {
            ports->setCurrentIndex(std::max(0, ports->findData(m_port)));
        }
    }
    // This comes before ShowSettings because it may change m_bank, which ShowSettings reads: all
    // ports force all banks.
    UpdateEnabling();
    ShowSettings();
    return true;
}

// Loads the selected bank's values from m_devices into the members and then shows them. Choices in
// the controls that Store has not yet taken are replaced.
void CInstrumentSettingsDialog::ShowSettings() {
    if (const CMidiOutDevice* device = DeviceOfPort(m_port)) {
        // A negative m_bank reads entry 0.
        const size_t entry = static_cast<size_t>(std::max(m_bank, 0));
        // A bank the device has no entry for keeps the values shown before, which gives the user a
        // starting point; Store creates the entry on OK.
        if (entry < device->banks.size()) {
            const TMidiBank& bank = device->banks[entry];
            m_instrumentSet = bank.instrumentNames;
            m_drumSet = bank.drumKitNames;
            m_mask = bank.drumChannels;
        }
    }
    // The clamp keeps a set number outside the six entries from leaving the list without a
    // selection.
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kInstrumentSet))) combo->setCurrentIndex(std::clamp(m_instrumentSet, 0, 5));
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kDrumSet)))
        combo->setCurrentIndex(std::clamp(m_drumSet - kDrumSetOffset, 0, 5));
    for (int k = 0; k < 16; ++k) {
        // Bit k stands for channel k + 1: a mask of 0x0200 has bit 9 set, so channel 10 shows as a
        // drum channel. Checking one button of a column releases the other through their group.
        const bool drum = (m_mask >> k) & 1;
        CheckDlgButton(drum ? DrumButton(k) : InstrumentButton(k), true);
    }
}

// Brings the bank controls in line with m_port and m_bank. Call it after either has changed and
// before ShowSettings.
void CInstrumentSettingsDialog::UpdateEnabling() {
    const bool allPorts = m_port == kAllPorts;
    if (allPorts) m_bank = kAllBankEntries;
    EnableDlgItem(kAllBanks, !allPorts);
    EnableDlgItem(kBankLabel, !allPorts);
    const bool allBanks = m_bank == kAllBankEntries;
    CheckDlgButton(kAllBanks, allBanks);
    // While this is set, CheckBankText and OnBankLeft return at once, so the dialog's own writing
    // is not taken for a bank typed by the user.
    m_checking = true;
    // Remembered as the text to return to when the next typing is refused.
    m_lastBankText = allBanks ? std::string() : std::to_string(m_bank);
    SetDlgItemText(kBank, m_lastBankText);
    m_checking = false;
    EnableDlgItem(kBank, !allBanks);
    EnableDlgItem(kBankScroll, !allBanks);
}

void CInstrumentSettingsDialog::StepBank(int delta) {
    if (m_bank == kAllBankEntries) return;
    // At either end a further step has no effect: from bank 0, a step of -1 stays at 0.
    m_bank = std::clamp(m_bank + delta, 0, kMaxBank);
    UpdateEnabling();
    ShowSettings();
}

// Checks the typed bank and undoes a change that is not a bank number. It also returns true when
// there is nothing to check: no field, a disabled field or a write by the dialog itself.
bool CInstrumentSettingsDialog::CheckBankText() {
    auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kBank));
    if (edit == nullptr || !edit->isEnabled() || m_checking) return true;
    const std::string text = edit->text().toStdString();
    // Digits only and at most five of them, so that std::stoi below neither throws nor overflows;
    // the largest text it can get is 99999. An empty text fails as well, so deleting the last
    // digit brings it back.
    bool valid = !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (valid) valid = std::stoi(text) <= kMaxBank;
    if (valid) {
        m_lastBankText = text;
        return true;
    }
    // The change is undone: the last text that was a bank comes back.
    m_checking = true;
    edit->setText(QString::fromStdString(m_lastBankText));
    m_checking = false;
    QApplication::beep();
    // Selected, so that the next digit typed replaces the restored text.
    edit->selectAll();
    return false;
}

void CInstrumentSettingsDialog::OnBankEdited() { CheckBankText(); }

void CInstrumentSettingsDialog::OnBankLeft() {
    if (m_checking || m_bank == kAllBankEntries) return;
    CheckBankText();
    int value = 0;
    // An unchanged bank must return here. OnOK calls this method first, and a ShowSettings for the
    // same bank would overwrite the user's choices before OnOK reads them.
    if (!GetDlgItemInt(kBank, value) || value < 0 || value > kMaxBank || value == m_bank) return;
    m_bank = value;
    UpdateEnabling();
    ShowSettings();
}

void CInstrumentSettingsDialog::OnControlCommand(int id) {
    switch (id) {
        case kPort: {
            auto* ports = dynamic_cast<QComboBox*>(GetDlgItem(kPort));
            // With nothing selected the list counts as set to all ports.
            const int data = ports != nullptr && ports->currentIndex() >= 0 ? ports->currentData().toInt() : kAllPortsData;
            m_port = data >= kAllPortsData ? kAllPorts : data;
            // A newly chosen port starts with all its banks selected, whatever bank was shown for
            // the last one.
            m_bank = kAllBankEntries;
            UpdateEnabling();
            ShowSettings();
            return;
        }
        case kAllBanks:
            // Unchecking the box leads to bank 0, the first single bank.
            m_bank = IsDlgButtonChecked(kAllBanks) ? kAllBankEntries : 0;
            UpdateEnabling();
            ShowSettings();
            return;
        case kSaveNames: SaveNames(); return;
        case kLoadNames: LoadNames(); return;
        case kEditNames: {
            CInstrumentSettingsDialogCustom names;
            names.DoModal();
            return;
        }
        default: CDialog::OnControlCommand(id);
    }
}

// Writes one set of values into the dialog's copy of a device, for the bank or banks that m_bank
// selects. A number outside the list is ignored.
void CInstrumentSettingsDialog::Store(int deviceNumber, int instrumentSet, int drumSet, uint16_t mask) {
    const int index = deviceNumber + 1;
    if (index < 0 || index >= static_cast<int>(m_devices.size())) return;
    std::vector<TMidiBank>& banks = m_devices[static_cast<size_t>(index)].banks;
    const TMidiBank values{instrumentSet, drumSet, mask};
    if (m_bank == kAllBankEntries) {
        // With all banks selected the existing entries are overwritten and none is added.
        for (TMidiBank& bank : banks) bank = values;
        return;
    }
    // The list grows up to the chosen bank: storing bank 5 in a device with two entries makes six,
    // of which 2 to 4 hold default values.
    if (static_cast<size_t>(m_bank) >= banks.size()) banks.resize(static_cast<size_t>(m_bank) + 1, TMidiBank{});
    banks[static_cast<size_t>(m_bank)] = values;
}

void CInstrumentSettingsDialog::OnOK() {
    // A bank typed and not yet left counts.
    OnBankLeft();
    uint16_t mask = 0;
    // A channel counts as a drum channel when its instrument button is off, the reverse of what
    // ShowSettings does. With only channel 10 on drums the mask is 0x0200.
    for (int k = 0; k < 16; ++k)
        if (!IsDlgButtonChecked(InstrumentButton(k))) mask = static_cast<uint16_t>(mask | (1u << k));
    auto* instruments = dynamic_cast<QComboBox*>(GetDlgItem(kInstrumentSet));
    auto* drums = dynamic_cast<QComboBox*>(GetDlgItem(kDrumSet));
    const int instrumentSet = instruments != nullptr ? std::max(0, instruments->currentIndex()) : 0;
    // The list index becomes a set number again: the third drum kit, index 2, is set 8. A list
    // without a selection, index -1, counts as its first entry.
    const int drumSet = (drums != nullptr ? std::max(0, drums->currentIndex()) : 0) + kDrumSetOffset;
    if (m_port == kAllPorts) {
        auto* ports = dynamic_cast<QComboBox*>(GetDlgItem(kPort));
        // The port list and not m_devices is walked, so that only open outputs receive the values;
        // the entry for all devices is no device and is skipped.
        for (int i = 0; ports != nullptr && i < ports->count(); ++i) {
            const int data = ports->itemData(i).toInt();
            if (data != kAllPortsData) Store(data, instrumentSet, drumSet, mask);
        }
    } else {
        Store(m_port, instrumentSet, drumSet, mask);
    }
    EndDialog(IDOK);
}

void CInstrumentSettingsDialog::SaveNames() {
    std::string path;
    if (!ChooseNamesFile(true, path)) return;
    // What is written are the program's custom names, both instruments and drums, not anything
    // chosen in this dialog.
    if (!SaveCustomInstrumentNames(kNameSetCustomInstruments, kNameSetCustomDrums, path, GetProgramProperties()))
        QvMessageBox(kIdsCannotSaveNames, WithPath(kIdsCannotSaveNames, path), qvmb::kOk | qvmb::kIconWarning);
}

void CInstrumentSettingsDialog::LoadNames() {
    std::string path;
    if (!ChooseNamesFile(false, path)) return;
    if (!LoadCustomInstrumentNames(path, GetProgramProperties()))
        QvMessageBox(kIdsCannotLoadNames, WithPath(kIdsCannotLoadNames, path), qvmb::kOk | qvmb::kIconWarning);
    // Both lists move to the custom sets. The names are loaded at once, but this choice reaches
    // the devices only with OK.
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kInstrumentSet))) combo->setCurrentIndex(kCustomEntry);
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kDrumSet))) combo->setCurrentIndex(kCustomEntry);
}

bool EditInstrumentSettings(CMidiPortManager& ports, CSettingsStore& profile) {
    // The dialog takes the devices by value, so Cancel leaves the manager's banks as they were.
    CInstrumentSettingsDialog dialog(ports.GetOutputDevices(), ports.GetOpenOutputs());
    if (dialog.DoModal() != IDOK) return false;
    // The banks must be applied first, because the text stored in the profile is read back from
    // the manager.
    ports.ApplyBanks(dialog.GetDevices());
    profile.WriteString(kBankSettingsSection, kBankSettingsKey, ports.GetStoredBanks());
    return true;
}

// ---- Custom Instrument Names

namespace instrumentsettingsdlg {

// Enter on the list starts an edit; the arrow keys in the editor commit it and move a line.
class CKeyFilter : public QObject {
public:
    // The filter is given the watched widget as its parent at each use here, so Qt deletes it
    // together with that widget.
    CKeyFilter(std::function<bool(int key)> onKey, QObject* parent) : QObject(parent), m_onKey(std::move(onKey)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        // The callback's answer decides the key's fate: true consumes it, false lets the widget
        // handle it as usual.
        return m_onKey(static_cast<QKeyEvent*>(event)->key());
    }

private:
    std::function<bool(int key)> m_onKey;
};

// A press anywhere in the dialog outside the editor (a disabled list passes its presses on).
class CPressFilter : public QObject {
public:
    CPressFilter(std::function<void()> onPress, QObject* parent) : QObject(parent), m_onPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The press is only reported and never consumed, so it still does its normal work.
        if (event->type() == QEvent::MouseButtonPress) m_onPress();
        return false;
    }

private:
    std::function<void()> m_onPress;
};

}  // namespace instrumentsettingsdlg

using namespace instrumentsettingsdlg;

CInstrumentSettingsDialogCustom::CInstrumentSettingsDialogCustom() : CDialog("Custom Instrument Names", 250, 220) {}

void CInstrumentSettingsDialogCustom::OnCreateControls() {
    auto* tabs = new QTabBar;
    tabs->addTab(QvText(QvLoadString(kIdsInstrumentsTab)));
    tabs->addTab(QvText(QvLoadString(kIdsDrumsTab)));
    QObject::connect(tabs, &QTabBar::currentChanged, [this](int tab) {
        // A change to the tab already shown is ignored, which spares a needless refill of the
        // list.
        if (tab != m_tab) SelectTab(tab);
    });
    AddControl(kTabs, tabs, {7, 7, 170, 14});
    auto* list = new QTreeWidget;
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("Name")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    AddControl(kList, list, {7, 22, 170, 190});
    list->setColumnWidth(0, MapDialogRect({19, 0, 0, 0}).x() + 8);
    QObject::connect(list, &QTreeWidget::itemClicked, [this](QTreeWidgetItem*, int) {
        if (!m_editing) StartEdit();
    });
    QObject::connect(list, &QTreeWidget::currentItemChanged, [this]() { UpdateEnabling(); });
    list->installEventFilter(new CKeyFilter(
        [this](int key) {
            // StartEdit's result is passed on, so Enter is consumed only when an edit really
            // began.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_editing) return StartEdit();
            return false;
        },
        list));
    // The position given here is provisional; StartEdit moves the editor over the chosen line each
    // time.
    QLineEdit* edit = AddEdit(kLineEdit, {30, 0, 140, 12});
    edit->installEventFilter(new CKeyFilter(
        [this](int key) {
            if (!m_editing || (key != Qt::Key_Up && key != Qt::Key_Down)) return false;
            // From the first line Up gives -1 and from the last Down gives 128. The name is then
            // committed and editing ends without moving on.
            const int next = m_editLine + (key == Qt::Key_Up ? -1 : 1);
            // Committing must come first, since StartEdit refuses to begin while another edit is
            // open.
            CommitEdit();
            if (next >= 0 && next < 128) {
                SelectLine(next);
                StartEdit();
            }
            return true;
        },
        edit));
    edit->hide();
    AddButton(kEdit, "&Edit", {184, 22, 59, 14});
    AddButton(kClear, "&Clear", {184, 40, 59, 14});
    AddButton(kClearAll, "Clear &All", {184, 58, 59, 14});
    AddButton(kTakeNames, "&Take names from:", {184, 84, 59, 14});
    AddDropList(kTakeNamesFrom, {184, 100, 59, 12});
    AddButton(IDOK, "OK", {184, 180, 59, 14}, true);
    AddButton(IDCANCEL, "Cancel", {184, 198, 59, 14});
}

bool CInstrumentSettingsDialogCustom::OnInitDialog() {
    for (int n = 0; n < 128; ++n) {
        // Working copies: index 0 holds the instrument names and index 1 the drum names, the same
        // numbers as the tabs. Edits stay here until OnOK, so Cancel simply drops them.
        m_names[0][static_cast<size_t>(n)] = GetInstrumentName(static_cast<unsigned>(n), kNameSetCustomInstruments);
        m_names[1][static_cast<size_t>(n)] = GetInstrumentOrDrumName(static_cast<unsigned>(n), kNameSetCustomDrums);
    }
    m_tab = 0;
    m_editing = false;
    m_editLine = -1;
    Fill();
    // A press that reaches the window itself commits an open edit; without one CommitEdit does
    // nothing.
    GetWindow()->installEventFilter(new CPressFilter([this]() { CommitEdit(); }, GetWindow()));
    return true;
}

void CInstrumentSettingsDialogCustom::OnDestroy() {
    // Cleared so that a late callback finds no edit to commit while the controls go away.
    m_editing = false;
    m_editLine = -1;
}

// Rebuilds the list and the choice of source sets for the current tab, keeping the selected line,
// the scroll position and the chosen source.
void CInstrumentSettingsDialogCustom::Fill() {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    if (list == nullptr) return;
    const int selected = list->currentItem() != nullptr ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    const int top = list->topLevelItemCount() > 0 ? list->verticalScrollBar()->value() : 0;
    {
        // Clearing and refilling would otherwise report changes of the current line, each leading
        // to UpdateEnabling; one call at the end is enough.
        const QSignalBlocker block(list);
        list->clear();
        for (int n = 0; n < 128; ++n) {
            auto* item = new QTreeWidgetItem({QString::number(n + 1), QvText(m_names[size_t(m_tab)][size_t(n)])});
            list->addTopLevelItem(item);
        }
        if (selected >= 0) list->setCurrentItem(list->topLevelItem(selected));
    }
    // Done after the selection is restored, because making an item current may scroll the list to
    // it.
    list->verticalScrollBar()->setValue(top);
    if (auto* sets = dynamic_cast<QComboBox*>(GetDlgItem(kTakeNamesFrom))) {
        const int kept = std::max(0, sets->currentIndex());
        sets->clear();
        // The tab shifts the range: entry 2 is set 2 on the instrument tab and set 8 on the drum
        // tab.
        for (int i = 0; i < kDrumSetOffset; ++i) sets->addItem(QvText(GetNameSetName(i + m_tab * kDrumSetOffset)));
        sets->setCurrentIndex(kept);
    }
    UpdateEnabling();
}

void CInstrumentSettingsDialogCustom::UpdateLine(int n) {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(n) : nullptr;
    // Rewrites one row in place, so selection and scroll position are not disturbed as by a full
    // refill.
    if (item != nullptr) item->setText(1, QvText(m_names[size_t(m_tab)][size_t(n)]));
}

void CInstrumentSettingsDialogCustom::SelectTab(int tab) {
    // No change during an edit: m_editLine belongs to the current tab, and its text would be
    // stored under the other one.
    if (m_editing || tab < 0 || tab > 1) return;
    m_tab = tab;
    if (auto* tabs = dynamic_cast<QTabBar*>(GetDlgItem(kTabs)); tabs != nullptr && tabs->currentIndex() != tab) {
        // Blocked so that moving the bar from here does not call back into this method.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(tab);
    }
    Fill();
}

void CInstrumentSettingsDialogCustom::SelectLine(int n) {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    if (list != nullptr && n >= 0 && n < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(n));
}

// During an edit everything that could change the tab or the names from outside is off. OK and
// Cancel stay on, as they end the edit.
void CInstrumentSettingsDialogCustom::UpdateEnabling() {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    const bool lineSelected = list != nullptr && list->currentItem() != nullptr;
    EnableDlgItem(kTabs, !m_editing);
    EnableDlgItem(kClearAll, !m_editing);
    EnableDlgItem(kTakeNames, !m_editing);
    EnableDlgItem(kTakeNamesFrom, !m_editing);
    EnableDlgItem(kEdit, lineSelected && !m_editing);
    EnableDlgItem(kClear, lineSelected && !m_editing);
}

// Opens the editor over the current line's name. Returns false, with nothing changed, when an edit
// is already open or no line is current.
bool CInstrumentSettingsDialogCustom::StartEdit() {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kLineEdit));
    if (m_editing || list == nullptr || edit == nullptr || list->currentItem() == nullptr) return false;
    m_editLine = list->indexOfTopLevelItem(list->currentItem());
    // Scrolling comes first, because the rectangle read next is relative to what is visible.
    list->scrollToItem(list->currentItem());
    // Over the name of the line, its own left edge and width kept, centred on the line.
    const QRect line = list->visualItemRect(list->currentItem());
    const QPoint centre = list->viewport()->mapTo(GetWindow(), line.center());
    QRect place = edit->geometry();
    place.moveLeft(list->viewport()->mapTo(GetWindow(), QPoint(list->columnViewportPosition(1), 0)).x());
    place.setWidth(list->viewport()->width() - list->columnViewportPosition(1));
    // Centred on the row even where the editor is taller: a centre at 100 and a height of 20 give
    // a top of 90.
    place.moveTop(centre.y() - place.height() / 2);
    edit->setGeometry(place);
    edit->setText(QvText(m_names[size_t(m_tab)][size_t(m_editLine)]));
    edit->selectAll();
    edit->show();
    edit->raise();
    // The editor takes the focus before the list is disabled, since Qt moves the focus elsewhere
    // when the widget holding it is disabled.
    edit->setFocus();
    list->setEnabled(false);
    m_editing = true;
    UpdateEnabling();
    return true;
}

// Stores the typed text, even an empty one, in the working copy, updates the row and closes the
// editor.
void CInstrumentSettingsDialogCustom::CommitEdit() {
    if (!m_editing) return;
    if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(kLineEdit)))
        m_names[size_t(m_tab)][size_t(m_editLine)] = QvFromQt(edit->text());
    UpdateLine(m_editLine);
    EndEdit();
}

// Closes the editor without storing its text, which is all that Cancel needs; CommitEdit stores
// first and then comes here.
void CInstrumentSettingsDialogCustom::EndEdit() {
    if (!m_editing) return;
    if (QWidget* edit = GetDlgItem(kLineEdit)) edit->hide();
    m_editing = false;
    if (QWidget* list = GetDlgItem(kList)) {
        // The list must be enabled again before it can take the focus.
        list->setEnabled(true);
        list->setFocus();
    }
    UpdateEnabling();
}

void CInstrumentSettingsDialogCustom::OnControlCommand(int id) {
    auto* list = dynamic_cast<QTreeWidget*>(GetDlgItem(kList));
    switch (id) {
        case kEdit: StartEdit(); return;
        case kClear:
            if (m_editing || list == nullptr || list->currentItem() == nullptr) return;
            {
                const int n = list->indexOfTopLevelItem(list->currentItem());
                m_names[size_t(m_tab)][size_t(n)].clear();
                UpdateLine(n);
            }
            return;
        case kClearAll:
            if (m_editing) return;
            // Clears the names of the visible tab only; the other tab keeps its own.
            for (std::string& name : m_names[size_t(m_tab)]) name.clear();
            Fill();
            return;
        case kTakeNames: {
            if (m_editing) return;
            auto* sets = dynamic_cast<QComboBox*>(GetDlgItem(kTakeNamesFrom));
            const int index = sets != nullptr ? std::max(0, sets->currentIndex()) : 0;
            for (int n = 0; n < 128; ++n) {
                // Copies all 128 names of the chosen set over the visible tab, replacing what was
                // edited there. Entry 2 takes set 2 for instruments and set 8 for drums.
                m_names[size_t(m_tab)][size_t(n)] =
                    m_tab == 0 ? GetInstrumentName(static_cast<unsigned>(n), index)
                               : GetInstrumentOrDrumName(static_cast<unsigned>(n), index + kDrumSetOffset);
            }
            Fill();
            return;
        }
        default: CDialog::OnControlCommand(id);
    }
}

void CInstrumentSettingsDialogCustom::OnOK() {
    // OK during an edit, by button or by Enter, only finishes that edit and leaves the dialog
    // open; the next OK closes it.
    if (m_editing) {
        CommitEdit();
        return;
    }
    // Both tabs are handed over, not just the visible one.
    for (int n = 0; n < 128; ++n) {
        SetCustomInstrumentName(n, m_names[0][size_t(n)]);
        SetCustomDrumName(n, m_names[1][size_t(n)]);
    }
    EndDialog(IDOK);
}

void CInstrumentSettingsDialogCustom::OnCancel() {
    // The first Cancel gives up only the text being typed; the next one closes the dialog and
    // drops the working copies.
    if (m_editing) {
        EndEdit();
        return;
    }
    EndDialog(IDCANCEL);
}
