/*
 * Checks the image comparison on small drawn strokes, where the number of failing pixels can be
 * worked out by hand. The first tests call CompareWithinOnePixel directly; the last goes through
 * MatchesReference and files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"

namespace {

// A white image with a black horizontal stroke two pixels thick at row y.
QImage Stroke(int y) {
    QImage image = WhiteImage(40, 20);
    for (int x = 5; x < 35; ++x) {
        image.setPixel(x, y, qRgb(0, 0, 0));
        image.setPixel(x, y + 1, qRgb(0, 0, 0));
    }
    return image;
}

TEST(ReferenceImage, EdgesAPixelApartPassAndAMissingOrExtraDotFails) {
    const QImage reference = Stroke(8);
    EXPECT_EQ(qvtest::CompareWithinOnePixel(reference, reference).failing, 0);
    // Rows 9 and 10 against rows 8 and 9: black and white pixels alike find their colour one row
    // away.
    EXPECT_EQ(qvtest::CompareWithinOnePixel(Stroke(9), reference).failing, 0);
    // Two rows down leaves pixels of each image with nothing of their colour beside them.
    EXPECT_GT(qvtest::CompareWithinOnePixel(Stroke(10), reference).failing, 8);

    QImage dot = reference;
    dot.setPixel(20, 2, qRgb(0, 0, 0));
    const qvtest::TImageComparison extra = qvtest::CompareWithinOnePixel(dot, reference);
    EXPECT_EQ(extra.failing, 1);
    EXPECT_EQ(extra.marks.pixel(20, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(qvtest::CompareWithinOnePixel(reference, dot).failing, 1);
    // Another colour at the same place is a difference too.
    QImage red = reference;
    red.setPixel(20, 8, qRgb(255, 0, 0));
    EXPECT_EQ(qvtest::CompareWithinOnePixel(red, reference).failing, 1);
}

TEST(ReferenceImage, ImagesOfAnotherSizeFailWhole) {
    // The larger area counts: 10 x 11 = 110, not 100.
    EXPECT_EQ(qvtest::CompareWithinOnePixel(WhiteImage(10, 10), WhiteImage(10, 11)).failing, 110);
}

TEST(ReferenceImage, ARenderIsComparedWithItsFileAndLeftForLooking) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "qv-reference-image-test";
    // Files left by an interrupted run would satisfy the existence checks below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string referencePath = (dir / "stroke.png").string();
    ASSERT_TRUE(Stroke(8).save(QString::fromStdString(referencePath), "PNG"));
    const std::string out = (dir / "out").string();
    EXPECT_TRUE(qvtest::MatchesReference(Stroke(9), referencePath, out));
    EXPECT_TRUE(fs::exists(dir / "out" / "stroke.png"));
    // Rows 8, 9, 12 and 13 all fail, 120 pixels, so the marked picture is written too.
    EXPECT_FALSE(qvtest::MatchesReference(Stroke(12), referencePath, out));
    EXPECT_TRUE(fs::exists(dir / "out" / "stroke-diff.png"));
    EXPECT_FALSE(qvtest::MatchesReference(Stroke(8), (dir / "missing.png").string(), out));
    fs::remove_all(dir);
}

}  // namespace
