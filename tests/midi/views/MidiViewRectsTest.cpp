/*
 * Exercises the rectangles of a MIDI view: which edge a point grabs, how the linked pieces of one
 * note act together, what they draw and how they leave the registry. Several tests build
 * TThreePieces, whose measures own the pieces and report them to a TRegistry. They then call
 * single pieces and read the outcome from hover counts, bounds, the registry's map or a recording
 * device.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "midi/events/MidiNote.h"
#include "midi/views/MidiViewRects.h"
#include "platform/gdi/RecordingDC.h"

namespace {

// Holds one rectangle per event: a later registration replaces the earlier one, and unregistering
// a rectangle that has been replaced leaves the newer entry in place. A note in three pieces
// therefore has one entry, not three.
class TRegistry : public IMidiRectRegistry {
public:
    void RegisterEventRect(const CMidiTrackEvent* event, CMidiRect* rect) override { rects[event] = rect; }
    void UnregisterEventRect(const CMidiTrackEvent* event, const CMidiRect* rect) override {
        if (rects[event] == rect) rects.erase(event);
    }
    std::map<const CMidiTrackEvent*, CMidiRect*> rects;
};

// The codes are sums of edge bits, 1 left, 2 top, 4 right and 8 bottom, so a corner adds two: (99,
// 1) lies within 2 of the right and top edges and gives 4 + 2 = 6.
TEST(MidiViewRects, HitEdgeCodesByPlace) {
    const TRect rect{0, 0, 100, 20};
    struct TCase {
        int x, y, code;
    } const cases[] = {
        {-1, 10, 0}, {101, 10, 0}, {50, 21, 0},  // outside
        {50, 10, 15},                           // body: move
        {1, 10, 1},  {99, 10, 4}, {50, 1, 2}, {50, 19, 8},
        {1, 1, 3},   {99, 19, 12}, {99, 1, 6}, {1, 19, 9},
        {0, 0, 3},   {100, 20, 12},  // edges belong to the rectangle
    };
    for (const TCase& c : cases) EXPECT_EQ(MidiHitEdge(rect, c.x, c.y, 2), c.code) << c.x << "," << c.y;
    // Too thin to tell left from right, or top from bottom: a move.
    EXPECT_EQ(MidiHitEdge({0, 0, 3, 40}, 1, 20, 2), 15);
    // With a height of 3 and a margin of 2, y = 1 is within reach of the top and of the bottom
    // edge.
    EXPECT_EQ(MidiHitEdge({0, 0, 100, 3}, 50, 1, 2), 15);
}

// A note over three measures: three measure rectangles of 100 ticks, one piece in each.
struct TThreePieces {
    // Declared before the measures so that it is destroyed after them: a measure unregisters its
    // rectangles when it goes.
    TRegistry registry;
    CMidiNote note{1};
    std::unique_ptr<CMidiMeasureRect> measures[3];
    CMidiRect* pieces[3] = {};

    TThreePieces() {
        for (int i = 0; i < 3; ++i) {
            measures[i] = std::make_unique<CMidiMeasureRect>(TRect{i * 100, 0, i * 100 + 100, 256}, nullptr, &registry);
            // Counted from the measure's own left edge: 50 to 100, 0 to 100 and 0 to 30, together
            // one bar from 50 to 230.
            const TRect piece{i == 0 ? 50 : 0, 10, i == 2 ? 30 : 100, 20};
            pieces[i] = measures[i]->Add(std::make_unique<CMidiRect>(piece, &note));
        }
        pieces[1]->LinkLeft(pieces[0]);
        pieces[2]->LinkLeft(pieces[1]);
    }
};

TEST(MidiViewRects, PiecesOfOneNoteHoverAndBoundTogether) {
    TThreePieces n;
    n.pieces[1]->SetHover(true);
    for (CMidiRect* piece : n.pieces) EXPECT_EQ(piece->GetHoverCount(), 1);
    // Switched off through another piece than the one that switched it on, since the count is
    // shared along the links.
    n.pieces[2]->SetHover(false);
    for (CMidiRect* piece : n.pieces) EXPECT_EQ(piece->GetHoverCount(), 0);
    // Off at 0 stays 0.
    n.pieces[0]->SetHover(false);
    for (CMidiRect* piece : n.pieces) EXPECT_EQ(piece->GetHoverCount(), 0);
    EXPECT_EQ(n.pieces[1]->GetBounds(), (TRect{50, 10, 230, 20}));
    // An edge shared with the next piece moves the note; the outer edges stay edges.
    EXPECT_EQ(n.pieces[0]->HitEdge(100, 15, 2, 1.0, 1.0), 15);
    EXPECT_EQ(n.pieces[0]->HitEdge(50, 15, 2, 1.0, 1.0) & 1, 1);
    EXPECT_EQ(n.pieces[1]->HitEdge(0, 15, 2, 1.0, 1.0), 15);
    EXPECT_EQ(n.pieces[2]->HitEdge(30, 15, 2, 1.0, 1.0) & 4, 4);
}

TEST(MidiViewRects, PiecesDrawAsOneBar) {
    TThreePieces n;
    n.note.Select();
    for (int i = 0; i < 3; ++i) {
        CRecordingDC dc;
        n.pieces[i]->Draw(dc, 1.0, 1.0, false);
        const auto fills = dc.CallsNamed("FillSolidRect");
        ASSERT_EQ(fills.size(), 1u);
        // Only the last piece is a pixel shorter.
        const int right = i == 2 ? 29 : 100;
        EXPECT_EQ(fills[0].args[2], right) << i;
        // Vertical strokes: a left edge only on the first piece, a right edge only on the last.
        int verticals = 0;
        const auto lines = dc.CallsNamed("LineTo");
        const auto moves = dc.CallsNamed("MoveTo");
        int64_t x = moves.empty() ? 0 : moves[0].args[0];
        for (const TDcCall& call : dc.GetCalls()) {
            if (call.name == "MoveTo") x = call.args[0];
            if (call.name != "LineTo") continue;
            // A LineTo that keeps the current x is a vertical stroke, so x has to follow each
            // MoveTo and LineTo.
            if (call.args[0] == x) ++verticals;
            x = call.args[0];
            EXPECT_EQ(call.pen.width, 2);
        }
        EXPECT_EQ(verticals, i == 1 ? 0 : 1) << i;
        (void)lines;
    }
}

TEST(MidiViewRects, UnselectedPieceWithoutBorderDrawsNoOutline) {
    TThreePieces n;
    CRecordingDC dc;
    n.pieces[0]->Draw(dc, 1.0, 1.0, false);
    EXPECT_EQ(dc.CountCalls("LineTo"), 0u);
    n.note.Highlight();
    CRecordingDC lit;
    n.pieces[0]->Draw(lit, 1.0, 1.0, false);
    EXPECT_EQ(lit.CallsNamed("FillSolidRect")[0].args[4], int64_t(CMidiRect::kDefaultHighlight));
}

TEST(MidiViewRects, ProgramChangeIsHitOnlyInsideItsTriangle) {
    CMidiPChRect mark({100, 0, 100, 20}, nullptr);
    // c = 100, top 0, bottom 20, half 10: the triangle (90,0) (100,20) (110,0).
    EXPECT_TRUE(mark.Contains(100, 19, 1.0, 1.0));
    // At height 5 the triangle spans 92.5 to 107.5; at height 15 it has narrowed to 97.5 to 102.5,
    // which leaves 105 outside.
    EXPECT_TRUE(mark.Contains(95, 5, 1.0, 1.0));
    EXPECT_FALSE(mark.Contains(90, 20, 1.0, 1.0));  // the bottom corner's height, half a width aside
    EXPECT_FALSE(mark.Contains(105, 15, 1.0, 1.0));
    EXPECT_FALSE(mark.Contains(111, 0, 1.0, 1.0));
    // The zoom moves the centre from 100 to 200 but leaves the half width at 10.
    EXPECT_EQ(mark.GetScaledBounds(2.0, 1.0), (TRect{190, 0, 210, 20}));
}

TEST(MidiViewRects, ClearingAMeasureLeavesNoEventPointingToItsRectangles) {
    TThreePieces n;
    ASSERT_EQ(n.registry.rects.count(&n.note), 1u);
    CMidiRect* kept = n.pieces[0];
    // Deletes the middle piece, so pieces[1] must not be used from here on.
    n.measures[1]->Clear();
    EXPECT_TRUE(n.measures[1]->GetRects().empty());
    // The neighbours lost their links to the deleted piece.
    EXPECT_EQ(kept->GetRightPiece(), nullptr);
    EXPECT_EQ(n.pieces[2]->GetLeftPiece(), nullptr);
    n.measures[0].reset();
    // The last piece was registered last, so its measure is the one whose removal empties the
    // entry.
    n.measures[2].reset();
    EXPECT_EQ(n.registry.rects.count(&n.note), 0u);
}

TEST(MidiViewRects, FindAtAnswersTheFirstRectangleThatHoldsThePoint) {
    TRegistry registry;
    CMidiMeasureRect measure({1000, 0, 1100, 256}, nullptr, &registry);
    CMidiRect* a = measure.Add(std::make_unique<CMidiRect>(TRect{0, 0, 50, 10}, nullptr));
    CMidiRect* b = measure.Add(std::make_unique<CMidiRect>(TRect{40, 0, 90, 10}, nullptr));
    // 45 lies in both rectangles, 40 to 50 being shared, and the one added first wins. Points
    // count from the measure's left edge, not from 1000.
    EXPECT_EQ(measure.FindAt(45, 5, 1.0, 1.0), a);
    EXPECT_EQ(measure.FindAt(60, 5, 1.0, 1.0), b);
    EXPECT_EQ(measure.FindAt(95, 5, 1.0, 1.0), nullptr);
    EXPECT_EQ(a->GetParent(), &measure);
}

}  // namespace
