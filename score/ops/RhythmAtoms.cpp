#include "score/ops/RhythmAtoms.h"

#include <memory>

#include "score/ops/OpDurationChunk.h"
#include "score/ops/OpNote.h"
#include "score/ops/OpRestBasePitch.h"
#include "score/ops/OpStem.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"

namespace {

bool Records(const CUndoTransaction* transaction) {
    return transaction != nullptr && transaction->IsRecording();
}

}  // namespace

namespace RhythmAtoms {

bool InsertDurationChunk(CUndoTransaction* transaction, CVerticalEventChunk* event, int32_t voice,
                         uint32_t tag, int32_t durationCode, uint32_t id) {
    if (Records(transaction)) {
        return transaction->Add(std::make_unique<COpStemIns>(event, voice, tag, durationCode, id));
    }
    return COpStemIns::Execute(event, voice, tag, durationCode, id);
}

bool DeleteDurationChunk(CUndoTransaction* transaction, CDurationChunk* chunk) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpStemDel>(chunk));
    return COpStemDel::Execute(chunk);
}

bool SetDurationParam(CUndoTransaction* transaction, CDurationChunk* chunk, int32_t index, int32_t value) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpStemParamChg>(chunk, index, value));
    return COpStemParamChg::Execute(chunk, index, value);
}

bool SetStemHeight(CUndoTransaction* transaction, CStemChunk* stem, int32_t length) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpStemHeight>(stem, length));
    return COpStemHeight::Execute(stem, length);
}

bool ChangeArticulations(CUndoTransaction* transaction, CStemChunk* stem,
                         const CArticulationSet& articulations) {
    if (Records(transaction)) {
        return transaction->Add(std::make_unique<COpStemArticulationChg>(stem, articulations));
    }
    stem->SetArticulations(articulations);
    return true;
}

bool SetRestPosition(CUndoTransaction* transaction, CRestChunk* rest, int32_t position) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpRestBasePitch>(rest, position));
    rest->SetPosition(position);
    return true;
}

bool InsertNote(CUndoTransaction* transaction, CStemChunk* stem, uint32_t id) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpNoteIns>(stem, id));
    return COpNoteIns::Execute(stem, id);
}

bool DeleteNote(CUndoTransaction* transaction, CNoteChunk* note) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpNoteDel>(note));
    return COpNoteDel::Execute(note);
}

bool SetNoteParam(CUndoTransaction* transaction, CNoteChunk* note, int32_t index, int32_t value) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpNoteParam>(note, index, value));
    return COpNoteParam::Execute(note, index, value);
}

bool MoveNoteToStem(CUndoTransaction* transaction, CNoteChunk* note, CStemChunk* stem) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpNoteHeadChgStem>(note, stem));
    return COpNoteHeadChgStem::Execute(note, stem);
}

}  // namespace RhythmAtoms
