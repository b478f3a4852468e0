#pragma once

#include <cstdint>

class CChunk;
class CLayoutRecordPool;
class CLayoutStaff;
class CUndoTransaction;

// Ties one chunk to one place on a laid-out line of music: a handle that the editor shows and drags.
struct TLayoutRecord {
    CLayoutRecordPool* pool = nullptr;
    int32_t index = -1;
    CLayoutStaff* owner = nullptr;
    CChunk* chunk = nullptr;
    // What dragging the record does to its chunk.
    int32_t kind = 0;
    int32_t classValue = 0;
    // Index of the partner record in the same pool, -1 when none.
    int32_t linkedIndex = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t value = 0;
    int32_t extra = 0;
    uint32_t flags = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    // Where the painter last drew the handle, in device units.
    int32_t deviceX = 0;
    int32_t deviceY = 0;

    // Makes the record ready: no owner, no partner, values cleared.
    void Init(CLayoutRecordPool* recordPool, int32_t recordIndex);
    // Stores the values and registers the record with the chunk.
    void Fill(int32_t newX, int32_t newY, int32_t newClassValue, CChunk* newChunk, int32_t newKind);
    // The chunk forgets the record, a partner is unlinked and the index goes back to the pool.
    void Release();
    bool IsInUse() const { return pool != nullptr; }

    // What a record answers about itself.
    struct TInfo {
        uint32_t linkId = 0;
        int32_t classValue = 0;
        int32_t kind = 0;
    };

    // Makes this record and the record at the index partners; earlier partners of either are
    // unlinked. An index outside the pool changes nothing.
    void LinkTo(int32_t otherIndex);
    // The partner record, or null.
    TLayoutRecord* GetLinked() const;
    void GetInfo(TInfo& out) const;
    bool IsChunkInSelection() const;
    // A drag of the record to (x, y) on its line becomes the chunk's own move.
    void DragTo(int32_t newX, int32_t newY, CUndoTransaction* transaction);
    void DragBy(int32_t dx, int32_t dy, CUndoTransaction* transaction);
    // Moves the line's whole selection when the chunk is selected, else drags this record.
    void DragSelectionOrTo(int32_t newX, int32_t newY, CUndoTransaction* transaction);
    // A spanner segment's members are marked again after a drag.
    void ResumeSpannerLayout();
};
