#pragma once

// Allocations made through operator new anywhere in the benchmark program so far (the operators are
// replaced in SignatureBench.cpp) and blocks the object pool handed out, so that a pass can be
// checked for making none.
namespace qvbench {

long AllocationCount();

// The heap blocks and their usable bytes the calling thread allocated less those it freed between
// StartHeapTally and StopHeapTally, with the object pool's (the whole process's) in the meantime:
// what a build leaves on the heap, or (negative) what a teardown gives back. Only a thread that
// tallies pays for it.
struct THeapTally {
    long blocks = 0;
    long bytes = 0;
};
void StartHeapTally();
THeapTally StopHeapTally();

}  // namespace qvbench
