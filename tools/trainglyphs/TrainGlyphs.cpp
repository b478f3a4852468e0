// Trains the music-symbol models of the grace-note test ("012") and the segno and coda search
// ("CS0") from glyphs drawn with the Qt painter, and measures them on held-out glyphs:
//   trainglyphs MUSICFONT SANSFONT FOLDER              writes FOLDER/grace-notes.model and
//                                                      FOLDER/jump-signs.model
//   trainglyphs --evaluate MUSICFONT SANSFONT FOLDER [SHEET.png]
//                                                      prints each model's share of right answers
//                                                      on glyphs of other sizes and seeds; fails
//                                                      below 98 %; draws the wrong ones on SHEET
// Fonts are read from the given files. Each glyph is drawn at a staff space of its sample, turned
// and dirtied by the page generator's recipe (tools/omrpages), cut out at its ink box and measured
// by the classifier's own picture and extractor.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <linear.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtFontLibrary.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/ModelReader.h"
#include "recognition/classify/SymbolClassifier.h"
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

struct TFonts {
    QByteArray music;
    QByteArray sans;
};

// One shape a model learns: how to draw it at a staff space, and its class.
enum class EShape {
    GraceFlagged, GraceSlashed, GraceBeamed,          // grace notes: '1' flagged (with or without slash), '2' plain
    Sharp, Flat, Natural, SmallSharp, SmallFlat, SmallNatural, Dot, Stem, Head, FermataUp, FermataDown, Letter,
    Segno, Coda, Trill, Digit, Word,
};

struct TShapeClass {
    EShape shape;
    int cls;
};

// The drawing surface of one sample: white, ink black, origin in the middle.
class CCanvas {
public:
    CCanvas(int size) : m_image(size, size, QImage::Format_RGB32) { m_image.fill(Qt::white); }
    QImage& Image() { return m_image; }

private:
    QImage m_image;
};

void FillGlyph(QPainter& painter, const QByteArray& font, double pixelSize, uint8_t code, double x, double y) {
    CQtFont qtFont(font, pixelSize);
    const TQtGlyph& glyph = qtFont.Glyph(code);
    painter.fillPath(glyph.path.translated(x, y), Qt::black);
}

