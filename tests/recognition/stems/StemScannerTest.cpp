#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/stems/StemScanner.h"
#include "tests/recognition/stems/StemTestSupport.h"

namespace {

using qvtest::TStemPage;
using Rects = std::vector<TShortRect>;

// A stave with lines at y 60 … 100 (space 10, so height threshold 4, gap tolerance 3, widths up
// to 5) over x 10 … 230 of a 240 × 300 page; the bands above, on and below it. A stave below at
// y 160 … 200 and one above at y 10 … 30 are listed but not drawn.
struct TScanFixture {
    TStemPage page{240, 300};
    std::unique_ptr<CStemScanner> scanner;
    std::vector<int16_t> profiles[2];
    TShortRect bands[3] = {{10, 0, 230, 58}, {10, 40, 230, 120}, {10, 102, 230, 300}};
    bool withAbove = false;
    bool withBelow = false;
    CLocMgrClef clefs;

    // Without ink the page's run lists are not built: the tests of geometry alone need none.
    explicit TScanFixture(const std::function<void(qvtest::TPageBitmap&)>& draw = {}, bool ink = true) {
        page.AddStave(10, 5, 10, 230, false);
        page.AddStave(60, 10, 10, 230, true);
        page.AddStave(160, 10, 10, 230, false);
        if (draw) draw(page.page);
        if (ink) page.Build();
        scanner = std::make_unique<CStemScanner>(page.image.get(), nullptr);
        // Past the profile's values a column of great height: read, it would make a stem there.
        for (auto& p : profiles) p.assign(400, 1000);
    }
    CStemScanner& Run() {
        scanner->SetStave(1);
        scanner->SetManagers(nullptr, &clefs);
        const TStaveRecord* records = page.table->records;
        scanner->Run(withAbove ? &records[0] : nullptr, &records[1], withBelow ? &records[2] : nullptr,
                     profiles[0].data(), profiles[1].data(), bands);
        return *scanner;
    }
    Rects Found() {
        Run();
        Rects found;
        for (int i = 0; i < scanner->Count(); ++i) found.push_back(scanner->Candidate(i));
        return found;
    }
};

TEST(StemScannerTest, ThresholdsComeFromTheStave) {
    TScanFixture f;
    f.Run();
    EXPECT_EQ(f.scanner->HeightThreshold(), 4);
    EXPECT_EQ(f.scanner->GapTolerance(), 3);
    EXPECT_EQ(f.scanner->MaximumWidth(), 6);
    // A thick-lined stave allows wider strokes: (30 / 5 + 2) × 1.3.
    f.page.table->records[1].lineThickness = 30;
    f.Run();
    EXPECT_EQ(f.scanner->MaximumWidth(), 10);
}

TEST(StemScannerTest, StrokesBecomeCandidatesByHeightGapsAndWidth) {
    struct TCase {
        const char* name;
        std::function<void(qvtest::TPageBitmap&)> draw;
        Rects expected;
    } cases[] = {
        // Joined across the staff lines it touches.
        {"a stem on the stave", [](auto& p) { p.Fill(50, 61, 52, 100); }, {{50, 60, 52, 101}}},
        {"a gap of 0.2 spaces is bridged",
         [](auto& p) {
             p.Fill(50, 130, 52, 165);
             p.Fill(50, 167, 52, 200);
         },
         {{50, 130, 52, 200}}},
        {"a gap of 0.5 spaces splits it",
         [](auto& p) {
             p.Fill(50, 130, 52, 165);
             p.Fill(50, 170, 52, 200);
         },
         {{50, 170, 52, 200}, {50, 130, 52, 165}}},
        {"as tall as a space is too short", [](auto& p) { p.Fill(50, 130, 52, 140); }, {}},
        {"five columns pass", [](auto& p) { p.Fill(50, 130, 55, 200); }, {{50, 130, 55, 200}}},
        {"six columns are too wide", [](auto& p) { p.Fill(50, 130, 56, 200); }, {}},
        {"seven columns fail also without gap tolerance", [](auto& p) { p.Fill(50, 130, 57, 200); }, {}},
        // Ordered by descending left edge.
        {"three stems right to left",
         [](auto& p) {
             for (int x : {30, 120, 80}) p.Fill(x, 130, x + 2, 190);
         },
         {{120, 130, 122, 190}, {80, 130, 82, 190}, {30, 130, 32, 190}}},
        {"a stem at the bands' last column", [](auto& p) { p.Fill(229, 130, 230, 200); }, {{229, 130, 230, 200}}},
        // Between and under two beams, a stem that steps a column left: columns 50 and 51 each
        // rise by 4 only, column 51 holds the stem over its whole height.
        {"a stem stepping a column sideways between beams",
         [](auto& p) {
             p.Fill(20, 130, 100, 140);
             p.Fill(20, 144, 100, 154);
             p.Fill(51, 140, 53, 144);
             p.Fill(50, 154, 52, 158);
         },
         {{51, 130, 52, 158}}},
        // A stroke's tail against a stem's left side rises over columns 50 and 51 into the stem:
        // that rise goes on, so it is the stem's own edge and adds no column to it.
        {"a tail against a stem adds no column",
         [](auto& p) {
             p.Fill(50, 130, 51, 133);
             p.Fill(51, 130, 52, 136);
             p.Fill(52, 130, 54, 200);
         },
         {{52, 130, 54, 200}}},
        // A letter against a stem's left side, in other rows: its columns hold more ink than the
        // stem's, so the profile never rises into the stem; the stem is found by its fall.
        {"a stem against a taller letter in other rows",
         [](auto& p) {
             p.Fill(42, 230, 50, 295);
             p.Fill(50, 130, 52, 190);
         },
         {{50, 130, 52, 190}}},
        // A stroke along a taller blot's edge, apart from it by three pinholes only: no stem.
        {"a stroke along a blot's edge",
         [](auto& p) {
             p.Fill(42, 125, 50, 195);
             for (int y : {140, 160, 180}) p.Set(49, y, false);
             p.Fill(50, 130, 52, 190);
         },
         {}},
        // A curve's side beside other ink of its columns (a clef's bowl under its loop): the
        // profile rises by 4 at column 50 and by 1 more at column 51, a rise that tails off.
        {"a curve's side rising mostly in one column",
         [](auto& p) {
             p.Fill(40, 105, 50, 121);
             p.Fill(50, 140, 51, 160);
             p.Fill(51, 139, 52, 160);
             p.Fill(52, 140, 53, 160);
         },
         {}},
    };
    for (const TCase& c : cases) {
        TScanFixture f(c.draw);
        EXPECT_EQ(f.Found(), c.expected) << c.name;
    }
}

// Found by its fall alone beside a taller letter, a stroke is as wide as half a staff line at
// least: on a stave of lines 3 rows thick a single column is none, two are a stem.
TEST(StemScannerTest, AStrokeFoundByItsFallIsHalfAStaffLineWide) {
    for (const auto& [width, expected] : {std::pair{1, Rects{}}, std::pair{2, Rects{{50, 130, 52, 190}}}}) {
        TScanFixture f([width = width](auto& p) {
            p.Fill(42, 230, 52 - width, 295);
            p.Fill(52 - width, 130, 52, 190);
        });
        f.page.table->records[1].lineThickness = 15;
        EXPECT_EQ(f.Found(), expected) << width;
    }
}

TEST(StemScannerTest, EdgesAreSoughtOnlyWithinTheRegionsProfile) {
    // A stroke just right of the band and one in its last column; the buffers hold 1000 past the
    // band's 220 values.
    TScanFixture f([](auto& p) {
        p.Fill(230, 130, 232, 200);
        p.Fill(200, 130, 202, 200);
    });
    f.Run();
    EXPECT_EQ(f.scanner->ScanRegion({10, 102, 230, 300}), 1);
    EXPECT_EQ(f.scanner->EdgeAt(219), 0);
    EXPECT_EQ(f.scanner->EdgeAt(189), 1);  // column 199 to 200
    EXPECT_EQ(f.scanner->EdgeAt(220), 0);
    EXPECT_EQ(f.scanner->EdgeAt(-1), 0);
}

TEST(StemScannerTest, AStemAtThePagesRightEdgeKeepsItsHeight) {
    // The columns grown into lie past the page.
    TScanFixture f([](auto& p) { p.Fill(237, 130, 239, 200); });
    for (TShortRect& band : f.bands) band.right = 240;
    EXPECT_EQ(f.Found(), (Rects{{237, 130, 239, 200}}));
}

TEST(StemScannerTest, ARegionWithoutATallColumnHasNoStem) {
    TScanFixture f([](auto& p) { p.Fill(50, 200, 52, 203); });
    f.Run();
    EXPECT_EQ(f.scanner->ScanRegion({10, 190, 230, 220}), 0);
    EXPECT_EQ(f.scanner->ScanRegion({10, 40, 230, 120}), 1);
}

TEST(StemScannerTest, AStrokeBelongsToTheNearerStave) {
    struct TCase {
        TShortRect stroke;
        bool above, below;
        bool belongs;
    } cases[] = {
        {{50, 70, 52, 90}, true, true, true},     // between the lines
        {{50, 70, 52, 170}, false, true, true},   // 10 below the next stave's top, 30 above this bottom
        {{50, 90, 52, 190}, false, true, false},  // 30 below, 10 above
        {{50, 90, 52, 190}, false, false, true},  // nothing below
        {{50, 35, 52, 55}, true, false, true},    // 5 over this stave, 5 under the one above
        {{50, 33, 52, 50}, true, false, false},   // 10 over this stave, 3 under the one above
        {{50, 110, 52, 150}, false, true, true},  // in the gap, nearer this stave
        {{50, 135, 52, 150}, false, true, false},
    };
    for (const TCase& c : cases) {
        TScanFixture f({}, false);
        f.withAbove = c.above;
        f.withBelow = c.below;
        f.Run();
        EXPECT_EQ(f.scanner->BelongsToStave(c.stroke), c.belongs) << c.stroke.top << " " << c.stroke.bottom;
    }
    CStemScanner unbound(nullptr, nullptr);
    EXPECT_FALSE(unbound.BelongsToStave({50, 70, 52, 90}));
}

TEST(StemScannerTest, ClefItemsRefuseOrShortenStrokes) {
    struct TCase {
        TShortRect stroke;
        bool kept;
        TShortRect after;
    } cases[] = {
        {{50, 60, 52, 100}, false, {50, 60, 52, 100}},  // inside the clef
        {{50, 20, 52, 140}, true, {50, 110, 52, 140}},  // across, 30 above and 30 below: the lower part
        {{50, 0, 52, 120}, true, {50, 0, 52, 50}},      // across, the upper part longer
        {{50, 20, 52, 80}, true, {50, 20, 52, 50}},     // the bottom inside
        {{50, 90, 52, 150}, true, {50, 110, 52, 150}},  // the top inside
        {{50, 95, 52, 115}, false, {50, 110, 52, 115}},  // what stays is too short
        {{80, 20, 82, 140}, true, {80, 20, 82, 140}},   // beside it
    };
    for (const TCase& c : cases) {
        TScanFixture f({}, false);
        const int32_t clef[4] = {40, 50, 70, 110};
        f.clefs.AddItem(1, clef, 1);
        f.Run();
        TShortRect stroke = c.stroke;
        EXPECT_EQ(f.scanner->TrimByClefs(stroke), c.kept) << c.stroke.top;
        EXPECT_EQ(stroke, c.after) << c.stroke.top;
    }
    // In a scan: the stem through the clef keeps its longer part.
    TScanFixture f([](auto& p) { p.Fill(50, 20, 52, 160); });
    const int32_t clef[4] = {40, 50, 70, 110};
    f.clefs.AddItem(1, clef, 1);
    EXPECT_EQ(f.Found(), (Rects{{50, 110, 52, 160}}));
}

TEST(StemScannerTest, AStrokeOnADynamicsMarkIsShortenedByIt) {
    TStemPage page(100, 100);
    page.Build();
    CLocContext context(page.image.get(), nullptr, nullptr);
    const int32_t mark[4] = {40, 60, 70, 80};
    context.Dynamics(kF).AddItem(0, mark, 0);
    CStemScanner scanner(page.image.get(), &context);
    TShortRect stroke{50, 10, 52, 70};
    EXPECT_TRUE(scanner.TrimByClefs(stroke));
    EXPECT_EQ(stroke, (TShortRect{50, 10, 52, 60}));
}

TEST(StemScannerTest, CandidatesMergeAndKeepDescendingOrder) {
    struct TCase {
        const char* name;
        Rects added;
        Rects list;
    } cases[] = {
        {"tops and bottoms within a fifth", {{50, 100, 52, 200}, {51, 105, 53, 205}}, {{50, 100, 53, 205}}},
        {"same columns join their heights", {{50, 100, 52, 200}, {50, 130, 52, 240}}, {{50, 100, 52, 240}}},
        {"apart in x", {{50, 100, 52, 200}, {60, 100, 62, 200}}, {{60, 100, 62, 200}, {50, 100, 52, 200}}},
        {"apart in y, same left: greater top first",
         {{50, 100, 52, 150}, {50, 300, 52, 350}},
         {{50, 300, 52, 350}, {50, 100, 52, 150}}},
        // The union's left edge moves it past an entry of that left edge and a lower top.
        {"a widened entry moves on",
         {{50, 100, 52, 200}, {46, 105, 47, 110}, {46, 110, 53, 205}},
         {{46, 105, 47, 110}, {46, 100, 53, 205}}},
    };
    for (const TCase& c : cases) {
        CStemScanner scanner(nullptr, nullptr);
        for (const TShortRect& r : c.added) EXPECT_EQ(scanner.AddCandidate(r), 1) << c.name;
        Rects list;
        for (int i = 0; i < scanner.Count(); ++i) list.push_back(scanner.Candidate(i));
        EXPECT_EQ(list, c.list) << c.name;
    }
}

TEST(StemScannerTest, TheListHoldsAThousandAndDropsContainedOnes) {
    CStemScanner scanner(nullptr, nullptr);
    for (int i = 0; i < CStemScanner::kMaxCandidates; ++i)
        ASSERT_EQ(scanner.AddCandidate({int16_t(3 * i), 10, int16_t(3 * i + 1), 50}), 1);
    EXPECT_EQ(scanner.AddCandidate({5000, 10, 5001, 50}), 0);
    EXPECT_EQ(scanner.Count(), 1000);
    EXPECT_EQ(scanner.Candidate(0).left, 2997);
    EXPECT_EQ(scanner.Candidates()[0], 1000);

    // Neighbours contained in each other: the inner one goes.
    CStemScanner nested(nullptr, nullptr);
    for (TShortRect r : Rects{{50, 100, 55, 200}, {50, 120, 52, 180}, {40, 100, 42, 200}, {40, 60, 45, 300}})
        nested.AddCandidate(r);
    ASSERT_EQ(nested.Count(), 4);  // unmerged: ends a fifth or more apart, right edges 3 apart
    nested.RemoveContained();
    Rects left;
    for (int i = 0; i < nested.Count(); ++i) left.push_back(nested.Candidate(i));
    EXPECT_EQ(left, (Rects{{50, 100, 55, 200}, {40, 60, 45, 300}}));
}

TEST(StemScannerTest, AnotherStaveEmptiesTheList) {
    CStemScanner scanner(nullptr, nullptr);
    scanner.SetStave(3);
    scanner.AddCandidate({50, 100, 52, 200});
    scanner.SetStave(3);
    EXPECT_EQ(scanner.Count(), 1);
    scanner.SetStave(4);
    EXPECT_EQ(scanner.Count(), 0);
    EXPECT_EQ(scanner.Stave(), 4);
}

}  // namespace

