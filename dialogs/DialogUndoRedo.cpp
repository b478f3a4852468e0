/*
 * Shows a popup list of step names under a button and undoes or redoes as many steps as the chosen
 * row asks. The caller sets the target and the command, then fills the names and places the
 * window; SetNames and PlaceUnder create the window when there is none yet. The list reports back
 * through two callbacks, one that updates the count text below it and one that runs the steps or
 * cancels.
 */
#include "dialogs/DialogUndoRedo.h"

#include <QDialog>
#include <QLabel>

#include "dialogs/MenuListBox.h"
#include "edit/UndoHistory.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr unsigned kIdsUndoMany = 61600;
constexpr unsigned kIdsRedoMany = 61601;
constexpr unsigned kIdsUndoOne = 61602;
constexpr unsigned kIdsRedoOne = 61603;
constexpr int kStaticHeight = 14;
constexpr int kStaticGap = 8;
constexpr int kExtraHeight = 19;

// Replaces the first %i only; a text without it is returned as it is.
std::string FormatCount(const std::string& format, int count) {
    std::string text = format;
    const size_t at = text.find("%i");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

}  // namespace

CDialogUndoRedo::CDialogUndoRedo() : CDialog("", 100, 100) {}

CDialogUndoRedo::~CDialogUndoRedo() = default;

void CDialogUndoRedo::OnCreateControls() {
    GetWindow()->setWindowFlags(Qt::Popup);
    m_list = new CMenuListBox;
    AddControl(kList, m_list, {0, 0, 10, 10});
    AddStatic(kStatic, "", {0, 0, 10, 10});
    m_list->SetOwner([this](int row) { OnHover(row); },
                     [this]() {
                         // The number of selected rows is the number of steps: 3 selected rows
                         // become row 2, which OnSelectRow turns into 3 steps.
                         const int selected = m_list->GetSelCount();
                         if (selected > 0) OnSelectRow(selected - 1);
                         else EndDialog(IDCANCEL);
                     });
}

void CDialogUndoRedo::SetNames(const std::vector<std::string>& names) {
    if (!IsWindow()) Create(false);
    m_list->clear();
    for (const std::string& name : names) m_list->addItem(QvText(name));
}

void CDialogUndoRedo::PlaceUnder(const QRect& button, int steps) {
    if (!IsWindow()) Create(false);
    // Longer histories are cut to kMaxRows visible rows. With 20 steps and items 16 high, 15 rows
    // show and the height is 16 * 16 + 19 = 275.
    const int rows = std::min(std::max(steps, 0), kMaxRows);
    const int itemHeight = m_list->GetItemHeight();
    const int height = (rows + 1) * itemHeight + kExtraHeight;
    m_placed = QRect(button.left(), button.bottom() + 1, kWidth, height);
    GetWindow()->setFixedSize(kWidth, height);
    GetWindow()->move(m_placed.topLeft());
    m_list->setGeometry(0, 0, kWidth, rows * itemHeight + 2);
    GetDlgItem(kStatic)->setGeometry(4, rows * itemHeight + 2 + kStaticGap, kWidth - 8, kStaticHeight);
    SetDlgItemText(kStatic, "");
}

void CDialogUndoRedo::OnHover(int row) {
    const bool undo = m_command == kCommandEditUndo;
    if (row < 0) SetDlgItemText(kStatic, "");
    else if (row == 0) SetDlgItemText(kStatic, QvLoadString(undo ? kIdsUndoOne : kIdsRedoOne));
    else SetDlgItemText(kStatic, FormatCount(QvLoadString(undo ? kIdsUndoMany : kIdsRedoMany), row + 1));
}

std::string CDialogUndoRedo::GetHoverText() const {
    return GetDlgItemText(kStatic);
}

void CDialogUndoRedo::OnSelectRow(int row) {
    CUndoHistory* history = m_target.history ? m_target.history() : nullptr;
    if (history != nullptr) {
        // Rows count from 0, so row 2 runs the loop for 0, 1 and 2.
        for (int i = 0; i <= row; ++i) {
            if (m_command == kCommandEditUndo) history->Undo();
            else if (m_command == kCommandEditRedo) history->Redo();
        }
        // Called once after the last step, not after each one.
        if (m_target.afterSteps) m_target.afterSteps();
    }
    // The window is only hidden, so it can be filled and placed again.
    ShowWindow(false);
}
