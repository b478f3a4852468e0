#include "layout/PageLayoutServices.h"

#include "layout/PageBreaker.h"

void CPageLayoutServices::RelayoutPart(CPart& part, int32_t fromColumn) { CPageBreaker::RelayoutPart(part); }
