#include "layout/PageLayoutServices.h"

#include "layout/LayoutPage.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "layout/ScorePainter.h"
#include "platform/gdi/MonoBitmap.h"
#include "score/containers/Part.h"

namespace {

bool Meets(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void CPageLayoutServices::RelayoutPart(CPart& part, int32_t fromColumn) { CPageBreaker::RelayoutPart(part); }

void CPageLayoutServices::FinishPageLines(CPart& part, CUndoTransaction* transaction) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) pages->GetPage(i)->SpreadLineParams(transaction);
}

void CPageLayoutServices::DrawPages(CPart& part, CScorePainter* painter, const TRect& clip) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (painter == nullptr || pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) {
        CLayoutPage* page = pages->GetPage(i);
        const int index = painter->SelectPage(page);
        if (index >= 0 && Meets(painter->GetPageRect(index), clip)) page->Draw(*painter, nullptr, &clip);
    }
}

void CPageLayoutServices::DrawPageImages(CPart& part, CScorePainter* painter, const TRect& clip,
                                         std::vector<std::unique_ptr<CMonoBitmap>>& images) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (painter == nullptr || pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) {
        CLayoutPage* page = pages->GetPage(i);
        const int index = painter->SelectPage(page);
        if (index < 0 || !Meets(painter->GetPageRect(index), clip)) continue;
        const CMonoBitmap* bitmap = nullptr;
        if (size_t(i) < images.size()) {
            if (images[size_t(i)] == nullptr) {
                const CPageFormat& format = page->GetFormat();
                images[size_t(i)] =
                    part.GetPageImages().MakePageBitmap(i, painter->GetZoom(), format.width, format.height);
            }
            bitmap = images[size_t(i)].get();
        }
        page->DrawPageImage(*painter, bitmap, clip);
    }
}
