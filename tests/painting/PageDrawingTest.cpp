/*
 * Draws page furniture and staff markings into a recording device and compares the recorded
 * rectangles, texts and lines with expected device coordinates. The fixture registers one page
 * with two staves at zoom 50, so lengths given in page units come out halved. A test that draws
 * more than once clears the recorded calls in between, because the device keeps collecting them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/painting/PainterTestSupport.h"

namespace {

using qvtest::TRow;

class PageDrawing : public qvtest::CPainterLineTest {
protected:
    void SetUp() override {
        // The zoom comes before Line because a row's position and space are scaled when it is
        // registered, not when it is drawn.
        painter.SetZoom(50.0);
        Line({TRow{}, TRow{}});
    }
};

TEST_F(PageDrawing, ThePageShadowLiesRightAndBelow) {
    painter.DrawPageFrame(0, false);
    const auto rects = dc.CallsNamed("Rectangle");
    ASSERT_EQ(rects.size(), 3u);
    const TRect page = painter.GetPageRect(0);
    EXPECT_EQ(rects[0].args, (std::vector<int64_t>{page.left, page.top, page.right, page.bottom}));
    EXPECT_EQ(rects[0].brush.colour, painter.ComputeObjectColor(-1, kColorPageBackground, 0));
    // 1 + 457 scaled to zoom 50: 229 wide.
    const int g = 229;
    // The strips start g in from the page's left and top edges and share the g by g corner at the
    // lower right.
    EXPECT_EQ(rects[1].args, (std::vector<int64_t>{page.left + g, page.bottom, page.right + g, page.bottom + g}));
    EXPECT_EQ(rects[2].args, (std::vector<int64_t>{page.right, page.top + g, page.right + g, page.bottom + g}));
    EXPECT_EQ(rects[1].brush.colour, 0x888888u);
    // An image page is filled with its own colour.
    dc.ClearCalls();
    painter.DrawPageFrame(0, true);
    EXPECT_EQ(dc.CallsNamed("Rectangle")[0].brush.colour, painter.GetColourEntry(13));
}

TEST_F(PageDrawing, APageNumberStandsAtItsMarginOrBetweenThem) {
    struct Case {
        int alignment;
        int x;
        uint32_t align;
    };
    // Page 20000 wide with margins 1000 and 3000, at zoom 50.
    const Case cases[] = {
        {-1, 500, kTextAlignBaseline | kTextAlignLeft},
        {1, 8500, kTextAlignBaseline | kTextAlignRight},
        {0, 4500, kTextAlignBaseline | kTextAlignCenter},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawPageNumber(0, false, 600, 1000, 3000, c.alignment, 12);
        const auto texts = dc.CallsNamed("TextOut");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "12");
        // The right margin counts from the page's right edge: (20000 - 3000) / 2 = 8500. The
        // centre lies midway between the margins, (500 + 8500) / 2 = 4500, not at the page's own
        // middle, 5000.
        EXPECT_EQ(texts[0].args, (std::vector<int64_t>{c.x, (30000 - 600) / 2})) << c.alignment;
        EXPECT_EQ(texts[0].textAlign, c.align);
    }
}

TEST_F(PageDrawing, ABracketSpansItsStavesWithHooks) {
    painter.DrawBracket(qvtest::PainterStaff(0), qvtest::PainterStaff(1));
    const auto rects = dc.CallsNamed("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    const int b = 137;  // 274 at zoom 50
    const auto& rows = painter.GetPages()[0].rows;
    EXPECT_EQ(rects[0].args, (std::vector<int64_t>{-3 * b, rows[0].y, -2 * b, rows[1].y + 4 * rows[1].space}));
    EXPECT_EQ(dc.CountCalls("TextOut"), 2u);
    // A staff the painter does not know draws nothing.
    dc.ClearCalls();
    painter.DrawBracket(qvtest::PainterStaff(0), qvtest::PainterStaff(7));
    EXPECT_TRUE(dc.CallsNamed("Rectangle").empty());
}

TEST_F(PageDrawing, AVelocityMarkerHangsFromItsHeightToTheFloorOfTheBand) {
    painter.DrawVelocityMarker(0, 0x87FF900 + 64 * 44);
    const auto lines = dc.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pen.colour, 0x00AA00u);
    EXPECT_EQ(lines[0].pen.width, 3);
    EXPECT_EQ(lines[0].args[1], painter.PitchToY(0x7FF900));
}

}  // namespace
