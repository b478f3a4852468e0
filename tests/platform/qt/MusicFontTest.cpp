#include <gtest/gtest.h>

#include <cmath>

#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// Font design: staff space 250 units, descent 500.
constexpr double kUnit = 250.0;

enum class ERule {
    Empty,
    Centre,        // ink centred a units above the baseline
    Bottom,        // ink bottom a units above the baseline
    Top,           // ink top a units above the baseline
    Span,          // ink from a to b units above the baseline
};

struct TRow {
    uint8_t code;
    ERule rule;
    double a = 0;
    double b = 0;
    bool noBearings = false;  // ink fills the advance exactly
};

// Where each code of the music font must ink, from its placement rule (units of the font, staff
// space 250, y upward from the baseline).
const TRow kRows[] = {
    // Time-signature digits: on the baseline, 2 S tall.
    {0x30, ERule::Span, 0, 500}, {0x31, ERule::Span, 0, 500}, {0x32, ERule::Span, 0, 500},
    {0x33, ERule::Span, 0, 500}, {0x34, ERule::Span, 0, 500}, {0x35, ERule::Span, 0, 500},
    {0x36, ERule::Span, 0, 500}, {0x37, ERule::Span, 0, 500}, {0x38, ERule::Span, 0, 500},
    {0x39, ERule::Span, 0, 500},
    // Noteheads.
    {0x45, ERule::Centre, 187.5}, {0x44, ERule::Centre, 125}, {0x4F, ERule::Centre, 125, 0, true},
    {0x4D, ERule::Centre, 125, 0, true}, {0xC4, ERule::Centre, 125}, {0xC5, ERule::Centre, 125},
    {0xC6, ERule::Centre, 125}, {0xC7, ERule::Centre, 125}, {0xC8, ERule::Centre, 125},
    {0x5B, ERule::Centre, 62.5},
    // Flags: up flags attach 3 S above the baseline, down flags 3 S above the cell bottom.
    {0x46, ERule::Top, 750}, {0x47, ERule::Top, 750}, {0x48, ERule::Top, 750}, {0x49, ERule::Top, 750},
    {0x4A, ERule::Top, 750}, {0x54, ERule::Bottom, 250}, {0x55, ERule::Bottom, 250},
    {0x56, ERule::Bottom, 250}, {0x57, ERule::Bottom, 250}, {0x58, ERule::Bottom, 250},
    {0x3A, ERule::Top, 0}, {0x3B, ERule::Bottom, 0}, {0xB4, ERule::Top, 0}, {0xB5, ERule::Bottom, 0},
    {0xB6, ERule::Top, 0}, {0xB7, ERule::Bottom, 0},
    // Clefs on their reference line.
    {0x6F, ERule::Span, -635, 1195}, {0x70, ERule::Span, -513, 263}, {0x71, ERule::Span, -500, 500},
    {0x6C, ERule::Span, -512, 987}, {0x6D, ERule::Span, -413, 213}, {0x6E, ERule::Span, -400, 400},
    {0xB3, ERule::Centre, 0},
    // Accidentals: the pitch on the baseline, no side bearings.
    {0x72, ERule::Centre, 0, 0, true}, {0xA0, ERule::Centre, 0, 0, true}, {0x73, ERule::Centre, 0, 0, true},
    {0xA1, ERule::Centre, 0, 0, true}, {0x74, ERule::Span, -163, 465, true}, {0xA2, ERule::Span, -263, 465, true},
    {0x75, ERule::Span, -163, 465, true}, {0xA3, ERule::Span, -263, 465, true}, {0x76, ERule::Centre, 0, 0, true},
    {0xA4, ERule::Centre, 0, 0, true}, {0xA5, ERule::Centre, 0}, {0xA6, ERule::Centre, 0},
    {0xA7, ERule::Span, -98, 279}, {0xA8, ERule::Span, -98, 279}, {0xA9, ERule::Centre, 0},
    {0xAA, ERule::Centre, 0}, {0xAB, ERule::Centre, 0}, {0xAC, ERule::Span, -158, 279},
    {0xAD, ERule::Span, -158, 279}, {0xAE, ERule::Centre, 0},
    // Common time, alla breve.
    {0x6A, ERule::Centre, 250}, {0x6B, ERule::Centre, 250},
    // Rests, their origin moved against the drawer's offset; the whole rest hangs from the line the
    // drawer raises it to.
    {0x62, ERule::Span, 0, 250}, {0x61, ERule::Span, -156, 0}, {0x63, ERule::Span, 0, 156},
    {0x64, ERule::Span, 54, 771}, {0x65, ERule::Span, -10, 455}, {0x66, ERule::Span, -135, 580},
    {0x67, ERule::Span, -135, 830}, {0x68, ERule::Span, -385, 830}, {0x69, ERule::Span, -260, 1205},
    // Dot, tenuto, articulations and ornaments.
    {0x42, ERule::Centre, 250.0 / 3, 0, true}, {0x50, ERule::Centre, 250.0 / 3}, {0x51, ERule::Bottom, 0},
    {0x52, ERule::Bottom, 0}, {0x53, ERule::Bottom, 0}, {0x77, ERule::Bottom, 0}, {0x78, ERule::Bottom, 0},
    {0x7E, ERule::Bottom, 0}, {0x7C, ERule::Bottom, 0}, {0x7A, ERule::Top, 250}, {0x7D, ERule::Bottom, 0},
    {0x79, ERule::Bottom, 0}, {0xB1, ERule::Bottom, 0}, {0xB2, ERule::Bottom, 0},
    {0x9B, ERule::Bottom, 0}, {0x9C, ERule::Bottom, 0}, {0x9D, ERule::Bottom, 0}, {0x9E, ERule::Bottom, 0},
    // Tremolo strokes: S / 2 apart, the lowest centred at 1100 - 3.45 S, 0.6 S tall with its slope.
    {0x8F, ERule::Span, 162.5, 312.5}, {0x90, ERule::Span, 162.5, 437.5}, {0x91, ERule::Span, 162.5, 562.5},
    {0x92, ERule::Span, 162.5, 687.5},
    // Octave eight, multi-measure rest, bracket tips, trill tile, breath mark, arpeggio tile.
    {0x2E, ERule::Span, 0, 250}, {0x7B, ERule::Centre, 187.5}, {0x24, ERule::Span, -56, 333},
    {0x25, ERule::Span, -333, 56}, {0x5E, ERule::Span, -1, 201}, {0x21, ERule::Span, -93, 153},
    {0x60, ERule::Span, 0, 250},
    // Rehearsal numbers and letters, pedal marks, measure repeat.
    {0x81, ERule::Span, 0, 625}, {0x82, ERule::Span, 0, 625}, {0x83, ERule::Span, 0, 625},
    {0x84, ERule::Span, 0, 625}, {0x85, ERule::Span, 0, 625}, {0x86, ERule::Span, 0, 625},
    {0x87, ERule::Span, 0, 625}, {0x88, ERule::Span, 0, 625}, {0x89, ERule::Span, 0, 625},
    {0x8A, ERule::Span, 0, 625}, {0xBA, ERule::Span, 0, 625}, {0xBB, ERule::Span, 0, 625},
    {0xBC, ERule::Span, 0, 625}, {0xBD, ERule::Span, 0, 625}, {0xBE, ERule::Span, 0, 625},
    {0xBF, ERule::Span, 0, 625}, {0xC0, ERule::Span, 0, 625}, {0xC1, ERule::Span, 0, 625},
    {0xC2, ERule::Span, 0, 625}, {0xC3, ERule::Span, 0, 625}, {0x4B, ERule::Bottom, 0},
    {0x59, ERule::Bottom, 0}, {0x8B, ERule::Centre, 0},
    // Tempo notes with their stems.
    {0x3E, ERule::Span, -11, 1000}, {0x40, ERule::Span, -11, 1000, true},
    // Empty codes.
    {0x43, ERule::Empty}, {0x26, ERule::Empty}, {0x27, ERule::Empty}, {0x28, ERule::Empty},
    {0x29, ERule::Empty}, {0x2A, ERule::Empty}, {0x2B, ERule::Empty}, {0x2C, ERule::Empty},
    {0x2D, ERule::Empty}, {0x2F, ERule::Empty}, {0x93, ERule::Empty}, {0x94, ERule::Empty},
    {0x95, ERule::Empty}, {0x96, ERule::Empty}, {0x97, ERule::Empty}, {0x98, ERule::Empty},
    {0x99, ERule::Empty}, {0x9A, ERule::Empty}, {0x20, ERule::Empty}, {0x00, ERule::Empty},
};

