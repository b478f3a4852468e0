#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painting/ScorePainter.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/painting/PainterTestSupport.h"

namespace {

using StaffDrawing = qvtest::CPainterLineTest;
using qvtest::TRow;

TEST_F(StaffDrawing, BarlineKindsBecomeTheirStrokesAndDots) {
    // Zoom 100: thin 91, thick 182, heavy 274, gap 137; strokes hang 45 beyond the outer lines.
    struct TStroke {
        int x;
        int width;
    };
    struct Case {
        int kind;
        bool atStart;
        bool atEnd;
        std::vector<TStroke> strokes;
        size_t dots;
    };
    const TStroke single{5000, 91}, heavy{4863, 274}, thinBefore{4590, 91}, thinAfter{5319, 91};
    const std::vector<TStroke> doubleLine = {{4863, 91}, {5091, 91}};
    const Case cases[] = {
        {1, false, false, {single}, 0},
        {2, false, false, doubleLine, 0},
        {3, false, false, {heavy, thinBefore}, 0},
        {4, false, false, {heavy, thinAfter}, 2},
        {5, false, false, {heavy, thinBefore}, 2},
        {6, false, false, {heavy, thinAfter, thinBefore}, 4},
        {7, false, false, {heavy, thinAfter}, 2},
        {8, false, false, {heavy, thinAfter}, 2},
        {6, false, true, {heavy, thinBefore}, 2},  // an end repeat at the line end
        {4, false, true, {single}, 0},
        {7, false, true, doubleLine, 0},
        {8, false, true, {heavy, thinBefore}, 0},
        {2, true, false, {single}, 0},             // any kind 2..8 at a line start is one line
        {6, true, false, {single}, 0},
    };
    for (const Case& c : cases) {
        Line({TRow{}});
        dc.ClearCalls();
        painter.DrawBarline(c.kind, c.atStart, c.atEnd);
        std::vector<std::vector<int64_t>> expected;
        for (const TStroke& s : c.strokes) expected.push_back({s.x, Top(0) - 45, s.x + s.width, Bottom(0) + 45});
        EXPECT_EQ(Rectangles(), expected) << c.kind << c.atStart << c.atEnd;
        EXPECT_EQ(dc.CountCalls("TextOut"), c.dots) << c.kind << c.atStart << c.atEnd;
    }
}

TEST_F(StaffDrawing, BarlineStrokesSkipAnOssiaGapAndJoinAroundIt) {
    // Row 1 is an ossia shown only from x 0 to 1000 of the line; row 2 joins the staves above.
    const std::vector<TRow> rows = {TRow{false, true, false, {}}, TRow{false, false, true, {{0, 1000}}},
                                    TRow{true, false, false, {}}};
    Line(rows);
    painter.DrawBarlineStroke(5000, 91, false);
    EXPECT_EQ(Rectangles(), (std::vector<std::vector<int64_t>>{{5000, Top(0) - 45, 5091, Bottom(0) + 45},
                                                               {5000, Top(0) - 45, 5091, Bottom(2) + 45}}));
    // Where the ossia is shown it has its own stroke and row 2 joins it.
    dc.ClearCalls();
    painter.SetRunningX(500);
    painter.DrawBarlineStroke(600, 91, false);
    EXPECT_EQ(Rectangles(), (std::vector<std::vector<int64_t>>{{600, Top(0) - 45, 691, Bottom(0) + 45},
                                                               {600, Top(1) - 45, 691, Bottom(1) + 45},
                                                               {600, Top(1) - 45, 691, Bottom(2) + 45}}));
}

TEST_F(StaffDrawing, AVoltaIsLabelledWithEveryPassOfItsMask) {
    Line({TRow{}});
    painter.DrawVoltas(false, false, 0b101, false);
    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 1. 3.");
    EXPECT_EQ(texts[0].args, (std::vector<int64_t>{5000, Top(0) - 400}));
    EXPECT_EQ(dc.CountCalls("Rectangle"), 2u);
    // At a line end only the closing hook of a volta that ends here.
    dc.ClearCalls();
    painter.DrawVoltas(false, true, 0b1, true);
    EXPECT_EQ(dc.CountCalls("TextOut"), 0u);
    EXPECT_EQ(Rectangles().front()[0], 5000 - 182);
}

TEST_F(StaffDrawing, LedgerLinesStopTwentyFiveLinesBeyondTheStaff) {
    Line({TRow{}});
    painter.DrawLedgerLines(0, 0x8000 - 80, 0x8008, 0x8000 - 80, 0x8008 + 80, 0, 0x8000, 0x8008);
    const auto rects = Rectangles();
    ASSERT_EQ(rects.size(), 50u);
    // The first line below the staff: half-width 6/4 of a space on the left, on the right too.
    EXPECT_EQ(rects[0], (std::vector<int64_t>{5000 - 300, Bottom(0) + 200 - 45, 5000 + 300, Bottom(0) + 200 - 45 + 91}));
    // Above, the left side has no note beyond the staff: a short half of a space.
    EXPECT_EQ(rects[25][0], 5000 - 100);
    EXPECT_EQ(rects[25][2], 5000 + 300);
}

TEST_F(StaffDrawing, StaffLinesLeaveOutHiddenLinesAndMarkSelection) {
    Line({TRow{}});
    painter.DrawStaffLines(5, 0x8000, 0b00010, 1000, false, true, false, false);
    const auto rects = dc.CallsNamed("Rectangle");
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[0].args, (std::vector<int64_t>{5000, Top(0), 6000, Bottom(0)}));
    EXPECT_EQ(rects[0].brush.colour, painter.GetColourEntry(15));
    // Lines 0, 2, 3 and 4 from the bottom; line 1 is hidden.
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(rects[size_t(i)].args[2], 6001);
    EXPECT_EQ(rects[1].args[1], Bottom(0) - 45);
    EXPECT_EQ(rects[2].args[1], Bottom(0) - 400 - 45);
}

