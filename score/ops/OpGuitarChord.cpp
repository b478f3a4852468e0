/*
 * Atoms that insert, delete and change guitar chord symbols in a measure. Each keeps an id path,
 * which Apply resolves first, giving false when that fails. Insertion and deletion are each
 * other's inverse and pass on just the address and the position, so the chord record and the
 * display mode are left to the change atom. The static Execute methods do the work without an
 * atom, and Apply calls them for insertion and change.
 */
#include "score/ops/OpGuitarChord.h"

#include <memory>

#include "score/containers/Measure.h"
#include "score/symbols/text/GuitarChordChunk.h"

namespace {

CGuitarChordChunk* ChordAt(CScoreObject* object) { return dynamic_cast<CGuitarChordChunk*>(object); }

}  // namespace

// ---- COpGuitarChordChunkIns

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* measure, uint32_t newId, int32_t position)
    : m_position(position) {
    // The symbol doesn't exist yet, so its id is entered with no object beside it.
    Ids()[kLevelChunk] = newId;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpGuitarChordChunkIns::Execute(CMeasure* measure, uint32_t newId, int32_t position) {
    if (measure == nullptr) return false;
    auto chord = std::make_unique<CGuitarChordChunk>(newId);
    chord->SetPosition(position);
    measure->AdoptChunk(std::move(chord));
    return true;
}

std::unique_ptr<COperation> COpGuitarChordChunkIns::MakeInverse() const {
    std::unique_ptr<COpGuitarChordChunkDel> inverse(new COpGuitarChordChunkDel(m_position));
    CopyAddressTo(*inverse);
    // Undo starts with the symbol in place, so the path reaches one level below the measure; the
    // deletion's inverse goes back to 0.
    inverse->SetDepth(1);
    return inverse;
}

bool COpGuitarChordChunkIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), GetId(kLevelChunk), m_position);
}

// ---- COpGuitarChordChunkDel

COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* chord) : m_position(chord->GetPosition()) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chord);
    SetPathFromMeasure(chord->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpGuitarChordChunkDel::MakeInverse() const {
    std::unique_ptr<COpGuitarChordChunkIns> inverse(new COpGuitarChordChunkIns(m_position));
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpGuitarChordChunkDel::Apply() {
    if (!ResolveTargets()) return false;
    CGuitarChordChunk* chord = ChordAt(GetPathObject<CScoreObject>(kLevelChunk));
    // The inverse makes a new chord; the one taken out goes to whoever applied the atom.
    std::unique_ptr<CMeasureChunk> taken = chord != nullptr ? chord->TakeFromMeasure(nullptr) : nullptr;
    // Null means the path led to no guitar chord or no measure gave the chord up; nothing is
    // handed over then.
    if (taken == nullptr) return false;
    HandOver(std::move(taken));
    return true;
}

// ---- COpGuitarChordChunkChange

COpGuitarChordChunkChange::COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChunkData& record,
                                                     uint8_t displayMode)
    : TSwapAtom({chord->GetChord(), chord->GetDisplayMode()}, {record, displayMode}, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chord);
    SetPathFromMeasure(chord->GetMeasure(), Ids(), Objects());
}

bool COpGuitarChordChunkChange::Execute(CGuitarChordChunk* chord, const CGuitarChunkData& record,
                                        uint8_t displayMode) {
    if (chord == nullptr) return false;
    chord->SetChord(record);
    chord->SetDisplayMode(displayMode);
    return true;
}

bool COpGuitarChordChunkChange::Apply() {
    if (!ResolveTargets()) return false;
    // For a chunk of another class ChordAt gives null, and Execute then reports false.
    return Execute(ChordAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new.record, m_new.displayMode);
}
