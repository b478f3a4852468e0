#include "platform/core/ProgramHeap.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace qv {

void ConfigureProgramHeap() {
#if defined(M_MXFAST)
    // No fast lists; each thread's cache still hands the latest small blocks out again.
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace qv
