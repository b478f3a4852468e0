/*
 * Checks the note preview that follows the mouse: drawing it a second time has to erase it
 * exactly, and it may appear only within a limited distance of the staff. CPixelDC keeps real
 * pixel colours for the erasing tests, while a recording device context counts shapes for the
 * others. TCursorScore lays out a small score and turns pitches into mouse positions. A mouse move
 * sets the preview, draws the old cursor and the new preview together, and only then makes the
 * preview the cursor, so the next move knows what to erase.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "painting/InsertCursorPainter.h"
#include "tests/painting/OverlayTestSupport.h"

namespace {

using qvtest::TOverlayScore;

// A white surface of pixels on which lines, rectangles and ellipses are drawn with the pen and
// brush in copy or exclusive-or mode; each shape sets each of its pixels once.
class CPixelDC : public CDC {
public:
    TRect GetSurfaceRect() const override { return {0, 0, 100000, 100000}; }
    // The pixels that are not white.
    std::unordered_map<int64_t, COLORREF> Ink() const {
        std::unordered_map<int64_t, COLORREF> ink;
        for (const auto& [key, colour] : m_pixels) {
            // A pixel that was drawn and erased stays in the map as white, so the map itself being
            // non-empty says nothing about visible ink.
            if (colour != kWhite) ink[key] = colour;
        }
        return ink;
    }

protected:
    void DoLine(TPoint from, TPoint to) override {
        // Every pixel of the longer axis but the last.
        const int32_t dx = to.x - from.x;
        const int32_t dy = to.y - from.y;
        // The end point is left out, as LineTo does, so joined lines do not hit a shared pixel
        // twice and cancel it in exclusive-or mode. From (0,0) to (4,2) this plots (0,0), (1,0),
        // (2,1) and (3,1). A line of no length has n = 0 and skips the loop, so there is no
        // division by zero.
        const int32_t n = std::max(std::abs(dx), std::abs(dy));
        for (int32_t i = 0; i < n; ++i) Plot(from.x + dx * i / n, from.y + dy * i / n, GetCurrentPen().colour);
    }
    void DoRectangle(const TRect& r) override {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                // One flag per pixel makes a corner count once, though it lies on two sides.
                // Drawing the four sides separately would invert the corners twice and lose them.
                const bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
                Fill(x, y, edge);
            }
        }
    }
    void DoEllipse(const TRect& r) override {
        // The last pixel is right - 1, so a box from 0 to 5 has its centre on pixel 2. The radius
        // below is still half the full width, 2.5, which keeps the outermost pixels inside.
        const double cx = (r.left + r.right - 1) / 2.0;
        const double cy = (r.top + r.bottom - 1) / 2.0;
        const double rx = std::max(0.5, (r.right - r.left) / 2.0);
        const double ry = std::max(0.5, (r.bottom - r.top) / 2.0);
        auto inside = [&](int32_t x, int32_t y) {
            const double u = (x - cx) / rx;
            const double v = (y - cy) / ry;
            return u * u + v * v <= 1.0;
        };
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                if (!inside(x, y)) continue;
                // A pixel belongs to the outline when at least one of its four neighbours lies
                // outside the ellipse.
                Fill(x, y, !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1));
            }
        }
    }
    void DoTextOut(TPoint, const std::string&) override {}
    void DoPolygon(const std::vector<TPoint>&) override {}
    void DoPolyBezier(const std::vector<TPoint>&) override {}
    void DoFillSolidRect(const TRect&, COLORREF) override {}
    void DoPatBlt(const TRect&, uint32_t) override {}
    TSize DoGetTextExtent(const std::string&) override { return {}; }
    bool DoGetCharABCWidths(uint8_t, uint8_t, TAbcWidths*) override { return false; }
    bool DoGetGlyphMetrics(uint8_t, TGlyphMetrics&) override { return false; }
    bool DoGetTextMetrics(TTextMetrics&) override { return false; }

private:
    static constexpr COLORREF kWhite = 0xFFFFFF;
    // Outline pixels take the pen and inner ones the brush. A hollow brush leaves the inside
    // untouched, so it does not take part in the exclusive-or.
    void Fill(int32_t x, int32_t y, bool edge) {
        if (edge) {
            Plot(x, y, GetCurrentPen().colour);
        } else if (!GetCurrentBrush().hollow) {
            Plot(x, y, GetCurrentBrush().colour);
        }
    }
    void Plot(int32_t x, int32_t y, COLORREF colour) {
        // The key holds y in the upper half and x in the lower. Converting x to unsigned first
        // keeps the sign bits of a negative x out of the y half. A pixel not yet touched starts as
        // white.
        COLORREF& pixel = m_pixels.try_emplace((int64_t{y} << 32) | uint32_t(x), kWhite).first->second;
        // Applying the same colour twice gives the old pixel back: white 0xFFFFFF with 0x0000FF
        // becomes 0xFFFF00, and with 0x0000FF again becomes white.
        pixel = GetROP2() == kRop2XorPen ? (pixel ^ colour) : colour;
    }
    std::unordered_map<int64_t, COLORREF> m_pixels;
};

constexpr int32_t kBottomLine = 0x88000;
// Pitches count lines and spaces, so the five lines span 8 steps and the lines lie at even
// distances from the bottom one.
constexpr int32_t kTopLine = 0x88008;

struct TCursorScore {
    TOverlayScore score{1, 1};
    // Keeps a pointer to the painter inside score, so score has to be declared first and outlive
    // it.
    CInsertCursorPainter cursor{&score.painter};
    CLayoutStaffEntry* entry = nullptr;

    explicit TCursorScore(double zoom) {
        score.painter.SetZoom(zoom);
        score.Layout();
        entry = score.Entry(0);
        cursor.Reset();
        cursor.SetEnabled(true);
    }
    // The position over the pitch, 1000 units into the line.
    CInsertCursorPainter::TPosition At(int32_t pitch) {
        // StepToY takes no staff, so the current staff has to be set before the pitch is
        // converted.
        score.painter.SetCurrentStaff(entry);
        return {{0, score.painter.StepToY(pitch)}, {entry->GetXOrigin() + 1000, 0}};
    }
    void Preview(CDC& dc, int32_t pitch) {
        cursor.SetPreview(At(pitch));
        cursor.DrawPreview(&dc, entry->GetXOrigin(), entry, false);
    }
};

TEST(InsertCursorPainter, DrawingAGhostTwiceRestoresThePicture) {
    TCursorScore setup(10.0);
    CPixelDC dc;
    // Three steps under the bottom line: a notehead with a ledger line.
    setup.Preview(dc, kBottomLine - 3);
    const auto ghost = dc.Ink();
    EXPECT_FALSE(ghost.empty());
    EXPECT_EQ(setup.cursor.GetPreviewPitch(), kBottomLine - 3);
    // The same preview at the same place inverts the same pixels again, which is how the ghost is
    // removed.
    setup.Preview(dc, kBottomLine - 3);
    EXPECT_TRUE(dc.Ink().empty());

    // The exclusive-or mode must not leak into whatever is drawn next on this device context.
    EXPECT_EQ(dc.GetROP2(), kRop2CopyPen);
}

TEST(InsertCursorPainter, EachMouseMoveErasesTheOldGhostAndShowsTheNewOne) {
    TCursorScore setup(10.0);
    CPixelDC dc;
    // The editor's moves after a reset: no ghost is on the screen at first.
    auto move = [&](int32_t pitch) {
        setup.cursor.SetPreview(setup.At(pitch));
        setup.cursor.DrawBoth(&dc, setup.entry->GetXOrigin(), setup.entry, false);
        // Comes after the drawing because DrawBoth erases the ghost at the cursor position.
        // Copying the preview earlier would draw the new ghost twice, cancelling it, and leave the
        // old one on the screen.
        setup.cursor.SetCursor(setup.cursor.GetPreview());
    };
    move(kBottomLine - 3);
    CPixelDC first;
    setup.Preview(first, kBottomLine - 3);
    EXPECT_EQ(dc.Ink(), first.Ink());
    move(kTopLine + 4);
    CPixelDC second;
    setup.Preview(second, kTopLine + 4);
    // The comparison is with the new ghost on an untouched surface, so any remains of the old one
    // would show as extra pixels.
    EXPECT_EQ(dc.Ink(), second.Ink());
    EXPECT_EQ(setup.cursor.GetPreviewPitch(), kTopLine + 4);
}

TEST(InsertCursorPainter, TheFirstCursorDrawingAfterAResetDrawsNothing) {
    TCursorScore setup(100.0);
    CRecordingDC dc;
    setup.cursor.SetCursor(setup.At(kBottomLine + 2));
    // After a reset no ghost is on the screen, and an exclusive-or drawing meant to erase one
    // would make it appear instead. The first call is therefore skipped and the second one draws.
    setup.cursor.DrawCursor(&dc, setup.entry->GetXOrigin(), setup.entry, false);
    EXPECT_EQ(dc.CountCalls("Ellipse"), 0u);
    setup.cursor.DrawCursor(&dc, setup.entry->GetXOrigin(), setup.entry, false);
    EXPECT_EQ(dc.CountCalls("Ellipse"), 1u);
    // Disabled, nothing at all.
    setup.cursor.SetEnabled(false);
    dc.ClearCalls();
    setup.cursor.DrawBoth(&dc, setup.entry->GetXOrigin(), setup.entry, false);
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST(InsertCursorPainter, TheGhostStaysWithinItsReachOfTheStaff) {
    struct TCase {
        int32_t pitch;
        int32_t dy;  // device units below the pitch
        bool tablature;
        bool shown;
        int32_t previewPitch;
    };
    // The ghost reaches 11 steps beyond either outer line and is gone at 12. In tablature, step 3
    // lies midway between the lines at 2 and 4, so one device unit further down tips it to 2. A
    // position that is refused still reports its own pitch, without snapping.
    const TCase cases[] = {
        {kBottomLine - 11, 0, false, true, kBottomLine - 11},
        {kBottomLine - 12, 0, false, false, kBottomLine - 12},
        {kTopLine + 11, 0, false, true, kTopLine + 11},
        {kTopLine + 12, 0, false, false, kTopLine + 12},
        // Tablature: snapped to the nearest line, never outside the staff.
        {kBottomLine + 3, 1, true, true, kBottomLine + 2},
        {kTopLine, 0, true, true, kTopLine},
        {kTopLine + 2, 0, true, false, kTopLine + 2},
        {kBottomLine - 2, 0, true, false, kBottomLine - 2},
    };
    for (const TCase& c : cases) {
        TCursorScore setup(100.0);
        CRecordingDC dc;
        CInsertCursorPainter::TPosition at = setup.At(c.pitch);
        at.device.y += c.dy;
        setup.cursor.SetPreview(at);
        setup.cursor.DrawPreview(&dc, setup.entry->GetXOrigin(), setup.entry, c.tablature);
        EXPECT_EQ(dc.CountCalls("Ellipse"), c.shown ? 1u : 0u) << std::hex << c.pitch << " " << c.tablature;
        EXPECT_EQ(setup.cursor.GetPreviewPitch(), c.previewPitch) << std::hex << c.pitch;
        if (c.tablature) EXPECT_EQ(dc.CountCalls("Rectangle") + dc.CountCalls("LineTo"), 0u) << "no ledger lines";
    }
}

}  // namespace
