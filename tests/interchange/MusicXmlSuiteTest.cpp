/*
 * Compares the score imported from each file of the MusicXML suite with the notes a Python script
 * reads from the same file. RunLister gives the expected lines, ImportedLists writes the score's
 * notes in the same form, and the test compares them staff by staff. Files the score cannot hold
 * as written are listed with a reason in one text file and with the notes they do keep in another.
 * The two lists must name the same files, and a listed file that starts to match the suite fails
 * too, so neither list can go stale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "score/symbols/signatures/ClefChunk.h"
#include "tests/interchange/ImportTestSupport.h"
#include "tests/support/TestPaths.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

const std::string kSuite = qvtest::kMusicXmlSuite;
const std::string kScript = std::string(qvtest::kSourceDir) + "/tests/interchange/musicxml_notes.py";
const std::string kDifferences =
    std::string(qvtest::kSourceDir) + "/tests/interchange/musicxml-suite-differences.txt";
const std::string kKeptNotes =
    std::string(qvtest::kSourceDir) + "/tests/interchange/musicxml-suite-kept-notes.txt";

// Per file, one text line per staff, as the lister prints them.
using TNoteLists = std::map<std::string, std::vector<std::string>>;

// Lines of "file NAME" each followed by its staves' lines; "#" lines are comments.
TNoteLists ReadNoteLists(std::istream& in) {
    TNoteLists lists;
    std::string line;
    std::string file;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("file ", 0) == 0) {
            file = line.substr(5);
            // Creates the entry even if no staff lines follow, so a file without staves still
            // counts as listed and gets compared.
            lists[file];
        } else {
            lists[file].push_back(line);
        }
    }
    return lists;
}

// Runs the script with its output sent to a temporary file and parses that. A failed run is
// reported with its command, and the lists may then be empty, which the size check in the test
// stops on.
TNoteLists RunLister() {
    const std::string out = testing::TempDir() + "musicxml-suite-notes.txt";
    const std::string command =
        std::string(qvtest::kPythonProgram) + " \"" + kScript + "\" \"" + kSuite + "\" > \"" + out + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    TNoteLists lists = ReadNoteLists(in);
    std::remove(out.c_str());
    return lists;
}

// The same lines from the imported score: every head of every stem, in place order.
std::vector<std::string> ImportedLists(const TImport& in) {
    std::vector<std::string> lines;
    for (int s = 0; s < in.Staves(); ++s) {
        std::vector<std::tuple<int, int32_t, int, int, std::string>> notes;
        for (int c = 0; c < in.Columns(); ++c) {
            CMeasure* measure = in.Measure(c, s);
            if (measure == nullptr) continue;
            for (CVerticalEventChunk* event : in.Events(c, s)) {
                const CClefChunk* clef = measure->GetClefAt(event->GetPosition());
                // Notes under a percussion or tablature clef are left out of the comparison. The
                // clef is looked up at the event's own place, so a clef change inside a measure
                // counts from there on.
                if (clef != nullptr && (clef->GetKind() == CClefChunk::kPercussion || clef->GetKind() == CClefChunk::kTablature))
                    continue;
                for (int v = 0; v < 4; ++v) {
                    auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(v));
                    if (stem == nullptr) continue;
                    const int32_t ticks = event->IsGrace() ? 0 : stem->GetDuration(true);
                    for (int h = 0; h < stem->GetNoteCount(); ++h) {
                        const int key = stem->GetNoteAt(h)->GetMidiKey(true);
                        // The leading fields only set the order: column, place, voice, then key.
                        // The text is what gets compared: "0:60:0:1" is a grace note of key 60 in
                        // column 0, voice 1.
                        notes.emplace_back(c, event->GetPosition(), v + 1, key,
                                           std::to_string(c) + ":" + std::to_string(key) + ":" + std::to_string(ticks) +
                                               ":" + std::to_string(v + 1));
                    }
                }
            }
        }
        std::sort(notes.begin(), notes.end());
        std::string line = "staff " + std::to_string(s) + ":";
        for (const auto& n : notes) line += " " + std::get<4>(n);
        lines.push_back(line);
    }
    return lines;
}

// Files whose notes the score cannot hold as written, with the reason.
std::map<std::string, std::string> ReadDifferences() {
    std::map<std::string, std::string> known;
    std::ifstream in(kDifferences);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The file name ends at the first space, and the rest of the line is the reason; a line
        // without a space gives an empty reason.
        const size_t space = line.find(' ');
        known[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return known;
}

TEST(MusicXmlSuite, EveryFileImportsWithTheNotesOfTheFile) {
    if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no MusicXML suite at " << kSuite;
    const TNoteLists expected = RunLister();
    const std::map<std::string, std::string> known = ReadDifferences();
    std::ifstream keptFile(kKeptNotes);
    const TNoteLists kept = ReadNoteLists(keptFile);
    ASSERT_GE(expected.size(), 100u);
    std::set<std::string> differing;
    for (const auto& [file, want] : expected) {
        SCOPED_TRACE(file);
        // Imports before looking for an "error" line, so a file the script could not read still
        // goes through the importer, though its result is not checked.
        TImport in(TImport::TFromFile{}, kSuite + "/" + file);
        if (!want.empty() && want[0].rfind("error", 0) == 0) continue;
        EXPECT_TRUE(in.ok);
        const std::vector<std::string> got = ImportedLists(in);
        if (got == want) {
            EXPECT_EQ(known.count(file), 0u) << "listed as differing but imports as written";
            continue;
        }
        differing.insert(file);
        if (known.count(file) != 0) {
            const auto found = kept.find(file);
            if (found == kept.end()) ADD_FAILURE() << "listed as differing but no kept notes are committed";
            else EXPECT_EQ(got, found->second) << "the notes kept differ from the committed ones";
            continue;
        }
        std::ostringstream text;
        for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
            const std::string g = i < got.size() ? got[i] : "(no staff)";
            const std::string w = i < want.size() ? want[i] : "(no staff)";
            if (g == w) continue;
            // From a little before the first difference.
            size_t at = 0;
            while (at < g.size() && at < w.size() && g[at] == w[at]) ++at;
            // Steps back 40 characters but not below 0: a difference at 100 prints from 60, one at
            // 25 from the start.
            at = at > 40 ? at - 40 : 0;
            text << "\nstaff " << i << " got: " << g.substr(at, 200) << "\n        want: " << w.substr(at, 200);
        }
        ADD_FAILURE() << "notes differ" << text.str();
    }
    for (const auto& [file, reason] : known) {
        EXPECT_TRUE(expected.count(file) != 0) << file << " is listed but not in the suite";
        EXPECT_TRUE(kept.count(file) != 0) << file << " is listed without the notes it keeps";
    }
    for (const auto& entry : kept) EXPECT_TRUE(known.count(entry.first) != 0) << entry.first << " keeps notes but is not listed";
}

}  // namespace
}  // namespace qvtest
