#pragma once

#include <optional>

#include "platform/core/LogFont.h"
#include "platform/gdi/GdiTypes.h"

// Logical drawing objects. Each is a value: creating it stores its description, deleting it empties
// it, and a device context keeps a copy of what is selected, so deleting an object never leaves a
// device context pointing at nothing. An empty object selects nothing.

class CFont {
public:
    // False when the object already holds a font.
    bool CreateFontIndirect(const TLogFont& logFont);
    void DeleteObject() { m_font.reset(); }
    bool IsCreated() const { return m_font.has_value(); }
    // Null when empty.
    const TLogFont* GetLogFont() const { return m_font ? &*m_font : nullptr; }

private:
    std::optional<TLogFont> m_font;
};

struct TPenDesc {
    int style = kPenSolid;
    int width = 0;  // 0 is one device unit whatever the mapping
    COLORREF colour = 0;
    bool operator==(const TPenDesc&) const = default;
};

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    bool CreatePen(int style, int width, COLORREF colour);
    void DeleteObject() { m_pen.reset(); }
    bool IsCreated() const { return m_pen.has_value(); }
    const TPenDesc* GetDesc() const { return m_pen ? &*m_pen : nullptr; }

private:
    std::optional<TPenDesc> m_pen;
};

struct TBrushDesc {
    bool hollow = false;  // draws no fill
    COLORREF colour = 0;
    bool operator==(const TBrushDesc&) const = default;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour);
    bool CreateHollowBrush();
    void DeleteObject() { m_brush.reset(); }
    bool IsCreated() const { return m_brush.has_value(); }
    const TBrushDesc* GetDesc() const { return m_brush ? &*m_brush : nullptr; }

private:
    std::optional<TBrushDesc> m_brush;
};
