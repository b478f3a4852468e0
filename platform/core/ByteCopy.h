#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {

// Copies n bytes between buffers that do not overlap. Items of the score stream are short: up to
// 64 bytes the copy is two fixed-size moves that may overlap each other, without a library call.
inline void CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 16) {
        if (n > 64) {
            std::memcpy(to, from, n);
        } else if (n > 32) {
            std::memcpy(to, from, 32);
            std::memcpy(to + n - 32, from + n - 32, 32);
        } else {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        }
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Big-endian 32-bit values read from and stored to unaligned bytes.
inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    return value;
}
inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    std::memcpy(p, &value, 4);
}

}  // namespace qv
