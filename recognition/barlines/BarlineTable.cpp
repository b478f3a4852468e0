/*
 * Edits stave lists in place, keeping records contiguous from index 1, with the header count one
 * past the last.
 */
#include "recognition/barlines/BarlineTable.h"

#include <algorithm>
#include <cstring>

int16_t& TBarlineRecord::Word(int k) {
    switch (k) {
    case 0: return left;
    case 1: return top;
    case 2: return right;
    case 3: return bottom;
    default: return kind;
    }
}

int TBarlineList::Used() const { return std::clamp(records[0].left - 1, 0, kBarlineListRecords - 1); }

bool TBarlineList::Insert(int j, const TBarlineRecord& record) {
    // A cleared list's 0 is taken as 1, so the first insert fills index 1 and leaves count 2.
    const int count = std::max<int>(Count(), 1);
    if (j < 1 || j > count || count >= kBarlineListRecords) return false;
    // The shift precedes the copy, so record must not refer to an entry after j.
    std::memmove(&records[j + 1], &records[j], sizeof(TBarlineRecord) * size_t(count - j));
    records[j] = record;
    Count() = int16_t(count + 1);
    return true;
}

bool TBarlineList::Remove(int j) {
    const int count = std::clamp<int>(Count(), 1, kBarlineListRecords);
    if (j < 1 || j >= count) return false;
    // With count 5 and j 2, records 3 and 4 move down.
    std::memmove(&records[j], &records[j + 1], sizeof(TBarlineRecord) * size_t(count - j - 1));
    Count() = int16_t(count - 1);
    return true;
}

void TBarlineTable::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
