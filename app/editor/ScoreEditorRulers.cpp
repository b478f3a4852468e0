// The rulers' markers of the current page, line and staves, and the edits their drags make.
#include <algorithm>
#include <climits>
#include <memory>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreRuler.h"
#include "app/view/ScoreView.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"

namespace {

// Part parameters that place the header lines below the first and the second header.
constexpr int32_t kParamFirstHeaderGap = 2;
constexpr int32_t kParamSecondHeaderGap = 3;
constexpr int32_t kDocPrefPartNames = 8240;
constexpr int32_t kDocPrefMinimizeReformatting = 8251;
// The page-templates mode in which every page keeps a format of its own.
constexpr int32_t kLayoutPerPage = 5;

}  // namespace

// This needs the view flag clear and ShowsMarginMarkers needs it set, so line markers and page
// margin markers are never shown together.
bool CScoreEditor::ShowsRulerMarkers() const {
    return !IsViewFlagSet() && !m_pictureCopy &&
           !g_PaletteManager.IsModeSet(CPaletteManager::EditHand | CPaletteManager::EditZoom);
}

bool CScoreEditor::ShowsMarginMarkers() const {
    return IsViewFlagSet() && !m_pictureCopy && m_part != nullptr &&
           m_part->GetPageTemplates().layoutMode == kLayoutPerPage;
}

// Rebuilds both rulers from nothing, so without a page they end up empty. Each position computed
// here is undone by the matching case of ChangePositionFromRuler; change the two together, or a
// marker will jump when it is dropped.
void CScoreEditor::SetupRulers(CScoreRuler& vertical, CScoreRuler& horizontal) {
    SyncIfStale();
    vertical.ClearMarkers();
    horizontal.ClearMarkers();
    if (m_page == nullptr) return;
    const CPageFormat& format = m_page->GetFormat();
    if (ShowsMarginMarkers()) {
        vertical.AddGreenMarker(format.topMargin, kMarkerTopMargin, true, false);
        vertical.AddGreenMarker(format.height - format.bottomMargin, kMarkerBottomMargin, true, false);
        horizontal.AddGreenMarker(format.leftMargin, kMarkerLeftMargin, true, false);
        horizontal.AddGreenMarker(format.width - format.rightMargin, kMarkerRightMargin, true, false);
    }
    if (!ShowsRulerMarkers() || m_line == nullptr) return;
    horizontal.AddGreenMarker(m_line->GetLeftIndent() + format.leftMargin, kMarkerLineLeft, true, false);
    horizontal.AddGreenMarker(format.width - format.rightMargin - m_line->GetRightIndent(), kMarkerLineRight, true,
                              false);
    // The part names stand on every line, or (modes 1 and 3) on the first line of the part only.
    const int32_t names = PreferenceInt(m_score != nullptr ? m_score->GetDocument() : nullptr, kDocPrefPartNames, 0);
    if (names == 0 || names == 2 || names == 4 || ((names == 1 || names == 3) && m_line->IsFirstOfPart()))
        horizontal.AddGreenMarker(format.leftMargin + m_line->GetPartNameOffset(), kMarkerPartNames, false, false);
    const int32_t first = m_page->GetTitleRoom();
    const int32_t second = m_page->GetSubtitleRoom();
    // Without title room there is no first header and so no marker for it. The second header's
    // marker is offset by both rooms, since it lies below the first.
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
        // The staff index is added to the marker code and later read back from its low byte, so it
        // has to fit in that byte.
        vertical.AddMarker(top, kMarkerStaffTop + i, true, false, red, darkRed, lightRed);
        vertical.AddMarker(top + entry->GetHeight(), kMarkerStaffBottom + i, false, false, blue, darkBlue, lightBlue);
        // Only the last staff gets a marker for the space below it; between two staves that space
        // is set by dragging the lower staff's top.
        if (i == count - 1)
            vertical.AddMarker(top + entry->GetHeight() + entry->GetSpaceBelow(), kMarkerSpaceBelow + i, true, false,
                               red, darkRed, lightRed);
    }
}

