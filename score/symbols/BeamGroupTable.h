#pragma once

#include <cstdint>
#include <map>
#include <mutex>

// How many 1/denominator notes make one beam group under a time signature. The MIDI side fills the
// process-wide table; automatic beaming reads it through LookupBeamGroup.
class CBeamGroupTable {
public:
    static constexpr int32_t kOuterDefault = 2;

    // Creates the denominator's map with the default, or replaces the default of an existing one.
    void SetDefault(int32_t denominator, int32_t count);
    // Sets one entry; a missing denominator map is created with the count as its default.
    void SetCount(int32_t numerator, int32_t denominator, int32_t count);
    // The entry; else the denominator's default; else the outer default.
    int32_t Lookup(int32_t numerator, int32_t denominator) const;

    static CBeamGroupTable& Instance();

private:
    struct TInner {
        int32_t defaultCount = kOuterDefault;
        std::map<int32_t, int32_t> counts;
    };
    mutable std::mutex m_mutex;
    std::map<int32_t, TInner> m_byDenominator;
};

int32_t LookupBeamGroup(int32_t numerator, int32_t denominator);
