#pragma once

#include <algorithm>
#include <cstdint>

// The band of fine pitches around a staff in which the editor's overlays draw: from 7 steps below
// the bottom line to 15 steps above it.
constexpr int32_t kOverlayBandBottom = 0x7FF900;
constexpr int32_t kOverlayBandTop = 0x800F00;
// The this-staff selector of fine pitches, and what removes every staff selector.
constexpr int32_t kOverlayOwnStaff = 0x8000000;
constexpr int32_t kOverlaySelectorsOff = static_cast<int32_t>(0xD0FFFFFFu);

// Velocity 0..128 rises 44 fine units a step.
constexpr int32_t kVelocityStep = 44;
constexpr int32_t VelocityToFine(int32_t velocity) { return kOverlayBandBottom + kVelocityStep * velocity; }
constexpr int32_t FineToVelocity(int32_t fine) { return (fine - kOverlayBandBottom) / kVelocityStep; }

// Tempo 30..200 beats per minute rises 33 fine units a beat; tempos outside are drawn at the ends.
constexpr int32_t kTempoStep = 33;
constexpr int32_t kTempoLowest = 30;
constexpr int32_t kTempoHighest = 200;
constexpr int32_t kOverlayDefaultTempo = 120;
constexpr int32_t TempoToFine(int32_t tempo) {
    return kOverlayBandBottom + kTempoStep * (std::clamp(tempo, kTempoLowest, kTempoHighest) - kTempoLowest);
}
constexpr int32_t FineToTempo(int32_t fine) { return (fine - kOverlayBandBottom) / kTempoStep + kTempoLowest; }
