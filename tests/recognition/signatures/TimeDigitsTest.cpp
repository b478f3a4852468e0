// Time signatures drawn by hand after a clef: the search on one stave and the digit reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "recognition/signatures/TimeProfiles.h"
#include "tests/recognition/signatures/TimeSignatureTestSupport.h"

using namespace qvtest;

namespace {

struct TNumberCase {
    int top;
    int bottom;
    int code;  // expected: top * 256 + bottom, or 0
};

int SearchAfterClef(TTimeFixture& f, TShortRect& start) {
    start = f.frame->signs[0][0];
    return f.recognizer.RecognizeTimeSignatureAt(start, f.table.records[0]);
}

// The search after the clef on a crop of a page ('#' black) placed from column 100 and row `top`,
// its top line's middle on row 60 and its lines 21 pixels apart, its first and last columns
// running on to both sides of the stave.
int SearchCrop(const char* const* crop, int rows, int top, TShortRect& start) {
    TTimeFixture f;
    f.bitmap = TPageBitmap(600, 220);
    for (int y = 0; y < rows; ++y) {
        const std::string row = crop[y];
        for (int x = 40; x < 560; ++x) {
            const int i = std::clamp(x - 100, 0, int(row.size()) - 1);
            if (row[size_t(i)] == '#') f.bitmap.Set(x, top + y, true);
        }
    }
    SetStave(f.table.records[0], 40, 560, 60, 5, 21);
    f.Build();
    return SearchAfterClef(f, start);
}

}  // namespace

TEST(TimeSignatureSearchTest, ReadsNumericSignaturesAfterTheClef) {
    const TNumberCase cases[] = {
        {2, 4, 0x204}, {3, 4, 0x304}, {4, 4, 0x404}, {5, 4, 0x504}, {1, 4, 0x104}, {2, 2, 0x202}, {3, 8, 0x308},
        {6, 8, 0x608}, {8, 8, 0x808}, {3, 16, 0x310},
        // a number beginning with 1 from a box wider than high
        {12, 8, 0xC08},
        // bottoms read as 3, 6 or 9 are eights
        {4, 3, 0x408}, {2, 6, 0x208}, {3, 9, 0x308},
        // numerators that are not allowed refuse the signature
        {7, 4, 0}, {10, 4, 0}, {11, 4, 0}, {13, 4, 0}};
    for (const TNumberCase& c : cases) {
        TTimeFixture f;
        f.DrawNumeric(0, c.top, c.bottom);
        f.Build();
        TShortRect start;
        EXPECT_EQ(SearchAfterClef(f, start), c.code) << c.top << "/" << c.bottom;
        if (c.code == 0) {
            EXPECT_EQ(start, f.frame->signs[0][0]) << c.top << "/" << c.bottom;
            continue;
        }
        // The box holds the drawn digits (from x 106 to 134, or 92 to 148 with two of them, thin
        // ends aside) from the top line to the bottom line.
        const bool wide = c.top >= 10 || c.bottom >= 10;
        EXPECT_LE(start.left, wide ? 106 : 110) << c.top << "/" << c.bottom;
        EXPECT_GE(start.right, wide ? 144 : 130) << c.top << "/" << c.bottom;
        EXPECT_EQ(start.top, TTimeFixture::Top(0)) << c.top << "/" << c.bottom;
        EXPECT_EQ(start.bottom, TTimeFixture::Top(0) + 81) << c.top << "/" << c.bottom;
    }
}

TEST(TimeSignatureSearchTest, FindsCommonAndCutTime) {
    for (const bool cut : {false, true}) {
        TTimeFixture f;
        DrawTimeSymbol(f.bitmap, 120, TTimeFixture::Top(0), cut);
        f.Build();
        TShortRect start;
        EXPECT_EQ(SearchAfterClef(f, start), cut ? 2 : 4) << cut;
        EXPECT_LE(start.left, 110) << cut;
        EXPECT_GE(start.right, 128) << cut;
        // The shape checks of the vote agree, and refuse each other's symbol.
        TStaffLineSample lines{};
        lines.x = 100;
        InterpolateStaffLines(lines, f.table.records[0]);
        const TShortRect rect{100, int16_t(TTimeFixture::Top(0) - 8), 140, int16_t(TTimeFixture::Top(0) + 88)};
        EXPECT_EQ(f.recognizer.VerifyCommonTime(rect, lines), cut ? 0 : 1);
        EXPECT_EQ(f.recognizer.VerifyCutTime(rect, lines), cut ? 1 : 0);
    }
}

