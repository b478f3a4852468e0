/*
 * Checks the arithmetic on a stave table without any page image: records are written by hand, then
 * the skew, the pair marks and the lookup of line positions are read back. Each test starts from a
 * cleared table and appends staves to it, so a record's index is the order in which it was put.
 * The skew is a stave's length divided by its drift, so a larger number means a flatter page and 0
 * means no tilt.
 */
#include <gtest/gtest.h>

#include <memory>

#include "recognition/staves/StaveTable.h"

namespace {

// A five-line stave from `left` to `right` whose top line runs from `top` to top + drift.
void PutStave(TStaveTable& table, int left, int right, int top, int drift) {
    // Appends at staveCount, so the table must be cleared before the first call.
    TStaveRecord& stave = table.records[table.staveCount++];
    stave.leftX = left;
    stave.rightX = right;
    stave.sampleCount = 2;
    stave.spacing = 20;
    for (int s = 0; s < 2; ++s) {
        stave.samples[s].x = s ? right : left;
        stave.samples[s].lineCount = 5;
        for (int k = 0; k < 5; ++k) stave.samples[s].y[k] = top + (s ? drift : 0) + 20 * k;
    }
}

std::unique_ptr<TStaveTable> NewTable() {
    auto table = std::make_unique<TStaveTable>();
    table->Clear();
    return table;
}

TEST(StaveTableTest, TheLayoutIsFixed) {
    // These are byte positions: adding, resizing or reordering a field ahead of them fails here.
    EXPECT_EQ(sizeof(TStaveTable), 22920u);
    EXPECT_EQ(offsetof(TStaveTable, records), 24u);
    EXPECT_EQ(offsetof(TStaveRecord, sampleCount), 76u);
    EXPECT_EQ(offsetof(TStaveRecord, samples), 96u);
    EXPECT_EQ(offsetof(TStaveRecord, ossiaMark), 92u);
}

TEST(StaveTableTest, ALongStaveDescendingTiltsThePageDown) {
    auto table = NewTable();
    PutStave(*table, 100, 1900, 300, 20);  // 1800 long, more than 16 large units of 50
    // Adding half the drift rounds the quotient: 1810 / 20 gives 90.
    EXPECT_EQ(ComputeStaveTableSkew(*table, 50), (1800 + 10) / 20);
    EXPECT_EQ(table->pageSkew, 90);
    EXPECT_EQ(table->records[0].topLineDrift, 20);
    // A short stave keeps its drift as it is.
    auto shortTable = NewTable();
    // 900 - 100 is 800, exactly 16 * 50, and the length must exceed that limit to count.
    PutStave(*shortTable, 100, 900, 300, 20);
    EXPECT_EQ(ComputeStaveTableSkew(*shortTable, 50), 0);
    EXPECT_EQ(shortTable->records[0].topLineDrift, 0);
}

TEST(StaveTableTest, SevenStavesDriftingUpAndOneLevelTiltThePageUp) {
    auto table = NewTable();
    for (int i = 0; i < 7; ++i) PutStave(*table, 100, 1900, 200 + 150 * i, -20);
    // The level stave is left out of the mean; counted as 0 it would pull -90 to about -79.
    PutStave(*table, 100, 1900, 1400, 0);
    // Each tilted stave: (1800 + 10) / -20 = -90.
    EXPECT_EQ(ComputeStaveTableSkew(*table, 50), -90);
    // Two level staves among three rising ones: no tilt.
    auto mixed = NewTable();
    for (int i = 0; i < 3; ++i) PutStave(*mixed, 100, 1900, 200 + 150 * i, -20);
    PutStave(*mixed, 100, 1900, 800, 0);
    PutStave(*mixed, 100, 1900, 950, 0);
    EXPECT_EQ(ComputeStaveTableSkew(*mixed, 50), 0);
}

TEST(StaveTableTest, TheMeanSkewRoundsHalfAwayFromZero) {
    auto table = NewTable();
    PutStave(*table, 0, 1000, 100, 20);  // (1000 + 10) / 20 = 50
    PutStave(*table, 0, 1020, 300, 20);  // (1020 + 10) / 20 = 51
    // The mean is 50.5, which plain integer division would cut to 50.
    EXPECT_EQ(ComputeStaveTableSkew(*table, 50), 51);
}

TEST(StaveTableTest, PairMarksSpreadWhenMoreThanHalfCarryThem) {
    // Four of six is more than half; three is exactly half and must not spread.
    for (const auto& [marked, expectAll] : {std::pair{4, true}, std::pair{3, false}}) {
        auto table = NewTable();
        for (int i = 0; i < 6; ++i) {
            PutStave(*table, 0, 1000, 100 + 150 * i, 0);
            table->records[i].systemFlags = i % 2 ? kStaveJoinedAbove : kStaveJoinedBelow;
            if (i < marked) table->records[i].barFlags = table->records[i].systemFlags;
        }
        MarkStaveTablePairs(*table);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(table->records[i].barFlags, expectAll || i < marked ? table->records[i].systemFlags : 0)
                << marked << " " << i;
    }
    // Not every system a pair: nothing changes.
    auto table = NewTable();
    for (int i = 0; i < 4; ++i) {
        PutStave(*table, 0, 1000, 100 + 150 * i, 0);
        table->records[i].barFlags = i % 2 ? kStaveJoinedAbove : kStaveJoinedBelow;
    }
    table->records[0].systemFlags = kStaveJoinedBelow;
    table->records[1].systemFlags = kStaveJoinedAbove | kStaveJoinedBelow;
    // Three of four marks remain, enough to spread, so only the systems that are not pairs prevent
    // it.
    table->records[3].barFlags = 0;
    MarkStaveTablePairs(*table);
    EXPECT_EQ(table->records[3].barFlags, 0);
}

TEST(StaveTableTest, TheReferenceReadsTheCurrentStave) {
    auto table = NewTable();
    PutStave(*table, 100, 500, 100, 0);
    PutStave(*table, 100, 500, 300, 8);
    // The reference takes the owning pointer's address, so it sees later changes to currentStave
    // and the reset.
    CStaveTableRef ref(&table);
    table->currentStave = 1;
    TStaffLineSample sample;
    sample.x = 900;
    // Beyond the right end the result is 0, yet x is pulled back to 500 and the rows there are
    // filled in.
    EXPECT_EQ(ref.GetStaffLinesAt(sample), 0);
    EXPECT_EQ(sample.x, 500);
    EXPECT_EQ(sample.y[0], 308);
    sample.x = 300;
    EXPECT_EQ(ref.GetStaffLinesAt(sample), 1);
    // Halfway between the samples, half the drift of 8 is added: 300 + 4.
    EXPECT_EQ(sample.y[0], 304);
    table.reset();
    EXPECT_EQ(ref.GetStaffLinesAt(sample), 0);
}

}  // namespace
