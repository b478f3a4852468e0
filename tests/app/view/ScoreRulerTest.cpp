#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/ScoreRuler.h"
#include "platform/gdi/RecordingDC.h"

namespace {

// A view as the ruler sees it: the page at a place, a zoom, a scroll and a unit.
class CFakeHost : public IRulerHost {
public:
    TPoint GetRulerPageOrigin() override { return origin; }
    TSize GetRulerPageSize() override { return {77724, 100584}; }
    TPoint GetRulerScroll() const override { return scroll; }
    double GetRulerZoom() const override { return zoom; }
    double GetPixelsPerUnit() const override { return unit; }
    TRect GetRulerClient() const override { return {0, 0, 400, 300}; }
    void ApplyRulerDrag(int id, int position) override { applied.emplace_back(id, position); }

    TPoint origin{100, 60};
    TPoint scroll{0, 0};
    double zoom = 1.0;
    double unit = 91.44;
    std::vector<std::pair<int, int>> applied;
};

struct TScale {
    std::vector<std::pair<int, std::string>> numbers;  // band pixel, text
    int ticks = 0;
};

// The numbers and the tick lines of the scale (the lines inside the band, 8 to 12 across).
TScale ReadScale(CScoreRuler& ruler) {
    CRecordingDC dc;
    ruler.Draw(dc);
    TScale scale;
    for (const TDcCall& call : dc.GetCalls()) {
        if (call.name == "TextOut") scale.numbers.emplace_back(static_cast<int>(call.args[0]), call.text);
    }
    int y0 = -1;
    for (const TDcCall& call : dc.GetCalls()) {
        if (call.name == "MoveTo") y0 = static_cast<int>(call.args[1]);
        if (call.name == "LineTo" && y0 >= 8 && call.args[1] <= 12 && call.args[1] > y0) ++scale.ticks;
    }
    return scale;
}

// Whole inches of 91 pixels are each numbered and carry half and quarter ticks; 12-pixel units
// are numbered every third one (36 pixels) without ticks; pixels count in steps of 30.
TEST(ScoreRuler, TheScaleStepsByTheUnit) {
    CFakeHost host;
    CScoreRuler ruler(false);
    ruler.SetView(&host);
    struct TCase {
        double unit;
        int step;
        bool ticks;
    };
    const TCase cases[] = {{91.44, 91, true}, {12, 36, false}, {1, 30, false}};
    for (const TCase& c : cases) {
        host.unit = c.unit;
        const TScale scale = ReadScale(ruler);
        ASSERT_GE(scale.numbers.size(), 3u) << c.unit;
        for (size_t i = 1; i < scale.numbers.size(); ++i)
            EXPECT_NEAR(scale.numbers[i].first - scale.numbers[i - 1].first, c.step, 1) << c.unit;
        EXPECT_EQ(scale.ticks > 0, c.ticks) << c.unit;
    }
}

// The numbers count whole units from the page's edge, up again to its left.
TEST(ScoreRuler, NumbersCountUpOnBothSidesOfThePage) {
    CFakeHost host;
    host.origin = {300, 0};
    host.unit = 91;
    CScoreRuler ruler(false);
    ruler.SetView(&host);
    std::vector<std::string> texts;
    for (const auto& number : ReadScale(ruler).numbers) texts.push_back(number.second);
    // The page edge at 300: marks at 27, 118, 209, 300, 391 (the band is 400 pixels long).
    EXPECT_EQ(texts, (std::vector<std::string>{"3", "2", "1", "0", "1"}));
}

// Of two markers within 5 pixels on the same half the later one is taken; a drag stops at the
// page edge and the view gets the marker's id and position at the end.
TEST(ScoreRuler, DragsPickTheLaterMarkerAndStopAtZero) {
    CFakeHost host;
    host.origin = {100, 60};
    CScoreRuler ruler(false);
    ruler.SetView(&host);
    ruler.AddGreenMarker(1000, 1, true, false);  // 10 pixels into the page
    ruler.AddGreenMarker(1300, 2, true, false);  // 3 pixels further
    ruler.AddGreenMarker(1100, 3, false, false);  // on the inner half
    const int x = CScoreRuler::kBand + 100 + 11;
    ruler.BeginDrag(x, 4);
    EXPECT_EQ(ruler.GetDraggedId(), 2);
    ruler.BeginDrag(x, 15);
    EXPECT_EQ(ruler.GetDraggedId(), 3);
    ruler.BeginDrag(x + 40, 4);
    EXPECT_EQ(ruler.GetDraggedId(), 0);
    ruler.EndDrag();
    EXPECT_TRUE(host.applied.empty());

    ruler.BeginDrag(x, 4);
    ruler.Drag(CScoreRuler::kBand + 100 + 50);
    EXPECT_EQ(ruler.GetMarkers()[1].position, 5000);
    ruler.Drag(CScoreRuler::kBand + 10);
    EXPECT_EQ(ruler.GetMarkers()[1].position, 0);
    ruler.EndDrag();
    EXPECT_EQ(host.applied, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(ruler.GetDraggedId(), 0);
    // A negative position is stored as 0.
    ruler.AddMarker(-50, 4, false, true, 0, 0, 0);
    EXPECT_EQ(ruler.GetMarkers().back().position, 0);
}

// The left ruler works on y: its numbers stand at x 13 along the band.
TEST(ScoreRuler, TheLeftRulerRunsDown) {
    CFakeHost host;
    host.origin = {0, 40};
    host.unit = 91;
    CScoreRuler ruler(true);
    ruler.SetView(&host);
    CRecordingDC dc;
    ruler.Draw(dc);
    int numbers = 0;
    for (const TDcCall& call : dc.CallsNamed("TextOut")) {
        EXPECT_EQ(call.args[0], 13);
        EXPECT_EQ(call.font.escapement, 900);
        ++numbers;
    }
    EXPECT_EQ(numbers, 4);  // marks at 40, 131, 222, 313 of 300 plus half a step
    ruler.AddGreenMarker(9144, 7, false, false);
    ruler.BeginDrag(15, CScoreRuler::kBand + 40 + 91);
    EXPECT_EQ(ruler.GetDraggedId(), 7);
}

}  // namespace
