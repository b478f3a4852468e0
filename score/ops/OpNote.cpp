/*
 * Implements the undoable edits of single noteheads: moving one to another stem, creating,
 * deleting, and setting a numbered parameter. Targets are kept as id paths running through
 * vertical event and stem down to the note, and Apply resolves them before calling the static
 * Execute. Creation and deletion are inverses of each other and pass the same ids and instrument
 * back and forth. Moving keeps a second path for the target stem and swaps the two for its
 * inverse.
 */
#include "score/ops/OpNote.h"

#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Levels 0-5 of a path from a stem (levels 0-3 only when its event is in a measure).
void SetStemPath(CScoreAtomOperation& op, CDurationChunk* stem, CScoreAtomOperation::TIdPath& ids,
                 CScoreAtomOperation::TObjectPath& objects) {
    // Without a stem or an event, the levels concerned get id 0 and a null object. The op is used
    // only to call SetPathFromMeasure; the result goes into the arrays passed in, which may be a
    // second path and not the op's own.
    ids[CScoreAtomOperation::kLevelSubChunk] = stem ? stem->GetId() : 0;
    objects[CScoreAtomOperation::kLevelSubChunk] = stem;
    CVerticalEventChunk* event = stem ? stem->GetVerticalEvent() : nullptr;
    ids[CScoreAtomOperation::kLevelChunk] = event ? event->GetId() : 0;
    objects[CScoreAtomOperation::kLevelChunk] = event;
    if (event && event->GetMeasure()) op.SetPathFromMeasure(event->GetMeasure(), ids, objects);
}

}  // namespace

// --- CNoteOperation ---

CNoteOperation::CNoteOperation(CNoteBaseChunk* note) {
    // The note lies three levels below the measure: event, stem, note.
    SetDepth(3);
    SetPathEntry(kLevelSubSubChunk, note);
    SetStemPath(*this, note->GetStem(), Ids(), Objects());
}

CNoteOperation::CNoteOperation(const TIdPath& ids, CScore* score) {
    SetDepth(3);
    // Only ids and score are given here; the objects are looked up when the operation is applied.
    Ids() = ids;
    SetScore(score);
}

CNoteBaseChunk* CNoteOperation::ResolveNote() {
    if (!ResolveTargets()) return nullptr;
    // Null means either that the path did not resolve or that the object found is not a notehead.
    return dynamic_cast<CNoteBaseChunk*>(GetPathObject<CScoreObject>(kLevelSubSubChunk));
}

