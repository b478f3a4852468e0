#pragma once

// Allocations made through operator new anywhere in the benchmark program so far (the operators are
// replaced in SignatureBench.cpp), so that a pass can be checked for making none.
namespace qvbench {

long AllocationCount();

}  // namespace qvbench
