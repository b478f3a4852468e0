#pragma once

#include <memory>

#include <string>

#include "score/symbols/spanners/DynamicsChunkData.h"

// A crescendo or decrescendo word ('cre-'), or a free text in its place, over a run of music.
class CCrescendoChunkData : public CDynamicsChunkData {
public:
    static constexpr uint32_t kTag = 0x6372652D;  // 'cre-'
    // The text is stored from this file version on.
    static constexpr uint16_t kVersionText = 577;

    CCrescendoChunkData(uint32_t id, int32_t kind);
    ~CCrescendoChunkData() override;

    static CCrescendoChunkData* CreateCrescendo(CUndoTransaction* transaction, CMeasure* startMeasure,
                                                int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                                int32_t kind);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    void SetUncommonName(const std::string& text) override { m_text = text; }
    std::string GetUncommonName() const override { return m_text; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    std::string m_text;
};
