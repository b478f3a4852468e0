/*
 * Checks how measure building turns per-stave barline lists into the score's systems and barline
 * kinds, and how gap segments are registered with a nearby barline. The fixture sets up a page of
 * joined staves and creates their systems, tests add lines to the lists, and the build then
 * rewrites those lists in place while filling the page model. Assertions therefore look at both
 * sides: the system manager for columns and kinds, the lists for counts and edges. The last test
 * skips the fixture and drives the recognizer's own tables.
 */
#include <gtest/gtest.h>

#include "recognition/barlines/BarlineTable.h"
#include "recognition/driver/PageRecognizer.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {

// 300 dpi: small unit 4, large unit 50. Staves from x 300 to 2300.
struct TMeasuresFixture : TBuilderFixture {
    CPageRecognizer recognizer;
    // Separate from the recognizer's own table, so tests can fill it without any image being read;
    // Build passes it in explicitly.
    std::unique_ptr<TBarlineTable> barlines = std::make_unique<TBarlineTable>();

    // The order matters: the stave records must be filled before CreateSystems reads them. Each
    // stave but the last is joined to the one below, so all of them form one system.
    explicit TMeasuresFixture(int staves) {
        TBitmapInfoHeader header{};
        header.biSize = 40;
        header.biWidth = 2550;
        header.biHeight = 3300;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        recognizer.SetPage(header);
        barlines->Clear();
        BeginPage();
        table.staveCount = staves;
        for (int i = 0; i < staves; ++i)
            SetStave(table.records[i], 300, 2300, 500 + 250 * i, 5, 20, i + 1 < staves ? kStaveJoinedBelow : 0);
        builder->CreateSystems(table);
        recognizer.SetBuilder(builder.get());
    }
    // Adds a line to every stave's list.
    void Line(int left, int right, int kind) {
        for (int s = 0; s < table.staveCount; ++s) {
            TBarlineList& list = barlines->lists[s];
            // The count includes record 0, which holds it, so an empty list has count 1. Without
            // this step the insert below would aim at index 0, the count itself.
            if (list.Count() == 0) list.Count() = 1;
            const int y = 500 + 250 * s;
            list.Insert(list.Count(), TBarlineRecord{int16_t(left), int16_t(y), int16_t(right), int16_t(y + 80), int16_t(kind)});
        }
    }
    int Build() { return recognizer.MeasureBuilder().BuildMeasures(table, *barlines); }
    CSystemManager& Manager() { return *builder->GetPart()->GetSystemManager(); }
};

TEST(BuildMeasuresTest, CloseLinesFormOnePairAndFarLinesTwoBarlines) {
    struct TCase {
        int second, columns, count;
    } cases[] = {{828, 2, 4}, {832, 2, 5}};  // 7 and 8 small units after the first line
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.second);
        TMeasuresFixture f(1);
        f.Line(800, 803, kBarlineThin);
        f.Line(c.second, c.second + 3, kBarlineThin);
        f.Line(2296, 2300, kBarlineThin);
        EXPECT_EQ(f.Build(), 1);
        // A start line, the group or groups, the end line; barlines closer than half a stave
        // height share one place in the score.
        EXPECT_EQ(f.Manager().GetSystemCount(), c.columns);
        // Count 4 is three records in use plus the count's own; at 832 the second line stays a
        // separate group and makes it 5, while the columns remain 2.
        EXPECT_EQ(f.barlines->lists[0].Count(), c.count);
    }
}

TEST(BuildMeasuresTest, RepeatSignsSetTheBarlineKind) {
    struct TCase {
        int leftKind, rightKind, barlineKind;
    } cases[] = {
        {kBarlineThick, kBarlineThin | kBarlineDots, CBarlineChunk::kStartRepeat},  // code 136
        {kBarlineThin | kBarlineDots, kBarlineThick, CBarlineChunk::kEndRepeat},    // code 137
        {kBarlineThin, kBarlineThick, CBarlineChunk::kFinal},                       // code 132
        {kBarlineThin, kBarlineThin, CBarlineChunk::kDouble},                       // code 131
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.barlineKind);
        TMeasuresFixture f(1);
        // A thick line is 12 wide (800 to 812), a thin one 3. The second line starts 16 columns
        // after the first, four small units, so the two are close enough to form one group.
        f.Line(800, 803 + (c.leftKind & kBarlineThick ? 9 : 0), c.leftKind);
        f.Line(816, 819 + (c.rightKind & kBarlineThick ? 9 : 0), c.rightKind);
        f.Line(2296, 2300, kBarlineThin);
        f.Build();
        ASSERT_EQ(f.Manager().GetSystemCount(), 2);
        EXPECT_EQ(f.Manager().GetSystem(0)->GetBarline(false)->GetKind(), c.barlineKind);
    }
    // The codes are also converted directly, which covers the single and end-start repeat kinds
    // that the cases above do not build.
    EXPECT_EQ(BarlineKindFromCode(136), CBarlineChunk::kStartRepeat);
    EXPECT_EQ(BarlineKindFromCode(137), CBarlineChunk::kEndRepeat);
    EXPECT_EQ(BarlineKindFromCode(129), CBarlineChunk::kSingle);
    EXPECT_EQ(BarlineKindFromCode(140), CBarlineChunk::kEndStartRepeat);
}

