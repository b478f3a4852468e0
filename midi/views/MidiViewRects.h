#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CDC;
class CMidiMeasure;
class CMidiMeasureRect;
class CMidiRect;
class CMidiTrackEvent;

// Where the rectangles of a view register with the events they draw: an event knows its rectangle
// in each view, so that a play highlight or a re-layout finds it directly.
class IMidiRectRegistry {
public:
    virtual ~IMidiRectRegistry() = default;
    virtual void RegisterEventRect(const CMidiTrackEvent* event, CMidiRect* rect) = 0;
    // Forgets the rectangle of the event when it is still this one.
    virtual void UnregisterEventRect(const CMidiTrackEvent* event, const CMidiRect* rect) = 0;
};

// The edge code of a point in a pixel rectangle with a tolerance: 0 outside; inside, bit 1 near
// the left edge, 4 near the right, 2 near the top, 8 near the bottom; 0, 5 and 10 (the body, or a
// rectangle too thin to tell its edges) become 15, a move.
int MidiHitEdge(const TRect& rect, int x, int y, int tolerance);

// One drawable event in model units of its view (ticks across, vertical units down), relative to
// the origin of the measure rectangle that owns it. The pieces of one note split over measures are
// linked left and right, and read as one bar.
class CMidiRect {
public:
    static constexpr COLORREF kDefaultFill = 0x0000FF;
    static constexpr COLORREF kDefaultHighlight = 0x00FF00;
    static constexpr COLORREF kDefaultBorder = 0x0000FF;

    CMidiRect(const TRect& rect, CMidiTrackEvent* event) : m_rect(rect), m_event(event) {}
    // Cuts the links of both neighbours to this rectangle.
    virtual ~CMidiRect();
    CMidiRect(const CMidiRect&) = delete;
    CMidiRect& operator=(const CMidiRect&) = delete;

    const TRect& GetRect() const { return m_rect; }
    void SetRect(const TRect& rect) { m_rect = rect; }
    CMidiTrackEvent* GetEvent() const { return m_event; }
    CMidiMeasureRect* GetParent() const { return m_parent; }
    void SetParent(CMidiMeasureRect* parent) { m_parent = parent; }
    CMidiRect* GetLeftPiece() const { return m_left; }
    CMidiRect* GetRightPiece() const { return m_right; }
    void LinkLeft(CMidiRect* rect);
    void LinkRight(CMidiRect* rect);
    // The neighbours lose their links to this rectangle, and it its links to them.
    void Unlink();

    int GetHoverCount() const { return m_hover; }
    // +1 or -1 on this rectangle and every linked piece, never below 0.
    void SetHover(bool on);

    COLORREF GetFillColour() const { return m_fill; }
    void SetFillColour(COLORREF colour) { m_fill = colour; }
    COLORREF GetHighlightColour() const { return m_highlight; }
    void SetHighlightColour(COLORREF colour) { m_highlight = colour; }
    COLORREF GetBorderColour() const { return m_border; }
    void SetBorderColour(COLORREF colour) { m_border = colour; }

    // Pixels of the rectangle at the zooms (each coordinate truncated), relative to the parent.
    TRect Scaled(double hzoom, double vzoom) const;
    // The parent's origin in pixels at the zooms; (0, 0) without a parent.
    TPoint ParentOrigin(double hzoom, double vzoom) const;
    virtual void Draw(CDC& dc, double hzoom, double vzoom, bool border) const;
    // The pixel point (relative to the parent's pixel origin) lies in the scaled rectangle, edges
    // included.
    virtual bool Contains(int x, int y, double hzoom, double vzoom) const;
    // MidiHitEdge on the scaled rectangle; an edge shared with a linked piece moves the note.
    int HitEdge(int x, int y, int tolerance, double hzoom, double vzoom) const;
    // The union of all the pieces in absolute model units.
    TRect GetBounds() const;

protected:
    bool IsLit() const;
    bool IsSelected() const;

private:
    TRect m_rect;
    CMidiTrackEvent* m_event;
    CMidiMeasureRect* m_parent = nullptr;
    CMidiRect* m_left = nullptr;
    CMidiRect* m_right = nullptr;
    int m_hover = 0;
    COLORREF m_fill = kDefaultFill;
    COLORREF m_highlight = kDefaultHighlight;
    COLORREF m_border = kDefaultBorder;
};

// A program change drawn as a downward triangle: left = right = its tick, top and bottom its height.
class CMidiPChRect : public CMidiRect {
public:
    using CMidiRect::CMidiRect;
    void Draw(CDC& dc, double hzoom, double vzoom, bool border) const override;
    // Only inside the triangle.
    bool Contains(int x, int y, double hzoom, double vzoom) const override;
    // The triangle's pixel box, offset by the parent's pixel origin.
    TRect GetScaledBounds(double hzoom, double vzoom) const;
};

// One measure of one row of a view, in absolute model units: the measure's ticks from the part's
// start and the row's vertical range. It owns the rectangles of the events drawn in it.
class CMidiMeasureRect {
public:
    CMidiMeasureRect(const TRect& rect, const CMidiMeasure* measure, IMidiRectRegistry* registry)
        : m_rect(rect), m_measure(measure), m_registry(registry) {}
    ~CMidiMeasureRect() { Clear(); }
    CMidiMeasureRect(const CMidiMeasureRect&) = delete;
    CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

    const TRect& GetRect() const { return m_rect; }
    const CMidiMeasure* GetMeasure() const { return m_measure; }
    bool GetDrawBorder() const { return m_drawBorder; }
    void SetDrawBorder(bool border) { m_drawBorder = border; }
    const std::vector<std::unique_ptr<CMidiRect>>& GetRects() const { return m_rects; }

    // Takes the rectangle: its parent becomes this one and it registers with its event.
    CMidiRect* Add(std::unique_ptr<CMidiRect> rect);
    // Unregisters, unlinks and deletes every event rectangle.
    void Clear();
    // The first event rectangle that holds the pixel point (relative to this rectangle's pixel
    // origin), or null.
    CMidiRect* FindAt(int x, int y, double hzoom, double vzoom) const;
    // Nothing without a measure; else every event rectangle at the origin of this one.
    void Draw(CDC& dc, double hzoom, double vzoom) const;

private:
    TRect m_rect;
    const CMidiMeasure* m_measure;
    IMidiRectRegistry* m_registry;
    std::vector<std::unique_ptr<CMidiRect>> m_rects;
    bool m_drawBorder = false;
};
