#pragma once

#include <cstdint>
#include <vector>

#include "score/containers/RecordPool.h"

class CLayoutLine;
class CLayoutStaffEntry;
class CStaff;
class CStaffHandlePool;

// The handle of one staff of the part on one line, drawn at the line's left edge: the staff's
// middle (from the top line of the line's first staff), and the device rectangle it was drawn in.
struct TStaffHandle {
    const CStaff* staff = nullptr;
    // Null when the line does not show the staff: its y then lies between the shown ones.
    CLayoutStaffEntry* entry = nullptr;
    const CLayoutLine* line = nullptr;
    CStaffHandlePool* pool = nullptr;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t deviceLeft = 0;
    int32_t deviceTop = 0;
    int32_t deviceRight = 0;
    int32_t deviceBottom = 0;

    void Init(CStaffHandlePool* handlePool, int32_t handleIndex);
    bool IsInUse() const { return pool != nullptr; }
};

// Pool of the staff handles of a part's lines.
class CStaffHandlePool : public TRecordPool<TStaffHandle, CStaffHandlePool> {
public:
    using TRecordPool::TRecordPool;

    // The handle goes back to the pool; nothing for a free one.
    void Release(int32_t index);
};

// The staff handles of one line: one for every regular staff of the part, in staff order.
class CLineStaffHandles {
public:
    CLineStaffHandles() = default;
    ~CLineStaffHandles() { Clear(); }
    CLineStaffHandles(const CLineStaffHandles&) = delete;
    CLineStaffHandles& operator=(const CLineStaffHandles&) = delete;

    void SetPool(CStaffHandlePool* pool);
    // Gives every handle back.
    void Clear();
    // Handles of the line's staves afresh: a shown staff at its middle, a hidden one between the
    // shown staves around it; ossia staves get none.
    void Build(const CLayoutLine& line);
    const std::vector<int32_t>& GetIndices() const { return m_handles; }
    TStaffHandle* Get(int32_t index) const;
    // The first handle whose device rectangle holds the point; null when none.
    TStaffHandle* FindAt(int32_t x, int32_t y) const;
    TStaffHandle* FindOfStaff(const CStaff* staff) const;

private:
    CStaffHandlePool* m_pool = nullptr;
    std::vector<int32_t> m_handles;
};
