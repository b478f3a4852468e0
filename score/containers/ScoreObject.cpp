#include "score/containers/ScoreObject.h"

#include <utility>

#include "platform/core/Assert.h"
#include "score/stream/ObjectList.h"

CScoreObject::CScoreObject(uint32_t tag, uint32_t id) : m_tag(tag), m_id(id) {}

// Not locked: a load's objects, like the score they go into, are used by one thread at a time.
class CRefListMemory::TArena : public std::pmr::memory_resource {
private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr;
    size_t m_left = 0;
};

namespace {

thread_local CRefListMemory* g_currentLoad = nullptr;

}  // namespace

CRefListMemory::CRefListMemory() : m_arena(std::make_shared<TArena>()), m_outer(g_currentLoad) {
    g_currentLoad = this;
}

CRefListMemory::~CRefListMemory() { g_currentLoad = m_outer; }

std::shared_ptr<CRefListMemory::TArena> CRefListMemory::Current() {
    return g_currentLoad != nullptr ? g_currentLoad->m_arena : nullptr;
}

void* CRefListMemory::TArena::do_allocate(size_t bytes, size_t alignment) {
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

struct CScoreObject::TLoadState {
    TLoadState(std::pmr::memory_resource* memory, std::shared_ptr<CRefListMemory::TArena> loadMemory)
        : loadMemory(std::move(loadMemory)), refLists(memory) {}

    // The load's memory the state and its lists are made from, null for the heap's.
    std::shared_ptr<CRefListMemory::TArena> loadMemory;
    TObjectList* list = nullptr;
    size_t slot = 0;
    // From a load's memory when the state is, else from the heap.
    std::pmr::vector<TRefIds> refLists;
};

CScoreObject::~CScoreObject() {
    if (TObjectList* list = GetLoadList()) list->Unlink(m_load->slot, this, true);
    DropLoadState(true);
}

CScoreObject::TLoadState& CScoreObject::MakeLoadState() {
    if (m_load == nullptr) {
        std::shared_ptr<CRefListMemory::TArena> arena = CRefListMemory::Current();
        std::pmr::memory_resource* memory =
            arena != nullptr ? static_cast<std::pmr::memory_resource*>(arena.get()) : std::pmr::new_delete_resource();
        m_load = std::pmr::polymorphic_allocator<>(memory).new_object<TLoadState>(memory, std::move(arena));
    }
    return *m_load;
}

void CScoreObject::DropLoadState(bool force) {
    if (m_load == nullptr || (!force && (m_load->list != nullptr || !m_load->refLists.empty()))) return;
    // The state lives in the load's memory it holds: that memory goes, with the load and its last
    // state, only once the state is gone.
    const std::shared_ptr<CRefListMemory::TArena> loadMemory = std::move(m_load->loadMemory);
    TLoadState* state = std::exchange(m_load, nullptr);
    // A load's memory takes the state and its lists back all at once, and their ids need no
    // destructor: the state is only forgotten, so that the walk that ends a load reads no list.
    if (loadMemory != nullptr) return;
    std::pmr::polymorphic_allocator<>(state->refLists.get_allocator().resource()).delete_object(state);
}

void CScoreObject::LinkLoadList(TObjectList* list, size_t slot) {
    TLoadState& state = MakeLoadState();
    state.list = list;
    state.slot = slot;
}

void CScoreObject::SetLoadSlot(size_t slot) {
    if (m_load != nullptr) m_load->slot = slot;
}

void CScoreObject::ForgetLoadList() {
    if (m_load == nullptr) return;
    m_load->list = nullptr;
    DropLoadState(false);
}

TObjectList* CScoreObject::GetLoadList() const { return m_load != nullptr ? m_load->list : nullptr; }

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
    TObjectList* list = GetLoadList();
    return list != nullptr ? list->Release(m_load->slot, this) : nullptr;
}

bool CScoreObject::IsClaimed() const {
    const TObjectList* list = GetLoadList();
    return list == nullptr || !list->Owns(m_load->slot);
}

void CScoreObject::ReturnToLoad(std::unique_ptr<CScoreObject> object) {
    if (object == nullptr) return;
    if (TObjectList* list = object->GetLoadList()) {
        const size_t slot = object->m_load->slot;
        list->Restore(slot, std::move(object));
    }
}

size_t CScoreObject::GetRefListCount() const { return m_load != nullptr ? m_load->refLists.size() : 0; }

void CScoreObject::ClearRefLists() {
    if (m_load != nullptr) m_load->refLists.clear();
}

TRefIds& CScoreObject::GetRefList(size_t k) {
    EnsureRefLists(k + 1);
    return m_load->refLists[k];
}

const TRefIds& CScoreObject::GetRefList(size_t k) const {
    static const TRefIds kEmpty;
    return k < GetRefListCount() ? m_load->refLists[k] : kEmpty;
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
    TLoadState& state = MakeLoadState();
    if (state.refLists.size() < count) state.refLists.resize(count);
}

void CScoreObject::ReleaseRefLists() {
    if (TObjectList* list = GetLoadList()) list->Unlink(m_load->slot, this, false);
    DropLoadState(true);
}

size_t CScoreObject::ResolveRefLists(const TObjectIdMap& idMap) {
    size_t missing = 0;
    // Indexes, not iterators: a class may touch its lists while it takes a link.
    for (size_t k = 0; k < GetRefListCount(); ++k) {
        for (size_t i = 0; i < m_load->refLists[k].size(); ++i) {
            // Id 0 stands for no object, whatever a damaged file numbers 0.
            const uint32_t id = m_load->refLists[k][i];
            if (id == 0) continue;
            auto found = idMap.find(id);
            if (found != idMap.end() && found->second != nullptr) {
                ResolveLink(found->second);
                QV_ASSERT(m_load != nullptr && k < m_load->refLists.size());
            } else {
                ++missing;
            }
        }
    }
    return missing;
}
