/*
 * Small dialogs that ask for two whole numbers, for a time signature or a rhythmic group. The
 * derived classes lay out their controls with AddNumber, OnInitDialog shows the values held in
 * m_values, and OnOK closes the dialog only once ReadNumbers has taken both fields back into
 * m_values.
 */
#include "app/palettes/PaletteDialogs.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include "platform/core/MessageBox.h"

void CPalCustomValueDlg::AddNumber(int index, TDialogRect edit, int minimum, int maximum) {
    const int editId = index == 0 ? kFirstEdit : kSecondEdit;
    const int upDownId = index == 0 ? kFirstUpDown : kSecondUpDown;
    AddEdit(editId, edit);
    // The up-down: a one-step scroll bar whose up arrow counts up.
    auto* upDown = new QScrollBar(Qt::Vertical);
    // A vertical scroll bar's up arrow lowers its value, so the bar holds the negated number: at 4
    // it stands at -4, and one click up makes it -5 and the field 5. The range is set before the
    // connection, so clamping the bar's start value writes nothing into the field.
    upDown->setRange(-maximum, -minimum);
    upDown->setPageStep(1);
    AddControl(upDownId, upDown, {edit.x + edit.w, edit.y, 10, edit.h});
    QObject::connect(upDown, &QScrollBar::valueChanged, upDown, [this, editId](int value) {
        SetDlgItemInt(editId, -value);
    });
    m_upDowns[size_t(index)] = upDown;
    m_minimum[size_t(index)] = minimum;
    m_maximum[size_t(index)] = maximum;
    m_count = std::max(m_count, index + 1);
}

bool CPalCustomValueDlg::OnInitDialog() {
    for (int i = 0; i < m_count; ++i) {
        if (QScrollBar* upDown = m_upDowns[size_t(i)]) {
            // Signals are blocked so that the bar does not write to the field; the value itself is
            // written below, unaffected by the bar's range.
            const QSignalBlocker block(upDown);
            upDown->setValue(-m_values[size_t(i)]);
        }
        SetDlgItemInt(i == 0 ? kFirstEdit : kSecondEdit, m_values[size_t(i)]);
    }
    return true;
}

bool CPalCustomValueDlg::ReadNumbers() {
    // Reading into a copy keeps m_values whole: if the second field fails, the first is not taken
    // over either.
    std::array<int, 2> read = m_values;
    for (int i = 0; i < m_count; ++i) {
        if (!GetDlgItemInt(i == 0 ? kFirstEdit : kSecondEdit, read[size_t(i)])) {
            QvMessageBox(0, "Please enter an integer.", qvmb::kOk | qvmb::kIconWarning);
            return false;
        }
    }
    m_values = read;
    return true;
}

void CPalCustomValueDlg::OnOK() {
    if (ReadNumbers()) EndDialog(IDOK);
}

void CPalCustomValueDlg::OnDestroy() { m_upDowns = {}; }

CPalCustomTimeSignatureDlg::CPalCustomTimeSignatureDlg() : CPalCustomValueDlg("Time Signature", 150, 76) {}

void CPalCustomTimeSignatureDlg::OnCreateControls() {
    AddStatic(0xFFFF, "&Numerator:", {7, 9, 60, 9});
    AddNumber(0, {70, 7, 36, 12}, 1, 64);
    AddStatic(0xFFFF, "&Denominator:", {7, 27, 60, 9});
    AddNumber(1, {70, 25, 36, 12}, 1, 64);
    AddButton(IDOK, "OK", {20, 52, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {80, 52, 50, 14});
}

CPalCustomRhytmicGroupDlg::CPalCustomRhytmicGroupDlg() : CPalCustomValueDlg("Rhythmic Groups", 160, 60) {}

void CPalCustomRhytmicGroupDlg::OnCreateControls() {
    AddStatic(0xFFFF, "&Divisions", {7, 9, 36, 9});
    AddNumber(0, {44, 7, 30, 12}, 1, 64);
    AddStatic(0xFFFF, ":", {88, 9, 6, 9});
    AddStatic(0xFFFF, "&Value", {96, 9, 22, 9});
    AddNumber(1, {118, 7, 30, 12}, 1, 64);
    AddButton(IDOK, "OK", {25, 36, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {85, 36, 50, 14});
}

bool CPalCustomRhytmicGroupDlg::ReadNumbers() {
    std::array<int, 2> read{};
    for (int i = 0; i < 2; ++i) {
        const int id = i == 0 ? kFirstEdit : kSecondEdit;
        // The range is tested only after a successful read. 1 and 64 pass, 0 and 65 do not; the
        // first bad field gets the message and the focus, and m_values stays as it was.
        if (!GetDlgItemInt(id, read[size_t(i)]) || read[size_t(i)] < 1 || read[size_t(i)] > 64) {
            QvMessageBox(kIdsIntegerRange, "Please enter an integer between 1 and 64.", qvmb::kOk | qvmb::kIconWarning);
            if (QWidget* edit = GetDlgItem(id)) edit->setFocus();
            return false;
        }
    }
    m_values = read;
    return true;
}
