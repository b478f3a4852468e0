#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TLayoutBuffers;

// The stave stage's work memory on a worker: the end searches' profile buffer (held for one page's
// tracing), whether the tracing could not get its buffers, the lines it left outside its staves, and the layout analyzer's buffers, kept
// between pages.
struct TStaveSearchWork {
    std::vector<int16_t> smallProjection;
    bool traceBufferFailed = false;
    // Long lines of the last projection search that lie outside its staves with another such line
    // a staff space or two away: lines of a stave that was not made.
    int strayLines = 0;
    std::unique_ptr<TLayoutBuffers> layoutBuffers;
};
