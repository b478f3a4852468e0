/*
 * Scrolls a document larger than its widget and keeps two scroll bars in step with the position.
 * Bar movement, keys, wheel and direct calls are turned into a packed scroll code, which OnScroll
 * converts into pixel distances; OnScrollBy then limits these, stores the new position and
 * requests a repaint. Positions are stored in bar units, and a scale per axis converts them to
 * pixels so that long documents still fit the bar's range. SetScrollSizes derives range, page and
 * scale, so it has to run again whenever the document or widget size changes.
 */
#include "app/view/ScrView.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRectF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

// A scroll bar whose thumb stands out darker than its track, whatever the style draws: a light
// thumb on a darker track reads as a gap, and a bar as running backwards.
class CThumbScrollBar : public QScrollBar {
public:
    CThumbScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!isEnabled() || minimum() >= maximum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // The inset below takes 1.5 from each side, so a thumb under 3 pixels would turn into an
        // inverted rectangle.
        if (thumb.width() < 3 || thumb.height() < 3) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QColor(96, 96, 96));
        painter.setBrush(isSliderDown() ? QColor(112, 112, 112) : QColor(150, 150, 150));
        painter.drawRoundedRect(QRectF(thumb).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
};

}  // namespace

CScrView::CScrView() {
    for (int bar = 0; bar < 2; ++bar) {
        m_bars[bar] = new CThumbScrollBar(bar == 0 ? Qt::Horizontal : Qt::Vertical, this);
        m_bars[bar]->setEnabled(false);
        m_bars[bar]->setRange(0, 0);
        QObject::connect(m_bars[bar], &QScrollBar::valueChanged, this, [this, bar](int value) {
            // SyncBar changes the bars itself; without this check those changes would come back
            // here as user scrolling.
            if (m_syncing) return;
            // The low byte holds the horizontal action and the high byte the vertical one; 0xFF
            // leaves that axis where it is.
            const unsigned code = bar == 0 ? (0xFF00u | kThumbTrack) : ((kThumbTrack << 8) | 0xFFu);
            OnScroll(code, value, true);
        });
    }
    // Move events must arrive with no button held too, so that the last mouse position stays
    // current.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    PlaceBars();
}

CScrView::~CScrView() = default;

// The strips for both bars are taken off even while a bar is disabled, so the page size never
// depends on whether scrolling is needed. A widget smaller than a strip gives 0, not a negative
// size.
TRect CScrView::GetClientRect() const {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return {0, 0, std::max(0, width() - extent), std::max(0, height() - extent)};
}

void CScrView::PlaceBars() {
    const TRect client = GetClientRect();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_bars[0]->setGeometry(0, client.bottom, client.right, extent);
    m_bars[1]->setGeometry(client.right, 0, extent, client.bottom);
}

// Scrolling moves the origin left and up: with a left ruler of 20 and a scroll of 300 pixels, x is
// -280. Printing ignores the scroll position.
TPoint CScrView::GetDocumentOrigin(bool printing) const {
    if (printing) return {m_leftRuler, m_topRuler};
    return {m_leftRuler - GetScrollPixel(0), m_topRuler - GetScrollPixel(1)};
}

// The maximum here covers the whole document, not the furthest position that can be scrolled to;
// GetMaxScrollPos gives that one.
void CScrView::GetScrollRangePixels(int bar, int& min, int& max) const {
    min = 0;
    max = m_barRangeMax[bar] * m_scale[bar];
}

// Last position in bar units at which a full page still fits. With a range maximum of 1000 and a
// page of 300 it is 701, because 701 to 1000 inclusive is 300 units.
int CScrView::ScrollLimit(int bar) const {
    if (m_barPage[bar] > 0) return std::max(0, m_barRangeMax[bar] - m_barPage[bar] + 1);
    return m_barRangeMax[bar];
}

int CScrView::GetMaxScrollPos(int bar) const {
    return ScrollLimit(bar) * m_scale[bar];
}

void CScrView::SyncBar(int bar) {
    // Setting the range or the value can emit valueChanged, which would re-enter OnScroll while
    // the bar is only partly updated.
    m_syncing = true;
    m_bars[bar]->setEnabled(m_barEnabled[bar]);
    m_bars[bar]->setRange(0, m_barEnabled[bar] ? ScrollLimit(bar) : 0);
    m_bars[bar]->setPageStep(std::max(1, m_barPage[bar]));
    m_bars[bar]->setSingleStep(std::max(1, m_lineSize[bar] / std::max(1, m_scale[bar])));
    m_bars[bar]->setValue(m_barPos[bar]);
    m_syncing = false;
}

