/*
 * Draws the pictures of the palette buttons as vector outlines. RegisterPaletteBitmaps hands
 * RegisterToolPicture one painting function per picture id. When such a function runs, it builds a
 * CPicture, a single path gathered from font glyphs, text and strokes, and Render scales the path,
 * centres it in the given area and fills it with one ink. Small builder functions share a layout
 * between similar signs, such as barlines or tuplets. Registration itself builds no picture, so
 * the music font is read when the first glyph is needed and then kept for the rest of the run.
 */
#include "app/palettes/PaletteBitmaps.h"

#include <QChar>
#include <QFile>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/palettes/ToolBitmaps.h"
#include "platform/qt/QtFontLibrary.h"

namespace {

// Pictures are built in staff spaces (y down, 0 on the staff's bottom line or the baseline) and
// shown at kSpace pixels a space, smaller when they would not fit.
constexpr double kSpace = 4.5;

// Collects everything into one path that is filled later, so strokes are added as outlines and not
// as pen lines. The drawing methods return the picture itself, which lets calls be chained; their
// order has no effect on the position of a part, since each takes absolute coordinates.
class CPicture {
public:
    // A glyph of the music font with its origin at (x, y).
    CPicture& Glyph(int code, double x, double y, double scale = 1.0) {
        // Without a usable font, or without an index for the code, the picture is returned
        // unchanged: its lines and text still appear and only the sign is left out.
        const QRawFont& font = MusicFont();
        if (!font.isValid()) return *this;
        const QList<quint32> indexes = font.glyphIndexesForString(QString(QChar(0xF000 + code)));
        if (indexes.isEmpty()) return *this;
        // The glyph outline comes at 100 units a space (see MusicFont), hence the division by 100.
        // QTransform applies the last call first, so the outline is scaled about its own origin
        // and then moved; the other order would scale x and y as well.
        QTransform t;
        t.translate(x, y);
        t.scale(scale / 100.0, scale / 100.0);
        m_path.addPath(t.map(font.pathForGlyph(indexes.front())));
        return *this;
    }
    // Text centred on x with its baseline at y, size in spaces.
    CPicture& Text(const std::string& text, double x, double y, double size, bool serif = true, bool bold = true,
                   bool italic = false) {
        // The text is laid out at 100 pixels and shrunk as an outline, so a size of 2.4 gives an
        // em of 2.4 spaces without rounding the font to whole pixels.
        QFont font(serif ? QStringLiteral("Liberation Serif") : QStringLiteral("Liberation Sans"));
        font.setPixelSize(100);
        font.setBold(bold);
        font.setItalic(italic);
        QPainterPath text100;
        text100.addText(0, 0, font, QString::fromStdString(text));
        const QRectF box = text100.boundingRect();
        QTransform t;
        t.translate(x, y);
        t.scale(size / 100.0, size / 100.0);
        // This is applied first, in the 100-pixel units of the outline. It centres the visible ink
        // and not the advance width, and leaves the baseline alone, so letters with descenders
        // still line up with their neighbours.
        t.translate(-(box.left() + box.right()) / 2, 0);
        m_path.addPath(t.map(text100));
        return *this;
    }
    // The stroke is turned into an outline because Render fills the path without a pen. Flat caps
    // end the line exactly at its end points, so a stem or staff line is no longer than its
    // coordinates say.
    CPicture& Line(double x1, double y1, double x2, double y2, double width = 0.13) {
        QPainterPath line;
        line.moveTo(x1, y1);
        line.lineTo(x2, y2);
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::FlatCap);
        m_path.addPath(stroker.createStroke(line));
        return *this;
    }
    // A quadratic curve: (cx, cy) is the control point, which the line does not reach. A tie from
    // y 1.0 to 1.0 with the control point at 2.2 bulges only to 1.6, half way.
    CPicture& Curve(double x1, double y1, double cx, double cy, double x2, double y2, double width = 0.15) {
        QPainterPath curve;
        curve.moveTo(x1, y1);
        curve.quadTo(cx, cy, x2, y2);
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        m_path.addPath(stroker.createStroke(curve));
        return *this;
    }
    CPicture& Box(double x1, double y1, double x2, double y2) {
        m_path.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
        return *this;
    }
    // The bottom line lies at y 0 and the top line at y -4, so staff line n, counted from 0 at the
    // bottom, is at y -n.
    CPicture& Staff(double x1, double x2) {
        for (int line = 0; line < 5; ++line) Line(x1, -line, x2, -line, 0.08);
        return *this;
    }
    // A note of the value (0 breve, 1 whole, 2 half, 3 quarter, 4 eighth ...) with its head centred
    // on (x, y) and the stem up.
    CPicture& Note(int value, double x, double y, double scale = 1.0) {
        // Values 0 to 2 have heads of their own; from the quarter on the same filled head serves
        // and only the flags differ.
        const int heads[] = {0x45, 0x44, 0x4F};
        const int head = value <= 2 ? heads[value] : 0x4D;
        // The head glyph is placed half a space below the wanted centre. Other pictures that place
        // 0x4D directly use the same 0.5 to centre a head on y 0.
        Glyph(head, x, y + 0.5 * scale, scale);
        if (value < 2) return *this;
        // The stem is 0.13 wide and centred 0.065 inside the right edge of the head, so the two
        // edges are flush. It ends 3.5 spaces above the centre of the head, all multiplied by the
        // scale.
        const double right = x + HeadWidth(head) * scale;
        const double top = y - 3.5 * scale;
        Line(right - 0.065 * scale, y - 0.1 * scale, right - 0.065 * scale, top, 0.13 * scale);
        // Flag glyphs follow each other from 0x46: value 4 takes 0x46 and value 8 takes 0x4A,
        // where min stops the run. The flag starts at the left edge of the stem, 0.13 in from the
        // head's edge, so that the two join.
        if (value >= 4) Glyph(0x46 + std::min(value - 4, 4), right - 0.13 * scale, top + 3.0 * scale, scale);
        return *this;
    }
    // Gives the right edge of the glyph's ink, measured from its origin, in spaces. This is where
    // a stem belongs for a head placed at x. The 1.2 returned without the font or glyph keeps
    // stems and beams at a plausible distance.
    double HeadWidth(int code) {
        const QRawFont& font = MusicFont();
        if (!font.isValid()) return 1.2;
        const QList<quint32> indexes = font.glyphIndexesForString(QString(QChar(0xF000 + code)));
        if (indexes.isEmpty()) return 1.2;
        return font.pathForGlyph(indexes.front()).boundingRect().right() / 100.0;
    }

