/*
 * Checks how the painter turns a registered layout into device coordinates and back, and how it
 * chooses colours and leaves the device's state. The geometry tests reset the layout, add pages
 * and then staff rows, and ask for positions relative to the current staff. The colour and clip
 * tests begin painting on a recording device and read its state afterwards. A position word holds
 * a step, 0x8000 for the bottom line and 0x8008 for the top one, plus a bit for the staff: 0x80000
 * for the current one, 0x200000 for the one above, 0x10000 for the one below. Fine words are these
 * times 256.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"

namespace {

// Stand-ins for layout staves and pages: the painter only keys its maps by them.
const CLayoutStaff* Staff(int i) { return reinterpret_cast<const CLayoutStaff*>(static_cast<intptr_t>(0x1000 + i)); }
const CLayoutPage* Page(int i) { return reinterpret_cast<const CLayoutPage*>(static_cast<intptr_t>(0x2000 + i)); }

// A row has 500 units above its staff and 400 below, before zoom. The index also makes the staff's
// key, so SetCurrentStaff(Staff(i)) finds row i. The first and last marks bound a line of staves,
// which YToPitch respects.
void AddRow(CScorePainter& p, int index, int space, bool first = false, bool last = false) {
    p.AddStaffRow(index, Staff(index), 100, 500, space, 400, 2, false, false, first, last, false, {}, 0x8008, 0x8000);
}

TEST(ScorePainterTest, ReferenceSpaceAveragesTheRowsBetweenSmallestAndLargest) {
    struct Case {
        std::vector<int> spaces;
        int reference;
    };
    const Case cases[] = {
        {{}, 0x7FFFFFFF},
        {{50, 50, 50}, 50},
        {{40, 50, 60, 70, 80}, 60},
        {{40, 80}, 40},
    };
    // In the third case 40 and 80 drop out and (50 + 60 + 70) / 3 = 60. With nothing between the
    // extremes, as in {40, 80}, the smallest space is taken. Without rows the reference stays at
    // the largest int.
    for (const Case& c : cases) {
        CScorePainter p;
        p.ResetLayout(4);
        if (!c.spaces.empty()) p.AddPage(Page(0), 20000, 30000, 1000, 1000, 1000, 1000, 0, 0, false);
        for (size_t i = 0; i < c.spaces.size(); ++i) AddRow(p, static_cast<int>(i), c.spaces[i]);
        p.FinishLayout();
        EXPECT_EQ(p.GetReferenceSpace(), c.reference);
    }
}

TEST(ScorePainterTest, PagesAreArrangedByTheArrangement) {
    struct Case {
        int arrangement;
        std::vector<bool> rightHand;
        std::vector<TPoint> origins;
    };
    const int step = 1000 + 3 * 457;
    const Case cases[] = {
        {4, {false, false}, {{0, 0}, {0, 0}}},
        {0, {false, false}, {{3600, 3600}, {3600 + step, 3600}}},
        {1, {false, false}, {{3600, 3600}, {3600, 3600 + 3 * 457 + 2000}}},
        {2, {false, false, false}, {{3600, 3600}, {3600 + step, 3600}, {3600, 3600 + 3 * 457 + 2000}}},
        {2, {true, false}, {{3600, 3600}, {3600, 3600 + 3 * 457 + 2000}}},
    };
    for (const Case& c : cases) {
        CScorePainter p;
        p.ResetLayout(c.arrangement);
        // An origin depends only on the pages added so far, so FinishLayout is not needed.
        // Arrangement 2 sets two pages side by side, and the third starts a new row at 3600 + 3371
        // = 6971. A right-hand first page fills its row alone, which sends the second page down as
        // well.
        for (size_t i = 0; i < c.rightHand.size(); ++i)
            p.AddPage(Page(int(i)), 1000, 2000, 0, 0, 0, 0, 0, 0, c.rightHand[i]);
        for (size_t i = 0; i < c.origins.size(); ++i)
            EXPECT_EQ(p.GetPageOriginUnscaled(int(i)), c.origins[i]) << c.arrangement << " page " << i;
    }
}

class PainterGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The zoom has to be set before the rows are added, since they store device values; a
        // later change would not be seen in them.
        painter.SetZoom(50.0);
        painter.ResetLayout(4);
        painter.AddPage(Page(0), 20000, 30000, 1000, 2000, 1000, 1000, 300, 0, false);
        // Two lines of two staves each.
        AddRow(painter, 0, 200, true, false);
        AddRow(painter, 1, 200, false, true);
        AddRow(painter, 2, 200, true, false);
        AddRow(painter, 3, 200, false, true);
        painter.FinishLayout();
    }
    CScorePainter painter;
};

TEST_F(PainterGeometryTest, RowsAreScaledOnceAtRegistration) {
    const auto& rows = painter.GetPages()[0].rows;
    ASSERT_EQ(rows.size(), 4u);
    // runningY = 2300 + 500 above; a five-line staff is 800 high; 400 below.
    EXPECT_EQ(rows[0].y, 1400);
    // The sum is 4500 page units, which zoom 50 makes 2250.
    EXPECT_EQ(rows[1].y, (2800 + 800 + 400 + 500) / 2);
    EXPECT_EQ(rows[0].space, 100);
    EXPECT_EQ(rows[0].x, 1100);
    EXPECT_EQ(rows[0].flags, 1);
    EXPECT_EQ(rows[1].flags, 2);
}

TEST_F(PainterGeometryTest, StepsAndPitchesBecomeDeviceY) {
    painter.SetCurrentStaff(Staff(1));
    const int top = painter.GetPages()[0].rows[1].y;
    EXPECT_EQ(painter.StepToY(0x8008), top);
    EXPECT_EQ(painter.StepToY(0x8000), top + 400);
    EXPECT_EQ(painter.StepToY(0x8008 | 0x200000), painter.GetPages()[0].rows[0].y);
    // Row 1 ends its line, yet 0x10000 still reaches row 2: going from a step to y takes the next
    // row of the page, whereas YToPitch below stops at the line's end.
    EXPECT_EQ(painter.StepToY(0x8008 | 0x10000), painter.GetPages()[0].rows[2].y);
    // A fine word lifts by up to half a space.
    EXPECT_EQ(painter.PitchToY(0x8800000 | 0xFF), top + 400 - 50);
    // 0x8800800 / 256 = 0x88008, the top line of the current staff. The word before it adds
    // 255/256 of a 50 unit step to the bottom line, which rounds to 50.
    EXPECT_EQ(painter.PitchToY(0x8800800), top);
    // Above the first row of the page: row 0 moved up by its space above.
    painter.SetCurrentStaff(Staff(0));
    EXPECT_EQ(painter.StepToY(0x8008 | 0x200000), 1400 - 250);
    EXPECT_DOUBLE_EQ(painter.StepToYExact(0x8004), 1400 + 4 * 50.0);
}

TEST_F(PainterGeometryTest, YToPitchMovesOnlyToAdjacentStavesOfTheLine) {
    const auto& rows = painter.GetPages()[0].rows;
    painter.SetCurrentStaff(Staff(1));
    // A step is half a space, 50 units here, so 200 units below the top line is four steps down
    // from 0x8008.
    EXPECT_EQ(painter.YToPitch(rows[1].y + 200, true, 0), 0x8004 | 0x80000);
    EXPECT_EQ(painter.YToPitch(rows[1].y + 200, false, 0), 0x8004 | 0x80000);
    // Inside the staff above: that staff's step.
    EXPECT_EQ(painter.YToPitch(rows[0].y + 100, true, 0), 0x8006 | 0x200000);
    // Staff 1 ends its line: a point on staff 2 is not taken across the line boundary.
    EXPECT_EQ(painter.YToPitch(rows[2].y + 100, true, 0) & 0x2F0000, 0x80000);
    // 130 units are 2.6 steps below the top line. The nearest step would be 3, a space between
    // lines; the line pitch goes to the nearest line instead, two steps down at 0x8006.
    EXPECT_EQ(painter.YToLinePitch(rows[1].y + 130), 0x8006 | 0x80000);
    // The fine pitch of a line is the step times 256.
    EXPECT_EQ(painter.YToPitchFine(rows[1].y + 200, false, 0), (0x8004 | 0x80000) * 256);
}

TEST_F(PainterGeometryTest, UnregisteredStaffIsPageZeroRowZero) {
    // A staff that was never added is no error: the painter falls back to the first page and row.
    // An unknown page index gives an empty rectangle, and a point off the pages gives -1.
    painter.SetCurrentStaff(Staff(99));
    EXPECT_EQ(painter.GetCurrentPage(), 0);
    EXPECT_EQ(painter.GetCurrentRow(), 0);
    EXPECT_EQ(painter.GetPageRect(5), TRect{});
    EXPECT_EQ(painter.PageIndexAt({-5, -5}), -1);
    EXPECT_EQ(painter.PageIndexAt({100, 100}), 0);
}

TEST(ScorePainterTest, RowSpaceNeverDropsBelowTwo) {
    CScorePainter p;
    p.SetZoom(1.0);
    p.ResetLayout(4);
    p.AddPage(Page(0), 1000, 1000, 0, 0, 0, 0, 0, 0, false);
    AddRow(p, 0, 100);
    // 100 units at zoom 1 would be 1. At the minimum of 2 a step, half a space, is still one whole
    // unit.
    EXPECT_EQ(p.GetPages()[0].rows[0].space, 2);
}

TEST(ScorePainterColourTest, FlagsChooseAndDimTheColour) {
    CScorePainter p;
    CRecordingDC dc;
    p.BeginPaint(&dc, false, false);
    struct Case {
        int voice, flags;
        COLORREF colour, expected;
    };
    const Case cases[] = {
        {1, 0x08, 0, 0x0000CC},                      // second voice, full strength
        {1, 0x00, 0, 0xAAAAEE},                      // dimmed toward the white page
        {1, 0x80, 0, 0x000000},                      // black always
        {1, 0x81, 0, 0x000000},
        {-1, 0x09, 0, 0x408080},                     // selected
        {2, 0x18, 0, 0x99FF99},                      // hidden third voice
        {-1, 0x48, 0x123456, 0x123456},              // own colour kept
        {7, 0x08, 0, 0x000000},                      // a voice outside the table: default colour
        {7, 0x18, 0, 0x999999},
    };
    // Without 0x08 a colour is mixed from one third of itself and two thirds of the background:
    // (0xCC + 2 x 0xFF) / 3 = 0xEE. The hidden colours match adding 0x99 to each channel with a
    // cap at 0xFF, so 0x00CC00 becomes 0x99FF99. 0x80 wins over the selection bit 0x01.
    for (const Case& c : cases) EXPECT_EQ(p.ComputeObjectColor(c.voice, c.flags, c.colour), c.expected) << c.flags;
    p.SetVoiceColours(false);
    EXPECT_EQ(p.ComputeObjectColor(1, 0x08, 0), 0u);
}

TEST(ScorePainterColourTest, ColoursComeFromTheProgramPreferences) {
    IPropertiesOwner program;
    program.CreatePreferences(false);
    program.AddDword(1555, false, 0x112233);
    program.AddDword(1566, false, 0x000000);
    CScorePainter p;
    p.SetProgramPreferences(&program);
    CRecordingDC dc;
    p.BeginPaint(&dc, false, false);
    EXPECT_EQ(p.ComputeObjectColor(1, 0x08, 0), 0x112233u);
    // A third of each channel remains over black: 0x11 / 3 = 0x05, 0x22 / 3 = 0x0B, 0x33 / 3 =
    // 0x11.
    EXPECT_EQ(p.ComputeObjectColor(1, 0x00, 0), 0x050B11u);  // dimmed toward a black background
}

TEST(ScorePainterColourTest, ObjectColourIsPushedAndRestored) {
    CScorePainter p;
    CRecordingDC dc;
    dc.SetTextColor(0x0000FF);
    p.BeginPaint(&dc, false, false);
    // The flags come first here and the voice second, the reverse of ComputeObjectColor. One call
    // sets pen, brush and text colour together, and one restore undoes all three.
    p.SetObjectColor(0x08, 2, 0);
    EXPECT_EQ(dc.GetCurrentPen().colour, 0x00CC00u);
    EXPECT_EQ(dc.GetCurrentBrush().colour, 0x00CC00u);
    EXPECT_EQ(dc.GetTextColor(), 0x00CC00u);
    p.PushRop2(kRop2XorPen);
    EXPECT_EQ(dc.GetROP2(), kRop2XorPen);
    p.PopRop2(1);
    p.RestoreObjectColor(1);
    EXPECT_EQ(dc.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(dc.GetCurrentPen().colour, 0u);
    // More pops than pushes are ignored.
    p.RestoreObjectColor(3);
}

TEST(ScorePainterTest, DragRectInvertsOnlyTheFrameInsideTheClip) {
    CScorePainter p;
    CRecordingDC dc;
    p.BeginPaint(&dc, false, false);
    p.DrawDragRect({10, 10, 110, 60}, 2, 2, nullptr, 0, 0, {0, 0, 100, 100}, {0, 0, 100, 100});
    const auto blits = dc.CallsNamed("PatBlt");
    ASSERT_EQ(blits.size(), 1u);
    // The arguments are x, y, width and height. The right edge is cut from 110 to 100, so the
    // width is 90. Inverting works by XOR, so drawing the same frame again removes it.
    EXPECT_EQ(blits[0].args, (std::vector<int64_t>{10, 10, 90, 50, kPatInvert}));
    EXPECT_EQ(blits[0].brush.colour, 0x808080u);
    EXPECT_FALSE(dc.GetClipRgn().has_value());
}

TEST(ScorePainterTest, OssiaClipIsTheUnionOfStrips) {
    CScorePainter p;
    CRecordingDC dc;
    p.BeginPaint(&dc, false, false);
    p.SetRunningX(100);
    dc.SetViewportOrg({7, 0});
    // The ranges count from the running x, and a clip region is in device coordinates, so the
    // viewport origin is added: 0 to 50 becomes 107 to 157, and 200 to 300 becomes 307 to 407. x
    // 200 falls in the gap.
    p.ClipToOssiaRanges({{0, 50}, {200, 300}});
    ASSERT_TRUE(dc.GetClipRgn().has_value());
    EXPECT_TRUE(dc.GetClipRgn()->Contains({107, 10}));
    EXPECT_FALSE(dc.GetClipRgn()->Contains({200, 10}));
    EXPECT_TRUE(dc.GetClipRgn()->Contains({307, 31999}));
    p.ResetClip();
    EXPECT_FALSE(dc.GetClipRgn().has_value());
}

}  // namespace
