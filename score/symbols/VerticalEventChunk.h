#pragma once

#include <array>
#include <cstdint>

#include "score/symbols/MeasureChunk.h"

class CArpeggioChunk;
class CDurationChunk;
class CUndoTransaction;

// One time column of a measure: up to four voices start a rhythmic chunk here. Owns its voice
// chunks.
class CVerticalEventChunk : public CMeasureChunk {
public:
    static constexpr int32_t kVoices = 4;

    explicit CVerticalEventChunk(uint32_t id);
    ~CVerticalEventChunk() override;

    void Draw(CScorePainter* painter, TChunkHitRect* rect, uint32_t flags, int32_t extra) override;
    int32_t GetCheckedTool() override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    bool IsPresent() const override;
    // The voice chunk or the arpeggio with that object id, or null.
    CChunk* FindLinkedChunk(uint32_t id) override;

    // File form: the measure-chunk body, the grace byte, the ids of voices 0..3 and of the arpeggio,
    // the verse count. The voices' records follow the column's record.
    void PrepareRefLists() override;
    void Read(CEnfReader& reader) override;
    // Takes a loaded rest or stem named in voice entry i, whose own record names this column, as
    // voice i, and the arpeggio of the arpeggio entry that names this column.
    void ResolveLink(CScoreObject* object) override;
    // A column without voices removes itself from its measure and is deleted.
    bool DropAfterLoad(TObjectList* removed) override;
    void CollectInto(TObjectList& list) override;
    // With selectedOnly, unselected voices are written as empty slots and left out.
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override;
    void WriteBody(CEnfWriter& writer) override;
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override;
    // The column's start time.
    int32_t GetTime() const override;

    // Takes the chunk into the slot (-1: the first free one, written back); false for an occupied
    // or invalid slot.
    bool AttachVoice(CDurationChunk* chunk, int32_t& slot);
    // Puts the chunk into slot i; the former occupant of slot i moves to slot j (slot j is cleared
    // when slot i was empty). False when slot j holds another chunk, which would be lost.
    bool PlaceInVoice(CDurationChunk* chunk, int32_t i, int32_t j);
    // Clears the slot holding the chunk.
    void DetachVoice(CDurationChunk* chunk);
    CDurationChunk* GetVoiceSlot(int32_t voice) const;
    int32_t FirstFreeVoice() const;
    bool IsOccupied() const;

    // Start time in the measure; -1 while a grace column has not been given its time.
    void SetStartTime(int32_t time) { m_time = time; }
    int32_t GetGraceShift() const { return m_graceShift; }
    void SetGraceShift(int32_t shift) { m_graceShift = shift; }
    bool IsGrace() const { return m_grace != 0; }
    void SetGrace(bool grace) { m_grace = grace ? 1 : 0; }
    // The arpeggio in front of the column, owned; null when none.
    CArpeggioChunk* GetArpeggio() const { return m_arpeggio; }
    // Sets the link without deleting a former arpeggio (the arpeggio's own attach and detach).
    void SetArpeggio(CArpeggioChunk* arpeggio) { m_arpeggio = arpeggio; }
    // Object id of the arpeggio, 0 when none.
    uint32_t GetArpeggioId() const;

    // True when any voice chunk is preselected.
    bool HasPreselectedVoice() const;
    // Smallest left and largest right edge of the voices' recognition rectangles (0x7FFFFFFF left,
    // 0 right when none).
    int32_t GetSourceLeft() const;
    int32_t GetSourceRight() const;

    // Operations the measure drives over its columns. For now they keep the column as it is.
    // Puts the voices into their voice order; with spanners, spanner anchors follow the voices.
    virtual void ArrangeVoices(CUndoTransaction* transaction, bool withSpanners);
    // Preparation after recognition, before close columns are merged.
    virtual void PrepareAfterRecognition(CUndoTransaction* transaction);
    // True when the column takes no part in merging close columns.
    virtual bool IsMergeExcluded() const;
    // True when the other column's voices may join this one.
    virtual bool CanMergeWith(const CVerticalEventChunk* other) const;
    // Moves the anchors of the chunks that end (start) at this column to the position.
    virtual void MoveEndAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                bool all);
    virtual void MoveStartAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                  bool all);
    // Rebuilds the voice order after voices joined.
    virtual void Restack();
    // Hands the preselected voices over to the target column.
    virtual void MovePreselectedVoicesTo(CUndoTransaction* transaction, CVerticalEventChunk* target);
    // Spreads the preselected voices over new columns between the neighbours.
    virtual void SpreadPreselectedVoices(CUndoTransaction* transaction);

private:
    void WriteFields(CEnfWriter& writer, bool selectedOnly);
    bool WritesVoice(const CDurationChunk* voice, bool selectedOnly) const;
    bool WritesArpeggio(bool selectedOnly) const;

    std::array<CDurationChunk*, kVoices> m_voices{};
    int32_t m_time = 0;
    int32_t m_graceShift = 0;
    uint8_t m_grace = 0;
    CArpeggioChunk* m_arpeggio = nullptr;
};
