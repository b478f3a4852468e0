/*
 * Shows one track as a grid with a row per pitch, a keyboard at the left and program changes as
 * marks in the ruler. Layout builds two parallel lists over the measures, m_rows[0] for notes and
 * m_strip for marks, which painting and hit testing then walk from left to right. A left drag
 * opens its undo step at the press, while a note drawn with the right button opens one only at the
 * release. Pitch and velocity are applied during the drag; start and length wait in m_current for
 * the button's release. Edits go through m_scoreDrag, whose Finish must come before EndDrag or any
 * use of the result.
 */
#include "midi/views/MidiPianoRoll.h"

#include <algorithm>
#include <cstdlib>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiPitchName.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/gdi/DeviceContext.h"

namespace {
// The centre of the row of pitch 0: rows run from pitch 127 at the top.
constexpr int kCentreOfLowest = 127 * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2;
// A bar is never thinner than 2 x 3 units.
constexpr int kMinBarFactor = 3;
constexpr int kFullHeight = CMidiPianoRoll::kPitchCount * CMidiPianoRoll::kRowUnits;
// Notes of an empty track: the range shown.
constexpr int kEmptyLow = 48;
// FitPitchRange falls back to this range, 48 to 72, when the track reports no pitches.
constexpr int kEmptyHigh = 72;

// TimeIn counts from the start of the event's system and suits the cell arithmetic of
// BuildNoteRects; AbsoluteIn gives the position in the part, as drags and the play start need it.
int TimeIn(const CMidiTrackEvent& event, bool written) { return written ? event.GetOriginalTime() : event.GetTime(); }
int AbsoluteIn(const CMidiTrackEvent& event, bool written) {
    return written ? event.GetOriginalAbsoluteTime() : event.GetAbsoluteTime();
}
}  // namespace

CMidiPianoRoll::CMidiPianoRoll(IMidiViewHost& host, CMidi* midi) : CMidiViewBase(host, midi) {
    m_hzoom = 0.25;
    // Only a starting value: SetTrack fits the vertical zoom to the track's pitches as soon as
    // there is one.
    m_vzoom = 0.1;
    m_minVertZoom = 0.02;
    m_headerWidth = 100;
}

// The rectangles in both lists were built with a pointer to this view, so they are dropped while
// the view is still whole.
CMidiPianoRoll::~CMidiPianoRoll() {
    m_strip.clear();
    m_rows.clear();
}

// Row 0 is pitch 127, so a unit in row 67 is pitch 60. The clamp lets callers pass positions above
// or below the grid and still get a valid pitch.
int CMidiPianoRoll::PitchAtUnit(int unit) { return std::clamp(127 - unit / kRowUnits, 0, 127); }

