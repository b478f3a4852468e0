#pragma once
#include <cstddef>
#include <memory>
#include <vector>

// The objects a vector of std::unique_ptr owns, shown as plain pointers of type P (T* or const T*):
// a const owner hands out const objects. Valid while the vector is unchanged.
template <class P, class T>
class TPointerView {
    using TSlots = std::vector<std::unique_ptr<T>>;

public:
    class iterator {
    public:
        using value_type = P;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(typename TSlots::const_iterator at) : m_at(at) {}
        P operator*() const { return m_at->get(); }
        iterator& operator++() {
            ++m_at;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const iterator& other) const = default;

    private:
        typename TSlots::const_iterator m_at;
    };

    explicit TPointerView(const TSlots& slots) : m_slots(&slots) {}
    iterator begin() const { return iterator(m_slots->begin()); }
    iterator end() const { return iterator(m_slots->end()); }
    size_t size() const { return m_slots->size(); }
    bool empty() const { return m_slots->empty(); }
    P operator[](size_t index) const { return (*m_slots)[index].get(); }

private:
    const TSlots* m_slots;
};
