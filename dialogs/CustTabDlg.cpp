/*
 * Runs an editor for a tuning (string count and one pitch per string) and two small dialogs that
 * pick a saved template or ask for the name of a new one. The editor works on m_tuning:
 * FillControls copies it to the controls, ReadControls copies it back, ShowRows hides the rows
 * past the count and Match shows the name of the fitting template. m_initialised gates the change
 * handlers, so it must be false while the code itself fills the controls. The small dialogs only
 * gather a choice; LoadTemplate and SaveTemplate in the editor act on it after DoModal returns
 * IDOK.
 */
#include "dialogs/CustTabDlg.h"

#include <QComboBox>
#include <QListWidget>
#include <QListWidgetItem>
#include <QObject>
#include <QSpinBox>

#include <algorithm>
#include <string>
#include <vector>

#include "midi/events/MidiPitchName.h"
#include "platform/core/MessageBox.h"
#include "platform/core/DataFiles.h"
#include "platform/core/StringTable.h"

namespace {

// Cuts white space at both ends and keeps it inside. Text of white space alone gives an empty
// string, and that case must leave before the length is computed. For "  Drop D " the first kept
// character is 2 and the last is 7, so 7 - 2 + 1 = 6 characters are copied.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

CCustTabDlg::CCustTabDlg() : CDialog("Custom tabulature", 200, 300) {}

void CCustTabDlg::OnCreateControls() {
    AddStatic(-1, "Number of Strings", {7, 9, 70, 10});
    QSpinBox* strings = AddSpinEdit(kIdcStrings, {80, 7, 40, 13}, 1, TCustomTab::kSlots);
    // Rows are made for the largest tuning, 13 units apart (y is 26, 39, 52 and so on), and
    // ShowRows later hides the surplus. The ids run on from the first one, so row i is found again
    // by adding i.
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        const int y = 26 + i * 13;
        AddStatic(kIdcFirstNumber + i, std::to_string(i + 1), {7, y + 2, 14, 10});
        QComboBox* combo = AddDropList(kIdcFirstPitch + i, {24, y, 70, 12});
        // Item i is pitch 127 - i.
        for (int pitch = 127; pitch >= 0; --pitch) combo->addItem(QString::fromStdString(FormatMidiPitchName(pitch)));
    }
    AddButton(IDOK, "OK", {130, 7, 63, 14}, true);
    AddButton(IDCANCEL, "Cancel", {130, 25, 63, 14});
    AddButton(kIdcLoadTemplate, "Load template", {130, 50, 63, 14});
    AddButton(kIdcSaveTemplate, "Save as template", {130, 68, 63, 14});
    AddStatic(kIdcTemplateName, "", {130, 90, 63, 20});
    if (strings != nullptr) {
        QObject::connect(strings, &QSpinBox::valueChanged, [this](int) {
            // FillControls sets the count before the pitches. If that reached ReadControls, the
            // old contents of the pitch boxes would overwrite the pitches still waiting to be
            // shown.
            if (!m_initialised) return;
            ReadControls();
            ShowRows();
            Match();
        });
    }
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFirstPitch + i));
        if (combo == nullptr) continue;
        // Quick changes of several strings are matched once.
        QObject::connect(combo, &QComboBox::currentIndexChanged, [this](int) {
            // m_tuning is not touched here; OnTimer reads the boxes when the timer fires.
            if (m_initialised) SetTimer(kMatchTimer, 200);
        });
    }
}

bool CCustTabDlg::OnInitDialog() {
    // The count comes from the caller. Match uses it as an offset into the pitch array, so it has
    // to lie within the slots before anything else runs; a count of 0 becomes 1.
    m_tuning.strings = std::clamp(m_tuning.strings, 1, TCustomTab::kSlots);
    m_templates = LoadTabTemplates();
    FillControls();
    ShowRows();
    Match();
    m_initialised = true;
    return true;
}

