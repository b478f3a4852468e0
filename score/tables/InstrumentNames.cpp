/*
 * Answers names for MIDI programs and drum keys from a fixed table of name sets, from the string
 * table and from two custom lists held for the whole process. A lookup goes to the custom list for
 * its custom set, otherwise to the set's row, and falls back to a numbered placeholder. The custom
 * lists are filled by a reset from the built-in sets or by parsing an initialisation file, and
 * InitCustomInstrumentNames chooses between the two. Until one of these has run, the custom names
 * are empty.
 */
#include "score/tables/InstrumentNames.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "platform/core/Files.h"
#include "platform/core/StringTable.h"
#include "score/settings/PreferenceIds.h"

namespace {

constexpr int kNamedNumbers = 128;
constexpr size_t kMaxNameLength = 1023;
constexpr const char* kInstrumentSection = "InstrumentNames";
constexpr const char* kDrumSection = "DrumNames";

// GetNameSet uses the set number as the index, so the rows must stay in set order. Set 7 covers
// keys 35 to 81 (35 + 47 - 1), and key 36 takes string 22301 + 1 = 22302.
constexpr TInstrumentNameSet kNameSets[kNameSetCount] = {
    {0, 20756, 22001, 0, 128}, {1, 20757, 22129, 0, 128}, {2, 20758, 22001, 0, 128},
    {3, 20759, 22001, 0, 128}, {4, 20760, 0, 0, 0},       {5, 20761, 0, 0, 128},
    {6, 20762, 0, 0, 0},       {7, 20763, 22301, 35, 47}, {8, 20764, 22301, 35, 47},
    {9, 20765, 22301, 35, 47}, {10, 20766, 0, 0, 0},      {11, 20767, 0, 0, 128},
};

struct TCustomNames {
    std::array<std::string, kNamedNumbers> instruments;
    std::array<std::string, kNamedNumbers> drums;
};

TCustomNames& CustomNames() {
    static TCustomNames names;
    return names;
}

// The number shown counts from one, so program 0 gives " - 1 - ".
std::string NumericName(unsigned n) {
    char text[32];
    std::snprintf(text, sizeof(text), " - %u - ", n + 1);
    return text;
}

bool IsNamedNumber(int n) { return n >= 0 && n < kNamedNumbers; }

std::string Trim(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The values of an initialisation file by lower-case section and key; the first of repeated keys
// counts.
using TIniValues = std::map<std::string, std::map<std::string, std::string>>;

// Walks the text line by line, with Trim also taking off the carriage return of a CR LF ending. A
// section that occurs twice is gathered into one map.
TIniValues ParseIni(std::string_view text) {
    TIniValues values;
    std::string section;
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            // A header without its closing bracket switches reading off, so the keys below it are
            // dropped and do not land in the section before.
            inSection = close != std::string::npos;
            if (inSection) section = Lower(Trim(std::string_view(trimmed).substr(1, close - 1)));
            continue;
        }
        // The first equals sign splits the line, so "0=A=B" gives key "0" and value "A=B".
        const size_t equals = trimmed.find('=');
        if (!inSection || equals == std::string::npos) continue;
        std::string value = Trim(std::string_view(trimmed).substr(equals + 1));
        if (value.size() > kMaxNameLength) value.resize(kMaxNameLength);
        // emplace does not replace an entry that is already there, which is what makes the first
        // of repeated keys count.
        values[section].emplace(Lower(Trim(std::string_view(trimmed).substr(0, equals))), std::move(value));
    }
    return values;
}

// The key is looked up as plain decimal text, so a line starting "007=" is not found for 7. The
// value is trimmed once more because cutting it to the maximum length can leave a space at its
// end.
std::string IniValue(const TIniValues& values, const char* section, int key) {
    const auto s = values.find(Lower(section));
    if (s == values.end()) return {};
    const auto k = s->second.find(std::to_string(key));
    return k == s->second.end() ? std::string() : Trim(k->second);
}

}  // namespace

const TInstrumentNameSet* GetNameSet(int set) {
    return set >= 0 && set < kNameSetCount ? &kNameSets[set] : nullptr;
}

