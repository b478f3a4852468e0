#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recognition/barlines/BarlineStrips.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

std::string Describe(const TStripProfile& p) {
    std::string s = std::to_string(p.rect.left) + "," + std::to_string(p.rect.top) + "," +
                    std::to_string(p.rect.right) + "," + std::to_string(p.rect.bottom) + " min " +
                    std::to_string(p.min) + " max " + std::to_string(p.max) + " mean " + std::to_string(p.mean) + ":";
    for (int i = 0; i < p.Width(); ++i) s += " " + std::to_string(p.values[i]);
    return s;
}

// A strip read from the bands is the strip ColumnStrip measures, between any two of the rows (and
// rows beyond the page, which clamp onto its edges), upside down, over part of the counted columns
// or reaching past them, and between rows that are no band's edge.
TEST(ColumnBandsTest, StripsEqualColumnStrips) {
    const qvtest::TPageBitmap page = qvtest::TPageBitmap::Noisy(50, 40, 3, 30);
    const auto recognizer = page.Read();
    CBarlineFinder finder = recognizer->BarlineFinder();
    const std::vector<int> rows = {-5, 0, 3, 4, 17, 17, 30, 40, 44};
    const TColumnBands bands(finder, 40, 60, {-5, 0, 3, 4, 17, 17, 30, 40, 44});
    const std::vector<std::pair<int, int>> columns = {{40, 50}, {42, 43}, {45, 60}, {41, 41}, {47, 44}, {38, 45}};
    std::vector<int> ys = rows;
    ys.push_back(10);  // no band's edge
    for (const auto& [x1, x2] : columns)
        for (const int y1 : ys)
            for (const int y2 : ys) {
                const std::string banded = Describe(bands.Strip(x1, x2, y1, y2));
                EXPECT_EQ(banded, Describe(ColumnStrip(finder, x1, x2, y1, y2)))
                    << "columns " << x1 << "-" << x2 << ", rows " << y1 << "-" << y2;
            }
}

}  // namespace
