/*
 * Shows a part's staves as a table of names, abbreviations and voice programs, with boxes for
 * visibility, and writes edits to the score through undo transactions. Reload copies the current
 * part's regular staves into m_entries; cell editors and boxes change that copy, and Apply or
 * ApplyToNewPart carries it to the staves. The list also shows other parts' staves, so an entry
 * number is the row minus m_firstRow. The controlling and apply-to choices pass through
 * ComputeCaps, which decides what may be edited. After the score changes, Refill rebuilds entries,
 * row flags, rows and mode in that order, each step using the one before.
 */
#include "dialogs/EMFSystemDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/InstrumentTemplatesDlg.h"
#include "dialogs/ScrollListBox.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "layout/ColumnWidthSnapshot.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/tables/InstrumentNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

constexpr unsigned kSystemManagerTitle = 57344;
constexpr unsigned kSystemManagerOk = 24604;
// The staff boxes are created once and reused for whichever rows are scrolled into view, so at
// most this many rows have a box at a time.
constexpr int kBoxCount = 8;
constexpr int kListLeft = 20;
// The staff boxes are first laid out from this same top, so the list and its boxes must move
// together.
constexpr int kListTop = 30;

// Goes through QString so that the text is read as UTF-8 and Unicode white space is trimmed too,
// not just ASCII blanks.
std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Names are matched without regard to case, so "flute" typed by the user finds a staff or template
// called "Flute".
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Collects the staves that are not ossias, in the manager's order. A null part, or one without a
// manager, gives an empty list, because the loop tests the manager before each step.
std::vector<CStaff*> RegularStaves(CPart* part) {
    std::vector<CStaff*> staves;
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    for (int32_t i = 0; manager != nullptr && i < manager->GetStaffCount(); ++i) {
        CStaff* staff = manager->GetStaff(i);
        if (staff != nullptr && !staff->IsOssia()) staves.push_back(staff);
    }
    return staves;
}

// Takes a snapshot of one staff. The onLine member is not set here; Reload sets it afterwards for
// staves found on the current line. The staff must not be null.
TSystemStaffEntry EntryOf(CStaff* staff) {
    TSystemStaffEntry entry;
    entry.staff = staff;
    entry.name = staff->GetName();
    entry.abbreviation = staff->GetAbbreviation();
    entry.instrumentTemplate = staff->GetInstrumentIndex();
    for (int v = 0; v < 4; ++v) entry.programs[size_t(v)] = staff->GetVoiceProgram(v);
    return entry;
}

// The program a voice plays: its own, or the staff's template's when it follows the staff.
int PlayedProgram(const TSystemStaffEntry& entry, int voice) {
    const int program = entry.programs[size_t(voice)];
    if (program != CStaff::kStaffProgram) return program;
    const CInstrumentTemplateTable* table = entry.staff != nullptr ? entry.staff->GetInstrumentTemplateTable() : nullptr;
    const TInstrumentTemplate* chosen = table != nullptr ? table->GetTemplate(entry.instrumentTemplate) : nullptr;
    // With no staff, no table or no such template, a voice that follows its staff falls back to
    // program 0.
    return chosen != nullptr ? chosen->program : 0;
}

// A staff counts as shown as soon as one of its measures is visible; a staff with no measures, or
// with only null or hidden ones, does not.
bool HasShownMeasure(const CStaff* staff) {
    for (const CMeasure* measure : staff->GetMeasures())
        if (measure != nullptr && measure->IsVisible()) return true;
    return false;
}

}  // namespace

namespace {
// A one-time request: StartNextInSuper sets it, and the next dialog constructed takes it with
// exchange(false), so a later dialog starts in the active mode again.
std::atomic<bool> g_startSystemManagerInSuper{false};
}  // namespace

CEMFSystemDlg::CEMFSystemDlg(IEditor& editor)
    : CEMFPrevNextDialog("System Manager", 370, 236, &editor),
      m_editor(editor),
      m_startInSuper(g_startSystemManagerInSuper.exchange(false)) {}

void CEMFSystemDlg::StartNextInSuper() {
    g_startSystemManagerInSuper = true;
}

// ---- controls

void CEMFSystemDlg::OnCreateControls() {
    AddStatic(-1, "Controlling &System", {7, 7, 70, 10});
    QComboBox* controlling = AddDropList(kIdcControlling, {80, 5, 70, 14});
    controlling->addItems({"Active", "Super"});
    AddStatic(-1, "A&pply To", {160, 7, 40, 10});
    QComboBox* applyTo = AddDropList(kIdcApplyTo, {202, 5, 80, 14});
    // The order of these five items matters: GetApplyToCode and SetApplyTo translate an item's
    // index into kCodes by adding 2.
    applyTo->addItems({"System", "System +", QvText("Score \\ Part"), "Super System", "All"});
    m_list = new CScrollListBox;
    AddControl(kIdcList, m_list, {kListLeft, kListTop, 340, 104});
    m_list->onClick = [this](QPoint point) { ClickList(point); };
    m_list->onScroll = [this](int) { UpdateStaffBoxes(); };
    QObject::connect(m_list, &QListWidget::currentRowChanged, [this](int) {
        // An open cell editor has its own button state, and ClickList clears the selection while
        // one is open, so changes of row are ignored then. The row flags are empty until
        // ComputeRowFlags has first run, when there is nothing to show yet.
        if (m_openEditor != 0 || m_rowFlags.empty()) return;
        UpdateButtons();
        if (!m_superMode) {
            const int e = SelectedEntry();
            for (int v = 0; v < 4; ++v)
                CheckDlgButton(kIdcVoiceBox + v, e >= 0 && m_voiceFlags[size_t(e)][size_t(v)] != 0);
        }
    });
    // These are not tied to staves: box k stands for the row k below the top one, and
    // UpdateStaffBoxes moves, ticks or hides it after each scroll.
    for (int k = 0; k < kBoxCount; ++k) {
        AddCheckBox(kIdcStaffBox + k, "", {8, kListTop + 2 + k * 10, 10, 9});
    }
    AddStatic(kIdcBelowBoxes, "", {8, kListTop, 10, 2});
    // The cell editors, hidden until a cell is clicked.
    QComboBox* name = AddDropList(kIdcNameEditor, {0, 0, 80, 14});
    name->setEditable(true);
    name->lineEdit()->setMaxLength(127);
    QLineEdit* abbreviation = AddEdit(kIdcAbbreviationEditor, {0, 0, 40, 12});
    // DerivedAbbreviation keeps to the same 15 characters.
    abbreviation->setMaxLength(15);
    AddDropList(kIdcProgramEditor, {0, 0, 80, 14});
    for (const int id : {kIdcNameEditor, kIdcAbbreviationEditor, kIdcProgramEditor}) GetDlgItem(id)->hide();
    QObject::connect(abbreviation, &QLineEdit::returnPressed, [this]() { CommitCellEditor(); });
    QObject::connect(name->lineEdit(), &QLineEdit::returnPressed, [this]() { CommitCellEditor(); });
    QObject::connect(name, &QComboBox::activated, [this](int index) { OnNameChosen(index); });

    AddStatic(-1, "Visibility", {7, 140, 40, 10});
    for (int v = 0; v < 4; ++v) AddCheckBox(kIdcVoiceBox + v, std::to_string(v + 1), {50 + v * 24, 139, 22, 10});
    AddStatic(-1, "Apply:", {160, 140, 30, 10});
    AddCheckBox(kIdcApplyVisibility, "Visibility", {192, 139, 50, 10});
    AddCheckBox(kIdcApplyNames, "Part names", {244, 139, 55, 10});
    AddCheckBox(kIdcApplyVoices, "Voices", {302, 139, 45, 10});
    AddButton(kIdcInsertAbove, "Insert &Above", {7, 156, 60, 14});
    AddButton(kIdcInsertBelow, "Insert &Below", {70, 156, 60, 14});
    AddButton(kIdcRemove, "&Remove", {133, 156, 50, 14});
    AddButton(kIdcApply, "App&ly", {200, 156, 50, 14});
    AddButton(kIdcTemplates, "Open Instrument Templates", {253, 156, 110, 14});
    AddNavigationButtons(4, 180, 57);
    AddButton(kIdcApplyToNew, "Apply to &New", {185, 206, 62, 14});
    AddButton(IDOK, "OK", {253, 206, 52, 14}, true);
    AddButton(IDCANCEL, "Cancel", {311, 206, 52, 14});
    // Boxes tell their clicks as commands.
    std::vector<int> boxes = {kIdcApplyVisibility, kIdcApplyNames, kIdcApplyVoices};
    for (int k = 0; k < kBoxCount; ++k) boxes.push_back(kIdcStaffBox + k);
    for (int v = 0; v < 4; ++v) boxes.push_back(kIdcVoiceBox + v);
    for (const int id : boxes) {
        if (auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id)))
            QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
    // Both lists close the cell editor first, since the new mode may no longer allow that cell to
    // be edited; RefreshMode then works out the flags, texts and capabilities again.
    QObject::connect(controlling, &QComboBox::currentIndexChanged, [this](int) {
        CommitCellEditor();
        RefreshMode();
    });
    QObject::connect(applyTo, &QComboBox::currentIndexChanged, [this](int) {
        CommitCellEditor();
        RefreshMode();
    });
}

