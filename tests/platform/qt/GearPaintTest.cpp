#include <gtest/gtest.h>

#include <QImage>

#include "image/DibThreshold.h"
#include "image/Gear.h"
#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

// A 300 × 200 page, 1 = black: a frame 6 pixels wide, a filled block, five bars 6 pixels thick,
// 18 apart, and a staircase of 9-pixel steps.
TDibSlot SamplePage() {
    TDibSlot page = CreateBlankDibImage(200, 300);
    TDibImage* image = page.get();
    FillDibRect(image, 0, 0, 300, 6, 1);
    FillDibRect(image, 0, 194, 300, 6, 1);
    FillDibRect(image, 0, 0, 6, 200, 1);
    FillDibRect(image, 294, 0, 6, 200, 1);
    FillDibRect(image, 24, 24, 60, 45, 1);
    for (int i = 0; i < 5; ++i) FillDibRect(image, 110, 30 + 18 * i, 160, 6, 1);
    for (int i = 0; i < 10; ++i) FillDibRect(image, 24 + 24 * i, 120 + 6 * i, 24, 9, 1);
    return page;
}

QImage Render(CGear& gear, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(160, 200, 240));
    CQtDC dc(image);
    gear.Paint(dc, -1, false);
    return image;
}

// The page as the display holder holds it, normalised (paper as 1 bits): at a third of its size
// it is its zoomed copy, blocks of 3 × 3 white only when nearly all of their pixels are paper; at
// full size it is the page itself, dark ink on white paper. Outside the page the background shows.
TEST(GearPaintTest, PagesPaintAtAThirdAndAtFullSize) {
    TDibSlot page = SamplePage();
    CGear gear;
    ASSERT_EQ(gear.CopyFrom(&page), 0);
    gear.Normalize();
    gear.SetZoom(33);
    const QImage third = Render(gear, 120, 80);
    EXPECT_TRUE(qvtest::MatchesReference(
        third, std::string(qvtest::kSourceDir) + "/tests/platform/qt/references/gear-page-33.png",
        std::string(qvtest::kBinaryDir) + "/rendered"));
    gear.SetZoom(100);
    const QImage full = Render(gear, 320, 210);
    EXPECT_TRUE(qvtest::MatchesReference(
        full, std::string(qvtest::kSourceDir) + "/tests/platform/qt/references/gear-page-100.png",
        std::string(qvtest::kBinaryDir) + "/rendered"));
    // Full size is the page pixel for pixel.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool black = (GetDibRow(page.get(), y)[x >> 3] >> (7 - (x & 7))) & 1;
            ASSERT_EQ(full.pixel(x, y), black ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
        }
    EXPECT_EQ(full.pixel(310, 205), qRgb(160, 200, 240));
}

}  // namespace
