#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;
using Words = std::vector<uint16_t>;

struct TBuilt {
    TPageBitmap page;
    TPageMetrics metrics;
    CRleImage image;
    explicit TBuilt(TPageBitmap bitmap)
        : page(std::move(bitmap)), metrics{.geometry = page.geometry, .smallUnit = 4, .largeUnit = 50}, image(&metrics) {
        EXPECT_EQ(image.Rebuild(page.bits.data()), 1);
    }
};

Words RecordWords(const uint16_t* record) { return Words(record, record + record[0]); }

uint32_t IndexEntry(const uint16_t* list, int k) {
    uint32_t offset;
    std::memcpy(&offset, list + 2 * k, 4);
    return offset;
}

// The records of a list in order, reached by walking word 0 from the first.
std::vector<const uint16_t*> Walk(const uint16_t* list, int indexEntries, int lines) {
    std::vector<const uint16_t*> records;
    const uint16_t* record = list + 2 * indexEntries;
    for (int i = 0; i < lines; ++i, record += record[0]) records.push_back(record);
    return records;
}

// A run block grown step by step and cleared through its new size: each step keeps the words
// written before it and adds zeros; a step to its size or below changes nothing. The steps cover
// growth inside the capacity a doubling left and growth past it.
TEST(RleImageTest, RunBlockGrowsKeepingItsWordsAndZeroingTheNewOnes) {
    const std::vector<std::vector<size_t>> cases = {
        {0, 0},         // nothing from nothing
        {5},            // from empty
        {4, 4, 2},      // to its size, then below
        {3, 5, 6},      // reallocated to 6, then inside that capacity
        {4, 100, 101},  // past the doubling
        {1, 2, 4, 8, 16, 33},
    };
    for (const std::vector<size_t>& steps : cases) {
        TRunBlock block;
        size_t size = 0;
        for (const size_t words : steps) {
            SCOPED_TRACE(testing::Message() << "grown to " << words << " from " << size);
            for (size_t i = 0; i < size; ++i) block[i] = uint16_t(0xA000 + i);
            block.Grow(words);
            block.ClearThrough(words);
            const size_t grown = std::max(size, words);
            ASSERT_EQ(block.size(), grown);
            EXPECT_EQ(block.empty(), grown == 0);
            for (size_t i = 0; i < grown; ++i)
                ASSERT_EQ(block.data()[i], i < size ? uint16_t(0xA000 + i) : 0) << "word " << i;
            size = grown;
        }
    }
}

// Clearing reaches only as far as asked, once: words cleared and written stay through a later
// clear below them and through a growth past the capacity, and the next clear starts where the
// last one ended (the words past it, never written, read zero once reached).
TEST(RleImageTest, RunBlockClearsEachWordOnceAsFarAsAsked) {
    TRunBlock block;
    block.Grow(8);
    block.ClearThrough(3);
    for (size_t i = 0; i < 3; ++i) block[i] = uint16_t(0xB000 + i);
    block.ClearThrough(2);
    block.Grow(40);
    block.ClearThrough(6);
    for (size_t i = 3; i < 6; ++i) ASSERT_EQ(block.data()[i], 0) << "word " << i;
    for (size_t i = 3; i < 6; ++i) block[i] = uint16_t(0xC000 + i);
    block.ClearThrough(100);  // held to the size
    ASSERT_EQ(block.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        const uint16_t expected = i < 3 ? uint16_t(0xB000 + i) : i < 6 ? uint16_t(0xC000 + i) : 0;
        ASSERT_EQ(block.data()[i], expected) << "word " << i;
    }
}

