#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/staves/StaffLayoutAnalyzer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader LayoutHeader(const TPageBitmap& page) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi
    return header;
}

// Lines 3 rows thick, 20 apart, from 200 to 1800.
void DrawLines(TPageBitmap& page, int top, std::initializer_list<int> lines, int left = 200, int right = 1800) {
    for (int k : lines) page.Fill(left, top + 20 * k, right, top + 20 * k + 3);
}

struct TAnalyzed {
    qvtest::TMessageLog log;
    CPageRecognizer recognizer{&log};
    int result = 0;
    explicit TAnalyzed(const TPageBitmap& page) {
        EXPECT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
        recognizer.SetUseLayoutAnalyzer(true);
        result = recognizer.PrepareImage(page.bits.data());
    }
    const TStaveTable& Table() { return *recognizer.StaveTable(); }
};

// A stave whose middle line is broken in two stretches gets it back when it lies halfway between
// its neighbours; 8 pixels off, the spacing would not be regular and the stave keeps four lines.
TEST(LayoutAnalyzerTest, AMissingMiddleLineComesBackOnlyWhenTheSpacingIsRegular) {
    for (const auto& [offset, lines] : {std::pair{0, 5}, std::pair{-8, 4}}) {
        TPageBitmap page(2000, 1000);
        DrawLines(page, 200, {0, 1, 2, 3, 4});
        DrawLines(page, 600, {0, 1, 3, 4});
        page.Fill(200, 640 + offset, 900, 643 + offset);
        page.Fill(960, 640 + offset, 1800, 643 + offset);
        TAnalyzed a(page);
        ASSERT_EQ(a.result, 1) << offset;
        ASSERT_EQ(a.Table().staveCount, 2) << offset;
        EXPECT_EQ(a.Table().records[1].samples[4].lineCount, lines) << offset;
        for (int s = 0; s < 9; ++s) EXPECT_EQ(a.Table().records[0].samples[s].lineCount, 5);
    }
}

// A lone rule between two staves is dropped; the same line with stems above it is a percussion
// stave of one line, whose spacing is the page's.
TEST(LayoutAnalyzerTest, ALoneRuleIsDroppedAPercussionLineKept) {
    for (const bool stems : {false, true}) {
        TPageBitmap page(2000, 1000);
        DrawLines(page, 200, {0, 1, 2, 3, 4});
        DrawLines(page, 800, {0, 1, 2, 3, 4});
        page.Fill(200, 600, 1800, 603);
        if (stems)
            for (int x = 300; x < 1700; x += 100) {
                page.Fill(x, 590, x + 16, 600);   // head
                page.Fill(x + 14, 530, x + 16, 590);  // stem
            }
        TAnalyzed a(page);
        ASSERT_EQ(a.result, 1) << stems;
        ASSERT_EQ(a.Table().staveCount, stems ? 3 : 2) << stems;
        if (stems) {
            const TStaveRecord& line = a.Table().records[1];
            EXPECT_EQ(line.samples[0].lineCount, 1);
            EXPECT_EQ(line.spacing, a.Table().records[0].samples[0].extra);
            EXPECT_EQ(line.spacing, 20);
        }
    }
}

// A black border along one side lies outside the content area.
TEST(LayoutAnalyzerTest, ABlackBorderLiesOutsideTheContentArea) {
    TPageBitmap page(2000, 1000);
    page.Fill(0, 0, 60, 1000);
    DrawLines(page, 300, {0, 1, 2, 3, 4});
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    CStaffLayoutAnalyzer analyzer(recognizer.RleImage(), recognizer.Geometry());
    ASSERT_TRUE(analyzer.FindContentArea());
    EXPECT_GE(analyzer.ContentArea().left, 60);
    EXPECT_LE(analyzer.ContentArea().left, 200);
    EXPECT_LE(analyzer.ContentArea().top, 300);
    EXPECT_GE(analyzer.ContentArea().bottom, 380);
}

