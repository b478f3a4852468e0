// Pasting the columns of a clipboard part into a part.
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"

// Copies the columns of one part into another and then mends the surroundings. The order matters:
// the columns come first, then the clefs around the inserted run, then the content of staves that
// the associations map pairs up, and the bracketing last. The clef step runs on the target and
// compares the clef in force before the run with the clefs at its start and behind its end. The
// caller's transaction is handed to each step, and pasting into no target or into the source
// itself does nothing.
void CSystemManager::PasteColumns(CSystemManager* target, int32_t position, CUndoTransaction* transaction,
                                  CPasteAssociationsMap* map, TCopyOptions& options) {
    if (target == nullptr || target == this) return;
    std::vector<CSystem*> columns;
    for (const auto& column : m_columns) {
        if (column) columns.push_back(column.get());
    }
    int32_t index = position;
    CSystem* first = nullptr;
    CSystem* last = nullptr;
    for (CSystem* column : columns) {
        CSystem* copy = column->CopyFrom(target, index, transaction, map, options);
        if (column == columns.front()) first = copy;
        last = copy;
    }
    // Clefs need mending only when columns were inserted; if the first or last copy was not made,
    // the run has no known ends and the step is skipped.
    if (options.insertColumns && first != nullptr && last != nullptr) {
        target->FixClefContinuity(transaction, first, last);
    }
    if (map != nullptr) {
        for (const auto& staff : m_staves) {
            auto* paired = staff ? dynamic_cast<CStaff*>(map->Find(staff->GetId())) : nullptr;
            // The source staff is the object called and the paired target staff is the argument.
            // Staves without a partner in the map are passed over.
            if (paired != nullptr) staff->CopyFrom(paired, transaction, map, nullptr, nullptr, position, 0, true);
        }
    }
    if (target->GetPart() != nullptr) target->GetPart()->ReapplyBracketing(transaction);
}

// Works staff by staff. Example: treble is in force before the run, and the run starts with its
// own treble clef and ends in bass. The opening treble is removed as a repeat, and the measure
// behind the run gets a treble clef so that it doesn't turn to bass.
void CSystemManager::FixClefContinuity(CUndoTransaction* transaction, CSystem* first, CSystem* last) {
    if (first == nullptr || last == nullptr) return;
    for (int32_t i = 0; i < GetStaffCount(); ++i) {
        CMeasure* head = first->GetMeasure(i);
        CMeasure* tail = last->GetMeasure(i);
        const CMeasure* before = head != nullptr ? head->GetPreviousMeasure() : nullptr;
        CClefChunk* inForce = before != nullptr ? before->GetEndClef() : nullptr;
        if (tail == nullptr || inForce == nullptr) continue;
        const int32_t kind = inForce->GetKind();
        CClefChunk* start = head->GetStartClef();
        // A measure without its own opening clef reports the very object in force before it. The
        // pointer test keeps that earlier clef from being deleted.
        if (start != nullptr && start != inForce && start->GetKind() == kind) start->Delete(transaction, 0);
        CMeasure* after = tail->GetNextMeasure();
        CClefChunk* afterStart = after != nullptr ? after->GetStartClef() : nullptr;
        // Identity, not kind, tells whether the following measure merely inherits the run's last
        // clef. If it opens with its own clef, or inherits the right kind anyway, nothing is
        // inserted.
        if (afterStart == nullptr || afterStart != tail->GetEndClef() || afterStart->GetKind() == kind) continue;
        uint32_t id = 0;
        if (m_pIdCounter != nullptr) {
            id = static_cast<uint32_t>(m_pIdCounter->Next());
        } else if (transaction != nullptr) {
            id = static_cast<uint32_t>(transaction->NextObjectId());
        }
        CClefChunk* clef = CClefChunk::InsertClef(transaction, after, 0, id);
        if (clef == nullptr) continue;
        clef->SetHidden(transaction, false);
        clef->ChangeKind(transaction, kind);
    }
}
