/*
 * Shows the events of one MIDI track as rows and lets one row at a time be edited in its cells.
 * Refill turns the track's measures into a flat list of event pointers, and the selection,
 * scrolling, drawing and editing code works on indices into it, so it has to run again once events
 * come or go. Row selection flags are copied to and from the selection the model keeps. BeginEdit
 * makes a param and usually an editor per cell; EndEdit applies them through the document's undo
 * transaction, or drops them, and then has the window update its views. SetupResources must run
 * before rows are painted.
 */
#include "midi/views/MidiEventListBox.h"

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/gdi/DeviceContext.h"
#include "score/ops/StepNames.h"

namespace {

TMidiParamRect ToParamRect(const TRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The note a note row or note-off row stands for, and its partner row's event: the note-off of the
// chain's last piece for a note, the chain's first piece for a note-off.
CMidiTrackEvent* NotePartner(CMidiTrackEvent* event) {
    // Rows exist only for the first piece of a tie chain, so a note-off whose partner is a later
    // piece is led back to the first one. Other events have no partner and give null, which
    // FindItem answers with -1.
    if (auto* note = dynamic_cast<CMidiNote*>(event)) return note->GetLastEndEvent();
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event)) {
        if (auto* note = dynamic_cast<CMidiNote*>(end->GetPartner())) return note->GetFirstTiedNote();
    }
    return nullptr;
}

}  // namespace

// The window may be null; the code here tests it before using it.
CMidiEventListBox::CMidiEventListBox(IMidiEventListWindow* window) : m_window(window) {}

// An edit still open is dropped, not applied: neither the track nor its document is touched here.
CMidiEventListBox::~CMidiEventListBox() { DropEdit(); }

// Expects the status without a channel: 0x90 gives the note-on bit, while 0x93 would fall through
// to kFilterOther. Both system exclusive forms share one bit.
uint16_t CMidiEventListBox::FilterBitOf(int32_t status) {
    switch (status) {
    case 0x80: return kFilterNoteOff;
    case 0x90: return kFilterNoteOn;
    case 0xA0: return kFilterKeyPressure;
    case 0xB0: return kFilterControl;
    case 0xC0: return kFilterProgram;
    case 0xD0: return kFilterChannelPressure;
    case 0xE0: return kFilterPitchBend;
    case 0xF0:
    case 0xF7: return kFilterSysEx;
    case 0xFF: return kFilterMeta;
    default: return kFilterOther;
    }
}

// Can be called again, as the old font is deleted before the new one is made. The text is measured
// with the font selected into the device context, which gets its own font back afterwards. Until
// this has run, DrawRow paints nothing.
void CMidiEventListBox::SetupResources(CDC& dc) {
    TLogFont font;
    font.height = 12;
    font.weight = 300;
    font.outPrecision = 2;
    font.clipPrecision = 1;
    font.quality = 2;
    font.SetFaceName("Arial");
    m_font.DeleteObject();
    m_font.CreateFontIndirect(font);
    const CFont previous = dc.SelectObject(m_font);
    TTextMetrics metrics;
    // With a text height of 15 and an internal leading of 3 a row is 15 + 3 + 2 = 20 pixels high.
    // When the metrics can't be read, the earlier height and insets stay.
    if (dc.GetTextMetrics(metrics)) {
        // The cell, its internal leading once more, and a pixel above and below.
        m_itemHeight = metrics.height + metrics.internalLeading + 2;
        m_leftInset = m_rightInset = std::max(1, metrics.aveCharWidth);
    }
    dc.SelectObject(previous);
    m_columnPen = CPen(kPenSolid, 1, kColumnPen);
    m_rowPen = CPen(kPenSolid, 1, kRowPen);
    m_backgroundBrush = CBrush(kBackground);
    m_selectionBrush = CBrush(kSelection);
    m_resourcesReady = true;
}

// Null when there is no track or the track is in no part; callers take that as having no document
// to change.
CMidi* CMidiEventListBox::GetRoot() const {
    return m_track != nullptr && m_track->GetPart() != nullptr ? m_track->GetPart()->GetRoot() : nullptr;
}

// The open edit is dropped while m_track is still the old track, because EndEdit reaches the
// document through it. Caret and anchor of -1 mean none.
void CMidiEventListBox::SetTrack(CMidiTrack* track) {
    EndEdit(false);
    m_track = track;
    m_topRow = 0;
    m_caret = m_anchor = -1;
    Refill();
}

