#pragma once

#include <array>
#include <cstdint>

#include "platform/gdi/DeviceContext.h"

class IPropertiesOwner;

// Font kinds of the painter.
enum EPainterFont : int {
    kFontMusic = 0,
    kFontCodaSign = 1,
    kFontTabClef = 2,
    kFontTempoEquals = 3,
    kFontMeasureNumber = 4,
    kFontVolta = 5,
    kFontTempo = 6,
    kFontMultiRest = 7,
    kFontTuplet = 8,
    kFontDynamics = 9,
    kFontJump = 10,
    kFontExpression = 11,
    kFontPageNumber = 12,
    kFontTabMask = 13,
    kFontTabFret = 14,
    kFontOctava = 15,
    kFontChordName = 16,
    kFontChordSign = 17,
    kFontChordNameSmall = 18,
    kFontChordSignSmall = 19,
    kFontKindCount = 20,
};

// The twenty fonts every symbol of the score is drawn with, made on first use for one device
// context, staff space, reference staff space and zoom at a time. Text-style kinds read the
// document's preferences (their defaults when there is no document or it does not declare them).
class CPainterFontCache {
public:
    CPainterFontCache();
    ~CPainterFontCache();
    CPainterFontCache(const CPainterFontCache&) = delete;
    CPainterFontCache& operator=(const CPainterFontCache&) = delete;

    // Keeps the fonts while the four values stay; then sets the device context to transparent
    // text aligned on the baseline's left.
    void PrepareFonts(CDC* dc, int staffSpace, int referenceStaffSpace, double zoomPercent);
    // Creates the kind's font (after the fallback of a painter without document) and selects it.
    void SelectFont(int kind);
    void ReleaseFonts();

    // The cell height the kind was last created with; 0 before.
    int GetFontHeight(int kind) const;
    // The kind drawn in place of the asked one.
    int ResolveKind(int kind) const;
    // The description a kind's font is created from.
    TLogFont MakeLogFont(int kind) const;

    static bool GetGlyphMetrics(CDC* dc, char glyph, TGlyphMetrics* out);

    void SetDocument(const IPropertiesOwner* document) { m_document = document; }
    const IPropertiesOwner* GetDocument() const { return m_document; }
    CDC* GetFontDC() const { return m_dc; }
    int GetCacheStaffSpace() const { return m_staffSpace; }
    int GetZoomUnit() const { return m_zoomUnit; }

protected:
    // Forgets the device context (it is about to go away); the next preparation starts afresh.
    void DetachFontDC();

private:
    std::array<CFont, kFontKindCount> m_fonts;
    std::array<bool, kFontKindCount> m_created{};
    std::array<int, kFontKindCount> m_heights{};
    int m_staffSpace = -1;
    int m_referenceSpace = 0;
    int m_zoomUnit = -1;
    int m_zoom = -1;
    double m_zoomExact = -1.0;
    CDC* m_dc = nullptr;
    const IPropertiesOwner* m_document = nullptr;
};
