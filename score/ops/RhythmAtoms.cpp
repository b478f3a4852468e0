/*
 * Gives editing code one function per change to rests, stems and noteheads, and ties it to the
 * atom type that carries it out. The functions pass their arguments straight on; whether the
 * change is recorded or made directly is settled in RecordOrApply and RecordOrDelete.
 */
#include "score/ops/RhythmAtoms.h"

#include <memory>

#include "score/ops/OpDurationChunk.h"
#include "score/ops/OpNote.h"
#include "score/ops/OpRestBasePitch.h"
#include "score/ops/OpStem.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace RhythmAtoms {

// Voice, tag, duration code and id are plain integers that convert into one another, so a mixed-up
// order would compile unnoticed.
bool InsertDurationChunk(CUndoTransaction* transaction, CVerticalEventChunk* event, int32_t voice,
                         uint32_t tag, int32_t durationCode, uint32_t id) {
    return RecordOrApply<COpStemIns>(transaction, event, voice, tag, durationCode, id);
}

// Answers with a TDeletion instead of a bool because the chunk taken out needs an owner.
TDeletion DeleteDurationChunk(CUndoTransaction* transaction, CDurationChunk* chunk) {
    return RecordOrDelete<COpStemDel>(transaction, chunk);
}

// Index comes before value; both have the same type, so the compiler does not catch a swap.
bool SetDurationParam(CUndoTransaction* transaction, CDurationChunk* chunk, int32_t index, int32_t value) {
    return RecordOrApply<COpStemParamChg>(transaction, chunk, index, value);
}

bool SetStemHeight(CUndoTransaction* transaction, CStemChunk* stem, int32_t length) {
    return RecordOrApply<COpStemHeight>(transaction, stem, length);
}

bool ChangeArticulations(CUndoTransaction* transaction, CStemChunk* stem,
                         const CArticulationSet& articulations) {
    return RecordOrApply<COpStemArticulationChg>(transaction, stem, articulations);
}

bool SetRestPosition(CUndoTransaction* transaction, CRestChunk* rest, int32_t position) {
    return RecordOrApply<COpRestBasePitch>(transaction, rest, position);
}

// The caller chooses the id, which lets the note be addressed by it afterwards.
bool InsertNote(CUndoTransaction* transaction, CStemChunk* stem, uint32_t id) {
    return RecordOrApply<COpNoteIns>(transaction, stem, id);
}

TDeletion DeleteNote(CUndoTransaction* transaction, CNoteChunk* note) {
    return RecordOrDelete<COpNoteDel>(transaction, note);
}

bool SetNoteParam(CUndoTransaction* transaction, CNoteChunk* note, int32_t index, int32_t value) {
    return RecordOrApply<COpNoteParam>(transaction, note, index, value);
}

// The note comes first, then the stem it moves to; its present stem is not passed.
bool MoveNoteToStem(CUndoTransaction* transaction, CNoteChunk* note, CStemChunk* stem) {
    return RecordOrApply<COpNoteHeadChgStem>(transaction, note, stem);
}

}  // namespace RhythmAtoms
