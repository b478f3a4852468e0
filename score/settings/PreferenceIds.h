#pragma once

#include <cstdint>

// Ids of the preferences and internal settings the score model reads, each named here only. Their
// definitions (kind, default, page) are in DocumentPreferences.cpp and app/ProgramPreferences.cpp;
// a test checks that every id the code reads is defined with the kind it is read as.

// Document preferences.
inline constexpr int32_t kPrefOverlapNotes = 8225;           // bool: "Overlap notes"
inline constexpr int32_t kPrefFirstMeasureNumber = 8242;     // int
inline constexpr int32_t kPrefClefOnlyWhereItStands = 8254;  // int, 1: a clef shows only where it stands
inline constexpr int32_t kPrefGracePlacement = 8320;         // int, 1: grace notes before the beat first
inline constexpr int32_t kPrefPlayAsWritten = 8321;          // int, 1: columns play as written

// Program internal settings.
inline constexpr int32_t kSettingMergeTolerance = 525;  // int: merge tolerance, a share of the notehead width
// Defaults of new spanners.
inline constexpr int32_t kSettingSoftVelocity = 1025;       // int: start of a crescendo, end of a decrescendo
inline constexpr int32_t kSettingLoudVelocity = 1026;       // int: end of a crescendo, start of a decrescendo
inline constexpr int32_t kSettingSlurExtend = 1027;         // int: slur lengthening percent, bit 7 off
inline constexpr int32_t kSettingAccelerandoStart = 1047;   // int: percent of the tempo in force
inline constexpr int32_t kSettingAccelerandoEnd = 1048;     // int
inline constexpr int32_t kSettingDecelerandoStart = 1049;   // int
inline constexpr int32_t kSettingDecelerandoEnd = 1050;     // int
inline constexpr int32_t kSettingRitenutoStart = 1051;      // int
inline constexpr int32_t kSettingRitenutoEnd = 1052;        // int
