/*
 * Shows and removes a ghost notehead by painting in exclusive-or mode, where a second identical
 * drawing restores the pixels. Each public drawing call opens a paint pass, runs DrawGhost for the
 * cursor, the preview or both, and closes the pass. A skip counter per position suppresses
 * drawings that would have nothing to erase.
 */
#include "painting/InsertCursorPainter.h"

#include <algorithm>

#include "layout/LayoutStaffEntry.h"
#include "painting/ScorePainter.h"
#include "score/containers/Measure.h"

namespace {

constexpr int32_t kOwnStaff = 0x80000;
// How far above and below the staff a ghost may stand, in steps.
constexpr int32_t kGhostReach = 11;
constexpr COLORREF kGhostGrey = 0x808080;
constexpr COLORREF kGhostOutline = 0x000000;
constexpr int32_t kFiveLineBottom = 0x8000;

}  // namespace

// Also disables the painter, so nothing is drawn until SetEnabled(true).
void CInsertCursorPainter::Reset() {
    m_cursorSkip = 1;
    m_previewSkip = 0;
    m_enabled = false;
}

void CInsertCursorPainter::DrawBoth(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature) {
    if (!m_painter) return;
    m_painter->BeginPaint(dc, false, false);
    // The old ghost goes first; if the mouse has not moved, the second drawing puts the same ghost
    // back.
    DrawGhost(m_cursor, m_cursorSkip, lineX, staff, tablature, nullptr);
    DrawGhost(m_preview, m_previewSkip, lineX, staff, tablature, &m_previewPitch);
    m_painter->EndPaint();
}

void CInsertCursorPainter::DrawCursor(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature) {
    if (!m_painter) return;
    m_painter->BeginPaint(dc, false, false);
    DrawGhost(m_cursor, m_cursorSkip, lineX, staff, tablature, nullptr);
    m_painter->EndPaint();
}

void CInsertCursorPainter::DrawPreview(CDC* dc, int32_t lineX, const CLayoutStaffEntry* staff, bool tablature) {
    if (!m_painter) return;
    m_painter->BeginPaint(dc, false, false);
    DrawGhost(m_preview, m_previewSkip, lineX, staff, tablature, &m_previewPitch);
    m_painter->EndPaint();
}

void CInsertCursorPainter::DrawGhost(const TPosition& at, int32_t& skip, int32_t lineX, const CLayoutStaffEntry* staff,
                                     bool tablature, int32_t* pitchOut) {
    // Returning here leaves the skip counter and the preview pitch as they were.
    if (!m_enabled || !staff) return;
    CScorePainter& painter = *m_painter;
    painter.SetCurrentStaff(staff);
    painter.ResetRunningX();
    const int32_t pitch = tablature ? painter.YToLinePitch(at.device.y) : painter.YToPitch(at.device.y, false, kOwnStaff);
    // Stored before the range test, so the pitch is reported even when no ghost appears.
    if (pitchOut) *pitchOut = pitch;
    const int32_t reach = tablature ? 0 : kGhostReach;
    // The bounds get the same staff bit that YToPitch is given, so the values compare directly: a
    // bottom pitch of 0x8000 gives 0x87FF5. Tablature allows no reach beyond the staff.
    const int32_t lowest = (staff->GetBottomPitch() | kOwnStaff) - reach;
    const int32_t highest = (staff->GetTopPitch() | kOwnStaff) + reach;
    if (skip != 0 || pitch < lowest || pitch > highest) {
        // After a reset the first cursor drawing only takes the counter from 1 to 0; the next one
        // paints.
        skip = std::max(0, skip - 1);
        return;
    }
    const int32_t x = at.layout.x - lineX;
    painter.PushRop2(kRop2XorPen);
    painter.PushBrush(kGhostGrey);
    painter.PushPen(kGhostGrey, 0, kPenSolid);
    if (!tablature) {
        CMeasure* measure = nullptr;
        int32_t offset = 0;
        int32_t bottom = kFiveLineBottom;
        int32_t top = kFiveLineBottom;
        if (staff->FindMeasureAt(at.layout.x, measure, offset, false) && measure) {
            bottom = measure->GetParam(CMeasure::kParamBottomLine);
            // Lines lie two steps apart, so five lines put the top 8 steps above the bottom.
            top = bottom + 2 * measure->GetLineCount() - 2;
        }
        // Drops the staff bit, as the measure's lines are compared without it: 0x88005 becomes
        // 0x8005.
        const int32_t step = pitch & 0xFFFF;
        painter.DrawLedgerLines(x, step, step, bottom, bottom, 0, bottom, top);
    }
    // Exclusive-or with black changes no pixel, so the visible ghost comes from the grey.
    painter.PushPen(kGhostOutline, 0, kPenSolid);
    painter.DrawGhostNotehead(x, pitch);
    // The pops must match the pushes, or the exclusive-or mode and the pens would leak into later
    // painting.
    painter.PopPens(2);
    painter.PopBrushes(1);
    painter.PopRop2(1);
}
