// The rulers' markers of the current page, line and staves, and the edits their drags make.
#include <algorithm>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreRuler.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"

namespace {

// Part parameters that place the header lines below the first and the second header.
constexpr int32_t kParamFirstHeaderGap = 2;
constexpr int32_t kParamSecondHeaderGap = 3;

}  // namespace

bool CScoreEditor::ShowsRulerMarkers() const {
    return !IsViewFlagSet() && !m_pictureCopy &&
           !g_PaletteManager.IsModeSet(CPaletteManager::EditHand | CPaletteManager::EditZoom);
}

void CScoreEditor::SetupRulers(CScoreRuler& vertical, CScoreRuler& horizontal) {
    SyncIfStale();
    vertical.ClearMarkers();
    horizontal.ClearMarkers();
    if (!ShowsRulerMarkers() || m_page == nullptr || m_line == nullptr) return;
    const CPageFormat& format = m_page->GetFormat();
    horizontal.AddGreenMarker(m_line->GetLeftIndent() + format.leftMargin, kMarkerLineLeft, true, false);
    horizontal.AddGreenMarker(format.width - format.rightMargin - m_line->GetRightIndent(), kMarkerLineRight, true,
                              false);
    const int32_t first = m_page->GetTitleRoom();
    const int32_t second = m_page->GetSubtitleRoom();
    if (first > 0 && m_part != nullptr)
        vertical.AddGreenMarker(format.topMargin + first + m_part->GetParam(kParamFirstHeaderGap), kMarkerFirstHeader,
                                false, true);
    if (second > 0 && m_part != nullptr)
        vertical.AddGreenMarker(format.topMargin + first + second + m_part->GetParam(kParamSecondHeaderGap),
                                kMarkerSecondHeader, false, true);
    vertical.AddGreenMarker(m_line->GetTop(), kMarkerLineTop, true, true);
    const COLORREF red = MakeRgb(255, 0, 0), darkRed = MakeRgb(51, 0, 0), lightRed = MakeRgb(255, 204, 204);
    const COLORREF blue = MakeRgb(0, 0, 255), darkBlue = MakeRgb(0, 0, 51), lightBlue = MakeRgb(204, 204, 255);
    const int count = m_line->GetStaffCount();
    for (int i = 0; i < count; ++i) {
        const CLayoutStaffEntry* entry = m_line->GetStaffEntry(i);
        const int32_t top = m_line->GetStaffTop(entry);
        vertical.AddMarker(top, kMarkerStaffTop + i, true, false, red, darkRed, lightRed);
        vertical.AddMarker(top + entry->GetHeight(), kMarkerStaffBottom + i, false, false, blue, darkBlue, lightBlue);
        if (i == count - 1)
            vertical.AddMarker(top + entry->GetHeight() + entry->GetSpaceBelow(), kMarkerSpaceBelow + i, true, false,
                               red, darkRed, lightRed);
    }
}

bool CScoreEditor::ChangePositionFromRuler(int code, int value) {
    SyncIfStale();
    if (m_transaction == nullptr || m_page == nullptr || m_line == nullptr || m_part == nullptr) return false;
    const CPageFormat& format = m_page->GetFormat();
    const int kind = code & 0xFF00;
    const int index = code & 0xFF;
    const CLayoutStaffEntry* entry = m_line->GetStaffEntry(index);
    const bool staffKind = kind == kMarkerStaffTop || kind == kMarkerStaffBottom || kind == kMarkerSpaceBelow;
    if (staffKind && entry == nullptr) return false;
    m_transaction->Begin(kStepChangePosition);
    bool layoutParam = true;
    switch (kind) {
    case kMarkerFirstHeader:
        m_part->ChangeParam(m_transaction, kParamFirstHeaderGap, value - format.topMargin - m_page->GetTitleRoom());
        layoutParam = false;
        break;
    case kMarkerSecondHeader:
        m_part->ChangeParam(m_transaction, kParamSecondHeaderGap,
                            value - format.topMargin - m_page->GetTitleRoom() - m_page->GetSubtitleRoom());
        layoutParam = false;
        break;
    case kMarkerSpaceBelow:
        entry->SetSpaceBelow(m_transaction, std::max(0, value - m_line->GetStaffTop(entry) - entry->GetHeight()));
        break;
    case kMarkerStaffTop: {
        // The new distance to the staff above, shared equally by the two spaces between them.
        const CLayoutStaffEntry* above = index > 0 ? m_line->GetStaffEntry(index - 1) : nullptr;
        int64_t distance = int64_t{value} + entry->GetSpaceAbove() - m_line->GetStaffTop(entry);
        if (above != nullptr) distance += above->GetSpaceBelow();
        const int32_t d = distance >= 1 ? static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX)) : 0;
        if (above != nullptr) {
            entry->SetSpaceAbove(m_transaction, d / 2);
            above->SetSpaceBelow(m_transaction, d / 2);
        } else {
            entry->SetSpaceAbove(m_transaction, d);
        }
        break;
    }
    case kMarkerStaffBottom: {
        const int32_t steps = entry->GetTopPitch() - entry->GetBottomPitch();
        const int64_t space = steps > 0 ? (int64_t{value} - m_line->GetStaffTop(entry)) * 2 / steps : 2;
        entry->SetStaffSpace(m_transaction, static_cast<int32_t>(std::clamp<int64_t>(space, 2, INT32_MAX)));
        break;
    }
    case kMarkerLineTop:
        m_line->SetExtraSpaceFirst(m_transaction,
                                   std::max(0, m_line->GetExtraSpaceAbove() + value - m_line->GetTop()));
        break;
    case kMarkerLineLeft:
        m_line->SetLeftIndent(m_transaction, value - format.leftMargin);
        break;
    case kMarkerLineRight:
        m_line->SetRightIndent(m_transaction, format.width - format.rightMargin - value);
        break;
    default:
        m_transaction->Rollback();
        return false;
    }
    if (layoutParam && m_score->GetLayoutMode() != 0) m_score->ChangeParam(m_transaction, 0, 0);
    m_part->UpdateLayout();
    SyncWithScore();
    m_part->RefreshStaves();
    m_transaction->Commit();
    UpdateAllViews();
    return true;
}
