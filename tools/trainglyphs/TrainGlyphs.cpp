// Trains the glyph models from glyphs drawn with the Qt painter, and measures them on held-out
// glyphs: the music-symbol models of the grace-note test ("012") and the segno and coda search
// ("CS0"), the digit reader, the italic vote and the text tree.
//   trainglyphs MUSICFONT FONTFOLDERS FOLDER           writes FOLDER/grace-notes.model,
//                                                      jump-signs.model, digits.model, italic.model,
//                                                      text-tree.model
//   trainglyphs --train=PART MUSICFONT FONTFOLDERS FOLDER
//                                                      the same for one part (below)
//   trainglyphs --evaluate MUSICFONT FONTFOLDERS FOLDER [SHEET.png]
//                                                      prints each model's share of right answers
//                                                      on glyphs of other sizes and seeds; fails
//                                                      below its bound; draws the music glyphs on
//                                                      SHEET with the wrong ones framed in red;
//                                                      also reports the grace-note model on the
//                                                      regions the chords' grace-note search cuts
//   trainglyphs --evaluate=PART ...                    the same for one part: "symbols" (the
//                                                      music-symbol models, the sheet, the digit
//                                                      reader), "italic" or "tree" (the text tree),
//                                                      so that the parts can run side by side
// FONTFOLDERS are folders separated by ':' that hold the text faces (kTextFaceFiles): Liberation
// Sans and Serif, regular and italic, and FreeSerif and C059 in four styles each. A music glyph is
// drawn at a staff space of its sample, a text glyph at 8 to 24 points at 300 dpi; each is turned
// and dirtied by the page generator's recipe (tools/omrpages). Music glyphs are cut out at their ink
// box and measured by the classifier's own picture; text glyphs are cut with ExtractComponents and
// measured through the text picture, as the OCR engine does.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QRgb>

#include <linear.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/QtFontLibrary.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/DigitClassifier.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/ItalicClassifier.h"
#include "recognition/classify/ModelReader.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/SymbolClassifier.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/ocr/GlyphComponent.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "tools/omrpages/PageDrawing.h"

namespace {

// SplitMix64: the same numbers with every compiler and library.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Real() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Between(double lo, double hi) { return lo + (hi - lo) * Real(); }
    int Below(int n) { return int(Next() % uint64_t(n)); }

private:
    uint64_t m_state;
};

struct TSceneBuffers;

// The font files.
struct TFonts {
    QByteArray music;
    QByteArray sans;
    // The text faces, by kTextFaceFiles: an upright face before its italic.
    std::array<QByteArray, 12> text;
};

// What drawing keeps from one glyph to the next: the fonts realised from the files by pixel size,
// the canvas images by size and the grace-note scenes' buffers.
struct TDrawing {
    explicit TDrawing(const TFonts& files) : fonts(files) {}

    // The font of `data` (one of the files) at `pixels`, realised on first use.
    CQtFont& Sized(const QByteArray& data, double pixels) {
        std::unique_ptr<CQtFont>& font = realised[{data.constData(), pixels}];
        if (!font) font = std::make_unique<CQtFont>(data, pixels);
        return *font;
    }

    const TFonts& fonts;
    std::map<std::pair<const char*, double>, std::unique_ptr<CQtFont>> realised;
    std::map<int, QImage> canvases;  // idle images; a canvas holds its own while it lives
    std::unique_ptr<TSceneBuffers> scene;
};

// The text faces: Liberation Sans and Serif (the program's own pages), and the faces engravers set
// words in, FreeSerif (MuseScore) and C059 (LilyPond), plain and bold. The digit reader and the
// italic vote learn the Liberation faces only.
constexpr const char* kTextFaceFiles[] = {
    "LiberationSans-Regular.ttf", "LiberationSans-Italic.ttf", "LiberationSerif-Regular.ttf",
    "LiberationSerif-Italic.ttf", "FreeSerif.ttf",             "FreeSerifItalic.ttf",
    "FreeSerifBold.ttf",          "FreeSerifBoldItalic.ttf",   "C059-Roman.otf",
    "C059-Italic.otf",            "C059-Bold.otf",             "C059-BdIta.otf"};
constexpr int kLiberationFaces = 4;
constexpr int kTextFaces = int(std::size(kTextFaceFiles));

bool IsItalicFace(int face) { return face % 2 == 1; }

// One shape a model learns: how to draw it at a staff space, and its class.
enum class EShape {
    GraceFlagged, GraceSlashed, GraceBeamed,          // grace notes: '1' flagged (with or without slash), '2' plain
    Sharp, Flat, Natural, SmallSharp, SmallFlat, SmallNatural, Dot, Stem, Head, FermataUp, FermataDown, Letter,
    Segno, Coda, Trill, Digit, Word,
    NeighbourNote,  // a full-size note of a beamed group, its beam reaching right: no grace note
};

struct TShapeClass {
    EShape shape;
    int cls;
};

// The drawing surface of one sample: white, ink black. It takes the idle image of its size and
// gives it back for the next sample; a second canvas of that size meanwhile gets an image of its own.
class CCanvas {
public:
    CCanvas(TDrawing& drawing, int size) : m_idle(drawing.canvases[size]), m_image(std::move(m_idle)) {
        if (m_image.isNull()) m_image = QImage(size, size, QImage::Format_RGB32);
        m_image.fill(Qt::white);
    }
    ~CCanvas() { m_idle = std::move(m_image); }
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;
    QImage& Image() { return m_image; }

