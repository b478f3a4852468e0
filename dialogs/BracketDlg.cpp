/*
 * Shows the rows of a staff bracket table as a multi-selection list and turns the buttons into
 * operations on the selected rows. A row of the list and an entry of the table share one index, so
 * the painter, the selection and the table calls need no mapping. A group edit goes straight into
 * the table, then through AfterGroupChange, which corrects groups and derives barlines before the
 * list is repainted. Cancel undoes nothing here. OK ends the dialog only when the table's own
 * check reports no faulty entry.
 */
#include "dialogs/BracketDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QListWidget>
#include <QListWidgetItem>
#include <QModelIndex>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QSize>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <string>

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"
#include "score/containers/StaffBracketTable.h"

namespace {

// Serves both as the id of the message text, with its marks %1 and %2, and as the id handed to the
// message box.
constexpr unsigned kIdsGroupError = 118;

// Draws an entry: the three group shapes, its number and its staff's name.
class CBracketItemDelegate : public QStyledItemDelegate {
public:
    CBracketItemDelegate(QObject* parent, const TStaffBracketTable* table) : QStyledItemDelegate(parent), m_table(table) {}

    // The height is the same for each row, which the list relies on when it is told that its item
    // sizes are uniform.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CBracketDlg::kItemHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        // The row indexes the entries directly, so a row beyond the table paints nothing instead
        // of reading past the end.
        if (m_table == nullptr || row < 0 || row >= static_cast<int>(m_table->entries.size())) return;
        const uint32_t flags = m_table->entries[row].flags;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        const QRect r = option.rect;
        // Pairs with the restore at the end, so the pens set for one row don't leak into the next.
        painter->save();
        painter->fillRect(r, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
        const QColor highlight = palette.color(QPalette::Highlight);
        // Bracket, brace and barline shapes; each rectangle is the item's, shrunk.
        struct TShape {
            // Index into the table's kGrouped, kBegins and kEnds masks.
            int kind;
            QRect rect;
            QColor fill;
        };
        // The insets nest the shapes. For a row 200 wide and 24 high at 0,0 the bracket covers x 8
        // to 185 and y 2 to 21, the brace x 12 to 181 and y 5 to 18, and the barline x 190 to 192.
        const QRect bracket(r.left() + 8, r.top() + 2, r.width() - 16 - 6, r.height() - 4);
        const QRect brace(r.left() + 12, r.top() + 5, r.width() - 24 - 6, r.height() - 10);
        const int barRight = r.right() - 6;
        const QRect barline(barRight - 3, r.top() + 2, 3, r.height() - 4);
        // The order matters: the brace lies inside the bracket, whose fill would cover it if it
        // were painted later.
        const TShape shapes[] = {{TStaffBracketTable::kBrackets, bracket, QColor(0xFF, 0xFF, 0x00)},
                                 {TStaffBracketTable::kBraces, brace, QColor(0x00, 0xFF, 0x00)},
                                 {TStaffBracketTable::kBarlines, barline, QColor(0xFF, 0xFF, 0xFF)}};
        for (const TShape& shape : shapes) {
            const uint32_t g = TStaffBracketTable::kGrouped[shape.kind];
            const uint32_t b = TStaffBracketTable::kBegins[shape.kind];
            const uint32_t e = TStaffBracketTable::kEnds[shape.kind];
            // Only this shape's three bits are kept, so the other kinds can't disturb the
            // comparisons below. Grouped alone is a middle row, with begin the first, with end the
            // last, and with both a group of one staff. Without the grouped bit nothing is drawn.
            const uint32_t bits = flags & (g | b | e);
            const QColor fill = selected ? highlight : shape.fill;
            const QRect& s = shape.rect;
            painter->setPen(palette.color(QPalette::Text));
            // A middle row runs over the full height of the item, not the shrunk one, and has no
            // top or bottom line, so it joins the rows above and below without a gap.
            if (bits == g) {
                painter->fillRect(QRect(QPoint(s.left(), r.top()), QPoint(s.right(), r.bottom())), fill);
                painter->drawLine(s.left(), r.top(), s.left(), r.bottom());
                painter->drawLine(s.right(), r.top(), s.right(), r.bottom());
            } else if (bits == (g | b)) {
                // The first row starts at the inset top, where the closing line is drawn, and runs
                // on to the bottom edge of the item to meet the next row.
                painter->fillRect(QRect(QPoint(s.left(), s.top()), QPoint(s.right(), r.bottom())), fill);
                painter->drawLine(s.left(), s.top(), s.right(), s.top());
                painter->drawLine(s.left(), s.top(), s.left(), r.bottom());
                painter->drawLine(s.right(), s.top(), s.right(), r.bottom());
            } else if (bits == (g | e)) {
                // The mirror image of the first row: open at the top edge, closed at the inset
                // bottom.
                painter->fillRect(QRect(QPoint(s.left(), r.top()), QPoint(s.right(), s.bottom())), fill);
                painter->drawLine(s.left(), r.top(), s.left(), s.bottom());
                painter->drawLine(s.right(), r.top(), s.right(), s.bottom());
                painter->drawLine(s.left(), s.bottom(), s.right(), s.bottom());
            } else if (bits == (g | b | e)) {
                painter->fillRect(s, fill);
                // With a one-pixel pen drawRect paints one pixel more than the rectangle's width
                // and height, so the outline is reduced by one to stay on the filled area.
                painter->drawRect(s.adjusted(0, 0, -1, -1));
            }
        }
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        const int textTop = r.top() + 6;
        const int textHeight = r.height() - 6;
        // Numbers are shown from 1, as in the error message of OnOK, while the table counts from
        // 0. They end at 32 pixels and the names start at 40.
        painter->drawText(QRect(r.left(), textTop, 32, textHeight), Qt::AlignRight | Qt::AlignTop, QString::number(row + 1));
        painter->drawText(QRect(r.left() + 40, textTop, r.width() - 40, textHeight), Qt::AlignLeft | Qt::AlignTop,
                          QvText(m_table->GetStaffName(row)));
        painter->restore();
    }

private:
    const TStaffBracketTable* m_table;
};

}  // namespace

