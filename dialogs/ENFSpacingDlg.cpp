/*
 * Lets the user edit staff and system distances of one line of music as numbers in the shown unit,
 * with the result applied to the score at every keystroke. Reload copies the target's line into
 * m_original and m_values and writes the edits from them. From then on an edit's text goes through
 * ReadEdits into m_values, and Preview hands both copies to the target. The three staff edits are
 * shared by all rows, so m_selected decides which row they are read into, and an open cell editor
 * must be ended before the selection moves.
 */
#include "dialogs/ENFSpacingDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/ScrollListBox.h"
#include "dialogs/UpDown.h"

namespace {

// The two factors agree: 25.4 mm of 360 units make one inch of 9144.
constexpr double kUnitsPerMillimetre = 360.0;
constexpr double kUnitsPerInch = 9144.0;
// No distance on a page reaches a metre; a longer one is a typing slip (and would not fit a length).
constexpr double kMaxLength = 1000 * kUnitsPerMillimetre;

// Per edit (top, bottom, line, system spacing, top offset): the spin's range, its position per
// shown unit and the decimals a step writes.
struct TSpinRule {
    // A position is the shown value times scale: a line distance of 2.50 stands at 250, and one
    // step writes 2.51.
    int id, low, high, scale, decimals;
};
// The order must match the spin control ids, since a spin's id is kIdcSpinTop plus its index here,
// and m_spin is indexed the same way.
constexpr TSpinRule kSpinRules[5] = {{CENFSpacingDlg::kIdcTop, 1, 1000, 10, 1},
                                     {CENFSpacingDlg::kIdcBottom, 1, 1000, 10, 1},
                                     {CENFSpacingDlg::kIdcLine, 1, 1000, 100, 2},
                                     {CENFSpacingDlg::kIdcSystemSpacing, 1, 100, 10, 1},
                                     {CENFSpacingDlg::kIdcTopOffset, -3200, 3200, 1, 0}};

// Gives the index into kSpinRules and m_spin, or -1 for an id that has no spin.
int SpinSlot(int editId) {
    for (int i = 0; i < 5; ++i)
        if (kSpinRules[i].id == editId) return i;
    return -1;
}

// Halves go up, also below zero: with no decimals 2.5 gives 3 and -2.5 gives -2.
double RoundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::floor(value * scale + 0.5) / scale;
}

}  // namespace

CENFSpacingDlg::CENFSpacingDlg(ITarget& target, bool metric, INavigator* navigator)
    : CEMFPrevNextDialog("Spacing", 330, 182, navigator), m_target(target), m_metric(metric) {}

// In inches the shown unit is a tenth, so 9144 units show as 10; in millimetres 360 units show as
// 1.
double CENFSpacingDlg::ToDisplay(int32_t length) const {
    return m_metric ? length / kUnitsPerMillimetre : length * 10.0 / kUnitsPerInch;
}

// The clamp comes before the cast because a huge typed number would not fit an int32_t. A clamped
// value lands on kMaxLength exactly, which ReadEdits then refuses. Fractions of a unit are cut off
// toward zero.
int32_t CENFSpacingDlg::FromDisplay(double value) const {
    const double length = m_metric ? value * kUnitsPerMillimetre : value * kUnitsPerInch / 10.0;
    return static_cast<int32_t>(std::clamp(length, -kMaxLength, kMaxLength));
}

