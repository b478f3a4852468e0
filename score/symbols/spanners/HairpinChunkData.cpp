/*
 * Keeps the data of a hairpin: the dynamics state of the base class plus the opening of the wedge.
 * The opening is stored after the base fields, so Read and WriteBody must keep the same order.
 * Deleting and copying pass each property through the transaction, and drawing is left to the
 * CHarpinChunk segments made here.
 */
#include "score/symbols/spanners/HairpinChunkData.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/HarpinChunk.h"

CHairpinChunkData::CHairpinChunkData(uint32_t id, int32_t kind) : CDynamicsChunkData(kTag, id, kind) {
    // Replaces the base class's default height, and must be done in the body because the field
    // belongs to that class.
    m_baseHeight = kNewBaseHeight;
}

CHairpinChunkData::~CHairpinChunkData() = default;

std::unique_ptr<CLongChunk> CHairpinChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CHarpinChunk>(id, this);
}

CHairpinChunkData* CHairpinChunkData::CreateHairpin(CUndoTransaction* transaction, CMeasure* startMeasure,
                                                    int32_t startPosition, CMeasure* endMeasure,
                                                    int32_t endPosition, int32_t kind) {
    // The downcast holds because kTag asks for a hairpin.
    return static_cast<CHairpinChunkData*>(
        CreateWithAnchors(transaction, kTag, kind, startMeasure, startPosition, endMeasure, endPosition));
}

void CHairpinChunkData::Read(CEnfReader& reader) {
    CDynamicsChunkData::Read(reader);
    // The opening is read whatever the file version, unlike the crescendo word's text, and is not
    // checked against a range.
    m_opening = static_cast<int32_t>(reader.ReadU32());
}

void CHairpinChunkData::WriteBody(CEnfWriter& writer) {
    CDynamicsChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_opening), 4);
}

TDeletion CHairpinChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, m_kind == kCrescendo ? kStepDeleteCrescendo : kStepDeleteDecrescendo);
    const bool recording = SpannerAtoms::Records(transaction);
    // Must run before the data is removed. Voice goes to -1 and the hidden flag is cleared, while
    // velocities, height and opening are passed their present values, so that they are recorded
    // without being altered.
    if (recording) {
        ChangeVoice(transaction, -1);
        SetHidden(transaction, false);
        SpannerAtoms::RecordOrSet<COpDynamicsBeginEndVelocity>(transaction, this, m_startVelocity, m_endVelocity);
        ChangeBasePosition(transaction, m_baseHeight);
        ChangeMainProperty(transaction, m_opening);
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void CHairpinChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    // Only another hairpin can serve as the source. Its kind is not taken over, so a crescendo
    // keeps its direction even though it receives the other's velocities.
    auto* hairpin = dynamic_cast<CHairpinChunkData*>(other);
    if (hairpin == nullptr) return;
    ChangeBasePosition(transaction, hairpin->m_baseHeight);
    ChangeMainProperty(transaction, hairpin->m_opening);
    ChangeVoice(transaction, hairpin->m_voice);
    SpannerAtoms::RecordOrSet<COpDynamicsBeginEndVelocity>(transaction, this, hairpin->m_startVelocity,
                                                           hairpin->m_endVelocity);
}

void CHairpinChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                  int32_t startColumn, int32_t positionShift) {
    // Without an association map nothing is pasted.
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
