// Deleting the selection, whole content and useless ossia staves of a part.
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// Empties the part and cuts it down to one staff and one column. The long chunks go first, staff
// by staff, then the contents of each column, and only then the surplus staves and columns.
void CSystemManager::DeleteAllButFirst(CUndoTransaction* transaction) {
    for (int32_t s = 0; s < GetStaffCount(); ++s) {
        if (CStaff* staff = GetStaff(s)) staff->DeleteAllLongChunks(transaction);
    }
    for (int32_t c = 0; c < GetSystemCount(); ++c) {
        if (CSystem* column = GetSystem(c)) column->ClearContents(transaction);
    }
    while (GetStaffCount() > 1) {
        const int32_t count = GetStaffCount();
        CStaff* last = GetStaff(count - 1);
        // A regular staff takes its ossia staves along: when they are all the others, they go
        // one by one instead.
        CStaff* victim = !last->IsOssia() && last->CountOssiaAbove() == count - 1 ? GetStaff(0) : last;
        // Stopping when the count stays the same keeps a refused deletion from looping forever.
        if (!victim->Delete(transaction) || GetStaffCount() == count) break;
    }
    while (GetSystemCount() > 1) {
        const int32_t count = GetSystemCount();
        GetLastSystem()->Delete(transaction);
        if (GetSystemCount() == count) break;
    }
    if (CSystem* column = GetFirstSystem()) column->ClearMeasureFlagA();
}

void CSystemManager::DeleteSelectedColumns(CUndoTransaction* transaction) {
    // The columns are listed beforehand because each deletion shifts the indexes of those behind
    // it.
    std::vector<CSystem*> columns;
    for (int32_t c = 0; c < GetSystemCount(); ++c) columns.push_back(GetSystem(c));
    for (CSystem* column : columns) {
        if (column == nullptr) continue;
        column->DeleteSelected(transaction);
        if (!column->AllMeasuresHidden()) continue;
        // The last remaining column is emptied instead of deleted, so the part keeps one.
        if (GetSystemCount() <= 1) {
            DeleteAllButFirst(transaction);
            break;
        }
        column->Delete(transaction);
    }
    UpdateMeasureNumbers();
    if (CSystem* first = GetFirstSystem()) {
        // Walks a copy and looks each measure up again, so the loop holds even if arranging voices
        // changes the column's list.
        for (CMeasure* measure : std::vector<CMeasure*>(first->GetMeasures())) {
            if (measure != nullptr && first->FindMeasureIndex(measure) >= 0)
                measure->ArrangeVoices(transaction, false, false);
        }
    }
}

void CSystemManager::DeleteEmptyOssiaStaves(CUndoTransaction* transaction) {
    std::vector<CStaff*> staves;
    // Listed beforehand, since deleting a staff shifts the indexes.
    for (int32_t s = 0; s < GetStaffCount(); ++s) staves.push_back(GetStaff(s));
    for (CStaff* staff : staves) {
        if (staff == nullptr || !staff->IsOssia() || IndexOfStaff(staff) == kNotFound) continue;
        if (!staff->UpdateOssiaVisibility(transaction)) staff->Delete(transaction);
    }
}
