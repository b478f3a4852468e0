// The editor's pointer input: presses, moves and releases, the drags they start and the selection
// bands.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/editor/ScoreEditor.h"
#include "app/editor/TextEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/ops/StepNames.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunk.h"
#include "score/symbols/base/Chunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// This bit and the next are read from the flags argument of the handlers: the left button by
// OnMouseMove while text is typed, Control by presses and by hover moves.
constexpr unsigned kKeyLeftButton = 0x1;
constexpr unsigned kKeyControl = 0x8;
// A record flag: its drag snaps to staff steps.
constexpr uint32_t kSnapToSteps = 0x1;
// Picks the selector bits out of a record's y. They sit where the fine pitch calls want them; the
// whole-step call takes them 8 bits lower, so DragNudgeTo shifts them for it.
constexpr int kSelectorMask = 0x2F000000;
// One over the square root of two: applied twice it gives 0.5.
constexpr double kZoomOutFactor = 0.7071067811865475;
// The selector of the overlays' fine pitches (velocity and tempo scales).
constexpr int32_t kGraphSelector = 0x8000000;
// Spanner tools drawn by a band, and those whose band takes the current staff's symbols only.
constexpr int kSpannerTools[] = {16436, 16556, 16504, 16505, 16506, 16507, 16526, 16527, 16552, 16546, 16547,
                                 16440, 16498, 16499, 16500, 16501, 16502, 16561, 16503, 16535};
// A tool listed here must also stand in kSpannerTools, since only that list makes InsertByTool
// start the band.
constexpr int kStaffBandTools[] = {16526, 16527, 16552};

// Taking the array by reference lets N be deduced, so tables of different lengths share this one
// test.
template <size_t N>
bool AnyToolActive(const int (&tools)[N]) {
    return std::any_of(std::begin(tools), std::end(tools), [](int tool) { return g_PaletteManager.IsToolActive(tool); });
}

bool StaffBandToolActive() { return AnyToolActive(kStaffBandTools); }

uint32_t ModeWord() { return g_PaletteManager.GetEditMode(); }
bool Mode(uint32_t bits) { return g_PaletteManager.IsModeSet(bits); }

}  // namespace

// Walks the lines of the page and their staves and returns the first entry whose area holds the
// point, or null. It has side effects: the hit test and the sync run first, and the painter is
// left on the last entry whose columns matched.
CLayoutStaffEntry* CScoreEditor::StaffEntryAt(const TViewPoint& point) {
    HitTestPage(point);
    SyncIfStale();
    if (m_page == nullptr) return nullptr;
    // An entry's area: its columns across, its staff with the room above and below it down.
    constexpr int32_t kOwnStaff = 0x80000;
    for (int i = 0; i < m_page->GetLineCount(); ++i) {
        const CLayoutLine* line = m_page->GetLine(i);
        for (int k = 0; line != nullptr && k < line->GetStaffCount(); ++k) {
            CLayoutStaffEntry* entry = line->GetStaffEntry(k);
            // Both side edges count as inside, as do the top and bottom tested below.
            if (entry == nullptr || point.x < entry->GetXOrigin() || point.x > entry->GetXEnd()) continue;
            m_painter.SetCurrentStaff(entry);
            // The painter must already be on this entry, because the step is converted to pixels
            // for its current staff. Pixels grow downwards, so room above is subtracted: a top
            // step at 100 with 20 scaled pixels above it starts the area at 80.
            const int top = m_painter.StepToY(kOwnStaff | entry->GetTopPitch()) - m_painter.Scale(entry->GetSpaceAbove());
            const int bottom =
                m_painter.StepToY(kOwnStaff | entry->GetBottomPitch()) + m_painter.Scale(entry->GetSpaceBelow());
            if (point.py >= top && point.py <= bottom) return entry;
        }
    }
    return nullptr;
}