    // The dark pixels as a page's ink (1 = ink); the ink's box goes to left..bottom, which stay
    // as given (right < 0 on an empty canvas) where there is no ink.
    omrpages::TGeneratedPage Ink(int& left, int& top, int& right, int& bottom) const {
        const int size = m_image.width();
        omrpages::TGeneratedPage page;
        page.width = page.height = size;
        page.ink.resize(size_t(size) * size);
        for (int y = 0; y < size; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
            uint8_t* ink = &page.ink[size_t(y) * size];
            for (int x = 0; x < size; ++x) {
                ink[x] = qGray(row[x]) < 128 ? 1 : 0;
                if (ink[x])
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        return page;
    }

private:
    QImage& m_idle;
    QImage m_image;
};

void FillGlyph(QPainter& painter, TDrawing& drawing, double pixelSize, uint8_t code, double x, double y) {
    const TQtGlyph& glyph = drawing.Sized(drawing.fonts.music, pixelSize).Glyph(code);
    painter.fillPath(glyph.path.translated(x, y), Qt::black);
}

// A head 1.2 spaces below (cx, cy) with a stem of the given length in spaces up its right side;
// answers the stem's left and top.
std::pair<double, double> DrawHeadWithStem(QPainter& painter, CQtFont& font, uint8_t glyph, double s, double cx,
                                           double cy, double stem, double length) {
    const TQtGlyph& head = font.Glyph(glyph);
    const QRectF box = head.path.boundingRect();
    const double hx = cx - box.center().x(), hy = cy + 1.2 * s - box.center().y();
    painter.fillPath(head.path.translated(hx, hy), Qt::black);
    const double sx = hx + box.right() - stem, top = hy + box.center().y() - length * s;
    painter.fillRect(QRectF(sx, top, stem, length * s), Qt::black);
    return {sx, top};
}

// Draws the shape about (cx, cy) at staff space s.
void DrawShape(QPainter& painter, TDrawing& drawing, EShape shape, double s, double cx, double cy, CRandom& random) {
    const double em = 4 * s;            // the music font: a staff space is a quarter of the em
    const double stem = std::max(1.0, std::round(s * 0.1));
    switch (shape) {
        case EShape::GraceFlagged:
        case EShape::GraceSlashed:
        case EShape::GraceBeamed: {
            // A small head with its stem up the right side; the stem's top holds a flag, a beam or nothing.
            CQtFont& font = drawing.Sized(drawing.fonts.music, em);
            const auto [sx, top] = DrawHeadWithStem(painter, font, 0x5B, s, cx, cy, stem, random.Between(2.0, 2.8));
            if (shape == EShape::GraceBeamed) {
                painter.fillRect(QRectF(sx - 0.3 * s, top, 1.3 * s, std::max(2.0, 0.3 * s)), Qt::black);
                break;
            }
            painter.fillPath(font.Glyph(0x3A).path.translated(sx, top), Qt::black);
            if (shape == EShape::GraceSlashed) {
                QPainterPath slash;
                slash.moveTo(sx - 0.6 * s, top + 1.3 * s);
                slash.lineTo(sx + 0.8 * s, top + 0.4 * s);
                painter.strokePath(slash, QPen(Qt::black, stem));
            }
            break;
        }
        case EShape::Sharp: FillGlyph(painter, drawing, em, 0x72, cx - 0.5 * s, cy); break;
        case EShape::Flat: FillGlyph(painter, drawing, em, 0x74, cx - 0.4 * s, cy); break;
        case EShape::Natural: FillGlyph(painter, drawing, em, 0x76, cx - 0.3 * s, cy); break;
        case EShape::SmallSharp: FillGlyph(painter, drawing, em, 0xA5, cx - 0.3 * s, cy); break;
        case EShape::SmallFlat: FillGlyph(painter, drawing, em, 0xA7, cx - 0.3 * s, cy); break;
        case EShape::SmallNatural: FillGlyph(painter, drawing, em, 0xA9, cx - 0.2 * s, cy); break;
        case EShape::Dot: FillGlyph(painter, drawing, em, 0x42, cx - 0.2 * s, cy); break;
        case EShape::Stem: painter.fillRect(QRectF(cx, cy - 1.5 * s, stem, random.Between(2.0, 3.5) * s), Qt::black); break;
        case EShape::Head: FillGlyph(painter, drawing, em, 0x4D, cx - 0.6 * s, cy); break;
        case EShape::FermataUp: FillGlyph(painter, drawing, em, 0x7C, cx - 0.9 * s, cy); break;
        case EShape::FermataDown: FillGlyph(painter, drawing, em, 0x7A, cx - 0.9 * s, cy - s); break;
        case EShape::Segno: FillGlyph(painter, drawing, em, 0x7E, cx - 0.7 * s, cy + s); break;
        case EShape::Coda: FillGlyph(painter, drawing, em, 0x7D, cx - 0.8 * s, cy + s); break;
        case EShape::Trill: FillGlyph(painter, drawing, em, 0x9B, cx - 0.6 * s, cy); break;
        case EShape::NeighbourNote: {
            // Placed as a grace note is: its head 1.2 spaces below the given point, its stem up the
            // right side, one or two beam lines at the top.
            CQtFont& font = drawing.Sized(drawing.fonts.music, em);
            const auto [sx, top] = DrawHeadWithStem(painter, font, 0x4D, s, cx, cy, stem, random.Between(2.2, 3.4));
            const double beam = 0.45 * s, reach = s * random.Between(1.0, 2.0);
            const int lines = 1 + random.Below(2);
            for (int l = 0; l < lines; ++l) painter.fillRect(QRectF(sx, top + l * 0.75 * s, reach, beam), Qt::black);
            break;
        }
        case EShape::Letter:
        case EShape::Digit:
        case EShape::Word: {
            static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabdfhklpqty";
            static const char* const kWords[] = {"Fine", "D.C.", "D.S.", "rit.", "cresc.", "dim.", "mf", "pp", "sf"};
            std::string text;
            if (shape == EShape::Letter)
                text = std::string(1, kLetters[random.Below(int(sizeof kLetters) - 1)]);
            else if (shape == EShape::Digit)
                text = std::string(1, char('0' + random.Below(10)));
            else
                text = kWords[random.Below(int(sizeof kWords / sizeof kWords[0]))];
            // A size of its own: a font realised for this glyph alone.
            CQtFont font(drawing.fonts.sans, s * random.Between(1.2, 2.0));
            double x = cx - 0.5 * s;
            for (char c : text) {
                const TQtGlyph& glyph = font.Glyph(uint8_t(c));
                painter.fillPath(glyph.path.translated(x, cy + 0.5 * s), Qt::black);
                x += glyph.advance;
            }
            break;
        }
    }
}

// One drawn, degraded and cut-out glyph.
std::unique_ptr<CImage> DrawSample(TDrawing& drawing, EShape shape, double s, bool staffLines, uint64_t seed) {
    CRandom random(seed);
    const int size = int(std::ceil(12 * s));
    CCanvas canvas(drawing, size);
    {
        QPainter painter(&canvas.Image());
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawShape(painter, drawing, shape, s, size / 2.0 + random.Between(-0.5, 0.5), size / 2.0 + random.Between(-0.5, 0.5), random);
    }
    int left = size, top = size, right = -1, bottom = -1;
    omrpages::TGeneratedPage page = canvas.Ink(left, top, right, bottom);
    if (right < 0) return nullptr;
    if (staffLines) {
        // Staff lines through the region, as the page shows them beside a chord.
        const int thickness = std::max(1, int(std::lround(s / 10)));
        for (double y = random.Between(0, s); y < size; y += s)
            for (int t = 0; t < thickness; ++t)
                if (int(y) + t < size) std::fill_n(&page.ink[size_t(int(y) + t) * size], size, uint8_t(1));
    }
    page.degrees = random.Between(-1.0, 1.0);
    omrpages::FinishPage(page, unsigned(seed));
    // The caller's region is the ink box found on the page, a pixel or two off.
    left = std::max(0, left - random.Below(3)), top = std::max(0, top - random.Below(3));
    right = std::min(size - 1, right + random.Below(3)), bottom = std::min(size - 1, bottom + random.Below(3));
    auto image = std::make_unique<CImage>(right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) image->SetPixel(x - left, y - top, page.ink[size_t(y) * size + x]);
    return image;
}

struct TModelPlan {
    const char* file;
    const char* labels;
    bool region;      // read through ClassifyRegion, else ClassifyImage
    bool staffLines;
    std::vector<TShapeClass> shapes;
};

const std::vector<TModelPlan>& Plans() {
    static const std::vector<TModelPlan> plans = {
        {"grace-notes.model", "012", false, true,
         {{EShape::GraceFlagged, 1}, {EShape::GraceSlashed, 1}, {EShape::GraceBeamed, 2}, {EShape::Sharp, 0},
          {EShape::Flat, 0}, {EShape::Natural, 0}, {EShape::SmallSharp, 0}, {EShape::SmallFlat, 0},
          {EShape::SmallNatural, 0}, {EShape::Dot, 0}, {EShape::Stem, 0}, {EShape::Head, 0}, {EShape::FermataUp, 0},
          {EShape::FermataDown, 0}, {EShape::Letter, 0}}},
        {"jump-signs.model", "CS0", true, false,
         {{EShape::Coda, 0}, {EShape::Segno, 1}, {EShape::FermataUp, 2}, {EShape::FermataDown, 2}, {EShape::Trill, 2},
          {EShape::Letter, 2}, {EShape::Digit, 2}, {EShape::Word, 2}, {EShape::Head, 2}, {EShape::Sharp, 2},
          {EShape::Flat, 2}, {EShape::Natural, 2}}},
    };
    return plans;
}

struct TSample {
    std::unique_ptr<CImage> image;
    std::vector<double> features;
    int cls = 0;
};

struct TGraceScene;
bool RunGraceScene(TDrawing& drawing, EShape shape, uint64_t seed, double s, const TSymbolModel* model,
                   TGraceScene& scene);
void AddGraceCrops(TDrawing& drawing, bool heldOut, int perShape, std::vector<TSample>& samples);

// Training draws even staff spaces from 14 to 30 pixels (300 dpi scores), the held-out set odd ones
// and other seeds. The grace-note model also learns the regions the chords' grace-note search cuts.
std::vector<TSample> DrawSamples(TDrawing& drawing, const TModelPlan& plan, bool heldOut, int perShape) {
    std::vector<TSample> samples;
    CSymbolClassifier measure(static_cast<const TSymbolModel*>(nullptr));
    const uint64_t base = heldOut ? 0x5EED0000F00Dull : 0x7EA1000000ull;
    int k = 0;
    for (const TShapeClass& shape : plan.shapes)
        for (int i = 0; i < perShape; ++i, ++k) {
            const double s = heldOut ? 15 + 2 * (i % 8) : 14 + 2 * (i % 9);
            TSample sample;
            sample.image = DrawSample(drawing, shape.shape, s, plan.staffLines, base + uint64_t(k) * 7919);
            if (!sample.image) continue;
            const CVector& features = measure.Measure(*sample.image);
            sample.features.assign(features.GetData(), features.GetData() + features.GetSize());
            sample.cls = shape.cls;
            samples.push_back(std::move(sample));
        }
    if (std::string(plan.labels) == "012") AddGraceCrops(drawing, heldOut, perShape / 2, samples);
    return samples;
}

void Quiet(const char*) {}

// Linear one-vs-rest models trained by liblinear (L2-regularised L2-loss SVC in the primal, C = 1,
// with a bias term). Rows are the scaled features; `labels` the classes. weights[i][k] and bias[k]
// give class k's decision value sum_i x_i weights[i][k] + bias[k]. Two classes give one model,
// returned as the decision of class `labels` 1 (k = 0).
struct TLinear {
    std::vector<std::vector<double>> weights;  // [feature][class]
    std::vector<double> bias;
};

TLinear TrainLinear(const std::vector<std::vector<double>>& rows, const std::vector<int>& labels, int classCount) {
    const int n = rows.empty() ? 0 : int(rows[0].size());
    std::vector<feature_node> nodes;
    nodes.reserve(rows.size() * size_t(n + 2));
    std::vector<size_t> starts;
    std::vector<double> y;
    for (size_t r = 0; r < rows.size(); ++r) {
        starts.push_back(nodes.size());
        for (int i = 0; i < n; ++i)
            if (rows[r][size_t(i)] != 0) nodes.push_back({i + 1, rows[r][size_t(i)]});
        nodes.push_back({n + 1, 1.0});  // the bias term
        nodes.push_back({-1, 0.0});
        y.push_back(labels[r]);
    }
    std::vector<feature_node*> x;
    for (size_t start : starts) x.push_back(&nodes[start]);
    problem prob{};
    prob.l = int(rows.size());
    prob.n = n + 1;
    prob.y = y.data();
    prob.x = x.data();
    prob.bias = 1.0;
    parameter param{};
    param.solver_type = L2R_L2LOSS_SVC;
    param.eps = 0.01;
    param.C = 1.0;
    set_print_string_function(Quiet);
    if (const char* error = check_parameter(&prob, &param)) {
        std::fprintf(stderr, "trainglyphs: %s\n", error);
        std::exit(1);
    }
    struct model* trained = train(&prob, &param);
    const int models = classCount == 2 ? 1 : classCount;
    TLinear linear;
    linear.weights.assign(size_t(n), std::vector<double>(size_t(models), 0.0));
    linear.bias.assign(size_t(models), 0.0);
    std::vector<int> order(size_t(get_nr_class(trained)));
    get_labels(trained, order.data());
    for (int c = 0; c < int(order.size()); ++c) {
        // Two classes: liblinear's one decision favours its first label.
        int k = order[size_t(c)];
        double sign = 1.0;
        if (classCount == 2) {
            if (c > 0) break;
            k = 0;
            sign = order[0] == 1 ? 1.0 : -1.0;
        }
        for (int i = 0; i < n; ++i) linear.weights[size_t(i)][size_t(k)] = sign * get_decfun_coef(trained, i + 1, c);
        linear.bias[size_t(k)] = sign * get_decfun_bias(trained, c);
    }
    free_and_destroy_model(&trained);
    return linear;
}

// Maps each feature's training range onto [0, 1]; a feature constant in training gets scale and
// offset 0, so it weighs nothing.
void FitScales(const std::vector<std::vector<double>>& rows, std::vector<double>& scale, std::vector<double>& offset) {
    const size_t n = rows.empty() ? 0 : rows[0].size();
    scale.assign(n, 0.0);
    offset.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double lo = rows[0][i], hi = lo;
        for (const auto& row : rows) lo = std::min(lo, row[i]), hi = std::max(hi, row[i]);
        if (hi > lo) {
            scale[i] = 1.0 / (hi - lo);
            offset[i] = lo == 0 ? 0.0 : -lo / (hi - lo);
        }
    }
}

std::vector<std::vector<double>> Scaled(const std::vector<std::vector<double>>& rows, const std::vector<double>& scale,
                                        const std::vector<double>& offset) {
    std::vector<std::vector<double>> scaled = rows;
    for (auto& row : scaled)
        for (size_t i = 0; i < row.size(); ++i) row[i] = row[i] * scale[i] + offset[i];
    return scaled;
}

TSymbolModel Train(const TModelPlan& plan, const std::vector<TSample>& samples) {
    TSymbolModel model;
    for (int j = 0; j < kSymbolClassCount; ++j) model.labels[size_t(j)] = plan.labels[j];
    std::vector<std::vector<double>> rows;
    std::vector<int> labels;
    for (const TSample& sample : samples) rows.push_back(sample.features), labels.push_back(sample.cls);
    std::vector<double> scale, offset;
    FitScales(rows, scale, offset);
    const TLinear linear = TrainLinear(Scaled(rows, scale, offset), labels, kSymbolClassCount);
    for (int i = 0; i < kGlyphFeatureCount; ++i) {
        model.scale[size_t(i)] = scale[size_t(i)];
        model.offset[size_t(i)] = offset[size_t(i)];
        for (int j = 0; j < kSymbolClassCount; ++j) model.weights[size_t(i)][size_t(j)] = linear.weights[size_t(i)][size_t(j)];
    }
    // The score subtracts the model's bias.
    for (int j = 0; j < kSymbolClassCount; ++j) model.bias[size_t(j)] = -linear.bias[size_t(j)];
    return model;
}

// ---- Text glyphs: digits and the italic vote.

struct TTextSample {
    std::vector<double> features;  // 183
    int cls = 0;                   // the digit, or 1 italic / 0 upright
    int word = 0;                  // held-out glyphs of one word share a number
};

// Draws one character at `pixels` (the em), dirties it and measures the union of its components,
// as the OCR engine's picture and extractor see it. False when nothing is left to measure.
// `upright`: drawn as the program paints a page's text: aliased, at a whole pixel, not turned.
bool MeasureTextGlyph(TDrawing& drawing, int face, char character, double pixels, uint64_t seed,
                      std::vector<double>& out, bool upright = false) {
    CRandom random(seed);
    const int size = int(std::ceil(2.2 * pixels)) + 8;
    CCanvas canvas(drawing, size);
    int left = size, top = size, right = -1, bottom = -1;
    {
        QPainter painter(&canvas.Image());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::Antialiasing, !upright);
        const TQtGlyph& glyph = drawing.Sized(drawing.fonts.text[size_t(face)], pixels).Glyph(uint8_t(character));
        double x = std::round(size * 0.3), y = std::round(size * 0.7);
        if (!upright) {
            x = size * 0.3 + random.Between(0, 1);
            y = size * 0.7 + random.Between(0, 1);
        }
        painter.fillPath(glyph.path.translated(x, y), Qt::black);
    }
    omrpages::TGeneratedPage page = canvas.Ink(left, top, right, bottom);
    if (right < 0) return false;
    page.degrees = upright ? 0 : random.Between(-0.5, 0.5);
    omrpages::FinishPage(page, unsigned(seed));
    CImage image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (page.ink[size_t(y) * size + x]) image.SetPixel(x, y, 1);
    CImage cut(image);
    // The glyph is every component of more than one pixel's box that meets its drawn box.
    TRect box{size, size, -1, -1};
    for (const CGlyphComponent& c : ExtractComponents(cut)) {
        if (c.width * c.height < 2 || c.Right() < left - 2 || c.x > right + 2 || c.Bottom() < top - 2 || c.y > bottom + 2)
            continue;
        box.left = std::min(box.left, c.x), box.top = std::min(box.top, c.y);
        box.right = std::max(box.right, c.x + c.width), box.bottom = std::max(box.bottom, c.y + c.height);
    }
    if (box.right < 0) return false;
    CNormalizedPictureInterface picture;
    picture.SetRegion(&image, TRect{0, 0, box.Width(), box.Height()}, box.left, box.top);
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.Compute(0);
    CVector features(kGlyphFeatureCount);
    int32_t width = 0, height = 0;
    extractor.GetFeatures(kGlyphFeatureCount, features, width, height);
    out.assign(features.GetData(), features.GetData() + features.GetSize());
    return true;
}

