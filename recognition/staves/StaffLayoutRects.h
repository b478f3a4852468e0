/*
 * Gives the analyzer's sources a union and an intersection of rectangles, and a clean-up for
 * owning lists whose deleted entries were left as null pointers.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "recognition/staves/StaffLayoutAnalyzer.h"

// Rectangle and list helpers shared by the sources of the staff layout analyzer.
namespace staff_layout {

inline TLayoutRect Union(const TLayoutRect& a, const TLayoutRect& b) {
    // An empty operand is ignored, so a union can be built up from a default rectangle.
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline TLayoutRect Intersect(const TLayoutRect& a, const TLayoutRect& b) {
    TLayoutRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    // Empty results become all zeros, whatever their edges were.
    return r.Empty() ? TLayoutRect{} : r;
}

template <typename T>
void DropNulls(std::vector<std::unique_ptr<T>>& list) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

}  // namespace staff_layout
