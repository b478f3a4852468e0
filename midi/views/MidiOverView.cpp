/*
 * Lays out a part's tracks as rows of note bars and turns left-button drags into undoable edits.
 * Layout works out one pitch scale per row, and BuildMeasureRects, PitchAtY and YOfPitch all read
 * it, so bars and mouse positions agree. OnLButtonDown takes the hot note and the edge code, opens
 * an undo step and sets m_operation, which marks a drag as running until EndDrag. TrackMouse
 * applies a new pitch at once but only previews times in m_current; OnLButtonUp applies the time
 * and closes the step. A drag has to be finished through m_scoreDrag before EndDrag, which only
 * forgets its state.
 */
#include "midi/views/MidiOverView.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/gdi/DeviceContext.h"

namespace {
constexpr int kHeaderMargin = 3;

int AbsoluteIn(const CMidiTrackEvent& event, bool written) {
    return written ? event.GetOriginalAbsoluteTime() : event.GetAbsoluteTime();
}

// The text cut to the width with "..." at its end when it does not fit.
std::string Fitted(CDC& dc, const std::string& text, int width) {
    // Text that fits is returned untouched, so the dots appear only when something was cut.
    if (dc.GetTextExtent(text).cx <= width) return text;
    std::string cut = text;
    while (!cut.empty() && dc.GetTextExtent(cut + "...").cx > width) cut.pop_back();
    // When not even one character fits beside the dots, the dots alone are returned, whatever the
    // width.
    return cut + "...";
}
}  // namespace

// Integer division rounds both pitches down to the C of their octave. Pitches 50 to 75 give low 48
// - 2 = 46 and high 72 + 14 = 86, so 256 / 40 = 6.4 units a semitone. For -1 and -1 the division
// truncates to 0 and gives -2 to 14, the same as a default TPitchScale. The floor of 16 also keeps
// the divisor positive if the two pitches came in reversed.
CMidiOverView::TPitchScale CMidiOverView::ScaleOf(int lowest, int highest) {
    TPitchScale scale;
    scale.low = lowest / 12 * 12 - 2;
    scale.high = highest / 12 * 12 + 14;
    scale.scale = static_cast<double>(kRowUnits) / std::max(16, scale.high - scale.low);
    return scale;
}

// Units grow downwards while pitch grows upwards, hence the subtraction from kRowUnits. With low
// 58 and 16 units a semitone, pitch 60 has g = 2 and its bar runs from 256 - 48 = 208 to 256 - 16
// = 240, about the line at 224.
TRect CMidiOverView::NoteBar(int left, int duration, int pitch, const TPitchScale& scale) {
    const int g = pitch - scale.low;
    int top = kRowUnits - static_cast<int>((g + 1) * scale.scale);
    int bottom = kRowUnits - static_cast<int>((g - 1) * scale.scale);
    // On a wide scale two semitones become too thin to see or hit. For tracks spanning 0 to 127 a
    // semitone is about 1.88 units: pitch 60 gets 138 to 142, which is under 6, and is widened to
    // 135 to 145.
    if (bottom - top < 2 * kMinHalfHeight) {
        top -= kMinHalfHeight;
        bottom += kMinHalfHeight;
    }
    // A bar over the row's edge is slid back rather than clipped, so it keeps its height: -2 to 8
    // becomes 0 to 10. The test below does the same at the bottom.
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    if (bottom > kRowUnits) {
        top -= bottom - kRowUnits;
        bottom = kRowUnits;
    }
    return {left, top, left + duration, bottom};
}

CMidiOverView::CMidiOverView(IMidiViewHost& host, CMidi* midi) : CMidiViewBase(host, midi) {
    m_hzoom = 0.25;
    m_vzoom = 0.25;
    m_dataColour = 0xFFFFFF;
}

// The rows are dropped while this object is still a whole CMidiOverView; once this body ends,
// virtual calls made during destruction would reach the base's versions.
CMidiOverView::~CMidiOverView() { m_rows.clear(); }

// Null without a model, so callers test the result before they start or close a step.
CUndoTransaction* CMidiOverView::Transaction() const {
    return GetMidi() != nullptr ? GetMidi()->GetUndoManager() : nullptr;
}