TEST(RleImageTest, ABlankPageHoldsOneEmptyPairPerLine) {
    TBuilt built(TPageBitmap(2000, 40));
    const TPageGeometry& g = built.page.geometry;
    EXPECT_EQ(g.stride, 252);
    const auto rows = Walk(built.image.RowList(), 40 / 16 + 2, 40);
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(RecordWords(rows[size_t(y)]), (Words{10, uint16_t(y ? 10 : 0), 0, 0, 0, 0, 0, 0, 2016, 2016})) << y;
        EXPECT_EQ(built.image.GetRowRecord(y, built.image.RowList()), rows[size_t(y)]);
    }
    // Every column of the stride, the padding columns too.
    const auto columns = Walk(built.image.ColumnList(), 2000 / 16 + 4, 2016);
    for (int x = 0; x < 2016; ++x)
        ASSERT_EQ(RecordWords(columns[size_t(x)]), (Words{10, uint16_t(x ? 10 : 0), 0, 0, 0, 0, 0, 0, 40, 40})) << x;
    EXPECT_EQ(built.image.GetColumnRecord(1999, built.image.ColumnList()), columns[1999]);
    EXPECT_EQ(built.image.GetColumnRecord(2000, built.image.ColumnList()), nullptr);
    EXPECT_EQ(built.image.GetRowRecord(-1, built.image.RowList()), nullptr);
    EXPECT_EQ(built.image.GetRowRecord(40, built.image.RowList()), nullptr);
}

TEST(RleImageTest, RowAndColumnRecordsWordByWord) {
    // 20 pixels wide: a stride of 4 bytes, 32 pixel positions per row.
    TPageBitmap page = TPageBitmap::FromRows({
        "##..#...............",
        "....................",
        "...................#",
    });
    page.Fill(20, 1, 32, 2);  // row 1 black through its padding
    page.Fill(0, 1, 20, 2);
    TBuilt built(std::move(page));
    const auto rows = Walk(built.image.RowList(), 2, 3);
    EXPECT_EQ(RecordWords(rows[0]), (Words{14, 0, 3, 0, 0, 0, 0, 0, 0, 2, 4, 5, 32, 32}));
    // Black to the last padded pixel: the last pair ends at 32, no empty pair after it.
    EXPECT_EQ(RecordWords(rows[1]), (Words{10, 14, 32, 0, 0, 0, 0, 0, 0, 32}));
    EXPECT_EQ(RecordWords(rows[2]), (Words{12, 10, 1, 0, 0, 0, 0, 0, 19, 20, 32, 32}));
    const auto columns = Walk(built.image.ColumnList(), 20 / 16 + 4, 32);
    EXPECT_EQ(RecordWords(columns[0]), (Words{12, 0, 2, 0, 0, 0, 0, 0, 0, 2, 3, 3}));
    EXPECT_EQ(RecordWords(columns[2]), (Words{12, 12, 1, 0, 0, 0, 0, 0, 1, 2, 3, 3}));
    EXPECT_EQ(RecordWords(columns[19]), (Words{10, 12, 2, 0, 0, 0, 0, 0, 1, 3}));
    EXPECT_EQ(RecordWords(columns[25]), (Words{12, 12, 1, 0, 0, 0, 0, 0, 1, 2, 3, 3}));
}

TEST(RleImageTest, TheIndexReachesEverySixteenthRecord) {
    TPageBitmap page(70, 50);
    for (int i = 0; i < 50; ++i) page.Set((i * 7) % 70, i, true);
    TBuilt built(std::move(page));
    const auto rows = Walk(built.image.RowList(), 50 / 16 + 2, 50);
    for (int k = 0; k * 16 < 50; ++k)
        EXPECT_EQ(built.image.RowList() + IndexEntry(built.image.RowList(), k), rows[size_t(16 * k)]) << k;
    const auto columns = Walk(built.image.ColumnList(), 70 / 16 + 4, 96);
    for (int k = 0; k * 16 < 96; ++k)
        EXPECT_EQ(built.image.ColumnList() + IndexEntry(built.image.ColumnList(), k), columns[size_t(16 * k)]) << k;
    for (int y = 0; y < 50; ++y) EXPECT_EQ(built.image.GetRowRecord(y, built.image.RowList()), rows[size_t(y)]);
}

