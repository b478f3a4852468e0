/*
 * Pins down where the painter puts music glyphs, words and numbers for a staff space of 40 units.
 * The fixture gives a recording device context to BeginPaint, prepares the fonts and then clears
 * the recording, so that a test sees only its own drawing. Tests call the draw methods and read
 * back the recorded calls with their position, alignment, font and text. Where a result depends on
 * the size of a glyph, the test sets its metrics on the device context first, because the drawers
 * measure through it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"

namespace {

constexpr int kX = 500;
constexpr int kY = 1000;

class GlyphDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        painter.BeginPaint(&dc, false, false);
        painter.PrepareFonts(&dc, 40, 40, 100.0);
        dc.ClearCalls();
    }
    // Returned by value, so a result stays usable after a later ClearCalls. It holds the texts
    // drawn since the last clear, in drawing order, which the tests rely on when they index it.
    std::vector<TDcCall> Texts() const { return dc.CallsNamed("TextOut"); }

    // Declared before the painter, which is handed its address in SetUp, so it is destroyed after
    // the painter.
    CRecordingDC dc;
    CScorePainter painter;
};

TEST_F(GlyphDrawerTest, GlyphsLandAtTheirCorrectionsForStaffSpace40) {
    // One drawer call and the single TextOut it has to produce. The offsets from kX and kY are
    // corrections at staff space 40: the quarter rest sits 60 lower, which is one and a half
    // spaces, and the whole rest 40 higher, which is one space.
    struct Case {
        const char* what;
        std::function<void(CScorePainter&)> draw;
        int x, y;
        uint8_t code;
        uint32_t align;
    };
    // The alignment is part of the expectation because it decides which point of the glyph x and y
    // refer to. The same coordinates with another alignment would put the ink elsewhere.
    const uint32_t bl = kTextAlignBaseline | kTextAlignLeft, bc = kTextAlignBaseline | kTextAlignCenter;
    const Case cases[] = {
        {"quarter rest", [](CScorePainter& p) { p.DrawRestGlyph(kX, kY, 4); }, kX, kY + 60, 0x64, bl},
        {"half rest", [](CScorePainter& p) { p.DrawRestGlyph(kX, kY, 3); }, kX, kY, 0x63, bl},
        {"whole rest", [](CScorePainter& p) { p.DrawRestGlyph(kX, kY, 2); }, kX, kY - 40, 0x61, bl},
        {"breve head", [](CScorePainter& p) { p.DrawWholeNoteheadGlyph(kX, kY, 1, false); }, kX - 10, kY + 31, 0x45, bl},
        {"whole head right", [](CScorePainter& p) { p.DrawWholeNoteheadGlyph(kX, kY, 2, true); }, kX + 10, kY + 21,
         0x44, kTextAlignBaseline | kTextAlignRight},
        {"dot", [](CScorePainter& p) { p.DrawDotGlyph(kX, kY); }, kX, kY + 13, 0x42, bc},
        {"black head", [](CScorePainter& p) { p.DrawNoteheadGlyph(kX, kY, 0, false, false, 7); }, kX, kY + 21, 0x4D, bl},
        {"diamond head", [](CScorePainter& p) { p.DrawNoteheadGlyph(kX, kY, 3, true, false, 7); }, kX + 7, kY + 21,
         0xC6, kTextAlignBaseline | kTextAlignRight},
        {"tremolo 3", [](CScorePainter& p) { p.DrawTremoloGlyph(kX, kY, 3, false); }, kX, kY - 80, 0x91,
         kTextAlignTop | kTextAlignCenter},
        {"tremolo 2 flipped", [](CScorePainter& p) { p.DrawTremoloGlyph(kX, kY, 2, true); }, kX, kY + 100, 0x90,
         kTextAlignBottom | kTextAlignCenter},
        {"flag 2 up", [](CScorePainter& p) { p.DrawFlagGlyph(kX, kY, 2, false); }, kX, kY + 120, 0x47, bl},
        {"flag 2 down", [](CScorePainter& p) { p.DrawFlagGlyph(kX, kY, 2, true); }, kX, kY + 120, 0x55,
         kTextAlignBottom | kTextAlignLeft},
        {"cut time", [](CScorePainter& p) { p.DrawTimeSignatureGlyphs(kX, kY, 2, 0); }, kX, kY + 40, 0x6B, bc},
        {"common time", [](CScorePainter& p) { p.DrawTimeSignatureGlyphs(kX, kY, 4, 0); }, kX, kY + 40, 0x6A, bc},
        {"flat", [](CScorePainter& p) { p.DrawAccidentalGlyph(kX, kY, 32, false); }, kX, kY, 0x74, bc},
        {"small (natural)", [](CScorePainter& p) { p.DrawAltAccidentalGlyph(kX, kY, 12, false); }, kX, kY, 0xAE, bc},
        {"percussion clef", [](CScorePainter& p) { p.DrawClefGlyph(10, false, kX, kY); }, kX + 40, kY, 0xB3, bl},
        {"small percussion clef", [](CScorePainter& p) { p.DrawClefGlyph(10, true, kX, kY); }, kX + 40, kY, 0xB3, bl},
        {"small bass clef", [](CScorePainter& p) { p.DrawClefGlyph(2, true, kX, kY); }, kX, kY, 0x6D, bl},
        {"fermata below", [](CScorePainter& p) { p.DrawArticulationGlyph(kX, kY, 9, false); }, kX, kY, 0x7A, bc},
        {"unknown articulation", [](CScorePainter& p) { p.DrawArticulationGlyph(kX, kY, 12, true); }, kX, kY, 0x30, bc},
        {"trill with flat", [](CScorePainter& p) { p.DrawTrillAccidentalGlyph(kX, kY, 32); }, kX, kY + 20, 0x9D, bl},
        {"pedal release", [](CScorePainter& p) { p.DrawPedalGlyph(kX, kY, 0); }, kX, kY + 40, 0x59, bl},
        {"rehearsal C", [](CScorePainter& p) { p.DrawRehearsalGlyph(kX, kY, 2, true); }, kX, kY + 40, 0xBC, bl},
        {"multi-measure rest", [](CScorePainter& p) { p.DrawMultiRestGlyph(kX, kY); }, kX, kY + 30, 0x7B, bc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the calls of earlier cases would add up, and the check for exactly one text
        // would fail from the second case on.
        dc.ClearCalls();
        c.draw(painter);
        const auto texts = Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].args, (std::vector<int64_t>{c.x, c.y}));
        // Codes such as 0xC6 do not fit a signed char as positive values, so the expected byte is
        // cast to char and compared as a string of length one rather than as a number.
        EXPECT_EQ(texts[0].text, std::string(1, static_cast<char>(c.code)));
        EXPECT_EQ(texts[0].textAlign, c.align);
        EXPECT_EQ(texts[0].font.GetFaceName(), "Notane11");
    }
}

TEST_F(GlyphDrawerTest, CodesOutsideTheTablesDrawNothing) {
    painter.DrawAccidentalGlyph(kX, kY, 64, false);
    painter.DrawAltAccidentalGlyph(kX, kY, 4, false);
    painter.DrawDynamicWord(kX, kY, 2);
    painter.DrawTempoWord(kX, kY, 10);
    painter.DrawTempoChangeWord(kX, kY, 5);
    painter.DrawClefGlyph(3, false, kX, kY);
    // Nothing is cleared between the six calls, so a count of zero covers each of them.
    EXPECT_EQ(dc.CountCalls("TextOut"), 0u);
}

TEST_F(GlyphDrawerTest, WordsSitHalfASpaceBelow) {
    painter.DrawDynamicWord(kX, kY, 12);
    painter.DrawTempoWord(kX, kY, 9);
    painter.DrawOctavaWord(kX, kY, false);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "sfz");
    EXPECT_EQ(texts[1].text, "a tempo");
    EXPECT_EQ(texts[2].text, "8vb");
    // Half of the staff space of 40 is 20, and the same shift holds for the dynamic, the tempo and
    // the octave word.
    for (const TDcCall& c : texts) EXPECT_EQ(c.args[1], kY + 20);
}

// A number of two digits is set digit by digit by their ink, a gap apart and centred on x: a '1'
// whose ink is wider than its advance does not run into the next digit. One digit stays one text.
TEST_F(GlyphDrawerTest, TimeSignatureNumbersAndTabletureClef) {
    // The metrics give ink width, ink height, ink origin and advance. The '1' has 30 units of ink
    // from 5 left of its x, so it ends at x + 25 although its advance is only 20. Placing digits
    // by advance would let the ink of the '2' overlap it.
    dc.SetGlyphMetrics('1', {30, 40, {-5, 40}, 20, 0});
    dc.SetGlyphMetrics('2', {26, 40, {2, 40}, 30, 0});
    painter.DrawTimeSignatureGlyphs(kX, kY, 12, 8);
    painter.DrawClefGlyph(11, false, kX, kY);
    const auto texts = Texts();
    // Two digits of the 12, one text for the 8, then one text for each of the three clef letters.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].text, "1");
    EXPECT_EQ(texts[1].text, "2");
    EXPECT_EQ(texts[0].args[1], kY);
    EXPECT_EQ(texts[1].args[1], kY);
    // Ink from x - 5 to x + 25 for the '1' drawn at x; the '2''s ink starts 2 right of its x.
    const int64_t firstInkRight = texts[0].args[0] - 5 + 30;
    const int64_t secondInkLeft = texts[1].args[0] + 2;
    EXPECT_GT(secondInkLeft, firstInkRight);
    const int64_t inkLeft = texts[0].args[0] - 5;
    const int64_t inkRight = secondInkLeft + 26;
    // Halving in whole units can shift the centre by a fraction, so a difference of one is
    // accepted.
    EXPECT_LE(std::abs((inkLeft + inkRight) / 2 - kX), 1);
    EXPECT_EQ(texts[2].text, "8");
    // The lower number sits two staff spaces, 80 units, under the upper one.
    EXPECT_EQ(texts[2].args, (std::vector<int64_t>{kX, kY + 80}));
    EXPECT_EQ(texts[3].text, "T");
    EXPECT_EQ(texts[4].args, (std::vector<int64_t>{kX + 40, kY + 60}));
    EXPECT_EQ(texts[5].args, (std::vector<int64_t>{kX + 40, kY + 120}));
    EXPECT_EQ(texts[5].font.GetFaceName(), "Times New Roman");
}

TEST_F(GlyphDrawerTest, TabFretMasksWithZerosAroundTheNumber) {
    // With a non-zero last argument only the mask is drawn, never the number itself: four copies
    // of a string with one zero per digit, shifted sideways by half of the 10 and by the full 10.
    painter.DrawTabFret(kX, kY, 12, 10);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 4u);
    // The texts are aligned at their top, so moving them up by half the font height centres them
    // vertically on kY.
    const int half = painter.GetFontHeight(kFontTabMask) / 2;
    std::vector<int64_t> xs;
    for (const TDcCall& c : texts) {
        EXPECT_EQ(c.text, "00");
        EXPECT_EQ(c.args[1], kY - half);
        EXPECT_EQ(c.textAlign, kTextAlignTop | kTextAlignCenter);
        xs.push_back(c.args[0]);
    }
    EXPECT_EQ(xs, (std::vector<int64_t>{kX + 5, kX - 5, kX + 10, kX - 10}));
    dc.ClearCalls();
    painter.DrawTabFret(kX, kY, 7, 10);
    for (const TDcCall& c : Texts()) EXPECT_EQ(c.text, "0");
    dc.ClearCalls();
    // With a last argument of zero the mask is left out and the fret number itself is drawn once.
    painter.DrawTabFret(kX, kY, 7, 0);
    texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "7");
    EXPECT_EQ(texts[0].font.weight, 0);
}

TEST_F(GlyphDrawerTest, MaskedTextIsDrawnTwelveTimes) {
    EXPECT_EQ(painter.DrawMaskedText(kX, kY, "E", 9), 9);
    EXPECT_EQ(dc.CountCalls("TextOut"), 12u);
}

TEST_F(GlyphDrawerTest, WavyLineIsOneStringOfTiles) {
    // Ink width and advance are both 40, so a length of 100 needs three tiles, which cover 120. A
    // length of zero still makes one TextOut call, with an empty string.
    dc.SetGlyphMetrics('^', {40, 20, {0, 20}, 40, 0});
    painter.DrawWavyLine(kX, kY, 0);
    painter.DrawWavyLine(kX, kY, 100);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "");
    EXPECT_EQ(texts[1].text, "^^^");
}

TEST_F(GlyphDrawerTest, MissingTilesDrawNothingInsteadOfLooping) {
    // A tile of zero size would never bring the drawer closer to the end of its line, so it has to
    // give up before it starts to repeat tiles. The arpeggio then leaves out its arrow as well.
    dc.SetGlyphMetrics('^', {0, 0, {0, 0}, 0, 0});
    dc.SetGlyphMetrics('`', {0, 0, {0, 0}, 0, 0});
    painter.DrawWavyLine(kX, kY, 100);
    painter.DrawArpeggioLine(kX, kY, kY + 200, true);
    EXPECT_EQ(dc.CountCalls("TextOut"), 0u);
    EXPECT_EQ(dc.CountCalls("Polygon"), 0u);
}

TEST_F(GlyphDrawerTest, ArpeggioStacksTilesUpwardWithArrowBelow) {
    dc.SetGlyphMetrics('`', {8, 40, {0, 40}, 8, 0});
    painter.DrawArpeggioLine(kX, kY, kY + 100, true);
    const auto texts = Texts();
    // g = (40 - 100 % 40) / 2 = 10; h = 1100, 1060, 1020 while h >= 990, each drawn at g + h.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].args[1], kY + 110);
    EXPECT_EQ(texts[2].args[1], kY + 30);
    EXPECT_EQ(texts[0].textAlign, kTextAlignBaseline | kTextAlignRight);
    const auto arrow = dc.CallsNamed("Polygon");
    ASSERT_EQ(arrow.size(), 1u);
    // The arrow is as wide as the tile, 8 units to the left of x, with its tip in the middle. Its
    // flat side starts 2 above the baseline of the lowest tile, at 110, and its tip reaches 20
    // below it.
    EXPECT_EQ(arrow[0].args, (std::vector<int64_t>{kX, kY + 108, kX - 8, kY + 108, kX - 4, kY + 130}));
}

TEST_F(GlyphDrawerTest, TempoMarkAlignsGlyphsOnTheirInkBoxes) {
    dc.SetGlyphMetrics(0x3E, {30, 100, {2, 90}, 25, 0});
    dc.SetGlyphMetrics(0x47, {20, 70, {1, 95}, 20, 0});
    painter.DrawTempoMark(kX, kY, 6, 0, 120);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "\x3E");
    // Subtracting the ink origin of 2 puts the left edge of the ink on kX. The ink is 100 high and
    // starts 90 above the baseline, so it reaches 10 below it, and raising the baseline by 10 puts
    // its bottom on kY.
    EXPECT_EQ(texts[0].args, (std::vector<int64_t>{kX - 2, kY - 10}));
    EXPECT_EQ(texts[1].text, "\x47");
    // The second glyph starts after the advance of 25, less its own ink origin of 1. Its ink
    // starts 95 above its baseline, so a baseline at kY - 5 puts its top at kY - 100, level with
    // the top of the first glyph.
    EXPECT_EQ(texts[1].args, (std::vector<int64_t>{kX + 25 - 1, kY + 95 - 100}));
    EXPECT_EQ(texts[2].text, " = 120  ");
    // In whole numbers this is 9600 / 75 = 128.
    EXPECT_EQ(texts[2].font.height, 40 * 240 / 75);
}

TEST_F(GlyphDrawerTest, ToCodaEndsAtXAndTheSignStartsThere) {
    painter.DrawToCoda(kX, kY);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "To Coda");
    EXPECT_EQ(texts[0].textAlign, kTextAlignBaseline | kTextAlignRight);
    // The gap before the sign is a space in the same string, so it is set in the music font too.
    EXPECT_EQ(texts[1].text, " \x7D");
    EXPECT_EQ(texts[1].font.GetFaceName(), "Notane11");
}

TEST(GlyphDrawerNoDcTest, DrawersDrawNothingWithoutDeviceContext) {
    // BeginPaint is not called, so the painter has no device context. For the first three drawers
    // the check is that they return at all; the chord name must also report a width of zero.
    CScorePainter painter;
    painter.DrawRestGlyph(0, 0, 4);
    painter.DrawWavyLine(0, 0, 100);
    painter.DrawTempoMark(0, 0, 4, 1, 60);
    EXPECT_EQ(painter.DrawChordName({0, 0, "C", false}), 0);
}

}  // namespace
