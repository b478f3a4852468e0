#pragma once

#include <cstdint>

// Ids of the preferences and internal settings the score and MIDI models read, each named here
// only. Their definitions (kind, default, page) are in DocumentPreferences.cpp and
// app/ProgramPreferences.cpp; a test checks that every id the code reads is defined with the kind
// it is read as.

// Program preferences.
inline constexpr int32_t kPrefPaperKind = 50;         // int: paper of a new part's page templates
inline constexpr int32_t kPrefPaperOrientation = 51;  // int: orientation of a new part's page templates
inline constexpr int32_t kPrefVoiceColour = 1554;  // dword: the colour of slot 0; the next slots follow

// Document preferences.
inline constexpr int32_t kPrefChordAppearance = 8194;        // int: the appearance of chord symbols
inline constexpr int32_t kPrefChordLongNames = 8196;         // bool: chord names in their long form
inline constexpr int32_t kPrefChordNameSize = 8201;          // int: size of the chord name font, percent
inline constexpr int32_t kPrefChordScale = 8203;             // int: size of chord symbols, percent
inline constexpr int32_t kPrefOverlapNotes = 8225;           // bool: "Overlap notes"
inline constexpr int32_t kPrefFirstMeasureNumber = 8242;     // int
inline constexpr int32_t kPrefClefOnlyWhereItStands = 8254;  // int, 1: a clef shows only where it stands
inline constexpr int32_t kPrefGracePlacement = 8320;         // int, 1: grace notes before the beat first
inline constexpr int32_t kPrefPlayAsWritten = 8321;          // int, 1: columns play as written
inline constexpr int32_t kPrefSwingStyle = 8322;             // bool: swing plays beamed eighths long-short
inline constexpr int32_t kPrefRandomStyle = 8323;            // bool: the randomizer shifts notes
inline constexpr int32_t kPrefRandomTimeAmount = 8324;       // int: its largest shift of a start, ticks
inline constexpr int32_t kPrefRandomVelocityAmount = 8326;   // int: its velocity amount

// Program internal settings.
inline constexpr int32_t kSettingCustomNamesFile = 147;   // string: the ".CIF" file last saved or loaded
inline constexpr int32_t kSettingColourMode = 160;        // dword, low 2 bits: 1 by slot, 2 by template
inline constexpr int32_t kSettingVolumeBase = 1031;       // int: velocity of dynamics kind k is 1031 + k
inline constexpr int32_t kSettingKindTempoBase = 1052;    // int: tempo of tempo-word kind k is 1052 + k
inline constexpr int32_t kSettingTenutoPercent = 1064;    // int: tenuto percent of a new record
inline constexpr int32_t kSettingAccentPercent = 1065;    // int: accent percent of a new record
inline constexpr int32_t kSettingFermataTempo = 1066;     // int: fermata tempo percent of a new chunk
inline constexpr int32_t kSettingATempo = 1067;           // int: tempo of "a tempo"
inline constexpr int32_t kSettingStaccatoPercent = 1068;  // int: staccato percent of a new record
inline constexpr int32_t kSettingVelocityAsMod = 1825;    // bool: velocities go out as controller events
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
