// Staff Properties: the staff picked on a line (from the layout menu or a Properties-mode click on
// the staff's header) gets visibility, staff space, staff type, drum map and measures per line
// over a range of staves and columns, as one undo step run as a progress job.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "dialogs/StaffPropDlg.h"
#include "edit/UndoTransaction.h"
#include "layout/ColumnWidthSnapshot.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "layout/PreferenceReads.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

namespace {

// Key passed to PreferenceBool below. It decides whether column widths are captured before the
// edit and rescaled after it, and a document without the setting counts as on.
constexpr int32_t kDocPrefMinimizeStaffReformat = 8251;
constexpr unsigned kIdsStaffPropProcessing = 268;
constexpr int32_t kStaffTablatureSpacing = 914;
// Largest int32_t, used as an open end: a range ending here takes in every column from its start,
// so the real column count is not needed.
constexpr int32_t kStaffPropLastColumn = 0x7FFFFFFF;

// Returns -1 when the manager or the column is null. Callers test for a value of at least 0 before
// using the index as a range bound.
int32_t StaffPropColumnIndex(const CSystemManager* manager, const CSystem* column) {
    return manager != nullptr && column != nullptr ? manager->IndexOfSystem(column) : -1;
}

}  // namespace

// With touch set, the point is hit-tested and touched first, so the dialog works on what was
// clicked. Without it, the staff and line already current are used and the point is ignored.
bool CScoreEditor::StaffPropertiesAtClick(const TViewPoint& point, bool touch) {
    SyncIfStale();
    if (touch) {
        HitTestPage(point);
        TouchChunkAt(point, true, 0);
    }
    if (m_staff == nullptr || m_line == nullptr) return false;
    return StaffPropertiesDialog();
}

// Tests each staff entry of the current page by making it the painter's current staff in turn,
// because StepToY takes no staff argument. The entry that was current is remembered first and put
// back at the end.
bool CScoreEditor::IsOnStaffHeader(const TViewPoint& point) {
    HitTestPage(point);
    SyncIfStale();
    // On the current page, left of the entry's start.
    if (m_page == nullptr || m_painter.PageIndexAt({point.x, point.y}) != m_pageIndex) return false;
    constexpr int32_t kOwnStaff = 0x80000;
    const CLayoutStaff* painted = m_painter.GetCurrentStaffEntry();
    bool found = false;
    for (int i = 0; i < m_page->GetLineCount() && !found; ++i) {
        const CLayoutLine* line = m_page->GetLine(i);
        for (int k = 0; line != nullptr && k < line->GetStaffCount() && !found; ++k) {
            CLayoutStaffEntry* entry = line->GetStaffEntry(k);
            // Only points strictly left of the entry's origin can be on its header; a point
            // exactly on the origin already belongs to the music.
            if (entry == nullptr || point.x >= entry->GetXOrigin()) continue;
            m_painter.SetCurrentStaff(entry);
            // Between its top and bottom lines: the name and bracket stand there.
            const int top = m_painter.StepToY(kOwnStaff | entry->GetTopPitch());
            const int bottom = m_painter.StepToY(kOwnStaff | entry->GetBottomPitch());
            // The two y values are ordered with min and max, so the test holds whichever of the
            // pitches maps to the larger coordinate. Both edges count as inside.
            found = point.py >= std::min(top, bottom) && point.py <= std::max(top, bottom);
        }
    }
    if (painted != nullptr) m_painter.SetCurrentStaff(painted);
    return found;
}

