#pragma once

#include <cstdint>

// The signature the staves of a system agree on, from their codes (0 none, 2 cut, 4 common,
// top * 256 + bottom): numerators and denominators vote apart, symbols together; 0 when the
// staves do not agree.
int VoteTimeSignature(const int16_t* codes, int count);
