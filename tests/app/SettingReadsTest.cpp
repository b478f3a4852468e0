/*
 * Scans the program's own source text for calls that read or write a setting by id, and checks
 * each id against the property sets the program really defines. The sources are loaded once,
 * integer constants are gathered from them by name and file, and each call's argument is then
 * resolved to a number through that table. The number is looked up in the preferences or the
 * internal settings, as the accessor's name tells, and the item's type code is compared with the
 * type in that name. Matching is purely textual, so only ids written as a plain number or a
 * single, possibly qualified, name are seen.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "score/settings/DocumentPreferences.h"
#include "app/ProgramPreferences.h"
#include "edit/PropertiesOwner.h"
#include "tests/support/AnchoredMatches.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct TSource {
    fs::path path;
    std::string text;
};

// Every C++ source of the program (tests and build folders left out).
std::vector<TSource> ProgramSources() {
    std::vector<TSource> sources;
    const fs::path root = qvtest::kSourceDir;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // Only folders directly under the root are skipped, so a "tests" folder deeper down is
            // still scanned. The prefix test covers names such as "build-debug" too.
            if (it.depth() == 0 && (name == "tests" || name.rfind("build", 0) == 0 || name[0] == '.'))
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(it->path(), std::ios::binary);
        sources.push_back({it->path(), std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    return sources;
}

// Integer constants by name, per file.
using TConstants = std::map<std::string, std::map<fs::path, long>>;

TConstants FindConstants(const std::vector<TSource>& sources) {
    // The value must be one bare literal up to the semicolon: "kA = 0x1F;" is taken as 31, while
    // "kA = 3 + 1;" and "kA = -1;" are passed over.
    static const std::regex kConstant(R"(\b(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;)");
    TConstants constants;
    for (const TSource& source : sources) {
        size_t start = 0;
        while (start < source.text.size()) {
            size_t stop = source.text.find('\n', start);
            if (stop == std::string::npos) stop = source.text.size();
            const std::string line = source.text.substr(start, stop - start);
            // On a last line without a newline, stop is the text's size, so start moves past it
            // and the loop ends.
            start = stop + 1;
            if (line.find("constexpr") == std::string::npos) continue;
            std::smatch m;
            if (std::regex_search(line, m, kConstant))
                constants[m[1]][source.path] = std::stol(m[2], nullptr, 0);
        }
    }
    return constants;
}

// The value of an argument: a number, or a constant of the same file, of its header, or defined with
// one value wherever it is defined.
bool Resolve(const std::string& argument, const fs::path& file, const TConstants& constants, long& value) {
    // The argument is never empty here, since the pattern that captures it needs at least one
    // character.
    if (std::isdigit(static_cast<unsigned char>(argument[0]))) {
        value = std::stol(argument, nullptr, 0);
        return true;
    }
    // Qualifiers are dropped because the table is keyed by bare names: "qvapp::kStartCount" is
    // looked up as "kStartCount".
    const std::string name =
        argument.substr(argument.rfind(':') == std::string::npos ? 0 : argument.rfind(':') + 1);
    const auto found = constants.find(name);
    if (found == constants.end()) return false;
    fs::path header = file;
    header.replace_extension(".h");
    for (const fs::path& place : {file, header}) {
        const auto it = found->second.find(place);
        if (it != found->second.end()) {
            value = it->second;
            return true;
        }
    }
    // With no definition close by, the name counts only if all files agree; two different values
    // make it ambiguous, and the caller reports a failure.
    value = found->second.begin()->second;
    for (const auto& [place, each] : found->second) {
        if (each != value) return false;
    }
    return true;
}

uint8_t TypeCodeOf(const std::string& kind) {
    if (kind == "Bool") return CPropertyItem::kTypeBool;
    if (kind == "Int") return CPropertyItem::kTypeInt;
    if (kind == "Double") return CPropertyItem::kTypeDouble;
    if (kind == "String") return CPropertyItem::kTypeString;
    return CPropertyItem::kTypeDword;
}

using SettingReads = SettingsSandbox;

// Every preference or internal setting the program reads or writes by id is defined, and of the kind
// the accessor asks for: the program's preferences (which hold the document preferences as well),
// its internal settings, or the document's internal setting.
TEST_F(SettingReads, EveryIdTheCodeUsesIsDefinedWithThatKind) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, {});
    DefineInternalSettings(program, {});
    IPropertiesOwner document;
    DefineDocumentInternalSettings(document);

    const std::vector<TSource> sources = ProgramSources();
    const TConstants constants = FindConstants(sources);
    static const std::regex kAccess(
        R"(\b(Get|Set)(Pref|Internal)(Bool|Int|Double|String|Dword)\s*\(\s*([\w:]+)\s*[,)])");
    int uses = 0;
    for (const TSource& source : sources) {
        // A cheap filter before the regex: each accessor name contains one of these two words, so
        // no call is lost.
        if (source.text.find("Pref") == std::string::npos &&
            source.text.find("Internal") == std::string::npos)
            continue;
        // A call begins with "Get" or "Set".
        for (const std::smatch& m : qvtest::AnchoredMatches(source.text, {"Get", "Set"}, kAccess)) {
            const std::string argument = m[4];
            if (argument == "id") continue;  // the accessors themselves
            const std::string where = source.path.filename().string() + ": " + m.str();
            long id = 0;
            if (!Resolve(argument, source.path, constants, id)) {
                ADD_FAILURE() << "no setting id found for " << where;
                continue;
            }
            ++uses;
            const bool preference = m[2] == "Pref";
            std::vector<const CPropertySet*> sets = {program.GetPreferences()};
            // The first set that holds the id wins, so the program's internal settings come before
            // the document's.
            if (!preference) sets = {program.GetInternalSettings(), document.GetInternalSettings()};
            const CPropertyItem* item = nullptr;
            for (const CPropertySet* set : sets) {
                if (!item) item = set->FindItem(static_cast<int32_t>(id));
            }
            if (!item) {
                ADD_FAILURE() << id << " is not defined: " << where;
                continue;
            }
            EXPECT_EQ(item->GetTypeCode(), TypeCodeOf(m[3])) << id << " is of another kind: " << where;
        }
    }
    // Keeps the test from passing with nothing checked, for example if the accessors were renamed
    // and the pattern no longer matched.
    EXPECT_GE(uses, 5);
}

}  // namespace