// The cases run from the most to the least specific: open typing, a press off the staves, the
// graphs, Control, the text and lyric tools, and last the edit modes. The early ones return and so
// keep the press from the later ones. Every path returns true.
bool CScoreEditor::OnLButtonDown(int x, int y, unsigned flags) {
    // A press ends the typing of a fret: the note it is about may go with the press.
    if (m_fretNote != nullptr) EndFretEntry();
    if (m_textEditor != nullptr) {
        // A press in the typed text moves its caret; elsewhere on the page it stores the text.
        if (m_textEditor->HitTest(MeasuringDC(), {x, y}, true)) {
            UpdateAllViews();
            return true;
        }
        // Storing the text uses up the press; it does not also act on the symbol under it.
        EndTextEdit(true);
        return true;
    }
    SyncIfStale();
    // While the view flag is set, Control is ignored and the press is handled as a plain one.
    const bool ctrl = (flags & kKeyControl) != 0 && !IsViewFlagSet();
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (StaffEntryAt(point) == nullptr) {
        // In Properties mode a staff's name zone opens the staff's properties.
        if (Mode(CPaletteManager::EditProperties) && !IsViewFlagSet() && IsOnStaffHeader(point))
            StaffPropertiesAtClick(point, true);
        return true;
    }
    // Must come before the branches below, which work on m_staff and m_touched. A press that finds
    // no staff ends here.
    TouchChunkAt(point, true, ctrl ? 1 : 0);
    if (m_staff == nullptr) return true;
    // Drops what an earlier press may have left. Only the branches that start a drag set a mode
    // again, so otherwise the next moves are handled as hovering.
    m_dragMode = DragNone;
    const bool graphsEditable = !Mode(CPaletteManager::EditHand | CPaletteManager::EditZoom);
    if (m_velocityGraph && graphsEditable) {
        if (m_transaction == nullptr) return true;
        // The first move draws its velocity line from this point, so it has to be the place of the
        // press.
        m_lastPointer = point;
        m_dragMode = DragVelocity;
        // The step stays open over all the moves of the drag and is committed in OnLButtonUp, so
        // the whole stroke is one step.
        m_transaction->Begin(kStepChangeVelocity);
        return true;
    }
    if (m_tempoGraph && graphsEditable) {
        // Tempo can be drawn only on the first staff entry of the line; a press on another staff
        // is swallowed.
        if (m_transaction == nullptr || m_line == nullptr || m_staff != m_line->GetFirstStaffEntry()) return true;
        m_lastPointer = point;
        m_dragMode = DragTempo;
        m_painter.SetCurrentStaff(m_staff);
        // Read once, at the press. DragTempoTo uses this pitch for the whole drag, whatever the
        // pointer's height.
        m_tempoPitch = m_painter.YToPitchFine(point.py, false, kGraphSelector);
        m_transaction->Begin(kStepEditTempo);
        // A click without a move already sets a tempo. The step has to be open before this change
        // so that it belongs to it.
        SetTempoAt(point.x, m_tempoPitch);
        RecomputeLineTempos();
        UpdateAllViews();
        return true;
    }
    // Tested after the graphs, so with an editable graph shown a Control press draws like a plain
    // one.
    if (ctrl) {
        PickUpTouchedTool(point);
        return true;
    }

    if (Mode(CPaletteManager::EditInsert) && g_PaletteManager.GetSelectedTool() == kToolText && !IsViewFlagSet()) {
        // The text tool edits the touched text in place, or starts a new one at the press.
        if (m_staff->IsOssia()) return true;
        // A false result means that the touched symbol was not taken for editing, and a new text
        // is begun instead.
        if (m_touched != nullptr && BeginEditText(point, m_touched)) return true;
        BeginNewText(point);
        return true;
    }
    if (Mode(CPaletteManager::EditInsert) && g_PaletteManager.GetSelectedTool() == kToolLyric && !IsViewFlagSet()) {
        // The lyric tool on a column of notes types its first verse there.
        if (m_touched != nullptr && dynamic_cast<CVerticalEventChunk*>(m_touched->chunk) != nullptr) {
            BeginEditLyric(m_touched, kTextEditLyricFirst);
            return true;
        }
        // Otherwise the column of notes nearest the press in the measure under it.
        int32_t position = 0;
        // MeasureAt also fills in position, which the search below compares with the events'
        // positions.
        CMeasure* measure = MeasureAt(point.x, position);
        CVerticalEventChunk* nearest = nullptr;
        if (measure != nullptr) {
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* event = chunk->GetTag() == CVerticalEventChunk::kTag ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
                // The strict comparison keeps the earlier of two equally near columns: for a press
                // at 100 with events at 80 and then 120, the one at 80 stays.
                if (event != nullptr && (nearest == nullptr || std::abs(event->GetPosition() - position) <
                                                                   std::abs(nearest->GetPosition() - position))) {
                    nearest = event;
                }
            }
        }
            // In a measure without columns of notes nothing opens, yet the press is still used up.
            if (nearest != nullptr) OpenLyricAt(nearest, kTextEditLyricFirst);
        return true;
    }
    // From here on the modes are tested one by one, not as alternatives.
    if (Mode(CPaletteManager::EditInsert)) InsertByTool(point, true);
    if (Mode(CPaletteManager::EditDeleteByGroup)) DeleteByGroupAt(point);
    if (Mode(CPaletteManager::EditNudge)) BeginNudge(point);
    if (Mode(CPaletteManager::EditVoice)) SetTouchedVoice();
    if (Mode(CPaletteManager::EditSelect) && !IsViewFlagSet()) {
        m_dragMode = DragSelectBand;
        if (m_part != nullptr) m_part->ClearPreselection();
        m_selection = std::make_unique<CSelectionSet>();
        m_candidate.reset();
        // Called before the new band begins: with no candidate and no band it puts an empty
        // selection in place, so the old one is gone even if the drag catches nothing.
        CommitBand(true, false);
        BeginRubberBand(point);
    }
    // The two paste modes differ only in the flag that is passed on. A touched symbol is the
    // target if there is one, otherwise the bare point.
    for (const bool replace : {false, true}) {
        if (!Mode(replace ? CPaletteManager::EditPasteReplace : CPaletteManager::EditPaste)) continue;
        if (m_touched != nullptr && m_touched->chunk != nullptr) PasteAtChunk(m_touched->chunk, point, replace);
        else PasteAtPoint(point, replace);
    }
    if (Mode(CPaletteManager::EditZoom)) {
        m_dragMode = DragZoomBand;
        BeginRubberBand(point);
    }
    const bool hidden = Mode(CPaletteManager::EditShowHidden);
    if (Mode(CPaletteManager::EditProperties) && hidden && OpenPropertiesAt(point)) return true;
    if (Mode(CPaletteManager::EditInsert) && hidden) ToggleTouchedHidden();
    if (Mode(CPaletteManager::EditProperties) && !hidden) OpenPropertiesAt(point);
    return true;
}

