/*
 * Shows one part of a MIDI model as rows and measure columns, and turns mouse input into
 * selection, zooming, scrolling, scrubbing and a play start. Layout builds the rects in unzoomed
 * units, ticks across and row units down; zoom, scroll position and margins come in when painting
 * or hit testing. OnSetCursor records the event or line under the mouse, OnLButtonDown picks a
 * drag from that, TrackMouse follows it and OnLButtonUp carries it out. The rects belong to
 * m_rows, while m_hot and m_eventRects hold plain pointers to rects, so a relayout drops the hot
 * ones first.
 */
#include "midi/views/MidiViewBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/gdi/DeviceContext.h"

namespace {
// Font heights are capped at 20 points of a 96-dpi screen.
constexpr int kMaxFontPixels = 20 * 96 / 72;
// Handed to HitEdge together with pixel positions, so the grip of an event's edge does not grow
// with the zoom.
constexpr int kHitTolerance = 2;

// Orders the corners so that a drag in any direction gives a rect with left <= right and top <=
// bottom: (50, 80) and (20, 100) become 20, 80, 50, 100.
TRect Normalized(TPoint a, TPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The grip zone is four pixels wide and lopsided: for a line at 100 it covers 98 to 101.
bool Near(int value, int line) { return value >= line - 2 && value <= line + 1; }

}  // namespace

CMidiViewBase::CMidiViewBase(IMidiViewHost& host, CMidi* midi) : m_host(host), m_midi(midi) {}

// Binary search for the first column whose scaled right edge is at or beyond x; it needs the row
// sorted by right edge, which Layout ensures by adding columns left to right. With right edges
// 1920, 3840 and 5760 at zoom 0.5, x = 1000 gives index 1. Returns row.size() when x lies past the
// last column, so callers must check the index.
size_t CMidiViewBase::FirstReaching(const std::vector<std::unique_ptr<CMidiMeasureRect>>& row, int x, double hzoom) {
    const auto it = std::partition_point(row.begin(), row.end(), [&](const std::unique_ptr<CMidiMeasureRect>& r) {
        return static_cast<int>(r->GetRect().right * hzoom) < x;
    });
    return static_cast<size_t>(it - row.begin());
}

// The rows are cleared in the body, while the event map and the other members are still alive, so
// a rect that unregisters itself on destruction still has a map to work on.
CMidiViewBase::~CMidiViewBase() {
    m_hot = nullptr;
    m_previousHot = nullptr;
    m_rows.clear();
}

// The early return also ends the round trip if the synchronised pane sets the same mode back on
// this view.
void CMidiViewBase::SetValueMode(int mode) {
    if (mode == m_valueMode) return;
    m_valueMode = mode;
    m_host.SyncShowActualPlayback();
}

// Changes the binding and the title but builds no rects: callers follow it with a kUpdateAll
// update, and until then the rows still show the former part.
void CMidiViewBase::SetPart(CMidiPart* part) {
    m_part = part;
    UpdateTitle();
    m_host.SyncPaneTrack();
}

// A later registration for the same event replaces the earlier one, so the map holds one rect per
// event.
void CMidiViewBase::RegisterEventRect(const CMidiTrackEvent* event, CMidiRect* rect) { m_eventRects[event] = rect; }

// Erases the entry only if it still names this rect. If a newer rect was registered for the event
// in the meantime, removing the old one must not take the new entry away.
void CMidiViewBase::UnregisterEventRect(const CMidiTrackEvent* event, const CMidiRect* rect) {
    const auto it = m_eventRects.find(event);
    if (it != m_eventRects.end() && it->second == rect) m_eventRects.erase(it);
}

CMidiRect* CMidiViewBase::GetEventRect(const CMidiTrackEvent* event) const {
    const auto it = m_eventRects.find(event);
    return it != m_eventRects.end() ? it->second : nullptr;
}

// The part has to be bound before the update at the end, since OnUpdate ignores all codes without
// a part. A model without a score is put in written mode by setting the field directly, so the
// other pane is not told.
void CMidiViewBase::OnInitialUpdate() {
    if (m_midi != nullptr) m_midi->SetSnapCommand(m_midi->GetSnapCommand());
    if (m_part == nullptr && m_midi != nullptr) SetPart(m_midi->GetPart(0));
    if (m_midi != nullptr && m_midi->GetScore() == nullptr) m_valueMode = qvmidiview::kWrittenValues;
    OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

// Single entry for model and view changes. Without a part it does nothing, which also silences the
// view after its last part has gone.
void CMidiViewBase::OnUpdate(int32_t code, const CMidiHint* hint) {
    if (m_part == nullptr) return;
    switch (code) {
        case qvmidiview::kUpdateAll: {
            UpdateExtent();
            // The hot event is remembered rather than its rect, because Layout destroys the rects.
            // Afterwards its address serves as a lookup key and is not dereferenced, so an event
            // without a new rect simply leaves nothing hot.
            const CMidiTrackEvent* hotEvent = m_hot != nullptr ? m_hot->GetEvent() : nullptr;
            Layout();
            if (hotEvent != nullptr) {
                if (CMidiRect* rect = GetEventRect(hotEvent)) {
                    m_hot = rect;
                    m_hot->SetHover(true);
                }
            }
            m_host.Invalidate(nullptr);
            break;
        }
        // Playback highlighting reuses the hover state of the event's rect. Hints for events
        // without a track or in another part are dropped.
        case CPlayHighlight::kCode: {
            auto* event = hint != nullptr ? dynamic_cast<CMidiTrackEvent*>(hint->GetObject()) : nullptr;
            const auto* played = dynamic_cast<const CPlayHighlight*>(hint);
            if (event == nullptr || played == nullptr || event->GetTrack() == nullptr ||
                event->GetTrack()->GetPart() != m_part)
                break;
            // In written mode the highlight of a tied note goes to the first note of its chain, so
            // a continuation lights up the rect of the note that began it.
            if (IsWrittenMode()) {
                if (auto* note = dynamic_cast<CMidiNote*>(event)) event = note->GetFirstTiedNote();
            }
            // An event without a rect is skipped; otherwise just its own bounds are repainted,
            // which keeps the cost per played note small.
            if (CMidiRect* rect = GetEventRect(event)) {
                rect->SetHover(played->IsOn());
                const TRect bounds = ModelRectToClient(rect->GetBounds());
                m_host.Invalidate(&bounds);
            }
            break;
        }
        case CPlayTimeHint::kCode: {
            const auto* time = dynamic_cast<const CPlayTimeHint*>(hint);
            if (time == nullptr || !time->IsRunning()) break;
            // The tick is that of this view's part. A negative one still goes to MovePlayCursor,
            // which stores it without scrolling, and OnDraw then leaves the cursor out.
            const int tick = time->GetPartTime(m_part->GetPartIndex());
            MovePlayCursor(tick, time->IsForward(), time->IsScrub() ? 2 : 1);
            if (tick < 0) m_host.Invalidate(nullptr);
            break;
        }
        case CMidiHint::kTrackRemoving:
        case CMidiHint::kTrackRemoved:
        case qvmidiview::kUpdateSelection:
        case qvmidiview::kUpdatePlayStart:
            m_host.Invalidate(nullptr);
            break;
        // Reacts just to the removal of the part on show: it moves to the next part, else to the
        // previous one. With neither left, rects and part pointer are dropped before CloseFrame,
        // so updates arriving during or after the closing find nothing to work on.
        case CMidiHint::kPartRemoving: {
            if (hint == nullptr || hint->GetObject() != m_part || m_midi == nullptr) break;
            CMidiPart* other = m_midi->GetNextPart(m_part);
            if (other == nullptr) other = m_midi->GetPreviousPart(m_part);
            if (other == nullptr) {
                ForgetHot();
                ClearRows();
                m_part = nullptr;
                m_host.CloseFrame();
                break;
            }
            SetPart(other);
            OnUpdate(qvmidiview::kUpdateAll, nullptr);
            break;
        }
        case CMidiHint::kPartRemoved:
        case CMidiHint::kPartInserted:
            UpdateTitle();
            break;
        // Follows another view's scrolling if it shows the same part. The tick goes to the left
        // edge of the data area and no synchronize code is sent on from here, so views do not keep
        // answering one another.
        case qvmidiview::kUpdateSynchronize: {
            const auto* sync = dynamic_cast<const CSynchronizeHint*>(hint);
            if (sync == nullptr || sync->GetTick() < 0 || sync->GetPartIndex() != m_part->GetPartIndex()) break;
            ScrollToTick(sync->GetTick());
            m_host.Invalidate(nullptr);
            m_host.SyncPaneGeometry();
            break;
        }
        // The code is ignored while the model still plays or records or its session is idle;
        // otherwise -1 hides the play cursor.
        case qvmidiview::kUpdatePlaybackEnded:
            if (m_midi != nullptr && (m_midi->IsPlaying() || m_midi->IsRecording() || m_midi->IsSessionIdle())) break;
            m_playCursor = -1;
            m_host.Invalidate(nullptr);
            break;
        default:
            break;
    }
}

// Turns a new height for one row into a vertical zoom for all rows. The change is shared among the
// rows from the first to the dragged one, so that the dragged edge follows the mouse: with rows of
// 40 units and the third pulled to 70, the share is 40 + 30 / 3 = 50 and the zoom grows by 50 /
// 40. Three rows then take the space of 150 old units, 30 more than before. A row without height
// or above the first one changes nothing.
int CMidiViewBase::ResizeRows(int row, int height) {
    const int first = GetFirstRow();
    const int current = GetRowHeight(row);
    if (current <= 0 || row < first) return first;
    const double share = current + (height - current) / (row - first + 1);
    SetVertZoom(share * m_vzoom / current);
    return first;
}

// Must run before the rects are destroyed, as both pointers refer to rects inside m_rows.
void CMidiViewBase::ForgetHot() {
    m_hot = nullptr;
    m_previousHot = nullptr;
}

void CMidiViewBase::ClearRows() { m_rows.clear(); }

// Rebuilds all rects from the part's systems. Each measure of a system adds one column to every
// row from first to end, so these rows have the same number of columns with the same tick borders;
// the ruler, the grid and the column lines rely on that and read the first row alone.
void CMidiViewBase::Layout() {
    ForgetHot();
    ClearRows();
    if (m_part == nullptr) return;
    const int first = GetFirstRow();
    const int end = GetRowEnd();
    // Rows are indexed by their row number, not by their distance from the first one. Entries
    // below the first row stay empty, which is why the loops elsewhere test for empty rows.
    m_rows.resize(static_cast<size_t>(std::max(0, end)));
    // The running tick is kept in 64 bits and clamped for each rect, so a very long part cannot
    // overflow the sum.
    int64_t x = 0;
    for (const CMidiSystem* system = m_part->GetFirstSystem(); system != nullptr; system = system->GetNext()) {
        const int length = system->GetMeasureLength();
        // A system standing for several measures repeats its column: a length of 1920 with a count
        // of 2 gives 0 to 1920 and 1920 to 3840, both with the same measure object.
        for (int k = 0; k < system->GetMeasureCount(); ++k) {
            int y = 0;
            for (int r = first; r < end; ++r) {
                const int height = GetRowHeight(r);
                const CMidiMeasure* measure = GetRowMeasure(system, r);
                // The rect lives on the heap, so its address stays the same when the row's vector
                // grows and pointers taken to it in BuildMeasureRects remain good.
                auto rect = std::make_unique<CMidiMeasureRect>(
                    TRect{ClampMidiTick(x), y, ClampMidiTick(x + length), y + height}, measure, this);
                if (measure != nullptr) BuildMeasureRects(*rect, *measure, r);
                m_rows[static_cast<size_t>(r)].push_back(std::move(rect));
                y += height;
            }
            x += length;
        }
    }
}

// Sums the unzoomed heights and scales once, so rounding does not add up: three rows of 25 units
// at zoom 0.5 give 37 pixels, where rounding each row would give 36. DrawGrid and OnSetCursor
// place the row borders by the same running sum.
int CMidiViewBase::GetContentHeight() const {
    int64_t units = 0;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) units += GetRowHeight(r);
    return static_cast<int>(units * m_vzoom);
}

// Recomputes the content's end and hands the window its scroll sizes. It has to run after a change
// of zoom, margins or part and before ScrollTo, because the window clamps scrolling to these
// sizes. Without a part, the longest part of the model sets the end.
void CMidiViewBase::UpdateExtent() {
    if (m_part != nullptr) {
        m_contentEnd = m_part->GetEndTick();
    } else {
        m_contentEnd = 0;
        if (m_midi != nullptr)
            for (int i = 0; i < m_midi->GetPartCount(); ++i)
                m_contentEnd = std::max(m_contentEnd, m_midi->GetPart(i)->GetEndTick());
    }
    const int width = PixelX(m_contentEnd);
    const int lineX = static_cast<int>(std::ceil(m_hzoom));
    // A vertical line step is half the first row: 40 units at zoom 1.5 give 30 pixels. Both steps
    // are raised to at least 1 below, so a line scroll still moves when there are no rows.
    const int lineY = static_cast<int>(std::ceil(GetRowHeight(GetFirstRow()) * m_vzoom * 0.5));
    m_host.SetScrollSizes(width, GetContentHeight(), std::max(1, lineX), std::max(1, lineY), m_rulerHeight,
                          m_headerWidth);
}

// The extent and the other pane are refreshed even if the clamped zoom is unchanged; only the
// changed flag depends on a difference.
void CMidiViewBase::SetHorzZoom(double zoom) {
    zoom = std::clamp(zoom, kMinHorzZoom, kMaxHorzZoom);
    if (zoom != m_hzoom) {
        m_hzoom = zoom;
        m_changedHzoom = true;
    }
    UpdateExtent();
    m_host.SyncPaneGeometry();
}

// Returns whether the clamped zoom differs. Unlike SetHorzZoom it does not refresh the scroll
// sizes, so the caller has to call UpdateExtent. The flag makes PrepareFonts check the row font at
// the next drawing.
bool CMidiViewBase::SetVertZoom(double zoom) {
    zoom = std::clamp(zoom, m_minVertZoom, kMaxVertZoom);
    if (zoom == m_vzoom) return false;
    m_vzoom = zoom;
    m_changedVzoom = true;
    return true;
}

// The client area without ruler and header. In a window smaller than the margins the rect is empty
// rather than inverted, so its width and height do not go negative.
TRect CMidiViewBase::GetDataArea() const {
    const TRect client = m_host.GetClientRect();
    return {m_headerWidth, m_rulerHeight, std::max(m_headerWidth, client.right), std::max(m_rulerHeight, client.bottom)};
}

// Zooms and brings the model point under (x, y) to the middle of the data area. The point must be
// read first, while the old zoom and scroll position still match the screen.
void CMidiViewBase::ZoomAbout(double hzoom, double vzoom, int x, int y) {
    const TPoint model = ClientToModel(x, y);
    SetHorzZoom(hzoom);
    SetVertZoom(vzoom);
    UpdateExtent();
    const TRect client = m_host.GetClientRect();
    // Half the data area's width, measured from its own left edge: a client width of 1000 with a
    // header of 100 gives 1100 / 2 - 100 = 450. Subtracting it from the point's content pixel
    // gives the scroll position that centres the point.
    const int centreX = (client.left + m_headerWidth + client.right) / 2 - m_headerWidth;
    const int centreY = (client.top + m_rulerHeight + client.bottom) / 2 - m_rulerHeight;
    m_host.ScrollTo(PixelX(model.x) - centreX, PixelY(model.y) - centreY);
    m_host.Invalidate(nullptr);
}

// Changes the zoom without choosing a new scroll position, as wanted after dragging a row or
// measure line.
void CMidiViewBase::SetZoom(double hzoom, double vzoom) {
    SetHorzZoom(hzoom);
    SetVertZoom(vzoom);
    UpdateExtent();
    m_host.Invalidate(nullptr);
}

void CMidiViewBase::ZoomIn() {
    const TRect client = m_host.GetClientRect();
    ZoomAbout(m_hzoom * 2, m_vzoom * 2, (client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

void CMidiViewBase::ZoomOut() {
    const TRect client = m_host.GetClientRect();
    ZoomAbout(m_hzoom * 0.5, m_vzoom * 0.5, (client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

// A click on a margin zooms one axis: the ruler leaves the vertical zoom alone, the row header the
// horizontal one, and the middle of the data area stands in for the missing coordinate. A click in
// the corner changes neither zoom and just centres the view there.
void CMidiViewBase::ZoomAtClick(int x, int y, bool in) {
    const double factor = in ? 1.5 : 1.0 / 1.5;
    const TRect data = GetDataArea();
    double hzoom = m_hzoom * factor;
    double vzoom = m_vzoom * factor;
    if (y < m_rulerHeight) {
        vzoom = m_vzoom;
        y = (data.top + data.bottom) / 2;
    }
    if (x < m_headerWidth) {
        hzoom = m_hzoom;
        x = (data.left + data.right) / 2;
    }
    ZoomAbout(hzoom, vzoom, x, y);
}

// Makes the rect fill the data area, with a separate factor for each axis: 900 pixels of data
// width over a band of 1800 ticks give zoom 0.5. A band that shrinks to no ticks or no units in
// the conversion is ignored, which also keeps the divisions from dividing by zero.
void CMidiViewBase::ZoomToRect(const TRect& clientRect) {
    const TRect model = ClientRectToModel(clientRect);
    if (model.Width() <= 0 || model.Height() <= 0) return;
    const TRect client = m_host.GetClientRect();
    ZoomAbout(static_cast<double>(client.Width() - m_headerWidth) / model.Width(),
              static_cast<double>(client.Height() - m_rulerHeight) / model.Height(),
              (clientRect.left + clientRect.right) / 2, (clientRect.top + clientRect.bottom) / 2);
}

void CMidiViewBase::OnRButtonUp(int x, int y) {
    if (m_host.IsZoomMode()) ZoomAtClick(x, y, false);
}

// Unlike SetHeaderWidth, this leaves UpdateExtent and the repaint to the caller.
void CMidiViewBase::SetRulerHeight(int height) {
    m_rulerHeight = std::max(kMinMargin, height);
    m_changedRuler = true;
}

void CMidiViewBase::SetHeaderWidth(int width) {
    m_headerWidth = std::max(kMinMargin, width);
    m_changedHeader = true;
    UpdateExtent();
    m_host.SyncPaneGeometry();
}

// Converts a tick and an unzoomed row unit to client pixels: tick 1920 at zoom 0.5 with a header
// of 100 and a scroll position of 300 lands at 960 + 100 - 300 = 760.
TPoint CMidiViewBase::TickToClient(int tick, int unit) const {
    const TPoint scroll = Scroll();
    return {PixelX(tick) + m_headerWidth - scroll.x, PixelY(unit) + m_rulerHeight - scroll.y};
}

// The inverse of TickToClient: pixel 760 in the same setting gives (760 + 300 - 100) / 0.5 = 1920.
// Points left of the content or above it come out as zero or negative, so callers in need of a
// tick clamp it to 0.
TPoint CMidiViewBase::ClientToModel(int x, int y) const {
    const TPoint scroll = Scroll();
    return {static_cast<int>((x + scroll.x - m_headerWidth) / m_hzoom),
            static_cast<int>((y + scroll.y - m_rulerHeight) / m_vzoom)};
}

TRect CMidiViewBase::ModelRectToClient(const TRect& rect) const {
    const TPoint a = TickToClient(rect.left, rect.top);
    const TPoint b = TickToClient(rect.right, rect.bottom);
    return {a.x, a.y, b.x, b.y};
}

TRect CMidiViewBase::ClientRectToModel(const TRect& rect) const {
    const TPoint a = ClientToModel(rect.left, rect.top);
    const TPoint b = ClientToModel(rect.right, rect.bottom);
    return {a.x, a.y, b.x, b.y};
}

// The code is a sum of edge bits. 1 and 4 are the horizontal grips, 2 and 8 the vertical ones; 3
// and 12 combine to one diagonal, 6 and 9 to the other, and all four together (15) mean moving.
// Other codes, 0 among them, keep the arrow.
EMidiCursor CMidiViewBase::EdgeCursor(int code) {
    switch (code) {
        case 1:
        case 4:
            return EMidiCursor::kSizeWE;
        case 2:
        case 8:
            return EMidiCursor::kSizeNS;
        case 3:
        case 12:
            return EMidiCursor::kSizeNWSE;
        case 6:
        case 9:
            return EMidiCursor::kSizeNESW;
        case 15:
            return EMidiCursor::kSizeAll;
        default:
            return EMidiCursor::kArrow;
    }
}

// Gives half the distance by which the mouse has left the data area, limited so that scrolling
// stops at the content's borders: 40 pixels past the right edge scroll by 20, or by what is left.
// An overshoot of one pixel rounds to 0. One axis moves at a time, and the horizontal one goes
// first.
TPoint CMidiViewBase::AutoScrollDelta(int x, int y) const {
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const TRect client = m_host.GetClientRect();
    const int maxX = std::max(0, PixelX(m_contentEnd) - data.Width());
    const int maxY = std::max(0, GetContentHeight() - data.Height());
    TPoint delta;
    if (x < data.left) {
        delta.x = std::max((x - data.left) / 2, -scroll.x);
    } else if (x > data.right) {
        delta.x = std::min((x - data.right) / 2, std::max(0, maxX - scroll.x));
    } else if (y < data.top) {
        delta.y = std::max((y - data.top) / 2, -scroll.y);
    } else if (y > data.bottom) {
        delta.y = std::min((y - data.bottom) / 2, std::max(0, maxY - scroll.y));
    }
    (void)client;
    return delta;
}

// Takes a content pixel, not a client one. Null means that x lies before the first or after the
// last column, or that the column has no measure. On a border between two columns the left one is
// chosen, since FirstReaching accepts a right edge equal to x.
const CMidiSystem* CMidiViewBase::FindSystemAt(int x) const {
    const int first = GetFirstRow();
    if (first < 0 || static_cast<size_t>(first) >= m_rows.size()) return nullptr;
    const auto& row = m_rows[static_cast<size_t>(first)];
    const size_t i = FirstReaching(row, x, m_hzoom);
    if (i >= row.size() || PixelX(row[i]->GetRect().left) > x) return nullptr;
    const CMidiMeasure* measure = row[i]->GetMeasure();
    return measure != nullptr ? measure->GetSystem() : nullptr;
}

// Compares in unzoomed units. A row owns its top edge but not its bottom one, so neighbours do not
// both claim a border; -1 means that no row lies there.
int CMidiViewBase::RowAt(int clientY) const {
    const int y = ClientToModel(0, clientY).y;
    for (int r = GetFirstRow(); r < GetRowEnd() && static_cast<size_t>(r) < m_rows.size(); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        if (row.empty()) continue;
        const TRect& rect = row.front()->GetRect();
        if (y >= rect.top && y < rect.bottom) return r;
    }
    return -1;
}

// At least 1, because Snap divides by it.
int CMidiViewBase::GetSnapTicks() const { return m_midi != nullptr ? std::max(1, m_midi->GetSnapGrid()) : 1; }

// Rounds to the nearest grid tick, or to keep if that is strictly nearer. With a grid of 480, tick
// 700 goes to 480 and 730 to 960, while 700 with keep 680 gives 680. A tick exactly halfway goes
// down.
int CMidiViewBase::Snap(int tick, int keep) const {
    if (m_midi == nullptr) return tick;
    const int s = GetSnapTicks();
    // The second modulo makes the rest non-negative for negative ticks: -100 with a grid of 480
    // leaves 380 and so rounds up to 0.
    const int rest = ((tick % s) + s) % s;
    const int rounded = rest > s / 2 ? tick - rest + s : tick - rest;
    return std::abs(tick - keep) < std::abs(tick - rounded) ? keep : rounded;
}

// Snaps the tick and stores it in the model. The kept tick 0 lies on the grid anyway, so it does
// not alter the rounding. The notification skips this view, hence the repaint of its own.
void CMidiViewBase::SetPlayStart(int tick) {
    if (m_midi == nullptr) return;
    m_midi->SetPlayStart(Snap(tick, 0));
    m_host.NotifyMidiViews(qvmidiview::kUpdatePlayStart, nullptr);
    m_host.Invalidate(nullptr);
}

// An instrument bound to a staff shows its own colour; the others take the program's colour of
// their channel.
COLORREF CMidiViewBase::ColourOfInstrument(const CMidiInstrument* instrument) const {
    if (instrument == nullptr) return CMidiRect::kDefaultFill;
    if (instrument->GetStaffBinding() != nullptr) return instrument->GetColor();
    return m_host.GetChannelColour(instrument->GetChannel());
}

// Joins the event's parameter texts with two spaces, in the current value mode, leaving out
// parameter 1 and empty texts. A null event gives an empty string.
std::string CMidiViewBase::DescribeEvent(const CMidiTrackEvent* event) const {
    if (event == nullptr) return {};
    std::string text;
    const int mode = IsWrittenMode() ? 1 : 0;
    for (int n = 0; n < event->GetParamCount(); ++n) {
        if (n == 1) continue;
        const std::string part = event->GetParamText(n, mode);
        if (part.empty()) continue;
        if (!text.empty()) text += "  ";
        text += part;
    }
    return text;
}

// Connects the rect with the nearest earlier and later pieces of the tie that have a rect
// registered, passing over those without one. A piece whose rect is registered later is not found
// here, so the order of building matters. The comparison with the note itself ends the walk if the
// chain leads back to it.
void CMidiViewBase::LinkTiePieces(CMidiRect& rect, CMidiNote& note) const {
    for (CMidiNote* piece = note.GetTiePrevious(); piece != nullptr && piece != &note; piece = piece->GetTiePrevious()) {
        if (CMidiRect* left = GetEventRect(piece)) {
            rect.LinkLeft(left);
            break;
        }
    }
    for (CMidiNote* piece = note.GetTieNext(); piece != nullptr && piece != &note; piece = piece->GetTieNext()) {
        if (CMidiRect* right = GetEventRect(piece)) {
            rect.LinkRight(right);
            break;
        }
    }
}

bool CMidiViewBase::IsEditableEvent(const CMidiTrackEvent* event) const {
    const CMidiTrack* track = event != nullptr ? event->GetTrack() : nullptr;
    return track != nullptr && track->IsEditable();
}

// Selects the events whose scaled bounds touch the band and puts the play start at the earliest of
// them. It clears no earlier selection itself. The comparison is made in content pixels, and
// touching edges count, so even a band without area, as left by a plain click, can hit an event.
void CMidiViewBase::SelectInRect(const TRect& clientRect) {
    const TPoint scroll = Scroll();
    TRect px = clientRect;
    px.Offset(scroll.x - m_headerWidth, scroll.y - m_rulerHeight);
    int earliest = -1;
    for (int r = GetFirstRow(); r < GetRowEnd() && static_cast<size_t>(r) < m_rows.size(); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        if (row.empty()) continue;
        // Rows run downwards and columns to the right, so the first one beyond the band ends its
        // loop.
        if (PixelY(row.front()->GetRect().top) > px.bottom) break;
        for (size_t i = FirstReaching(row, px.left, m_hzoom); i < row.size(); ++i) {
            const CMidiMeasureRect& measureRect = *row[i];
            if (PixelX(measureRect.GetRect().left) > px.right) break;
            for (const auto& rect : measureRect.GetRects()) {
                const TRect b = rect->GetBounds();
                const TRect scaled{PixelX(b.left), PixelY(b.top), PixelX(b.right), PixelY(b.bottom)};
                if (scaled.left > px.right || scaled.right < px.left || scaled.top > px.bottom || scaled.bottom < px.top)
                    continue;
                CMidiTrackEvent* event = rect->GetEvent();
                if (event == nullptr) continue;
                event->Select();
                // The play start follows the values on show: the written time in written mode, the
                // performed one otherwise.
                const int time = IsWrittenMode() ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime();
                if (earliest < 0 || time < earliest) earliest = time;
            }
        }
    }
    // Without a hit, the band's left edge becomes the play start. SetPlayStart snaps either value
    // to the grid.
    SetPlayStart(earliest >= 0 ? earliest : std::max(0, ClientToModel(clientRect.left, 0).x));
}

// Does not reset the former hot rect; OnSetCursor has already done that when it calls this.
void CMidiViewBase::SetHot(CMidiRect* rect) {
    m_hot = rect;
    if (rect != nullptr) rect->SetHover(true);
}

// Hit-tests the mouse position and leaves the result for the button handlers: m_hot and m_edgeCode
// for an event, m_rowLine and m_columnLine for a line. For the lines -1 means none, 0 the margin's
// own edge, and n the far edge of the nth row or column. A line drag freezes all this, so the line
// picked at the start stays the dragged one.
void CMidiViewBase::OnSetCursor(int x, int y) {
    if (m_lineDrag) return;
    m_previousHot = m_hot;
    if (m_hot != nullptr) m_hot->SetHover(false);
    m_hot = nullptr;
    m_edgeCode = 0;
    m_rowLine = -1;
    m_columnLine = -1;
    EMidiCursor cursor = EMidiCursor::kArrow;
    // Zoom mode offers neither events nor lines, so the state just reset stays empty and only the
    // former hot rect needs repainting.
    if (m_host.IsZoomMode()) {
        if (m_previousHot != nullptr) {
            const TRect bounds = ModelRectToClient(m_previousHot->GetBounds());
            m_host.Invalidate(&bounds);
        }
        m_host.SetCursorShape(EMidiCursor::kZoom);
        return;
    }
    const int first = GetFirstRow();
    if (first < 0 || static_cast<size_t>(first) >= m_rows.size()) {
        m_host.SetCursorShape(cursor);
        return;
    }
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    if (x >= data.left && y >= data.top) {
        const int px = x - m_headerWidth + scroll.x;
        const int py = y - m_rulerHeight + scroll.y;
        const int end = std::min(GetRowEnd(), static_cast<int>(m_rows.size()));
        for (int r = first; r < end && m_hot == nullptr; ++r) {
            const auto& row = m_rows[static_cast<size_t>(r)];
            for (size_t i = FirstReaching(row, px, m_hzoom); i < row.size(); ++i) {
                const CMidiMeasureRect& measureRect = *row[i];
                const TRect& m = measureRect.GetRect();
                const int left = PixelX(m.left);
                const int top = PixelY(m.top);
                if (left > px) break;
                // The right and bottom borders count as inside, so neighbours share them. If
                // nothing is found in a row, the loop over the rows goes on to the next one.
                if (px > PixelX(m.right) || py < top || py > PixelY(m.bottom)) continue;
                // FindAt and HitEdge expect pixels relative to the measure's top-left corner.
                if (CMidiRect* rect = measureRect.FindAt(px - left, py - top, m_hzoom, m_vzoom)) {
                    SetHot(rect);
                    if (IsWrittenMode() && IsEditableEvent(rect->GetEvent())) {
                        int code = rect->HitEdge(px - left, py - top, kHitTolerance, m_hzoom, m_vzoom);
                        // A corner that includes the left or right edge is reduced to that
                        // horizontal edge, so such a grip changes the time extent and not the
                        // height as well. The move code passes unchanged.
                        if (code != kEdgeMove && (code & (kEdgeLeft | kEdgeRight)) != 0) code &= kEdgeLeft | kEdgeRight;
                        m_edgeCode = code;
                        cursor = EdgeCursor(code);
                    }
                }
                break;
            }
        }
    } else {
        if (x >= m_headerWidth && Near(y, m_rulerHeight)) {
            cursor = EMidiCursor::kSizeNS;
            m_rowLine = 0;
        }
        if (x < m_headerWidth && y > m_rulerHeight) {
            const int end = std::min(GetRowEnd(), static_cast<int>(m_rows.size()));
            int64_t units = 0;
            // Finds the row borders from the same running sum as DrawGrid, so the grip lies on the
            // drawn line even when rounding shifts it.
            for (int r = first; r < GetRowEnd(); ++r) {
                units += GetRowHeight(r);
                const int bottom = static_cast<int>(units * m_vzoom) + m_rulerHeight - scroll.y;
                if (bottom > data.bottom + 2) break;
                if (Near(y, bottom)) {
                    cursor = EMidiCursor::kSizeNS;
                    m_rowLine = r - first + 1;
                    break;
                }
            }
            (void)end;
        }
        if (y >= m_rulerHeight && Near(x, m_headerWidth)) {
            cursor = EMidiCursor::kSizeWE;
            m_columnLine = 0;
        }
        if (y < m_rulerHeight && x > m_headerWidth) {
            const auto& row = m_rows[static_cast<size_t>(first)];
            const int px = x - m_headerWidth + scroll.x;
            // The search starts two pixels early because the grip zone reaches past the line: a
            // border just left of the mouse must still be found.
            for (size_t i = FirstReaching(row, px - 2, m_hzoom); i < row.size(); ++i) {
                const int right = PixelX(row[i]->GetRect().right);
                if (right > px + 2) break;
                if (Near(px, right)) {
                    cursor = EMidiCursor::kSizeWE;
                    m_columnLine = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
    }
    m_host.SetCursorShape(cursor);
    // Tool tip and repaint happen just when the hot rect changes, so moving within one event
    // causes no flicker. Both the old and the new rect are repainted, slightly enlarged; right and
    // bottom get one pixel more because those edges are excluded from a repaint rect.
    if (m_hot != m_previousHot) {
        m_host.SetToolTip(GetToolTipText(m_hot));
        for (const CMidiRect* rect : {m_previousHot, m_hot}) {
            if (rect == nullptr) continue;
            const TRect bounds = ModelRectToClient(rect->GetBounds());
            const TRect grown{bounds.left - 2, bounds.top - 2, bounds.right + 3, bounds.bottom + 3};
            m_host.Invalidate(&grown);
        }
    }
}

// Follows a drag in progress and shows the position under the mouse. OnAutoScrollTimer calls it as
// well, with the last known position.
void CMidiViewBase::TrackMouse(unsigned, int x, int y) {
    if (m_part != nullptr) m_host.SetStatusText(kPositionPane, m_part->FormatPosition(std::max(0, ClientToModel(x, y).x)));
    if (m_lineDrag || m_rubberBand) {
        const TPoint delta = AutoScrollDelta(x, y);
        if (delta.x != 0 || delta.y != 0) {
            const TPoint scroll = Scroll();
            m_host.ScrollTo(scroll.x + delta.x, scroll.y + delta.y);
            // The position is read back because the window may clamp the scroll. Moving the anchor
            // by the distance really covered keeps it over the same content: after scrolling 20
            // pixels to the right, an anchor at 300 goes to 280.
            const TPoint moved = Scroll();
            m_anchor.x -= moved.x - scroll.x;
            m_anchor.y -= moved.y - scroll.y;
        }
        m_last = {x, y};
        m_firstMove = false;
        m_host.Invalidate(nullptr);
    } else if (m_shuttle) {
        const TPoint delta = AutoScrollDelta(x, y);
        if (delta.x != 0 || delta.y != 0) {
            const TPoint scroll = Scroll();
            m_host.ScrollTo(scroll.x + delta.x, scroll.y + delta.y);
        }
        m_last = {x, y};
        // The tick is taken after the scroll, so scrubbing continues at the content now under the
        // mouse.
        if (m_host.IsScrubbing()) m_host.ScrubTo(std::max(0, ClientToModel(x, y).x));
    }
}

// Ignored during a drag, since the mouse may leave the window then and the hot state must survive.
void CMidiViewBase::OnMouseLeave() {
    if (IsTracking()) return;
    if (m_hot != nullptr) {
        m_hot->SetHover(false);
        const TRect bounds = ModelRectToClient(m_hot->GetBounds());
        const TRect grown{bounds.left - 2, bounds.top - 2, bounds.right + 3, bounds.bottom + 3};
        m_host.Invalidate(&grown);
    }
    m_hot = nullptr;
    m_previousHot = nullptr;
    m_edgeCode = 0;
    m_host.SetToolTip({});
}

// Keeps the view scrolling while the mouse rests outside the data area and sends no moves. With
// nothing left to scroll it does nothing.
void CMidiViewBase::OnAutoScrollTimer() {
    if (!IsTracking()) return;
    const TPoint delta = AutoScrollDelta(m_last.x, m_last.y);
    if (delta.x != 0 || delta.y != 0) TrackMouse(0, m_last.x, m_last.y);
}

// Chooses the action by priority: a zoom band in zoom mode, then a line found by OnSetCursor, then
// scrubbing, then a selection band. The band needs written mode, so a press in performed mode
// starts no drag and ends as a plain click. Scrubbing may start on the ruler too, as y is not
// checked.
void CMidiViewBase::OnLButtonDown(int x, int y) {
    m_anchor = m_last = {x, y};
    const TRect data = GetDataArea();
    if (m_host.IsZoomMode()) {
        if (x >= data.left && y >= data.top) {
            m_rubberBand = true;
            m_firstMove = true;
            m_host.SetCapture(true);
        }
    } else if (m_rowLine >= 0 || m_columnLine >= 0) {
        m_lineDrag = true;
        m_firstMove = true;
        m_host.SetCapture(true);
    } else if (m_host.IsShuttleOn() && x >= data.left && m_midi != nullptr) {
        m_host.StartScrub(std::max(0, ClientToModel(x, y).x));
        m_shuttle = true;
        m_host.SetCapture(true);
    } else if (x >= data.left && y >= data.top && IsWrittenMode()) {
        m_rubberBand = true;
        m_firstMove = true;
        m_host.SetCapture(true);
    }
    // Line drags get no timer; they scroll just when the mouse moves.
    if (IsTracking() && !m_lineDrag) m_host.SetAutoScrollTimer(true);
}

// Carries out the drag that OnLButtonDown began, or treats the release as a click, and then resets
// the tracking state and releases the capture.
void CMidiViewBase::OnLButtonUp(int x, int y) {
    m_host.SetAutoScrollTimer(false);
    m_last = {x, y};
    const int first = GetFirstRow();
    const bool lineOk = m_lineDrag && first >= 0 && static_cast<size_t>(first) < m_rows.size();
    const bool zoomMode = m_host.IsZoomMode();
    const TRect band = Normalized(m_anchor, m_last);
    // In zoom mode a band must be over 5 pixels in both directions; a smaller one falls through to
    // the last branch and counts as a click that zooms in. Outside zoom mode a band of any size
    // selects.
    const bool bandOk = m_rubberBand && (!zoomMode || (band.Width() > 5 && band.Height() > 5));
    if (lineOk || bandOk) {
        if (m_rubberBand && zoomMode) {
            ZoomToRect(band);
        } else if (m_rubberBand) {
            if (IsWrittenMode()) {
                SelectInRect(Normalized(m_anchor, m_last));
                m_host.UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
            }
        } else {
            const double oldH = m_hzoom;
            const double oldV = m_vzoom;
            bool zoomed = false;
            if (m_rowLine == 0) {
                SetRulerHeight(y + m_rulerHeight - m_anchor.y);
                UpdateExtent();
                m_host.Invalidate(nullptr);
            } else if (m_rowLine > 0) {
                const int row = first + m_rowLine - 1;
                // The mouse's travel is divided by the zoom because row heights are in unzoomed
                // units.
                ResizeRows(row, GetRowHeight(row) + static_cast<int>((y - m_anchor.y) / m_vzoom));
                zoomed = true;
            } else if (m_columnLine == 0) {
                SetHeaderWidth(x + m_headerWidth - m_anchor.x);
                m_host.Invalidate(nullptr);
            } else if (m_columnLine > 0) {
                const auto& row = m_rows[static_cast<size_t>(first)];
                if (static_cast<size_t>(m_columnLine) <= row.size()) {
                    const int right = row[static_cast<size_t>(m_columnLine - 1)]->GetRect().right;
                    // The zoom is chosen so that the dragged border lands under the mouse. A
                    // measure ending at tick 3840 stands at pixel 480 with zoom 0.125; pulled 96
                    // pixels to the right, it gives 576 / 3840 = 0.15. A border dragged to pixel 0
                    // or beyond is ignored, as it would give no usable zoom.
                    const int position = PixelX(right) + (x - m_anchor.x);
                    if (right > 0 && position > 0) {
                        m_hzoom = std::clamp(static_cast<double>(position) / right, kMinHorzZoom, kMaxHorzZoom);
                        zoomed = true;
                    }
                }
            }
            if (zoomed) {
                const double newH = m_hzoom;
                const double newV = m_vzoom;
                // The branches above have already written the new zoom into the members. The old
                // values are put back so that SetZoom sees a real change, sets its flags and
                // refreshes the extent.
                m_hzoom = oldH;
                m_vzoom = oldV;
                SetZoom(newH, newV);
            }
        }
    } else if (m_shuttle) {
        m_shuttle = false;
        m_host.EndScrub();
    } else if (!zoomMode) {
        // A plain click outside zoom mode places the play start and clears the selection.
        SetPlayStart(std::max(0, ClientToModel(x, y).x));
        if (m_midi != nullptr) m_midi->DeselectAll(true);
        m_host.UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
    } else {
        ZoomAtClick(x, y, true);
    }
    m_rubberBand = false;
    m_lineDrag = false;
    m_shuttle = false;
    m_host.SetCapture(false);
    m_host.Invalidate(nullptr);
}

void CMidiViewBase::ScrollToTick(int tick) {
    m_host.ScrollTo(PixelX(tick), Scroll().y);
}

// Scrolls only when the cursor has left the visible data, then stores the tick; a negative tick
// hides the cursor. Style 1 turns a page: going forward the cursor reappears at the left edge,
// going backward at the right one. Other styles, used for scrubbing, keep it near the edge it
// crossed, a tenth of the client width inside: with a client of 1000 and a header of 100, 800
// going forward and 100 going backward.
void CMidiViewBase::MovePlayCursor(int tick, bool forward, int style) {
    if (tick >= 0) {
        const int x = TickToClient(tick, 0).x;
        const TRect client = m_host.GetClientRect();
        if (x > client.right || x < m_headerWidth) {
            const int dataWidth = client.right - m_headerWidth;
            int target = 0;
            if (style == 1) target = forward ? 0 : dataWidth;
            else target = forward ? dataWidth - client.Width() / 10 : client.Width() / 10;
            m_host.ScrollTo(PixelX(tick) - target, Scroll().y);
            m_host.SyncPaneGeometry();
        }
    }
    m_playCursor = tick;
    m_host.Invalidate(nullptr);
}

void CMidiViewBase::UpdateTitle() {
    if (m_part != nullptr) m_host.SetTitleSuffix(m_part->GetDisplayName(false));
}

// Makes the fonts before the first drawing and again when a flagged change gives another pixel
// height, so zooming at the cap creates nothing new. A ruler of 30 pixels gives a font of 20; one
// of 60 would give 40 and is cut to 26.
void CMidiViewBase::PrepareFonts(CDC& dc) {
    if (m_changedVzoom || !m_rowFont.IsCreated()) {
        const int height = std::min(kMaxFontPixels, std::max(1, static_cast<int>(GetLabelHeight() * m_vzoom) - 2));
        if (height != m_rowFontHeight || !m_rowFont.IsCreated()) {
            TLogFont font;
            // A negative height asks GDI for the character height without the internal leading.
            font.height = -height;
            font.SetFaceName("Arial");
            m_rowFont.CreateFontIndirect(font);
            m_rowFontHeight = height;
        }
    }
    if (m_changedRuler || !m_rulerFont.IsCreated()) {
        const int height = std::min(kMaxFontPixels, std::max(1, 2 * m_rulerHeight / 3));
        if (height != m_rulerFontHeight || !m_rulerFont.IsCreated()) {
            TLogFont font;
            font.height = -height;
            font.SetFaceName("Arial");
            m_rulerFont.CreateFontIndirect(font);
            m_rulerFontHeight = height;
        }
    }
    (void)dc;
}

// Paints the content, then the drag marks and the play cursor on top in client coordinates. The
// origin and clip region are reset first, since the overlays cross the margins.
void CMidiViewBase::OnDraw(CDC& dc) {
    PrepareFonts(dc);
    Paint(dc);
    dc.SetViewportOrg({0, 0});
    dc.SelectClipRgn(nullptr);
    const TRect data = GetDataArea();
    // A dragged line appears only after the first mouse move, so merely pressing on a border draws
    // nothing.
    if (m_rubberBand || (m_lineDrag && !m_firstMove) || m_dragOutline) {
        const CPen grey(kPenSolid, 0, 0x808080);
        CBrush hollow;
        hollow.CreateHollowBrush();
        const CPen oldPen = dc.SelectObject(grey);
        const CBrush oldBrush = dc.SelectObject(hollow);
        if (m_rubberBand) {
            TRect band = Normalized(m_anchor, m_last);
            // GDI leaves out the right and bottom edge of a rectangle, so it is enlarged by one
            // pixel to reach the mouse position.
            band.right += 1;
            band.bottom += 1;
            dc.Rectangle(band);
        } else if (m_lineDrag && m_rowLine >= 0) {
            dc.MoveTo(0, m_last.y);
            dc.LineTo(data.right, m_last.y);
        } else if (m_lineDrag && m_columnLine >= 0) {
            dc.MoveTo(m_last.x, 0);
            dc.LineTo(m_last.x, data.bottom);
        }
        if (m_dragOutline) {
            // The outline of a dragged event must not run over the ruler or the header, so it is
            // clipped to the data area, unlike the band and the lines.
            const CRgn clip(data);
            dc.SelectClipRgn(&clip);
            TRect outline = *m_dragOutline;
            outline.right += 1;
            outline.bottom += 1;
            dc.Rectangle(outline);
            dc.SelectClipRgn(nullptr);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    if (m_playCursor >= 0) {
        const int x = TickToClient(m_playCursor, 0).x;
        // The cursor is left out over the row header and past the end of the content. Its line
        // starts in the ruler and stops at the last row or the window's edge.
        const int contentRight = PixelX(m_contentEnd) + m_headerWidth - Scroll().x;
        if (x >= m_headerWidth && x <= contentRight) {
            const CPen pen(kPenSolid, 1, kPlayCursorColour);
            const CPen old = dc.SelectObject(pen);
            dc.MoveTo(x, 0);
            dc.LineTo(x, m_rulerHeight + std::min(GetContentHeight(), data.Height()));
            dc.SelectObject(old);
        }
    }
    // The flags are cleared after painting, because PrepareFonts reads them at the start of the
    // next drawing.
    m_changedHeader = m_changedRuler = m_changedHzoom = m_changedVzoom = false;
}

// Paints from back to front: background, margins with ruler and row headers, then the data area.
// Clip regions are in device pixels and ignore the viewport origin, so they are built from client
// coordinates although the origin is shifted for the content.
void CMidiViewBase::Paint(CDC& dc) {
    const TRect client = m_host.GetClientRect();
    const TPoint scroll = Scroll();
    const int contentHeight = GetContentHeight();
    const int contentWidth = PixelX(m_contentEnd);
    const int contentBottom = m_rulerHeight + contentHeight - scroll.y;
    dc.FillSolidRect(client, 0xFFFFFF);
    dc.FillSolidRect({m_headerWidth, m_rulerHeight, client.right, std::min(client.bottom, contentBottom)}, m_dataColour);
    const CPen frame(kPenSolid, 2, 0);
    CBrush hollow;
    hollow.CreateHollowBrush();
    CPen oldPen = dc.SelectObject(frame);
    CBrush oldBrush = dc.SelectObject(hollow);
    const int rulerWidth = std::max(client.Width(), contentWidth + m_headerWidth) + 1;
    dc.Rectangle({0, 0, rulerWidth, m_rulerHeight});
    dc.Rectangle({0, 0, m_headerWidth, contentBottom + 1});
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);

    const CFont oldFont = dc.SelectObject(m_rulerFont);
    // The ruler scrolls sideways only, and the row headers below only up and down; hence each gets
    // an origin with one scrolled axis.
    dc.SetViewportOrg({m_headerWidth - scroll.x, 0});
    const CRgn rulerClip(TRect{m_headerWidth, 0, client.right, m_rulerHeight});
    dc.SelectClipRgn(&rulerClip);
    DrawRuler(dc);
    dc.SelectObject(m_rowFont);
    dc.SetViewportOrg({0, m_rulerHeight - scroll.y});
    const CRgn headerClip(TRect{0, m_rulerHeight, m_headerWidth, client.bottom});
    dc.SelectClipRgn(&headerClip);
    DrawRowHeaders(dc);
    dc.SelectObject(oldFont);
    dc.SetViewportOrg({0, 0});
    dc.SelectClipRgn(nullptr);
    oldPen = dc.SelectObject(frame);
    oldBrush = dc.SelectObject(hollow);
    dc.Rectangle({0, 0, m_headerWidth, m_rulerHeight});
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);

    const CRgn dataClip(GetDataArea());
    dc.SelectClipRgn(&dataClip);
    // The order matters: the range fill would cover the grid lines, and the events must lie on top
    // of both.
    DrawSelectedRanges(dc);
    DrawGrid(dc);
    DrawEvents(dc);
    dc.SelectClipRgn(nullptr);
}

// Draws the bar line at the right border in any case, but the number only where it fits with a
// pixel to spare on each side: a measure 30 pixels wide takes a text of up to 28.
void CMidiViewBase::DrawMeasureNumber(CDC& dc, int x0, int x1, int number) {
    const CPen bar(kPenSolid, 1, 0);
    const CPen old = dc.SelectObject(bar);
    dc.MoveTo(x1, 0);
    dc.LineTo(x1, m_rulerHeight - 1);
    dc.SelectObject(old);
    if (x1 - x0 <= 1) return;
    const std::string text = std::to_string(number);
    const TSize size = dc.GetTextExtent(text);
    if (size.cx > x1 - x0 - 2) return;
    const uint32_t align = dc.SetTextAlign(kTextAlignCenter | kTextAlignTop);
    const int mode = dc.SetBkMode(kBkTransparent);
    dc.TextOut((x0 + x1) / 2, (m_rulerHeight - size.cy) / 2, text);
    dc.SetBkMode(mode);
    dc.SetTextAlign(align);
}

// Numbers the columns from 1 by their position in the first row. Past the last measure it
// continues the count with empty measures of the last one's width, so the ruler fills the window.
void CMidiViewBase::DrawRuler(CDC& dc) {
    const int first = GetFirstRow();
    if (first < 0 || static_cast<size_t>(first) >= m_rows.size()) return;
    const auto& row = m_rows[static_cast<size_t>(first)];
    const TRect data = GetDataArea();
    const int visLeft = Scroll().x;
    const int visRight = visLeft + data.Width();
    size_t i = FirstReaching(row, visLeft, m_hzoom);
    int counter = static_cast<int>(i) + 1;
    for (; i < row.size(); ++i, ++counter) {
        const int left = PixelX(row[i]->GetRect().left);
        if (left > visRight) return;
        DrawMeasureNumber(dc, left, PixelX(row[i]->GetRect().right), counter);
    }
    if (row.empty()) return;
    const int width = PixelX(row.back()->GetRect().right) - PixelX(row.back()->GetRect().left);
    if (width <= 0) return;
    int left = PixelX(row.back()->GetRect().right);
    // Jumps over the empty measures left of the view instead of drawing them. With the content
    // ending at 1000, a width of 100 and the view starting at 1250, skip is 2: drawing resumes at
    // 1200, which is still partly visible, and the number rises by 2.
    if (left < visLeft) {
        const int skip = (visLeft - left) / width;
        left += skip * width;
        counter += skip;
    }
    for (; left <= visRight; left += width, ++counter) DrawMeasureNumber(dc, left, left + width, counter);
}

void CMidiViewBase::DrawRowHeaders(CDC& dc) {
    const TRect data = GetDataArea();
    const int visTop = Scroll().y;
    const int visBottom = visTop + data.Height();
    for (int r = GetFirstRow(); r < GetRowEnd() && static_cast<size_t>(r) < m_rows.size(); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        if (row.empty()) continue;
        const int top = PixelY(row.front()->GetRect().top);
        const int bottom = PixelY(row.front()->GetRect().bottom);
        if (top > visBottom) break;
        if (bottom >= visTop) DrawRowHeader(dc, top, bottom, r);
    }
}

// Draws the row separators, the beat and bar lines and the play start in content pixels. Vertical
// lines end at the last row, while their pattern runs on past the last measure to the right edge
// of the view.
void CMidiViewBase::DrawGrid(CDC& dc) {
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const int visLeft = scroll.x;
    const int visRight = visLeft + data.Width();
    const int visTop = scroll.y;
    const int contentHeight = GetContentHeight();
    const int visBottom = std::min(visTop + data.Height(), contentHeight);
    const TPoint origin = dc.GetViewportOrg();
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight - scroll.y});

    const CPen separator(kPenSolid, 2, 0);
    CPen old = dc.SelectObject(separator);
    int64_t units = 0;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        units += GetRowHeight(r);
        const int y = static_cast<int>(units * m_vzoom);
        if (y < visTop) continue;
        if (y > visTop + data.Height()) break;
        dc.MoveTo(visLeft, y);
        dc.LineTo(visRight, y);
    }
    const int first = GetFirstRow();
    if (first >= 0 && static_cast<size_t>(first) < m_rows.size()) {
        const CPen beatPen(kPenSolid, 1, kBeatColour);
        const CPen barPen(kPenSolid, 1, kBarColour);
        // Draws the beat lines inside a cell and then the bar line at its right border; the left
        // border belongs to the cell before. The beat tick runs in 64 bits, so a cell near the
        // largest tick cannot overflow it.
        const auto drawCell = [&](int leftTick, int rightTick, int beat) {
            dc.SelectObject(beatPen);
            if (beat > 0) {
                for (int64_t t = int64_t(leftTick) + beat; t < rightTick; t += beat) {
                    const int x = PixelX(static_cast<int>(t));
                    if (x > visRight) break;
                    if (x < visLeft) continue;
                    dc.MoveTo(x, visTop);
                    dc.LineTo(x, visBottom);
                }
            }
            dc.SelectObject(barPen);
            const int x = PixelX(rightTick);
            dc.MoveTo(x, visTop);
            dc.LineTo(x, visBottom);
        };
        const auto& row = m_rows[static_cast<size_t>(first)];
        // Beat lines closer than 3 pixels are left out.
        const auto beatOf = [&](const CMidiMeasureRect& rect) {
            const CMidiMeasure* measure = rect.GetMeasure();
            int beat = measure != nullptr && measure->GetSystem() != nullptr ? measure->GetSystem()->GetBeatLength() : 0;
            // A column without a measure or beat length borrows the beat of the part's first
            // system.
            if (beat <= 0 && m_part != nullptr && m_part->GetFirstSystem() != nullptr)
                beat = m_part->GetFirstSystem()->GetBeatLength();
            return beat * m_hzoom >= 3 ? beat : 0;
        };
        for (size_t i = FirstReaching(row, visLeft, m_hzoom); i < row.size(); ++i) {
            const TRect& r = row[i]->GetRect();
            if (PixelX(r.left) > visRight) break;
            drawCell(r.left, r.right, beatOf(*row[i]));
        }
        if (!row.empty()) {
            const TRect& last = row.back()->GetRect();
            const int width = last.Width();
            const int beat = beatOf(*row.back());
            // A cell narrower than one pixel is not repeated, as the loop would draw a huge number
            // of lines on top of one another.
            if (width > 0 && PixelX(width) > 0) {
                int64_t left = last.right;
                // Skips the whole cells left of the view; the division rounds down, so the first
                // cell drawn begins at or before the left edge. The loop's upper limit keeps left
                // + width within 32 bits.
                if (PixelX(last.right) < visLeft) left += int64_t((visLeft - PixelX(last.right)) / m_hzoom / width) * width;
                for (; left <= INT32_MAX - width && PixelX(static_cast<int>(left)) <= visRight; left += width)
                    drawCell(static_cast<int>(left), static_cast<int>(left + width), beat);
            }
        }
    }
    if (m_midi != nullptr && m_midi->GetPlayStart() >= 0) {
        const CPen startPen(kPenSolid, 1, kPlayStartColour);
        dc.SelectObject(startPen);
        const int x = PixelX(m_midi->GetPlayStart());
        dc.MoveTo(x, visTop);
        dc.LineTo(x, visBottom);
    }
    dc.SelectObject(old);
    dc.SetViewportOrg(origin);
}

// Fills the selected part of each visible measure. Range values count from the start of the
// system, and a negative one means that the range is open to the measure's own border. With a
// system at 3840 and a range of 480 to 960, the fill runs from 4320 to 4800.
void CMidiViewBase::DrawSelectedRanges(CDC& dc) {
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const TPoint origin = dc.GetViewportOrg();
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight - scroll.y});
    const int visRight = scroll.x + data.Width();
    for (int r = GetFirstRow(); r < GetRowEnd() && static_cast<size_t>(r) < m_rows.size(); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        for (size_t i = FirstReaching(row, scroll.x, m_hzoom); i < row.size(); ++i) {
            const CMidiMeasureRect& rect = *row[i];
            if (PixelX(rect.GetRect().left) > visRight) break;
            const CMidiMeasure* measure = rect.GetMeasure();
            if (measure == nullptr || !measure->IsSelected()) continue;
            const int systemStart = measure->GetSystem() != nullptr ? measure->GetSystem()->GetStartTick() : 0;
            const int start = measure->GetRangeStart() < 0 ? rect.GetRect().left
                                                           : std::max(rect.GetRect().left, systemStart + measure->GetRangeStart());
            const int end = measure->GetRangeEnd() < 0 ? rect.GetRect().right
                                                       : std::min(rect.GetRect().right, systemStart + measure->GetRangeEnd());
            // In a system with several columns, a range can lie wholly outside one of them;
            // clipping then leaves nothing to fill.
            if (end <= start) continue;
            dc.FillSolidRect({PixelX(start), PixelY(rect.GetRect().top), PixelX(end), PixelY(rect.GetRect().bottom)},
                             kSelectedRange);
        }
    }
    dc.SetViewportOrg(origin);
}

// Draws just the measures in view: the search gives the first visible column, and the first row or
// column beyond the visible area ends its loop.
void CMidiViewBase::DrawEvents(CDC& dc) {
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const TPoint origin = dc.GetViewportOrg();
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight - scroll.y});
    const int visRight = scroll.x + data.Width();
    const int visBottom = scroll.y + data.Height();
    for (int r = GetFirstRow(); r < GetRowEnd() && static_cast<size_t>(r) < m_rows.size(); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        if (!row.empty() && PixelY(row.front()->GetRect().top) > visBottom) break;
        for (size_t i = FirstReaching(row, scroll.x, m_hzoom); i < row.size(); ++i) {
            if (PixelX(row[i]->GetRect().left) > visRight) break;
            row[i]->Draw(dc, m_hzoom, m_vzoom);
        }
    }
    dc.SetViewportOrg(origin);
}
