#pragma once

#include <cstdint>
#include <unordered_map>

// Finds a container's children by object id in constant time. Only real ids (above 0) are
// indexed: the ids 0 of a root without document and -1 of objects not yet numbered repeat, so
// the container answers those by walking its children in order. Should a real id repeat, the
// child earliest in the container's order wins.
template <class T>
class TMidiIdIndex {
public:
    static bool IsIndexed(int32_t id) { return id > 0; }

    void Add(T* object) {
        if (IsIndexed(object->GetId())) m_map.emplace(object->GetId(), object);
    }
    void Remove(const T* object) {
        if (!IsIndexed(object->GetId())) return;
        auto [it, end] = m_map.equal_range(object->GetId());
        for (; it != end; ++it) {
            if (it->second == object) {
                m_map.erase(it);
                return;
            }
        }
    }
    void Clear() { m_map.clear(); }
    // The child with the id, `position` ordering children that share it; null when none.
    template <class TPosition>
    T* Find(int32_t id, TPosition position) const {
        auto [it, end] = m_map.equal_range(id);
        T* found = nullptr;
        for (; it != end; ++it) {
            if (found == nullptr || position(it->second) < position(found)) found = it->second;
        }
        return found;
    }

private:
    std::unordered_multimap<int32_t, T*> m_map;
};
