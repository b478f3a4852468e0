#pragma once

#include <cstdint>
#include <map>

// How many 1/denominator notes make one beam group under a time signature. Automatic beaming reads
// the standard table through LookupBeamGroup; the table is built on first use and never changes.
class CBeamGroupTable {
public:
    static constexpr int32_t kOuterDefault = 2;

    // Creates the denominator's map with the default, or replaces the default of an existing one.
    void SetDefault(int32_t denominator, int32_t count);
    // Sets one entry; a missing denominator map is created with the count as its default.
    void SetCount(int32_t numerator, int32_t denominator, int32_t count);
    // The entry; else the denominator's default; else the outer default.
    int32_t Lookup(int32_t numerator, int32_t denominator) const;

    // The groups of 2/x, 4/x and 8/x time signatures; built once, safe to read from any thread.
    static const CBeamGroupTable& Standard();

private:
    struct TInner {
        int32_t defaultCount = kOuterDefault;
        std::map<int32_t, int32_t> counts;
    };
    std::map<int32_t, TInner> m_byDenominator;
};

int32_t LookupBeamGroup(int32_t numerator, int32_t denominator);
