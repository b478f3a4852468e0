#include "dialogs/CustTabDlg.h"

#include <QComboBox>
#include <QObject>
#include <QSpinBox>

#include <algorithm>
#include <string>

#include "midi/events/MidiPitchName.h"

CCustTabDlg::CCustTabDlg() : CDialog("Custom tabulature", 200, 300) {}

void CCustTabDlg::OnCreateControls() {
    AddStatic(-1, "Number of Strings", {7, 9, 70, 10});
    QSpinBox* strings = AddSpinEdit(kIdcStrings, {80, 7, 40, 13}, 1, TCustomTab::kSlots);
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        const int y = 26 + i * 13;
        AddStatic(kIdcFirstNumber + i, std::to_string(i + 1), {7, y + 2, 14, 10});
        QComboBox* combo = AddDropList(kIdcFirstPitch + i, {24, y, 70, 12});
        // Item i is pitch 127 - i.
        for (int pitch = 127; pitch >= 0; --pitch) combo->addItem(QString::fromStdString(FormatMidiPitchName(pitch)));
    }
    AddButton(IDOK, "OK", {143, 7, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {143, 25, 50, 14});
    if (strings != nullptr) {
        QObject::connect(strings, &QSpinBox::valueChanged, [this](int) {
            if (!m_initialised) return;
            ReadControls();
            ShowRows();
        });
    }
}

bool CCustTabDlg::OnInitDialog() {
    m_tuning.strings = std::clamp(m_tuning.strings, 1, TCustomTab::kSlots);
    SetDlgItemInt(kIdcStrings, m_tuning.strings);
    for (int i = 0; i < TCustomTab::kSlots; ++i) {
        if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFirstPitch + i)))
            combo->setCurrentIndex(127 - std::clamp(m_tuning.pitches[i], 0, 127));
    }
    ShowRows();
    m_initialised = true;
    return true;
}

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
    ReadControls();
    m_initialised = false;
    EndDialog(IDOK);
}

void CCustTabDlg::OnCancel() {
    m_initialised = false;
    EndDialog(IDCANCEL);
}