// A null m_list is the sign that the controls are gone; the refresh and editor methods test it and
// return early.
void CEMFSystemDlg::OnDestroy() {
    m_list = nullptr;
    m_openEditor = 0;
}

// Builds the state in the order it depends on: program names before any row text, entries before
// row flags, and flags before the rows and the mode refresh.
bool CEMFSystemDlg::OnInitDialog() {
    CEMFPrevNextDialog::OnInitDialog();
    m_editor.Sync();
    CPart* part = m_editor.GetPart();
    const int set = part != nullptr && part->GetScore() != nullptr
                        ? part->GetScore()->GetInstrumentTemplates().GetInstrumentNameSet()
                        : 0;
    m_programNames.clear();
    // The names come from the score's own name set, or set 0 without a score. The index in this
    // list is the program number, which EntryRowText and the program editor rely on.
    for (unsigned n = 0; n < 128; ++n) m_programNames.push_back(GetInstrumentName(n, set));
    m_list->SetTabStops({12, 66, 91, 149, 208, 266, 325}, this);
    m_list->SetDrawStyle(0x10015);
    m_list->SetBackgroundSysColor(CScrollListBox::kColor3dFace);
    m_list->SetColumnGap(6);
    m_list->SetMarkerColumn(0);
    Reload();
    if (auto* applyTo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo))) {
        // Signals are blocked because the handler would run RefreshMode while the row flags and
        // list rows do not exist yet. RefreshMode is called once at the end instead.
        const QSignalBlocker quiet(applyTo);
        applyTo->setCurrentIndex(4);
    }
    if (auto* controlling = dynamic_cast<QComboBox*>(GetDlgItem(kIdcControlling))) {
        const QSignalBlocker quiet(controlling);
        controlling->setCurrentIndex(m_startInSuper ? 1 : 0);
    }
    // Every voice starts as shown. Refill does not touch these flags, so ticks made by the user
    // outlast an Apply.
    for (auto& flags : m_voiceFlags) flags.fill(1);
    m_applyVisibility = m_applyNames = m_applyVoices = false;
    ComputeRowFlags();
    FillAllRows();
    // Scrolls to the first staff of the current part, which may come after the rows of earlier
    // parts.
    m_list->SetTopIndex(m_firstRow);
    RefreshMode();
    return true;
}

// Anything but the second item, even a missing control, counts as the active system.
int CEMFSystemDlg::GetControllingCode() const {
    const auto* combo = dynamic_cast<const QComboBox*>(GetDlgItem(kIdcControlling));
    return combo != nullptr && combo->currentIndex() == 1 ? kSuper : kActive;
}

int CEMFSystemDlg::GetApplyToCode() const {
    const auto* combo = dynamic_cast<const QComboBox*>(GetDlgItem(kIdcApplyTo));
    const int index = combo != nullptr ? combo->currentIndex() : 4;
    // The apply-to codes start at position 2 of kCodes. An index of -1, when nothing is selected,
    // is clamped to 0 and gives kCodes[2]; a missing control uses index 4 and gives kCodes[6].
    return kCodes[std::clamp(index, 0, 4) + 2];
}

// Unlike in OnInitDialog, signals are not blocked here, so a change of index also commits the open
// cell and refreshes the mode.
void CEMFSystemDlg::SetControlling(int code) {
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcControlling))) combo->setCurrentIndex(code == kSuper ? 1 : 0);
}

// Finds the item whose code matches, the reverse of GetApplyToCode; a code that is not in the list
// leaves the choice as it is.
void CEMFSystemDlg::SetApplyTo(int code) {
    for (int i = 0; i < 5; ++i)
        if (kCodes[i + 2] == code)
            if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcApplyTo))) combo->setCurrentIndex(i);
}

// ---- loading

