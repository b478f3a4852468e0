/*
 * Edits a set of score-formatting values through check boxes and number fields. The caller fills
 * the values, the unit text and the suggested scale beforehand; OnInitDialog copies the values and
 * the unit into the controls, so they must be set before the dialog opens. While it is open,
 * clicks change only the controls: UpdateEnabling follows the check boxes, and the suggested scale
 * goes into its field. The values themselves change in ReadValues, which OnOK runs, and OnOK ends
 * the dialog only when the lengths in use were accepted.
 */
#include "dialogs/FormatScoreDlg.h"

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/MessageBox.h"

namespace {

// Three fixed decimals, so 1.5 shows as 1.500; snprintf cuts whatever does not fit the buffer.
std::string FormatLength(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

CFormatScoreDlg::CFormatScoreDlg() : CDialog("Format Score", 250, 170) {}

// Adds a half before floor, so 1.2346 becomes floor(1235.1) / 1000 = 1.235 and 1.2344 becomes
// 1.234. Halves go upward, also below zero.
double CFormatScoreDlg::RoundToThousandths(double value) {
    return std::floor(value * 1000.0 + 0.5) / 1000.0;
}

void CFormatScoreDlg::OnCreateControls() {
    AddCheckBox(kIdcSetMeasures, "Set num of measures per system to", {7, 7, 140, 10});
    AddSpinEdit(kIdcMeasures, {150, 5, 40, 13}, kMinMeasures, kMaxMeasures);
    AddCheckBox(kIdcSetupIndents, "Setup indents", {7, 25, 140, 10});
    AddStatic(kIdcIndentLabel, "Indent of first system:", {20, 40, 90, 10});
    AddEdit(kIdcIndent, {112, 38, 45, 13});
    AddStatic(kIdcFirstUnit, "[mm]", {160, 40, 40, 10});
    AddCheckBox(kIdcSetupSpacing, "Setup spacing", {7, 57, 140, 10});
    AddStatic(kIdcOverLabel, "Over staff:", {20, 72, 90, 10});
    AddEdit(kIdcOverStaff, {112, 70, 45, 13});
    AddStatic(kIdcFirstUnit + 1, "[mm]", {160, 72, 40, 10});
    AddStatic(kIdcBelowLabel, "Below staff:", {20, 88, 90, 10});
    AddEdit(kIdcBelowStaff, {112, 86, 45, 13});
    AddStatic(kIdcFirstUnit + 2, "[mm]", {160, 88, 40, 10});
    AddStatic(kIdcBetweenLabel, "Between systems:", {20, 104, 90, 10});
    AddEdit(kIdcBetweenSystems, {112, 102, 45, 13});
    AddStatic(kIdcFirstUnit + 3, "[mm]", {160, 104, 40, 10});
    AddCheckBox(kIdcScale, "Scale entire score", {7, 121, 90, 10});
    AddSpinEdit(kIdcScalePercent, {112, 119, 45, 13}, kMinScale, kMaxScale);
    AddStatic(kIdcPercentLabel, "%", {160, 121, 12, 10});
    AddButton(kIdcFindOptimal, "Find Optimal", {176, 118, 60, 14});
    AddCheckBox(kIdcPunctuation, "Apply punctuation", {7, 138, 140, 10});
    AddButton(IDOK, "OK", {136, 151, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {191, 151, 50, 14});
    // Each box reports its click under its own id, captured by value because the loop variable is
    // gone by then. The punctuation box governs no other control but takes the same path.
    for (const int id : {kIdcSetMeasures, kIdcSetupIndents, kIdcSetupSpacing, kIdcScale, kIdcPunctuation}) {
        auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
        if (box != nullptr) QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
}

bool CFormatScoreDlg::OnInitDialog() {
    // Replaces the [mm] the statics were created with; the four unit ids must stay consecutive.
    for (int k = 0; k < 4; ++k) SetDlgItemText(kIdcFirstUnit + k, "[" + m_unit + "]");
    WriteValues();
    // After WriteValues, since the enabling is read from the check boxes it sets.
    UpdateEnabling();
    return true;
}

// Fields of clear groups are filled too, so checking a box later uncovers the stored number.
void CFormatScoreDlg::WriteValues() {
    SetDlgItemInt(kIdcMeasures, m_values.measuresPerSystem);
    SetDlgItemText(kIdcIndent, FormatLength(m_values.indent));
    SetDlgItemText(kIdcOverStaff, FormatLength(m_values.overStaff));
    SetDlgItemText(kIdcBelowStaff, FormatLength(m_values.belowStaff));
    SetDlgItemText(kIdcBetweenSystems, FormatLength(m_values.betweenSystems));
    SetDlgItemInt(kIdcScalePercent, m_values.scale);
    CheckDlgButton(kIdcSetMeasures, m_values.setMeasures);
    CheckDlgButton(kIdcPunctuation, m_values.punctuation);
    CheckDlgButton(kIdcSetupIndents, m_values.setupIndents);
    CheckDlgButton(kIdcSetupSpacing, m_values.setupSpacing);
    CheckDlgButton(kIdcScale, m_values.scaleScore);
}

// Writes into m_values as it goes: after a refused length, the flags, the two whole numbers and
// the lengths before it have already been taken over.
bool CFormatScoreDlg::ReadValues() {
    m_values.setMeasures = IsDlgButtonChecked(kIdcSetMeasures);
    m_values.punctuation = IsDlgButtonChecked(kIdcPunctuation);
    m_values.setupIndents = IsDlgButtonChecked(kIdcSetupIndents);
    m_values.setupSpacing = IsDlgButtonChecked(kIdcSetupSpacing);
    m_values.scaleScore = IsDlgButtonChecked(kIdcScale);
    int count = 0;
    // The whole numbers give no message: 25 measures become 10, and a field that cannot be read
    // keeps the earlier number. Both are taken whether or not their box is checked.
    if (GetDlgItemInt(kIdcMeasures, count)) m_values.measuresPerSystem = std::clamp(count, kMinMeasures, kMaxMeasures);
    if (GetDlgItemInt(kIdcScalePercent, count)) m_values.scale = std::clamp(count, kMinScale, kMaxScale);
    // A field counts only when its group applies.
    const struct {
        int id;
        double* value;
        // Copied when the table is built, so the flags above must be read first.
        bool used;
    } lengths[] = {{kIdcIndent, &m_values.indent, m_values.setupIndents},
                   {kIdcOverStaff, &m_values.overStaff, m_values.setupSpacing},
                   {kIdcBelowStaff, &m_values.belowStaff, m_values.setupSpacing},
                   {kIdcBetweenSystems, &m_values.betweenSystems, m_values.setupSpacing}};
    for (const auto& [id, value, used] : lengths) {
        if (!used) continue;
        bool ok = false;
        const double typed = QString::fromStdString(GetDlgItemText(id)).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(typed)) {
            QvMessageBox(0, "Please enter a number.", qvmb::kIconWarning);
            if (QWidget* field = GetDlgItem(id)) field->setFocus();
            return false;
        }
        if (typed < 0 || typed > kMaxLength) {
            QvMessageBox(0, "Please enter a number between 0 and " + FormatLength(kMaxLength) + ".", qvmb::kIconWarning);
            if (QWidget* field = GetDlgItem(id)) field->setFocus();
            return false;
        }
        *value = typed;
    }
    return true;
}

// Looks at the check boxes, not at m_values, which is not updated until OK.
void CFormatScoreDlg::UpdateEnabling() {
    const bool measures = IsDlgButtonChecked(kIdcSetMeasures);
    EnableDlgItem(kIdcMeasures, measures);
    const bool indents = IsDlgButtonChecked(kIdcSetupIndents);
    for (const int id : {kIdcIndent, kIdcIndentLabel, kIdcFirstUnit}) EnableDlgItem(id, indents);
    const bool spacing = IsDlgButtonChecked(kIdcSetupSpacing);
    for (const int id : {kIdcOverStaff, kIdcBelowStaff, kIdcBetweenSystems, kIdcOverLabel, kIdcBelowLabel,
                         kIdcBetweenLabel, kIdcFirstUnit + 1, kIdcFirstUnit + 2, kIdcFirstUnit + 3})
        EnableDlgItem(id, spacing);
    const bool scale = IsDlgButtonChecked(kIdcScale);
    for (const int id : {kIdcScalePercent, kIdcFindOptimal, kIdcPercentLabel}) EnableDlgItem(id, scale);
}

void CFormatScoreDlg::OnControlCommand(int id) {
    switch (id) {
        case kIdcSetMeasures:
        case kIdcSetupIndents:
        case kIdcSetupSpacing:
        case kIdcScale:
        case kIdcPunctuation: UpdateEnabling(); return;
        // A suggestion outside the field's range is cut to its limit, so 450 shows 300.
        case kIdcFindOptimal:
            // Only the field changes; the scale applies on OK when its box is checked.
            SetDlgItemInt(kIdcScalePercent, std::clamp(m_optimal, kMinScale, kMaxScale));
            return;
        default: CDialog::OnControlCommand(id); return;
    }
}

void CFormatScoreDlg::OnOK() {
    if (!ReadValues()) return;
    EndDialog(IDOK);
}
