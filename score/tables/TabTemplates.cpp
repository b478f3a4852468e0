/*
 * Reads tunings from two text files into one map, finds and changes them there, and writes the
 * user's share back. Both files go through ReadTabTemplates, which marks each entry with its
 * source, and that mark later decides what FormatTabTemplates writes out. Names lose their spaces
 * on the way to the file, because the reader splits the text at whitespace.
 */
#include "score/tables/TabTemplates.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"

namespace {

std::string Replace(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> data;
    if (path.empty() || !qv::ReadWholeFile(path, data)) return {};
    return std::string(data.begin(), data.end());
}

}  // namespace

void ReadTabTemplates(const std::string& text, bool builtIn, TTabTemplates& templates) {
    std::istringstream in(text);
    for (;;) {
        TTabTemplate entry;
        long long count = 0;
        // A missing name, a count that is no number or one outside 0 to 10000 ends the whole
        // reading; entries stored earlier stay in the map.
        if (!(in >> entry.name) || entry.name.empty() || !(in >> count) || count < 0 || count > 10000) return;
        entry.count = static_cast<int32_t>(count);
        entry.builtIn = builtIn;
        for (long long i = 0; i < count; ++i) {
            long long pitch = 0;
            // An entry cut off among its pitches is never stored, since the map is touched only
            // after the last pitch.
            if (!(in >> pitch)) return;
            entry.pitches.push_back(static_cast<int32_t>(std::clamp<long long>(pitch, 0, 127)));
        }
        // The move happens in the assignment, after the key has been built, so entry.name is still
        // intact when Replace copies it.
        templates[Replace(entry.name, '_', ' ')] = std::move(entry);
    }
}

TTabTemplates LoadTabTemplates(const std::string& installedPath, const std::string& userPath) {
    TTabTemplates templates;
    ReadTabTemplates(ReadText(installedPath), true, templates);
    // The user's file must come second: its entry then replaces a built-in one of the same display
    // name and, no longer marked built in, is saved again.
    ReadTabTemplates(ReadText(userPath), false, templates);
    return templates;
}

TTabTemplates LoadTabTemplates() {
    return LoadTabTemplates(qv::FindDataFile(kTabTemplatesFile), qv::GetUserDataPath(kTabTemplatesFile));
}

std::string FormatTabTemplates(const TTabTemplates& templates) {
    std::string text;
    for (const auto& [display, entry] : templates) {
        if (entry.builtIn) continue;
        text += entry.name + " " + std::to_string(entry.count);
        // Both bounds are needed, as an entry in the map may hold fewer pitches than its count.
        for (int32_t i = 0; i < entry.count && size_t(i) < entry.pitches.size(); ++i)
            text += " " + std::to_string(entry.pitches[size_t(i)]);
        text += "\n";
    }
    return text;
}

bool SaveTabTemplates(const TTabTemplates& templates, const std::string& userPath) {
    const std::string text = FormatTabTemplates(templates);
    return qv::WriteFileAtomically(userPath, text.data(), text.size());
}

bool SaveTabTemplates(const TTabTemplates& templates) {
    const std::string path = qv::GetUserDataPath(kTabTemplatesFile);
    const size_t slash = path.find_last_of('/');
    // The folder must exist before the file can be written into it; a path without a slash names
    // no folder to create.
    if (slash != std::string::npos) qv::CreateFolders(path.substr(0, slash));
    return SaveTabTemplates(templates, path);
}

void PutTabTemplate(TTabTemplates& templates, const std::string& displayName, int32_t count,
                    const std::vector<int32_t>& pitches) {
    TTabTemplate entry;
    // "Drop D" is stored as "Drop_D", one word for the reader, while the map key keeps the space.
    entry.name = Replace(displayName, ' ', '_');
    entry.count = std::clamp(count, 0, kMaxTabStrings);
    entry.pitches.assign(pitches.begin(), pitches.begin() + std::min<size_t>(pitches.size(), size_t(entry.count)));
    // Pitches are cut or padded to the held count: a count of 6 with four pitches gets two zeros
    // at the end, and a count of 25 becomes 20.
    entry.pitches.resize(size_t(entry.count), 0);
    templates[displayName] = std::move(entry);
}

std::string MatchTabTemplate(const TTabTemplates& templates, int32_t count, const std::vector<int32_t>& pitches) {
    for (const auto& [display, entry] : templates) {
        if (count < 1) return display;
        // The size checks come before the comparison, which reads count pitches from both lists.
        if (entry.count != count || pitches.size() < size_t(count) || entry.pitches.size() < size_t(count)) continue;
        if (std::equal(entry.pitches.begin(), entry.pitches.begin() + count, pitches.begin())) return display;
    }
    return {};
}
