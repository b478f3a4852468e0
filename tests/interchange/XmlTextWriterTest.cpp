/*
 * Pins down the exact output of CXmlTextWriter, down to line breaks, tabs, quotes and escapes, so
 * a change of layout shows up here as well as a change of content. Tests fill fresh writers and
 * compare their bytes, size or capacity with values worked out by hand. Narrow text goes in as
 * code page 1252 and comes out as UTF-8, and the UTF-16 overload has to give the same bytes. An
 * element opened for attributes needs CloseStartTag before its content, and one opened with
 * content needs a matching CloseElement. Two tests also save to a temporary folder and read the
 * file back.
 */
#include "interchange/musicxml/XmlTextWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The bytes a writer holds after one element "t" with the text.
std::string TextElementBytes(const std::string& text) {
    CXmlTextWriter writer;
    writer.WriteTextElement("t", text);
    return writer.GetBytes();
}

// Binary mode keeps every "\r\n" as stored on any platform. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XmlTextWriterTest, EscapesAndEncodesCharacterData) {
    struct TCase {
        std::string text;
        std::string bytes;
    };
    // A line feed becomes the reference &#xd; while a carriage return passes through raw, so
    // "\r\n" comes out as "\r&#xd;". The byte 0x80 is the euro sign in code page 1252, U+20AC,
    // hence three UTF-8 bytes. The last text is built with its length, 5, because a plain literal
    // would end at the embedded zero.
    const TCase cases[] = {
        {"a<b&\"c\"", "\r\n<t>a&lt;b&amp;&quot;c&quot;</t>"},
        {"x\r\ny", "\r\n<t>x\r&#xd;y</t>"},
        {"'>", "\r\n<t>&apos;&gt;</t>"},
        {"\xE9", "\r\n<t>\xC3\xA9</t>"},
        {"\x80", "\r\n<t>\xE2\x82\xAC</t>"},
        {"a\tb", "\r\n<t>a\tb</t>"},
        // Control characters XML 1.0 forbids are left out.
        {std::string("a\x01\x1F\x00z", 5), "\r\n<t>az</t>"},
    };
    for (const TCase& c : cases) EXPECT_EQ(TextElementBytes(c.text), c.bytes) << c.text;
}

TEST(XmlTextWriterTest, SurrogatePairsBecomeOneSequenceAndLoneHalvesTheReplacement) {
    CXmlTextWriter writer;
    // The pair D834 DD1E combines to 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, four bytes in
    // UTF-8. Of the three EF BF BD sequences expected, two stand for the lone halves and the last
    // is the U+FFFD of the input itself.
    writer.WriteText(std::u16string_view(u"\xD834\xDD1E|\xD834|\xDD1E|\xFFFE\xFFFF\xFFFD"));
    // U+FFFE and U+FFFF are no XML characters and are left out.
    EXPECT_EQ(writer.GetBytes(), "\xF0\x9D\x84\x9E|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD");
}

TEST(XmlTextWriterTest, NestsElementsOnIndentedLines) {
    CXmlTextWriter writer;
    writer.OpenElement("score", false, true);
    writer.WriteAttribute("x", "1");
    writer.CloseStartTag();
    writer.WriteTextElement("a", "1");
    // With the second argument true the element is complete at once as "<dot/>" and adds no level.
    // The two CloseElement calls below therefore belong to "b" and "score"; "b" has no child, so
    // its end tag stays on the same line.
    writer.OpenElement("dot", true, false);
    writer.OpenElement("b", false, false);
    writer.CloseElement();
    writer.CloseElement();
    EXPECT_EQ(writer.GetBytes(),
              "\r\n<score x=\"1\">"
              "\r\n\t<a>1</a>"
              "\r\n\t<dot/>"
              "\r\n\t<b></b>"
              "\r\n</score>");
    EXPECT_EQ(writer.GetDepth(), 0u);
}