void CCustTabDlg::FillControls() {
    SetDlgItemInt(kIdcStrings, m_tuning.strings);
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        // Pitch p sits at item 127 - p, so pitch 64 selects item 63. Hidden rows are filled too,
        // because ReadControls reads every row and would otherwise replace their pitches.
        if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFirstPitch + i)))
            combo->setCurrentIndex(127 - std::clamp(m_tuning.pitches[i], 0, 127));
    }
}

void CCustTabDlg::Match() {
    // Only the strings in use are compared; pitches past the count have no influence on the name.
    const std::vector<int32_t> pitches(m_tuning.pitches.begin(), m_tuning.pitches.begin() + m_tuning.strings);
    SetDlgItemText(kIdcTemplateName, MatchTabTemplate(m_templates, m_tuning.strings, pitches));
}

void CCustTabDlg::OnTimer(int id) {
    if (id != kMatchTimer) return;
    // Stopping the timer first makes it fire once per burst of changes.
    KillTimer(kMatchTimer);
    // A tick that arrives after OK or Cancel must not change the tuning any more.
    if (!m_initialised) return;
    ReadControls();
    Match();
}

void CCustTabDlg::OnControlCommand(int id) {
    if (id == kIdcLoadTemplate) LoadTemplate();
    else if (id == kIdcSaveTemplate) SaveTemplate();
    else CDialog::OnControlCommand(id);
}

void CCustTabDlg::LoadTemplate() {
    CCustTabLoadTemplateDlg dialog;
    if (dialog.DoModal() != IDOK || dialog.GetChosen().empty()) return;
    const auto found = dialog.GetTemplates().find(dialog.GetChosen());
    // The iterator points into the templates held by the dialog object, which therefore has to
    // live until the pitches are copied.
    if (found == dialog.GetTemplates().end() || found->second.count < 1) return;
    const TTabTemplate& chosen = found->second;
    const int strings = std::min<int>(chosen.count, TCustomTab::kSlots);
    // Keeps the handlers quiet until all controls show the template; see the check in the string
    // count handler.
    m_initialised = false;
    m_tuning.strings = strings;
    // The pitch list may be shorter than the stated count, so both limits apply. Slots that the
    // template does not reach keep their pitches: one of 4 strings replaces slots 0 to 3 only.
    for (int i = 0; i < strings && i < static_cast<int>(chosen.pitches.size()); ++i)
        m_tuning.pitches[i] = std::clamp(chosen.pitches[size_t(i)], 0, 127);
    FillControls();
    ShowRows();
    Match();
    m_initialised = true;
}

void CCustTabDlg::SaveTemplate() {
    // A pitch change may still be waiting for the timer, so the controls are read now.
    ReadControls();
    CCustTabSaveTemplateDlg dialog;
    if (dialog.DoModal() == IDOK) {
        // The stored templates are read anew before the new one is put in, so the save builds on
        // what the file holds now and not on the list loaded at opening.
        TTabTemplates templates = LoadTabTemplates();
        const std::vector<int32_t> pitches(m_tuning.pitches.begin(), m_tuning.pitches.begin() + m_tuning.strings);
        PutTabTemplate(templates, dialog.GetName(), m_tuning.strings, pitches);
        // The old file stays whole when it cannot be written; the user is told.
        if (!SaveTabTemplates(templates)) {
            std::string text = QvLoadString(kIdsWriteFailed);
            const std::string path = qv::GetUserDataPath(kTabTemplatesFile);
            if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, path);
            QvMessageBox(kIdsWriteFailed, text, qvmb::kOk | qvmb::kIconError);
        }
    }
    // Reloaded after a cancelled or failed save as well, so that the name shown by Match comes
    // from templates that are really stored.
    m_templates = LoadTabTemplates();
    Match();
}

