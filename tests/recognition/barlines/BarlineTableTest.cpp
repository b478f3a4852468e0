#include <gtest/gtest.h>

#include <cstddef>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

// Other stages index the lists by bytes: stave i at 1,500·i, record j at 1,500·i + 10·j, the
// kind the fifth word.
TEST(BarlineTableTest, ListsAndRecordsSitAtFixedOffsets) {
    TBarlineTable table{};
    const auto* base = reinterpret_cast<const char*>(&table);
    EXPECT_EQ(reinterpret_cast<const char*>(&table.lists[7].records[3]) - base, 1500 * 7 + 10 * 3);
    EXPECT_EQ(reinterpret_cast<const char*>(&table.lists[35].records[149].kind) - base, 53998);
    EXPECT_EQ(&table.lists[2].Count(), &table.lists[2].records[0].left);
    EXPECT_EQ(&table.lists[2].Word(4), &table.lists[2].records[0].kind);
}

TEST(BarlineTableTest, InsertAndRemoveShiftTheLaterRecords) {
    TBarlineList list{};
    EXPECT_EQ(list.Used(), 0);
    EXPECT_TRUE(list.Insert(1, {10, 0, 14, 50, 2}));  // an empty list (count 0) takes record 1
    EXPECT_TRUE(list.Insert(2, {30, 0, 34, 50, 4}));
    EXPECT_TRUE(list.Insert(2, {20, 0, 24, 50, 2}));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.records[2].left, 20);
    EXPECT_EQ(list.records[3].left, 30);
    EXPECT_FALSE(list.Insert(5, {}));  // beyond the end
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.records[1].left, 20);
    EXPECT_EQ(list.records[2].left, 30);
    EXPECT_EQ(list.records[3].left, 30);  // the old last record stays behind the count
    EXPECT_FALSE(list.Remove(3));
    list.Count() = kBarlineListRecords;
    EXPECT_FALSE(list.Insert(2, {}));  // full
}

// Page preparation gives every page two zero-filled tables; a page's leftovers are cleared.
TEST(BarlineTableTest, EveryPageStartsWithTwoClearedTables) {
    qvtest::TPageBitmap page(300, 200);
    TBitmapInfoHeader header{};
    header.biWidth = 300;
    header.biHeight = 200;
    header.biBitCount = 1;
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(header), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    ASSERT_NE(recognizer.Barlines(), nullptr);
    ASSERT_NE(recognizer.GapSegments(), nullptr);
    ASSERT_NE(recognizer.Barlines(), recognizer.GapSegments());
    recognizer.Barlines()->lists[3].Count() = 5;
    recognizer.GapSegments()->lists[0].records[2].kind = 4;
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    EXPECT_EQ(recognizer.Barlines()->lists[3].Count(), 0);
    EXPECT_EQ(recognizer.GapSegments()->lists[0].records[2].kind, 0);
    recognizer.ReleasePage();
    EXPECT_EQ(recognizer.Barlines(), nullptr);
}

}  // namespace