// First lets the tool place a symbol at the point. Only when that reports nothing done, and only
// for a left press, may a spanner tool start a band; OnLButtonUp then inserts the spanner over it.
void CScoreEditor::InsertByTool(const TViewPoint& point, bool left) {
    if (IsViewFlagSet()) return;
    SyncIfStale();
    if (InsertSymbolByTool(point, left)) {
        EnsureSynced();
        return;
    }
    if (!left) return;
    // The pedal changes tool starts a band only on an empty place; with a symbol touched it does
    // not.
    const bool spanner = AnyToolActive(kSpannerTools) ||
                         (g_PaletteManager.IsToolActive(CLongPedalChunk::kToolChanges) && m_touched == nullptr);
    if (!spanner) return;
    m_dragMode = DragSpannerBand;
    if (m_part != nullptr) m_part->ClearPreselection();
    m_selection = std::make_unique<CSelectionSet>();
    m_candidate.reset();
    BeginRubberBand(point);
}

// Covers each line of the current page, not just m_line, and computes nothing itself: it only
// drops the built records.
void CScoreEditor::RecomputeLineTempos() {
    if (m_page == nullptr) return;
    for (int i = 0; i < m_page->GetLineCount(); ++i) {
        const CLayoutLine* line = m_page->GetLine(i);
        for (int k = 0; line != nullptr && k < line->GetStaffCount(); ++k) {
            // The records are built again when the curve is drawn next.
            if (CLayoutStaffEntry* entry = line->GetStaffEntry(k)) entry->ClearTempoRecords();
        }
    }
}

