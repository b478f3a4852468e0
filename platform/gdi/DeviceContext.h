#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/DibTypes.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Region.h"

// A drawing surface in the classic device-context style: selected font, pen and brush, text
// alignment and colours, a raster operation and a current point, with logical coordinates that are
// device coordinates shifted by the viewport origin. Text is code page 1252 bytes.
//
// The selection state lives here; a backend implements the drawing and the measuring. Every call
// is also reported to OnCall, which a recording backend logs.
class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Selection: each returns what was selected before; an empty object changes nothing and returns
    // an empty object.
    CFont SelectObject(const CFont& font);
    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    const TLogFont& GetCurrentFont() const { return m_font; }
    const TPenDesc& GetCurrentPen() const { return m_pen; }
    const TBrushDesc& GetCurrentBrush() const { return m_brush; }

    uint32_t SetTextAlign(uint32_t align);
    uint32_t GetTextAlign() const { return m_textAlign; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }

    TPoint SetViewportOrg(TPoint origin);
    TPoint GetViewportOrg() const { return m_viewportOrg; }
    void LPtoDP(TRect& rect) const;
    void LPtoDP(TPoint& point) const;

    // The clip region is in device coordinates; null removes it.
    void SelectClipRgn(const CRgn* region);
    const std::optional<CRgn>& GetClipRgn() const { return m_clip; }
    // The clip region's box in logical coordinates, or the whole surface without one.
    TRect GetClipBox() const;

    TPoint MoveTo(int32_t x, int32_t y);
    TPoint GetCurrentPosition() const { return m_current; }
    // The line to the point, without the point itself; the point becomes current.
    void LineTo(int32_t x, int32_t y);

    void TextOut(int32_t x, int32_t y, const std::string& text);
    // Outlined with the pen and filled with the brush; right and bottom exclusive.
    void Rectangle(const TRect& rect);
    void Ellipse(const TRect& rect);
    void Polygon(const std::vector<TPoint>& points);
    // 1 + 3n points; drawn with the pen only.
    void PolyBezier(const std::vector<TPoint>& points);
    void FillSolidRect(const TRect& rect, COLORREF colour);
    // The brush combined with the destination by a pattern operation (copy, invert with the brush,
    // invert the destination).
    void PatBlt(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

    // Pixels of a packed DIB: `info` is followed in memory by its colour table, `bits` holds its
    // rows. The source rectangle's (srcX, srcY) is its lower-left corner counted from the DIB's
    // lower-left for bottom-up rows (from the top-left for top-down rows). Only DIB_RGB_COLORS and
    // bit counts 1, 4, 8, 16, 24 and 32 draw; the parts of the source outside the DIB are not drawn.
    // Each returns the number of rows drawn (0 when nothing is).
    int SetDIBitsToDevice(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                          uint32_t startScan, uint32_t scanLines, const void* bits,
                          const TBitmapInfoHeader* info, uint32_t colourUse);
    int StretchDIBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                      int32_t srcWidth, int32_t srcHeight, const void* bits, const TBitmapInfoHeader* info,
                      uint32_t colourUse, uint32_t rop);

    // Measuring with the selected font.
    TSize GetTextExtent(const std::string& text);
    bool GetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out);
    bool GetGlyphMetrics(uint8_t character, TGlyphMetrics& out);
    bool GetTextMetrics(TTextMetrics& out);

    // The whole surface in device coordinates.
    virtual TRect GetSurfaceRect() const = 0;

protected:
    // Every public call, by name, with its integer arguments and its text when it has one.
    virtual void OnCall(const char* name, const std::vector<int64_t>& args, const std::string* text) {}

    virtual void DoLine(TPoint from, TPoint to) = 0;
    virtual void DoTextOut(TPoint at, const std::string& text) = 0;
    virtual void DoRectangle(const TRect& rect) = 0;
    virtual void DoEllipse(const TRect& rect) = 0;
    virtual void DoPolygon(const std::vector<TPoint>& points) = 0;
    virtual void DoPolyBezier(const std::vector<TPoint>& points) = 0;
    virtual void DoFillSolidRect(const TRect& rect, COLORREF colour) = 0;
    virtual void DoPatBlt(const TRect& rect, uint32_t rop) = 0;
    virtual void DoClipChanged() {}
    // A DIB's source rectangle (from its top-left, inside the DIB) stretched over the destination
    // (logical coordinates, not empty). `info` is followed by the colour table; `sourceTop` is the
    // first byte of the source's top row and `rowStep` the signed distance to the next row down.
    virtual void DoDrawDib(const TRect& dest, const TRect& source, const TBitmapInfoHeader& info,
                           const uint8_t* sourceTop, int64_t rowStep, uint32_t rop) {}

    virtual TSize DoGetTextExtent(const std::string& text) = 0;
    virtual bool DoGetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) = 0;
    virtual bool DoGetGlyphMetrics(uint8_t character, TGlyphMetrics& out) = 0;
    virtual bool DoGetTextMetrics(TTextMetrics& out) = 0;

private:
    TLogFont m_font;
    TPenDesc m_pen;
    TBrushDesc m_brush{false, 0xFFFFFF};
    uint32_t m_textAlign = kTextAlignLeft | kTextAlignTop;
    int m_bkMode = kBkOpaque;
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_rop2 = kRop2CopyPen;
    TPoint m_viewportOrg;
    TPoint m_current;
    std::optional<CRgn> m_clip;
};
