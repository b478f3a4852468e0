#include <gtest/gtest.h>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

// Five lines 3 rows thick, 20 apart, from x = 150 to 1850; staves at the given tops; a vertical
// stroke [strokeLeft, strokeLeft + 3) from the first stave's top to the last stave's bottom.
TPageBitmap Page(std::initializer_list<int> tops, int strokeLeft, int width = 2000) {
    TPageBitmap page(width, 1200);
    for (int top : tops)
        for (int k = 0; k < 5; ++k) page.Fill(150, top + 20 * k, 1850, top + 20 * k + 3);
    if (strokeLeft >= 0) page.Fill(strokeLeft, *tops.begin(), strokeLeft + 3, *(tops.end() - 1) + 83);
    return page;
}

// The table as the staff finder leaves it: ends at the lines' ends, three samples.
void FillTable(TStaveTable& table, std::initializer_list<int> tops) {
    table.staveCount = int(tops.size());
    int i = 0;
    for (int top : tops) {
        TStaveRecord& stave = table.records[i++];
        stave.spacing = 20;
        stave.lineThickness = 3;
        stave.leftX = 150;
        stave.rightX = 1849;
        stave.sampleCount = 3;
        const int xs[3] = {150, 1000, 1849};
        for (int k = 0; k < 3; ++k) {
            stave.samples[k].x = xs[k];
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = top + 20 * line + 1;
        }
    }
}

TBitmapInfoHeader GroupingHeader(const TPageBitmap& page) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
    return header;
}

TEST(SystemGroupingTest, StavesAreJoinedOnlyByAStrokeAtTheirLeftEnds) {
    struct TCase {
        const char* what;
        std::initializer_list<int> tops;
        int stroke;
        int leftX, firstSampleX;
        int systemFlags[2], outerFlags[2];
    } cases[] = {
        // One stave: a system of its own, its left end the last column without lines (the first
        // sample keeps its x).
        {"one stave", {300}, -1, 149, 150, {0, 0}, {0, 0}},
        // Nothing between the left ends: two systems.
        {"no stroke", {300, 600}, -1, 149, 150, {0, 0}, {0, 0}},
        // A stroke well left of both: its x (right column - U) for both, joined, outer marks.
        {"stroke left", {300, 600}, 120, 118, 118, {4, 8}, {8, 4}},
        // An opening line at the lines' start: joined, both staves begin with a stroke there.
        {"opening line", {300, 600}, 150, 148, 148, {4 | 2, 8 | 2}, {0, 0}},
    };
    for (const TCase& t : cases) {
        TPageBitmap page = Page(t.tops, t.stroke);
        qvtest::TMessageLog log;
        CPageRecognizer recognizer(&log);
        ASSERT_EQ(recognizer.SetPage(GroupingHeader(page)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        FillTable(table, t.tops);
        EXPECT_EQ(recognizer.StaveFinder().GetSystems(), 1) << t.what;
        for (int i = 0; i < table.staveCount; ++i) {
            EXPECT_EQ(table.records[i].leftX, t.leftX) << t.what << " " << i;
            EXPECT_EQ(table.records[i].samples[0].x, t.firstSampleX) << t.what << " " << i;
            EXPECT_EQ(table.records[i].systemFlags, t.systemFlags[i]) << t.what << " " << i;
            EXPECT_EQ(table.records[i].outerFlags, t.outerFlags[i]) << t.what << " " << i;
        }
        EXPECT_TRUE(log.entries.empty()) << t.what;
    }
}

// A three-stave system whose second joining stroke stands more than max(4, 2U) left of the first:
// the first stave's end follows it and its outer mark becomes exactly 4.
TEST(SystemGroupingTest, ASecondStrokeFurtherLeftMovesTheFirstStave) {
    TPageBitmap page = Page({200, 500, 800}, -1);
    page.Fill(140, 200, 143, 583);  // first and second stave
    page.Fill(120, 500, 123, 883);  // second and third
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(GroupingHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    TStaveTable& table = *recognizer.StaveTable();
    FillTable(table, {200, 500, 800});
    ASSERT_EQ(recognizer.StaveFinder().GetSystems(), 1);
    EXPECT_EQ(table.records[0].systemFlags & 12, 4);
    EXPECT_EQ(table.records[1].systemFlags & 12, 12);
    EXPECT_EQ(table.records[2].systemFlags & 12, 8);
    EXPECT_EQ(table.records[0].leftX, table.records[2].leftX);
    EXPECT_EQ(table.records[0].outerFlags, 4);
}

// A barline right of two joined staves that fills 64 of the 120 rows between them: at 192 dpi or less
// the narrow try takes it (more than g/2) and both right ends move on to it; above 192 dpi it needs
// more than g/2 + g/16 and, widened, g - g/4, and the ends stay. Where it was taken the barline is
// confirmed in both staves (2, joined 4 / 8); where not, the system's staves are marked to take
// their barlines through (0x14 above, 0x18 below).
TEST(SystemGroupingTest, TheGapThresholdsDependOnTheResolution) {
    struct TCase {
        int dpi, rightX, upperBar, lowerBar;
    };
    for (const auto& [dpi, rightX, upperBar, lowerBar] : {TCase{150, 1855, 6, 10}, TCase{300, 1849, 0x14, 0x18}}) {
        TPageBitmap page = Page({300, 500}, 150);
        page.Fill(1852, 300, 1856, 413);
        page.Fill(1852, 469, 1856, 584);
        TBitmapInfoHeader header = GroupingHeader(page);
        header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(dpi / 0.0254 + 1);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(header), 1);
        ASSERT_EQ(recognizer.Dpi(), dpi);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        FillTable(table, {300, 500});
        ASSERT_EQ(recognizer.StaveFinder().GetSystems(), 1);
        EXPECT_EQ(table.records[0].systemFlags & 12, 4) << dpi;
        EXPECT_EQ(table.records[0].rightX, rightX) << dpi;
        EXPECT_EQ(table.records[1].rightX, rightX) << dpi;
        EXPECT_EQ(table.records[0].barFlags, upperBar) << dpi;
        EXPECT_EQ(table.records[1].barFlags, lowerBar) << dpi;
    }
}

// On a page wider than 16,383 pixels the gap window outgrows the profile buffer as the grouping
// measures them (in 16 bits): message 24641, result 0; the left ends found before stay, no stave
// is joined.
TEST(SystemGroupingTest, AGapWindowOutgrowingTheBufferEndsTheGrouping) {
    for (const int width : {2000, 16400}) {
        TPageBitmap page = Page({300, 600}, 120, width);
        qvtest::TMessageLog log;
        CPageRecognizer recognizer(&log);
        ASSERT_EQ(recognizer.SetPage(GroupingHeader(page)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        FillTable(table, {300, 600});
        const bool wide = width > 16383;
        EXPECT_EQ(recognizer.StaveFinder().GetSystems(), wide ? 0 : 1) << width;
        EXPECT_EQ(table.records[0].systemFlags & 12, wide ? 0 : 4) << width;
        EXPECT_EQ(table.records[1].systemFlags & 12, wide ? 0 : 8) << width;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(table.records[i].leftX, wide ? 149 : 118) << width << " " << i;
        ASSERT_EQ(log.entries.size(), wide ? 1u : 0u) << width;
        if (!wide) continue;
        EXPECT_EQ(log.entries[0].textId, 24641);
        EXPECT_EQ(log.entries[0].text, "Get systems: Not enough memory.");
        EXPECT_EQ(log.entries[0].captionId, 24642);
    }
}

}  // namespace
