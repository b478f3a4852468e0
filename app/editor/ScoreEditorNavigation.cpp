// Moving the current line, page and part, and scrolling the view to them.
#include <algorithm>
#include <climits>

#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

// Moves the current position through the score by writing the zero-based page and line indexes,
// resynchronising, and then scrolling the view to the result. Steps by line, page or part go
// through MoveTo, while a hit chunk is first traced back to its page, line and staff. Queries call
// SyncIfStale before they read the cached page, line or part, and the two walks over a part's
// pages leave that to their callers. Clearing the counter copy before SyncWithScore marks the
// cached position as out of date.
void CScoreEditor::MarkStaleAndSync() {
    m_counterCopy = 0;
    if (m_score != nullptr && m_score->GetLayoutGeneration() != 0) SyncWithScore();
}

// Walks back from the current page while the page before it still belongs to m_part, so a part's
// pages must lie side by side. With parts on pages 0-1 and 2-4 and page 3 current, the result is
// 2.
int CScoreEditor::FirstPageOfCurrentPart() const {
    int first = m_pageIndex;
    while (first > 0 && GetPage(first - 1)->GetPart() == m_part) --first;
    return first;
}

int CScoreEditor::LastPageOfCurrentPart() const {
    int last = m_pageIndex;
    while (last + 1 < GetPageCount() && GetPage(last + 1)->GetPart() == m_part) ++last;
    return last;
}

bool CScoreEditor::HasNextPart() {
    SyncIfStale();
    return m_partNumber < GetPartCount() - 1;
}

bool CScoreEditor::HasPrevPart() {
    SyncIfStale();
    return m_partNumber > 0;
}

bool CScoreEditor::HasNextPage() {
    SyncIfStale();
    // A following part counts as a next page, so the walk over this part's pages matters only in
    // the last part. The index is tested against 0 first because the walk assumes a real page.
    return HasNextPart() || (m_pageIndex >= 0 && m_pageIndex < LastPageOfCurrentPart());
}

bool CScoreEditor::HasPrevPage() {
    SyncIfStale();
    return m_partNumber >= 1 || (m_pageIndex >= 0 && m_pageIndex > FirstPageOfCurrentPart());
}

bool CScoreEditor::HasNextLine() {
    SyncIfStale();
    return HasNextPage() || (m_page != nullptr && m_lineIndex < m_page->GetLineCount() - 1);
}

bool CScoreEditor::HasPrevLine() {
    SyncIfStale();
    return HasPrevPage() || m_lineIndex > 0;
}

// Only the page is range-checked, and a refusal leaves both indexes as they were. The line is
// stored as given and relies on the sync to bring it into range, which is how PrevLine can pass
// INT_MAX. The null rectangle makes the scroll unconditional.
bool CScoreEditor::MoveTo(int page, int line) {
    if (page < 0 || page >= GetPageCount()) return false;
    m_pageIndex = page;
    m_lineIndex = line;
    MarkStaleAndSync();
    ScrollToCurrentLine(0, nullptr);
    return true;
}

bool CScoreEditor::NextLine() {
    SyncIfStale();
    if (m_page == nullptr) return false;
    if (m_lineIndex < m_page->GetLineCount() - 1) return MoveTo(m_pageIndex, m_lineIndex + 1);
    return MoveTo(m_pageIndex + 1, 0);
}

bool CScoreEditor::PrevLine() {
    SyncIfStale();
    if (m_page == nullptr) return false;
    if (m_lineIndex > 0) return MoveTo(m_pageIndex, m_lineIndex - 1);
    // The sync clamps the line to the previous page's last.
    return MoveTo(m_pageIndex - 1, INT_MAX);
}

bool CScoreEditor::NextPageOfScore() {
    SyncIfStale();
    return m_page != nullptr && MoveTo(m_pageIndex + 1, 0);
}

bool CScoreEditor::PrevPageOfScore() {
    SyncIfStale();
    return m_page != nullptr && MoveTo(m_pageIndex - 1, 0);
}

bool CScoreEditor::NextPart() {
    SyncIfStale();
    if (m_page == nullptr || !HasNextPart()) return false;
    return MoveTo(LastPageOfCurrentPart() + 1, 0);
}

bool CScoreEditor::PrevPart() {
    SyncIfStale();
    if (m_page == nullptr || !HasPrevPart()) return false;
    // Lands on the previous part's last page, not its first: with parts on pages 0-1 and 2-4 and
    // page 3 current, the target is 2 - 1 = 1.
    return MoveTo(FirstPageOfCurrentPart() - 1, 0);
}

TRect CScoreEditor::GetVisibleRect() const {
    if (m_view == nullptr) return {};
    const TPoint scroll = m_view->GetScrollPosition();
    const TRect client = m_view->GetClientRect();
    return {scroll.x, scroll.y, scroll.x + client.Width() - m_view->GetLeftRulerWidth(),
            scroll.y + client.Height() - m_view->GetTopRulerHeight()};
}

