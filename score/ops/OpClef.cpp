#include "score/ops/OpClef.h"

#include "score/symbols/ClefChunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"

namespace {

void RefreshStaffOf(CMeasure* measure) {
    if (measure == nullptr) return;
    if (CStaff* staff = measure->GetStaff()) staff->RefreshIfReady();
}

// The clef at level 4 of a resolved path, or null when that object is not a clef.
CClefChunk* ClefAt(CScoreObject* object) { return dynamic_cast<CClefChunk*>(object); }

}  // namespace

// ---- COpClefIns

COpClefIns::COpClefIns(CMeasure* measure, int32_t position, uint32_t id) : m_position(position) {
    Ids()[kLevelChunk] = id;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpClefIns::Execute(CMeasure* measure, int32_t position, uint32_t id) {
    if (measure == nullptr) return false;
    auto* clef = new CClefChunk(id);
    clef->SetPosition(position);
    clef->SetMeasure(measure);
    RefreshStaffOf(measure);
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

bool COpClefDel::Execute(CClefChunk* clef) {
    CMeasure* measure = clef != nullptr ? clef->GetMeasure() : nullptr;
    if (measure == nullptr) return false;
    CStaff* staff = measure->GetStaff();
    clef->RemoveFromMeasure(measure, true, nullptr);
    if (staff != nullptr) staff->RefreshIfReady();
    return true;
}

std::unique_ptr<COperation> COpClefDel::MakeInverse() const {
    std::unique_ptr<COpClefIns> inverse(new COpClefIns(m_position));
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpClefDel::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ClefAt(GetPathObject<CScoreObject>(kLevelChunk)));
}

// ---- COpClefChg

COpClefChg::COpClefChg(CClefChunk* clef, int32_t kind) : m_old(clef->GetKind()), m_new(kind) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, clef);
    SetPathFromMeasure(clef->GetMeasure(), Ids(), Objects());
}

bool COpClefChg::Execute(CClefChunk* clef, int32_t kind) {
    if (clef == nullptr) return false;
    clef->SetKind(kind);
    RefreshStaffOf(clef->GetMeasure());
    return true;
}

std::unique_ptr<COperation> COpClefChg::MakeInverse() const {
    std::unique_ptr<COpClefChg> inverse(new COpClefChg(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpClefChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ClefAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}

// ---- COpClefTabStringPitch

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch)
    : m_index(index), m_old(clef->GetStringPitch(index)), m_new(pitch) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, clef);
    SetPathFromMeasure(clef->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpClefTabStringPitch::MakeInverse() const {
    std::unique_ptr<COpClefTabStringPitch> inverse(new COpClefTabStringPitch(m_index, m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpClefTabStringPitch::Apply() {
    if (!ResolveTargets()) return false;
    CClefChunk* clef = ClefAt(GetPathObject<CScoreObject>(kLevelChunk));
    if (clef == nullptr || m_index < 0) return false;
    clef->SetStringPitch(m_index, m_new);
    return true;
}
