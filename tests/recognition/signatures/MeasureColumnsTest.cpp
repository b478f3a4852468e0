#include <gtest/gtest.h>

#include <vector>

#include "tests/recognition/signatures/SignatureTestSupport.h"

namespace {

using qvtest::TScratchRows;
using qvtest::TSignaturePage;
using TEntries = std::vector<std::vector<int>>;

// One measure of a stave at y 100 … 180 (space 20, lines 2 thick) from x 20 to 380, 300 dpi (unit
// 4). Its bands: upper rows 0 … 100, stave 60 … 220, lower 180 … 300.
struct TColumnPage : TSignaturePage {
    TBarlineList list{};
    TMeasureBands bands{};

    TColumnPage() : TSignaturePage(400, 300) {
        DrawStave(0, 20, 380, 100, 20);
        list.Count() = 1;
        list.Word(2) = 1;
    }
    void Analyze(TScratchRows& rows) {
        Ready();
        ASSERT_EQ(recognizer.GetMeasureBands(1, bands, list), 1);
        ASSERT_EQ(recognizer.AnalyzeMeasureColumns(rows.rows, rows.capacity, bands), 1);
    }
};

// A note on a line (a head without stem) gives nothing; its stem's columns give a stave-band run,
// and the column's segment (the stem) comes in front of its entry; two-row line pieces are too
// short to be segments.
TEST(MeasureColumnsTest, StemsButNotHeadsOnLinesMakeSymbols) {
    TColumnPage page;
    page.bitmap.Fill(100, 115, 112, 125);  // a head on the second line
    page.bitmap.Fill(150, 110, 152, 176);  // a stem, rows 110 … 175
    TScratchRows rows(3000);
    page.Analyze(rows);
    EXPECT_EQ(rows.Entries(2), (TEntries{{150, 2, 70, 140}}));
    EXPECT_TRUE(rows.Entries(1).empty());
    EXPECT_TRUE(rows.Entries(3).empty());
    // {x - u/2, width + e, peak / 4 (at least 2u), centre}, then the segment in front of it.
    EXPECT_EQ(rows.Entries(0), (TEntries{{148, 6, 66, 142}, {148, 6, 17, 140}}));
}

// A bar through all three bands is one symbol; one empty row inside a column is bridged, two end a
// segment, and a segment of half a space (10 rows) is dropped.
TEST(MeasureColumnsTest, BandRunsMergeAndColumnsSplitIntoSegments) {
    TColumnPage page;
    page.bitmap.Fill(300, 20, 303, 280);  // through every band
    page.bitmap.Fill(250, 20, 253, 41);   // 20 … 40, a white row, 42 … 60
    page.bitmap.Fill(250, 42, 253, 61);
    page.bitmap.Fill(250, 63, 253, 81);   // after two white rows: 63 … 80
    page.bitmap.Fill(250, 240, 253, 250);  // ten rows
    TScratchRows rows(3000);
    page.Analyze(rows);
    EXPECT_EQ(rows.Entries(1).size(), 2u);  // the upper band: both columns
    EXPECT_EQ(rows.Entries(3).size(), 1u);  // the lower band: the bar only
    EXPECT_EQ(rows.Entries(0), (TEntries{{248, 7, 41, 40}, {248, 7, 18, 71}, {248, 7, 14, 50},
                                         {298, 9, 260, 149}, {298, 9, 40, 140}}));
}

// Black within a space of an excluded rectangle leaves no run, in the band and in the columns.
TEST(MeasureColumnsTest, ExcludedRegionsWidenedByASpaceMakeNoRuns) {
    TColumnPage page;
    page.bitmap.Fill(150, 110, 152, 176);
    TScratchRows rows(3000);
    const int16_t region[4] = {165, 105, 170, 175};  // 13 columns right of the stem
    std::copy(region, region + 4, rows.rows[6] + 4);
    rows.rows[6][0] = 8;
    page.Analyze(rows);
    EXPECT_TRUE(rows.Entries(2).empty());
    EXPECT_TRUE(rows.Entries(0).empty());
}

// Band runs merge while the next starts at most g - u/2 beyond the last one's end (g = 2, u = 4 at
// 300 dpi; g = 2, u = 2 at 150 dpi); on equal x the stave run comes first.
TEST(MeasureColumnsTest, MergeJoinsRunsThatTouch) {
    struct TCase {
        int dpi, secondX, entries;
    };
    const TCase cases[] = {{300, 103, 1}, {300, 104, 2}, {150, 104, 1}, {150, 105, 2}};
    for (const TCase& c : cases) {
        TSignaturePage page(100, 100, c.dpi);
        page.Ready();
        TScratchRows rows(3000);
        const int16_t upper[] = {8, 4, 0, 0, 100, 3, 40, 7};
        const int16_t stave[] = {8, 4, 0, 0, int16_t(c.secondX), 3, 60, 9};
        const int16_t lower[] = {4, 4, 0, 0};
        EXPECT_EQ(page.recognizer.MergeColumnLists(rows.rows[0], upper, stave, lower), c.entries) << c.secondX;
    }
    // Equal x: the stave's entry opens the symbol (its centre stays).
    TSignaturePage page(100, 100);
    page.Ready();
    TScratchRows rows(3000);
    const int16_t upper[] = {8, 4, 0, 0, 100, 3, 80, 7};
    const int16_t stave[] = {8, 4, 0, 0, 100, 5, 12, 9};
    const int16_t lower[] = {4, 4, 0, 0};
    page.recognizer.MergeColumnLists(rows.rows[0], upper, stave, lower);
    EXPECT_EQ(rows.Entries(0), (TEntries{{98, 9, 20, 9}}));
}

// No list grows past index 1000, however many columns stand in the measure; profiles of a band
// wider than the rows stop at their capacity.
TEST(MeasureColumnsTest, ListsStopAtIndex1000AndProfilesAtTheirCapacity) {
    TSignaturePage page(2400, 300);
    page.DrawStave(0, 20, 2380, 100, 20);
    for (int x = 30; x < 2370; x += 4) page.bitmap.Fill(x, 20, x + 2, 280);
    TBarlineList list{};
    list.Count() = 1;
    list.Word(2) = 1;
    page.Ready();
    TMeasureBands bands{};
    ASSERT_EQ(page.recognizer.GetMeasureBands(1, bands, list), 1);
    TScratchRows rows(1200);
    ASSERT_EQ(page.recognizer.AnalyzeMeasureColumns(rows.rows, rows.capacity, bands), 1);
    for (int r = 0; r < 4; ++r) EXPECT_LE(rows.rows[r][0], 1000) << r;
    for (int r = 1; r < 4; ++r) EXPECT_GT(rows.rows[r][0], 900) << r;
    EXPECT_TRUE(rows.GuardsIntact());
}

TEST(MeasureColumnsTest, InsertSortedRectKeepsOrderAndRefusesAFullRow) {
    TScratchRows rows(3000);
    int16_t* list = rows.rows[0];
    const int16_t entries[][4] = {{50, 10, 60, 20}, {20, 30, 25, 40}, {50, 5, 55, 9}, {80, 0, 90, 10}};
    for (const auto& e : entries) EXPECT_EQ(TSignaturePage(10, 10).recognizer.InsertSortedRect(e, list), 1);
    EXPECT_EQ(rows.Entries(0, false), (TEntries{{20, 30, 25, 40}, {50, 5, 55, 9}, {50, 10, 60, 20}, {80, 0, 90, 10}}));
    EXPECT_EQ(list[1], 16);  // the last one went to the end
    list[0] = 2998;
    EXPECT_EQ(TSignaturePage(10, 10).recognizer.InsertSortedRect(entries[0], list), 0);
    EXPECT_TRUE(rows.GuardsIntact());
}

}  // namespace
