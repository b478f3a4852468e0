/*
 * Finds a beam group count in two steps, first by denominator and then by numerator, with a
 * fallback at each step.
 */
#include "score/symbols/notes/BeamGroupTable.h"

#include <utility>

void CBeamGroupTable::SetDefault(int32_t denominator, int32_t count) {
    m_byDenominator[denominator].defaultCount = count;
}

void CBeamGroupTable::SetCount(int32_t numerator, int32_t denominator, int32_t count) {
    auto [it, created] = m_byDenominator.try_emplace(denominator);
    if (created) it->second.defaultCount = count;
    it->second.counts[numerator] = count;
}

int32_t CBeamGroupTable::Lookup(int32_t numerator, int32_t denominator) const {
    const auto inner = m_byDenominator.find(denominator);
    if (inner == m_byDenominator.end()) return kOuterDefault;
    const auto entry = inner->second.counts.find(numerator);
    return entry != inner->second.counts.end() ? entry->second : inner->second.defaultCount;
}

const CBeamGroupTable& CBeamGroupTable::Standard() {
    static const CBeamGroupTable table = [] {
        CBeamGroupTable built;
        // The defaults go in first: had SetCount(2, 4, 1) been the first call for 4, its count of
        // 1 would have become that denominator's default.
        built.SetDefault(2, 1);
        built.SetDefault(4, 2);
        built.SetDefault(8, 3);
        // 4/4 finds 1 here; 5/4 has no entry and takes the default 2 set above; 4/16 misses the
        // outer map and gets kOuterDefault.
        for (const auto& [numerator, count] : {std::pair{2, 1}, {3, 1}, {4, 1}, {6, 3}}) {
            built.SetCount(numerator, 4, count);
        }
        for (const auto& [numerator, count] : {std::pair{3, 3}, {4, 2}, {6, 3}, {8, 2}, {9, 3}, {12, 3}}) {
            built.SetCount(numerator, 8, count);
        }
        return built;
    }();
    return table;
}

int32_t LookupBeamGroup(int32_t numerator, int32_t denominator) {
    return CBeamGroupTable::Standard().Lookup(numerator, denominator);
}
