/*
 * Asks for a measure range and a loop flag, and hands them out through plain members once OK has
 * accepted them. ReadInRange does the checking for both numbers and shows the message itself, so
 * OnOK just returns when it fails. The limits come from the constructor and stay fixed while the
 * dialog is open.
 */
#include "app/dialogs/MidiPlayRangeDialog.h"

#include <algorithm>
#include <string>

#include "platform/core/MessageBox.h"

namespace {

// Reads an integer of the edit within [minimum, maximum]; else says so and answers false.
bool ReadInRange(const CDialog& dialog, int id, int minimum, int maximum, int& value) {
    int read = 0;
    if (dialog.GetDlgItemInt(id, read) && read >= minimum && read <= maximum) {
        // The output is written only on success, so a refused number leaves the caller's variable
        // as it was.
        value = read;
        return true;
    }
    QvMessageBox(CMidiPlayRangeDialog::kIdsIntegerRange,
                 "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".",
                 qvmb::kOk | qvmb::kIconWarning);
    return false;
}

}  // namespace

// A highest below the lowest is raised to it, which leaves a range of one measure instead of an
// empty one that no input could satisfy.
CMidiPlayRangeDialog::CMidiPlayRangeDialog(int lowest, int highest, int from, int to, bool loop)
    : CDialog("Set MIDI Play Range", 186, 76), m_from(from), m_to(to), m_loop(loop), m_lowest(lowest),
      m_highest(std::max(lowest, highest)) {}

void CMidiPlayRangeDialog::OnCreateControls() {
    AddStatic(0xFFFF, "measure", {7, 9, 40, 10});
    AddStatic(0xFFFF, "&From", {50, 9, 22, 10});
    AddEdit(kFrom, {74, 7, 30, 12});
    AddStatic(0xFFFF, "&to", {110, 9, 12, 10});
    AddEdit(kTo, {124, 7, 30, 12});
    AddButton(kToLowest, "|<", {74, 23, 30, 14});
    AddButton(kToHighest, ">|", {124, 23, 30, 14});
    AddCheckBox(kLoop, "&Loop", {7, 42, 60, 10});
    AddButton(IDOK, "OK", {74, 56, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 56, 50, 14});
}

bool CMidiPlayRangeDialog::OnInitDialog() {
    SetDlgItemInt(kFrom, m_from);
    SetDlgItemInt(kTo, m_to);
    CheckDlgButton(kLoop, m_loop);
    return true;
}

void CMidiPlayRangeDialog::OnControlCommand(int id) {
    if (id == kToLowest) {
        m_from = m_lowest;
        SetDlgItemInt(kFrom, m_from);
        return;
    }
    if (id == kToHighest) {
        m_to = m_highest;
        SetDlgItemInt(kTo, m_to);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CMidiPlayRangeDialog::OnOK() {
    int from = 0;
    int to = 0;
    // The order matters: the accepted "from" is the lower limit for "to". With limits 1 to 16 and
    // a "from" of 5, "to" must lie in 5..16. The members are set only after both passed.
    if (!ReadInRange(*this, kFrom, m_lowest, m_highest, from) || !ReadInRange(*this, kTo, from, m_highest, to)) return;
    m_from = from;
    m_to = to;
    m_loop = IsDlgButtonChecked(kLoop);
    m_accepted = true;
    EndDialog(IDOK);
}
