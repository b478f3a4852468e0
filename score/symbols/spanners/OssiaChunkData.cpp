/*
 * Creates, lays out, adjusts, deletes and pastes the stretch of an ossia between two anchors.
 * Creation makes the data object first and then the anchors, which are attached by its id. The
 * positions kWholeStart and kWholeEnd stand for the edges of a measure: AdjustAnchors moves nearby
 * ends onto them, and layout then uses the edge instead of asking the anchor for its place.
 */
#include "score/symbols/spanners/OssiaChunkData.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/OssiaChunk.h"

COssiaChunkData::COssiaChunkData(uint32_t id) : CLongChunkData(kTag, id) {}

COssiaChunkData::~COssiaChunkData() = default;

std::unique_ptr<CLongChunk> COssiaChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<COssiaChunk>(id, this);
}

COssiaChunkData* COssiaChunkData::CreateOssia(CUndoTransaction* transaction, CMeasure* startMeasure,
                                              int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    CStaff* staff = startMeasure != nullptr ? startMeasure->GetStaff() : nullptr;
    if (transaction == nullptr || staff == nullptr || endMeasure == nullptr) return nullptr;
    // The three ids are taken before anything is made.
    const auto id = uint32_t(transaction->NextObjectId());
    const auto startId = uint32_t(transaction->NextObjectId());
    const auto endId = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, 0)) return nullptr;
    auto* data = static_cast<COssiaChunkData*>(staff->FindChunkById(id));
    if (data == nullptr) return nullptr;
    const uint32_t anchorTags[] = {StartTagOf(kTag), EndTagOf(kTag)};
    CMeasure* measures[] = {startMeasure, endMeasure};
    const uint32_t ids[] = {startId, endId};
    const int32_t positions[] = {startPosition, endPosition};
    for (int i = 0; i < 2; ++i) {
        // A recording transaction is given an operation to keep; otherwise the anchor is made
        // directly. In the four arrays index 0 is the start and 1 the end.
        if (SpannerAtoms::Records(transaction)) {
            transaction->Add(
                std::make_unique<COpLongChunkEndCreate>(data, measures[i], anchorTags[i], ids[i], positions[i]));
        } else {
            COpLongChunkEndCreate::Execute(measures[i], id, anchorTags[i], ids[i], positions[i]);
        }
    }
    return data;
}

void COssiaChunkData::LayoutSegments() {
    if (m_segments.empty()) return;
    const CMeasure* lastMeasure = m_segments.back()->GetMeasure();
    int32_t startX = 0;
    // These defaults cover whole measures, from the left edge of the first to the right edge of
    // the last, and they stand when an anchor is missing or at its limit.
    int32_t endX = lastMeasure != nullptr ? lastMeasure->GetSystemWidth() : 0;
    if (m_start != nullptr && m_start->GetPosition() != kWholeStart) startX = m_start->GetX();
    if (m_end != nullptr && m_end->GetPosition() != kWholeEnd) endX = m_end->GetX();
    const int32_t keptTotal = m_totalLength;
    LayoutSegmentsBetween(startX, endX);
    // An ossia keeps no total length.
    m_totalLength = keptTotal;
}

void COssiaChunkData::AdjustAnchors(CUndoTransaction* transaction) {
    for (CLongChunkEnd* anchor : {m_start, m_end}) {
        if (anchor == nullptr) continue;
        // Position 1000 becomes 0 and 32000 becomes 0x7FFF, while 1638 itself stays. An anchor
        // already at the limit is left alone, so no needless move is made.
        if (anchor->GetPosition() < kSnapStart && anchor->GetPosition() != kWholeStart) {
            anchor->MoveTo(transaction, kWholeStart);
        } else if (anchor->GetPosition() > kSnapEnd && anchor->GetPosition() != kWholeEnd) {
            anchor->MoveTo(transaction, kWholeEnd);
        }
    }
    if (m_start == nullptr || m_end == nullptr || m_start->GetMeasure() != m_end->GetMeasure()) return;
    const int32_t start = m_start->GetPosition();
    const int32_t end = m_end->GetPosition();
    if (start < end) return;
    // Both positions were read before the first move, which would otherwise spoil the second.
    // Start 20000 and end 10000 become 9999 and 20001; two anchors at 5000 become 4999 and 5001.
    m_start->MoveTo(transaction, end - 1);
    m_end->MoveTo(transaction, start + 1);
}

TDeletion COssiaChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    // The caller names the step.
    BeginStep(transaction, 0);
    // Recorded first, so that undo gives the re-created ossia its visibility back.
    if (SpannerAtoms::Records(transaction)) SetHidden(transaction, false);
    // Anchors and data go within the same step as the visibility change, so they are undone
    // together.
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void COssiaChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                int32_t startColumn, int32_t positionShift) {
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
