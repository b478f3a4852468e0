// Text pages: a paragraph in two columns, each line's words drawn glyph by glyph from the font's
// outlines. The truth lists the words in reading order (the left column top to bottom, then the
// right one) with their ink boxes.
#include "tools/omrpages/TextPages.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/qt/QtFontLibrary.h"
#include "tools/omrpages/PageTruth.h"

namespace omrpages {
namespace {

// Code page 1252: "\xE4" is a-umlaut, "\xFC" u-umlaut, "\xF6" o-umlaut.
const char* const kLeftColumn[] = {
    "Quiet strings begin the",
    "evening; the choir joins",
    "in, singing: Fr\xF6hliche",
    "Weihnacht! Then they all",
    "listen for the final bell.",
};
const char* const kRightColumn[] = {
    "Bright brass answers with",
    "a jubilant fanfare, and",
    "M\xFCller's quartet plays",
    "its last minuet; timpani",
    "roll quietly to the end.",
};

// Reads a face's file from the Debian font folders: Liberation, FreeSerif (fonts-freefont-ttf) and
// the URW faces (fonts-urw-base35).
bool ReadFace(const char* face, QByteArray& data) {
    for (const char* folder : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                               "/usr/share/fonts/truetype/freefont", "/usr/share/fonts/opentype/urw-base35"}) {
        QFile file(QString::fromLatin1(folder) + "/" + QString::fromLatin1(face));
        if (file.open(QIODevice::ReadOnly)) {
            data = file.readAll();
            return true;
        }
    }
    std::fprintf(stderr, "omrpages: cannot read the font %s\n", face);
    return false;
}

// Draws one line of text from (x, baseline) and records its words' boxes.
void DrawTextLine(QPainter& painter, CQtFont& font, const std::string& text, double x, double baseline, int line,
                  int column, std::vector<TTruthWord>& words) {
    const double space = font.GetPixelSize() * 0.25;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        TTruthWord word;
        word.line = line;
        word.column = column;
        word.text = text.substr(start, end - start);
        QRectF box;
        for (char c : word.text) {
            const TQtGlyph& glyph = font.Glyph(uint8_t(c));
            const QPainterPath path = glyph.path.translated(x, baseline);
            painter.fillPath(path, Qt::black);
            box = box.isNull() ? path.boundingRect() : box.united(path.boundingRect());
            x += glyph.advance;
        }
        word.left = std::floor(box.left());
        word.top = std::floor(box.top());
        word.right = std::ceil(box.right());
        word.bottom = std::ceil(box.bottom());
        words.push_back(word);
        x += space;
        start = end + 1;
    }
}

}  // namespace

const std::vector<std::string>& TextKinds() {
    static const std::vector<std::string> kinds = {"paragraph", "engravers"};
    return kinds;
}

namespace {

// The lines of the "engravers" page: the faces and sizes MuseScore (FreeSerif) and LilyPond (C059)
// print titles, lyrics and directions in, a line each.
struct TEngraverLine {
    const char* face;
    double points;
    const char* text;
};
const TEngraverLine kEngraverLines[] = {
    {"FreeSerif.ttf", 22, "Sonatina in G Major"},
    {"FreeSerif.ttf", 11, "Music by Johann Schubert"},
    {"FreeSerif.ttf", 11, "Once upon a midnight dreary, while I pondered"},
    {"FreeSerif.ttf", 11, "Si lent night, ho ly night, all is calm, all is bright"},
    {"FreeSerifItalic.ttf", 11, "Allegro moderato rit. a tempo cresc. dim."},
    {"FreeSerifBold.ttf", 12, "Andante cantabile"},
    {"C059-Bold.otf", 20, "Sonatina in G Major"},
    {"C059-Roman.otf", 12, "Words by Johann Schubert"},
    {"C059-Roman.otf", 11, "Over the river and through the wood"},
    {"C059-Roman.otf", 11, "Frohe Weihnacht, hei lig ist die Nacht"},
    {"C059-Italic.otf", 11, "Allegro moderato rit. a tempo cresc. dim."},
    {"C059-BdIta.otf", 12, "Tempo di valse"},
};

std::vector<TGeneratedPage> DrawEngraversPage(int dpi, double degrees) {
    std::vector<QByteArray> faces(std::size(kEngraverLines));
    for (size_t l = 0; l < faces.size(); ++l)
        if (!ReadFace(kEngraverLines[l].face, faces[l])) return {};
    EnsureQtGui();
    const double margin = 0.25 * dpi;
    TGeneratedPage page;
    page.kind = "engravers";
    page.dpi = dpi;
    page.degrees = degrees;
    double width = 0, height = 2 * margin;
    for (size_t l = 0; l < faces.size(); ++l) {
        const double em = kEngraverLines[l].points * dpi / 72.0;
        CQtFont font(faces[l], em);
        double lineWidth = 0;
        for (const char* c = kEngraverLines[l].text; *c; ++c)
            lineWidth += *c == ' ' ? 0.25 * em : font.Glyph(uint8_t(*c)).advance;
        width = std::max(width, lineWidth);
        height += 1.8 * em;
    }
    page.width = int(std::ceil(2 * margin + width));
    page.height = int(std::ceil(height));
    QImage image(page.width, page.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        double y = margin;
        for (size_t l = 0; l < faces.size(); ++l) {
            const double em = kEngraverLines[l].points * dpi / 72.0;
            CQtFont font(faces[l], em);
            y += 1.8 * em;
            DrawTextLine(painter, font, kEngraverLines[l].text, margin, y - 0.5 * em, int(l), 0, page.words);
        }
    }
    InkOf(image, page);
    FinishPage(page, 6113u + unsigned(dpi));
    return {std::move(page)};
}

}  // namespace

std::vector<TGeneratedPage> DrawTextPages(const std::string& kind, int dpi, double degrees) {
    if (kind == "engravers") return DrawEngraversPage(dpi, degrees);
    if (kind != "paragraph") return {};
    QByteArray serif;
    if (!ReadFace("LiberationSerif-Regular.ttf", serif)) return {};
    EnsureQtGui();
    // 12 points; lines 1.4 em apart; the columns 3 em apart.
    const double em = 12.0 * dpi / 72.0, lineStep = 1.4 * em, margin = 0.25 * dpi;
    CQtFont font(serif, em);
    double columnWidth = 0;
    for (const auto* column : {&kLeftColumn, &kRightColumn})
        for (const char* text : *column) {
            double width = 0;
            for (const char* c = text; *c; ++c) width += font.Glyph(uint8_t(*c)).advance;
            columnWidth = std::max(columnWidth, width);
        }
    const int lines = int(std::size(kLeftColumn));
    TGeneratedPage page;
    page.kind = kind;
    page.dpi = dpi;
    page.degrees = degrees;
    page.width = int(std::ceil(2 * margin + 2 * columnWidth + 3 * em));
    page.height = int(std::ceil(2 * margin + lines * lineStep));
    QImage image(page.width, page.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int column = 0; column < 2; ++column) {
            const double x = margin + column * (columnWidth + 3 * em);
            for (int l = 0; l < lines; ++l) {
                const char* text = column == 0 ? kLeftColumn[l] : kRightColumn[l];
                DrawTextLine(painter, font, text, x, margin + em + l * lineStep, column * lines + l, column, page.words);
            }
        }
    }
    InkOf(image, page);
    FinishPage(page, 4049u + unsigned(dpi));
    return {std::move(page)};
}

}  // namespace omrpages
