/*
 * Shows one lane of one track as a graph over time, note velocities, tempo or a single controller,
 * and lets the mouse draw into it. Layout walks the part's systems and builds one row of measure
 * rectangles; BuildLane or BuildVelocities fills them from the events. m_carries keeps the value
 * in force at the end of a measure, which the next measure and Paint read, so columns have to be
 * built from left to right. A press opens an undo step, mouse moves go through DragStep, and
 * FinishDrag closes the step. Layout destroys the old rectangles, so no pointer to one may be kept
 * across it.
 */
#include "midi/views/MidiControllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/model/MidiHints.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/DeviceContext.h"
#include "score/ops/StepNames.h"

namespace {
constexpr unsigned kStringVelocity = 33128;
constexpr unsigned kStringTempo = 33129;
// Controller names follow this id by controller number: controller 7 is string 33007, and
// controllers 0 to 127 end at 33127, just below the velocity string.
constexpr unsigned kStringControllerBase = 33000;
constexpr int kMicrosecondsPerMinute = 60000000;
// The scale's lines stop this far from the header's right edge and the labels end kLabelMargin
// before it: with a header of 100 pixels, lines run from 0 to 70 and the text ends at 95.
constexpr int kLabelWidth = 30;
constexpr int kLabelMargin = 5;
constexpr int kHeaderFontHeight = 18;

// Events carry two times. Drawing takes the one that fits the view's mode, while the edits below
// compare original times only, as a stroke starts only in written mode.
int TimeIn(const CMidiTrackEvent& event, bool written) { return written ? event.GetOriginalTime() : event.GetTime(); }

// Adding half the divisor rounds to the nearest beat: 700000 microseconds give 60350000 / 700000 =
// 86, where plain division would give 85. A tempo of zero or less reads as the default, which also
// avoids dividing by zero.
int BeatsPerMinute(const CMidiTempo& tempo) {
    const int microseconds = tempo.GetTempo();
    return microseconds > 0 ? (kMicrosecondsPerMinute + microseconds / 2) / microseconds : CMidiControllers::kDefaultTempo;
}

bool IsTempo(const CMidiTrackEvent& event) {
    return event.IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTempo);
}

// A tempo event for controller -1, else a control change of the controller.
bool IsLaneEvent(const CMidiTrackEvent& event, int controller) {
    if (controller < 0) return IsTempo(event);
    const auto* control = dynamic_cast<const CMidiControlEvent*>(&event);
    return control != nullptr && control->GetController() == controller;
}

// The offset of a measure rectangle in its system: events' ticks are the system's.
int OffsetIn(const CMidiMeasureRect& rect, const CMidiMeasure& measure) {
    const CMidiSystem* system = measure.GetSystem();
    return system != nullptr ? rect.GetRect().left - system->GetStartTick() : 0;
}
}  // namespace

CMidiControllers::CMidiControllers(IMidiViewHost& host, CMidi* midi) : CMidiViewBase(host, midi) {
    // A quarter pixel per tick, so a measure of 1920 ticks is 480 pixels wide. The vertical zoom
    // is only a start value: UpdateExtent derives it from the window's height.
    m_hzoom = 0.25;
    m_vzoom = 1.0;
    m_minVertZoom = 0.01;
    m_headerWidth = 100;
    m_dataColour = 0xFFFFFF;
}

// The rectangles were built with a pointer to this view, so they are destroyed here, before the
// base class part goes.
CMidiControllers::~CMidiControllers() { m_rows.clear(); }

// Picks the smallest round step that keeps neighbouring scale lines at least 15 pixels apart. A
// range of 100 over 200 pixels needs ceil(0.5 * 15) = 8 units, so the step is 10. When even 100 is
// too small, or there is no height, 100 is used.
int CMidiControllers::ScaleStep(int min, int max, int height) {
    if (height <= 0) return 100;
    const int need = static_cast<int>(std::ceil(static_cast<double>(max - min) / height * 15));
    for (const int step : {1, 2, 5, 10, 20, 50, 100})
        if (step >= need) return step;
    return 100;
}

// Lanes other than velocity and tempo stand for the controller numbered one lower: lane 8 is
// controller 7. The drawing and editing code relies on the same lane - 1.
int CMidiControllers::LaneData(int lane) {
    if (lane == kLaneVelocity) return kVelocityData;
    if (lane == kLaneTempo) return kTempoData;
    return lane - 1;
}

std::string CMidiControllers::LaneName(int lane) {
    if (lane == kLaneVelocity) return QvLoadString(kStringVelocity);
    if (lane == kLaneTempo) return QvLoadString(kStringTempo);
    return QvLoadString(kStringControllerBase + static_cast<unsigned>(lane - 1));
}