void CMidiEventListBox::SetColumn(int column, int32_t left, int32_t right) {
    if (column < 0 || column >= kColumnCount) return;
    m_columns[size_t(column)].left = left;
    m_columns[size_t(column)].right = right;
}

// Keeps the order of the measures and of the events in them. Caret, anchor and top row are kept as
// row numbers, not as events, so after an insertion above them they may stand on another event.
// The selection comes back from the model, since the flags by row no longer fit.
void CMidiEventListBox::Refill() {
    const int top = m_topRow;
    m_rows.clear();
    if (m_track != nullptr) {
        const bool restricted = m_valueMode == 1;
        for (int m = 0; m < m_track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = m_track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                CMidiTrackEvent* event = measure->GetEvent(e);
                if (!event->CanEdit(restricted)) continue;
                // Later pieces of a tie chain get no row: the first piece stands for the whole
                // note.
                if (const auto* note = dynamic_cast<const CMidiNote*>(event); note != nullptr && note->GetTiePrevious() != nullptr) {
                    continue;
                }
                if ((m_filter & FilterBitOf(event->GetStatus())) == 0) continue;
                m_rows.push_back(event);
            }
        }
    }
    m_selected.assign(m_rows.size(), 0);
    // With 5 rows left a caret on row 7 moves to row 4; an empty list gives -1, no caret. An
    // anchor past the end is forgotten instead of moved.
    if (m_caret >= GetRowCount()) m_caret = GetRowCount() - 1;
    if (m_anchor >= GetRowCount()) m_anchor = -1;
    if (m_editEvent != nullptr) {
        const int row = FindItem(m_editEvent, 0);
        if (row < 0) {
            // The event may be gone: nothing of it is read.
            DropEdit();
        } else {
            // The open params still hold times of the mode they were made in. After a change of
            // the value mode the edit is dropped unapplied and opened again on the same row; in
            // mode 0 BeginEdit refuses, so no edit remains.
            bool otherMode = false;
            for (const auto& param : m_params) {
                if (param != nullptr && param->GetTimeBase() != m_valueMode) otherMode = true;
            }
            if (otherMode) {
                EndEdit(false);
                BeginEdit(row);
            }
        }
    }
    SyncSelectionFromModel();
    // A top row that no longer exists sends the list back to its start.
    m_topRow = top >= 0 && top < GetRowCount() ? top : 0;
    if (m_window != nullptr) m_window->OnRowsChanged();
}

CMidiTrackEvent* CMidiEventListBox::GetRowEvent(int row) const {
    return row >= 0 && row < GetRowCount() ? m_rows[size_t(row)] : nullptr;
}

// Searches outward from start, as the wanted row is usually near: from 5 it tries 5, 4, 6, 3, 7
// and so on. Start is clamped, so a caret of -1 may be passed. Only pointers are compared, which
// lets callers ask for an event that may already be deleted.
int CMidiEventListBox::FindItem(const CMidiTrackEvent* event, int start) const {
    const int count = GetRowCount();
    if (event == nullptr || count == 0) return -1;
    start = std::clamp(start, 0, count - 1);
    for (int forward = start, backward = start - 1; forward < count || backward >= 0; ++forward, --backward) {
        if (forward < count && m_rows[size_t(forward)] == event) return forward;
        if (backward >= 0 && m_rows[size_t(backward)] == event) return backward;
    }
    return -1;
}

// The last row may become the top one; an empty list stays at 0. The window is told only when the
// top really changes.
void CMidiEventListBox::SetTopRow(int row) {
    const int top = std::clamp(row, 0, std::max(0, GetRowCount() - 1));
    if (top == m_topRow) return;
    m_topRow = top;
    if (m_window != nullptr) m_window->OnRowsChanged();
}

// Goes to the first row at or after the tick, in the times of the current value mode. With rows at
// 0, 480 and 960, tick 500 gives the third row. A tick past the last event, or below -1, gives the
// last row.
void CMidiEventListBox::ScrollToTime(int32_t tick) {
    if (m_rows.empty()) return;
    int row = GetRowCount() - 1;
    if (tick >= -1) {
        for (int r = 0; r < GetRowCount(); ++r) {
            const CMidiTrackEvent* event = m_rows[size_t(r)];
            if ((m_valueMode == 1 ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime()) >= tick) {
                row = r;
                break;
            }
        }
    }
    SetTopRow(row);
}

bool CMidiEventListBox::IsRowSelected(int row) const {
    return row >= 0 && row < GetRowCount() && m_selected[size_t(row)] != 0;
}

int CMidiEventListBox::GetSelectedCount() const {
    return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), uint8_t(1)));
}