// The cell editors and their spins get only a size here, as ClickList places them over a cell. The
// list has to exist before OnInitDialog, which uses it without a check.
void CENFSpacingDlg::OnCreateControls() {
    // Headings over the list's columns (its tab stops 15, 66, 94, 143, 200 and 255).
    AddStatic(-1, "Part Name    &&    Abbr", {22, 7, 80, 10});
    AddStatic(-1, "Top distance", {101, 7, 48, 10});
    AddStatic(-1, "Bottom distance", {150, 7, 56, 10});
    AddStatic(-1, "Line distance", {207, 7, 55, 10});
    m_list = new CScrollListBox;
    AddControl(kIdcList, m_list, {7, 18, 316, 80});
    m_list->onClick = [this](QPoint point) { ClickList(point); };
    // The staff's three distances, laid over the clicked cell.
    AddEdit(kIdcTop, {0, 0, 40, 12});
    AddEdit(kIdcBottom, {0, 0, 40, 12});
    AddEdit(kIdcLine, {0, 0, 40, 12});
    AddStatic(-1, "System Spacing:", {7, 106, 62, 10});
    AddEdit(kIdcSystemSpacing, {70, 104, 40, 13});
    AddStatic(-1, "System Top offset:", {125, 106, 66, 10});
    AddEdit(kIdcTopOffset, {192, 104, 40, 13});
    for (int i = 0; i < 5; ++i) {
        const int id = kSpinRules[i].id;
        const TDialogRect at = id == kIdcSystemSpacing ? TDialogRect{110, 104, 9, 13}
                             : id == kIdcTopOffset     ? TDialogRect{232, 104, 9, 13}
                                                       : TDialogRect{0, 0, 9, 12};
        AddControl(kIdcSpinTop + i, new CUpDown([this, id](int delta) { StepSpin(id, delta); }), at);
    }
    AddStatic(-1, "Copy settings to:", {7, 125, 62, 10});
    QComboBox* copyTarget = AddDropList(kIdcCopyTarget, {70, 123, 80, 14});
    copyTarget->addItems({"Next systems", "All systems"});
    AddButton(kIdcCopy, "Copy", {155, 123, 40, 14});
    AddNavigationButtons(7, 143, 51);
    AddButton(IDOK, "OK", {219, 162, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {273, 162, 50, 14});
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine, kIdcSystemSpacing, kIdcTopOffset}) {
        // textEdited reports typing but not text set by the program, so filling an edit starts no
        // preview. StepSpin therefore calls OnEdited itself.
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(id)))
            QObject::connect(edit, &QLineEdit::textEdited, [this, id](const QString&) { OnEdited(id); });
    }
    // The staff's three distances show over the clicked cell only.
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine}) {
        GetDlgItem(id)->hide();
        GetDlgItem(kIdcSpinTop + SpinSlot(id))->hide();
    }
}

// With m_list null, FillRows, ClickList and EndCellEdit return at once should they still be
// called.
void CENFSpacingDlg::OnDestroy() {
    m_list = nullptr;
    m_openEdit = 0;
}

bool CENFSpacingDlg::OnInitDialog() {
    CEMFPrevNextDialog::OnInitDialog();
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcCopyTarget))) combo->setCurrentIndex(kAllSystems);
    m_list->SetTabStops({15, 66, 94, 143, 200, 255}, this);
    m_list->SetDrawStyle(0x10015);
    m_list->SetBackgroundSysColor(CScrollListBox::kColor3dFace);
    m_list->SetColumnGap(6);
    Reload();
    // Set only after the first fill; until then OnEdited and StepSpin do nothing.
    m_initialized = true;
    return true;
}

// The step has to be restarted before the values are read, so that Reload sees the line without a
// preview still applied to it.
void CENFSpacingDlg::Refill() {
    m_target.Restart();
    Reload();
}

void CENFSpacingDlg::Reload() {
    m_original = m_target.Read();
    m_values = m_original;
    SetNumber(kIdcSystemSpacing, RoundTo(ToDisplay(m_values.systemSpacing), 1), 1);
    SetNumber(kIdcTopOffset, RoundTo(ToDisplay(m_values.topOffset), 0), 0);
    FillRows();
    // The selection survives a reload only if the new line has that row too; otherwise it becomes
    // -1 and the staff edits are disabled.
    SelectRow(m_selected >= 0 && m_selected < int(m_values.rows.size()) ? m_selected : -1);
}

// EndCellEdit comes first because it still needs m_selected to store the open cell. The selection
// is then dropped, so the next line starts with no staff chosen. Leaving is never refused.
bool CENFSpacingDlg::CanLeave() {
    EndCellEdit();
    m_selected = -1;
    m_target.Commit();
    return true;
}

// The tabs split the row into number, name, abbreviation, top, bottom and line. ClickList relies
// on this order when it maps a column to its edit. A row outside the line gives an empty text.
std::string CENFSpacingDlg::GetRowText(int row) {
    if (row < 0 || row >= int(m_values.rows.size())) return {};
    const TRow& values = m_values.rows[size_t(row)];
    const QString text = QString("%1.\t%2\t%3\t%4\t%5\t%6")
                             .arg(values.number)
                             .arg(QString::fromStdString(values.name), QString::fromStdString(values.abbreviation))
                             .arg(ToDisplay(values.top), 0, 'f', 1)
                             .arg(ToDisplay(values.bottom), 0, 'f', 1)
                             .arg(ToDisplay(values.line), 0, 'f', 2);
    return text.toStdString();
}

