#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/marks/VeBaseChunk.h"

class CVerticalEventChunk;

// The stand-in a vertical event puts into the measure of the staff above or below when some of its
// heads are written on that staff: it takes the clef and the running accidentals of that staff for
// those heads. It is made again when needed and never reaches the score file.
class CVisitingVe : public CVeBaseChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("vis~");

    // The selector names the staff the visitor stands in (above or below the owner's).
    CVisitingVe(uint32_t id, CVerticalEventChunk* owner, int32_t staffSelector);
    // Tells the owner to forget it.
    ~CVisitingVe() override;

    CVerticalEventChunk* GetOwner() const { return m_owner; }
    // The owner goes away first: nothing to tell it later.
    void ForgetOwner() { m_owner = nullptr; }
    int32_t GetStaffSelector() const { return m_staffSelector; }

    // The owner's heads on this staff read and update the running table; the tables before and
    // after them are the visitor's.
    void ApplyAccidentals(TAccidentalTable& running, int32_t staffSelector) override;
    void ForwardToVoices(IChunkDrawer& drawer, int32_t staffOffset) const override;
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) override;
    // Follows its owner without undo: the measure sorts its chunks and reruns its clef pass.
    void MoveTo(CUndoTransaction* transaction, int32_t position) override;
    // Leaves its measure directly; nothing is recorded.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override {}
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override {}
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override {
    }
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override {}

    // The visited staff's accidentals before and after the owner's heads on it.
    const TAccidentalTable& GetAccidentalsBefore() const { return m_visitedBefore; }
    const TAccidentalTable& GetAccidentalsAfter() const { return m_visitedAfter; }

private:
    CVerticalEventChunk* m_owner;
    int32_t m_staffSelector;
    TAccidentalTable m_visitedBefore{};
    TAccidentalTable m_visitedAfter{};
};