// Every run query on a noisy page against the pixels themselves.
TEST(RleImageTest, QueriesAgreeWithThePixels) {
    const TPageBitmap page = TPageBitmap::Noisy(77, 45, 7, 40);
    const TPageBitmap copy = page;
    auto black = [&](int x, int y) {
        return !((copy.bits[size_t(44 - y) * copy.geometry.stride + size_t(x >> 3)] >> (7 - (x & 7))) & 1);
    };
    TBuilt built(std::move(page));
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 77; ++x) {
            int16_t start = int16_t(x), end = 0;
            const int gap = built.image.GetRowRunAt(start, end, y);
            ASSERT_EQ(gap, black(x, y) ? 0 : 1) << x << "," << y;
            ASSERT_TRUE(start <= x && x < end) << x << "," << y;
            for (int i = start; i < end; ++i) ASSERT_EQ(black(i, y), !gap);
            if (start > 0) {
                ASSERT_EQ(black(start - 1, y), bool(gap));
            }
            if (end < 77) {
                ASSERT_EQ(black(end, y), bool(gap));
            }
            int16_t cy = int16_t(y), cend = 0;
            ASSERT_EQ(built.image.GetColumnRunAt(x, cy, cend), gap);
            ASSERT_TRUE(cy <= y && y < cend);
        }
    for (int y = 0; y < 45; ++y) {
        const uint16_t* record = built.image.GetRowRecord(y, built.image.RowList());
        for (int from = 0; from <= 77; from += 5)
            for (int to = from; to <= 77; to += 3) {
                int expected = 0;
                for (int x = from; x < to; ++x) expected += black(x, y);
                ASSERT_EQ(CRleImage::CountBlackInRange(from, to, record), expected) << from << "-" << to;
            }
    }
}

// Rows mostly white, their ink at the edges of bytes and of eight-byte words, in the last byte and
// the padding: every run the row lists hold agrees with the pixels, and a row's black count too.
TEST(RleImageTest, RowsWithLongWhiteStretchesAgreeWithThePixels) {
    const struct {
        int left, right;  // a black span of the row
    } rows[][3] = {
        {},                                    // blank
        {{0, 1}},                              // the first pixel
        {{63, 64}, {64, 65}},                  // both sides of a word's edge, as one run
        {{60, 140}},                           // across two words
        {{7, 8}, {71, 72}, {299, 300}},        // last pixels of bytes, the last of the page
        {{128, 136}, {200, 201}, {250, 320}},  // a whole byte; black into the padding
        {{1, 299}},                            // black nearly throughout
    };
    TPageBitmap page(300, int(std::size(rows)));
    for (size_t y = 0; y < std::size(rows); ++y)
        for (const auto& span : rows[y])
            if (span.right > span.left) page.Fill(span.left, int(y), span.right, int(y) + 1);
    const TPageBitmap copy = page;
    auto black = [&](int x, int y) {
        return !((copy.bits[size_t(copy.geometry.height - 1 - y) * copy.geometry.stride + size_t(x >> 3)] >>
                  (7 - (x & 7))) &
                 1);
    };
    TBuilt built(std::move(page));
    for (int y = 0; y < int(std::size(rows)); ++y) {
        SCOPED_TRACE(y);
        int count = 0;
        for (int x = 0; x < 300; ++x) {
            count += black(x, y);
            int16_t start = int16_t(x), end = 0;
            const int gap = built.image.GetRowRunAt(start, end, y);
            ASSERT_EQ(gap, black(x, y) ? 0 : 1) << x;
            for (int i = start; i < std::min<int>(end, 300); ++i) ASSERT_EQ(black(i, y), !gap) << i;
            if (start > 0) ASSERT_EQ(black(start - 1, y), bool(gap)) << x;
            if (end < 300) ASSERT_EQ(black(end, y), bool(gap)) << x;
        }
        EXPECT_EQ(CRleImage::CountBlackInRange(0, 300, built.image.GetRowRecord(y, built.image.RowList())),
                  count);
    }
}

