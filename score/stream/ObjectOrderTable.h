#pragma once

#include <cstdint>
#include <unordered_map>

// The process-wide rank of every score-object tag used to sort copied objects so that containers
// come before what they hold and every object before the objects that refer to it. Built once,
// never changed.
class TObjectOrderTable {
public:
    // Number of ranked tags.
    static constexpr int kTagCount = 77;

    static const TObjectOrderTable& Get();

    // The rank of the tag; 0 when the tag has none.
    int GetRank(uint32_t tag) const;
    bool IsRanked(uint32_t tag) const { return m_ranks.count(tag) != 0; }

private:
    TObjectOrderTable();

    std::unordered_map<uint32_t, int> m_ranks;
};