void CScoreEditor::ScrollToEntries(int margin, const TRect* visible, const CLayoutStaffEntry* first,
                                   const CLayoutStaffEntry* last, const CLayoutStaffEntry* across) {
    if (m_view == nullptr || first == nullptr || last == nullptr) return;
    const double zoom = m_painter.GetZoom();
    const TPoint top = m_painter.GetStaffGuideOrigin(first);
    const TPoint bottomEntry = m_painter.GetStaffGuideOrigin(last);
    const int lineTop = top.y;
    const int lineBottom = bottomEntry.y + 2 * m_painter.GetStaffHeight(last);
    if (visible == nullptr) {
        m_view->ScrollToPoint(top.x + static_cast<int>(margin * zoom / 100.0), lineTop, 2, true);
        return;
    }
    const TPoint scroll = m_view->GetScrollPosition();
    const int xOrigin = across != nullptr ? across->GetXOrigin() : 0;
    // Margin and staff origin are scaled by the zoom percentage, then a tenth of the view's width
    // is kept free on the left. Margin 400 and origin 100 at zoom 50 give 250, less 100 for a view
    // 1000 wide. The 64-bit sum keeps two large ints from overflowing.
    int x = top.x + static_cast<int>((int64_t(margin) + xOrigin) * zoom / 100.0) - (visible->right - visible->left) / 10;
    if (x > visible->left && x < visible->right) x = scroll.x;
    int y = visible->top;
    if (lineTop < visible->top || lineBottom > visible->bottom) {
        const int height = visible->bottom - visible->top;
        const int lineHeight = lineBottom - lineTop;
        // A line that fits gets a sixth of the spare height above it: a view 900 high and a line
        // of 300 put the view's top 100 above the line. A taller line is aligned to the top so
        // that its beginning shows.
        y = height > lineHeight ? lineTop - (height - lineHeight) / 6 : lineTop;
    }
    if (x == scroll.x && y == visible->top) return;
    m_view->ScrollToPoint(x, y, 2, true);
}

void CScoreEditor::ScrollToCurrentLine(int margin, const TRect* visible) {
    SyncIfStale();
    if (m_line == nullptr || m_line->GetStaffCount() == 0) return;
    ScrollToEntries(margin, visible, m_line->GetFirstStaffEntry(), m_line->GetLastStaffEntry(), m_staff);
}

void CScoreEditor::ScrollToCurrentStaff(int margin, const TRect* visible) {
    SyncIfStale();
    if (m_line == nullptr || m_line->GetStaffCount() == 0) return;
    const CLayoutStaffEntry* staff = m_staff != nullptr ? m_staff : m_line->GetFirstStaffEntry();
    if (visible != nullptr) {
        // The whole line when it is lower than the view, else the staff alone.
        const int lineTop = m_painter.GetStaffGuideOrigin(m_line->GetFirstStaffEntry()).y;
        const int lineBottom = m_painter.GetStaffGuideOrigin(m_line->GetLastStaffEntry()).y +
                               2 * m_painter.GetStaffHeight(m_line->GetLastStaffEntry());
        if (lineBottom - lineTop < visible->bottom - visible->top) {
            ScrollToEntries(margin, visible, staff, staff, staff);
            return;
        }
    }
    ScrollToEntries(margin, visible, m_line->GetFirstStaffEntry(), m_line->GetLastStaffEntry(), staff);
}

bool CScoreEditor::ScrollChunkIntoView(TChunkHitRect* hit, bool samePartOnly, const TRect* visible, bool wholeLine) {
    if (hit == nullptr) return false;
    SyncIfStale();
    auto* entry = dynamic_cast<CLayoutStaffEntry*>(hit->owner);
    const CLayoutLine* line = entry != nullptr ? entry->GetLine() : nullptr;
    const CLayoutPage* page = line != nullptr ? line->GetPage() : nullptr;
    // A failed cast or a missing link ends here with a null page. The refusals all come before the
    // indexes are written, so a false result sets no new position.
    if (page == nullptr) return false;
    if (samePartOnly && page->GetPart() != m_part) return false;
    const int at = m_score != nullptr ? m_score->IndexOfPage(page) : -1;
    if (at < 0) return false;
    m_pageIndex = at;
    m_lineIndex = page->IndexOfLine(line);
    m_staffIndex = line->IndexOfStaffEntry(entry);
    // Read before the sync so that nothing after it depends on the hit record.
    const int margin = hit->left;
    MarkStaleAndSync();
    if (wholeLine) ScrollToCurrentLine(margin, visible);
    else ScrollToCurrentStaff(margin, visible);
    return true;
}

bool CScoreEditor::ShowHit(TChunkHitRect* hit, bool samePartOnly, bool wholeLine) {
    const TRect visible = GetVisibleRect();
    return ScrollChunkIntoView(hit, samePartOnly, m_view != nullptr ? &visible : nullptr, wholeLine);
}

void CScoreEditor::GetStaffVoiceTable(CPart::TVoiceTable& table) {
    SyncIfStale();
    // Cleared first, so a missing part yields an all-zero table instead of the caller's old
    // counts.
    for (auto& row : table) row.fill(0);
    if (m_part != nullptr) m_part->GetVoiceUsageTable(table);
}

void CScoreEditor::GetLineVoiceTable(TVoiceUsage& table) {
    SyncIfStale();
    for (auto& row : table) row.fill(0);
    if (m_line != nullptr) m_line->CollectVoiceUsage(table);
}

bool CScoreEditor::HasPageImage() {
    std::string path;
    int32_t pageIndex = 0;
    return GetPageImageInfo(path, pageIndex);
}

bool CScoreEditor::GetPageImageInfo(std::string& path, int32_t& pageIndex) {
    SyncIfStale();
    if (m_page == nullptr || m_part == nullptr) return false;
    return m_part->GetPageImageInfo(m_page->GetPageNumber(), path, pageIndex);
}