constexpr int kStaffSpace = 40;
constexpr int kOriginX = 200;
constexpr int kBaseline = 400;

class MusicFontTest : public ::testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_MUSIC_FONT(); }

    static TLogFont MusicFont(int staffSpace) {
        TLogFont lf;
        lf.height = staffSpace * 480 / 75;
        lf.charSet = 1;
        lf.SetFaceName("Notane11");
        return lf;
    }
};

TEST_F(MusicFontTest, EveryCodeInksWhereItsRuleSays) {
    const double px = kStaffSpace / kUnit;
    for (const TRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(row.code));
        QImage image = WhiteImage(600, 700);
        int advance = 0;
        {
            CQtDC dc(image);
            CFont font;
            font.CreateFontIndirect(MusicFont(kStaffSpace));
            dc.SelectObject(font);
            dc.SetBkMode(kBkTransparent);
            dc.SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
            const std::string text(1, static_cast<char>(row.code));
            dc.TextOut(kOriginX, kBaseline, text);
            advance = dc.GetTextExtent(text).cx;
        }
        const TInk ink = InkOf(image);
        if (row.rule == ERule::Empty) {
            EXPECT_FALSE(ink.any);
            continue;
        }
        ASSERT_TRUE(ink.any);
        // Heights above the baseline of the inked rows' outer edges.
        const double top = kBaseline - ink.top;
        const double bottom = kBaseline - ink.bottom;
        switch (row.rule) {
            case ERule::Centre: EXPECT_NEAR((top + bottom) / 2, row.a * px, 1.0); break;
            case ERule::Bottom: EXPECT_NEAR(bottom, row.a * px, 1.0); break;
            case ERule::Top: EXPECT_NEAR(top, row.a * px, 1.0); break;
            case ERule::Span:
                EXPECT_NEAR(bottom, row.a * px, 1.0);
                EXPECT_NEAR(top, row.b * px, 1.0);
                break;
            case ERule::Empty: break;
        }
        if (row.code != 0x5E) {
            EXPECT_NEAR(ink.left, kOriginX, 1);
        }
        if (row.noBearings) {
            EXPECT_NEAR(ink.right, kOriginX + advance, 1);
        }
    }
}