void CEMFSystemDlg::Reload() {
    m_editor.Sync();
    CPart* part = m_editor.GetPart();
    m_entries.clear();
    for (CStaff* staff : RegularStaves(part)) {
        if (m_entries.size() >= size_t(CPart::kMaxStaves)) break;
        m_entries.push_back(EntryOf(staff));
    }
    m_shown.fill(false);
    m_initialShown.fill(false);
    m_loadPosition.fill(-1);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // m_shown is the state used in super mode and may change later, while m_initialShown keeps
        // what was found at loading, so that OnStaffBox can go back to it.
        m_shown[i] = m_initialShown[i] = HasShownMeasure(m_entries[i].staff);
        m_loadPosition[i] = int(i);
    }
    if (const CLayoutLine* line = m_editor.GetLine()) {
        for (int32_t s = 0; s < line->GetStaffCount(); ++s) {
            const CLayoutStaffEntry* entry = line->GetStaffEntry(s);
            const CStaff* staff = entry != nullptr ? entry->GetStaff() : nullptr;
            if (staff == nullptr || staff->IsOssia()) continue;
            // Entries leave out ossias, so the regular index, not the plain staff index, is what
            // matches a position in m_entries.
            const int k = staff->GetRegularIndex();
            if (k < 0 || k >= int(m_entries.size())) continue;
            m_entries[size_t(k)].onLine = true;
            // A staff on the current line counts as shown even if the search for a visible measure
            // said otherwise; m_initialShown is left alone.
            m_shown[size_t(k)] = true;
        }
    }
    SetModified(0);
    m_hidden = false;
    // Voice usage is kept for both the whole part and the current line, so that VoicePresent can
    // switch between them with the mode without asking the editor again.
    m_editor.GetPartVoices(m_partVoices);
    m_editor.GetLineVoices(m_lineVoices);
}

// Lays the staves of all parts end to end and marks the rows outside the current part. With parts
// of 3, 4 and 2 regular staves and the second one current, m_firstRow is 3, m_totalRows is 9, and
// rows 0 to 2 and 7 to 8 get kRowOtherPart.
void CEMFSystemDlg::ComputeRowFlags() {
    m_firstRow = 0;
    m_totalRows = 0;
    CPart* current = m_editor.GetPart();
    CScore* score = current != nullptr ? current->GetScore() : nullptr;
    for (int32_t p = 0; score != nullptr && p < score->GetPartCount(); ++p) {
        CPart* part = score->GetPart(p);
        if (part == current) m_firstRow = m_totalRows;
        // The current part is counted by its entries, because Reload may have stopped at
        // kMaxStaves; FillAllRows makes the same distinction, and the two must agree.
        m_totalRows += part == current ? int(m_entries.size()) : int(RegularStaves(part).size());
    }
    m_totalRows = std::min(m_totalRows, kMaxRows);
    m_rowFlags.assign(size_t(m_totalRows), 0);
    for (int r = 0; r < m_totalRows; ++r)
        if (r < m_firstRow || r >= m_firstRow + int(m_entries.size())) m_rowFlags[size_t(r)] = kRowOtherPart;
}

// Tells whether a voice is used, in the whole part in super mode and on the current line
// otherwise. The tables are indexed by staff index, which can differ from the entry number where
// ossias lie between. Entries out of range or without a staff count as having no voices.
bool CEMFSystemDlg::VoicePresent(int entry, int voice) const {
    if (entry < 0 || entry >= int(m_entries.size()) || m_entries[size_t(entry)].staff == nullptr) return false;
    const int index = m_entries[size_t(entry)].staff->GetIndex();
    if (index < 0 || index >= kVoiceUsageStaves) return false;
    const TVoiceUsage& table = m_superMode ? m_partVoices : m_lineVoices;
    return table[size_t(index)][size_t(voice)] != 0;
}

// Builds the tab-separated text of a row. The leading tab leaves column 0 empty, so the name is
// column 1, the abbreviation column 2 and the voices columns 3 to 6, the numbers EditCell tests. A
// voice that is not present still gets its tab, which keeps later voices in their own columns.
std::string CEMFSystemDlg::EntryRowText(const TSystemStaffEntry& entry, bool voiceTexts, int index) const {
    std::string text = "\t" + entry.name + "\t" + entry.abbreviation;
    for (int v = 0; v < 4; ++v) {
        text += "\t";
        const int program = PlayedProgram(entry, v);
        if (voiceTexts && VoicePresent(index, v) && program >= 0 && program < int(m_programNames.size()))
            text += m_programNames[size_t(program)];
    }
    return text;
}

std::string CEMFSystemDlg::GetRowText(int row) {
    const int e = row - m_firstRow;
    // Rows of other parts have no entry, so the text already in the list is handed back.
    if (e < 0 || e >= int(m_entries.size())) return m_list != nullptr ? m_list->GetText(row) : std::string();
    return EntryRowText(m_entries[size_t(e)], true, e);
}

// Adds the rows in the same order of parts that ComputeRowFlags counted, and stops at m_totalRows
// so that each row has a flag.
void CEMFSystemDlg::FillAllRows() {
    if (m_list == nullptr) return;
    m_list->ResetContent();
    CPart* current = m_editor.GetPart();
    CScore* score = current != nullptr ? current->GetScore() : nullptr;
    for (int32_t p = 0; score != nullptr && p < score->GetPartCount(); ++p) {
        CPart* part = score->GetPart(p);
        if (part == current) {
            for (size_t i = 0; i < m_entries.size() && m_list->GetCount() < m_totalRows; ++i)
                m_list->SetItemEnabled(m_list->AddString(EntryRowText(m_entries[i], true, int(i))), true);
            continue;
        }
        for (CStaff* staff : RegularStaves(part)) {
            if (m_list->GetCount() >= m_totalRows) break;
            // Other parts are shown for orientation: without voice texts, and disabled, which
            // makes ClickList ignore them. No entry belongs to them, hence the index -1.
            m_list->SetItemEnabled(m_list->AddString(EntryRowText(EntryOf(staff), false, -1)), false);
        }
    }
}

// ---- modes and capabilities

void CEMFSystemDlg::RefreshMode() {
    if (m_list == nullptr) return;
    const int top = m_list->GetTopIndex();
    const int selection = m_list->GetCurSel();
    m_superMode = GetControllingCode() == kSuper;
    for (int r = 0; r < m_totalRows; ++r) {
        uint8_t& flags = m_rowFlags[size_t(r)];
        flags &= uint8_t(~kRowChecked);
        const int e = r - m_firstRow;
        const bool mine = e >= 0 && e < int(m_entries.size());
        // Rows of other parts are marked as checked throughout. Own rows follow m_shown in super
        // mode and onLine in active mode.
        if (!mine || (m_superMode ? m_shown[size_t(e)] : m_entries[size_t(e)].onLine)) flags |= kRowChecked;
    }
    for (int e = 0; e < int(m_entries.size()); ++e) {
        // The text depends on the mode as well, because VoicePresent reads a different usage table
        // in each.
        m_list->SetItemText(m_firstRow + e, GetRowText(m_firstRow + e));
        m_list->SetItemEnabled(m_firstRow + e, true);
    }
    m_list->SetTopIndex(top);
    m_list->SetCurSel(selection);
    // The capabilities must come first, as the next two calls read m_caps.
    ComputeCaps();
    UpdateApplyBoxes();
    UpdateButtons();
}