// The refresh is made only when the flag changes here, and goes straight to the base. The flag is
// not cleared again for a later part of another format.
void CMidiOverView::SetPart(CMidiPart* part) {
    CMidiViewBase::SetPart(part);
    if (GetMidi() != nullptr && GetMidi()->GetSmfFormat() == 0 && !m_showTrack0) {
        m_showTrack0 = true;
        CMidiViewBase::OnUpdate(qvmidiview::kUpdateAll, nullptr);
    }
}

// In a format-0 file with its single track, hiding track 0 would make the first row 1 and the row
// end 1, leaving nothing to show.
bool CMidiOverView::CanToggleTrack0() const { return GetMidi() != nullptr && GetMidi()->GetSmfFormat() != 0; }

// Does not ask CanToggleTrack0 itself; that is for the caller. Without a part OnUpdate returns
// early, so only the flag changes.
void CMidiOverView::ToggleTrack0() {
    m_showTrack0 = !m_showTrack0;
    OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

bool CMidiOverView::CanGoToNextPart() const {
    return GetPart() != nullptr && GetMidi() != nullptr && GetMidi()->GetNextPart(GetPart()) != nullptr;
}

bool CMidiOverView::CanGoToPreviousPart() const {
    return GetPart() != nullptr && GetMidi() != nullptr && GetMidi()->GetPreviousPart(GetPart()) != nullptr;
}

void CMidiOverView::GoToNextPart() {
    if (!CanGoToNextPart()) return;
    SetPart(GetMidi()->GetNextPart(GetPart()));
    OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

void CMidiOverView::GoToPreviousPart() {
    if (!CanGoToPreviousPart()) return;
    SetPart(GetMidi()->GetPreviousPart(GetPart()));
    OnUpdate(qvmidiview::kUpdateAll, nullptr);
}

void CMidiOverView::SelectAll() {
    if (GetMidi() == nullptr || GetPart() == nullptr) return;
    // The whole model is cleared first, so that a selection in another part does not stay beside
    // this one.
    GetMidi()->DeselectAll(true);
    GetPart()->SelectAll(true);
    Host().UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
}

CMidiTrack* CMidiOverView::GetTrackToDelete() const {
    if (GetPart() == nullptr) return nullptr;
    CMidiTrack* selected = nullptr;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        CMidiTrack* track = GetPart()->GetTrack(r);
        if (track == nullptr || !track->IsSelected()) continue;
        // A second selected track makes the answer ambiguous, so the search ends with null. A
        // hidden track 0 is not looked at, as the loop starts at GetFirstRow.
        if (selected != nullptr) return nullptr;
        selected = track;
    }
    return selected != nullptr && GetPart()->CanDeleteTrack(selected) ? selected : nullptr;
}

int CMidiOverView::GetRowEnd() const { return GetPart() != nullptr ? GetPart()->GetTrackCount() : 0; }

// A row number is the track's index in the part, also when track 0 is hidden; only RowBottom takes
// the first shown row into account.
const CMidiMeasure* CMidiOverView::GetRowMeasure(const CMidiSystem* system, int row) const {
    if (system == nullptr || row < 0 || GetPart() == nullptr) return nullptr;
    const CMidiTrack* track = GetPart()->GetTrack(row);
    return track != nullptr ? system->GetTrackMeasure(track) : nullptr;
}

std::string CMidiOverView::GetToolTipText(const CMidiRect* rect) const {
    return DescribeEvent(rect != nullptr ? rect->GetEvent() : nullptr);
}

// A row without a computed scale gets the shared default, so callers can always divide by the
// scale. The reference into m_scales must not be kept over a Layout, which refills the vector.
const CMidiOverView::TPitchScale& CMidiOverView::GetRowScale(int row) const {
    static const TPitchScale kEmpty;
    return row >= 0 && static_cast<size_t>(row) < m_scales.size() ? m_scales[static_cast<size_t>(row)] : kEmpty;
}

void CMidiOverView::Layout() {
    if (GetPart() == nullptr) {
        CMidiViewBase::Layout();
        return;
    }
    // Sized by track index, hidden track 0 included, so that rows index it directly. An entry
    // whose track is missing keeps the default scale.
    m_scales.assign(static_cast<size_t>(std::max(0, GetRowEnd())), TPitchScale{});
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        CMidiTrack* track = GetPart()->GetTrack(r);
        if (track == nullptr) continue;
        track->UpdatePitchRange();
        m_scales[static_cast<size_t>(r)] = ScaleOf(track->GetLowestPitch(), track->GetHighestPitch());
    }
    // Comes last because BuildMeasureRects reads the scales; laid out earlier, the bars would be
    // placed with the scales of the previous layout.
    CMidiViewBase::Layout();
}

