#pragma once

#include <cstddef>
#include <cstdint>

namespace qvfuzz {

// Measures, through the sanitizer's allocation hooks, the most bytes held by allocations made
// while the meter lives, above what was held when it began. Without the hooks Peak() answers 0.
class TAllocationMeter {
public:
    TAllocationMeter();
    ~TAllocationMeter();
    TAllocationMeter(const TAllocationMeter&) = delete;
    TAllocationMeter& operator=(const TAllocationMeter&) = delete;

    size_t Peak() const;
};

}  // namespace qvfuzz
