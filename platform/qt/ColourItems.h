#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QModelIndex>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QWidget>

#include <string>

#include "platform/gdi/GdiTypes.h"

// Items of a colour and a text (channels or voices in their colours): a square swatch in the
// colour, outlined, then the text on one line.
class CColourItemDelegate : public QStyledItemDelegate {
public:
    // The item's colour, as a QColor in this role.
    static constexpr int kColourRole = Qt::UserRole + 77;

    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws one item in the rectangle; highlighted when selected.
    static void DrawItem(QPainter& painter, const QRect& rect, const QColor& colour, const QString& text, bool selected,
                         const QPalette& palette, const QFont& font);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list box of colour items.
class CColorListBox : public QListWidget {
public:
    explicit CColorListBox(QWidget* parent = nullptr);
    // Adds an item; answers its index.
    int AddColor(COLORREF colour, const std::string& text);
    COLORREF GetItemColor(int index) const;
};

// A drop-down list of colour items; the field shows the chosen item the same way.
class CColorCombo : public QComboBox {
public:
    explicit CColorCombo(QWidget* parent = nullptr);
    int AddColor(COLORREF colour, const std::string& text);
    COLORREF GetItemColor(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
