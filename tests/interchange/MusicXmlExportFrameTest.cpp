#include <gtest/gtest.h>

#include "tests/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

TEST(MusicXmlExportFrameTest, Smoke) {
    TExportScore score(1, 2);
    score.Stem(0, 0, 0x1000, 0, 4, {2});
    score.Stem(0, 0, 0x3000, 0, 4, {4});
    score.Rest(0, 0, 0x5000, 0, 3);
    const std::string text = score.Export();
    std::printf("%s\n", text.c_str());
    WriteFile("/tmp/i50_smoke.xml", text);
    EXPECT_EQ(SchemaErrors("/tmp/i50_smoke.xml"), "");
}

}  // namespace
}  // namespace qvtest
