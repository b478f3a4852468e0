#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qv {

// Sorts [first, last) stably by `less`. A range nearly in order (a chord after one head changed
// pitch) is sorted in place by insertion, without allocating; once the insertions have moved more
// elements than twice the length, std::stable_sort takes the whole range, so a range far from order
// (heads read in reverse) costs O(n log n) rather than O(n^2). The insertions keep the sorted prefix
// stable, so handing over keeps the sort stable.
template <typename It, typename Less>
void SortNearlyOrdered(It first, It last, Less less) {
    if (first == last) return;
    std::ptrdiff_t budget = 2 * std::distance(first, last);
    for (It next = std::next(first); next != last; ++next) {
        if (!less(*next, *std::prev(next))) continue;
        const It place = std::upper_bound(first, next, *next, less);
        budget -= std::distance(place, next);
        if (budget < 0) {
            std::stable_sort(first, last, less);
            return;
        }
        std::rotate(place, next, std::next(next));
    }
}

}  // namespace qv