bool CMidiPianoRoll::IsBlackKey(int pitch) {
    // The remainder is made non-negative, since DrawRowHeader also asks for the neighbours of the
    // outermost keys: -1 becomes 11, a white key, and 128 becomes 8, a black one.
    switch (((pitch % 12) + 12) % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// The bar's height tells the velocity, evenly about the row's centre. Velocity 127 gives 256, half
// 128; velocity 64 gives 129, half 64; velocity 0 is held at 6, half 3, so that it can still be
// seen and grabbed.
TRect CMidiPianoRoll::NoteRect(int left, int duration, int pitch, int velocity) {
    const int half = std::max(static_cast<int>(velocity * 256.0 / 127), 2 * kMinBarFactor) / 2;
    const int centre = kCentreOfLowest - kRowUnits * pitch;
    return {left, centre - half, left + duration, centre + half};
}

CUndoTransaction* CMidiPianoRoll::Transaction() const {
    return GetMidi() != nullptr ? GetMidi()->GetUndoManager() : nullptr;
}

bool CMidiPianoRoll::TrackEditable() const {
    // A staff's track is edited as well: the drag's end writes it back into the score.
    return m_track != nullptr && m_track->IsEditable();
}

void CMidiPianoRoll::SetPart(CMidiPart* part) {
    // Cleared before the part changes, so the view never holds the old part's track beside the new
    // part, and SetTrack below does not take the same track for no change and return early.
    m_track = nullptr;
    CMidiViewBase::SetPart(part);
    if (part == nullptr) return;
    const bool format0 = GetMidi() != nullptr && GetMidi()->GetSmfFormat() == 0;
    // Track 0 is opened only for format 0; otherwise the view begins with track 1, and stays
    // without a track when the part has fewer than two.
    SetTrack(format0 ? part->GetTrack(0) : (part->GetTrackCount() >= 2 ? part->GetTrack(1) : nullptr));
}

void CMidiPianoRoll::SetTrack(CMidiTrack* track) {
    if (track == m_track) return;
    // Calls the base's SetPart, not this class's own, which would reset m_track and pick the
    // part's default track instead of the one asked for.
    if (track != nullptr && track->GetPart() != GetPart()) CMidiViewBase::SetPart(track->GetPart());
    // Set before the calls below, as the title and the pitch fit are both taken from m_track.
    m_track = track;
    UpdateTitle();
    Host().SyncPaneTrack();
    if (m_track != nullptr) FitPitchRange();
    Host().Invalidate(nullptr);
}

// Needs a track; SetTrack checks that. Half a row is left free above the highest pitch and half a
// row below the lowest, which makes high - low + 2 rows. For 48 to 72 that is 26 rows, so 520
// pixels give 20 a row, and the scroll goes to (127 - 72 - 0.5) * 20 = 1090.
void CMidiPianoRoll::FitPitchRange() {
    m_track->UpdatePitchRange();
    int low = m_track->GetLowestPitch();
    int high = m_track->GetHighestPitch();
    if (low < 0 || high < 0) {
        low = kEmptyLow;
        high = kEmptyHigh;
    }
    const TRect data = GetDataArea();
    const int rows = std::min(kPitchCount, high - low + 2);
    const double zoom = static_cast<double>(data.Height()) / (rows * kRowUnits);
    ZoomAbout(m_hzoom, zoom, (data.left + data.right) / 2, (data.top + data.bottom) / 2);
    // Uses m_vzoom, the zoom in force after ZoomAbout, rather than the one asked for, so the
    // scroll position matches what is shown. For pitch 127 the result is negative and is raised to
    // 0.
    const int top = static_cast<int>((127 - high - 0.5) * kRowUnits * m_vzoom);
    Host().ScrollTo(Scroll().x, std::max(0, top));
}

// The row is ignored: the whole grid is one row as far as the base is concerned, and it belongs to
// m_track.
const CMidiMeasure* CMidiPianoRoll::GetRowMeasure(const CMidiSystem* system, int) const {
    return system != nullptr && m_track != nullptr ? system->GetTrackMeasure(m_track) : nullptr;
}

std::string CMidiPianoRoll::GetToolTipText(const CMidiRect* rect) const {
    return DescribeEvent(rect != nullptr ? rect->GetEvent() : nullptr);
}

// Replaces the base's layout completely. The hot rectangle is forgotten first, since it points
// into the lists which are cleared next.
void CMidiPianoRoll::Layout() {
    ForgetHot();
    ClearRows();
    m_strip.clear();
    if (GetPart() == nullptr || m_track == nullptr) return;
    m_rows.resize(1);
    int64_t x = 0;
    for (const CMidiSystem* system = GetPart()->GetFirstSystem(); system != nullptr; system = system->GetNext()) {
        const int length = system->GetMeasureLength();
        const CMidiMeasure* measure = system->GetTrackMeasure(m_track);
        // A system may stand for several measures. Each gets its own pair of cells over the same
        // CMidiMeasure, and BuildNoteRects picks the events that fall into the cell.
        for (int k = 0; k < system->GetMeasureCount(); ++k) {
            // The position is summed in 64 bits and clamped only here, so a very long part cannot
            // overflow; cells past the largest tick end there.
            const int left = ClampMidiTick(x);
            const int right = ClampMidiTick(x + length);
            auto notes = std::make_unique<CMidiMeasureRect>(TRect{left, 0, right, kFullHeight}, measure, this);
            auto marks = std::make_unique<CMidiMeasureRect>(TRect{left, 0, right, kRowUnits}, measure, this);
            notes->SetDrawBorder(true);
            marks->SetDrawBorder(true);
            if (measure != nullptr) BuildNoteRects(*notes, *marks, *measure);
            // Notes and marks are pushed together, so an index means the same measure in both
            // lists.
            m_rows[0].push_back(std::move(notes));
            m_strip.push_back(std::move(marks));
            x += length;
        }
    }
}

void CMidiPianoRoll::BuildNoteRects(CMidiMeasureRect& notes, CMidiMeasureRect& marks, const CMidiMeasure& measure) {
    notes.Clear();
    marks.Clear();
    const CMidiSystem* system = measure.GetSystem();
    if (system == nullptr) return;
    const bool written = IsWrittenMode();
    // How far the cell lies behind its system's start. In the third measure of a system with
    // measures of 1920 it is 3840, so only events from 3840 up to 5760 stay in this cell.
    const int offset = notes.GetRect().left - system->GetStartTick();
    const int length = system->GetMeasureLength();
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure.GetEvent(i);
        if (event->GetStatus() == CMidiTrackEvent::kStatusProgramChange) {
            const int time = TimeIn(*event, written) - offset;
            if (time < 0) continue;
            // Events are expected in time order; the first one beyond the cell ends the loop, here
            // as well as for notes.
            if (time >= length) break;
            // The mark has no width of its own. Its extent comes from GetScaledBounds, which is
            // why drawing and hit tests look beyond the tick on either side.
            auto mark = std::make_unique<CMidiPChRect>(TRect{time, 0, time, kRowUnits}, event);
            if (const auto* program = dynamic_cast<const CMidiEvent*>(event))
                mark->SetFillColour(ColourOfInstrument(program->GetInstrument()));
            marks.Add(std::move(mark));
            continue;
        }
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note == nullptr || !note->CanEdit(written)) continue;
        const int time = TimeIn(*note, written) - offset;
        if (time < 0) continue;
        if (time >= length) break;
        const int duration = written ? note->GetOriginalDuration() : note->GetDuration();
        if (duration < 1) continue;
        // Velocity and duration follow the same mode as the time, so a bar does not mix written
        // and played values.
        const int velocity = written ? note->GetOriginalVelocity() : note->GetVelocity();
        auto rect = std::make_unique<CMidiRect>(NoteRect(time, duration, note->GetPitch(), velocity), note);
        rect->SetFillColour(ColourOfInstrument(note->GetInstrument()));
        CMidiRect* added = notes.Add(std::move(rect));
        // Uses the pointer returned by Add, as the unique_ptr was moved into the cell.
        LinkTiePieces(*added, *note);
    }
}

