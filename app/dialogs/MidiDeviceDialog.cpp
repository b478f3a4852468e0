/*
 * Lets the user choose the MIDI inputs and outputs to open and applies the choice to the running
 * program. Enumerate builds the device lists and turns the open devices into masks, FillLists
 * shows them together with stored names that have no device, and OnOK reads the rows back into
 * masks and profile names. The m_filling flag marks the bulk selection changes of FillLists and
 * ApplyOutputRule, so that these do not set off the output rule again. EditMidiDevices copies the
 * port manager's state in, runs the dialog, and on OK hands the result back before it restarts
 * inputs, outputs and echo.
 */
#include "app/dialogs/MidiDeviceDialog.h"

#include <QAbstractItemView>
#include <QFont>
#include <QListWidget>
#include <QListWidgetItem>
#include <QVariant>

#include <algorithm>

#include "app/Quavertine4Doc.h"
#include "app/playback/MidiConsole.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/Frames.h"
#include "score/containers/Score.h"
#include "score/settings/PreferenceIds.h"

namespace {

// The bare device name of a row. The visible text may carry " (missing)", so the names for the
// profile are read from here.
constexpr int kNameRole = Qt::UserRole + 1;

// Adds the stored names no listed device carries, as missing items; true when one of the stored
// names is present (the mask then stands for the stored choice, not for a stand-in).
template <class TDevice>
bool AddMissing(QListWidget& list, const std::vector<TDevice>& devices, const std::string& stored) {
    bool anyPresent = false;
    for (const std::string& name : SplitDeviceNames(stored)) {
        // Devices past kMaxListed get no row, so one found there counts as absent and its stored
        // name is listed as missing.
        const auto listed = std::min<size_t>(devices.size(), CMidiDeviceDialog::kMaxListed);
        const bool present = std::any_of(devices.begin(), devices.begin() + long(listed),
                                         [&](const TDevice& device) { return device.GetName() == name; });
        anyPresent = anyPresent || present;
        // A name stored twice gets one missing row: the second pass finds the text the first one
        // added.
        if (present || list.findItems(QString::fromStdString(name + " (missing)"), Qt::MatchExactly).size() > 0) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(name + " (missing)"), &list);
        item->setData(Qt::UserRole, CMidiDeviceDialog::kMissingDevice);
        item->setData(kNameRole, QString::fromStdString(name));
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
        item->setForeground(Qt::darkRed);
    }
    return anyPresent;
}

// Rebuilds a list and its selection. Example: "A" is stored, the devices are "Mapper" and "B", and
// the mask holds Mapper. The list grows from 2 rows to 3 and no stored name is present, so standIn
// is true and only the row of "A" is selected. If "B" were stored too, the mask would decide the
// two device rows.
template <class TDevice>
void Fill(QListWidget& list, const std::vector<TDevice>& devices, uint32_t mask, const std::string& stored) {
    list.clear();
    for (size_t i = 0; i < devices.size() && i < size_t(CMidiDeviceDialog::kMaxListed); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(devices[i].GetName()), &list);
        item->setData(Qt::UserRole, devices[i].GetNumber());
        item->setData(kNameRole, QString::fromStdString(devices[i].GetName()));
    }
    const int deviceCount = list.count();
    const bool anyPresent = AddMissing(list, devices, stored);
    // When every stored device is gone, the open device only stands in for them: the list shows the
    // stored choice.
    const bool standIn = !anyPresent && list.count() > deviceCount;
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        const int number = item->data(Qt::UserRole).toInt();
        item->setSelected(number == CMidiDeviceDialog::kMissingDevice || (!standIn && IsDeviceInMask(number, mask)));
    }
}

// The mask and the names of a list's selected items, in list order.
uint32_t ReadSelection(const QListWidget& list, std::string& names) {
    uint32_t mask = 0;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        if (!item->isSelected()) continue;
        const int number = item->data(Qt::UserRole).toInt();
        // A missing device has no number to turn into a bit, so it adds just its name. With only
        // missing rows selected the mask is 0, yet the names are still returned.
        if (number != CMidiDeviceDialog::kMissingDevice) mask |= DeviceMaskBit(number);
        names += item->data(kNameRole).toString().toStdString() + "\n";
    }
    return mask;
}

// The open devices of the port manager's lists, found by name on fresh lists (a device added or
// gone since renumbers the ones after it).
template <class TDevice>
uint32_t MaskByName(const std::vector<TDevice>& open, uint32_t mask, const std::vector<TDevice>& fresh) {
    // Numbers from the two lists must not be mixed: the old one tests the old mask, the fresh one
    // makes the new bit. If "Synth" was open as number 3 and is now number 2, the result holds the
    // bit for 2. An open device whose name is gone drops out, and two with the same name both
    // resolve to the first match.
    uint32_t found = 0;
    for (const TDevice& device : open) {
        if (!IsDeviceInMask(device.GetNumber(), mask)) continue;
        const auto it = std::find_if(fresh.begin(), fresh.end(), [&](const TDevice& d) { return d.GetName() == device.GetName(); });
        if (it != fresh.end()) found |= DeviceMaskBit(it->GetNumber());
    }
    return found;
}

}  // namespace

