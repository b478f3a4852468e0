/*
 * Checks the string lookup and its parser from three sides: ids against built-in texts, small
 * tables with good and bad lines, and the resource file itself. The parser fills a map from id to
 * text, returns false when a line is bad and can give that line's number through a pointer. The
 * last test opens the file under the source directory, which must be there when the test runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/StringTable.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(StringTable, LooksUpCompiledEntries) {
    EXPECT_EQ(QvLoadString(35), "Incorrect file version");
    EXPECT_EQ(QvLoadString(54017), "Program Preferences");
    EXPECT_EQ(QvLoadString(0), "");
    EXPECT_EQ(QvLoadString(4000000000u), "");
}

TEST(StringTable, ParsesEscapesAndLineEnds) {
    std::map<unsigned, std::string> entries;
    // Doubled backslashes reach the parser as escapes to decode, while the plain \r\n and \n are
    // real line ends. The empty line adds no entry, and the last line counts although no newline
    // follows it.
    EXPECT_TRUE(QvParseStringTable("1\tA\\tB\\nC\\\\D\\x80\\xe9\r\n\n7\t\n4294967295\tlast", entries));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "A\tB\nC\\D\x80\xE9");
    EXPECT_EQ(entries[7], "");
    EXPECT_EQ(entries[4294967295u], "last");
}

TEST(StringTable, MalformedLinesAreSkippedAndReported) {
    struct Case {
        const char* line;
    };
    const Case cases[] = {{"12 no tab"},           {"\tno id"},           {"1x\ttext"},
                          {"4294967296\ttoo big"}, {"5\tbad \\q escape"}, {"5\tcut \\x4"},
                          {"5\tbad \\xzz hex"},    {"5\tends \\"}};
    for (const Case& c : cases) {
        std::map<unsigned, std::string> entries;
        int errorLine = 0;
        EXPECT_FALSE(
            QvParseStringTable(std::string("2\tok\n") + c.line + "\n3\tafter\n", entries, &errorLine))
            << c.line;
        // The bad line stands between two good ones, so entries 2 and 3 must both survive it.
        EXPECT_EQ(errorLine, 2) << c.line;
        EXPECT_EQ(entries.size(), 2u) << c.line;
    }
    std::map<unsigned, std::string> entries;
    int errorLine = 0;
    EXPECT_FALSE(QvParseStringTable("2\tfirst\n2\tsecond\n", entries, &errorLine));
    // A repeated id counts as an error too, and the earlier text stays.
    EXPECT_EQ(errorLine, 2);
    EXPECT_EQ(entries[2], "first");
}

// Every helper adds entries to the resource file; it must stay well-formed and sorted.
TEST(StringTable, ResourceFileIsWellFormedAndSorted) {
    std::ifstream in(std::string(qvtest::kSourceDir) + "/resources/strings.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::map<unsigned, std::string> entries;
    int errorLine = 0;
    EXPECT_TRUE(QvParseStringTable(text.str(), entries, &errorLine)) << "line " << errorLine;

    std::istringstream lines(text.str());
    std::string line;
    long long previous = -1;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty()) continue;
        // stoll stops at the tab, so only the id is read; the strict comparison also rejects
        // duplicates.
        const long long id = std::stoll(line);
        EXPECT_GT(id, previous) << "line " << number;
        previous = id;
    }
}

}  // namespace