void CMidiOverView::BuildMeasureRects(CMidiMeasureRect& measureRect, const CMidiMeasure& measure, int row) {
    measureRect.Clear();
    const CMidiSystem* system = measure.GetSystem();
    if (system == nullptr) return;
    const bool written = IsWrittenMode();
    // Turns a time counted from the system's start into one counted from this cell's left edge.
    // With a system at 3840, measures of 1920 and a cell at 5760 the offset is 1920, so a note at
    // 2400 lands at 480 in the cell.
    const int offset = measureRect.GetRect().left - system->GetStartTick();
    const int length = system->GetMeasureLength();
    const TPitchScale& scale = GetRowScale(row);
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i));
        if (note == nullptr || note->GetStatus() != CMidiTrackEvent::kStatusNoteOn || !note->CanEdit(written)) continue;
        const int time = (written ? note->GetOriginalTime() : note->GetTime()) - offset;
        if (time < 0) continue;
        // Leaving the loop here relies on the events standing in time order; those before the cell
        // were skipped above.
        if (time >= length) break;
        const int duration = written ? note->GetOriginalDuration() : note->GetDuration();
        // A note without length gets no rectangle, so it cannot be pointed at or dragged either.
        if (duration < 1) continue;
        auto rect = std::make_unique<CMidiRect>(NoteBar(time, duration, note->GetPitch(), scale), note);
        rect->SetFillColour(ColourOfInstrument(note->GetInstrument()));
        // The measure's rectangle takes over ownership, so the tie linking works with the pointer
        // that Add returns; rect itself is empty after the move.
        CMidiRect* added = measureRect.Add(std::move(rect));
        LinkTiePieces(*added, *note);
    }
}

void CMidiOverView::DrawRowHeader(CDC& dc, int top, int bottom, int row) {
    dc.MoveTo(0, bottom);
    dc.LineTo(m_headerWidth, bottom);
    const CMidiTrack* track = GetPart() != nullptr ? GetPart()->GetTrack(row) : nullptr;
    if (track == nullptr) return;
    // The margin is taken off on both sides: a header of 100 leaves 94 for the name.
    const int width = m_headerWidth - 2 * kHeaderMargin;
    if (width < 1 || bottom - top < 2 * kHeaderMargin) return;
    const std::string name = Fitted(dc, track->GetDisplayName(true), width);
    const TSize size = dc.GetTextExtent(name);
    // The previous alignment, background mode and colour are kept and put back below, since the
    // caller goes on drawing with the same context.
    const uint32_t align = dc.SetTextAlign(kTextAlignLeft | kTextAlignTop);
    const int mode = dc.SetBkMode(kBkTransparent);
    const COLORREF colour = dc.SetTextColor(0);
    dc.TextOut(kHeaderMargin, (top + bottom - size.cy) / 2, name);
    dc.SetTextColor(colour);
    dc.SetBkMode(mode);
    dc.SetTextAlign(align);
}

// The old selection is cleared first, so a new rectangle replaces it instead of adding to it.
void CMidiOverView::SelectInRect(const TRect& clientRect) {
    if (GetMidi() != nullptr) GetMidi()->DeselectAll(true);
    CMidiViewBase::SelectInRect(clientRect);
}

void CMidiOverView::OnUpdate(int32_t code, const CMidiHint* hint) {
    if (GetPart() == nullptr) return;
    // A dragged note that goes, on its own or with its track or part, is let go; the release
    // closes an empty step.
    if (m_operation != 0 && m_dragNote != nullptr) {
        // The hint's object is only compared by address. This test comes before
        // DragNoteIsInItsTrack, which reads m_dragTrack and must not run for a track that is
        // going.
        const bool trackGoes = (code == CMidiHint::kTrackRemoving || code == CMidiHint::kPartRemoving) && hint != nullptr &&
                               m_dragTrack != nullptr &&
                               (hint->GetObject() == m_dragTrack || hint->GetObject() == m_dragTrack->GetPart());
        if (trackGoes || !DragNoteIsInItsTrack()) {
            // m_operation stays set on purpose: the button's release then still enters the drag
            // branch of OnLButtonUp, skips the edit for a null note and finishes the step.
            m_dragNote = nullptr;
            m_dragTrack = nullptr;
            m_dragOutline.reset();
        }
    }
    CMidiViewBase::OnUpdate(code, hint);
}