// Returns true only if the transaction's Commit reports a recorded step. A cancelled dialog, a
// part or staff that is gone afterwards, and a dialog closed with nothing chosen all return false
// before the transaction begins.
bool CScoreEditor::StaffPropertiesDialog() {
    SyncIfStale();
    if (m_part == nullptr || m_staff == nullptr || m_transaction == nullptr || m_staff->GetStaff() == nullptr)
        return false;
    CStaff* staff = m_staff->GetStaff();
    CSystemManager* manager = m_part->GetSystemManager();
    // What the job needs of the line, kept by id and index: nothing is held across the modal run.
    const uint32_t partId = m_part->GetId();
    const uint32_t staffId = staff->GetId();
    const int32_t lineFirst = m_line != nullptr ? StaffPropColumnIndex(manager, m_line->GetFirstColumnSystem()) : -1;
    const int32_t lineLast = m_line != nullptr ? StaffPropColumnIndex(manager, m_line->GetLastColumnSystem()) : -1;
    // Staff space of the picked entry, read before the dialog opens. It is the value later written
    // to the chosen staves, so applying to all staves gives them this staff's spacing.
    const int32_t spacing = m_staff->GetStaffSpace();
    const CMeasure* shown = m_staff->GetMeasures().empty() ? nullptr : m_staff->GetMeasures().front();
    CStaffPropDlg dialog;
    dialog.InitFromStaff(*staff, shown, m_line != nullptr);
    if (dialog.DoModal() != IDOK) return false;
    CPart* part = PartAfterDialog(partId);
    if (part == nullptr) return false;
    manager = part->GetSystemManager();
    // The old pointer is dropped and the staff looked up again by id in the part fetched after the
    // dialog. If no staff has that id, nothing is edited.
    staff = nullptr;
    for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
        if (manager->GetStaff(s) != nullptr && manager->GetStaff(s)->GetId() == staffId) staff = manager->GetStaff(s);
    }
    if (staff == nullptr) return false;
    const CStaffPropDlg::TValues& values = dialog.GetValues();
    const TStaffType& type = CStaffPropDlg::Types()[values.type];
    // Nothing chosen: no step, and the column widths are not touched either.
    if (!values.lineSpacing && !values.visibility && !values.drumMapChanged && !values.applyType && !values.setMeasures)
        return false;

    // The staves and columns the choices apply to.
    std::vector<CStaff*> staves;
    if (values.applyTo == CStaffPropDlg::kAllStaves) {
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
            if (manager->GetStaff(s) != nullptr) staves.push_back(manager->GetStaff(s));
        }
    } else {
        staves.push_back(staff);
    }
    // The default range is the whole part. A line index of -1, from a missing line or column,
    // leaves the matching bound at its default.
    int32_t first = 0;
    int32_t last = kStaffPropLastColumn;
    if (values.applyTo >= CStaffPropDlg::kSystemOn && lineFirst >= 0) first = lineFirst;
    if (values.applyTo == CStaffPropDlg::kCurrentLine && lineLast >= 0) last = lineLast;

    // The lambda bounds the lifetime of the busy scope, the job and the snapshot: all three are
    // destroyed before the views are synced and updated below.
    const bool changed = [&]() {
        const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
        CProgressJob job;
        job.SetTextId(kIdsStaffPropProcessing);
        // Six units match the six Step calls below. They run whether or not their option was
        // chosen, so the progress always reaches the end.
        job.OpenRange(6);
        CColumnWidthSnapshot snapshot(&job, *part);
        const bool minimize = PreferenceBool(m_score->GetDocument(), kDocPrefMinimizeStaffReformat, true);
        // Widths must be captured before the first edit, since RescaleColumns works from this
        // snapshot once the edits are done.
        if (minimize) snapshot.Capture(false);
        m_transaction->Begin(kStepStaffProperties);
        if (values.lineSpacing && spacing > 0) {
            for (CStaff* s : staves) {
                if (!s->IsOssia()) s->SetLineSpacing(m_transaction, first, last, spacing);
            }
        }
        job.Step();
        if (values.visibility) {
            if (values.show) {
                for (CStaff* s : staves) {
                    if (!s->IsOssia()) s->ShowMeasures(m_transaction, first, last);
                }
            } else if (values.applyTo != CStaffPropDlg::kAllStaves) {
                // Hidden from the picked line (its columns only, or on) or from the whole part: the
                // staff leaves each such line as Staff Remove takes it out.
                const int32_t from = values.applyTo == CStaffPropDlg::kEntirePart ? 0 : std::max(first, 0);
                const int32_t to = values.applyTo == CStaffPropDlg::kCurrentLine ? last : kStaffPropLastColumn;
                HideStaffInColumns(*part, *staff, from, to);
            }
        }
        job.Step();
        if (values.drumMapChanged) {
            for (CStaff* s : staves) {
                s->ChangeDrumSet(m_transaction, values.drumKits);
                // Voice times are recomputed on each staff right after its drum kits change,
                // before any later stage uses the staff.
                s->ComputeVoiceTimes();
            }
        }
        job.Step();
        if (values.applyType) {
            for (CStaff* s : staves) {
                switch (type.kind) {
                    case TStaffType::kPercussion:
                        s->ConvertToPercussion(m_transaction, nullptr);
                        // The conversion takes no column range, but the line layout is set only on
                        // columns first to last.
                        s->SetLineLayout(m_transaction, first, last, type.lines, type.bottomLine, type.hiddenLines);
                        break;
                    case TStaffType::kTablature: {
                        const bool custom = values.type == CStaffPropDlg::kCustomTabRow;
                        const int32_t strings = custom ? values.customTab.strings : type.lines;
                        const bool converted = s->ConvertToTablature(
                            m_transaction, strings, custom ? values.customTab.pitches.data() : nullptr,
                            values.convertFingerings, nullptr);
                        // Spacing is set over the whole staff, not first to last, and only if the
                        // conversion succeeded. It therefore overrides a staff space applied
                        // earlier in this step.
                        if (converted) s->SetLineSpacing(m_transaction, 0, kStaffPropLastColumn, kStaffTablatureSpacing);
                        break;
                    }
                    default: {
                        // Read before the clefs are rebuilt, so the spacing reset below depends on
                        // what the staff was at the start and leaves other staves' spacing alone.
                        const bool tablature = s->IsTablatureStaff();
                        s->RebuildClefs(m_transaction, nullptr);
                        if (tablature) s->SetLineSpacing(m_transaction, 0, kStaffPropLastColumn, CMeasure::kDefaultStartMargin);
                        break;
                    }
                }
            }
        }
        job.Step();
        if (minimize && snapshot.GetEntryCount() > 0) snapshot.RescaleColumns(m_transaction);
        // Runs after the rescale, so the requested measures per line has the last word on widths.
        // The layout is brought up to date first because the edits above may have changed it.
        if (values.setMeasures) {
            part->UpdateLayout();
            part->EqualizeSystemWidths(m_transaction, std::max(first, 0), last, values.measuresPerLine);
        }
        job.Step();
        part->UpdateLayout();
        const bool recorded = m_transaction->Commit();
        job.Step();
        job.CloseRange();
        return recorded;
    }();
    // Done even when Commit recorded nothing, since the layout was updated inside the job either
    // way.
    MarkStaleAndSync();
    UpdateAllViews();
    return changed;
}

