#include "recognition/locate/LocExc.h"
#include "recognition/stems/LocStem.h"

// The head search, the arc test of the end regions, the mask painting and the accidental search
// come with the head recognition; until then they find nothing.

void CLocStem::RecognizeHeads(CStaveParams&) {
    if (stem.IsEmpty()) throw CLocExc_BadRect(stem.left, stem.top, stem.right, stem.bottom);
}

bool CLocStem::IsArcAtEnds(const int32_t*) const { return false; }

void CLocStem::MarkInMask(CSymbolMask&, int, CStaveParams&) {}

int CLocStem::FindAccidentals(CStaveParams&, int) { return 0; }