TEST(XmlTextWriterTest, WritesTheFrameParts) {
    CXmlTextWriter writer;
    writer.WriteXmlDeclaration(false);
    // The document type is copied as given: its quotes and "&" stay raw, where character data
    // would have them escaped.
    writer.WriteDoctype("r PUBLIC \"a&b\"");
    writer.WriteSeparatorComment();
    writer.WriteXmlDeclaration(true);
    EXPECT_EQ(writer.GetBytes(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
              "<!DOCTYPE r PUBLIC \"a&b\">\r\n"
              "<!--\r\n===========================================================\r\n-->\r\n"
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
}

TEST(XmlTextWriterTest, FormatsNumbersWithAPointWhateverTheLocale) {
    // A locale with a decimal comma, when the system has one.
    const char* former = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string saved = former != nullptr ? former : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed: a decimal comma cannot be tried";
    }
    CXmlTextWriter writer;
    writer.OpenElement("e", false, true);
    writer.WriteRealAttribute("r", -12.5);
    writer.WriteIntAttribute("i", -7);
    // The colour's lowest byte is written first: 0x00336699 gives 99, 66, 33. Real attributes
    // carry four decimals, real elements two.
    writer.WriteColorAttribute("c", 0x00336699);
    writer.CloseStartTag();
    writer.WriteRealElement("m", 6.0);
    writer.WriteIntElement("n", 42);
    writer.CloseElement();
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // see the one they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(writer.GetBytes(),
              "\r\n<e r=\"-12.5000\" i=\"-7\" c=\"#996633\">"
              "\r\n\t<m>6.00</m>"
              "\r\n\t<n>42</n>"
              "\r\n</e>");
}

TEST(XmlTextWriterTest, GrowsBeforeTheBufferWouldBeFull) {
    CXmlTextWriter exact;
    EXPECT_EQ(exact.GetCapacity(), 10240u);
    // Even on an empty writer a request for exactly the capacity grows it, so one byte has to stay
    // free. The second writer shows the same edge by writing: 10239 bytes fit, and the next one
    // doubles the capacity.
    exact.Reserve(10240);
    EXPECT_EQ(exact.GetCapacity(), 20480u);

    CXmlTextWriter room;
    room.WriteText(std::string(10239, 'a'));
    EXPECT_EQ(room.GetCapacity(), 10240u);
    room.WriteText("b");
    EXPECT_EQ(room.GetCapacity(), 20480u);
    EXPECT_EQ(room.GetSize(), 10240u);
}

TEST(XmlTextWriterTest, GrowsGeometricallyForLargeDocuments) {
    CXmlTextWriter writer;
    const std::string chunk(1000, 'x');
    int reallocations = 0;
    size_t capacity = writer.GetCapacity();
    // Doubling from 10240 needs eight growths to hold 2,000,000 bytes, since seven reach 1,310,720
    // and eight reach 2,621,440. The limit below leaves room for one more.
    for (int i = 0; i < 2000; ++i) {
        writer.WriteText(chunk);
        if (writer.GetCapacity() != capacity) {
            ++reallocations;
            capacity = writer.GetCapacity();
        }
    }
    EXPECT_EQ(writer.GetSize(), 2000000u);
    // Fixed steps of 10240 bytes would take 195.
    EXPECT_LE(reallocations, 9);
}

TEST(XmlTextWriterTest, ADocumentOfManyBlocksKeepsEveryByteInOrder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_xml_blocks_test";
    std::filesystem::create_directories(folder);
    CXmlTextWriter writer;
    writer.OpenElement("list", false, false);
    std::string expected = "\r\n<list>";
    for (int i = 0; i < 4000; ++i) {
        // Names of many lengths, so that the blocks end at different places of a line.
        const std::string name(size_t(1 + i % 37), char('a' + i % 26));
        // The elements add up to nearly 200,000 bytes, so the output runs well past the first
        // block, and the differing names and numbers make a lost or swapped piece visible.
        writer.WriteIntElement(name, i);
        expected += "\r\n\t<" + name + ">" + std::to_string(i) + "</" + name + ">";
    }
    writer.CloseElement();
    expected += "\r\n</list>";
    EXPECT_GE(writer.GetBlockCount(), 5u);
    EXPECT_EQ(writer.GetSize(), expected.size());
    EXPECT_EQ(writer.GetBytes(), expected);
    const std::string path = (folder / "blocks.xml").string();
    ASSERT_TRUE(writer.SaveToFile(path));
    EXPECT_EQ(ReadFile(path), expected);
    std::filesystem::remove_all(folder);
}