// Each band of a column record counts what a range count of its rows counts: bands of one row,
// empty bands between equal rows, rows beyond the column's ends and a single band; a hint, right or
// wrong, changes neither the counts nor the run found.
TEST(RleImageTest, BandCountsEqualRangeCounts) {
    const TPageBitmap page = TPageBitmap::Noisy(23, 61, 5, 35);
    TBuilt built(std::move(page));
    const std::vector<std::vector<int>> rowSets = {
        {0, 61}, {0, 1, 2, 3, 60, 61}, {5, 5, 9, 9, 40}, {-4, 10, 30, 70}, {30, 31}, {61, 80}, {-9, 0}, {12},
    };
    for (int x = 0; x < 23; ++x) {
        const uint16_t* record = built.image.GetColumnRecord(x, built.image.ColumnList());
        for (const std::vector<int>& rows : rowSets) {
            std::vector<int16_t> bands(rows.size(), int16_t(-1));
            CRleImage::CountBlackInBands(rows.data(), int(rows.size()), record, bands.data());
            for (size_t j = 0; j + 1 < rows.size(); ++j)
                ASSERT_EQ(bands[j], CRleImage::CountBlackInRange(rows[j], rows[j + 1], record))
                    << "column " << x << ", rows " << rows[j] << "-" << rows[j + 1];
            EXPECT_EQ(bands.back(), -1) << "only count - 1 bands are written";
            const int found = CRleImage::CountBlackInBands(rows.data(), int(rows.size()), record, bands.data());
            for (const int hint : {-1, 0, 1, 2, 3, 7, 40}) {
                std::vector<int16_t> hinted(rows.size(), int16_t(-1));
                const bool noBand = rows.size() < 2;  // the hint comes back
                EXPECT_EQ(CRleImage::CountBlackInBands(rows.data(), int(rows.size()), record, hinted.data(), hint),
                          noBand ? hint : found)
                    << "column " << x << ", hint " << hint;
                EXPECT_EQ(hinted, bands) << "column " << x << ", hint " << hint;
            }
        }
    }
}

// Columns whose runs crowd one part of the column: every row's run, read from the column's text
// (top to bottom), is found whether it lies far above or far below where an even spread of the runs
// would put it.
TEST(RleImageTest, RunsCrowdedInPartOfAColumnAreFoundFromEveryRow) {
    const std::string dots(44, '.');
    const std::string crowded = "#.#.#.#.#.##.#.#..#.";
    const std::string columns[] = {
        crowded + dots + "##..",
        "..##" + dots + std::string(crowded.rbegin(), crowded.rend()),
        std::string(30, '.') + "###" + std::string(31, '.'),
        "#" + dots + crowded.substr(0, 18) + "#",
    };
    for (const std::string& column : columns) {
        const int height = int(column.size());
        TPageBitmap page(1, height);
        for (int y = 0; y < height; ++y)
            if (column[size_t(y)] == '#') page.Fill(0, y, 1, y + 1);
        TBuilt built(std::move(page));
        for (int y = 0; y < height; ++y) {
            int from = y, to = y + 1;
            while (from > 0 && column[size_t(from - 1)] == column[size_t(y)]) --from;
            while (to < height && column[size_t(to)] == column[size_t(y)]) ++to;
            int16_t start = int16_t(y), end = 0;
            ASSERT_EQ(built.image.GetColumnRunAt(0, start, end), column[size_t(y)] == '#' ? 0 : 1)
                << column << " " << y;
            EXPECT_EQ(start, from) << column << " " << y;
            EXPECT_EQ(end, to) << column << " " << y;
        }
    }
}

