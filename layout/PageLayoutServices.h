#pragma once

#include "layout/SpacingServices.h"

// The layout services a document attaches to its score: the spacing services, and the pages and
// lines of the parts.
class CPageLayoutServices : public CSpacingServices {
public:
    // The whole part is broken again; with the score's layout mode 3 onto one line.
    void RelayoutPart(CPart& part, int32_t fromColumn) override;
};
