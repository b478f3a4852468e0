#include "recognition/stems/LocStem.h"

int CLocStem::DetectEndStrokes(CStaveParams&) { return 0; }
