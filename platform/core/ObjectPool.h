#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qv {

// Blocks for many small objects of one kind of data, kept apart from the program's heap. They come
// from 2 MB regions aligned to their size and advised for huge pages, so that walking a big score
// takes few address translations. A region is cut up in address order, so objects made one after
// another lie one after another. A freed block goes back to its own region, where the next block
// of its size class comes from; once all of a region's blocks are freed it is cut up again from
// its start when blocks are being cut from it, and otherwise goes back to the system, but for one
// kept for the next blocks. Blocks are 16-byte aligned; sizes above kLargest come from the heap.
// Any thread may free a block another thread allocated.
class CObjectPool {
public:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargest = 512;
    static constexpr std::size_t kRegionBytes = std::size_t(2) << 20;

    struct TUsage {
        int64_t blocks = 0;     // handed out and not freed
        int64_t bytes = 0;      // of those blocks, rounded up to the grain
        int64_t regions = 0;    // taken from the system, the kept empty one included
        int64_t handedOut = 0;  // blocks allocated so far
    };

    CObjectPool() = default;
    // Gives every region back, whether or not its blocks were freed.
    ~CObjectPool();
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // Throws std::bad_alloc when the system has no memory for a new region.
    void* Allocate(std::size_t size);
    // size is the one the block was allocated with.
    void Free(void* p, std::size_t size) noexcept;
    TUsage Usage() const;

private:
    struct TRegion;
    struct TFreeBlock;
    static constexpr std::size_t kClasses = kLargest / kGrain;

    class TSpinLock {
    public:
        void lock() noexcept;
        void unlock() noexcept { m_held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_held{false};
    };

    static TRegion* RegionOf(void* p);
    static char* FirstBlock(TRegion* region);
    void DropFreeLists(TRegion* region);
    void LinkFront(TRegion* region, std::size_t c);
    void Unlink(TRegion* region, std::size_t c);
    // Takes a region without live blocks out of the class lists and keeps it as the spare, or
    // returns it to be given back to the system, which the caller does after unlocking.
    TRegion* Retire(TRegion* region);
    bool StartRegion();

    mutable TSpinLock m_lock;
    // For each size class, the regions that have freed blocks of it.
    TRegion* m_withFree[kClasses] = {};
    TRegion* m_current = nullptr;
    char* m_bump = nullptr;
    char* m_end = nullptr;
    TRegion* m_spare = nullptr;
    // Every region taken from the system and not yet given back.
    TRegion* m_all = nullptr;
    TUsage m_usage;
};

// The process's pool for a score's objects. Under the address sanitizer these go to the heap, so
// that it sees every object's lifetime and its leak check every object left behind.
void* PoolAllocate(std::size_t size);
void PoolFree(void* p, std::size_t size) noexcept;
// The process's pool's figures; zero when the pool is not in use.
CObjectPool::TUsage PoolUsage();

// A base that gives a class and those derived from it their blocks from the process's pool. They
// go back through a virtual destructor, which hands the size of the object's own class; types
// aligned beyond the grain come from the heap.
struct TPoolAllocated {
    static void* operator new(std::size_t size) { return PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { PoolFree(p, size); }
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
        ::operator delete(p, align);
    }
};

}  // namespace qv