std::string GetInstrumentName(unsigned n, int set) {
    // The custom set must be answered before the table, since its row has no string id and would
    // give only numbers. An empty custom name is returned as it is.
    if (set == kNameSetCustomInstruments) {
        return n < unsigned(kNamedNumbers) ? CustomNames().instruments[n] : NumericName(n);
    }
    const TInstrumentNameSet* row = GetNameSet(set);
    if (row != nullptr && row->firstNameId != 0 && n >= unsigned(row->firstItem) &&
        n < unsigned(row->firstItem + row->count)) {
        std::string name = QvLoadString(row->firstNameId + (n - unsigned(row->firstItem)));
        // An id without text in the string table falls through to the numbered name.
        if (!name.empty()) return name;
    }
    return NumericName(n);
}

std::string GetInstrumentOrDrumName(unsigned n, int set) {
    if (set == kNameSetCustomDrums) {
        // Sent on to GetInstrumentName, set 11 would give only numbered names, because its row has
        // no string id either.
        return n < unsigned(kNamedNumbers) ? CustomNames().drums[n] : NumericName(n);
    }
    return GetInstrumentName(n, set);
}

std::string GetNameSetName(int set) {
    const TInstrumentNameSet* row = GetNameSet(set);
    return row != nullptr ? QvLoadString(row->displayNameId) : std::string();
}

std::string GetCustomInstrumentName(int n) {
    return IsNamedNumber(n) ? CustomNames().instruments[n] : std::string();
}

std::string GetCustomDrumName(int n) { return IsNamedNumber(n) ? CustomNames().drums[n] : std::string(); }

void SetCustomInstrumentName(int n, const std::string& text) {
    if (IsNamedNumber(n)) CustomNames().instruments[n] = text;
}

void SetCustomDrumName(int n, const std::string& text) {
    if (IsNamedNumber(n)) CustomNames().drums[n] = text;
}

// Sets 0 and 7 do not read the custom lists, so the lists can be overwritten while the loop runs.
// Keys outside 35 to 81 get numbered drum names, such as " - 1 - " for key 0.
void ResetCustomInstrumentNames() {
    for (int n = 0; n < kNamedNumbers; ++n) {
        CustomNames().instruments[n] = GetInstrumentName(unsigned(n), 0);
        CustomNames().drums[n] = GetInstrumentOrDrumName(unsigned(n), kNameSetGeneralMidiDrums);
    }
}

void InitCustomInstrumentNames(IPropertiesOwner& applicationSettings) {
    const std::string path = applicationSettings.GetInternalString(kSettingCustomNamesFile);
    // The reset leaves the stored path alone, so the same file is tried again at the next start.
    if (path.empty() || !LoadCustomInstrumentNames(path, &applicationSettings)) ResetCustomInstrumentNames();
}

// Passing sets 5 and 11 saves the custom lists themselves; other sets export their own names.
// Numbered names do not come back exactly: " - 1 - " is read again as "- 1 -", because loading
// trims.
bool SaveCustomInstrumentNames(int instrumentSet, int drumSet, const std::string& path,
                               IPropertiesOwner* applicationSettings) {
    std::string text;
    for (const bool drums : {false, true}) {
        text += '[';
        text += drums ? kDrumSection : kInstrumentSection;
        text += "]\r\n";
        for (int n = 0; n < kNamedNumbers; ++n) {
            text += std::to_string(n) + "=" +
                    (drums ? GetInstrumentOrDrumName(unsigned(n), drumSet)
                           : GetInstrumentName(unsigned(n), instrumentSet)) +
                    "\r\n";
        }
    }
    // The path is stored only after the write has succeeded, so the setting does not move to a
    // file that was not written.
    if (!qv::WriteFileAtomically(path, text.data(), text.size())) return false;
    if (applicationSettings != nullptr) applicationSettings->SetInternalString(kSettingCustomNamesFile, path);
    return true;
}

bool LoadCustomInstrumentNames(const std::string& path, IPropertiesOwner* applicationSettings) {
    // Both ways to fail come before the lists are touched, so a false answer leaves the custom
    // names as they were.
    if (path.empty() || ::access(path.c_str(), W_OK) != 0) return false;
    std::vector<uint8_t> bytes;
    if (!qv::ReadWholeFile(path, bytes)) return false;
    const TIniValues values =
        ParseIni(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // All 128 entries of both lists are replaced, nothing is merged. A file without one of the
    // sections empties that list.
    for (int n = 0; n < kNamedNumbers; ++n) {
        CustomNames().instruments[n] = IniValue(values, kInstrumentSection, n);
        CustomNames().drums[n] = IniValue(values, kDrumSection, n);
    }
    if (applicationSettings != nullptr) applicationSettings->SetInternalString(kSettingCustomNamesFile, path);
    return true;
}
