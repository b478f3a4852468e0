#pragma once

#include <cstdint>

class CHitRectPool;
class CMeasure;
class CUndoTransaction;

// One staff on one laid-out line of music, as the score model asks it: where the line starts, the
// measures it shows side by side and the records it lists. The layout implements it; the model
// only holds pointers to it in hit rectangles and layout records.
class CLayoutStaff {
public:
    virtual ~CLayoutStaff() = default;

    // X of the line's first column, in 1/9144 inch.
    virtual int32_t GetXOrigin() const = 0;
    // Staff space of the line, in 1/9144 inch.
    virtual int32_t GetStaffSpace() const = 0;
    // Right end of the staff on the line.
    virtual int32_t GetRightEnd() const = 0;
    // X where the measure's column starts on the line (the origin plus the widths of the columns
    // before it); false when the line does not show the measure.
    virtual bool FindMeasureX(const CMeasure* measure, int32_t& x) const = 0;
    // The measure whose column holds x, with x as an offset inside that column; null when none.
    virtual CMeasure* FindColumnAt(int32_t x, int32_t& offset) const = 0;
    virtual CMeasure* GetFirstMeasure() const = 0;
    virtual CMeasure* GetLastMeasure() const = 0;
    // The record at the index leaves the line's list.
    virtual void ForgetRecord(int32_t index) = 0;
    // The hit rectangle at the index of the pool went back to it and leaves the line's lists.
    virtual void ForgetHitRect(const CHitRectPool* pool, int32_t index) {}
    // Moves every selected record of the line by (dx, dy) as a drag of the kind.
    virtual void MoveSelectedRecords(int32_t dx, int32_t dy, int32_t kind, CUndoTransaction* transaction) = 0;
};