// Works out what may be changed. Active mode is about visibility and voices; super mode is about
// names, voices, and inserting or removing staves.
void CEMFSystemDlg::ComputeCaps() {
    TCaps caps;
    if (!m_superMode) {
        caps.visibility = caps.voiceBoxes = caps.voices = caps.visibilityBox = caps.voicesBox = true;
    } else {
        caps.names = caps.voices = caps.insertAbove = caps.insertBelow = caps.remove = true;
        caps.namesBox = caps.voicesBox = true;
    }
    const int applyTo = GetApplyToCode();
    // In active mode names become editable only when the change reaches beyond single systems,
    // since a name belongs to the staff as a whole.
    if (!m_superMode && (applyTo == kApplySuperSystem || applyTo == kApplyAll || applyTo == kApplyPart))
        caps.names = true;
    // Matches Apply, which ends after names and programs for this choice and leaves staves and
    // voices as they are.
    if (applyTo == kApplySuperSystem) caps.visibility = false;
    m_caps = caps;
    for (int e = 0; e < int(m_entries.size()) && m_firstRow + e < int(m_rowFlags.size()); ++e) {
        uint8_t& flags = m_rowFlags[size_t(m_firstRow + e)];
        // A fixed row keeps its tick, but UpdateStaffBoxes disables its box. OnStaffBox overwrites
        // the row's flags, and this loop then puts the mark back where needed.
        if (caps.visibility) flags &= uint8_t(~kRowFixed);
        else flags |= kRowFixed;
    }
    if (m_list != nullptr) {
        m_list->SetColumnEnabled(0, caps.names);
        m_list->SetColumnEnabled(1, caps.names);
        for (int c = 2; c <= 7; ++c) m_list->SetColumnEnabled(c, true);
    }
    UpdateStaffBoxes();
    for (int v = 0; v < 4; ++v) {
        EnableDlgItem(kIdcVoiceBox + v, caps.voiceBoxes);
        // Voice flags are kept per staff for the active mode. In super mode the boxes are just
        // shown empty; m_voiceFlags itself is not changed.
        if (m_superMode) CheckDlgButton(kIdcVoiceBox + v, false);
    }
    if (!m_superMode) {
        const int e = SelectedEntry();
        for (int v = 0; v < 4; ++v)
            CheckDlgButton(kIdcVoiceBox + v, e >= 0 && m_voiceFlags[size_t(e)][size_t(v)] != 0);
    }
}

// An apply choice that is no longer allowed is switched off, not just greyed, so Apply cannot act
// on it. It stays off when the capability returns, until it is set again.
void CEMFSystemDlg::UpdateApplyBoxes() {
    m_applyVisibility = m_applyVisibility && m_caps.visibilityBox && m_caps.visibility;
    m_applyNames = m_applyNames && m_caps.names;
    m_applyVoices = m_applyVoices && m_caps.voicesBox;
    EnableDlgItem(kIdcApplyVisibility, m_caps.visibilityBox && m_caps.visibility);
    EnableDlgItem(kIdcApplyNames, m_caps.namesBox && m_caps.names);
    EnableDlgItem(kIdcApplyVoices, m_caps.voicesBox);
    CheckDlgButton(kIdcApplyVisibility, m_applyVisibility);
    CheckDlgButton(kIdcApplyNames, m_applyNames);
    CheckDlgButton(kIdcApplyVoices, m_applyVoices);
}

// Translates the selected row into an entry number, or -1 for no selection or a row of another
// part. With m_firstRow 3 and 4 entries, row 5 gives entry 2, while row 8 gives 5, which is out of
// range, so -1.
int CEMFSystemDlg::SelectedEntry() const {
    const int row = m_list != nullptr ? m_list->GetCurSel() : -1;
    const int e = row - m_firstRow;
    return row >= 0 && e >= 0 && e < int(m_entries.size()) ? e : -1;
}

void CEMFSystemDlg::UpdateButtons() {
    CPart* part = m_editor.GetPart();
    const int e = SelectedEntry();
    const bool editing = m_openEditor != 0;
    const bool canAdd = part != nullptr && part->HasFewerThanMaxStaves();
    const bool canRemove = part != nullptr && part->HasSeveralStaves();
    // Remove needs some other staff that is shown, so that the part is not left with hidden staves
    // alone.
    bool otherShown = false;
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (i != e && m_shown[size_t(i)]) otherShown = true;
    EnableDlgItem(kIdcInsertAbove, !editing && e >= 0 && canAdd && m_caps.insertAbove);
    EnableDlgItem(kIdcInsertBelow, !editing && e >= 0 && canAdd && m_caps.insertBelow);
    EnableDlgItem(kIdcRemove, !editing && e >= 0 && canRemove && m_caps.remove && otherShown);
    EnableDlgItem(kIdcApply, !editing);
    EnableDlgItem(kIdcApplyToNew, !editing && CanApplyToNew());
}

// Applying to a new part needs the active mode, no open cell editor, a choice that covers the
// whole part, and something to carry over: a ticked apply box or an edit.
bool CEMFSystemDlg::CanApplyToNew() const {
    if (m_superMode || m_openEditor != 0) return false;
    const int applyTo = GetApplyToCode();
    if (applyTo != kApplyPart && applyTo != kApplyAll) return false;
    return IsDlgButtonChecked(kIdcApplyVisibility) || IsDlgButtonChecked(kIdcApplyNames) ||
           IsDlgButtonChecked(kIdcApplyVoices) || GetModified() != 0;
}

// Writes nothing itself. The choices stay in the members, where ApplyToNewPart reads them, and the
// special result ends the dialog. Names are carried over whether or not their box is ticked.
void CEMFSystemDlg::ApplyToNew() {
    m_applyVisibility = IsDlgButtonChecked(kIdcApplyVisibility);
    m_applyVoices = IsDlgButtonChecked(kIdcApplyVoices);
    m_applyNames = true;
    EndDialog(kResultApplyToNew);
}

// Ties the pool of boxes to the visible rows. If the list is scrolled to row 5, box 0 stands for
// row 5 and box 7 for row 12. It must run after every change of scroll position, row flags or
// mode.
void CEMFSystemDlg::UpdateStaffBoxes() {
    if (m_list == nullptr || GetWindow() == nullptr) return;
    const int top = m_list->GetTopIndex();
    int lastBottom = -1;
    for (int k = 0; k < kBoxCount; ++k) {
        QWidget* box = GetDlgItem(kIdcStaffBox + k);
        const int row = top + k;
        const QRect rect = m_list->GetItemRect(row);
        // A row past the end, or one cut off by the lower edge of the list, gets no box.
        if (row >= m_totalRows || rect.isEmpty() || rect.bottom() > m_list->viewport()->height()) {
            box->hide();
            continue;
        }
        // The boxes belong to the dialog, not the list, so the row's position is converted to
        // window coordinates. Only the height on screen is taken over; the left edge stays.
        const QPoint at = m_list->viewport()->mapTo(GetWindow(), rect.topLeft());
        box->setGeometry(box->x(), at.y(), box->width(), std::max(rect.height(), 12));
        const int e = row - m_firstRow;
        const bool mine = e >= 0 && e < int(m_entries.size());
        const bool flag = mine && (m_superMode ? m_shown[size_t(e)] : m_entries[size_t(e)].onLine);
        CheckDlgButton(kIdcStaffBox + k, flag);
        EnableDlgItem(kIdcStaffBox + k, (m_rowFlags[size_t(row)] & (kRowOtherPart | kRowFixed)) == 0);
        box->show();
        lastBottom = box->geometry().bottom();
    }
    if (QWidget* below = GetDlgItem(kIdcBelowBoxes))
        below->move(below->x(), lastBottom >= 0 ? lastBottom + 4 : GetDlgItem(kIdcStaffBox)->y() + 4);
}

