/*
 * Looks up the program's texts by number in a table compiled into it. The first QvLoadString
 * parses the embedded bytes into a map that is kept from then on; QvParseStringTable does the same
 * work for a text passed in.
 */
#include "platform/core/StringTable.h"

#include <cstddef>

#include "platform/core/TextEscape.h"

// The bytes of the string table, compiled in from resources/strings.tsv.
extern const unsigned char kQvStringTableData[];
extern const size_t kQvStringTableSize;

namespace {

bool ParseLine(std::string_view line, std::map<unsigned, std::string>& entries) {
    const size_t tab = line.find('\t');
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit id, so the range test
    // can wait until after the loop.
    if (tab == 0 || tab == std::string_view::npos || tab > 10) return false;
    unsigned long long id = 0;
    for (char c : line.substr(0, tab)) {
        if (c < '0' || c > '9') return false;
        id = id * 10 + unsigned(c - '0');
    }
    if (id > 0xFFFFFFFFull) return false;
    std::string text;
    if (!qv::UnescapeText(line.substr(tab + 1), text)) return false;
    // emplace does not overwrite, so the first of two entries with one id stays.
    if (!entries.emplace(static_cast<unsigned>(id), std::move(text)).second) return false;
    return true;
}

const std::map<unsigned, std::string>& Table() {
    static const std::map<unsigned, std::string> table = [] {
        std::map<unsigned, std::string> entries;
        // The answer is ignored: malformed lines are missing from the table, the others still
        // load.
        QvParseStringTable(
            std::string_view(reinterpret_cast<const char*>(kQvStringTableData), kQvStringTableSize), entries);
        return entries;
    }();
    return table;
}

}  // namespace

bool QvParseStringTable(std::string_view text, std::map<unsigned, std::string>& entries, int* errorLine) {
    int number = 0;
    bool ok = true;
    while (!text.empty()) {
        // Empty lines count too, so the number matches what an editor shows.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // ParseLine stands first so that it runs for the lines after an error as well.
        if (!ParseLine(line, entries) && ok) {
            ok = false;
            if (errorLine) *errorLine = number;
        }
    }
    return ok;
}

std::string QvLoadString(unsigned id) {
    const auto& table = Table();
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}