TEST(BuildMeasuresTest, EveryStaveOfASystemEndsWithTheSameCount) {
    TMeasuresFixture f(3);
    f.Line(800, 803, kBarlineThin);
    f.Line(1500, 1503, kBarlineThin);
    f.Line(2296, 2300, kBarlineThin);
    // The start line is added only by the build, so record 2 is still the line at 1500 here. The
    // counts going in are 4, 3 and 4.
    f.barlines->lists[1].Remove(2);  // the middle stave misses a barline
    f.Build();
    for (int s = 1; s < 3; ++s) EXPECT_EQ(f.barlines->lists[s].Count(), f.barlines->lists[0].Count()) << s;
}

TEST(BuildMeasuresTest, SystemWithoutBarlinesKeepsOneColumn) {
    TMeasuresFixture f(2);
    f.Build();
    EXPECT_EQ(f.Manager().GetSystemCount(), 1);
    // Count 1 means no record in use: with no barlines given, the build adds no start or end line
    // either.
    for (int s = 0; s < 2; ++s) EXPECT_EQ(f.barlines->lists[s].Count(), 1) << s;
}

TEST(BuildMeasuresTest, StartLineIsAddedWhenTheFirstBarlineStandsFarInside) {
    TMeasuresFixture f(1);
    f.Line(800, 803, kBarlineThin);
    f.Line(2296, 2300, kBarlineThin);
    f.Build();
    const TBarlineList& list = f.barlines->lists[0];
    // Record 0's left is the list's count: the added start line and the two given lines make 3
    // records, plus one.
    ASSERT_EQ(list.records[0].left, 4);
    EXPECT_EQ(list.records[1].left, 300);
    EXPECT_EQ(list.records[1].right, 304);
    // The build also changes the given records: this left edge moves from 800 to 793.
    EXPECT_EQ(list.records[2].left, 800 - 4 - 3);
}

}  // namespace

namespace {

TEST(BuildMeasuresTest, AlignmentTakesTheSystemsOfThePageModel) {
    for (bool joinedInTable : {true, false}) {
        SCOPED_TRACE(joinedInTable);
        TMeasuresFixture f(2);
        // The page model holds one system of two staves whatever the table's links say now.
        if (!joinedInTable) f.table.records[0].systemFlags &= ~kStaveJoinedBelow;
        f.Line(2296, 2300, kBarlineThin);
        TBarlineList& upper = f.barlines->lists[0];
        // Inserted in front of the line at 2296 to keep the list in left-to-right order; the
        // counts are now 3 and 2.
        upper.Insert(1, TBarlineRecord{1200, 500, 1203, 580, kBarlineThin});  // in one stave only
        f.Build();
        EXPECT_EQ(f.Manager().GetSystemCount(), 1);
        EXPECT_EQ(f.barlines->lists[0].Count(), f.barlines->lists[1].Count());
    }
}

TEST(PageDriverTest, GapSegmentsNearABarlineAreRegisteredWithIt) {
    CPageRecognizer recognizer;
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = 600;
    header.biHeight = 400;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi, small unit 4
    ASSERT_EQ(recognizer.SetPage(header), 1);
    // A row of 600 one-bit pixels takes 75 bytes, padded to a multiple of four: 76.
    std::vector<uint8_t> bits(size_t(76) * 400, 0xFF);
    ASSERT_EQ(recognizer.BuildPageLists(bits.data()), 1);
    // Set by hand, as no staves are searched for here. It has to follow BuildPageLists, which
    // clears the page's lists.
    recognizer.StaveTable()->staveCount = 1;
    TBarlineList& barlines = recognizer.Barlines()->lists[0];
    barlines.Count() = 1;
    barlines.Insert(1, TBarlineRecord{500, 100, 504, 180, kBarlineThin});
    TBarlineList& gaps = recognizer.GapSegments()->lists[0];
    gaps.Count() = 1;
    for (int left : {491, 492, 508, 509, 500}) gaps.Insert(gaps.Count(), TBarlineRecord{int16_t(left), 60, int16_t(left + 3), 100, kBarlineThin});
    RegisterPageBarlines(*recognizer.StaveTable(), recognizer.SmallUnit(), recognizer.BarlineStage());
    std::vector<int> lefts;
    for (const auto& item : recognizer.RegisteredBarlines()) {
        EXPECT_EQ(item.stave, 0);
        lefts.push_back(item.rect[0]);
    }
    // Left edges 8 columns from the barline's 500, two small units, are kept; 491 and 509, at 9,
    // are dropped. The result is in ascending order although 500 was inserted last.
    EXPECT_EQ(lefts, (std::vector<int>{492, 500, 508}));
}

}  // namespace
