/*
 * Checks a list box and a combo box that keep a colour with each item, and the delegate that
 * paints it as a swatch before the text. Painting is tested twice by reading back pixels: once
 * straight into an image, for the exact geometry, and once through a shown list. Qt widgets need
 * an application object, so each test calls EnsureQtApplication first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <memory>

#include "platform/qt/ColourItems.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr COLORREF kRed = MakeRgb(255, 0, 0);
constexpr COLORREF kBlue = MakeRgb(0, 0, 255);

// The item drawn into a white picture of its size.
QImage Drawn(const QColor& colour, bool selected, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Fixed colours keep the expected pixels independent of the desktop's theme.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    CColourItemDelegate::DrawItem(painter, QRect(QPoint(0, 0), size), colour, QStringLiteral("  1"), selected, palette, QFont());
    return image;
}

TEST(ColourItems, AListAndAComboKeepTheirItemsColoursAndTexts) {
    EnsureQtApplication();
    CColorListBox list;
    EXPECT_EQ(list.AddColor(kRed, " 1"), 0);
    EXPECT_EQ(list.AddColor(kBlue, " 2"), 1);
    EXPECT_EQ(list.GetItemColor(1), kBlue);
    EXPECT_EQ(list.item(0)->text().toStdString(), " 1");
    // A row that does not exist gives 0, which is also the value of black.
    EXPECT_EQ(list.GetItemColor(5), 0u);
    CColorCombo combo;
    EXPECT_EQ(combo.AddColor(kBlue, "Voice 1"), 0);
    EXPECT_EQ(combo.AddColor(kRed, "Voice 2"), 1);
    EXPECT_EQ(combo.GetItemColor(1), kRed);
    EXPECT_EQ(combo.itemText(0).toStdString(), "Voice 1");
    EXPECT_FALSE(combo.isEditable());
}

TEST(ColourItems, AnItemIsASquareSwatchInsideTwoPixelsThenItsText) {
    EnsureQtApplication();
    struct Case {
        bool selected;
        QRgb background;
    };
    for (const Case c : {Case{false, qRgb(255, 255, 255)}, Case{true, qRgb(0, 0, 128)}}) {
        // At height 20 the swatch is 20 - 2 × 2 = 16 pixels wide and covers columns 2 to 17, so
        // both of these hold the outline and column 19 is background again.
        const QImage image = Drawn(QColor(255, 0, 0), c.selected, QSize(80, 20));
        // The margin keeps the background; the swatch spans 16 pixels square from (2, 2).
        EXPECT_EQ(image.pixel(1, 10), c.background) << c.selected;
        EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0)) << c.selected;
        EXPECT_NE(image.pixel(2, 10), qRgb(255, 0, 0)) << "outlined";
        EXPECT_EQ(image.pixel(17, 10), image.pixel(2, 10)) << "square";
        EXPECT_EQ(image.pixel(19, 10), c.background) << c.selected;
    }
}

TEST(ColourItems, ADroppedDownListDrawsItsItemsWithSwatches) {
    EnsureQtApplication();
    CColorListBox list;
    list.resize(120, 80);
    list.AddColor(kBlue, " 1");
    list.AddColor(kRed, " 2");
    list.setCurrentRow(-1);
    list.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    const QRect second = list.visualItemRect(list.item(1));
    // Above 6 pixels, the margins and the outline still leave at least one pixel of pure colour.
    ASSERT_GT(second.height(), 6);
    // This is the middle of the swatch: for a height of 20, 2 + 10 - 2 = 10 pixels from the left.
    const QPoint inside(second.left() + 2 + second.height() / 2 - 2, second.center().y());
    // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (10, 30) is
    // read at (20, 60).
    EXPECT_EQ(image.pixelColor(inside * image.devicePixelRatio()).rgb(), qRgb(255, 0, 0));
}

}  // namespace
