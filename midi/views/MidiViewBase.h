#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "midi/views/MidiView.h"
#include "midi/views/MidiViewRects.h"
#include "platform/gdi/GdiObjects.h"

class CDC;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiSystem;
class CUndoTransaction;

// The graphical time-line view of a part: ticks across at the horizontal zoom, rows of vertical
// units down at the vertical zoom, a ruler of measure numbers along the top, a column of row
// headers on the left, the grid, and the measures laid out as rectangles that draw the events and
// answer hit tests. Subclasses supply the rows and the event rectangles. It draws through a device
// context and reaches its window through IMidiViewHost.
class CMidiViewBase : public CMidiView, public CMidiPerPartView, public IMidiRectRegistry {
public:
    static constexpr double kMinHorzZoom = 0.01;
    static constexpr double kMaxHorzZoom = 400.0;
    static constexpr double kMinVertZoom = 0.1;
    static constexpr double kMaxVertZoom = 100.0;
    static constexpr int kMinMargin = 5;
    static constexpr COLORREF kBackground = 0xD0E0E0;
    static constexpr COLORREF kSelectedRange = 0xB4B4B4;
    static constexpr COLORREF kPlayCursorColour = 0x80A000;
    static constexpr COLORREF kBeatColour = 0xE08080;
    static constexpr COLORREF kBarColour = 0x0000A0;
    static constexpr COLORREF kPlayStartColour = 0x0000FF;
    // Status pane of the position under the mouse.
    static constexpr int kPositionPane = 3;
    // Edge codes.
    static constexpr int kEdgeLeft = 1;
    static constexpr int kEdgeTop = 2;
    static constexpr int kEdgeRight = 4;
    static constexpr int kEdgeBottom = 8;
    static constexpr int kEdgeMove = 15;

    CMidiViewBase(IMidiViewHost& host, CMidi* midi);
    ~CMidiViewBase() override;
    CMidiViewBase(const CMidiViewBase&) = delete;
    CMidiViewBase& operator=(const CMidiViewBase&) = delete;

    // CMidiView.
    CMidi* GetMidi() const override { return m_midi; }
    void OnMidiUpdate(CMidiView* sender, int32_t code, const CMidiHint* hint) override { OnUpdate(code, hint); }
    void SetValueMode(int mode) override;
    // CMidiPerPartView.
    CMidiPart* GetPart() const override { return m_part; }
    void SetPart(CMidiPart* part) override;
    // IMidiRectRegistry: the event's rectangle in this view.
    void RegisterEventRect(const CMidiTrackEvent* event, CMidiRect* rect) override;
    void UnregisterEventRect(const CMidiTrackEvent* event, const CMidiRect* rect) override;
    CMidiRect* GetEventRect(const CMidiTrackEvent* event) const;

    // The framework's side.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(int32_t code, const CMidiHint* hint);
    // The whole client area: Paint, then what follows the mouse (rubber band, dragged line or
    // outline) and the play cursor.
    void OnDraw(CDC& dc);

    // Rows.
    virtual int GetFirstRow() const { return 0; }
    virtual int GetRowEnd() const { return 0; }
    virtual int GetLabelHeight() const { return 0; }
    virtual int GetRowHeight(int row) const { return 0; }
    // Rescales so that the rows from the first to this one share the change to the height; answers
    // the first row.
    int ResizeRows(int row, int height);
    virtual const CMidiMeasure* GetRowMeasure(const CMidiSystem* system, int row) const { return nullptr; }
    virtual std::string GetToolTipText(const CMidiRect* rect) const { return {}; }
    virtual void BuildMeasureRects(CMidiMeasureRect& measureRect, const CMidiMeasure& measure, int row) {}
    virtual void Layout();

    // Drawing.
    virtual void Paint(CDC& dc);
    void DrawMeasureNumber(CDC& dc, int x0, int x1, int number);
    void DrawRuler(CDC& dc);
    virtual void DrawRowHeader(CDC& dc, int top, int bottom, int row) {}
    virtual void DrawRowHeaders(CDC& dc);
    void DrawGrid(CDC& dc);
    virtual void DrawSelectedRanges(CDC& dc);
    virtual void DrawEvents(CDC& dc);
    virtual void UpdateTitle();

    // Zoom.
    double GetHorzZoom() const { return m_hzoom; }
    double GetVertZoom() const { return m_vzoom; }
    void SetHorzZoom(double zoom);
    bool SetVertZoom(double zoom);
    void ZoomAbout(double hzoom, double vzoom, int x, int y);
    void SetZoom(double hzoom, double vzoom);
    void ZoomIn();
    void ZoomOut();
    // Zoom mode: a click zooms in (or a right click out) by 1.5 about the point, the ruler keeping
    // the vertical zoom and the header column the horizontal one; a dragged rectangle fills the view.
    void ZoomAtClick(int x, int y, bool in);
    void ZoomToRect(const TRect& clientRect);
    int GetRulerHeight() const { return m_rulerHeight; }
    int GetHeaderWidth() const { return m_headerWidth; }
    virtual void SetRulerHeight(int height);
    virtual void SetHeaderWidth(int width);
    // Content size and scroll steps to the window.
    virtual void UpdateExtent();
    int GetContentEndTick() const { return m_contentEnd; }
    int GetContentHeight() const;

