/*
 * Converts a font record to and from its 60-byte form. ToBytes is the basis of the rest:
 * CopyFromBytes lays new bytes over its result, and equality compares two such arrays.
 */
#include "platform/core/LogFont.h"

#include <algorithm>
#include <cstring>

namespace {

// Shifting an unsigned copy gives the same bytes on any host byte order, also for negative
// numbers.
void PutLe32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetLe32(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

}  // namespace

std::string TLogFont::GetFaceName() const { return std::string(faceName, strnlen(faceName, kFaceSize)); }

void TLogFont::SetFaceName(const std::string& name) {
    // The whole array is cleared because equality compares all 32 bytes, including those behind
    // the terminator.
    std::memset(faceName, 0, kFaceSize);
    std::memcpy(faceName, name.data(), std::min(name.size(), kFaceSize - 1));
}

std::array<uint8_t, TLogFont::kByteSize> TLogFont::ToBytes() const {
    std::array<uint8_t, kByteSize> b{};
    const int32_t numbers[5] = {height, width, escapement, orientation, weight};
    for (int i = 0; i < 5; ++i) PutLe32(&b[4 * i], numbers[i]);
    const uint8_t flags[8] = {italic,       underline,     strikeOut, charSet,
                              outPrecision, clipPrecision, quality,   pitchAndFamily};
    std::memcpy(&b[20], flags, 8);
    std::memcpy(&b[28], faceName, kFaceSize);
    return b;
}

// Fields beyond n keep their values: with n = 22 the five numbers, italic and underline are
// replaced, while strikeOut and everything after it stay.
void TLogFont::CopyFromBytes(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    std::array<uint8_t, kByteSize> b = ToBytes();
    std::memcpy(b.data(), bytes, std::min(n, kByteSize));
    height = GetLe32(&b[0]);
    width = GetLe32(&b[4]);
    escapement = GetLe32(&b[8]);
    orientation = GetLe32(&b[12]);
    weight = GetLe32(&b[16]);
    italic = b[20];
    underline = b[21];
    strikeOut = b[22];
    charSet = b[23];
    outPrecision = b[24];
    clipPrecision = b[25];
    quality = b[26];
    pitchAndFamily = b[27];
    std::memcpy(faceName, &b[28], kFaceSize);
    // The incoming 32 bytes may hold no zero, so the last one is forced.
    faceName[kFaceSize - 1] = 0;
}

bool TLogFont::operator==(const TLogFont& o) const { return ToBytes() == o.ToBytes(); }
