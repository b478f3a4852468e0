#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
