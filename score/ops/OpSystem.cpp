/*
 * Changes a score column through undoable atoms. The constructors record the column's or part's
 * address together with what undo will need, so an atom has to be built before its change is made.
 * Apply then turns the address back into objects with ResolveTargets and passes them to the static
 * Execute, which does the work and also runs without an atom. Deletion and insertion build each
 * other as inverse, carrying column id, barline id, index and side across; the three value atoms
 * leave their inverse to TSwapAtom, which receives the old and the new value.
 */
#include "score/ops/OpSystem.h"

#include "score/symbols/signatures/BarlineChunk.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// ---------------------------------------------------------------------------------------------
// COpSystemDel

COpSystemDel::COpSystemDel(CSystem* column, bool startSide) : m_startSide(startSide) {
    // These are read while the column still stands in its part, because the inverse needs the
    // place and the barline id after both are gone. A side without a barline is recorded as id 0.
    if (column != nullptr) {
        const CBarlineChunk* barline = column->GetBarline(startSide);
        m_barlineId = barline != nullptr ? barline->GetId() : 0;
        m_index = column->GetIndex();
    }
    SetPathFromSystem(column, Ids(), Objects(), true);
}

TDeletion COpSystemDel::Execute(CSystem* column, bool startSide) {
    if (column == nullptr) return false;
    // The removed column travels in the returned TDeletion, so the caller decides what becomes of
    // it.
    return TDeletion(column->RemoveFromPart(startSide, nullptr));
}

std::unique_ptr<COperation> COpSystemDel::MakeInverse() const {
    // The deleted column's id becomes the id of the column to insert, so addresses recorded with
    // that id fit the re-created column again.
    std::unique_ptr<COpSystemIns> inverse(
        new COpSystemIns(GetId(kLevelSystem), m_barlineId, m_index, m_startSide));
    CopyAddressTo(*inverse);
    // The column does not exist when the insertion runs, so the copied address must end at the
    // part. Its id is not lost: the insertion keeps it in m_columnId.
    inverse->Ids()[kLevelSystem] = 0;
    return inverse;
}

bool COpSystemDel::Apply() {
    // Path objects are fetched after ResolveTargets has succeeded; if it fails, nothing has been
    // changed yet.
    if (!ResolveTargets()) return false;
    return HandOver(Execute(GetPathObject<CSystem>(kLevelSystem), m_startSide));
}

// ---------------------------------------------------------------------------------------------
// COpSystemIns

COpSystemIns::COpSystemIns(CPart* part, uint32_t columnId, uint32_t barlineId, int32_t index,
                           bool newBarlineAtStart)
    : m_columnId(columnId), m_barlineId(barlineId), m_index(index), m_startSide(newBarlineAtStart) {
    SetPathFromPart(part, Ids(), Objects());
}

bool COpSystemIns::Execute(CPart* part, uint32_t columnId, uint32_t barlineId, int32_t index,
                           bool newBarlineAtStart) {
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    // A missing part and a part without a manager both fail here, before anything is inserted.
    if (manager == nullptr) return false;
    return manager->InsertSystemAt(columnId, barlineId, index, newBarlineAtStart) != nullptr;
}

std::unique_ptr<COperation> COpSystemIns::MakeInverse() const {
    // At index 0 the new barline always opens the column, whatever the side asked for.
    const bool startSide = m_startSide || m_index <= 0;
    std::unique_ptr<COpSystemDel> inverse(new COpSystemDel(startSide, m_barlineId, m_index));
    CopyAddressTo(*inverse);
    // The insertion is addressed by its part alone, so the id of the column it made has to be
    // filled in before the deletion can find it.
    inverse->Ids()[kLevelSystem] = m_columnId;
    return inverse;
}

bool COpSystemIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CPart>(kLevelPart), m_columnId, m_barlineId, m_index, m_startSide);
}

// ---------------------------------------------------------------------------------------------
// COpSystemFavSysParam

COpSystemFavSysParam::COpSystemFavSysParam(CSystem* column, int32_t index, int32_t value)
    : TSwapAtom(column != nullptr ? column->GetParam(index) : 0, value, index) {
    // The old value was read above under the same index that is passed as key, so undo writes back
    // to the parameter it came from. A null column counts as old value 0.
    SetPathFromSystem(column, Ids(), Objects(), true);
}

bool COpSystemFavSysParam::Execute(CSystem* column, int32_t index, int32_t value) {
    if (column == nullptr) return false;
    column->SetParam(index, value);
    return true;
}

bool COpSystemFavSysParam::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CSystem>(kLevelSystem), m_key, m_new);
}

// ---------------------------------------------------------------------------------------------
// COpSystemResize

COpSystemResize::COpSystemResize(CSystem* column, int32_t width)
    : TSwapAtom(column != nullptr ? column->GetNominalWidth() : 0, width, {}) {
    // Needed for successive resizes to fold: the other atoms here set no merge kind.
    SetMergeKind(kMergeSystemResize);
    SetPathFromSystem(column, Ids(), Objects(), true);
}

bool COpSystemResize::Execute(CSystem* column, int32_t width) {
    if (column == nullptr) return false;
    column->SetWidth(width);
    return true;
}

bool COpSystemResize::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CSystem>(kLevelSystem), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpSystemSetMultiRest

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* column, int32_t count)
    : TSwapAtom(column != nullptr ? column->GetMultiRestCount() : 0, count, {}) {
    SetPathFromSystem(column, Ids(), Objects(), true);
}

bool COpSystemSetMultiRest::Execute(CSystem* column, int32_t count) {
    if (column == nullptr) return false;
    column->SetMultiRestCount(count);
    return true;
}

bool COpSystemSetMultiRest::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CSystem>(kLevelSystem), m_new);
}
