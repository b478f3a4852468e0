#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

// A recognizer of a blank 300 dpi page (u = 4) whose tables the tests fill by hand.
struct TBlankPage {
    qvtest::TPageBitmap bitmap{400, 300};
    CPageRecognizer recognizer;
    TStaveTable* table = nullptr;
    TBarlineTable* barlines = nullptr;

    explicit TBlankPage(int staves) {
        TBitmapInfoHeader header{};
        header.biWidth = 400;
        header.biHeight = 300;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
        table = recognizer.StaveTable();
        barlines = recognizer.Barlines();
        table->staveCount = staves;
        for (int i = 0; i < staves; ++i)
            table->records[i].systemFlags = (i > 0 ? 8 : 0) | (i + 1 < staves ? 4 : 0);
    }
    // Stave s's list: records of (left, width, kind).
    void List(int s, std::initializer_list<std::array<int, 3>> records) {
        TBarlineList& list = barlines->lists[s];
        list.Count() = 1;
        for (const auto& [left, width, kind] : records)
            list.Insert(list.Count(), {int16_t(left), 10, int16_t(left + width), 90, int16_t(kind)});
    }
    std::vector<int> Lefts(int s) const {
        std::vector<int> lefts;
        for (int j = 1; j < barlines->lists[s].Count(); ++j) lefts.push_back(barlines->lists[s].records[j].left);
        return lefts;
    }
    std::vector<int> Kinds(int s) const {
        std::vector<int> kinds;
        for (int j = 1; j < barlines->lists[s].Count(); ++j) kinds.push_back(barlines->lists[s].records[j].kind);
        return kinds;
    }
};

// A barline four of five staves share is inserted into the fifth, whose list ends before it, at the
// leftmost position found and u wide.
TEST(BarlineConsistencyTest, ABarlineMostStavesShareIsInsertedWhereItLacks) {
    TBlankPage page(5);
    for (int s = 0; s < 4; ++s) page.List(s, {{100, 3, 2}, {200 + s, 3, 2}});
    page.List(4, {{101, 3, 2}});
    EXPECT_EQ(page.recognizer.BarlineFinder().AlignSystemBarlines(*page.table, *page.barlines), 1);
    for (int s = 0; s < 5; ++s) EXPECT_EQ(page.Lefts(s), (std::vector<int>{100 + (s == 4), 200 + (s < 4 ? s : 0)})) << s;
    const TBarlineRecord& added = page.barlines->lists[4].records[2];
    EXPECT_EQ(added.right - added.left, 4);
}

// A barline found in one stave of three is no quorum of two: it goes; the others stay.
TEST(BarlineConsistencyTest, ABarlineOfOneStaveInThreeIsRemoved) {
    TBlankPage page(3);
    page.List(0, {{100, 3, 2}, {150, 3, 2}, {300, 3, 2}});
    page.List(1, {{100, 3, 2}, {300, 3, 2}});
    page.List(2, {{102, 3, 2}, {301, 3, 2}});
    page.recognizer.BarlineFinder().AlignSystemBarlines(*page.table, *page.barlines);
    EXPECT_EQ(page.Lefts(0), (std::vector<int>{100, 300}));
    EXPECT_EQ(page.Lefts(1), (std::vector<int>{100, 300}));
    EXPECT_EQ(page.Lefts(2), (std::vector<int>{102, 301}));
}

