#include "score/containers/Staff.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/SystemManager.h"

CStaff::CStaff(uint32_t id) : CScoreObject(enf::Tag("staf"), id) {}

CStaff::~CStaff() = default;

void CStaff::Init(CSystemManager* manager, int32_t staffIndex, int32_t columnCount) {
    m_pManager = manager;
    m_staffIndex = staffIndex;
    m_measures.assign(static_cast<size_t>(columnCount > 0 ? columnCount : 0), nullptr);
}

void CStaff::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) {
            measure->SetSelected(value);
        }
    }
}

// The measures have committed through their columns already.
bool CStaff::CommitPreselection() {
    bool any = false;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->IsSelected()) {
            any = true;
        }
    }
    CScoreObject::SetSelected(any);
    return any;
}

void CStaff::CollectInto(TObjectList& list) { CScoreObject::CollectInto(list); }

CPart* CStaff::GetPart() const { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

CObjectIdCounter* CStaff::GetIdCounter() const { return m_pManager != nullptr ? m_pManager->GetIdCounter() : nullptr; }

int32_t CStaff::GetIndex() const {
    return m_pManager != nullptr ? m_pManager->IndexOfStaff(this) : kNotFound;
}

int32_t CStaff::GetRegularIndex() const {
    if (IsOssia() || m_pManager == nullptr) {
        return -1;
    }
    const int32_t index = m_pManager->GetRegularStaffIndex(this);
    return index == CSystemManager::kNotFound ? -1 : index;
}

CStaff* CStaff::GetNextStaff() const {
    const int32_t index = GetIndex();
    return index != kNotFound ? m_pManager->GetStaff(index + 1) : nullptr;
}

CStaff* CStaff::GetPreviousStaff() const {
    const int32_t index = GetIndex();
    return index != kNotFound ? m_pManager->GetStaff(index - 1) : nullptr;
}

CMeasure* CStaff::GetMeasure(int32_t column) const {
    return column >= 0 && column < GetMeasureCount() ? m_measures[column] : nullptr;
}

void CStaff::SetMeasure(int32_t column, CMeasure* measure) {
    if (column < 0) {
        return;
    }
    if (column >= GetMeasureCount()) {
        m_measures.resize(static_cast<size_t>(column) + 1, nullptr);
    }
    m_measures[column] = measure;
    if (measure != nullptr) {
        measure->SetStaff(this);
    }
}

void CStaff::InsertMeasureAt(int32_t column, CMeasure* measure) {
    if (measure != nullptr) {
        measure->SetStaff(this);
    }
    if (column < 0 || column > GetMeasureCount()) {
        column = GetMeasureCount();
    }
    m_measures.insert(m_measures.begin() + column, measure);
}

CMeasure* CStaff::FindMeasureById(uint32_t id) const {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetId() == id) {
            return measure;
        }
    }
    return nullptr;
}

int32_t CStaff::FindMeasureIndex(const CMeasure* measure) const {
    if (measure == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i] == measure) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

CMeasure* CStaff::GetNextMeasure(const CMeasure* measure) const {
    if (measure == nullptr) {
        return GetMeasure(0);
    }
    const int32_t index = FindMeasureIndex(measure);
    return index >= 0 ? GetMeasure(index + 1) : nullptr;
}

CMeasure* CStaff::TakeMeasureAt(int32_t column, bool keepSlot) {
    if (column < 0 || column >= GetMeasureCount()) {
        return nullptr;
    }
    CMeasure* measure = m_measures[column];
    m_measures[column] = nullptr;
    if (!keepSlot) {
        std::erase(m_measures, nullptr);
    }
    return measure;
}

void CStaff::LinkKeySignatures() {}

void CStaff::RefreshIfReady() {
    if (IsReady()) ChainMeasures();
}
