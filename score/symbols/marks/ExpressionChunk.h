#pragma once

#include <cstdint>
#include <string>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/SimpleMeasureChunk.h"

// A free expression text; its width is the text's length.
class CExpressionChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("expr");

    explicit CExpressionChunk(uint32_t id);

    // Always records the creation and answers the measure's chunk with the new id, whatever it is.
    static CMeasureChunk* CreateExpression(CUndoTransaction* transaction, CMeasure* measure, int32_t position);

    void UpdateWidth() override;
    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // Stores the text; the width follows at the next UpdateWidth.
    void SetUncommonName(const std::string& text) override;
    std::string GetUncommonName() const override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

private:
    std::string m_text;
};