// Null when the view has no CMidi; then a press starts no stroke.
CUndoTransaction* CMidiControllers::Transaction() const {
    return GetMidi() != nullptr ? GetMidi()->GetUndoManager() : nullptr;
}

bool CMidiControllers::LaneEditable() const {
    // A staff's track takes velocities, which its score keeps; its other lanes come from the score.
    return IsWrittenMode() && m_track != nullptr && m_track->IsEditable() &&
           (m_track->GetStaff() == nullptr || m_lane == kLaneVelocity);
}

void CMidiControllers::SetPart(CMidiPart* part) {
    // Forgetting the old track first keeps SetTrack from returning early when the same track is
    // chosen again.
    m_track = nullptr;
    CMidiViewBase::SetPart(part);
    if (part == nullptr) return;
    // A format 0 file keeps everything in its single track, so track 0 is shown. Otherwise the
    // view starts with the second track, or with none when the part has fewer than two.
    const bool format0 = GetMidi() != nullptr && GetMidi()->GetSmfFormat() == 0;
    SetTrack(format0 ? part->GetTrack(0) : (part->GetTrackCount() >= 2 ? part->GetTrack(1) : nullptr));
}

void CMidiControllers::SetTrack(CMidiTrack* track) {
    if (track == m_track) return;
    // A track of another part brings its part along. The base's SetPart is called directly, since
    // this class's own would choose a default track and come back here.
    if (track != nullptr && track->GetPart() != GetPart()) {
        m_track = nullptr;
        CMidiViewBase::SetPart(track->GetPart());
    }
    // The rows are not rebuilt here; the track changes further down follow this call with the
    // base's full update, which does that.
    m_track = track;
    UpdateTitle();
    Host().SyncPaneTrack();
    Host().Invalidate(nullptr);
}

void CMidiControllers::SetLane(int lane) {
    m_lane = std::clamp(lane, 0, kLaneCount - 1);
    Layout();
    Host().Invalidate(nullptr);
}

void CMidiControllers::UpdateTitle() { Host().SetTitleSuffix(m_track != nullptr ? m_track->GetDisplayName(false) : std::string()); }

// The row number is ignored because the view has a single row, the one of m_track.
const CMidiMeasure* CMidiControllers::GetRowMeasure(const CMidiSystem* system, int) const {
    return system != nullptr && m_track != nullptr ? system->GetTrackMeasure(m_track) : nullptr;
}

// Makes one entry per measure column of the whole part, filled with the lane's default. The number
// of entries also limits how many columns Layout builds, so that m_rows[0] and m_carries share
// their index.
void CMidiControllers::ResetCarries() {
    size_t columns = 0;
    if (GetPart() != nullptr)
        for (const CMidiSystem* system = GetPart()->GetFirstSystem(); system != nullptr; system = system->GetNext())
            columns += static_cast<size_t>(std::max(0, system->GetMeasureCount()));
    m_carries.assign(columns, m_lane == kLaneTempo ? kDefaultTempo : kDefaultLevel);
}

void CMidiControllers::Layout() {
    ForgetHot();
    ClearRows();
    // Must come before the loop: BuildLane reads the entry of the column to the left and
    // overwrites its own.
    ResetCarries();
    if (GetPart() == nullptr || m_track == nullptr) return;
    m_rows.resize(1);
    // Summed in 64 bits and clamped only when stored in a rectangle, so a very long part cannot
    // overflow the sum.
    int64_t x = 0;
    size_t column = 0;
    for (const CMidiSystem* system = GetPart()->GetFirstSystem(); system != nullptr; system = system->GetNext()) {
        const int length = system->GetMeasureLength();
        // May be null where the track has no measure in the system. The rectangle is made all the
        // same, which keeps the columns in step and lets the value carry through it.
        const CMidiMeasure* measure = system->GetTrackMeasure(m_track);
        for (int k = 0; k < system->GetMeasureCount() && column < m_carries.size(); ++k, ++column) {
            auto rect = std::make_unique<CMidiMeasureRect>(
                TRect{ClampMidiTick(x), 0, ClampMidiTick(x + length), kLaneUnits}, measure, this);
            BuildLane(*rect, measure, column);
            m_rows[0].push_back(std::move(rect));
            x += length;
        }
    }
}

