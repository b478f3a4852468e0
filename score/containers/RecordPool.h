#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Records addressed by index, with a stack of free indices. The pool grows by a fixed step when no
// index is free; released indices are reused first (the most recently released one on top).
// TRecord provides Init(pool, index), called when a record is taken.
template <class TRecord, class TPool>
class TRecordPool {
public:
    static constexpr int32_t kGrowStep = 1000;

    TRecordPool() = default;
    explicit TRecordPool(int32_t capacity) { Grow(capacity); }
    TRecordPool(const TRecordPool&) = delete;
    TRecordPool& operator=(const TRecordPool&) = delete;

    // Grows to count records; the new indices go on the free stack in increasing order.
    void Grow(int32_t count) {
        if (count <= GetCapacity()) return;
        const int32_t oldCapacity = GetCapacity();
        m_records.resize(count);
        // The free stack's room doubles, so that growing by steps stays linear.
        if (m_free.capacity() < static_cast<size_t>(count)) m_free.reserve(std::max<size_t>(count, 2 * m_free.capacity()));
        for (int32_t i = oldCapacity; i < count; ++i) m_free.push_back(i);
    }

    // Takes a free record, initialised for this pool and its index.
    int32_t Allocate() {
        if (m_free.empty()) Grow(GetCapacity() + kGrowStep);
        const int32_t index = m_free.back();
        m_free.pop_back();
        m_records[index] = TRecord{};
        m_records[index].Init(static_cast<TPool*>(this), index);
        return index;
    }

    // Null for an index outside the pool.
    TRecord* Get(int32_t index) { return index >= 0 && index < GetCapacity() ? &m_records[index] : nullptr; }
    const TRecord* Get(int32_t index) const {
        return index >= 0 && index < GetCapacity() ? &m_records[index] : nullptr;
    }

    int32_t GetCapacity() const { return static_cast<int32_t>(m_records.size()); }
    int32_t GetFreeCount() const { return static_cast<int32_t>(m_free.size()); }

protected:
    // Puts the index back on the free stack.
    void PushFree(int32_t index) { m_free.push_back(index); }

private:
    std::vector<TRecord> m_records;
    std::vector<int32_t> m_free;
};
