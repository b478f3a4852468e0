/*
 * Edits an ordered list of plug-in paths in a list widget and turns it back into one setting text.
 * While the dialog runs, the widget itself holds the edited paths: commands change its items, set
 * m_changed and then refresh the buttons, which depend on both. Apply collects the items, writes
 * the setting and reloads an open synthesizer; OK does the same only after a change. Rows count
 * from 0, -1 means no selection, and row 0 has stricter rules than the others.
 */
#include "dialogs/NativePlaybackSetupDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QList>
#include <QListWidget>
#include <QListWidgetItem>
#include <QString>

#include <utility>

#include "edit/PropertiesOwner.h"
#include "midi/synth/NativeSoundsPlayer.h"
#include "midi/synth/VstHost.h"
#include "platform/qt/FileDialog.h"

namespace {

// Internal setting: the plug-in paths, each ended by a newline.
constexpr int kSettingPluginList = 1824;

CNativePlaybackSetupDialog* g_registered = nullptr;

// The synthesizer device is open while its player exists.
CNativeSoundsPlayer* OpenSynthesizer() { return CNativeSoundsPlayer::GetActive(); }

}  // namespace

CNativePlaybackSetupDialog::CNativePlaybackSetupDialog(IPropertiesOwner* settings, std::string defaultPlugin)
    : CDialog("VST Playback Setup", 292, 164), m_settings(settings), m_defaultPlugin(std::move(defaultPlugin)) {
    g_registered = this;
}

// If dialogs A and B are built in that order, B is the registered one; the comparison keeps A's
// end from clearing B's registration.
CNativePlaybackSetupDialog::~CNativePlaybackSetupDialog() {
    if (g_registered == this) g_registered = nullptr;
}

CNativePlaybackSetupDialog* CNativePlaybackSetupDialog::GetRegistered() { return g_registered; }

// The entries "a.so", "" and "b.so" give two lines, "a.so" and "b.so"; no entries give an empty
// text.
std::string CNativePlaybackSetupDialog::JoinEntries(const std::vector<std::string>& entries) {
    std::string setting;
    for (const std::string& entry : entries) {
        if (!entry.empty()) setting += entry + '\n';
    }
    return setting;
}

void CNativePlaybackSetupDialog::OnCreateControls() {
    AddStatic(-1, "VST &Plugins:", {7, 7, 120, 10});
    m_list = new QListWidget;
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AddControl(kList, m_list, {7, 19, 210, 96});
    // The selection, not the current row: the row changes before the selection follows it.
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, [this]() { UpdateButtons(); });
    AddButton(kAdd, "&Add...", {225, 19, 60, 14});
    AddButton(kChange, "C&hange...", {225, 36, 60, 14});
    AddButton(kMoveUp, "Move &Up", {225, 53, 60, 14});
    AddButton(kMoveDown, "Move &Down", {225, 70, 60, 14});
    AddButton(kRemove, "&Remove", {225, 87, 60, 14});
    AddButton(kDefaultPlugins, "De&fault Plugins", {225, 104, 60, 14});
    AddButton(kShowEditor, "Show &Editor", {7, 121, 70, 14});
    AddButton(kShowParameters, "Show Para&meters", {81, 121, 70, 14});
    AddCheckBox(kModWheel, "Use Mod &Wheel Controller for Velocity", {7, 143, 150, 10});
    AddButton(IDOK, "OK", {161, 141, 40, 14}, true);
    AddButton(IDCANCEL, "Cancel", {204, 141, 40, 14});
    AddButton(kApply, "A&pply", {247, 141, 38, 14});
    // Each toggle is copied at once, so GetModWheel needs no live control and answers the same way
    // however the dialog ended.
    if (auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(kModWheel))) {
        QObject::connect(box, &QAbstractButton::toggled, [this](bool on) { m_modWheel = on; });
    }
}

// Without settings the list starts empty. FillList refreshes the buttons while m_changed may still
// be set from an earlier run, so they are refreshed again once it is cleared.
bool CNativePlaybackSetupDialog::OnInitDialog() {
    const std::string setting = m_settings != nullptr ? m_settings->GetInternalString(kSettingPluginList) : std::string();
    FillList(ParsePluginList(setting), -1);
    CheckDlgButton(kModWheel, m_modWheel);
    m_changed = false;
    UpdateButtons();
    return true;
}

// The object can outlive its window and stay registered; with the pointer null, a late
// OnPluginWindowClosed ends at the first test in UpdateButtons.
void CNativePlaybackSetupDialog::OnDestroy() { m_list = nullptr; }

// Paths are kept as the file system names them (UTF-8).
std::vector<std::string> CNativePlaybackSetupDialog::GetEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; m_list != nullptr && i < m_list->count(); ++i) entries.push_back(m_list->item(i)->text().toStdString());
    return entries;
}

