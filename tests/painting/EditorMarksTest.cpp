/*
 * Checks the marks an editor draws over layout records: the square handle and the dotted line
 * between two linked handles. The fixture lays out one line at 50 percent zoom, so horizontal
 * layout units are halved on the device, and takes its records from a pool. DrawHandle stores the
 * drawn device point in the record and DrawLinkLine reads the stored points of both partners, so
 * handles have to be drawn before their link.
 */
#include <gtest/gtest.h>

#include <vector>

#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/LayoutRecordPool.h"
#include "tests/painting/PainterTestSupport.h"

namespace {

using qvtest::TRow;

class EditorMarks : public qvtest::CPainterLineTest {
protected:
    void SetUp() override {
        painter.SetZoom(50.0);
        Line({TRow{}});
    }
    TLayoutRecord& Handle(int32_t x, int32_t fine) {
        const int32_t index = pool.Allocate();
        TLayoutRecord& record = *pool.Get(index);
        record.x = x;
        record.y = fine;
        return record;
    }
    CLayoutRecordPool pool;
};

TEST_F(EditorMarks, AHandleIsAFiveUnitSquareThatRemembersWhereItWasDrawn) {
    // Middle line of the staff, 400 units into the measure that starts at 5000: x (5400 / 2).
    TLayoutRecord& handle = Handle(400, 0x8800400);
    painter.DrawHandle(handle);
    const auto rects = dc.CallsNamed("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    const int y = painter.PitchToY(0x8800400);
    // Right and bottom are exclusive in a GDI rectangle, so -2 to +3 covers five pixels, with two
    // on either side of the centre.
    EXPECT_EQ(rects[0].args, (std::vector<int64_t>{2700 - 2, y - 2, 2700 + 3, y + 3}));
    EXPECT_EQ(rects[0].pen.colour, 0x555555u);
    EXPECT_EQ(rects[0].brush.colour, painter.GetColourEntry(10));
    EXPECT_EQ(handle.deviceX, 2700);
    EXPECT_EQ(handle.deviceY, y);
}

TEST_F(EditorMarks, ALinkLineJoinsTheDrawnPointsOfPartnersDotted) {
    TLayoutRecord& first = Handle(0, 0x8800000);
    TLayoutRecord& second = Handle(1000, 0x8800800);
    painter.DrawLinkLine(first);
    EXPECT_EQ(dc.CountCalls("LineTo"), 0u) << "no partner yet";
    first.LinkTo(second.index);
    painter.DrawHandle(first);
    painter.DrawHandle(second);
    // Drops what the two handles drew, so the counts below hold only the calls of the link line.
    dc.ClearCalls();
    painter.DrawLinkLine(first);
    const auto moves = dc.CallsNamed("MoveTo");
    const auto lines = dc.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(moves[0].args, (std::vector<int64_t>{first.deviceX, first.deviceY}));
    EXPECT_EQ(lines[0].args, (std::vector<int64_t>{second.deviceX, second.deviceY}));
    EXPECT_EQ(lines[0].pen.style, kPenDot);
    EXPECT_EQ(lines[0].pen.colour, painter.GetColourEntry(10));
}

}  // namespace