// Tempo events are looked up in the part's first track, whichever track is shown; other lanes use
// the rectangle's own measure. The result is null when the rectangle has no measure or, in the
// tempo lane, when the first track has none in that system.
CMidiMeasure* CMidiControllers::LaneMeasure(const CMidiMeasureRect& rect) const {
    const CMidiMeasure* measure = rect.GetMeasure();
    CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (system == nullptr) return nullptr;
    if (m_lane != kLaneTempo) return const_cast<CMidiMeasure*>(measure);
    return GetPart() != nullptr && GetPart()->GetTrackCount() > 0 ? system->GetTrackMeasure(GetPart()->GetTrack(0))
                                                                   : nullptr;
}

// Turns the events of one measure into horizontal pieces, each ending at its event and drawn at
// the level that held before it. With 100 carried in, 40 at tick 120 and 90 at tick 240, the
// pieces are 0 to 120 at y 27 and 120 to 240 at y 87, and the carry becomes 90. The stretch after
// the last event is no element; Paint draws it from the carry.
void CMidiControllers::BuildLane(CMidiMeasureRect& rect, const CMidiMeasure* measure, size_t column) {
    rect.Clear();
    // The first column has no left neighbour and starts from the default that ResetCarries stored
    // in its own entry.
    const int carryBefore = column > 0 ? m_carries[column - 1] : m_carries[column];
    if (measure == nullptr) {
        m_carries[column] = carryBefore;
        return;
    }
    if (m_lane == kLaneVelocity) {
        BuildVelocities(rect, *measure);
        return;
    }
    const CMidiMeasure* lane = LaneMeasure(rect);
    const bool written = IsWrittenMode();
    const int length = measure->GetSystem()->GetMeasureLength();
    const int controller = m_lane - 1;
    bool first = true;
    int previousX = 0;
    int level = carryBefore;
    // Stored before the events are read, so a measure without lane events passes the value on
    // unchanged.
    m_carries[column] = carryBefore;
    if (lane == nullptr) return;
    const int offset = OffsetIn(rect, *lane);
    for (int i = 0; i < lane->GetEventCount(); ++i) {
        CMidiTrackEvent* event = lane->GetEvent(i);
        if (!event->CanEdit(written)) continue;
        int value = 0;
        if (m_lane == kLaneTempo) {
            if (!IsTempo(*event)) continue;
            value = BeatsPerMinute(static_cast<const CMidiTempo&>(*event));
        } else {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
            if (control == nullptr || control->GetController() != controller) continue;
            value = control->GetValue7();
        }
        const int x = TimeIn(*event, written) - offset;
        if (x < 0) continue;
        // Leaving the loop here relies on the events being in time order. An event exactly at the
        // measure's end is still taken.
        if (x > length) break;
        // In the part's first measure a controller has no earlier value, so the line before its
        // first event is drawn at that event's own value. The tempo lane keeps the default tempo
        // there.
        if (first && column == 0 && m_lane != kLaneTempo) level = value;
        first = false;
        const int y = m_lane == kLaneTempo ? TempoToY(level) : 127 - level;
        rect.Add(std::make_unique<CMidiControllerRect>(TRect{previousX, y, x, y}, event));
        previousX = x;
        level = value;
        m_carries[column] = value;
    }
}

void CMidiControllers::BuildVelocities(CMidiMeasureRect& rect, const CMidiMeasure& measure) {
    const bool written = IsWrittenMode();
    const int offset = OffsetIn(rect, measure);
    const int length = measure.GetSystem()->GetMeasureLength();
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i));
        if (note == nullptr || note->GetStatus() != CMidiTrackEvent::kStatusNoteOn || !note->CanEdit(written)) continue;
        // Notes tied to an earlier one get no bar of their own; the first note of the tie stands
        // for the whole chain.
        if (note->GetFirstTiedNote() != note) continue;
        const int x = TimeIn(*note, written) - offset;
        const int duration = written ? note->GetOriginalDuration() : note->GetDuration();
        if (x < 0) continue;
        if (x >= length || duration < 1) break;
        const int velocity = written ? note->GetOriginalVelocity() : note->GetVelocity();
        // The bar reaches from the velocity's height to the bottom of the lane: velocity 100 has
        // its top at 27. Its left edge is one tick before the note, which DrawVelocities adds back
        // to find the note's place.
        rect.Add(std::make_unique<CMidiControllerRect>(TRect{x - 1, 127 - velocity, x + 1, kLaneUnits}, note));
    }
}