int CNativePlaybackSetupDialog::GetSelection() const {
    if (m_list == nullptr) return -1;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

// An index outside the list, -1 included, means no selection. The buttons are refreshed explicitly
// because the widget sends no signal when the selection stays the same, though m_changed or the
// row count may be new.
void CNativePlaybackSetupDialog::SetSelection(int index) {
    if (m_list == nullptr) return;
    if (index < 0 || index >= m_list->count()) {
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
    } else {
        m_list->setCurrentRow(index);
    }
    UpdateButtons();
}

void CNativePlaybackSetupDialog::FillList(const std::vector<std::string>& entries, int selection) {
    if (m_list == nullptr) return;
    m_list->clear();
    for (const std::string& entry : entries) m_list->addItem(QString::fromStdString(entry));
    SetSelection(selection);
}

// With three rows, row 0 allows only Change, row 1 also Remove and Move Down, and row 2 Change,
// Remove and Move Up.
void CNativePlaybackSetupDialog::UpdateButtons() {
    if (m_list == nullptr) return;
    const int s = GetSelection();
    const int n = m_list->count();
    EnableDlgItem(kChange, s != -1);
    // The first entry keeps its place: it cannot go, nor can another move above it.
    EnableDlgItem(kRemove, s > 0);
    EnableDlgItem(kMoveUp, s > 1);
    EnableDlgItem(kMoveDown, s > 0 && s + 1 < n);
    EnableDlgItem(kApply, m_changed && OpenSynthesizer() != nullptr);
    // A plug-in's editor and parameters need the plug-in loaded, which the synthesizer does not do:
    // it plays through its own General MIDI sounds.
    EnableDlgItem(kShowEditor, false);
    EnableDlgItem(kShowParameters, false);
}

// The path is written only on success, so a cancelled choice leaves the caller's string as it was.
bool CNativePlaybackSetupDialog::ChooseLibrary(std::string& path) const {
    TFileDialogRequest request;
    request.title = "VST Plugin";
    request.defaultExtension = "so";
    request.filters = {{"VST plugins (*.so *.dll)", "*.so *.dll"}, {"All Files (*.*)", "*"}};
    if (!RunFileDialog(request) || request.chosen.empty() || request.chosen.front().empty()) return false;
    path = request.chosen.front();
    return true;
}

// A new order is a change like any other: OK writes it.
void CNativePlaybackSetupDialog::Swap(int upper) {
    if (m_list == nullptr || upper < 0 || upper + 1 >= m_list->count()) return;
    // takeItem hands the item to the caller and insertItem gives it back to the list, so nothing
    // is deleted. Rows A, B, C with upper 1 become A, C, B. Callers set the selection afterwards.
    QListWidgetItem* lower = m_list->takeItem(upper + 1);
    m_list->insertItem(upper, lower);
}

void CNativePlaybackSetupDialog::Apply() {
    const std::string setting = JoinEntries(GetEntries());
    if (m_settings != nullptr) m_settings->SetInternalString(kSettingPluginList, setting);
    // A reload that fails leaves the synthesizer closed; its next open reports it.
    if (CNativeSoundsPlayer* synthesizer = OpenSynthesizer()) synthesizer->Reload();
    m_changed = false;
    UpdateButtons();
}

void CNativePlaybackSetupDialog::OnOK() {
    if (m_changed) Apply();
    CDialog::OnOK();
}

void CNativePlaybackSetupDialog::OnControlCommand(int id) {
    const int s = GetSelection();
    std::string path;
    switch (id) {
        case kAdd:
            if (!ChooseLibrary(path)) return;
            // The new entry goes last and the selection stays, yet the buttons can change: with
            // row 1 of 2 selected, a third row makes Move Down possible.
            m_list->addItem(QString::fromStdString(path));
            m_changed = true;
            UpdateButtons();
            return;
        case kChange:
            if (s == -1 || !ChooseLibrary(path)) return;
            // The new item goes in first and pushes the old one to s + 1, from where it is taken
            // and deleted. The row keeps its place, which is what lets row 0 be changed too.
            m_list->insertItem(s, QString::fromStdString(path));
            delete m_list->takeItem(s + 1);
            m_changed = true;
            SetSelection(s);
            return;
        case kMoveUp:
            if (s <= 1) return;
            Swap(s - 1);
            m_changed = true;
            SetSelection(s - 1);
            return;
        case kMoveDown:
            if (s <= 0 || s + 1 >= m_list->count()) return;
            Swap(s);
            m_changed = true;
            SetSelection(s + 1);
            return;
        case kRemove:
            if (s <= 0) return;
            delete m_list->takeItem(s);
            m_changed = true;
            SetSelection(-1);
            return;
        case kDefaultPlugins: {
            // A single path gets the newline that ends each path in the setting's format, so the
            // same parser serves both. FillList runs before m_changed is set, hence the second
            // refresh for the Apply button.
            std::string setting = m_defaultPlugin;
            if (!setting.empty() && setting.back() != '\n') setting += '\n';
            FillList(ParsePluginList(setting), -1);
            m_changed = true;
            UpdateButtons();
            return;
        }
        case kApply:
            Apply();
            return;
        default:
            CDialog::OnControlCommand(id);
    }
}
