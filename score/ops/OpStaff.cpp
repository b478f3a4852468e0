/*
 * Inserts and removes staves of a part and replaces single settings of a staff. A setting atom
 * hands the value read from the staff and the new one to TSwapAtom; Apply then resolves the staff
 * from its path and lets the static Execute make the change. Insertion and removal build each
 * other as inverse and move the staff id between a member and the path. Apply returns false when
 * the path does not resolve or Execute refuses its target.
 */
#include "score/ops/OpStaff.h"

#include "score/containers/Part.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"

// ---------------------------------------------------------------------------------------------
// COpStaffBracketing

COpStaffBracketing::COpStaffBracketing(CStaff* staff, uint32_t flags)
    : TSwapAtom(staff != nullptr ? staff->GetBracketing() : 0, flags, {}) {
    // A null staff is accepted here: the old value falls back to 0 and the failure shows only as a
    // false result of Execute.
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffBracketing::Execute(CStaff* staff, uint32_t flags) {
    if (staff == nullptr) return false;
    staff->SetBracketing(flags);
    return true;
}

bool COpStaffBracketing::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffIns

COpStaffIns::COpStaffIns(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition)
    : m_index(index), m_staffId(staffId), m_ossiaPosition(ossiaPosition) {
    // The path ends at the part because the staff does not exist yet; its future id waits in
    // m_staffId.
    SetPathFromPart(part, Ids(), Objects());
}

bool COpStaffIns::Execute(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition) {
    // Staves are inserted through the part's system manager, so a part without one refuses the
    // insertion.
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    if (manager == nullptr) return false;
    return manager->InsertStaffAt(staffId, ossiaPosition, index) != nullptr;
}

std::unique_ptr<COperation> COpStaffIns::MakeInverse() const {
    std::unique_ptr<COpStaffDel> inverse(new COpStaffDel(m_index, m_ossiaPosition));
    CopyAddressTo(*inverse);
    // The removal finds its staff through the path, so the id moves from the member to the staff
    // level. After inserting staff 7 at index 2, the inverse looks up staff 7, and its own inverse
    // inserts 7 at index 2 again.
    inverse->Ids()[kLevelStaff] = m_staffId;
    return inverse;
}

bool COpStaffIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CPart>(kLevelPart), m_index, m_staffId, m_ossiaPosition);
}

// ---------------------------------------------------------------------------------------------
// COpStaffDel

COpStaffDel::COpStaffDel(CStaff* staff) {
    if (staff != nullptr) {
        // Both values are read while the staff is still in its part; the inverse needs them to put
        // the new staff in the same place.
        m_index = staff->GetIndex();
        m_ossiaPosition = staff->GetOssiaPosition();
    }
    SetPathFromStaff(staff, Ids(), Objects());
}

TDeletion COpStaffDel::Execute(CStaff* staff) {
    CSystemManager* manager = staff != nullptr ? staff->GetSystemManager() : nullptr;
    if (manager == nullptr) return false;
    return TDeletion(manager->RemoveStaff(staff)).Happened();
}

std::unique_ptr<COperation> COpStaffDel::MakeInverse() const {
    std::unique_ptr<COpStaffIns> inverse(new COpStaffIns(m_index, GetId(kLevelStaff), m_ossiaPosition, 0));
    CopyAddressTo(*inverse);
    // The id now travels in the insertion's member. The staff level of the path is cleared because
    // no such staff exists until the insertion has run.
    inverse->Ids()[kLevelStaff] = 0;
    return inverse;
}

bool COpStaffDel::Apply() {
    if (!ResolveTargets()) return false;
    return HandOver(Execute(GetPathObject<CStaff>(kLevelStaff)));
}

// ---------------------------------------------------------------------------------------------
// COpStaffNameAbbr

COpStaffNameAbbr::COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation)
    : TSwapAtom(
          staff != nullptr ? TStaffNames{staff->GetRawName(), staff->GetRawAbbreviation()} : TStaffNames{},
          TStaffNames{name, abbreviation}, {}) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffNameAbbr::Execute(CStaff* staff, const std::string& name, const std::string& abbreviation) {
    if (staff == nullptr) return false;
    // The two texts form one value, so both are written even if only one differs, and undo brings
    // back the pair.
    staff->SetName(name);
    staff->SetAbbreviation(abbreviation);
    return true;
}

bool COpStaffNameAbbr::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new.name, m_new.abbreviation);
}

// ---------------------------------------------------------------------------------------------
// COpStaffTemplate

COpStaffTemplate::COpStaffTemplate(CStaff* staff, int32_t templateIndex)
    : TSwapAtom(staff != nullptr ? staff->GetInstrumentIndex() : 0, templateIndex, {}) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffTemplate::Execute(CStaff* staff, int32_t templateIndex) {
    if (staff == nullptr) return false;
    staff->SetInstrumentIndex(templateIndex);
    return true;
}

bool COpStaffTemplate::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffDrumSet

COpStaffDrumSet::COpStaffDrumSet(CStaff* staff, const TDrumKitMaps& kits)
    : TSwapAtom(staff != nullptr ? staff->GetDrumKits() : TDrumKitMaps{}, kits, {}) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffDrumSet::Execute(CStaff* staff, const TDrumKitMaps& kits) {
    if (staff == nullptr) return false;
    // The kits are replaced as a whole; to change one, pass a copy of the staff's maps with that
    // kit altered.
    staff->SetDrumKits(kits);
    return true;
}

bool COpStaffDrumSet::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffVoiceInstr

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program)
    : TSwapAtom(staff != nullptr ? staff->GetVoiceProgram(voice) : CStaff::kStaffProgram, program, voice) {
    // The voice went to TSwapAtom as the key, from which Apply takes it again, so old and new
    // program belong to the same voice.
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffVoiceInstr::Execute(CStaff* staff, int32_t voice, uint8_t program) {
    // Voices run from 0 to 3; a call with voice 4 returns false before the staff is touched.
    if (staff == nullptr || voice < 0 || voice > 3) return false;
    staff->SetVoiceProgram(voice, program);
    // Comes after the program is stored, so that the refresh works with the new one. Without an
    // active sync only the staff changes.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(staff)) sync->RefreshVoicePrograms(*staff);
    return true;
}

bool COpStaffVoiceInstr::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_key, m_new);
}