// ---- cells

void CEMFSystemDlg::ClickList(QPoint dialogPoint) {
    if (m_list == nullptr) return;
    CommitCellEditor();
    const QModelIndex index = m_list->indexAt(m_list->viewport()->mapFrom(GetWindow(), dialogPoint));
    if (!index.isValid()) return;
    m_list->SetCurSel(index.row());
    const TCellHit hit = HitTestListColumn(*m_list, dialogPoint);
    if (hit.row < 0 || m_list->GetItemEnabled(hit.row) == 0) return;
    // In active mode a staff that is not on the line cannot be edited until its box is ticked.
    if (!m_superMode && (GetRowFlags(hit.row) & kRowChecked) == 0) return;
    ComputeCaps();
    UpdateButtons();
    const int e = hit.row - m_firstRow;
    if (!EditCell(e, hit.column)) return;
    QRect rect = hit.rect;
    if (m_openEditor == kIdcNameEditor) rect.setWidth(rect.width() + MapDialogRect({0, 0, 25, 0}).width());
    ShowCellEditor(*m_list, m_openEditor, rect);
    // No row stays selected under an open editor. m_openEditor is already set here, so the handler
    // for row changes returns at once.
    m_list->SetCurSel(-1);
}

// Fills the editor for the cell and records which entry, and for programs which voice, it belongs
// to; CommitCellEditor depends on these members. Returns false, with no editor marked open, when
// the column or the current capabilities do not allow editing.
bool CEMFSystemDlg::EditCell(int e, int column) {
    if (e < 0 || e >= int(m_entries.size())) return false;
    const TSystemStaffEntry& entry = m_entries[size_t(e)];
    if (column == 1 && m_caps.names) {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcNameEditor));
        combo->clear();
        // This command must stay item 0, because OnNameChosen recognises it by its index.
        combo->addItem(QvText(QvLoadString(kStrAddNewPart)));
        std::vector<std::string> names;
        for (const TSystemStaffEntry& other : m_entries) {
            // Staves sharing a name give one item, compared without case. The template names added
            // below are not compared, so a name can appear again there.
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameIgnoringCase(n, other.name); }))
                names.push_back(other.name);
        }
        CPart* part = m_editor.GetPart();
        if (part != nullptr && part->GetScore() != nullptr) {
            const CInstrumentTemplateTable& table = part->GetScore()->GetInstrumentTemplates();
            for (int t = 0; t < table.GetCount(); ++t) names.push_back(table.GetName(t));
        }
        for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
        combo->setEditText(QString::fromStdString(entry.name));
        m_openEditor = kIdcNameEditor;
    } else if (column == 2 && m_caps.names) {
        SetDlgItemText(kIdcAbbreviationEditor, entry.abbreviation);
        m_openEditor = kIdcAbbreviationEditor;
    } else if (column >= 3 && column <= 6 && m_caps.voices && VoicePresent(e, column - 3)) {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcProgramEditor));
        combo->clear();
        for (const std::string& name : m_programNames) combo->addItem(QvText(name));
        // Shows the program actually played, even when the voice follows its staff. The clamp
        // keeps the index inside the 128 names.
        combo->setCurrentIndex(std::clamp(PlayedProgram(entry, column - 3), 0, 127));
        m_openEditor = kIdcProgramEditor;
        m_editVoice = column - 3;
    } else {
        return false;
    }
    m_editEntry = e;
    EnableDlgItem(kIdcApply, false);
    return true;
}

// Names of up to 15 characters serve as their own abbreviation. Longer ones are cut to 14
// characters and a full stop: "Contrabass Clarinet" becomes "Contrabass Cla.", 15 characters,
// which fits the abbreviation editor.
std::string CEMFSystemDlg::DerivedAbbreviation(const std::string& name) {
    const QString text = QString::fromStdString(name);
    return text.size() < 16 ? name : (text.left(14) + ".").toStdString();
}

// Turns a typed name into a full set of values. Another staff of that name comes first, then a
// template of the score, and otherwise the name is new. Only the entry changes; nothing is written
// to the score here.
void CEMFSystemDlg::ResolveName(int e, const std::string& typed) {
    if (e < 0 || e >= int(m_entries.size())) return;
    TSystemStaffEntry& entry = m_entries[size_t(e)];
    const std::string name = Trimmed(typed);
    for (int other = 0; other < int(m_entries.size()); ++other) {
        if (other == e || !SameIgnoringCase(m_entries[size_t(other)].name, name)) continue;
        const TSystemStaffEntry& source = m_entries[size_t(other)];
        // The other staff's spelling replaces the typed one, so that staves of the same name match
        // exactly.
        entry.name = source.name;
        entry.abbreviation = source.abbreviation;
        entry.instrumentTemplate = source.instrumentTemplate;
        entry.programs = source.programs;
        return;
    }
    CPart* part = m_editor.GetPart();
    if (part != nullptr && part->GetScore() != nullptr) {
        const CInstrumentTemplateTable& table = part->GetScore()->GetInstrumentTemplates();
        for (int t = 0; t < table.GetCount(); ++t) {
            if (!SameIgnoringCase(table.GetName(t), name)) continue;
            entry.name = table.GetName(t);
            entry.abbreviation = table.GetAbbreviation(t);
            entry.instrumentTemplate = t;
            const TInstrumentTemplate* chosen = table.GetTemplate(t);
            // All four voices get the template's program as their own, replacing earlier choices.
            if (chosen != nullptr) entry.programs.fill(chosen->program);
            return;
        }
    }
    // For an unknown name the template and the programs stay as they were.
    entry.name = name;
    entry.abbreviation = DerivedAbbreviation(name);
}