// An escape or a multi-byte sequence that falls on the first block's last free bytes is written
// whole, in order, in character data, in a text element and from UTF-16 text alike.
TEST(XmlTextWriterTest, EscapesAtABlockEdgeKeepEveryByte) {
    struct TCase {
        std::string text;
        std::u16string wide;
        std::string bytes;
    };
    const TCase cases[] = {
        {"&", u"&", "&amp;"},
        {"\"", u"\"", "&quot;"},
        {"\n", u"\n", "&#xd;"},
        {"\xE9", u"\u00E9", "\xC3\xA9"},
        {"\x80", u"\u20AC", "\xE2\x82\xAC"},
        {"<\x80&", u"<\u20AC&", "&lt;\xE2\x82\xAC&amp;"},
        {"", u"\xD834\xDD1E", "\xF0\x9D\x84\x9E"},
    };
    const size_t block = CXmlTextWriter::kGrowthStep;
    for (const TCase& c : cases) {
        // Free bytes left in the first block before the text: every place of the escape around the
        // edge, the element's "\r\n<t>" included.
        for (size_t free = 0; free <= 12; ++free) {
            const std::string filler(block - free, 'a');
            const std::string expected = filler + c.bytes + "z";
            // An empty text marks a case with no code page 1252 form, which runs only through the
            // UTF-16 overload below.
            if (!c.text.empty()) {
                CXmlTextWriter data;
                data.WriteText(filler);
                data.WriteText(c.text);
                data.WriteText("z");
                EXPECT_EQ(data.GetBytes(), expected) << c.bytes << " with " << free << " bytes free";
                EXPECT_EQ(data.GetSize(), expected.size());

                CXmlTextWriter element;
                element.WriteText(filler);
                // The opening "\r\n<t>" uses five bytes first, so with 7 free only 2 are left for
                // the escape.
                element.WriteTextElement("t", c.text);
                EXPECT_EQ(element.GetBytes(), filler + "\r\n<t>" + c.bytes + "</t>") << c.bytes << " with " << free;
            }
            CXmlTextWriter wide;
            wide.WriteText(filler);
            wide.WriteText(std::u16string_view(c.wide));
            wide.WriteText("z");
            EXPECT_EQ(wide.GetBytes(), expected) << c.bytes << " from UTF-16 with " << free << " bytes free";
        }
    }
}

TEST(XmlTextWriterTest, SavesTheBytesAndLeavesTheOldFileWhenTheSaveFails) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_xml_writer_test";
    // Leftovers of an earlier run would upset the count of folder entries below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "out.xml").string();
    CXmlTextWriter writer;
    writer.WriteTextElement("a", "\xE9");
    ASSERT_TRUE(writer.SaveToFile(path));
    EXPECT_EQ(ReadFile(path), "\r\n<a>\xC3\xA9</a>");
    // Exactly one entry means the save left no helper file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A target that cannot be replaced: a folder of the same name.
    const std::string blocked = (folder / "blocked.xml").string();
    // The inner folder keeps the blocking one from being empty, so it cannot simply be removed to
    // make room, and finding it afterwards shows that the failed save left the target alone.
    std::filesystem::create_directories(std::filesystem::path(blocked) / "inner");
    EXPECT_FALSE(writer.SaveToFile(blocked));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(blocked) / "inner"));
    // A missing parent folder is not created; the save fails.
    EXPECT_FALSE(writer.SaveToFile((folder / "missing" / "x.xml").string()));
    std::filesystem::remove_all(folder);
}

}  // namespace
