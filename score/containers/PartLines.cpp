// Column widths of a part's lines.
#include <algorithm>
#include <cstdint>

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

void CPart::AppendColumns(CUndoTransaction* transaction, int32_t lineCount, int32_t columnsPerLine) {
    if (m_pManager == nullptr) return;
    // So wide that the layout gives it a line of its own at the line's full width.
    constexpr int32_t kWholeLine = 429496729;
    columnsPerLine = std::max(columnsPerLine, 1);
    CSystem* last = m_pManager->GetLastSystem();
    auto append = [&](int32_t width) {
        CSystem* column = m_pManager->CreateSystem(transaction, m_pManager->GetSystemCount(), false);
        if (column == nullptr) return column;
        column->Resize(transaction, width);
        if (last != nullptr) last->CopyParamsTo(column, transaction, true, false);
        return column;
    };
    for (int32_t line = 0; line < lineCount; ++line) {
        CSystem* column = append(kWholeLine);
        if (column == nullptr) return;
        UpdateLayout();
        // Without a layout the column keeps its nominal width: the default one stands in.
        const int32_t lineWidth = GetPageLayout() != nullptr ? column->GetLaidOutWidth() : CSystem::kDefaultWidth;
        const int32_t share = std::max(lineWidth / columnsPerLine, 1);
        column->Resize(transaction, share);
        for (int32_t n = 1; n < columnsPerLine; ++n) {
            if (append(share) == nullptr) return;
        }
    }
    UpdateLayout();
}

void CSystemManager::ScaleColumnWidths(int32_t percent) {
    for (int32_t c = 0; c < GetSystemCount(); ++c) {
        CSystem* column = GetSystem(c);
        if (column == nullptr) continue;
        const int64_t width = int64_t{column->GetNominalWidth()} * percent / 100;
        column->SetWidth(static_cast<int32_t>(std::clamp<int64_t>(width, 1, INT32_MAX)));
    }
}
