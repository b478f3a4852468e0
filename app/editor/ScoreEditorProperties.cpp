// The property dialogs of the symbols, opened from the score view.
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "app/Quavertine4Doc.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/GuchMainDlg.h"
#include "dialogs/SymbolProperties.h"
#include "dialogs/TempoDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpGuitarChord.h"
#include "score/ops/StepNames.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"

// Chooses the dialog that a point in the score view opens and applies its result. A double click
// is converted to view units and touches a symbol, which m_touched then holds for the choice:
// staff header first, then an alternative ending, a guitar chord, any other symbol with
// properties, and last a multi-measure rest. The bool results mostly say that the click was taken,
// not that the score changed, so a cancelled dialog can still return true. After a change the
// editor is synced before the views are redrawn.
bool CScoreEditor::OpenPropertiesAt(const TViewPoint& point) {
    if (IsViewFlagSet()) return true;
    SyncIfStale();
    // A symbol that is already touched is kept; the point is searched only when there is none.
    if (m_touched == nullptr || m_touched->chunk == nullptr) TouchChunkAt(point, true, 0);
    if (m_transaction == nullptr) return false;
    // Left of the staff's start (its name and bracket) nothing but the staff can be meant.
    if (IsOnStaffHeader(point)) {
        StaffPropertiesAtClick(point, true);
        return true;
    }
    // Over an ending's line or numbers the ending is meant, unless a symbol there has its own dialog.
    if (CBarlineChunk* ending = EndingAt(point)) {
        const CChunk* touched = m_touched != nullptr ? m_touched->chunk : nullptr;
        // A touched note with its own dialog falls through to that dialog, while a touched
        // barline, or nothing touched, opens the ending.
        if (touched == nullptr || !HasSymbolProperties(touched) || touched->GetTag() == CBarlineChunk::kTag)
            return EditAlternativeEndingOf(*ending);
    }
    if (m_touched == nullptr || m_touched->chunk == nullptr) return EditMultiRestProperties(point);
    CChunk* symbol = m_touched->chunk;
    // Chords are tested before HasSymbolProperties because they have a dialog of their own.
    // Passing the present hidden state means that only a changed chord or display mode can make a
    // step.
    if (auto* chord = dynamic_cast<CGuitarChordChunk*>(symbol)) return EditGuitarChord(*chord, chord->IsHidden(), true);
    if (!HasSymbolProperties(symbol)) return EditMultiRestProperties(point);
    // A note's or rest's new length is beamed and spaced as the edit mode asks.
    SymbolEdits::TFollowUps followUps;
    followUps.autoBeam = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoBeaming);
    followUps.autoSpace = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoSpacing);
    const TSymbolPropertiesResult result = EditSymbolProperties(m_transaction, symbol, GetProgramProperties(), followUps);
    if (result.changed) {
        // Voice times are recomputed only when the edit reports that it affected them, and before
        // the views are redrawn.
        if (result.voiceTimes && m_part != nullptr) m_part->ComputeVoiceTimes();
        EnsureSynced();
        UpdateAllViews();
    }
    return result.opened;
}