// Training sizes are the even points from 8 to 24, held-out ones the odd points, with other seeds.
std::vector<double> PointSizes(bool heldOut) {
    std::vector<double> sizes;
    for (int pt = heldOut ? 9 : 8; pt <= 24; pt += 2) sizes.push_back(pt);
    return sizes;
}

double PixelsOf(double points) { return points * 300.0 / 72.0; }

std::vector<TTextSample> DigitSamples(TDrawing& drawing, bool heldOut) {
    std::vector<TTextSample> samples;
    const uint64_t base = heldOut ? 0xD161700000ull : 0xD1617EA000ull;
    uint64_t k = 0;
    for (int face : {0, 2})
        for (double pt : PointSizes(heldOut))
            for (int copy = 0; copy < 3; ++copy)
                for (int d = 0; d < kDigitCount; ++d) {
                    TTextSample sample;
                    sample.cls = d;
                    if (MeasureTextGlyph(drawing, face, char('0' + d), PixelsOf(pt), base + 7919 * ++k, sample.features))
                        samples.push_back(std::move(sample));
                }
    return samples;
}

TDigitModel TrainDigits(const std::vector<TTextSample>& samples) {
    std::vector<std::vector<double>> rows;
    std::vector<int> labels;
    for (const TTextSample& sample : samples) {
        rows.emplace_back(sample.features.begin(), sample.features.begin() + kDigitFeatureCount);
        labels.push_back(sample.cls);
    }
    std::vector<double> scale, offset;
    FitScales(rows, scale, offset);
    const TLinear linear = TrainLinear(Scaled(rows, scale, offset), labels, kDigitCount);
    TDigitModel model;
    for (int j = 0; j < kDigitFeatureCount; ++j) {
        model.scale[size_t(j)] = scale[size_t(j)];
        model.offset[size_t(j)] = offset[size_t(j)];
        for (int d = 0; d < kDigitCount; ++d) model.weights[size_t(j)][size_t(d)] = linear.weights[size_t(j)][size_t(d)];
    }
    for (int d = 0; d < kDigitCount; ++d) model.bias[size_t(d)] = -linear.bias[size_t(d)];
    // Each digit's proportions as seen in training, within the feature's bound.
    model.minimum0.fill(FeatureBound(0));
    model.maximum0.fill(0);
    for (const TTextSample& sample : samples) {
        const int32_t v = std::clamp(int32_t(sample.features[0]), 0, FeatureBound(0));
        model.minimum0[size_t(sample.cls)] = std::min(model.minimum0[size_t(sample.cls)], v);
        model.maximum0[size_t(sample.cls)] = std::max(model.maximum0[size_t(sample.cls)], v);
    }
    return model;
}

