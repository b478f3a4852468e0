#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TLayoutBuffers;

// The stave stage's work memory on a worker: the end searches' profile buffer (held for one page's
// tracing), whether the tracing could not get its buffers, and the layout analyzer's buffers, kept
// between pages.
struct TStaveSearchWork {
    std::vector<int16_t> smallProjection;
    bool traceBufferFailed = false;
    std::unique_ptr<TLayoutBuffers> layoutBuffers;
};
