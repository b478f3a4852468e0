/*
 * Answers a document's layout requests by finding the part's pages and passing the work on to
 * them, to the page breaker or to a column width snapshot. Where a part has no pages, the line
 * lookup answers false, and finishing, registering and drawing do nothing. Drawing needs the pages
 * registered first, because each page is placed and tested against the clip by its index in the
 * painter's page table.
 */
#include "layout/PageLayoutServices.h"

#include "layout/ColumnWidthSnapshot.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "layout/LayoutPainter.h"
#include "platform/gdi/MonoBitmap.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"

namespace {

// The comparisons are strict, so rectangles that only share an edge do not meet: a page ending at
// x 100 and a clip starting at x 100 fail at 100 < 100.
bool Meets(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A captured snapshot handed to the model through the seam.
class CCapturedColumnWidths : public IColumnWidths {
public:
    CCapturedColumnWidths(IProgressJob* progress, CPart& part) : m_snapshot(progress, part) {}
    CColumnWidthSnapshot& Snapshot() { return m_snapshot; }
    int32_t Rescale(CUndoTransaction* transaction) override { return m_snapshot.RescaleColumns(transaction); }

private:
    CColumnWidthSnapshot m_snapshot;
};

}  // namespace

void CPageLayoutServices::RelayoutPart(CPart& part, int32_t fromColumn) { CPageBreaker::RelayoutPart(part); }

void CPageLayoutServices::RelayoutPageLines(CLayoutPage& page) { page.RelayoutLines(); }

// The span is written only on success; on false it keeps what the caller put in. A line without a
// first column system counts as not found, since there is no index to read.
bool CPageLayoutServices::FindLineOfColumn(const CPart& part, int32_t columnIndex, TLineSpan& line) {
    const CPartPages* pages = CPartPages::Of(&part);
    const CLayoutLine* found = pages != nullptr ? pages->FindLineByColumnIndex(columnIndex) : nullptr;
    if (found == nullptr || found->GetFirstColumnSystem() == nullptr) return false;
    line.firstColumn = found->GetFirstColumnSystem()->GetIndex();
    line.columnCount = found->GetColumnCount();
    line.width = found->GetWidth();
    return true;
}

std::unique_ptr<IColumnWidths> CPageLayoutServices::CaptureColumnWidths(CPart& part, IProgressJob* progress,
                                                                        bool relayout) {
    auto captured = std::make_unique<CCapturedColumnWidths>(progress, part);
    captured->Snapshot().Capture(relayout);
    return captured;
}

void CPageLayoutServices::FinishPageLines(CPart& part, CUndoTransaction* transaction) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) pages->GetPage(i)->SpreadLineParams(transaction);
}

void CPageLayoutServices::RegisterPages(const CPart& part, CPageGeometry& painter) {
    if (const CPartPages* pages = CPartPages::Of(&part)) pages->RegisterWithPainter(painter);
}

void CPageLayoutServices::FinishPageRegistration(CPageGeometry& painter) {
    painter.FinishLayout();
}

void CPageLayoutServices::DrawPages(CPart& part, ILayoutPainter* painter, const TRect& clip) {
    DrawPagesForEditor(part, painter, clip, nullptr);
}

void CPageLayoutServices::DrawPagesForEditor(CPart& part, ILayoutPainter* painter, const TRect& clip,
                                             const IEditorQueries* editor) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (painter == nullptr || pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) {
        CLayoutPage* page = pages->GetPage(i);
        const int index = painter->SelectPage(page);
        // SelectPage gives -1 for an unregistered page; testing that first keeps a negative index
        // away from GetPageRect.
        if (index < 0 || !Meets(painter->GetPageRect(index), clip)) continue;
        painter->DrawLayoutPage(*page, editor, &clip);
    }
}

void CPageLayoutServices::DrawPageImages(CPart& part, ILayoutPainter* painter, const TRect& clip,
                                         std::vector<std::unique_ptr<CMonoBitmap>>& images) {
    const CPartPages* pages = CPartPages::Of(&part);
    if (painter == nullptr || pages == nullptr) return;
    for (int32_t i = 0; i < pages->GetPageCount(); ++i) {
        CLayoutPage* page = pages->GetPage(i);
        const int index = painter->SelectPage(page);
        if (index < 0 || !Meets(painter->GetPageRect(index), clip)) continue;
        const CMonoBitmap* bitmap = nullptr;
        // The cache is not grown here. With 3 slots and 5 pages, pages 0 to 2 get a bitmap and
        // pages 3 and 4 are drawn with a null one.
        if (size_t(i) < images.size()) {
            // A filled slot is used again whatever the zoom is by then, so after a change of zoom
            // the caller has to empty it to get a bitmap made at the new one.
            if (images[size_t(i)] == nullptr) {
                const CPageFormat& format = page->GetFormat();
                images[size_t(i)] =
                    part.GetPageImages().MakePageBitmap(i, painter->GetZoom(), format.width, format.height);
            }
            bitmap = images[size_t(i)].get();
        }
        painter->DrawLayoutPageImage(*page, bitmap, clip);
    }
}