// Sets the flag alone: partner rows, the model and the edit follow only through
// OnSelectionChanged.
void CMidiEventListBox::SetRowSelected(int row, bool selected) {
    if (row >= 0 && row < GetRowCount()) m_selected[size_t(row)] = selected ? 1 : 0;
}

void CMidiEventListBox::ClickRow(int row, bool control, bool shift) {
    if (row < 0 || row >= GetRowCount()) return;
    // A shift click leaves the anchor where it is, so the next one measures from the same row:
    // with anchor 2, a click on 5 selects 2 to 5 and a further one on 4 selects 2 to 4. Control
    // held as well keeps the rows selected before. Without an anchor, shift has no effect.
    if (shift && m_anchor >= 0) {
        if (!control) std::fill(m_selected.begin(), m_selected.end(), uint8_t(0));
        for (int r = std::min(m_anchor, row); r <= std::max(m_anchor, row); ++r) m_selected[size_t(r)] = 1;
    } else if (control) {
        m_selected[size_t(row)] = m_selected[size_t(row)] != 0 ? 0 : 1;
        m_anchor = row;
    } else {
        std::fill(m_selected.begin(), m_selected.end(), uint8_t(0));
        m_selected[size_t(row)] = 1;
        m_anchor = row;
    }
    m_caret = row;
    OnSelectionChanged();
}

// Count and caret are read before partner rows are added. A single clicked note therefore still
// counts as one row and opens for editing, even though its note-off row becomes selected with it.
void CMidiEventListBox::OnSelectionChanged() {
    const int count = GetSelectedCount();
    const int caret = m_caret;
    const bool caretSelected = IsRowSelected(caret);
    CMidiTrackEvent* caretEvent = GetRowEvent(caret);
    // Partners can both have rows only when the filter lets note-ons and note-offs through.
    if (count > 0 && (m_filter & kFilterNoteOn) != 0 && (m_filter & kFilterNoteOff) != 0) {
        // The selected rows are listed first, because the loop below changes the flags it would
        // otherwise be reading.
        std::vector<int> selectedRows;
        for (int r = 0; r < GetRowCount(); ++r) {
            if (m_selected[size_t(r)] != 0) selectedRows.push_back(r);
        }
        for (const int r : selectedRows) {
            CMidiTrackEvent* event = m_rows[size_t(r)];
            CMidiTrackEvent* partner = NotePartner(event);
            const int partnerRow = FindItem(partner, r);
            if (partnerRow < 0) continue;
            // The pair under the caret follows the clicked row, in both directions. When a control
            // click deselects a note-off, its note is still flagged; taking the caret's state
            // clears the note too, where the other branch would select the note-off again.
            if (caretEvent != nullptr && (event == caretEvent || partner == caretEvent)) {
                SetRowSelected(r, caretSelected);
                SetRowSelected(partnerRow, caretSelected);
            } else {
                SetRowSelected(partnerRow, true);
            }
            InvalidateRow(partnerRow);
        }
        // The caret returns to the anchor, or without one to the last selected row. The local
        // caret keeps the clicked row for the edit below.
        if (m_anchor >= 0) {
            m_caret = m_anchor;
        } else {
            for (int r = GetRowCount() - 1; r >= 0; --r) {
                if (m_selected[size_t(r)] != 0) {
                    m_caret = r;
                    break;
                }
            }
        }
    }
    SelectionToModel();
    if (m_editEvent != nullptr) {
        // A click on the row being edited, still the only one selected, leaves its editors open
        // with what was typed. Any other change of the selection applies the edit first.
        if (GetRowEvent(caret) == m_editEvent && caretSelected && count == 1) {
            InvalidateRow(caret);
            return;
        }
        EndEdit(true);
    }
    // Applying an edit updates the views, which may have rebuilt the rows, so the row and its flag
    // are tested again before an edit opens there.
    if (m_editEvent == nullptr && GetRowEvent(caret) != nullptr && IsRowSelected(caret) && count == 1) {
        BeginEdit(caret);
    }
}

void CMidiEventListBox::SyncSelectionFromModel() {
    if (m_track == nullptr) return;
    for (size_t r = 0; r < m_rows.size(); ++r) m_selected[r] = m_rows[r]->IsSelected() ? 1 : 0;
}

