#pragma once

#include "layout/SpacingServices.h"

// The layout services a document attaches to its score: the spacing services, and the pages and
// lines of the parts.
class CPageLayoutServices : public CSpacingServices {
public:
    // The whole part is broken again; with the score's layout mode 3 onto one line.
    void RelayoutPart(CPart& part, int32_t fromColumn) override;
    bool FindLineOfColumn(const CPart& part, int32_t columnIndex, TLineSpan& line) override;
    // A column width snapshot of the part, captured.
    std::unique_ptr<IColumnWidths> CaptureColumnWidths(CPart& part, IProgressJob* progress, bool relayout) override;
};
