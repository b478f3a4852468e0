/*
 * Runs the staff properties dialog over one set of values, m_values, which the caller fills from a
 * staff before the dialog is shown. The controls are built and loaded from these values, and each
 * handled command reads them back and recomputes which controls are usable. Two buttons open
 * nested dialogs whose results also land in m_values. OK checks the measure count and may ask
 * about hiding before it closes; nothing here writes to the staff itself, so applying the result
 * is left to the caller.
 */
#include "dialogs/StaffPropDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QRadioButton>

#include <algorithm>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/CustTabDlg.h"
#include "dialogs/DrumSetDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/ClefChunk.h"

namespace {

constexpr unsigned kIdsStaffPropCaption = 57344;
constexpr unsigned kIdsConfirmHide = 52037;
constexpr unsigned kIdsStaffPropDoNotAsk = 124;

// The position in this list is the value stored in m_values.applyTo, so the order must agree with
// kAllStaves and kEntirePart, and a further name would need the clamp to 3 in ReadValues widened.
const char* const kStaffApplyToNames[] = {"All parts in all systems", "Entire part", "System+",
                                     "Current staffline or system"};

}  // namespace

// Every slot starts at 64 and the first six are then overwritten, highest pitch first, so slots
// beyond the sixth still hold a defined pitch.
TCustomTab::TCustomTab() {
    pitches.fill(64);
    const int32_t standard[] = {76, 71, 67, 62, 57, 52};
    std::copy(std::begin(standard), std::end(standard), pitches.begin());
}

// The row number doubles as the index in the staff type list and as m_values.type, so moving a row
// changes the meaning of stored values and of kCustomTabRow. The -1 line count of the custom row
// marks it as having no fixed number of lines. The 2-line percussion row has three lines, one of
// them hidden, and differs from the 3-line row in its hidden value alone.
const std::array<TStaffType, CStaffPropDlg::kTypeCount>& CStaffPropDlg::Types() {
    static const std::array<TStaffType, kTypeCount> types = {{
        {"5-line melody (default)", 5, 0x8000, 0, TStaffType::kMelody},
        {"6-string Guitar TAB", 6, 0x7FFF, 0, TStaffType::kTablature},
        {"5-string Bass Guitar TAB", 5, 0x8000, 0, TStaffType::kTablature},
        {"4-string Bass Guitar TAB", 4, 0x8001, 0, TStaffType::kTablature},
        {"Custom TAB", -1, 0x8001, 0, TStaffType::kTablature},
        {"1-line percussion", 1, 0x8004, 0, TStaffType::kPercussion},
        {"2-line percussion", 3, 0x8002, 2, TStaffType::kPercussion},
        {"3-line percussion", 3, 0x8002, 0, TStaffType::kPercussion},
        {"4-line percussion", 4, 0x8001, 0, TStaffType::kPercussion},
        {"5-line percussion", 5, 0x8000, 0, TStaffType::kPercussion},
    }};
    return types;
}

CStaffPropDlg::CStaffPropDlg() : CDialog("Staff properties", 260, 180) {}

// Finds the type row by comparing the measure's line parameters with the table. Without a measure
// it uses the staff's first one, and if there is none, or no row fits, the answer is row 0. When
// custom is given, it is filled for any tablature staff, not just for one that ends up on the
// custom row.
int32_t CStaffPropDlg::TypeOfStaff(const CStaff& staff, const CMeasure* measure, TCustomTab* custom) {
    if (measure == nullptr) measure = staff.GetMeasure(0);
    if (measure == nullptr) return 0;
    const int32_t lines = measure->GetParam(CMeasure::kParamLineCount);
    const int32_t bottom = measure->GetParam(CMeasure::kParamBottomLine);
    const int32_t hidden = measure->GetParam(CMeasure::kParamHiddenLines);
    const auto& types = Types();
    if (staff.IsPercussionStaff()) {
        for (int32_t row = 0; row < kTypeCount; ++row) {
            const TStaffType& t = types[row];
            // Hidden lines have to be compared too: 3 lines with hidden value 2 is row 6, while
            // the same 3 lines with hidden value 0 is row 7.
            if (t.kind == TStaffType::kPercussion && t.lines == lines && t.bottomLine == bottom && t.hiddenLines == hidden)
                return row;
        }
        return 0;
    }
    if (!staff.IsTablatureStaff()) return 0;
    // The clamp keeps the slot index below within the array and gives at least one string.
    const int32_t strings = std::clamp(lines, 1, TCustomTab::kSlots);
    if (custom != nullptr) {
        custom->strings = strings;
        // String numbers run opposite to the slots: with 6 strings, string 0 goes to slot 5 and
        // string 5 to slot 0. Slots past the string count keep their earlier pitches.
        for (int32_t i = 0; i < strings; ++i) custom->pitches[strings - 1 - i] = measure->GetTabStringPitch(i, 0);
    }
    // A clef with its own string pitches must be tested before the table, since a six-line staff
    // with a custom tuning could otherwise match the 6-string guitar row.
    const CClefChunk* clef = measure->GetStartClef();
    if (clef != nullptr && clef->GetKind() == CClefChunk::kTablature && !clef->GetStringPitches().empty())
        return kCustomTabRow;
    for (int32_t row = 0; row < kTypeCount; ++row) {
        const TStaffType& t = types[row];
        if (t.kind == TStaffType::kTablature && t.lines == lines && t.bottomLine == bottom) return row;
    }
    return 0;
}