// The table is only pointed to, so it must outlive the dialog. It may be null: the list then stays
// empty and commands go to the base class.
CBracketDlg::CBracketDlg(TStaffBracketTable* table) : CDialog("Bracketing Options", 260, 220), m_table(table) {}

void CBracketDlg::OnCreateControls() {
    AddStatic(-1, "Part &List:", {7, 7, 80, 10});
    m_list = new QListWidget;
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    // The view doesn't take ownership of a delegate, so the list is made its parent and deletes
    // it.
    m_list->setItemDelegate(new CBracketItemDelegate(m_list, m_table));
    m_list->setUniformItemSizes(true);
    AddControl(kIdcParts, m_list, {7, 19, 150, 194});
    // The buttons depend on the selection, so each change of it refreshes them.
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, [this]() { UpdateButtons(); });
    AddButton(kIdcSetBracket, "[ Set Sel ]", {165, 19, 88, 14});
    AddButton(kIdcClearBracket, "[ Clear Sel ]", {165, 36, 88, 14});
    AddButton(kIdcSetBrace, "{ Set Sel }", {165, 56, 88, 14});
    AddButton(kIdcClearBrace, "{ Clear Sel }", {165, 73, 88, 14});
    AddButton(kIdcSetBarlines, "| Set Sel |", {165, 93, 88, 14});
    AddButton(kIdcClearAllBarlines, "| Clear All |", {165, 110, 88, 14});
    AddButton(kIdcClearParts, "&Clear Selected Parts", {165, 130, 88, 14});
    AddCheckBox(kIdcCorrection, "Groups &Correction", {165, 150, 90, 10});
    AddCheckBox(kIdcBreakByBrackets, "Break Barline by Brackets", {165, 163, 95, 10});
    AddCheckBox(kIdcBreakByStaff, "Break Barlines by Staff", {165, 176, 95, 10});
    AddButton(IDOK, "OK", {165, 199, 42, 14}, true);
    AddButton(IDCANCEL, "Cancel", {211, 199, 42, 14});
    for (const int id : {kIdcCorrection, kIdcBreakByBrackets, kIdcBreakByStaff}) {
        // The clicked signal comes from the user's action and not from setting the state in code.
        // The handler can therefore untick the other break option without being called again for
        // it.
        if (auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id))) {
            QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
        }
    }
}

bool CBracketDlg::OnInitDialog() {
    if (m_table != nullptr) {
        // The item text is never painted, because the delegate reads the table by row. What
        // matters is one item for each entry, in the same order.
        for (size_t i = 0; i < m_table->entries.size(); ++i) m_list->addItem(QString::number(static_cast<int>(i)));
    }
    // Correction starts switched on, but the table isn't touched until a command runs.
    CheckDlgButton(kIdcCorrection, true);
    UpdateButtons();
    return true;
}

// With the pointer cleared, GetSelection returns no rows, and SetSelection and Redraw do nothing
// after the window is gone.
void CBracketDlg::OnDestroy() { m_list = nullptr; }

