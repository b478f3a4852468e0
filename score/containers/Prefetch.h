#pragma once

#include <cstddef>

// Asks the cache for the bytes of an object ahead of their use: a hint that changes nothing, and
// null is allowed.
inline void PrefetchBytes(const void* object, size_t bytes) {
    if (object == nullptr) return;
    constexpr size_t kLine = 64;
    const auto* first = static_cast<const char*>(object);
    for (size_t offset = 0; offset < bytes; offset += kLine) __builtin_prefetch(first + offset);
    // The last line when the object does not start on a line.
    if (bytes > 0) __builtin_prefetch(first + bytes - 1);
}
