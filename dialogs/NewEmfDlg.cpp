/*
 * Gathers what a new score or a new part is made from into one description, which the caller reads
 * after the dialog ends. The chosen list position is translated to a template index; an ordinary
 * template fills the layout numbers and locks their fields, while the custom type takes them from
 * the last custom layout and lets them be edited. Field contents move between the controls and the
 * description through ReadFields and ShowFields, so the controls must be read before they are
 * shown again. OK completes a custom layout and stores its numbers for next time.
 */
#include "dialogs/NewEmfDlg.h"

#include <QComboBox>
#include <QString>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "score/containers/Score.h"

namespace {

// The fallback answers only when there is no owner or no settings object; otherwise the owner's
// own answer is returned, whatever it is.
int32_t GetInternal(int32_t id, int32_t fallback) {
    const IPropertiesOwner* owner = GetProgramProperties();
    if (owner == nullptr || owner->GetInternalSettings() == nullptr) return fallback;
    return owner->GetInternalInt(id);
}

// Without a settings object the value is dropped silently.
void SetInternal(int32_t id, int32_t value) {
    if (IPropertiesOwner* owner = GetProgramProperties(); owner != nullptr && owner->GetInternalSettings() != nullptr)
        owner->SetInternalInt(id, value);
}

}  // namespace

// An entry's index is its template index, with kCustomType as the last one, so the order must stay
// in step with the templates. The first five characters are not shown: "+01-PDrum" appears as
// "Drum".
const std::array<const char*, CNewEmfDlg::kSystemTypeCount>& CNewEmfDlg::SystemTypeStrings() {
    static const std::array<const char*, kSystemTypeCount> strings = {
        "+01--Solo / Part", "+02--Piano",          "-03--Vocal, Piano", "-03--Solo, Piano",
        "-01T-TAB only",    "-02T-Guitar and TAB", "-02--SA, TB",       "-04--SA, TB, Piano",
        "-04--S, A, T, B",  "-06--S, A, T, B, Piano", "+02--Duet",      "+03--Organ",
        "-04--Quartet",     "-05--Quintet",        "-11--Small Orchestra", "-16--Orchestra",
        "+01-PDrum",        "-01--Custom"};
    return strings;
}

// The description points at this dialog's own template list, so a copy of the description may use
// that pointer only while the dialog exists.
CNewEmfDlg::CNewEmfDlg() : CDialog("New score", 290, 196) {
    m_templates.LoadInstalled();
    m_description.templates = &m_templates;
    m_description.format.orientation = CPageFormat::kPortrait;
}

void CNewEmfDlg::OnCreateControls() {
    AddCheckBox(kIdcShowTitle, "&Title", {7, 9, 52, 10});
    AddEdit(kIdcTitle, {62, 7, 150, 13});
    AddCheckBox(kIdcShowComposer, "&Composer", {7, 25, 52, 10});
    AddEdit(kIdcComposer, {62, 23, 150, 13});
    AddStatic(-1, "&Part Name", {7, 41, 52, 8});
    AddEdit(kIdcPartName, {62, 39, 150, 13});
    AddStatic(kIdcSystemTypeLabel, "&System Type in Score", {7, 59, 80, 8});
    QComboBox* types = AddDropList(kIdcSystemType, {90, 57, 122, 14});
    (void)types;
    OnCommand(kIdcSystemType, [this]() {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcSystemType));
        if (combo != nullptr) SelectPosition(combo->currentIndex());
    });
    struct TField {
        int id;
        const char* label;
        int minimum, maximum;
    };
    const TField fields[] = {{kIdcStaves, "Staves p&er System", 1, 32},    {kIdcSystems, "&Number of Systems", 1, 32},
                             {kIdcMeasures, "&Measures in System", 1, 16}, {kIdcStaffSpacing, "S&taff Spacing", 72, 720},
                             {kIdcSystemSpacing, "S&ystem Spacing", 120, 1200}, {kIdcLineSpacing, "&Line Spacing", 18, 180}};
    // Six rows of 16 units run from y = 80 to 160 and leave y at 176, which puts the check box
    // below them at 178.
    int y = 80;
    for (const TField& field : fields) {
        AddStatic(-1, field.label, {17, y + 2, 80, 8});
        AddSpinEdit(field.id, {100, y, 50, 13}, field.minimum, field.maximum);
        y += 16;
    }
    AddCheckBox(kIdcInsertClefs, "Insert Clef Signs &Automatically", {17, y + 2, 150, 10});
    AddButton(IDOK, "OK", {225, 7, 58, 14}, true);
    AddButton(IDCANCEL, "Cancel", {225, 25, 58, 14});
    AddButton(kIdcPageSetup, "&Page Setup...", {225, 50, 58, 14});
    AddButton(kIdcTempo, "Te&mpo...", {225, 68, 58, 14});
    // The page setup and tempo dialogs are not built yet.
    EnableDlgItem(kIdcPageSetup, false);
    EnableDlgItem(kIdcTempo, false);
}

