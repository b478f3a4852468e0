#include "layout/PageBreaker.h"

#include <memory>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PartPages.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

constexpr int32_t kParamShowTitle = 0;
constexpr int32_t kParamShowComposer = 1;
constexpr int32_t kSingleLineMode = 3;

int64_t UsableWidth(const CPageFormat& format) {
    return int64_t{format.width} - format.leftMargin - format.rightMargin;
}

// Whether rebuilding the part's spanners after the breaking can change what the lines' records
// read: the staves hold spanners, or a MIDI track has measures to bring in.
bool HasSpannerStep(const CSystemManager* manager) {
    if (!manager) return false;
    for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
        const CStaff* staff = manager->GetStaff(i);
        if (staff && (!staff->GetLongChunks().empty() || staff->GetMidiTrack())) return true;
    }
    return false;
}

}  // namespace

void CPageBreaker::Relayout(CPart& part, bool singleLine) {
    CPartPages* pages = CPartPages::Of(&part);
    if (pages) {
        pages->ClearPages();
    } else {
        auto made = std::make_unique<CPartPages>();
        pages = made.get();
        part.SetPageLayout(std::move(made));
    }
    CSystemManager* manager = part.GetSystemManager();
    CPageTemplates& templates = part.GetPageTemplates();
    templates.ResetPageCounter();
    CPageFormat format = templates.GetNextFormat();
    if (singleLine && manager) {
        format.width = static_cast<int32_t>(int64_t{format.leftMargin} + format.rightMargin + manager->GetTotalWidth());
    }
    int64_t usable = UsableWidth(format);
    const TLayoutPools pools = pages->GetPools();
    CLayoutPage* page = pages->AppendPage(std::make_unique<CLayoutPage>(format, 0, &part, pools));
    page->SetHeaderRooms(part.GetParam(kParamShowTitle) ? CLayoutPage::kTitleRoom : 0,
                         part.GetParam(kParamShowComposer) ? CLayoutPage::kSubtitleRoom : 0);

    // Without that step a line builds its records as soon as a page takes it, while its columns
    // are still in the cache: on a long part they are not, once every line is broken.
    const bool buildAtOnce = !HasSpannerStep(manager);
    auto build = [buildAtOnce](CLayoutLine* taken) {
        if (buildAtOnce) taken->Relayout(false);
    };
    const int32_t count = manager ? manager->GetSystemCount() : 0;
    std::unique_ptr<CLayoutLine> line;
    for (int32_t k = 0; k < count; ++k) {
        CSystem* column = manager->GetSystem(k);
        if (!column) continue;
        if (!line) line = pages->TakeLine();
        line->AddColumn(column);
        const int64_t needed = line->GetNeededWidth();
        const CSystem* next = k + 1 < count ? manager->GetSystem(k + 1) : nullptr;
        // Whether the line ends before the next column on a page of the usable width.
        auto endsHere = [&](bool onNewPage) {
            if (!next) return true;
            if (usable < needed + next->GetJoinedWidth() && !next->IsJoinedToPrevious()) return true;
            return next->HasPageBreak() && (onNewPage || !singleLine);
        };
        if (!endsHere(false)) continue;
        CLayoutLine* ending = line.get();
        while (!page->AddLine(line)) {
            format = templates.GetNextFormat();
            usable = UsableWidth(format);
            page = pages->AppendPage(std::make_unique<CLayoutPage>(format, pages->GetPageCount(), &part, pools));
            // A wider page may let the open line take more columns first.
            if (!endsHere(true)) break;
        }
        if (!line) build(ending);
    }
    // Columns left open on a refused line (the part ended while the line waited) find a page.
    CLayoutLine* last = line.get();
    while (line && !page->AddLine(line)) {
        format = templates.GetNextFormat();
        page = pages->AppendPage(std::make_unique<CLayoutPage>(format, pages->GetPageCount(), &part, pools));
    }
    if (last) build(last);
    pages->DropSpareLines();
    if (singleLine) pages->GetPage(pages->GetPageCount() - 1)->FitHeightToFirstLine();
    if (manager) {
        manager->RebuildLongChunks();
        manager->RefreshStaves();
    }
    if (CScore* score = part.GetScore(); score != nullptr) score->RebuildPageList();
    if (buildAtOnce) return;
    for (int32_t p = 0; p < pages->GetPageCount(); ++p) pages->GetPage(p)->RelayoutLines();
}

void CPageBreaker::RelayoutPart(CPart& part) {
    const CScore* score = part.GetScore();
    Relayout(part, score && score->GetLayoutMode() == kSingleLineMode);
}