    // Coordinates.
    TPoint TickToClient(int tick, int unit) const;
    TPoint ClientToModel(int x, int y) const;
    TRect ModelRectToClient(const TRect& rect) const;
    TRect ClientRectToModel(const TRect& rect) const;
    // Client pixels of the data area: right of the header, below the ruler.
    TRect GetDataArea() const;
    static int HitEdge(const TRect& rect, int x, int y, int tolerance) { return MidiHitEdge(rect, x, y, tolerance); }
    static EMidiCursor EdgeCursor(int code);
    // The auto-scroll step of a drag at the client point.
    TPoint AutoScrollDelta(int x, int y) const;
    // The system whose measure rectangle in the first row spans content pixel x.
    const CMidiSystem* FindSystemAt(int x) const;
    // The row at client y, or -1.
    int RowAt(int clientY) const;
    const std::vector<std::vector<std::unique_ptr<CMidiMeasureRect>>>& GetRows() const { return m_rows; }
    // The index of the first measure rectangle of a row (in time order) whose right pixel at the
    // zoom reaches content pixel x: a search by halving, so that a screen costs the same anywhere.
    static size_t FirstReaching(const std::vector<std::unique_ptr<CMidiMeasureRect>>& row, int x, double hzoom);

    // Snap and play start.
    int GetSnapTicks() const;
    int Snap(int tick, int keep) const;
    void SetPlayStart(int tick);
    // Selects every event whose rectangle meets the client rectangle and moves the play start to the
    // earliest of them (or the rectangle's left edge).
    virtual void SelectInRect(const TRect& clientRect);
    virtual bool IsTracking() const { return m_lineDrag || m_rubberBand || m_shuttle; }
    bool IsShuttling() const { return m_shuttle; }

    // Mouse (client pixels).
    virtual void OnSetCursor(int x, int y);
    virtual void TrackMouse(unsigned flags, int x, int y);
    virtual void OnLButtonDown(int x, int y);
    virtual void OnLButtonUp(int x, int y);
    // The button's release will not come (the window goes, or another takes the input): an edit the
    // drag has open is closed without its change.
    virtual void AbandonDrag() {}
    virtual void OnRButtonDown(int x, int y) {}
    virtual void OnRButtonUp(int x, int y);
    // The mouse left the window: the lit rectangle goes dark (not while a drag runs).
    void OnMouseLeave();
    // Timer 2: the drag goes on at the last point while the delta is not zero.
    void OnAutoScrollTimer();

    CMidiRect* GetHotRect() const { return m_hot; }
    int GetEdgeCode() const { return m_edgeCode; }
    int GetRowLineIndex() const { return m_rowLine; }
    int GetColumnLineIndex() const { return m_columnLine; }
    int GetPlayCursorTick() const { return m_playCursor; }
    // Moves the play cursor; style 1 pages, 2 scrolls continuously.
    void MovePlayCursor(int tick, bool forward, int style);
    // Scrolls so that the tick stands at the data area's left edge.
    void ScrollToTick(int tick);

protected:
    IMidiViewHost& Host() const { return m_host; }
    // The first visible content pixel and the data area's pixel size.
    TPoint Scroll() const { return m_host.GetScrollPosition(); }
    void SetHot(CMidiRect* rect);
    // The hot rectangle is dropped without being un-hovered (its rectangles are about to go).
    void ForgetHot();
    void ClearRows();
    // A score voice's instrument has the colour of its voice or staff; the others that of their channel.
    COLORREF ColourOfInstrument(const CMidiInstrument* instrument) const;
    // The event's parameters in the value mode, for a tooltip; empty without an event.
    std::string DescribeEvent(const CMidiTrackEvent* event) const;
    // A note's rectangle joins those of the nearest pieces of its tie chain already laid out.
    void LinkTiePieces(CMidiRect& rect, CMidiNote& note) const;
    // The track of an event may be edited by this view.
    bool IsEditableEvent(const CMidiTrackEvent* event) const;
    int PixelX(int tick) const { return static_cast<int>(tick * m_hzoom); }
    int PixelY(int unit) const { return static_cast<int>(unit * m_vzoom); }
    void PrepareFonts(CDC& dc);
    void MarkAllChanged() { m_changedHeader = m_changedRuler = m_changedHzoom = m_changedVzoom = true; }

    // The outline the piano roll's drag shows, in client pixels.
    std::optional<TRect> m_dragOutline;
    std::vector<std::vector<std::unique_ptr<CMidiMeasureRect>>> m_rows;
    CMidiRect* m_hot = nullptr;
    CMidiRect* m_previousHot = nullptr;
    int m_edgeCode = 0;
    int m_rowLine = -1;
    int m_columnLine = -1;
    bool m_lineDrag = false;
    bool m_firstMove = false;
    bool m_rubberBand = false;
    bool m_shuttle = false;
    TPoint m_anchor;
    TPoint m_last;
    double m_minVertZoom = kMinVertZoom;
    // The fill of the data area, right of the header column and below the ruler.
    COLORREF m_dataColour = kBackground;
    double m_hzoom = 0.175;
    double m_vzoom = 0.25;
    int m_rulerHeight = 20;
    int m_headerWidth = 50;
    CFont m_rowFont;
    CFont m_rulerFont;

private:
    IMidiViewHost& m_host;
    CMidi* m_midi;
    CMidiPart* m_part = nullptr;
    int m_contentEnd = 0;
    std::string m_toolTip;
    std::unordered_map<const CMidiTrackEvent*, CMidiRect*> m_eventRects;
    bool m_changedHeader = true;
    bool m_changedRuler = true;
    bool m_changedHzoom = true;
    bool m_changedVzoom = true;
    int m_playCursor = -1;
    int m_rowFontHeight = 0;
    int m_rulerFontHeight = 0;
};