void CMidiControllers::DrawRowHeader(CDC& dc, int top, int bottom, int) {
    const int width = m_headerWidth;
    dc.MoveTo(0, bottom);
    dc.LineTo(width, bottom);
    TLogFont logFont;
    logFont.height = kHeaderFontHeight;
    logFont.SetFaceName("Arial");
    CFont font;
    font.CreateFontIndirect(logFont);
    const CFont oldFont = dc.SelectObject(font);
    const int min = m_lane == kLaneTempo ? kMinTempo : 0;
    const int max = m_lane == kLaneTempo ? kMaxTempo : kLaneUnits;
    const int height = bottom - top;
    const int step = ScaleStep(min, max, height);
    const uint32_t align = dc.SetTextAlign(kTextAlignRight | kTextAlignTop);
    const int mode = dc.SetBkMode(kBkTransparent);
    const COLORREF colour = dc.SetTextColor(0);
    // Starts at the first multiple of the step that is not below min: a min of 25 with step 10
    // would start at 30, since (25 + 9) / 10 * 10 = 30.
    for (int t = (min + step - 1) / step * step; t < max; t += step) {
        const int y = bottom - static_cast<int>(static_cast<double>(t - min) / (max - min) * height);
        dc.MoveTo(0, y);
        dc.LineTo(width - kLabelWidth, y);
        const std::string label = std::to_string(t);
        const TSize size = dc.GetTextExtent(label);
        // Text is right-aligned, so the x given is its right edge; half the text height is taken
        // off to centre the label on its line.
        dc.TextOut(width - kLabelMargin, y - size.cy / 2, label);
    }
    dc.SetTextColor(colour);
    dc.SetBkMode(mode);
    dc.SetTextAlign(align);
    // Puts the old font back before the local one is destroyed, as a font must not be deleted
    // while it is selected in a device context.
    dc.SelectObject(oldFont);
}

void CMidiControllers::Paint(CDC& dc) {
    CMidiViewBase::Paint(dc);
    if (m_rows.empty()) return;
    const TPoint scroll = Scroll();
    const TRect data = GetDataArea();
    const CRgn clip(data);
    dc.SelectClipRgn(&clip);
    const CPen pen(kPenSolid, 3, m_lane == kLaneVelocity ? kVelocityColour : kLevelColour);
    const CPen oldPen = dc.SelectObject(pen);
    const auto pixelY = [&](int unit) { return m_rulerHeight + PixelY(unit) - scroll.y; };
    const auto& row = m_rows[0];
    const int visRight = scroll.x + data.Width();
    // Skips the measures left of the window and stops at the first one beyond its right edge, so
    // the cost follows what is visible and not the length of the part.
    for (size_t i = FirstReaching(row, scroll.x, m_hzoom); i < row.size(); ++i) {
        const CMidiMeasureRect& rect = *row[i];
        if (PixelX(rect.GetRect().left) > visRight) break;
        const int a = m_headerWidth + PixelX(rect.GetRect().left) - scroll.x;
        const int b = m_headerWidth + PixelX(rect.GetRect().right) - scroll.x;
        // Elements are stored relative to their measure, so a, the measure's left edge on screen,
        // is added.
        const auto pixelX = [&](int x) { return a + PixelX(x); };
        const auto& elements = rect.GetRects();
        if (m_lane == kLaneVelocity) {
            for (const auto& element : elements) {
                dc.MoveTo(pixelX(element->GetRect().left), pixelY(element->GetRect().top));
                dc.LineTo(pixelX(element->GetRect().left), pixelY(element->GetRect().bottom));
            }
            continue;
        }
        // Both arrays have one entry per column; this is the value that BuildLane left for the end
        // of the measure.
        const int carry = i < m_carries.size() ? m_carries[i] : kDefaultLevel;
        const int carryY = pixelY(m_lane == kLaneTempo ? TempoToY(carry) : 127 - carry);
        if (elements.empty()) {
            dc.MoveTo(a, carryY);
            dc.LineTo(b, carryY);
            continue;
        }
        // Draws a staircase: a level line for each element, then an upright at its end to the
        // height of the next.
        for (size_t e = 0; e < elements.size(); ++e) {
            const TRect& r = elements[e]->GetRect();
            dc.MoveTo(pixelX(r.left), pixelY(r.top));
            dc.LineTo(pixelX(r.right), pixelY(r.top));
            if (e + 1 < elements.size()) {
                const TRect& next = elements[e + 1]->GetRect();
                dc.MoveTo(pixelX(next.left), pixelY(r.top));
                dc.LineTo(pixelX(next.left), pixelY(next.top));
            }
        }
        // The last event's own value appears only from here on: an upright to the carry, then a
        // level line to the end of the measure.
        const TRect& last = elements.back()->GetRect();
        dc.MoveTo(pixelX(last.right), pixelY(last.top));
        dc.LineTo(pixelX(last.right), carryY);
        dc.LineTo(b, carryY);
    }
    dc.SelectObject(oldPen);
    dc.SelectClipRgn(nullptr);
}

