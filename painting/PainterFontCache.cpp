/*
 * Creates the fonts of the score on demand and keeps one per kind for the current device context,
 * staff size and zoom. PrepareFonts comes first and drops the whole set when one of those values
 * changes. SelectFont then maps the kind, builds its description from fixed values or document
 * preferences, creates the font if its slot is empty and selects it. Heights are recorded at
 * creation, so GetFontHeight has a kind's height only after that font has been made.
 */
#include "painting/PainterFontCache.h"

#include <cstdlib>
#include <string>

#include "layout/PreferenceReads.h"

namespace {

constexpr const char* kMusicFace = "Notane11";
constexpr const char* kSerifFace = "Times New Roman";
constexpr const char* kSansFace = "Arial";
constexpr int32_t kBold = 700;

// A text-style row of the document preferences: face, bold, italic, underline, size.
struct TStyleRow {
    int32_t face, bold, italic, underline, size;
    const char* defaultFace;
    bool defaultBold, defaultItalic;
};

// The numbers follow the field order of the row, so the size of this style is preference 8260. The
// last three values apply where the document stores nothing.
constexpr TStyleRow kMultiRest{8256, 8257, 8258, 8259, 8260, kSerifFace, true, true};
constexpr TStyleRow kTuplet{8262, 8263, 8264, 8265, 8266, kSerifFace, true, true};
constexpr TStyleRow kDynamics{8268, 8269, 8270, 8271, 8272, kSerifFace, true, true};
constexpr TStyleRow kJump{8274, 8275, 8276, 8277, 8278, kSerifFace, true, true};
constexpr TStyleRow kTempo{8280, 8281, 8282, 8283, 8284, kSerifFace, true, true};
constexpr TStyleRow kExpression{8286, 8287, 8288, 8289, 8290, kSerifFace, false, true};
constexpr TStyleRow kMeasureNumber{8293, 8294, 8295, 8296, 8297, kSansFace, false, false};

// Octava signs have only a face and a size to set; MakeLogFont fixes their bold and italic.
constexpr int32_t kOctavaFace = 8213, kOctavaSize = 8214;
constexpr int32_t kChordFace = 8197, kChordItalic = 8198, kChordBold = 8200, kChordSize = 8201;
constexpr int kDefaultSize = 100;

}  // namespace

CPainterFontCache::CPainterFontCache() = default;

CPainterFontCache::~CPainterFontCache() { ReleaseFonts(); }

// Cheap to call before each drawing: with unchanged values the fonts stay, and only the text mode
// and alignment are set again. The zoom is compared exactly, before truncation, so going from 100
// to 100.4 also rebuilds them.
void CPainterFontCache::PrepareFonts(CDC* dc, int staffSpace, int referenceStaffSpace, double zoomPercent) {
    if (staffSpace != m_staffSpace || dc != m_dc || zoomPercent != m_zoomExact ||
        referenceStaffSpace != m_referenceSpace) {
        ReleaseFonts();
        m_staffSpace = staffSpace;
        m_referenceSpace = referenceStaffSpace;
        m_zoomExact = zoomPercent;
        m_zoom = static_cast<int>(zoomPercent);
        // Chord fonts scale from this unit, not from the staff size. A zoom of 100 gives 666 after
        // truncation.
        m_zoomUnit = static_cast<int>(zoomPercent * 20 / 3);
        m_dc = dc;
    }
    if (m_dc) {
        m_dc->SetBkMode(kBkTransparent);
        m_dc->SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
    }
}

// Clearing the created flag is what makes SelectFont build the font again; the recorded heights
// are left as they are.
void CPainterFontCache::ReleaseFonts() {
    for (int k = 0; k < kFontKindCount; ++k) {
        m_fonts[k].DeleteObject();
        m_created[k] = false;
    }
}

// For use before the device context goes away. The staff space of -1 matches no real size, so the
// next PrepareFonts takes its values afresh.
void CPainterFontCache::DetachFontDC() {
    ReleaseFonts();
    m_dc = nullptr;
    m_staffSpace = -1;
}

int CPainterFontCache::GetFontHeight(int kind) const {
    return kind >= 0 && kind < kFontKindCount ? m_heights[kind] : 0;
}

// Without a document, the kinds styled by its preferences borrow the font of a simpler kind.
// SelectFont maps before it looks at the cache, so all kinds with the same substitute share one
// slot.
int CPainterFontCache::ResolveKind(int kind) const {
    if (m_document) return kind;
    switch (kind) {
        case kFontTempo:
        case kFontDynamics:
        case kFontJump:
        case kFontExpression:
        case kFontOctava:
        case kFontChordName:
        case kFontChordNameSmall: return kFontTabClef;
        case kFontMultiRest:
        case kFontTuplet: return kFontMeasureNumber;
        default: return kind;
    }
}

