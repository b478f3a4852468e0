#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// String-table ids of the MIDI model's undo steps and names.
inline constexpr int32_t kStepInsertBarline = 44012;     // "Insert barline"
inline constexpr int32_t kStepMidiCreateStaff = 44112;   // "Create staff"
inline constexpr int32_t kStepChangeMidiChannel = 44140; // "Change midi channel"
inline constexpr int32_t kStepAddMidiTrack = 44170;      // "Add midi track"
inline constexpr int32_t kStepRemoveMidiTrack = 44171;   // "Remove midi track"
inline constexpr int32_t kStepAddMidiSystem = 44174;     // "Add midi system"
inline constexpr int32_t kStepAddMidiMeasure = 44176;    // "Add midi measure"
inline constexpr int32_t kStepRemoveMidiMeasure = 44177; // "Remove midi measure"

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
