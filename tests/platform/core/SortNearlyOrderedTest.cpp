/*
 * Sorts four patterns of keys at five lengths and checks both the result and its cost. The order
 * must equal that of std::stable_sort, and the number of element moves must stay within a bound
 * set for each pattern. The items make both visible: each carries its place in the input and
 * raises a shared counter whenever it is moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/SortNearlyOrdered.h"

namespace {

// A key with its place in the input, so that stability can be seen, counting its moves.
struct TItem {
    int key = 0;
    int order = 0;
    long* moves = nullptr;

    TItem(int k, int o, long* m) : key(k), order(o), moves(m) {}
    // With copying deleted, the sort has to move its elements, and no transfer of an item escapes
    // the counter.
    TItem(const TItem&) = delete;
    TItem(TItem&& other) noexcept : key(other.key), order(other.order), moves(other.moves) { ++*moves; }
    TItem& operator=(TItem&& other) noexcept {
        key = other.key;
        order = other.order;
        moves = other.moves;
        ++*moves;
        return *this;
    }
};

struct TCase {
    const char* name;
    std::vector<int> (*keys)(int n);
    // Moves allowed per element, times log2(n) when `logarithmic`.
    double movesPerElement;
    bool logarithmic;
};

std::vector<int> Ascending(int n) {
    std::vector<int> keys;
    // Keys come in runs of three, 0 0 0 1 1 1, so that there are equal ones to keep in order.
    for (int i = 0; i < n; ++i) keys.push_back(i / 3);
    return keys;
}

std::vector<int> Descending(int n) {
    std::vector<int> keys;
    // For n = 5 this gives 1 1 1 0 0. Simply reversing the range would turn the equal keys round
    // and fail the stability check.
    for (int i = 0; i < n; ++i) keys.push_back((n - i) / 3);
    return keys;
}

// In order but for the last, which belongs at the front: one head changed pitch.
std::vector<int> LastToFront(int n) {
    std::vector<int> keys = Ascending(n);
    // Needs n of at least 1, as an empty vector has no last element.
    keys.back() = -1;
    return keys;
}

std::vector<int> Scattered(int n) {
    std::vector<int> keys;
    // The keys jump about, starting 0, 856, 703, and stay below 1009, so 4096 elements hold many
    // equal ones.
    for (int i = 0; i < n; ++i) keys.push_back(int((i * 7919L) % 1009));
    return keys;
}

TEST(SortNearlyOrdered, SortsStablyWithMovesWithinTheBound) {
    // A bound of 0 means that input already in order must not be moved at all. One element out of
    // place may cost 4 moves per element, without the logarithm.
    const TCase cases[] = {
        {"ascending", Ascending, 0, false},
        {"one out of place", LastToFront, 4, false},
        {"descending", Descending, 8, true},
        {"scattered", Scattered, 8, true},
    };
    for (const TCase& c : cases) {
        for (int n : {1, 2, 5, 64, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " elements");
            long moves = 0;
            std::vector<TItem> items;
            items.reserve(size_t(n));
            const std::vector<int> keys = c.keys(n);
            for (int i = 0; i < n; ++i) items.emplace_back(keys[size_t(i)], i, &moves);
            std::vector<std::pair<int, int>> expected;
            for (int i = 0; i < n; ++i) expected.emplace_back(keys[size_t(i)], i);
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });

            // Only moves made by the sort itself are to count, not any from building the vector.
            moves = 0;
            qv::SortNearlyOrdered(items.begin(), items.end(),
                                  [](const TItem& a, const TItem& b) { return a.key < b.key; });

            std::vector<std::pair<int, int>> sorted;
            for (const TItem& item : items) sorted.emplace_back(item.key, item.order);
            EXPECT_EQ(sorted, expected);
            // For 4096 scattered elements the bound is 8 * 4096 * 12 = 393,216 moves. For n = 1
            // the logarithm is 0, and the floor of 1 keeps the bound at 8.
            const double bound =
                c.movesPerElement * n * (c.logarithmic ? std::max(1.0, std::log2(double(n))) : 1.0);
            EXPECT_LE(double(moves), bound);
        }
    }
}

}  // namespace
