#include <gtest/gtest.h>

#include <vector>

#include "recognition/stems/BeamBands.h"

namespace {

// A page of 400 rows in bands of 100: each query names the beams of the bands its rows meet, in
// ascending order and each once, however many bands a beam spans.
TEST(BeamBandsTest, AQueryNamesTheBeamsOfTheBandsItMeets) {
    TBeamBands<int> bands;
    bands.Reset(400, 100);
    bands.Add(3, 10, 20);     // band 0
    bands.Add(1, 150, 250);   // bands 1 and 2
    bands.Add(2, 390, 380);   // band 3, rows given bottom first
    bands.Add(0, -50, 5);     // above the page: band 0
    bands.Add(4, 420, 900);   // below the page: the last band
    bands.Add(1, 120, 320);   // grown into band 3
    struct TCase {
        int top, bottom;
        std::vector<int> beams;
    } cases[] = {
        {0, 99, {0, 3}},     {99, 100, {0, 1, 3}}, {200, 210, {1}}, {300, 300, {1, 2, 4}},
        {-500, -400, {0, 3}}, {1000, 2000, {1, 2, 4}}, {0, 399, {0, 1, 2, 3, 4}},
    };
    std::vector<int> found;
    for (const TCase& c : cases) {
        bands.Collect(c.top, c.bottom, found);
        EXPECT_EQ(found, c.beams) << c.top << " … " << c.bottom;
    }
    bands.Reset(400, 100);
    bands.Collect(0, 399, found);
    EXPECT_TRUE(found.empty());
}

// A search reuses the bands of the one before: neither a page of fewer rows nor a cleared index
// hands back an earlier search's beams, and the bands still take new ones.
TEST(BeamBandsTest, ReusedBandsHoldOnlyTheirOwnBeams) {
    TBeamBands<int> bands;
    bands.Reset(400, 100);
    for (int beam = 0; beam < 4; ++beam) bands.Add(beam, beam * 100, beam * 100 + 10);
    std::vector<int> found;
    bands.Reset(200, 100);  // bands 2 and 3 go
    bands.Add(7, 350, 360);  // below the smaller page: its last band
    bands.Collect(-1000, 1000, found);
    EXPECT_EQ(found, std::vector<int>{7});
    bands.Collect(0, 99, found);
    EXPECT_TRUE(found.empty());
    bands.Clear();
    bands.Collect(-1000, 1000, found);
    EXPECT_TRUE(found.empty());
    bands.Add(8, 20, 30);
    bands.Collect(0, 0, found);
    EXPECT_EQ(found, std::vector<int>{8});
}

}  // namespace