// Must run before the dialog is shown, because the part name and the initial values are used while
// the controls are created and loaded.
void CStaffPropDlg::InitFromStaff(const CStaff& staff, const CMeasure* measure, bool hasLayoutStaff) {
    m_partName = staff.GetName();
    m_values.drumKits = staff.GetDrumKits();
    m_lineSpacingEnabled = hasLayoutStaff;
    m_values.show = hasLayoutStaff;
    m_initialTablature = staff.IsTablatureStaff();
    m_values.type = TypeOfStaff(staff, measure, &m_values.customTab);
}

void CStaffPropDlg::OnCreateControls() {
    AddStatic(-1, "Staff:", {7, 7, 40, 10});
    AddStatic(kIdcPartName, m_partName, {50, 7, 200, 10});
    AddStatic(-1, "Apply to:", {7, 23, 40, 10});
    AddDropList(kIdcApplyTo, {50, 21, 140, 14});
    AddCheckBox(kIdcVisibility, "Visibility", {7, 42, 80, 10});
    auto* hide = new QRadioButton(QString::fromLatin1("Hide Staff"));
    AddControl(kIdcHide, hide, {20, 55, 80, 10});
    auto* show = new QRadioButton(QString::fromLatin1("Show Staff"));
    AddControl(kIdcShow, show, {105, 55, 80, 10});
    AddCheckBox(kIdcLineSpacing, "Apply current line spacing", {7, 72, 160, 10});
    AddCheckBox(kIdcSetMeasures, "Set number of measures", {7, 89, 110, 10});
    AddEdit(kIdcMeasures, {120, 87, 30, 13});
    AddCheckBox(kIdcApplyType, "Apply staff type", {7, 108, 110, 10});
    AddDropList(kIdcStaffType, {20, 121, 150, 14});
    AddCheckBox(kIdcConvertFingerings, "Convert fingerings", {20, 140, 150, 10});
    AddButton(kIdcPercussionMap, "Percussion Map...", {20, 156, 80, 14});
    AddButton(kIdcCustomTab, "Custom TAB Setup...", {105, 156, 85, 14});
    AddButton(IDOK, "OK", {203, 7, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {203, 25, 50, 14});
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo))) {
        for (const char* name : kStaffApplyToNames) combo->addItem(QString::fromLatin1(name));
    }
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcStaffType))) {
        for (const TStaffType& type : Types()) combo->addItem(QString::fromLatin1(type.name));
    }
    for (const int id : {kIdcVisibility, kIdcHide, kIdcShow, kIdcLineSpacing, kIdcSetMeasures, kIdcApplyType,
                         kIdcConvertFingerings}) {
        auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
        // The clicked signal comes from user action and not from setChecked, so it reports the
        // user's choices only.
        if (box != nullptr) QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
}

bool CStaffPropDlg::OnInitDialog() {
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo))) combo->setCurrentIndex(m_values.applyTo);
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcStaffType))) combo->setCurrentIndex(m_values.type);
    CheckDlgButton(kIdcVisibility, m_values.visibility);
    CheckDlgButton(m_values.show ? kIdcShow : kIdcHide, true);
    CheckDlgButton(kIdcLineSpacing, m_values.lineSpacing);
    CheckDlgButton(kIdcSetMeasures, m_values.setMeasures);
    SetDlgItemInt(kIdcMeasures, m_values.measuresPerLine);
    CheckDlgButton(kIdcApplyType, m_values.applyType);
    CheckDlgButton(kIdcConvertFingerings, m_values.convertFingerings);
    UpdateEnabling();
    return true;
}

// Copies the controls into m_values, except the measure count, which OnOK validates separately. A
// list with no selection reports -1, which the clamps turn into row 0, so m_values.type is always
// a valid index into Types().
void CStaffPropDlg::ReadValues() {
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo)))
        m_values.applyTo = std::clamp(combo->currentIndex(), 0, 3);
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcStaffType)))
        m_values.type = std::clamp(combo->currentIndex(), 0, kTypeCount - 1);
    m_values.visibility = IsDlgButtonChecked(kIdcVisibility);
    m_values.show = IsDlgButtonChecked(kIdcShow);
    // Stays false without a layout staff, whatever the check box shows.
    m_values.lineSpacing = m_lineSpacingEnabled && IsDlgButtonChecked(kIdcLineSpacing);
    m_values.setMeasures = IsDlgButtonChecked(kIdcSetMeasures);
    m_values.applyType = IsDlgButtonChecked(kIdcApplyType);
    m_values.convertFingerings = IsDlgButtonChecked(kIdcConvertFingerings);
}

