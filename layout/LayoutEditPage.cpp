/*
 * Carries page-wide edits down to the page's lines. Both methods first gather what they need from
 * m_lines into a local list and start editing only after that, so neither walks m_lines while the
 * score changes.
 */
#include <utility>
#include <vector>

#include "layout/LayoutEditViews.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/System.h"

void CLayoutPage::DeleteStaffFromLines(CUndoTransaction* transaction, const CStaff* staff,
                                       int32_t fromColumnIndex) const {
    // Every line read first: the first deletion may lay the part out again.
    std::vector<std::pair<TLineView, size_t>> work;
    for (const auto& line : m_lines) {
        const CSystem* first = line->GetFirstColumnSystem();
        const CLayoutStaffEntry* entry = line->FindStaffEntry(staff);
        // Only the line's first column is compared: with fromColumnIndex 8, a line of columns 6 to
        // 10 is left whole and the next one, starting at 11, is taken.
        if (!first || !entry || first->GetIndex() == CSystem::kNotFound || first->GetIndex() < fromColumnIndex) continue;
        work.emplace_back(ViewOfLine(*line), static_cast<size_t>(line->IndexOfStaffEntry(entry)));
    }
    for (const auto& [view, index] : work) DeleteEntryMeasures(transaction, view, index);
}

void CLayoutPage::SpreadLineParams(CUndoTransaction* transaction) const {
    std::vector<const CLayoutLine*> lines;
    for (const auto& line : m_lines) lines.push_back(line.get());
    for (const CLayoutLine* line : lines) line->SpreadLineParams(transaction);
}
