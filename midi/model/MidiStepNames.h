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

// The string-table text with its "%u" and "%2u" taken by the numbers in order and "%s" by the
// text; other characters as they stand.
std::string FormatMidiString(unsigned stringId, std::initializer_list<unsigned> numbers, const std::string& text = {});