TEST_F(StaffDrawing, AStemRunsFromItsHeadToItsLengthWithFlags) {
    Line({TRow{}});
    // An eighth up from the bottom line, three and a half spaces long.
    painter.DrawStem(100, 5, 0x8000, 0x8000, 7 * 256, false, 0, false);
    const auto rects = Rectangles();
    ASSERT_EQ(rects.size(), 1u);
    const int stem = painter.GetStemWidth();
    EXPECT_EQ(rects[0], (std::vector<int64_t>{5100 - stem / 2, Bottom(0) - 700, 5100 - stem / 2 + stem, Bottom(0)}));
    EXPECT_EQ(dc.CountCalls("TextOut"), 1u);  // one flag
    // A whole note draws no stem.
    dc.ClearCalls();
    painter.DrawStem(100, 2, 0x8000, 0x8000, 7 * 256, false, 0, false);
    EXPECT_EQ(dc.CountCalls("Rectangle"), 0u);
}

TEST_F(StaffDrawing, TheGhostNoteheadIsAnEllipseBetweenItsNeighbourSteps) {
    Line({TRow{}});
    painter.DrawGhostNotehead(0, 0x8004);
    const auto ellipses = dc.CallsNamed("Ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // d = 200 (even): radius 80, and the right and bottom edges 2 further.
    const int cy = Top(0) + 400;
    EXPECT_EQ(ellipses[0].args, (std::vector<int64_t>{4900 - 80, cy - 80, 4900 + 82, cy + 82}));
}

TEST_F(StaffDrawing, ArticulationsStackAwayFromTheChordInTheirOrder) {
    Line({TRow{}});
    CArticulationSet marks;
    marks.Set(CArticulationSet::kStaccato, -1);      // above
    marks.Set(CArticulationSet::kAccent, 1);         // below, a step lower
    marks.Set(CArticulationSet::kMordent, -1);       // above, raised to the ornament floor
    marks.Set(CArticulationSet::kOrnamentUpper, 128);
    marks.Set(CArticulationSet::kSforzato, 1);
    painter.DrawArticulations(0, 0x8800A, 0x87FFE, &marks, 0x80);
    std::vector<TDcCall> drawn = dc.CallsNamed("TextOut");

    // The same glyphs drawn one by one at the places worked out by hand.
    CRecordingDC expectedDc;
    painter.BeginPaint(&expectedDc, false, false);
    painter.PrepareFonts(&expectedDc, 200, painter.GetReferenceSpace(), 100);
    painter.DrawArticulationGlyph(5000, painter.StepToY(0x8800A), 0, true);
    painter.DrawArticulationGlyph(5000, painter.StepToY(0x87FFD), 2, false);
    painter.DrawArticulationGlyph(5000, painter.StepToY(0x8800C), 5, true);
    painter.DrawAltAccidentalGlyph(5000, painter.StepToY(0x8800F), 128, false);
    painter.DrawArticulationGlyph(5000, painter.StepToY(0x88013), 9, true);
    painter.DrawDynamicWord(5000, painter.StepToY(0x87FF9), 11);
    const std::vector<TDcCall> expected = expectedDc.CallsNamed("TextOut");
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].args, expected[i].args) << i;
        EXPECT_EQ(drawn[i].text, expected[i].text) << i;
    }
}

TEST_F(StaffDrawing, NothingIsDrawnWithoutADevice) {
    Line({TRow{}});
    painter.EndPaint();
    dc.ClearCalls();
    painter.DrawBarline(6, false, false);
    painter.DrawStaffLines(5, 0x8000, 0, 1000, true, true, true, true);
    painter.DrawLedgerLines(0, 0x7000, 0x9000, 0x7000, 0x9000, 0, 0x8000, 0x8008);
    EXPECT_TRUE(dc.GetCalls().empty());
}

}  // namespace
