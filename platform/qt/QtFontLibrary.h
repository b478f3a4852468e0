#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/LogFont.h"

// One character of a realised font: its glyph outline (pixels, origin on the baseline, y down), its
// whole-pixel advance and ink box.
struct TQtGlyph {
    quint32 index = 0;
    int advance = 0;
    QPainterPath path;
    bool hasInk = false;
    int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;  // whole pixels around the ink
};

// A font at one pixel size, with whole-pixel metrics and the 256 characters of its code page.
class CQtFont {
public:
    // A width (the average character width in pixels) other than 0 narrows or widens every glyph
    // to it.
    CQtFont(const QByteArray& fontData, double pixelSize, int averageWidth = 0);

    int GetAscent() const { return m_ascent; }
    int GetDescent() const { return m_descent; }
    int GetCellHeight() const { return m_ascent + m_descent; }
    double GetPixelSize() const { return m_pixelSize; }
    // Horizontal scale of the glyphs, 1 at the font's own width.
    double GetWidthScale() const { return m_widthScale; }
    // A symbol font maps the byte b to U+F000 + b; any other font reads the bytes as code page 1252.
    bool IsSymbol() const { return m_symbol; }
    double GetUnderlinePosition() const { return m_raw.underlinePosition(); }
    double GetLineThickness() const { return m_raw.lineThickness(); }

    const TQtGlyph& Glyph(uint8_t character);

private:
    QRawFont m_raw;
    double m_pixelSize;
    double m_widthScale = 1.0;
    int m_ascent = 0;
    int m_descent = 0;
    bool m_symbol = false;
    std::array<std::unique_ptr<TQtGlyph>, 256> m_glyphs;
};

// The fonts the Qt device context draws with, loaded from files (never chosen by the system's font
// configuration). Faces are found by family name, case-insensitively, or through a substitute
// family ("Times New Roman" is drawn with Liberation Serif, "Arial" with Liberation Sans, which
// have the same metrics). A face that is not known is drawn with Liberation Sans.
class CQtFontLibrary {
public:
    // The process-wide library, with the music font and the Liberation fonts registered.
    static CQtFontLibrary& Instance();

    // Registers a font file; false when it cannot be read as a font.
    bool AddFontFile(const std::string& path);
    void AddSubstitute(const std::string& face, const std::string& family);
    bool HasFamily(const std::string& family) const;
    // The music font file that was found at start, or "".
    const std::string& GetMusicFontFile() const { return m_musicFontFile; }

    // The font for a description: a positive height is the cell height, a negative one the
    // character height (the em), 0 a default size; a width other than 0 is the average character
    // width the glyphs are scaled to. Null when no font file is registered.
    CQtFont* Realise(const TLogFont& logFont);

private:
    CQtFontLibrary() = default;
    void RegisterDefaults();

    struct TFile {
        QString family;  // lower case
        bool bold = false;
        bool italic = false;
        QByteArray data;
        double cellPerEm = 1.0;  // (ascent + descent) / em
    };
    const TFile* FindFile(const std::string& face, bool bold, bool italic) const;

    std::vector<TFile> m_files;
    std::map<QString, QString> m_substitutes;
    std::map<std::tuple<QString, int32_t, int32_t, bool, bool>, std::unique_ptr<CQtFont>> m_cache;
    std::string m_musicFontFile;
};

// The font families installed for Latin text, sorted, each once: the font lists of the document
// preferences.
std::vector<std::string> ListInstalledFontFamilies();

// Makes sure a Qt GUI application object exists (offscreen unless a platform is chosen), which the
// font and painting code need.
void EnsureQtGui();