// Moves the value of the open editor into the entry and closes the editor; without an open editor
// it does nothing, so callers can use it freely before other work. The score itself changes only
// in Apply.
void CEMFSystemDlg::CommitCellEditor() {
    if (m_openEditor == 0 || m_list == nullptr) return;
    const int editor = m_openEditor;
    const int e = m_editEntry;
    // Cleared before anything else, so that a nested call set off by hiding the editor returns at
    // the top instead of committing twice.
    m_openEditor = 0;
    if (e >= 0 && e < int(m_entries.size())) {
        TSystemStaffEntry& entry = m_entries[size_t(e)];
        if (editor == kIdcProgramEditor) {
            const auto* combo = dynamic_cast<const QComboBox*>(GetDlgItem(kIdcProgramEditor));
            const int program = combo != nullptr ? combo->currentIndex() : -1;
            // Compared with the program played, not the stored one. If a voice follows a staff
            // whose template has program 40 and the editor is left at 40, nothing is stored and
            // the voice goes on following its staff.
            if (program >= 0 && program != PlayedProgram(entry, m_editVoice)) {
                entry.programs[size_t(m_editVoice)] = program;
                SetModified(1);
                m_applyVoices = true;
            }
        } else if (editor == kIdcAbbreviationEditor) {
            entry.abbreviation = Trimmed(GetDlgItemText(kIdcAbbreviationEditor));
            SetModified(1);
            m_applyNames = true;
        } else if (editor == kIdcNameEditor) {
            const auto* combo = dynamic_cast<const QComboBox*>(GetDlgItem(kIdcNameEditor));
            const QString typed = combo != nullptr ? combo->currentText() : QString();
            // The adding item is a command, not a name.
            if (typed != QvText(QvLoadString(kStrAddNewPart))) {
                ResolveName(e, typed.toStdString());
                SetModified(1);
                // ResolveName may have changed the programs along with the name, so both are
                // marked to be applied.
                m_applyNames = m_applyVoices = true;
            }
        }
    }
    const int top = m_list->GetTopIndex();
    HideCellEditor(*m_list, editor, m_firstRow + e);
    m_list->SetItemEnabled(m_firstRow + e, true);
    m_list->SetTopIndex(top);
    m_editEntry = m_editVoice = -1;
    ComputeCaps();
    // Needed after ComputeCaps, as it drops the apply choices just set if the current mode does
    // not allow them.
    UpdateApplyBoxes();
    UpdateButtons();
}

// ---- boxes

void CEMFSystemDlg::OnStaffBox(int k) {
    CommitCellEditor();
    const int row = m_list->GetTopIndex() + k;
    const int e = row - m_firstRow;
    if (e < 0 || e >= int(m_entries.size()) || row >= int(m_rowFlags.size())) return;
    const bool checked = IsDlgButtonChecked(kIdcStaffBox + k);
    m_rowFlags[size_t(row)] = checked ? kRowChecked : 0;
    TSystemStaffEntry& entry = m_entries[size_t(e)];
    if (entry.onLine) {
        entry.onLine = false;
        m_hidden = true;
        // Taking a staff off the line does not hide it elsewhere, so m_shown returns to the state
        // found at loading. m_hidden above makes Apply ask before hiding.
        m_shown[size_t(e)] = m_loadPosition[size_t(e)] != -1 && m_initialShown[size_t(e)];
    } else {
        entry.onLine = true;
        m_shown[size_t(e)] = true;
    }
    SetModified(1);
    m_list->SetCurSel(row);
    m_list->SetItemText(row, GetRowText(row));
    // The assignment above dropped the other flags of this row; ComputeCaps restores kRowFixed
    // where it applies and updates the boxes.
    ComputeCaps();
    UpdateButtons();
}

// Records the tick for the selected staff in m_voiceFlags. Unticking also sets m_hidden, which
// leads to the question in Apply.
void CEMFSystemDlg::OnVoiceBox(int v) {
    CommitCellEditor();
    const bool checked = IsDlgButtonChecked(kIdcVoiceBox + v);
    if (!checked) m_hidden = true;
    const int e = SelectedEntry();
    if (e >= 0) {
        m_voiceFlags[size_t(e)][size_t(v)] = checked ? 1 : 0;
        SetModified(1);
    }
}

bool CEMFSystemDlg::AnyRowChecked() const {
    for (int e = 0; e < int(m_entries.size()); ++e)
        if ((GetRowFlags(m_firstRow + e) & kRowChecked) != 0) return true;
    return false;
}

// ---- applying

bool CEMFSystemDlg::Apply(bool fromOk) {
    // With an editor open, the first press only commits the cell; a second one applies.
    if (m_openEditor != 0) {
        CommitCellEditor();
        return false;
    }
    m_applyVisibility = IsDlgButtonChecked(kIdcApplyVisibility);
    m_applyNames = IsDlgButtonChecked(kIdcApplyNames);
    m_applyVoices = IsDlgButtonChecked(kIdcApplyVoices);
    if (m_applyVisibility && !AnyRowChecked()) {
        QvMessageBox(kMsgNoStaffChecked, {}, qvmb::kIconError);
        return false;
    }
    IPropertiesOwner* program = GetProgramProperties();
    // The question comes only on OK, when visibility is applied, something was hidden since
    // loading, and the user has not switched it off. Without program properties it is always
    // asked.
    if (fromOk && m_applyVisibility && m_hidden && (program == nullptr || program->GetPrefBool(kPrefAskBeforeHiding))) {
        int check = 0;
        // "OK-New" leaves this document as it is and applies to a copy of the part.
        const int answer = ShowCheckedMessageBoxEx(kSystemManagerTitle, kMsgMayLoseNotes, kMsgDoNotAsk, kStrOkNew,
                                                   kSystemManagerOk, kStrCancel, qvmb::kIconWarning, &check, 0);
        // The tick is stored whichever button was pressed, even when the user cancels.
        if (program != nullptr) program->SetPrefBool(kPrefAskBeforeHiding, check == 0);
        if (answer == CCheckedMessageBox::kIdYes) {
            ApplyToNew();
            // ApplyToNew has already ended the dialog with its own result; returning false keeps
            // OnOK from ending it again with IDOK.
            return false;
        }
        // Only the second button, the plain OK, goes on; any other answer leaves the dialog open
        // with its edits.
        if (answer != CCheckedMessageBox::kIdNo) {
            UpdateButtons();
            return false;
        }
    }
    CPart* part = m_editor.GetPart();
    CUndoTransaction* tx = m_editor.GetTransaction();
    const CLayoutLine* line = m_editor.GetLine();
    if (part == nullptr || tx == nullptr) return false;
    const int applyTo = GetApplyToCode();
    tx->Begin(kStepSystemManagerChanges);
    // Here each entry is written to the very staff it was read from.
    ApplyNamesAndPrograms(tx, [](const TSystemStaffEntry& entry) { return entry.staff; });
    // Voices and staves are shown or hidden only with visibility applied, and never for the names
    // alone.
    if (!m_applyVisibility || applyTo == kApplySuperSystem) {
        tx->Commit();
        m_editor.Sync();
        m_editor.RedrawView();
        // The entries are read back from the score, so the dialog shows what was really stored.
        Refill();
        return true;
    }
    // Voices: the flags by staff index, every voice shown unless unticked.
    TVoiceUsage flags;
    // Staves without an entry, such as ossias, keep the value 1 in all voices.
    for (auto& row : flags) row.fill(1);
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const int index = m_entries[e].staff != nullptr ? m_entries[e].staff->GetIndex() : -1;
        if (index >= 0 && index < kVoiceUsageStaves)
            for (int v = 0; v < 4; ++v) flags[size_t(index)][size_t(v)] = m_voiceFlags[e][size_t(v)];
    }
    const auto hideVoice = [tx](CMeasure& measure, int32_t voice) { measure.HideVoice(tx, voice, true); };
    // The two system choices act on measures of the current line, the next two on the whole part.
    // Without a line the system choices do nothing.
    if (line != nullptr && (applyTo == kApplySystem || applyTo == kApplySystemOn)) {
        line->ApplyToUnusedVoices(hideVoice, flags, applyTo == kApplySystemOn);
    } else if (applyTo == kApplyPart || applyTo == kApplyAll) {
        CPart::TVoiceTable table;
        for (size_t s = 0; s < table.size(); ++s) table[s] = flags[s];
        part->HideVoices(tx, table, true);
    }
    // Staves.
    std::vector<CStaff*> removed;
    for (const TSystemStaffEntry& entry : m_entries) {
        if (entry.staff == nullptr) continue;
        const int32_t index = entry.staff->GetIndex();
        if (line != nullptr && (applyTo == kApplySystem || applyTo == kApplySystemOn)) {
            if (entry.onLine) line->ShowStaffMeasures(tx, index, applyTo == kApplySystemOn);
            else line->HideStaffMeasures(tx, index, applyTo == kApplySystemOn);
        } else if (applyTo == kApplyPart) {
            if (entry.onLine) entry.staff->ShowAllMeasures(tx);
            else entry.staff->HideAllMeasures(tx);
        } else if (applyTo == kApplyAll) {
            if (entry.onLine) entry.staff->ShowAllMeasures(tx);
            else removed.push_back(entry.staff);
        }
    }
    // The part keeps one staff at least.
    if (removed.size() >= m_entries.size() && !removed.empty()) removed.pop_back();
    for (CStaff* staff : removed) staff->Delete(tx);
    tx->Commit();
    part->UpdateLayout();
    m_editor.Sync();
    m_editor.RedrawView();
    // Required after deleting: the old entries still hold pointers to the staves that were
    // removed.
    Refill();
    return true;
}

