/*
 * Checks how XML from memory or from a file becomes a tree of CQVXmlElement nodes, and which input
 * is refused. The parse calls fill a TXmlTree and return whether the document was accepted; the
 * tests then walk from the root through child, sibling, parent and attribute links. Element text
 * and attribute values follow different rules: text is converted to code page 1252 and has its
 * references resolved a second time, while attributes stay UTF-8. The later tests cover malformed
 * documents, unreadable files and entities that grow too far or point outside the document.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/musicxml/XmlTree.h"

namespace {

bool Parse(TXmlTree& tree, const std::string& text) { return ParseXmlBuffer(tree, text.data(), text.size()); }

// Joined without a separator, since the folder name from TempDir already ends in one.
std::string TempPath(const char* name) { return testing::TempDir() + name; }

// Follows only the forward links, so it checks the order of the chain; the child count and the
// backward links need checks of their own.
std::vector<std::string> ChildNames(const CQVXmlElement* element) {
    std::vector<std::string> names;
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
        names.push_back(c->GetName());
    return names;
}

TEST(XmlTree, TextAroundAnEmptyChildIsJoinedAndTheChildHasNone) {
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, "<a>x<b/>y</a>"));
    const CQVXmlElement* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "a");
    // The element has one text for all its runs, so where the child stood between "x" and "y"
    // cannot be told from it.
    EXPECT_EQ(root->GetText(), "xy");
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetFirstChild()->GetName(), "b");
    EXPECT_EQ(root->GetFirstChild()->GetText(), "");
    EXPECT_EQ(root->GetFirstChild()->GetParent(), root);
}

TEST(XmlTree, WhitespaceIsKeptAsWritten) {
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, "<pitch>\n  <step>C</step>\n  <step> C </step>\n</pitch>"));
    const CQVXmlElement* root = tree.GetRoot();
    // Three runs joined: "\n  " before the first step, "\n  " between the two and "\n" after the
    // last. Nothing is trimmed, so a caller that wants "C" from " C " has to strip it, and
    // TextEquals does not do so either.
    EXPECT_EQ(root->GetText(), "\n  \n  \n");
    EXPECT_EQ(root->GetFirstChild()->GetText(), "C");
    EXPECT_TRUE(root->GetFirstChild()->TextEquals("C"));
    EXPECT_EQ(root->GetLastChild()->GetText(), " C ");
    EXPECT_FALSE(root->GetLastChild()->TextEquals("C"));
}

TEST(XmlTree, ChildrenAreLinkedBothWaysInDocumentOrder) {
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, "<r><a/><b/><c/></r>"));
    const CQVXmlElement* root = tree.GetRoot();
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> backwards;
    for (const CQVXmlElement* c = root->GetLastChild(); c != nullptr; c = c->GetPreviousSibling())
        backwards.push_back(c->GetName());
    EXPECT_EQ(backwards, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(root->GetFirstChild()->GetPreviousSibling(), nullptr);
    EXPECT_EQ(root->GetLastChild()->GetNextSibling(), nullptr);
}

TEST(XmlTree, AttributeLookupLeavesTheOutputAloneWhenAbsent) {
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, "<e x=\"1\" y=\"2\"/>"));
    const CQVXmlElement* e = tree.GetRoot();
    std::string value = "before";
    EXPECT_TRUE(e->FindAttribute("y", value));
    EXPECT_EQ(value, "2");
    value = "before";
    // A failed lookup leaves the string untouched, so a caller can put a default in it beforehand.
    // Names are compared with case: "Y" does not find "y".
    EXPECT_FALSE(e->FindAttribute("z", value));
    EXPECT_EQ(value, "before");
    EXPECT_FALSE(e->FindAttribute("Y", value));
    ASSERT_NE(e->GetFirstAttribute(), nullptr);
    EXPECT_EQ(e->GetFirstAttribute()->GetName(), "x");
    // With two attributes the first one's next is the last, and the link back must agree; each
    // also knows its element.
    EXPECT_EQ(e->GetFirstAttribute()->GetNext(), e->GetLastAttribute());
    EXPECT_EQ(e->GetLastAttribute()->GetPrevious(), e->GetFirstAttribute());
    EXPECT_EQ(e->GetLastAttribute()->GetElement(), e);
}

// The XML parser resolves references once and the tree resolves what is left again: "&amp;lt;"
// becomes "&lt;", then "<". Singly escaped text is finished after the first pass and the second
// leaves it alone. "&amp;#xd;" ends as a line feed, matching the writer, which puts &#xd; for one.
TEST(XmlTree, EscapedReferencesAreResolvedOnceMoreInText) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"<t>&amp;lt;</t>", "<"},         // doubly escaped
        {"<t>&lt;</t>", "<"},             // singly escaped
        {"<t>&amp;amp;</t>", "&"},
        {"<t>a&amp;#xd;b</t>", "a\nb"},
        {"<t>&amp;quot;&amp;apos;&amp;gt;</t>", "\"'>"},
        {"<t>&#x41;&#66;</t>", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TXmlTree tree;
        ASSERT_TRUE(Parse(tree, c.file));
        EXPECT_EQ(tree.GetRoot()->GetText(), c.text);
    }
}

TEST(XmlTree, TextIsCodePage1252AndAttributesStayUtf8) {
    TXmlTree tree;
    // "é" in text and in an attribute; a character outside the code page and one beyond U+FFFF.
    ASSERT_TRUE(Parse(tree, "<t a=\"\xC3\xA9\">\xC3\xA9|\xE2\x82\xAC|\xE4\xB8\xAD|\xF0\x9D\x84\x9E</t>"));
    // U+00E9 becomes the byte E9 and the euro sign 80. The other two have no place in the code
    // page and become one "?" each, even the one that takes four bytes in UTF-8.
    EXPECT_EQ(tree.GetRoot()->GetText(), "\xE9|\x80|?|?");
    std::string value;
    ASSERT_TRUE(tree.GetRoot()->FindAttribute("a", value));
    EXPECT_EQ(value, "\xC3\xA9");
}

TEST(XmlTree, TextSplitOverManyBlocksIsWhole) {
    std::string text(200000, 'x');
    // One odd letter far into the text shows a block that was moved or repeated, which a run of
    // equal letters would hide as long as the length was right.
    text[150000] = 'y';
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, "<t>" + text + "<c/>" + text + "</t>"));
    EXPECT_EQ(tree.GetRoot()->GetText(), text + text);
}

TEST(XmlTree, DocumentsThatAreNotWellFormedFail) {
    const char* cases[] = {
        "",                       // empty
        "   ",                    // no element
        "<a><b></a>",             // crossed
        "<a>",                    // unclosed
        "<a/><b/>",               // second root
        "<a x=\"1\" x=\"2\"/>",   // attribute twice
        "<a>&undefined;</a>",     // unknown entity without a document type
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // A fresh tree for each case, so nothing read from one document can influence the next.
        TXmlTree tree;
        EXPECT_FALSE(Parse(tree, c));
    }
}

TEST(XmlTree, FilesAreReadWholeAndBadOnesFail) {
    const std::string good = TempPath("tree-good.xml");
    const std::string empty = TempPath("tree-empty.xml");
    const std::string cut = TempPath("tree-cut.xml");
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the parser opens the file.
    std::ofstream(good) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC "
                           "\"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
                           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise><part/></score-partwise>";
    std::ofstream(empty) << "";
    std::ofstream(cut) << "<score-partwise><part>";
    TXmlTree tree;
    EXPECT_TRUE(ParseXmlFile(tree, good));
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(ChildNames(tree.GetRoot()), (std::vector<std::string>{"part"}));
    for (const std::string& path : {empty, cut, TempPath("tree-missing.xml")}) {
        SCOPED_TRACE(path);
        TXmlTree bad;
        EXPECT_FALSE(ParseXmlFile(bad, path));
    }
    // A file that ends inside an element keeps what was read.
    TXmlTree partial;
    // A root can exist after a failure, so callers must go by the returned value and not by
    // whether GetRoot is null.
    EXPECT_FALSE(ParseXmlFile(partial, cut));
    ASSERT_NE(partial.GetRoot(), nullptr);
    EXPECT_EQ(partial.GetRoot()->GetName(), "score-partwise");
    for (const std::string& path : {good, empty, cut}) std::remove(path.c_str());
}

TEST(XmlTree, EntityExpansionBombsAreRefused) {
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each level repeats the one before ten times: e0 has 10 characters, e1 100, and e9 would have
    // 10,000,000,000, all from a document of under 600 bytes.
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><a>&e9;</a>";
    TXmlTree tree;
    EXPECT_FALSE(Parse(tree, bomb));
}

// Entities may add a little to a document, not make it many times its size; nothing outside the
// document is read. The usual MusicXML document type, which names the DTD outside, is read.
TEST(XmlTree, EntitiesAddLittleAndNothingOutsideTheDocumentIsRead) {
    const std::string doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\"";
    // 256 KiB of text from a 600-byte document.
    std::string grown = doctype + " [<!ENTITY k \"" + std::string(1024, 'k') + "\"><!ENTITY m \"";
    // k holds 1024 characters, m sixteen of those, 16,384, and the title sixteen m, 262,144. Two
    // shallow levels are enough here, so the refusal cannot depend on deep nesting alone.
    for (int i = 0; i < 16; ++i) grown += "&k;";
    grown += "\">]><score-partwise><work-title>";
    for (int i = 0; i < 16; ++i) grown += "&m;";
    grown += "</work-title></score-partwise>";
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // The entity that names a file makes the whole parse fail; it is not skipped with the rest
    // accepted.
    const Case cases[] = {
        {"a few entities", doctype + " [<!ENTITY c \"Clara\">]><score-partwise><creator>&c; &c;</creator></score-partwise>", true},
        {"entities 400 times the document", grown, false},
        {"an entity in a file", doctype + " [<!ENTITY f SYSTEM \"/etc/hostname\">]><score-partwise>&f;</score-partwise>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlTree tree;
        EXPECT_EQ(Parse(tree, c.text), c.read);
    }
    // The trees of the loop are gone, so the accepted case is parsed again to see that both
    // references are replaced within a single text.
    TXmlTree tree;
    ASSERT_TRUE(Parse(tree, cases[0].text));
    EXPECT_EQ(tree.GetRoot()->GetFirstChild()->GetText(), "Clara Clara");
}

}  // namespace
