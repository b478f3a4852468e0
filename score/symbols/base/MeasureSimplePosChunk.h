#pragma once

#include <cstdint>

#include "score/symbols/base/MeasureChunk.h"

// A measure chunk with a free vertical position: a height word (staff step * 256 plus a fraction in
// the low byte, staff selector bits 0x2F000000).
class CMeasureSimplePosChunk : public CMeasureChunk {
public:
    static constexpr uint32_t kSelectorMask = 0x2F000000;
    static constexpr int32_t kOwnStaff = 0x08000000;
    // First file version whose record carries the hidden byte.
    static constexpr uint16_t kVersionHiddenByte = 582;
    // Layout record kind of the chunk's handle.
    static constexpr int32_t kRecordKind = 7;

    CMeasureSimplePosChunk(uint32_t tag, uint32_t id);

    void Read(CEnfReader& reader) override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                             TChunkHitRect* rect) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetVerticalPosition() const override;
    void SetVerticalPosition(CUndoTransaction* transaction, int32_t value) override;

    bool ChangeVerticalPosition(CUndoTransaction* transaction, int32_t value);
    // Stores the vertical position without undo.
    void SetVerticalPositionRaw(int32_t value) { m_verticalPosition = value; }

    // Where a drag to measure position e ends: the step to the previous (-1) or next (+1) measure of
    // the staff, and the position there. A chunk crosses one measure at most; at the ends of a line
    // it keeps a position outside the measure.
    struct TDragTarget {
        int32_t measureStep;
        int32_t position;
    };
    static TDragTarget ResolveDrag(int32_t e, bool firstOfLine, bool lastOfLine, bool hasPrevious,
                                   bool hasNext);

    // A word without any staff selector bit is the own staff's.
    static int32_t WithOwnStaffSelector(int32_t value);

protected:
    int32_t m_verticalPosition = 0;
};
