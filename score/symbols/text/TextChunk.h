#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/text/TextData.h"

class CScore;

// Free text in a measure ('text'): a block of lines in one text style at a measure position and a
// vertical position.
class CTextChunk : public CMeasureSimplePosChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("text");
    // Four staff spaces above the top line of a five-line staff.
    static constexpr int32_t kDefaultVerticalPosition = 0x8801000;

    explicit CTextChunk(uint32_t id);
    ~CTextChunk() override;

    // A new empty text at the position of the measure (through the measure-chunk creation atom).
    static CTextChunk* InsertText(CUndoTransaction* transaction, CMeasure* measure, int32_t position);

    // With a transaction a named step records the change; without one the block is stored directly.
    bool SetTextUndoable(CUndoTransaction* transaction, const CTextData& text);
    bool SetStyleUndoable(CUndoTransaction* transaction, int32_t style);
    // A text of the style falls back to style 0 (a text style is being removed).
    bool ResetStyleIfUsed(CUndoTransaction* transaction, int32_t style);

    const CTextData& GetText() const { return m_text; }
    // Stores the block without undo.
    void SetText(const CTextData& text) { m_text = text; }
    // The style used for drawing and saving: the block's own when the score's table holds it,
    // else the first style.
    int32_t GetEffectiveStyle() const;
    // Number of text styles in the score's table (the standard five without a score).
    static int32_t GetStyleCount(const CScore* score);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // Measures the block with the text styles of the chunk's score and keeps its size.
    void MeasureText(ITextBlockMeasurer& measurer);
    void SetMeasuredSize(int32_t width, int32_t height) {
        m_width = width;
        m_height = height;
    }
    bool IsBeingEdited() const { return m_beingEdited != 0; }
    void SetBeingEdited(bool edited) { m_beingEdited = edited ? 1 : 0; }

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    // Records the block so that undo restores it, then deletes the text as a measure symbol.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // A copy at own position + offset in the target (not carried into the next measure) with the
    // block and the vertical position, recorded in the paste map.
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

private:
    CTextData m_text;
    int32_t m_width = -1;
    int32_t m_height = -1;
    uint8_t m_beingEdited = 0;
};