TEST(RleImageTest, RunQueriesAtAndBeyondTheEdges) {
    TBuilt built(TPageBitmap::FromRows({"##..#...", "..###..."}));
    struct TCase {
        int x, y, result, start, end;
    };
    const TCase cases[] = {
        {0, 0, 0, 0, 2}, {0, 1, 1, 0, 2}, {3, 0, 1, 2, 4}, {6, 1, 1, 5, 8},
        {8, 0, 1, 8, 8}, {-1, 0, 1, 0, 0}, {3, -1, 1, 0, 0}, {3, 2, 1, 0, 0},
    };
    for (const TCase& c : cases) {
        int16_t start = int16_t(c.x), end = -5;
        EXPECT_EQ(built.image.GetRowRunAt(start, end, c.y), c.result) << c.x << "," << c.y;
        EXPECT_EQ(start, c.start) << c.x << "," << c.y;
        EXPECT_EQ(end, c.end) << c.x << "," << c.y;
    }
    int16_t y = 1, end = 0;
    EXPECT_EQ(built.image.GetColumnRunAt(3, y, end), 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(end, 2);
    y = 0;
    EXPECT_EQ(built.image.GetColumnRunAt(3, y, end), 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(end, 1);
    y = 2;
    EXPECT_EQ(built.image.GetColumnRunAt(3, y, end), 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(end, 2);
    const uint16_t* row = built.image.GetRowRecord(1, built.image.RowList());
    EXPECT_EQ(CRleImage::CountBlackInRange(5, 5, row), 0);
    EXPECT_EQ(CRleImage::CountBlackInRange(0, 2, row), 0);  // ends at the run's start
    EXPECT_EQ(CRleImage::CountBlackInRange(3, 100, row), 2);
}

TEST(RleImageTest, ProfilesOfRectangles) {
    TBuilt built(TPageBitmap::FromRows({"#.......", "##......", "........", "###....."}));
    int16_t buffer[8];
    int min = -1, max = -1, mean = -1;
    // Rows 0 and 1: values 1 and 2, mean rounded half up to 2.
    EXPECT_EQ(built.image.GetRowProfile({0, 0, 8, 2}, min, max, mean, buffer, built.image.RowList()), 1);
    EXPECT_EQ((std::vector<int>{buffer[0], buffer[1], min, max, mean}), (std::vector<int>{1, 2, 1, 2, 2}));
    // A bottom at the height is inside; one more is not.
    EXPECT_EQ(built.image.GetRowProfile({0, 0, 8, 4}, min, max, mean, buffer, built.image.RowList()), 3);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(built.image.GetRowProfile({0, 0, 8, 5}, min, max, mean, buffer, built.image.RowList()), 0);
    EXPECT_EQ((std::vector<int>{min, max, mean}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(built.image.GetColumnProfile({0, 0, 4, 4}, min, max, mean, buffer, built.image.ColumnList()), 3);
    EXPECT_EQ((std::vector<int>{buffer[0], buffer[1], buffer[2], buffer[3], mean}), (std::vector<int>{3, 2, 1, 0, 2}));
}

// Counted along the rows, runs cut by the window's sides count only inside it; a wide window's
// column profile is counted so.
TEST(RleImageTest, ColumnProfileAlongRows) {
    TBuilt built(TPageBitmap::FromRows({"..####..#.", ".#......##", "###.#....."}));
    const std::vector<int> expected{2, 2, 1, 2, 1, 0, 0, 2};
    int16_t buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    built.image.GetColumnProfileAlongRows({1, 0, 9, 3}, buffer);
    EXPECT_EQ(std::vector<int>(buffer, buffer + 8), expected);
    int min = -1, max = -1, mean = -1;
    std::fill(buffer, buffer + 8, int16_t(9));
    EXPECT_EQ(built.image.GetColumnProfile({1, 0, 9, 3}, min, max, mean, buffer, built.image.ColumnList()), 2);
    EXPECT_EQ(std::vector<int>(buffer, buffer + 8), expected);
    EXPECT_EQ((std::vector<int>{min, max, mean}), (std::vector<int>{0, 2, 1}));
}

// Counted along the rows whatever the window's shape, a column profile and its minimum, maximum and
// mean equal the search in each column's record; windows reaching outside the image are refused.
TEST(RleImageTest, ColumnProfileByRowsEqualsTheColumnSearch) {
    const TPageBitmap page = TPageBitmap::Noisy(40, 30, 11, 45);
    TBuilt built(std::move(page));
    const TShortRect windows[] = {{0, 0, 40, 30}, {3, 2, 7, 29}, {17, 0, 18, 30}, {0, 29, 40, 30}, {39, 5, 40, 6},
                                  {12, 4, 31, 9}};
    for (const TShortRect& w : windows) {
        int16_t byRows[40], byColumns[40];
        int rowStats[3] = {-1, -1, -1}, columnStats[3] = {-1, -1, -1};
        const int spread = built.image.GetColumnProfileByRows(w, rowStats[0], rowStats[1], rowStats[2], byRows);
        // One column at a time: the search in that column's record.
        int16_t scratch[1];
        int unused = 0;
        for (int x = w.left; x < w.right; ++x) {
            const TShortRect column{int16_t(x), w.top, int16_t(x + 1), w.bottom};
            int value = 0;
            built.image.GetColumnProfile(column, unused, value, unused, scratch, built.image.ColumnList());
            byColumns[x - w.left] = int16_t(value);
        }
        const int width = w.right - w.left;
        columnStats[0] = *std::min_element(byColumns, byColumns + width);
        columnStats[1] = *std::max_element(byColumns, byColumns + width);
        int sum = 0;
        for (int i = 0; i < width; ++i) sum += byColumns[i];
        columnStats[2] = (sum + width / 2) / width;
        EXPECT_EQ(std::vector<int>(byRows, byRows + width), std::vector<int>(byColumns, byColumns + width))
            << w.left << "," << w.top;
        EXPECT_EQ(std::vector<int>(rowStats, rowStats + 3), std::vector<int>(columnStats, columnStats + 3))
            << w.left << "," << w.top;
        EXPECT_EQ(spread, columnStats[1] - columnStats[0]);
    }
    for (const TShortRect& outside : {TShortRect{-1, 0, 4, 30}, TShortRect{0, 0, 41, 3}, TShortRect{0, 20, 4, 31},
                                      TShortRect{5, 5, 5, 9}}) {
        int min = -1, max = -1, mean = -1;
        int16_t buffer[41];
        EXPECT_EQ(built.image.GetColumnProfileByRows(outside, min, max, mean, buffer), 0);
        EXPECT_EQ((std::vector<int>{min, max, mean}), (std::vector<int>{0, 0, 0}));
    }
}

TEST(RleImageTest, RectangleHelpers) {
    TShortRect a, b, out{9, 9, 9, 9};
    SetShortRect(a, 0, 0, 10, 10);
    SetShortRect(b, 5, 20, 15, 30);
    EXPECT_EQ(ShortRectsOverlapInX(a, b), 1);
    EXPECT_EQ(IntersectShortRects(out, a, b), 0);
    EXPECT_EQ(out, (TShortRect{5, 20, 10, 10}));
    EXPECT_EQ(UnionShortRects(out, a, b), 1);
    EXPECT_EQ(out, (TShortRect{0, 0, 15, 30}));
    const TShortRect empty{3, 3, 3, 8};
    EXPECT_TRUE(IsShortRectEmpty(empty));
    EXPECT_EQ(ShortRectsOverlapInX(a, empty), 0);
    EXPECT_EQ(UnionShortRects(out, a, empty), 0);
    EXPECT_EQ(out, (TShortRect{0, 0, 15, 30}));
    EXPECT_EQ(OffsetShortRect(b, -5, 2), 1);
    EXPECT_EQ(b, (TShortRect{0, 22, 10, 32}));
    SetShortRect(b, 10, 0, 20, 5);
    EXPECT_EQ(ShortRectsOverlapInX(a, b), 1);  // b.left at a.right is outside, but a.right lies in b
}

TEST(RleImageTest, StaffLinesBetweenSamples) {
    TStaveRecord stave{};
    stave.leftX = 100;
    stave.rightX = 300;
    stave.sampleCount = 3;
    const int xs[3] = {100, 200, 300};
    for (int s = 0; s < 3; ++s) {
        stave.samples[s].x = xs[s];
        stave.samples[s].lineCount = 5;
        stave.samples[s].extra = 7 + s;
        for (int k = 0; k < 5; ++k) stave.samples[s].y[k] = 50 + 10 * k + 4 * s;
    }
    TStaffLineSample sample;
    sample.x = 100;
    EXPECT_EQ(InterpolateStaffLines(sample, stave), 0);
    EXPECT_EQ(sample.y[0], 50);
    EXPECT_EQ(sample.extra, 7);
    sample = {};
    sample.x = 101;
    EXPECT_EQ(InterpolateStaffLines(sample, stave), 1);
    EXPECT_EQ(sample.x, 101);
    EXPECT_EQ(sample.y[4], 90);  // 90 + 4 · 1 / 100, truncated
    sample.x = 250;
    EXPECT_EQ(InterpolateStaffLines(sample, stave), 1);
    EXPECT_EQ(sample.y[0], 56);
    EXPECT_EQ(sample.extra, 8);
    sample.x = 400;
    EXPECT_EQ(InterpolateStaffLines(sample, stave), 0);
    EXPECT_EQ(sample.x, 300);
    EXPECT_EQ(sample.y[0], 58);
}

// Between two samples a line lies at the nearest row: the samples of a turned page's stave (its
// lines 771 at x 728 and 774 at x 1301, falling; 774 and 771, rising) put it at 772.8 and 772.2 at
// x 1070, where the drawn line's middle row is 773 and 772. Halves round away from the first sample.
TEST(RleImageTest, StaffLinesBetweenSamplesLieAtTheNearestRow) {
    struct TCase {
        int leftX, rightX, x0, x1;  // the stave's ends and the samples' columns
        int first, second, x, y;
    } cases[] = {{700, 1400, 728, 1301, 771, 774, 1070, 773}, {700, 1400, 728, 1301, 774, 771, 1070, 772},
                 {700, 1400, 728, 1301, 771, 774, 900, 772},  {0, 100, 0, 100, 100, 101, 50, 101},
                 {0, 100, 0, 100, 101, 100, 50, 100},         {0, 100, 0, 100, 100, 101, 49, 100}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.x);
        TStaveRecord stave{};
        stave.leftX = c.leftX;
        stave.rightX = c.rightX;
        stave.sampleCount = 2;
        stave.samples[0].x = c.x0;
        stave.samples[1].x = c.x1;
        for (int s = 0; s < 2; ++s) {
            stave.samples[s].lineCount = 1;
            stave.samples[s].y[0] = s == 0 ? c.first : c.second;
        }
        TStaffLineSample sample{};
        sample.x = c.x;
        EXPECT_EQ(InterpolateStaffLines(sample, stave), 1);
        EXPECT_EQ(sample.y[0], c.y);
    }
}

// Dirt of one pixel, each case a page before and after the pass ('#' black). Only a white pixel
// black on all four sides is a pinhole: a notch open on one side and a hole of two pixels stay.
// Padding pixels past the width, black in one case, are not ink to their neighbours and stay as
// they are. The pass counts the pixels it changed.
TEST(RleImageTest, PinholesAreFilledAndLoneSpecksCleared) {
    struct TCase {
        const char* name;
        std::vector<std::string> before, after;
        bool blackPadding;
        size_t changed;
    };
    const TCase cases[] = {
        {"a pinhole in a dot",
         {".......", "..###..", ".##.##.", ".#####.", "..###..", "......."},
         {".......", "..###..", ".#####.", ".#####.", "..###..", "......."}, false, 1},
        {"a pinhole in a stem three pixels wide",
         {"..###..", "..#.#..", "..###.."},
         {"..###..", "..###..", "..###.."}, false, 1},
        {"pinholes in the last pixel of a byte and the first of another",
         {"......###......###......", "......#.#......#.#......", "......###......###......"},
         {"......###......###......", "......###......###......", "......###......###......"}, false, 2},
        {"a notch open on one side",
         {"#.#", "#.#", "###"},
         {"#.#", "#.#", "###"}, false, 0},
        {"a hole of two pixels",
         {"####", "#..#", "####"},
         {"####", "#..#", "####"}, false, 0},
        {"a lone speck goes, a pair touching at a corner stays",
         {"......", ".#....", "......", "...#..", "....#.", "......"},
         {"......", "......", "......", "...#..", "....#.", "......"}, false, 1},
        {"a white row between two bars stays open",
         {"######", "......", "######"},
         {"######", "......", "######"}, false, 0},
        {"a speck in the last column beside black padding",
         {"..........", ".........#", ".........."},
         {"..........", "..........", ".........."}, true, 1},
        {"a pinhole and a speck past a stretch of white bytes",
         {std::string(100, '.'), std::string(70, '.') + "###" + std::string(16, '.') + "#" + std::string(10, '.'),
          std::string(70, '.') + "#.#" + std::string(27, '.'), std::string(70, '.') + "###" + std::string(27, '.'),
          std::string(100, '.')},
         {std::string(100, '.'), std::string(70, '.') + "###" + std::string(27, '.'),
          std::string(70, '.') + "###" + std::string(27, '.'), std::string(70, '.') + "###" + std::string(27, '.'),
          std::string(100, '.')},
         false, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = [&](const std::vector<std::string>& rows) {
            TPageBitmap bitmap = TPageBitmap::FromRows(rows);
            if (c.blackPadding)
                for (int y = 0; y < bitmap.geometry.height; ++y)
                    for (int x = bitmap.geometry.width; x < 8 * bitmap.geometry.stride; ++x) bitmap.Set(x, y, true);
            return bitmap;
        };
        TPageBitmap cleaned = page(c.before);
        EXPECT_EQ(CleanPageSpecks(cleaned.geometry, cleaned.bits.data()), c.changed);
        EXPECT_EQ(cleaned.bits, page(c.after).bits);
    }
}

}  // namespace
