// The message a later start of the program hands to the running one over the local socket.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/frames/SingleInstanceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    if (!handover::Decode(message, words)) {
        if (!words.empty()) __builtin_trap();
        return 0;
    }
    if (words.size() > handover::kMaxWords) __builtin_trap();
    for (const std::string& word : words) {
        if (word.empty() || word.size() > handover::kMaxWordLength || word.find('\0') != std::string::npos)
            __builtin_trap();
    }
    // A message that decodes is the encoding of its words.
    if (handover::Encode(words) != message) __builtin_trap();
    return 0;
}