// Two staves whose ends agree are one candidate of ten lines, cut at its largest gap.
TEST(LayoutAnalyzerTest, TwoAlignedStavesAreCutAtTheirGap) {
    TPageBitmap page(2000, 1000);
    DrawLines(page, 200, {0, 1, 2, 3, 4});
    DrawLines(page, 400, {0, 1, 2, 3, 4});
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    CStaffLayoutAnalyzer analyzer(recognizer.RleImage(), recognizer.Geometry());
    ASSERT_TRUE(analyzer.FindContentArea());
    analyzer.FindSegments();
    analyzer.BuildLines();
    analyzer.ResolveOverlaps();
    analyzer.BuildCandidates();
    ASSERT_EQ(analyzer.Candidates().size(), 1u);
    EXPECT_EQ(analyzer.Candidates()[0]->lines.size(), 10u);
    analyzer.UpdateLineCentres();
    analyzer.SplitAtGaps();
    ASSERT_EQ(analyzer.Candidates().size(), 2u);
    EXPECT_EQ(analyzer.Candidates()[0]->lines.size(), 5u);
    EXPECT_EQ(analyzer.Candidates()[1]->lines.size(), 5u);
    EXPECT_LT(analyzer.Candidates()[0]->GetLastLineCentre(), analyzer.Candidates()[1]->GetFirstLineCentre());
}

TEST(LayoutAnalyzerTest, SegmentsAndLines) {
    TPageBitmap page(2000, 1000);
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    CStaffLayoutAnalyzer analyzer(recognizer.RleImage(), recognizer.Geometry());
    // Ten segments 3 high and one 20 high: the tall one is cut into two slices of 10 (2 x ceil(3.2)).
    for (int k = 0; k < 10; ++k) analyzer.Segments().push_back({100, 100 + 20 * k, 1100, 103 + 20 * k});
    analyzer.Segments().push_back({1200, 500, 1300, 520});
    analyzer.ComputeMeanThickness();
    EXPECT_NEAR(analyzer.MeanLineThickness(), 32000.0 / 10100, 1e-9);
    analyzer.SplitThickSegments();
    ASSERT_EQ(analyzer.Segments().size(), 12u);
    EXPECT_EQ(analyzer.Segments()[10], (TLayoutRect{1200, 500, 1300, 510}));
    EXPECT_EQ(analyzer.Segments()[11], (TLayoutRect{1200, 510, 1300, 520}));

    // Lines narrower than a tenth of the page width are deleted.
    CStaffLayoutAnalyzer lines(recognizer.RleImage(), recognizer.Geometry());
    lines.Segments() = {{100, 100, 1100, 103}, {100, 300, 250, 303}};
    lines.BuildLines();
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_EQ(lines.Lines()[0]->GetLeft(), 100);

    // No candidate of two lines: page spacing 20.
    CStaffLayoutAnalyzer spacing(recognizer.RleImage(), recognizer.Geometry());
    spacing.Lines().push_back(std::make_unique<CStaffLineCluster>());
    spacing.Lines().back()->Append({100, 100, 1100, 103});
    spacing.Candidates().push_back(std::make_unique<CStaffCandidate>());
    spacing.Candidates().back()->AddLine(spacing.Lines().back().get());
    spacing.ComputePageSpacing();
    EXPECT_EQ(spacing.PageSpacing(), 20);
}

// A blank page and a page of text give no staves and no message.
TEST(LayoutAnalyzerTest, PagesWithoutMusicGiveNoStaves) {
    TPageBitmap blank(2000, 1000);
    TPageBitmap text(2000, 1000);
    for (int row = 0; row < 10; ++row)
        for (int x = 200; x < 1800; x += 30) text.Fill(x, 200 + 50 * row, x + 20, 230 + 50 * row);
    for (const TPageBitmap* page : {&blank, &text}) {
        TAnalyzed a(*page);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.Table().staveCount, 0);
        EXPECT_TRUE(a.log.entries.empty());
    }
}