// The thin, weak and dot bits of an index follow the majority; thick and start stay each stave's.
TEST(BarlineConsistencyTest, TheVoteTakesThinWeakAndDotsFromTheMajority) {
    TBlankPage page(3);
    page.List(0, {{100, 3, 2 | 0x10}});
    page.List(1, {{100, 3, 4 | 2 | 0x10}});
    page.List(2, {{100, 3, 1}});
    page.recognizer.BarlineFinder().AlignSystemBarlines(*page.table, *page.barlines);
    EXPECT_EQ(page.Kinds(0), std::vector<int>{0x10 | 2});
    EXPECT_EQ(page.Kinds(1), std::vector<int>{0x10 | 4 | 2});
    EXPECT_EQ(page.Kinds(2), std::vector<int>{0x10 | 2});
    // Equally frequent values: the smallest wins.
    page.List(0, {{100, 3, 2}});
    page.List(1, {{100, 3, 4 | 0x10}});
    page.List(2, {{100, 3, 1 | 8}});
    page.recognizer.BarlineFinder().AlignSystemBarlines(*page.table, *page.barlines);
    EXPECT_EQ(page.Kinds(0), std::vector<int>{1});
    EXPECT_EQ(page.Kinds(1), std::vector<int>{4 | 1});
    EXPECT_EQ(page.Kinds(2), std::vector<int>{8 | 1});
}

// Dots against none: a tie keeps the dots, a majority decides otherwise.
TEST(BarlineConsistencyTest, ATieOnTheDotsKeepsThem) {
    struct TCase {
        std::vector<int> kinds, voted;
    } cases[] = {
        {{2 | 0x10, 2}, {2 | 0x10, 2 | 0x10}},
        {{2, 4 | 2 | 0x10}, {2 | 0x10, 4 | 2 | 0x10}},
        {{2 | 0x10, 2, 2}, {2, 2, 2}},
        {{2 | 0x10, 2 | 0x10, 2, 2}, {2 | 0x10, 2 | 0x10, 2 | 0x10, 2 | 0x10}},
        {{2, 1 | 0x10}, {2, 2}},  // no tie on the dots alone: the smallest wins
    };
    for (const TCase& t : cases) {
        const int n = int(t.kinds.size());
        TBlankPage page(n);
        for (int s = 0; s < n; ++s) page.List(s, {{100, 3, t.kinds[size_t(s)]}});
        page.recognizer.BarlineFinder().AlignSystemBarlines(*page.table, *page.barlines);
        for (int s = 0; s < n; ++s) EXPECT_EQ(page.Kinds(s), std::vector<int>{t.voted[size_t(s)]}) << n << " " << s;
    }
}

TEST(BarlineConsistencyTest, WidthClassesMakeIndicesThickOrThin) {
    struct TCase {
        const char* what;
        std::vector<std::array<int, 3>> lists[2];
        std::vector<int> kinds;
    } cases[] = {
        {"nearly equal widths: all thin", {{{100, 3, 4}, {300, 4, 1}, {500, 3, 2}}, {{100, 4, 2}, {300, 3, 2}, {500, 0, 0}}},
         {2, 2, 2}},
        {"two classes: thick by majority",
         {{{100, 3, 2}, {300, 12, 2}, {500, 3, 2}}, {{100, 3, 2}, {300, 12, 2}, {500, 12, 2}}},
         {2, 4, 2}},
    };
    for (const TCase& t : cases) {
        TBlankPage page(2);
        for (int s = 0; s < 2; ++s) {
            page.barlines->lists[s].Count() = 1;
            for (const auto& [left, width, kind] : t.lists[s])
                page.barlines->lists[s].Insert(page.barlines->lists[s].Count(),
                                               {int16_t(left), 10, int16_t(left + width), 90, int16_t(kind)});
        }
        page.recognizer.BarlineFinder().ClassifyBarlineWidths(0, 2);
        EXPECT_EQ(page.Kinds(0), t.kinds) << t.what;
    }
}

// An index empty (kind 0) in every stave is left alone.
TEST(BarlineConsistencyTest, AnIndexEmptyInEveryStaveKeepsItsKinds) {
    TBlankPage page(2);
    page.List(0, {{100, 3, 2}, {300, 3, 0}});
    page.List(1, {{100, 3, 2}, {300, 3, 0}});
    page.recognizer.BarlineFinder().ClassifyBarlineWidths(0, 2);
    EXPECT_EQ(page.Kinds(0), (std::vector<int>{2, 0}));
}

}  // namespace
