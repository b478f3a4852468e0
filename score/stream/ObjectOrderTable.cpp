#include "score/stream/ObjectOrderTable.h"

#include "platform/core/EnfVersion.h"

namespace {

struct TRankEntry {
    char tag[5];
    int rank;
};

// Ranks 38 to 41 are not used; "tre-" ranks before "tre~", unlike every other spanner family.
constexpr TRankEntry kRanks[] = {
    {"scor", 0},  {"part", 1},  {"staf", 2},  {"syst", 3},  {"brln", 4},  {"meas", 5},  {"vert", 6},
    {"stem", 7},  {"tstm", 7},  {"rest", 8},  {"note", 9},  {"tnot", 9},  {"clef", 10}, {"bea~", 11},
    {"bea-", 12}, {"temp", 13}, {"dyns", 14}, {"pedl", 15}, {"brth", 16}, {"fing", 17}, {"slu~", 18},
    {"slu-", 19}, {"slu[", 20}, {"slu]", 21}, {"tie~", 22}, {"tie-", 23}, {"gli~", 24}, {"gli-", 25},
    {"dyn~", 26}, {"dyn-", 27}, {"dyn[", 28}, {"dyn]", 29}, {"cre~", 30}, {"cre-", 31}, {"cre[", 32},
    {"cre]", 33}, {"acc~", 34}, {"acc-", 35}, {"acc[", 36}, {"acc]", 37}, {"al8~", 42}, {"al8-", 43},
    {"al8[", 44}, {"al8]", 45}, {"tri~", 46}, {"tri-", 47}, {"tri[", 48}, {"tri]", 49}, {"tup~", 50},
    {"tup-", 51}, {"tup[", 52}, {"tup]", 53}, {"ped~", 54}, {"ped-", 55}, {"ped^", 56}, {"oss~", 57},
    {"oss-", 58}, {"oss[", 59}, {"oss]", 60}, {"guch", 61}, {"tmsg", 62}, {"kysg", 63}, {"repe", 64},
    {"arpg", 65}, {"text", 66}, {"chpr", 67}, {"kepr", 68}, {"ctrl", 69}, {"bend", 70}, {"meta", 71},
    {"sysx", 72}, {"expr", 73}, {"tre-", 74}, {"tre~", 75}, {"pchg", 76}, {"pdv~", 77}, {"lpv~", 78},
};

static_assert(sizeof(kRanks) / sizeof(kRanks[0]) == TObjectOrderTable::kTagCount);

}  // namespace

TObjectOrderTable::TObjectOrderTable() {
    for (const TRankEntry& entry : kRanks) {
        m_ranks.emplace(enf::Tag(entry.tag), entry.rank);
    }
}

const TObjectOrderTable& TObjectOrderTable::Get() {
    static const TObjectOrderTable table;
    return table;
}

int TObjectOrderTable::GetRank(uint32_t tag) const {
    auto found = m_ranks.find(tag);
    return found != m_ranks.end() ? found->second : 0;
}
