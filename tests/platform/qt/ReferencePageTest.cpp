// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "fixtures/painting/SamplePage.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

// The sample page drawn by the Qt device context matches the committed picture of it. The render
// is left in the build tree (and, on a failure, the differences beside it);
// QV_UPDATE_REFERENCES=1 rewrites the picture.
TEST(ReferencePage, SamplePageMatchesItsReference) {
    QV_REQUIRE_MUSIC_FONT();
    qvtest::CSamplePage page;
    QImage image = WhiteImage(qvtest::CSamplePage::kImageWidth, qvtest::CSamplePage::kImageHeight);
    {
        CQtDC dc(image);
        page.Draw(dc);
    }
    EXPECT_TRUE(qvtest::MatchesReference(
        image, std::string(qvtest::kSourceDir) + "/tests/platform/qt/references/sample-page.png",
        std::string(qvtest::kBinaryDir) + "/rendered"));
}

// The same page drawn smooth, as the screen shows it: slanting lines, beams, hairpins and glyph
// edges take greys, and the upright lines stay where the aliased picture has them.
TEST(ReferencePage, SmoothSamplePageMatchesItsReference) {
    QV_REQUIRE_MUSIC_FONT();
    qvtest::CSamplePage page;
    QImage image = WhiteImage(qvtest::CSamplePage::kImageWidth, qvtest::CSamplePage::kImageHeight);
    {
        CQtDC dc(image, true);
        page.Draw(dc);
    }
    EXPECT_TRUE(qvtest::MatchesReference(
        image, std::string(qvtest::kSourceDir) + "/tests/platform/qt/references/sample-page-smooth.png",
        std::string(qvtest::kBinaryDir) + "/rendered"));
}

}  // namespace