void CMidiControllers::UpdateExtent() {
    const TRect client = Host().GetClientRect();
    // The zoom is chosen so that the whole lane fills the height under the ruler. It has to be set
    // before the base's call and before the scroll size is worked out from it.
    SetVertZoom(static_cast<double>(client.Height() - m_rulerHeight) / kLaneUnits);
    CMidiViewBase::UpdateExtent();
    Host().SetScrollSizes(PixelX(GetContentEndTick()), PixelY(kLaneUnits),
                          std::max(1, static_cast<int>(std::ceil(m_hzoom))), 1, m_rulerHeight, m_headerWidth);
}

void CMidiControllers::OnUpdate(int32_t code, const CMidiHint* hint) {
    if (m_track == nullptr) return;
    // A drag's values go with the track or part they are drawn in: its step closes now.
    if (m_dragging && (code == CMidiHint::kTrackRemoving || code == CMidiHint::kPartRemoving) && hint != nullptr &&
        (hint->GetObject() == m_track || hint->GetObject() == m_track->GetPart()))
        FinishDrag();
    switch (code) {
        // Playback hints leave the lane's contents alone, so they go to the base without a new
        // layout.
        case CPlayHighlight::kCode:
        case CPlayTimeHint::kCode:
            CMidiViewBase::OnUpdate(code, hint);
            return;
        case CMidiHint::kTrackRemoving: {
            if (hint == nullptr || hint->GetObject() != m_track) return;
            CMidi* midi = GetMidi();
            // Moves to the following track, or the preceding one if there is none. When no other
            // track is left, the rows and m_track are cleared before the frame is closed.
            CMidiTrack* other = midi != nullptr ? midi->GetNextTrack(m_track) : nullptr;
            if (other == nullptr && midi != nullptr) other = midi->GetPreviousTrack(m_track);
            if (other == nullptr) {
                ForgetHot();
                ClearRows();
                m_track = nullptr;
                Host().CloseFrame();
                return;
            }
            SetTrack(other);
            CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
            return;
        }
        case CMidiHint::kTrackRemoved:
        case CMidiHint::kTrackInserted:
            UpdateTitle();
            return;
        case qvmidiview::kUpdateAll:
            // The base lays out (the carries start again there) and redraws.
            CMidiViewBase::OnUpdate(code, hint);
            return;
        default:
            Layout();
            Host().Invalidate(nullptr);
            CMidiViewBase::OnUpdate(code, hint);
    }
}

void CMidiControllers::OnSetCursor(int x, int y) {
    CMidiViewBase::OnSetCursor(x, y);
    // Only the ruler's line and the measure lines are dragged here; the lane fills the window and
    // its elements are drawn, not moved.
    m_edgeCode = 0;
    // OnLButtonDown hands a press to the base when either line is 0 or more. Resetting the lines
    // that do not count here lets a stroke start on top of them.
    if (m_rowLine > 0) m_rowLine = -1;
    if (m_columnLine == 0) m_columnLine = -1;
    if (m_rowLine < 0 && m_columnLine < 0 && !Host().IsZoomMode()) Host().SetCursorShape(EMidiCursor::kArrow);
}

// Turns a window position into a tick of the whole row and a lane unit. With no scrolling, a
// header of 100 and zoom 0.25, x = 150 is tick 200. Units count downwards, so y 0 means value 127.
// Only y is clamped: x may be negative or past the last measure, which RectAt answers with null.
TPoint CMidiControllers::ToValue(int x, int y) const {
    const TPoint scroll = Scroll();
    const int vx = static_cast<int>((x - m_headerWidth + scroll.x) / m_hzoom);
    const int vy = static_cast<int>((y - m_rulerHeight + scroll.y) / m_vzoom);
    return {vx, std::clamp(vy, 0, 127)};
}

// Finds the first rectangle that starts after x and steps back one, which needs the row sorted by
// left edge, as Layout builds it. The right edge belongs to the next measure. The index is written
// only on success.
CMidiMeasureRect* CMidiControllers::RectAt(int x, size_t* index) const {
    if (m_rows.empty()) return nullptr;
    const auto& row = m_rows[0];
    const auto after = std::upper_bound(row.begin(), row.end(), x,
                                        [](int value, const auto& rect) { return value < rect->GetRect().left; });
    if (after == row.begin()) return nullptr;
    const auto found = after - 1;
    if (x >= (*found)->GetRect().right) return nullptr;
    if (index != nullptr) *index = static_cast<size_t>(found - row.begin());
    return found->get();
}

