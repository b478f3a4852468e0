#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "fixtures/layout/LayoutTestStyles.h"

namespace qvtest {

// Stand-ins for layout staves and pages: the painter only keys its maps by them.
inline const CLayoutStaff* PainterStaff(int i) {
    return reinterpret_cast<const CLayoutStaff*>(static_cast<intptr_t>(0x1000 + i));
}
inline const CLayoutPage* PainterPage(int i) {
    return reinterpret_cast<const CLayoutPage*>(static_cast<intptr_t>(0x2000 + i));
}

struct TRow {
    bool joinsAbove = false;
    bool joinsBelow = false;
    bool ossia = false;
    TOssiaRanges ranges;
};

// A painter at zoom 100 over one line of five-line staves 200 units apart, drawing into a
// recording device; the measure starts at x 5000.
class CPainterLineTest : public ::testing::Test {
protected:
    void Line(const std::vector<TRow>& rows) {
        painter.ResetLayout(4);
        painter.AddPage(PainterPage(0), 20000, 30000, 0, 0, 0, 0, 0, 0, false);
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRow& r = rows[i];
            painter.AddStaffRow(int(i), PainterStaff(int(i)), 0, 1000, 200, 1000, int(rows.size()), r.joinsAbove,
                                r.joinsBelow, i == 0, i + 1 == rows.size(), r.ossia, r.ranges, 0x8008, 0x8000);
        }
        painter.FinishLayout();
        painter.BeginPaint(&dc, false, false);
        painter.SetCurrentStaff(PainterStaff(0));
        painter.SetRunningX(5000);
    }
    int Top(int row) const { return painter.GetPages()[0].rows[size_t(row)].y; }
    int Bottom(int row) const { return Top(row) + 800; }
    std::vector<std::vector<int64_t>> Rectangles() const {
        std::vector<std::vector<int64_t>> out;
        for (const TDcCall& call : dc.CallsNamed("Rectangle")) out.push_back(call.args);
        return out;
    }

    CTestStyleTable styles;  // empty until a test adds styles
    CScorePainter painter{&styles};
    CRecordingDC dc;
};

}  // namespace qvtest
