#pragma once

namespace qv {

// The heap settings the program runs with, made first thing in main (the benchmarks make them
// too). With the GNU C library small blocks go back to the heap when freed instead of waiting in
// its fast lists: the heap sweeps those lists whenever a freed block joins its free neighbours into
// 64 KB or more, and freeing a big score swept every note head freed before, long out of the cache,
// again and again. Other libraries are left as they are.
void ConfigureProgramHeap();

}  // namespace qv
