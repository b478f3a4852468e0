// Structure edits: measure columns and staves inserted or removed around the current line.
#include "app/editor/ScoreEditor.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Staff.h"

#include <algorithm>

namespace {

// The measures of the part's first column lay their voices out again.
void ArrangeFirstColumn(CSystemManager& manager, CUndoTransaction* transaction) {
    CSystem* first = manager.GetSystem(0);
    if (first == nullptr) return;
    for (CMeasure* measure : first->GetMeasures()) {
        if (measure != nullptr) measure->ArrangeVoices(transaction, false, true);
    }
}

constexpr int32_t kAnyX = 0x7FFFFFFF;

}  // namespace

bool CScoreEditor::InsertSystemBelow() { return InsertColumnBesideLine(false, kStepInsertSystemBelow); }

bool CScoreEditor::InsertSystemAbove() { return InsertColumnBesideLine(true, kStepInsertSystemAbove); }

// Adds one column at an edge of the current line: above puts it at the index of the line's first
// column, otherwise one past the last. For a line holding columns 4 to 7 that is index 4 or index
// 8. The result tells whether a column was created.
bool CScoreEditor::InsertColumnBesideLine(bool above, int32_t step) {
    SyncIfStale();
    if (m_transaction == nullptr || m_part == nullptr || m_line == nullptr || m_page == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    CSystem* beside = above ? m_line->GetFirstColumnSystem() : m_line->GetLastColumnSystem();
    if (manager == nullptr || beside == nullptr) return false;
    const int32_t index = manager->IndexOfSystem(beside);
    // The index is checked before Begin, so this early return leaves no step open.
    if (index < 0) return false;
    // Everything up to Commit undoes as one step. Commit also runs when CreateSystem gave nothing,
    // so the step is closed on that path too.
    m_transaction->Begin(step);
    CSystem* added = manager->CreateSystem(m_transaction, above ? index : index + 1, above);
    if (added != nullptr) {
        beside->CopyParamsTo(added, m_transaction, true, false);
        beside->PassTranspositionShiftsTo(added, m_transaction);
        if (above) {
            // The time signature the line's first column starts and its measures' opening keys and
            // clefs now open the new column; the line goes on under them.
            beside->PassSignaturesTo(m_transaction, added);
            for (CMeasure* measure : beside->GetMeasures()) {
                CClefChunk* clef = measure != nullptr ? measure->GetStartClef() : nullptr;
                // This has to follow PassSignaturesTo, which still needs the clef in place. A
                // start clef that belongs to another measure, or that stands later than position
                // 0, is left alone.
                if (clef != nullptr && clef->GetMeasure() == measure && clef->GetPosition() == 0) clef->Delete(m_transaction, 0);
            }
        }
        // A line of its own until the layout divides it.
        added->Resize(m_transaction, m_page->GetUsableWidth());
        ArrangeFirstColumn(*manager, m_transaction);
    }
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return added != nullptr;
}

// Deletes the columns of the current line in one step. The result is true if a column was deleted
// or a width restored.
bool CScoreEditor::RemoveSystem() {
    SyncIfStale();
    if (m_transaction == nullptr || m_part == nullptr || m_line == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    CSystem* first = m_line->GetFirstColumnSystem();
    CSystem* last = m_line->GetLastColumnSystem();
    if (manager == nullptr || first == nullptr || last == nullptr) return false;
    const int32_t from = manager->IndexOfSystem(first);
    const int32_t to = manager->IndexOfSystem(last);
    if (from < 0 || to < from) return false;
    m_transaction->Begin(kStepDeleteSystem);
    bool changed = false;
    // The columns after a deleted one move up into its index.
    for (int32_t i = from; i <= to; ++i) {
        // The index stays at from while i merely counts the passes: for columns 4 to 6, three
        // passes look at index 4.
        CSystem* column = manager->GetSystem(from);
        if (column == nullptr) break;
        // The last remaining column is not deleted, so the part keeps at least one; it just gets
        // its width back.
        if (manager->GetSystemCount() == 1) {
            // The call stands left of the || so that it runs even when changed is already true;
            // the deletion below is written the same way.
            changed = column->RestoreWidth(m_transaction) || changed;
            break;
        }
        changed = static_cast<bool>(column->Delete(m_transaction)) || changed;
    }
    // After the deletions a different column may be standing at index 0, so the first column is
    // looked up afresh and arranged.
    if (changed) ArrangeFirstColumn(*manager, m_transaction);
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return changed;
}

// Puts a staff above or below the current one and copies over its key signatures, all in one step.
// Without a neighbouring staff the new staff is still inserted, just without copied keys.
bool CScoreEditor::InsertStaff(bool below) {
    SyncIfStale();
    if (m_transaction == nullptr || m_part == nullptr || m_line == nullptr || m_staff == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    if (manager == nullptr) return false;
    m_transaction->Begin(below ? kStepInsertStaffBelow : kStepInsertStaffAbove);
    CStaff* neighbour = m_staff->GetStaff();
    CStaff* staff = m_line->InsertStaffNear(m_transaction, m_staff, below, 0, kAnyX);
    if (staff != nullptr && neighbour != nullptr && staff != neighbour) {
        // The new staff reads in the key of the staff it was put beside.
        const int32_t count = std::min(neighbour->GetMeasureCount(), staff->GetMeasureCount());
        for (int32_t i = 0; i < count; ++i) {
            CMeasure* from = neighbour->GetMeasure(i);
            CMeasure* to = staff->GetMeasure(i);
            // Measures that merely inherit their key are skipped: if the neighbour owns signatures
            // in measures 0 and 5, the new staff gets copies in those two. A measure that already
            // owns a signature keeps it.
            if (from == nullptr || to == nullptr || !from->OwnsKeySignature() || to->OwnsKeySignature()) continue;
            const CKeySignatureChunk* key = from->GetKeySignature();
            CKeySignatureChunk* copy = CKeySignatureChunk::InsertKeySignature(
                m_transaction, static_cast<uint32_t>(m_transaction->NextObjectId()), to);
            // The chunk is first inserted and then filled through the same transaction, so undoing
            // the step takes back both.
            if (copy != nullptr) copy->ChangeUndoable(m_transaction, key->GetCount(), key->GetKind(), key->GetFlag());
        }
    }
    if (staff != nullptr) ArrangeFirstColumn(*manager, m_transaction);
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return staff != nullptr;
}
