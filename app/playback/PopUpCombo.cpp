/*
 * Opens a combo box's list over the box instead of beside it. A shared proxy style makes the list
 * a plain scrolling one; showPopup then lets Qt open it, scrolls it, and moves the popup window so
 * that the current item covers the box.
 */
#include "app/playback/PopUpCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHintReturn>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace {

// The program's style, but a combo box opens a plain list with a scroll bar, so the row limit holds.
class CListPopUpStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle* ListPopUpStyle() {
    // The application owns the style, since setStyle takes no ownership. QPointer turns null when
    // the application deletes it, so no dangling pointer is handed out.
    static QPointer<CListPopUpStyle> style;
    if (style == nullptr) {
        style = new CListPopUpStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

CPopUpCombo::CPopUpCombo(QWidget* parent) : QComboBox(parent) {
    setStyle(ListPopUpStyle());
    setCursor(Qt::PointingHandCursor);
    setMaxVisibleItems(kVisibleRows);
}

void CPopUpCombo::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    QWidget* popup = list != nullptr ? list->window() : nullptr;
    if (popup == nullptr || popup == window()) return;
    // The chosen item half the rows down where the list scrolls, its middle on the box's middle.
    const int current = std::max(0, currentIndex());
    // With row 20 current, 9 / 2 = 4 puts row 16 at the top. Scrolling must come before
    // visualRect, whose result depends on the scroll position.
    list->scrollTo(model()->index(std::max(0, current - kVisibleRows / 2), modelColumn(), rootModelIndex()),
                   QAbstractItemView::PositionAtTop);
    const QRect item = list->visualRect(model()->index(current, modelColumn(), rootModelIndex()));
    const int itemMiddle = list->viewport()->mapTo(popup, item.center()).y();
    const int boxMiddle = mapToGlobal(rect().center()).y();
    QRect placed = popup->geometry();
    // With the box's middle at 500 and the item's middle 90 below the popup's top, the top goes to
    // 410.
    placed.moveTop(boxMiddle - itemMiddle);
    if (const QScreen* screen = this->screen()) {
        const QRect work = screen->availableGeometry();
        if (placed.top() < work.top()) placed.moveTop(work.top());
        else if (placed.bottom() > work.bottom()) placed.moveBottom(work.bottom());
    }
    popup->move(placed.topLeft());
}
