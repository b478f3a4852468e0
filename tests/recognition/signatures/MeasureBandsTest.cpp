#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {

using qvtest::TPageBitmap;

// A white 300 dpi page (unit 4) of 600 x 600 pixels with up to three staves from x 50 to 550:
// five lines 20 apart from y 100 and y 220, and a one-line stave at y 450 extended by 20.
struct TBandPage {
    TPageBitmap bitmap{600, 600};
    TBitmapInfoHeader header{};
    CPageRecognizer recognizer;
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();

    explicit TBandPage(int staves) {
        header.biWidth = header.biHeight = 600;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
        *table = {};
        table->staveCount = staves;
        SetStave(table->records[0], 50, 550, 100, 5, 20);
        SetStave(table->records[1], 50, 550, 220, 5, 20);
        SetStave(table->records[2], 50, 550, 450, 1, 20);
        for (TStaffLineSample& s : table->records[2].samples) s.extra = 20;
    }
};

std::string Text(const TShortRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Barlines at 200 and at 545 (within a space of the stave's end); the first measure is 1.
TBarlineList Barlines() {
    TBarlineList list{};
    list.Count() = 3;
    list.Word(2) = 1;
    list.records[1] = {200, 0, 203, 0, 2};
    list.records[2] = {545, 0, 548, 0, 2};
    return list;
}

TEST(MeasureBandsTest, MeasureBandsFollowTheBarlinesAndTheNeighbours) {
    struct TCase {
        const char* what;
        int staves, stave, m, startRight, result;
        const char *upper, *stave_, *lower;
    };
    const TCase cases[] = {
        // No previous stave: clipped at row 0 only; the next stave limits the lower band and the
        // stave band (three quarters of the way to its top line).
        {"first measure, first stave", 2, 0, 1, 0, 1, "54,0,196,100", "54,60,196,210", "54,180,196,200"},
        {"stave-start rectangle right of the stave's start", 2, 0, 1, 100, 1, "104,0,196,100", "104,60,196,210",
         "104,180,196,200"},
        {"second measure starts a unit after the barline", 2, 1, 2, 0, 1, "207,200,541,220", "207,190,541,340",
         "207,300,541,460"},
        {"a barline within a space of the end closes the stave", 2, 1, 3, 0, 0, "", "", ""},
        // A one-line stave measures between its extended lines: height 40 around y 450.
        {"one-line stave", 3, 2, 1, 0, 1, "54,350,196,430", "54,410,196,490", "54,470,196,550"},
    };
    for (const TCase& c : cases) {
        TBandPage page(c.staves);
        page.recognizer.SelectStave(*page.table, c.stave);
        TMeasureBands bands{};
        bands.start = {0, 0, int16_t(c.startRight), 0};
        ASSERT_EQ(page.recognizer.GetMeasureBands(c.m, bands, Barlines()), c.result) << c.what;
        if (c.result == 0) continue;
        EXPECT_EQ(Text(bands.upper), c.upper) << c.what;
        EXPECT_EQ(Text(bands.stave), c.stave_) << c.what;
        EXPECT_EQ(Text(bands.lower), c.lower) << c.what;
    }
    // A three-line stave measures between its extended lines too: lines 440, 450 and 460 extended
    // by 10 give the one-line stave's bands.
    TBandPage page(3);
    SetStave(page.table->records[2], 50, 550, 440, 3, 10);
    for (TStaffLineSample& s : page.table->records[2].samples) s.extra = 10;
    page.recognizer.SelectStave(*page.table, 2);
    TMeasureBands bands{};
    ASSERT_EQ(page.recognizer.GetMeasureBands(1, bands, Barlines()), 1);
    EXPECT_EQ(Text(bands.upper), "54,350,196,430");
    EXPECT_EQ(Text(bands.stave), "54,410,196,490");
    EXPECT_EQ(Text(bands.lower), "54,470,196,550");
}

TEST(MeasureBandsTest, StaveBandsSpanTheStaveAroundItsOwnLines) {
    TBandPage page(3);
    TStaffLineSample samples[2];
    TMeasureBands bands{};
    // Stave 1: the stave band reaches half a height beyond the lines, limited toward stave 0 above
    // (190) and toward the one-line stave below; the lower band stops h/4 above that stave's line.
    page.recognizer.SelectStave(*page.table, 1);
    ASSERT_EQ(page.recognizer.GetStaveBands(samples, bands), 1);
    EXPECT_EQ(samples[0].x, 50);
    EXPECT_EQ(samples[1].x, 550);
    EXPECT_EQ(Text(bands.upper), "50,200,550,220");
    EXPECT_EQ(Text(bands.stave), "50,190,550,340");
    EXPECT_EQ(Text(bands.lower), "50,300,550,430");
    // The one-line stave: its own line, not the extended ones, gives the height (0), and nothing
    // below it but the page.
    page.recognizer.SelectStave(*page.table, 2);
    ASSERT_EQ(page.recognizer.GetStaveBands(samples, bands), 1);
    EXPECT_EQ(Text(bands.stave), "50,450,550,450");
    EXPECT_EQ(Text(bands.lower), "50,450,550,450");
}

}  // namespace
