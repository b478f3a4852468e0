/*
 * Turns a time into a position in the chunk's own measure and moves the chunk there through the
 * transaction.
 */
#include "score/symbols/events/TempoChange.h"

#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureChunk.h"

bool MoveChunkToMidiTime(CUndoTransaction* transaction, CMeasureChunk* chunk, CMidiSystem* system,
                         int32_t time) {
    CMeasure* measure = chunk != nullptr ? chunk->GetMeasure() : nullptr;
    if (measure == nullptr) return false;
    int32_t position = measure->TimeToPosition(time);
    if (position == chunk->GetPosition()) return true;
    // Preset to the wanted position, so a refusal that proposes nothing still leaves a defined
    // target.
    int32_t allowed = position;
    if (!chunk->CanMoveTo(position, &allowed)) position = allowed;
    chunk->MoveTo(transaction, position);
    return true;
}
