/*
 * Registers staffs with the object factory and answers a staff's questions about its surroundings
 * by asking the system manager given to Init. Without a manager the part and id counter come back
 * null and the index lookups give their not-found value.
 */
#include "score/Staff.h"

#include "score/EnfVersion.h"
#include "score/ObjectFactory.h"
#include "score/ObjectList.h"
#include "score/Part.h"
#include "score/SystemManager.h"

namespace {

const bool registered = CObjectFactory::Register(
    enf::Tag("staf"),
    [](uint32_t, uint32_t id) -> std::unique_ptr<CScoreObject> { return std::make_unique<CStaff>(id); });

}  // namespace

CStaff::CStaff(uint32_t id) : CScoreObject(enf::Tag("staf"), id) {}

CStaff::~CStaff() = default;

void CStaff::Init(CSystemManager* manager, int32_t staffIndex, int32_t columnCount) {
    m_pManager = manager;
    m_staffIndex = staffIndex;
    // Each column starts with a null measure. A negative count gives no slots, where a bare cast
    // to size_t would ask for a huge number.
    m_measures.assign(static_cast<size_t>(columnCount > 0 ? columnCount : 0), nullptr);
}

void CStaff::SetSelected(bool value) { CScoreObject::SetSelected(value); }

bool CStaff::CommitPreselection() { return CScoreObject::CommitPreselection(); }

void CStaff::CollectInto(TObjectList& list) { CScoreObject::CollectInto(list); }

CPart* CStaff::GetPart() const { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

int32_t* CStaff::GetIdCounter() const { return m_pManager != nullptr ? m_pManager->GetIdCounter() : nullptr; }

int32_t CStaff::GetIndex() const {
    return m_pManager != nullptr ? m_pManager->IndexOfStaff(this) : kNotFound;
}

int32_t CStaff::GetRegularIndex() const {
    if (IsOssia() || m_pManager == nullptr) {
        return -1;
    }
    const int32_t index = m_pManager->GetRegularStaffIndex(this);
    // The manager's not-found value becomes -1, the same answer an ossia gets, so callers have one
    // value to test.
    return index == CSystemManager::kNotFound ? -1 : index;
}

CMeasure* CStaff::GetMeasure(int32_t column) const {
    return column >= 0 && column < GetMeasureCount() ? m_measures[column] : nullptr;
}

void CStaff::LinkKeySignatures() {}

void CStaff::RefreshIfReady() {}
