#pragma once

#include <cstdint>

#include "score/symbols/base/MeasureSimplePosChunk.h"

// Base of the small point symbols of a measure (breath, dynamics, expression, pedal and rehearsal
// marks, tempo words): a kind, a width in staff spaces for the hit rectangle, one record body, one
// delete, one paste.
class CSimpleMeasureChunk : public CMeasureSimplePosChunk {
public:
    // Vertical position of most point symbols: two staff spaces above the top line of five.
    static constexpr int32_t kAboveStaff = 0x8800C00;

    CSimpleMeasureChunk(uint32_t tag, uint32_t id, int32_t verticalPosition);

    // A new symbol of the tag and kind at the position, through the transaction's creation atom when
    // it records; null when the measure does not hold a simple symbol with the new id afterwards.
    static CSimpleMeasureChunk* CreateInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t tag,
                                                int32_t kind, int32_t position);

    int32_t GetKind() const { return m_kind; }
    // Stores the kind without undo.
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetWidth() const { return m_width; }

    // Steps above and below the vertical position that the hit rectangle covers.
    virtual int32_t GetExtentAbove() const;
    virtual int32_t GetExtentBelow() const;
    // Recomputes the width from the kind or the text.
    virtual void UpdateWidth() = 0;
    // The value the value atoms carry: a tempo word's tempo, a dynamics mark's velocity; 0 and
    // ignored for the others.
    virtual int32_t GetValue() const;
    virtual void SetValue(int32_t value);

    void Read(CEnfReader& reader) override;
    void AfterLoad() override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsSimpleMeasureChunk() const override;
    void WriteBody(CEnfWriter& writer) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

protected:
    // The copy PasteCopy made, with its creation recorded and entered into the map; null when the
    // target did not take it.
    CSimpleMeasureChunk* PasteSimpleCopy(CMeasure* target, CUndoTransaction* transaction,
                                         CPasteAssociationsMap* pasteMap, int32_t offset);
    // Stores the hit rectangle of the x (column-relative plus origin) between the two heights.
    void StoreHitRect(CHitRectPool* pool, std::vector<int32_t>& rects, int32_t left, int32_t bottom, int32_t right,
                      int32_t top, int32_t anchor, uint32_t flags);

    int32_t m_width = 2;
    int32_t m_kind = 0;
};
