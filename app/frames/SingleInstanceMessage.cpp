/*
 * Packs a list of words into one byte string and takes it apart again. Encode writes whatever it
 * is given, so the limits are enforced in Decode, which collects into a list of its own and hands
 * it over once the whole message has passed.
 */
#include "app/frames/SingleInstanceMessage.h"

namespace handover {
namespace {

constexpr std::string_view kMagic = "QVH1";

void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool ReadU32(std::string_view in, size_t& at, uint32_t& value) {
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    if (in.size() - at < 4) return false;
    value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

}  // namespace

// One word "ab" gives 14 bytes: the magic, 1 0 0 0, 2 0 0 0, then the two letters.
std::string Encode(const std::vector<std::string>& words) {
    std::string message(kMagic);
    AppendU32(message, static_cast<uint32_t>(words.size()));
    for (const std::string& word : words) {
        AppendU32(message, static_cast<uint32_t>(word.size()));
        message += word;
    }
    return message;
}

bool Decode(std::string_view message, std::vector<std::string>& words) {
    words.clear();
    if (message.size() > kMaxMessage || message.substr(0, kMagic.size()) != kMagic) return false;
    size_t at = kMagic.size();
    uint32_t count = 0;
    if (!ReadU32(message, at, count) || count > kMaxWords) return false;
    std::vector<std::string> read;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadU32(message, at, length) || length == 0 || length > kMaxWordLength) return false;
        // Checked before substr, which would silently shorten a word that runs past the end.
        if (message.size() - at < length) return false;
        std::string word(message.substr(at, length));
        if (word.find('\0') != std::string::npos) return false;
        read.push_back(std::move(word));
        at += length;
    }
    if (at != message.size()) return false;
    words = std::move(read);
    return true;
}

}  // namespace handover
