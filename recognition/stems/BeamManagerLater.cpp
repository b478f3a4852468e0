#include "recognition/stems/LocStem.h"

// The count of further lines beyond a stem's tip comes with the line counting at the stem ends;
// until then a kneed beam's far stems keep the counts the beam search gave them.
void CLocStem::CountBeamLinesBeyondEnd(int32_t, CStaveParams&) {}
