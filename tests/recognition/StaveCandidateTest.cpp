#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader CandidateHeader(int width, int height) {
    TBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
    return header;
}

// A line record from `left` to `right` at row y, with `points` points evenly spread.
void PutLine(TStaveCandidate& candidate, int i, int left, int right, int y, int points = 4) {
    int16_t* line = candidate.Line(i);
    std::fill(line, line + 40, int16_t(0));
    line[0] = kSeedFirst;
    line[1] = int16_t(kSeedFirst + 2 * points);
    for (int p = 0; p < points; ++p) {
        line[kSeedFirst + 2 * p] = int16_t(left + (right - left) * p / (points - 1));
        line[kSeedFirst + 2 * p + 1] = int16_t(y);
    }
}

struct TPage {
    TPageBitmap page;
    CPageRecognizer recognizer;
    std::unique_ptr<TStaveCandidate> candidate = std::make_unique<TStaveCandidate>();
    TPage(int width, int height) : page(width, height) { *candidate = {}; }
    void Prepare() {
        ASSERT_EQ(recognizer.SetPage(CandidateHeader(page.geometry.width, page.geometry.height)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    }
    // Five lines 20 apart from row `top`, ends clustered.
    void FiveLines(int left, int right, int top, int points = 4) {
        candidate->FirstLine() = 1;
        candidate->EndLine() = 6;
        candidate->Spacing() = 20;
        for (int i = 1; i <= 5; ++i) PutLine(*candidate, i, left, right, top + 20 * (i - 1), points);
        recognizer.StaveFinder().UpdateEndStatistics(*candidate, 0);
        recognizer.StaveFinder().UpdateEndStatistics(*candidate, 1);
    }
};

TEST(StaveCandidateTest, LinesFromSegmentsAndTheirY) {
    TPage p(2000, 800);
    p.Prepare();
    auto list = std::make_unique<TLineList>();
    *list = {};
    int16_t* s = list->Segment(1);
    s[kLineLeft] = 100, s[kLineLeftRow] = 200, s[kLineRight] = 1900, s[kLineRightRow] = 210;
    s[kLineWideLeft] = 120, s[kLineWideRight] = 1500, s[kLineRow] = 205, s[kLineSlope] = 6;
    int16_t line[40];
    p.recognizer.StaveFinder().InitCandidateLine(line, *list, 1, 50);
    // The left end is within a / 2 of the widest row's left: moved out by a; the right is not.
    EXPECT_EQ((std::vector<int>(line + 18, line + 26)), (std::vector<int>{50, 200, 120, 205, 1500, 205, 1900, 210}));
    EXPECT_EQ((std::vector<int>{line[0], line[1], line[2], line[3]}), (std::vector<int>{18, 26, 1, 6}));
    EXPECT_EQ(LineYAt(0, line), 200);
    EXPECT_EQ(LineYAt(85, line), 202);  // 200 + 5 · 35 / 70
    EXPECT_EQ(LineYAt(1700, line), 207);  // 205 + 5 · 200 / 400
    EXPECT_EQ(LineYAt(5000, line), 210);
}

TEST(StaveCandidateTest, EndClustersTakeTheOutermostGroup) {
    TPage p(2000, 800);
    p.Prepare();
    TStaveCandidate& c = *p.candidate;
    p.FiveLines(100, 1900, 300);
    c.Line(2)[kSeedFirst] = 60;   // one line reaches further left
    c.Line(4)[kSeedFirst] = 102;  // within the tolerance of 100
    p.recognizer.StaveFinder().UpdateEndStatistics(c, 0);
    const int16_t* h = c.records[0];
    EXPECT_EQ((std::vector<int>{h[4], h[5], h[6], h[8], h[9], h[10]}), (std::vector<int>{60, 1, 2, 100, 4, 5}));
    p.recognizer.StaveFinder().UpdateEndStatistics(c, 1);
    EXPECT_EQ((std::vector<int>{h[12], h[13], h[14], h[16], h[17]}), (std::vector<int>{1900, 5, 5, 0, 0}));
}

TEST(StaveCandidateTest, SevenLinesAreTrimmedToFiveAndFivePaddedToSeven) {
    TPage p(2000, 800);
    p.Prepare();
    TStaveCandidate& c = *p.candidate;
    c.FirstLine() = 3;
    c.EndLine() = 10;
    c.Spacing() = 20;
    const int extents[7][2] = {{900, 1100}, {100, 1900}, {100, 1900}, {100, 1900}, {100, 1900}, {100, 1900}, {800, 1300}};
    for (int i = 0; i < 7; ++i) PutLine(c, 3 + i, extents[i][0], extents[i][1], 300 + 20 * i);
    EXPECT_EQ(p.recognizer.StaveFinder().AdjustLineCount(c, 0), 5);
    EXPECT_EQ(c.FirstLine(), 4);
    EXPECT_EQ(c.EndLine(), 9);
    // Padding copies the outer lines a spacing outward, up to seven lines.
    EXPECT_EQ(p.recognizer.StaveFinder().AdjustLineCount(c, 1), 7);
    EXPECT_EQ(c.FirstLine(), 3);
    EXPECT_EQ(c.EndLine(), 10);
    EXPECT_EQ(FirstY(c.Line(3)), 300);
    EXPECT_EQ(LastY(c.Line(9)), 420);
    // Level copies are placed around the page centre.
    EXPECT_EQ(FirstX(c.Line(3)), 1000 - 40);
    EXPECT_EQ(LastX(c.Line(9)), 1000 + 40);
}

TEST(StaveCandidateTest, AcceptedStavesGetTheirSamples) {
    struct TCase {
        int points;
        int samples;
    };
    for (const TCase& c : {TCase{4, 5}, TCase{8, 9}, TCase{2, 3}}) {
        TPage p(2000, 800);
        p.Prepare();
        p.FiveLines(100, 1900, 300, c.points);
        TStaveTable& table = *p.recognizer.StaveTable();
        ASSERT_EQ(p.recognizer.StaveFinder().AddStave(table, *p.candidate), 1) << c.points;
        EXPECT_EQ(table.staveCount, 1);
        EXPECT_EQ(table.currentStave, 1);
        const TStaveRecord& stave = table.records[0];
        EXPECT_EQ(stave.sampleCount, c.samples);
        EXPECT_EQ((std::pair{stave.leftX, stave.rightX}), (std::pair{100, 1900}));
        EXPECT_EQ(stave.samples[0].x, 100);
        EXPECT_EQ(stave.samples[c.samples - 1].x, 1900);
        EXPECT_EQ(stave.samples[c.samples / 2].x, 1000);
        for (int k = 0; k < c.samples; ++k) {
            EXPECT_EQ(stave.samples[k].lineCount, 5);
            EXPECT_EQ(stave.samples[k].y[4], 380);
        }
    }
    // n = 5 at left, left + W'/4, middle, right - W'/4, right.
    TPage p(2000, 800);
    p.Prepare();
    p.FiveLines(100, 1900, 300);
    ASSERT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), 1);
    const TStaveRecord& stave = p.recognizer.StaveTable()->records[0];
    EXPECT_EQ((std::vector<int>{stave.samples[0].x, stave.samples[1].x, stave.samples[2].x, stave.samples[3].x,
                                stave.samples[4].x}),
              (std::vector<int>{100, 550, 1000, 1450, 1900}));
}