double EvaluateDigits(TDrawing& drawing, const TDigitModel& model) {
    const std::vector<TTextSample> samples = DigitSamples(drawing, true);
    int right = 0;
    for (const TTextSample& sample : samples) {
        CVector features(kGlyphFeatureCount);
        for (int i = 0; i < kGlyphFeatureCount; ++i) features.SetAt(i, sample.features[size_t(i)]);
        CDigitClassifier classifier(model);
        double score = 0;
        int32_t second = -1;
        const int32_t digit = classifier.CheckAspect(classifier.Score(features, score, second), features);
        right += digit == sample.cls ? 1 : 0;
    }
    return samples.empty() ? 0.0 : double(right) / double(samples.size());
}

// Italic inputs: every feature but 146.
std::vector<double> ItalicInputs(const std::vector<double>& features) {
    std::vector<double> inputs;
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        if (i != 146) inputs.push_back(features[size_t(i)]);
    return inputs;
}

// Letters and digits of the four Liberation faces; held-out glyphs come in words of five characters of one
// face and size.
std::vector<TTextSample> ItalicSamples(TDrawing& drawing, bool heldOut) {
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<TTextSample> samples;
    const uint64_t base = heldOut ? 0x17A11C00000ull : 0x17A11CEA000ull;
    uint64_t k = 0;
    int word = 0;
    for (int face = 0; face < kLiberationFaces; ++face)
        for (double pt : PointSizes(heldOut)) {
            for (size_t c = 0; c + 1 < sizeof kCharacters; ++c) {
                TTextSample sample;
                sample.cls = IsItalicFace(face) ? 1 : 0;
                sample.word = word + int(c / 5);
                if (MeasureTextGlyph(drawing, face, kCharacters[c], PixelsOf(pt), base + 7919 * ++k, sample.features))
                    samples.push_back(std::move(sample));
            }
            word += int(sizeof kCharacters / 5) + 1;
        }
    return samples;
}

TItalicModel TrainItalic(const std::vector<TTextSample>& samples) {
    std::vector<std::vector<double>> rows;
    std::vector<int> labels;
    for (const TTextSample& sample : samples) rows.push_back(ItalicInputs(sample.features)), labels.push_back(sample.cls);
    std::vector<double> scale, offset;
    FitScales(rows, scale, offset);
    const TLinear linear = TrainLinear(Scaled(rows, scale, offset), labels, 2);
    TItalicModel model;
    for (int i = 0; i < kItalicInputCount; ++i) {
        model.scale[size_t(i)] = scale[size_t(i)];
        model.offset[size_t(i)] = offset[size_t(i)];
        model.weights[size_t(i)] = linear.weights[size_t(i)][0];
    }
    model.constant = -linear.bias[0];
    return model;
}

