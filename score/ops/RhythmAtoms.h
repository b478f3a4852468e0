#pragma once

#include <cstdint>

#include "score/containers/Deletion.h"

class CArticulationSet;
class CDurationChunk;
class CNoteChunk;
class CRestChunk;
class CStemChunk;
class CUndoTransaction;
class CVerticalEventChunk;

// The changes of rests, chords and noteheads: each one recorded as its undo atom when the
// transaction records, otherwise applied directly the way the atom applies it. The answer is the
// atom's (or the direct change's) success.
namespace RhythmAtoms {

// A new rest, stem or tablature stem with the id in the voice of the event.
bool InsertDurationChunk(CUndoTransaction* transaction, CVerticalEventChunk* event, int32_t voice,
                         uint32_t tag, int32_t durationCode, uint32_t id);
// Removes the rest or stem from its event; the answer holds it.
TDeletion DeleteDurationChunk(CUndoTransaction* transaction, CDurationChunk* chunk);
bool SetDurationParam(CUndoTransaction* transaction, CDurationChunk* chunk, int32_t index, int32_t value);
bool SetStemHeight(CUndoTransaction* transaction, CStemChunk* stem, int32_t length);
bool ChangeArticulations(CUndoTransaction* transaction, CStemChunk* stem,
                         const CArticulationSet& articulations);
bool SetRestPosition(CUndoTransaction* transaction, CRestChunk* rest, int32_t position);
// A new head with the id on the stem.
bool InsertNote(CUndoTransaction* transaction, CStemChunk* stem, uint32_t id);
// Takes the head off its stem; the answer holds it.
TDeletion DeleteNote(CUndoTransaction* transaction, CNoteChunk* note);
bool SetNoteParam(CUndoTransaction* transaction, CNoteChunk* note, int32_t index, int32_t value);
bool MoveNoteToStem(CUndoTransaction* transaction, CNoteChunk* note, CStemChunk* stem);

}  // namespace RhythmAtoms