// The selection of the whole document is replaced, not only this track's. With no row selected the
// model's selection is left as it is.
void CMidiEventListBox::SelectionToModel() {
    CMidi* root = GetRoot();
    if (root == nullptr || GetSelectedCount() == 0) return;
    root->DeselectAll(true);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_selected[r] == 0) continue;
        m_rows[r]->Select();
        if (auto* note = dynamic_cast<CMidiNote*>(m_rows[r])) {
            // The later pieces of a tied note have no row of their own, so they are selected
            // through the first. The test in the loop ends it for a chain that leads back to its
            // first piece.
            CMidiNote* first = note->GetFirstTiedNote();
            for (CMidiNote* piece = first; piece != nullptr; piece = piece->GetTieNext()) {
                piece->Select();
                if (piece->GetTieNext() == first) break;
            }
        }
    }
}

// The edit is applied before the flags are set, since the view update that follows it may rebuild
// the rows. The caret stays and no edit opens, as OnSelectionChanged isn't called.
void CMidiEventListBox::SelectAll() {
    if (GetRoot() == nullptr) return;
    EndEdit(true);
    std::fill(m_selected.begin(), m_selected.end(), uint8_t(1));
    SelectionToModel();
}

// One tab-separated line per selected row under a heading line. Times are given in mode 1 whatever
// mode the list shows, and an event with fewer params still gets the tabs of its empty columns, so
// the columns line up when pasted.
std::string CMidiEventListBox::SelectedRowsAsText() const {
    if (GetSelectedCount() == 0) return {};
    std::string text = "Type\tVoice\tTime\tDuration\tPitch\tOther...\r\n";
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_selected[r] == 0) continue;
        for (int i = 0; i < kColumnCount; ++i) {
            if (i > 0) text += '\t';
            if (i < m_rows[r]->GetParamCount()) text += m_rows[r]->GetParamText(i, 1);
        }
        text += "\r\n";
    }
    return text;
}

CMidiTrackEvent* CMidiEventListBox::GetCurrentEvent() const {
    if (m_editEvent != nullptr) return m_editEvent;
    return GetRowEvent(m_caret);
}

bool CMidiEventListBox::IsTrackEditable() const { return m_track != nullptr && m_track->IsEditable(); }

// The last cell an event uses runs on to the row's right edge: with 6 params, column 5 is widened
// and columns 0 to 4 keep their set bounds. The column must lie in 0..kColumnCount-1.
TRect CMidiEventListBox::CellRect(const CMidiTrackEvent& event, int column, const TRect& rowRect) const {
    const int count = std::min(event.GetParamCount(), kColumnCount);
    TRect cell{m_columns[size_t(column)].left, rowRect.top, m_columns[size_t(column)].right, rowRect.bottom};
    if (column == count - 1 || column == kColumnCount - 1) cell.right = rowRect.right;
    return cell;
}

// Refuses a missing row, value mode 0 and a track that can't be edited. An earlier edit must have
// been closed by the caller. While m_busy is set, DrawRow and EndEditAndRepaint return at once, so
// neither works on a half-made edit.
bool CMidiEventListBox::BeginEdit(int row) {
    CMidiTrackEvent* event = GetRowEvent(row);
    if (event == nullptr || m_valueMode == 0 || !IsTrackEditable()) return false;
    m_busy = true;
    m_editEvent = event;
    const int pointerX = m_window != nullptr ? m_window->GetPointerX() : -1;
    // With top row 5 and a height of 20, row 7 spans 40 to 60. These places are provisional:
    // DrawRow puts the editors into the cells of the row as painted.
    const TRect rowRect{0, (row - m_topRow) * m_itemHeight, std::max(m_columns[5].right, m_columns[9].right),
                        (row - m_topRow + 1) * m_itemHeight};
    IMidiParamEditor* focus = nullptr;
    IMidiParamEditor* first = nullptr;
    const int count = std::min(event->GetParamCount(), kColumnCount);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CMidiParam> param = event->CreateParam(i);
        if (param == nullptr) continue;
        // The mode is set and the value reloaded before the editor is made from the param.
        param->SetTimeBase(m_valueMode);
        param->Reload();
        const TRect cell = CellRect(*event, i, rowRect);
        m_cells[size_t(i)] = cell;
        std::unique_ptr<IMidiParamEditor> editor =
            param->CreateEditor(ToParamRect(cell), m_window != nullptr ? m_window->GetEditorParent() : nullptr,
                                kEditorIdBase + i);
        // Moving the pointer leaves the param at its address, by which OnCommitParam recognises it
        // later. A param without an editor is kept too, and EndEdit applies it with the rest.
        m_params[size_t(i)] = std::move(param);
        if (editor == nullptr) continue;
        if (m_window != nullptr) m_window->PlaceEditor(*editor, cell);
        if (first == nullptr) first = editor.get();
        // The cell under the pointer gets the focus, so a click goes straight into the field it
        // hit. Both edges count, and where two cells share one the left cell wins.
        if (focus == nullptr && pointerX >= cell.left && pointerX <= cell.right) focus = editor.get();
        m_editors[size_t(i)] = std::move(editor);
    }
    if (m_window != nullptr && focus != nullptr) m_window->FocusEditor(*focus);
    m_busy = false;
    return true;
}

