#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/EnfVersion.h"
#include "score/containers/ScoreObject.h"

// The test executable's allocator: it counts the blocks it has handed out and not had back, and the
// first allocation of an armed size fails.
namespace {
std::atomic<size_t> g_failingSize{0};
std::atomic<long> g_liveBlocks{0};

void* Allocate(size_t size, bool nothrow) {
    size_t armed = size;
    if (size != 0 && g_failingSize.compare_exchange_strong(armed, 0)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        ++g_liveBlocks;
        return p;
    }
    if (nothrow) return nullptr;
    throw std::bad_alloc();
}

void Free(void* p) {
    if (p == nullptr) return;
    --g_liveBlocks;
    std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size, false); }
void* operator new[](size_t size) { return Allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// A load whose first object state cannot get its block throws to the caller and, once over,
// leaves nothing of its memory behind; the object can take its lists later.
TEST(LoadStateAllocation, AFailedStateLeavesTheLoadFreeToGo) {
    CScoreObject object(enf::Tag("note"), 1);
    const long before = g_liveBlocks;
    bool threw = false;
    {
        CRefListMemory load;
        g_failingSize = 64 * 1024;  // the first block of the load's states
        try {
            object.EnsureRefLists(1);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        g_failingSize = 0;
    }
    const long after = g_liveBlocks;
    EXPECT_TRUE(threw);
    EXPECT_EQ(after, before);
    EXPECT_EQ(object.GetRefListCount(), 0u);
    object.GetRefList(0) = {3};
    EXPECT_TRUE(object.RefListContains(0, 3));
}

}  // namespace
