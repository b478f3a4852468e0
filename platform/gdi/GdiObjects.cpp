/*
 * Fills font, pen and brush objects, each holding at most one description: creating fails and
 * changes nothing until DeleteObject empties the object.
 */
#include "platform/gdi/GdiObjects.h"

bool CFont::CreateFontIndirect(const TLogFont& logFont) {
    if (m_font) return false;
    m_font = logFont;
    return true;
}

bool CPen::CreatePen(int style, int width, COLORREF colour) {
    if (m_pen) return false;
    // A negative width, say -3, is stored as 0.
    m_pen = TPenDesc{style, width < 0 ? 0 : width, colour};
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF colour) {
    if (m_brush) return false;
    m_brush = TBrushDesc{false, colour};
    return true;
}

bool CBrush::CreateHollowBrush() {
    if (m_brush) return false;
    m_brush = TBrushDesc{true, 0};
    return true;
}
