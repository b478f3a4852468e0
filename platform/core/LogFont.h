#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A font description in the classic 60-byte LOGFONT layout: five 32-bit numbers, eight bytes and a
// zero-terminated face name of at most 31 characters.
struct TLogFont {
    static constexpr size_t kFaceSize = 32;
    static constexpr size_t kByteSize = 60;

    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char faceName[kFaceSize] = {};

    std::string GetFaceName() const;
    // Keeps at most 31 characters.
    void SetFaceName(const std::string& name);

    // The record as bytes, numbers little-endian (the layout of a stored binary font value).
    std::array<uint8_t, kByteSize> ToBytes() const;
    // Copies min(n, 60) bytes over the record; the face name stays terminated.
    void CopyFromBytes(const uint8_t* bytes, size_t n);

    bool operator==(const TLogFont& other) const;
};