// Works in two passes: collect the ids of the lines' first columns, then find and edit those lines
// one at a time. Ids are kept because line and page pointers may not outlive a new layout.
void CScoreEditor::HideStaffInColumns(CPart& part, const CStaff& staff, int32_t first, int32_t last) {
    part.UpdateLayout();
    CPartPages* pages = CPartPages::Of(&part);
    if (pages == nullptr) return;
    // Every line read first: each removal may lay the part out again.
    std::vector<const CLayoutStaffEntry*> entries;
    std::vector<uint32_t> lineStarts;
    CSystemManager* manager = part.GetSystemManager();
    for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
        const CLayoutPage* page = pages->GetPage(p);
        for (int32_t l = 0; page != nullptr && l < page->GetLineCount(); ++l) {
            const CLayoutLine* line = page->GetLine(l);
            const int32_t start = StaffPropColumnIndex(manager, line->GetFirstColumnSystem());
            // A line is chosen by its first column alone. With lines starting at columns 0, 4 and
            // 8 and a range of 4 to 7, only the second is taken; a line starting before the range
            // is skipped even if it runs into it.
            if (start < first || start > last || line->FindStaffEntry(&staff) == nullptr) continue;
            lineStarts.push_back(line->GetFirstColumnSystem()->GetId());
        }
    }
    // A line is found again by its first column after each removal.
    for (const uint32_t id : lineStarts) {
        // Layout and pages are fetched afresh for each id, because the previous removal may have
        // changed them.
        part.UpdateLayout();
        pages = CPartPages::Of(&part);
        for (int32_t p = 0; pages != nullptr && p < pages->GetPageCount(); ++p) {
            const CLayoutPage* page = pages->GetPage(p);
            for (int32_t l = 0; page != nullptr && l < page->GetLineCount(); ++l) {
                const CLayoutLine* line = page->GetLine(l);
                const CSystem* start = line->GetFirstColumnSystem();
                const CLayoutStaffEntry* entry = line->FindStaffEntry(&staff);
                if (start == nullptr || start->GetId() != id || entry == nullptr) continue;
                // Only a line of more than one regular staff can give one up.
                if (line->CountRegularStaves() > 1) entry->DeleteMeasures(m_transaction);
                // Moving p to the page count ends the outer loop too, as break leaves only the
                // line loop. The search stops here even if the staff was kept, and the entry is
                // not touched again after its measures are deleted.
                p = pages->GetPageCount();
                break;
            }
        }
    }
}
