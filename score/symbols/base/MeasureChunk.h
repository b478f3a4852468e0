#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/symbols/base/Chunk.h"

class CMeasure;
class CPasteAssociationsMap;
class CScore;
class CStaff;
class IPropertiesOwner;

// A chunk that lives in one measure at a horizontal measure position: 0 is the start and 0x8000 the
// end of the measure column's content width. Positions outside that range are kept while a chunk is
// dragged beyond the first or last measure of a line.
class CMeasureChunk : public CChunk {
public:
    static constexpr int32_t kMeasureEnd = 0x8000;
    // Reference list holding the id of the chunk's measure (or of its vertical event or stem).
    static constexpr int kParentRefList = 0;
    // The ids of what left a measure, for the caller's bookkeeping.
    using TRemovedList = std::vector<uint32_t>;

    CMeasureChunk(uint32_t tag, uint32_t id);
    ~CMeasureChunk() override;

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsMeasureChunk() const override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;

    virtual bool IsLongChunk() const;
    // True for the tags of the drawn segments that have anchors in measures.
    virtual bool IsSegmentTag() const;
    virtual void ClearMark();
    virtual void SetUncommonName(const std::string& text);
    virtual std::string GetUncommonName() const;
    // The measure's hold on the chunk, handed to the caller; null when no measure holds it. A link to
    // a measure that does not list the chunk is cleared.
    [[nodiscard]] std::unique_ptr<CMeasureChunk> TakeFromMeasure(TRemovedList* collect);
    // Allocates the chunk's hit rectangles from the pool, placed relative to the column's x origin.
    virtual void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                               std::vector<int32_t>& rects, uint32_t flags) = 0;
    virtual void ChangeMeasure(CUndoTransaction* transaction, CMeasure* measure, int32_t position);
    virtual void MoveTo(CUndoTransaction* transaction, int32_t position);
    // True when the chunk may stand at the position; a refusal writes an allowed position into the
    // suggestion (which may be null).
    virtual bool CanMoveTo(int32_t position, int32_t* suggestion);
    virtual void MoveToMeasure(CUndoTransaction* transaction, CMeasure* measure);
    virtual int32_t GetVerticalPosition() const;
    virtual void SetVerticalPosition(CUndoTransaction* transaction, int32_t value);
    // Brings the chunk to the other chunk's position, settling on a suggestion when one refuses.
    virtual bool AlignWith(CUndoTransaction* transaction, CMeasureChunk* other);
    // Stores the position without undo.
    virtual void SetPosition(int32_t position);
    virtual void Rearrange();
    virtual bool IsPreselectedFor(uint32_t tag);
    // Document properties of the document that owns the chunk's score; null when none.
    virtual IPropertiesOwner* GetPropertiesOwner() const;
    virtual void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                           uint32_t filter, int32_t offset);
    // Time of the chunk in its measure, interpolated between the vertical events around it.
    virtual int32_t GetTime() const;

    CMeasure* GetMeasure() { return m_measure; }
    const CMeasure* GetMeasure() const { return m_measure; }
    // Sets the link only (the measure has just taken the chunk).
    void LinkMeasure(CMeasure* measure) { m_measure = measure; }
    int32_t GetPosition() const { return m_position; }
    // Column content start + content width * position / 0x8000.
    int32_t GetX() const;
    CStaff* GetStaff();
    const CStaff* GetStaff() const;
    CScore* GetScore();
    const CScore* GetScore() const;
    // Column index * 2^32 + position: orders places of a part by column, then by position.
    int64_t GetPlaceKey() const;
    bool SetHidden(CUndoTransaction* transaction, bool hidden);
    bool ChangeUncommonName(CUndoTransaction* transaction, const std::string& text);

    // Time at a position between two vertical events (a, b) and (d, c): b + (p - a) * (c - b) / (d - a),
    // 0 when d <= a; a negative position counts as 0.
    static int32_t InterpolateTime(int32_t position, int32_t prevPosition, int32_t prevTime,
                                   int32_t nextPosition, int32_t nextTime);
    // Measure position of an x inside the column content, truncated toward zero.
    static int32_t XToPosition(int32_t x, int32_t contentStart, int32_t contentWidth);

protected:
    // Only the measure calls these, as it takes the chunk in and lets it go.
    friend class CMeasure;
    // Called by the measure once it holds the chunk, linked, placed and timed, with the MIDI partner
    // made: what depends on the chunk's place follows it.
    virtual void JoinedMeasure();
    // Called by the measure as it lets go of the chunk, before the link is cleared: what leaves with
    // the chunk goes into the list when one is given.
    virtual void LeaveMeasure(TRemovedList* collect);
    // A deletion without undo: the measure's hold on the chunk goes to the deletion's caller. Done
    // also when the chunk names no measure; not done, and nothing changed, when the measure it names
    // does not list it.
    TDeletion DeleteWithoutUndo();

    CMeasure* m_measure = nullptr;
    int32_t m_position = 0;
};
