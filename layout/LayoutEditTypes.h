#pragma once

#include <array>
#include <cstdint>
#include <functional>

class CMeasure;
class CVerticalEventChunk;

// A voice operation of the editor, applied measure by measure: the measure and the voice (0-3).
using TVoiceOperation = std::function<void(CMeasure& measure, int32_t voice)>;
// What is done to every vertical event of a staff entry.
using TVerticalEventVisit = std::function<void(CVerticalEventChunk& event)>;

// Voice usage of a line: for staff index 0..99 and voice 0..3, 1 when the staff's entry holds a
// rhythmic chunk in the voice.
inline constexpr int32_t kVoiceUsageStaves = 100;
inline constexpr int32_t kVoiceUsageVoices = 4;
using TVoiceUsage = std::array<std::array<int32_t, kVoiceUsageVoices>, kVoiceUsageStaves>;