// Right answers per glyph and per word (a word votes italic when more than half its glyphs do).
void EvaluateItalic(TDrawing& drawing, const TItalicModel& model, double& perGlyph, double& perWord) {
    const std::vector<TTextSample> samples = ItalicSamples(drawing, true);
    std::map<int, std::pair<int, int>> words;  // votes, glyphs
    std::map<int, int> truth;
    int right = 0;
    for (const TTextSample& sample : samples) {
        CVector features(kGlyphFeatureCount);
        for (int i = 0; i < kGlyphFeatureCount; ++i) features.SetAt(i, sample.features[size_t(i)]);
        const int vote = ClassifyItalic(model, features);
        right += vote == sample.cls ? 1 : 0;
        words[sample.word].first += vote;
        words[sample.word].second += 1;
        truth[sample.word] = sample.cls;
    }
    int wordsRight = 0;
    for (const auto& [word, count] : words) wordsRight += (2 * count.first > count.second ? 1 : 0) == truth[word] ? 1 : 0;
    perGlyph = samples.empty() ? 0.0 : double(right) / double(samples.size());
    perWord = words.empty() ? 0.0 : double(wordsRight) / double(words.size());
}

bool ReadFont(const char* path, QByteArray& data) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "trainglyphs: cannot read the font %s\n", path);
        return false;
    }
    data = file.readAll();
    return true;
}

// Right answers on the held-out glyphs; the wrong ones are drawn on the sheet, framed in red.
double Evaluate(TDrawing& drawing, const TModelPlan& plan, const TSymbolModel& model, QImage* sheet, int& sheetY) {
    const std::vector<TSample> samples = DrawSamples(drawing, plan, true, 40);
    int right = 0, x = 0, rowHeight = 0;
    for (const TSample& sample : samples) {
        CSymbolClassifier classifier(&model);
        const char answer =
            plan.region ? classifier.ClassifyRegion(*sample.image) : classifier.ClassifyImage(*sample.image);
        const bool ok = answer == plan.labels[sample.cls];
        right += ok ? 1 : 0;
        if (!sheet) continue;
        const CImage& image = *sample.image;
        if (x + image.GetWidth() + 4 > sheet->width()) x = 0, sheetY += rowHeight + 4, rowHeight = 0;
        if (sheetY + image.GetHeight() + 4 > sheet->height()) continue;
        for (int j = 0; j < image.GetHeight(); ++j)
            for (int i = 0; i < image.GetWidth(); ++i)
                if (image.GetPixel(i, j)) sheet->setPixel(x + 2 + i, sheetY + 2 + j, qRgb(0, 0, 0));
        if (!ok) {
            QPainter painter(sheet);
            painter.setPen(QPen(Qt::red, 1));
            painter.drawRect(x, sheetY, image.GetWidth() + 3, image.GetHeight() + 3);
        }
        x += image.GetWidth() + 6;
        rowHeight = std::max(rowHeight, image.GetHeight());
    }
    sheetY += rowHeight + 12;
    return samples.empty() ? 0.0 : double(right) / double(samples.size());
}

// ---- Grace notes as the stem-chord pass reads them.

struct TGraceCropRates {
    int drawn = 0;
    int reached = 0;    // a grace stem was located, so the classifier was asked
    int right = 0;      // of those, the classifier's decision was right
    int positions = 0;  // of the grace notes found, the head's position was right
    int found = 0;
};

// The shapes drawn left of a chord's head for the grace-note search, with their classes.
const std::vector<TShapeClass>& GraceSceneShapes() {
    static const std::vector<TShapeClass> shapes = {
        {EShape::GraceFlagged, 1}, {EShape::GraceSlashed, 1}, {EShape::GraceBeamed, 2}, {EShape::Sharp, 0},
        {EShape::Natural, 0},      {EShape::Flat, 0},         {EShape::NeighbourNote, 0}};
    return shapes;
}

struct TGraceScene {
    int step = 0;              // the drawn head's position: half spaces below the top line
    bool located = false;      // a grace stem was located, so the classifier is asked
    bool found = false;        // the search with the model answered a grace note
    int32_t position = 0;      // its head's position code
    std::unique_ptr<CImage> crop;  // the located region as the classifier reads it
};

// A scene's bitmap and run lists, kept for the next scene: a run list starts with blocks of
// megabytes, cleared, which cost far more than building the lists of a small scene.
struct TSceneBuffers {
    TPageGeometry geometry;
    int16_t large = 50, small = 4;
    CRleImage image{&geometry, &large, &small};
    std::vector<uint8_t> bits;
};

// A shape drawn on a five-line stave left of a chord's head, degraded, and looked for by the
// chord's grace-note search, without a model and with `model` when one is given.
bool RunGraceScene(TDrawing& drawing, EShape shape, uint64_t seed, double s, const TSymbolModel* model,
                   TGraceScene& scene) {
    CRandom random(seed);
    const int size = int(std::ceil(14 * s));
    const double top = std::round(4 * s);
    const int thickness = std::max(1, int(std::lround(s / 10)));
    scene.step = 2 + random.Below(7);
    const double headY = top + scene.step * s / 2, graceX = 5 * s;
    CCanvas canvas(drawing, size);
    double chordLeft = 0;
    {
        QPainter painter(&canvas.Image());
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int l = 0; l < 5; ++l) painter.fillRect(QRectF(0, top + l * s, size, thickness), Qt::black);
        // DrawShape puts a grace note's head (and a neighbour's) 1.2 spaces below the given point.
        const bool below = shape == EShape::GraceFlagged || shape == EShape::GraceSlashed ||
                           shape == EShape::GraceBeamed || shape == EShape::NeighbourNote;
        DrawShape(painter, drawing, shape, s, graceX, below ? headY - 1.2 * s : headY, random);
        // The chord's head a little right of it.
        chordLeft = graceX + 1.4 * s + random.Between(0, 0.3 * s);
        if (shape == EShape::NeighbourNote) chordLeft += 0.5 * s;
        FillGlyph(painter, drawing, 4 * s, 0x4D, chordLeft, headY);
    }
    int left = size, inkTop = size, right = -1, bottom = -1;
    omrpages::TGeneratedPage page = canvas.Ink(left, inkTop, right, bottom);
    page.degrees = 0;
    omrpages::FinishPage(page, unsigned(random.Next()));
    if (!drawing.scene) drawing.scene = std::make_unique<TSceneBuffers>();
    TPageGeometry& geometry = drawing.scene->geometry;
    geometry.width = uint16_t(page.width);
    geometry.height = uint16_t(page.height);
    geometry.stride = uint16_t(((page.width + 31) >> 3) & ~3);
    geometry.byteSize = uint32_t(geometry.stride) * geometry.height;
    std::vector<uint8_t>& bits = drawing.scene->bits;
    bits.assign(geometry.byteSize, 0xFF);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.ink[size_t(y) * page.width + x])
                bits[size_t(page.height - 1 - y) * geometry.stride + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    CRleImage& image = drawing.scene->image;
    image.Rebuild(bits.data());
    TStaveRecord stave{};
    stave.spacing = int32_t(std::lround(s));
    stave.lineThickness = thickness + 4;
    stave.leftX = 0;
    stave.rightX = page.width - 1;
    stave.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
        stave.samples[k].x = k == 0 ? 0 : page.width - 1;
        stave.samples[k].lineCount = 5;
        for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = int32_t(top + l * s + thickness / 2);
    }
    const uint16_t pageSize[2] = {geometry.width, geometry.height};
    std::vector<int16_t> rows(11 * 3000);
    int16_t* rowTable[11];
    for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
    CStaveParams params;
    // The head-width seeds of the symbol stage for a stave of this height.
    const int h = int(std::lround(4 * s));
    params.Set(&stave, pageSize, ((h + 16) >> 5) + ((h + 2) >> 2), ((h + 8) >> 4) + ((h + 2) >> 2), false);
    params.SetTransferBuffer(rowTable);
    CLocContext context(&image, nullptr, nullptr);
    CLocStem chord(&context);
    chord.bounds = TRect{int32_t(chordLeft), int32_t(headY - 0.5 * s), int32_t(chordLeft + 1.2 * s),
                         int32_t(headY + 0.5 * s)};
    TRect rect;
    // Without a model every located stem counts: that tells whether the classifier is asked.
    scene.located = chord.FindGraceNote(params, rect, scene.position, nullptr) != 0;
    if (!scene.located) return false;
    const int w = rect.right - rect.left, hgt = rect.bottom - rect.top;
    if (w > 0 && hgt > 0) {
        scene.crop = std::make_unique<CImage>(w, hgt);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                const int px = rect.left + x, py = rect.top + y;
                if (px >= 0 && px < page.width && py >= 0 && py < page.height && page.ink[size_t(py) * page.width + px])
                    scene.crop->SetPixel(x, y, 1);
            }
    }
    if (model) scene.found = chord.FindGraceNote(params, rect, scene.position, model) != 0;
    return true;
}