// Scales the position within the rectangle to the measure's ticks. Layout makes both equally long
// unless the tick clamp cut the rectangle. The product is taken in 64 bits so that it cannot
// overflow, and a rectangle without width gives 0.
int CMidiControllers::TickIn(const CMidiMeasureRect& rect, int x) {
    const int width = rect.GetRect().Width();
    const CMidiMeasure* measure = rect.GetMeasure();
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    const int length = system != nullptr ? system->GetMeasureLength() : width;
    return width > 0 ? static_cast<int>(static_cast<int64_t>(x - rect.GetRect().left) * length / width) : 0;
}

void CMidiControllers::OnLButtonDown(int x, int y) {
    if (!IsWrittenMode() || Host().IsZoomMode() || m_rowLine >= 0 || m_columnLine >= 0) {
        CMidiViewBase::OnLButtonDown(x, y);
        return;
    }
    CUndoTransaction* transaction = Transaction();
    // An undo step that is already open belongs to another action, so no stroke is started inside
    // it.
    if (!LaneEditable() || transaction == nullptr || transaction->IsOpen()) return;
    const TPoint at = ToValue(x, y);
    transaction->Begin(m_lane == kLaneVelocity ? kStepChangeNoteVelocity
                       : m_lane == kLaneTempo  ? kStepEditTempo
                                               : kStepChangeControllerValue);
    if (m_lane == kLaneVelocity) m_scoreDrag.Begin(m_track);
    m_dragging = true;
    m_lastMouse = {x, y};
    Host().SetCapture(true);
    // Tempo and controller lanes take a value at the press itself; velocities change only once the
    // mouse moves.
    if (m_lane == kLaneTempo) {
        // Kept for the whole stroke: moving to the left places tempo events at this height,
        // whatever height the mouse has by then.
        m_dragLevel = at.y;
        SetTempoAt(at);
    } else if (m_lane != kLaneVelocity) {
        SetControllerAt(at);
    }
}

// Treats each move as a short stroke from the last position to the new one. The last position is
// kept in pixels and converted with the current scroll and zoom.
void CMidiControllers::TrackMouse(unsigned flags, int x, int y) {
    CMidiViewBase::TrackMouse(flags, x, y);
    if (!m_dragging) return;
    DragStep(ToValue(m_lastMouse.x, m_lastMouse.y), ToValue(x, y));
    m_lastMouse = {x, y};
}

void CMidiControllers::OnLButtonUp(int x, int y) {
    if (!m_dragging) {
        CMidiViewBase::OnLButtonUp(x, y);
        return;
    }
    FinishDrag();
    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
}

// Ends a stroke without a button release. What was drawn so far is committed, not undone.
void CMidiControllers::AbandonDrag() {
    if (m_dragging) FinishDrag();
}

void CMidiControllers::FinishDrag() {
    // Cleared first, so that an update arriving while the step closes does not enter FinishDrag
    // again through OnUpdate.
    m_dragging = false;
    Host().SetCapture(false);
    if (CUndoTransaction* transaction = Transaction()) {
        // A score-made track's velocities go into its score here (or the stroke is refused).
        m_scoreDrag.Finish(*transaction, &Host());
        while (transaction->IsOpen()) transaction->Commit();
    }
}

void CMidiControllers::DragStep(TPoint from, TPoint to) {
    // A purely vertical move changes nothing. This also keeps DrawVelocities from dividing by a
    // zero width.
    if (from.x == to.x) return;
    if (m_lane == kLaneVelocity) {
        DrawVelocities(from, to);
        return;
    }
    // Deleted events leave the lane's elements: the views are laid out again whatever follows.
    bool deleted = false;
    bool updated = false;
    if (m_lane == kLaneTempo) {
        if (from.x < to.x) {
            deleted = DeleteRange(from, to);
        } else {
            // Moving left drags the tempo event along. From tick 480 to 400, the events from 400
            // to 480 go, including the one set at 480 by the step before, and a new one is put at
            // 400 with the height of the press.
            from.y = to.y = m_dragLevel;
            deleted = DeleteRange(to, from);
            updated = SetTempoAt(to);
        }
    } else {
        // Whichever way the mouse moves, the stretch after the left point is emptied and one event
        // is put at the right point with that point's value. From 100 to 140, an event at 100
        // stays, those at 101 to 140 go, and 140 gets the new one.
        const TPoint p = from.x < to.x ? from : to;
        const TPoint q = from.x < to.x ? to : from;
        deleted = DeleteRange(p, q);
        updated = SetControllerAt(q);
    }
    // SetTempoAt and SetControllerAt refresh the views themselves when they succeed, so this is
    // needed only after a deletion with no new value.
    if (deleted && !updated) Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
}

