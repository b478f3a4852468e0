/*
 * Keeps vectors of measure pointers sorted by the index of the system each measure stands in, and
 * searches them by bisection on that index. The keys are read from the measures at every call, so
 * the order holds only while the indexes do. Insert, Remove and Contains all locate a measure
 * through Find, which falls back to a plain scan.
 */
#include "score/symbols/base/ColumnOrderedMeasures.h"

#include <algorithm>

#include "score/containers/Measure.h"
#include "score/containers/System.h"

namespace column_order {

namespace {
// The largest int, so that a measure without a column sorts behind the real indexes.
constexpr int kNoColumn = 0x7FFFFFFF;
}

int ColumnIndexOf(const CMeasure* measure) {
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    const int index = column != nullptr ? column->GetIndex() : kNoColumn;
    return index >= 0 ? index : kNoColumn;
}

std::vector<CMeasure*>::iterator Find(std::vector<CMeasure*>& list, const CMeasure* measure) {
    if (!list.empty() && list.back() == measure) return list.end() - 1;
    const int index = ColumnIndexOf(measure);
    if (index != kNoColumn) {
        const auto at = std::lower_bound(list.begin(), list.end(), index,
                                         [](const CMeasure* m, int column) { return ColumnIndexOf(m) < column; });
        // Several measures can share a column: bisection gives the first of them, and the walk
        // compares pointers.
        for (auto it = at; it != list.end() && ColumnIndexOf(*it) == index; ++it) {
            if (*it == measure) return it;
        }
    }
    return std::find(list.begin(), list.end(), measure);
}

void Insert(std::vector<CMeasure*>& list, CMeasure* measure) {
    if (measure == nullptr) return;
    const int index = ColumnIndexOf(measure);
    // A measure in a column after the last one's is not in the list yet and goes at the end: a
    // staff linked from left to right costs one step per measure.
    if (index != kNoColumn && (list.empty() || ColumnIndexOf(list.back()) < index)) {
        list.push_back(measure);
        return;
    }
    if (Find(list, measure) != list.end()) return;
    // The upper bound keeps insertion order within a column: with columns 1, 2, 2, 4 a new 2 goes
    // just before the 4.
    const auto at = std::upper_bound(list.begin(), list.end(), index,
                                     [](int column, const CMeasure* m) { return column < ColumnIndexOf(m); });
    list.insert(at, measure);
}

void Remove(std::vector<CMeasure*>& list, const CMeasure* measure) {
    const auto at = Find(list, measure);
    if (at != list.end()) list.erase(at);
}

bool Contains(const std::vector<CMeasure*>& list, const CMeasure* measure) {
    // Find only reads the list.
    auto& searched = const_cast<std::vector<CMeasure*>&>(list);
    return Find(searched, measure) != searched.end();
}

}  // namespace column_order