// Searches the events of the whole track, and does so at each update during a drag. m_dragTrack is
// dereferenced, so it must still be alive; m_dragNote is not, as it may already be gone.
bool CMidiOverView::DragNoteIsInItsTrack() const {
    if (m_dragTrack == nullptr) return false;
    for (int m = 0; m < m_dragTrack->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = m_dragTrack->GetMeasure(m);
        for (int i = 0; measure != nullptr && i < measure->GetEventCount(); ++i) {
            if (measure->GetEvent(i) == m_dragNote) return true;
        }
    }
    return false;
}

// The model y of the row's lower edge, from which pitches are counted upwards. With track 0
// hidden, row 3 ends at (3 - 1 + 1) * 256 = 768.
int CMidiOverView::RowBottom(int row) const { return (row - GetFirstRow() + 1) * kRowUnits; }

// The inverse of the line drawn by NoteBar: with the row's bottom at 256, low 58 and 16 units a
// semitone, y 224 gives 32 / 16 + 58 = 60. The cast drops the fraction and nothing limits the
// result, so TrackMouse clamps it to 0 to 127.
int CMidiOverView::PitchAtY(int modelY, int row) const {
    const TPitchScale& scale = GetRowScale(row);
    return static_cast<int>((RowBottom(row) - modelY) / scale.scale) + scale.low;
}

int CMidiOverView::YOfPitch(int pitch, int row) const {
    const TPitchScale& scale = GetRowScale(row);
    return TickToClient(0, RowBottom(row) - static_cast<int>((pitch - scale.low) * scale.scale)).y;
}

CMidiTrack* CMidiOverView::HeaderTrackAt(int x, int y) const {
    if (GetPart() == nullptr || x < 0 || x >= m_headerWidth || y <= m_rulerHeight) return nullptr;
    const int row = RowAt(y);
    // RowAt may answer a row outside the shown ones, for example below the last track, so both
    // ends are tested before the track is asked for.
    return row >= GetFirstRow() && row < GetRowEnd() ? GetPart()->GetTrack(row) : nullptr;
}

void CMidiOverView::OnSetCursor(int x, int y) {
    if (m_operation != 0 || m_lineDrag) return;
    CMidiViewBase::OnSetCursor(x, y);
    // The top and bottom edges move the note: its velocity is not drawn here.
    if (m_edgeCode == kEdgeTop || m_edgeCode == kEdgeBottom) {
        // The code is changed together with the cursor: OnLButtonDown has no case for the top and
        // bottom edges and would start no drag from them.
        m_edgeCode = kEdgeMove;
        Host().SetCursorShape(EdgeCursor(kEdgeMove));
    }
}