// The mode must be set before DoModal, because OnInitDialog uses it to choose the listed types and
// the captions. Without a score the title and composer are left as they are.
int CNewEmfDlg::RunForNewPart(const CScore* score) {
    m_newPart = true;
    if (score != nullptr) {
        m_description.info.title = score->GetTitle();
        m_description.info.composer = score->GetSubtitle();
    }
    return DoModal();
}

// For a new part this counts through the available types: 0, 1, 10, 11 and 16 are marked "+", so
// position 2 gives template 10. The marks are set by OnInitDialog; before that none is available
// and the answer is 0.
int32_t CNewEmfDlg::TemplateIndexOf(int position) const {
    if (!m_newPart) return position;
    int seen = 0;
    bool any = false;
    for (int index = 0; index < kSystemTypeCount; ++index) {
        if (!m_availableForPart[size_t(index)]) continue;
        any = true;
        if (seen++ == position) return index;
    }
    return any ? position : 0;
}

bool CNewEmfDlg::OnInitDialog() {
    m_position = GetInternal(kLastPosition, 0);
    // The custom branch below does not touch these numbers, so they survive until ShowFields; any
    // other type overwrites them in SelectSystemType.
    if (m_position == kCustomType) LoadCustomFields();
    auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcSystemType));
    // The marks must be complete before the list is filled and before TemplateIndexOf is called.
    for (int i = kSystemTypeCount - 1; i >= 0; --i) m_availableForPart[size_t(i)] = SystemTypeStrings()[size_t(i)][0] == '+';
    for (size_t i = 0; i < SystemTypeStrings().size(); ++i) {
        const std::string text(SystemTypeStrings()[i]);
        // For a new score the list position serves directly as the template index, which holds as
        // long as no entry is skipped here; no string in the table has the digits 00.
        if (text.size() < 5 || (text[1] == '0' && text[2] == '0')) continue;
        // A new part lists only the types available for parts.
        if (m_newPart && !m_availableForPart[i]) continue;
        combo->addItem(QString::fromStdString(text.substr(5)));
    }
    // For a new score, a stored position of 40 becomes 1, while a negative one becomes 0 further
    // down.
    if (m_position >= kSystemTypeCount) m_position = 1;
    if (m_newPart) {
        // Template 0's place among the available types.
        m_position = 0;
    } else if (m_position < 0 || m_position >= combo->count()) {
        m_position = 0;
    }
    combo->setCurrentIndex(m_position);
    const int32_t index = TemplateIndexOf(m_position);
    if (index == kCustomType) {
        m_description.layout.FillFromTemplate(m_templates, kCustomType, m_description.format.paperKind);
        for (int id : {kIdcStaves, kIdcSystems, kIdcMeasures, kIdcStaffSpacing, kIdcSystemSpacing, kIdcLineSpacing,
                       kIdcInsertClefs})
            EnableDlgItem(id, true);
    } else {
        SelectSystemType(index);
    }
    if (m_newPart) {
        EnableDlgItem(kIdcTitle, false);
        EnableDlgItem(kIdcComposer, false);
        EnableDlgItem(kIdcTempo, false);
        SetCaption(QvLoadString(kIdsPartCaption));
        SetDlgItemText(kIdcSystemTypeLabel, QvLoadString(kIdsPartSystemType));
    }
    ShowFields();
    return true;
}