CMidiDeviceDialog::CMidiDeviceDialog(const CMidiPortManager* manager, TProbe probe, CSettingsStore* profile)
    : CDialog("Midi devices", 260, 150), m_manager(manager), m_probe(std::move(probe)), m_profile(profile) {
    Enumerate();
}

CSettingsStore& CMidiDeviceDialog::Profile() const { return m_profile != nullptr ? *m_profile : CSettingsStore::Instance(); }

// Probes again and replaces both lists. In the constructor outputs is still empty, so there are no
// banks to carry over; on a Refresh the old entries are the ones the caller put in. The lookup has
// to finish before outputs is overwritten.
void CMidiDeviceDialog::Enumerate() {
    const TMidiDeviceNames names = m_probe ? m_probe() : TMidiDeviceNames{};
    inputs = EnumerateMidiInDevices(names);
    std::vector<CMidiOutDevice> fresh = EnumerateMidiOutDevices(names);
    // A device still present keeps its instrument settings, whatever number it now has.
    for (CMidiOutDevice& device : fresh) {
        const auto old = std::find_if(outputs.begin(), outputs.end(),
                                      [&](const CMidiOutDevice& d) { return d.GetName() == device.GetName(); });
        if (old != outputs.end()) device.banks = old->banks;
    }
    outputs = std::move(fresh);
    // The masks come last because they are expressed in the numbers of the fresh lists. They
    // follow what the manager has open, not the rows selected in the dialog.
    outputMask = m_manager != nullptr ? MaskByName(m_manager->GetOutputDevices(), m_manager->GetOpenOutputs(), outputs) : 1;
    inputMask = m_manager != nullptr ? MaskByName(m_manager->GetInputDevices(), m_manager->GetOpenInputs(), inputs) : 0;
}

