#include "platform/core/ProgramHeap.h"

#include <cstdlib>

// <malloc.h> only where the GNU C library provides it: elsewhere it may be absent or an #error.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

void ConfigureProgramHeap() {
#if defined(__GLIBC__) && defined(M_MXFAST)
    // No fast lists; each thread's cache still hands the latest small blocks out again.
    mallopt(M_MXFAST, 0);
#endif
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    // One arena for every thread. What a progress job builds on its worker (a loaded score) is used
    // and freed on the main thread; from an arena of the worker's own, a 40-page load took 2 to 3 %
    // more CPU time than the same load from the main arena, and its cost varied more from one run of
    // the program to the next. Recognition on four workers ran no slower with one arena.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace qv