// Draws the shape about (cx, cy) at staff space s.
void DrawShape(QPainter& painter, const TFonts& fonts, EShape shape, double s, double cx, double cy, CRandom& random) {
    const double em = 4 * s;            // the music font: a staff space is a quarter of the em
    const double stem = std::max(1.0, std::round(s * 0.1));
    switch (shape) {
        case EShape::GraceFlagged:
        case EShape::GraceSlashed:
        case EShape::GraceBeamed: {
            // A small head with its stem up the right side; the stem's top holds a flag, a beam or nothing.
            CQtFont font(fonts.music, em);
            const TQtGlyph& head = font.Glyph(0x5B);
            const QRectF box = head.path.boundingRect();
            const double hx = cx - box.center().x(), hy = cy + 1.2 * s - box.center().y();
            painter.fillPath(head.path.translated(hx, hy), Qt::black);
            const double length = s * random.Between(2.0, 2.8);
            const double sx = hx + box.right() - stem, top = hy + box.center().y() - length;
            painter.fillRect(QRectF(sx, top, stem, length), Qt::black);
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
        case EShape::Sharp: FillGlyph(painter, fonts.music, em, 0x72, cx - 0.5 * s, cy); break;
        case EShape::Flat: FillGlyph(painter, fonts.music, em, 0x74, cx - 0.4 * s, cy); break;
        case EShape::Natural: FillGlyph(painter, fonts.music, em, 0x76, cx - 0.3 * s, cy); break;
        case EShape::SmallSharp: FillGlyph(painter, fonts.music, em, 0xA5, cx - 0.3 * s, cy); break;
        case EShape::SmallFlat: FillGlyph(painter, fonts.music, em, 0xA7, cx - 0.3 * s, cy); break;
        case EShape::SmallNatural: FillGlyph(painter, fonts.music, em, 0xA9, cx - 0.2 * s, cy); break;
        case EShape::Dot: FillGlyph(painter, fonts.music, em, 0x42, cx - 0.2 * s, cy); break;
        case EShape::Stem: painter.fillRect(QRectF(cx, cy - 1.5 * s, stem, random.Between(2.0, 3.5) * s), Qt::black); break;
        case EShape::Head: FillGlyph(painter, fonts.music, em, 0x4D, cx - 0.6 * s, cy); break;
        case EShape::FermataUp: FillGlyph(painter, fonts.music, em, 0x7C, cx - 0.9 * s, cy); break;
        case EShape::FermataDown: FillGlyph(painter, fonts.music, em, 0x7A, cx - 0.9 * s, cy - s); break;
        case EShape::Segno: FillGlyph(painter, fonts.music, em, 0x7E, cx - 0.7 * s, cy + s); break;
        case EShape::Coda: FillGlyph(painter, fonts.music, em, 0x7D, cx - 0.8 * s, cy + s); break;
        case EShape::Trill: FillGlyph(painter, fonts.music, em, 0x9B, cx - 0.6 * s, cy); break;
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
            CQtFont font(fonts.sans, s * random.Between(1.2, 2.0));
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
std::unique_ptr<CImage> DrawSample(const TFonts& fonts, EShape shape, double s, bool staffLines, uint64_t seed) {
    CRandom random(seed);
    const int size = int(std::ceil(12 * s));
    CCanvas canvas(size);
    {
        QPainter painter(&canvas.Image());
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawShape(painter, fonts, shape, s, size / 2.0 + random.Between(-0.5, 0.5), size / 2.0 + random.Between(-0.5, 0.5), random);
    }
    omrpages::TGeneratedPage page;
    page.width = page.height = size;
    page.ink.assign(size_t(size) * size, 0);
    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(canvas.Image().constScanLine(y));
        for (int x = 0; x < size; ++x)
            if (qGray(row[x]) < 128) {
                page.ink[size_t(y) * size + x] = 1;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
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

// Training draws even staff spaces from 14 to 30 pixels (300 dpi scores), the held-out set odd ones
// and other seeds.
std::vector<TSample> DrawSamples(const TFonts& fonts, const TModelPlan& plan, bool heldOut, int perShape) {
    std::vector<TSample> samples;
    CSymbolClassifier measure(static_cast<const TSymbolModel*>(nullptr));
    const uint64_t base = heldOut ? 0x5EED0000F00Dull : 0x7EA1000000ull;
    int k = 0;
    for (const TShapeClass& shape : plan.shapes)
        for (int i = 0; i < perShape; ++i, ++k) {
            const double s = heldOut ? 15 + 2 * (i % 8) : 14 + 2 * (i % 9);
            TSample sample;
            sample.image = DrawSample(fonts, shape.shape, s, plan.staffLines, base + uint64_t(k) * 7919);
            if (!sample.image) continue;
            const CVector& features = measure.Measure(*sample.image);
            sample.features.assign(features.GetData(), features.GetData() + features.GetSize());
            sample.cls = shape.cls;
            samples.push_back(std::move(sample));
        }
    return samples;
}

void Quiet(const char*) {}

TSymbolModel Train(const TModelPlan& plan, const std::vector<TSample>& samples) {
    TSymbolModel model;
    for (int j = 0; j < kSymbolClassCount; ++j) model.labels[size_t(j)] = plan.labels[j];
    // Each feature's training range maps onto [0, 1]; a feature constant in training weighs nothing.
    for (int i = 0; i < kGlyphFeatureCount; ++i) {
        double lo = samples[0].features[size_t(i)], hi = lo;
        for (const TSample& sample : samples)
            lo = std::min(lo, sample.features[size_t(i)]), hi = std::max(hi, sample.features[size_t(i)]);
        if (hi > lo) {
            model.scale[size_t(i)] = 1.0 / (hi - lo);
            model.offset[size_t(i)] = -lo / (hi - lo);
        }
    }
    const int n = kGlyphFeatureCount;
    std::vector<feature_node> nodes;
    nodes.reserve(samples.size() * size_t(n + 2));
    std::vector<size_t> starts;
    std::vector<double> y;
    for (const TSample& sample : samples) {
        starts.push_back(nodes.size());
        for (int i = 0; i < n; ++i) {
            const double v = sample.features[size_t(i)] * model.scale[size_t(i)] + model.offset[size_t(i)];
            if (v != 0) nodes.push_back({i + 1, v});
        }
        nodes.push_back({n + 1, 1.0});  // the bias term
        nodes.push_back({-1, 0.0});
        y.push_back(sample.cls);
    }
    std::vector<feature_node*> rows;
    for (size_t start : starts) rows.push_back(&nodes[start]);
    problem prob{};
    prob.l = int(samples.size());
    prob.n = n + 1;
    prob.y = y.data();
    prob.x = rows.data();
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
    for (int c = 0; c < get_nr_class(trained); ++c) {
        int labels[kSymbolClassCount] = {};
        get_labels(trained, labels);
        const int cls = labels[c];
        for (int i = 0; i < n; ++i) model.weights[size_t(i)][size_t(cls)] = get_decfun_coef(trained, i + 1, c);
        // The score subtracts the model's bias.
        model.bias[size_t(cls)] = -get_decfun_bias(trained, c);
    }
    free_and_destroy_model(&trained);
    return model;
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
double Evaluate(const TFonts& fonts, const TModelPlan& plan, const TSymbolModel& model, QImage* sheet, int& sheetY) {
    const std::vector<TSample> samples = DrawSamples(fonts, plan, true, 40);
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

}  // namespace

int main(int argc, char** argv) {
    const bool evaluate = argc >= 2 && std::string(argv[1]) == "--evaluate";
    const int first = evaluate ? 2 : 1;
    if (argc < first + 3 || argc > first + (evaluate ? 4 : 3)) {
        std::fprintf(stderr,
                     "usage: trainglyphs MUSICFONT SANSFONT FOLDER\n"
                     "       trainglyphs --evaluate MUSICFONT SANSFONT FOLDER [SHEET.png]\n");
        return 2;
    }
    EnsureQtGui();
    TFonts fonts;
    if (!ReadFont(argv[first], fonts.music) || !ReadFont(argv[first + 1], fonts.sans)) return 1;
    const std::string folder = argv[first + 2];
    if (!evaluate) {
        for (const TModelPlan& plan : Plans()) {
            const TSymbolModel model = Train(plan, DrawSamples(fonts, plan, false, 90));
            std::ofstream out(folder + "/" + plan.file, std::ios::binary);
            out << "# " << plan.labels << " music-symbol model written by tools/trainglyphs\n";
            WriteSymbolModel(out, model);
            if (!out) {
                std::fprintf(stderr, "trainglyphs: cannot write %s/%s\n", folder.c_str(), plan.file);
                return 1;
            }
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
    for (const TModelPlan& plan : Plans()) {
        const std::string path = folder + "/" + plan.file;
        std::string message;
        std::unique_ptr<TSymbolModel> model = LoadSymbolModel(path, message);
        if (!model) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        const double share = Evaluate(fonts, plan, *model, sheet.get(), sheetY);
        std::printf("%-20s \"%s\" %6.2f %% right on held-out glyphs\n", plan.file, plan.labels, 100 * share);
        pass = pass && share >= 0.98;
    }
    if (sheet && !sheet->save(QString::fromLocal8Bit(argv[first + 3]))) {
        std::fprintf(stderr, "trainglyphs: cannot write %s\n", argv[first + 3]);
        return 1;
    }
    return pass ? 0 : 1;
}