void CMidiDeviceDialog::OnCreateControls() {
    AddStatic(0xFFFF, "&Input:", {7, 7, 120, 9});
    m_inputList = new QListWidget;
    m_inputList->setSelectionMode(QAbstractItemView::MultiSelection);
    AddControl(kInputList, m_inputList, {7, 18, 120, 90});
    AddStatic(0xFFFF, "&Output:", {133, 7, 120, 9});
    m_outputList = new QListWidget;
    m_outputList->setSelectionMode(QAbstractItemView::MultiSelection);
    AddControl(kOutputList, m_outputList, {133, 18, 120, 90});
    AddButton(kRefresh, "Refresh Midi Devices", {7, 113, 90, 14});
    AddCheckBox(kModWheel, "Use Mod Wheel Controller for Velocity", {103, 115, 150, 10});
    AddButton(IDOK, "OK", {145, 131, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {203, 131, 50, 14});
}

bool CMidiDeviceDialog::OnInitDialog() {
    FillLists();
    CheckDlgButton(kModWheel, modWheel);
    // Connected after the first fill. The list is also the context object, so the connection ends
    // with the list.
    QObject::connect(m_outputList, &QListWidget::itemSelectionChanged, m_outputList, [this]() {
        if (!m_filling) ApplyOutputRule();
    });
    return true;
}

void CMidiDeviceDialog::FillLists() {
    // Clearing the list and selecting rows emit itemSelectionChanged; without the flag the output
    // rule would run on a half-filled list and change the selection being restored.
    m_filling = true;
    Fill(*m_inputList, inputs, inputMask, Profile().GetString(kMidiDevsSection, kInputNamesKey, ""));
    Fill(*m_outputList, outputs, outputMask, Profile().GetString(kMidiDevsSection, kOutputNamesKey, ""));
    m_filling = false;
}

void CMidiDeviceDialog::ApplyOutputRule() {
    // The list pointer is null once the dialog is destroyed, and an empty list has no first row to
    // fall back on.
    if (m_outputList == nullptr || m_outputList->count() == 0) return;
    // Each setSelected below signals at once, so the flag keeps this method from being entered
    // again from its own changes.
    m_filling = true;
    QListWidgetItem* first = m_outputList->item(0);
    const int selected = int(m_outputList->selectedItems().size());
    if (selected == 0) {
        first->setSelected(true);
    } else if (selected > 1 && first->isSelected()) {
        // The MIDI Mapper is never combined with other outputs.
        for (int i = 1; i < m_outputList->count(); ++i) m_outputList->item(i)->setSelected(false);
    }
    m_filling = false;
}

void CMidiDeviceDialog::OnControlCommand(int id) {
    if (id != kRefresh) return CDialog::OnControlCommand(id);
    // The selection is rebuilt from the open devices and the stored names, so clicks not yet
    // confirmed with OK are not carried over. The check box keeps its state.
    Enumerate();
    FillLists();
}

void CMidiDeviceDialog::OnOK() {
    std::string inputNames;
    std::string outputNames;
    inputMask = ReadSelection(*m_inputList, inputNames);
    // Makes sure an output is chosen before the rows are read. A selected missing row counts as a
    // choice, so the first row is not added to it. Inputs have no such fallback and may stay
    // empty.
    if (m_outputList->selectedItems().empty() && m_outputList->count() > 0) m_outputList->item(0)->setSelected(true);
    outputMask = ReadSelection(*m_outputList, outputNames);
    Profile().WriteString(kMidiDevsSection, kInputNamesKey, inputNames);
    Profile().WriteString(kMidiDevsSection, kOutputNamesKey, outputNames);
    modWheel = IsDlgButtonChecked(kModWheel);
    // Only the names are saved at this point; the ports change after the dialog returns, when the
    // caller passes the public lists and masks on.
    EndDialog(IDOK);
}

// Only forgets the pointers. The accessors below test for null and then report empty lists.
void CMidiDeviceDialog::OnDestroy() {
    m_inputList = nullptr;
    m_outputList = nullptr;
}

std::vector<std::string> CMidiDeviceDialog::GetItemTexts(bool output) const {
    std::vector<std::string> texts;
    const QListWidget* list = output ? m_outputList : m_inputList;
    for (int i = 0; list != nullptr && i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// Selecting an output row signals like a click, so other rows may have changed by the time this
// returns. An index outside the list is ignored.
void CMidiDeviceDialog::SelectItem(bool output, int index, bool select) {
    QListWidget* list = output ? m_outputList : m_inputList;
    if (list != nullptr && index >= 0 && index < list->count()) list->item(index)->setSelected(select);
}

std::vector<int> CMidiDeviceDialog::GetSelectedItems(bool output) const {
    std::vector<int> rows;
    const QListWidget* list = output ? m_outputList : m_inputList;
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
        if (list->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

bool EditMidiDevices() {
    CMidiPortManager* manager = GetMidiPortManager();
    if (manager == nullptr) return false;
    CMidiDeviceDialog dialog(manager);
    // Replaces what the constructor probed with the manager's own lists. Lists and masks have to
    // come from the same source, because a mask bit means nothing without the numbering it was
    // made for.
    dialog.inputs = manager->GetInputDevices();
    dialog.outputs = manager->GetOutputDevices();
    dialog.inputMask = manager->GetOpenInputs();
    dialog.outputMask = manager->GetOpenOutputs();
    dialog.modWheel = g_pApp != nullptr && g_pApp->GetInternalBool(kSettingVelocityAsMod);
    if (dialog.DoModal() != IDOK) return false;
    if (g_pApp != nullptr) {
        g_pApp->SetInternalBool(kSettingVelocityAsMod, dialog.modWheel);
        // The switch changes what the scores' velocities read from: their times are worked out again.
        for (CDocument* document : g_pApp->GetOpenDocuments()) {
            auto* score = dynamic_cast<CQuavertine4Doc*>(document);
            if (score != nullptr && score->GetScore() != nullptr) score->GetScore()->ComputeVoiceTimes();
        }
    }
    // The ports must be set before the refreshes below, which work on the manager's new devices.
    // From here on a false result no longer means that nothing changed.
    manager->SetDevices(dialog.outputs, dialog.outputMask, dialog.inputs, dialog.inputMask);
    // The inputs, the outputs and the MIDI Thru echo follow the new devices.
    if (GetMidiPlayback(true) == nullptr) return false;
    RefreshMidiInputs();
    RefreshMidiOutputs();
    if (!RestartMidiEcho()) return false;
    // An open console lists the new ports: it opens again, for the active window's document.
    if (CMidiConsole* console = CMidiConsole::Get()) {
        // The document is taken before CloseNow, while the console is still there to ask. The
        // active window's document replaces it only if it has MIDI data; otherwise the console
        // returns for the one it had.
        CQuavertine4Doc* document = console->GetDocument();
        if (g_pApp != nullptr && g_pApp->GetMainWnd() != nullptr) {
            if (CMDIChildWnd* active = g_pApp->GetMainWnd()->GetActiveChild()) {
                if (auto* shown = dynamic_cast<CQuavertine4Doc*>(active->GetActiveDocument()); shown != nullptr && shown->GetMidi() != nullptr) {
                    document = shown;
                }
            }
        }
        CMidiConsole::CloseNow();
        if (document != nullptr) CMidiConsole::Toggle(*document);
    }
    return true;
}
