/*
 * Reports a broken invariant on stderr and ends the process with abort.
 */
#include "platform/core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

void AssertFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace qv
