#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CLayoutLine;
class CLayoutStaffEntry;
class CMeasure;
class CStaff;
class CUndoTransaction;

// What an edit through the layout reads of a line before it changes the score: an edit may lay
// the part out again and so delete the line and its entries under it.
struct TEntryView {
    CStaff* staff = nullptr;
    std::vector<CMeasure*> measures;
    // 0 regular, 1 ossia above, 2 ossia below.
    int32_t ossiaKind = 0;
};

struct TLineView {
    std::vector<TEntryView> entries;
};

TEntryView ViewOfEntry(const CLayoutStaffEntry& entry);
TLineView ViewOfLine(const CLayoutLine& line);

// Every measure's chunks but texts (and, unless withClefs, clefs) move to the target measure of
// the same column; false when the lists differ in length.
bool MoveMeasureContents(CUndoTransaction* transaction, const std::vector<CMeasure*>& from,
                         const std::vector<CMeasure*>& to, bool withClefs = true);
void ClearAndHideMeasures(CUndoTransaction* transaction, const std::vector<CMeasure*>& measures);
// The staff deletion of one entry of the line, as one undo step.
void DeleteEntryMeasures(CUndoTransaction* transaction, const TLineView& line, size_t entryIndex);