    const QPainterPath& Path() const { return m_path; }
    // Fit to the pixels of a space, at most; true for a picture that should fill its area.
    CPicture& Fill() {
        m_fill = true;
        return *this;
    }
    bool Fills() const { return m_fill; }

private:
    // The font is loaded on the first call and the result kept, even when it is invalid. The font
    // library must therefore know its music font file before the first glyph is drawn; a file set
    // later is not picked up.
    static const QRawFont& MusicFont() {
        static const QRawFont font = [] {
            const std::string& file = CQtFontLibrary::Instance().GetMusicFontFile();
            QFile in(QString::fromStdString(file));
            // An empty name or a file that cannot be opened gives an invalid QRawFont, which Glyph
            // and HeadWidth test for.
            if (file.empty() || !in.open(QIODevice::ReadOnly)) return QRawFont();
            // A space of the font is a quarter of its em: 400 pixels make a space 100.
            return QRawFont(in.readAll(), 400.0, QFont::PreferNoHinting);
        }();
        return font;
    }

    QPainterPath m_path;
    bool m_fill = false;
};

// Fills the picture in the middle of the area, keeping its proportions.
void Render(QPainter& painter, const QRect& area, const QColor& ink, const CPicture& picture) {
    const QPainterPath& path = picture.Path();
    const QRectF box = path.boundingRect();
    // A picture made of glyphs alone is empty when the font is missing. Leaving here also keeps
    // the divisions below from a zero width or height.
    if (box.isEmpty()) return;
    double scale = kSpace;
    // The smallest of three scales wins, with one pixel kept free in each direction. In an area of
    // 22 by 22, a picture 7 spaces wide and 4 high could take 21 / 7 = 3 or 21 / 4 = 5.25 pixels a
    // space, so it is drawn at 3 and not at 4.5.
    scale = std::min(scale, (area.width() - 1) / box.width());
    scale = std::min(scale, (area.height() - 1) / box.height());
    QTransform t;
    // Read from the last call up: the middle of the ink moves to the origin, is scaled there, and
    // goes to the middle of the area. Centring on the ink means that an offset common to all parts
    // of a picture has no visible effect.
    t.translate(area.left() + area.width() / 2.0, area.top() + area.height() / 2.0);
    t.scale(scale, scale);
    t.translate(-box.center().x(), -box.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(t.map(path));
}

// Wraps a builder as a painting function. The builder runs again on every paint, and it is kept
// long after the registering code has returned, so the lambdas passed in must capture their values
// by copy.
void Register(int base, std::function<CPicture()> make) {
    RegisterToolPicture(base, [make](QPainter& painter, const QRect& area, const QColor& ink) {
        Render(painter, area, ink, make());
    });
}

// Treble-clef staff steps (0 the bottom line) of the sharps and flats of key signatures.
constexpr int kSharpSteps[] = {8, 5, 9, 6, 3, 7, 4};
constexpr int kFlatSteps[] = {4, 7, 3, 6, 2, 5, 1};

// count runs from 0 to 7, the length of the step tables. With 0 only the staff is drawn, at the
// minimum width of 3; seven sharps need 7 * 0.95 + 0.8 = 7.45.
CPicture KeySignature(int count, bool sharps) {
    CPicture p;
    const double width = std::max(3.0, count * (sharps ? 0.95 : 0.85) + 0.8);
    p.Staff(0, width);
    for (int k = 0; k < count; ++k) {
        const double x = 0.4 + k * (sharps ? 0.95 : 0.85);
        const int step = sharps ? kSharpSteps[k] : kFlatSteps[k];
        // Two steps make a space and y points down, so step 8, the first sharp, lands at y -4 on
        // the top line.
        p.Glyph(sharps ? 0x72 : 0x74, x, -step / 2.0);
    }
    return p;
}

// A denominator of 0 marks the signatures written as a sign: 2 over 0 takes the alla breve glyph,
// any other numerator the C.
CPicture TimeSignature(int numerator, int denominator) {
    CPicture p;
    p.Staff(0, 3);
    if (denominator == 0) {
        p.Glyph(numerator == 2 ? 0x6B : 0x6A, 0.6, -1);
        return p;
    }
    // Digits are looked up in the music font by their character code, 1.1 spaces apart and centred
    // on 1.5, the middle of the staff. One digit starts at 0.95, two start at 0.4. Baselines -2
    // and 0 put the numbers in the upper and the lower half of the staff.
    auto digits = [&p](int value, double baseline) {
        const std::string text = std::to_string(value);
        double x = 1.5 - 0.55 * double(text.size());
        for (char c : text) {
            p.Glyph(c, x, baseline);
            x += 1.1;
        }
    };
    digits(numerator, -2);
    digits(denominator, 0);
    return p;
}

// line is the staff line, counted from 0 at the bottom, on which the clef's origin sits. A
// positive octave adds the small sign above the staff, a negative one below it, and 0 adds none.
CPicture Clef(int code, double line, int octave) {
    CPicture p;
    p.Staff(0, 3.6);
    p.Glyph(code, 0.3, -line);
    if (octave > 0) p.Glyph(0x2E, 1.0, -5.3);
    if (octave < 0) p.Glyph(0x2E, 1.0, 2.3);
    return p;
}

// Barline pictures: thin and thick lines and repeat dots across a staff, from the left.
CPicture Barline(const std::string& parts) {
    // The walk over parts fixes each position and also the length of the staff. For \":|T\" the
    // parts stand at 0.8, 1.55 and 2.15, the next free place is 3.05 and the staff ends at 3.65.
    // Characters other than the three known ones take up room but draw nothing.
    CPicture p;
    double x = 0.8;
    std::vector<std::pair<char, double>> placed;
    for (char c : parts) {
        placed.push_back({c, x});
        x += c == 'T' ? 0.9 : c == ':' ? 0.75 : 0.6;
    }
    p.Staff(0, x + 0.6);
    for (const auto& [c, at] : placed) {
        if (c == '|') p.Line(at, 0, at, -4, 0.16);
        if (c == 'T') p.Box(at - 0.05, 0, at + 0.45, -4);
        if (c == ':') {
            // The dots belong in the two spaces around the middle line, at y -1.5 and -2.5. The
            // 0.35 moves the glyph down, as it does for the dot beside a note head.
            p.Glyph(0x42, at - 0.2, -1.5 + 0.35);
            p.Glyph(0x42, at - 0.2, -2.5 + 0.35);
        }
    }
    return p;
}

CPicture Words(const std::string& text, bool italic = false, double size = 2.4) {
    CPicture p;
    p.Text(text, 0, 0, size, true, true, italic);
    return p;
}

// An empty bottom gives a single line of the same size, which Render then centres by itself.
CPicture TwoLines(const std::string& top, const std::string& bottom) {
    CPicture p;
    p.Text(top, 0, 0, 2.2, true, true, true);
    if (!bottom.empty()) p.Text(bottom, 0, 2.6, 2.2, true, true, true);
    return p;
}

// The glyph is placed from its origin and not centred like the text; starting at x -1.2 brings it
// roughly under the word.
CPicture JumpWithGlyph(const std::string& top, int glyph) {
    CPicture p;
    p.Text(top, 0, 0, 2.2, true, true, true);
    p.Glyph(glyph, -1.2, 3.5);
    return p;
}

CPicture Dynamic(const std::string& letters) {
    CPicture p;
    p.Text(letters, 0, 0, 3.2, true, true, true);
    return p;
}

// Both lines start at the point of the hairpin, x = a, and part to 0.9 above and below at x = b.
// An opening one has its point at 0, a closing one at 7.
CPicture Hairpin(bool opening) {
    CPicture p;
    const double a = opening ? 0 : 7, b = opening ? 7 : 0;
    p.Line(a, 0, b, -0.9, 0.15).Line(a, 0, b, 0.9, 0.15);
    return p;
}

// The bracket is drawn in two halves that leave 1.2 to 3.2 free for the number centred on 2.2.
// Three quarter notes stand below whatever the number is; their heads are at y 5, so their stems
// end at 1.5, clear of the bracket's hooks at 0.8.
CPicture Tuplet(const std::string& number) {
    CPicture p;
    p.Line(0, 0.8, 0, 0, 0.13).Line(0, 0, 1.2, 0, 0.13);
    p.Line(3.2, 0, 4.4, 0, 0.13).Line(4.4, 0, 4.4, 0.8, 0.13);
    p.Text(number, 2.2, 0.75, 2.2, true, true, true);
    p.Note(3, 0.3, 5).Note(3, 1.8, 5).Note(3, 3.3, 5);
    return p;
}

// gap is how far the mark's origin lies above the centre of the head. It is set per glyph, because
// the outlines sit differently about their origins.
CPicture MarkOverNote(int glyph, double gap = 1.2) {
    CPicture p;
    p.Glyph(0x4D, 0, 0.5);
    p.Glyph(glyph, 0.05, -gap);
    return p;
}

// strokes runs from 1 to 4. On one note the strokes are a single glyph, 0x8F for one to 0x92 for
// four; between two half notes they are drawn as separate lines.
CPicture Tremolo(int strokes, bool twoNotes) {
    CPicture p;
    if (!twoNotes) {
        // The strokes across the stem, half way up.
        p.Note(3, 0, 0);
        p.Glyph(0x8E + strokes, p.HeadWidth(0x4D) - 0.65, -1.2);
        return p;
    }
    p.Note(2, 0, 0).Note(2, 3.2, 0);
    for (int k = 0; k < strokes; ++k) {
        // The first stroke is nearest the stem tops and each further one lies 0.6 lower. Each
        // rises by 0.6 from left to right: the first goes from y -2.7 to -3.3.
        const double y = -3.0 + k * 0.6;
        p.Line(1.3, y + 0.3, 4.4, y - 0.3, 0.3);
    }
    return p;
}

CPicture Beam(int kind) {
    // 0 right (a beam starts at the note), 1 left (ends), 2 middle (passes through).
    CPicture p;
    p.Glyph(0x4D, 1.6, 0.5);
    // The same stem position as in CPicture::Note, for a head at 1.6, so beamed and plain notes
    // look alike.
    const double stem = 1.6 + p.HeadWidth(0x4D) - 0.065;
    p.Line(stem, -0.1, stem, -3.5, 0.13);
    const double left = kind == 0 ? stem : 0, right = kind == 1 ? stem + 0.06 : stem + 1.8;
    // The beam reaches 0.06 past the stem's centre where it starts or ends, which covers the
    // stem's width. Otherwise it runs on to x 0 on the left or 1.8 beyond the stem on the right.
    p.Box(kind == 0 ? stem - 0.06 : left, -3.5, right, -3.0);
    return p;
}

// k counts from 0 to 9, and both glyph runs are consecutive, so k 0 is the first number or the
// first letter.
CPicture RehearsalMark(int k, bool letter) {
    CPicture p;
    p.Glyph((letter ? 0xBA : 0x81) + k, 0, 0);
    return p;
}

// Each base id stands for a button's four pictures, so neighbouring bases are normally 4 apart.
// The bases must match those in PaletteDefinition.cpp, which refers to pictures by these numbers
// alone.
void RegisterAll() {
    // Notes 2/1 to 1/128 and the cluster.
    for (int k = 0; k < 9; ++k) Register(41000 + 4 * k, [k] { return CPicture().Note(k, 0, 0); });
    // Heads one staff step, half a space, apart alternate between the two sides of a stem at x
    // 1.25, since heads that close would overlap in one column.
    Register(41036, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 0.5).Glyph(0x4D, 1.25, 0).Glyph(0x4D, 0, -0.5).Glyph(0x4D, 1.25, -1).Glyph(0x4D, 0, -1.5);
        p.Line(1.25, -0.5, 1.25, -4.5, 0.13);
        return p;
    });
    // Beams: left, right, middle.
    Register(41040, [] { return Beam(1); });
    Register(41044, [] { return Beam(0); });
    Register(41048, [] { return Beam(2); });
    Register(41052, [] {
        CPicture p;
        p.Note(4, 0, 0, 0.7);
        p.Line(0.2, -1.2, 1.8, -2.6, 0.12);
        return p;
    });
    Register(41056, [] { return CPicture().Note(3, 0, 0).Glyph(0x42, 1.6, 0.35); });
    Register(41060, [] { return CPicture().Note(3, 0, 0).Glyph(0x42, 1.6, 0.35).Glyph(0x42, 2.3, 0.35); });
    Register(41064, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 0.5).Glyph(0x4D, 3.2, 0.5);
        p.Curve(0.9, 1.0, 2.2, 2.2, 3.5, 1.0, 0.22);
        return p;
    });
    Register(41068, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 0.5).Glyph(0x4D, 0, -1.5).Glyph(0x4D, 3.2, 0.5).Glyph(0x4D, 3.2, -1.5);
        p.Curve(0.9, 1.0, 2.2, 2.2, 3.5, 1.0, 0.22).Curve(0.9, -2.0, 2.2, -3.2, 3.5, -2.0, 0.22);
        return p;
    });
    // Sharp, double sharp, flat, double flat, natural.
    for (int k = 0; k < 5; ++k) Register(41072 + 4 * k, [k] { return CPicture().Glyph(0x72 + k, 0, 0); });
    Register(41092, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 0.5);
        p.Curve(-0.3, -1.3, -1.0, 0, -0.3, 1.3, 0.16).Curve(1.6, -1.3, 2.3, 0, 1.6, 1.3, 0.16);
        return p;
    });
    // The blank button of the key pop-up shows its face alone.
    // Registered before the legato, whose pictures follow at 41097.
    RegisterToolPicture(41096, [](QPainter&, const QRect&, const QColor&) {});
    // Articulations and ornaments.
    Register(41097, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 0.5).Glyph(0x4D, 3.0, 0.5);
        p.Curve(0.3, -0.9, 2.0, -2.6, 3.7, -0.9, 0.22);
        return p;
    });
    Register(41724, [] { return Words("espr.", true); });
    Register(41101, [] { return CPicture().Glyph(0x79, 0, 0); });
    Register(41105, [] { return CPicture().Glyph(0x7C, 0, 0); });
    Register(41109, [] { return MarkOverNote(0x42, 0.9); });
    Register(41113, [] { return MarkOverNote(0x50, 1.0); });
    Register(41117, [] { return MarkOverNote(0x53, 1.1); });
    Register(41121, [] { return MarkOverNote(0x51, 1.1); });
    Register(41125, [] { return CPicture().Glyph(0x9B, 0, 0); });
    Register(41129, [] { return CPicture().Glyph(0x78, 0, 0); });
    Register(41133, [] { return CPicture().Glyph(0x77, 0, 0); });
    for (int k = 0; k < 4; ++k) {
        Register(41137 + 4 * k, [k] { return Tremolo(k + 1, false); });
        Register(41728 + 4 * k, [k] { return Tremolo(k + 1, true); });
    }
    Register(41153, [] {
        CPicture p;
        for (int k = 0; k < 4; ++k) p.Glyph(0x60, 0, -k);
        p.Glyph(0x4D, 1.0, 0.0).Glyph(0x4D, 1.0, -1.0).Glyph(0x4D, 1.0, -2.0);
        return p;
    });
    Register(41157, [] {
        CPicture p;
        p.Glyph(0x4D, 0, 1.5).Glyph(0x4D, 4.0, -1.5);
        p.Line(1.5, 0.8, 3.8, -1.3, 0.14);
        return p;
    });
    // Tuplets: duplet to sextuplet, septuplet, a group of the user's own.
    for (int k = 0; k < 5; ++k) Register(41161 + 4 * k, [k] { return Tuplet(std::to_string(k + 2)); });
    Register(41181, [] { return Tuplet("7"); });
    Register(41185, [] { return Tuplet("n:m"); });
    // Multiple-measure rest, then rests 2/1 to 1/128.
    Register(41189, [] {
        CPicture p;
        p.Glyph(0x7B, 0, 0);
        p.Text("n", 2.0, -1.8, 2.2, true, true, false);
        return p;
    });
    // A table is needed because the codes do not simply count up: the first two are in reverse
    // order.
    constexpr int kRests[] = {0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};
    for (int k = 0; k < 9; ++k) {
        const int code = kRests[k];
        Register(41193 + 4 * k, [code] { return CPicture().Glyph(code, 0, 0); });
    }
    // Clefs, ottava signs.
    Register(41229, [] { return Clef(0x6F, 1, 0); });
    Register(41233, [] { return Clef(0x70, 3, 0); });
    Register(41237, [] { return Clef(0x71, 2, 0); });
    Register(41245, [] { return Clef(0x6F, 1, 1); });
    Register(41249, [] { return Clef(0x6F, 1, -1); });
    Register(41253, [] { return Clef(0x70, 3, 1); });
    Register(41257, [] { return Clef(0x70, 3, -1); });
    Register(41261, [] {
        CPicture p;
        p.Text("8va", 0, 0, 2.4, true, true, true);
        p.Line(2.2, -0.8, 4.2, -0.8, 0.12).Line(4.2, -0.8, 4.2, 0.4, 0.12);
        return p;
    });
    Register(41265, [] {
        CPicture p;
        p.Text("8vb", 0, 0, 2.4, true, true, true);
        p.Line(2.2, -0.8, 4.2, -0.8, 0.12).Line(4.2, -0.8, 4.2, -2.0, 0.12);
        return p;
    });
    Register(41269, [] { return Clef(0x71, 3, 0); });
    Register(41273, [] { return Clef(0x71, 1, 0); });
    // Time signatures C, alla breve, 2/2, 2/4, 3/4, 4/4, 3/8, 6/8 and the user's own.
    const int times[8][2] = {{4, 0}, {2, 0}, {2, 2}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}};
    // n and d are copied for the lambda, as the table is gone by the time the picture is drawn.
    for (int k = 0; k < 8; ++k) {
        const int n = times[k][0], d = times[k][1];
        Register(41277 + 4 * k, [n, d] { return TimeSignature(n, d); });
    }
    Register(41309, [] {
        CPicture p;
        p.Staff(0, 3);
        p.Text("?", 1.5, -2.05, 2.6, true, true, false).Text("?", 1.5, -0.05, 2.6, true, true, false);
        return p;
    });
    // Key signatures: C major, one to seven sharps at 41313 + 8k, one to seven flats at 41317 + 8k.
    for (int k = 0; k < 8; ++k) Register(41313 + 8 * k, [k] { return KeySignature(k, true); });
    for (int k = 0; k < 7; ++k) Register(41317 + 8 * k, [k] { return KeySignature(k + 1, false); });
    // Barlines and repeats.
    Register(41373, [] { return Barline("T|:"); });
    Register(41377, [] { return Barline(":|T"); });
    Register(41381, [] { return Barline(":|T|:"); });
    Register(41385, [] { return Barline("|T"); });
    // The bracket has a hook on the left only and runs to the end of the staff; the next picture
    // is its counterpart, closed on the right.
    Register(41389, [] {
        CPicture p;
        p.Staff(0, 5);
        p.Line(0.6, -4.5, 0.6, -6.5, 0.13).Line(0.6, -6.5, 5, -6.5, 0.13);
        p.Text("1.", 1.8, -4.9, 2.0, true, true, false);
        return p;
    });
    Register(41393, [] {
        CPicture p;
        p.Staff(0, 5);
        p.Line(0, -6.5, 4.4, -6.5, 0.13).Line(4.4, -6.5, 4.4, -4.5, 0.13);
        return p;
    });
    Register(41397, [] { return CPicture().Staff(0, 3.4).Glyph(0x8B, 0.7, -2); });
    // Jumps.
    Register(41401, [] { return JumpWithGlyph("D.C.", 0x7E); });
    Register(41405, [] { return JumpWithGlyph("D.C.", 0x7D); });
    Register(41409, [] { return TwoLines("D.C.", "Fine"); });
    Register(41413, [] { return TwoLines("D.S.", "Fine"); });
    Register(41417, [] { return JumpWithGlyph("D.S.", 0x7D); });
    Register(41421, [] { return TwoLines("D.C.", ""); });
    Register(41425, [] { return CPicture().Glyph(0x7E, 0, 0); });
    Register(41429, [] { return TwoLines("Fine", ""); });
    Register(41433, [] { return CPicture().Glyph(0x7D, 0, 0); });
    Register(41437, [] { return JumpWithGlyph("To", 0x7D); });
    Register(41441, [] { return Barline("|"); });
    Register(41445, [] { return TwoLines("D.S.", ""); });
    Register(41449, [] { return Barline("||"); });
    // Tempo words and changes, the metronome mark.
    const char* tempo[] = {"Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto", "Prestissimo"};
    for (int k = 0; k < 8; ++k) {
        const std::string word = tempo[k];
        Register(41453 + 4 * k, [word] { return Words(word); });
    }
    Register(41485, [] { return Words("rit.", true); });
    Register(41489, [] { return Words("accel.", true); });
    Register(41493, [] { return Words("decel.", true); });
    Register(41497, [] {
        CPicture p;
        p.Glyph(0x3E, 0, 0);
        p.Text("= 120", 4.4, 0, 2.4, true, false, false);
        return p;
    });
    Register(41693, [] { return Words("a tempo"); });
    // Hairpins and words of crescendo and decrescendo, dynamics.
    Register(41501, [] { return Words("cresc.", true, 2.6); });
    Register(41505, [] { return Words("decresc.", true, 2.6); });
    const char* dynamics[] = {"pppp", "ppp", "pp", "p", "mp", "fp", "mf", "f", "ff", "fff", "ffff", "sfz", "sf"};
    // The order of the words fixes the ids: k 7, the f, is 41537, and the last, sf, is 41557. A
    // word inserted in the middle would shift the pictures of the buttons after it.
    for (int k = 0; k < 13; ++k) {
        const std::string word = dynamics[k];
        Register(41509 + 4 * k, [word] { return Dynamic(word); });
    }
    Register(41561, [] { return Hairpin(true); });
    Register(41565, [] { return Hairpin(false); });
    // Text and tools.
    Register(41569, [] {
        CPicture p;
        p.Text("T", 0, 0, 3.6, false, true, false);
        return p;
    });
    Register(41573, [] {
        CPicture p;
        p.Glyph(0x4D, 0, -1.0);
        p.Text("la", 0.6, 2.0, 2.6, false, false, false);
        return p;
    });
    // Rehearsal marks: numbers at the bases, letters 4 on.
    for (int k = 0; k < 10; ++k) {
        // Numbers and letters share a stride of 8, so adding 4 to a number's base gives the letter
        // with the same k: 41577 and 41581, up to 41649 and 41653.
        Register(41577 + 8 * k, [k] { return RehearsalMark(k, false); });
        Register(41581 + 8 * k, [k] { return RehearsalMark(k, true); });
    }
    Register(41657, [] {
        CPicture p;
        p.Line(0, -1.5, 0, 0, 0.16).Line(0, 0, 2.5, 0, 0.16).Line(2.5, 0, 3.0, -0.8, 0.16);
        p.Line(3.0, -0.8, 3.5, 0, 0.16).Line(3.5, 0, 6, 0, 0.16).Line(6, 0, 6, -1.5, 0.16);
        return p;
    });
    Register(41661, [] { return CPicture().Glyph(0xB1, 0, 0); });
    Register(41665, [] { return CPicture().Glyph(0xB2, 0, 0); });
    Register(41669, [] {
        CPicture p;
        p.Text("Am", 0, 0, 2.8, false, true, false);
        return p;
    });
    Register(41673, [] {
        // Four arrows of a nudge.
        CPicture p;
        p.Line(-2, 0, 2, 0, 0.3).Line(0, -2, 0, 2, 0.3);
        // s picks the direction: each pass adds the two barbs of one horizontal and one vertical
        // arrow, meeting at the tips 2 spaces from the centre.
        for (int s : {-1, 1}) {
            p.Line(2 * s, 0, 1.2 * s, -0.8, 0.3).Line(2 * s, 0, 1.2 * s, 0.8, 0.3);
            p.Line(0, 2 * s, -0.8, 1.2 * s, 0.3).Line(0, 2 * s, 0.8, 1.2 * s, 0.3);
        }
        return p;
    });
    Register(41677, [] { return CPicture().Glyph(0x59, 0, 0); });
    Register(41681, [] { return CPicture().Glyph(0x21, 0, 0); });
    Register(41685, [] { return CPicture().Glyph(0x4B, 0, 0); });
    Register(41689, [] {
        CPicture p;
        p.Glyph(0x4B, 0, 0);
        p.Line(3.4, 0.2, 6.5, 0.2, 0.16).Line(6.5, 0.2, 6.5, -1.3, 0.16);
        return p;
    });
}

}  // namespace

// The initialiser of the static runs once, on the first call; later calls find it set and register
// nothing again.
void RegisterPaletteBitmaps() {
    static const bool registered = [] {
        RegisterAll();
        return true;
    }();
    (void)registered;
}
