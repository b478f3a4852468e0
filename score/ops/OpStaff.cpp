#include "score/ops/OpStaff.h"

#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"

// ---------------------------------------------------------------------------------------------
// COpStaffBracketing

COpStaffBracketing::COpStaffBracketing(CStaff* staff, uint32_t flags)
    : m_old(staff != nullptr ? staff->GetBracketing() : 0), m_new(flags) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffBracketing::Execute(CStaff* staff, uint32_t flags) {
    if (staff == nullptr) return false;
    staff->SetBracketing(flags);
    return true;
}

std::unique_ptr<COperation> COpStaffBracketing::MakeInverse() const {
    std::unique_ptr<COpStaffBracketing> inverse(new COpStaffBracketing(m_new, m_old, 0));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpStaffBracketing::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffIns

COpStaffIns::COpStaffIns(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition)
    : m_index(index), m_staffId(staffId), m_ossiaPosition(ossiaPosition) {
    SetPathFromPart(part, Ids(), Objects());
}

bool COpStaffIns::Execute(CPart* part, int32_t index, uint32_t staffId, int32_t ossiaPosition) {
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    if (manager == nullptr) return false;
    return manager->InsertStaffAt(staffId, ossiaPosition, index) != nullptr;
}

std::unique_ptr<COperation> COpStaffIns::MakeInverse() const {
    std::unique_ptr<COpStaffDel> inverse(new COpStaffDel(m_index, m_ossiaPosition));
    CopyAddressTo(*inverse);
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
        m_index = staff->GetIndex();
        m_ossiaPosition = staff->GetOssiaPosition();
    }
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffDel::Execute(CStaff* staff) {
    CSystemManager* manager = staff != nullptr ? staff->GetSystemManager() : nullptr;
    if (manager == nullptr) return false;
    manager->RemoveStaff(staff);
    return true;
}

std::unique_ptr<COperation> COpStaffDel::MakeInverse() const {
    std::unique_ptr<COpStaffIns> inverse(new COpStaffIns(m_index, GetId(kLevelStaff), m_ossiaPosition, 0));
    CopyAddressTo(*inverse);
    inverse->Ids()[kLevelStaff] = 0;
    return inverse;
}

bool COpStaffDel::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff));
}

// ---------------------------------------------------------------------------------------------
// COpStaffNameAbbr

COpStaffNameAbbr::COpStaffNameAbbr(CStaff* staff, const std::string& name, const std::string& abbreviation)
    : m_newName(name), m_newAbbreviation(abbreviation) {
    if (staff != nullptr) {
        m_oldName = staff->GetRawName();
        m_oldAbbreviation = staff->GetRawAbbreviation();
    }
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffNameAbbr::Execute(CStaff* staff, const std::string& name, const std::string& abbreviation) {
    if (staff == nullptr) return false;
    staff->SetName(name);
    staff->SetAbbreviation(abbreviation);
    return true;
}

std::unique_ptr<COperation> COpStaffNameAbbr::MakeInverse() const {
    std::unique_ptr<COpStaffNameAbbr> inverse(new COpStaffNameAbbr());
    CopyAddressTo(*inverse);
    inverse->m_newName = m_oldName;
    inverse->m_newAbbreviation = m_oldAbbreviation;
    inverse->m_oldName = m_newName;
    inverse->m_oldAbbreviation = m_newAbbreviation;
    return inverse;
}

bool COpStaffNameAbbr::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_newName, m_newAbbreviation);
}

// ---------------------------------------------------------------------------------------------
// COpStaffTemplate

COpStaffTemplate::COpStaffTemplate(CStaff* staff, int32_t templateIndex)
    : m_old(staff != nullptr ? staff->GetInstrumentIndex() : 0), m_new(templateIndex) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffTemplate::Execute(CStaff* staff, int32_t templateIndex) {
    if (staff == nullptr) return false;
    staff->SetInstrumentIndex(templateIndex);
    return true;
}

std::unique_ptr<COperation> COpStaffTemplate::MakeInverse() const {
    std::unique_ptr<COpStaffTemplate> inverse(new COpStaffTemplate(m_new, m_old, 0));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpStaffTemplate::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffDrumSet

COpStaffDrumSet::COpStaffDrumSet(CStaff* staff, const TDrumKitMaps& kits) : m_new(kits) {
    if (staff != nullptr) m_old = staff->GetDrumKits();
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffDrumSet::Execute(CStaff* staff, const TDrumKitMaps& kits) {
    if (staff == nullptr) return false;
    staff->SetDrumKits(kits);
    return true;
}

std::unique_ptr<COperation> COpStaffDrumSet::MakeInverse() const {
    std::unique_ptr<COpStaffDrumSet> inverse(new COpStaffDrumSet(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpStaffDrumSet::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_new);
}

// ---------------------------------------------------------------------------------------------
// COpStaffVoiceInstr

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program)
    : m_voice(voice),
      m_old(staff != nullptr ? staff->GetVoiceProgram(voice) : CStaff::kStaffProgram),
      m_new(program) {
    SetPathFromStaff(staff, Ids(), Objects());
}

bool COpStaffVoiceInstr::Execute(CStaff* staff, int32_t voice, uint8_t program) {
    if (staff == nullptr || voice < 0 || voice > 3) return false;
    staff->SetVoiceProgram(voice, program);
    return true;
}

std::unique_ptr<COperation> COpStaffVoiceInstr::MakeInverse() const {
    std::unique_ptr<COpStaffVoiceInstr> inverse(new COpStaffVoiceInstr(m_voice, m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpStaffVoiceInstr::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CStaff>(kLevelStaff), m_voice, m_new);
}
