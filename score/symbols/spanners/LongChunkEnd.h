#pragma once

#include <cstdint>
#include <memory>

#include "score/symbols/base/MeasureChunk.h"

class CLayoutStaff;
class CLongChunkData;

// The start ('xxx[') or end ('xxx]') anchor of a spanner in a measure. It is stored in the file and
// draws nothing; it belongs to the spanner it points to.
class CLongChunkEnd : public CMeasureChunk {
public:
    // Reference list holding the spanner's id.
    static constexpr int kDataRefList = 1;

    CLongChunkEnd(uint32_t tag, uint32_t id);
    ~CLongChunkEnd() override;

    static std::unique_ptr<CScoreObject> Make(uint32_t tag, uint32_t id);

    void SetSelected(bool value) override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    // An anchor no spanner took leaves its measure.
    std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList* removed) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // Deletes the whole spanner; false without one.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    int32_t GetVoice() const override;
    int32_t GetCheckedTool() override;
    void PrepareRefLists() override;
    bool IsLongChunkEnd() const override;
    void WriteBody(CEnfWriter& writer) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    virtual void SelectIfVoice(const int32_t* voices, int32_t count);

    bool IsStartTag() const;
    CLongChunkData* GetData() { return m_data; }
    const CLongChunkData* GetData() const { return m_data; }
    // Stores the link only; the spanner's AttachAnchor and DetachAnchor keep both sides in step.
    void SetDataLink(CLongChunkData* data) { m_data = data; }
    bool IsStartAnchor() const;
    bool IsEndAnchor() const;
    // Whether, as read from the file, the anchor names the spanner and the spanner of the anchor's
    // kind lists the anchor in the slot of its tag.
    bool IsLoadedPairOf(const CLongChunkData* data) const;

    // Drag of the anchor to x (from the line's origin) on a line; the spanner is rebuilt afterwards.
    void DragTo(int32_t x, CLayoutStaff* line, CUndoTransaction* transaction);
    // Moves the anchor to a position, rolling into the neighbouring measure outside the measure.
    void MoveToPosition(CLayoutStaff* line, int32_t position, CUndoTransaction* transaction);

    void SetDataRefId(uint32_t id);

private:
    CLongChunkData* m_data = nullptr;
};
