/*
 * Draws event rectangles, measures them and answers hit tests on them inside the measures that own
 * them. A rectangle keeps unscaled coordinates relative to its measure; the zoom is applied on
 * each call, and the measure shifts the viewport while its rectangles draw. Rectangles can be
 * chained left and right as pieces of one event shape, so hovering, bounds, outlines and edge hits
 * take the neighbours into account. Adding a rectangle to a measure registers its event with the
 * registry, and clearing the measure undoes that before the rectangles are destroyed.
 */
#include "midi/views/MidiViewRects.h"

#include <algorithm>
#include <cstdlib>

#include "midi/model/MidiObject.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/gdi/DeviceContext.h"

namespace {
// Serves both axes and truncates toward zero: 101 units at zoom 0.25 give pixel 25, not 25.25.
int32_t ScaleX(int32_t value, double zoom) { return static_cast<int32_t>(value * zoom); }

TRect Union(const TRect& a, const TRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Linked pieces may lie in different measures, so their rectangles are comparable only after the
// parent's offset is added.
TRect Absolute(const CMidiRect& rect) {
    TRect r = rect.GetRect();
    if (const CMidiMeasureRect* parent = rect.GetParent()) r.Offset(parent->GetRect().left, parent->GetRect().top);
    return r;
}
}  // namespace

// The borders count as inside, and 0 means a miss. Codes add up at corners, so top left is 3. The
// middle gives 15, and so does a hit near two opposite sides alone: with left 0, right 4 and
// tolerance 3, x = 2 sets 1 and 4, and the 5 becomes 15.
int MidiHitEdge(const TRect& rect, int x, int y, int tolerance) {
    if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) return 0;
    int code = 0;
    if (x <= rect.left + tolerance) code |= 1;
    if (x >= rect.right - tolerance) code |= 4;
    if (y <= rect.top + tolerance) code |= 2;
    if (y >= rect.bottom - tolerance) code |= 8;
    if (code == 0 || code == 5 || code == 10) code = 15;
    return code;
}

CMidiRect::~CMidiRect() { Unlink(); }

// Both old partners are released first, so that a link is held from both sides or not at all. Null
// only detaches.
void CMidiRect::LinkLeft(CMidiRect* rect) {
    if (m_left != nullptr) m_left->m_right = nullptr;
    m_left = rect;
    if (rect != nullptr) {
        if (rect->m_right != nullptr) rect->m_right->m_left = nullptr;
        rect->m_right = this;
    }
}

void CMidiRect::LinkRight(CMidiRect* rect) {
    if (m_right != nullptr) m_right->m_left = nullptr;
    m_right = rect;
    if (rect != nullptr) {
        if (rect->m_left != nullptr) rect->m_left->m_right = nullptr;
        rect->m_left = this;
    }
}

// The two neighbours are not joined to each other, so removing a middle piece splits the chain.
void CMidiRect::Unlink() {
    if (m_left != nullptr && m_left->m_right == this) m_left->m_right = nullptr;
    if (m_right != nullptr && m_right->m_left == this) m_right->m_left = nullptr;
    m_left = nullptr;
    m_right = nullptr;
}

// Hovering is a count, held at zero or above, that is stepped on the whole chain so its pieces
// light together. The walks end at a null link or on coming back to this piece.
void CMidiRect::SetHover(bool on) {
    const auto step = [on](CMidiRect* rect) { rect->m_hover = std::max(0, rect->m_hover + (on ? 1 : -1)); };
    step(this);
    for (CMidiRect* piece = m_left; piece != nullptr && piece != this; piece = piece->m_left) step(piece);
    for (CMidiRect* piece = m_right; piece != nullptr && piece != this; piece = piece->m_right) step(piece);
}

TRect CMidiRect::Scaled(double hzoom, double vzoom) const {
    return {ScaleX(m_rect.left, hzoom), ScaleX(m_rect.top, vzoom), ScaleX(m_rect.right, hzoom),
            ScaleX(m_rect.bottom, vzoom)};
}

TPoint CMidiRect::ParentOrigin(double hzoom, double vzoom) const {
    if (m_parent == nullptr) return {};
    return {ScaleX(m_parent->GetRect().left, hzoom), ScaleX(m_parent->GetRect().top, vzoom)};
}

bool CMidiRect::IsLit() const { return m_hover > 0 || (m_event != nullptr && m_event->IsHighlighted()); }

bool CMidiRect::IsSelected() const { return m_event != nullptr && m_event->IsSelected(); }

void CMidiRect::Draw(CDC& dc, double hzoom, double vzoom, bool border) const {
    TRect r = Scaled(hzoom, vzoom);
    // Only the last piece gives up a pixel on the right; the others keep their full width up to
    // the next piece.
    if (m_right == nullptr) r.right -= 1;
    dc.FillSolidRect(r, IsLit() ? m_highlight : m_fill);
    const bool selected = IsSelected();
    if (!selected && !border) return;
    CPen outline;
    CPen old;
    if (selected) {
        outline.CreatePen(kPenSolid, 2, m_border);
        old = dc.SelectObject(outline);
    }
    // The sides where a neighbour joins on are left open, so a chain gets one outline around all
    // its pieces. Unless selected, the lines use the pen the caller has selected.
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    if (m_right == nullptr) dc.LineTo(r.right, r.bottom);
    else dc.MoveTo(r.right, r.bottom);
    dc.LineTo(r.left, r.bottom);
    if (m_left == nullptr) dc.LineTo(r.left, r.top);
    if (selected) dc.SelectObject(old);
}

