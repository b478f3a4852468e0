#pragma once

#include <cstdint>

// String-table ids of the undo steps the model opens, each named here only; their texts are in
// resources/strings.tsv.
inline constexpr int32_t kStepHideMeasure = 44000;         // "Show / hide measure"
inline constexpr int32_t kStepChangeArticulation = 44041;  // "Change articulation"
inline constexpr int32_t kStepDeleteArticulation = 44042;  // "Delete articulation"
inline constexpr int32_t kStepDeleteNotehead = 44045;      // "Delete notehead"
inline constexpr int32_t kStepInsertAccidental = 44046;    // "Insert accidental"
inline constexpr int32_t kStepDeleteRest = 44047;          // "Delete rest"
inline constexpr int32_t kStepDeleteNote = 44048;          // "Delete note"
inline constexpr int32_t kStepInsertTie = 44050;           // "Insert tie"
inline constexpr int32_t kStepChangeTime = 44068;          // "Change time signature"
inline constexpr int32_t kStepChangeKey = 44069;           // "Change key signature"
inline constexpr int32_t kStepDeleteClef = 44071;          // "Delete clef"
inline constexpr int32_t kStepChangeDots = 44085;          // "Change number of dots"
inline constexpr int32_t kStepInsertMultiRest = 44088;     // "Insert multi-measure rest symbol"
inline constexpr int32_t kStepChangeVisibility = 44115;    // "Change chunk visibility"
