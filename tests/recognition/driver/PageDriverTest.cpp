#include <gtest/gtest.h>

#include "tests/recognition/driver/StageTestSupport.h"

namespace {

using qvtest::TPageBitmap;

bool InkAt(const TPageBitmap& page, int x, int y) {
    const uint8_t b = page.bits[size_t(page.geometry.height - 1 - y) * page.geometry.stride + size_t(x >> 3)];
    return (b & (0x80 >> (x & 7))) == 0;
}

// A 300 dpi page of two five-line staves with a pinholed blot and a lone speck below them: the
// driver cleans them out of its copy of the page where the staff space leaves glyph holes of more
// than a pixel, and keeps them on a page of staves so small that a hollow head's hole is one pixel.
// Just either side of the limit, thin lines broken around a lone pixel of theirs (a thin print's
// line) give the cleaned page the staff space of the page as drawn, which decides alike.
TEST(PageDriverTest, SpecksAreCleanedOnlyOnPagesOfLargeEnoughStaffSpaces) {
    struct TCase {
        int spacing, thickness;
        bool cleaned, broken;
        int found;  // the staff space found, where the lines are broken
    } cases[] = {{20, 3, true, false, 0},
                 {12, 2, true, false, 0},
                 {9, 1, true, true, kMinSpeckCleaningSpace},
                 {8, 1, false, true, kMinSpeckCleaningSpace - 1},
                 {7, 1, false, false, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.spacing);
        TPageBitmap bitmap(600, 400);
        for (const int top : {40, 200})
            for (int l = 0; l < 5; ++l) bitmap.Fill(40, top + l * c.spacing, 560, top + l * c.spacing + c.thickness);
        if (c.broken)
            for (const int top : {40, 200})
                for (int l = 0; l < 5; ++l) {
                    bitmap.Set(300, top + l * c.spacing, false);
                    bitmap.Set(302, top + l * c.spacing, false);
                }
        bitmap.Fill(500, 340, 505, 345);
        bitmap.Set(502, 342, false);
        bitmap.Set(530, 360, true);
        TBitmapInfoHeader header{};
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        {
            // The staves are found on the page as drawn, their spacing on the side of the limit.
            TPageBitmap copy = bitmap;
            CPageRecognizer recognizer(nullptr);
            ASSERT_TRUE(recognizer.SetPage(header));
            ASSERT_NE(recognizer.PrepareImage(copy.bits.data()), 0);
            ASSERT_EQ(recognizer.StaveTable()->staveCount, 2);
            ASSERT_EQ(recognizer.StaveTable()->records[0].spacing >= kMinSpeckCleaningSpace, c.cleaned);
            if (c.broken) {
                ASSERT_EQ(recognizer.StaveTable()->records[0].spacing, c.found);
                // The ten lone line pixels, the pinhole and the speck.
                ASSERT_EQ(CleanPageSpecks(copy.geometry, copy.bits.data()), 10u + 2u);
                ASSERT_FALSE(InkAt(copy, 301, 40));
                ASSERT_NE(recognizer.PrepareImage(copy.bits.data()), 0);
                ASSERT_EQ(recognizer.StaveTable()->staveCount, 2);
                for (int i = 0; i < 2; ++i) EXPECT_EQ(recognizer.StaveTable()->records[i].spacing, c.found);
            }
        }
        TBuilderFixture fixture;
        qvtest::TStageProgress progress;
        CPageRecognizer recognizer(nullptr);
        TRecogPage page;
        page.image = &header;
        page.bits = bitmap.bits.data();
        recognizer.RecognizePage(page, &progress, fixture.builder.get());
        EXPECT_EQ(InkAt(bitmap, 502, 342), c.cleaned);
        EXPECT_EQ(InkAt(bitmap, 530, 360), !c.cleaned);
        EXPECT_TRUE(InkAt(bitmap, 500, 340));
    }
}

// Located symbols a page left bound (it ended in an exception between the symbol stages) go when
// the next page begins, whatever that page becomes.
TEST(PageDriverTest, TheNextPageClearsTheSymbolsAnEndedPageLeftBound) {
    qvtest::TStageFixture f(2, 2);
    ASSERT_TRUE(f.recognizer.BeginSymbols(f.table, f.page, &f.progress));
    ASSERT_GT(f.recognizer.LocContext().CountStaves(), 0);
    TRecogPage empty;
    EXPECT_EQ(f.recognizer.RecognizePage(empty, nullptr, f.builder.get()), 0);
    EXPECT_EQ(f.recognizer.LocContext().CountStaves(), 0);
}

}  // namespace

namespace {

// A 300 dpi page of one stave (staff space 20) in three measures, and over the middle one a small
// five-line ossia stave (space 12).
TEST(PageDriverTest, AnOssiaAboveAMeasureBecomesAnOssiaStaveWithTheOptionOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        TPageBitmap bitmap(1000, 700);
        for (int l = 0; l < 5; ++l) bitmap.Fill(100, 400 + 20 * l, 900, 402 + 20 * l);
        for (int x : {100, 380, 600, 897}) bitmap.Fill(x, 400, x + 3, 482);
        for (int l = 0; l < 5; ++l) bitmap.Fill(383, 300 + 12 * l, 600, 302 + 12 * l);
        for (int x : {383, 597}) bitmap.Fill(x, 300, x + 3, 350);
        TBitmapInfoHeader header{};
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        TRecogOptions options;
        options.ossias = on;
        TBuilderFixture fixture(options);
        qvtest::TStageProgress progress;
        CPageRecognizer recognizer(nullptr);
        TRecogPage page;
        page.image = &header;
        page.bits = bitmap.bits.data();
        ASSERT_NE(recognizer.RecognizePage(page, &progress, fixture.builder.get()), 0);
        CSystemManager* manager = fixture.builder->GetPart()->GetSystemManager();
        EXPECT_EQ(manager->GetRegularStaffCount(), 1);
        EXPECT_EQ(manager->GetStaffCount(), on ? 2 : 1);
    }
}

}  // namespace