void CNewEmfDlg::LoadCustomFields() {
    CNewScoreInfo& info = m_description.info;
    info.stavesPerSystem = GetInternal(kLastStaves, 2);
    info.systemsPerPage = GetInternal(kLastSystems, 3);
    info.measuresPerSystem = GetInternal(kLastMeasures, 4);
    info.staffSpacing = GetInternal(kLastStaffSpacing, 317);
    info.systemSpacing = GetInternal(kLastSystemSpacing, 400);
    info.lineSpacing = GetInternal(kLastLineSpacing, 50);
}

// Changes the description and the enabled state of the layout fields, but not their contents; the
// caller follows with ShowFields. For the custom type the numbers are left for LoadCustomFields.
void CNewEmfDlg::SelectSystemType(int32_t index) {
    const bool custom = index == kCustomType;
    if (!custom) {
        CStaffLayoutList& layout = m_description.layout;
        CNewScoreInfo& info = m_description.info;
        layout.FillFromTemplate(m_templates, index, m_description.format.paperKind);
        info.stavesPerSystem = layout.staffCount;
        info.systemsPerPage = layout.systemsPerPage;
        info.measuresPerSystem = layout.measuresPerSystem;
        info.staffSpacing = layout.entries[0].spacing;
        // The last staff's spacing is the distance to the next system: with 3 staves it comes from
        // entry 2. A template without staves falls back to entry 0, and the index is kept inside
        // the array.
        const size_t last = layout.staffCount > 0 ? size_t(layout.staffCount - 1) : 0;
        info.systemSpacing = layout.entries[std::min(last, layout.entries.size() - 1)].spacing;
        info.lineSpacing = layout.entries[0].lineSpacing;
        for (size_t i = 0; i < info.valuesA.size(); ++i) {
            const bool used = i < layout.staffCount && i < layout.entries.size();
            // Places beyond the template's staves are reset to 1 and 0, so nothing remains from a
            // larger template chosen before.
            info.valuesA[i] = used ? layout.entries[i].valueA : 1;
            info.valuesB[i] = used ? layout.entries[i].valueB : 0;
        }
    }
    for (int id : {kIdcStaves, kIdcSystems, kIdcMeasures, kIdcStaffSpacing, kIdcSystemSpacing, kIdcLineSpacing,
                   kIdcInsertClefs})
        EnableDlgItem(id, custom);
}

void CNewEmfDlg::SelectPosition(int position) {
    // The typed title, composer and part name are taken over first, since ShowFields rewrites
    // those edits at the end. If a number cannot be read, the selection is not carried out.
    if (!ReadFields()) return;
    auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcSystemType));
    const int count = combo != nullptr ? combo->count() : kSystemTypeCount;
    if (position < 0 || position >= count) return;
    m_position = position;
    SetInternal(kLastPosition, position);
    // Setting the index may call this method again through the combo's command; the index then
    // matches, so it is not set a second time.
    if (combo != nullptr && combo->currentIndex() != position) combo->setCurrentIndex(position);
    SelectSystemType(TemplateIndexOf(position));
    if (position == kCustomType) LoadCustomFields();
    ShowFields();
}