void CENFSpacingDlg::FillRows() {
    if (m_list == nullptr) return;
    // Edits and spins are held off while the list is rebuilt. The earlier state is put back rather
    // than true, because the first call comes from OnInitDialog before the dialog counts as
    // initialized.
    const bool wasInitialized = m_initialized;
    m_initialized = false;
    m_list->ResetContent();
    for (int row = 0; row < int(m_values.rows.size()); ++row) m_list->AddString(GetRowText(row));
    if (m_selected >= 0 && m_selected < m_list->GetCount()) m_list->SetCurSel(m_selected);
    m_initialized = wasInitialized;
}

void CENFSpacingDlg::ClickList(QPoint dialogPoint) {
    if (m_list == nullptr) return;
    // Stores the cell that was open into its own row; after SelectRow its text would be lost, as
    // the edits are rewritten from the newly chosen row.
    EndCellEdit();
    const QPoint inList = m_list->viewport()->mapFrom(GetWindow(), dialogPoint);
    const QModelIndex index = m_list->indexAt(inList);
    if (!index.isValid()) return;
    m_list->SetCurSel(index.row());
    const TCellHit hit = HitTestListColumn(*m_list, dialogPoint);
    if (hit.row < 0 || m_list->GetItemEnabled(hit.row) == 0) return;
    SelectRow(hit.row);
    const int edits[] = {kIdcTop, kIdcBottom, kIdcLine};
    // Columns 3, 4 and 5 are top, bottom and line. A click on the number or a name only selects
    // the row.
    if (hit.column < 3 || hit.column > 5) return;
    m_openEdit = edits[hit.column - 3];
    ShowCellEditor(*m_list, m_openEdit, hit.rect);
    // The spin rides at the editor's right end.
    if (QWidget* spin = GetDlgItem(kIdcSpinTop + SpinSlot(m_openEdit))) {
        const QRect& cell = hit.rect;
        const int width = MapDialogRect({0, 0, 9, 0}).width();
        // QRect::right() is the last pixel inside the cell, hence the + 1: a cell over pixels 100
        // to 159 with a spin 14 wide puts it at 146 to 159.
        spin->setGeometry(cell.right() - width + 1, cell.top(), width, cell.height());
        spin->show();
        spin->raise();
    }
    SetSpinPositions();
}

// Reads the edits while the row is still selected, then hides all three editors and refills the
// list so that its text shows the new distance. Does nothing when no cell is open.
void CENFSpacingDlg::EndCellEdit() {
    if (m_openEdit == 0 || m_list == nullptr) return;
    ReadEdits();
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine}) {
        GetDlgItem(id)->hide();
        GetDlgItem(kIdcSpinTop + SpinSlot(id))->hide();
    }
    m_openEdit = 0;
    const int selected = m_selected;
    FillRows();
    m_list->SetCurSel(selected);
    m_list->setEnabled(true);
}

// Reports the position noted by the last ClickList or StepSpin. Typing does not update it, and
// StepSpin starts from the edit's text instead.
int CENFSpacingDlg::GetSpinPosition(int editId) const {
    const int slot = SpinSlot(editId);
    return slot >= 0 ? m_spin[slot] : 0;
}

// Each spin at its edit's value.
void CENFSpacingDlg::SetSpinPositions() {
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        const double shown = QString::fromStdString(GetDlgItemText(kSpinRules[i].id)).trimmed().toDouble(&ok);
        // An edit that does not read as a number leaves its spin where it was.
        if (!ok || !std::isfinite(shown)) continue;
        m_spin[i] = std::clamp(int(std::lround(shown * kSpinRules[i].scale)), kSpinRules[i].low, kSpinRules[i].high);
    }
}

void CENFSpacingDlg::StepSpin(int editId, int delta) {
    const int slot = SpinSlot(editId);
    if (slot < 0 || !m_initialized) return;
    const TSpinRule& rule = kSpinRules[slot];
    bool ok = false;
    const double shown = QString::fromStdString(GetDlgItemText(editId)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(shown)) return;
    // Inside the range a step stops at its ends; a value beyond it (typed, or a length of the
    // score) moves only toward the range, never jumps to its end.
    const int position = int(std::lround(shown * rule.scale));
    int next = position + delta;
    // With a range of 1 to 1000, a top distance of 120.0 stands at 1200: a step down to 1199 is
    // taken, a step up to 1201 is refused. At 1000 a step up is clamped back to 1000, and nothing
    // is written or previewed.
    if (position >= rule.low && position <= rule.high) next = std::clamp(next, rule.low, rule.high);
    else if (std::abs(next - std::clamp(next, rule.low, rule.high)) > std::abs(position - std::clamp(position, rule.low, rule.high)))
        return;
    if (next == position) return;
    m_spin[slot] = next;
    SetNumber(editId, double(next) / rule.scale, rule.decimals);
    OnEdited(editId);
}

