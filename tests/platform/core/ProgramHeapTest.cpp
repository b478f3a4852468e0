#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/ProgramHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ASAN 1
#endif

namespace {

#if defined(__GLIBC__) && defined(M_MXFAST) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)

// Frees more small blocks of one size than the thread's cache keeps, then exits with 0 when the
// heap's fast lists hold nothing and 1 when they hold the blocks.
[[noreturn]] void FreeSmallBlocksAndExit(bool configure) {
    if (configure) qv::ConfigureProgramHeap();
    void* volatile blocks[32];
    for (void* volatile& block : blocks) block = std::malloc(40);
    for (void* volatile& block : blocks) std::free(block);
    std::_Exit(mallinfo2().fsmblks == 0 ? 0 : 1);
}

// In a child process each, so that the setting stays out of the other tests.
TEST(ProgramHeapDeathTest, FreedSmallBlocksSkipTheFastLists) {
#if defined(QV_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
    const struct {
        bool configure;
        int exitCode;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configure ? "configured" : "as the C library starts");
        EXPECT_EXIT(FreeSmallBlocksAndExit(c.configure), testing::ExitedWithCode(c.exitCode), "");
    }
}

#endif

#if defined(__GLIBC__) && defined(M_ARENA_MAX)

// Allocates on a second thread, then exits with the number of heaps (arenas) the C library lists.
[[noreturn]] void AllocateOnAThreadAndExit(bool configure) {
    if (configure) qv::ConfigureProgramHeap();
    std::thread([]() {
        void* volatile block = std::malloc(64);
        std::free(block);
    }).join();
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) std::_Exit(100);
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++heaps;
    std::_Exit(heaps);
}

// In a fresh process each: a forked child would inherit the arenas of the test program's threads.
TEST(ProgramHeapDeathTest, AllThreadsAllocateFromOneArena) {
#if defined(QV_TEST_ASAN)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        bool configure;
        int heaps;
    } cases[] = {{false, 2}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configure ? "configured" : "as the C library starts");
        EXPECT_EXIT(AllocateOnAThreadAndExit(c.configure), testing::ExitedWithCode(c.heaps), "");
    }
}

#endif

}  // namespace
