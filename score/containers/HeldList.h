#pragma once
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"

template <class T>
concept KeepsHeldSlot = requires(T& item, size_t slot) {
    item.SetHeldSlot(slot);
    { item.GetHeldSlot() } -> std::convertible_to<size_t>;
};

// The objects one holder owns while others only name them (the signatures a staff or a column
// manager holds for their users). Each object knows its holder through SetHolder, which the list
// keeps in step; the order of the list means nothing. An object that keeps its slot
// (SetHeldSlot/GetHeldSlot) is found at once when handed out; others are searched for.
template <class T, class THolder>
class THeldList {
public:
    THeldList() = default;
    THeldList(const THeldList&) = delete;
    THeldList& operator=(const THeldList&) = delete;

    // Takes the object into the list; returns it, null when none was given. An object another
    // holder holds is never passed on: that holder owns it.
    T* Adopt(std::unique_ptr<T> object, THolder* holder) {
        if (object == nullptr) return nullptr;
        QV_ASSERT(object->GetHolder() == nullptr);
        object->SetHolder(holder);
        if constexpr (KeepsHeldSlot<T>) object->SetHeldSlot(m_items.size());
        m_items.push_back(std::move(object));
        return m_items.back().get();
    }
    // Hands the object out of the list; null when the list does not hold it.
    [[nodiscard]] std::unique_ptr<T> Take(const T* object) {
        if (object == nullptr) return nullptr;
        size_t slot = m_items.size();
        if constexpr (KeepsHeldSlot<T>) {
            const size_t kept = object->GetHeldSlot();
            if (kept < m_items.size() && m_items[kept].get() == object) slot = kept;
        } else {
            // What came in last is searched first: an edit mostly hands back what it just made.
            const auto found = std::find_if(m_items.rbegin(), m_items.rend(),
                                            [object](const auto& held) { return held.get() == object; });
            if (found != m_items.rend()) slot = static_cast<size_t>(m_items.rend() - found) - 1;
        }
        if (slot == m_items.size()) return nullptr;
        std::unique_ptr<T> owned = std::move(m_items[slot]);
        if (slot + 1 != m_items.size()) {
            m_items[slot] = std::move(m_items.back());
            if constexpr (KeepsHeldSlot<T>) m_items[slot]->SetHeldSlot(slot);
        }
        m_items.pop_back();
        owned->SetHolder(nullptr);
        return owned;
    }
    // Turns the list round (its order means nothing): what came in first is then handed out
    // without moving another.
    void Reverse() {
        std::reverse(m_items.begin(), m_items.end());
        if constexpr (KeepsHeldSlot<T>) {
            for (size_t slot = 0; slot < m_items.size(); ++slot) m_items[slot]->SetHeldSlot(slot);
        }
    }
    const std::vector<std::unique_ptr<T>>& Items() const { return m_items; }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};