// Mouse moves arrive with gaps, so each one sets the velocities along the straight line from the
// last point to this one. The result tells whether a velocity changed.
bool CScoreEditor::DragVelocityTo(const TViewPoint& point) {
    if (m_staff == nullptr) return false;
    if (!m_staff->IsVelocityBuilt()) m_staff->BuildVelocityRecords();
    m_painter.SetCurrentStaff(m_staff);
    const int32_t from = m_painter.YToPitchFine(m_lastPointer.py, false, kGraphSelector);
    const int32_t to = m_painter.YToPitchFine(point.py, false, kGraphSelector);
    const int32_t origin = m_staff->GetXOrigin();
    // Places are passed relative to the staff's left edge: with the origin at 500, a move from 620
    // to 700 goes in as 120 to 200.
    const bool changed = m_staff->SetVelocitiesAlongLine(m_transaction, m_lastPointer.x - origin, from,
                                                         point.x - origin, to);
    // Moves on even if nothing changed, so that the next piece of the line starts where this one
    // ended.
    m_lastPointer = point;
    return changed;
}

// Sweeps the stretch between the last and the new place. To the right, from 100 to 160, the marks
// between are deleted. To the left, from 100 to 60, they are deleted and the drag's tempo is set
// again at 60, so that it now begins there.
bool CScoreEditor::DragTempoTo(const TViewPoint& point) {
    if (m_staff == nullptr) return false;
    m_painter.SetCurrentStaff(m_staff);
    const int32_t origin = m_staff->GetXOrigin();
    const int32_t a = m_lastPointer.x - origin;
    const int32_t b = std::max(0, point.x - origin);
    // A purely vertical move does nothing, since the tempo is fixed for the drag.
    if (a == b) return false;
    // Only the horizontal place follows the pointer; the tempo stays the press's.
    m_lastPointer.px = point.px;
    m_lastPointer.x = point.x;
    if (b > a) return m_staff->DeleteTempoMarksInRange(m_transaction, a, m_tempoPitch, b);
    // The bounds are swapped here so that the lower one still comes first.
    m_staff->DeleteTempoMarksInRange(m_transaction, b, m_tempoPitch, a);
    SetTempoAt(point.x, m_tempoPitch);
    return true;
}

// Looks for a handle within kNudgeReach pixels of the press and opens the shape step on it. The
// highlight of a touched symbol goes either way; without a handle or a transaction no drag starts.
void CScoreEditor::BeginNudge(const TViewPoint& point) {
    if (m_staff == nullptr) return;
    if (!m_staff->AreHandlesBuilt()) m_staff->BuildHandles();
    TLayoutRecord* record = m_staff->FindHandleAtPixel(point.px, point.py, m_painter, kNudgeReach);
    if (m_touched != nullptr) {
        DrawChunkHighlight(m_touched, false, true);
        m_touched = nullptr;
    }
    if (record == nullptr || m_transaction == nullptr) return;
    // The drag keeps this key and not the pointer, because laying the line out can replace the
    // records. DragNudgeTo finds the record again by the key at each move.
    record->GetInfo(m_nudgeKey);
    m_lastPointer = point;
    m_dragMode = DragNudge;
    m_transaction->Begin(kStepEditShape);
    UpdateAllViews();
}

