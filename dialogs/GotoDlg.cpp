/*
 * Runs two small dialogs that keep their answers in members for the caller to read after OK. In
 * the first, three targets share one number field: choosing another target saves the field under
 * the old one, then shows the new one's range and value. The chosen target is static, so it
 * outlives the dialog, while ranges and values belong to one instance. The second turns eight
 * check boxes into the low eight bits of a mask.
 */
#include "dialogs/GotoDlg.h"

#include <QAbstractButton>
#include <QObject>

#include <algorithm>
#include <cstdio>

CGotoDlg::CGotoDlg(uint32_t flagWord) : CDialog("Go To ...", 186, 96) {
    // 0x200 gives 2, so target 1 (page); 0 keeps the target chosen last.
    const int preselect = static_cast<int>((flagWord >> 8) & 3);
    if (preselect >= 1 && preselect <= 3) s_target = preselect - 1;
}

void CGotoDlg::SetRange(int target, int minimum, int maximum, int current) {
    if (target < 0 || target > 2) return;
    m_minimum[size_t(target)] = minimum;
    // A maximum below the minimum is raised to it (5 and 2 give 5 to 5), as std::clamp in
    // SaveValue needs ordered bounds.
    m_maximum[size_t(target)] = std::max(minimum, maximum);
    m_current[size_t(target)] = current;
}

void CGotoDlg::OnCreateControls() {
    const char* names[3] = {"&Score Part", "&Page", "&Measure"};
    for (int t = 0; t < 3; ++t) {
        QAbstractButton* radio = AddCheckBox(kFirstRadio + t, names[t], {7, 7 + t * 14, 60, 10});
        QObject::connect(radio, &QAbstractButton::clicked, [this, t]() { ChooseTarget(t); });
    }
    AddStatic(kNumberLabel, "&number:", {90, 7, 40, 10});
    AddEdit(kValue, {90, 19, 50, 12});
    AddStatic(kRange, "", {90, 35, 90, 10});
    AddCheckBox(kNewView, "Open &target in new view", {7, 55, 120, 10});
    AddButton(IDOK, "OK", {74, 75, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 75, 50, 14});
}

bool CGotoDlg::OnInitDialog() {
    // m_newView comes in as the permission and leaves as the answer; with the box disabled,
    // SaveValue leaves it at 0.
    EnableDlgItem(kNewView, m_newView != 0);
    ShowTarget();
    return true;
}

void CGotoDlg::ShowTarget() {
    for (int t = 0; t < 3; ++t) CheckDlgButton(kFirstRadio + t, t == s_target);
    char range[64];
    std::snprintf(range, sizeof range, "%d ... %d", m_minimum[size_t(s_target)], m_maximum[size_t(s_target)]);
    SetDlgItemText(kRange, range);
    SetDlgItemInt(kValue, m_current[size_t(s_target)]);
}

void CGotoDlg::SaveValue() {
    int value = 0;
    if (GetDlgItemInt(kValue, value))
        m_current[size_t(s_target)] = std::clamp(value, m_minimum[size_t(s_target)], m_maximum[size_t(s_target)]);
    if (IsDlgItemEnabled(kNewView)) m_newView = IsDlgButtonChecked(kNewView) ? 1 : 0;
}

void CGotoDlg::ChooseTarget(int target) {
    if (target < 0 || target > 2) return;
    // Before s_target changes, because SaveValue stores the field under the current target.
    SaveValue();
    s_target = target;
    ShowTarget();
}

void CGotoDlg::OnControlCommand(int id) {
    if (id >= kFirstRadio && id <= kFirstRadio + kMeasure) {
        ChooseTarget(id - kFirstRadio);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CGotoDlg::OnOK() {
    SaveValue();
    EndDialog(IDOK);
}

CAltEndRepDlg::CAltEndRepDlg(uint32_t mask) : CDialog("Repeats", 178, 70), m_mask(mask) {}

void CAltEndRepDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Select Ending Sequence.", {7, 7, 164, 10});
    // Each box wide enough for its number beside it.
    for (int k = 0; k < 8; ++k) AddCheckBox(kFirstCheck + k, std::to_string(k + 1), {7 + k * 21, 22, 20, 10});
    AddButton(IDOK, "OK", {66, 48, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {121, 48, 50, 14});
}

bool CAltEndRepDlg::OnInitDialog() {
    for (int k = 0; k < 8; ++k) CheckDlgButton(kFirstCheck + k, (m_mask & (1u << k)) != 0);
    return true;
}

void CAltEndRepDlg::OnOK() {
    // Only bits 0 to 7 are touched; higher bits of the mask pass through unchanged.
    for (int k = 0; k < 8; ++k) {
        if (IsDlgButtonChecked(kFirstCheck + k)) m_mask |= 1u << k;
        else m_mask &= ~(1u << k);
    }
    EndDialog(IDOK);
}
