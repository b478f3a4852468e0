/*
 * Exercises a pool that cuts blocks of up to kLargest bytes from larger regions and leaves bigger
 * requests to the heap. The tests judge it from outside, by the addresses it returns and by its
 * usage counters. Free is told the size as well as the pointer, so the tests keep or recompute the
 * size of each block. Most tests build a pool of their own, while the last one uses the process's
 * pool and so compares counts before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/ObjectPool.h"

namespace {

using qv::CObjectPool;

// Two pointers with the same quotient lie in the same region, which holds only as long as regions
// start at multiples of kRegionBytes.
uintptr_t RegionOf(const void* p) { return reinterpret_cast<uintptr_t>(p) / CObjectPool::kRegionBytes; }

// How many of the largest blocks a region holds after its header.
std::size_t BlocksPerRegion() {
    // Allocates until a block lands in a second region, then leaves that one out of the count: if
    // the fourth block is the first outside, 4 - 1 = 3 fit.
    CObjectPool pool;
    std::vector<void*> blocks{pool.Allocate(CObjectPool::kLargest)};
    while (RegionOf(blocks.back()) == RegionOf(blocks.front()))
        blocks.push_back(pool.Allocate(CObjectPool::kLargest));
    for (void* p : blocks) pool.Free(p, CObjectPool::kLargest);
    return blocks.size() - 1;
}

// Measured rather than written down, so the tests follow a change of region or header size.
const std::size_t kBlocksPerRegion = BlocksPerRegion();

TEST(ObjectPoolTest, BlocksAreAlignedApartAndInAddressOrder) {
    // Sizes go up to the next multiple of 16: 17 takes 32 bytes and 88 takes 96, while 16 and 512
    // stay as they are.
    struct TCase {
        std::size_t size;
        std::size_t rounded;
    };
    for (const TCase& c :
         {TCase{1, 16}, TCase{16, 16}, TCase{17, 32}, TCase{88, 96}, TCase{168, 176}, TCase{512, 512}}) {
        SCOPED_TRACE(c.size);
        CObjectPool pool;
        const CObjectPool::TUsage before = pool.Usage();
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 100; ++i) {
            auto* p = static_cast<unsigned char*>(pool.Allocate(c.size));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % CObjectPool::kGrain, 0u);
            // Each block must start where the rounded size of the one before ends. That needs all
            // 100 in one region, which for 512 bytes means 51,200 bytes after the header.
            if (!blocks.empty()) EXPECT_EQ(p, blocks.back() + c.rounded);
            // Every block is filled with its own index and read back only after all are written,
            // so a later block overlapping an earlier one's last byte would show.
            std::memset(p, i, c.size);
            blocks.push_back(p);
        }
        for (int i = 0; i < 100; ++i) EXPECT_EQ(blocks[i][c.size - 1], i);
        EXPECT_EQ(pool.Usage().blocks - before.blocks, 100);
        // The pool counts rounded sizes: 100 blocks of 88 bytes add 9600, not 8800.
        EXPECT_EQ(pool.Usage().bytes - before.bytes, int64_t(100 * c.rounded));
        for (unsigned char* p : blocks) pool.Free(p, c.size);
        EXPECT_EQ(pool.Usage().blocks, before.blocks);
        EXPECT_EQ(pool.Usage().bytes, before.bytes);
    }
}

// A score freed and built again lies in address order as before, whatever the order of the frees.
TEST(ObjectPoolTest, EmptiedRegionStartsOverInAddressOrder) {
    CObjectPool pool;
    std::vector<void*> first;
    // Even indices take 88 bytes and odd ones 168, so two size classes share the region. The frees
    // below must work out the size from the index in the same way.
    for (int i = 0; i < 100; ++i) first.push_back(pool.Allocate(i % 2 == 0 ? 88 : 168));
    for (int i = 99; i >= 0; --i) pool.Free(first[i], i % 2 == 0 ? 88 : 168);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(pool.Allocate(i % 2 == 0 ? 88 : 168), first[i]) << i;
    for (int i = 0; i < 100; ++i) pool.Free(first[i], i % 2 == 0 ? 88 : 168);
}

TEST(ObjectPoolTest, FreedBlockServesItsOwnSizeClassOnly) {
    CObjectPool pool;
    void* a = pool.Allocate(88);
    // This block keeps the region from becoming empty. An emptied region starts over, and the
    // 40-byte request could then rightly get the address of the first block.
    void* keep = pool.Allocate(88);
    pool.Free(a, 88);
    void* other = pool.Allocate(40);
    EXPECT_NE(other, a);
    EXPECT_EQ(pool.Allocate(81), a);  // 81 to 96 bytes share the class
    // Freeing with 81 matches an allocation of 88 because both round to 96; a size from another
    // class would not do.
    pool.Free(a, 81);
    pool.Free(keep, 88);
    pool.Free(other, 40);
    EXPECT_EQ(pool.Usage().blocks, 0);
}

TEST(ObjectPoolTest, LargeBlocksComeFromTheHeap) {
    CObjectPool pool;
    // The first size is one byte past the pool's limit. Heap blocks appear in neither the block
    // count nor the region count.
    for (std::size_t size : {CObjectPool::kLargest + 1, std::size_t(4096), std::size_t(1) << 20}) {
        void* p = pool.Allocate(size);
        std::memset(p, 1, size);
        EXPECT_EQ(pool.Usage().blocks, 0);
        EXPECT_EQ(pool.Usage().regions, 0);
        pool.Free(p, size);
    }
}

// A big score freed gives its regions back to the system but for the one blocks are cut from and
// one kept for the next score, whatever the order of the frees.
TEST(ObjectPoolTest, EmptyRegionsGoBackToTheSystem) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        CObjectPool pool;
        std::vector<void*> blocks;
        // Five regions' worth of blocks fills five regions exactly, with no sixth begun.
        for (std::size_t i = 0; i < 5 * kBlocksPerRegion; ++i)
            blocks.push_back(pool.Allocate(CObjectPool::kLargest));
        EXPECT_EQ(pool.Usage().regions, 5);
        if (reverse) std::reverse(blocks.begin(), blocks.end());
        for (void* p : blocks) pool.Free(p, CObjectPool::kLargest);
        EXPECT_EQ(pool.Usage().blocks, 0);
        // At least three of the five must have gone back by now.
        EXPECT_LE(pool.Usage().regions, 2);
        // The next score reuses what was kept before it takes more.
        blocks.clear();
        for (std::size_t i = 0; i < kBlocksPerRegion; ++i)
            blocks.push_back(pool.Allocate(CObjectPool::kLargest));
        EXPECT_LE(pool.Usage().regions, 2);
        for (void* p : blocks) pool.Free(p, CObjectPool::kLargest);
    }
}

// Blocks freed among live ones keep their region; the region goes once its last block is freed.
TEST(ObjectPoolTest, RegionStaysWhileOneBlockLives) {
    CObjectPool pool;
    std::vector<void*> first;
    for (std::size_t i = 0; i < kBlocksPerRegion; ++i) first.push_back(pool.Allocate(CObjectPool::kLargest));
    std::vector<void*> second;
    // Two more regions' worth moves the cutting on, so the first region is no longer the current
    // one and could be released if it were empty.
    for (std::size_t i = 0; i < 2 * kBlocksPerRegion; ++i)
        second.push_back(pool.Allocate(CObjectPool::kLargest));
    ASSERT_EQ(pool.Usage().regions, 3);
    void* survivor = first[first.size() / 2];
    for (void* p : first)
        if (p != survivor) pool.Free(p, CObjectPool::kLargest);
    EXPECT_EQ(pool.Usage().regions, 3);
    // Writing the whole block would touch released memory if its region had gone back too early.
    std::memset(survivor, 7, CObjectPool::kLargest);
    // Its freed blocks are handed out again before any new ones.
    void* again = pool.Allocate(CObjectPool::kLargest);
    EXPECT_EQ(RegionOf(again), RegionOf(survivor));
    pool.Free(again, CObjectPool::kLargest);
    pool.Free(survivor, CObjectPool::kLargest);
    for (void* p : second) pool.Free(p, CObjectPool::kLargest);
    EXPECT_EQ(pool.Usage().blocks, 0);
    EXPECT_LE(pool.Usage().regions, 2);
}

// A load builds on a worker and the main thread frees; workers allocate side by side.
TEST(ObjectPoolTest, ThreadsAllocateAndFreeEachOthersBlocks) {
    CObjectPool pool;
    std::vector<void*> built;
    std::thread loader([&] {
        // Sizes run from 16 to 315 and are computed again from the index when the main thread
        // frees the blocks. The join between the two loops makes the vector safe to read there.
        for (int i = 0; i < 10000; ++i) built.push_back(pool.Allocate(16 + i % 300));
    });
    loader.join();
    for (std::size_t i = 0; i < built.size(); ++i) pool.Free(built[i], 16 + i % 300);
    EXPECT_EQ(pool.Usage().blocks, 0);

    std::vector<std::thread> workers;
    // Each worker counts in its own element, so the counters need no lock; they are read after the
    // joins.
    std::vector<int> damaged(4, 0);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&pool, &damaged, w] {
            // Seeding with the worker's number gives each worker the same sequence of requests in
            // every run.
            std::mt19937 random(w);
            std::vector<std::pair<unsigned char*, std::size_t>> live;
            for (int i = 0; i < 20000; ++i) {
                // About two draws in three allocate, so the live set keeps growing while blocks of
                // mixed age are freed.
                if (live.empty() || random() % 3 != 0) {
                    const std::size_t size = 1 + random() % CObjectPool::kLargest;
                    auto* p = static_cast<unsigned char*>(pool.Allocate(size));
                    // The mark is 1 to 4 by worker. A block also given to another worker would
                    // carry a foreign mark in its first or last byte.
                    std::memset(p, w + 1, size);
                    live.emplace_back(p, size);
                } else {
                    const std::size_t k = random() % live.size();
                    // A copy, not a reference, since the entry is overwritten by the last one
                    // before it is dropped.
                    auto [p, size] = live[k];
                    if (p[0] != w + 1 || p[size - 1] != w + 1) ++damaged[w];
                    pool.Free(p, size);
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, size] : live) pool.Free(p, size);
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(damaged, std::vector<int>(4, 0));
    EXPECT_EQ(pool.Usage().blocks, 0);
    EXPECT_EQ(pool.Usage().bytes, 0);
}

// The process's pool, which the address sanitizer's builds leave to the heap.
TEST(ObjectPoolTest, ProcessPoolCountsItsBlocks) {
    // Other code in the process may hold pool blocks already, so only differences mean anything
    // here.
    const CObjectPool::TUsage before = qv::PoolUsage();
    void* p = qv::PoolAllocate(88);
    const CObjectPool::TUsage during = qv::PoolUsage();
    // A zero while a block is held means that the pool is not in use. The block is freed first
    // because the skip returns from the test.
    if (during.handedOut == 0) {
        qv::PoolFree(p, 88);
        GTEST_SKIP() << "the pool leaves the blocks to the heap in this build";
    }
    EXPECT_EQ(during.blocks - before.blocks, 1);
    EXPECT_EQ(during.handedOut - before.handedOut, 1);
    qv::PoolFree(p, 88);
    EXPECT_EQ(qv::PoolUsage().blocks, before.blocks);
}

}  // namespace
