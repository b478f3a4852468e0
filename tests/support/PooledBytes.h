#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/ObjectPool.h"

namespace qvtest {

// A size rounded up to the object pool's grain.
inline int64_t PoolRounded(std::size_t size) {
    const std::size_t grain = qv::CObjectPool::kGrain;
    return static_cast<int64_t>((size + grain - 1) / grain * grain);
}

// Makes a T and frees it through its base TBase: while it lives the pool holds `expected` bytes more
// (checked where the pool is in use), and none once it has gone.
template <typename TBase, typename T, typename... TArgs>
void ExpectPooledBytes(int64_t expected, TArgs... args) {
    const int64_t before = qv::PoolUsage().bytes;
    auto object = std::unique_ptr<TBase>(new T(args...));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object.get()) % alignof(T), 0u);
    if (qv::PoolUsage().handedOut > 0) EXPECT_EQ(qv::PoolUsage().bytes - before, expected) << sizeof(T);
    object.reset();
    EXPECT_EQ(qv::PoolUsage().bytes, before) << sizeof(T);
}

}  // namespace qvtest
