#pragma once

#include <cstdint>
#include <string>

#include "interchange/niff/NiffFormat.h"
#include "interchange/niff/NiffRead.h"

// The tags of a symbol chunk as the import reads them, each with its value when the tag is missing.
namespace niff {

inline bool HasTag(const CNiffRead& reader, CNiffRead::TChunk chunk, int tag) { return reader.FindTag(chunk, tag) != nullptr; }

inline int TagShort(const CNiffRead& reader, CNiffRead::TChunk chunk, int tag, int fallback) {
    int value = fallback;
    if (!CNiffRead::ReadTagShort(reader.FindTag(chunk, tag), 0, &value)) return fallback;
    return value;
}

inline int TagByte(const CNiffRead& reader, CNiffRead::TChunk chunk, int tag, int fallback) {
    CNiffRead::TTag found = reader.FindTag(chunk, tag);
    if (found == nullptr || CNiffRead::GetTagSize(found) < 1) return fallback;
    return CNiffRead::GetTagData(found)[0];
}

// LogPlace's vertical byte: 1 above, 2 below, 0 without the tag.
inline int VerticalPlace(const CNiffRead& reader, CNiffRead::TChunk chunk) {
    CNiffRead::TTag tag = reader.FindTag(chunk, kTagLogPlace);
    if (tag == nullptr || CNiffRead::GetTagSize(tag) < 2) return 0;
    return CNiffRead::GetTagData(tag)[1];
}

// AbsPlace's x; 0, and present false, without the tag.
inline int PlaceX(const CNiffRead& reader, CNiffRead::TChunk chunk, bool* present = nullptr) {
    int x = 0;
    const bool found = CNiffRead::ReadTagShort(reader.FindTag(chunk, kTagAbsPlace), 0, &x);
    if (present != nullptr) *present = found;
    return found ? x : 0;
}

// The chunk id AnchorOvr names; 0 without the tag.
inline uint32_t AnchorOf(const CNiffRead& reader, CNiffRead::TChunk chunk) {
    CNiffRead::TTag tag = reader.FindTag(chunk, kTagAnchorOvr);
    if (tag == nullptr || CNiffRead::GetTagSize(tag) < 4) return 0;
    const uint8_t* d = CNiffRead::GetTagData(tag);
    return uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
}

// The text without the blanks at either end.
inline std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace niff