// Reads nothing of the edited event, so it may be called after that event was deleted. Editors go
// before the params that made them.
void CMidiEventListBox::DropEdit() {
    for (auto& editor : m_editors) editor.reset();
    for (auto& param : m_params) param.reset();
    m_editEvent = nullptr;
}

// Values are written only with apply set and in value mode 1; otherwise the edit is just dropped.
// Callers must expect the rows to have been rebuilt afterwards.
void CMidiEventListBox::EndEdit(bool apply) {
    if (m_editEvent == nullptr) return;
    CMidi* root = GetRoot();
    CUndoTransaction* transaction = root != nullptr ? root->GetUndoManager() : nullptr;
    if (root == nullptr) {
        DropEdit();
        return;
    }
    // Repaints and a nested EndEditAndRepaint, which could come while values are applied or
    // editors destroyed, are held off until the edit is gone.
    m_busy = true;
    bool changed = false;
    if (apply && m_valueMode == 1 && transaction != nullptr) {
        // Every editor's value is read and applied, each under the event's own undo name; a
        // score-made track takes them apart and is written back in one step.
        CScoreTrackDrag writeBack;
        const bool scoreTrack = root->GetScore() != nullptr && m_track->GetStaff() != nullptr;
        if (scoreTrack) {
            transaction->Begin(kStepMoveNote);
            writeBack.Begin(m_track);
        }
        for (int i = 0; i < kColumnCount; ++i) {
            CMidiParam* param = m_params[size_t(i)].get();
            if (param == nullptr) continue;
            // The editor's text goes into the param first, then the param into the event. For a
            // track not made by a score, For hands back the document's own transaction.
            if (m_editors[size_t(i)] != nullptr) param->ReadEditor(*m_editors[size_t(i)]);
            if (param->Apply(*writeBack.For(transaction))) changed = true;
        }
        // A refused write-back remakes the track's measures: the rows are made again.
        if (scoreTrack && !writeBack.Finish(*transaction)) changed = true;
        if (changed) root->UpdateInstrumentAssignments();
    }
    // The edit is gone before the views update, so a Refill from there finds no pointer to an
    // event that may have been remade.
    DropEdit();
    m_busy = false;
    if (changed && m_window != nullptr) m_window->UpdateAllViews();
}

void CMidiEventListBox::FinishEdit() {
    CMidi* root = GetRoot();
    if (m_valueMode != 1 || !IsTrackEditable() || root == nullptr) return;
    EndEdit(true);
    SelectionToModel();
    // The default tempo is taken out of the selection again, as selecting its row would have put
    // it there.
    if (CMidiTempo* tempo = root->GetDefaultTempo(); tempo != nullptr && tempo->IsSelected()) tempo->Deselect();
}

void CMidiEventListBox::EndEditAndRepaint(bool apply) {
    if (m_editEvent == nullptr || m_busy) return;
    // The row is looked up first, because EndEdit forgets the event.
    const int row = FindItem(m_editEvent, m_caret);
    EndEdit(apply);
    InvalidateRow(row);
}

bool CMidiEventListBox::CanInsert() const { return m_valueMode == 1 && IsTrackEditable() && GetRoot() != nullptr; }

// Starts from the filter, so only kinds that would show in the list are offered. A fixed track
// takes only meta events when a score is linked or the file format isn't 0; in format 0 a single
// track carries the channel events as well. The result may be 0.
uint16_t CMidiEventListBox::GetNewEventKinds(bool& metaOnly) const {
    const CMidi* root = GetRoot();
    const bool scoreLinked = root != nullptr && root->GetScore() != nullptr;
    uint16_t kinds = m_filter;
    // A score's model takes neither note-offs (notes carry their ends) nor system exclusive.
    if (scoreLinked) kinds &= 0x1ED;
    metaOnly = m_track != nullptr && m_track->IsFixed() && (scoreLinked || (root != nullptr && root->GetSmfFormat() != 0));
    if (metaOnly) kinds &= kFilterMeta;
    return kinds;
}