// The regions the grace-note search cuts from the scenes, as samples of their shapes' classes:
// training at even staff spaces, the held-out set at odd ones and other seeds.
void AddGraceCrops(TDrawing& drawing, bool heldOut, int perShape, std::vector<TSample>& samples) {
    CSymbolClassifier measure(static_cast<const TSymbolModel*>(nullptr));
    for (const TShapeClass& shape : GraceSceneShapes())
        for (int i = 0; i < perShape; ++i) {
            const uint64_t seed = (heldOut ? 0x5CE4E000ull : 0x7CE4E000ull) + uint64_t(i) * 613 + uint64_t(shape.shape) * 89;
            const double s = heldOut ? 15 + 2 * (i % 8) : 14 + 2 * (i % 9);
            TGraceScene scene;
            if (!RunGraceScene(drawing, shape.shape, seed, s, nullptr, scene) || !scene.crop) continue;
            TSample sample;
            sample.image = std::move(scene.crop);
            const CVector& features = measure.Measure(*sample.image);
            sample.features.assign(features.GetData(), features.GetData() + features.GetSize());
            sample.cls = shape.cls;
            samples.push_back(std::move(sample));
        }
}

// The grace-note search with the model on scenes of its own seeds: the share of right decisions
// among the regions that reach the classifier.
TGraceCropRates EvaluateGraceCrops(TDrawing& drawing, const TSymbolModel& model) {
    TGraceCropRates rates;
    for (const TShapeClass& shape : GraceSceneShapes())
        for (int i = 0; i < 40; ++i) {
            TGraceScene scene;
            const uint64_t seed = 0x6EACE000ull + uint64_t(i) * 977 + uint64_t(shape.shape) * 131;
            ++rates.drawn;
            if (!RunGraceScene(drawing, shape.shape, seed, 15 + 2 * (i % 8), &model, scene)) continue;
            ++rates.reached;
            rates.right += scene.found == (shape.cls != 0) ? 1 : 0;
            if (!scene.found || shape.cls == 0) continue;
            ++rates.found;
            rates.positions += scene.position == 136 - scene.step ? 1 : 0;
        }
    return rates;
}

// ---- The text tree.

// The characters the tree learns and the leaf of each: capitals the tree does not tell apart train
// as lower case, 0 as "o", the sharp s as "gs", punctuation by the engine's naming table.
std::vector<std::pair<char, std::string>> TreeCharacters() {
    std::vector<std::pair<char, std::string>> characters;
    for (char c = '1'; c <= '9'; ++c) characters.push_back({c, std::string(1, c)});
    characters.push_back({'0', "o"});
    for (char c = 'a'; c <= 'z'; ++c) characters.push_back({c, std::string(1, c)});
    for (char c = 'A'; c <= 'Z'; ++c) {
        const bool own = std::string("ABDEFGHIJKLMNQRTY").find(c) != std::string::npos;
        characters.push_back({c, own ? std::string("_") + c : std::string(1, char(c - 'A' + 'a'))});
    }
    characters.push_back({char(0xDF), "gs"});
    const char* punctuation[][2] = {{"'", "sa"}, {"-", "sm"}, {"!", "se"}, {"#", "sh"}, {"&", "sn"},
                                    {"(", "sl"}, {")", "sr"}, {".", "sd"}, {";", "sj"}, {"=", "st"},
                                    {"?", "sq"}, {"%", "sf"}, {":", "si"}, {"/", "ss"}};
    for (const auto& p : punctuation) characters.push_back({p[0][0], p[1]});
    return characters;
}

struct TTreeSample {
    std::vector<double> features;
    std::string leaf;
    int face = 0;
    double points = 0;
};

// The tree trains on the even points and the half points from 8 to 24 (the odd points are held
// out): its class ranges need a class's spread over sizes, which nine sizes do not show.
std::vector<double> TreePointSizes(bool heldOut) {
    if (heldOut) return PointSizes(true);
    std::vector<double> sizes;
    for (int quarter = 32; quarter <= 96; ++quarter)
        if (quarter % 8 != 4) sizes.push_back(quarter / 4.0);
    return sizes;
}

std::vector<TTreeSample> TreeSamples(TDrawing& drawing, bool heldOut) {
    std::vector<TTreeSample> samples;
    const uint64_t base = heldOut ? 0x7E4700000ull : 0x7E47EA000ull;
    uint64_t k = 0;
    auto add = [&](int face, double pt, char character, const std::string& leaf, bool upright) {
        TTreeSample sample;
        sample.leaf = leaf;
        sample.face = face;
        sample.points = pt;
        if (MeasureTextGlyph(drawing, face, character, PixelsOf(pt), base + 7919 * ++k, sample.features, upright))
            samples.push_back(std::move(sample));
    };
    for (int face = 0; face < kTextFaces; ++face)
        for (double pt : TreePointSizes(heldOut))
            for (const auto& [character, leaf] : TreeCharacters()) add(face, pt, character, leaf, false);
    if (heldOut) return samples;
    // Small words of the program's own pages (lyrics at 8 to 9 points) as its painter draws them,
    // at whole pixel sizes: their thin aliased strokes lie outside the spread of the smoothed glyphs.
    for (int face = 0; face < kLiberationFaces; ++face)
        for (int pixels = 31; pixels <= 40; ++pixels)
            for (int copy = 0; copy < 2; ++copy)
                for (const auto& [character, leaf] : TreeCharacters()) add(face, pixels * 72.0 / 300.0, character, leaf, true);
    return samples;
}

std::vector<std::string> TreeNodeNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= 67; ++i)
        if (i != 40) names.push_back((i < 10 ? "0" : "") + std::to_string(i));
    for (const auto& [character, leaf] : TreeCharacters())
        if (std::find(names.begin(), names.end(), leaf) == names.end()) names.push_back(leaf);
    return names;
}

