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
}

}  // namespace qv
