/*
 * Asks for a number of systems and of measures per system. SetValues stores the starting values,
 * which OnInitDialog copies into the fields, so it must be called before the dialog opens; OnOK
 * writes the edited values back to the members.
 */
#include "dialogs/AddEmptyPagesDlg.h"

#include <algorithm>

CAddEmptyPagesDlg::CAddEmptyPagesDlg() : CDialog("Add empty pages", 190, 70) {}

void CAddEmptyPagesDlg::SetValues(int systems, int measuresPerSystem) {
    m_systems = std::clamp(systems, kMinSystems, kMaxSystems);
    m_measures = std::clamp(measuresPerSystem, kMinMeasures, kMaxMeasures);
}

void CAddEmptyPagesDlg::OnCreateControls() {
    AddStatic(-1, "Number of systems", {7, 9, 120, 10});
    AddSpinEdit(kIdcSystems, {130, 7, 50, 13}, kMinSystems, kMaxSystems);
    AddStatic(-1, "Number of measures per system", {7, 27, 120, 10});
    AddSpinEdit(kIdcMeasures, {130, 25, 50, 13}, kMinMeasures, kMaxMeasures);
    AddButton(IDOK, "OK", {76, 49, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {131, 49, 50, 14});
}

bool CAddEmptyPagesDlg::OnInitDialog() {
    SetDlgItemInt(kIdcSystems, m_systems);
    SetDlgItemInt(kIdcMeasures, m_measures);
    return true;
}

void CAddEmptyPagesDlg::OnOK() {
    int value = 0;
    // If no number can be read, the member keeps its former value; 500 systems would be stored as
    // 100.
    if (GetDlgItemInt(kIdcSystems, value)) m_systems = std::clamp(value, kMinSystems, kMaxSystems);
    if (GetDlgItemInt(kIdcMeasures, value)) m_measures = std::clamp(value, kMinMeasures, kMaxMeasures);
    EndDialog(IDOK);
}