void CScoreEditor::OnRButtonDown(int x, int y, unsigned flags) {
    if (m_fretNote != nullptr) EndFretEntry();
    if (m_textEditor != nullptr) {
        // Outside the typed text a right press stores it too; inside it opens the text styles.
        const TRect& rect = m_textEditor->GetRect();
        // The right and bottom edges lie outside: in a rectangle from 10 to 50, x = 49 is within
        // and x = 50 is not. The comparison is in view pixels, before any conversion to a page
        // point.
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) EndTextEdit(true);
        else ChooseTextStyle();
        return;
    }
    SyncIfStale();
    const bool ctrl = (flags & kKeyControl) != 0;
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (StaffEntryAt(point) == nullptr) return;
    TouchChunkAt(point, true, 0);
    if (m_staff == nullptr || IsGraphModeActive()) return;
    m_dragMode = DragNone;
    // The false marks a right press, for which InsertByTool never starts a spanner band.
    if (Mode(CPaletteManager::EditInsert)) InsertByTool(point, false);
    // Only noted here; the zoom itself happens in OnRButtonUp.
    if (Mode(CPaletteManager::EditZoom)) m_dragMode = DragZoomOut;
    if (Mode(CPaletteManager::EditSelect) && !IsViewFlagSet()) {
        m_dragMode = DragMeasureBand;
        if (!ctrl) {
            if (m_part != nullptr) m_part->ClearPreselection();
            m_selection = std::make_unique<CSelectionSet>();
        }
        if (m_part != nullptr) m_part->ClearPreselection();
        BeginRubberBand(point);
        // The band has to exist by now: with no candidate waiting, CommitBand builds the measure
        // set from it, so a press without a move can already select.
        CommitBand(false, true);
        UpdateAllViews();
        if (m_view != nullptr) m_view->SetTimer(kTimerUpdateViews, 50);
    }
}

// Routes the move to the drag in progress, or to the hover code when there is none.
bool CScoreEditor::OnMouseMove(int x, int y, unsigned flags) {
    if (m_textEditor != nullptr) {
        // While text is typed a drag with the left button selects in it, and nothing else happens.
        const bool left = (flags & kKeyLeftButton) != 0;
        if (left && m_textEditor->HitTest(MeasuringDC(), {x, y}, false)) UpdateAllViews();
        return left;
    }
    SyncIfStale();
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (m_dragMode != DragNone) HideInsertCursor();
    switch (m_dragMode) {
    case DragNone: {
        m_lastPointer = point;
        // Kept to compare after the hit test, which may move the editor to another page or staff.
        const CLayoutPage* page = m_page;
        const CLayoutStaffEntry* staff = m_staff;
        // OnMouseLeave passes -1, -1; the hit test is then skipped and page and staff stay as they
        // were.
        if (x >= 0 && y >= 0) {
            HitTestPage(point);
            TouchChunkAt(point, false, (flags & kKeyControl) != 0 ? 1 : 0);
            UpdateStemDirectionHint(y);
        }
        // The page or staff changed: the view draws its picture anew, and the ghost with it.
        const bool changed = m_page != page || m_staff != staff;
        if (changed) ResetInsertCursor();
        UpdateInsertCursor(x, y);
        return changed;
    }
    case DragNudge: return DragNudgeTo(point);
    case DragVelocity: return DragVelocityTo(point);
    case DragTempo: return DragTempoTo(point);
    case DragSelectBand:
    case DragMeasureBand:
    case DragSpannerBand: {
        m_lastPointer = point;
        // The band has to move first, since UpdateCandidate collects what lies under its present
        // corners.
        if (m_band != nullptr) m_band->MoveTo(point);
        UpdateCandidate();
        return true;
    }
    case DragZoomBand:
        m_lastPointer = point;
        if (m_band != nullptr) m_band->MoveTo(point);
        return true;
    // DragZoomOut ends up here: it waits for the release and only the pointer's place is kept.
    default: m_lastPointer = point; return false;
    }
}

