/*
 * Moves a line-by-line editing dialog through the score and lays edit controls over the cells of
 * its lists. A navigation button first asks CanLeave, then moves the editor, redraws it, refills
 * the dialog and updates the buttons. A derived dialog supplies the content by overriding Refill,
 * ApplyChanges and GetRowText, and can call QueryApplyChanges from its own CanLeave to settle the
 * changes counted in m_modified.
 */
#include "dialogs/EMFPrevNextDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <utility>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/ScrollListBox.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"

namespace {

constexpr unsigned kCaptionTitle = 57344;
constexpr int kIconQuestion = 0x20;

}  // namespace

CEMFPrevNextDialog::CEMFPrevNextDialog(std::string caption, int widthUnits, int heightUnits, INavigator* navigator)
    : CDialog(std::move(caption), widthUnits, heightUnits), m_navigator(navigator) {}

void CEMFPrevNextDialog::AddNavigationButtons(int x, int y, int width) {
    // The order of the texts must follow the button ids, which run without gaps from kIdcPrevPart
    // to kIdcNextPart. Each button starts width + 3 units after the last: from x 7 with width 50
    // they stand at 7, 60, 113 and so on.
    const char* texts[] = {"<< Prev Pa&rt", "<< Prev Pag&e", "<< Prev S&ystem",
                           "Next &System >>", "Next Pa&ge >>", "Next &Part >>"};
    for (int i = 0; i < 6; ++i) AddButton(kIdcPrevPart + i, texts[i], {x + i * (width + 3), y, width, 14});
}

bool CEMFPrevNextDialog::OnInitDialog() {
    UpdateNavigationButtons();
    return true;
}

void CEMFPrevNextDialog::UpdateNavigationButtons() {
    // Absent buttons are skipped, so a dialog may leave them out. Without a navigator the existing
    // ones are disabled.
    for (int id = kIdcPrevPart; id <= kIdcNextPart; ++id)
        if (GetDlgItem(id) != nullptr) EnableDlgItem(id, m_navigator != nullptr && m_navigator->CanMove(id));
}

void CEMFPrevNextDialog::OnControlCommand(int id) {
    if (id < kIdcPrevPart || id > kIdcNextPart) {
        CDialog::OnControlCommand(id);
        return;
    }
    // CanLeave has to come before the move, while the dialog still belongs to the line whose
    // changes it holds.
    if (m_navigator == nullptr || !CanLeave()) return;
    m_navigator->Move(id);
    m_navigator->RedrawView();
    Refill();
    UpdateNavigationButtons();
}

std::string CEMFPrevNextDialog::GetRowText(int) {
    return {};
}

bool CEMFPrevNextDialog::CanLeave() {
    return true;
}

bool CEMFPrevNextDialog::QueryApplyChanges() {
    if (m_modified == 0) return true;
    IPropertiesOwner* program = GetProgramProperties();
    const int32_t remembered = program != nullptr ? program->GetPrefInt(kPrefPendingAnswer) : 0;
    // A remembered 1 applies the changes, and any other nonzero answer leaves without applying
    // them. Without program properties the question is asked each time.
    if (remembered != 0) {
        if (remembered == 1) ApplyChanges();
        return true;
    }
    int check = 0;
    const int answer = ShowCheckedMessageBoxEx(kCaptionTitle, kMsgPendingChanges, kMsgDoNotAsk, kStrApply,
                                               kStrDiscard, kStrCancel, kIconQuestion, &check, 0);
    if (answer == CCheckedMessageBox::kIdYes) {
        ApplyChanges();
        if (check != 0 && program != nullptr) program->SetPrefInt(kPrefPendingAnswer, 1);
        return true;
    }
    if (answer == CCheckedMessageBox::kIdNo) {
        m_modified = 0;
        if (check != 0 && program != nullptr) program->SetPrefInt(kPrefPendingAnswer, 2);
        return true;
    }
    // Any answer but yes or no keeps the dialog where it is, and a ticked "do not ask" is not
    // stored then.
    return false;
}

void CEMFPrevNextDialog::ShowCellEditor(CScrollListBox& list, int controlId, const QRect& rect) {
    QWidget* editor = GetDlgItem(controlId);
    // Returns before the list is touched, since a list disabled without an editor would have
    // nothing to enable it again.
    if (editor == nullptr) return;
    editor->setGeometry(rect);
    editor->show();
    editor->raise();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A combo box has a line edit only when it is editable, so a plain one just gets the
        // focus.
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor); combo != nullptr && combo->lineEdit() != nullptr) {
        combo->lineEdit()->selectAll();
    }
    editor->setFocus();
    editor->update();
    list.setEnabled(false);
    list.SetCurSel(-1);
}

void CEMFPrevNextDialog::HideCellEditor(CScrollListBox& list, int controlId, int row) {
    // The row is replaced by deleting and inserting it, so the selection is set afterwards. A row
    // outside the list skips this, but the editor still closes and the list is enabled again.
    if (row >= 0 && row < list.GetCount()) {
        list.DeleteString(row);
        list.InsertString(row, GetRowText(row));
    }
    if (QWidget* editor = GetDlgItem(controlId)) editor->hide();
    list.SetCurSel(row);
    list.setEnabled(true);
}

CEMFPrevNextDialog::TCellHit CEMFPrevNextDialog::HitTestListColumn(const CScrollListBox& list,
                                                                    QPoint dialogPoint) const {
    TCellHit hit;
    const int row = list.GetCurSel();
    const QWidget* window = GetWindow();
    // ShowCellEditor clears the selection, so no cell is hit while its editor is open.
    if (row < 0 || window == nullptr) return hit;
    const QRect rowRect = list.GetItemRect(row);
    const QPoint point = list.viewport()->mapFrom(window, dialogPoint);
    if (!rowRect.contains(point)) return hit;
    const std::vector<int>& stops = list.GetTabStopPixels();
    // Counts the tab stops at or left of the point. With stops at 40 and 100 from the row's left
    // edge, x 39 is column 0, x 40 is column 1 and x 150 is column 2.
    int column = 0;
    while (column < int(stops.size()) && point.x() >= rowRect.left() + stops[size_t(column)]) ++column;
    // QRect's right() is the last pixel inside, hence the 1 added to get the end of the span.
    const auto [left, right] = CScrollListBox::ColumnSpan(stops, column, rowRect.left(), rowRect.right() + 1);
    const QPoint topLeft = list.viewport()->mapTo(window, QPoint(left, rowRect.top()));
    hit.column = column;
    hit.row = row;
    // The editor reaches two pixels above and below the row: a span from 40 to 100 in a row 16
    // high gives a rectangle 59 wide and 20 high.
    hit.rect = QRect(topLeft.x() - 2, topLeft.y() - 2, right - left - 1, rowRect.height() + 4);
    return hit;
}