namespace {

TEST(StemScannerTest, TheContextScansEachMeasureIntoTheStavesChords) {
    // Two stems on the stave of the fixture page, the right one with a flag at its top.
    TStemPage page(240, 300);
    page.AddStave(60, 10, 10, 230, true);
    page.page.Fill(50, 61, 52, 130);
    page.page.Fill(150, 30, 152, 100);
    page.page.Fill(152, 30, 175, 35);
    page.Build();
    CLocContext context(page.image.get(), nullptr, nullptr);
    context.BindPage(page.table.get(), page.page.bits.data(), &page.page.geometry, nullptr);
    const TShortRect bands[2][3] = {{{10, 0, 120, 58}, {10, 40, 120, 120}, {10, 102, 120, 300}},
                                    {{120, 0, 230, 58}, {120, 40, 230, 120}, {120, 102, 230, 300}}};
    for (const auto& measure : bands) context.PrepareStaveScan(measure, 0);
    EXPECT_EQ(context.StemScanner().Count(), 2);
    const uint16_t size[2] = {240, 300};
    context.SetStaveParams(0, page.table->records[0], size, 12, 14);
    std::vector<int16_t> rows(11 * 3000);
    int16_t* table[11];
    for (int r = 0; r < 11; ++r) table[r] = rows.data() + 3000 * r;
    context.AddStaveStems(0, table);
    CStaveRecord& record = context.GetStave(0);
    ASSERT_EQ(record.Count(), 2);
    EXPECT_EQ(record.GetStem(0).stem, LocRect(150, 30, 152, 101));
    EXPECT_EQ(record.GetStem(1).stem, LocRect(50, 60, 52, 130));
    EXPECT_EQ(record.GetStem(0).tracers[0].found, 1);
    EXPECT_EQ(record.GetStem(0).tracers[0].x2, 174);
    EXPECT_EQ(record.GetStem(1).tracers[0].found, 0);
}

}  // namespace