void CScoreEditor::RefreshLineSpanners() {
    // While the drag lasts only the spanners starting or ending on the dragged line are laid out
    // again, found through the anchors in the line's own measures, so that a step costs the same on
    // any length of score; the release lays the whole part out.
    if (m_line == nullptr) return;
    std::vector<CLongChunkData*> spanners;
    for (int32_t c = 0; c < m_line->GetColumnCount(); ++c) {
        CSystem* column = m_line->GetColumnSystem(c);
        if (column == nullptr) continue;
        for (CMeasure* measure : column->GetMeasures()) {
            if (measure == nullptr) continue;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* anchor = chunk != nullptr && chunk->IsLongChunkEnd()
                                   ? dynamic_cast<CLongChunkEnd*>(chunk)
                                   : nullptr;
                CLongChunkData* data = anchor != nullptr ? anchor->GetData() : nullptr;
                // A spanner with both ends on the line is laid out once.
                if (data != nullptr && std::find(spanners.begin(), spanners.end(), data) == spanners.end())
                    spanners.push_back(data);
            }
        }
    }
    // Laid out only after the walk is over, so that the loops above do not run over measures while
    // layout works on them.
    for (CLongChunkData* spanner : spanners) spanner->LayoutSegments();
}

bool CScoreEditor::DragNudgeTo(const TViewPoint& point) {
    if (m_staff == nullptr) return false;
    TLayoutRecord* record = m_staff->FindHandleEqual(m_nudgeKey);
    if (record == nullptr) return false;
    m_painter.SetCurrentStaff(m_staff);
    const int selector = (record->y & kSelectorMask) >> 8;
    // Both branches give fine pitches, 256 to a step. Snapped, step 3 becomes 768; unsnapped, a
    // pointer an eighth of a step further gives 800.
    const int fine = (record->flags & kSnapToSteps) != 0 ? m_painter.YToPitch(point.py, false, selector) * 256
                                                          : m_painter.YToPitchFine(point.py, false, record->y & kSelectorMask);
    record->DragSelectionOrTo(point.x, fine, m_transaction);
    m_lastPointer = point;
    RefreshLineSpanners();
    if (m_line != nullptr) m_line->Relayout(false);
    // The old pointer may no longer hold after the new layout, so the record is looked up afresh.
    if (m_staff->FindHandleEqual(m_nudgeKey) != nullptr) return true;
    // The record went with the move: the drag ends as a release ends it.
    OnLButtonUp();
    return true;
}

// Collects what the band covers on all lines of the page, symbols and measures each on request.
// The set comes back empty, never null, when there is no band or page.
std::unique_ptr<CSelectionSet> CScoreEditor::BuildBandSet(bool chunks, bool measures) {
    // A ritenuto, accelerando or decel. band takes the symbols of the current staff only.
    const bool staffOnly = m_dragMode == DragSpannerBand && StaffBandToolActive();
    auto set = std::make_unique<CSelectionSet>();
    if (m_band == nullptr || m_page == nullptr) return set;
    // The set gets a bare pointer while the editor owns the band, so DropBand must clear it when
    // the band goes.
    set->SetBand(m_band.get());
    const TViewPoint& a = m_band->GetStart();
    const TViewPoint& b = m_band->GetEnd();
    // A band can be drawn in any direction, so its corners are sorted: from 300, 80 to 120, 200
    // gives left 120, top 80, right 300, bottom 200. Across it uses page places, down it uses
    // pixels, as StaffEntryAt does.
    const TRect rect{std::min(a.x, b.x), std::min(a.py, b.py), std::max(a.x, b.x), std::max(a.py, b.py)};
    const uint32_t context = ModeWord() & CPaletteManager::EditModeMask;
    const int tool = g_PaletteManager.GetSelectedTool();
    for (int i = 0; i < m_page->GetLineCount(); ++i) {
        const CLayoutLine* line = m_page->GetLine(i);
        if (line == nullptr) continue;
        if (chunks) {
            std::vector<TChunkHitRect*> records;
            line->CollectRecordsInRect(rect, m_painter, context, tool, 0, records);
            for (TChunkHitRect* record : records) {
                if (!staffOnly || record->owner == m_staff) set->AddChunk(record);
            }
        }
        if (measures) {
            std::vector<CMeasure*> found;
            line->CollectMeasuresInRect(rect, m_painter, found);
            for (CMeasure* measure : found) set->AddMeasure(measure);
        }
    }
    // Has to follow the adding, as the targets come from the set's final content.
    set->RebuildTargets(context, tool);
    return set;
}

