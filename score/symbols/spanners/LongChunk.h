#pragma once

#include <cstdint>

#include "score/symbols/base/MeasureChunk.h"

class CLongChunkData;
class ISpannerPainter;

// One drawn segment of a spanner in one measure ('xxx~'). Segments are rebuilt from the data and
// never written; selection, voice, hiding and deletion are the data's.
class CLongChunk : public CMeasureChunk {
public:
    // Segments stand at the measure's end.
    static constexpr int32_t kSegmentPosition = 0x7FFF;
    // Handle record kinds: bit 1 drags the start anchor, 2 the end anchor, 4 sets the base position.
    static constexpr int32_t kHandleStart = 5;
    static constexpr int32_t kHandleEnd = 6;
    static constexpr int32_t kHandleClass = 3;
    static constexpr uint32_t kRecordDirectX = 2;

    CLongChunk(uint32_t tag, uint32_t id, CLongChunkData* data);
    ~CLongChunk() override;

    void Read(CEnfReader& reader) override;
    bool IsHidden() const override;
    void SetHiddenFlag(bool hidden) override;
    uint32_t GetLinkId() const override;
    bool IsPreselected() const override;
    void SetPreselected() override;
    void ClearPreselected() override;
    bool IsSelected() const override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // Drawing goes through the painter's spanner seam (DrawWith), which the layout calls.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void ChangeVoice(CUndoTransaction* transaction, int32_t voice) override;
    int32_t GetVoice() const override;
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override;
    bool IsLongChunk() const override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    // The common rectangle: start x to end x (plus the end extension when last), base height - below
    // to base height + above.
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;

    CLongChunkData* GetData() { return m_data; }
    const CLongChunkData* GetData() const { return m_data; }
    // The data forgets the segment before it is deleted.
    void ClearData() { m_data = nullptr; }
    bool IsFirstSegment() const;
    bool IsLastSegment() const;
    virtual int32_t GetBasePosition() const;
    CLongChunkData* GetLayoutData() { return m_data; }
    const CLongChunkData* GetLayoutData() const { return m_data; }
    // Draws the segment's part of the spanner through the painter.
    virtual void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {}

    int32_t GetStartOffset(int32_t staffSpace) const;
    int32_t GetEndOffset(int32_t staffSpace) const;
    int32_t GetLengthBeforeAdjusted(int32_t staffSpace) const;
    int32_t GetLengthAfterAdjusted(int32_t staffSpace) const;

    int32_t GetStartX() const { return m_startX; }
    int32_t GetEndX() const { return m_endX; }
    int32_t GetLengthBefore() const { return m_lengthBefore; }
    int32_t GetLengthAfter() const { return m_lengthAfter; }
    void SetExtent(int32_t startX, int32_t endX) {
        m_startX = startX;
        m_endX = endX;
    }
    void SetLengths(int32_t before, int32_t after) {
        m_lengthBefore = before;
        m_lengthAfter = after;
    }

protected:
    // Vertical reach of the common rectangle below and above the base position.
    virtual int32_t GetRectBelow() const { return 256; }
    virtual int32_t GetRectAbove() const { return 512; }
    // Palette tools that a query context checks on this segment.
    virtual bool IsOwnTool(int32_t tool) const { return tool == 0; }
    // Whether the flag 0x400 enables the segment.
    virtual bool EnabledByEditFlag() const { return true; }
    // The staff space of the rectangle's line; the default space without a line.
    static int32_t StaffSpaceOf(const TChunkHitRect& rect);
    // Allocates a handle record at (x, y) of the kind with its value and the direct-x flag.
    int32_t AddHandle(CLayoutRecordPool* pool, std::vector<int32_t>& records, int32_t x, int32_t y, int32_t kind,
                      int32_t value);
    // Drags the start (kind bit 1) or end (kind bit 2) anchor to x.
    void DragAnchorOfKind(int32_t kind, int32_t x, CLayoutStaff* line, CUndoTransaction* transaction);

    CLongChunkData* m_data = nullptr;
    int32_t m_startX = 0;
    int32_t m_endX = 0;
    int32_t m_lengthBefore = 0;
    int32_t m_lengthAfter = 0;
};
