/*
 * Checks how a page recognizer takes a page in: the units it derives from the bitmap header's
 * resolution, the headers it refuses, the lists it builds and its rectangle helpers. A page goes
 * through SetPage first, which fixes geometry and resolution or refuses with one logged message.
 * BuildPageLists or PrepareImage then works on the bits, and ReleasePage drops the lists again.
 * Refusals are checked by their traces as well as by the return value: the message, a width of 0
 * and null lists.
 */
#include <gtest/gtest.h>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecognitionMessages.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

TEST(PageRecognizerTest, UnitsFromTheResolution) {
    struct TCase {
        int32_t x, y;
        int dpi, small, large;
    };
    // The expected units are the dpi divided by 64 and by 6, rounded down: 127 gives 1 and 21,
    // while 128 is the first to give a small unit of 2. Two zero resolutions give 300 dpi; a
    // single zero beside 11811 gives 150, the mean of 300 and 0.
    const TCase cases[] = {
        {0, 0, 300, 4, 50},         {11811, 11811, 300, 4, 50}, {5000, 5000, 127, 1, 21},
        {5040, 5040, 128, 2, 21},   {23622, 23622, 600, 9, 100}, {11811, 0, 150, 2, 25},
        // Beyond 16 bits the resolution keeps its value (it wrapped to -32768 and to 1,717).
        {1290000, 1290000, 32768, 512, 5461}, {2647550, 2647550, 67253, 1050, 11208},
        {-11811, -11811, 300, 4, 50},
    };
    for (const TCase& c : cases) {
        const TPageUnits units = PageUnitsOf(c.x, c.y);
        EXPECT_EQ(units.dpi, c.dpi) << c.x << " " << c.y;
        EXPECT_EQ(units.smallUnit, c.small) << c.x << " " << c.y;
        EXPECT_EQ(units.largeUnit, c.large) << c.x << " " << c.y;
    }
}

// A one-bit page at 300 dpi; the resolution test overwrites both density fields.
TBitmapInfoHeader Header(int32_t width, int32_t height) {
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    return header;
}

TEST(PageRecognizerTest, PagesBeyondSixteenBitsAreRefusedBeforeAnyList) {
    // Either side alone is enough for a refusal. Cut to 16 bits, 70000 would become 4464 and look
    // like an ordinary size, so the check has to see the full value.
    for (const auto& [width, height] : {std::pair{32768, 100}, std::pair{100, 32768}, std::pair{70000, 70000}}) {
        qvtest::TMessageLog log;
        CPageRecognizer recognizer(&log);
        EXPECT_EQ(recognizer.SetPage(Header(width, height)), 0) << width << " x " << height;
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].textId, 24647);
        EXPECT_EQ(log.entries[0].captionId, 24642);
        EXPECT_EQ(recognizer.Geometry().width, 0);
        EXPECT_EQ(recognizer.RleImage().RowList(), nullptr);
    }
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    // 32767 is the largest width a signed 16-bit coordinate holds. Its row of bits fills 1024
    // words of 32 bits, hence the stride of 4096 bytes.
    EXPECT_EQ(recognizer.SetPage(Header(32767, 16)), 1);
    EXPECT_EQ(recognizer.Geometry().stride, 4096);
    EXPECT_TRUE(log.entries.empty());
}