void CNewEmfDlg::ShowFields() {
    const CNewScoreInfo& info = m_description.info;
    SetDlgItemText(kIdcTitle, info.title);
    SetDlgItemText(kIdcComposer, info.composer);
    SetDlgItemText(kIdcPartName, info.partName);
    CheckDlgButton(kIdcShowTitle, info.titleFlag);
    CheckDlgButton(kIdcShowComposer, info.composerFlag);
    CheckDlgButton(kIdcInsertClefs, info.insertClefs);
    SetDlgItemInt(kIdcStaves, info.stavesPerSystem);
    SetDlgItemInt(kIdcSystems, info.systemsPerPage);
    SetDlgItemInt(kIdcMeasures, info.measuresPerSystem);
    SetDlgItemInt(kIdcStaffSpacing, info.staffSpacing);
    SetDlgItemInt(kIdcSystemSpacing, info.systemSpacing);
    SetDlgItemInt(kIdcLineSpacing, info.lineSpacing);
}

// Without a window there is nothing to read and the description stands, so SelectPosition also
// works before the dialog runs. The numbers are read in order up to the first failure, and those
// already read stay stored.
bool CNewEmfDlg::ReadFields() {
    if (!IsWindow()) return true;
    CNewScoreInfo& info = m_description.info;
    info.title = GetDlgItemText(kIdcTitle);
    info.composer = GetDlgItemText(kIdcComposer);
    info.partName = GetDlgItemText(kIdcPartName);
    info.titleFlag = IsDlgButtonChecked(kIdcShowTitle);
    info.composerFlag = IsDlgButtonChecked(kIdcShowComposer);
    info.insertClefs = IsDlgButtonChecked(kIdcInsertClefs);
    // The spin boxes hold only values inside their ranges.
    return GetDlgItemInt(kIdcStaves, info.stavesPerSystem) && GetDlgItemInt(kIdcSystems, info.systemsPerPage) &&
           GetDlgItemInt(kIdcMeasures, info.measuresPerSystem) && GetDlgItemInt(kIdcStaffSpacing, info.staffSpacing) &&
           GetDlgItemInt(kIdcSystemSpacing, info.systemSpacing) && GetDlgItemInt(kIdcLineSpacing, info.lineSpacing);
}

void CNewEmfDlg::OnOK() {
    if (!ReadFields()) return;
    CNewScoreInfo& info = m_description.info;
    // Systems may not lie closer together than staves: staff spacing 317 with system spacing 200
    // gives 317 for both.
    if (info.systemSpacing < info.staffSpacing) info.systemSpacing = info.staffSpacing;
    if (TemplateIndexOf(m_position) == kCustomType) {
        CStaffLayoutList& layout = m_description.layout;
        layout.staffCount = static_cast<uint16_t>(info.stavesPerSystem);
        layout.systemsPerPage = static_cast<uint16_t>(info.systemsPerPage);
        // Every staff of a custom system follows the instrument template of the custom system's
        // first staff.
        const TSystemTemplate* custom = m_templates.GetTemplate(kCustomType);
        const auto instrument =
            static_cast<uint8_t>(custom != nullptr && !custom->staves.empty() ? custom->staves[0].staffNumber : 0);
        // The reverse of what SelectSystemType reads: 3 staves with spacings 317 and 400 get 317,
        // 317 and 400, the last being the gap to the next system.
        for (int j = 0; j < info.stavesPerSystem && j < CStaffLayoutList::kMaxEntries; ++j) {
            layout.entries[size_t(j)].spacing =
                static_cast<uint16_t>(j < info.stavesPerSystem - 1 ? info.staffSpacing : info.systemSpacing);
            layout.entries[size_t(j)].staffNumber = instrument;
        }
        SetInternal(kLastStaves, info.stavesPerSystem);
        SetInternal(kLastSystems, info.systemsPerPage);
        SetInternal(kLastMeasures, info.measuresPerSystem);
        SetInternal(kLastStaffSpacing, info.staffSpacing);
        SetInternal(kLastSystemSpacing, info.systemSpacing);
        SetInternal(kLastLineSpacing, info.lineSpacing);
    }
    // Both fields receive the template index, not the list position; for a new part, position 3 is
    // stored as 11.
    info.systemType = TemplateIndexOf(m_position);
    m_description.templateIndex = info.systemType;
    EndDialog(IDOK);
}
