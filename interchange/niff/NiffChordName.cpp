/*
 * Takes a chord symbol apart from front to back. Each step erases what it recognised, so the next
 * sees only the remainder and the order of steps is fixed. Text no step recognises is not refused
 * but ends in rest. "B@m7/E@" gives root 0x87, quality "m", extension "7" and bass 0x83.
 */
#include "interchange/niff/NiffChordName.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "interchange/niff/NiffFields.h"

namespace {

// The prefix must be lower case, as only the text is lowered.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// A letter with its accidental cut off the front of the text.
uint8_t TakeNote(std::string& text) {
    if (text.empty()) return 0;
    const char* letters = "CDEFGAB";
    const char* found = std::strchr(letters, std::toupper(static_cast<unsigned char>(text[0])));
    // strchr also finds the terminating zero, so a zero character in the text would otherwise
    // count as an eighth letter.
    if (found == nullptr || *found == '\0') return 0;
    uint8_t note = uint8_t(found - letters + 1);
    text.erase(0, 1);
    if (!text.empty() && text[0] == '#') {
        note |= 0x40;
        text.erase(0, 1);
    } else if (!text.empty() && text[0] == 'b') {
        note |= 0x80;
        text.erase(0, 1);
    }
    return note;
}

}  // namespace

CNiffChordName::CNiffChordName(std::string text) {
    text = niff::TrimBlanks(text);
    std::replace(text.begin(), text.end(), '@', 'b');
    root = TakeNote(text);
    // Longer spellings stand before their own beginnings: with "m" first, "maj7" would leave
    // "aj7".
    for (const char* entry : {"maj", "ma", "min", "mi", "m", "dim", "aug"}) {
        if (StartsWithNoCase(text, entry)) {
            const size_t n = std::strlen(entry);
            quality = text.substr(0, n);
            text.erase(0, n);
            break;
        }
    }
    if (StartsWithNoCase(text, "sus")) {
        extension = text.substr(0, 3);
        text.erase(0, 3);
    } else {
        size_t digits = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        extension = text.substr(0, digits);
        text.erase(0, digits);
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        rest = text;
        return;
    }
    rest = text.substr(0, slash);
    std::string after = text.substr(slash + 1);
    bass = TakeNote(after);
}
