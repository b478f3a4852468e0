#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/interchange/RichExportScore.h"
#include "tests/interchange/SchemaCheck.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(MusicXmlExportSchemaTest, ARichScoreIsValidMusicXml) {
    if (!SchemaPresent()) GTEST_SKIP() << "the MusicXML schema is missing (" << SharedTestData() << ")";
    ASSERT_TRUE(XmllintPresent()) << kXmllintMissing;
    CRichScore rich;
    const std::string text = rich.score.Export();
    const fs::path file = fs::temp_directory_path() / "qv_musicxml_rich.xml";
    WriteFile(file, text);
    EXPECT_EQ(SchemaErrors(file), "");
    // The layout's lines and pages show as print elements.
    EXPECT_NE(text.find("<print new-system=\"yes\">"), std::string::npos);
    EXPECT_NE(text.find("<print new-system=\"yes\" new-page=\"yes\">"), std::string::npos);
    EXPECT_NE(text.find("<system-distance>"), std::string::npos);
    EXPECT_NE(text.find("<top-system-distance>"), std::string::npos);
    EXPECT_NE(text.find("<staff-layout number=\"2\">"), std::string::npos);
    // A transposition changed on one staff of the grand staff names that staff.
    EXPECT_NE(MeasureText(text, 6).find("<transpose number=\"2\">\r\n\t\t\t\t\t<chromatic>-2</chromatic>"), std::string::npos);
    // Back as written after the multi-measure rest (measures 9 to 11).
    EXPECT_NE(text.find("<transpose number=\"2\">\r\n\t\t\t\t\t<chromatic>0</chromatic>", text.find("<multiple-rest>")),
              std::string::npos);
    // With QV_KEEP set the export stays for a look.
    if (std::getenv("QV_KEEP") == nullptr) fs::remove(file);
}

}  // namespace
}  // namespace qvtest