// Draws one key. A black key covers three quarters of the width, and the line through its middle
// is the border between the white keys on either side. Two white neighbours, such as E and F, have
// no black row between them, so their border lies on the row's edge instead.
void CMidiPianoRoll::DrawRowHeader(CDC& dc, int top, int bottom, int row) {
    const int pitch = 127 - row;
    const int width = m_headerWidth;
    const CPen pen(kPenSolid, 2, 0);
    const CPen old = dc.SelectObject(pen);
    if (IsBlackKey(pitch)) {
        const int middle = (top + bottom) / 2;
        dc.MoveTo(0, middle);
        dc.LineTo(width, middle);
        dc.FillSolidRect({0, top, width * 3 / 4, bottom}, 0);
    } else {
        if (!IsBlackKey(pitch - 1)) {
            dc.MoveTo(0, bottom);
            dc.LineTo(width, bottom);
        }
        if (!IsBlackKey(pitch + 1)) {
            dc.MoveTo(0, top);
            dc.LineTo(width, top);
        }
    }
    // The old pen is back before the keyboard's right edge is drawn, and before the local pen is
    // destroyed.
    dc.SelectObject(old);
    dc.MoveTo(width - 1, top);
    dc.LineTo(width - 1, bottom);
    // Only the Cs carry a name, and only if at least 4 pixels remain between the margins; the text
    // settings changed for it are restored below.
    if (pitch % 12 != 0) return;
    const std::string name = FormatMidiPitchName(pitch);
    const TSize size = dc.GetTextExtent(name);
    const int textTop = top + 3;
    const int textBottom = bottom - 3 - 2;
    if (textBottom - textTop < 4) return;
    const uint32_t align = dc.SetTextAlign(kTextAlignRight | kTextAlignTop);
    const int mode = dc.SetBkMode(kBkTransparent);
    const COLORREF colour = dc.SetTextColor(0);
    dc.TextOut(width - 3 - 5, (textTop + textBottom - size.cy) / 2, name);
    dc.SetTextColor(colour);
    dc.SetBkMode(mode);
    dc.SetTextAlign(align);
}

void CMidiPianoRoll::DrawRowHeaders(CDC& dc) {
    if (m_track == nullptr) return;
    const TRect data = GetDataArea();
    // Compares in content pixels. Nothing here subtracts the scroll from the row positions, so the
    // context's origin must already be shifted by it.
    const int visTop = Scroll().y;
    const int visBottom = visTop + data.Height();
    for (int r = 0; r < kPitchCount; ++r) {
        const int top = PixelY(r * kRowUnits);
        const int bottom = PixelY((r + 1) * kRowUnits);
        if (top > visBottom) break;
        if (bottom >= visTop) DrawRowHeader(dc, top, bottom, r);
    }
}

void CMidiPianoRoll::DrawSelectedRanges(CDC& dc) {
    if (m_rows.empty()) return;
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const TPoint origin = dc.GetViewportOrg();
    // From here on the coordinates are content pixels; the origin is put back at the end.
    // FirstReaching and the break below limit the loop to visible cells, which needs the cells in
    // ascending order.
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight - scroll.y});
    const int visRight = scroll.x + data.Width();
    for (size_t i = FirstReaching(m_rows[0], scroll.x, m_hzoom); i < m_rows[0].size(); ++i) {
        const auto& rect = m_rows[0][i];
        if (PixelX(rect->GetRect().left) > visRight) break;
        const CMidiMeasure* measure = rect->GetMeasure();
        if (measure == nullptr || !measure->IsSelected()) continue;
        const int systemStart = measure->GetSystem() != nullptr ? measure->GetSystem()->GetStartTick() : 0;
        // Range ends count from the system's start, and a negative one means open. With a system
        // at 1920, a range of 480 to 960 in the cell 1920 to 3840 fills 2400 to 2880; with both
        // ends negative the whole cell is filled. The limits keep a range inside its own cell when
        // a system holds several.
        const int start = measure->GetRangeStart() < 0 ? rect->GetRect().left
                                                       : std::max(rect->GetRect().left, systemStart + measure->GetRangeStart());
        const int end = measure->GetRangeEnd() < 0 ? rect->GetRect().right
                                                   : std::min(rect->GetRect().right, systemStart + measure->GetRangeEnd());
        // The band begins at scroll.y because the origin is shifted up by just that much, so it
        // covers the visible height at any scroll position.
        if (end > start)
            dc.FillSolidRect({PixelX(start), scroll.y, PixelX(end), scroll.y + data.Height()}, kSelectedRange);
    }
    dc.SetViewportOrg(origin);
}

void CMidiPianoRoll::DrawEvents(CDC& dc) {
    if (m_rows.empty()) return;
    const TRect data = GetDataArea();
    const TPoint scroll = Scroll();
    const TPoint origin = dc.GetViewportOrg();
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight - scroll.y});
    const int visRight = scroll.x + data.Width();
    const auto& row = m_rows[0];
    for (size_t i = FirstReaching(row, scroll.x, m_hzoom); i < row.size(); ++i) {
        // Cells run from left to right, so the first one beyond the right edge ends the drawing.
        if (PixelX(row[i]->GetRect().left) > visRight) break;
        row[i]->Draw(dc, m_hzoom, m_vzoom);
    }
    dc.SetViewportOrg(origin);
}

