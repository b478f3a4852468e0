/*
 * Passes layout requests to the attached services and keeps one flat list of the pages of all
 * parts. Without services nothing is laid out, but UpdatePartLayout still advances the generation.
 * Page lookups and RelayoutAllPageLines read only the list, so RebuildPageList must run after the
 * parts' pages change.
 */
#include <algorithm>

#include "score/containers/LayoutServices.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"

void CScore::AttachLayout(ILayoutServices* layout) {
    // Attaching null or the same services again lays out no voices.
    const bool fresh = layout != nullptr && layout != m_pLayout;
    m_pLayout = layout;
    if (!fresh) return;
    for (const auto& part : m_parts) {
        if (part) part->RelayoutVoices();
    }
}

void CScore::SetLayoutMode(int32_t mode) {
    m_layoutMode = mode;
    UpdatePartLayout(nullptr);
}

void CScore::UpdatePartLayout(CPart* part) {
    if (m_pLayout) {
        if (part) {
            m_pLayout->RelayoutPart(*part, 0);
        } else {
            for (const auto& each : m_parts) m_pLayout->RelayoutPart(*each, 0);
        }
    }
    AdvanceLayoutGeneration();
}

void CScore::AdvanceLayoutGeneration() {
    // Skips 0 when the counter wraps around.
    if (++m_layoutGeneration == 0) m_layoutGeneration = 1;
}

void CScore::RebuildPageList() {
    m_pageList.clear();
    size_t total = 0;
    for (const auto& part : m_parts) {
        // Counted first so that the list is reserved once; a negative count adds nothing.
        if (part != nullptr) total += size_t(std::max(0, part->GetPageCount()));
    }
    m_pageList.reserve(total);
    for (const auto& part : m_parts) {
        if (part != nullptr) part->CopyPageList(m_pageList);
    }
    AdvanceLayoutGeneration();
}

CLayoutPage* CScore::GetPageFromList(int32_t n) const {
    return n >= 0 && n < GetPageListCount() ? m_pageList[size_t(n)] : nullptr;
}

int32_t CScore::IndexOfPage(const CLayoutPage* page) const {
    if (page == nullptr) return -1;
    const auto at = std::find(m_pageList.begin(), m_pageList.end(), page);
    return at != m_pageList.end() ? static_cast<int32_t>(at - m_pageList.begin()) : -1;
}

void CScore::RelayoutAllPageLines() {
    if (m_pLayout == nullptr) return;
    for (CLayoutPage* page : m_pageList) m_pLayout->RelayoutPageLines(*page);
}