bool CMidiEventListBox::NewEvent() {
    if (!CanInsert() || m_window == nullptr) return false;
    bool metaOnly = false;
    const uint16_t kinds = GetNewEventKinds(metaOnly);
    int32_t status = 0x90;
    int32_t subtype = 0;
    // A cancelled choice and a status of 0 both end here, before anything is changed.
    if (!m_window->ChooseNewEvent(kinds, GetRoot()->GetScore() != nullptr, metaOnly, status, subtype) || status == 0) {
        return false;
    }
    return InsertEvent(status, subtype);
}

// Places the event at the caret event's written time, or at 0 without one, and gives it the caret
// event's instrument where it has one. The changes after Begin go through one transaction, and
// Finish is reached even when no event was made, since the step is already open.
bool CMidiEventListBox::InsertEvent(int32_t status, int32_t subtype) {
    if (!CanInsert()) return false;
    CMidi* root = GetRoot();
    CUndoTransaction* document = root->GetUndoManager();
    if (document == nullptr) return false;
    // The open edit is applied before the new step begins, so it stays a step of its own, and
    // before the caret's event is read, since the rows may change.
    EndEdit(true);
    const bool scoreLinked = root->GetScore() != nullptr;
    const bool meta = status == CMidiTrackEvent::kStatusMeta;
    const bool sysEx = status == 0xF0 || status == 0xF7;
    const bool programChange = status == CMidiTrackEvent::kStatusProgramChange;
    document->Begin(kStepInsertMidiEvent);
    // A score-made track is changed apart and written back into the score in this step.
    CScoreTrackDrag writeBack;
    if (scoreLinked) writeBack.Begin(m_track);
    CUndoTransaction& transaction = *writeBack.For(document);

    const CMidiTrackEvent* caretEvent = GetRowEvent(m_caret);
    const int32_t at = caretEvent != nullptr ? std::max(0, caretEvent->GetOriginalAbsoluteTime()) : 0;
    const auto* caretChannelEvent = dynamic_cast<const CMidiEvent*>(caretEvent);
    CMidiInstrument* instrument = caretChannelEvent != nullptr ? caretChannelEvent->GetInstrument() : nullptr;
    CMidiInstrumentList* instruments = root->GetInstrumentList();
    if (programChange && m_track->GetStaff() == nullptr) {
        // A program change of its own: a new instrument on the first output, on the channel there.
        const int channel = instrument != nullptr ? instrument->GetChannel() : 0;
        // A negative answer for the first output falls back to device 0. Channel 9, counted from
        // 0, is the General MIDI percussion channel.
        const int device = std::max(0, PlaybackEngineOf(root->GetDocument()).GetFirstOutputDevice());
        instrument = InsertMidiInstrument(transaction, root, 0, device, channel, channel == 9, true);
    } else if (instrument == nullptr && !meta && !sysEx) {
        // Meta and system exclusive events belong to no channel and skip this search.
        instrument = m_track->GetInstrumentAt(at);
        // The staff's first voice, else the first instrument on channel 0, else a new one there.
        if (instrument == nullptr && instruments != nullptr) {
            instrument = instruments->GetOrCreateInstrument(transaction, m_track->GetStaff(), 0, 0, false);
        }
    }

    CMidiMeasure* measure = m_track->FindMeasure(transaction, at, false);
    CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    CMidiTrackEvent* made = nullptr;
    if (system != nullptr) {
        // Events are placed relative to their system: tick 2000 in a system starting at 1920
        // becomes 80.
        const int32_t tick = at - system->GetStartTick();
        const auto insert = [&](int32_t insertStatus, int32_t kind) {
            // The operation creates the event, so the id is reserved beforehand and serves to find
            // it afterwards. If it isn't found, the casts below give null and nothing counts as
            // made.
            const int32_t id = transaction.NextObjectId();
            transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, tick, insertStatus, kind));
            return measure->FindEventById(id);
        };
        switch (status) {
        case 0x80:
        case 0x90:
            // A note-off can't stand alone here: choosing one inserts a whole note, which brings
            // its end with it.
            if (auto* note = dynamic_cast<CMidiNote*>(insert(CMidiTrackEvent::kStatusNoteOn, 0))) {
                note->ChangeInstrument(transaction, instrument);
                note->ChangePitchAndVelocity(transaction, 60, 85);
                // One beat long: 480 ticks per quarter over a denominator of 8 give 240. The lower
                // bound of 1 prevents a division by zero.
                note->ChangeDuration(transaction, system->GetTicksPerQuarter() * 4 / std::max(1, system->GetDenominator()));
                made = note;
            }
            break;
        case 0xA0:
            if (auto* event = dynamic_cast<CMidiKeyPressure*>(insert(status, 0))) {
                event->ChangeInstrument(transaction, instrument);
                event->ChangeKeyPressure(transaction, 0, 60);
                made = event;
            }
            break;
        case 0xB0:
            if (auto* event = dynamic_cast<CMidiControlEvent*>(insert(status, 0))) {
                event->ChangeInstrument(transaction, instrument);
                // The subtype is held to the range of a MIDI data byte, so 200 becomes 127.
                event->ChangeControl(transaction, std::clamp(subtype, 0, 127), 0);
                made = event;
            }
            break;
        case 0xC0:
            if (auto* event = dynamic_cast<CMidiProgramChange*>(insert(status, 0))) {
                event->ChangeInstrument(transaction, instrument);
                // In a score's model the program follows its instrument.
                if (scoreLinked) ChangeEventValue<COpMidiPChChg>(transaction, *event, {0, true}, 0);
                made = event;
                // Run after the insertion, so that the track's instruments are worked out with the
                // new program change in place.
                if (m_track->GetStaff() == nullptr) m_track->ReassignInstruments(transaction);
            }
            break;
        case 0xD0:
        case 0xE0:
            if (auto* event = dynamic_cast<CMidiEvent*>(insert(status, 0))) {
                event->ChangeInstrument(transaction, instrument);
                made = event;
            }
            break;
        case CMidiTrackEvent::kStatusMeta:
            // An end of track isn't inserted by hand, and a system that has a time signature gets
            // no second one. Both leave nothing made, so the answer is false.
            if (subtype == CMidiMetaEvent::kTypeEndOfTrack) break;
            if (subtype == CMidiMetaEvent::kTypeTimeSignature && system->GetTimeSignatureEvent() != nullptr) break;
            made = insert(status, subtype);
            if (auto* tempo = dynamic_cast<CMidiTempo*>(made)) {
                const CMidiTempo* defaultTempo = root->GetDefaultTempo();
                // Starts from the document's default tempo, else from 500000 microseconds per
                // quarter, which is 120 beats a minute.
                tempo->ChangeTempo(transaction, defaultTempo != nullptr ? defaultTempo->GetTempo() : 500000);
            } else if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(made); name != nullptr && instrument != nullptr) {
                // For a meta event the instrument can come only from the caret's event, as the
                // search above was skipped.
                ChangeEventValue<COpMidiTextInstrChg>(transaction, *name, instrument->GetId(), 0);
            }
            break;
        default: break;
        }
    }
    root->UpdateInstrumentAssignments();
    const bool committed = writeBack.Finish(*document);
    if (m_window != nullptr) m_window->UpdateAllViews();
    return committed && made != nullptr;
}

