/*
 * Draws small 8-bit DIBs through a recording context and checks what reaches the drawing hook: the
 * clipped rectangles, the first pixel, the row step and the raster operation. Each pixel's value
 * encodes its position, so one value shows whether the right row and column were found in either
 * row order. The tests also read the context's log, which holds the arguments as requested and has
 * entries even for calls that draw nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/RecordingDC.h"

namespace {

// A recording context that also keeps what reaches the backend.
class CDibCaptureDC : public CRecordingDC {
public:
    struct TDraw {
        TRect dest;
        TRect source;
        int firstPixel = -1;  // the source's top-left pixel value
        int64_t rowStep = 0;
        uint32_t rop = 0;
    };
    std::vector<TDraw> draws;

protected:
    // The pointer top is already at the first row of the source rectangle, so only source.left is
    // added to find the pixel. For source {2, 1, 6, 4} that gives 16 × 1 + 2 = 18.
    void DoDrawDib(const TRect& dest, const TRect& source, const TBitmapInfoHeader& info, const uint8_t* top,
                   int64_t rowStep, uint32_t rop) override {
        draws.push_back({dest, source, top[source.left], rowStep, rop});
    }
};

// An 8-bit DIB of 10 × 6 whose pixel at (x, y from the top) is 16 × y + x.
struct TGreyDib {
    TBitmapInfoHeader header;
    TRgbQuad table[256];
    std::vector<uint8_t> bits;
    explicit TGreyDib(bool bottomUp) {
        header.biWidth = 10;
        header.biHeight = bottomUp ? 6 : -6;
        header.biBitCount = 8;
        // Rows of a DIB are padded to a multiple of 4 bytes, so 10 pixels take 12.
        bits.assign(12 * 6, 0);
        for (int y = 0; y < 6; ++y) {
            // A bottom-up DIB stores its lowest row first: y = 0 goes to memory row 5.
            const int memoryRow = bottomUp ? 5 - y : y;
            for (int x = 0; x < 10; ++x) bits[memoryRow * 12 + x] = uint8_t(16 * y + x);
        }
    }
};

TEST(DibDrawingTest, SetDIBitsTakesTheSourceFromTheLowerLeftAndClipsItToTheDib) {
    struct TCase {
        bool bottomUp;
        int32_t x, y, w, h, srcX, srcY;
        TRect dest, source;
        int firstPixel;
    };
    // In the fourth case columns 6 to 13 are cut at 10 and eight rows up from the bottom reach two
    // above the top, leaving 4 × 6 pixels and moving the destination's top from 100 to 102. In the
    // last, srcX -3 loses three columns, so the destination starts at x = 3.
    const TCase cases[] = {
        // The whole DIB.
        {true, 5, 7, 10, 6, 0, 0, {5, 7, 15, 13}, {0, 0, 10, 6}, 0},
        // Source rows counted from the bottom: srcY 2 with height 3 is top-down rows 1 to 3.
        {true, 0, 0, 4, 3, 2, 2, {0, 0, 4, 3}, {2, 1, 6, 4}, 18},
        // Top-down rows count from the top.
        {false, 0, 0, 4, 3, 2, 2, {0, 0, 4, 3}, {2, 2, 6, 5}, 34},
        // Reaching past the right and the top: only the part inside is drawn, where it belongs.
        {true, 100, 100, 8, 8, 6, 0, {100, 102, 104, 108}, {6, 0, 10, 6}, 6},
        {true, 0, 0, 5, 5, -3, 0, {3, 0, 5, 5}, {0, 1, 2, 6}, 16},
    };
    for (const TCase& c : cases) {
        const TGreyDib dib(c.bottomUp);
        CDibCaptureDC dc;
        const int drawn = dc.SetDIBitsToDevice(c.x, c.y, c.w, c.h, c.srcX, c.srcY, 0, 6, dib.bits.data(),
                                               &dib.header, kDibRgbColors);
        ASSERT_EQ(dc.draws.size(), 1u) << c.srcX << "," << c.srcY;
        EXPECT_EQ(dc.draws[0].dest, c.dest) << c.srcX << "," << c.srcY;
        EXPECT_EQ(dc.draws[0].source, c.source) << c.srcX << "," << c.srcY;
        EXPECT_EQ(dc.draws[0].firstPixel, c.firstPixel) << c.srcX << "," << c.srcY;
        // The result counts the source rows left after clipping, 6 rather than 8 in the fourth
        // case.
        EXPECT_EQ(drawn, c.source.Height());
        // Going down a bottom-up picture means going back in memory, hence the negative step.
        EXPECT_EQ(dc.draws[0].rowStep, c.bottomUp ? -12 : 12);
        EXPECT_EQ(dc.draws[0].rop, kSrcCopy);
        const auto calls = dc.CallsNamed("SetDIBitsToDevice");
        ASSERT_EQ(calls.size(), 1u);
        // The log keeps the unclipped request, followed by the header's width, signed height and
        // bit count.
        EXPECT_EQ(calls[0].args, (std::vector<int64_t>{c.x, c.y, c.w, c.h, c.srcX, c.srcY, 0, 6, 10,
                                                       c.bottomUp ? 6 : -6, 8, 0}));
    }
}

TEST(DibDrawingTest, StretchDIBitsScalesTheClippedPartInProportion) {
    const TGreyDib dib(true);
    CDibCaptureDC dc;
    // Twice the size; the source reaches two columns past the right edge.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 24, 12, 0, 0, 12, 6, dib.bits.data(), &dib.header, kDibRgbColors, kSrcAnd), 6);
    ASSERT_EQ(dc.draws.size(), 1u);
    // Each source column covers 24 / 12 = 2 pixels, so losing two columns narrows the destination
    // from 24 to 20.
    EXPECT_EQ(dc.draws[0].dest, (TRect{0, 0, 20, 12}));
    EXPECT_EQ(dc.draws[0].source, (TRect{0, 0, 10, 6}));
    EXPECT_EQ(dc.draws[0].rop, kSrcAnd);
    EXPECT_EQ(dc.CallsNamed("StretchDIBits")[0].args.back(), int64_t(kSrcAnd));
}

TEST(DibDrawingTest, RefusedDibsAndEmptyAreasDrawNothingButAreLogged) {
    TGreyDib dib(true);
    CDibCaptureDC dc;
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 0, 6, 0, 0, 0, 6, dib.bits.data(), &dib.header, kDibRgbColors), 0);
    // Column 20 lies past the 10 columns of the DIB, so nothing is left after clipping.
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 4, 4, 20, 0, 0, 6, dib.bits.data(), &dib.header, kDibRgbColors), 0);
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 4, 4, 0, 0, 0, 6, dib.bits.data(), &dib.header, 1), 0);
    EXPECT_EQ(dc.SetDIBitsToDevice(0, 0, 4, 4, 0, 0, 0, 6, nullptr, &dib.header, kDibRgbColors), 0);
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), nullptr, kDibRgbColors, kSrcCopy), 0);
    dib.header.biBitCount = 2;
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.header, kDibRgbColors, kSrcCopy), 0);
    // The valid bit count is put back so that the compression alone causes the next refusal.
    dib.header.biBitCount = 8;
    dib.header.biCompression = 1;
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), &dib.header, kDibRgbColors, kSrcCopy), 0);
    EXPECT_TRUE(dc.draws.empty());
    EXPECT_EQ(dc.CountCalls("SetDIBitsToDevice") + dc.CountCalls("StretchDIBits"), 7u);
}

}  // namespace
