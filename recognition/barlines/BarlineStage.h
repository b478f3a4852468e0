#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/barlines/BarlineTable.h"

struct TStaveTable;

// A barline handed to the symbol stage's barline locator: its stave, then left, top, right, bottom.
struct TRegisteredBarline {
    int32_t stave;
    int32_t rect[4];
};

// What the barline stages of one page write and work in. The barline stage writes the barline table
// and the gap segments between bar-connected staves; the measure stage splits the table's lists into
// measures; the barline register hands the barlines and their gap segments on, sorted by stave, then
// left x. The rest is the barline search's work memory.
struct TBarlineStage {
    std::unique_ptr<TBarlineTable> barlines;
    std::unique_ptr<TBarlineTable> gaps;
    std::vector<TRegisteredBarline> registered;
    TBarlineList* current = nullptr;  // the list of the stave being searched
    int16_t runs[200] = {};           // the run list shared by the candidate tests
    std::vector<int16_t> profile;     // the candidate tests' profile area: 2,000 values or the page width
    std::vector<int16_t> columns;     // the page pass's column profiles
};

// The barline register stage: every barline of the staves' lists, each followed by the gap
// segments whose left edge lies within two small units of its own, into `registered` (cleared by
// the page driver), ordered by stave, then left x.
void RegisterPageBarlines(const TStaveTable& table, int smallUnit, TBarlineStage& stage);
// One barline into `registered`, after those of its stave that do not start right of it.
void RegisterBarline(TBarlineStage& stage, int32_t stave, const int32_t rect[4]);