// Takes over the value of one cell while its row is being edited. The param must already hold the
// new value, as outside columns 2 and 3 its editor isn't read here. False means that the param
// isn't part of the open edit.
bool CMidiEventListBox::OnCommitParam(CMidiParam* param) {
    if (param == nullptr || m_editEvent == nullptr) return false;
    int column = -1;
    for (int i = 0; i < kColumnCount; ++i) {
        if (m_params[size_t(i)].get() == param) column = i;
    }
    if (column < 0) return false;
    if (column == 2 || column == 3) {
        // A new time or length may move the event: the edit follows it to its new row.
        CMidiTrackEvent* event = m_editEvent;
        EndEdit(true);
        // The event may have been remade by the write-back; then no row matches and the edit
        // reopens on whatever row the caret has.
        const int row = FindItem(event, m_caret);
        if (row >= 0 && row != m_caret) {
            std::fill(m_selected.begin(), m_selected.end(), uint8_t(0));
            m_selected[size_t(row)] = 1;
            m_caret = m_anchor = row;
        }
        if (m_caret >= 0 && m_caret < GetRowCount()) BeginEdit(m_caret);
        return true;
    }
    CMidi* root = GetRoot();
    CUndoTransaction* transaction = root != nullptr ? root->GetUndoManager() : nullptr;
    if (transaction == nullptr) return true;
    CScoreTrackDrag writeBack;
    const bool scoreTrack = root->GetScore() != nullptr && m_track->GetStaff() != nullptr;
    if (scoreTrack) {
        transaction->Begin(kStepMoveNote);
        writeBack.Begin(m_track);
    }
    const bool applied = param->Apply(*writeBack.For(transaction));
    if (scoreTrack && !writeBack.Finish(*transaction)) {
        // Refused: the track's measures were made again, and the edited event with them.
        DropEdit();
        if (m_window != nullptr) m_window->UpdateAllViews();
        return true;
    }
    // The edit stays open here. When the views update, Refill keeps it as long as the event still
    // has a row.
    if (applied) {
        root->UpdateInstrumentAssignments();
        if (m_window != nullptr) m_window->UpdateAllViews();
    }
    return true;
}