TEST(PageRecognizerTest, ResolutionsBeyondTheRecognitionAreRefusedWithAMessage) {
    // A page of five staff lines, tagged with resolutions around the limit and far beyond it,
    // where the wrapped units once crashed the staff finder.
    qvtest::TPageBitmap page(600, 200);
    for (int line = 0; line < 5; ++line) page.Fill(20, 60 + 12 * line, 580, 62 + 12 * line);
    struct TCase {
        int32_t pelsPerMeter;
        int accepted;
    };
    // The first case lands exactly on the limit and the second just above it, so a shifted
    // comparison or a changed rounding shows here.
    const TCase cases[] = {{188960, 1}, {189000, 0}, {1290000, 0}, {1574803, 0}, {2647550, 0}, {INT32_MAX, 0}};
    for (const TCase& c : cases) {
        TBitmapInfoHeader header = Header(600, 200);
        header.biXPelsPerMeter = header.biYPelsPerMeter = c.pelsPerMeter;
        qvtest::TMessageLog log;
        CPageRecognizer recognizer(&log);
        EXPECT_EQ(recognizer.SetPage(header), c.accepted) << c.pelsPerMeter;
        if (c.accepted) {
            EXPECT_EQ(recognizer.Dpi(), kMaxRecognitionDpi);
            EXPECT_TRUE(log.entries.empty());
            std::vector<uint8_t> bits = page.bits;
            // The result is left open: at the highest resolution the page has only to run through.
            recognizer.PrepareImage(bits.data());
            continue;
        }
        // The message must name the full dpi, not a value wrapped to 16 bits.
        const int dpi = PageUnitsOf(c.pelsPerMeter, c.pelsPerMeter).dpi;
        ASSERT_EQ(log.entries.size(), 1u) << c.pelsPerMeter;
        EXPECT_EQ(log.entries[0].textId, kMessageResolutionTooHigh);
        EXPECT_EQ(log.entries[0].captionId, kCaptionError);
        EXPECT_EQ(log.entries[0].text, "The page image has a resolution of " + std::to_string(dpi) +
                                           " dpi. Pages of up to 4800 dpi can be recognized: scan the page again, or "
                                           "give the image its true resolution.");
        EXPECT_EQ(recognizer.Geometry().width, 0);
        // Preparing after a refusal must fail without creating a stave table.
        EXPECT_EQ(recognizer.PrepareImage(page.bits.data()), 0);
        EXPECT_EQ(recognizer.StaveTable(), nullptr);
    }
}

TEST(PageRecognizerTest, PreparingAPageBuildsTheListsAndAClearTable) {
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(Header(2000, 64)), 1);
    // 2000 pixels take 250 bytes, padded to a multiple of four: 252.
    EXPECT_EQ(recognizer.Geometry().stride, 252);
    EXPECT_EQ(recognizer.Geometry().byteSize, 252u * 64);
    qvtest::TPageBitmap page(2000, 64);
    page.Fill(10, 20, 1990, 22);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    ASSERT_NE(recognizer.StaveTable(), nullptr);
    EXPECT_EQ(recognizer.StaveTable()->staveCount, 0);
    // The start goes in as the column to look up and comes back as the run's left end. Column 500
    // of row 21 lies in the bar, whose right end 1990 is exclusive; 0 reports the hit.
    int16_t start = 500, end = 0;
    EXPECT_EQ(recognizer.RleImage().GetRowRunAt(start, end, 21), 0);
    EXPECT_EQ((std::pair<int, int>{start, end}), (std::pair<int, int>{10, 1990}));
    recognizer.ReleasePage();
    EXPECT_EQ(recognizer.StaveTable(), nullptr);
    EXPECT_EQ(recognizer.RleImage().RowList(), nullptr);
}

TEST(PageRecognizerTest, ClippingAndInflatingInTheImage) {
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(Header(100, 50)), 1);
    TShortRect out{1, 1, 1, 1};
    EXPECT_EQ(recognizer.ClipRect(out, {-5, -5, 200, 20}), 1);
    EXPECT_EQ(out, (TShortRect{0, 0, 100, 20}));
    // A rectangle without width gives 0 and leaves the output as the previous call set it.
    EXPECT_EQ(recognizer.ClipRect(out, {5, 5, 5, 20}), 0);
    EXPECT_EQ(out, (TShortRect{0, 0, 100, 20}));
    TShortRect rect{10, 10, 20, 20};
    EXPECT_TRUE(recognizer.InflateRectInImage(rect, 2, 3));
    EXPECT_EQ(rect, (TShortRect{8, 7, 22, 23}));
    // The left side would reach -2 and stops at 0, which makes the result false; the other three
    // sides still move by the full amount.
    TShortRect edge{0, 10, 20, 20};
    EXPECT_FALSE(recognizer.InflateRectInImage(edge, 2, 2));
    EXPECT_EQ(edge, (TShortRect{0, 8, 22, 22}));
}

}  // namespace
