#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The message a later start hands to the running program: "QVH1", a 32-bit count, then each word as
// a 32-bit length and its bytes (little-endian). No Qt here: the socket side converts.
namespace handover {

constexpr uint32_t kMaxWords = 1024;
constexpr uint32_t kMaxWordLength = 4096;
// No valid message is longer: the magic, the count and the longest words with their lengths.
constexpr size_t kMaxMessage = 8 + size_t{kMaxWords} * (4 + kMaxWordLength);

std::string Encode(const std::vector<std::string>& words);
// Refuses anything else: another magic, too many words, an empty word, a word too long or holding a
// zero byte, a count past the end, bytes left over. The words are left empty on refusal.
bool Decode(std::string_view message, std::vector<std::string>& words);

}  // namespace handover
