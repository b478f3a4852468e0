#pragma once

#include <cstdint>

// Codes several chunk sources share.

// Voices of a column.
inline constexpr int32_t kVoices = 4;

// Drag kinds of a chunk's handles.
inline constexpr int32_t kDragHorizontal = 1;
inline constexpr int32_t kDragVertical = 6;
inline constexpr int32_t kDragLyricLine = 8;

// Palette tools.
inline constexpr int32_t kToolFirstNoteValue = 16400;
inline constexpr int32_t kToolQuarterNote = 16403;
inline constexpr int32_t kToolCluster = 16409;
inline constexpr int32_t kToolFirstRest = 16422;
inline constexpr int32_t kToolLastRest = 16430;
inline constexpr int32_t kToolDot = 16432;
inline constexpr int32_t kToolDoubleDot = 16433;
inline constexpr int32_t kToolFermata = 16439;
inline constexpr int32_t kToolRitenuto = 16526;
inline constexpr int32_t kToolAccelerando = 16527;
inline constexpr int32_t kToolSeptuplet = 16561;

// Editor context bits.
inline constexpr uint32_t kContextInsert = 0x10;
inline constexpr uint32_t kContextQuery = 0x40;
inline constexpr uint32_t kContextSelect = 0x100;
inline constexpr uint32_t kContextPick = 0x400;
inline constexpr uint32_t kContextEmpty = 0x10000;
inline constexpr uint32_t kContextHeads = 0x100000;

// Staff group flags of a bracket or brace group: member, first, last.
inline constexpr uint32_t kGroupMember = 0x100;
inline constexpr uint32_t kGroupFirst = 0x200;
inline constexpr uint32_t kGroupLast = 0x400;

// The controller value of a pressed pedal.
inline constexpr int32_t kPressed = 127;
