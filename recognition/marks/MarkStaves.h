#pragma once

#include <cstdint>

struct TStaveTable;

// The top and bottom staff lines of a stave of the table at column x; false without that stave.
bool MarkStaffLines(const TStaveTable* table, int stave, int x, int32_t& top, int32_t& bottom);
