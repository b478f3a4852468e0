#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Records addressed by index, with a stack of free indices. The pool grows by a fixed step when no
// index is free; released indices are reused first (the most recently released one on top). The
// records live in blocks that never move: growing copies nothing, a record's address holds while
// the pool lives, and a block is written when the pool grows into it, close to its first use.
// TRecord provides Init(pool, index), called when a record is taken.
template <class TRecord, class TPool>
class TRecordPool {
public:
    static constexpr int32_t kGrowStep = 1000;
    static constexpr int32_t kBlockShift = 10;
    static constexpr int32_t kBlockSize = int32_t{1} << kBlockShift;

    TRecordPool() = default;
    explicit TRecordPool(int32_t capacity) { Grow(capacity); }
    TRecordPool(const TRecordPool&) = delete;
    TRecordPool& operator=(const TRecordPool&) = delete;

    // Grows to count records; the new indices go on the free stack in increasing order.
    void Grow(int32_t count) {
        if (count <= GetCapacity()) return;
        const int32_t oldCapacity = GetCapacity();
        const size_t blocks = (static_cast<size_t>(count) + kBlockSize - 1) >> kBlockShift;
        while (m_blocks.size() < blocks) m_blocks.push_back(std::make_unique<TRecord[]>(kBlockSize));
        m_capacity = count;
        // The free stack's room doubles, so that growing by steps stays linear.
        if (m_free.capacity() < static_cast<size_t>(count)) {
            m_free.reserve(std::max<size_t>(count, 2 * m_free.capacity()));
        }
        for (int32_t i = oldCapacity; i < count; ++i) m_free.push_back(i);
    }

    // Takes a free record, initialised for this pool and its index.
    int32_t Allocate() {
        if (m_free.empty()) Grow(GetCapacity() + kGrowStep);
        const int32_t index = m_free.back();
        m_free.pop_back();
        TRecord& record = At(index);
        record = TRecord{};
        record.Init(static_cast<TPool*>(this), index);
        return index;
    }

    // Null for an index outside the pool.
    TRecord* Get(int32_t index) { return index >= 0 && index < GetCapacity() ? &At(index) : nullptr; }
    const TRecord* Get(int32_t index) const { return index >= 0 && index < GetCapacity() ? &At(index) : nullptr; }

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetFreeCount() const { return static_cast<int32_t>(m_free.size()); }

protected:
    // Puts the index back on the free stack.
    void PushFree(int32_t index) { m_free.push_back(index); }

private:
    TRecord& At(int32_t index) { return m_blocks[static_cast<size_t>(index) >> kBlockShift][index & (kBlockSize - 1)]; }
    const TRecord& At(int32_t index) const {
        return m_blocks[static_cast<size_t>(index) >> kBlockShift][index & (kBlockSize - 1)];
    }

    std::vector<std::unique_ptr<TRecord[]>> m_blocks;
    int32_t m_capacity = 0;
    std::vector<int32_t> m_free;
};
