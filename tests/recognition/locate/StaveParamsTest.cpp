/*
 * Checks the figures the locating code takes from a stave: a weighted mean of trapezoid
 * memberships, running means of head widths and beam thickness, and the measurements made from the
 * sampled lines. A helper builds a stave, Set measures it against the page size, and the getters
 * are read back. Until Set has run the parameters are not valid, and transfer rows must be handed
 * over before one can be fetched.
 */
#include <gtest/gtest.h>

#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/staves/StaveTable.h"

namespace {

TEST(FuzzyRuleMeanTest, TrapezoidMemberships) {
    struct TCase {
        double a, b, c, d, x, membership;
    } cases[] = {
        {1, 2, 3, 4, 1.5, 0.5},  {1, 2, 3, 4, 2, 1},      {1, 2, 3, 4, 3, 1},   {1, 2, 3, 4, 3.75, 0.25},
        {1, 2, 3, 4, 4.5, 0},    {1, 2, 3, 4, 0.5, 0},    {2, 2, 3, 4, 2, 1},   {2, 2.000001, 3, 4, 2, 0.5},
        {1, 2, 3, 3.000001, 3.0000005, 0.5},
    };
    for (const TCase& c : cases) {
        // A row holds the weight, the outer corners a and d, the inner corners b and c, the point
        // x and a slot for the membership. The last row is not a rule: it receives the mean in
        // columns 5 and 6, so the count passed is one more than the number of rules.
        double rules[2][7] = {{1, c.a, c.d, c.b, c.c, c.x, -1}, {}};
        EXPECT_DOUBLE_EQ(FuzzyRuleMean(rules, 2), c.membership) << c.x;
        EXPECT_DOUBLE_EQ(rules[0][6], c.membership);
        EXPECT_DOUBLE_EQ(rules[1][5], c.membership);
        EXPECT_DOUBLE_EQ(rules[1][6], c.membership);
    }
    // Weighted: (3 x 1 + 1 x 0) / 4; weights summing to 0 and no rules give 0.
    double weighted[3][7] = {{3, 0, 10, 1, 9, 5, 0}, {1, 0, 10, 1, 9, 20, 0}, {}};
    EXPECT_DOUBLE_EQ(FuzzyRuleMean(weighted, 3), 0.75);
    double weightless[2][7] = {{0, 0, 10, 1, 9, 5, 0}, {}};
    EXPECT_DOUBLE_EQ(FuzzyRuleMean(weightless, 2), 0);
    double none[1][7] = {{0, 0, 0, 0, 0, 7, 7}};
    EXPECT_DOUBLE_EQ(FuzzyRuleMean(none, 1), 0);
    EXPECT_DOUBLE_EQ(none[0][5], 0);
}

// The mean is taken from the raw sum, not from the last rounded mean: 11, 10 and 13 give (34 + 1)
// / 3 = 11, while 2 x 11 + 13 = 35 would give 12.
TEST(StaveParamsTest, HeadWidthsAndBeamSamplesAreRoundedMeans) {
    CStaveParams params;
    params.SetBeamThickness(6);
    EXPECT_EQ(params.AddFilledHeadWidth(11), 11);
    EXPECT_EQ(params.AddFilledHeadWidth(10), 11);  // (21 + 1) / 2
    EXPECT_EQ(params.AddFilledHeadWidth(13), 11);  // (34 + 1) / 3
    EXPECT_EQ(params.AddHollowHeadWidth(10), 10);
    // n = 4 or more counts nothing; n = 0 counts four times: (6 + 4 x 11 + 2) / 5.
    params.AddBeamThicknessSample(30, 4);
    EXPECT_EQ(params.BeamThickness(), 6);
    params.AddBeamThicknessSample(11, 0);
    EXPECT_EQ(params.BeamThickness(), 10);
}

// A stave 80 pixels high (five lines 20 apart), T = 7.
TStaveRecord FiveLineStave(int samples) {
    TStaveRecord stave{};
    stave.spacing = 20;
    stave.lineThickness = 7;
    stave.leftX = 100;
    stave.rightX = 900;
    stave.sampleCount = samples;
    for (int s = 0; s < samples; ++s) {
        // The divisor stays at least 1, so a single sample does not divide by zero.
        stave.samples[s].x = 100 + 800 * s / std::max(samples - 1, 1);
        stave.samples[s].lineCount = 5;
        for (int l = 0; l < 5; ++l) stave.samples[s].y[l] = 200 + 8 * s + 20 * l;
    }
    return stave;
}

TEST(StaveParamsTest, SetMeasuresTheStave) {
    const uint16_t page[2] = {1000, 800};
    const TStaveRecord stave = FiveLineStave(2);
    CStaveParams params;
    EXPECT_FALSE(params.IsValid());
    // d = max(7, 85 / 10) = 8, half = 84 / 8 = 10, (10 + 26 / 5 + 2) / 2 = 8; x 1.3 with heavy beams.
    for (const bool heavy : {false, true}) {
        // The second pass sets the same block again: 10 is 8 x 1.3 cut down, not a mean with the
        // earlier 8.
        params.Set(&stave, page, 22, 25, heavy);
        EXPECT_TRUE(params.IsValid());
        EXPECT_EQ(params.Height(), 80);
        EXPECT_EQ(params.BeamThickness(), heavy ? 10 : 8);
        EXPECT_EQ(params.FilledHeadWidth(), 22);
        EXPECT_EQ(params.HollowHeadWidth(), 25);
        EXPECT_DOUBLE_EQ(params.Slope(), 8.0 / 800.0);
    }
    int32_t rect[4] = {-5, -1, 1200, 900};
    params.ClipRectToPage(rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[2], 999);
    EXPECT_EQ(rect[3], 799);
    // One sample: the block is filled, then the cut is reported.
    const TStaveRecord cut = FiveLineStave(1);
    CStaveParams single;
    EXPECT_THROW(single.Set(&cut, page, 22, 25, false), CLocExc_BadStaveParamsCut);
    EXPECT_TRUE(single.IsValid());
    EXPECT_EQ(single.BeamThickness(), 8);
    EXPECT_DOUBLE_EQ(single.Slope(), 0);
}

TEST(StaveParamsTest, TransferRowsAreChecked) {
    CStaveParams params;
    // Index 0 is in range, but without a buffer the missing buffer is what gets reported.
    EXPECT_THROW(params.GetTransferRow(0), CLocExc_BadStaveParamsTrBuf);
    int16_t row[2] = {};
    int16_t* rows[11] = {};
    rows[10] = row;
    params.SetTransferBuffer(rows);
    EXPECT_EQ(params.GetTransferRow(10), row);
    for (const int i : {11, -1}) {
        try {
            params.GetTransferRow(i);
            ADD_FAILURE() << i;
        } catch (const CLocExc_BadStaveParamsTrBufNum& e) {
            EXPECT_EQ(e.GetNumber(), i);
        }
    }
}

}  // namespace
