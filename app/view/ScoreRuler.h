#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CDC;

// What a ruler reads of its view and hands back to it.
class IRulerHost {
public:
    virtual ~IRulerHost() = default;
    // The current page's top-left corner in view pixels and its size in score units.
    virtual TPoint GetRulerPageOrigin() = 0;
    virtual TSize GetRulerPageSize() = 0;
    virtual TPoint GetRulerScroll() const = 0;
    virtual double GetRulerZoom() const = 0;
    // Pixels per page unit (inch or centimetre), 1 for pixels.
    virtual double GetPixelsPerUnit() const = 0;
    virtual TRect GetRulerClient() const = 0;
    virtual void ApplyRulerDrag(int id, int position) = 0;
};

// A ruler band along the top (horizontal) or the left (vertical) edge of the score view: the
// page as a white band, a numbered scale in page units and draggable markers.
class CScoreRuler {
public:
    static constexpr int kBand = 20;
    static constexpr int kMinStep = 30;
    static constexpr int kPickTolerance = 5;

    struct TMarker {
        bool side = false;  // the outer half of the band
        bool bar = false;
        COLORREF light = 0;
        COLORREF dark = 0;
        COLORREF fill = 0;
        int id = 0;
        int position = 0;  // score units from the page's left or top edge
    };

    explicit CScoreRuler(bool vertical) : m_vertical(vertical) {}

    void SetView(IRulerHost* host) { m_host = host; }
    bool IsVertical() const { return m_vertical; }
    void ClearMarkers() { m_markers.clear(); }
    void AddMarker(int position, int id, bool side, bool bar, COLORREF fill, COLORREF dark, COLORREF light);
    void AddGreenMarker(int position, int id, bool side, bool bar);
    const std::vector<TMarker>& GetMarkers() const { return m_markers; }
    int GetDraggedId() const { return m_dragged; }

    // The whole band into a context of its size (client length × 20, or 20 × client length).
    void Draw(CDC& dc);
    // Client coordinates of the view.
    void BeginDrag(int x, int y);
    void Drag(int coordinate);
    void EndDrag();

    // Band pixels (from the end of the corner) and score units along the ruler.
    int PixelFor(int position);
    int PositionFor(int pixel);

private:
    void DrawScale(CDC& dc, double unit, int origin, int scroll, int length);
    void DrawMarker(CDC& dc, const TMarker& marker, int at);

    IRulerHost* m_host = nullptr;
    std::vector<TMarker> m_markers;
    bool m_vertical;
    int m_dragged = 0;
};
