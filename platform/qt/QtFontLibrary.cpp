/*
 * Turns a logical font description into a font at one pixel size and hands out its characters as
 * outlines with whole-pixel measures. Realise looks in its cache, lets FindFile choose among the
 * registered files by family and style, and builds a CQtFont from that file's bytes. Glyphs are
 * made on first use and kept in their font. Neither the library nor its cached fonts are deleted,
 * so the plain pointers it returns stay good until the process ends.
 */
#include "platform/qt/QtFontLibrary.h"

#include "platform/qt/QtBuiltFont.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

#include <QChar>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Code page 1252 bytes 0x80..0x9F; the five unused bytes stay C1 control codes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint32_t kSymbolBase = 0xF000;

// In a text font byte 0x93 reads kCp1252High[0x13] and gives U+201C, while 0xE9 stays U+00E9. In a
// symbol font 0x41 gives U+F041.
uint32_t CodePointOf(uint8_t b, bool symbol) {
    if (symbol) return kSymbolBase + b;
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
    return b;
}

}  // namespace

void EnsureQtGui() {
    // A widget application serves the painting code as well as the windows.
    EnsureQtApplication();
}

CQtFont::CQtFont(const QByteArray& fontData, double pixelSize, int averageWidth)
    : m_raw(fontData, pixelSize, QFont::PreferNoHinting), m_pixelSize(pixelSize) {
    // The natural width is measured at this pixel size, so the ratio is a pure scale: 6 asked of a
    // font averaging 8 gives 0.75. A negative width counts by its size, and a font that reports no
    // average width stays unscaled.
    const double natural = m_raw.averageCharWidth();
    if (averageWidth != 0 && natural > 0) m_widthScale = std::abs(averageWidth) / natural;
    // Rounded one by one, so the cell height is a sum of whole numbers: 14.5 and 3.5 give 15 + 4 =
    // 19, not 18.
    m_ascent = static_cast<int>(std::lround(m_raw.ascent()));
    m_descent = static_cast<int>(std::lround(m_raw.descent()));
    // A font that has a glyph at U+F020 but none for "A" is taken as a symbol font; one that has
    // both is read as text.
    m_symbol = m_raw.supportsCharacter(QChar(char16_t(kSymbolBase + 0x20))) &&
               !m_raw.supportsCharacter(QChar(u'A'));
}

const TQtGlyph& CQtFont::Glyph(uint8_t character) {
    // The array holds pointers, so a returned reference stays valid while other glyphs are built,
    // for as long as the font lives.
    std::unique_ptr<TQtGlyph>& slot = m_glyphs[character];
    if (slot) return *slot;
    slot = std::make_unique<TQtGlyph>();
    const char32_t cp = CodePointOf(character, m_symbol);
    const QList<quint32> indexes = m_raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
    slot->index = indexes.isEmpty() ? 0 : indexes.front();
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(QList<quint32>{slot->index});
    // Scaled before rounding: 7.4 at scale 2 gives 15, where rounding first would give 14.
    slot->advance = advances.isEmpty() ? 0 : static_cast<int>(std::lround(advances.front().x() * m_widthScale));
    slot->path = m_raw.pathForGlyph(slot->index);
    if (m_widthScale != 1.0) slot->path = QTransform::fromScale(m_widthScale, 1.0).map(slot->path);
    const QRectF ink = slot->path.boundingRect();
    slot->hasInk = !slot->path.isEmpty() && ink.width() > 0 && ink.height() > 0;
    if (slot->hasInk) {
        // Rounded outwards so that no ink falls outside the box: ink from -0.3 to 5.2 gives -1 to
        // 6. A space has no ink and keeps a zero box, but still has its advance.
        slot->inkLeft = static_cast<int>(std::floor(ink.left()));
        slot->inkTop = static_cast<int>(std::floor(ink.top()));
        slot->inkRight = static_cast<int>(std::ceil(ink.right()));
        slot->inkBottom = static_cast<int>(std::ceil(ink.bottom()));
    }
    return *slot;
}

CQtFontLibrary& CQtFontLibrary::Instance() {
    static CQtFontLibrary* library = [] {
        EnsureQtGui();
        auto* lib = new CQtFontLibrary();
        lib->RegisterDefaults();
        return lib;
    }();
    return *library;
}

