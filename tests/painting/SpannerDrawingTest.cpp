/*
 * Draws beams, trills, crescendo words, jumps, tuplets, lyrics and pedal brackets on one five-line
 * staff at zoom 100 and checks the recorded calls. Heights are given as fine pitch words and
 * compared through PitchToY, so the expectations follow the staff's geometry. The fixture leaves
 * the running x at 5000, so tests that compare x values with exact numbers first set it to 0.
 * Calls pile up in the device, so a test clears them before drawing its next case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painting/ScorePainter.h"
#include "painting/ScoreSpannerPainter.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/painting/PainterTestSupport.h"

namespace {

using qvtest::TRow;

// Fine pitch words of the current staff: its middle line and a step below the bottom line.
constexpr int kMiddle = 0x8800400;
// 256 fine units make one step, and a step is 100 device units here: adding 0x100 gives 0x8800000,
// the bottom line.
constexpr int kUnder = 0x87FFF00;

class SpannerDrawing : public qvtest::CPainterLineTest {
protected:
    void SetUp() override { Line({TRow{}}); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const TDcCall& call : dc.CallsNamed("TextOut")) out.push_back(call.text);
        return out;
    }
};

TEST_F(SpannerDrawing, ABeamBarIsAQuadrilateralInsideItsClip) {
    painter.SetRunningX(0);
    painter.DrawBeamBar(1000, 0, 100, 100, 1100, kMiddle, false, false);
    const auto polygons = dc.CallsNamed("Polygon");
    ASSERT_EQ(polygons.size(), 1u);
    const int top = painter.PitchToY(kMiddle);
    // The bar is 187 fine units thick, about 0.73 of a step or 73 device units, and hangs below
    // its base.
    const int bottom = painter.PitchToY(kMiddle - 187);
    // A level beam: both ends equally thick, so neither grows.
    EXPECT_EQ(polygons[0].args, (std::vector<int64_t>{100, top, 1100, top, 1100, bottom, 100, bottom}));
    const auto clips = dc.CallsNamed("SelectClipRgn");
    ASSERT_FALSE(clips.empty());
    // The clip is one unit taller than the bar at top and bottom, while its sides are exactly the
    // clip range. Only the first clip call is compared, as later ones may change or remove it.
    EXPECT_EQ(clips.front().args, (std::vector<int64_t>{100, top - 1, 1100, bottom + 1}));
    // An empty clip range or a length below 1 draws nothing.
    dc.ClearCalls();
    painter.DrawBeamBar(1000, 0, 100, 600, 600, kMiddle, false, false);
    painter.DrawBeamBar(0, 0, 100, 100, 1100, kMiddle, false, false);
    EXPECT_EQ(dc.CountCalls("Polygon"), 0u);
}

TEST_F(SpannerDrawing, BeamsStackFromTheirBase) {
    painter.SetRunningX(0);
    painter.DrawBeams(3, 1000, 0, 0, 0, 1000, kMiddle, false, false);
    const auto polygons = dc.CallsNamed("Polygon");
    ASSERT_EQ(polygons.size(), 3u);
    // Bars lie 375 fine units apart, twice their thickness of 187 and one more, so a gap about as
    // wide as a bar stays open between them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(polygons[size_t(i)].args[1], painter.PitchToY(kMiddle - 375 * i)) << i;
}

TEST_F(SpannerDrawing, ATrillTooShortForItsLineDrawsOnlyTheSign) {
    const int s = painter.GetStaffSpace();
    // The range is two spaces, 400 units. The sign is drawn even so, and no clip is set because no
    // line follows it.
    painter.DrawTrillLine(true, 0, 0, 2 * s, 2 * s, kMiddle, 0);
    const size_t signOnly = dc.CountCalls("TextOut");
    EXPECT_GE(signOnly, 1u);
    EXPECT_EQ(dc.CountCalls("SelectClipRgn"), 0u);
    dc.ClearCalls();
    painter.DrawTrillLine(true, 0, 0, 20 * s, 20 * s, kMiddle, 0);
    EXPECT_GT(dc.CountCalls("TextOut"), signOnly);
    // A later segment of the trill draws the line alone.
    dc.ClearCalls();
    // With neither a sign nor room for the line, a short later segment draws no glyphs at all.
    painter.DrawTrillLine(false, 0, 0, 2 * s, 2 * s, kMiddle, 0);
    EXPECT_EQ(dc.CountCalls("TextOut"), 0u);
}

TEST_F(SpannerDrawing, ADashedContinuationIsHiddenColouredAndTheWordStandsWhereTheLineBegins) {
    painter.DrawCrescendoText(0, kUnder, true, 0, true, 0, 0, 4000, 4000);
    const auto lines = dc.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    const COLORREF hidden = painter.ComputeObjectColor(-1, kColorHidden, 0);
    EXPECT_EQ(lines[0].pen.colour, hidden);
    EXPECT_EQ(lines[0].pen.style, kPenDash);
    EXPECT_EQ(lines[1].pen.style, kPenSolid);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"crescendo"}));
    // On a later segment of the line only the dashes.
    dc.ClearCalls();
    // The -3000 says that the line began 3000 units before this segment. The word belongs to the
    // segment that starts at 0, so it is not repeated here.
    painter.DrawCrescendoText(0, kUnder, true, 0, true, -3000, 0, 4000, 4000);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(dc.CountCalls("LineTo"), 2u);
}

TEST_F(SpannerDrawing, JumpsDrawTheirWordsOrSigns) {
    struct Case {
        int kind;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {1, {"d.c. al coda"}}, {5, {"Fine"}}, {7, {"d.s. al fine"}}, {11, {"D.C."}}, {12, {"D.S."}}, {10, {}}, {0, {}},
    };
    // Kinds 10 and 0 have no word and must draw no text, which the empty lists check.
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawJump(0, kMiddle, c.kind);
        EXPECT_EQ(Texts(), c.texts) << c.kind;
    }
    dc.ClearCalls();
    painter.DrawJump(0, kMiddle, 6);
    EXPECT_EQ(dc.CountCalls("TextOut"), 1u);  // the segno glyph
}

TEST_F(SpannerDrawing, ATupletBracketHooksTowardTheNotesAndCarriesItsNumber) {
    painter.SetRunningX(0);
    // Below the middle line: the hooks point up, the number hangs under the bracket.
    painter.DrawTupletBracket(0, kUnder, 0, 2000, 2000, kUnder, "3", 0, false, false);
    const auto polygons = dc.CallsNamed("Polygon");
    ASSERT_EQ(polygons.size(), 1u);
    const int y = painter.PitchToY(kUnder);
    const int v = y - painter.PitchToY(kUnder + 512);
    // 512 fine units are two steps, one staff space, so v is 200. The outline's first point is a
    // hook's tip, that far above the bracket. Its eight points make the 16 values checked next.
    EXPECT_EQ(polygons[0].args[1], y - v);
    EXPECT_EQ(polygons[0].args.size(), 16u);
    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "3");
    // The number is centred in the range 0 to 2000, half a space below the bracket.
    EXPECT_EQ(texts[0].args, (std::vector<int64_t>{1000, y + painter.GetStaffSpace() / 2}));
}

TEST_F(SpannerDrawing, LyricsFallBackWithoutTheirStyleAndAnEmptyFillDrawsNothing) {
    // No text styles at all: the drawer's default font, black.
    painter.DrawLyric(0, kUnder, 0, 1, "la");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"la"}));
    EXPECT_EQ(dc.CallsNamed("TextOut")[0].textColour, 0u);
    dc.ClearCalls();
    // An empty text has no width, so no number of repeats could cover the range; it has to be
    // handled apart.
    painter.DrawLyricFill(0, 1000, kUnder, 0, 1, "", true);
    EXPECT_TRUE(Texts().empty());
    // With a style 1 the fill repeats the text to cover the range.
    styles.Add(-12);
    // Styles are found by index, so the first Add only fills index 0 and this one becomes style 1.
    // The painter holds a pointer to the table and sees styles added after it was built.
    styles.Add(-12, "Arial", 0x123456);
    dc.ClearCalls();
    painter.DrawLyricFill(0, 1000, kUnder, 0, 1, "_", false);
    const auto texts = dc.CallsNamed("TextOut");
    // The repeats are joined into one string and drawn by one call, not by a call for each.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GT(texts[0].text.size(), 1u);
    EXPECT_EQ(texts[0].textColour, 0x123456u);
}

TEST_F(SpannerDrawing, SegmentsDrawAtPageXThroughTheSpannerPainter) {
    CScoreSpannerPainter spanners(painter);
    ISpannerPainter::TBeamLine beam;
    beam.count = 2;
    beam.length = 1000;
    beam.origin = 300;
    beam.clipLeft = 300;
    beam.clipRight = 1300;
    beam.base = kMiddle;
    beam.down = true;
    spanners.DrawBeamLines(beam);
    // The segment's x values count from the page, so the result must equal a direct drawing at
    // running x 0. The running x has to be back at 5000 afterwards, or whatever is drawn next in
    // the measure would shift.
    EXPECT_EQ(painter.GetRunningX(), 5000);
    const auto viaSegment = dc.CallsNamed("Polygon");

    dc.ClearCalls();
    painter.SetRunningX(0);
    painter.DrawBeams(2, 1000, 0, 300, 300, 1300, kMiddle, true, false);
    const auto direct = dc.CallsNamed("Polygon");
    ASSERT_EQ(viaSegment.size(), 2u);
    ASSERT_EQ(direct.size(), 2u);
    // With stems down the first bar's top is 187 above the base, so its lower edge lies on the
    // base itself.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(viaSegment[i].args, direct[i].args);
    // Stems down: the lines stack upward from half a spacing above the base.
    EXPECT_EQ(direct[0].args[1], painter.PitchToY(kMiddle + 187));
}

TEST_F(SpannerDrawing, APedalBracketRunsAlongItsStrokeWithAHookAtEachEnd) {
    painter.SetRunningX(0);
    painter.DrawPedalBracket(0, 0, 1000, 1000, kUnder, kUnder + 512);
    const int stroke = painter.PitchToY(kUnder);
    const int hook = painter.PitchToY(kUnder + 512);
    std::vector<std::vector<int64_t>> path;
    // MoveTo and LineTo are gathered from the full call list because their order matters: down the
    // first hook, along the stroke and up the second, as one connected path.
    for (const TDcCall& call : dc.GetCalls()) {
        if (call.name == "MoveTo" || call.name == "LineTo") path.push_back(call.args);
    }
    EXPECT_EQ(path, (std::vector<std::vector<int64_t>>{{0, hook}, {0, stroke}, {1000, stroke}, {1000, hook}}));
}

}  // namespace
