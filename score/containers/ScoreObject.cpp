#include "score/containers/ScoreObject.h"

#include "score/stream/ObjectList.h"

CScoreObject::CScoreObject(uint32_t tag, uint32_t id) : m_tag(tag), m_id(id) {}

namespace {

thread_local CRefListMemory* g_currentLoad = nullptr;

}  // namespace

CRefListMemory::CRefListMemory() : m_outer(g_currentLoad) { g_currentLoad = this; }

CRefListMemory::~CRefListMemory() { g_currentLoad = m_outer; }

CRefListMemory* CRefListMemory::Current() { return g_currentLoad; }

void* CRefListMemory::do_allocate(size_t bytes, size_t alignment) {
    // Below the size at which the heap maps memory of its own, so that freed blocks are reused.
    constexpr size_t kBlockBytes = 64 * 1024;
    const size_t skip = (alignment - reinterpret_cast<uintptr_t>(m_next) % alignment) % alignment;
    if (m_next == nullptr || skip + bytes > m_left) {
        // A large list gets a block of its own; the current block stays open for small ones.
        if (bytes + alignment > kBlockBytes / 4) {
            m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + alignment));
            void* start = m_blocks.back().get();
            size_t space = bytes + alignment;
            return std::align(alignment, bytes, start, space);
        }
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockBytes));
        m_next = m_blocks.back().get();
        m_left = kBlockBytes;
        return do_allocate(bytes, alignment);
    }
    void* result = m_next + skip;
    m_next += skip + bytes;
    m_left -= skip + bytes;
    return result;
}

CScoreObject::~CScoreObject() {
    if (m_loadList != nullptr) m_loadList->Unlink(m_loadSlot, this, true);
    m_loadList = nullptr;
    ReleaseRefLists();
}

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

std::unique_ptr<CScoreObject> CScoreObject::ClaimOwnership() {
    return m_loadList != nullptr ? m_loadList->Release(m_loadSlot, this) : nullptr;
}

bool CScoreObject::IsClaimed() const { return m_loadList == nullptr || !m_loadList->Owns(m_loadSlot); }

void CScoreObject::ReturnToLoad(std::unique_ptr<CScoreObject> object) {
    if (object != nullptr && object->m_loadList != nullptr) {
        TObjectList* list = object->m_loadList;
        const size_t slot = object->m_loadSlot;
        list->Restore(slot, std::move(object));
    }
}

TRefIds& CScoreObject::GetRefList(size_t k) {
    EnsureRefLists(k + 1);
    return (*m_refLists)[k];
}

const TRefIds& CScoreObject::GetRefList(size_t k) const {
    static const TRefIds kEmpty;
    return k < GetRefListCount() ? (*m_refLists)[k] : kEmpty;
}

bool CScoreObject::RefListContains(size_t k, uint32_t id) const {
    const TRefIds& list = GetRefList(k);
    for (uint32_t entry : list) {
        if (entry == id) {
            return true;
        }
    }
    return false;
}

void CScoreObject::EnsureRefLists(size_t count) {
    if (m_refLists == nullptr) {
        CRefListMemory* load = CRefListMemory::Current();
        std::pmr::polymorphic_allocator<> allocator(load != nullptr ? static_cast<std::pmr::memory_resource*>(load)
                                                                    : std::pmr::new_delete_resource());
        m_refLists = allocator.new_object<std::pmr::vector<TRefIds>>();
        m_refListsOfLoad = load != nullptr;
    }
    if (m_refLists->size() < count) {
        m_refLists->resize(count);
    }
}

void CScoreObject::ReleaseRefLists() {
    if (m_loadList != nullptr) m_loadList->Unlink(m_loadSlot, this, false);
    m_loadList = nullptr;
    if (m_refLists == nullptr) return;
    if (!m_refListsOfLoad) {
        std::pmr::polymorphic_allocator<> allocator(std::pmr::new_delete_resource());
        allocator.delete_object(m_refLists);
    }
    m_refLists = nullptr;
    m_refListsOfLoad = false;
}

size_t CScoreObject::ResolveRefLists(const TObjectIdMap& idMap) {
    size_t missing = 0;
    // Indexes, not iterators: a class may touch its lists while it takes a link.
    for (size_t k = 0; k < GetRefListCount(); ++k) {
        for (size_t i = 0; i < (*m_refLists)[k].size(); ++i) {
            // Id 0 stands for no object, whatever a damaged file numbers 0.
            if ((*m_refLists)[k][i] == 0) continue;
            auto found = idMap.find((*m_refLists)[k][i]);
            if (found != idMap.end() && found->second != nullptr) {
                ResolveLink(found->second);
            } else {
                ++missing;
            }
        }
    }
    return missing;
}
