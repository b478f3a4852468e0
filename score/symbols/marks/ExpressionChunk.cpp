/*
 * Implements a free text symbol placed above the staff, from its creation through storage, pasting
 * and deletion. The text is the only state of its own; the width is derived from it and refreshed
 * by UpdateWidth, so code that changes the text must call that afterwards. Creation, deletion and
 * pasting go through an undo transaction, and pasting builds on the same creation path as a new
 * mark.
 */
#include "score/symbols/marks/ExpressionChunk.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpSimpleMeasureChunk.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

constexpr int32_t kExpressionTool = 16563;

}  // namespace

CExpressionChunk::CExpressionChunk(uint32_t id) : CSimpleMeasureChunk(kTag, id, kAboveStaff) { UpdateWidth(); }

CMeasureChunk* CExpressionChunk::CreateExpression(CUndoTransaction* transaction, CMeasure* measure,
                                                  int32_t position) {
    if (transaction == nullptr || measure == nullptr) return nullptr;
    // The id is drawn before the insertion is recorded, because it is the only handle by which the
    // new chunk is found in the measure afterwards.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    transaction->Add(std::make_unique<COpSimpleMeasureChunkIns>(measure, kTag, 0, id, position));
    return dynamic_cast<CMeasureChunk*>(measure->FindChunkById(id));
}

void CExpressionChunk::UpdateWidth() { m_width = static_cast<int32_t>(m_text.size()); }

void CExpressionChunk::Read(CEnfReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    m_text = reader.ReadCString(1);
}

void CExpressionChunk::WriteBody(CEnfWriter& writer) {
    CSimpleMeasureChunk::WriteBody(writer);
    writer.WriteCString(m_text, 1);
}

TDeletion CExpressionChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return CSimpleMeasureChunk::Delete(nullptr, flag);
    transaction->Begin(kStepDeleteExpression);
    // The text is cleared as a recorded change ahead of the removal, inside the same Begin and
    // Commit as the removal.
    ChangeUncommonName(transaction, "");
    UpdateWidth();
    TDeletion result = CSimpleMeasureChunk::Delete(transaction, flag);
    transaction->Commit();
    return result;
}

bool CExpressionChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const uint32_t f = contextFlags;
    // Bit 0 of force, or context flag 0x100 or 0x100000, enables every tool. Flag 0x10 alone
    // enables only the expression tool; tool 0 also needs 0x10000 with it.
    return (force & 1) != 0 || ((f & 0x40) != 0 && (tool == 0 || tool == kExpressionTool)) || (f & 0x100) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0) || ((f & 0x10) != 0 && tool == kExpressionTool) ||
           (f & 0x100000) != 0;
}

int32_t CExpressionChunk::GetCheckedTool() { return kExpressionTool; }

void CExpressionChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                            int32_t extra) const {
    drawer.DrawExpression(*this, rect, flags);
}

void CExpressionChunk::SetUncommonName(const std::string& text) { m_text = text; }

std::string CExpressionChunk::GetUncommonName() const { return m_text; }

void CExpressionChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                 CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    auto* copy = dynamic_cast<CExpressionChunk*>(CreateExpression(transaction, target, m_position + offset));
    if (copy == nullptr) return;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->ChangeVerticalPosition(transaction, m_verticalPosition);
    copy->ChangeUncommonName(transaction, m_text);
    // Has to follow the text change, since storing the text leaves the width as it was.
    copy->UpdateWidth();
}
