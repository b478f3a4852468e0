/*
 * Keeps one pooled handle for each regular staff of the part on a line, including staves the line
 * does not show. Build first places the shown staves by adding up entry heights and spaces, then
 * spreads the hidden ones between them, and last gives back the handles of ossia staves. The list
 * holds pool indexes, so it must be emptied before the pool is changed. The find methods walk the
 * same list in staff order.
 */
#include "layout/overlays/StaffHandles.h"

#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

void TStaffHandle::Init(CStaffHandlePool* handlePool, int32_t handleIndex) {
    *this = TStaffHandle{};
    // Setting the pool is what marks the handle as in use.
    pool = handlePool;
    index = handleIndex;
}

void CStaffHandlePool::Release(int32_t index) {
    TStaffHandle* handle = Get(index);
    // A released handle has no pool, so releasing it a second time stops here and the index is not
    // put on the free list twice.
    if (!handle || !handle->IsInUse()) return;
    *handle = TStaffHandle{};
    PushFree(index);
}

void CLineStaffHandles::SetPool(CStaffHandlePool* pool) {
    if (pool == m_pool) return;
    // The indexes belong to the old pool, so they go back to it before the pointer changes.
    Clear();
    m_pool = pool;
}

void CLineStaffHandles::Clear() {
    const std::vector<int32_t> handles = std::move(m_handles);
    m_handles.clear();
    if (!m_pool) return;
    for (int32_t index : handles) m_pool->Release(index);
}

void CLineStaffHandles::Build(const CLayoutLine& line) {
    Clear();
    const CSystem* first = line.GetFirstColumnSystem();
    const CSystemManager* manager = first ? first->GetSystemManager() : nullptr;
    if (!m_pool || !manager) return;
    // Ossia staves get a handle too at first, so that a position in the list equals the staff's
    // index in the manager.
    const int32_t count = manager->GetStaffCount();
    std::vector<int32_t> all;
    all.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = m_pool->Allocate();
        TStaffHandle* handle = m_pool->Get(index);
        handle->staff = manager->GetStaff(i);
        handle->line = &line;
        all.push_back(index);
    }
    // Shown staves: the middle of each entry, from the top line of the first.
    std::vector<int32_t> shownAt(count, -1);
    int64_t y = 0;
    for (int32_t e = 0; e < line.GetStaffCount(); ++e) {
        CLayoutStaffEntry* entry = line.GetStaffEntry(e);
        if (e > 0) y += entry->GetSpaceAbove();
        const int32_t height = entry->GetHeight();
        // With a first entry 100 high and 20 below it, then one with 30 above and 80 high, the
        // middles are 50 and 100 + 20 + 30 + 40 = 190. The first entry's space above is left out
        // because y counts from its top line.
        y += height / 2;
        const int32_t staff = entry->GetStaff() ? manager->IndexOfStaff(entry->GetStaff()) : -1;
        if (staff >= 0 && staff < count) {
            TStaffHandle* handle = m_pool->Get(all[staff]);
            handle->entry = entry;
            handle->y = static_cast<int32_t>(y);
            shownAt[staff] = handle->y;
        }
        // The rest of the height is taken by subtraction, so an odd height loses nothing: 101 is
        // 50 + 51.
        y += height - height / 2 + entry->GetSpaceBelow();
    }
    // Hidden staves between the shown ones around them, evenly.
    const CLayoutStaffEntry* top = line.GetFirstStaffEntry();
    // Start value for staves hidden above the first shown one, placed above the line's top.
    int64_t lastY = top ? -top->GetSpaceAbove() - top->GetHeight() / 2 : 0;
    int32_t lastIndex = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (shownAt[i] >= 0) {
            lastY = shownAt[i];
            lastIndex = i;
            continue;
        }
        int32_t next = i + 1;
        while (next < count && shownAt[next] < 0) ++next;
        // Staves hidden after the last shown one are spread towards the bottom of the line.
        const int64_t nextY = next < count ? shownAt[next] : y;
        const int64_t step = next > lastIndex ? (nextY - lastY) / (next - lastIndex) : 0;
        // Shown staves 1 and 4 at 50 and 200 give a step of 50, so hidden staves 2 and 3 stand at
        // 100 and 150. The last shown position stays fixed through a run of hidden staves.
        m_pool->Get(all[i])->y = static_cast<int32_t>(lastY + step * (i - lastIndex));
    }
    // Done last, since the positions above rely on the list having every staff.
    for (int32_t index : all) {
        const TStaffHandle* handle = m_pool->Get(index);
        if (handle->staff && handle->staff->IsOssia()) {
            m_pool->Release(index);
        } else {
            m_handles.push_back(index);
        }
    }
}

TStaffHandle* CLineStaffHandles::Get(int32_t index) const { return m_pool ? m_pool->Get(index) : nullptr; }

TStaffHandle* CLineStaffHandles::FindAt(int32_t x, int32_t y) const {
    for (int32_t index : m_handles) {
        TStaffHandle* handle = Get(index);
        // Points on the edges count as inside.
        if (handle && x >= handle->deviceLeft && x <= handle->deviceRight && y >= handle->deviceTop &&
            y <= handle->deviceBottom) {
            return handle;
        }
    }
    return nullptr;
}

TStaffHandle* CLineStaffHandles::FindOfStaff(const CStaff* staff) const {
    for (int32_t index : m_handles) {
        TStaffHandle* handle = Get(index);
        if (handle && handle->staff == staff) return handle;
    }
    return nullptr;
}