void CMidiPianoRoll::Paint(CDC& dc) {
    // The marks are drawn after the base, because they lie on the ruler and would otherwise be
    // painted over.
    CMidiViewBase::Paint(dc);
    const TPoint scroll = Scroll();
    // Keeps marks near the edges from spilling into the keyboard column or past the end of the
    // content.
    const CRgn clip(TRect{m_headerWidth, 0, PixelX(GetContentEndTick()) + m_headerWidth + 1 - scroll.x,
                          GetContentHeight() + m_rulerHeight + 1});
    dc.SelectClipRgn(&clip);
    const TPoint origin = dc.GetViewportOrg();
    // Scrolls sideways with the notes but stays at the ruler's middle vertically, where the marks
    // are centred.
    dc.SetViewportOrg({m_headerWidth - scroll.x, m_rulerHeight / 2});
    DrawProgramChanges(dc);
    dc.SetViewportOrg(origin);
    dc.SelectClipRgn(nullptr);
}

void CMidiPianoRoll::DrawProgramChanges(CDC& dc) {
    // Marks are scaled to the ruler, not to the vertical zoom. The same factor is used in
    // OnSetCursor, TrackMouse and OnLButtonDown; if one is changed alone, marks are hit, repainted
    // or outlined in the wrong place.
    const double scale = m_rulerHeight * 0.55 / kRowUnits;
    const int visLeft = Scroll().x;
    const int visRight = visLeft + GetDataArea().Width();
    // A mark reaches half the ruler's height beyond its tick on either side.
    for (size_t i = FirstReaching(m_strip, visLeft - m_rulerHeight, m_hzoom); i < m_strip.size(); ++i) {
        if (PixelX(m_strip[i]->GetRect().left) > visRight + m_rulerHeight) break;
        m_strip[i]->Draw(dc, m_hzoom, scale);
    }
}

void CMidiPianoRoll::UpdateTitle() {
    if (m_track == nullptr) {
        CMidiViewBase::UpdateTitle();
        return;
    }
    Host().SetTitleSuffix(m_track->GetDisplayName(false));
}

void CMidiPianoRoll::SelectInRect(const TRect& clientRect) { CMidiViewBase::SelectInRect(clientRect); }

