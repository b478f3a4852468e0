#include "layout/PageLayoutServices.h"

#include "layout/ColumnWidthSnapshot.h"
#include "layout/LayoutLine.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "score/containers/System.h"

namespace {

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