void LeavesUnder(const CSVM* node, std::vector<std::string>& leaves) {
    if (node->IsLeaf()) {
        leaves.push_back(node->GetName());
        return;
    }
    LeavesUnder(node->GetFirstChild(), leaves);
    LeavesUnder(node->GetSecondChild(), leaves);
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Trains `node` to send its positive side (f > 0) one way, folding the feature scaling into the
// weight vector: f = x . w - rho on the raw features.
void TrainNode(TSvmModel& model, const std::vector<const TTreeSample*>& samples, const std::vector<int>& positive) {
    std::vector<std::vector<double>> rows;
    for (const TTreeSample* sample : samples) rows.push_back(sample->features);
    std::vector<double> scale, offset;
    FitScales(rows, scale, offset);
    const TLinear linear = TrainLinear(Scaled(rows, scale, offset), positive, 2);
    model = TSvmModel();
    model.count0 = 1;
    model.coefficients = {1.0};
    model.supportVectors.assign(kGlyphFeatureCount, 0.0);
    double constant = linear.bias[0];
    for (int i = 0; i < kGlyphFeatureCount; ++i) {
        model.supportVectors[size_t(i)] = linear.weights[size_t(i)][0] * scale[size_t(i)];
        constant += linear.weights[size_t(i)][0] * offset[size_t(i)];
    }
    model.rho = -constant;
}

// Trains the subtree of `node` top down on the samples that reach it.
void TrainSubtree(const CSVM& node, TSvmModelSet& models, const std::vector<const TTreeSample*>& reaching,
                  const std::vector<const TTreeSample*>& all) {
    std::vector<std::string> first, second;
    if (!node.IsLeaf()) {
        LeavesUnder(node.GetFirstChild(), first);
        LeavesUnder(node.GetSecondChild(), second);
    }
    std::vector<const TTreeSample*> training;
    std::vector<int> positive;
    const bool firstPositive = node.IsFirstWhenPositive();
    if (node.IsLeaf()) {
        // Every glyph of its class against the other glyphs that reach it (or, when none does,
        // every other glyph).
        bool others = false;
        for (const TTreeSample* sample : reaching) others = others || sample->leaf != node.GetName();
        for (const TTreeSample* sample : all) {
            const bool own = sample->leaf == node.GetName();
            if (!own && others && std::find(reaching.begin(), reaching.end(), sample) == reaching.end()) continue;
            training.push_back(sample);
            positive.push_back(own == firstPositive ? 1 : 0);
        }
    } else {
        for (const TTreeSample* sample : all) {
            const bool inFirst = Contains(first, sample->leaf);
            if (!inFirst && !Contains(second, sample->leaf)) continue;
            training.push_back(sample);
            positive.push_back(inFirst == firstPositive ? 1 : 0);
        }
    }
    TrainNode(models[node.GetName()], training, positive);
    if (node.IsLeaf()) return;
    std::vector<const TTreeSample*> toFirst, toSecond;
    const TSvmModel& model = models[node.GetName()];
    for (const TTreeSample* sample : reaching) {
        double f = -model.rho;
        for (int i = 0; i < kGlyphFeatureCount; ++i) f += model.supportVectors[size_t(i)] * sample->features[size_t(i)];
        ((f > 0) == firstPositive ? toFirst : toSecond).push_back(sample);
    }
    TrainSubtree(*node.GetFirstChild(), models, toFirst, all);
    TrainSubtree(*node.GetSecondChild(), models, toSecond, all);
}

TTextTreeModel TrainTree(const std::vector<TTreeSample>& samples) {
    TTextTreeModel tree;
    for (const std::string& name : TreeNodeNames()) {
        TSvmModel placeholder;
        placeholder.count0 = 1;
        placeholder.coefficients = {1.0};
        placeholder.supportVectors.assign(kGlyphFeatureCount, 0.0);
        tree.nodes[name] = placeholder;
    }
    std::unique_ptr<CSVM> root = CSVM::BuildTextTree(tree.nodes);
    std::vector<const TTreeSample*> all;
    for (const TTreeSample& sample : samples) all.push_back(&sample);
    TrainSubtree(*root, tree.nodes, all, all);
    // Each class's feature ranges as seen in training, within the features' bounds.
    tree.ranges.rows.assign(size_t(2 * kTextClassCount) * kGlyphFeatureCount, 0);
    std::vector<bool> seen(size_t(kTextClassCount), false);
    for (const TTreeSample& sample : samples) {
        const char first = sample.leaf.size() == 1 ? char(0) : sample.leaf[0];
        const int32_t k = TextClassOf(first, sample.leaf.back());
        if (k < 0) continue;
        // The ranges of "1" stay those of the Liberation faces: the engravers' wider ones would let
        // a broken letter's stem through as a "1".
        if (sample.leaf == "1" && sample.face >= kLiberationFaces) continue;
        int32_t* lo = &tree.ranges.rows[size_t(2 * k) * kGlyphFeatureCount];
        int32_t* hi = lo + kGlyphFeatureCount;
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            const int32_t bound = FeatureBound(i);
            const int32_t down = std::clamp(int32_t(std::floor(sample.features[size_t(i)])), 0, bound);
            const int32_t up = std::clamp(int32_t(std::ceil(sample.features[size_t(i)])), 0, bound);
            lo[i] = seen[size_t(k)] ? std::min(lo[i], down) : down;
            hi[i] = seen[size_t(k)] ? std::max(hi[i], up) : up;
        }
        seen[size_t(k)] = true;
    }
    // The training sizes cannot show a class's whole spread: each range is widened by half its
    // width (at least 2) on both sides.
    for (int32_t k = 0; k < kTextClassCount; ++k) {
        int32_t* lo = &tree.ranges.rows[size_t(2 * k) * kGlyphFeatureCount];
        int32_t* hi = lo + kGlyphFeatureCount;
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            const int32_t margin = std::max(2, (hi[i] - lo[i]) / 2);
            lo[i] = std::max(0, lo[i] - margin);
            hi[i] = std::min(FeatureBound(i), hi[i] + margin);
        }
    }
    return tree;
}

// Prints the wrong answers of the tree: the most frequent (label, answer) pairs, and the wrong
// ones per face and per size.
void PrintTreeConfusions(const std::map<std::pair<std::string, std::string>, int>& pairs,
                         const std::map<int, int>& perFace, const std::map<double, int>& perSize) {
    std::vector<std::pair<int, std::pair<std::string, std::string>>> sorted;
    for (const auto& [pair, count] : pairs) sorted.push_back({count, pair});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("text-tree.model wrong answers (label -> answer, \"!\" a range reject):");
    for (size_t i = 0; i < sorted.size() && i < 40; ++i)
        std::printf("%s %s->%s %d", i % 8 == 0 ? "\n " : "", sorted[i].second.first.c_str(),
                    sorted[i].second.second.c_str(), sorted[i].first);
    std::printf("\n  per face:");
    for (int face = 0; face < kTextFaces; ++face)
        std::printf(" %s %d", kTextFaceFiles[face], perFace.count(face) ? perFace.at(face) : 0);
    std::printf("\n  per size:");
    for (const auto& [points, count] : perSize) std::printf(" %gpt %d", points, count);
    std::printf("\n");
}

// Right answers of the tree with its reject test on held-out glyphs; the wrong ones split into
// other labels, leaf rejects and range rejects.
double EvaluateTree(TDrawing& drawing, const TTextTreeModel& tree, int wrong[3]) {
    const std::vector<TTreeSample> samples = TreeSamples(drawing, true);
    std::unique_ptr<CSVM> root = CSVM::BuildTextTree(tree.nodes);
    if (!root) return 0.0;
    int right = 0;
    std::map<std::pair<std::string, std::string>, int> pairs;
    std::map<int, int> perFace;
    std::map<double, int> perSize;
    CVector features(kGlyphFeatureCount);
    for (const TTreeSample& sample : samples) {
        for (int i = 0; i < kGlyphFeatureCount; ++i) features.SetAt(i, sample.features[size_t(i)]);
        std::string result;
        ClassifyFeatures(*root, result, features);
        bool ok = sample.leaf == "gs" ? result == "\xDF" : result == sample.leaf;
        if (!ok) ++wrong[result[0] == '*' ? 1 : 0];
        if (ok && sample.leaf != "gs" &&
            RejectByProfile(tree.ranges, features, result.size() == 1 ? char(0) : result[0], result.back())) {
            ok = false;
            ++wrong[2];
            result = "!";
        }
        right += ok ? 1 : 0;
        if (ok) continue;
        ++pairs[{sample.leaf, result == "\xDF" ? "gs" : result}];
        ++perFace[sample.face];
        ++perSize[sample.points];
    }
    PrintTreeConfusions(pairs, perFace, perSize);
    return samples.empty() ? 0.0 : double(right) / double(samples.size());
}