// Forty staves: the first 36 are kept and the rest reported once, as the projection finder does.
TEST(LayoutAnalyzerTest, FortyStavesKeepThirtySixWithOneMessage) {
    TPageBitmap page(2000, 40 * 120 + 200);
    for (int s = 0; s < 40; ++s) DrawLines(page, 100 + 120 * s, {0, 1, 2, 3, 4});
    TAnalyzed a(page);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.Table().staveCount, 36);
    ASSERT_EQ(a.log.entries.size(), 1u);
    EXPECT_EQ(a.log.entries[0].textId, 24728);
    EXPECT_EQ(a.log.entries[0].text, "This version recognize up to 36 staves on page.");
    EXPECT_NEAR(a.Table().records[35].samples[0].y[0], 100 + 120 * 35 + 1, 1);
}

// A line broken into two segments: the samples follow the segments' centres, with the joint halfway
// between them; six lines give line count 6 in all nine samples.
TEST(LayoutAnalyzerTest, SamplesFollowTheSegmentsOfBrokenLines) {
    TPageBitmap page(2000, 1000);
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    CStaffLayoutAnalyzer analyzer(recognizer.RleImage(), recognizer.Geometry());
    CStaffCandidate k;
    std::vector<std::unique_ptr<CStaffLineCluster>> lines;
    for (int i = 0; i < 6; ++i) {
        lines.push_back(std::make_unique<CStaffLineCluster>());
        lines.back()->Append({100, 100 + 20 * i, 500, 104 + 20 * i});
        lines.back()->Append({600, 110 + 20 * i, 1000, 114 + 20 * i});
        lines.back()->UpdateCentre();
        k.AddLine(lines.back().get());
    }
    TStaveRecord record{};
    analyzer.WriteStaveRecord(k, record, 20);
    EXPECT_EQ(record.leftX, 100);
    EXPECT_EQ(record.rightX, 1000);
    EXPECT_EQ(record.sampleCount, 9);
    EXPECT_EQ(record.spacing, 20);
    const int xs[9] = {100, 212, 325, 437, 550, 662, 775, 887, 1000};
    const int ys[9] = {102, 103, 104, 105, 107, 108, 109, 110, 112};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(record.samples[i].x, xs[i]) << i;
        EXPECT_EQ(record.samples[i].lineCount, 6) << i;
        EXPECT_EQ(record.samples[i].extra, 20) << i;
        for (int line = 0; line < 6; ++line) EXPECT_EQ(record.samples[i].y[line], ys[i] + 20 * line) << i << " " << line;
    }
    k.ReleaseLines();
}

// Two staves whose lines descend 20 rows from x 150 to 1850, joined by a stroke at x 120. With the
// layout analyzer (option 531) the skew comes from its staves, before the grouping moves their left
// ends onto the stroke; with the projection finder it comes from the grouped staves. The two
// orders give different skews on this page.
TEST(LayoutAnalyzerTest, TheAnalyzerTakesTheSkewBeforeTheGrouping) {
    TPageBitmap page(2000, 1000);
    for (const int top : {300, 600})
        for (int k = 0; k < 5; ++k)
            for (int x = 150; x < 1850; ++x) {
                const int y = top + 20 * k + (x - 150) * 20 / 1700;
                page.Fill(x, y, x + 1, y + 3);
            }
    page.Fill(120, 300, 123, 683);
    for (const bool layout : {true, false}) {
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(LayoutHeader(page)), 1);
        recognizer.SetUseLayoutAnalyzer(layout);
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << layout;
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 2) << layout;
        EXPECT_EQ(table.records[0].systemFlags & 4, 4) << layout;
        TStaveTable grouped = table;
        const int fromGrouped = ComputeStaveTableSkew(grouped, recognizer.LargeUnit());
        EXPECT_NE(fromGrouped, 0) << layout;
        if (!layout) {
            EXPECT_EQ(table.pageSkew, fromGrouped);
            continue;
        }
        CStaffLayoutAnalyzer analyzer(recognizer.RleImage(), recognizer.Geometry());
        ASSERT_TRUE(analyzer.Run());
        TStaveTable found{};
        analyzer.WriteStaveTable(found);
        const int fromFound = ComputeStaveTableSkew(found, recognizer.LargeUnit());
        EXPECT_EQ(table.pageSkew, fromFound);
        EXPECT_NE(fromFound, fromGrouped);
    }
}

}  // namespace
