#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string text;
    int from;
    int to;
    std::string expected;
};

class ConvertEncodingTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertEncodingTest, Converts) {
    const Case& c = GetParam();
    std::string out = "unchanged";
    ConvertEncoding(c.text, c.from, out, c.to);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertEncodingTest,
    ::testing::Values(
        Case{"EAcuteFromUtf8", "\xC3\xA9", 3, 1, "\xE9"}, Case{"EAcuteToUtf8", "\xE9", 1, 3, "\xC3\xA9"},
        Case{"EuroToUtf8", "\x80", 1, 3, "\xE2\x82\xAC"}, Case{"EuroFromUtf8", "\xE2\x82\xAC", 3, 1, "\x80"},
        // The five bytes without a character map to the C1 controls and back.
        Case{"Undefined81", "\x81\x8D\x8F\x90\x9D", 1, 3, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        Case{"Undefined81Back", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", 3, 1, "\x81\x8D\x8F\x90\x9D"},
        // A character code page 1252 cannot hold becomes the default character.
        Case{"CyrillicTo1252", "\xD0\x96", 3, 1, "?"},
        Case{"InvalidUtf8",
             "a\xFF"
             "b",
             3, 1, "a?b"},
        Case{"KatakanaToUtf8", "\xB1", 2, 3, "\xEF\xBD\xB1"},
        Case{"KanjiToUtf8", "\x93\xFA", 2, 3, "\xE6\x97\xA5"},
        Case{"KanjiFromUtf8", "\xE6\x97\xA5", 3, 2, "\x93\xFA"}, Case{"KanjiTo1252", "\x93\xFA", 2, 1, "?"},
        Case{"Latin1Through932", "\xE9", 1, 2, "?"}, Case{"SameUtf8Copies", "\xFF", 3, 3, "\xFF"},
        Case{"UnknownSourceToUtf8", "abc", 7, 3, "unchanged"},
        Case{"UnknownTargetFromUtf8", "abc", 3, 7, "unchanged"},
        Case{"UnknownSourceToCodePage", "abc", 7, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertCodePage, CutsAtFirstZeroCharacter) {
    EXPECT_EQ(qv::ConvertCodePage(std::string("ab\0c", 4), qv::kCodePage1252, qv::kCodePageUtf8), "ab");
}

TEST(ConvertCodePage, Every1252ByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        std::string utf8, back;
        ConvertToUtf8(one, kEncoding1252, utf8);
        ConvertFromUtf8(utf8, kEncoding1252, back);
        EXPECT_EQ(back, one) << "byte " << b;
    }
}

}  // namespace

namespace {

// The score stream's conversions copy plain text eight bytes at a time: a run of ASCII of every
// length up to past two words, ended by a character of each kind, converts as one character at a
// time would.
TEST(ScoreStreamConversions, AsciiRunsOfEveryLengthEndWhereTheTextSays) {
    struct TEnd {
        const char* name;
        std::string utf8;
        std::string cp1252;  // what the text converts to after the run
    };
    const TEnd ends[] = {{"e acute", "\xC3\xA9xy", "\xE9xy"},
                         {"no-break space", "\xC2\xA0x", "\xA0x"},
                         {"y diaeresis", "\xC3\xBF", "\xFF"},
                         {"control 1252 keeps", "\xC2\x81", "\x81"},
                         {"control 1252 lacks", "\xC2\x85", "?"},
                         {"lead byte last", "\xC3", "?"},
                         {"euro", "\xE2\x82\xAC", "\x80"},
                         {"zero", std::string("\0xy", 3), ""},
                         {"broken sequence", "\xC3(", "?("},
                         // Each character shortens the text by a different count of bytes.
                         {"mixed", "\xE2\x82\xAC" "abcdefghij\xC3\xA9k\xF0\x9F\x8E\xB5lmnopqrstu",
                          "\x80" "abcdefghij\xE9k?lmnopqrstu"},
                         {"end", "", ""}};
    for (size_t run = 0; run <= 20; ++run) {
        std::string ascii;
        for (size_t i = 0; i < run; ++i) ascii += static_cast<char>('A' + i);
        for (const TEnd& end : ends) {
            SCOPED_TRACE(std::to_string(run) + " then " + end.name);
            const std::string utf8 = ascii + end.utf8;
            std::string cp1252 = "kept:";
            qv::AppendUtf8As1252(utf8.data(), utf8.size(), cp1252);
            EXPECT_EQ(cp1252, "kept:" + ascii + end.cp1252);

            const std::string text = ascii + end.cp1252;
            std::vector<unsigned char> out(3 * text.size() + 1, 0xEE);
            const size_t n = qv::Cp1252ToUtf8(text.data(), text.size(), out.data());
            std::string back;
            qv::AppendUtf8As1252(reinterpret_cast<const char*>(out.data()), n, back);
            EXPECT_EQ(back, text.substr(0, text.find('\0')));
            EXPECT_EQ(out[3 * text.size()], 0xEE);
        }
    }
}

}  // namespace