void CQtFontLibrary::RegisterDefaults() {
    namespace fs = std::filesystem;
    std::vector<std::string> music;
    if (const char* dir = std::getenv("QV_FONT_DIR")) music.push_back((fs::path(dir) / "Notane11.otf").string());
    music.push_back(qvfont::kBuiltMusicFontFile);
    // The directory from the environment comes before the built font. A file that exists but does
    // not load lets the next one have its turn.
    for (const std::string& path : music) {
        if (!path.empty() && fs::exists(path) && AddFontFile(path)) {
            m_musicFontFile = path;
            break;
        }
    }
    for (const char* dir : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"}) {
        if (HasFamily("Liberation Sans")) break;
        for (const char* face : {"Sans", "Serif"}) {
            for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
                const fs::path file = fs::path(dir) / (std::string("Liberation") + face + "-" + style + ".ttf");
                if (fs::exists(file)) AddFontFile(file.string());
            }
        }
    }
    AddSubstitute("Times New Roman", "Liberation Serif");
    AddSubstitute("Arial", "Liberation Sans");
}

bool CQtFontLibrary::AddFontFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    TFile entry;
    entry.data = file.readAll();
    // Measured at a large size to get a ratio free of the size: ascent 900 and descent 200 give
    // 1.1 cells per em. Realise divides by it, so it must not be 0.
    const double em = 1000.0;
    QRawFont raw(entry.data, em, QFont::PreferNoHinting);
    if (!raw.isValid()) return false;
    entry.family = raw.familyName().toLower();
    entry.bold = raw.weight() >= QFont::DemiBold;
    entry.italic = raw.style() != QFont::StyleNormal;
    entry.cellPerEm = (raw.ascent() + raw.descent()) / em;
    if (entry.cellPerEm <= 0) entry.cellPerEm = 1.0;
    // Growing the vector may move its entries, so a pointer from FindFile must not be kept across
    // this call.
    m_files.push_back(std::move(entry));
    return true;
}

void CQtFontLibrary::AddSubstitute(const std::string& face, const std::string& family) {
    m_substitutes[QString::fromStdString(face).toLower()] = QString::fromStdString(family).toLower();
}

bool CQtFontLibrary::HasFamily(const std::string& family) const {
    const QString key = QString::fromStdString(family).toLower();
    for (const TFile& f : m_files)
        if (f.family == key) return true;
    return false;
}

const CQtFontLibrary::TFile* CQtFontLibrary::FindFile(const std::string& face, bool bold, bool italic) const {
    QString key = QString::fromLatin1(face.c_str()).toLower();
    auto sub = m_substitutes.find(key);
    if (!HasFamily(face) && sub != m_substitutes.end()) key = sub->second;
    if (!HasFamily(key.toStdString())) key = QStringLiteral("liberation sans");
    const TFile* best = nullptr;
    int bestScore = -1;
    for (const TFile& f : m_files) {
        if (f.family != key) continue;
        // Weight counts more than slant: for bold italic, a bold file scores 2 and an italic one
        // 1. On a tie the file registered first stays.
        const int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
        if (score > bestScore) {
            best = &f;
            bestScore = score;
        }
    }
    if (!best && !m_files.empty()) best = &m_files.front();
    return best;
}

CQtFont* CQtFontLibrary::Realise(const TLogFont& logFont) {
    const bool bold = logFont.weight >= 600;
    const bool italic = logFont.italic != 0;
    const QString face = QString::fromLatin1(logFont.GetFaceName().c_str()).toLower();
    const auto key = std::make_tuple(face, logFont.height, logFont.width, bold, italic);
    auto it = m_cache.find(key);
    if (it != m_cache.end()) return it->second.get();
    const TFile* file = FindFile(logFont.GetFaceName(), bold, italic);
    if (!file) return nullptr;
    // With 1.1 cells per em, a height of 22 gives 20 pixels, -20 also gives 20, and 0 gives 16.
    double pixelSize = 16.0;
    if (logFont.height > 0)
        pixelSize = logFont.height / file->cellPerEm;
    else if (logFont.height < 0)
        pixelSize = -static_cast<double>(logFont.height);
    auto font = std::make_unique<CQtFont>(file->data, pixelSize, logFont.width);
    // Taken before the move into the cache, which leaves the local pointer null.
    CQtFont* result = font.get();
    m_cache.emplace(key, std::move(font));
    return result;
}

std::vector<std::string> ListInstalledFontFamilies() {
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (!QFontDatabase::isPrivateFamily(family)) families.push_back(QvFromQt(family));
    }
    std::sort(families.begin(), families.end());
    // Removes only equal neighbours, hence the sort before it.
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}