bool WriteModelFile(const std::string& path, const char* title, const std::string& table) {
    std::ofstream out(path, std::ios::binary);
    out << "# " << title << " written by tools/trainglyphs\n" << table;
    if (out) return true;
    std::fprintf(stderr, "trainglyphs: cannot write %s\n", path.c_str());
    return false;
}

// Reads the text faces from the first of `folders` (separated by ':') that holds each file.
bool ReadTextFaces(const std::string& folders, TFonts& fonts) {
    for (int face = 0; face < kTextFaces; ++face) {
        std::string found;
        for (size_t at = 0; at <= folders.size();) {
            const size_t colon = std::min(folders.find(':', at), folders.size());
            const std::string path = folders.substr(at, colon - at) + "/" + kTextFaceFiles[face];
            if (found.empty() && QFile::exists(QString::fromLocal8Bit(path.c_str()))) found = path;
            at = colon + 1;
        }
        if (found.empty()) {
            std::fprintf(stderr, "trainglyphs: no folder of %s holds %s\n", folders.c_str(), kTextFaceFiles[face]);
            return false;
        }
        if (!ReadFont(found.c_str(), fonts.text[size_t(face)])) return false;
    }
    fonts.sans = fonts.text[0];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = argc >= 2 ? argv[1] : "";
    const bool evaluate = option == "--evaluate" || option.rfind("--evaluate=", 0) == 0;
    const bool trainPart = option.rfind("--train=", 0) == 0;
    // The parts trained or measured: all of them, or the one named after "--evaluate=" or "--train=".
    const std::string part = evaluate && option.size() > 10 ? option.substr(11) : trainPart ? option.substr(8) : "";
    const int first = evaluate || trainPart ? 2 : 1;
    if (argc < first + 3 || argc > first + (evaluate ? 4 : 3) ||
        !(part.empty() || part == "symbols" || part == "italic" || part == "tree")) {
        std::fprintf(stderr,
                     "usage: trainglyphs [--train=symbols|italic|tree] MUSICFONT FONTFOLDERS FOLDER\n"
                     "       trainglyphs --evaluate[=symbols|italic|tree] MUSICFONT FONTFOLDERS FOLDER [SHEET.png]\n"
                     "FONTFOLDERS: folders separated by ':' holding the Liberation, FreeSerif and C059 faces\n");
        return 2;
    }
    auto measures = [&part](const char* name) { return part.empty() || part == name; };
    EnsureQtGui();
    TFonts fonts;
    if (!ReadFont(argv[first], fonts.music) || !ReadTextFaces(argv[first + 1], fonts)) return 1;
    TDrawing drawing(fonts);
    const std::string folder = argv[first + 2];
    if (!evaluate) {
        if (measures("symbols")) {
            for (const TModelPlan& plan : Plans()) {
                const TSymbolModel model = Train(plan, DrawSamples(drawing, plan, false, 90));
                std::ostringstream table;
                WriteSymbolModel(table, model);
                if (!WriteModelFile(folder + "/" + plan.file, (std::string(plan.labels) + " music-symbol model").c_str(),
                                    table.str()))
                    return 1;
            }
            std::ostringstream digits;
            WriteDigitModel(digits, TrainDigits(DigitSamples(drawing, false)));
            if (!WriteModelFile(folder + "/digits.model", "digit model", digits.str())) return 1;
        }
        if (measures("italic")) {
            std::ostringstream italic;
            WriteItalicModel(italic, TrainItalic(ItalicSamples(drawing, false)));
            if (!WriteModelFile(folder + "/italic.model", "italic model", italic.str())) return 1;
        }
        if (measures("tree")) {
            std::ostringstream tree;
            WriteTextTreeModel(tree, TrainTree(TreeSamples(drawing, false)));
            if (!WriteModelFile(folder + "/text-tree.model", "text tree", tree.str())) return 1;
        }
        return 0;
    }
    std::unique_ptr<QImage> sheet;
    if (argc == first + 4) {
        sheet = std::make_unique<QImage>(1600, 1800, QImage::Format_RGB32);
        sheet->fill(Qt::white);
    }
    int sheetY = 0;
    bool pass = true;
    if (measures("symbols")) {
        for (const TModelPlan& plan : Plans()) {
            const std::string path = folder + "/" + plan.file;
            std::string message;
            std::unique_ptr<TSymbolModel> model = LoadSymbolModel(path, message);
            if (!model) {
                std::fprintf(stderr, "%s\n", message.c_str());
                return 1;
            }
            const double share = Evaluate(drawing, plan, *model, sheet.get(), sheetY);
            std::printf("%-20s \"%s\" %6.2f %% right on held-out glyphs (bound 98 %%)\n", plan.file, plan.labels, 100 * share);
            pass = pass && share >= 0.98;
            if (std::string(plan.labels) == "012") {
                const TGraceCropRates rates = EvaluateGraceCrops(drawing, *model);
                std::printf("%-20s \"012\" %6.2f %% right on the grace-note search's regions (%d of %d drawn "
                            "reached the classifier); heads placed right %d of %d\n",
                            plan.file, rates.reached ? 100.0 * rates.right / rates.reached : 0.0, rates.reached,
                            rates.drawn, rates.positions, rates.found);
            }
        }
        std::string message;
        std::unique_ptr<TDigitModel> digits = LoadDigitModel(folder + "/digits.model", message);
        if (!digits) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        const double digitShare = EvaluateDigits(drawing, *digits);
        std::printf("%-26s %6.2f %% right on held-out glyphs (bound 99.5 %%)\n", "digits.model", 100 * digitShare);
        pass = pass && digitShare >= 0.995;
    }
    std::string message;
    if (measures("italic")) {
        std::unique_ptr<TItalicModel> italic = LoadItalicModel(folder + "/italic.model", message);
        if (!italic) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        double perGlyph = 0, perWord = 0;
        EvaluateItalic(drawing, *italic, perGlyph, perWord);
        std::printf("%-26s %6.2f %% right per glyph (bound 97 %%), %6.2f %% per word (bound 99 %%)\n", "italic.model",
                    100 * perGlyph, 100 * perWord);
        pass = pass && perGlyph >= 0.97 && perWord >= 0.99;
    }
    if (measures("tree")) {
        std::unique_ptr<TTextTreeModel> tree = LoadTextTreeModel(folder + "/text-tree.model", message);
        if (!tree) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        int wrong[3] = {};
        const double treeShare = EvaluateTree(drawing, *tree, wrong);
        std::printf("%-26s %6.2f %% right with the reject test (bound 99 %%); wrong: %d other label, "
                    "%d rejected by the leaf, %d by the ranges\n",
                    "text-tree.model", 100 * treeShare, wrong[0], wrong[1], wrong[2]);
        pass = pass && treeShare >= 0.99;
    }
    if (sheet && measures("symbols") && !sheet->save(QString::fromLocal8Bit(argv[first + 3]))) {
        std::fprintf(stderr, "trainglyphs: cannot write %s\n", argv[first + 3]);
        return 1;
    }
    return pass ? 0 : 1;
}
