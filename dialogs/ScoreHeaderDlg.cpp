/*
 * Runs the dialog that edits a score's title, composer and part name, each with a check box.
 * OnInitDialog copies the texts and marks from m_values into the controls, and OnOK copies them
 * back once the texts fit the byte limits given to SetRoom, so SetValues and SetRoom belong before
 * the run. The fonts have no control holding them: ChooseFont passes the one in m_values straight
 * to the font chooser.
 */
#include "dialogs/ScoreHeaderDlg.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dialogs/FontChoice.h"
#include "platform/core/CodePage.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"

CFirstPageDlg::CFirstPageDlg() : CDialog("Header", 240, 110) {}

void CFirstPageDlg::SetRoom(size_t headerBytes, size_t partNameBytes) {
    m_headerRoom = headerBytes;
    m_partNameRoom = partNameBytes;
}

size_t CFirstPageDlg::FileBytes(const std::string& text) {
    // Three bytes per character is the worst case: the euro sign is one byte in code page 1252 and
    // E2 82 AC in UTF-8. Five of them take 15 of the 16 bytes here.
    std::vector<unsigned char> converted(3 * text.size() + 1);
    return qv::Cp1252ToUtf8(text.data(), text.size(), converted.data());
}

void CFirstPageDlg::OnCreateControls() {
    AddCheckBox(kIdcShowTitle, "&Title", {7, 9, 50, 10});
    AddEdit(kIdcTitle, {60, 7, 110, 13});
    AddButton(kIdcTitleFont, "Set Font...", {176, 7, 56, 14});
    AddCheckBox(kIdcShowComposer, "&Composer", {7, 29, 50, 10});
    AddEdit(kIdcComposer, {60, 27, 110, 13});
    AddButton(kIdcComposerFont, "Set Font...", {176, 27, 56, 14});
    AddCheckBox(kIdcShowPartName, "&Part name", {7, 49, 50, 10});
    AddEdit(kIdcPartName, {60, 47, 110, 13});
    AddButton(IDOK, "OK", {127, 89, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {182, 89, 50, 14});
    for (const int id : {kIdcTitle, kIdcComposer, kIdcPartName}) {
        auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(id));
        if (edit == nullptr) continue;
        // The first character typed shows the text.
        QObject::connect(edit, &QLineEdit::textEdited, [this, id](const QString& text) {
            // Qt emits textEdited for the user's typing but not for setText.
            if (text.size() == 1) CheckDlgButton(id - kCheckOffset, true);
        });
    }
}

bool CFirstPageDlg::OnInitDialog() {
    // The edits take no more characters than the file has bytes for.
    const auto limit = [](size_t room) { return static_cast<int>(std::min<size_t>(room, 32767)); };
    // The default room, SIZE_MAX, does not fit an int, hence the cap before the cast. This limit
    // counts characters, and title and composer each get the whole shared room, so OnOK still has
    // to count bytes.
    const std::pair<int, size_t> edits[] = {
        {kIdcTitle, m_headerRoom}, {kIdcComposer, m_headerRoom}, {kIdcPartName, m_partNameRoom}};
    for (const auto& [id, room] : edits) {
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(id))) edit->setMaxLength(limit(room));
    }
    SetDlgItemText(kIdcTitle, m_values.title);
    SetDlgItemText(kIdcComposer, m_values.composer);
    SetDlgItemText(kIdcPartName, m_values.partName);
    CheckDlgButton(kIdcShowTitle, m_values.showTitle);
    CheckDlgButton(kIdcShowComposer, m_values.showComposer);
    CheckDlgButton(kIdcShowPartName, m_values.showPartName);
    return true;
}

void CFirstPageDlg::ChooseFont(bool title) {
    ChooseLogFont(title ? m_values.titleFont : m_values.composerFont, GetWindow());
}

void CFirstPageDlg::OnControlCommand(int id) {
    if (id == kIdcTitleFont || id == kIdcComposerFont) {
        ChooseFont(id == kIdcTitleFont);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CFirstPageDlg::OnOK() {
    const std::string title = GetDlgItemText(kIdcTitle);
    const std::string composer = GetDlgItemText(kIdcComposer);
    const std::string partName = GetDlgItemText(kIdcPartName);
    // A text the score file cannot hold would make every later save fail: it is refused here.
    if (FileBytes(title) + FileBytes(composer) > m_headerRoom) {
        QvMessageBox(0, "The title and the composer are too long to be saved with the score. Please shorten them.",
                     qvmb::kIconWarning);
        if (QWidget* field = GetDlgItem(kIdcTitle)) field->setFocus();
        return;
    }
    if (FileBytes(partName) > m_partNameRoom) {
        QvMessageBox(0, "The part name is too long to be saved with the score. Please shorten it.", qvmb::kIconWarning);
        if (QWidget* field = GetDlgItem(kIdcPartName)) field->setFocus();
        return;
    }
    // Nothing is stored until both checks have passed, so a refused OK leaves the texts and marks
    // in m_values as they were.
    m_values.title = title;
    m_values.composer = composer;
    m_values.partName = partName;
    m_values.showTitle = IsDlgButtonChecked(kIdcShowTitle);
    m_values.showComposer = IsDlgButtonChecked(kIdcShowComposer);
    m_values.showPartName = IsDlgButtonChecked(kIdcShowPartName);
    EndDialog(IDOK);
}
