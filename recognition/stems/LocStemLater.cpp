#include "recognition/locate/LocExc.h"
#include "recognition/stems/LocStem.h"

// The arc test of the end regions comes with the marks around a chord; until then it finds nothing.

bool CLocStem::IsArcAtEnds(const int32_t*) const { return false; }

