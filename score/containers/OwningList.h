#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"
#include "score/containers/SmallVector.h"

// A vector that owns its elements (a slot may be empty) and shows them as plain pointers:
// iterating, indexing, front and back give T*, so code that only looks at the elements needs no
// notion of ownership. Elements come in as std::unique_ptr and leave as one. With kInline the
// first kInline slots are held inside the list (no heap block while it stays that short).
template <class T, size_t kInline = 0>
class TOwningList {
    using TSlots = std::conditional_t<kInline == 0, std::vector<std::unique_ptr<T>>,
                                      TSmallVector<std::unique_ptr<T>, kInline>>;

public:
    // A random-access iterator that yields the held pointers by value, as TElement*.
    template <class TElement>
    class basic_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TElement*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TElement*;

        basic_iterator() = default;
        explicit basic_iterator(typename TSlots::const_iterator at) : m_at(at) {}

        TElement* operator*() const { return m_at->get(); }
        TElement* operator[](difference_type n) const { return m_at[n].get(); }
        basic_iterator& operator++() {
            ++m_at;
            return *this;
        }
        basic_iterator operator++(int) { return basic_iterator(m_at++); }
        basic_iterator& operator--() {
            --m_at;
            return *this;
        }
        basic_iterator operator--(int) { return basic_iterator(m_at--); }
        basic_iterator& operator+=(difference_type n) {
            m_at += n;
            return *this;
        }
        basic_iterator& operator-=(difference_type n) {
            m_at -= n;
            return *this;
        }
        friend basic_iterator operator+(basic_iterator it, difference_type n) { return it += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator it) { return it += n; }
        friend basic_iterator operator-(basic_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const basic_iterator& a, const basic_iterator& b) {
            return a.m_at - b.m_at;
        }
        friend auto operator<=>(const basic_iterator&, const basic_iterator&) = default;
        friend bool operator==(const basic_iterator&, const basic_iterator&) = default;

        typename TSlots::const_iterator Base() const { return m_at; }

    private:
        typename TSlots::const_iterator m_at{};
    };
    using const_iterator = basic_iterator<T>;
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = T*;

    // The list as an owner that is itself const shows it: the same walk, every element const.
    class const_view {
    public:
        using const_iterator = basic_iterator<const T>;
        using iterator = const_iterator;
        using const_reverse_iterator = std::reverse_iterator<const_iterator>;
        using value_type = const T*;

        explicit const_view(const TOwningList& list) : m_list(&list) {}

        size_t size() const { return m_list->size(); }
        bool empty() const { return m_list->empty(); }
        const T* operator[](size_t index) const { return (*m_list)[index]; }
        const T* front() const { return m_list->front(); }
        const T* back() const { return m_list->back(); }
        const_iterator begin() const { return const_iterator(m_list->begin().Base()); }
        const_iterator end() const { return const_iterator(m_list->end().Base()); }
        const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
        const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
        bool contains(const T* element) const { return m_list->contains(element); }

    private:
        const TOwningList* m_list;
    };

    TOwningList() = default;
    explicit TOwningList(size_t emptySlots) : m_slots(emptySlots) {}
    TOwningList(TOwningList&&) noexcept = default;
    TOwningList& operator=(TOwningList&&) noexcept = default;
    ~TOwningList() { clear(); }

    size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    T* operator[](size_t index) const { return m_slots[index].get(); }
    T* front() const { return m_slots.front().get(); }
    T* back() const { return m_slots.back().get(); }
    const_iterator begin() const { return const_iterator(m_slots.begin()); }
    const_iterator end() const { return const_iterator(m_slots.end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The pointers as they stand now, for walks during which the list may change.
    explicit operator std::vector<T*>() const { return std::vector<T*>(begin(), end()); }
    bool operator==(const std::vector<T*>& pointers) const { return std::ranges::equal(*this, pointers); }

    bool contains(const T* element) const { return element != nullptr && find(element) != end(); }
    const_iterator find(const T* element) const { return std::find(begin(), end(), element); }

    void push_back(std::unique_ptr<T> element) { m_slots.push_back(std::move(element)); }
    void insert(const_iterator at, std::unique_ptr<T> element) {
        m_slots.insert(at.Base(), std::move(element));
    }
    // Puts the element into a slot, growing the list with empty slots when needed; answers the
    // element the slot held.
    std::unique_ptr<T> exchange(size_t index, std::unique_ptr<T> element) {
        if (index >= m_slots.size()) m_slots.resize(index + 1);
        return std::exchange(m_slots[index], std::move(element));
    }
    // Empties the slot and hands its element over.
    std::unique_ptr<T> take(size_t index) {
        QV_ASSERT(index < m_slots.size());
        return std::move(m_slots[index]);
    }
    // Takes the element out of the list (its slot goes too); null when it is not held.
    std::unique_ptr<T> remove(const T* element) {
        const auto found =
            std::find_if(m_slots.begin(), m_slots.end(),
                         [element](const std::unique_ptr<T>& slot) { return slot.get() == element; });
        if (element == nullptr || found == m_slots.end()) return nullptr;
        std::unique_ptr<T> taken = std::move(*found);
        m_slots.erase(found);
        return taken;
    }
    // Shrinking destroys the elements of the slots that go, from the last on.
    void resize(size_t count) {
        while (m_slots.size() > count) {
            std::unique_ptr<T> last = std::move(m_slots.back());
            m_slots.pop_back();
        }
        m_slots.resize(count);
    }
    // Destroys the elements from the first on; each is taken out of the list before it goes.
    void clear() {
        TSlots slots(std::move(m_slots));  // leaves the list empty
        for (std::unique_ptr<T>& slot : slots) slot.reset();
    }
    void swap(TOwningList& other) noexcept { m_slots.swap(other.m_slots); }
    const_view view() const { return const_view(*this); }
    // Orders the elements by a comparison of pointers, keeping the order of equal ones.
    template <class TLess>
    void stable_sort(TLess less) {
        std::stable_sort(m_slots.begin(), m_slots.end(),
                         [&less](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(a.get(), b.get());
                         });
    }

private:
    TSlots m_slots;
};