// --- COpNoteHeadChgStem ---

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteBaseChunk* note, CDurationChunk* target) : CNoteOperation(note) {
    SetStemPath(*this, target, m_targetIds, m_targetObjects);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(const TIdPath& ids, const TIdPath& targetIds, CScore* score)
    : CNoteOperation(ids, score), m_targetIds(targetIds) {}

std::unique_ptr<COperation> COpNoteHeadChgStem::MakeInverse() const {
    // If note 9 moved from stem 4 to stem 6, the inverse looks for note 9 under stem 6 and has
    // stem 4 as its target. The note level of the target path is set to 0 because that path ends
    // at the stem.
    TIdPath ids = m_targetIds;
    ids[kLevelSubSubChunk] = GetId(kLevelSubSubChunk);
    TIdPath targetIds = GetIds();
    targetIds[kLevelSubSubChunk] = 0;
    return std::make_unique<COpNoteHeadChgStem>(ids, targetIds, GetScore());
}

void COpNoteHeadChgStem::ReleaseTargets() {
    CScoreAtomOperation::ReleaseTargets();
    // The pointers of the target path are held by this class, so the base can't clear them.
    m_targetObjects.fill(nullptr);
}

bool COpNoteHeadChgStem::Apply() {
    CNoteBaseChunk* note = ResolveNote();
    if (!note) return false;
    if (!ResolvePath(GetScore(), m_targetIds, m_targetObjects)) return false;
    auto* target = dynamic_cast<CDurationChunk*>(m_targetObjects[kLevelSubChunk]);
    return target && Execute(note, target);
}

bool COpNoteHeadChgStem::Execute(CNoteBaseChunk* note, CDurationChunk* target) {
    // Tablature notes go only to tablature stems and ordinary notes only to ordinary stems; a
    // mixed pair fails before anything moves. A note already on the target stem counts as success.
    if (auto* fretNote = dynamic_cast<CTabulatureNoteChunk*>(note)) {
        auto* tabStem = dynamic_cast<CTabulatureStemChunk*>(target);
        if (tabStem == nullptr) return false;
        return fretNote->GetTabStem() == tabStem || fretNote->MoveToStem(tabStem);
    }
    auto* head = dynamic_cast<CNoteChunk*>(note);
    auto* stem = dynamic_cast<CStemChunk*>(target);
    if (!head || !stem) return false;  // tablature heads move only between tablature stems
    if (head->GetStemChunk() == stem) return true;
    return head->MoveToStem(stem);
}

// --- COpNoteIns ---

COpNoteIns::COpNoteIns(CDurationChunk* stem, uint32_t newId) {
    // The stem, two levels below the measure, is the deepest object to resolve. The id one level
    // further down belongs to a note that does not exist yet.
    SetDepth(2);
    Ids()[kLevelSubSubChunk] = newId;
    SetStemPath(*this, stem, Ids(), Objects());
}

COpNoteIns::COpNoteIns(const TIdPath& ids, CScore* score, CMidiInstrument* instrument)
    : m_instrument(instrument) {
    SetDepth(2);
    Ids() = ids;
    SetScore(score);
}

std::unique_ptr<COperation> COpNoteIns::MakeInverse() const {
    // The full path, new note id included, is passed on, so the deletion can find the note this
    // insertion makes.
    return std::make_unique<COpNoteDel>(GetIds(), GetScore(), m_instrument);
}

bool COpNoteIns::Apply() {
    if (!ResolveTargets()) return false;
    auto* stem = dynamic_cast<CDurationChunk*>(GetPathObject<CScoreObject>(kLevelSubChunk));
    return stem && Execute(stem, GetId(kLevelSubSubChunk));
}

bool COpNoteIns::Execute(CDurationChunk* stem, uint32_t newId) {
    // A stem that refuses to create a head is not a failure. The built-in sound player's
    // instrument marking needs the MIDI model, which is not part of this build.
    if (auto* tabStem = dynamic_cast<CTabulatureStemChunk*>(stem)) {
        tabStem->NewTabNote(newId);
    } else {
        stem->NewNote(newId);
    }
    return true;
}

// --- COpNoteDel ---

COpNoteDel::COpNoteDel(CNoteBaseChunk* note) : CNoteOperation(note) {}

COpNoteDel::COpNoteDel(const TIdPath& ids, CScore* score, CMidiInstrument* instrument)
    : CNoteOperation(ids, score), m_instrument(instrument) {}

std::unique_ptr<COperation> COpNoteDel::MakeInverse() const {
    // The removed note's id stays in the path and is given to the new head, so operations that
    // name the note by id still find it after an undo.
    return std::make_unique<COpNoteIns>(GetIds(), GetScore(), m_instrument);
}

bool COpNoteDel::Apply() {
    CNoteBaseChunk* note = ResolveNote();
    if (note == nullptr) return false;
    return HandOver(Execute(note));
}

TDeletion COpNoteDel::Execute(CNoteBaseChunk* note) {
    // The inverse makes the head anew from the ids; the one taken out goes to the caller.
    return TDeletion(note->RemoveFromStem());
}

// --- COpNoteParam ---

COpNoteParam::COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value)
    : TSwapAtom(note->GetParam(index), value, index, note) {
    // The path is set by CNoteOperation, the base given to TSwapAtom, from the note passed last.
    // The index serves as key beside the old and new values.
    SetMergeKind(kMergeNoteParam);
}

bool COpNoteParam::Apply() {
    CNoteBaseChunk* note = ResolveNote();
    return note && Execute(note, m_key, m_new);
}

bool COpNoteParam::Execute(CNoteBaseChunk* note, int32_t index, int32_t value) {
    note->SetParam(index, value);
    return true;
}
