/*
 * Holds the geometry of a scanned page as systems of staves, and answers which stave lies nearest
 * to, under or over a page y. Systems own their staves and the model owns its systems, so the
 * pointers returned are borrowed. The searches walk systems and staves in stored order and rely on
 * that being top to bottom. They return the index stored in the stave, not its place in the list.
 */
#include "recognition/builder/PageModel.h"

#include <algorithm>
#include <cstdlib>

// One line space is worth 512, and page y grows downward, so points above the centre get larger
// values. With five lines over 40 pixels a pixel is worth 51.2, and a y 10 pixels above the centre
// gives kMiddleLine + 512. Below two lines the height says nothing about spacing, so m_lineSpacing
// is used.
int32_t CPageStave::GetVerticalPosition(int32_t y) const {
    const int32_t height = int32_t(m_rect.bottom) - m_rect.top;
    if (m_lineCount >= 2) {
        if (height == 0) return kMiddleLine;
        const double perPixel = double((m_lineCount - 1) * 512) / height;
        return kMiddleLine + int32_t(perPixel * double(Centre() - y));
    }
    if (m_lineSpacing == 0) return kMiddleLine;
    return kMiddleLine + int32_t(int64_t(Centre() - y) * 512 / m_lineSpacing);
}

bool CPageStave::IsLastInSystem() const {
    return m_system != nullptr && m_system->StaveCount() > 0 && m_system->Stave(m_system->StaveCount() - 1) == this;
}

void CPageSystem::Widen(const TPageRect& rect) {
    if (m_staves.empty()) {
        m_rect = rect;
        return;
    }
    m_rect.left = std::min(m_rect.left, rect.left);
    m_rect.top = std::min(m_rect.top, rect.top);
    m_rect.right = std::max(m_rect.right, rect.right);
    m_rect.bottom = std::max(m_rect.bottom, rect.bottom);
}

void CPageSystem::AddStave(const TPageRect& rect, int32_t index, uint8_t kind, int32_t lineCount,
                           int32_t lineSpacing) {
    // Must come before the push: Widen takes an empty stave list as the sign to copy the
    // rectangle, and would otherwise merge it with the initial zeros.
    Widen(rect);
    m_staves.push_back(std::make_unique<CPageStave>(this, rect, index, kind, lineCount, lineSpacing));
}

void CPageSystem::InsertStave(size_t position, const TPageRect& rect, int32_t index, uint8_t kind,
                              int32_t lineCount, int32_t lineSpacing) {
    AddStave(rect, index, kind, lineCount, lineSpacing);
    // The new stave is already counted here. Inserting D at 1 into A B C rotates A B C D into A D
    // B C; stored indices are not renumbered.
    if (position >= m_staves.size() - 1) return;
    std::rotate(m_staves.begin() + position, m_staves.end() - 1, m_staves.end());
}

CPageStave* CPageSystem::FindNearestStave(int32_t y) const {
    CPageStave* best = nullptr;
    int64_t bestDistance = 0;
    for (const auto& stave : m_staves) {
        const int64_t distance = std::llabs(int64_t(stave->Centre()) - y);
        if (best == nullptr || distance < bestDistance) {
            best = stave.get();
            bestDistance = distance;
        }
    }
    return best;
}

CPageSystem* CPageModel::AddSystem() {
    m_systems.push_back(std::make_unique<CPageSystem>());
    return m_systems.back().get();
}

int32_t CPageModel::GetStaveCount() const {
    int32_t count = 0;
    for (const auto& system : m_systems) count += int32_t(system->StaveCount());
    return count;
}

CPageStave* CPageModel::GetStave(int32_t position) const {
    if (position < 0) return nullptr;
    for (const auto& system : m_systems) {
        if (size_t(position) < system->StaveCount()) return system->Stave(size_t(position));
        position -= int32_t(system->StaveCount());
    }
    return nullptr;
}

int32_t CPageModel::FindNearestStave(int32_t y) const {
    const CPageStave* best = nullptr;
    int64_t bestDistance = 0;
    for (const auto& system : m_systems) {
        const CPageStave* stave = system->FindNearestStave(y);
        if (stave == nullptr) continue;
        const int64_t distance = std::llabs(int64_t(stave->Centre()) - y);
        if (best == nullptr || distance < bestDistance) {
            best = stave;
            bestDistance = distance;
        }
    }
    return best != nullptr ? best->Index() : 0;
}

int32_t CPageModel::FindStaveUnder(int32_t y) const {
    const CPageStave* last = nullptr;
    for (const auto& system : m_systems) {
        for (size_t i = 0; i < system->StaveCount(); ++i) {
            const CPageStave* stave = system->Stave(i);
            // Takes the first ordinary stave whose bottom is below y, so a y inside a stave
            // selects that stave. Failing that, the last stave of either kind is the answer.
            if (stave->Kind() == 0 && stave->Rect().bottom > y) return stave->Index();
            last = stave;
        }
    }
    return last != nullptr ? last->Index() : 0;
}

int32_t CPageModel::FindStaveOver(int32_t y) const {
    for (auto system = m_systems.rbegin(); system != m_systems.rend(); ++system) {
        for (size_t i = (*system)->StaveCount(); i-- > 0;) {
            const CPageStave* stave = (*system)->Stave(i);
            if (stave->Kind() == 0 && stave->Rect().bottom < y) return stave->Index();
        }
    }
    return -1;
}

int32_t CPageModel::FindSystemTopStaveUnder(int32_t y) const {
    for (const auto& system : m_systems) {
        for (size_t i = 0; i < system->StaveCount(); ++i) {
            const CPageStave* stave = system->Stave(i);
            // The first ordinary stave starting below y decides: if it is not at the head of its
            // system, the search ends with -1 and later systems are not tried.
            if (stave->Kind() == 0 && stave->Rect().top > y) return i == 0 ? stave->Index() : -1;
        }
    }
    return -1;
}
