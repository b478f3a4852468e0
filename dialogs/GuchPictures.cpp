/*
 * Paints the small pictures of the guitar-chord dialogs with QPainter, so no bitmap has to be
 * loaded. DrawingOf turns an id into a drawing function built from the shared shapes (grid, dot,
 * cross, sheet, arrow, disk); Load runs it on a canvas of the id's size, and ToolCursor runs the
 * same functions on a cursor. The two Attach functions take their pictures from Load and hand them
 * to a button or a label. Nothing is cached: each call paints anew with the palette of that
 * moment.
 */
#include "dialogs/GuchPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <functional>

namespace GuchPictures {
namespace {

// Sides in pixels. The drawings below use fixed coordinates laid out for these canvases, so a new
// side needs new coordinates too.
constexpr int kButtonSide = 22;
constexpr int kActionSide = 32;
// Room the button's frame takes around its picture.
constexpr int kButtonFrame = 8;

using TDraw = std::function<void(QPainter&, const QColor& ink)>;

QColor Ink(bool disabled) {
    const QPalette palette = QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
    return palette.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
}

// A picture of the size on a transparent ground, so that the button face or dialog shows through;
// a down picture is drawn a pixel lower and to the right, as a pressed button shows its face.
QPixmap Picture(int width, int height, bool down, bool disabled, const TDraw& draw) {
    QPixmap pixmap(width, height);
    // A new pixmap has undefined content, so it must be cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shift moves the origin, so the drawing functions need not know whether they paint the up
    // or the down picture.
    if (down) painter.translate(1, 1);
    draw(painter, Ink(disabled));
    return pixmap;
}

// A fretboard of the strings and fret rows inside the box: the nut thick, the frets thin.
void Grid(QPainter& painter, const QRectF& box, int strings, int rows, const QColor& ink, bool nut) {
    painter.setPen(QPen(ink, 1));
    for (int s = 0; s < strings; ++s) {
        // Strings are spread from edge to edge, which needs at least two of them: three strings in
        // a box from 5.5 with width 11 stand at 5.5, 11 and 16.5.
        const double x = box.left() + box.width() * s / (strings - 1);
        painter.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    }
    // The loop includes rows itself because n rows are bounded by n + 1 lines: two rows over a
    // height of 14 from 4.5 give lines at 4.5, 11.5 and 18.5.
    for (int r = 0; r <= rows; ++r) {
        const double y = box.top() + box.height() * r / rows;
        painter.setPen(QPen(ink, r == 0 && nut ? 2.5 : 1));
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
}

void Cross(QPainter& painter, const QPointF& centre, double half, const QColor& ink, double width) {
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

void Dot(QPainter& painter, const QPointF& centre, double radius, const QColor& ink) {
    // Without a pen the disc keeps exactly the given radius. The brush is taken away again
    // afterwards, or the next outline, such as the open string's ring, would come out filled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
}

// A sheet with a folded corner, a small fretboard on it.
void Sheet(QPainter& painter, const QRectF& box, const QColor& ink) {
    QPainterPath outline;
    const double fold = box.width() / 4;
    outline.moveTo(box.topLeft());
    outline.lineTo(box.right() - fold, box.top());
    outline.lineTo(box.right(), box.top() + fold);
    outline.lineTo(box.bottomRight());
    outline.lineTo(box.bottomLeft());
    outline.closeSubpath();
    const QPalette palette = QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
    painter.setPen(QPen(ink, 1));
    // The sheet is filled with the palette's base colour so that it hides what lies under it; in
    // the copy picture the second sheet covers part of the first.
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawPath(outline);
    painter.setBrush(Qt::NoBrush);
    // The grid is inset by a quarter of the width at each side, a third of the height above and a
    // sixth below. A box 11 wide and 13 high leaves a grid of 5.5 by 6.5.
    Grid(painter, box.adjusted(box.width() / 4, box.height() / 3, -box.width() / 4, -box.height() / 6), 3, 2, ink,
         false);
}

// An arrow from one point to another with its head at the end.
void Arrow(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& ink) {
    painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(from, to);
    // A unit vector along the arrow; the lower bound of 1 keeps the division finite when both
    // points coincide. From (3, 8) to (20, 8) it is (1, 0), so the two strokes of the head run
    // from (20, 8) to (14, 13) and (14, 3).
    const QPointF along = (to - from) / std::max(1.0, QLineF(from, to).length());
    const QPointF across(-along.y(), along.x());
    painter.drawLine(to, to - along * 6 + across * 5);
    painter.drawLine(to, to - along * 6 - across * 5);
}

// A floppy disk: the program's library lives in a file.
void Disk(QPainter& painter, const QRectF& box, const QColor& ink) {
    painter.setPen(QPen(ink, 1.5));
    painter.drawRoundedRect(box, 2, 2);
    painter.drawRect(QRectF(box.left() + box.width() / 4, box.top(), box.width() / 2, box.height() / 3));
    painter.drawRect(QRectF(box.left() + box.width() / 6, box.top() + box.height() / 2, box.width() * 2 / 3,
                            box.height() / 2));
}

// Up and down ids share one drawing, because Load adds the pressed look. The functions are run
// after this one has returned, so they capture the board by value, never by reference. An id
// without a picture gives an empty function, which Load tests for.
TDraw DrawingOf(int id) {
    // The halves put one-pixel lines on pixel centres, where antialiasing leaves them sharp
    // instead of spreading them over two pixels.
    const QRectF board(5.5, 4.5, 11, 14);
    switch (id) {
        case kStringUp:
        case kStringDown:
            // A dot on a fret and an open string's ring above the nut.
            return [board](QPainter& p, const QColor& ink) {
                Grid(p, board, 3, 2, ink, true);
                // Three quarters down a board of two rows is the middle of the lower row: 4.5 + 14
                // * 3 / 4 = 15, halfway between the lines at 11.5 and 18.5.
                Dot(p, {board.center().x(), board.top() + board.height() * 3 / 4}, 2.6, ink);
                p.setPen(QPen(ink, 1.2));
                p.drawEllipse(QPointF(board.left(), board.top() - 2.5), 1.8, 1.8);
            };
        case kMuteUp:
        case kMuteDown:
            // A cross above the nut.
            return [](QPainter& p, const QColor& ink) {
                // The board starts lower than the others and has one row, which leaves room for
                // the cross, reaching from 2.5 to 8.5, above the nut.
                const QRectF low(5.5, 10.5, 11, 8);
                Grid(p, low, 3, 1, ink, true);
                Cross(p, {low.center().x(), 5.5}, 3, ink, 1.8);
            };
        case kBarreUp:
        case kBarreDown:
            // A bar held over every string.
            return [board](QPainter& p, const QColor& ink) {
                Grid(p, board, 4, 3, ink, true);
                p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
                // Half the height is the middle of the second of three rows, so the bar lies
                // between two frets and not on one.
                const double y = board.top() + board.height() / 2;
                p.drawLine(QPointF(board.left() - 1, y), QPointF(board.right() + 1, y));
            };
        case kClearUp:
        case kClearDown:
            // The fretboard emptied: its marks struck out.
            return [board](QPainter& p, const QColor& ink) {
                Grid(p, board, 3, 2, ink, true);
                Cross(p, board.center(), 6, QColor(0xC0, 0x20, 0x20), 2);
            };
        case kCopyUp:
        case kCopyDown:
            return [](QPainter& p, const QColor& ink) {
                Sheet(p, QRectF(3.5, 2.5, 11, 13), ink);
                Sheet(p, QRectF(8.5, 7.5, 11, 13), ink);
            };
        case kPasteUp:
        case kPasteDown:
        case kPasteDisabled:
            // A clipboard with a sheet on it.
            return [](QPainter& p, const QColor& ink) {
                // The disabled picture differs only in its ink, which Load asks for.
                p.setPen(QPen(ink, 1.5));
                p.drawRoundedRect(QRectF(3.5, 4.5, 12, 15), 1.5, 1.5);
                p.setBrush(ink);
                p.drawRect(QRectF(7, 2.5, 5, 3));
                p.setBrush(Qt::NoBrush);
                Sheet(p, QRectF(9.5, 8.5, 10, 12), ink);
            };
        case kFretboard:
            // The diagram the page draws: a barre, dots, an open and a muted string.
            return [](QPainter& p, const QColor& ink) {
                const QRectF neck(6.5, 9.5, 25, 28);
                Grid(p, neck, 6, 4, ink, true);
                // Six strings have five gaps and the neck four rows, so a step is 25 / 5 = 5 and a
                // row 28 / 4 = 7. The barre lies at y = 13, the middle of the first row, and the
                // dots at (21.5, 20) and (11.5, 27).
                const double step = neck.width() / 5;
                const double row = neck.height() / 4;
                p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(neck.left(), neck.top() + row / 2), QPointF(neck.right(), neck.top() + row / 2));
                Dot(p, {neck.left() + 3 * step, neck.top() + row * 1.5}, 2.6, ink);
                Dot(p, {neck.left() + 1 * step, neck.top() + row * 2.5}, 2.6, ink);
                Cross(p, {neck.left(), 5}, 2.5, ink, 1.4);
                p.setPen(QPen(ink, 1.2));
                p.drawEllipse(QPointF(neck.right(), 5), 2.2, 2.2);
            };
        case kExportLibrary:
            return [](QPainter& p, const QColor& ink) {
                Disk(p, QRectF(14.5, 12.5, 16, 17), ink);
                Arrow(p, QPointF(3, 8), QPointF(20, 8), QColor(0x20, 0x60, 0xB0));
            };
        case kImportLibrary:
            return [](QPainter& p, const QColor& ink) {
                Disk(p, QRectF(1.5, 12.5, 16, 17), ink);
                Arrow(p, QPointF(29, 8), QPointF(12, 8), QColor(0x20, 0x80, 0x30));
            };
        case kResetLibrary:
            // Back to the start: a turning arrow round the library.
            return [](QPainter& p, const QColor& ink) {
                Sheet(p, QRectF(10.5, 9.5, 13, 15), ink);
                p.setPen(QPen(QColor(0x20, 0x60, 0xB0), 2.2, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
                // o'clock. The arc runs from 100 through 280 degrees to 20, which leaves a gap at
                // the upper right; the arrow's head sits near its start, at about (13.7, 3.2).
                p.drawArc(QRectF(3, 3, 26, 26), 100 * 16, 280 * 16);
                Arrow(p, QPointF(12, 4.2), QPointF(15.5, 3.2), QColor(0x20, 0x60, 0xB0));
            };
        case kClearLibrary:
            return [](QPainter& p, const QColor& ink) {
                Sheet(p, QRectF(7.5, 5.5, 17, 21), ink);
                Cross(p, QPointF(16, 16), 9, QColor(0xC0, 0x20, 0x20), 2.5);
            };
        default: return {};
    }
}

}  // namespace

QPixmap Load(int id) {
    const TDraw draw = DrawingOf(id);
    // A null pixmap is the answer both for an unknown id and when no GUI application exists, which
    // QPixmap needs.
    if (!draw || QGuiApplication::instance() == nullptr) return {};
    const bool down = id == kStringDown || id == kMuteDown || id == kBarreDown || id == kClearDown ||
                      id == kCopyDown || id == kPasteDown;
    // This range test relies on the four library ids being consecutive, with import first and
    // clear last.
    const bool action = id >= kImportLibrary && id <= kClearLibrary;
    const int width = id == kFretboard ? 38 : action ? kActionSide : kButtonSide;
    const int height = id == kFretboard ? 42 : action ? kActionSide : kButtonSide;
    return Picture(width, height, down, id == kPasteDisabled, draw);
}

QCursor ToolCursor(int id) {
    int picture = 0;
    switch (id) {
        case 1024: picture = kStringUp; break;
        // Tool ids and picture ids overlap with different meanings: 1025 is the muted-string tool
        // here but kStringDown as a picture. The id must therefore be translated before DrawingOf
        // sees it.
        case 1025: picture = kMuteUp; break;
        case 1026: picture = kBarreUp; break;
        case kCursorBarreDrag: picture = kBarreDown; break;
        default: return QCursor(Qt::ArrowCursor);
    }
    const TDraw draw = DrawingOf(picture);
    if (QGuiApplication::instance() == nullptr) return QCursor(Qt::ArrowCursor);
    // The tool's picture below and right of a cross whose centre is the hot spot; while a barre is
    // drawn, an arrow to the right shows that it is stretched over the strings.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(Qt::black);
    // A wide white cross goes under the thin black one, so the cursor stays visible on dark ground
    // as well.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(QPointF(1, 6), QPointF(11, 6));
    painter.drawLine(QPointF(6, 1), QPointF(6, 11));
    painter.setPen(QPen(ink, 1));
    painter.drawLine(QPointF(1, 6), QPointF(11, 6));
    painter.drawLine(QPointF(6, 1), QPointF(6, 11));
    // The tool drawings are 22 pixels wide and high, so from 10 they just fill the 32-pixel
    // cursor.
    painter.translate(10, 10);
    draw(painter, ink);
    if (id == kCursorBarreDrag) {
        // The arrow's coordinates are those of the whole cursor, so the shift for the tool picture
        // has to be removed first.
        painter.resetTransform();
        Arrow(painter, QPointF(15, 5), QPointF(30, 5), ink);
    }
    // Painting must be finished before the pixmap is handed on.
    painter.end();
    // The hot spot is the point where the lines of the cross, each from 1 to 11, meet.
    return QCursor(pixmap, 6, 6);
}

void AttachToButton(QAbstractButton& button, int up, int down, int focused, int disabled) {
    const QPixmap upPicture = up != 0 ? Load(up) : QPixmap();
    QIcon icon;
    if (!upPicture.isNull()) icon.addPixmap(upPicture, QIcon::Normal, QIcon::Off);
    // On is the checked state. The picture is given for Normal and Active alike, so a checked
    // button keeps its down look under the pointer instead of taking the focused picture.
    if (const QPixmap picture = down != 0 ? Load(down) : QPixmap(); !picture.isNull()) {
        icon.addPixmap(picture, QIcon::Normal, QIcon::On);
        icon.addPixmap(picture, QIcon::Active, QIcon::On);
    }
    if (const QPixmap picture = focused != 0 ? Load(focused) : QPixmap(); !picture.isNull())
        icon.addPixmap(picture, QIcon::Active, QIcon::Off);
    // Given for both states, so that a disabled button looks the same whether it is checked or
    // not.
    if (const QPixmap picture = disabled != 0 ? Load(disabled) : QPixmap(); !picture.isNull()) {
        icon.addPixmap(picture, QIcon::Disabled, QIcon::Off);
        icon.addPixmap(picture, QIcon::Disabled, QIcon::On);
    }
    button.setIcon(icon);
    // A picture that failed to load leaves the button as it was made.
    if (upPicture.isNull()) return;
    button.setText(QString());
    button.setIconSize(upPicture.size());
    // Only the up picture sets the size: 22 pixels and the frame make a button of 30.
    button.resize(upPicture.width() + kButtonFrame, upPicture.height() + kButtonFrame);
}

void AttachToStatic(QLabel& label, int id) {
    const QPixmap picture = Load(id);
    // Without a picture the label keeps its text and alignment.
    if (picture.isNull()) return;
    label.setPixmap(picture);
    label.setAlignment(Qt::AlignCenter);
}

}  // namespace GuchPictures
