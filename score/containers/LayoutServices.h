#pragma once

#include <cstdint>

class CPart;
class CSystem;

// What the model asks of the layout layer after an edit: spacing columns and laying a part out
// on pages and lines. The layout layer implements it and the document attaches it to the score;
// a score without one (model-only code, recognition before a window shows it) skips these steps.
class ILayoutServices {
public:
    virtual ~ILayoutServices() = default;

    // Re-spaces the measures of one column after its content changed.
    virtual void SpaceColumn(CSystem& column) = 0;
    // Lays the part out again from the given column onward: pages, lines and staff entries. The
    // part keeps what is made (CPart::SetPageLayout); with the score's layout mode 3 every column
    // goes on one line of one page.
    virtual void RelayoutPart(CPart& part, int32_t fromColumn) = 0;
};