void CScrView::SetScrollSizes(int docX, int docY, int lineX, int lineY) {
    const TRect client = GetClientRect();
    m_pageSize[0] = client.Width() - m_leftRuler;
    m_pageSize[1] = client.Height() - m_topRuler;
    // Read in pixels before the scale changes, since the same bar position means a different pixel
    // offset under a new scale.
    const int remembered[2] = {GetScrollPixel(0), GetScrollPixel(1)};
    m_docSize[0] = docX;
    m_docSize[1] = docY;
    m_lineSize[0] = lineX;
    m_lineSize[1] = lineY;
    for (int bar = 0; bar < 2; ++bar) {
        m_range[bar] = std::max(0, m_docSize[bar] - m_pageSize[bar]);
        // Rounding the divisor up keeps the scaled range within kMaxBarPosition: a range 2.5 times
        // that limit gets scale 3.
        m_scale[bar] = m_range[bar] > kMaxBarPosition ? m_range[bar] / kMaxBarPosition + 1 : 1;
        m_barMax[bar] = m_range[bar] / m_scale[bar];
        if (m_barMax[bar] > 0) {
            m_barEnabled[bar] = true;
            m_barRangeMax[bar] = m_docSize[bar] / m_scale[bar];
            // The rulers can be larger than a small client area, which makes the page size
            // negative.
            m_barPage[bar] = std::max(0, m_pageSize[bar] / m_scale[bar]);
        } else {
            m_barEnabled[bar] = false;
            m_barRangeMax[bar] = 0;
            m_barPage[bar] = 0;
            m_barPos[bar] = 0;
        }
        SyncBar(bar);
    }
    // Restores the old offset in the new units. OnScrollBy pulls it back if the document has
    // shrunk, and leaves a disabled axis alone.
    OnScroll(0xFF00u | kThumbTrack, remembered[0] / m_scale[0], true);
    OnScroll((kThumbTrack << 8) | 0xFFu, remembered[1] / m_scale[1], true);
}

// Returns a target in pixels that may lie outside the document; OnScrollBy limits it. Only
// kThumbTrack uses the position, given in bar units: 100 at scale 3 means pixel 300. Unknown codes
// keep the current offset.
int CScrView::NewPosition(unsigned code, int bar, int position) const {
    const int64_t p = GetScrollPixel(bar);
    const int64_t s = m_scale[bar];
    int64_t result = p;
    switch (code) {
    case kLineUp: result = p - s * m_lineSize[bar]; break;
    case kLineDown: result = p + s * m_lineSize[bar]; break;
    case kPageUp: result = p - s * m_pageSize[bar]; break;
    case kPageDown: result = p + s * m_pageSize[bar]; break;
    case kThumbTrack: result = s * position; break;
    case kTop: result = 0; break;
    // A deliberately excessive target, cut down to the real limit later.
    case kBottom: result = INT_MAX; break;
    default: break;
    }
    return static_cast<int>(std::clamp<int64_t>(result, INT_MIN, INT_MAX));
}

// The 64-bit differences keep extreme targets from overflowing before they are clamped back to
// int.
bool CScrView::OnScroll(unsigned code, int position, bool doScroll) {
    const unsigned horizontal = code & 0xFFu;
    const unsigned vertical = (code >> 8) & 0xFFu;
    const int64_t dx = horizontal == kNoScroll ? 0 : int64_t(NewPosition(horizontal, 0, position)) - GetScrollPixel(0);
    const int64_t dy = vertical == kNoScroll ? 0 : int64_t(NewPosition(vertical, 1, position)) - GetScrollPixel(1);
    return OnScrollBy(static_cast<int>(std::clamp<int64_t>(dx, INT_MIN, INT_MAX)),
                      static_cast<int>(std::clamp<int64_t>(dy, INT_MIN, INT_MAX)), doScroll);
}

