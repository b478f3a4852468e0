#pragma once

#include <cstdint>

class CMidiTrackEvent;
class CUndoTransaction;

// Names of the MIDI edits' undo steps (string ids) that also select a note drag's operation.
namespace qvmidiedit {
constexpr int32_t kChangeVelocity = 44143;
constexpr int32_t kChangeStartTime = 44152;
constexpr int32_t kChangeDuration = 44153;
constexpr int32_t kMoveNote = 44154;
constexpr int32_t kAddNote = 44186;
constexpr int32_t kPaste = 44093;
constexpr int32_t kCut = 44183;
constexpr int32_t kInsertEvent = 44181;
constexpr int32_t kDeleteEvent = 44182;
constexpr int32_t kSnapNotes = 44198;
constexpr int32_t kScaleVelocityDuration = 44200;
}  // namespace qvmidiedit

// Finishes a note drag: the event (for a note the first piece of its tie chain) takes the value of
// the operation in the transaction: a new start that keeps the end (44152), a new end (44153) or a
// new start that keeps the length (44154); times are absolute ticks in the value mode (1 written).
// An event of a track without score counterpart takes the instrument in force at its place. True
// when a time or a duration changed.
bool ApplyNoteEdit(CUndoTransaction& transaction, CMidiTrackEvent* event, int32_t operation, int32_t value, int mode);