TEST_F(MusicFontTest, TheDigitsOfANumberStandApart) {
    // A time signature of two digits: a column without ink between each pair, whichever digits.
    for (const char* number : {"14", "11", "12", "88", "41"}) {
        SCOPED_TRACE(number);
        QImage image = WhiteImage(600, 700);
        {
            CQtDC dc(image);
            CFont font;
            font.CreateFontIndirect(MusicFont(kStaffSpace));
            dc.SelectObject(font);
            dc.SetBkMode(kBkTransparent);
            dc.SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
            dc.TextOut(kOriginX, kBaseline, number);
        }
        const TInk ink = InkOf(image);
        ASSERT_TRUE(ink.any);
        int emptyColumns = 0;
        for (int x = ink.left; x < ink.right; ++x) {
            bool inked = false;
            for (int y = ink.top; y < ink.bottom && !inked; ++y) inked = qGray(image.pixel(x, y)) < 128;
            emptyColumns += inked ? 0 : 1;
        }
        EXPECT_GE(emptyColumns, kStaffSpace / 10);
    }
}

TEST_F(MusicFontTest, CellOfStaffSpaceTimes480Over75HasThatStaffSpace) {
    QImage image = WhiteImage(10, 10);
    CQtDC dc(image);
    for (int s : {40, 50}) {
        CFont font;
        font.CreateFontIndirect(MusicFont(s));
        dc.SelectObject(font);
        TTextMetrics tm;
        ASSERT_TRUE(dc.GetTextMetrics(tm));
        EXPECT_EQ(tm.height, s * 480 / 75);
        EXPECT_EQ(tm.ascent, s * 1100 / 250);
        // The trill tile's advance is one staff space.
        EXPECT_EQ(dc.GetTextExtent("^").cx, s);
    }
}

TEST_F(MusicFontTest, BytesThatCodePage1252LeavesUndefinedOrHidesStillDraw) {
    // 0xAD is the soft hyphen and 0x81, 0x8F, 0x90, 0x9D are control codes in code page 1252.
    for (uint8_t code : {0xAD, 0x81, 0x8F, 0x90, 0x9D}) {
        QImage image = WhiteImage(300, 300);
        {
            CQtDC dc(image);
            CFont font;
            font.CreateFontIndirect(MusicFont(kStaffSpace));
            dc.SelectObject(font);
            dc.SetBkMode(kBkTransparent);
            dc.SetTextAlign(kTextAlignBaseline);
            dc.TextOut(50, 200, std::string("\x30") + static_cast<char>(code) + "\x30");
        }
        const TInk ink = InkOf(image);
        EXPECT_TRUE(ink.any) << int(code);
    }
}

}  // namespace
