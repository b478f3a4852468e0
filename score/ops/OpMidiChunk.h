#pragma once

#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/symbols/MidiEventRecord.h"

class CMidiChunk;

// Replaces the whole event record of a MIDI event chunk, data bytes included.
class COpMidiChunkChg : public CScoreAtomOperation {
public:
    COpMidiChunkChg(CMidiChunk* chunk, const TMidiEventRecord& record);
    static bool Execute(CMidiChunk* chunk, const TMidiEventRecord& record);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMidiChunkChg(TMidiEventRecord oldRecord, TMidiEventRecord newRecord)
        : m_old(std::move(oldRecord)), m_new(std::move(newRecord)) {}
    TMidiEventRecord m_old;
    TMidiEventRecord m_new;
};
