#pragma once

#include <cstdint>

class CMeasureChunk;
class CMidiSystem;
class CUndoTransaction;

// Mixed into the chunks that set a tempo: how the MIDI side reads and changes it.
class ITempoChange {
public:
    virtual ~ITempoChange() = default;

    // Quarter beats per minute.
    virtual int32_t GetQuarterTempo() = 0;
    virtual bool SetQuarterTempoUndoable(CUndoTransaction* transaction, int32_t quarterBpm) = 0;
    // The chunk's time in its measure.
    virtual int32_t GetTime() const = 0;
    // Moves the chunk to the time in the score column of the MIDI system.
    virtual bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t time) = 0;
};

// Moves a point symbol of a measure to the position of a time in its measure, settling on the
// position the chunk proposes when it refuses that one. False without a measure. The move into the
// column of another MIDI system belongs to the MIDI model, which links its measures to the score's.
bool MoveChunkToMidiTime(CUndoTransaction* transaction, CMeasureChunk* chunk, CMidiSystem* system,
                         int32_t time);
