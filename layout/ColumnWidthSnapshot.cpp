/*
 * Keeps the proportions of laid-out lines across a change of line widths by recording numbers
 * only, no pointers. Capture walks pages, lines and columns in order; RescaleColumns goes through
 * the entries in the same order and finds the columns again by a running column count. Capture has
 * to come before the change and RescaleColumns after it; without entries the latter resizes
 * nothing and answers 0.
 */
#include "layout/ColumnWidthSnapshot.h"

#include <algorithm>
#include <cstdint>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

CColumnWidthSnapshot::CColumnWidthSnapshot(IProgressJob* progress, CPart& part) : m_progress(progress), m_part(part) {}

void CColumnWidthSnapshot::Capture(bool relayout) {
    m_entries.clear();
    if (relayout) CPageBreaker::RelayoutPart(m_part);
    const CPartPages* pages = CPartPages::Of(&m_part);
    if (!pages) return;
    for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
        const CLayoutPage* page = pages->GetPage(p);
        for (int32_t l = 0; l < page->GetLineCount(); ++l) {
            const CLayoutLine* line = page->GetLine(l);
            TEntry entry;
            entry.lineWidth = line->GetWidth();
            for (const TLayoutColumn& column : line->GetColumns()) {
                entry.columnWidths.push_back(column.column->GetLaidOutWidth());
            }
            m_entries.push_back(std::move(entry));
        }
    }
}

int32_t CColumnWidthSnapshot::RescaleColumns(CUndoTransaction* transaction) {
    if (m_progress) m_progress->OpenRange(GetEntryCount());
    CSystemManager* manager = m_part.GetSystemManager();
    int64_t first = 0;
    for (const TEntry& entry : m_entries) {
        // The columns resized for the lines before have moved to their new lines.
        CPageBreaker::RelayoutPart(m_part);
        // Looked up again after every relayout, so the line measured below belongs to the current
        // layout.
        const CPartPages* pages = CPartPages::Of(&m_part);
        CSystem* column = manager && first < manager->GetSystemCount() ? manager->GetSystem(static_cast<int32_t>(first)) : nullptr;
        const CLayoutLine* line = pages && column ? pages->FindLineOfColumn(column) : nullptr;
        if (line) {
            const double ratio =
                entry.lineWidth > 0 ? static_cast<double>(line->GetWidth()) / static_cast<double>(entry.lineWidth) : 1.0;
            for (size_t j = 0; j < entry.columnWidths.size(); ++j) {
                const int64_t index = first + static_cast<int64_t>(j);
                if (index >= manager->GetSystemCount()) break;
                if (CSystem* target = manager->GetSystem(static_cast<int32_t>(index))) {
                    // A line that went from 1000 to 1500 has ratio 1.5, so a column of 300 becomes
                    // 450. The clamp keeps the cast within int32_t, which then drops the fraction.
                    const double width = std::clamp(ratio * entry.columnWidths[j], double{INT32_MIN}, double{INT32_MAX});
                    target->Resize(transaction, static_cast<int32_t>(width));
                }
            }
        }
        if (m_progress) m_progress->Step();
        // Advances even when no line was found, so later entries keep their columns: after lines
        // of 3 and 4 columns the next starts at 7.
        first += static_cast<int64_t>(entry.columnWidths.size());
    }
    if (m_progress) m_progress->CloseRange();
    return GetEntryCount();
}
