#pragma once

#include "recognition/signatures/TimeCode.h"

// The signature the staves of a system agree on: numerators and denominators vote apart, symbols
// together; none when the staves do not agree.
TTimeCode VoteTimeSignature(const TTimeCode* codes, int count);
