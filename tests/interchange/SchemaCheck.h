#pragma once

// The check of a file against the MusicXML 4.0 schema with xmllint, offline through the schema's
// catalog in the outside test data.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

namespace qvtest {

// The outside test data folder (shared/testdata beside the repository).
inline std::filesystem::path SharedTestData() { return kSharedTestData; }

// The schema check over many files in one run of xmllint, which reads the schema once: per file,
// "" when it is valid, else the lines of xmllint's report that name it (or the whole report when
// none does).
inline std::map<std::string, std::string> SchemaErrorsOfEach(const std::vector<std::filesystem::path>& files) {
    std::map<std::string, std::string> errors;
    if (files.empty()) return errors;
    const std::filesystem::path schema = SharedTestData() / "musicxml-schema";
    std::string command = "XML_CATALOG_FILES='" + (schema / "catalog.xml").string() +
                          "' xmllint --nonet --noout --schema '" + (schema / "musicxml.xsd").string() + "'";
    for (const auto& file : files) command += " '" + file.string() + "'";
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        for (const auto& file : files) errors[file.string()] = "xmllint did not start";
        return errors;
    }
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    std::map<std::string, std::string> lines;
    std::set<std::string> valid;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        for (const auto& file : files) {
            const std::string path = file.string();
            const size_t at = line.find(path);
            if (at == std::string::npos || at + path.size() >= line.size()) continue;
            const char next = line[at + path.size()];
            if (next != ':' && next != ' ' && next != '"') continue;
            if (line == path + " validates") valid.insert(path);
            else lines[path] += line + "\n";
        }
    }
    for (const auto& file : files) {
        const std::string path = file.string();
        const bool ok = valid.count(path) != 0 && lines.count(path) == 0;
        errors[path] = ok ? std::string() : lines.count(path) != 0 ? lines[path] : status != 0 ? output : "no report";
    }
    return errors;
}

// Runs the schema check over the file; an empty result means valid, else xmllint's report.
inline std::string SchemaErrors(const std::filesystem::path& file) {
    return SchemaErrorsOfEach({file}).at(file.string());
}

inline bool SchemaPresent() { return std::filesystem::exists(SharedTestData() / "musicxml-schema" / "musicxml.xsd"); }
inline bool XmllintPresent() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }
inline bool SchemaCheckAvailable() { return SchemaPresent() && XmllintPresent(); }
// With the schema at hand a missing xmllint is an installation fault (scripts/install-deps.sh
// installs libxml2-utils), not a reason to pass without the check.
inline constexpr const char* kXmllintMissing = "the MusicXML schema is present but xmllint is not: install libxml2-utils";

}  // namespace qvtest
