// The message a later start of the program hands to the running one over the local socket.
#include <cstdint>
#include <string>
#include <vector>

#include "app/frames/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<std::string> words;
    if (!CSingleInstance::Decode(message, words)) return 0;
    if (words.size() > CSingleInstance::kMaxWords) __builtin_trap();
    for (const std::string& word : words) {
        if (word.empty() || word.size() > CSingleInstance::kMaxWordLength) __builtin_trap();
    }
    // A message that decodes is the encoding of its words.
    if (CSingleInstance::Encode(words) != message) __builtin_trap();
    return 0;
}
