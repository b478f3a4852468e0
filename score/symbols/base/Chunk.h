#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "score/containers/Deletion.h"
#include "score/containers/ScoreObject.h"

class CEnfReader;
class CEnfWriter;
class CHitRectPool;
class CLayoutRecordPool;
class CLayoutStaff;
class IChunkDrawer;
class CUndoTransaction;
struct TChunkHitRect;
struct TLayoutRecord;

// Base of every notation symbol. A chunk keeps the indices of its hit rectangles and layout records
// (both live in pools owned by the layout) and gives them back when it is destroyed.
class CChunk : public CScoreObject {
public:
    // Number of reference-id lists a chunk prepares before its body is read.
    static constexpr int kChunkRefLists = 3;

    CChunk(uint32_t tag, uint32_t id);
    ~CChunk() override;
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // Prepares the reference lists; the record header has been read by the object stream.
    void Read(CEnfReader& reader) override;

    virtual bool IsHidden() const;
    // Stores the hidden byte without undo.
    virtual void SetHiddenFlag(bool hidden);
    // The id other objects link to: the chunk's own (a spanner segment answers its data's).
    virtual uint32_t GetLinkId() const;
    virtual void AddLayoutRecord(CLayoutRecordPool* pool, int32_t index);
    // Removes every occurrence of the index; with release the record also goes back to its pool.
    virtual void RemoveLayoutRecord(int32_t index, bool release);
    // Mouse drag of one of the chunk's layout records to (x, y).
    virtual void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction);
    // Called once for each hit rectangle of the chunk; symbols allocate their layout records here.
    virtual void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                     TChunkHitRect* rect);
    virtual void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                      int32_t extra) const = 0;
    virtual TDeletion Delete(CUndoTransaction* transaction, int32_t flag);
    // Removes the index when listed and clears the rectangle's chunk; with release the rectangle
    // also goes back to its pool.
    virtual void RemoveHitRect(int32_t index, bool release);
    // Forgets every hit rectangle without touching the rectangles.
    virtual void ClearHitRects();
    virtual void AddHitRect(CHitRectPool* pool, int32_t index);
    virtual void ChangeVoice(CUndoTransaction* transaction, int32_t voice);
    virtual bool IsPresent() const;
    // Voice 0..3, -1 for none.
    virtual int32_t GetVoice() const;
    // A chunk held below this one (a vertical event's voice, a stem's note) with that object id.
    virtual CChunk* FindLinkedChunk(uint32_t id);
    // Whether a palette tool (command ids from 16400 on) applies to the chunk.
    virtual bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force);
    virtual int32_t GetCheckedTool() = 0;
    virtual int32_t GetCheckedBeamTool();
    virtual int32_t GetCheckedGraceTool();
    virtual int32_t GetCheckedDotTool();
    virtual int32_t GetCheckedHeadTool();
    virtual bool IsSimpleMeasureChunk() const;
    virtual bool IsMeasureChunk() const;
    // Frame, body, then the records of owned chunks; with selectedOnly only the selected owned chunks
    // are written.
    virtual void WriteRecord(CEnfWriter& writer, bool selectedOnly = false);
    virtual void WriteChildren(CEnfWriter& writer, bool selectedOnly);
    // Makes the reference-id lists of the class (three empty lists here).
    virtual void PrepareRefLists();
    virtual bool IsInSelection();
    virtual bool IsLongChunkEnd() const;
    virtual void WriteBody(CEnfWriter& writer);

    // Parent reference (list 0) by id, for objects built before loading resolves them: the measure of
    // a measure chunk, the vertical event of a rhythmic chunk, the stem of a note. The lists are
    // prepared first when missing.
    void SetMeasureRefId(uint32_t id);
    // 0 when the list is empty.
    uint32_t GetMeasureRefId() const;

    // First hit rectangle owned by the layout staff (the first at all for null); null when none.
    TChunkHitRect* FindHitRect(const CLayoutStaff* owner);
    const TChunkHitRect* FindHitRect(const CLayoutStaff* owner) const;
    TChunkHitRect* GetFirstHitRect();
    const TChunkHitRect* GetFirstHitRect() const;

    const std::vector<int32_t>& GetHitRectIndices() const;
    // Records of the editor's overlays (velocity bars, tempo points) that name the chunk, each pool
    // apart from the hit rectangles'; those still listed go back to their pools with the chunk.
    void AddOverlayRect(CHitRectPool* pool, int32_t index);
    // Forgets the record and clears its chunk; with release it also goes back to its pool.
    void RemoveOverlayRect(const CHitRectPool* pool, int32_t index, bool release);
    size_t CountOverlayRects() const;
    const std::vector<int32_t>& GetLayoutRecordIndices() const;
    CHitRectPool* GetHitRectPool() const { return m_layout ? m_layout->hitRectPool : nullptr; }
    CLayoutRecordPool* GetLayoutRecordPool() const { return m_layout ? m_layout->layoutRecordPool : nullptr; }

protected:
    uint8_t m_hidden = 0;

private:
    // What the layout pass hangs on a chunk it drew; made by its first rectangle or record, so
    // that a chunk never laid out carries none of it.
    struct TLayoutLinks {
        std::vector<int32_t> hitRects;
        std::vector<int32_t> layoutRecords;
        std::vector<std::pair<CHitRectPool*, int32_t>> overlayRects;
        CHitRectPool* hitRectPool = nullptr;
        CLayoutRecordPool* layoutRecordPool = nullptr;
    };
    TLayoutLinks& Layout();

    std::unique_ptr<TLayoutLinks> m_layout;
};