// Takes over what the controls hold; a control that is missing or has no value leaves its part of
// m_tuning as it was. Item 0 gives pitch 127 and item 127 gives pitch 0, the reverse of
// FillControls.
void CCustTabDlg::ReadControls() {
    int strings = m_tuning.strings;
    if (GetDlgItemInt(kIdcStrings, strings)) m_tuning.strings = std::clamp(strings, 1, TCustomTab::kSlots);
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFirstPitch + i));
        if (combo != nullptr && combo->currentIndex() >= 0) m_tuning.pitches[i] = 127 - combo->currentIndex();
    }
}

void CCustTabDlg::ShowRows() {
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        for (const int id : {kIdcFirstPitch + i, kIdcFirstNumber + i}) {
            if (QWidget* item = GetDlgItem(id)) item->setVisible(i < m_tuning.strings);
        }
    }
}

void CCustTabDlg::OnOK() {
    // Catches a pitch change whose timer has not fired yet. The flag is cleared after it, so that
    // later signals leave the accepted tuning alone.
    ReadControls();
    m_initialised = false;
    EndDialog(IDOK);
}

void CCustTabDlg::OnCancel() {
    m_initialised = false;
    EndDialog(IDCANCEL);
}

CCustTabLoadTemplateDlg::CCustTabLoadTemplateDlg() : CDialog("Select template to load", 160, 120) {}

void CCustTabLoadTemplateDlg::OnCreateControls() {
    AddControl(kIdcNames, new QListWidget, {7, 7, 146, 86});
    AddButton(IDOK, "OK", {48, 99, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {103, 99, 50, 14});
}

bool CCustTabLoadTemplateDlg::OnInitDialog() {
    m_templates = LoadTabTemplates();
    auto* names = dynamic_cast<QListWidget*>(GetDlgItem(kIdcNames));
    if (names == nullptr) return true;
    // The map key is shown unchanged, because the item text later serves as the key for the lookup
    // in LoadTemplate.
    for (const auto& [display, entry] : m_templates) names->addItem(QString::fromStdString(display));
    if (names->count() > 0) names->setCurrentRow(0);
    return true;
}

void CCustTabLoadTemplateDlg::OnOK() {
    auto* names = dynamic_cast<QListWidget*>(GetDlgItem(kIdcNames));
    const QListWidgetItem* item = names != nullptr ? names->currentItem() : nullptr;
    // With no current row the name is empty and the result is still IDOK; LoadTemplate takes the
    // empty name as no choice.
    m_chosen = item != nullptr ? item->text().toStdString() : std::string();
    EndDialog(IDOK);
}

CCustTabSaveTemplateDlg::CCustTabSaveTemplateDlg() : CDialog("Save as template", 200, 90) {}

void CCustTabSaveTemplateDlg::OnCreateControls() {
    AddStatic(-1, "New template name:", {7, 7, 120, 10});
    QComboBox* name = AddDropList(kIdcName, {7, 19, 186, 12});
    // Editable, so a new name can be typed as well as an existing one picked.
    if (name != nullptr) name->setEditable(true);
    AddStatic(-1, "NOTE: Loading a template will overwrite any existing template with the same name.", {7, 37, 186, 20});
    AddButton(IDOK, "OK", {88, 69, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {143, 69, 50, 14});
}

bool CCustTabSaveTemplateDlg::OnInitDialog() {
    auto* name = dynamic_cast<QComboBox*>(GetDlgItem(kIdcName));
    if (name == nullptr) return true;
    for (const auto& [display, entry] : LoadTabTemplates()) name->addItem(QString::fromStdString(display));
    // Filling the box selects its first item. Clearing the text keeps OK from taking that name
    // unasked.
    name->setEditText({});
    return true;
}

void CCustTabSaveTemplateDlg::OnOK() {
    auto* name = dynamic_cast<QComboBox*>(GetDlgItem(kIdcName));
    m_name = Trimmed(name != nullptr ? name->currentText().toStdString() : std::string());
    if (m_name.empty()) return;
    EndDialog(IDOK);
}
