/*
 * Keeps a registry of button pictures by resource id and draws one afresh for each load at the
 * asked size. An entry holds either a text label or a drawing function, plus the state that picks
 * its frame and ink colours. LoadToolBitmap leaves unpainted pixels in opaque magenta, and
 * DrawTransparentBitmap turns that magenta into transparency when it paints. Ids must be
 * registered before they are loaded, or only the key colour comes back.
 */
#include "app/palettes/ToolBitmaps.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRgb>
#include <QString>

#include <map>
#include <memory>

namespace {

struct TBitmapKind {
    std::string label;
    int state = 0;  // 0 normal, 1 hover, 2 disabled, 3 checked
    std::shared_ptr<TToolPicture> picture;
};

std::map<int, TBitmapKind>& Registry() {
    static std::map<int, TBitmapKind> registry;
    return registry;
}

constexpr QRgb kKey = 0xFFFF00FF;

}  // namespace

void RegisterToolBitmaps(int normal, int hover, int disabled, int checked, const std::string& label) {
    // Assignment replaces what an id held before. Where two ids of a set are equal the later line
    // wins: with hover equal to normal, the id ends as state 1.
    Registry()[normal] = {label, 0};
    Registry()[hover] = {label, 1};
    Registry()[disabled] = {label, 2};
    Registry()[checked] = {label, 3};
}

void RegisterToolPicture(int base, TToolPicture picture) {
    auto shared = std::make_shared<TToolPicture>(std::move(picture));
    Registry()[base] = {"", 0, shared};
    Registry()[base + 1] = {"", 3, shared};
    Registry()[base + 2] = {"", 2, shared};
    Registry()[base + 3] = {"", 1, shared};
}

QImage LoadToolBitmap(int resourceId, int width, int height) {
    QImage image(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
    image.fill(kKey);
    const auto it = Registry().find(resourceId);
    if (it == Registry().end()) return image;
    QPainter painter(&image);
    const int state = it->second.state;
    // The pen adds a pixel at the right and bottom. At width 40 the rectangle is 37 wide from x 1,
    // its frame covers 1 to 38, and a one-pixel key border stays around it.
    const QRect face(1, 1, image.width() - 3, image.height() - 3);
    if (state == 1) {
        painter.setPen(QColor(0x31, 0x6A, 0xC5));
        painter.setBrush(QColor(0xC1, 0xD2, 0xEE));
        painter.drawRect(face);
    } else if (state == 3) {
        painter.setPen(QColor(0x31, 0x6A, 0xC5));
        painter.setBrush(QColor(0x98, 0xB5, 0xE2));
        painter.drawRect(face);
    }
    if (it->second.picture) {
        // Drawn smoothly: the face shows through the key colour only outside the button's frame.
        if (state == 0 || state == 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xF4, 0xF4, 0xF4));
            // Without a pen the fill is a pixel short, so it grows by one to cover the same area
            // as the framed states.
            painter.drawRect(face.adjusted(0, 0, 1, 1));
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = state == 2 ? QColor(0xA0, 0xA0, 0xA0) : QColor(0, 0, 0);
        (*it->second.picture)(painter, face.adjusted(1, 1, -1, -1), ink);
        return image;
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(it->second.label.size() > 3 ? 9 : 11);
    font.setBold(true);
    // No antialiasing: every pixel is either the key colour or a colour of the picture.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(state == 2 ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x20, 0x30, 0x60));
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(it->second.label));
    return image;
}

void DrawTransparentBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& image) {
    // The default scaling copies whole pixels. Smooth scaling would mix magenta into its
    // neighbours, and those mixes would miss the exact comparison below.
    QImage masked = image.scaled(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < masked.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column) {
            if ((line[column] & 0xFFFFFF) == (kKey & 0xFFFFFF)) line[column] = 0;
        }
    }
    painter.drawImage(x, y, masked);
}
