// Staff Remove and the ossia staves: an ossia over one measure inserted beside the staff at a point,
// an ossia removed with its staff when it was the last, each one undo step.
#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/OssiaChunkData.h"

// Removes a staff, and inserts or removes an ossia, each inside one transaction followed by a
// resync and an update of all views. The tests and lookups come before Begin, so a command refused
// by them opens no step. With touch set, the point is hit-tested first to choose the staff to work
// on; otherwise the current staff is used. An ossia kind of 0 marks a staff that is not an ossia,
// and RemoveStaff needs more than one regular staff in the line.
bool CScoreEditor::CanRemoveStaff() {
    SyncIfStale();
    return m_line != nullptr && m_line->CountRegularStaves() > 1;
}

bool CScoreEditor::RemoveStaff() {
    // CanRemoveStaff also syncs, so it has to run before m_staff is tested.
    if (m_transaction == nullptr || !CanRemoveStaff() || m_staff == nullptr) return false;
    m_transaction->Begin(kStepDeleteStaff);
    m_staff->DeleteMeasures(m_transaction);
    const bool changed = m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return changed;
}

bool CScoreEditor::CanRemoveOssia() {
    SyncIfStale();
    return m_staff != nullptr && m_staff->GetOssiaKind() != 0;
}

bool CScoreEditor::CanRemoveOssiaAt(const TViewPoint& point) {
    SyncIfStale();
    // Off any page the current page's nearest staff counts, as for a touch.
    const int page = m_painter.PageIndexAt({point.x, point.y});
    // A locked staff, a missing page or a point on another page falls back to the current staff. A
    // negative index means the point is off any page, and it still goes on to the search.
    if (g_PaletteManager.IsStaffLocked() || m_page == nullptr || (page >= 0 && page != m_pageIndex))
        return CanRemoveOssia();
    CLayoutLine* line = nullptr;
    CLayoutStaffEntry* entry = nullptr;
    const CLayoutStaff* painted = m_painter.GetCurrentStaffEntry();
    const bool found = m_page->FindNearestStaff(point.x, point.py, m_painter, entry, line);
    // The search leaves the painter on the staff it looked at last.
    if (painted != nullptr) m_painter.SetCurrentStaff(painted);
    if (!found || entry == nullptr) return CanRemoveOssia();
    return entry->GetOssiaKind() != 0;
}

bool CScoreEditor::InsertOssia(const TViewPoint& point, bool above, bool touch) {
    SyncIfStale();
    if (m_transaction == nullptr) return false;
    if (touch) {
        HitTestPage(point);
        TouchChunkAt(point, true, 0);
    }
    if (m_line == nullptr || m_staff == nullptr) return false;
    int32_t position = 0;
    CMeasure* measure = MeasureAt(point.x, position);
    CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    CSystemManager* manager = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    // This index ties the two staves together: taken from the measure under the point, it later
    // picks the matching measure in the new staff.
    const int32_t index = column != nullptr && manager != nullptr ? manager->IndexOfSystem(column) : -1;
    if (index < 0) return false;
    // Over an ossia staff the new ossia goes on that staff's own side.
    const int32_t kind = m_staff->GetOssiaKind() != 0 ? m_staff->GetOssiaKind() : (above ? 1 : 2);
    m_transaction->Begin(above ? kStepInsertOssiaAbove : kStepInsertOssiaBelow);
    // Kind 2 goes below and kind 1 above. The x passed is relative to the staff, so a point at 500
    // with an origin of 120 gives 380.
    CStaff* ossia = m_line->InsertStaffNear(m_transaction, m_staff, kind == 2, kind, point.x - m_staff->GetXOrigin());
    CMeasure* target = ossia != nullptr ? ossia->GetMeasure(index) : nullptr;
    if (target != nullptr) {
        // Start and end name the same measure, so the ossia spans just that one.
        COssiaChunkData::CreateOssia(m_transaction, target, COssiaChunkData::kWholeStart, target,
                                     COssiaChunkData::kWholeEnd);
        if (!target->IsVisible()) target->Hide(m_transaction, true);
    }
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return target != nullptr;
}

bool CScoreEditor::RemoveOssia(const TViewPoint& point, bool touch) {
    SyncIfStale();
    if (m_transaction == nullptr) return false;
    if (touch) {
        HitTestPage(point);
        TouchChunkAt(point, true, 0);
    }
    if (m_staff == nullptr || m_staff->GetOssiaKind() == 0) return false;
    COssiaChunkData* ossia = m_staff->FindOssiaRangeAt(point.x - m_staff->GetXOrigin());
    CStaff* staff = m_staff->GetStaff();
    if (ossia == nullptr || staff == nullptr) return false;
    m_transaction->Begin(kStepDeleteOssia);
    ossia->Delete(m_transaction, 0);
    // The scan must follow the delete, or the ossia being removed would count itself and its staff
    // would stay. With two ossias on the staff, removing one still finds the other's tag and the
    // staff is kept.
    bool left = false;
    for (const auto& data : staff->GetLongChunks()) left = left || (data != nullptr && data->GetTag() == COssiaChunkData::kTag);
    // The staff goes with its last ossia.
    if (!left) (void)staff->Delete(m_transaction);
    m_transaction->Commit();
    EnsureSynced();
    UpdateAllViews();
    return true;
}
