/*
 * Applies single edits to the rhythm of a score: creating or detaching a stem or rest, changing
 * its values, and adding, removing or moving notes. The plain setters forward to the chunk and
 * report true; inserting a duration chunk or moving a note can report false. Chunks and notes
 * passed in are used without a null test, so the caller must supply real ones.
 */
#include "score/RhythmAtoms.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "score/EnfVersion.h"
#include "score/NoteChunk.h"
#include "score/RestChunk.h"
#include "score/StemChunk.h"
#include "score/VerticalEventChunk.h"

namespace {

bool Records(const CUndoTransaction* transaction) {
    return transaction != nullptr && transaction->IsRecording();
}

}  // namespace

namespace RhythmAtoms {

bool InsertDurationChunk(CUndoTransaction* transaction, CVerticalEventChunk* event, int32_t voice,
                         uint32_t tag, int32_t durationCode, uint32_t id) {
    std::unique_ptr<CDurationChunk> chunk;
    if (tag == enf::Tag("stem")) {
        chunk = std::make_unique<CStemChunk>(id, durationCode);
    } else if (tag == enf::Tag("rest")) {
        chunk = std::make_unique<CRestChunk>(id, durationCode);
    } else {
        // An unknown tag ends the insertion before anything is attached, so the event stays as it
        // was.
        return false;
    }
    // The voice is set first, so the chunk already carries it when it is attached.
    chunk->SetVoice(voice);
    // The unique_ptr still owns the chunk here, so a refused attach destroys it. After release()
    // ownership rests with the event, whose destructor deletes what its voice slots hold.
    if (!chunk->AttachVerticalEvent(event)) return false;
    chunk.release();
    return true;
}

bool DeleteDurationChunk(CUndoTransaction* transaction, CDurationChunk* chunk) {
    chunk->DetachFromVerticalEvent(true);
    return true;
}

bool SetDurationParam(CUndoTransaction* transaction, CDurationChunk* chunk, int32_t index, int32_t value) {
    chunk->SetParam(index, value);
    return true;
}

bool SetStemHeight(CUndoTransaction* transaction, CStemChunk* stem, int32_t length) {
    stem->SetStemLength(length);
    return true;
}

bool ChangeArticulations(CUndoTransaction* transaction, CStemChunk* stem,
                         const CArticulationSet& articulations) {
    stem->SetArticulations(articulations);
    return true;
}

bool SetRestPosition(CUndoTransaction* transaction, CRestChunk* rest, int32_t position) {
    rest->SetPosition(position);
    return true;
}

bool InsertNote(CUndoTransaction* transaction, CStemChunk* stem, uint32_t id) {
    stem->NewNote(id);
    return true;
}

bool DeleteNote(CUndoTransaction* transaction, CNoteChunk* note) {
    note->RemoveFromStem();
    return true;
}

bool SetNoteParam(CUndoTransaction* transaction, CNoteChunk* note, int32_t index, int32_t value) {
    note->SetParam(index, value);
    return true;
}

bool MoveNoteToStem(CUndoTransaction* transaction, CNoteChunk* note, CStemChunk* stem) {
    if (CStemChunk* current = note->GetStemChunk()) current->RemoveNote(note);
    return note->MoveToStem(stem);
}

}  // namespace RhythmAtoms
