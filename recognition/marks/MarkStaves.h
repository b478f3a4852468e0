#pragma once

#include <cstdint>

struct TStaveTable;

// The top and bottom staff lines of a stave of the table at column x; false without that stave.
bool MarkStaffLines(const TStaveTable* table, int stave, int x, int32_t& top, int32_t& bottom);

// The stave a dynamics or pedal mark at `rect` belongs to, `stave` being the nearest one. Such a
// mark stands under its stave: in the gap between two staves of one system it is the upper
// stave's unless it stands more than twice as far from that stave as from the lower one.
int MarkOwnerStave(const TStaveTable* table, int stave, const int32_t rect[4]);