void CMidiControllers::DrawVelocities(TPoint from, TPoint to) {
    CUndoTransaction* transaction = m_scoreDrag.For(Transaction());
    const TPoint p = from.x < to.x ? from : to;
    const TPoint q = from.x < to.x ? to : from;
    CMidiMeasureRect* rect = RectAt(q.x);
    if (rect == nullptr || transaction == nullptr) return;
    const int left = rect->GetRect().left;
    for (const auto& element : rect->GetRects()) {
        const int x = left + element->GetRect().left + 1;
        if (x < p.x || x > q.x) continue;
        // The bars follow the stroke from its left point to its right one.
        const int y = static_cast<int>(p.y + static_cast<int64_t>(q.y - p.y) * (x - p.x) / (q.x - p.x));
        auto* note = dynamic_cast<CMidiNote*>(element->GetEvent());
        if (note == nullptr) continue;
        note->ChangePitchAndVelocity(*transaction, note->GetPitch(), std::clamp(127 - y, 0, 127));
        // The bar is moved in place, so a redraw is enough and the elements being looped over
        // survive. The other views are refreshed when the button is released.
        TRect bar = element->GetRect();
        bar.top = y;
        element->SetRect(bar);
    }
    Host().Invalidate(nullptr);
}

bool CMidiControllers::SetTempoAt(TPoint at) {
    CUndoTransaction* transaction = Transaction();
    CMidiMeasureRect* rect = RectAt(at.x);
    if (rect == nullptr || transaction == nullptr || rect->GetMeasure() == nullptr) return false;
    const CMidiSystem* system = rect->GetMeasure()->GetSystem();
    // The tick below is counted from the rectangle's left edge and compared with event times,
    // which count from the start of the system. The two agree only when the measure begins the
    // system, so systems of several measures are refused.
    if (system == nullptr || system->GetMeasureCount() > 1 || GetPart()->GetTrackCount() < 1) return false;
    const int beats = YToTempo(at.y);
    // Turns beats back into microseconds per beat: 120 becomes 500000. The lower bound of 1
    // prevents a division by zero.
    const int microseconds = kMicrosecondsPerMinute / std::max(1, beats);
    const int tick = at.x - rect->GetRect().left;
    CMidiMeasure* measure = LaneMeasure(*rect);
    // The first track has no measure in this system yet, so it is asked for one at the system's
    // start, within the open undo step.
    if (measure == nullptr) measure = GetPart()->GetTrack(0)->FindMeasure(*transaction, system->GetStartTick(), false);
    if (measure == nullptr) return false;
    CMidiTempo* tempo = nullptr;
    for (int i = 0; i < measure->GetEventCount() && tempo == nullptr; ++i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        // A tempo event already at this tick is changed instead of adding a second one beside it.
        if (IsTempo(*event) && event->GetOriginalTime() == tick) tempo = static_cast<CMidiTempo*>(event);
    }
    if (tempo == nullptr) {
        // The id is reserved before the insertion, because the operation builds the event itself
        // and the id is the way to find it again. ChangeTempo then gives it its value.
        const int32_t id = transaction->NextObjectId();
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, tick, CMidiTrackEvent::kStatusMeta,
                                                           CMidiMetaEvent::kTypeTempo));
        tempo = dynamic_cast<CMidiTempo*>(measure->FindEventById(id));
    }
    if (tempo != nullptr) tempo->ChangeTempo(*transaction, microseconds);
    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    return true;
}

