/*
 * Draws synthetic staff pages with known slope and line spacing and checks the angle and spacing
 * that EstimatePageSkew finds in them. Pages without a usable staff, very small pages and a null
 * handle must give angle 0. The last test covers how GetScanPageDpi corrects implausible
 * resolutions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/DibThreshold.h"
#include "image/PageSkew.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// A normalised page (1 bits white) with `lines` staff lines two pixels thick, `spacing` apart,
// starting at row `top` on the left and falling one row per `run` columns (0: level).
TDibSlot StaffPage(int32_t width, int32_t height, int lines, int spacing, int top, int run) {
    TDibSlot page = CreateBlankDibImage(height, width);
    for (int i = 0; i < lines; ++i)
        for (int32_t x = 0; x < width; ++x) {
            // With run 100 the line has dropped 19 rows at x = 1999. A negative run makes the
            // quotient negative, so the line rises instead.
            const int y = top + i * spacing + (run ? x / run : 0);
            qvtest::SetBit(page.get(), x, y, true);
            qvtest::SetBit(page.get(), x, y + 1, true);
        }
    // The lines were drawn as 1 bits on a 0 background; inverting gives the normalised form, with
    // white paper as 1.
    InvertDibImage(page.get());
    return page;
}

TEST(PageSkewTest, AFallingStaffGivesItsAngleAndSpacing) {
    TDibSlot page = StaffPage(2000, 1600, 5, 20, 400, 100);
    // Starts at -1, a value no case expects, so a spacing that is never written shows up.
    int spacing = -1;
    const double angle = EstimatePageSkew(&page, 1, &spacing, 300);
    // About -0.573: the fit runs through whole-row centres over 20 strips.
    EXPECT_NEAR(angle, -std::atan(0.01) * 180 / M_PI, 0.05);
    EXPECT_EQ(spacing, 20);
    // Rising to the right: positive.
    TDibSlot rising = StaffPage(2000, 1600, 5, 20, 400, -100);
    EXPECT_NEAR(EstimatePageSkew(&rising, 0, &spacing, 300), std::atan(0.01) * 180 / M_PI, 0.05);
    TDibSlot level = StaffPage(2000, 1600, 5, 16, 600, 0);
    EXPECT_EQ(EstimatePageSkew(&level, 1, &spacing, 300), 0.0);
    EXPECT_EQ(spacing, 16);
}

TEST(PageSkewTest, PagesWithoutAStaffGiveNoAngle) {
    struct TCase {
        const char* what;
        TDibSlot page;
        int spacing;
    };
    TCase cases[] = {
        {"four lines", StaffPage(2000, 1600, 4, 20, 400, 100), 20},
        {"blank", CreateBlankDibImage(1600, 2000), 0},
        {"32 pixels wide", StaffPage(32, 1600, 5, 20, 400, 0), 0},
        {"21 pixels wide", StaffPage(21, 1600, 5, 20, 400, 0), 0},
    };
    for (TCase& c : cases) {
        // StaffPage has already inverted its pages; the blank one comes as all 0 bits and must be
        // turned white here.
        if (std::string(c.what) == "blank") InvertDibImage(c.page.get());
        int spacing = -1;
        EXPECT_EQ(EstimatePageSkew(&c.page, 1, &spacing, 300), 0.0) << c.what;
        EXPECT_EQ(spacing, c.spacing) << c.what;
    }
    int spacing = -1;
    EXPECT_EQ(EstimatePageSkew(nullptr, 1, &spacing, 300), 0.0);
    EXPECT_EQ(spacing, 0);
}

TEST(PageSkewTest, ShortAndNarrowPagesEnd) {
    // Heights below 8 give a first band at row 0 that cannot move on.
    for (int32_t height = 0; height <= 8; ++height)
        for (int32_t width : {1, 8, 33, 2000}) {
            TDibSlot page = CreateBlankDibImage(height, width);
            // Height 0 is the only one for which no page may be created.
            if (!page) {
                EXPECT_EQ(height, 0);
                continue;
            }
            InvertDibImage(page.get());
            int spacing = -1;
            EXPECT_EQ(EstimatePageSkew(&page, 1, &spacing, 300), 0.0) << width << " x " << height;
            EXPECT_EQ(spacing, 0) << width << " x " << height;
        }
}

TEST(PageSkewTest, ARunLongerThanAFifthOfAnInchIsNoLine) {
    // Lines 12 rows thick: at 50 dpi runs of at most 11 rows count.
    TDibSlot page = CreateBlankDibImage(1600, 2000);
    for (int i = 0; i < 5; ++i) FillDibRect(page.get(), 0, 400 + 40 * i, 2000, 12, 1);
    InvertDibImage(page.get());
    int spacing = -1;
    EXPECT_EQ(EstimatePageSkew(&page, 0, &spacing, 50), 0.0);
    EXPECT_EQ(spacing, 0);
    // At 60 dpi a fifth of an inch is 12 rows, so the same lines count. The spacing is the 40 rows
    // from line to line, not the 28 white rows between them.
    EXPECT_EQ(EstimatePageSkew(&page, 1, &spacing, 60), 0.0);
    EXPECT_EQ(spacing, 40);
}

TEST(PageSkewTest, ScannerResolutionsAreTidied) {
    struct TCase {
        uint32_t dpi;
        int expected;
    };
    // 30000 and 60000 come back divided by 100, while 300 and 7000 stay as they are.
    for (const TCase& c : {TCase{300, 300}, TCase{30000, 300}, TCase{7000, 7000}, TCase{60000, 600}}) {
        TDibSlot page = CreateBlankDibImage(4, 4);
        SetDibHandleResolution(&page, c.dpi, 1, c.dpi, 1, 3);
        const auto [x, y] = GetScanPageDpi(&page);
        EXPECT_EQ(x, c.expected) << c.dpi;
        EXPECT_EQ(y, c.expected) << c.dpi;
        // The header holds the corrected value in pixels per metre, cut to a whole number: 300 dpi
        // gives 300 / 0.0254 = 11811.
        EXPECT_EQ(GetDibHeader(page.get())->biXPelsPerMeter, int32_t(c.expected / 0.0254)) << c.dpi;
    }
    EXPECT_EQ(GetScanPageDpi(nullptr), (std::pair<int, int>{0, 0}));
}

}  // namespace