// Rebuilds the set under the band at each move and redraws only what is needed: going from A, B to
// B, C, the highlight of A is removed, then B and C are drawn.
void CScoreEditor::UpdateCandidate() {
    std::unique_ptr<CSelectionSet> next = BuildBandSet(m_dragMode != DragMeasureBand, m_dragMode == DragMeasureBand);
    if (m_dragMode == DragMeasureBand && m_view != nullptr) m_view->SetTimer(kTimerUpdateViews, 50);
    if (m_candidate != nullptr) {
        if (std::unique_ptr<CSelectionSet> gone = m_candidate->Difference(*next)) gone->DrawHighlights(*this, false);
    }
    next->DrawHighlights(*this, true);
    m_candidate = std::move(next);
}

// Turns the candidate of the last move into the selection. The two arguments matter only when
// there is no candidate and the set is built from the band here. Afterwards m_selection is never
// null, though it may be empty, and callers rely on that.
void CScoreEditor::CommitBand(bool collectChunks, bool selectMeasures) {
    if (m_selection != nullptr) {
        if (m_part != nullptr) m_part->ClearPreselection();
        m_selection->ClearChunks();
    }
    if (m_candidate == nullptr && m_band != nullptr) {
        m_candidate = BuildBandSet(collectChunks, selectMeasures);
        if (m_candidate->IsEmpty()) m_candidate.reset();
    }
    m_selection = m_candidate != nullptr ? std::move(m_candidate) : std::make_unique<CSelectionSet>();
    m_candidate.reset();
    if (!m_selection->IsEmpty()) {
        if (m_band != nullptr) m_band->UpdateDirection();
        // The mode and tool are read again here, so the targets fit those in force at the commit.
        m_selection->RebuildTargets(ModeWord() & CPaletteManager::EditModeMask, g_PaletteManager.GetSelectedTool());
        m_selection->CommitPreselection();
    }
}

// Frees the band and takes its pointer out of both sets, which would otherwise keep pointing at
// it.
void CScoreEditor::DropBand() {
    m_band.reset();
    if (m_selection != nullptr) m_selection->SetBand(nullptr);
    if (m_candidate != nullptr) m_candidate->SetBand(nullptr);
}

void CScoreEditor::RefreshPartMeasures() {
    if (m_part != nullptr) m_part->RefreshStaves();
    UpdateAllViews();
}

// Closes every open level, so that no step outlives the release. The loop relies on each Commit or
// Rollback lowering the nesting.
void CScoreEditor::CommitAllLevels() {
    if (m_transaction == nullptr) return;
    while (m_transaction->GetNesting() > 0) {
        // A failed commit is rolled back, but only if it left a level open.
        if (!m_transaction->Commit() && m_transaction->GetNesting() > 0) m_transaction->Rollback();
    }
}

