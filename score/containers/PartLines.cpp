// Column widths of a part's lines.
#include <algorithm>

#include "score/containers/Part.h"
#include "score/containers/PartLayout.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

void CPart::EqualizeSystemWidths(CUndoTransaction* transaction, int32_t firstColumn, int32_t lastColumn,
                                 int32_t count) {
    if (m_pManager == nullptr) return;
    count = std::max(count, 1);
    lastColumn = std::min(lastColumn, m_pManager->GetSystemCount() - 1);
    firstColumn = std::max(firstColumn, 0);
    // 64-bit steps, so that a count near the int32 limit cannot wrap the index.
    for (int64_t c = firstColumn; c <= lastColumn; c += count) {
        const IPartLayout* layout = GetPageLayout();
        int32_t lineStart = 0;
        int32_t width = 0;
        if (layout == nullptr || !layout->FindLineOfColumnIndex(static_cast<int32_t>(c), lineStart, width)) break;
        CSystem* column = m_pManager->GetSystem(lineStart);
        if (column == nullptr) break;
        // Indents wider than the line leave each column the narrowest width there is.
        const int32_t share = std::max((width - column->GetParam(1) - column->GetParam(2)) / count, 1);
        for (int32_t n = 0; n < count && column != nullptr; ++n) {
            column->Resize(transaction, share);
            column = column->GetNextSystem();
        }
        UpdateLayout();
    }
}
