#pragma once

#include "score/containers/LayoutServices.h"

// The layout services a document attaches to its score: pages and lines of the parts.
class CPageLayoutServices : public ILayoutServices {
public:
    void SpaceColumn(CSystem& column) override;
    // The whole part is broken again; with the score's layout mode 3 onto one line.
    void RelayoutPart(CPart& part, int32_t fromColumn) override;
};
