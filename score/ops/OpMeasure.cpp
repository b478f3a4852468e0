/*
 * Carries out undoable changes to measures: setting one value, creating or deleting a measure, and
 * exchanging two of them. A constructor stores the address of its target as an id path, and the
 * value atoms also capture the old value beside the new one. Apply resolves that path to objects
 * first and gives up with false when this fails; except for the exchange, it then passes them to a
 * static Execute, which can also be called directly without an atom. Creation and deletion build
 * each other as inverses, while the exchange is its own inverse.
 */
#include "score/ops/OpMeasure.h"

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// ---------------------------------------------------------------------------------------------
// COpHideMeasure

COpHideMeasure::COpHideMeasure(CMeasure* measure, bool hidden)
    : TSwapAtom(measure != nullptr && !measure->IsVisible(), hidden, {}) {
    // The initializer has already read the old state, so the atom must be built before the measure
    // changes. For a visible measure and hidden = true it holds old false and new true, and
    // Execute then calls SetVisible(false).
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpHideMeasure::Execute(CMeasure* measure, bool hidden) {
    if (measure == nullptr) return false;
    measure->SetVisible(!hidden);
    return true;
}

bool COpHideMeasure::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpMeasureCreate

COpMeasureCreate::COpMeasureCreate(CStaff* staff, CSystem* column, uint32_t measureId)
    : m_measureId(measureId) {
    // Both calls fill the same path, one from the column and one from the staff. The new measure
    // doesn't exist yet, so its id is kept apart in m_measureId.
    SetPathFromSystem(column, Ids(), Objects(), false);
    SetPathFromStaff(staff, Ids(), Objects());
}

// Ownership of the new measure moves into AttachToSystem, so only the returned pointer may be used
// afterwards.
bool COpMeasureCreate::Execute(CStaff* staff, CSystem* column, uint32_t measureId) {
    if (staff == nullptr || column == nullptr) return false;
    // False when the staff has no place in the column.
    CMeasure* placed = CMeasure::AttachToSystem(std::make_unique<CMeasure>(measureId), column, staff);
    if (placed == nullptr) return false;
    // Linking needs a placed measure, hence its position after the null check. A staff without a
    // manager skips this step and the creation still succeeds.
    if (CSystemManager* manager = staff->GetSystemManager()) manager->LinkMidiMeasure(*placed);
    return true;
}

std::unique_ptr<COperation> COpMeasureCreate::MakeInverse() const {
    std::unique_ptr<COpMeasureDel> inverse(new COpMeasureDel());
    CopyAddressTo(*inverse);
    // Must follow CopyAddressTo: the deletion finds its measure through the path, whereas this
    // atom holds the id in a member. With m_measureId 57, the inverse's measure level becomes 57.
    inverse->Ids()[kLevelMeasure] = m_measureId;
    return inverse;
}

bool COpMeasureCreate::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), GetPathObject<CSystem>(kLevelSystem), m_measureId);
}

// ---------------------------------------------------------------------------------------------
// COpMeasureDel

COpMeasureDel::COpMeasureDel(CMeasure* measure) { SetPathFromMeasure(measure, Ids(), Objects()); }

// The result carries what Detach returns, so Apply passes it through HandOver instead of reducing
// it to a bool here.
TDeletion COpMeasureDel::Execute(CMeasure* measure) {
    if (measure == nullptr) return false;
    return TDeletion(measure->Detach(nullptr));
}

std::unique_ptr<COperation> COpMeasureDel::MakeInverse() const {
    std::unique_ptr<COpMeasureCreate> inverse(new COpMeasureCreate(GetId(kLevelMeasure)));
    CopyAddressTo(*inverse);
    // The id now travels in the creation's own member. Its path must not name the measure, which
    // is gone when the inverse runs.
    inverse->Ids()[kLevelMeasure] = 0;
    return inverse;
}

bool COpMeasureDel::Apply() {
    if (!ResolveTargets()) return false;
    return HandOver(Execute(GetPathObject<CMeasure>(kLevelMeasure)));
}