void CScoreEditor::OnLButtonUp() {
    SyncIfStale();
    // Copied because m_dragMode is reset along the way while the later tests still need the mode
    // that was ended.
    const int mode = m_dragMode;
    if (mode == DragSelectBand || mode == DragSpannerBand) {
        // m_dragMode must still be set here: BuildBandSet reads it to hold a staff band to its own
        // staff.
        CommitBand(true, false);
        m_selection->SetState(1);
    }
    if (mode == DragSelectBand) {
        if (m_part != nullptr) m_part->CommitPreselection();
        DropBand();
        m_dragMode = DragNone;
        RefreshPartMeasures();
    }
    if (mode == DragSpannerBand) {
        // A pedal line needs only the band's corners: it goes in over an empty band too.
        if (Mode(CPaletteManager::EditInsert) && m_selection != nullptr) {
            // Runs while the band still exists, since its corners give the extent; DropBand
            // follows.
            InsertSpannersOverSelection();
            ClearSelection(true);
        }
        DropBand();
    }
    if (mode == DragVelocity && m_transaction != nullptr && m_transaction->GetNesting() > 0) m_transaction->Commit();
    if (mode == DragTempo) {
        if (m_transaction != nullptr && m_transaction->GetNesting() > 0) m_transaction->Commit();
        RecomputeLineTempos();
    }
    if (mode == DragZoomBand) {
        // Band and mode leave the editor before the view zooms, so the zoom runs with no drag
        // pending.
        const std::unique_ptr<CSelectionRect> band = std::move(m_band);
        m_dragMode = DragNone;
        if (band != nullptr && m_view != nullptr) m_view->ZoomToRect(*band, 0);
    }
    if (mode == DragNudge) EndNudge();
    if (m_view != nullptr) m_view->KillTimer(kTimerAutoScroll);
    m_dragMode = DragNone;
    CommitAllLevels();
}

// Ends a handle drag with the work the moves left out: the layout of the whole part, the column
// widths and the voices. It all happens before the commit, so it falls into the same step as the
// drag. Without an open step nothing is done.
void CScoreEditor::EndNudge() {
    m_dragMode = DragNone;
    if (m_transaction == nullptr || m_transaction->GetNesting() == 0 || m_part == nullptr) return;
    m_part->UpdateLayout();
    SyncWithScore();
    if (m_line != nullptr) m_line->CommitColumnWidths(m_transaction);
    if (CSystemManager* manager = m_part->GetSystemManager()) {
        // Goes over all measures of the part, not only those of the dragged line.
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            CSystem* column = manager->GetSystem(c);
            if (column == nullptr) continue;
            for (CMeasure* measure : column->GetMeasures()) {
                if (measure != nullptr) measure->ArrangeVoices(m_transaction, false, true);
            }
        }
    }
    m_part->RefreshStaves();
    m_transaction->Commit();
}

void CScoreEditor::OnRButtonUp(int x, int y) {
    SyncIfStale();
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (m_dragMode == DragZoomOut && m_view != nullptr) m_view->ZoomAboutPoint(point.x, point.y, kZoomOutFactor);
    // A left band is accepted too: a right release during it selects the measures it covers
    // instead of the symbols.
    if (m_dragMode == DragSelectBand || m_dragMode == DragMeasureBand) {
        if (m_selection == nullptr) m_selection = std::make_unique<CSelectionSet>();
        m_selection->SetState(2);
        m_selection->ClearChunks();
        m_selection->SetBand(m_band.get());
        // Without a candidate CommitBand has to build a new set from the band, this time of
        // measures only.
        m_candidate.reset();
        CommitBand(false, true);
        // Set a second time because CommitBand has put a new set in place of the one marked above.
        m_selection->SetState(2);
        if (m_part != nullptr) m_part->CommitPreselection();
        DropBand();
        m_dragMode = DragNone;
        RefreshPartMeasures();
    }
    if (m_view != nullptr) {
        m_view->KillTimer(kTimerAutoScroll);
        m_view->KillTimer(kTimerUpdateViews);
    }
    UpdateAllViews();
    m_dragMode = DragNone;
    CommitAllLevels();
}

void CScoreEditor::OnMouseLeave() {
    if (m_touched != nullptr) {
        DrawChunkHighlight(m_touched, false, true);
        m_touched = nullptr;
    }
    // With no drag in progress, the negative place lets the insert cursor be updated without
    // touching anything new.
    OnMouseMove(-1, -1, 0);
}
