#pragma once

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QResizeEvent>
#include <QWheelEvent>

#include "platform/gdi/GdiTypes.h"
#include "platform/qt/View.h"

class QScrollBar;

// A view that scrolls its own document area: scroll sizes in pixels with scroll-bar scaling for
// large documents, room for a ruler along the top and the left edge, scrolling by scroll bar, keys
// and wheel. It knows nothing of what it shows.
class CScrView : public CView {
public:
    // Scroll codes of one bar.
    enum : unsigned {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
        kNoScroll = 0xFF,
    };
    static constexpr int kMaxBarPosition = 32760;

    CScrView();
    ~CScrView() override;

    void SetScrollSizes(int docX, int docY, int lineX, int lineY);
    TPoint GetScrollPosition() const { return {GetScrollPixel(0), GetScrollPixel(1)}; }
    // Bar 0 horizontal, 1 vertical.
    int GetScrollPixel(int bar) const { return m_barPos[bar] * m_scale[bar]; }
    void GetScrollRangePixels(int bar, int& min, int& max) const;
    int GetMaxScrollPos(int bar) const;
    int GetScale(int bar) const { return m_scale[bar]; }
    int GetBarMaximum(int bar) const { return m_barMax[bar]; }
    TSize GetDocumentSize() const { return {m_docSize[0], m_docSize[1]}; }
    TSize GetLineSize() const { return {m_lineSize[0], m_lineSize[1]}; }
    TSize GetPageSize() const { return {m_pageSize[0], m_pageSize[1]}; }
    void ScrollHorz(unsigned code, int pixels);
    void ScrollVert(unsigned code, int pixels);
    void ScrollTo(int x, int y);

    // Low byte the horizontal code, high byte the vertical one; 0xFF scrolls that bar not at all.
    virtual bool OnScroll(unsigned code, int position, bool doScroll);
    virtual bool OnScrollBy(int dx, int dy, bool doScroll);
    virtual void ZoomIn() {}
    virtual void ZoomOut() {}
    // One zoom step of the wheel with Ctrl at a client point; the base steps about the centre.
    virtual void ZoomAtPoint(bool in, TPoint client);
    virtual void TrackMouse(unsigned flags, int x, int y);

    // The drawing area: the widget less its scroll bars, from (0, 0); rulers included.
    TRect GetClientRect() const;
    // The viewport origin of a device context drawing the document.
    TPoint GetDocumentOrigin(bool printing) const;
    int GetTopRulerHeight() const { return m_topRuler; }
    int GetLeftRulerWidth() const { return m_leftRuler; }
    TPoint GetLastMousePosition() const { return m_lastMouse; }
    // The vertical wheel: one line per message, or with Ctrl one zoom step that keeps the point
    // under the pointer (the last mouse position unless given) where it is.
    void OnMouseWheel(bool ctrl, int delta) { OnMouseWheel(ctrl, delta, m_lastMouse); }
    void OnMouseWheel(bool ctrl, int delta, TPoint client);
    // The scroll bar of a bar (0 horizontal, 1 vertical).
    QScrollBar* GetScrollBar(int bar) const { return m_bars[bar]; }

protected:
    void SetRulerSizes(int top, int left) {
        m_topRuler = top;
        m_leftRuler = left;
    }
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int NewPosition(unsigned code, int bar, int position) const;
    int ScrollLimit(int bar) const;
    void PlaceBars();
    void SyncBar(int bar);

    int m_range[2] = {0, 0};
    int m_docSize[2] = {0, 0};
    int m_pageSize[2] = {0, 0};
    int m_lineSize[2] = {0, 0};
    int m_barMax[2] = {0, 0};
    TPoint m_lastMouse;
    int m_topRuler = 0;
    int m_leftRuler = 0;
    int m_scale[2] = {1, 1};
    // Bar positions in bar units, the bar ranges and pages as the bars hold them.
    int m_barPos[2] = {0, 0};
    int m_barRangeMax[2] = {0, 0};
    int m_barPage[2] = {0, 0};
    bool m_barEnabled[2] = {false, false};
    QScrollBar* m_bars[2] = {nullptr, nullptr};
    bool m_syncing = false;
};