// Turns one dropped marker into one undo step. The code tells what was dragged and value is its
// new place on the ruler, in the same units that SetupRulers used. It returns false, with nothing
// changed, when the editor lacks a page, line or part, or the code is not known.
bool CScoreEditor::ChangePositionFromRuler(int code, int value) {
    SyncIfStale();
    if (m_transaction == nullptr || m_page == nullptr || m_line == nullptr || m_part == nullptr) return false;
    const CPageFormat& format = m_page->GetFormat();
    // The high byte is the kind and the low byte the staff index: 0x0302 would give kind 0x0300
    // and index 2.
    const int kind = code & 0xFF00;
    const int index = code & 0xFF;
    const CLayoutStaffEntry* entry = m_line->GetStaffEntry(index);
    const bool staffKind = kind == kMarkerStaffTop || kind == kMarkerStaffBottom || kind == kMarkerSpaceBelow;
    // Only the three staff kinds use the entry, so a missing one matters to them alone.
    if (staffKind && entry == nullptr) return false;
    const bool minimize = PreferenceBool(m_score->GetDocument(), kDocPrefMinimizeReformatting, true);
    m_transaction->Begin(kStepChangePosition);
    bool layoutParam = true;
    // A margin moves inward by d on the current page's own format.
    auto moveMargin = [&](int32_t (CPageTemplates::*adjust)(int32_t, int32_t), int64_t d, bool rescale) {
        // Works on a copy, so that the change reaches the part only through ChangePageTemplates
        // and is recorded in the transaction.
        CPageTemplates templates = m_part->GetPageTemplates();
        (templates.*adjust)(m_page->GetPageNumber(), static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)));
        // Only the left and right margins ask for rescaling, and then only if reformatting is to
        // be minimised.
        m_part->ChangePageTemplates(m_transaction, templates, rescale && minimize);
    };
    switch (kind) {
    case kMarkerTopMargin: moveMargin(&CPageTemplates::AdjustTopMargin, int64_t{value} - format.topMargin, false); break;
    case kMarkerBottomMargin:
        // With height 1000 and bottom margin 100 the marker stands at 900; dropped at 880 it gives
        // 1000 - 100 - 880 = 20, so the margin grows by 20. The 64-bit arithmetic keeps extreme
        // values from overflowing before the clamp.
        moveMargin(&CPageTemplates::AdjustBottomMargin, int64_t{format.height} - format.bottomMargin - value, false);
        break;
    case kMarkerLeftMargin: moveMargin(&CPageTemplates::AdjustLeftMargin, int64_t{value} - format.leftMargin, true); break;
    case kMarkerRightMargin:
        moveMargin(&CPageTemplates::AdjustRightMargin, int64_t{format.width} - format.rightMargin - value, true);
        break;
    case kMarkerPartNames:
        m_line->SetPartNameOffsetAll(m_transaction, value - format.leftMargin);
        layoutParam = false;
        break;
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
        // Dropping the marker above the staff's bottom gives 0 rather than a negative space.
        entry->SetSpaceBelow(m_transaction, std::max(0, value - m_line->GetStaffTop(entry) - entry->GetHeight()));
        break;
    case kMarkerStaffTop: {
        // The new distance to the staff above, shared equally by the two spaces between them.
        const CLayoutStaffEntry* above = index > 0 ? m_line->GetStaffEntry(index - 1) : nullptr;
        // Staff top 500, space above 40, the upper staff's space below 60, dropped at 520: 520 +
        // 40 - 500 + 60 = 120, so each of the two spaces becomes 60. An odd distance loses one
        // unit in the halving, and a distance under 1 becomes 0.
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
        // Pitches count half spaces, hence the factor 2: a height of 80 over 8 steps gives a staff
        // space of 20. A staff without extent, or dragged too small, gets 2.
        const int64_t space = steps > 0 ? (int64_t{value} - m_line->GetStaffTop(entry)) * 2 / steps : 2;
        entry->SetStaffSpace(m_transaction, static_cast<int32_t>(std::clamp<int64_t>(space, 2, INT32_MAX)));
        break;
    }
    case kMarkerLineTop:
        // Adds the drag distance to the present extra space: 30 extra, line top 200, dropped at
        // 150 gives -20, which is held at 0.
        m_line->SetExtraSpaceFirst(m_transaction,
                                   std::max(0, m_line->GetExtraSpaceAbove() + value - m_line->GetTop()));
        break;
    case kMarkerLineLeft:
    case kMarkerLineRight:
        MoveLineEnd(kind == kMarkerLineLeft, value, minimize);
        // When the columns are rescaled to the new line width, the score's layout parameter is
        // left alone.
        layoutParam = !minimize;
        break;
    default:
        // Begin has already run, so an unknown kind must close the step before leaving.
        m_transaction->Rollback();
        return false;
    }
    if (layoutParam && m_score->GetLayoutMode() != 0) m_score->ChangeParam(m_transaction, 0, 0);
    // The layout is brought up to date and the editor synced while the step is still open; only
    // then is it committed and drawn.
    m_part->UpdateLayout();
    SyncWithScore();
    m_part->RefreshStaves();
    m_transaction->Commit();
    UpdateAllViews();
    return true;
}

// Sets one indent of the current line. The widths must be captured before the indent changes and
// rescaled after it; without minimising, or without a layout, only the indent is set.
void CScoreEditor::MoveLineEnd(bool left, int value, bool minimize) {
    // A progress job while the document is busy; with minimised reformatting the columns keep
    // their shares of the changed line.
    const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
    CProgressJob job;
    job.SetTextId(2);
    std::unique_ptr<IColumnWidths> widths;
    if (minimize && m_score->GetLayout() != nullptr) {
        widths = m_score->GetLayout()->CaptureColumnWidths(*m_part, &job, true);
        // Capturing may leave the editor's pointers stale, so they are refreshed, and the line and
        // page are tested again below.
        SyncIfStale();
    }
    if (m_line != nullptr && m_page != nullptr) {
        const CPageFormat& format = m_page->GetFormat();
        if (left) m_line->SetLeftIndent(m_transaction, value - format.leftMargin);
        else m_line->SetRightIndent(m_transaction, format.width - format.rightMargin - value);
    }
    if (widths != nullptr) widths->Rescale(m_transaction);
}
