#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include "platform/gdi/DeviceContext.h"

class CQtFont;

// A device context that paints into a QImage through QPainter's raster engine, aliased unless
// antialiasing is asked for (the screen asks; pages for recognition and pixel-exact pictures do
// not). XOR and the other raster operations use the engine's raster operations and are always
// aliased, so that drawing twice takes back what they drew. Text is
// drawn from glyph outlines at whole-pixel advances, unhinted, with no shaping, so every byte draws
// its own glyph. An image should be of format RGB32; a PDF writer or a printer works too (text
// then goes out as glyph outlines).
class CQtDC : public CDC {
public:
    explicit CQtDC(QPaintDevice& device, bool antialiased = false);
    ~CQtDC() override;

    TRect GetSurfaceRect() const override;
    bool IsAntialiased() const { return m_antialiased; }

protected:
    void DoLine(TPoint from, TPoint to) override;
    void DoTextOut(TPoint at, const std::string& text) override;
    void DoRectangle(const TRect& rect) override;
    void DoEllipse(const TRect& rect) override;
    void DoPolygon(const std::vector<TPoint>& points) override;
    void DoPolyBezier(const std::vector<TPoint>& points) override;
    void DoFillSolidRect(const TRect& rect, COLORREF colour) override;
    void DoPatBlt(const TRect& rect, uint32_t rop) override;
    void DoClipChanged() override;
    void DoDrawDib(const TRect& dest, const TRect& source, const TBitmapInfoHeader& info,
                   const uint8_t* sourceTop, int64_t rowStep, uint32_t rop) override;

    TSize DoGetTextExtent(const std::string& text) override;
    bool DoGetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) override;
    bool DoGetGlyphMetrics(uint8_t character, TGlyphMetrics& out) override;
    bool DoGetTextMetrics(TTextMetrics& out) override;

private:
    CQtFont* Font();
    // Sets the origin and the composition of the current raster operation; false when it draws nothing.
    bool PrepareRop();
    void PrepareCopy();
    void FillRect(int x, int y, int w, int h, COLORREF colour);
    void DrawPenRect(const TRect& rect);
    // Smooth edges for what the current composition allows (not for raster operations).
    void SetSmoothing(QPainter::CompositionMode mode);
    // Where a stroke of that width is centred: a pixel's centre for odd widths when smoothing, so
    // that straight lines stay sharp.
    QPointF StrokePoint(int x, int y, int width) const;

    QPaintDevice& m_device;
    QPainter m_painter;
    bool m_antialiased;
};
