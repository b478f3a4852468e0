#pragma once

#include <cstdint>

#include "recognition/staves/StaveTable.h"

// Kind bits of a barline record.
constexpr int16_t kBarlineRejected = 0;
constexpr int16_t kBarlineWeak = 1;
constexpr int16_t kBarlineThin = 2;
constexpr int16_t kBarlineThick = 4;
constexpr int16_t kBarlineStart = 8;
constexpr int16_t kBarlineDots = 0x10;
constexpr int16_t kBarlineWide = 32;  // gap table: a segment left of the stave; barline table: very wide

// One stroke: its columns [left, right), its rows [top, bottom) and its kind; five 16-bit words.
struct TBarlineRecord {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
    int16_t kind;
    int16_t& Word(int k);
};
static_assert(sizeof(TBarlineRecord) == 10);

constexpr int kBarlineListRecords = 150;

// The barlines of one stave: record 0 is the header (word 0 the count c; records 1 … c - 1 are in
// use), 1,500 bytes.
struct TBarlineList {
    TBarlineRecord records[kBarlineListRecords];

    int16_t& Count() { return records[0].left; }
    int16_t Count() const { return records[0].left; }
    int16_t& Word(int k) { return records[0].Word(k); }
    // Records in use (count - 1, never below 0 or above the list).
    int Used() const;
    // Inserts a copy of `record` at index j (1 … count), moving the later records up; false when full.
    bool Insert(int j, const TBarlineRecord& record);
    // Removes record j, moving the later records down (the last one stays behind the count); false
    // when j is not in use.
    bool Remove(int j);
};
static_assert(sizeof(TBarlineList) == 1500);

// One list per stave of the stave table, 54,000 bytes: the barline table of the page and the gap
// table of the segments between bar-connected staves share this layout.
struct TBarlineTable {
    TBarlineList lists[kMaxStaves];

    void Clear();
};
static_assert(sizeof(TBarlineTable) == 54000);