bool CMidiRect::Contains(int x, int y, double hzoom, double vzoom) const {
    const TRect r = Scaled(hzoom, vzoom);
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// A side joined to a neighbour is no real end of the shape, so hits there, corners included, turn
// into 15: top left, 3, becomes 15 when a left piece exists.
int CMidiRect::HitEdge(int x, int y, int tolerance, double hzoom, double vzoom) const {
    int code = MidiHitEdge(Scaled(hzoom, vzoom), x, y, tolerance);
    if (m_left != nullptr && (code & 1) != 0) code = 15;
    if (m_right != nullptr && (code & 4) != 0) code = 15;
    return code;
}

TRect CMidiRect::GetBounds() const {
    TRect bounds = Absolute(*this);
    for (const CMidiRect* piece = m_left; piece != nullptr && piece != this; piece = piece->m_left)
        bounds = Union(bounds, Absolute(*piece));
    for (const CMidiRect* piece = m_right; piece != nullptr && piece != this; piece = piece->m_right)
        bounds = Union(bounds, Absolute(*piece));
    return bounds;
}

namespace {
struct TTriangle {
    int c, top, bottom, half;
};

// The rectangle's right side is ignored: the triangle is centred on the left one and its half
// width is half its pixel height, so a height of 20 reaches 10 pixels each way.
TTriangle TriangleOf(const TRect& rect, double hzoom, double vzoom) {
    TTriangle t{ScaleX(rect.left, hzoom), ScaleX(rect.top, vzoom), ScaleX(rect.bottom, vzoom), 0};
    t.half = (t.bottom - t.top) / 2;
    return t;
}
}  // namespace

void CMidiPChRect::Draw(CDC& dc, double hzoom, double vzoom, bool) const {
    const TTriangle t = TriangleOf(GetRect(), hzoom, vzoom);
    const COLORREF colour = IsLit() ? GetHighlightColour() : GetFillColour();
    CBrush brush(colour);
    const CBrush oldBrush = dc.SelectObject(brush);
    CPen pen;
    CPen oldPen;
    if (IsSelected()) pen.CreatePen(kPenSolid, 2, GetBorderColour());
    else pen.CreatePen(kPenSolid, 1, colour);
    oldPen = dc.SelectObject(pen);
    dc.Polygon({{t.c - t.half, t.top}, {t.c, t.bottom}, {t.c + t.half, t.top}});
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

bool CMidiPChRect::Contains(int x, int y, double hzoom, double vzoom) const {
    const TTriangle t = TriangleOf(GetRect(), hzoom, vzoom);
    if (x < t.c - t.half || x > t.c + t.half || y < t.top) return false;
    // The lower limit rises two pixels for each pixel away from the tip: with top 0 and bottom 20,
    // x 5 off centre hits down to y = 10.
    return y <= t.bottom - 2 * std::abs(t.c - x);
}

TRect CMidiPChRect::GetScaledBounds(double hzoom, double vzoom) const {
    const TTriangle t = TriangleOf(GetRect(), hzoom, vzoom);
    TRect r{t.c - t.half, t.top, t.c + t.half, t.bottom};
    // Adds the measure's origin, so the result is not relative to the measure as the coordinates
    // given to Contains are.
    const TPoint origin = ParentOrigin(hzoom, vzoom);
    r.Offset(origin.x, origin.y);
    return r;
}

// The returned pointer stays good as the vector grows, since only the owning pointers move; it
// ends with Clear.
CMidiRect* CMidiMeasureRect::Add(std::unique_ptr<CMidiRect> rect) {
    CMidiRect* added = rect.get();
    added->SetParent(this);
    if (m_registry != nullptr && added->GetEvent() != nullptr) m_registry->RegisterEventRect(added->GetEvent(), added);
    m_rects.push_back(std::move(rect));
    return added;
}

void CMidiMeasureRect::Clear() {
    for (auto& rect : m_rects) {
        // Must come before the vector is emptied, as the registry is handed the rectangle's
        // address and event.
        if (m_registry != nullptr && rect->GetEvent() != nullptr)
            m_registry->UnregisterEventRect(rect->GetEvent(), rect.get());
        rect->Unlink();
    }
    m_rects.clear();
}

// The point is relative to this measure; where rectangles overlap, the one added first is found.
CMidiRect* CMidiMeasureRect::FindAt(int x, int y, double hzoom, double vzoom) const {
    for (const auto& rect : m_rects)
        if (rect->Contains(x, y, hzoom, vzoom)) return rect.get();
    return nullptr;
}

void CMidiMeasureRect::Draw(CDC& dc, double hzoom, double vzoom) const {
    if (m_measure == nullptr) return;
    const CPen white(kPenSolid, 0, 0xFFFFFF);
    const CPen old = dc.SelectObject(white);
    const TPoint origin = dc.GetViewportOrg();
    // Added to the origin already set, so the caller's own shift is kept; it is put back after the
    // loop.
    dc.SetViewportOrg({origin.x + ScaleX(m_rect.left, hzoom), origin.y + ScaleX(m_rect.top, vzoom)});
    for (const auto& rect : m_rects) rect->Draw(dc, hzoom, vzoom, m_drawBorder);
    dc.SetViewportOrg(origin);
    dc.SelectObject(old);
}
