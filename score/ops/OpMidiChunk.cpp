/*
 * Swaps the complete event record of a MIDI chunk as one undoable step, with the constructor
 * keeping the old record beside the new one and Apply storing the new.
 */
#include "score/ops/OpMidiChunk.h"

#include "score/symbols/events/MidiChunk.h"

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* chunk, const TMidiEventRecord& record)
    : TSwapAtom(chunk->GetEventRecord(), record, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpMidiChunkChg::Execute(CMidiChunk* chunk, const TMidiEventRecord& record) {
    // Fails for null, which is also what the cast in Apply yields for a chunk of another class,
    // and when SetEventRecord refuses the record.
    return chunk != nullptr && chunk->SetEventRecord(record);
}

bool COpMidiChunkChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(dynamic_cast<CMidiChunk*>(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}
