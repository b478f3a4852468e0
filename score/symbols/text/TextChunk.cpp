/*
 * Puts a text block into a measure and routes its changes through undo. Text and style edits end
 * in SetTextUndoable, which records an operation when it can and otherwise assigns directly. The
 * style number kept with the text may not exist in the score, so GetEffectiveStyle supplies a
 * valid one for saving. MeasureText has to run before BuildHitRects, which builds the box from the
 * measured size.
 */
#include "score/symbols/text/TextChunk.h"

#include <algorithm>

#include "score/containers/HitRectPool.h"

#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Score.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpText.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Undo step names.

// Palette tool "Text" and the editor's context bits.
constexpr int32_t kToolText = 16529;

}  // namespace

CTextChunk::CTextChunk(uint32_t id) : CMeasureSimplePosChunk(kTag, id) {
    m_verticalPosition = kDefaultVerticalPosition;
}

CTextChunk::~CTextChunk() = default;

CTextChunk* CTextChunk::InsertText(CUndoTransaction* transaction, CMeasure* measure, int32_t position) {
    if (transaction == nullptr || measure == nullptr) return nullptr;
    // The id is fixed before the insertion, so the same number finds the new chunk afterwards; the
    // result is null when no text chunk has that id.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    if (transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, kTag, position, id, 0));
    } else {
        COpMeasureChunkIns::Execute(measure, kTag, position, id, 0);
    }
    return dynamic_cast<CTextChunk*>(measure->FindChunkById(id));
}

bool CTextChunk::SetTextUndoable(CUndoTransaction* transaction, const CTextData& text) {
    if (transaction == nullptr) {
        m_text = text;
        return true;
    }
    transaction->Begin(kStepChangeText);
    // A text outside a measure is assigned directly even while recording, so no operation is added
    // for that change.
    if (transaction->IsRecording() && m_measure != nullptr) {
        transaction->Add(std::make_unique<COpTextChangeData>(this, text));
    } else {
        m_text = text;
    }
    return transaction->Commit();
}

bool CTextChunk::SetStyleUndoable(CUndoTransaction* transaction, int32_t style) {
    // Setting the present style succeeds without leaving an undo step.
    if (style == m_text.GetStyle()) return true;
    // The change is made on a copy, so m_text keeps the old style until SetTextUndoable applies
    // the new one.
    CTextData text = m_text;
    text.SetStyle(style);
    return SetTextUndoable(transaction, text);
}

bool CTextChunk::ResetStyleIfUsed(CUndoTransaction* transaction, int32_t style) {
    // A text in another style needs no change and counts as success; a match falls back to style
    // 0.
    if (m_text.GetStyle() != style) return true;
    CTextData text = m_text;
    text.SetStyle(0);
    return SetTextUndoable(transaction, text);
}

int32_t CTextChunk::GetStyleCount(const CScore* score) {
    return score != nullptr ? score->GetTextStyles().GetSize() : CETextStyleMgr::kStandardCount;
}

void CTextChunk::MeasureText(ITextBlockMeasurer& measurer) {
    const CScore* score = GetScore();
    const CETextStyleMgr standard;
    const TTextExtent extent = measurer.Measure(m_text, score != nullptr ? score->GetTextStyles() : standard);
    SetMeasuredSize(extent.width, extent.height);
}

int32_t CTextChunk::GetEffectiveStyle() const { return m_text.GetValidStyle(GetStyleCount(GetScore())); }

void CTextChunk::Read(CEnfReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    m_text.Read(reader, "text " + std::to_string(GetId()));
}

void CTextChunk::WriteBody(CEnfWriter& writer) {
    CMeasureSimplePosChunk::WriteBody(writer);
    // A style the score does not hold is saved as the first style.
    CTextData text = m_text;
    // Only the copy is changed; m_text keeps its own style number after saving.
    text.SetStyle(GetEffectiveStyle());
    text.Write(writer);
}

TDeletion CTextChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return CMeasureSimplePosChunk::Delete(transaction, flag);
    transaction->Begin(kStepDeleteText);
    // Recording the unchanged text ahead of the deletion puts its content into the same undo step.
    if (transaction->IsRecording()) SetTextUndoable(transaction, m_text);
    TDeletion deleted = CMeasureSimplePosChunk::Delete(transaction, flag);
    // The result of the outer Commit replaces the one the base deletion reported.
    deleted.done = transaction->Commit();
    return deleted;
}

void CTextChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                           uint32_t filter, int32_t offset) {
    if (target == nullptr || transaction == nullptr) return;
    // Unlike a column, a text past the end of the target stays in that measure.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    if (!RecordOrApply<COpMeasureChunkIns>(transaction, target, kTag, m_position + offset, id, 0)) return;
    auto* copy = dynamic_cast<CTextChunk*>(target->FindChunkById(id));
    if (copy == nullptr) return;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetTextUndoable(transaction, m_text);
    copy->ChangeVerticalPosition(transaction, m_verticalPosition);
}

// The painter draws the block in GetEffectiveStyle; nothing is drawn while it is edited.
void CTextChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawText(*this, rect, flags);
}

// Hit rectangles belong to the layout pass.
void CTextChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                               std::vector<int32_t>& rects, uint32_t flags) {
    if (pool == nullptr) return;
    const int32_t x = GetX() + xOrigin;
    // The block hangs below its vertical position; its height counts two steps per staff space.
    const int64_t depth = staffSpace > 0 ? int64_t{m_height} * 512 / staffSpace : 0;
    // The product is taken in 64 bits because heights from 4194304 up would overflow 32, and the
    // lower bound is applied before narrowing. With height 300 and staff space 200 the depth is
    // 768, three staff steps of 256.
    const int32_t bottom = static_cast<int32_t>(std::max<int64_t>(int64_t{m_verticalPosition} - depth, INT32_MIN));
    pool->Add(this, x, m_verticalPosition, x + m_width, bottom, x, flags, rects);
}

int32_t CTextChunk::GetCheckedTool() { return kToolText; }

bool CTextChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    // Insert mode wants exactly the text tool, select mode takes any tool, and a query also
    // accepts tool 0.
    if ((contextFlags & kContextInsert) != 0 && tool == kToolText) return true;
    if ((contextFlags & kContextSelect) != 0) return true;
    return (contextFlags & kContextQuery) != 0 && (tool == kToolText || tool == 0);
}