// Returns whether the position changes, or would change. With doScroll false nothing is modified,
// so a caller can ask if there is room left to scroll.
bool CScrView::OnScrollBy(int dx, int dy, bool doScroll) {
    const int delta[2] = {dx, dy};
    int next[2];
    bool changed = false;
    for (int bar = 0; bar < 2; ++bar) {
        const int current = GetScrollPixel(bar);
        if (!m_barEnabled[bar]) {
            next[bar] = current;
            continue;
        }
        const int64_t limit = int64_t(ScrollLimit(bar)) * m_scale[bar];
        next[bar] = static_cast<int>(std::clamp<int64_t>(int64_t(current) + delta[bar], 0, limit));
        if (next[bar] != current) changed = true;
    }
    if (!changed) return false;
    if (!doScroll) return true;
    for (int bar = 0; bar < 2; ++bar) {
        if (next[bar] == GetScrollPixel(bar)) continue;
        // Must be stored before SyncBar, which copies this value into the bar.
        m_barPos[bar] = next[bar] / m_scale[bar];
        SyncBar(bar);
    }
    // The whole area (rulers included) is painted again from the buffer.
    update();
    return true;
}

// Takes pixels and rounds down to a whole bar unit: 100 at scale 3 becomes unit 33, which is pixel
// 99.
void CScrView::ScrollHorz(unsigned code, int pixels) {
    OnScroll(0xFF00u | (code & 0xFFu), pixels / m_scale[0], true);
}

void CScrView::ScrollVert(unsigned code, int pixels) {
    OnScroll(((code & 0xFFu) << 8) | 0xFFu, pixels / m_scale[1], true);
}

void CScrView::ScrollTo(int x, int y) {
    ScrollHorz(kThumbTrack, x);
    ScrollVert(kThumbTrack, y);
}

void CScrView::TrackMouse(unsigned, int x, int y) {
    m_lastMouse = {x, y};
}

void CScrView::ZoomAtPoint(bool in, TPoint) {
    if (in) ZoomIn();
    else ZoomOut();
}

// Each call scrolls one line whatever the size of delta; only its sign counts.
void CScrView::OnMouseWheel(bool ctrl, int delta, TPoint client) {
    if (ctrl) {
        ZoomAtPoint(delta > 0, client);
    } else {
        OnScroll(((delta > 0 ? kLineUp : kLineDown) << 8) | 0xFFu, 0, true);
    }
    // The content may have moved under a still pointer, so tracking is repeated once control
    // returns to the event loop. The position is read when the call runs, not when it is queued.
    QMetaObject::invokeMethod(
        this, [this]() { TrackMouse(0, m_lastMouse.x, m_lastMouse.y); }, Qt::QueuedConnection);
}

void CScrView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    PlaceBars();
    // The page size follows the client area, so range and scale are worked out again from the
    // stored document and line sizes.
    SetScrollSizes(m_docSize[0], m_docSize[1], m_lineSize[0], m_lineSize[1]);
}

void CScrView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no vertical delta and would otherwise count as
    // scrolling down.
    if (delta == 0) return;
    const QPoint at = event->position().toPoint();
    m_lastMouse = {at.x(), at.y()};
    OnMouseWheel((event->modifiers() & Qt::ControlModifier) != 0, delta, m_lastMouse);
    event->accept();
}

void CScrView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    TrackMouse(static_cast<unsigned>(event->buttons()), at.x(), at.y());
}

// Home and End act on the vertical axis only, and Left and Right reuse the line codes in the
// horizontal byte. Other keys go to the base class and never reach OnScroll.
void CScrView::keyPressEvent(QKeyEvent* event) {
    unsigned code = 0;
    switch (event->key()) {
    case Qt::Key_Up: code = (kLineUp << 8) | 0xFFu; break;
    case Qt::Key_Down: code = (kLineDown << 8) | 0xFFu; break;
    case Qt::Key_PageUp: code = (kPageUp << 8) | 0xFFu; break;
    case Qt::Key_PageDown: code = (kPageDown << 8) | 0xFFu; break;
    case Qt::Key_Left: code = 0xFF00u | kLineUp; break;
    case Qt::Key_Right: code = 0xFF00u | kLineDown; break;
    case Qt::Key_Home: code = (kTop << 8) | 0xFFu; break;
    case Qt::Key_End: code = (kBottom << 8) | 0xFFu; break;
    default: CView::keyPressEvent(event); return;
    }
    OnScroll(code, 0, true);
}
