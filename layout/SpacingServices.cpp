#include "layout/SpacingServices.h"

#include "layout/ChordStacker.h"
#include "layout/ColumnSpacer.h"
#include "score/containers/System.h"

CSpacingServices::CSpacingServices() { CChordStacker::Install(); }

void CSpacingServices::SpaceColumn(CSystem& column, CUndoTransaction* transaction) {
    CColumnSpacer(column, transaction, true, 0, column.GetMeasureCount() - 1).Run();
}

void CSpacingServices::RelayoutPart(CPart&, int32_t) {}
