/*
 * Adds a stored height word to a measure chunk and carries it through reading, writing, dragging,
 * layout and deletion. Height edits meet in ChangeVerticalPosition, which records an undo
 * operation when it can and otherwise stores the value. The record extends the base one with the
 * height and a hidden byte, so Read and WriteBody must change together.
 */
#include "score/symbols/base/MeasureSimplePosChunk.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "score/ops/OpMeasureChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"

namespace {

// Class value of a simple-position chunk's layout record.
constexpr int32_t kRecordClass = 3;

}  // namespace

CMeasureSimplePosChunk::CMeasureSimplePosChunk(uint32_t tag, uint32_t id) : CMeasureChunk(tag, id) {}

void CMeasureSimplePosChunk::Read(CEnfReader& reader) {
    CMeasureChunk::Read(reader);
    m_verticalPosition = static_cast<int32_t>(reader.ReadU32());
    // Records older than this version have no such byte; reading one anyway would shift everything
    // after it.
    if (reader.GetVersion() >= kVersionHiddenByte) SetHiddenFlag(reader.ReadU8() != 0);
    m_verticalPosition = WithOwnStaffSelector(m_verticalPosition);
}

void CMeasureSimplePosChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y,
                                    CUndoTransaction* transaction) {
    if (!record || record->kind != kRecordKind || !m_measure) return;
    // The y is taken as the complete new height word, with no staff selector added.
    ChangeVerticalPosition(transaction, y);
    const int32_t position = XToPosition(x, m_measure->GetContentStart(), m_measure->GetContentWidth());
    // The laid-out line is not known here: the measure counts as the first and last of its line.
    const TDragTarget target = ResolveDrag(position, true, true, false, false);
    MoveTo(transaction, target.position);
}

CMeasureSimplePosChunk::TDragTarget CMeasureSimplePosChunk::ResolveDrag(int32_t e, bool firstOfLine,
                                                                        bool lastOfLine, bool hasPrevious,
                                                                        bool hasNext) {
    if (e < 0 && !firstOfLine) {
        if (!hasPrevious) return {0, 0};
        // The second modulo makes the remainder non-negative: -100 becomes 32668 in the previous
        // measure.
        return {-1, ((e % kMeasureEnd) + kMeasureEnd) % kMeasureEnd};
    }
    if (e > kMeasureEnd && !lastOfLine) {
        if (!hasNext) return {0, kMeasureEnd};
        // Shifting by one keeps results in 1 to 0x8000: 0x8001 becomes 1, and 0x10000 becomes the
        // next measure's end, not its start.
        return {1, (e - 1) % kMeasureEnd + 1};
    }
    return {0, e};
}

void CMeasureSimplePosChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                                 TChunkHitRect* rect) {
    if (!pool || !rect) return;
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(rect->value, m_verticalPosition, kRecordClass, this, kRecordKind);
    records.push_back(index);
}

TDeletion CMeasureSimplePosChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction && transaction->IsRecording()) {
        // Sets the height to its present value, purely to have it recorded ahead of the deletion.
        ChangeVerticalPosition(transaction, m_verticalPosition);
        SetHidden(transaction, false);
    }
    return CMeasureChunk::Delete(transaction, flag);
}

void CMeasureSimplePosChunk::WriteBody(CEnfWriter& writer) {
    CMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_verticalPosition), 4);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
}

int32_t CMeasureSimplePosChunk::GetVerticalPosition() const { return m_verticalPosition; }

void CMeasureSimplePosChunk::SetVerticalPosition(CUndoTransaction* transaction, int32_t value) {
    ChangeVerticalPosition(transaction, value);
}

bool CMeasureSimplePosChunk::ChangeVerticalPosition(CUndoTransaction* transaction, int32_t value) {
    if (transaction && transaction->IsRecording() && m_measure) {
        return transaction->Add(std::make_unique<COpMeasureChunkSimplePosPitch>(this, value));
    }
    m_verticalPosition = value;
    return true;
}

int32_t CMeasureSimplePosChunk::WithOwnStaffSelector(int32_t value) {
    // 0x0C00 becomes 0x08000C00. A negative word such as -256 already has selector bits set and
    // passes unchanged.
    if ((static_cast<uint32_t>(value) & kSelectorMask) == 0) value |= kOwnStaff;
    return value;
}