TEST(StaveCandidateTest, CandidatesThatCannotBeStavesAreRejected) {
    {
        TPage p(2000, 800);
        p.Prepare();
        p.FiveLines(100, 259, 300);  // shorter than W / 8 = 250 and than eight spaces, 160
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), 0);
        EXPECT_EQ(p.recognizer.StaveTable()->staveCount, 0);
        p.FiveLines(100, 260, 300);  // a short stave of five lines over eight spaces
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), 1);
    }
    for (const auto& [strings, accepted] : {std::pair{6, false}, std::pair{4, true}}) {
        // Shorter than W / 4 and crossed by five strokes or more, each a space from the one before:
        // a chord's fret grid. A stave's barlines and clef stand fewer or farther apart.
        TPage p(2000, 800);
        for (int k = 0; k < strings; ++k) p.page.Fill(120 + 20 * k, 300, 122 + 20 * k, 381);
        p.page.Fill(400, 300, 402, 381);
        p.Prepare();
        p.FiveLines(100, 420, 300);
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), int(accepted)) << strings;
    }
    {
        // Four lines shorter than W / 8 are no stave, however long in spaces.
        TPage p(2000, 800);
        p.Prepare();
        p.FiveLines(100, 349, 300);
        p.candidate->EndLine() = 5;
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), 0);
        p.FiveLines(100, 350, 300);
        p.candidate->EndLine() = 5;
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), 1);
    }
    for (const auto& [gap, accepted] : {std::pair{7, false}, std::pair{8, true}}) {
        // min((20 + 1) / 2, 2U) = 8: two lines 7 apart at one sample reject.
        TPage p(2000, 800);
        p.Prepare();
        p.FiveLines(100, 1900, 300);
        // The right ends of lines 2 and 3.
        p.candidate->Line(2)[kSeedFirst + 7] = 320;
        p.candidate->Line(3)[kSeedFirst + 7] = int16_t(320 + gap);
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), accepted ? 1 : 0) << gap;
    }
}

// Nine samples over a black block: five filled inner samples reject the candidate, four do not.
TEST(StaveCandidateTest, ACandidateOverSolidBlackIsRejected) {
    for (const auto& [filled, accepted] : {std::pair{5, false}, std::pair{4, true}}) {
        TPage p(2000, 800);
        // Inner samples at 212, 324, 548, 1000, 1452, 1676 and 1788 (o = 1800 >> 4 = 112), boxes 80
        // each side; black from the left edge over the boxes of the first `filled` of them.
        p.FiveLines(100, 1900, 300, 8);
        const int blackRight = filled == 5 ? 1560 : 1100;
        p.page.Fill(0, 280, blackRight, 400);
        p.Prepare();
        EXPECT_EQ(p.recognizer.StaveFinder().AddStave(*p.recognizer.StaveTable(), *p.candidate), accepted ? 1 : 0) << filled;
    }
}

TEST(StaveCandidateTest, SamplesThatDoNotIncreaseInXAreDropped) {
    TPage p(2000, 800);
    p.Prepare();
    TStaveTable& table = *p.recognizer.StaveTable();
    table.staveCount = 1;
    TStaveRecord& stave = table.records[0];
    stave.sampleCount = 4;
    const int xs[4] = {100, 250, 250, 400};
    for (int k = 0; k < 4; ++k) {
        stave.samples[k].x = xs[k];
        stave.samples[k].lineCount = 5;
        stave.samples[k].y[0] = 10 * k;
    }
    stave.rightX = 390;
    p.recognizer.StaveFinder().DropNonIncreasingSamples();
    EXPECT_EQ(stave.sampleCount, 3);
    EXPECT_EQ((std::vector<int>{stave.samples[0].x, stave.samples[1].x, stave.samples[2].x}),
              (std::vector<int>{100, 250, 400}));
    EXPECT_EQ(stave.samples[2].y[0], 30);
    EXPECT_EQ(stave.samples[3].x, 0);
    EXPECT_EQ(stave.rightX, 400);
}

}  // namespace
