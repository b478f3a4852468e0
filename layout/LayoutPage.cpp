/*
 * Fills one page with lines of music and answers where each line stands and what its neighbours
 * are. A page breaker offers lines through AddLine, which stretches and measures a line before
 * taking it; m_usedHeight sums the heights as they were when taken. Positions are not stored:
 * GetLineTop adds up the current heights of the lines above. Searches by point, measure or column
 * walk the lines in page order, and the neighbour searches cross to other pages through the part's
 * CPartPages. GiveLines hands the lines back for reuse.
 */
#include "layout/LayoutPage.h"

#include <algorithm>

#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "layout/PageGeometry.h"
#include "score/containers/System.h"

CLayoutPage::CLayoutPage(const CPageFormat& format, int32_t pageNumber, CPart* part, const TLayoutPools& pools)
    : m_format(format), m_pools(pools), m_pageNumber(pageNumber), m_part(part) {
    // Only capacity: a page can take more lines than this.
    m_lines.reserve(10);
}

// Defined here, where CLayoutLine is a complete type, as destroying the owned lines requires.
CLayoutPage::~CLayoutPage() = default;

int32_t CLayoutPage::GetUsableWidth() const {
    // Widened before subtracting so that extreme margins cannot overflow 32-bit arithmetic.
    return static_cast<int32_t>(int64_t{m_format.width} - m_format.leftMargin - m_format.rightMargin);
}

int32_t CLayoutPage::GetUsableHeight() const {
    return static_cast<int32_t>(int64_t{m_format.height} - m_format.topMargin - m_format.bottomMargin);
}

// Takes ownership only when it answers true. On false the caller still holds the line, though by
// then it is already stretched to this page's width and has its staves built.
bool CLayoutPage::AddLine(std::unique_ptr<CLayoutLine>& line) {
    if (!line) return false;
    line->SetWidth(GetUsableWidth());
    line->BuildStaves(m_pools);
    // Must precede ComputeHeight, since the room it adds above the first staff is part of the
    // height tested below.
    if (!m_lines.empty()) line->MakeRoomBelow(*m_lines.back());
    int64_t height = line->ComputeHeight();
    if (!m_lines.empty()) {
        // An exact fit is accepted: with page height 1000, margins of 50 each, no title rooms and
        // 700 used, a line of 200 reaches 1000 and stays, while one of 250 reaches 1050 and is
        // refused.
        const int64_t bottom = int64_t{m_format.topMargin} + m_format.bottomMargin + m_titleRoom + m_subtitleRoom +
                               m_usedHeight + height;
        // Tested only when the page already has lines, so a page break at the start of the first
        // line cannot leave the page empty and refuse that line forever.
        if (bottom > m_format.height || line->StartsWithPageBreak()) return false;
    }
    // Shrinking asks for just the excess, 100 for a line of 900 on a usable 800. The spacing may
    // be unable to absorb it, so the height is measured again and the line is taken either way.
    if (height > GetUsableHeight()) {
        line->ShrinkSpacing(static_cast<int32_t>(std::min<int64_t>(height - GetUsableHeight(), INT32_MAX)));
        height = line->ComputeHeight();
    }
    // The move below empties the caller's pointer, so the line is reached through this one
    // afterwards.
    CLayoutLine* taken = line.get();
    m_lines.push_back(std::move(line));
    m_usedHeight = static_cast<int32_t>(std::clamp<int64_t>(m_usedHeight + height, INT32_MIN, INT32_MAX));
    taken->SetPage(this);
    taken->RecomputeColumns();
    return true;
}

CLayoutLine* CLayoutPage::GetLine(int32_t n) const {
    return n >= 0 && n < GetLineCount() ? m_lines[n].get() : nullptr;
}

// For a line that is not here, or null, the loop runs through and the result is the bottom of the
// last line. With a top margin of 50, no title rooms and lines of 200 and 300, the second line is
// at 250 and an unknown one gets 550.
int32_t CLayoutPage::GetLineTop(const CLayoutLine* line) const {
    int64_t y = int64_t{m_format.topMargin} + m_titleRoom + m_subtitleRoom;
    for (const auto& each : m_lines) {
        if (each.get() == line) break;
        y += each->ComputeHeight();
    }
    return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

int32_t CLayoutPage::IndexOfLine(const CLayoutLine* line) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].get() == line) return static_cast<int32_t>(i);
    }
    return -1;
}

bool CLayoutPage::IsFirstLine(const CLayoutLine* line) const { return !m_lines.empty() && m_lines.front().get() == line; }

bool CLayoutPage::IsLastLine(const CLayoutLine* line) const { return !m_lines.empty() && m_lines.back().get() == line; }

// Null stands for the position after the last line, so it yields this page's last line. A line not
// on this page yields null even with acrossPages.
CLayoutLine* CLayoutPage::GetPreviousLine(const CLayoutLine* line, bool acrossPages) const {
    if (!line) return m_lines.empty() ? nullptr : m_lines.back().get();
    const int32_t index = IndexOfLine(line);
    if (index > 0) return m_lines[index - 1].get();
    if (index == 0 && acrossPages) {
        // Pages without lines are passed over.
        for (CLayoutPage* page = GetPreviousPage(); page; page = page->GetPreviousPage()) {
            if (page->GetLineCount() > 0) return page->GetLine(page->GetLineCount() - 1);
        }
    }
    return nullptr;
}