// Kinds scale from S, the staff's own space, from R, the reference space, or from Z, the zoom
// unit. The products are formed before the division by 75 to keep precision: S = 10 gives a music
// font of 10 * 480 / 75 = 64, where dividing first would give 0.
TLogFont CPainterFontCache::MakeLogFont(int kind) const {
    const int S = m_staffSpace, R = m_referenceSpace, Z = m_zoomUnit;
    const IPropertiesOwner* doc = m_document;
    TLogFont lf;
    lf.charSet = 1;
    auto fixed = [&](const char* face, int height, bool bold, bool italic) {
        lf.SetFaceName(face);
        lf.height = height;
        lf.weight = bold ? kBold : 0;
        lf.italic = italic ? 1 : 0;
    };
    auto styled = [&](const TStyleRow& row, int base) {
        lf.SetFaceName(PreferenceString(doc, row.face, row.defaultFace));
        // The size is a percentage of the base height: a base of 160 at size 150 gives 240.
        lf.height = PreferenceInt(doc, row.size, kDefaultSize) * base / 100;
        lf.weight = PreferenceBool(doc, row.bold, row.defaultBold) ? kBold : 0;
        lf.italic = PreferenceBool(doc, row.italic, row.defaultItalic) ? 1 : 0;
        lf.underline = PreferenceBool(doc, row.underline, false) ? 1 : 0;
    };
    auto chord = [&](const char* face, int base) {
        lf.SetFaceName(face ? std::string(face) : PreferenceString(doc, kChordFace, kSerifFace));
        lf.height = PreferenceInt(doc, kChordSize, kDefaultSize) * base / 100;
        lf.weight = PreferenceBool(doc, kChordBold, false) ? kBold : 0;
        lf.italic = PreferenceBool(doc, kChordItalic, false) ? 1 : 0;
    };
    switch (kind) {
        case kFontMusic: fixed(kMusicFace, S * 480 / 75, false, false); break;
        case kFontCodaSign:
            // The sign follows the size preference of the jump text, so both grow together, but it
            // keeps the music face.
            fixed(kMusicFace, PreferenceInt(doc, kJump.size, kDefaultSize) * (S * 576 / 75) / 100, false, false);
            break;
        case kFontTabClef: fixed(kSerifFace, S * 160 / 75, true, true); break;
        case kFontTempoEquals: fixed(kSerifFace, S * 240 / 75, true, true); break;
        case kFontMeasureNumber: styled(kMeasureNumber, R * 120 / 75); break;
        case kFontVolta: fixed(kSansFace, S * 168 / 75, true, false); break;
        case kFontTempo: styled(kTempo, R * 216 / 75); break;
        case kFontMultiRest: styled(kMultiRest, S * 308 / 75); break;
        case kFontTuplet: styled(kTuplet, S * 160 / 75); break;
        case kFontDynamics: styled(kDynamics, R * 200 / 75); break;
        case kFontJump: styled(kJump, S * 208 / 75); break;
        case kFontExpression: styled(kExpression, R * 192 / 75); break;
        case kFontPageNumber: fixed(kSansFace, S * 160 / 75, false, false); break;
        case kFontTabMask: fixed(kSansFace, S * 100 / 75, true, false); break;
        case kFontTabFret: fixed(kSansFace, S * 100 / 75, false, false); break;
        case kFontOctava:
            fixed("", PreferenceInt(doc, kOctavaSize, kDefaultSize) * (S * 240 / 75) / 100, true, true);
            // Replaces the face passed to the call above, which serves only to set the height,
            // weight and slant.
            lf.SetFaceName(PreferenceString(doc, kOctavaFace, kSerifFace));
            break;
        case kFontChordName: chord(nullptr, Z * 200 / 75); break;
        case kFontChordSign: chord(kMusicFace, Z * 408 / 75); break;
        // The small chord fonts are three quarters of the normal ones: at a unit of 666 the names
        // are 1332 high against 1776, and the signs use 306 against 408.
        case kFontChordNameSmall: chord(nullptr, Z * 300 / 150); break;
        case kFontChordSignSmall: chord(kMusicFace, Z * 306 / 75); break;
        default: break;
    }
    return lf;
}

void CPainterFontCache::SelectFont(int kind) {
    if (!m_dc || kind < 0 || kind >= kFontKindCount) return;
    kind = ResolveKind(kind);
    if (!m_created[kind]) {
        const TLogFont lf = MakeLogFont(kind);
        m_fonts[kind].DeleteObject();
        m_fonts[kind].CreateFontIndirect(lf);
        // A font height may be given as negative, so the magnitude is what gets recorded.
        m_heights[kind] = std::abs(lf.height);
        m_created[kind] = true;
    }
    m_dc->SelectObject(m_fonts[kind]);
}

bool CPainterFontCache::GetGlyphMetrics(CDC* dc, char glyph, TGlyphMetrics* out) {
    if (!dc || !out) return false;
    // The cast keeps codes above 127 positive where char is signed: a char of -2 is looked up as
    // 254.
    return dc->GetGlyphMetrics(static_cast<uint8_t>(glyph), *out);
}
