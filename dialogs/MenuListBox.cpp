/*
 * Moves and releases both go through SelectUpTo, which turns a client y into a row and reselects
 * the list from the top; the owner's matching callback then runs if one was set.
 */
#include "dialogs/MenuListBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

CMenuListBox::CMenuListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setUniformItemSizes(true);
}

void CMenuListBox::SetOwner(TMoveHandler onMove, TSelChangeHandler onSelChange) {
    m_onMove = std::move(onMove);
    m_onSelChange = std::move(onSelChange);
}

int CMenuListBox::GetItemHeight() const {
    const int height = count() > 0 ? sizeHintForRow(0) : fontMetrics().height();
    // The floor of 1 keeps SelectUpTo from dividing by zero.
    return height > 0 ? height : 1;
}

int CMenuListBox::GetSelCount() const {
    return static_cast<int>(selectedItems().size());
}

void CMenuListBox::SelectUpTo(int y) {
    if (y < 0) {
        clearSelection();
        return;
    }
    const int top = verticalScrollBar() != nullptr ? verticalScrollBar()->value() : 0;
    // Qt's default scrolling counts rows, not pixels: with 3 rows scrolled off and rows 16 pixels
    // high, y = 40 gives 3 + 2 = 5. Below the last row the index is not clamped.
    m_hover = top + y / GetItemHeight();
    for (int i = 0; i < count(); ++i) item(i)->setSelected(i <= m_hover);
}

void CMenuListBox::OnPointerMove(int y) {
    SelectUpTo(y);
    if (m_onMove) m_onMove(y < 0 ? -1 : m_hover);
}

void CMenuListBox::OnRelease(int y) {
    SelectUpTo(y);
    if (m_onSelChange) m_onSelChange();
}

void CMenuListBox::mouseMoveEvent(QMouseEvent* event) {
    OnPointerMove(static_cast<int>(event->position().y()));
}

void CMenuListBox::mousePressEvent(QMouseEvent*) {
    // The selection follows the pointer only.
}

void CMenuListBox::mouseReleaseEvent(QMouseEvent* event) {
    OnRelease(static_cast<int>(event->position().y()));
}