// ---------------------------------------------------------------------------------------------
// COpMeasureMakeRepeatLast

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* measure, bool on)
    : TSwapAtom(measure != nullptr && measure->IsRepeatLast(), on, {}) {
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureMakeRepeatLast::Execute(CMeasure* measure, bool on) {
    if (measure == nullptr) return false;
    measure->SetRepeatLastFlag(on);
    return true;
}

bool COpMeasureMakeRepeatLast::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpMeasureTranspositionShift

COpMeasureTranspositionShift::COpMeasureTranspositionShift(CMeasure* measure, int32_t semitones)
    : TSwapAtom(measure != nullptr ? measure->GetTranspositionShift() : 0, semitones, {}) {
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureTranspositionShift::Execute(CMeasure* measure, int32_t semitones) {
    if (measure == nullptr) return false;
    measure->SetTranspositionShift(semitones);
    return true;
}

bool COpMeasureTranspositionShift::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpMeasureParam

COpMeasureParam::COpMeasureParam(CMeasure* measure, int32_t index, int32_t value)
    : TSwapAtom(measure != nullptr ? measure->GetParam(index) : 0, value, index) {
    // The old value was read at the same index that serves as the key, so undo writes back to the
    // parameter it came from.
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureParam::Execute(CMeasure* measure, int32_t index, int32_t value) {
    if (measure == nullptr) return false;
    measure->SetParam(index, value);
    return true;
}

bool COpMeasureParam::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_key, m_new);
}

// ---------------------------------------------------------------------------------------------
// COpMeasureRecogRect

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* measure, const TMeasureExtraRecord& record)
    : TSwapAtom(measure != nullptr ? measure->GetRecogRect() : TMeasureExtraRecord{}, record, {}) {
    // The record is kept as one value, so undo restores it whole; a null measure gives a default
    // record as the old value.
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureRecogRect::Execute(CMeasure* measure, const TMeasureExtraRecord& record) {
    if (measure == nullptr) return false;
    measure->SetRecogRectRaw(record);
    return true;
}

bool COpMeasureRecogRect::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpSwapMeasures

COpSwapMeasures::COpSwapMeasures(CStaff* staffA, CSystem* columnX, CStaff* staffB, CSystem* columnY) {
    SetPathFromSystem(columnY, m_secondIds, m_secondObjects, false);
    SetPathFromStaff(staffB, m_secondIds, m_secondObjects);
    SetPathFromSystem(columnX, Ids(), Objects(), false);
    SetPathFromStaff(staffA, Ids(), Objects());
}

// The two places keep their order, since exchanging the same pair again puts both measures back.
// Only the ids of the second place are copied; Apply resolves its objects anew.
std::unique_ptr<COperation> COpSwapMeasures::MakeInverse() const {
    std::unique_ptr<COpSwapMeasures> inverse(new COpSwapMeasures());
    CopyAddressTo(*inverse);
    inverse->m_secondIds = m_secondIds;
    // Both staves belong to staff A's part.
    inverse->m_secondIds[kLevelPart] = GetId(kLevelPart);
    return inverse;
}

bool COpSwapMeasures::Apply() {
    if (!ResolveTargets()) return false;
    // The second place has its own path, which ResolveTargets doesn't cover; this fills the
    // objects that are cast below.
    if (!ResolvePath(GetScore(), m_secondIds, m_secondObjects)) return false;
    auto* staffA = GetPathObject<CStaff>(kLevelStaff);
    auto* columnX = GetPathObject<CSystem>(kLevelSystem);
    auto* staffB = static_cast<CStaff*>(m_secondObjects[kLevelStaff]);
    auto* columnY = static_cast<CSystem*>(m_secondObjects[kLevelSystem]);
    // Staff A's manager serves both columns, so a column Y it doesn't know ends in kNotFound and
    // false.
    CSystemManager* manager = staffA != nullptr ? staffA->GetSystemManager() : nullptr;
    if (manager == nullptr || staffB == nullptr || columnX == nullptr || columnY == nullptr) return false;
    // Indices are looked up at each run because the atom stores ids, not positions. With X at 2
    // and Y at 5, the call becomes SwapMeasures(staffA, 2, staffB, 5).
    const int32_t indexX = manager->IndexOfSystem(columnX);
    const int32_t indexY = manager->IndexOfSystem(columnY);
    // The last check before the exchange, so a failed Apply has moved no measure.
    if (indexX == CSystemManager::kNotFound || indexY == CSystemManager::kNotFound) return false;
    manager->SwapMeasures(staffA, indexX, staffB, indexY);
    return true;
}
