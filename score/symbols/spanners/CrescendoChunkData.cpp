/*
 * Keeps the data of a crescendo or decrescendo word: the dynamics state of the base class plus one
 * text. Read and WriteBody both handle the base fields first and the text last, so the two must
 * change together. Property edits go through change calls that take the transaction, and Delete
 * encloses its own in a single step.
 */
#include "score/symbols/spanners/CrescendoChunkData.h"

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/CrescendoChunk.h"


CCrescendoChunkData::CCrescendoChunkData(uint32_t id, int32_t kind) : CDynamicsChunkData(kTag, id, kind) {}

CCrescendoChunkData::~CCrescendoChunkData() = default;

std::unique_ptr<CLongChunk> CCrescendoChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CCrescendoChunk>(id, this);
}

CCrescendoChunkData* CCrescendoChunkData::CreateCrescendo(CUndoTransaction* transaction, CMeasure* startMeasure,
                                                          int32_t startPosition, CMeasure* endMeasure,
                                                          int32_t endPosition, int32_t kind) {
    // The cast relies on kTag: it is what tells CreateWithAnchors which class to build.
    return static_cast<CCrescendoChunkData*>(
        CreateWithAnchors(transaction, kTag, kind, startMeasure, startPosition, endMeasure, endPosition));
}

void CCrescendoChunkData::Read(CEnfReader& reader) {
    CDynamicsChunkData::Read(reader);
    // A version 576 file has no text here, so m_text stays as it was; reading it anyway would
    // consume bytes that belong to what follows.
    if (reader.GetVersion() >= kVersionText) m_text = reader.ReadStdString(kEncoding1252);
}

void CCrescendoChunkData::WriteBody(CEnfWriter& writer) {
    CDynamicsChunkData::WriteBody(writer);
    writer.WriteStdString(m_text, kEncoding1252);
}

TDeletion CCrescendoChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, m_kind == kCrescendo ? kStepDeleteCrescendo : kStepDeleteDecrescendo);
    // These changes must come before the anchors and data go, while there is still an object to
    // record. Height and velocities are passed their own current values; voice, visibility and
    // text go to -1, shown and empty.
    if (SpannerAtoms::Records(transaction)) {
        ChangeVoice(transaction, -1);
        SetHidden(transaction, false);
        ChangeBasePosition(transaction, m_baseHeight);
        ChangeUncommonName(transaction, std::string());
        SpannerAtoms::RecordOrSet<COpDynamicsBeginEndVelocity>(transaction, this, m_startVelocity, m_endVelocity);
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void CCrescendoChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    // A spanner of another class gives null and leaves this word untouched. The kind is not
    // copied, so a decrescendo stays one.
    auto* word = dynamic_cast<CCrescendoChunkData*>(other);
    if (word == nullptr) return;
    ChangeBasePosition(transaction, word->m_baseHeight);
    ChangeVoice(transaction, word->m_voice);
    ChangeUncommonName(transaction, word->m_text);
    SetBeginEndVelocityUndoable(transaction, word->m_startVelocity, word->m_endVelocity);
}

void CCrescendoChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                    int32_t startColumn, int32_t positionShift) {
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
