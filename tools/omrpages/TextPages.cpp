// Text pages: a paragraph in two columns, each line's words drawn glyph by glyph from the font's
// outlines (Liberation Serif, or FreeSerif or C059 as engravers set words). The truth lists the words in reading order (the left column top to bottom, then the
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
#include <string>
#include <vector>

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

// The face of a paragraph kind: Liberation Serif for "paragraph", the faces engravers set words in
// for "paragraph_freeserif" (MuseScore) and "paragraph_c059" (LilyPond).
bool ReadFace(const std::string& kind, QByteArray& data) {
    struct TFace {
        const char* kind;
        const char* file;
        std::vector<const char*> folders;
    };
    static const TFace kFaces[] = {
        {"paragraph", "LiberationSerif-Regular.ttf",
         {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"}},
        {"paragraph_freeserif", "FreeSerif.ttf", {"/usr/share/fonts/truetype/freefont"}},
        {"paragraph_c059", "C059-Roman.otf", {"/usr/share/fonts/opentype/urw-base35"}},
    };
    for (const TFace& face : kFaces) {
        if (kind != face.kind) continue;
        for (const char* folder : face.folders) {
            QFile file(QString::fromLatin1(folder) + "/" + QString::fromLatin1(face.file));
            if (file.open(QIODevice::ReadOnly)) {
                data = file.readAll();
                return true;
            }
        }
        std::fprintf(stderr, "omrpages: cannot read the font %s\n", face.file);
        return false;
    }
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
    static const std::vector<std::string> kinds = {"paragraph", "paragraph_freeserif", "paragraph_c059"};
    return kinds;
}

std::vector<TGeneratedPage> DrawTextPages(const std::string& kind, int dpi, double degrees) {
    QByteArray serif;
    if (!ReadFace(kind, serif)) return {};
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
