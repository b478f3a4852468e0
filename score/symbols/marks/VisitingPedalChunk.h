#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/marks/PedalBaseChunk.h"

class CPedalChunk;

// The stand-in of a pedal mark in another staff of its group, so that the pedal sounds on that
// staff's voices too. It is neither drawn, hit, stored nor recorded.
class CVisitingPedalChunk : public CPedalBaseChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("pdv~");

    CVisitingPedalChunk(uint32_t id, int32_t kind, CPedalChunk* owner);
    ~CVisitingPedalChunk() override;

    CPedalChunk* GetOwner() const { return m_owner; }
    // The owner is going: no call back into it.
    void ForgetOwner() { m_owner = nullptr; }

    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                              int32_t time) override;
    void UpdateWidth() override;
    void Read(CEnfReader& reader) override;
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    // Leaves its measure directly: the owner's changes rebuild it, undo never does.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;
    int32_t GetCheckedTool() override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;

private:
    CPedalChunk* m_owner;
};
