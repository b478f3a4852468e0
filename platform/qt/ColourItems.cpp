/*
 * Draws and measures items made of a colour swatch and a text, and fills a list box and a
 * drop-down list with them. Adding an item stores the text as the display text and the colour
 * under kColourRole; the delegate reads both back when it paints. The closed combo field is drawn
 * by the same static routine as the rows.
 */
#include "platform/qt/ColourItems.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QListWidgetItem>
#include <QModelIndex>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRect>
#include <QSize>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "platform/qt/QtColour.h"
#include "platform/qt/QtText.h"

namespace {

// An item with no valid colour gives 0, which a caller cannot tell from black.
COLORREF ColourOf(const QVariant& value) {
    const QColor colour = value.value<QColor>();
    return colour.isValid() ? MakeRgb(colour.red(), colour.green(), colour.blue()) : 0;
}

}  // namespace

void CColourItemDelegate::DrawItem(QPainter& painter, const QRect& rect, const QColor& colour, const QString& text,
                                   bool selected, const QPalette& palette, const QFont& font) {
    painter.save();
    painter.fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    const QColor textColour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The swatch: the item shrunk by two pixels, made square at its left.
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    // In an item 100 by 16 at the origin the side is 12, the swatch covers x 2 to 13 and the text
    // gets x 15 to 99. The zero floor keeps the side from going negative in an item under four
    // pixels.
    const int side = std::max(0, std::min(inner.height(), inner.width()));
    const QRect swatch(inner.left(), inner.top(), side, side);
    painter.setPen(QPen(textColour, 1));
    painter.setBrush(colour.isValid() ? colour : QColor(Qt::transparent));
    // A one-pixel pen draws an outline one pixel wider and higher than its rectangle, so the
    // rectangle is shrunk by one to stay within the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.setFont(font);
    const QRect textRect(swatch.right() + 2, rect.top(), std::max(0, rect.right() - swatch.right() - 1), rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void CColourItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid()) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    DrawItem(*painter, option.rect, index.data(kColourRole).value<QColor>(), index.data(Qt::DisplayRole).toString(), selected,
             option.palette, option.font);
}

QSize CColourItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // As high as the font; as wide as the text, the swatch and a small gap.
    const QFontMetrics metrics(option.font);
    const int height = metrics.height();
    // At a font height of 16 the text starts at x 15, so a text 50 wide asks for 69 and has 4
    // pixels to spare.
    return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + height + 3, height};
}

// A view does not own its delegate; the parent given here deletes it.
CColorListBox::CColorListBox(QWidget* parent) : QListWidget(parent) { setItemDelegate(new CColourItemDelegate(this)); }

int CColorListBox::AddColor(COLORREF colour, const std::string& text) {
    auto* item = new QListWidgetItem(QvText(text), this);
    item->setData(CColourItemDelegate::kColourRole, QvColour(colour));
    return row(item);
}

COLORREF CColorListBox::GetItemColor(int index) const {
    // An index out of range finds no item and gives 0.
    const QListWidgetItem* found = item(index);
    return found != nullptr ? ColourOf(found->data(CColourItemDelegate::kColourRole)) : 0;
}

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new CColourItemDelegate(this));
}

int CColorCombo::AddColor(COLORREF colour, const std::string& text) {
    addItem(QvText(text));
    const int index = count() - 1;
    setItemData(index, QvColour(colour), CColourItemDelegate::kColourRole);
    return index;
}

COLORREF CColorCombo::GetItemColor(int index) const { return ColourOf(itemData(index, CColourItemDelegate::kColourRole)); }

void CColorCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With text and icon cleared the style draws just the frame and arrow; the chosen item is
    // drawn into the edit field afterwards.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    CColourItemDelegate::DrawItem(painter, field, itemData(currentIndex(), CColourItemDelegate::kColourRole).value<QColor>(),
                                  currentText(), false, palette(), font());
}
