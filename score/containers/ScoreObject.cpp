#include "score/containers/ScoreObject.h"

#include <bit>
#include <utility>

#include "platform/core/Assert.h"
#include "score/stream/ObjectList.h"

CScoreObject::CScoreObject(uint32_t tag, uint32_t id) : m_tag(tag), m_id(id) {}

// Not locked: a load's objects, like the score they go into, are used by one thread at a time. The
// load and every state made here share it; it goes with the last of them.
class CRefListMemory::TArena : public std::pmr::memory_resource {
public:
    // Memory for one object's load state. The states lie apart from the lists, side by side, so that
    // a walk over the loaded objects' states reads few cache lines.
    void* AllocateState(size_t bytes, size_t alignment);

private:
    // A free run of one block.
    struct TRun {
        std::byte* next = nullptr;
        size_t left = 0;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    void* AllocateFrom(TRun& run, size_t bytes, size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    TRun m_lists;
    TRun m_states;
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
    return AllocateFrom(m_lists, bytes, alignment);
}

void* CRefListMemory::TArena::AllocateState(size_t bytes, size_t alignment) {
    return AllocateFrom(m_states, bytes, alignment);
}

void* CRefListMemory::TArena::AllocateFrom(TRun& run, size_t bytes, size_t alignment) {
    // Below the size at which the heap maps memory of its own, so that freed blocks are reused.
    constexpr size_t kBlockBytes = 64 * 1024;
    const size_t skip = (alignment - reinterpret_cast<uintptr_t>(run.next) % alignment) % alignment;
    if (run.next == nullptr || skip + bytes > run.left) {
        // A large list gets a block of its own; the current block stays open for small ones.
        if (bytes + alignment > kBlockBytes / 4) {
            m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + alignment));
            void* start = m_blocks.back().get();
            size_t space = bytes + alignment;
            return std::align(alignment, bytes, start, space);
        }
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockBytes));
        run.next = m_blocks.back().get();
        run.left = kBlockBytes;
        return AllocateFrom(run, bytes, alignment);
    }
    void* result = run.next + skip;
    run.next += skip + bytes;
    run.left -= skip + bytes;
    return result;
}

// The lists are an array of their own, not a vector in the state.
struct CScoreObject::TLoadState {
    explicit TLoadState(std::shared_ptr<CRefListMemory::TArena> arena) noexcept : loadMemory(std::move(arena)) {}

    std::pmr::memory_resource* Memory() const {
        return loadMemory != nullptr ? static_cast<std::pmr::memory_resource*>(loadMemory.get())
                                     : std::pmr::new_delete_resource();
    }
    // Room for count lists: the array doubles as it grows, so that lists asked for one at a time
    // move only a few times. The state keeps no capacity of its own; it follows from the count.
    static size_t Capacity(uint32_t count) { return count == 0 ? 0 : std::bit_ceil(size_t{count}); }
    // Makes count lists, keeping those there are.
    void Grow(uint32_t count) {
        std::pmr::memory_resource* memory = Memory();
        if (count <= Capacity(refListCount)) {
            for (uint32_t k = refListCount; k < count; ++k) new (refLists + k) TRefIds(memory);
            refListCount = count;
            return;
        }
        const size_t capacity = Capacity(count);
        auto* grown = static_cast<TRefIds*>(memory->allocate(capacity * sizeof(TRefIds), alignof(TRefIds)));
        for (uint32_t k = 0; k < count; ++k) {
            new (grown + k) TRefIds(memory);
            if (k < refListCount) grown[k] = std::move(refLists[k]);
        }
        FreeLists();
        refLists = grown;
        refListCount = count;
    }
    void FreeLists() {
        if (refLists == nullptr) return;
        for (uint32_t k = 0; k < refListCount; ++k) refLists[k].~TRefIds();
        Memory()->deallocate(refLists, Capacity(refListCount) * sizeof(TRefIds), alignof(TRefIds));
        refLists = nullptr;
        refListCount = 0;
    }

    // The load's memory the state and its lists are made from, null for the heap's.
    std::shared_ptr<CRefListMemory::TArena> loadMemory;
    TObjectList* list = nullptr;
    // From the state's memory.
    TRefIds* refLists = nullptr;
    uint32_t slot = 0;
    uint32_t refListCount = 0;
};

CScoreObject::~CScoreObject() {
    if (TObjectList* list = GetLoadList()) list->Unlink(m_load->slot, this, true);
    DropLoadState(true);
}

CScoreObject::TLoadState& CScoreObject::MakeLoadState() {
    if (m_load == nullptr) {
        std::shared_ptr<CRefListMemory::TArena> arena = CRefListMemory::Current();
        if (arena != nullptr) {
            // Shared only once the state's memory is obtained: a failed allocation leaves no share.
            void* memory = arena->AllocateState(sizeof(TLoadState), alignof(TLoadState));
            m_load = new (memory) TLoadState(std::move(arena));
        } else {
            m_load = std::pmr::polymorphic_allocator<TLoadState>(std::pmr::new_delete_resource()).new_object<TLoadState>(
                nullptr);
        }
    }
    return *m_load;
}

void CScoreObject::DropLoadState(bool force) {
    if (m_load == nullptr || (!force && (m_load->list != nullptr || m_load->refListCount != 0))) return;
    TLoadState* state = std::exchange(m_load, nullptr);
    // A load's memory takes the state and its lists back all at once, and their ids need no
    // destructor: the lists are only forgotten, so that the walk that ends a load reads none. The
    // state's share of that memory goes after the state, since the memory may go with it.
    if (const std::shared_ptr<CRefListMemory::TArena> loadMemory = std::move(state->loadMemory)) {
        state->~TLoadState();
        return;
    }
    state->FreeLists();
    std::pmr::polymorphic_allocator<TLoadState>(std::pmr::new_delete_resource()).delete_object(state);
}

void CScoreObject::LinkLoadList(TObjectList* list, size_t slot) {
    QV_ASSERT(slot <= UINT32_MAX);
    TLoadState& state = MakeLoadState();
    state.list = list;
    state.slot = static_cast<uint32_t>(slot);
}

void CScoreObject::SetLoadSlot(size_t slot) {
    QV_ASSERT(slot <= UINT32_MAX);
    if (m_load != nullptr) m_load->slot = static_cast<uint32_t>(slot);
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

std::unique_ptr<CScoreObject> CScoreObject::DropAfterLoad(TObjectList*) { return nullptr; }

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

size_t CScoreObject::GetRefListCount() const { return m_load != nullptr ? m_load->refListCount : 0; }

void CScoreObject::ClearRefLists() {
    if (m_load != nullptr) m_load->FreeLists();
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
    if (state.refListCount < count) {
        QV_ASSERT(count <= UINT32_MAX);
        state.Grow(static_cast<uint32_t>(count));
    }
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
                QV_ASSERT(m_load != nullptr && k < m_load->refListCount);
            } else {
                ++missing;
            }
        }
    }
    return missing;
}
