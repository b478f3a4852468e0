// Makes a dictionary of the text reader from a word list and hyphenation patterns: every word the
// code page 1252 can hold, once, divided into syllables by the patterns ("Hal|le|lu|jah"), one a
// line, in UTF-8. Words of more than one capital are not divided.
//   makedictionary WORDLIST PATTERNS OUTPUT
// WORDLIST: one word a line, UTF-8 (or ISO 8859-1 where a line is no valid UTF-8). PATTERNS: Liang
// hyphenation patterns as the hyphen library reads them (a first line naming the encoding, then
// one pattern a line; directives and later levels are read as patterns of the same level).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Code points of a UTF-8 text; false when it is no valid UTF-8.
bool DecodeUtf8(const std::string& text, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return false;
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= text.size()) return false;
            const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        out += code;
        i += size_t(extra) + 1;
    }
    return true;
}

std::u32string Decode(const std::string& text) {
    std::u32string out;
    if (DecodeUtf8(text, out)) return out;
    out.clear();
    for (unsigned char c : text) out += char32_t(c);
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Letters of Latin-1 only: code page 1252 holds them at the same codes.
bool IsWordCharacter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' ||
           (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

char32_t Lower(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    return c;
}

class CHyphenator {
public:
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::string line;
        std::getline(in, line);  // the encoding; patterns of either are decoded by Decode
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '%' || line.find("HYPHENMIN") != std::string::npos || line == "NEXTLEVEL" ||
                line.rfind("NOHYPHEN", 0) == 0)
                continue;
            const size_t slash = line.find('/');
            if (slash != std::string::npos) line.erase(slash);
            const std::u32string pattern = Decode(line);
            std::u32string letters;
            std::vector<uint8_t> values(1, 0);
            for (char32_t c : pattern) {
                if (c >= '0' && c <= '9') {
                    values.back() = uint8_t(c - '0');
                } else {
                    letters += Lower(c);
                    values.push_back(0);
                }
            }
            if (letters.empty()) continue;
            std::vector<uint8_t>& stored = m_patterns[letters];
            if (stored.empty()) stored.assign(values.size(), 0);
            for (size_t k = 0; k < values.size(); ++k) stored[k] = std::max(stored[k], values[k]);
            m_longest = std::max(m_longest, letters.size());
        }
        return !m_patterns.empty();
    }

    // The word with "|" at each break the patterns allow, at least `left` letters from the start
    // and `right` from the end.
    std::u32string Divide(const std::u32string& word, size_t left, size_t right) const {
        std::u32string s = U".";
        for (char32_t c : word) s += Lower(c);
        s += U".";
        std::vector<uint8_t> points(s.size() + 1, 0);
        for (size_t i = 0; i < s.size(); ++i)
            for (size_t length = 1; length <= m_longest && i + length <= s.size(); ++length) {
                const auto found = m_patterns.find(s.substr(i, length));
                if (found == m_patterns.end()) continue;
                for (size_t k = 0; k < found->second.size(); ++k)
                    points[i + k] = std::max(points[i + k], found->second[k]);
            }
        std::u32string out;
        for (size_t p = 0; p < word.size(); ++p) {
            if (p >= left && word.size() - p >= right && points[p + 1] % 2 == 1 && word[p - 1] != '\'' && word[p] != '\'')
                out += U'|';
            out += word[p];
        }
        return out;
    }

private:
    std::unordered_map<std::u32string, std::vector<uint8_t>> m_patterns;
    size_t m_longest = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: makedictionary WORDLIST PATTERNS OUTPUT\n");
        return 2;
    }
    std::ifstream words(argv[1], std::ios::binary);
    if (!words) {
        std::fprintf(stderr, "makedictionary: cannot read %s\n", argv[1]);
        return 1;
    }
    CHyphenator hyphenator;
    if (!hyphenator.Read(argv[2])) {
        std::fprintf(stderr, "makedictionary: no hyphenation patterns in %s\n", argv[2]);
        return 1;
    }
    std::set<std::u32string> seen;
    std::string output, line;
    size_t count = 0;
    while (std::getline(words, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::u32string word = Decode(line);
        if (word.empty() || !std::all_of(word.begin(), word.end(), IsWordCharacter) || !seen.insert(word).second)
            continue;
        // Abbreviations ("ASCII", "ABM's") stay whole.
        const bool abbreviation = std::count_if(word.begin(), word.end(), [](char32_t c) { return Lower(c) != c; }) > 1;
        for (char32_t c : abbreviation ? word : hyphenator.Divide(word, 1, 2)) AppendUtf8(output, c);
        output += '\n';
        ++count;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << output;
    if (!out.flush()) {
        std::fprintf(stderr, "makedictionary: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("makedictionary: %zu words into %s\n", count, argv[3]);
    return 0;
}
