#include "recognition/locate/LocExc.h"
#include "recognition/stems/LocStem.h"

// The arc test of the end regions, the marks around a chord and the grace notes come with their
// own stage; until then they find nothing.

bool CLocStem::IsArcAtEnds(const int32_t*) const { return false; }

int CLocStem::DetectEndFeatures(CStaveParams&) { return 0; }

int CLocStem::ClearMarksOnLedgerLines(const TRect&, CStaveParams&) { return 0; }

int CLocStem::FindGraceNote(CStaveParams&, TRect&, int32_t&) { return 0; }