TRect CMidiOverView::NoteOutline(int left, int right) const {
    // Keeps the height of m_outlineBase and replaces only the ticks, so the outline can be
    // stretched without touching the note.
    TRect model = m_outlineBase;
    model.left = left;
    model.right = right;
    const TRect r = ModelRectToClient(model);
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void CMidiOverView::OnLButtonDown(int x, int y) {
    CUndoTransaction* transaction = Transaction();
    auto* note = m_hot != nullptr ? dynamic_cast<CMidiNote*>(m_hot->GetEvent()) : nullptr;
    const CMidiTrack* track = note != nullptr ? note->GetTrack() : nullptr;
    int operation = 0;
    switch (m_edgeCode) {
        case kEdgeLeft: operation = qvmidiedit::kChangeStartTime; break;
        case kEdgeRight: operation = qvmidiedit::kChangeDuration; break;
        case kEdgeMove: operation = qvmidiedit::kMoveNote; break;
        default: break;
    }
    // Whatever is not a drag of an editable note in written mode goes to the base, such as zooming
    // or a press on empty space. The transaction and track tests also guard the dereferences
    // below.
    if (operation == 0 || !IsWrittenMode() || Host().IsShuttleOn() || IsTracking() || Host().IsZoomMode() ||
        transaction == nullptr || track == nullptr || !track->IsEditable()) {
        CMidiViewBase::OnLButtonDown(x, y);
        return;
    }
    // A tied chain is edited as one note from its head. The hot rectangle moves to the head as
    // well, so that the outline and the grab point belong to the same piece.
    CMidiNote* first = note->GetFirstTiedNote();
    if (CMidiRect* rect = GetEventRect(first)) m_hot = rect;
    m_anchor = m_last = {x, y};
    m_outlineBase = m_hot->GetBounds();
    const TRect bounds = ModelRectToClient(m_outlineBase);
    m_grab = {x - bounds.left, y - bounds.top};
    m_dragRow = GetPart() != nullptr ? GetPart()->GetTrackIndex(track) : 0;
    transaction->Begin(operation);
    // A staff's track changes on its own while dragged and is written back into the score at the end.
    m_scoreDrag.Begin(first->GetTrack());
    m_operation = operation;
    m_dragNote = first;
    m_dragTrack = first->GetTrack();
    const int start = AbsoluteIn(*first, true);
    // A long tie chain may end past the largest tick: its end stops there.
    const int end = ClampMidiTick(int64_t{start} + first->GetTiedDuration(1));
    // m_initial and m_current hold the end being dragged and m_otherEnd the one that stays. For a
    // note at 960 lasting 480, a duration drag has 1440 and 960; the other two have 960 and 1440.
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
}

void CMidiOverView::TrackMouse(unsigned flags, int x, int y) {
    if (m_operation == 0) {
        if (m_hot == nullptr) Host().SetToolTip({});
        CMidiViewBase::TrackMouse(flags, x, y);
        return;
    }
    const TPoint delta = AutoScrollDelta(x, y);
    if (delta.x != 0 || delta.y != 0) {
        // ScrollTo may move less than was asked, so the anchor follows the difference actually
        // scrolled and stays on the same spot of the content.
        const TPoint before = Scroll();
        Host().ScrollTo(before.x + delta.x, before.y + delta.y);
        const TPoint after = Scroll();
        m_anchor.x -= after.x - before.x;
        m_anchor.y -= after.y - before.y;
    }
    const TPoint model = ClientToModel(x, y);
    CUndoTransaction* transaction = m_scoreDrag.For(Transaction());
    switch (m_operation) {
        case qvmidiedit::kChangeStartTime: {
            const int t = std::max(0, Snap(model.x, m_initial));
            // A start at or beyond the end is ignored and the last valid one kept, so the length
            // stays at least one tick.
            if (t != m_current && t < m_otherEnd) m_current = t;
            m_dragOutline = NoteOutline(m_current, m_otherEnd);
            break;
        }
        case qvmidiedit::kChangeDuration: {
            const int t = Snap(model.x, m_initial);
            if (t != m_current && t > m_otherEnd) m_current = t;
            m_dragOutline = NoteOutline(m_otherEnd, m_current);
            break;
        }
        case qvmidiedit::kMoveNote: {
            if (m_dragNote == nullptr || transaction == nullptr) break;
            const int pitch = std::clamp(PitchAtY(model.y, m_dragRow), 0, 127);
            // Re-pitched only when the mouse is nearest the new pitch's line: jitter does not flip it.
            const int here = std::abs(y - YOfPitch(pitch, m_dragRow));
            // PitchAtY drops the fraction, so just below the line of 61 it already says 60. At 4
            // pixels a semitone the note changes only about 2 pixels lower, where the line of 60
            // is as near as that of 61.
            if (pitch != m_dragNote->GetPitch() && here <= std::abs(y - YOfPitch(pitch + 1, m_dragRow)) &&
                here <= std::abs(y - YOfPitch(pitch - 1, m_dragRow))) {
                m_dragNote->ChangePitchAndVelocity(*transaction, pitch, m_dragNote->GetVelocity());
                // A score-made measure realised now would take its notes from the score again:
                // it is made again when the drag ends.
                if (CMidiMeasure* measure = m_dragNote->GetMeasure(); measure != nullptr && !m_scoreDrag.IsActive()) {
                    measure->Invalidate(false);
                    measure->ProcessPendingMeasures();
                }
                Host().AuditionNote(pitch, m_dragNote->GetOriginalDuration() / 2, m_dragNote->GetInstrument(), false);
                Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
                // The update may have replaced the rectangles, so the note's is looked up anew. If
                // it has none any more, the step is finished and the drag ends here instead of
                // going on with an outdated outline.
                CMidiRect* rect = GetEventRect(m_dragNote);
                if (rect == nullptr) {
                    if (CUndoTransaction* document = Transaction()) m_scoreDrag.Finish(*document, &Host());
                    EndDrag();
                    Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
                    return;
                }
                m_outlineBase = rect->GetBounds();
            }
            // The grab offset is taken off first, so the note's left edge follows the mouse at the
            // distance at which it was picked up.
            const int t = std::max(0, Snap(ClientToModel(x - m_grab.x, y).x, m_initial));
            m_current = t;
            // Keeps the length: with 960 and 1440 at the start, a move to 1200 ends at 1680. The
            // sum is made in 64 bits, so it cannot overflow before it is clamped.
            m_dragOutline = NoteOutline(t, ClampMidiTick(int64_t{t} + m_otherEnd - m_initial));
            break;
        }
        default:
            break;
    }
    m_last = {x, y};
    m_firstMove = false;
    Host().Invalidate(nullptr);
    CMidiViewBase::TrackMouse(flags, x, y);
}

// Does not close the undo step; callers finish it first. m_operation is zero before the capture is
// released, so an AbandonDrag caused by that would return at once.
void CMidiOverView::EndDrag() {
    m_operation = 0;
    m_dragNote = nullptr;
    m_dragTrack = nullptr;
    m_dragOutline.reset();
    Host().SetCapture(false);
    Host().SetAutoScrollTimer(false);
}

// The time held in m_current is dropped, as only OnLButtonUp hands it to ApplyNoteEdit.
void CMidiOverView::AbandonDrag() {
    if (m_operation == 0) return;
    // Only a re-pitch was applied before the release: the step keeps it.
    if (CUndoTransaction* transaction = Transaction()) m_scoreDrag.Finish(*transaction, &Host());
    EndDrag();
}

void CMidiOverView::OnLButtonUp(int x, int y) {
    Host().SetAutoScrollTimer(false);
    CUndoTransaction* transaction = Transaction();
    if (m_operation != 0 && transaction != nullptr) {
        if (GetMidi() != nullptr) GetMidi()->DeselectAll(true);
        CMidiNote* note = m_dragNote;
        // A score-made track is made again from its score when the drag ends: its events go.
        const bool remade = note != nullptr && note->GetTrack() != nullptr && note->GetTrack()->GetStaff() != nullptr;
        const bool changed =
            note != nullptr && ApplyNoteEdit(*m_scoreDrag.For(transaction), note, m_operation, m_current, 1);
        // Runs even when the note was let go of, because the step opened in OnLButtonDown has to
        // be closed in any case.
        m_scoreDrag.Finish(*transaction, &Host());
        EndDrag();
        // A press and release without a change counts as a click: the note is selected and playing
        // starts from it. For a remade track the pointer may be stale by now, so it is not
        // touched.
        if (!changed && !remade && note != nullptr) {
            note->Select();
            SetPlayStart(AbsoluteIn(*note, true));
        }
        Host().UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        return;
    }
    if (!IsTracking() && !Host().IsZoomMode()) {
        if (CMidiTrack* track = HeaderTrackAt(x, y)) {
            if (GetMidi() != nullptr) GetMidi()->DeselectAll(true);
            track->SelectAll(true);
            Host().UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
            return;
        }
    }
    CMidiViewBase::OnLButtonUp(x, y);
}

CMidiTrack* CMidiOverView::OnLButtonDblClk(int x, int y) {
    if (Host().IsZoomMode() || IsTracking()) return nullptr;
    CMidiTrack* track = HeaderTrackAt(x, y);
    if (track == nullptr) return nullptr;
    // Takes back the selection which the first click's release made on this header, then hands the
    // track to the caller.
    track->DeselectAll(true);
    Host().UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
    return track;
}