void CMidiEventListBox::DrawRow(CDC& dc, int row, const TRect& rowRect) {
    CMidiTrackEvent* event = GetRowEvent(row);
    if (!m_resourcesReady || m_busy || event == nullptr) return;
    const bool selected = IsRowSelected(row);
    // The null pen lets Rectangle fill a cell without an outline. It is selected again after each
    // cell's lines for the next fill.
    const CPen previousPen = dc.SelectObject(CPen(kPenNull, 0, 0));
    const CFont previousFont = dc.SelectObject(m_font);
    const CBrush previousBrush = dc.SelectObject(selected ? m_selectionBrush : m_backgroundBrush);
    const int previousMode = dc.SetBkMode(kBkTransparent);
    const uint32_t previousAlign = dc.SetTextAlign(kTextAlignLeft | kTextAlignTop);
    const bool activeEditRow = selected && row == m_caret;
    const bool inEdit = event == m_editEvent;
    const bool lyric = event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeLyric);
    TTextMetrics metrics;
    dc.GetTextMetrics(metrics);
    const int count = std::min(event->GetParamCount(), kColumnCount);
    for (int i = 0; i < count; ++i) {
        const TRect cell = CellRect(*event, i, rowRect);
        m_cells[size_t(i)] = cell;
        IMidiParamEditor* editor = inEdit ? m_editors[size_t(i)].get() : nullptr;
        // Editors are placed again at each paint, which is how they follow their row when the list
        // scrolls.
        if (editor != nullptr && m_window != nullptr) m_window->PlaceEditor(*editor, cell);
        // In the caret's selected row a cell with an editor gets no text, as the editor shows the
        // value itself.
        if (!(activeEditRow && editor != nullptr)) {
            dc.Rectangle(cell);
            const std::string text = event->GetParamText(i, m_valueMode);
            const int32_t left = cell.left + m_leftInset;
            const int32_t right = cell.right - m_rightInset;
            const int32_t width = text.empty() ? 0 : dc.GetTextExtent(text).cx;
            // Middle cells are right-aligned if their text fits: between 104 and 156, a text 30
            // wide starts at 126. The first and last cells, lyrics from column 5 on and text too
            // wide for its cell start at the left, so that their beginning stays readable.
            const bool rightAligned = i != 0 && i != count - 1 && width < right - left && !(lyric && i >= 5);
            const int32_t y = cell.top + (cell.Height() - metrics.height) / 2;
            if (!text.empty()) dc.TextOut(rightAligned ? right - width : left, y, text);
        }
        if (i >= 1) {
            dc.SelectObject(m_columnPen);
            dc.MoveTo(cell.left, cell.top);
            dc.LineTo(cell.left, cell.bottom);
        }
        dc.SelectObject(m_rowPen);
        dc.MoveTo(cell.left, cell.top);
        dc.LineTo(cell.right, cell.top);
        // On the next row's top line, so that rows share one.
        dc.MoveTo(cell.left, cell.bottom);
        dc.LineTo(cell.right, cell.bottom);
        dc.SelectObject(CPen(kPenNull, 0, 0));
    }
    dc.SetTextAlign(previousAlign);
    dc.SetBkMode(previousMode);
    dc.SelectObject(previousBrush);
    dc.SelectObject(previousFont);
    dc.SelectObject(previousPen);
}

void CMidiEventListBox::Draw(CDC& dc, const TRect& client) {
    // Rounded up so that a partly visible last row is painted too: 95 pixels at 20 a row give (95
    // + 19) / 20 = 5 rows. The row height must be above 0.
    const int shown = std::max(0, std::min(GetRowCount() - m_topRow, (client.Height() + m_itemHeight - 1) / m_itemHeight));
    // The whole area first: the cells leave their last row and column to the background.
    dc.FillSolidRect(client, kBackground);
    for (int i = 0; i < shown; ++i) {
        const int32_t y = client.top + i * m_itemHeight;
        DrawRow(dc, m_topRow + i, TRect{client.left, y, client.right, y + m_itemHeight});
    }
}
