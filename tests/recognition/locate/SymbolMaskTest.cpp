#include <gtest/gtest.h>

#include <vector>

#include "recognition/locate/SymbolMask.h"
#include "recognition/staves/StaveTable.h"

namespace {

// A page of ink (all bits clear), bottom-up rows.
struct TInkPage {
    TPageGeometry geometry;
    std::vector<uint8_t> bits;
    TInkPage(int width, int height) {
        geometry.width = uint16_t(width);
        geometry.height = uint16_t(height);
        geometry.stride = uint16_t(((width + 31) / 8) & ~3);
        bits.assign(size_t(geometry.stride) * height, 0);
    }
    uint8_t& Byte(int row, int i) { return bits[size_t(geometry.height - 1 - row) * geometry.stride + size_t(i)]; }
    bool Background(int x, int row) { return (Byte(row, x / 8) & (0x80 >> (x % 8))) != 0; }
};

TEST(SymbolMaskTest, PaintingSetsExactlyTheSpan) {
    TInkPage page(64, 12);
    CSymbolMask mask;
    mask.Bind(page.bits.data(), &page.geometry, nullptr);
    const int32_t rect[4] = {10, 5, 18, 7};
    mask.PaintRect(rect);
    for (int row = 0; row < 12; ++row)
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(page.Background(x, row), row >= 5 && row < 7 && x >= 10 && x < 18) << x << "," << row;
    // Columns 3 … 15: the low five bits of byte 0, all of byte 1, byte 2 untouched.
    mask.SetRowSpan(9, 3, 16);
    EXPECT_EQ(page.Byte(9, 0), 0x1F);
    EXPECT_EQ(page.Byte(9, 1), 0xFF);
    EXPECT_EQ(page.Byte(9, 2), 0x00);
    mask.ClearRowSpan(9, 4, 12);
    EXPECT_EQ(page.Byte(9, 0), 0x10);
    EXPECT_EQ(page.Byte(9, 1), 0x0F);
    // Outside the page: clipped, nothing written beyond the rows.
    const int32_t outside[4] = {-20, -3, 100, 1};
    mask.PaintRect(outside);
    EXPECT_EQ(page.Byte(0, 0), 0xFF);
    EXPECT_EQ(page.Byte(0, 7), 0xFF);
    EXPECT_EQ(page.Byte(1, 0), 0x00);
    const int32_t empty[4] = {30, 2, 30, 9};
    mask.PaintRect(empty);
    EXPECT_FALSE(page.Background(30, 4));
}

TEST(SymbolMaskTest, BandsFollowTheFirstFiveLines) {
    TStaveTable table{};
    table.staveCount = 2;
    const int lineCounts[2] = {5, 1};
    for (int s = 0; s < 2; ++s) {
        TStaveRecord& stave = table.records[s];
        stave.lineThickness = 25;  // bands reach 2 rows beyond the lines
        stave.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            stave.samples[k].x = 10 + 160 * k;
            stave.samples[k].lineCount = lineCounts[s];
            for (int l = 0; l < lineCounts[s]; ++l) stave.samples[k].y[l] = 20 + 100 * s + 10 * l + 8 * k;
        }
    }
    CSymbolMask mask;
    mask.Build(table, 3);
    // 5 lines x 8 segments x 1 pair, and the one-line stave's line only.
    ASSERT_EQ(mask.Bands().size(), 40u + 8u);
    const CSymbolMask::TBand& first = mask.Bands()[0];
    EXPECT_EQ(first.left, 10);
    EXPECT_EQ(first.right, 30);
    EXPECT_EQ(first.top, 20 - 2);
    EXPECT_EQ(first.bottom, 21 + 2);
    EXPECT_EQ(mask.Bands()[7].right, 170);
    // Restoring draws the bands as ink into an erased page.
    TInkPage page(200, 160);
    std::fill(page.bits.begin(), page.bits.end(), uint8_t(0xFF));
    mask.Bind(page.bits.data(), &page.geometry, nullptr);
    mask.RestoreStaffBands();
    EXPECT_FALSE(page.Background(10, 18));
    EXPECT_FALSE(page.Background(10, 23));
    EXPECT_TRUE(page.Background(10, 24));
    EXPECT_TRUE(page.Background(10, 17));
    EXPECT_FALSE(page.Background(169, 68 + 2));
    EXPECT_TRUE(page.Background(170, 68));
    EXPECT_TRUE(page.Background(50, 0));  // lines a stave lacks get no band at row 0
}

}  // namespace
