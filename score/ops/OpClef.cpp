/*
 * Inserts, removes and alters clefs in a measure and keeps the staff's clef chain in step.
 * Constructors record the measure path and the clef's id; Apply resolves them and passes the
 * object to a static Execute, which does the null checks. Insert and delete build each other as
 * inverse, while kind and string pitch are swap atoms. Inserting, deleting and changing the kind
 * refresh the staff's clefs from the clef's measure; a string pitch does not.
 */
#include "score/ops/OpClef.h"

#include <memory>

#include "score/symbols/signatures/ClefChunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"

namespace {

void RefreshStaffOf(CMeasure* measure, const CClefChunk* clef) {
    if (measure == nullptr) return;
    if (CStaff* staff = measure->GetStaff()) staff->RefreshClefsFrom(measure, clef);
}

// The clef at level 4 of a resolved path, or null when that object is not a clef.
CClefChunk* ClefAt(CScoreObject* object) { return dynamic_cast<CClefChunk*>(object); }

}  // namespace

// ---- COpClefIns

COpClefIns::COpClefIns(CMeasure* measure, int32_t position, uint32_t id) : m_position(position) {
    // The clef with this id is yet to be made, so no depth is set and Apply needs only the measure
    // from the path.
    Ids()[kLevelChunk] = id;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpClefIns::Execute(CMeasure* measure, int32_t position, uint32_t id) {
    if (measure == nullptr) return false;
    auto made = std::make_unique<CClefChunk>(id);
    made->SetPosition(position);
    // The move below empties made, so the pointer for the refresh is taken first; the measure owns
    // the clef from then on.
    const CClefChunk* clef = made.get();
    measure->AdoptChunk(std::move(made));
    RefreshStaffOf(measure, clef);
    return true;
}

std::unique_ptr<COperation> COpClefIns::MakeInverse() const {
    std::unique_ptr<COpClefDel> inverse(new COpClefDel(m_position));
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    return inverse;
}

bool COpClefIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_position, GetId(kLevelChunk));
}

// ---- COpClefDel

COpClefDel::COpClefDel(CClefChunk* clef) : m_position(clef->GetPosition()) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, clef);
    SetPathFromMeasure(clef->GetMeasure(), Ids(), Objects());
}

TDeletion COpClefDel::Execute(CClefChunk* clef) {
    CMeasure* measure = clef != nullptr ? clef->GetMeasure() : nullptr;
    if (measure == nullptr) return false;
    CStaff* staff = measure->GetStaff();
    TDeletion deleted = TDeletion(measure->TakeChunk(clef, nullptr)).Happened();
    // The clef has left the measure by now, so the refresh gets null in its place.
    if (staff != nullptr) staff->RefreshClefsFrom(measure, nullptr);
    return deleted;
}

std::unique_ptr<COperation> COpClefDel::MakeInverse() const {
    // The inverse knows the position and the id but not the kind, so the clef returns with the
    // default kind until a COpClefChg sets it.
    std::unique_ptr<COpClefIns> inverse(new COpClefIns(m_position));
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpClefDel::Apply() {
    if (!ResolveTargets()) return false;
    return HandOver(Execute(ClefAt(GetPathObject<CScoreObject>(kLevelChunk))));
}

// ---- COpClefChg

COpClefChg::COpClefChg(CClefChunk* clef, int32_t kind) : TSwapAtom(clef->GetKind(), kind, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, clef);
    SetPathFromMeasure(clef->GetMeasure(), Ids(), Objects());
}

bool COpClefChg::Execute(CClefChunk* clef, int32_t kind) {
    if (clef == nullptr) return false;
    clef->SetKind(kind);
    // The kind is set before the refresh so that the rebuilt chain carries the new one.
    RefreshStaffOf(clef->GetMeasure(), clef);
    return true;
}

bool COpClefChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ClefAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}

// ---- COpClefTabStringPitch

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch)
    : TSwapAtom(clef->GetStringPitch(index), pitch, index) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, clef);
    SetPathFromMeasure(clef->GetMeasure(), Ids(), Objects());
}

bool COpClefTabStringPitch::Execute(CClefChunk* clef, int32_t index, int32_t pitch) {
    // Negative indexes are refused; 0 is the first one accepted.
    if (clef == nullptr || index < 0) return false;
    clef->SetStringPitch(index, pitch);
    return true;
}

bool COpClefTabStringPitch::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ClefAt(GetPathObject<CScoreObject>(kLevelChunk)), m_key, m_new);
}
