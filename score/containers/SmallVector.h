#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/core/Assert.h"

// A vector whose first N elements live inside the object: a list that mostly stays short (the
// heads of a stem, the voice slots of a column) costs no heap block of its own. Past N the
// elements move to the heap like a std::vector's. Iterators are plain pointers; like a
// std::vector's they do not survive a change of size beyond the capacity, and those into the inline
// buffer do not survive a move or swap of the vector either.
template <class T, size_t N>
class TSmallVector {
    static_assert(N > 0);
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    TSmallVector() = default;
    // count value-initialised elements.
    explicit TSmallVector(size_t count) { resize(count); }
    TSmallVector(TSmallVector&& other) noexcept { TakeFrom(other); }
    TSmallVector& operator=(TSmallVector&& other) noexcept {
        if (this != &other) {
            clear();
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    TSmallVector(const TSmallVector&) = delete;
    TSmallVector& operator=(const TSmallVector&) = delete;
    ~TSmallVector() {
        clear();
        Release();
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity; }
    static constexpr size_t max_size() { return kMaxSize; }
    // True while the elements are held inside the object.
    bool IsInline() const { return m_data == Inline(); }

    T* data() { return Elements(); }
    const T* data() const { return Elements(); }
    T* begin() { return Elements(); }
    T* end() { return Elements() + m_size; }
    const T* begin() const { return Elements(); }
    const T* end() const { return Elements() + m_size; }
    T& operator[](size_t index) {
        QV_ASSERT(index < m_size);
        return *std::launder(m_data + index);
    }
    const T& operator[](size_t index) const {
        QV_ASSERT(index < m_size);
        return *std::launder(m_data + index);
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    void reserve(size_t count) {
        if (count > m_capacity) Grow(count);
    }
    template <class... TArgs>
    T& emplace_back(TArgs&&... args) {
        if (m_size == m_capacity) return GrowAndEmplace(std::forward<TArgs>(args)...);
        T* placed = std::construct_at(m_data + m_size, std::forward<TArgs>(args)...);
        ++m_size;
        return *placed;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void push_back(const T& value) { emplace_back(value); }
    void pop_back() {
        QV_ASSERT(m_size > 0);
        --m_size;
        std::destroy_at(std::launder(m_data + m_size));
    }
    // Inserts before `at`; answers the new element's place.
    T* insert(const T* at, T&& value) {
        const size_t index = static_cast<size_t>(at - begin());
        QV_ASSERT(index <= m_size);
        emplace_back(std::move(value));
        T* elements = begin();
        std::rotate(elements + index, elements + m_size - 1, elements + m_size);
        return elements + index;
    }
    // Removes the elements of [first, last); answers the place after them.
    T* erase(const T* first, const T* last) {
        T* elements = begin();
        T* from = elements + (first - elements);
        T* to = elements + (last - elements);
        QV_ASSERT(from <= to && to <= end());
        T* kept = std::move(to, end(), from);
        Truncate(static_cast<size_t>(kept - elements));
        return from;
    }
    T* erase(const T* at) { return erase(at, at + 1); }
    // Growing adds value-initialised elements; shrinking destroys the last ones.
    void resize(size_t count) {
        reserve(count);
        for (; m_size < count; ++m_size) std::construct_at(m_data + m_size);
        Truncate(count);
    }
    // Destroys the elements in order, as a std::vector does; the capacity stays.
    void clear() { Truncate(0); }
    void swap(TSmallVector& other) noexcept {
        TSmallVector held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

private:
    // The inline buffer's address; no element need live there.
    T* Inline() { return reinterpret_cast<T*>(m_inline); }
    const T* Inline() const { return reinterpret_cast<const T*>(m_inline); }
    // The first element's place. In the inline buffer m_data is the address of bytes, not of the
    // element built there: a pointer to the element is had by laundering it, which only a buffer
    // that holds an element allows.
    T* Elements() { return m_size != 0 ? std::launder(m_data) : m_data; }
    const T* Elements() const { return m_size != 0 ? std::launder(m_data) : m_data; }
    // Double the capacity, at most the largest a uint32_t holds; past that, more than the largest.
    size_t NextCapacity() const {
        if (m_capacity == kMaxSize) return kMaxSize + 1;
        return std::min(std::max<size_t>(2 * size_t{m_capacity}, N), kMaxSize);
    }
    static T* Allocate(size_t capacity) {
        if (capacity > kMaxSize) throw std::length_error("TSmallVector: too many elements");
        return std::allocator<T>().allocate(capacity);
    }
    void Truncate(size_t count) {
        if (count >= m_size) return;
        std::destroy(begin() + count, end());
        m_size = static_cast<uint32_t>(count);
    }

    // Moves the elements into a heap buffer of the new capacity.
    void Grow(size_t capacity) { MoveInto(Allocate(capacity), capacity); }
    void MoveInto(T* grown, size_t capacity) noexcept {
        std::uninitialized_move(begin(), end(), grown);
        std::destroy(begin(), end());
        Release();
        m_data = grown;
        m_capacity = static_cast<uint32_t>(capacity);
    }
    // The new element is built in the grown buffer before the elements move (the argument may be
    // one of them); when the allocation or the element's constructor throws, nothing has changed.
    template <class... TArgs>
    T& GrowAndEmplace(TArgs&&... args) {
        const size_t capacity = NextCapacity();
        T* grown = Allocate(capacity);
        T* placed = nullptr;
        try {
            placed = std::construct_at(grown + m_size, std::forward<TArgs>(args)...);
        } catch (...) {
            std::allocator<T>().deallocate(grown, capacity);
            throw;
        }
        MoveInto(grown, capacity);
        ++m_size;
        return *placed;
    }
    // Gives a heap buffer back (the elements are gone); the vector is inline again.
    void Release() {
        if (!IsInline()) std::allocator<T>().deallocate(m_data, m_capacity);
        m_data = Inline();
        m_capacity = N;
    }
    // The other's elements come here (its heap buffer is taken over); the other is left empty.
    void TakeFrom(TSmallVector& other) noexcept {
        if (other.IsInline()) {
            std::uninitialized_move(other.begin(), other.end(), m_data);
            m_size = other.m_size;
            other.clear();
            return;
        }
        m_data = std::exchange(other.m_data, other.Inline());
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, static_cast<uint32_t>(N));
    }

    static constexpr size_t kMaxSize = UINT32_MAX;

    T* m_data = Inline();
    uint32_t m_size = 0;
    uint32_t m_capacity = N;
    alignas(T) std::byte m_inline[N * sizeof(T)];
};
