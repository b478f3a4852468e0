/*
 * Pins down the 183 glyph features and their layout on shapes simple enough to calculate. A test
 * picture hands a 64 x 64 grid straight to the extractor; one test goes through a real image
 * instead to check the proportions. The steps are the same throughout: set the picture, run
 * Compute, then fetch the features. They hold the proportion at 0, longest runs from 1, zone run
 * means from 5, direction shares of bands from 69, zone densities from 101, two single values at
 * 117 and 118, edge profiles from 119 and projections from 151.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/RoundDecimal.h"
#include "tests/recognition/classify/GlyphTestSupport.h"

namespace {

// A picture whose grid is given cell by cell and whose raw region has a given size.
class TGridPicture : public CPictureInterface {
public:
    // The ink function is sampled here and not kept, so it may be a temporary, and the grid stays
    // fixed afterwards.
    TGridPicture(const std::function<bool(int, int)>& ink, int32_t rawWidth, int32_t rawHeight)
        : m_rawWidth(rawWidth), m_rawHeight(rawHeight) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) m_cells[y][x] = ink(x, y) ? 1 : 0;
    }
    // In raw mode a pixel reads as -1, just as outside the grid, because the raw region has a size
    // here but no cells. An extractor that measured it and did not switch back would find no ink.
    int GetPixel(int32_t x, int32_t y) const override {
        if (!m_normalized) return -1;
        return x < 0 || y < 0 || x > 63 || y > 63 ? -1 : m_cells[y][x];
    }
    int32_t GetWidth() const override { return m_normalized ? 64 : m_rawWidth; }
    int32_t GetHeight() const override { return m_normalized ? 64 : m_rawHeight; }
    void SetNormalized(bool normalized) override { m_normalized = normalized; }

private:
    int m_cells[64][64] = {};
    int32_t m_rawWidth, m_rawHeight;
    bool m_normalized = true;
};

CVector Features(CPictureInterface& picture, int32_t count = 183) {
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.Compute(0);
    CVector features(183);
    // None of the expected features is negative, so -1 marks one that GetFeatures did not write.
    for (int i = 0; i < 183; ++i) features.SetAt(i, -1.0);
    int32_t width = 0, height = 0;
    extractor.GetFeatures(count, features, width, height);
    return features;
}

// Both ends of the range are included. Exact comparison works because the expected values are
// whole numbers.
void ExpectRange(const CVector& f, int from, int to, double value, const char* what) {
    for (int i = from; i <= to; ++i) EXPECT_EQ(f.GetAt(i), value) << what << " feature " << i;
}

TEST(FeatureExtractorTest, AnEmptyGridMeasuresNothingButItsProportionsAndProfiles) {
    TGridPicture picture([](int, int) { return false; }, 29, 39);
    const CVector f = Features(picture);
    // Ten times raw height over raw width, rounded: 390 / 29 = 13.4 gives 13 even without ink. An
    // edge profile that meets no ink is the full 64, where the other measures are 0.
    EXPECT_EQ(f.GetAt(0), 13.0);
    ExpectRange(f, 1, 118, 0.0, "empty");
    ExpectRange(f, 119, 150, 64.0, "empty profile");
    ExpectRange(f, 151, 182, 0.0, "empty projection");
}

TEST(FeatureExtractorTest, AFullGridHasFullRunsAndVerticalDominance) {
    TGridPicture picture([](int, int) { return true; }, 63, 63);
    const CVector f = Features(picture);
    EXPECT_EQ(f.GetAt(0), 10.0);
    ExpectRange(f, 1, 4, 64.0, "longest run");
    for (int cz = 0; cz < 4; ++cz)
        for (int rz = 0; rz < 4; ++rz) {
            // In a full grid the run through a cell is as long as its diagonal, which loses one
            // cell for each step away from the main one. In the top left zone the first sum
            // averages 64 - 5.3125 = 58.6875 before rounding.
            double diagonal = 0, antiDiagonal = 0;
            for (int y = rz * 16; y < rz * 16 + 16; ++y)
                for (int x = cz * 16; x < cz * 16 + 16; ++x) {
                    diagonal += 64 - std::abs(x - y);
                    antiDiagonal += 64 - std::abs(x + y - 63);
                }
            // Zones run down a column before the next column starts, with 4 directions to a zone:
            // column 1, row 2 begins at 5 + 16 + 8 = 29.
            const int base = 5 + 16 * cz + 4 * rz;
            EXPECT_EQ(f.GetAt(base + 0), 64.0);
            EXPECT_EQ(f.GetAt(base + 1), 64.0);
            EXPECT_EQ(f.GetAt(base + 2), RoundDecimal(diagonal / 256)) << cz << rz;
            EXPECT_EQ(f.GetAt(base + 3), RoundDecimal(antiDiagonal / 256)) << cz << rz;
        }
    // Vertical and horizontal runs are both 64 here, and the tie goes to vertical, the first of
    // the four shares.
    for (int band = 0; band < 8; ++band) {
        EXPECT_EQ(f.GetAt(69 + 4 * band), 100.0);
        ExpectRange(f, 70 + 4 * band, 72 + 4 * band, 0.0, "full band");
    }
    ExpectRange(f, 101, 116, 100.0, "full density");
    EXPECT_EQ(f.GetAt(117), 64.0);
    EXPECT_EQ(f.GetAt(118), 64.0);
    ExpectRange(f, 119, 150, 0.0, "full profile");
    ExpectRange(f, 151, 182, 64.0, "full projection");
}

TEST(FeatureExtractorTest, AVerticalStrokeIsMeasuredExactly) {
    TGridPicture picture([](int x, int) { return x == 10; }, 4, 40);
    const CVector f = Features(picture);
    EXPECT_EQ(f.GetAt(0), 99.0);
    EXPECT_EQ(f.GetAt(1), 64.0);
    ExpectRange(f, 2, 4, 1.0, "stroke longest run");
    for (int rz = 0; rz < 4; ++rz) {
        // 16 pixels of vertical length 64 and length 1 otherwise, over a 16 x 16 zone.
        EXPECT_EQ(f.GetAt(5 + 4 * rz), 4.0);
        // The other directions give 16 runs of length 1, and 16 / 256 = 0.06 rounds to 0.
        ExpectRange(f, 6 + 4 * rz, 8 + 4 * rz, 0.0, "stroke zone");
        // Densities are stored row by row, unlike the run means: one zone down is 4 places on. Row
        // 2, column 2 is therefore 101 + 8 + 2 = 111.
        EXPECT_EQ(f.GetAt(101 + 4 * rz), 6.0);  // 16 of 256 cells
    }
    ExpectRange(f, 21, 68, 0.0, "zones without the stroke");
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(f.GetAt(69 + 4 * b), 100.0);
        ExpectRange(f, 70 + 4 * b, 72 + 4 * b, 0.0, "row band");
    }
    // The stroke crosses the four row bands, but of the four column bands that follow only the
    // first, x 0 to 15, holds ink.
    EXPECT_EQ(f.GetAt(85), 100.0);
    ExpectRange(f, 86, 100, 0.0, "column bands");
    EXPECT_EQ(f.GetAt(117), 64.0);
    EXPECT_EQ(f.GetAt(118), 1.0);
    // Slot 1 covers x 8 to 15 and holds the stroke at x 10. It is 0 and not the 56 that a mean
    // over eight columns would give. From the left the stroke lies 10 cells in, from the right 63
    // - 10 = 53.
    const double top[8] = {64, 0, 64, 64, 64, 64, 64, 64};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f.GetAt(119 + k), top[k]);
        EXPECT_EQ(f.GetAt(127 + k), top[k]);
        EXPECT_EQ(f.GetAt(135 + k), 10.0);
        EXPECT_EQ(f.GetAt(143 + k), 53.0);
    }
    for (int k = 0; k < 16; ++k) {
        // Projections are means over 4 lines: x 8 to 11 holds one full column, so 64 / 4 = 16, and
        // a row meets the stroke once, which gives 1.
        EXPECT_EQ(f.GetAt(151 + k), k == 2 ? 16.0 : 0.0);
        EXPECT_EQ(f.GetAt(167 + k), 1.0);
    }
}

TEST(FeatureExtractorTest, EachStrokeDirectionDominatesItsBands) {
    const struct {
        const char* name;
        std::function<bool(int, int)> ink;
        double longest[4];
        int dominant;
    } cases[] = {
        {"vertical", [](int x, int) { return x == 30; }, {64, 1, 1, 1}, 0},
        {"horizontal", [](int, int y) { return y == 30; }, {1, 64, 1, 1}, 1},
        {"diagonal", [](int x, int y) { return x == y; }, {1, 1, 64, 1}, 2},
        {"anti-diagonal", [](int x, int y) { return x + y == 63; }, {1, 1, 1, 64}, 3},
    };
    for (const auto& c : cases) {
        TGridPicture picture(c.ink, 63, 63);
        const CVector f = Features(picture);
        // A line one pixel wide still has runs of length 1 across its direction, so the other
        // three values are 1 and not 0.
        for (int d = 0; d < 4; ++d) EXPECT_EQ(f.GetAt(1 + d), c.longest[d]) << c.name;
        for (int band = 0; band < 8; ++band) {
            // Bands without ink give zeros; the others put all their ink on the stroke's direction.
            double sum = 0;
            for (int d = 0; d < 4; ++d) sum += f.GetAt(69 + 4 * band + d);
            if (sum == 0) continue;
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(f.GetAt(69 + 4 * band + d), d == c.dominant ? 100.0 : 0.0) << c.name << " band " << band;
        }
    }
}

TEST(FeatureExtractorTest, ProportionsComeFromTheRawRegionOfANormalisedPicture) {
    // The raw size is one less than the box in both directions, so 10 x 20 measures 9 x 19 and 190
    // / 9 = 21.1 gives 21. For 2 x 40 the ratio would be 390, and the feature stops at 99.
    const struct {
        int32_t width, height;
        double feature0;
    } cases[] = {{30, 40, 13}, {2, 40, 99}, {10, 20, 21}, {40, 30, 7}, {64, 64, 10}};
    for (const auto& c : cases) {
        CImage image(c.width, c.height);
        image.Fill(1);
        CNormalizedPictureInterface picture;
        picture.SetRegion(&image, {0, 0, c.width, c.height}, 0, 0);
        CFeatureExtractor extractor;
        extractor.SetPicture(&picture);
        extractor.Compute(0);
        CVector f(183);
        int32_t width = 0, height = 0;
        extractor.GetFeatures(183, f, width, height);
        EXPECT_EQ(width, c.width - 1);
        EXPECT_EQ(height, c.height - 1);
        EXPECT_EQ(f.GetAt(0), c.feature0) << c.width << " x " << c.height;
        // The raw region is measured during Compute, and the picture has to be back in normalised
        // mode for whoever uses it next.
        EXPECT_TRUE(picture.IsNormalized());
        EXPECT_GT(f.GetAt(111), 0.0);  // the ink sits around the grid's centre cell (32, 32)
    }
}

TEST(FeatureExtractorTest, ACountOfTenWritesFeaturesZeroToTenOnly) {
    TGridPicture picture([](int, int) { return true; }, 63, 63);
    // The count acts as the last index to write, so 10 gives eleven values. Features 7 and 8 are
    // diagonal means below 64 and are left unchecked.
    const CVector f = Features(picture, 10);
    EXPECT_EQ(f.GetAt(0), 10.0);
    ExpectRange(f, 1, 4, 64.0, "written");
    // Feature 10 is 5 + 4 + 1, the horizontal run mean of the second zone down.
    EXPECT_EQ(f.GetAt(10), 64.0);
    ExpectRange(f, 11, 182, -1.0, "not written");
}

TEST(FeatureExtractorTest, ReusedExtractorGivesTheSameAnswerForTheSameGlyph) {
    TGridPicture stroke([](int x, int y) { return x == y || y == 40; }, 20, 30);
    TGridPicture full([](int, int) { return true; }, 63, 63);
    // One extractor serves three runs. The full grid in the middle leaves large values behind,
    // which would show in the second stroke result if Compute did not start afresh.
    CFeatureExtractor extractor;
    CVector first(183), again(183), other(183);
    int32_t w = 0, h = 0;
    extractor.SetPicture(&stroke);
    extractor.Compute(0);
    extractor.GetFeatures(183, first, w, h);
    extractor.SetPicture(&full);
    extractor.Compute(0);
    extractor.GetFeatures(183, other, w, h);
    extractor.SetPicture(&stroke);
    extractor.Compute(0);
    extractor.GetFeatures(183, again, w, h);
    for (int i = 0; i < 183; ++i) EXPECT_EQ(first.GetAt(i), again.GetAt(i)) << i;
}

}  // namespace
