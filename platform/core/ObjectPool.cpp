/*
 * Hands out small blocks by size class from large aligned regions, and passes other sizes to
 * operator new. Allocate takes a freed block of the class first and otherwise cuts a new one from
 * the current region at m_bump. Free finds the region from the block's address, puts the block on
 * that region's list and recycles the region once its last block is gone. One spin lock guards the
 * lists, the current and spare regions and the usage counts.
 */
#include "platform/core/ObjectPool.h"

#include <sys/mman.h>

#include <mutex>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer each block comes from the heap, so that the tool can track it
// individually.
#define QV_POOL_TO_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_POOL_TO_HEAP 1
#endif
#endif

namespace qv {

// The link lies inside the freed block itself, so free lists need no memory of their own.
struct CObjectPool::TFreeBlock {
    TFreeBlock* next;
};

// The header at the start of each region; its blocks follow. A region is in a class's list exactly
// while it has freed blocks of that class.
struct CObjectPool::TRegion {
    TFreeBlock* free[kClasses];
    TRegion* prev[kClasses];
    TRegion* next[kClasses];
    std::size_t live;
    TRegion* allPrev;
    TRegion* allNext;
};

namespace {

// The size must be a power of two for the mask to work. With bytes = 0x100000 and raw at 0x340000,
// the region starts at 0x400000; 0xC0000 bytes in front and 0x40000 behind are returned.
void* MapRegion(std::size_t bytes) {
    // Twice the size, so that an aligned region lies inside; the rest goes straight back.
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t(bytes) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = start + 2 * bytes - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void CObjectPool::TSpinLock::lock() noexcept {
    int spins = 0;
    while (m_held.exchange(true, std::memory_order_acquire)) {
        // Waiting only reads the flag, which keeps the cache line shared, and tries the exchange
        // again once it looks free. After about a hundred polls the thread yields.
        while (m_held.load(std::memory_order_relaxed)) {
            if (++spins < 100) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }
}

// The current and the spare region are in this list too, so one walk unmaps them all.
CObjectPool::~CObjectPool() {
    while (TRegion* region = m_all) {
        m_all = region->allNext;
        munmap(region, kRegionBytes);
    }
}

char* CObjectPool::FirstBlock(TRegion* region) {
    constexpr std::size_t kHeaderBytes = (sizeof(TRegion) + kGrain - 1) / kGrain * kGrain;
    return reinterpret_cast<char*>(region) + kHeaderBytes;
}

// Works only because regions are aligned to their own size: clearing the low address bits gives
// the header.
CObjectPool::TRegion* CObjectPool::RegionOf(void* p) {
    return reinterpret_cast<TRegion*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kRegionBytes) - 1));
}

void CObjectPool::LinkFront(TRegion* region, std::size_t c) {
    region->prev[c] = nullptr;
    region->next[c] = m_withFree[c];
    if (m_withFree[c] != nullptr) m_withFree[c]->prev[c] = region;
    m_withFree[c] = region;
}

void CObjectPool::Unlink(TRegion* region, std::size_t c) {
    if (region->prev[c] != nullptr)
        region->prev[c]->next[c] = region->next[c];
    else
        m_withFree[c] = region->next[c];
    if (region->next[c] != nullptr) region->next[c]->prev[c] = region->prev[c];
    region->prev[c] = region->next[c] = nullptr;
}

// Empties whole lists without visiting their blocks. It is called only when no block of the region
// is live.
void CObjectPool::DropFreeLists(TRegion* region) {
    for (std::size_t c = 0; c < kClasses; ++c) {
        if (region->free[c] != nullptr) {
            Unlink(region, c);
            region->free[c] = nullptr;
        }
    }
}

// Keeps one empty region as the spare, still mapped and still counted, so that use around a region
// boundary does not map and unmap each time. A second one is taken off the list and returned for
// the caller to unmap.
CObjectPool::TRegion* CObjectPool::Retire(TRegion* region) {
    DropFreeLists(region);
    if (m_spare == nullptr) {
        m_spare = region;
        return nullptr;
    }
    if (region->allPrev != nullptr)
        region->allPrev->allNext = region->allNext;
    else
        m_all = region->allNext;
    if (region->allNext != nullptr) region->allNext->allPrev = region->allPrev;
    --m_usage.regions;
    return region;
}

// A spare can be used as it is, since Retire cleared its free lists and its live count is 0.
bool CObjectPool::StartRegion() {
    TRegion* region = m_spare;
    if (region != nullptr) {
        m_spare = nullptr;
    } else {
        region = static_cast<TRegion*>(MapRegion(kRegionBytes));
        if (region == nullptr) return false;
        *region = TRegion{};
        region->allNext = m_all;
        if (m_all != nullptr) m_all->allPrev = region;
        m_all = region;
        ++m_usage.regions;
    }
    // The region left behind has live blocks: an emptied current region starts over instead.
    m_current = region;
    // What was left uncut in the previous region stays unused until that region empties.
    m_bump = FirstBlock(region);
    m_end = reinterpret_cast<char*>(region) + kRegionBytes;
    return true;
}

void* CObjectPool::Allocate(std::size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    // Rounds up to whole grains: with a grain of 16, for example, a size of 20 gives class 1 and
    // 32 bytes.
    const std::size_t c = (size - 1) / kGrain;
    const std::size_t bytes = (c + 1) * kGrain;
    std::lock_guard<TSpinLock> guard(m_lock);
    void* p;
    if (TRegion* region = m_withFree[c]) {
        TFreeBlock* block = region->free[c];
        region->free[c] = block->next;
        // A region whose last freed block of this class is taken must leave the class's list,
        // since the branch above relies on a non-empty free list.
        if (region->free[c] == nullptr) Unlink(region, c);
        ++region->live;
        p = block;
    } else {
        if (static_cast<std::size_t>(m_end - m_bump) < bytes && !StartRegion()) throw std::bad_alloc();
        p = m_bump;
        m_bump += bytes;
        ++m_current->live;
    }
    ++m_usage.blocks;
    m_usage.bytes += static_cast<int64_t>(bytes);
    ++m_usage.handedOut;
    return p;
}

// The size must fall in the same class as the one given to Allocate, because the block itself does
// not record it.
void CObjectPool::Free(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    if (size == 0 || size > kLargest) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = (size - 1) / kGrain;
    TRegion* region = RegionOf(p);
    TRegion* gone = nullptr;
    {
        std::lock_guard<TSpinLock> guard(m_lock);
        auto* block = static_cast<TFreeBlock*>(p);
        block->next = region->free[c];
        // Must be tested before the block is stored: an empty list means the region is not yet
        // linked for this class.
        if (region->free[c] == nullptr) LinkFront(region, c);
        region->free[c] = block;
        --m_usage.blocks;
        m_usage.bytes -= static_cast<int64_t>((c + 1) * kGrain);
        if (--region->live == 0) {
            if (region != m_current) {
                gone = Retire(region);
            } else {
                // Emptied, it is cut up again from its start, in address order.
                DropFreeLists(region);
                // The free lists are dropped first, or the same memory would be handed out both
                // from them and from the restarted bump pointer.
                m_bump = FirstBlock(region);
            }
        }
    }
    // Unmapping happens after the lock is released, so other threads do not spin during the system
    // call. Retire has already removed every link to the region.
    if (gone != nullptr) munmap(gone, kRegionBytes);
}

CObjectPool::TUsage CObjectPool::Usage() const {
    std::lock_guard<TSpinLock> guard(m_lock);
    return m_usage;
}

#if defined(QV_POOL_TO_HEAP)

void* PoolAllocate(std::size_t size) { return ::operator new(size); }
void PoolFree(void* p, std::size_t) noexcept { ::operator delete(p); }
CObjectPool::TUsage PoolUsage() { return {}; }

#else

namespace {
// Never destroyed: objects may still be freed while the program's statics go.
CObjectPool& ProcessPool() {
    static CObjectPool* pool = new CObjectPool;
    return *pool;
}
}  // namespace

void* PoolAllocate(std::size_t size) { return ProcessPool().Allocate(size); }
void PoolFree(void* p, std::size_t size) noexcept { ProcessPool().Free(p, size); }
CObjectPool::TUsage PoolUsage() { return ProcessPool().Usage(); }

#endif

}  // namespace qv
