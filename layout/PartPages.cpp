/*
 * Owns the pages of one part and finds pages and lines by searching them in page order. Lines are
 * recycled between layouts: ClearPages collects them from the old pages, TakeLine hands them out
 * again, and DropSpareLines releases what the new layout did not take.
 */
#include "layout/PartPages.h"

#include <algorithm>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageGeometry.h"
#include "score/containers/Part.h"

CPartPages::CPartPages() = default;

CPartPages::~CPartPages() { m_pages.clear(); }

// The cast also gives null when the part's page layout is missing or is of another kind, so
// callers test one result for all cases.
CPartPages* CPartPages::Of(const CPart* part) {
    return part ? dynamic_cast<CPartPages*>(part->GetPageLayout()) : nullptr;
}

CLayoutPage* CPartPages::GetPage(int32_t n) const {
    return n >= 0 && n < GetPageCount() ? m_pages[n].get() : nullptr;
}

void CPartPages::CopyPageList(std::vector<CLayoutPage*>& pages) const {
    for (const auto& page : m_pages) {
        // The size is read before the push, so numbering runs on across parts: with 4 pages
        // already in the list, the first one here gets 4.
        page->SetScorePageIndex(static_cast<int32_t>(pages.size()));
        pages.push_back(page.get());
    }
}

int32_t CPartPages::IndexOfPage(const CLayoutPage* page) const {
    if (!page) return -1;
    // Pages know their number; the search is only the fallback.
    const int32_t guess = page->GetPageNumber();
    // The page's own number counts only if that slot holds this very page; an outdated number just
    // costs the search.
    if (guess >= 0 && guess < GetPageCount() && m_pages[guess].get() == page) return guess;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() == page) return static_cast<int32_t>(i);
    }
    return -1;
}

CLayoutPage* CPartPages::AppendPage(std::unique_ptr<CLayoutPage> page) {
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

void CPartPages::ClearPages() {
    const size_t count = m_pages.size();
    // The lines must leave the pages before m_pages is cleared, or they would be destroyed with
    // them.
    for (const auto& page : m_pages) page->GiveLines(m_spareLines);
    // TakeLine pops from the back, so lines A, B, C are stored as C, B, A and A is reused first.
    std::reverse(m_spareLines.begin(), m_spareLines.end());
    m_pages.clear();
    m_pages.reserve(count + 1);
}

std::unique_ptr<CLayoutLine> CPartPages::TakeLine() {
    if (m_spareLines.empty()) return std::make_unique<CLayoutLine>();
    std::unique_ptr<CLayoutLine> line = std::move(m_spareLines.back());
    m_spareLines.pop_back();
    return line;
}

void CPartPages::DropSpareLines() { m_spareLines.clear(); }

TLayoutPools CPartPages::GetPools() { return {&m_chunkPool, &m_handlePool, &m_velocityPool, &m_tempoPool, &m_staffHandlePool}; }

CLayoutLine* CPartPages::FindLineOfColumn(const CSystem* column) const {
    for (const auto& page : m_pages) {
        if (CLayoutLine* line = page->FindLineOfColumn(column)) return line;
    }
    return nullptr;
}

CLayoutLine* CPartPages::FindLineByColumnIndex(int32_t index) const {
    for (const auto& page : m_pages) {
        if (CLayoutLine* line = page->FindLineByColumnIndex(index)) return line;
    }
    return nullptr;
}

CLayoutLine* CPartPages::FindLineByMeasureNumber(int32_t n) const {
    for (const auto& page : m_pages) {
        if (CLayoutLine* line = page->FindLineByMeasureNumber(n)) return line;
    }
    return nullptr;
}

void CPartPages::RegisterWithPainter(CPageGeometry& painter) const {
    for (const auto& page : m_pages) page->RegisterWithPainter(painter);
}