// Writes names and programs to the staff that staffOf gives for each entry, which lets Apply and
// ApplyToNewPart share it; a null result skips the entry. Values that already match are left
// alone, so they add nothing to the undo step.
void CEMFSystemDlg::ApplyNamesAndPrograms(CUndoTransaction* tx,
                                          const std::function<CStaff*(const TSystemStaffEntry&)>& staffOf) {
    for (const TSystemStaffEntry& entry : m_entries) {
        CStaff* staff = entry.staff != nullptr ? staffOf(entry) : nullptr;
        if (staff == nullptr) continue;
        if (m_applyNames) {
            // The template goes first. Names and programs are then compared with the staff as it
            // stands afterwards, so the entry's own values win over the template's.
            if (entry.instrumentTemplate != staff->GetInstrumentIndex()) staff->ApplyTemplate(tx, entry.instrumentTemplate);
            if (entry.name != staff->GetName() || entry.abbreviation != staff->GetAbbreviation())
                staff->ChangeNameAndAbbreviation(tx, entry.name, entry.abbreviation);
        }
        if (m_applyVoices) {
            for (int v = 0; v < 4; ++v)
                if (entry.programs[size_t(v)] != staff->GetVoiceProgram(v))
                    staff->ChangeVoiceInstrument(tx, v, uint8_t(entry.programs[size_t(v)]));
        }
    }
}

// Carries the edits over to a copy of the part. The entries still point to the staves of the
// original, so staffOf finds each counterpart by staff index; this relies on the copy having its
// staves in the same order.
void CEMFSystemDlg::ApplyToNewPart(CUndoTransaction* tx, CPart& newPart) {
    if (tx == nullptr) return;
    // The copy's staves by the index of the staff each entry stands for.
    CSystemManager* manager = newPart.GetSystemManager();
    if (manager == nullptr) return;
    const auto staffOf = [manager](const TSystemStaffEntry& entry) -> CStaff* {
        const int32_t index = entry.staff != nullptr ? entry.staff->GetIndex() : -1;
        return index >= 0 && index < manager->GetStaffCount() ? manager->GetStaff(index) : nullptr;
    };
    newPart.UpdateLayout();
    tx->Begin(kStepSystemManagerChanges);
    CColumnWidthSnapshot widths(nullptr, newPart);
    // The widths are captured before voices and staves change and are used by RescaleColumns
    // after, so the layout has to be up to date at this point.
    widths.Capture(false);
    if (m_applyVisibility) {
        CPart::TVoiceTable table;
        for (auto& row : table) row.fill(1);
        for (size_t e = 0; e < m_entries.size(); ++e) {
            const int index = m_entries[e].staff != nullptr ? m_entries[e].staff->GetIndex() : -1;
            if (index >= 0 && index < int(table.size()))
                for (int v = 0; v < 4; ++v) table[size_t(index)][size_t(v)] = m_voiceFlags[e][size_t(v)];
        }
        newPart.HideVoices(tx, table, true);
        newPart.UpdateLayout();
    }
    // Must come before staves are deleted, since staffOf looks them up by index.
    ApplyNamesAndPrograms(tx, staffOf);
    if (m_applyVisibility) {
        std::vector<CStaff*> removed;
        for (const TSystemStaffEntry& entry : m_entries) {
            CStaff* staff = staffOf(entry);
            if (staff == nullptr) continue;
            if (entry.onLine) staff->ShowAllMeasures(tx);
            else removed.push_back(staff);
        }
        // The part keeps one staff at least.
        if (removed.size() >= size_t(manager->GetStaffCount()) && !removed.empty()) removed.pop_back();
        for (CStaff* staff : removed) staff->Delete(tx);
        newPart.SetColumnDefaults(tx, 914, 2743, 2743);
    }
    widths.RescaleColumns(tx);
    tx->Commit();
    newPart.UpdateLayout();
}

// Adds a staff next to the selected one. Pending edits are applied first, as the Refill at the end
// would drop them. The entry number is kept rather than a pointer, because Apply may rebuild the
// entries; that is also why the limits are tested again afterwards.
void CEMFSystemDlg::InsertStaff(bool below) {
    const int e = SelectedEntry();
    if (e < 0) return;
    Apply(false);
    m_list->SetCurSel(m_firstRow + e);
    CPart* part = m_editor.GetPart();
    CUndoTransaction* tx = m_editor.GetTransaction();
    if (part == nullptr || tx == nullptr || !part->HasFewerThanMaxStaves() || e >= int(m_entries.size())) return;
    CStaff* staff = m_entries[size_t(e)].staff;
    // The position counts ossias too, and the new staff must not come between a staff and its
    // ossias. For staff index 2 with one ossia above and two below, above gives 2 - 1 = 1 and
    // below gives 2 + 1 + 2 = 5.
    int32_t position = staff->GetIndex();
    if (below) position += 1 + std::max(0, staff->CountOssiaBelow());
    else position -= std::max(0, staff->CountOssiaAbove());
    tx->Begin(kStepCreateStaff);
    part->InsertStaff(tx, position, 0);
    tx->Commit();
    part->UpdateLayout();
    m_editor.Sync();
    m_editor.RedrawView();
    Refill();
}