// Reads the controls first, so the rules below work on what is on screen now.
void CStaffPropDlg::UpdateEnabling() {
    ReadValues();
    // For every part the staff can only be shown.
    if (m_values.applyTo == kAllStaves && m_values.visibility && !m_values.show) {
        CheckDlgButton(kIdcHide, false);
        CheckDlgButton(kIdcShow, true);
        m_values.show = true;
    }
    const TStaffType& type = Types()[m_values.type];
    EnableDlgItem(kIdcLineSpacing, m_lineSpacingEnabled);
    EnableDlgItem(kIdcHide, m_values.visibility && m_values.applyTo != kAllStaves);
    EnableDlgItem(kIdcShow, m_values.visibility);
    EnableDlgItem(kIdcMeasures, m_values.setMeasures);
    EnableDlgItem(kIdcStaffType, m_values.applyType);
    // Converting fingerings needs tablature on both sides: the staff had it when the dialog was
    // set up, and the chosen type has it as well.
    EnableDlgItem(kIdcConvertFingerings,
                  m_values.applyType && m_initialTablature && type.kind == TStaffType::kTablature);
    EnableDlgItem(kIdcPercussionMap, type.kind == TStaffType::kPercussion);
    EnableDlgItem(kIdcCustomTab, m_values.type == kCustomTabRow && m_values.applyType);
}

void CStaffPropDlg::OnControlCommand(int id) {
    switch (id) {
        case kIdcApplyTo:
            // From here on, picking a staff type no longer moves the range to the entire part.
            m_applyToChanged = true;
            break;
        case kIdcStaffType:
        case kIdcApplyType:
            // A staff type is for the whole part unless the user chose otherwise.
            if (!m_applyToChanged) {
                if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo))) combo->setCurrentIndex(kEntirePart);
            }
            break;
        case kIdcPercussionMap: OnPercussionMap(); break;
        case kIdcCustomTab: OnCustomTab(); break;
        case kIdcVisibility:
        case kIdcHide:
        case kIdcShow:
        case kIdcLineSpacing:
        case kIdcSetMeasures:
        case kIdcConvertFingerings: break;
        // Other commands, OK and Cancel among them, go to the base class and skip the refresh
        // below.
        default: CDialog::OnControlCommand(id); return;
    }
    UpdateEnabling();
}

void CStaffPropDlg::OnPercussionMap() {
    ReadValues();
    const TStaffType& type = Types()[m_values.type];
    if (type.kind != TStaffType::kPercussion) return;
    CDrumSetDlg dialog;
    // A staff with a hidden line shows one line less.
    dialog.SetKits(m_values.drumKits, type.hiddenLines != 0 ? type.lines - 1 : type.lines);
    if (dialog.DoModal() != IDOK) return;
    m_values.drumKits = dialog.GetKits();
    // Set on every OK of the drum dialog, even if the kits come back the same.
    m_values.drumMapChanged = true;
}

void CStaffPropDlg::OnCustomTab() {
    ReadValues();
    if (m_values.type != kCustomTabRow) return;
    CCustTabDlg dialog;
    dialog.SetTuning(m_values.customTab);
    if (dialog.DoModal() != IDOK) return;
    m_values.customTab = dialog.GetTuning();
}

// Each early return leaves the dialog open with the user's entries in place.
void CStaffPropDlg::OnOK() {
    int measures = 0;
    if (!GetDlgItemInt(kIdcMeasures, measures) || measures < kMinMeasures || measures > kMaxMeasures) {
        // A bad count matters only when the box is checked; otherwise the previous count is kept.
        // With the box clear, an empty field does not block OK.
        if (IsDlgButtonChecked(kIdcSetMeasures)) {
            QvMessageBox(0, "Please enter an integer between 1 and 20.", qvmb::kOk | qvmb::kIconWarning);
            if (QWidget* field = GetDlgItem(kIdcMeasures)) field->setFocus();
            return;
        }
        measures = m_values.measuresPerLine;
    }
    ReadValues();
    IPropertiesOwner* program = GetProgramProperties();
    // Asks only when the staff is about to be hidden and the preference still wants confirmation;
    // without a program properties object the question is skipped.
    if (m_values.visibility && !m_values.show && program != nullptr && program->GetPrefBool(kPrefConfirmHide)) {
        int check = 0;
        const int answer = ShowCheckedMessageBox(kIdsStaffPropCaption, kIdsConfirmHide, kIdsStaffPropDoNotAsk,
                                                 int(qvmb::kYesNo | qvmb::kIconInformation), &check);
        // The do-not-ask choice is saved before the answer is looked at, so it holds after No as
        // well.
        if (check != 0) program->SetPrefBool(kPrefConfirmHide, false);
        if (answer == qvmb::kIdNo) return;
    }
    m_values.measuresPerLine = measures;
    EndDialog(IDOK);
}
