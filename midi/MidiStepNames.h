#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "score/ops/StepNames.h"

// String-table ids of the MIDI model's names (its undo steps are named with the others).
inline constexpr unsigned kStringPartTrack = 24756;       // "Part %2u, Track %2u"
inline constexpr unsigned kStringPartTrackNamed = 24757;  // "Part %2u, Track %2u: %s"
inline constexpr unsigned kStringNumber = 24758;          // "%u"
inline constexpr unsigned kStringNumberNamed = 24759;     // "%u: %s"
inline constexpr unsigned kStringScorePart = 24760;       // "Score Part %2u"
inline constexpr unsigned kStringScorePartNamed = 24761;  // "Score Part %2u: %s"
inline constexpr unsigned kStringAutoDrumTrack = 24762;   // "Automatic drum track"

// Undo steps of the event changes.
inline constexpr int32_t kStepChangeNoteVelocity = 44143;     // "Change note velocity"
inline constexpr int32_t kStepChangeChannelPressure = 44145;  // "Change channel pressure"
inline constexpr int32_t kStepChangeKeyPressure = 44146;      // "Change key pressure"
inline constexpr int32_t kStepChangePitchBend = 44148;        // "Change pitch bend"
inline constexpr int32_t kStepChangeMidiEvent = 44149;        // "Change midi event"
inline constexpr int32_t kStepChangeSmpteOffset = 44150;      // "Change SMPTE offset"
inline constexpr int32_t kStepChangeNoteStartTime = 44152;    // "Change note start time"
inline constexpr int32_t kStepChangeNoteDuration = 44153;     // "Change note duration"
inline constexpr int32_t kStepChangeNote = 44158;             // "Change note"

// The string-table text with its "%u" and "%2u" taken by the numbers in order and "%s" by the
// text; other characters as they stand.
std::string FormatMidiString(unsigned stringId, std::initializer_list<unsigned> numbers, const std::string& text = {});