// The dialog edits its own working chord, so the score's chord stays untouched until OK and a
// comparison that finds a difference. fromChord selects the starting values: this chord's own or
// the last used ones. The result is false only when there is no transaction or part; Cancel and an
// unchanged chord return true.
bool CScoreEditor::EditGuitarChord(CGuitarChordChunk& chord, bool hidden, bool fromChord) {
    if (m_transaction == nullptr || m_part == nullptr) return false;
    CGuchMainDlg dialog;
    CGuitarChordChunk& working = dialog.GetWorkingChord();
    const CGuitarChordChunk& start = fromChord ? chord : LastGuitarChord();
    working.SetChord(start.GetChord());
    working.SetDisplayMode(start.GetDisplayMode());
    if (fromChord) {
        // The never-used template would put its own chord in place of this one's.
        CGuitarChunkData last = LastGuitarChord().GetChord();
        // Ends the string at its first character, which empties it. The remembered chord keeps
        // this change even if the dialog is then cancelled.
        last.augmentation[0] = '\0';
        LastGuitarChord().SetChord(last);
    }
    working.SetOwner(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
    const uint32_t partId = m_part->GetId();
    if (dialog.DoModal() != IDOK) return true;
    // If the part found by id is no longer the editor's current one, the edit is given up before
    // the chord is touched again.
    if (PartAfterDialog(partId) != m_part) return true;
    const TGuitarChordState now{chord.GetChord(), chord.GetDisplayMode()};
    const TGuitarChordState chosen{working.GetChord(), working.GetDisplayMode()};
    // Visibility is compared apart from the content: the same chord with another hidden state
    // still makes a step, holding only the SetHidden change.
    if (now == chosen && chord.IsHidden() == hidden) return true;
    m_transaction->Begin(kStepInsertGuitarChord);
    if (chord.IsHidden() != hidden) chord.SetHidden(m_transaction, hidden);
    if (now != chosen)
        RecordOrApply<COpGuitarChordChunkChange>(m_transaction, &chord, chosen.record, chosen.displayMode);
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return true;
}

// Inserts a chord at the measure and position under the point, starting the dialog from the last
// used chord. It returns false when no measure lies there, and true once the dialog has been
// shown, Cancel included.
bool CScoreEditor::InsertGuitarChordAt(const TViewPoint& point, bool hidden) {
    if (m_transaction == nullptr || m_part == nullptr) return false;
    int32_t position = 0;
    CMeasure* measure = MeasureAt(point.x, position);
    if (measure == nullptr) return false;
    CGuchMainDlg dialog;
    CGuitarChordChunk& working = dialog.GetWorkingChord();
    working.SetChord(LastGuitarChord().GetChord());
    working.SetDisplayMode(LastGuitarChord().GetDisplayMode());
    working.SetOwner(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
    const uint32_t partId = m_part->GetId();
    if (dialog.DoModal() != IDOK || PartAfterDialog(partId) != m_part) return true;
    m_transaction->Begin(kStepInsertGuitarChord);
    // The id is drawn before the insertion so that the new chunk can be found in the measure
    // afterwards. Insertion, hiding and content share one step, so a single undo removes the chord
    // whole.
    const auto id = static_cast<uint32_t>(m_transaction->NextObjectId());
    RecordOrApply<COpGuitarChordChunkIns>(m_transaction, measure, id, position);
    if (auto* chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id))) {
        if (hidden) chord->SetHidden(m_transaction, true);
        RecordOrApply<COpGuitarChordChunkChange>(m_transaction, chord, working.GetChord(), working.GetDisplayMode());
    }
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return true;
}

bool CScoreEditor::OnLButtonDblClk(int x, int y) {
    // While a text editor or a fret note is active, the double click is not taken here.
    if (m_textEditor != nullptr || m_fretNote != nullptr) return false;
    SyncIfStale();
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    if (StaffEntryAt(point) == nullptr && !IsOnStaffHeader(point)) return false;
    TouchChunkAt(point, true, 0);
    // Second attempt, for symbols that the current edit mode does not pick up.
    if (m_touched == nullptr || m_touched->chunk == nullptr) TouchPropertiesSymbolAt(point);
    return OpenPropertiesAt(point);
}

void CScoreEditor::TouchPropertiesSymbolAt(const TViewPoint& point) {
    // Symbols the edit mode passes over (a barline in Select mode) are found as Properties mode finds
    // them; only one with a dialog is touched.
    if (m_staff == nullptr) return;
    constexpr int kThisStaff = 0x80000;
    // The painter converts heights relative to its current staff, so this must come before
    // YToPitch.
    m_painter.SetCurrentStaff(m_staff);
    const int pitch = m_painter.YToPitch(point.py, false, kThisStaff);
    // Searches in Properties mode but carries over the user's show-hidden bit, so hidden symbols
    // are looked for only when that mode is on.
    const uint32_t context =
        CPaletteManager::EditProperties | (g_PaletteManager.GetEditMode() & CPaletteManager::EditShowHidden);
    TChunkHitRect* found = m_staff->GetChunkHitRect(m_staff->FindChunkAt(point.x, pitch, context, 0, 0));
    if (found == nullptr || !HasSymbolProperties(found->chunk)) return;
    DrawChunkHighlight(found, true, true);
    m_touched = found;
}

