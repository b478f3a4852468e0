#pragma once

#include <memory>

#include "score/ops/SwapAtom.h"
#include "score/symbols/events/MidiEventRecord.h"

class CMidiChunk;

// Replaces the whole event record of a MIDI event chunk, data bytes included.
class COpMidiChunkChg : public TSwapAtom<COpMidiChunkChg, TMidiEventRecord> {
public:
    COpMidiChunkChg(CMidiChunk* chunk, const TMidiEventRecord& record);
    explicit COpMidiChunkChg(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMidiChunk* chunk, const TMidiEventRecord& record);

    bool Apply() override;
    bool StaysInColumn() const override { return true; }
};
