#pragma once

#include <cstdint>

#include "score/symbols/events/ControlChange.h"
#include "score/symbols/base/SimpleMeasureChunk.h"

// A sustain-pedal mark as the MIDI side sees it: kind 1 presses the pedal (a release then a press
// on each of the four voices), any other kind releases it (one release per voice), controller 64.
class CPedalBaseChunk : public CSimpleMeasureChunk, public IControlChange {
public:
    // Seven steps below the bottom line of a five-line staff.
    static constexpr int32_t kBelowStaff = 0x87FF900;
    static constexpr int32_t kKindRelease = 0;
    static constexpr int32_t kKindDown = 1;
    static constexpr int32_t kSustainController = 64;

    CPedalBaseChunk(uint32_t tag, uint32_t id, int32_t kind);

    int32_t GetChangeKind() override;
    int32_t GetChannel(int32_t event) override;
    int32_t GetController(int32_t event) override;
    int32_t GetValue(int32_t event) override;
    // Pedal values are fixed by the kind.
    bool SetValueUndoable(CUndoTransaction* transaction, int32_t value) override;
    int32_t GetTime(int32_t event) override;
    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                              int32_t time) override;

    // Both bases name a value getter; the symbol's own stays reachable.
    using CSimpleMeasureChunk::GetTime;
    using CSimpleMeasureChunk::GetValue;
};
