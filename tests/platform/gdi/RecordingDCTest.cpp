/*
 * Exercises a device context that keeps its own state and logs the calls made on it. The tests
 * select objects or set attributes, metrics and origins, then read back the state or the log
 * entries. Each test creates its own context, so none relies on what another left behind.
 */
#include <gtest/gtest.h>

#include "platform/gdi/RecordingDC.h"

namespace {

TEST(RecordingDCTest, SelectingReturnsThePreviousObjectAndEmptyChangesNothing) {
    CRecordingDC dc;
    TLogFont lf;
    lf.height = 40;
    lf.SetFaceName("Notane11");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(lf));
    // A new context already has a font selected, and the first selection hands it back.
    CFont old = dc.SelectObject(font);
    ASSERT_TRUE(old.IsCreated());
    EXPECT_EQ(old.GetLogFont()->GetFaceName(), "Arial");
    EXPECT_EQ(dc.GetCurrentFont().height, 40);

    // Deleting the object does not take the font out of the device context.
    font.DeleteObject();
    EXPECT_EQ(dc.GetCurrentFont().height, 40);
    // Selecting an uncreated font returns an uncreated one and leaves the current font in place.
    const CFont none = dc.SelectObject(CFont());
    EXPECT_FALSE(none.IsCreated());
    EXPECT_EQ(dc.GetCurrentFont().GetFaceName(), "Notane11");

    dc.SelectObject(old);
    EXPECT_EQ(dc.GetCurrentFont().GetFaceName(), "Arial");
}

TEST(RecordingDCTest, LogsEachCallWithTheStateItWasMadeIn) {
    CRecordingDC dc;
    dc.SetTextAlign(kTextAlignBaseline | kTextAlignCenter);
    dc.SetTextColor(0x123456);
    dc.SelectObject(CPen(kPenSolid, 2, 0xFF));
    dc.SetROP2(kRop2XorPen);
    dc.TextOut(10, 20, "ab");
    dc.MoveTo(1, 2);
    dc.LineTo(3, 4);

    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args, (std::vector<int64_t>{10, 20}));
    EXPECT_EQ(texts[0].text, "ab");
    EXPECT_EQ(texts[0].textAlign, kTextAlignBaseline | kTextAlignCenter);
    EXPECT_EQ(texts[0].textColour, 0x123456u);
    const auto lines = dc.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    // The pen was a temporary that is gone by now; the log entry holds its own copy of the width.
    EXPECT_EQ(lines[0].pen.width, 2);
    EXPECT_EQ(lines[0].rop2, kRop2XorPen);
    EXPECT_EQ(dc.GetCurrentPosition(), (TPoint{3, 4}));
}

TEST(RecordingDCTest, SyntheticMetricsFollowTheFontHeight) {
    CRecordingDC dc;
    TLogFont lf;
    lf.height = -16;  // character height 16, cell 20
    CFont font;
    font.CreateFontIndirect(lf);
    dc.SelectObject(font);
    // Each character advances 10 at this height, so three give 30.
    EXPECT_EQ(dc.GetTextExtent("abc"), (TSize{30, 20}));
    TAbcWidths abc[3];
    ASSERT_TRUE(dc.GetCharABCWidths('a', 'c', abc));
    EXPECT_EQ(abc[2].a + static_cast<int32_t>(abc[2].b) + abc[2].c, 10);
    dc.SetGlyphMetrics('x', {7, 9, {1, 9}, 12, 0});
    // The metrics set for 'x' advance by 12, while 'a' keeps the synthetic 10.
    EXPECT_EQ(dc.GetTextExtent("xa").cx, 22);
    dc.SetMetricsAvailable(false);
    TGlyphMetrics gm;
    // Switching metrics off also hides those set by hand for 'x'.
    EXPECT_FALSE(dc.GetGlyphMetrics('x', gm));
}

TEST(RecordingDCTest, ClipBoxIsLogical) {
    CRecordingDC dc({0, 0, 100, 50});
    dc.SetViewportOrg({10, 5});
    // The viewport origin is subtracted from device coordinates: the left edge 0 becomes -10 and
    // the bottom 50 becomes 45.
    EXPECT_EQ(dc.GetClipBox(), (TRect{-10, -5, 90, 45}));
    const CRgn clip(TRect{20, 20, 30, 30});
    dc.SelectClipRgn(&clip);
    // The clip region is given in device units, so its corner (20, 20) reads back as (10, 15).
    EXPECT_EQ(dc.GetClipBox(), (TRect{10, 15, 20, 25}));
    dc.SelectClipRgn(nullptr);
    EXPECT_FALSE(dc.GetClipRgn().has_value());
}

}  // namespace
