#pragma once

#include <cstdint>

// Score file magic numbers and the versions record readers test.
namespace enf {

constexpr uint32_t kMagicEnf = 0x454E4620;   // "ENF "
constexpr uint32_t kMagicEmnf = 0x454D4E46;  // "EMNF", also accepted on reading

constexpr uint16_t kVersionOldestCurrent = 512;   // older files go through the converter
constexpr uint16_t kVersionFontFields = 526;      // font properties hold their fields one by one
constexpr uint16_t kVersionWideNumbers = 528;     // integer and real properties hold 4 bytes, not 1
constexpr uint16_t kVersionStringEncoding = 583;  // string items carry an encoding byte
constexpr uint16_t kVersionCurrent = 585;         // the version written

// Four-character tag as a 32-bit value, first letter most significant.
constexpr uint32_t Tag(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Largest value of the 16-bit length and count fields.
constexpr uint32_t kMaxItemLength = 0xFFFF;

// Size of the record frame: tag, length, id.
constexpr int kRecordHeaderSize = 10;

}  // namespace enf