// Mirrors GetPreviousLine: null yields this page's first line, and an unknown line yields null.
CLayoutLine* CLayoutPage::GetNextLine(const CLayoutLine* line, bool acrossPages) const {
    if (!line) return m_lines.empty() ? nullptr : m_lines.front().get();
    const int32_t index = IndexOfLine(line);
    if (index >= 0 && index + 1 < GetLineCount()) return m_lines[index + 1].get();
    if (index >= 0 && acrossPages) {
        for (CLayoutPage* page = GetNextPage(); page; page = page->GetNextPage()) {
            if (page->GetLineCount() > 0) return page->GetLine(0);
        }
    }
    return nullptr;
}

// Both ends count: a line holding measures 5 to 8 matches 5 and 8. Lines without columns are
// skipped.
CLayoutLine* CLayoutPage::FindLineByMeasureNumber(int32_t n) const {
    for (const auto& line : m_lines) {
        const CSystem* first = line->GetFirstColumnSystem();
        const CSystem* last = line->GetLastColumnSystem();
        if (first && last && first->GetMeasureNumber() <= n && last->GetMeasureNumber() >= n) return line.get();
    }
    return nullptr;
}

CLayoutLine* CLayoutPage::FindLineByColumnIndex(int32_t n) const {
    for (const auto& line : m_lines) {
        const CSystem* first = line->GetFirstColumnSystem();
        const CSystem* last = line->GetLastColumnSystem();
        if (first && last && first->GetIndex() <= n && last->GetIndex() >= n) return line.get();
    }
    return nullptr;
}

CLayoutLine* CLayoutPage::FindLineOfColumn(const CSystem* column) const {
    for (const auto& line : m_lines) {
        for (const TLayoutColumn& entry : line->GetColumns()) {
            if (entry.column == column) return line.get();
        }
    }
    return nullptr;
}

void CLayoutPage::RegisterWithPainter(CPageGeometry& painter) const {
    const bool rightHand = m_format.templateKind == CPageTemplates::kSlotHeader ||
                           m_format.templateKind == CPageTemplates::kSlotRight;
    painter.AddPage(this, m_format.width, m_format.height, m_format.leftMargin, m_format.topMargin,
                    m_format.rightMargin, m_format.bottomMargin, m_titleRoom, m_subtitleRoom, rightHand);
    for (const auto& line : m_lines) line->RegisterWithPainter(painter);
}

// Entries take their places from the painter, so RegisterWithPainter has to run first.
void CLayoutPage::UpdateStaffGeometry(CPageGeometry& painter) {
    for (const auto& line : m_lines) line->UpdateStaffGeometry(painter);
}

// Line and entry are written only on a hit; otherwise they keep the caller's values.
bool CLayoutPage::FindStaffAt(int32_t x, int32_t y, CPageGeometry& painter, CLayoutLine*& line,
                              CLayoutStaffEntry*& entry) const {
    for (const auto& each : m_lines) {
        if (CLayoutStaffEntry* hit = each->FindStaffAt(x, y, painter)) {
            line = each.get();
            entry = hit;
            return true;
        }
    }
    return false;
}

bool CLayoutPage::FindNearestStaff(int32_t x, int32_t y, CPageGeometry& painter, CLayoutStaffEntry*& entry,
                                   CLayoutLine*& line) const {
    int32_t best = 0;
    bool found = false;
    for (const auto& each : m_lines) {
        CLayoutStaffEntry* nearest = nullptr;
        const int32_t d = each->FindNearestStaff(x, y, painter, nearest);
        // The found flag lets the first candidate in, as no distance is below the initial 0. On
        // equal distances the earlier line is kept.
        if (nearest && (!found || d < best)) {
            found = true;
            best = d;
            entry = nearest;
            line = each.get();
        }
    }
    return true;
}

void CLayoutPage::RelayoutLines() {
    for (const auto& line : m_lines) line->Relayout(false);
}

// Each line is reset before it leaves, which detaches it from this page. The moved-out slots hold
// null until the clear, and the used height returns to 0 so that the next AddLine measures from an
// empty page.
void CLayoutPage::GiveLines(std::vector<std::unique_ptr<CLayoutLine>>& lines) {
    for (auto& line : m_lines) {
        line->Reset();
        lines.push_back(std::move(line));
    }
    m_lines.clear();
    m_usedHeight = 0;
}

// Only the first line counts towards the new page height. Margins of 50 each, title rooms of 20
// and 10 and a line of 300 give 430; a page without lines keeps its height.
void CLayoutPage::FitHeightToFirstLine() {
    if (m_lines.empty()) return;
    const int64_t height = int64_t{m_subtitleRoom} + m_titleRoom + m_format.bottomMargin + m_format.topMargin +
                           m_lines.front()->ComputeHeight();
    m_format.height = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

CLayoutPage* CLayoutPage::GetPreviousPage() const {
    const CPartPages* pages = CPartPages::Of(m_part);
    if (!pages) return nullptr;
    const int32_t index = pages->IndexOfPage(this);
    return index > 0 ? pages->GetPage(index - 1) : nullptr;
}

CLayoutPage* CLayoutPage::GetNextPage() const {
    const CPartPages* pages = CPartPages::Of(m_part);
    if (!pages) return nullptr;
    const int32_t index = pages->IndexOfPage(this);
    // Without the check, an index of -1 for a page not in the list would become 0 and make the
    // first page its successor.
    return index >= 0 ? pages->GetPage(index + 1) : nullptr;
}
