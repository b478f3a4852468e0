#include "score/ops/OpMidiChunk.h"

#include "score/symbols/MidiChunk.h"

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* chunk, const TMidiEventRecord& record)
    : m_old(chunk->GetEventRecord()), m_new(record) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpMidiChunkChg::Execute(CMidiChunk* chunk, const TMidiEventRecord& record) {
    return chunk != nullptr && chunk->SetEventRecord(record);
}

std::unique_ptr<COperation> COpMidiChunkChg::MakeInverse() const {
    std::unique_ptr<COpMidiChunkChg> inverse(new COpMidiChunkChg(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpMidiChunkChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(dynamic_cast<CMidiChunk*>(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}
