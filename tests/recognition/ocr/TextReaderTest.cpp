#include <gtest/gtest.h>

#include <cstdint>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextReader.h"

namespace {

// A cut of a page is the page's pixels at the rectangle's place, whatever the rectangle's offset
// within a byte, its width and how far it reaches past the page (those pixels are blank).
TEST(CopyImageRectTest, TheCutHoldsThePixelsOfItsPlace) {
    CImage page(83, 9);  // 83 pixels: the last byte of a row is partly padding
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 83; ++x) {
            seed = seed * 1103515245u + 12345u;
            page.SetPixel(x, y, (seed >> 16) % 3 == 0);
        }
    const TRect rects[] = {
        {0, 0, 83, 9},     // the whole page
        {8, 1, 72, 8},     // whole bytes
        {3, 0, 70, 9},     // from inside a byte
        {5, 2, 9, 4},      // narrower than a byte
        {13, 0, 14, 9},    // one column
        {-6, -2, 30, 5},   // from before the page
        {60, 5, 101, 12},  // past its right and bottom
        {-3, -3, 90, 12},  // around it
        {85, 0, 95, 9},    // beside it: blank
        {10, 3, 10, 6},    // empty
    };
    for (const TRect& rect : rects) {
        SCOPED_TRACE(testing::Message()
                     << rect.left << "," << rect.top << " to " << rect.right << "," << rect.bottom);
        const std::unique_ptr<CImage> cut = CopyImageRect(page, rect);
        ASSERT_EQ(cut->GetWidth(), rect.Width());
        ASSERT_EQ(cut->GetHeight(), rect.Height());
        for (int32_t y = 0; y < cut->GetHeight(); ++y)
            for (int32_t x = 0; x < cut->GetWidth(); ++x)
                ASSERT_EQ(cut->GetPixel(x, y), page.GetPixel(x + rect.left, y + rect.top)) << x << "," << y;
        // Nothing is written past the cut's width, into the padding of its rows.
        for (int32_t y = 0; y < cut->GetHeight(); ++y)
            for (int32_t x = cut->GetWidth(); x < (cut->GetWidth() + 31) / 32 * 32; ++x)
                ASSERT_EQ((cut->GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1, 0) << x << "," << y;
    }
}

}  // namespace