// A page turned by half a degree either way: the same signatures.
TEST(TimeSignatureSearchTest, ReadsSignaturesOnATurnedPage) {
    const TNumberCase cases[] = {{3, 4, 0x304}, {6, 8, 0x608}, {12, 8, 0xC08}, {0, 4, 4}, {0, 2, 2}};
    for (const double degrees : {0.5, -0.5})
        for (const TNumberCase& c : cases) {
            TTimeFixture f;
            if (c.top != 0) f.DrawNumeric(0, c.top, c.bottom);
            else DrawTimeSymbol(f.bitmap, 120, TTimeFixture::Top(0), c.bottom == 2);
            f.Rotate(degrees);
            f.Build();
            TShortRect start;
            EXPECT_EQ(SearchAfterClef(f, start), c.code) << degrees << " " << c.top << "/" << c.bottom;
        }
}

// A 5 over a 4 cut from a page turned by half a degree, its staff lines running on to both sides:
// the four's crossbar, three rows of ink, reaches past the columns the digits fill on each side,
// and left of its diagonal the crossbar has no ink in the upper half of the lower digit's box.
TEST(TimeSignatureSearchTest, ReadsAFourWhoseCrossbarReachesPastTheGroup) {
    static const char* const kCrop[] = {
        "................................................................",
        "................................................................",
        "................................................................",
        "................................................................",
        "#####################################################...........",
        "################################################################",
        "################################################################",
        "....................########################.........###########",
        "....................#######################.....................",
        "....................#####.###############.......................",
        "....................####################........................",
        "....................##################..........................",
        "....................###############.............................",
        "....................###########.................................",
        "....................###.........................................",
        "....................##..........................................",
        "...................##...........................................",
        "...................##...........................................",
        "...................##...........................................",
        "...................##...........................................",
        "...................##......#######..............................",
        "...................##...##############..........................",
        "...................##..#################........................",
        "...................######.......#########.......................",
        "...................####..........#########......................",
        "####################################################............",
        "################################################################",
        "################################################################",
        "...................................#########........############",
        "...................................##########...................",
        "...................................##########...................",
        "...................................##########...................",
        "...................#####...........##########...................",
        "..................#######...........#########...................",
        ".................#########.........##########...................",
        "................###########........##########...................",
        "................###########........##########...................",
        "................###########........##########...................",
        "................###########........#########....................",
        "................##########.........#########....................",
        ".................#######...........########.....................",
        ".................#######..........########......................",
        "..................######..........#######.......................",
        "...................#####.........#######........................",
        "....................######......#######.........................",
        "......................###############...........................",
        "####################################################............",
        "################################################################",
        "################################################################",
        ".........................##############.............############",
        ".........................#############..........................",
        ".........................############...........................",
        "........................############............................",
        "........................###########.............................",
        "........................##########....#.........................",
        "........................#########....##.........................",
        "........................########.....##.........................",
        ".......................#########....###.........................",
        ".......................########.....###.....#...................",
        ".......................#######.....####.........................",
        ".......................######.....#####.........................",
        "......................######.....######.........................",
        "......................#####....########.........................",
        ".....................#####....#########.........................",
        ".....................#####....#########.........................",
        "....................#####.....#########.........................",
        "....................####......#########.........................",
        "####################################################............",
        "################################################################",
        "################################################################",
        ".................###..........#########.............############",
        ".................###..........#########.........................",
        "................###...........#########.........................",
        "...............###............#########.........................",
        "...............##.............#########.........................",
        "..............##..............#########.........................",
        ".............#################################..................",
        ".............##################################.................",
        "...............##############################...................",
        "..............................#########.........................",
        ".............................###########........................",
        ".............................###########........................",
        ".............................###########........................",
        "............................############........................",
        "............................#############.......................",
        "...........................###############......................",
        "..........................#################.....................",
        ".......................#######################..................",
        "####################################################............",
        "################################################################",
        "################################################################",
        "....................................................############",
        "................................................................",
        "................................................................",
        "................................................................",
        "................................................................",
    };
    const int left = 100;
    TShortRect start;
    EXPECT_EQ(SearchCrop(kCrop, int(std::size(kCrop)), 55, start), 0x504);
    // The box holds both digits' bodies.
    EXPECT_LE(start.left, left + 16);
    EXPECT_GE(start.right, left + 45);
}