bool CScoreEditor::EditAlternativeEndingOf(CBarlineChunk& barline) {
    if (m_transaction == nullptr) return false;
    const TSymbolPropertiesResult result = EditAlternativeEnding(m_transaction, barline);
    if (result.changed) {
        EnsureSynced();
        UpdateAllViews();
    }
    return result.opened;
}

// Finds the ending that covers a point. The height is checked first, then the barlines are walked
// leftwards from the column under the point until one carries ending numbers. Null means the point
// is outside the band or no ending reaches this column.
CBarlineChunk* CScoreEditor::EndingAt(const TViewPoint& point) {
    // The ending's numbers and line lie within this many steps above the top line.
    constexpr int32_t kEndingReach = 10;
    // Bounded, so that a damaged ring of columns cannot keep the walk going.
    constexpr int kWalkLimit = 100000;
    if (m_staff == nullptr || m_staff->IsOssia() || m_line == nullptr) return nullptr;
    if (m_painter.GetLineStaff(m_staff, true, true) != m_staff) return nullptr;
    m_painter.SetCurrentStaff(m_staff);
    const int32_t pitch = m_painter.YToPitch(point.py, false, SymbolEdits::kOwnStaff);
    const int32_t top = m_staff->GetTopPitch() | SymbolEdits::kOwnStaff;
    // With the top line at pitch T, the band runs from T+2 to T+10; T+1 and T+11 both miss.
    if (pitch <= top + 1 || pitch > top + kEndingReach) return nullptr;
    int32_t position = 0;
    const CMeasure* measure = MeasureAt(point.x, position);
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    CBarlineChunk* barline = column != nullptr ? column->GetBarline(true) : nullptr;
    for (int guard = 0; barline != nullptr && guard < kWalkLimit; ++guard) {
        // Numbers are tested before the closing mark, so a barline that has both counts as an
        // ending. If column 4 has the numbers and the point is in column 6, the walk passes 6 and
        // 5 and returns the barline of 4.
        if (barline->GetEndings() != 0) return barline;
        // An ending closed here, or no ending before: the column lies outside any.
        if (barline->GetEndingCloses()) return nullptr;
        const CSystem* left = barline->GetLeftColumn();
        barline = left != nullptr ? left->GetBarline(true) : nullptr;
    }
    return nullptr;
}

bool CScoreEditor::EditMultiRestProperties(const TViewPoint& point) {
    if (m_transaction == nullptr || m_part == nullptr) return false;
    int32_t position = 0;
    CMeasure* measure = MeasureAt(point.x, position);
    CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    // A count of 0 marks an ordinary column, for which no dialog opens and the click is not taken.
    if (column == nullptr || column->GetMultiRestCount() == 0) return false;
    CPalCustomRestDlg dialog;
    dialog.m_count = column->GetMultiRestCount();
    const uint32_t columnId = column->GetId();
    CPart* part = m_part;
    if (dialog.DoModal() != IDOK) return true;
    // The column is found again by its id: nothing is held across the modal run.
    CSystemManager* manager = part == m_part && m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    CSystem* found = nullptr;
    for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount() && found == nullptr; ++c) {
        if (manager->GetSystem(c) != nullptr && manager->GetSystem(c)->GetId() == columnId) found = manager->GetSystem(c);
    }
    // Voice times, sync and redraw follow only when the new count was really applied.
    if (found != nullptr && ApplyMultiRestProperties(m_transaction, *found, dialog.m_count)) {
        m_part->ComputeVoiceTimes();
        EnsureSynced();
        UpdateAllViews();
    }
    return true;
}
