#include "layout/PageLayoutServices.h"

#include "layout/PageBreaker.h"

void CPageLayoutServices::SpaceColumn(CSystem& column) {}

void CPageLayoutServices::RelayoutPart(CPart& part, int32_t fromColumn) {
    CPageBreaker::RelayoutPart(part);
}