// An empty stave, and a barline right after the clef, hold no time signature.
TEST(TimeSignatureSearchTest, FindsNothingWhereNoSignatureStands) {
    for (const bool barline : {false, true}) {
        TTimeFixture f;
        if (barline) f.bitmap.Fill(110, TTimeFixture::Top(0), 114, TTimeFixture::Top(0) + 82);
        f.Build();
        TShortRect start;
        EXPECT_EQ(SearchAfterClef(f, start), 0) << barline;
        EXPECT_EQ(start, f.frame->signs[0][0]);
    }
}

// The reader on a box around the signature: both numbers, or the refusal.
TEST(TimeDigitReaderTest, ReadsBothNumbersOfABox) {
    struct TCase {
        int top, bottom, half;
        int result, readTop, readBottom;
    } cases[] = {
        {4, 6, 17, 1, 4, 8},      // a bottom six counts as eight
        {12, 8, 31, 1, 12, 8},    // a wide upper box: one, gap, two
        {3, 16, 31, 1, 3, 16},    // a wide lower box
        {11, 4, 31, 0, 0, 4},     // eleven is no numerator
        {7, 4, 17, 0, 0, 4},      // seven is not read
        {10, 4, 31, 0, 0, 4},     // nor ten
        {13, 4, 31, 0, 0, 4},     // nor thirteen
        {6, 3, 17, 1, 6, 8},      // a bottom three counts as eight
        {6, 9, 17, 1, 6, 8},      // and so does a nine
    };
    for (const TCase& c : cases) {
        TTimeFixture f;
        f.DrawNumeric(0, c.top, c.bottom);
        f.Build();
        int top = -1, bottom = -1;
        EXPECT_EQ(f.recognizer.ReadTimeSignatureDigits(TTimeFixture::Box(0, 120, c.half), top, bottom, f.table.records[0]),
                  c.result)
            << c.top << "/" << c.bottom;
        EXPECT_EQ(top, c.readTop) << c.top << "/" << c.bottom;
        EXPECT_EQ(bottom, c.readBottom) << c.top << "/" << c.bottom;
    }
}

// A four whose diagonal is as heavy as a music font draws it is still a four: the diagonal is no
// crossbar.
TEST(TimeDigitReaderTest, ReadsAFourWithAHeavyDiagonal) {
    TTimeFixture f;
    qvtest::DrawTimeNumber(f.bitmap, 2, 120, TTimeFixture::Top(0));
    qvtest::DrawTimeDigit(f.bitmap, 'F', 120 - 14, TTimeFixture::Top(0) + 40);
    f.Build();
    int top = -1, bottom = -1;
    EXPECT_EQ(f.recognizer.ReadTimeSignatureDigits(TTimeFixture::Box(0, 120, 17), top, bottom, f.table.records[0]), 1);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 4);
}

// The profile queries keep inside the profile whatever range they are asked for.
TEST(TimeProfilesTest, QueriesStayInsideTheProfile) {
    const int16_t values[] = {4, 1, 7, 1, 7, 2};
    const TProfileView p{values, 6};
    struct TCase {
        int a, b;
        int mean, min, minAt, max, maxAt;
    } cases[] = {
        {0, 5, 4, 1, 1, 7, 2},    // (22 + 3) / 6
        {1, 2, 4, 1, 1, 7, 2},    // (8 + 1) / 2, rounded half up
        {2, 2, 0, 7, 2, 7, 2},    // a >= b: no mean; a single entry
        {4, 1, 0, 7, 4, 7, 4},    // b < a: the entry at a
        {3, 40, 3, 1, 3, 7, 4},   // clipped at the end
        {-5, 0, 4, 4, 0, 4, 0},   // clipped at the start
    };
    for (const TCase& c : cases) {
        int minAt = -1, maxAt = -1;
        EXPECT_EQ(ProfileMean(p, c.a, c.b), c.mean) << c.a << " " << c.b;
        EXPECT_EQ(ProfileMinAt(p, c.a, c.b, &minAt), c.min) << c.a << " " << c.b;
        EXPECT_EQ(minAt, c.minAt) << c.a << " " << c.b;
        EXPECT_EQ(ProfileMaxAt(p, c.a, c.b, &maxAt), c.max) << c.a << " " << c.b;
        EXPECT_EQ(maxAt, c.maxAt) << c.a << " " << c.b;
    }
    EXPECT_EQ(ProfileMean(TProfileView{}, 0, 3), 0);
    EXPECT_EQ(ProfileMaxAt(TProfileView{}, 0, 3), 0);
}
