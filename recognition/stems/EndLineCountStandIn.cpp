#include "recognition/stems/LocStem.h"

// Further lines at the stem ends come with the end-line counting; until then the end records
// keep what the end strokes gave them.
void CLocStem::CountBeamLinesAtEnd(int32_t, CStaveParams&) {}
