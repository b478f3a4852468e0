#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// A 1-bit DIB of 10 × 4, bottom-up, whose top row is black from column 2 to 7; entry 0 white.
struct TMonoDib {
    TBitmapInfoHeader header;
    TRgbQuad table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    uint8_t bits[4 * 4] = {};
    TMonoDib() {
        header.biWidth = 10;
        header.biHeight = 4;
        header.biBitCount = 1;
        header.biClrUsed = 2;
        bits[3 * 4] = 0x3F;  // top row: columns 2 to 7
    }
};

TEST(QtDibTest, SetDIBitsPaintsThroughTheColourTableAtTheViewportOrigin) {
    const TMonoDib dib;
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));
    {
        CQtDC dc(image);
        dc.SetViewportOrg({5, 6});
        EXPECT_EQ(dc.SetDIBitsToDevice(1, 1, 10, 4, 0, 0, 0, 4, dib.bits, &dib.header, kDibRgbColors), 4);
    }
    // The DIB covers (6, 7) to (16, 11); its top row's black run starts at x = 8.
    EXPECT_EQ(image.pixel(5, 7), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(6, 7), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(13, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(14, 7), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(15, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(16, 10), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(15, 11), qRgb(0, 255, 0));
}

TEST(QtDibTest, StretchDIBitsRepeatsPixelsAndAppliesTheRasterOperation) {
    const TMonoDib dib;
    QImage image = WhiteImage(40, 20);
    {
        CQtDC dc(image);
        EXPECT_EQ(dc.StretchDIBits(0, 0, 20, 8, 0, 0, 10, 4, dib.bits, &dib.header, kDibRgbColors, kSrcCopy), 4);
    }
    const TInk ink = InkOf(image);
    EXPECT_EQ((std::vector<int>{ink.left, ink.top, ink.right, ink.bottom}), (std::vector<int>{4, 0, 16, 2}));
    {
        // The same picture combined by exclusive or: every pixel of the area meets its own colour.
        CQtDC dc(image);
        dc.StretchDIBits(0, 0, 20, 8, 0, 0, 10, 4, dib.bits, &dib.header, kDibRgbColors, kSrcInvert);
    }
    EXPECT_EQ(image.pixel(5, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(19, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(30, 0), qRgb(255, 255, 255));
}

TEST(QtDibTest, GreyAndColourDibsKeepTheirValues) {
    TBitmapInfoHeader header;
    header.biWidth = 2;
    header.biHeight = -1;
    header.biBitCount = 24;
    const uint8_t bits[8] = {10, 20, 30, 40, 50, 60, 0, 0};  // blue, green, red
    QImage image = WhiteImage(4, 4);
    {
        CQtDC dc(image);
        dc.SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 1, bits, &header, kDibRgbColors);
    }
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(1, 0), qRgb(60, 50, 40));
}

}  // namespace
