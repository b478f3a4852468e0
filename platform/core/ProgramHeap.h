#pragma once

namespace qv {

// The heap settings the program runs with (the benchmarks make them too). Call it once, as the
// first thing in main, before any thread starts: the GNU C library's mallopt is not thread-safe.
// With that library small blocks go back to the heap when freed instead of waiting in its fast
// lists: the heap sweeps those lists whenever a freed block joins its free neighbours into 64 KB
// or more, and freeing a big score swept every note head freed before, long out of the cache,
// again and again. All threads allocate from one arena of that library, so that what a job's worker
// builds for the main thread comes from the main thread's heap. Other libraries are left as they are.
void ConfigureProgramHeap();

}  // namespace qv