void CMidiPianoRoll::OnUpdate(int32_t code, const CMidiHint* hint) {
    if (m_track == nullptr) return;
    // The dragged note goes with its track or part: the drag lets go of it and, at the button's
    // release, closes its step with nothing more in it.
    if (m_operation != 0 && (code == CMidiHint::kTrackRemoving || code == CMidiHint::kPartRemoving) && hint != nullptr &&
        (hint->GetObject() == m_track || hint->GetObject() == m_track->GetPart())) {
        m_dragNote = nullptr;
        m_dragEvent = nullptr;
        m_dragOutline.reset();
    }
    switch (code) {
        case CMidiHint::kTrackRemoving: {
            // The removal of another track does not concern this view, so nothing is laid out for
            // it.
            if (hint == nullptr || hint->GetObject() != m_track) return;
            CMidi* midi = GetMidi();
            // The neighbour is sought while the track is still in the model: the following one
            // first, then the one before. It may belong to another part, which SetTrack handles.
            CMidiTrack* other = midi != nullptr ? midi->GetNextTrack(m_track) : nullptr;
            if (other == nullptr && midi != nullptr) other = midi->GetPreviousTrack(m_track);
            // Nothing is left to show. The rectangles go before the track pointer does, since they
            // refer to its measures, and then the window is asked to close.
            if (other == nullptr) {
                ForgetHot();
                ClearRows();
                m_strip.clear();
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
            // The title is all that is refreshed for these two codes; the shown track itself has
            // not changed.
            UpdateTitle();
            return;
        default:
            CMidiViewBase::OnUpdate(code, hint);
    }
}

void CMidiPianoRoll::OnSetCursor(int x, int y) {
    // During a drag the hot rectangle and edge code must stay as they were at the press, as the
    // velocity drag still reads m_edgeCode.
    if (m_operation != 0 || m_lineDrag) return;
    CMidiViewBase::OnSetCursor(x, y);
    const TPoint scroll = Scroll();
    const double scale = m_rulerHeight * 0.55 / kRowUnits;
    // A mark that has just lost the mouse is repainted by its scaled bounds in the ruler, cut off
    // at the keyboard's edge.
    if (const auto* mark = dynamic_cast<const CMidiPChRect*>(m_previousHot)) {
        TRect bounds = mark->GetScaledBounds(m_hzoom, scale);
        bounds.Offset(m_headerWidth - scroll.x, m_rulerHeight / 2);
        bounds.left = std::max(bounds.left, m_headerWidth);
        Host().Invalidate(&bounds);
    }
    if (m_track == nullptr) return;
    // Only the keyboard's right quarter is treated here, where black keys do not reach. There the
    // visible border between two white keys is the middle of the black row and not the row edge.
    if (x < m_headerWidth && y > m_rulerHeight && x > m_headerWidth * 3 / 4) {
        if (m_rowLine > 0) {
            const int upper = 127 - (m_rowLine - 1);
            const int lower = upper - 1;
            if (IsBlackKey(upper) || IsBlackKey(lower)) {
                m_rowLine = -1;
                Host().SetCursorShape(EMidiCursor::kArrow);
            }
        }
        if (m_rowLine < 1) {
            for (int r = 0; r < kPitchCount; ++r) {
                // Looks for a black row whose middle is within one pixel of the mouse. Rows run
                // downwards, so the search stops once a middle lies below that.
                const int middle = PixelY(r * kRowUnits + kRowUnits / 2) + m_rulerHeight - scroll.y;
                if (middle > y + 1) break;
                if (IsBlackKey(127 - r) && std::abs(y - middle) <= 1) {
                    m_rowLine = r + 1;
                    Host().SetCursorShape(EMidiCursor::kSizeNS);
                    break;
                }
            }
        }
    }
    // Marks are searched only when nothing else is hot, as they lie in the ruler, outside the note
    // cells.
    if (y < m_rulerHeight && x > m_headerWidth && IsWrittenMode() && m_hot == nullptr) {
        const int px = x - m_headerWidth + scroll.x;
        const int py = y - m_rulerHeight / 2;
        // Starts and ends a ruler's height early and late, because a mark reaches beyond its tick
        // and can stick out of its own cell.
        for (size_t i = FirstReaching(m_strip, px - m_rulerHeight, m_hzoom); i < m_strip.size(); ++i) {
            const auto& rect = m_strip[i];
            const int left = PixelX(rect->GetRect().left);
            if (left > px + m_rulerHeight) break;
            // The position is passed in pixels relative to the cell's left edge, vertically from
            // the ruler's middle.
            CMidiRect* found = rect->FindAt(px - left, py, m_hzoom, scale);
            if (found == nullptr) continue;
            SetHot(found);
            // A mark that cannot be edited still gets hot and shows its tip, but without the edge
            // code no drag starts from it.
            if (IsEditableEvent(found->GetEvent()) && TrackEditable()) {
                m_edgeCode = kEdgeMove;
                Host().SetCursorShape(EMidiCursor::kSizeAll);
            }
            Host().SetToolTip(GetToolTipText(found));
            TRect bounds = static_cast<CMidiPChRect*>(found)->GetScaledBounds(m_hzoom, scale);
            bounds.Offset(m_headerWidth - scroll.x, m_rulerHeight / 2);
            Host().Invalidate(&bounds);
            break;
        }
    }
}

void CMidiPianoRoll::Audition(int x, int y) {
    if (x < 0 || x >= m_headerWidth) return;
    const int unit = ClientToModel(x, y).y;
    int pitch = PitchAtUnit(unit);
    // Beside a black key's short end the white keys meet at the middle of its row. Right of three
    // quarters, the upper half of row 61 sounds 62 and the lower half 60.
    if (IsBlackKey(pitch) && x > m_headerWidth * 3 / 4) {
        const int inRow = unit - (127 - pitch) * kRowUnits;
        pitch = std::clamp(inRow >= kRowUnits / 2 ? pitch - 1 : pitch + 1, 0, 127);
    }
    // The mouse moves many times within one key; only a change of pitch starts a new note.
    // OnLButtonDown sets -1 so that the first key always sounds.
    if (pitch == m_auditionPitch) return;
    m_auditionPitch = pitch;
    Host().AuditionNote(pitch, 2, m_track != nullptr ? m_track->GetInstrument() : nullptr, true);
}

// Takes top and bottom from m_outlineBase and only the ticks from the caller. The corners are
// sorted, so the result is a proper rectangle even if the conversion turns them round.
TRect CMidiPianoRoll::NoteOutline(int left, int right) const {
    TRect model = m_outlineBase;
    model.left = left;
    model.right = right;
    const TRect r = ModelRectToClient(model);
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void CMidiPianoRoll::TrackMouse(unsigned flags, int x, int y) {
    if (m_operation == 0) {
        if (m_audition) Audition(x, y);
        CMidiViewBase::TrackMouse(flags, x, y);
        return;
    }
    if (GetPart() != nullptr) Host().SetStatusText(kPositionPane, GetPart()->FormatPosition(std::max(0, ClientToModel(x, y).x)));
    const TPoint delta = AutoScrollDelta(x, y);
    if (delta.x != 0 || delta.y != 0) {
        const TPoint before = Scroll();
        Host().ScrollTo(before.x + delta.x, before.y + delta.y);
        // The velocity drag measures from m_anchor, so the anchor moves by what was really
        // scrolled; otherwise scrolling alone would change the velocity.
        const TPoint after = Scroll();
        m_anchor.x -= after.x - before.x;
        m_anchor.y -= after.y - before.y;
    }
    const TPoint model = ClientToModel(x, y);
    const int mode = IsWrittenMode() ? 1 : 0;
    CUndoTransaction* transaction = m_scoreDrag.For(Transaction());
    switch (m_operation) {
        case qvmidiedit::kChangeVelocity: {
            if (m_dragNote == nullptr || transaction == nullptr) break;
            const int velocity = mode == 1 ? m_dragNote->GetOriginalVelocity() : m_dragNote->GetVelocity();
            // Divides by the zoom to get units, because one step of velocity moves a bar's edge by
            // about one unit. At zoom 0.5, 5 pixels upwards are 10 units: 64 becomes 74 at the top
            // edge and 54 at the bottom edge, which works the other way round.
            const int d = static_cast<int>((m_anchor.y - y) / m_vzoom);
            const int raw = m_edgeCode == kEdgeBottom ? velocity - d : velocity + d;
            const int value = ClampMidiValue(raw);
            // The anchor follows the mouse only while the value is within its limits. Once past a
            // limit it stays, so the mouse has to come back over it before the velocity changes
            // again.
            if (value == raw) m_anchor = {x, y};
            if (value != velocity) {
                m_dragNote->ChangePitchAndVelocity(*transaction, m_dragNote->GetPitch(), value);
                // A score-made measure realised now would take its notes from the score again:
                // it is made again when the drag ends.
                if (CMidiMeasure* measure = m_dragNote->GetMeasure(); measure != nullptr && !m_scoreDrag.IsActive()) {
                    // Brings the measure up to date before the views are told to redraw, so they
                    // lay out its changed notes.
                    measure->Invalidate(false);
                    measure->ProcessPendingMeasures();
                }
                Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
            }
            break;
        }
        case qvmidiedit::kChangeStartTime: {
            const int t = std::max(0, Snap(model.x, m_initial));
            if (m_dragNote == nullptr) {
                // A program change: its mark in the ruler moves along.
                const double scale = m_rulerHeight * 0.55 / kRowUnits;
                if (CMidiRect* rect = GetEventRect(m_dragEvent)) {
                    TRect bounds = static_cast<CMidiPChRect*>(rect)->GetScaledBounds(m_hzoom, scale);
                    // The outline is the mark's own rectangle, moved by the pixel distance from
                    // its original tick to the new one. A mark has no end, so there is nothing to
                    // test against.
                    bounds.Offset(m_headerWidth - Scroll().x + PixelX(t) - PixelX(m_initial), m_rulerHeight / 2);
                    m_dragOutline = bounds;
                }
                m_current = t;
                break;
            }
            // A start at or past the end is not taken; the last valid one stays, so the note keeps
            // some length.
            if (t < m_otherEnd) m_current = t;
            m_dragOutline = NoteOutline(m_current, m_otherEnd);
            break;
        }
        case qvmidiedit::kChangeDuration: {
            const int t = std::max(0, Snap(model.x, m_initial));
            // The mirror case: the end moves and m_otherEnd is the start, which it may not reach.
            if (t > m_otherEnd) m_current = t;
            m_dragOutline = NoteOutline(m_otherEnd, m_current);
            break;
        }
        case qvmidiedit::kMoveNote: {
            if (m_dragNote == nullptr || transaction == nullptr) break;
            // Each pitch owns a full row here, so the row under the mouse decides without
            // comparing distances.
            const int pitch = PitchAtUnit(model.y);
            if (pitch != m_dragNote->GetPitch()) {
                m_dragNote->ChangePitchAndVelocity(*transaction, pitch, m_dragNote->GetVelocity());
                // A score-made measure realised now would take its notes from the score again:
                // it is made again when the drag ends.
                if (CMidiMeasure* measure = m_dragNote->GetMeasure(); measure != nullptr && !m_scoreDrag.IsActive()) {
                    measure->Invalidate(false);
                    measure->ProcessPendingMeasures();
                }
                Host().AuditionNote(pitch, m_dragNote->GetOriginalDuration() / 2, m_dragNote->GetInstrument(), false);
                Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
                // The rectangles may have been rebuilt by the update. Without one for the note
                // there is nothing to outline, so the step is finished and the drag ends.
                CMidiRect* rect = GetEventRect(m_dragNote);
                if (rect == nullptr) {
                    if (CUndoTransaction* document = Transaction()) m_scoreDrag.Finish(*document, &Host());
                    EndDrag();
                    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
                    return;
                }
                m_outlineBase = rect->GetBounds();
            }
            // Less the grab offset, so that the note does not jump to put its left edge under the
            // mouse.
            const int t = std::max(0, Snap(ClientToModel(x - m_grab.x, y).x, m_initial));
            m_current = t;
            m_dragOutline = NoteOutline(t, t + (m_otherEnd - m_initial));
            break;
        }
        case qvmidiedit::kAddNote: {
            m_drawPitch = PitchAtUnit(model.y);
            const int t = std::max(0, Snap(ClientToModel(x - m_grab.x, y).x, m_initial));
            m_current = t;
            // One full row: pitch 60 spans rows 67 to 68. The horizontal values are filled in by
            // NoteOutline, whose ends are ordered so that a note can be drawn leftwards too.
            m_outlineBase = {0, (127 - m_drawPitch) * kRowUnits, 0, (128 - m_drawPitch) * kRowUnits};
            m_dragOutline = NoteOutline(std::min(m_initial, t), std::max(m_initial, t));
            break;
        }
        default:
            break;
    }
    m_last = {x, y};
    m_firstMove = false;
    Host().Invalidate(nullptr);
}

void CMidiPianoRoll::OnLButtonDown(int x, int y) {
    if (Host().IsZoomMode()) {
        CMidiViewBase::OnLButtonDown(x, y);
        return;
    }
    // A press on a key plays it, unless it is on a row or column line, where the base gets it. The
    // capture keeps mouse moves coming, so sliding over the keys plays each in turn.
    if (x < m_headerWidth && y > m_rulerHeight && m_rowLine < 0 && m_columnLine < 0 && m_track != nullptr) {
        m_audition = true;
        m_auditionPitch = -1;
        Host().SetCapture(true);
        Audition(x, y);
        return;
    }
    CUndoTransaction* transaction = Transaction();
    if (m_hot != nullptr && m_edgeCode != 0 && IsWrittenMode() && TrackEditable() && m_operation == 0 &&
        transaction != nullptr) {
        CMidiTrackEvent* event = m_hot->GetEvent();
        const int mode = IsWrittenMode() ? 1 : 0;
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            int operation = 0;
            switch (m_edgeCode) {
                case kEdgeLeft: operation = qvmidiedit::kChangeStartTime; break;
                case kEdgeTop:
                case kEdgeBottom: operation = qvmidiedit::kChangeVelocity; break;
                case kEdgeRight: operation = qvmidiedit::kChangeDuration; break;
                case kEdgeMove: operation = qvmidiedit::kMoveNote; break;
                default: break;
            }
            if (operation != 0) {
                // Tied pieces are edited as one note from the first piece, and the outline and
                // grab point are taken from that piece's rectangle when there is one.
                CMidiNote* first = note->GetFirstTiedNote();
                if (CMidiRect* rect = GetEventRect(first)) m_hot = rect;
                m_anchor = m_last = {x, y};
                m_outlineBase = m_hot->GetBounds();
                const TRect bounds = ModelRectToClient(m_outlineBase);
                m_grab = {x - bounds.left, y - bounds.top};
                // The document's step is opened before the score drag begins, and OnLButtonUp or
                // AbandonDrag closes it through m_scoreDrag.Finish.
                transaction->Begin(operation);
                m_scoreDrag.Begin(m_track);
                m_operation = operation;
                m_dragNote = first;
                // Set for notes as well, because OnLButtonUp applies the edit to m_dragEvent
                // without asking what kind of event it is.
                m_dragEvent = first;
                const int start = AbsoluteIn(*first, mode == 1);
                const int end = start + first->GetTiedDuration(mode);
                // m_initial and m_current are the dragged end, m_otherEnd the fixed one. A note
                // from 480 to 720 gives 720 and 480 for a duration drag, and 480 and 720
                // otherwise; a velocity drag does not read them in TrackMouse.
                if (operation == qvmidiedit::kChangeDuration) {
                    m_initial = m_current = end;
                    m_otherEnd = start;
                } else {
                    m_initial = m_current = start;
                    m_otherEnd = end;
                }
                m_firstMove = true;
                Host().SetCapture(true);
                Host().SetToolTip({});
                Host().SetAutoScrollTimer(true);
                return;
            }
        } else if (event != nullptr && event->GetStatus() == CMidiTrackEvent::kStatusProgramChange &&
                   m_edgeCode == kEdgeMove) {
            const int time = AbsoluteIn(*event, true);
            const double scale = m_rulerHeight * 0.55 / kRowUnits;
            TRect bounds = static_cast<CMidiPChRect*>(m_hot)->GetScaledBounds(m_hzoom, scale);
            bounds.Offset(m_headerWidth - Scroll().x, m_rulerHeight / 2);
            m_anchor = m_last = {x, y};
            m_grab = {x - bounds.left, y - bounds.top};
            transaction->Begin(qvmidiedit::kChangeStartTime);
            m_scoreDrag.Begin(m_track);
            m_operation = qvmidiedit::kChangeStartTime;
            // A null note beside a set event is how TrackMouse recognises the drag of a program
            // change.
            m_dragNote = nullptr;
            m_dragEvent = event;
            m_initial = m_current = m_otherEnd = time;
            m_firstMove = true;
            Host().SetCapture(true);
            Host().SetToolTip({});
            return;
        }
    }
    CMidiViewBase::OnLButtonDown(x, y);
}

// Only resets the view's own state. The undo step has to be finished before, as the callers do.
void CMidiPianoRoll::EndDrag() {
    m_operation = 0;
    m_dragNote = nullptr;
    m_dragEvent = nullptr;
    m_dragOutline.reset();
    Host().SetCapture(false);
    Host().SetAutoScrollTimer(false);
}

void CMidiPianoRoll::AbandonDrag() {
    // A note being drawn is left out because it has no open step yet; OnRButtonUp opens one only
    // once the note is known.
    if (m_operation != 0 && m_operation != qvmidiedit::kAddNote) {
        // Only a re-pitch or a velocity was applied yet: the step keeps it (an empty one leaves no
        // trace in the history).
        if (CUndoTransaction* transaction = Transaction()) m_scoreDrag.Finish(*transaction, &Host());
        EndDrag();
    }
    // Tested separately, because sounding a key runs without an m_operation.
    if (m_audition) {
        m_audition = false;
        m_auditionPitch = -1;
        Host().StopAuditionNote();
        Host().SetCapture(false);
    }
}

void CMidiPianoRoll::OnLButtonUp(int x, int y) {
    Host().SetAutoScrollTimer(false);
    CUndoTransaction* transaction = Transaction();
    if (m_operation != 0 && m_operation != qvmidiedit::kAddNote && transaction != nullptr) {
        const bool written = IsWrittenMode();
        if (GetMidi() != nullptr) GetMidi()->DeselectAll(true);
        CMidiTrackEvent* event = m_dragEvent;
        // A score-made track is made again from its score when the drag ends: its events go.
        const bool remade = m_track != nullptr && m_track->GetStaff() != nullptr;
        const bool changed =
            ApplyNoteEdit(*m_scoreDrag.For(transaction), event, m_operation, m_current, written ? 1 : 0);
        // Closes the step after the last edit has gone in. A score-made track is written back
        // here, so its events are not used afterwards, as the remade test below ensures.
        m_scoreDrag.Finish(*transaction, &Host());
        EndDrag();
        // Nothing changed, so the press was a plain click: it selects the event and puts the play
        // start there.
        if (!changed && !remade && event != nullptr) {
            event->Select();
            SetPlayStart(AbsoluteIn(*event, written));
        }
        Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        return;
    }
    if (m_audition) {
        m_audition = false;
        m_auditionPitch = -1;
        Host().StopAuditionNote();
        Host().SetCapture(false);
        return;
    }
    CMidiViewBase::OnLButtonUp(x, y);
}

void CMidiPianoRoll::OnRButtonDown(int x, int y) {
    const TRect data = GetDataArea();
    // Drawing starts only on empty space in the data area, in written mode and with no other drag
    // running. Nothing in the model is touched until the button is released.
    if (!IsWrittenMode() || m_hot != nullptr || !TrackEditable() || m_operation != 0 || x < data.left || y < data.top ||
        Host().IsZoomMode())
        return;
    const TPoint model = ClientToModel(x, y);
    const int t = std::max(0, Snap(model.x, 0));
    m_drawPitch = PitchAtUnit(model.y);
    m_anchor = m_last = {x, y};
    m_operation = qvmidiedit::kAddNote;
    m_dragNote = nullptr;
    m_dragEvent = nullptr;
    // TrackMouse subtracts the grab offset for this operation too; zero makes the drawn end follow
    // the mouse itself.
    m_grab = {};
    m_initial = m_current = t;
    m_firstMove = true;
    Host().SetCapture(true);
    Host().SetToolTip({});
    Host().SetAutoScrollTimer(true);
}

void CMidiPianoRoll::OnRButtonUp(int x, int y) {
    Host().SetAutoScrollTimer(false);
    if (m_operation != qvmidiedit::kAddNote) {
        CMidiViewBase::OnRButtonUp(x, y);
        return;
    }
    CUndoTransaction* transaction = Transaction();
    // The ends are sorted here because the note may have been drawn in either direction.
    const int a = std::min(m_initial, m_current);
    const int b = std::max(m_initial, m_current);
    const int pitch = m_drawPitch;
    EndDrag();
    // A click without any width has a equal to b and adds no note; only the outline is wiped. The
    // transaction test also covers a missing model, for which Transaction answers null.
    if (!TrackEditable() || transaction == nullptr || a >= b) {
        Host().Invalidate(nullptr);
        return;
    }
    CMidi* midi = GetMidi();
    midi->DeselectAll(true);
    CUndoTransaction* document = transaction;
    document->Begin(qvmidiedit::kAddNote);
    m_scoreDrag.Begin(m_track);
    transaction = m_scoreDrag.For(document);
    // Called for its effect through the transaction, not for its result. The start's measure is
    // fetched after it, so the pointer used below is the more recent one.
    m_track->FindMeasure(*transaction, b, false);
    CMidiMeasure* measure = m_track->FindMeasure(*transaction, a, false);
    CMidiNote* note = nullptr;
    if (measure != nullptr && measure->GetSystem() != nullptr) {
        CMidiInstrument* instrument = m_track->GetInstrumentAt(a);
        CMidiInstrumentList* list = midi->GetInstrumentList();
        if (instrument == nullptr && list != nullptr)
            instrument = list->GetOrCreateInstrument(*transaction, m_track->GetStaff(), m_channel, 0, m_channel == 9);
        // The id is reserved beforehand, because the inserted event is created by the operation
        // and can only be found again by its id.
        const int32_t id = transaction->NextObjectId();
        // The operation takes a tick within the system: a note at 2400 in a system starting at
        // 1920 goes in at 480.
        const int tick = a - measure->GetSystem()->GetStartTick();
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, tick, CMidiTrackEvent::kStatusNoteOn, 0));
        note = dynamic_cast<CMidiNote*>(measure->FindEventById(id));
        if (note != nullptr) {
            // The note is inserted bare and then gets its instrument, pitch and velocity, and
            // length, all within the same step, so one undo removes it whole.
            note->ChangeInstrument(*transaction, instrument);
            note->ChangePitchAndVelocity(*transaction, pitch, kDrawnVelocity);
            note->ChangeDuration(*transaction, b - a);
            // A long note may now consist of several tied pieces, and each needs the voice.
            // Channel 5 gives voice 5 % 4 = 1. The test inside ends the loop should the chain lead
            // back to its first piece.
            for (CMidiNote* piece = note; piece != nullptr; piece = piece->GetTieNext()) {
                piece->SetVoice(m_channel % 4);
                if (piece->GetTieNext() == note) break;
            }
        }
    }
    const bool committed = m_scoreDrag.Finish(*document, &Host());
    // With a staff the note may have been replaced when the score was written back, so only a
    // plain track's note is selected, and only if the step was kept.
    if (committed && note != nullptr && m_track->GetStaff() == nullptr) note->Select();
    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    (void)x;
    (void)y;
}

bool CMidiPianoRoll::CanGoToNextTrack() const {
    return m_track != nullptr && GetMidi() != nullptr && GetMidi()->GetNextTrack(m_track) != nullptr;
}

bool CMidiPianoRoll::CanGoToPreviousTrack() const {
    return m_track != nullptr && GetMidi() != nullptr && GetMidi()->GetPreviousTrack(m_track) != nullptr;
}

void CMidiPianoRoll::GoToNextTrack() {
    if (!CanGoToNextTrack()) return;
    // SetTrack also changes the part when the next track lies in another one, and fits the zoom to
    // the new pitches before the rows are rebuilt by the update.
    SetTrack(GetMidi()->GetNextTrack(m_track));
    CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

void CMidiPianoRoll::GoToPreviousTrack() {
    if (!CanGoToPreviousTrack()) return;
    SetTrack(GetMidi()->GetPreviousTrack(m_track));
    CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

void CMidiPianoRoll::SelectAll() {
    if (GetMidi() == nullptr || m_track == nullptr) return;
    // Clears the whole model first, so that afterwards no other track's events remain selected
    // along with this one's.
    GetMidi()->DeselectAll(true);
    m_track->SelectAll(true);
    Host().UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
}
