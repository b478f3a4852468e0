#pragma once

#include <cstdint>

class CPart;
class CSystem;
class CUndoTransaction;
class CVerticalEventChunk;

// What the model asks of the layout layer after an edit: spacing columns and laying a part out
// on pages and lines. The layout layer implements it and the document attaches it to the score;
// a score without one (model-only code, recognition before a window shows it) skips these steps.
class ILayoutServices {
public:
    virtual ~ILayoutServices() = default;

    // Re-spaces the measures of one column after its content changed.
    virtual void SpaceColumn(CSystem& column) = 0;
    // Lays the part out again from the given column onward: pages, lines and staff entries.
    virtual void RelayoutPart(CPart& part, int32_t fromColumn) = 0;
    // Chooses the string and fret of every tablature note of the column, through the transaction,
    // for a hand near the given fret. A layout without a fingering leaves the notes as they are.
    virtual void AssignTabStrings(CUndoTransaction* /*transaction*/, CVerticalEventChunk& /*column*/,
                                  int32_t /*handPosition*/) {}
};
