#include "score/containers/ScoreObject.h"

#include "score/stream/ObjectList.h"

CScoreObject::CScoreObject(uint32_t tag, uint32_t id) : m_tag(tag), m_id(id) {}

CScoreObject::~CScoreObject() = default;

int32_t CScoreObject::GetAuxValue() const { return 0; }

bool CScoreObject::IsPreselected() const { return m_preselected != 0; }

void CScoreObject::SetPreselected() { m_preselected = 1; }

void CScoreObject::ClearPreselected() { m_preselected = 0; }

bool CScoreObject::IsMarked() const { return m_marked != 0; }

void CScoreObject::SetMarked() { m_marked = 1; }

void CScoreObject::ClearMarked() { m_marked = 0; }

bool CScoreObject::IsSelected() const { return m_selected != 0; }

void CScoreObject::SetSelected(bool value) { m_selected = value ? 1 : 0; }

bool CScoreObject::CommitPreselection() {
    m_selected = m_preselected;
    return m_selected != 0;
}

void CScoreObject::Read(CEnfReader&) {}

void CScoreObject::ResolveLink(CScoreObject*) {}

bool CScoreObject::DropAfterLoad(TObjectList*) { return false; }

void CScoreObject::AfterLoad() {}

void CScoreObject::CollectInto(TObjectList& list) { list.Append(this); }

bool CScoreObject::ClaimOwnership() {
    if (m_claimed) {
        return false;
    }
    m_claimed = true;
    return true;
}

std::vector<uint32_t>& CScoreObject::GetRefList(size_t k) {
    EnsureRefLists(k + 1);
    return (*m_refLists)[k];
}

const std::vector<uint32_t>& CScoreObject::GetRefList(size_t k) const {
    static const std::vector<uint32_t> kEmpty;
    return k < GetRefListCount() ? (*m_refLists)[k] : kEmpty;
}

bool CScoreObject::RefListContains(size_t k, uint32_t id) const {
    const std::vector<uint32_t>& list = GetRefList(k);
    for (uint32_t entry : list) {
        if (entry == id) {
            return true;
        }
    }
    return false;
}

void CScoreObject::EnsureRefLists(size_t count) {
    if (!m_refLists) {
        m_refLists = std::make_unique<std::vector<std::vector<uint32_t>>>();
    }
    if (m_refLists->size() < count) {
        m_refLists->resize(count);
    }
}

void CScoreObject::ResolveRefLists(const TObjectIdMap& idMap) {
    // Indexes, not iterators: a class may touch its lists while it takes a link.
    for (size_t k = 0; k < GetRefListCount(); ++k) {
        for (size_t i = 0; i < (*m_refLists)[k].size(); ++i) {
            // Id 0 stands for no object, whatever a damaged file numbers 0.
            if ((*m_refLists)[k][i] == 0) continue;
            auto found = idMap.find((*m_refLists)[k][i]);
            if (found != idMap.end() && found->second != nullptr) {
                ResolveLink(found->second);
            }
        }
    }
}