// Walking the list from the top gives ascending rows whatever order they were clicked in.
std::vector<int32_t> CBracketDlg::GetSelection() const {
    std::vector<int32_t> rows;
    for (int i = 0; m_list != nullptr && i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

void CBracketDlg::SetSelection(const std::vector<int32_t>& rows) {
    if (m_list == nullptr) return;
    m_list->clearSelection();
    for (int32_t row : rows) {
        // A row outside the list yields no item and is skipped.
        if (QListWidgetItem* item = m_list->item(row)) item->setSelected(true);
    }
    UpdateButtons();
}

// The group buttons need a selection. The barline buttons are also off while a break option is
// ticked, because the barlines are then derived from the groups and a manual setting would be
// overwritten by the next change.
void CBracketDlg::UpdateButtons() {
    const bool any = !GetSelection().empty();
    const bool breaking = IsDlgButtonChecked(kIdcBreakByBrackets) || IsDlgButtonChecked(kIdcBreakByStaff);
    for (const int id : {kIdcSetBracket, kIdcSetBrace, kIdcClearBracket, kIdcClearBrace, kIdcClearParts})
        EnableDlgItem(id, any);
    EnableDlgItem(kIdcSetBarlines, any && !breaking);
    EnableDlgItem(kIdcClearAllBarlines, !breaking);
}

// The delegate reads the flags afresh at each paint, so a repaint is enough and the items need no
// update.
void CBracketDlg::Redraw() {
    if (m_list != nullptr) m_list->viewport()->update();
}

void CBracketDlg::AfterGroupChange(bool barlinesSet) {
    // Correction comes first, so that the barlines below are worked out from the corrected groups.
    if (IsDlgButtonChecked(kIdcCorrection)) m_table->CheckGroups(true);
    // One barline rule applies at most: a break option wins, brackets before staff, and completion
    // is left for a barline command with neither ticked.
    if (IsDlgButtonChecked(kIdcBreakByBrackets)) {
        m_table->BreakBarlinesByBrackets();
    } else if (IsDlgButtonChecked(kIdcBreakByStaff)) {
        m_table->BreakBarlinesByStaff();
    } else if (barlinesSet) {
        m_table->CompleteBarlineGroups();
    }
    Redraw();
}

void CBracketDlg::OnControlCommand(int id) {
    if (m_table == nullptr) {
        // Without a table there is nothing to edit, but OK and Cancel must still reach the base
        // class.
        CDialog::OnControlCommand(id);
        return;
    }
    const std::vector<int32_t> selection = GetSelection();
    switch (id) {
        case kIdcSetBracket:
        case kIdcSetBrace:
        case kIdcSetBarlines:
            // The enabled state is tested again here, so a barline command that arrives in another
            // way than through the button still respects the break options.
            if (selection.empty() || (id == kIdcSetBarlines && !IsDlgItemEnabled(id))) return;
            m_table->SetGroup(id == kIdcSetBracket  ? TStaffBracketTable::kBrackets
                              : id == kIdcSetBrace ? TStaffBracketTable::kBraces
                                                   : TStaffBracketTable::kBarlines,
                              selection);
            AfterGroupChange(id == kIdcSetBarlines);
            return;
        case kIdcClearBracket:
        case kIdcClearBrace:
            m_table->ClearGroup(id == kIdcClearBracket ? TStaffBracketTable::kBrackets : TStaffBracketTable::kBraces,
                                selection);
            AfterGroupChange(false);
            return;
        case kIdcClearParts:
            // Clears brackets and braces but not barlines directly. These change only if a break
            // option derives them again in AfterGroupChange.
            m_table->ClearGroup(TStaffBracketTable::kBrackets, selection);
            m_table->ClearGroup(TStaffBracketTable::kBraces, selection);
            AfterGroupChange(false);
            return;
        case kIdcClearAllBarlines:
            if (!IsDlgItemEnabled(id)) return;
            m_table->ClearAllBarlines();
            // AfterGroupChange is left out on purpose of the result: the barlines stay cleared,
            // and the groups they don't belong to are untouched.
            Redraw();
            return;
        case kIdcCorrection:
            // Ticking the box corrects the table at once. Unticking it leaves the earlier
            // corrections in place.
            if (IsDlgButtonChecked(kIdcCorrection)) m_table->CheckGroups(true);
            Redraw();
            return;
        case kIdcBreakByBrackets:
        case kIdcBreakByStaff: {
            // The two options exclude each other, so ticking one unticks the other. Unticking
            // keeps the barlines as they were last derived.
            const int other = id == kIdcBreakByBrackets ? kIdcBreakByStaff : kIdcBreakByBrackets;
            if (IsDlgButtonChecked(id)) {
                CheckDlgButton(other, false);
                if (id == kIdcBreakByBrackets) {
                    m_table->BreakBarlinesByBrackets();
                } else {
                    m_table->BreakBarlinesByStaff();
                }
            }
            Redraw();
            // The barline buttons follow the break options, so they are refreshed after the boxes
            // have settled.
            UpdateButtons();
            return;
        }
        default:
            CDialog::OnControlCommand(id);
    }
}

void CBracketDlg::OnOK() {
    if (m_table == nullptr) {
        EndDialog(IDOK);
        return;
    }
    // With false the table is asked for the index of a faulty entry; a negative answer means there
    // is none.
    const int32_t fault = m_table->CheckGroups(false);
    if (fault < 0) {
        EndDialog(IDOK);
        return;
    }
    // Selects the faulty row alone, so the user finds it marked when the message closes.
    SetSelection({fault});
    std::string text = QvLoadString(kIdsGroupError);
    // Index 2 is written as "3", the number painted in the list.
    const std::string number = std::to_string(fault + 1);
    const std::string name = m_table->GetStaffName(fault);
    if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, number);
    if (const size_t at = text.find("%2"); at != std::string::npos) text.replace(at, 2, name);
    // Retry simply returns and leaves the dialog open for corrections, while Cancel closes it with
    // IDCANCEL.
    if (QvMessageBox(kIdsGroupError, text, qvmb::kRetryCancel | qvmb::kIconError) == qvmb::kIdCancel) EndDialog(IDCANCEL);
}