void CENFSpacingDlg::SetNumber(int id, double value, int decimals) {
    SetDlgItemText(id, QString::number(value, 'f', decimals).toStdString());
}

// A row out of range means no selection, so m_selected is always -1 or was a valid index when set.
// The list is left alone while a cell editor is open over it.
void CENFSpacingDlg::SelectRow(int row) {
    m_selected = row >= 0 && row < int(m_values.rows.size()) ? row : -1;
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine}) EnableDlgItem(id, m_selected >= 0);
    if (m_selected < 0) return;
    const TRow& values = m_values.rows[size_t(m_selected)];
    SetNumber(kIdcTop, RoundTo(ToDisplay(values.top), 1), 1);
    SetNumber(kIdcBottom, RoundTo(ToDisplay(values.bottom), 1), 1);
    SetNumber(kIdcLine, RoundTo(ToDisplay(values.line), 2), 2);
    if (m_list != nullptr && m_openEdit == 0 && m_list->GetCurSel() != m_selected) m_list->SetCurSel(m_selected);
}

// A field that does not read as a number, or as one beyond a metre, keeps the value it had; so
// does one still showing its value as the dialog wrote it (its rounding is no edit); line
// distances stay positive.
void CENFSpacingDlg::ReadEdits() {
    const auto read = [this](int id, int32_t& length, int decimals, bool positive) {
        const QString text = QString::fromStdString(GetDlgItemText(id)).trimmed();
        // For example, 3000 units show as 8.3 mm, and reading that back would give 2988. Comparing
        // the texts first keeps the 3000.
        if (text == QString::number(RoundTo(ToDisplay(length), decimals), 'f', decimals)) return;
        bool ok = false;
        const double typed = text.toDouble(&ok);
        if (!ok || !std::isfinite(typed)) return;
        const int32_t value = FromDisplay(typed);
        // The lower bound applies to the line distance alone; the other lengths may be zero or
        // negative.
        if ((positive && value < 1) || std::abs(value) >= int32_t(kMaxLength)) return;
        length = value;
    };
    if (m_selected >= 0) {
        TRow& row = m_values.rows[size_t(m_selected)];
        read(kIdcTop, row.top, 1, false);
        read(kIdcBottom, row.bottom, 1, false);
        read(kIdcLine, row.line, 2, true);
    }
    read(kIdcSystemSpacing, m_values.systemSpacing, 1, false);
    read(kIdcTopOffset, m_values.topOffset, 0, false);
}

// Restart takes back the previous preview before the new one is applied, so successive keystrokes
// replace each other instead of adding up. The values are always applied against the line as
// Reload read it.
void CENFSpacingDlg::Preview(bool toEnd, bool all) {
    ReadEdits();
    m_target.Restart();
    m_target.Apply(m_values, m_original, toEnd, all);
}

void CENFSpacingDlg::OnEdited(int id) {
    if (!m_initialized) return;
    // Without a selected row the staff edits belong to no staff, so there is nothing to preview.
    if ((id == kIdcTop || id == kIdcBottom || id == kIdcLine) && m_selected < 0) return;
    Preview(false, false);
}

void CENFSpacingDlg::OnControlCommand(int id) {
    if (id == kIdcCopy) {
        ReadEdits();
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcCopyTarget));
        const bool all = combo != nullptr && combo->currentIndex() == kAllSystems;
        // The wider change is applied to the open step, CanLeave commits it, and Refill then
        // begins a new step and reads the line again. In another order the copy would be rolled
        // back by the restart.
        Preview(!all, all);
        CanLeave();
        Refill();
        return;
    }
    CEMFPrevNextDialog::OnControlCommand(id);
}

void CENFSpacingDlg::OnOK() {
    // While a cell editor is open, OK (or Enter) only closes it and keeps its value; the next OK
    // ends the dialog.
    if (m_openEdit != 0) {
        EndCellEdit();
        return;
    }
    Preview(false, false);
    m_target.Commit();
    EndDialog(IDOK);
}

// Only the step still open is undone. Changes already committed by Copy or by moving to another
// line stay.
void CENFSpacingDlg::OnCancel() {
    m_target.Rollback();
    EndDialog(IDCANCEL);
}