// Deletes the selected staff in an undo step of its own, after applying pending edits. Apply may
// itself have deleted staves, so the number of staves and the entry number are checked again.
void CEMFSystemDlg::RemoveStaff() {
    const int e = SelectedEntry();
    if (e < 0) return;
    Apply(false);
    CPart* part = m_editor.GetPart();
    CUndoTransaction* tx = m_editor.GetTransaction();
    if (part == nullptr || tx == nullptr || !part->HasSeveralStaves() || e >= int(m_entries.size())) return;
    tx->Begin(kStepDeleteStaff);
    m_entries[size_t(e)].staff->Delete(tx);
    tx->Commit();
    part->UpdateLayout();
    m_editor.Sync();
    m_editor.RedrawView();
    Refill();
}

// Opens the instrument templates and returns true on OK. If chosen is given, a template name must
// also have been obtained. A null chosen means the caller needs only the table change.
bool CEMFSystemDlg::RunTemplates(bool adding, std::string* chosen) {
    CPart* part = m_editor.GetPart();
    CScore* score = part != nullptr ? part->GetScore() : nullptr;
    CUndoTransaction* tx = m_editor.GetTransaction();
    if (score == nullptr || tx == nullptr) return false;
    CInstrumentTemplatesDialog dialog(score->GetInstrumentTemplates());
    dialog.SetAddOnOpening(adding);
    if (dialog.DoModal() != IDOK) return false;
    // An unchanged table adds no undo step. A changed one is stored at once in its own step, which
    // OnCancel of this dialog does not take back.
    if (!(dialog.GetTable() == score->GetInstrumentTemplates())) {
        tx->Begin(kStepChangeScoreVoices);
        tx->Add(std::make_unique<COpScoreVoicesChange>(score, dialog.GetTable()));
        tx->Commit();
    }
    return chosen == nullptr || dialog.GetSelectedTemplateName(*chosen);
}

// Handles the adding item at index 0; other names are left in the editor until it is committed.
// The cell editor stays open while the templates dialog runs.
void CEMFSystemDlg::OnNameChosen(int index) {
    if (index != 0 || m_openEditor != kIdcNameEditor) return;
    auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcNameEditor));
    std::string name;
    if (!RunTemplates(true, &name) || name.empty()) {
        // Nothing added: the editor keeps the staff's name.
        if (m_editEntry >= 0 && m_editEntry < int(m_entries.size()))
            combo->setEditText(QString::fromStdString(m_entries[size_t(m_editEntry)].name));
        return;
    }
    // The combo box is left with just the new name, so the commit reads a real name and not the
    // adding command. ResolveName then finds it in the score's templates. Filling the list in code
    // does not emit activated, so this method is not entered again.
    combo->clear();
    combo->addItem(QString::fromStdString(name));
    combo->setEditText(QString::fromStdString(name));
    CommitCellEditor();
}

bool CEMFSystemDlg::CanLeave() {
    // Comes first so that a value still in the cell editor has reached the entry and the modified
    // mark before the question about changes.
    CommitCellEditor();
    return QueryApplyChanges();
}

// The whole rebuild after a change to the score. The order matters: row flags need the number of
// entries, rows need the total and the first row, and RefreshMode needs rows and flags.
void CEMFSystemDlg::Refill() {
    Reload();
    ComputeRowFlags();
    FillAllRows();
    if (m_list != nullptr) m_list->SetTopIndex(m_firstRow);
    RefreshMode();
}

void CEMFSystemDlg::OnControlCommand(int id) {
    if (id >= kIdcStaffBox && id < kIdcStaffBox + kBoxCount) {
        OnStaffBox(id - kIdcStaffBox);
    } else if (id >= kIdcVoiceBox && id < kIdcVoiceBox + 4) {
        OnVoiceBox(id - kIdcVoiceBox);
    } else if (id == kIdcApplyVisibility || id == kIdcApplyNames || id == kIdcApplyVoices) {
        m_applyVisibility = IsDlgButtonChecked(kIdcApplyVisibility);
        m_applyNames = IsDlgButtonChecked(kIdcApplyNames);
        m_applyVoices = IsDlgButtonChecked(kIdcApplyVoices);
        // Ticking or clearing the names box takes the voices box with it; the voices box can still
        // be changed alone afterwards.
        if (id == kIdcApplyNames) m_applyVoices = m_applyNames;
        UpdateApplyBoxes();
        UpdateButtons();
        CommitCellEditor();
    } else if (id == kIdcInsertAbove || id == kIdcInsertBelow) {
        InsertStaff(id == kIdcInsertBelow);
    } else if (id == kIdcRemove) {
        RemoveStaff();
    } else if (id == kIdcApply) {
        Apply(false);
    } else if (id == kIdcApplyToNew) {
        CommitCellEditor();
        // Tested again, since committing the cell may have changed what is allowed since the
        // button was enabled.
        if (CanApplyToNew()) ApplyToNew();
    } else if (id == kIdcTemplates) {
        CommitCellEditor();
        RunTemplates(false, nullptr);
        // A voice that follows its staff shows the template's program, so the row texts may be out
        // of date once templates have changed. The entries are not reloaded, which keeps pending
        // edits.
        RefreshMode();
    } else {
        CEMFPrevNextDialog::OnControlCommand(id);
    }
}

void CEMFSystemDlg::OnOK() {
    // With a cell editor open, OK only commits the cell and the dialog stays open.
    if (m_openEditor != 0) {
        CommitCellEditor();
        return;
    }
    if (Apply(true)) EndDialog(IDOK);
}

void CEMFSystemDlg::OnCancel() {
    // With a cell editor open, Cancel closes just the editor. Its value is never read, so the
    // entry keeps what it had; a second Cancel closes the dialog.
    if (m_openEditor != 0) {
        const int editor = m_openEditor;
        // Cleared before the editor is hidden, so that a commit set off by hiding it finds nothing
        // open and cannot store the dropped value.
        m_openEditor = 0;
        HideCellEditor(*m_list, editor, m_firstRow + m_editEntry);
        m_list->SetItemEnabled(m_firstRow + m_editEntry, true);
        m_editEntry = m_editVoice = -1;
        UpdateButtons();
        return;
    }
    EndDialog(IDCANCEL);
}
