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
inline constexpr int32_t kStepInsertRepeatLast = 44086;     // "Insert 'Repeat last measure' symbol"
inline constexpr int32_t kStepInsertMultiRest = 44088;     // "Insert multi-measure rest symbol"
inline constexpr int32_t kStepChangeVisibility = 44115;    // "Change chunk visibility"

// Staves.
inline constexpr int32_t kStepCreateStaff = 44112;     // "Create staff"
inline constexpr int32_t kStepChangeDrumSet = 44160;   // "Change Drum Set"

// Point symbols, jumps, arpeggios and MIDI event chunks.
inline constexpr int32_t kStepDeleteSymbol = 44040;         // "Delete symbol"
inline constexpr int32_t kStepInsertJump = 44083;           // "Insert jump symbol"
inline constexpr int32_t kStepDeleteJump = 44084;           // "Delete jump symbol"
inline constexpr int32_t kStepRemoveTempoMark = 44097;      // "Remove tempo mark"
inline constexpr int32_t kStepDynamicsProperties = 44109;   // "Dynamic symbol properties"
inline constexpr int32_t kStepTempoMarkProperties = 44116;  // "Tempo mark properties"
inline constexpr int32_t kStepInsertArpeggio = 44118;       // "Insert arpeggio"
inline constexpr int32_t kStepDeleteArpeggio = 44119;       // "Delete arpeggio"
inline constexpr int32_t kStepDeleteMidiEvent = 44182;      // "Delete midi event"
inline constexpr int32_t kStepDeleteExpression = 44191;     // "Delete expression"
inline constexpr int32_t kStepSetDefaultTempo = 44098;      // "Set default tempo"
inline constexpr int32_t kStepInsertPart = 44121;           // "Insert part"
inline constexpr int32_t kStepDeletePart = 44124;           // "Delete part"

// Spanners.
inline constexpr int32_t kStepDeleteTie = 44052;            // "Delete tie"
inline constexpr int32_t kStepDeleteLegato = 44055;         // "Delete legato"
inline constexpr int32_t kStepDeleteAccelerando = 44059;    // "Delete accelerando"
inline constexpr int32_t kStepDeleteDecelerando = 44061;    // "Delete descelerando"
inline constexpr int32_t kStepDeleteCrescendo = 44063;      // "Delete crescendo"
inline constexpr int32_t kStepDeleteDecrescendo = 44065;    // "Delete decrescendo"
inline constexpr int32_t kStepDeleteOttavaAlta = 44073;     // "Delete ottava alto"
inline constexpr int32_t kStepDeleteOttavaBassa = 44075;    // "Delete ottava baso"
inline constexpr int32_t kStepDynamicsSpannerProperties = 44104;  // "Dynamics properties"
inline constexpr int32_t kStepSlurProperties = 44105;       // "Slur properties"
inline constexpr int32_t kStepAccelerandoProperties = 44108;  // "Accelerando/descelerando properties"