bool CMidiControllers::SetControllerAt(TPoint at) {
    CUndoTransaction* transaction = Transaction();
    CMidiMeasureRect* rect = RectAt(at.x);
    if (rect == nullptr || transaction == nullptr || rect->GetMeasure() == nullptr || m_track == nullptr) return false;
    const CMidiSystem* system = rect->GetMeasure()->GetSystem();
    if (system == nullptr || system->GetMeasureCount() > 1) return false;
    const int controller = m_lane - 1;
    const int tick = TickIn(*rect, at.x);
    int value = 127 - at.y;
    // MIDI controllers 0 to 31 are the coarse halves of 14-bit values, so the 7 bits drawn go into
    // the upper half: 100 becomes 12800. Higher controllers keep the plain 0 to 127.
    if (controller < 32) value <<= 7;
    auto* measure = const_cast<CMidiMeasure*>(rect->GetMeasure());
    CMidiControlEvent* control = nullptr;
    for (int i = 0; i < measure->GetEventCount() && control == nullptr; ++i) {
        auto* event = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i));
        if (event != nullptr && event->GetController() == controller && event->GetOriginalTime() == tick) control = event;
    }
    if (control != nullptr) {
        control->ChangeControl(*transaction, controller, value);
    } else {
        CMidiInstrument* instrument = m_track->GetInstrument();
        CMidiInstrumentList* list = GetMidi()->GetInstrumentList();
        // A track without an instrument gets one from the list. The transaction is passed along,
        // so this belongs to the stroke's undo step.
        if (instrument == nullptr && list != nullptr)
            instrument = list->GetOrCreateInstrument(*transaction, nullptr, 0, 0, false);
        CMidiControlEvent::Create(*transaction, measure, instrument, tick, controller, value);
    }
    GetMidi()->UpdateInstrumentAssignments();
    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    return true;
}

// Deletes the lane's events between P on the left and Q on the right and tells whether there were
// any. With P at tick 100 and Q at 300 of one measure, a controller lane loses 101 to 300 and the
// tempo lane 100 to 300. It does not refresh the views; DragStep sees to that.
bool CMidiControllers::DeleteRange(TPoint p, TPoint q) {
    CUndoTransaction* transaction = Transaction();
    if (transaction == nullptr || m_rows.empty() || m_rows[0].empty()) return false;
    const auto& row = m_rows[0];
    size_t first = 0;
    size_t last = 0;
    const CMidiMeasureRect* pRect = RectAt(p.x, &first);
    const CMidiMeasureRect* qRect = RectAt(q.x, &last);
    if (pRect == nullptr && qRect == nullptr) return false;
    int fromTick = 0;
    if (pRect != nullptr) {
        fromTick = TickIn(*pRect, p.x);
    } else {
        first = 0;
        const CMidiMeasure* measure = row[0]->GetMeasure();
        const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
        fromTick = system != nullptr ? system->GetMeasureLength() : row[0]->GetRect().Width();
    }
    // A stroke that ends outside the row runs to the end of the last measure; toTick is then not
    // used.
    if (qRect == nullptr) last = row.size() - 1;
    const int toTick = qRect != nullptr ? TickIn(*qRect, q.x) : -1;
    // The tempo lane deletes from P's tick on, a controller lane only after it.
    const bool fromIncluded = m_lane == kLaneTempo;
    const int controller = m_lane == kLaneTempo ? -1 : m_lane - 1;
    std::vector<CMidiTrackEvent*> doomed;
    for (size_t i = first; i <= last && i < row.size(); ++i) {
        const CMidiMeasure* measure = LaneMeasure(*row[i]);
        if (measure == nullptr) continue;
        const int offset = OffsetIn(*row[i], *measure);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            CMidiTrackEvent* event = measure->GetEvent(e);
            if (!IsLaneEvent(*event, controller)) continue;
            const int tick = event->GetOriginalTime() - offset;
            // A system's measures share one event list, so events outside this column are left to
            // the column they belong to. The limits of P and Q that follow apply only in the first
            // and the last column.
            if (tick < 0 || tick >= row[i]->GetRect().Width()) continue;
            if (i == first && (fromIncluded ? tick < fromTick : tick <= fromTick)) continue;
            if (i == last && qRect != nullptr && tick > toTick) continue;
            doomed.push_back(event);
        }
    }
    // Deleting waits until the search is over, since removing events during it would shift the
    // indexes of the loops above.
    for (CMidiTrackEvent* event : doomed) event->Delete(*transaction);
    return !doomed.empty();
}

bool CMidiControllers::CanGoToNextTrack() const {
    return m_track != nullptr && GetMidi() != nullptr && GetMidi()->GetNextTrack(m_track) != nullptr;
}

bool CMidiControllers::CanGoToPreviousTrack() const {
    return m_track != nullptr && GetMidi() != nullptr && GetMidi()->GetPreviousTrack(m_track) != nullptr;
}

void CMidiControllers::GoToNextTrack() {
    if (!CanGoToNextTrack()) return;
    SetTrack(GetMidi()->GetNextTrack(m_track));
    // SetTrack only swaps the track and asks for a redraw; this full update builds the rows for
    // it.
    CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

void CMidiControllers::GoToPreviousTrack() {
    if (!CanGoToPreviousTrack()) return;
    SetTrack(GetMidi()->GetPreviousTrack(m_track));
    CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
}
