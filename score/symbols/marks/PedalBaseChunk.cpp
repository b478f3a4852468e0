/*
 * Translates a pedal mark into numbered controller events, where the count from GetChangeKind
 * bounds the event numbers and the other getters answer for one event at a time.
 */
#include "score/symbols/marks/PedalBaseChunk.h"

#include "score/symbols/events/TempoChange.h"
#include "score/symbols/base/ChunkCodes.h"

CPedalBaseChunk::CPedalBaseChunk(uint32_t tag, uint32_t id, int32_t kind)
    : CSimpleMeasureChunk(tag, id, kBelowStaff) {
    m_kind = kind;
}

int32_t CPedalBaseChunk::GetChangeKind() { return m_kind == kKindDown ? 2 * kVoices : kVoices; }

int32_t CPedalBaseChunk::GetChannel(int32_t event) {
    // A press has two events per voice: event 5 belongs to voice 2 and, being odd, is its press,
    // while event 4 is the release before it.
    const int32_t voice = m_kind == kKindDown ? event / 2 : event;
    return ((voice % kVoices) + kVoices) % kVoices;
}

int32_t CPedalBaseChunk::GetController(int32_t event) { return kSustainController; }

int32_t CPedalBaseChunk::GetValue(int32_t event) {
    return m_kind == kKindDown && event % 2 != 0 ? kPressed : 0;
}

bool CPedalBaseChunk::SetValueUndoable(CUndoTransaction* transaction, int32_t value) { return false; }

int32_t CPedalBaseChunk::GetTime(int32_t event) { return CSimpleMeasureChunk::GetTime(); }

bool CPedalBaseChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                                           int32_t time) {
    return MoveChunkToMidiTime(transaction, this, system, time);
}
