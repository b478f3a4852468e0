#pragma once

#include <cstdint>

constexpr int kLineListEntries = 200;
constexpr int kMaxLineSegments = 198;

// Words of a segment entry.
enum ELineWord : int {
    kLineLeft = 0,
    kLineLeftRow = 1,
    kLineRight = 2,
    kLineRightRow = 3,
    kLineWideLeft = 4,
    kLineWideRight = 5,
    kLineRow = 6,
    kLineFirstRow = 7,
    kLineSlope = 8,
};

// Header words of entry 0.
enum ELineHeaderWord : int {
    kListCount = 0,
    kListMeanLength = 1,
    kListCollected = 4,
    kListSpacing = 5,
    kListSmallerDistance = 8,
    kListMergeDistance = 9,
};

// The long horizontal lines of a page: entry 0 the header, entries 1 … n the segments from the top.
struct TLineList {
    int16_t entries[kLineListEntries][10];

    int16_t& Header(int word) { return entries[0][word]; }
    int16_t* Segment(int i) { return entries[i]; }
};
static_assert(sizeof(TLineList) == 4000);
