/*
 * Maps a numerator and denominator to a count in two steps, with a fallback at each, under one
 * mutex for readers and writers.
 */
#include "score/symbols/BeamGroupTable.h"

void CBeamGroupTable::SetDefault(int32_t denominator, int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byDenominator[denominator].defaultCount = count;
}

void CBeamGroupTable::SetCount(int32_t numerator, int32_t denominator, int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto [it, created] = m_byDenominator.try_emplace(denominator);
    // The first count of a new denominator doubles as its default: after SetCount(6, 8, 3) on an
    // empty table, Lookup(5, 8) gives 3. An earlier SetDefault is kept.
    if (created) it->second.defaultCount = count;
    it->second.counts[numerator] = count;
}

int32_t CBeamGroupTable::Lookup(int32_t numerator, int32_t denominator) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto inner = m_byDenominator.find(denominator);
    if (inner == m_byDenominator.end()) return kOuterDefault;
    const auto entry = inner->second.counts.find(numerator);
    return entry != inner->second.counts.end() ? entry->second : inner->second.defaultCount;
}

CBeamGroupTable& CBeamGroupTable::Instance() {
    static CBeamGroupTable table;
    return table;
}

int32_t LookupBeamGroup(int32_t numerator, int32_t denominator) {
    return CBeamGroupTable::Instance().Lookup(numerator, denominator);
}
