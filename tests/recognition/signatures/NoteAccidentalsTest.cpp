#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/recognition/signatures/SignGlyphs.h"

namespace {

using qvtest::TStavePage;
constexpr int kNoteSpace = TStavePage::kSpace;
constexpr int kHeadLeft = 200;

// A filled head 24 pixels wide and one space high, centred on row y.
void DrawHead(qvtest::TPageBitmap& page, int left, int y) {
    for (int r = -kNoteSpace / 2; r < kNoteSpace / 2; ++r) {
        const int half = int(12 * std::sqrt(1.0 - (r + 0.5) * (r + 0.5) / (kNoteSpace * kNoteSpace / 4.0)));
        page.Fill(left + 12 - half, y + r, left + 12 + half, y + r + 1);
    }
}

// An x of two 3-pixel diagonals, one space square, with heavier corners; its right edge at `right`.
void DrawDoubleSharp(qvtest::TPageBitmap& page, int right, int y) {
    const int size = 16, left = right - size, top = y - size / 2;
    for (int i = 0; i < size; ++i) {
        page.Fill(left + i, top + i - 1, left + i + 1, top + i + 2);
        page.Fill(right - 1 - i, top + i - 1, right - i, top + i + 2);
    }
    for (int cx : {left, right - 4})
        for (int cy : {top - 1, top + size - 3}) page.Fill(cx, cy, cx + 4, cy + 4);
}

// A double sharp as the music font engraves it: two heavy diagonals 22 pixels square whose arms
// meet at the middle row only, the column between them white above and below it.
void DrawEngravedDoubleSharp(qvtest::TPageBitmap& page, int right, int y) {
    const int size = 22, left = right - size, top = y - size / 2;
    for (int i = 0; i < size; ++i) {
        page.Fill(left + std::max(0, i - 4), top + i, left + std::min(size, i + 5), top + i + 1);
        page.Fill(right - std::min(size, i + 5), top + i, right - std::max(0, i - 4), top + i + 1);
    }
    for (int r = top; r < top + size; ++r)
        if (r != y) page.Set(left + size / 2, r, false);
}

struct TChord {
    std::vector<TShortRect> heads;
    std::vector<int32_t> values;
};

TChord Heads(TStavePage& page, const std::vector<int>& codes) {
    TChord chord;
    for (int code : codes) {
        const int y = page.Row(code);
        DrawHead(page.bitmap, kHeadLeft, y);
        chord.heads.push_back({int16_t(kHeadLeft), int16_t(y - kNoteSpace / 2), int16_t(kHeadLeft + 24), int16_t(y + kNoteSpace / 2)});
        chord.values.push_back(code);
    }
    return chord;
}

TStaffLineSample Lines(const TStavePage& page) {
    TStaffLineSample lines{};
    lines.x = kHeadLeft;
    lines.lineCount = 5;
    for (int l = 0; l < 5; ++l) lines.y[l] = page.top + l * kNoteSpace;
    return lines;
}

// One head with each kind of sign in front of it, 5 pixels left of the head.
TEST(NoteAccidentalsTest, EachSignGivesItsCode) {
    struct TCase {
        const char* what;
        int position;
        int code;
    } cases[] = {
        {"nothing", 0x85, 0},       {"sharp in a space", 0x85, 128}, {"sharp on a line", 0x84, 128},
        {"natural", 0x85, 8},       {"flat on a line", 0x84, 32},    {"flat in a space", 0x83, 32},
        {"double flat", 0x84, 48},  {"double sharp", 0x85, 192},   {"engraved double sharp", 0x85, 192},
        // The left flat's bowl runs into the right one's stem, as an engraved double flat's does.
        {"double flat, the bowl into the stem", 0x84, 48},
        // The stem of the note before, through the whole band but short of the stave's height and
        // longer than a flat's stem, stands left of the flat inside its search window.
        {"flat behind a note's stem", 0x84, 32},
        {"double flat behind a note's stem", 0x84, 48},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {c.position});
        const int y = page.Row(c.position);
        const int right = kHeadLeft - 5;
        if (c.code == 128) qvtest::DrawSharp(page.bitmap, right - kNoteSpace, y, kNoteSpace);
        if (c.code == 8) qvtest::DrawNatural(page.bitmap, right - 14, y, kNoteSpace);
        const int w = qvtest::FlatWidth(kNoteSpace);
        if (c.code == 32 || c.code == 48) qvtest::DrawFlat(page.bitmap, right - w, y, kNoteSpace);
        const std::string what = c.what;
        const bool touching = what == "double flat, the bowl into the stem";
        if (c.code == 48) qvtest::DrawFlat(page.bitmap, right - 2 * w + (touching ? 1 : -1), y, kNoteSpace);
        // Joined at the bowl's top and foot, a thin white column between them elsewhere.
        if (touching)
            for (int row = y - kNoteSpace / 2 + 3; row < y + kNoteSpace / 2 - 3; ++row) page.bitmap.Set(right - w - 1, row, false);
        if (what.find("behind a note's stem") != std::string::npos) {
            const int stem = c.code == 48 ? right - 2 * w - 15 : right - w - 12;
            page.bitmap.Fill(stem, y - 45, stem + 3, y + 25);
            // The flats' stems a little shorter, as the music font engraves them.
            for (int x = right - 2 * w - 1; x < right; ++x)
                for (int row = y - 2 * kNoteSpace; row < y - 2 * kNoteSpace + 4; ++row) page.bitmap.Set(x, row, false);
        }
        if (c.code == 192 && std::string(c.what) == "double sharp") DrawDoubleSharp(page.bitmap, right, y);
        if (c.code == 192 && std::string(c.what) != "double sharp") DrawEngravedDoubleSharp(page.bitmap, right, y);
        CPageRecognizer& r = page.Ready();
        const bool any = r.AccidentalFinder().RecognizeNoteAccidentals(
            chord.heads.data(), chord.values.data(), 1, page.Span(), Lines(page));
        EXPECT_EQ(any, c.code != 0) << c.what;
        EXPECT_EQ(chord.values[0], c.code) << c.what;
        if (c.code != 0) {
            EXPECT_LE(chord.heads[0].right, kHeadLeft) << c.what;
            EXPECT_GE(chord.heads[0].left, right - 2 * 14 - 4) << c.what;
        }
    }
}

// Two strokes crossed by two bars that pass for both a sharp and a natural: a sharp scoring under
// 150 loses to a natural even when the natural scores less, from 150 up the higher score wins, and
// a sharp under 150 alone is no sign. The sign stands 5 pixels left of the head (position 0x85,
// row y): strokes `stroke` wide at its two sides, `width` apart outside, the left one from `leftTop`
// above y to `leftBottom` below, the right one likewise; two bars `bar` thick rising `rise` over
// their length, `upperBar` above and `lowerBar` below y, reaching `reachLeft` and `reachRight` past
// the strokes.
TEST(NoteAccidentalsTest, AWeakSharpLosesToANatural) {
    struct TCase {
        const char* what;
        int leftTop, leftBottom, rightTop, rightBottom, width, stroke;
        int bar, rise, reachLeft, reachRight, upperBar, lowerBar;
        int code;
        bool weakSharp;  // the sharp scores under 150 (and more than the natural)
    } cases[] = {
        {"thin bars, long left stroke: sharp 148, natural 125", 26, 28, 16, 28, 19, 3, 3, 3, 2, 1, 7, 11, 8, true},
        {"heavy low bars: sharp 111, natural 83", 27, 19, 17, 26, 12, 4, 8, 4, 2, 4, 7, 6, 8, true},
        {"the right stroke low: sharp 185, natural 166", 28, 13, 17, 28, 17, 3, 5, 4, 3, 3, 11, 7, 128, false},
        {"the right stroke high: sharp 111 alone", 16, 27, 26, 10, 19, 3, 5, 5, 1, 0, 11, 11, 0, true},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {0x85});
        const int y = page.Row(0x85);
        const int x = kHeadLeft - 5 - c.reachRight - c.width;
        page.bitmap.Fill(x, y - c.leftTop, x + c.stroke, y + c.leftBottom);
        page.bitmap.Fill(x + c.width - c.stroke, y - c.rightTop, x + c.width, y + c.rightBottom);
        qvtest::FillSlantedBar(page.bitmap, x - c.reachLeft, x + c.width + c.reachRight, y - c.upperBar, c.bar, c.rise);
        qvtest::FillSlantedBar(page.bitmap, x - c.reachLeft, x + c.width + c.reachRight, y + c.lowerBar, c.bar, c.rise);
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                page.Span(), Lines(page)),
                  c.code != 0)
            << c.what;
        EXPECT_EQ(chord.values[0], c.code) << c.what;
        if (c.code == 0) continue;
        // Both glyph tests on the sign's box, as the search rates it.
        const TShortRect box = chord.heads[0];
        const int H = 4 * kNoteSpace, half = (box.right - box.left) >> 1;
        TShortRect out{};
        const int sharp = r.AccidentalFinder().ScoreSharpGlyph(box, out, y, half, 2 * H / 5, H, page.Span());
        const int natural = r.AccidentalFinder().ScoreNaturalGlyph(box, out, y, half, 2 * H / 5, H, page.Span());
        EXPECT_GT(natural, 0) << c.what;
        EXPECT_GE(sharp, natural) << c.what;
        EXPECT_EQ(sharp < 150, c.weakSharp) << c.what;
    }
}

// A flat 5 pixels left of a head (position 0x84, row y) under a group's beams: lines 9 rows thick
// from 60 columns left of it to 60 right, crossing its stem above the bowl with their lower edge
// `lowest` rows above y and the next line 16 rows higher. The beams' rows are no ink of the flat.
TEST(NoteAccidentalsTest, BeamsCrossingAFlatsStemLeaveItAFlat) {
    struct TCase {
        int lines, lowest;
    } cases[] = {{0, 0}, {1, 14}, {2, 14}, {1, 22}};
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {0x84});
        const int y = page.Row(0x84);
        const int right = kHeadLeft - 5, w = qvtest::FlatWidth(kNoteSpace);
        qvtest::DrawFlat(page.bitmap, right - w, y, kNoteSpace);
        for (int l = 0; l < c.lines; ++l) {
            const int bottom = y - c.lowest - 16 * l;
            page.bitmap.Fill(right - w - 60, bottom - 9, right + 60, bottom);
        }
        CPageRecognizer& r = page.Ready();
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                  page.Span(), Lines(page)))
            << c.lines << " lines, " << c.lowest;
        EXPECT_EQ(chord.values[0], 32) << c.lines << " lines, " << c.lowest;
    }
}

// The stem of the note before, 3 columns wide from `stemTop` rows above the head's row to 60 below
// (from 50 above through the whole stave; from 25 above, as from a beam inside the stave, short of
// the stave's height but longer than a sharp's stroke), `stemRight` being the column past it, and a
// sharp 5 pixels left of the head (its bars from column 175, its strokes at 179 and 189) or none.
// A sharp standing against the stem, the stem touching its bars or inside them, is found from the
// column past the stem on; one a few white columns away is found as before, and the stem alone
// makes no sign.
TEST(NoteAccidentalsTest, ASharpAgainstTheStemBeforeIsFound) {
    struct TCase {
        const char* what;
        int stemTop, stemRight;
        bool sharp;
    } cases[] = {
        {"the stem touching the bars", 50, 175, true},
        {"the stem inside the bars", 50, 177, true},
        {"the stem five white columns away", 50, 170, true},
        {"the stem alone", 50, 175, false},
        {"a stem from inside the stave touching the bars", 25, 175, true},
        {"a stem from inside the stave inside the bars", 25, 177, true},
        {"a stem from inside the stave alone", 25, 175, false},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {0x85});
        const int y = page.Row(0x85);
        page.bitmap.Fill(c.stemRight - 3, y - c.stemTop, c.stemRight, y + 60);
        if (c.sharp) qvtest::DrawSharp(page.bitmap, kHeadLeft - 5 - kNoteSpace, y, kNoteSpace);
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                page.Span(), Lines(page)),
                  c.sharp)
            << c.what;
        EXPECT_EQ(chord.values[0], c.sharp ? 128 : 0) << c.what;
        if (c.sharp) EXPECT_GE(chord.heads[0].left, c.stemRight) << c.what;
    }
}

// A head on the third ledger line above the stave right after a barline: the sign stands over the
// barline, which stops at the top line and so parts nothing at the head's rows.
TEST(NoteAccidentalsTest, ASignAboveTheStaveOverABarlineIsFound) {
    struct TCase {
        const char* what;
        int code;
    } cases[] = {{"sharp", 128}, {"natural", 8}, {"flat", 32}, {"nothing", 0}};
    for (const TCase& c : cases) {
        TStavePage page(400, 320, 180);
        TChord chord = Heads(page, {0x8E});
        const int y = page.Row(0x8E);
        for (int code : {0x8A, 0x8C, 0x8E}) page.bitmap.Fill(kHeadLeft - 6, page.Row(code) - 1, kHeadLeft + 30, page.Row(code) + 2);
        const int right = kHeadLeft - 5;
        const int w = c.code == 32 ? qvtest::FlatWidth(kNoteSpace) : c.code == 8 ? 14 : kNoteSpace;
        page.bitmap.Fill(right - w / 2 - 1, page.top - 1, right - w / 2 + 2, page.top + 4 * kNoteSpace + 2);
        if (c.code == 128) qvtest::DrawSharp(page.bitmap, right - kNoteSpace, y, kNoteSpace);
        if (c.code == 8) qvtest::DrawNatural(page.bitmap, right - 14, y, kNoteSpace);
        if (c.code == 32) qvtest::DrawFlat(page.bitmap, right - w, y, kNoteSpace);
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                page.Span(), Lines(page)),
                  c.code != 0)
            << c.what;
        EXPECT_EQ(chord.values[0], c.code) << c.what;
    }
}

// A flat over the ledger lines of a head above the stave, its stem standing on the barline before
// the note (the barline ends at the top line, the stem a staff space and a half above it), the
// barline's last column the stem's, or the barline under the bowl or left of the flat: the flat is
// found.
TEST(NoteAccidentalsTest, AFlatStandingOnABarlineIsFound) {
    struct TCase {
        const char* what;
        int barFromStem;  // the barline's left column (it is 4 wide) from the flat's stem (2 wide)
    } cases[] = {{"barline under the stem", -2},
                 {"barline under the bowl", 4},
                 {"barline left of the flat", -12}};
    for (const TCase& c : cases) {
        TStavePage page(400, 320, 180);
        TChord chord = Heads(page, {0x8E});
        const int y = page.Row(0x8E);
        for (int code : {0x8A, 0x8C, 0x8E}) page.bitmap.Fill(kHeadLeft - 6, page.Row(code) - 1, kHeadLeft + 30, page.Row(code) + 2);
        const int left = kHeadLeft - 5 - qvtest::FlatWidth(kNoteSpace);
        page.bitmap.Fill(left + c.barFromStem, page.top - 1, left + c.barFromStem + 4, page.top + 4 * kNoteSpace + 2);
        qvtest::DrawFlat(page.bitmap, left, y, kNoteSpace);
        CPageRecognizer& r = page.Ready();
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                  page.Span(), Lines(page)))
            << c.what;
        EXPECT_EQ(chord.values[0], 32) << c.what;
    }
}

// 2/4 as a 300 dpi engraving prints it before the first note of a line (cut from a scanned page,
// its staff lines included): lines at rows 0, 20, 41, 62 and 83 of the cut.
const char* const kTwoFour[] = {
    "###################################",
    "###################################",
    ".......################............",
    "......######......#######..........",
    ".....######.......########.........",
    "....#######........########........",
    "...########........#########.......",
    "...########.........#########......",
    "..##########........#########......",
    "..###########.......#########......",
    "..###########.......##########.....",
    "..############......##########.....",
    "..###########.......##########.....",
    "...##########.......##########.....",
    "...#########........##########.....",
    "....########........##########.....",
    "......####..........#########......",
    "...................##########......",
    "...................##########......",
    "..................##########.......",
    "###################################",
    "###################################",
    "###################################",
    "...............#########...........",
    "..............#########............",
    ".............########..............",
    "............#######................",
    "...........#####...................",
    ".........#####.....................",
    "........####.......................",
    ".......######......................",
    "......###########..................",
    ".....##############...........#....",
    "....################.........###...",
    "...###################.......##....",
    "..#############################....",
    "..############################.....",
    "..###......##################......",
    ".###........################.......",
    ".##..........##############........",
    ".##...........############.........",
    "###################################",
    "###################################",
    "###################################",
    "...........##############..........",
    "...........##############..........",
    "...........#############...........",
    "...........############............",
    "...........###########.............",
    "...........##########..............",
    "...........#########....##.........",
    "...........########....###.........",
    "..........#########....###.........",
    "..........########....####.........",
    "..........#######.....####.........",
    ".........#######.....#####.........",
    ".........######.....######.........",
    ".........#####....########.........",
    "........#####....#########.........",
    "........#####...##########.........",
    ".......#####....##########.........",
    ".......####.....##########.........",
    "###################################",
    "###################################",
    ".....###........##########.........",
    "....###.........##########.........",
    "....##..........##########.........",
    "...###..........##########.........",
    "..###...........##########.........",
    ".###............##########.........",
    ".##.............##########.........",
    "#################################..",
    "#################################..",
    ".###############################...",
    "................##########.........",
    "................##########.........",
    "................##########.........",
    "................###########........",
    "...............############........",
    "...............############........",
    "..............##############.......",
    "............##################.....",
    ".........########################..",
    "###################################",
};

// That 2/4 on its stave, the first head (C5, in the second space) 42 columns right of it as printed:
// no sign of the note; with a sharp before the head the sharp is found.
TEST(NoteAccidentalsTest, TheTimeSignatureBeforeTheFirstNoteIsNoSign) {
    struct TCase {
        const char* what;
        bool sharp;
        int code;
    } cases[] = {{"2/4 alone", false, 0}, {"2/4 and a sharp", true, 128}};
    for (const TCase& c : cases) {
        qvtest::TSignPage page(320, 200);
        constexpr int kTop = 40, kLeft = 60;
        const int lineRows[5] = {0, 20, 41, 62, 83};
        for (int row : lineRows) page.bitmap.Fill(20, kTop + row, 300, kTop + row + 2);
        for (int y = 0; y < 84; ++y)
            for (int x = 0; x < 35; ++x)
                if (kTwoFour[y][x] == '#') page.bitmap.Set(kLeft + x, kTop + y, true);
        // With the sharp the head stands a sign's width further right.
        const int left = kLeft + 34 + 42 + (c.sharp ? 12 : 0), y = kTop + 31;
        if (c.sharp) qvtest::DrawSharp(page.bitmap, left - 5 - kNoteSpace, y, kNoteSpace);
        DrawHead(page.bitmap, left, y);
        TShortRect box{int16_t(left), int16_t(y - kNoteSpace / 2), int16_t(left + 24), int16_t(y + kNoteSpace / 2)};
        int32_t value = 0x85;
        TStaffLineSample lines{};
        lines.x = int16_t(left);
        lines.lineCount = 5;
        for (int l = 0; l < 5; ++l) lines.y[l] = int16_t(kTop + lineRows[l] + 1);
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.AccidentalFinder().RecognizeNoteAccidentals(&box, &value, 1, page.Span(), lines),
                  c.code != 0)
            << c.what;
        EXPECT_EQ(value, c.code) << c.what;
    }
}

// A double flat and a double sharp before heads under the stave as a 300 dpi engraving prints them
// (cut from a scanned page from 51 rows under its top line, the stave's lower two lines included):
// the left flat's bowl runs into the right flat's stem; the double sharp's arms stand clear of the
// ledger line its head sits on.
const char* const kDoubleFlatD4[] = {
    "..........................................................................###.......",
    "..........................................................................###.......",
    "..........................................................................###.......",
    "..........................................................................###.......",
    "..........................................................................###.......",
    "..........................................................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "####################################################################################",
    "####################################################################################",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###............####............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............###............................................###.......",
    "...........###.............##.............................................###.......",
    "...........###.............##.............................................###.......",
    "...........###.............##.............................................###.......",
    "...........###.....#####...##......####...................................###.......",
    "...........###...#########.###..#########.................................###.......",
    "####################################################################################",
    "...........######...#############..########................##################.......",
    "...........####......##########.....########..............###################.......",
    "...........###.......#########......########............#####################.......",
    "...........###.......########........#######...........######################.......",
    "...........###.......########........########.........#######################.......",
    "...........###.......########........########........########################.......",
    "...........###.......########........########.......#########################.......",
    "...........###.......########........########......#########################........",
    "...........###.......########.......########.......#########################........",
    "...........###.......########.......########......##########################........",
    "...........###......#########.......#######.......##########################........",
    "...........###......#########......########.......#########################.........",
    "...........###.....##########......#######.......#########################..........",
    "...........###.....#######.##......######........#########################..........",
    "...........###.....######..##.....######.........########################...........",
    "...........###....######...##.....######.........#######################............",
    "...........##.....#####....##....######...........#####################.............",
    "...........##....#####.....##...######............####################..............",
    "...........##...#####......##...####..............##################................",
    "............#...####.......##..####................################.................",
    "............#..####........##..###...................###########....................",
    "............######.........##.###.......................####........................",
    "............####...........#####....................................................",
    "............###............####.....................................................",
    "............##.............###......................................................",
    "............#.......................................................................",
    "....................................................................................",
    "....................................................................................",
};
const char* const kDoubleSharpC4[] = {
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "####################################################################################",
    "####################################################################################",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "###..................................................................###............",
    "####################################################################################",
    "###..................................................................###............",
    ".....................................................................###............",
    ".....................................................................###............",
    "........................#............................................###............",
    ".....................................................................###............",
    ".....................................................................###............",
    ".....................................................................###............",
    "....................................................#................###............",
    ".....................................................................###............",
    ".............#######.........#######.....................##########..###............",
    ".............#########.....#########...................#################............",
    ".............#########.....#########.................###################............",
    "..............########.....########................#####################............",
    "..............########.....########...............######################............",
    "..............########.....########..............#######################............",
    "..............########....#########.............########################............",
    "..............#########...#########............#########################............",
    "...............########...########............##########################............",
    ".....................#######.................##########################.............",
    "......................#####..........###########################################....",
    "......................#####..........###########################################....",
    "......................######.........###########################################....",
    "...............########...########..........##########################..............",
    "..............#########...#########.........#########################...............",
    "..............#######.#....########.........########################................",
    "..............########.....########..........######################.................",
    "..............########.....########..........#####################..................",
    "..............########.....########..........####################...................",
    ".............#########.....#########.........##################.....................",
    ".............#########.....#########..........################......................",
    ".............#######.........#######............###########.........................",
    "...................................................####.............................",
    "....................................................................................",
    "....................................................................................",
};

TEST(NoteAccidentalsTest, EngravedDoubleSignsBeforeHeadsUnderTheStaveAreRead) {
    struct TCase {
        const char* what;
        const char* const* cut;
        int rows, position;
        TShortRect head;  // as the head search gives it, in the cut
        int code;
    } cases[] = {
        {"double flat", kDoubleFlatD4, int(std::size(kDoubleFlatD4)), 0x7F, {52, 34, 74, 52}, 48},
        {"double sharp", kDoubleSharpC4, int(std::size(kDoubleSharpC4)), 0x7E, {47, 45, 69, 63}, 192},
    };
    for (const TCase& c : cases) {
        qvtest::TSignPage page(320, 240);
        constexpr int kTop = 40, kLeft = 100, kCutTop = kTop + 51;
        const int lineRows[5] = {0, 21, 42, 63, 84};
        // The upper three lines; the cut holds the lower two as scanned.
        for (int l = 0; l < 3; ++l) page.bitmap.Fill(20, kTop + lineRows[l], 300, kTop + lineRows[l] + 2);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; c.cut[y][x] != 0; ++x)
                if (c.cut[y][x] == '#') page.bitmap.Set(kLeft + x, kCutTop + y, true);
        TShortRect box{int16_t(kLeft + c.head.left), int16_t(kCutTop + c.head.top), int16_t(kLeft + c.head.right),
                       int16_t(kCutTop + c.head.bottom)};
        int32_t value = c.position;
        TStaffLineSample lines{};
        lines.x = box.left;
        lines.lineCount = 5;
        // The lines as the stave record gives them there: the top row of each.
        for (int l = 0; l < 5; ++l) lines.y[l] = int16_t(kTop + lineRows[l]);
        CPageRecognizer& r = page.Ready();
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(&box, &value, 1, page.Span(), lines)) << c.what;
        EXPECT_EQ(value, c.code) << c.what;
    }
}

// A flat drawn on a larger page, the page then cut `top` rows below its top and `left` columns
// right of its left edge: the flat's stem and the band it is looked for in run past the cut page's
// edge, and are measured on the page.
TEST(NoteAccidentalsTest, AFlatAtThePageEdgeIsFound) {
    struct TCase {
        const char* what;
        int top, left;
    } cases[] = {{"uncut", 0, 0}, {"at the top edge", 40, 0}, {"at the left edge", 0, 170}};
    for (const TCase& c : cases) {
        TStavePage drawn(400, 260);
        const int position = 0x89;
        const int y = drawn.Row(position);
        DrawHead(drawn.bitmap, kHeadLeft, y);
        qvtest::DrawFlat(drawn.bitmap, kHeadLeft - 5 - qvtest::FlatWidth(kNoteSpace), y, kNoteSpace);
        TStavePage page(400 - c.left, 260 - c.top, drawn.top - c.top);
        const auto black = [&drawn](int x, int row) {
            const qvtest::TPageBitmap& b = drawn.bitmap;
            return (b.bits[size_t(b.geometry.height - 1 - row) * b.geometry.stride + size_t(x >> 3)] & (0x80 >> (x & 7))) == 0;
        };
        for (int row = c.top; row < 260; ++row)
            for (int x = c.left; x < 400; ++x)
                if (black(x, row)) page.bitmap.Set(x - c.left, row - c.top, true);
        const int head = kHeadLeft - c.left, h = y - c.top;
        TShortRect box{int16_t(head), int16_t(h - kNoteSpace / 2), int16_t(head + 24), int16_t(h + kNoteSpace / 2)};
        int32_t value = position;
        CPageRecognizer& r = page.Ready();
        TStaffLineSample lines = Lines(page);
        lines.x = int16_t(head);
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(&box, &value, 1, page.Span(), lines)) << c.what;
        EXPECT_EQ(value, 32) << c.what;
    }
}

// A filled head tilted as the music font draws it, its top on the right, centred on (cx, cy).
void DrawTiltedHead(qvtest::TPageBitmap& page, int cx, int cy) {
    const double c = std::cos(0.44), s = std::sin(0.44), a = 12.5, b = 9.5;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -14; dx <= 14; ++dx) {
            const double u = (dx * c - (dy + 0.5) * s) / a, v = (dx * s + (dy + 0.5) * c) / b;
            if (u * u + v * v <= 1) page.Set(cx + dx, cy + dy, true);
        }
}

// A flat 5 pixels left of a head (position 0x84, row y), its stem 3 rows short of the band the
// flat is looked for in (as the music font engraves it), and the head of the note before one space
// lower, its top under the flat's stem: the flat's stem runs on into that head through the whole
// band. Such a stroke beginning inside the band is the flat's stem; one coming from above the band
// is a note's, and a stroke with no bowl is no flat.
TEST(NoteAccidentalsTest, AFlatWhoseFootTouchesTheHeadBelowIsFound) {
    struct TCase {
        const char* what;
        int strokeTop;  // rows above y where the flat's stem (or the stroke) begins
        bool bowl;
        int code;
    } cases[] = {
        {"the flat", 2 * kNoteSpace - 3, true, 32},
        {"the flat's stem from above the band", 2 * kNoteSpace + 10, true, 0},
        {"a stroke without a bowl", 2 * kNoteSpace - 3, false, 0},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {0x84});
        const int y = page.Row(0x84);
        const int x = kHeadLeft - 5 - qvtest::FlatWidth(kNoteSpace);
        if (c.bowl) qvtest::DrawFlat(page.bitmap, x, y, kNoteSpace);
        for (int row = y - 2 * kNoteSpace; row < y - c.strokeTop; ++row)
            for (int col = x; col < x + 2; ++col) page.bitmap.Set(col, row, false);
        page.bitmap.Fill(x, y - c.strokeTop, x + 2, y + kNoteSpace / 2);
        DrawTiltedHead(page.bitmap, x - 5, page.Row(0x82));
        CPageRecognizer& r = page.Ready();
        EXPECT_EQ(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                page.Span(), Lines(page)),
                  c.code != 0)
            << c.what;
        EXPECT_EQ(chord.values[0], c.code) << c.what;
        if (c.code != 0) EXPECT_GE(chord.heads[0].left, x) << c.what;
    }
}

// Two heads on the third ledger line below the stave (position 0x7A, row y), the first with its
// stem up through the stave, the second with a sharp (drawn, or engraved as the music font does)
// 5 columns before it whose bars start `gap` columns right of that stem: past one white column the
// sign begins where the search past the stem begins. The ledger lines run under both heads.
TEST(NoteAccidentalsTest, ASharpCloseBehindTheStemBeforeIsASharp) {
    struct TCase {
        bool engraved;
        int gap;
    } cases[] = {{false, 1}, {false, 2}, {false, 4}, {true, 1}, {true, 2}, {true, 4}};
    for (const TCase& c : cases) {
        TStavePage page(400, 300);
        TChord chord = Heads(page, {0x7A});
        const int y = page.Row(0x7A);
        const int width = c.engraved ? 24 : kNoteSpace, sharp = kHeadLeft - 5 - width, stemRight = sharp - c.gap;
        DrawHead(page.bitmap, stemRight - 26, y);
        page.bitmap.Fill(stemRight - 2, page.top - 2 * kNoteSpace, stemRight, y);
        for (int code : {0x7E, 0x7C, 0x7A}) {
            const int row = page.Row(code);
            page.bitmap.Fill(stemRight - 30, row - 1, kHeadLeft + 28, row + 2);
        }
        if (c.engraved) qvtest::DrawEngravedSharp(page.bitmap, sharp, y);
        else qvtest::DrawSharp(page.bitmap, sharp, y, kNoteSpace);
        CPageRecognizer& r = page.Ready();
        const std::string what = std::string(c.engraved ? "engraved" : "drawn") + ", gap " + std::to_string(c.gap);
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                  page.Span(), Lines(page)))
            << what;
        EXPECT_EQ(chord.values[0], 128) << what;
        EXPECT_EQ(chord.heads[0].left, sharp) << what;
    }
}

// A sharp 5 columns before a head (position 0x83, row y) and the note before it on the same row:
// its head under the sharp's bars, its up stem 2 columns wide and short of the stave's top line,
// `stemRight` columns past the sharp's left edge (the bars touching the stem or running over it).
// No column left of the sharp is as light as the one between it and the head; the sign is found,
// its box starting by its left stroke and leaving the stem and head before it out.
TEST(NoteAccidentalsTest, ASharpAgainstTheNoteBeforeIsASharp) {
    struct TCase {
        bool engraved;
        int stemRight;
    } cases[] = {{true, 2}, {true, 0}, {false, 2}, {false, 0}};
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, {0x83});
        const int y = page.Row(0x83);
        const int width = c.engraved ? 24 : kNoteSpace, sharp = kHeadLeft - 5 - width, stemRight = sharp + c.stemRight;
        DrawTiltedHead(page.bitmap, stemRight - 13, y);
        page.bitmap.Fill(stemRight - 2, page.top + 3, stemRight, y + 1);
        if (c.engraved) qvtest::DrawEngravedSharp(page.bitmap, sharp, y);
        else qvtest::DrawSharp(page.bitmap, sharp, y, kNoteSpace);
        CPageRecognizer& r = page.Ready();
        const std::string what = std::string(c.engraved ? "engraved" : "drawn") + ", stem " + std::to_string(c.stemRight);
        EXPECT_TRUE(r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(), 1,
                                                                  page.Span(), Lines(page)))
            << what;
        EXPECT_EQ(chord.values[0], 128) << what;
        EXPECT_GE(chord.heads[0].left, stemRight) << what;
        EXPECT_LE(chord.heads[0].left, sharp + 5) << what;
    }
}

// The heads of a chord: a sign stands only where the case draws one; a head whose search meets a
// neighbour's sign leaves it to the head it belongs to.
TEST(NoteAccidentalsTest, ChordHeadsShareNoSign) {
    struct TCase {
        const char* what;
        std::vector<int> positions;
        std::vector<int> signRights;  // per head: the right edge of its sharp, 0 for none
        std::vector<int> codes;
    } cases[] = {
        {"a unison (two voices), one sign: equal scores, the later head keeps it", {0x85, 0x85},
         {kHeadLeft - 5, 0}, {0, 128}},
        {"a second, the sign on the upper head", {0x84, 0x85}, {0, kHeadLeft - 5}, {0, 128}},
        {"a second, the sign on the lower head", {0x84, 0x85}, {kHeadLeft - 5, 0}, {128, 0}},
        {"a third, the sign on the upper head", {0x84, 0x86}, {0, kHeadLeft - 5}, {0, 128}},
        {"the same, heads listed from the top", {0x86, 0x84}, {kHeadLeft - 5, 0}, {128, 0}},
        {"a third, the sign on the lower head", {0x84, 0x86}, {kHeadLeft - 5, 0}, {128, 0}},
        {"a fifth, both signed, the lower sign further left", {0x84, 0x88}, {kHeadLeft - 30, kHeadLeft - 5}, {128, 128}},
    };
    for (const TCase& c : cases) {
        TStavePage page(400, 240);
        TChord chord = Heads(page, c.positions);
        for (size_t i = 0; i < c.positions.size(); ++i)
            if (c.signRights[i] != 0) qvtest::DrawSharp(page.bitmap, c.signRights[i] - kNoteSpace, page.Row(c.positions[i]), kNoteSpace);
        CPageRecognizer& r = page.Ready();
        r.AccidentalFinder().RecognizeNoteAccidentals(chord.heads.data(), chord.values.data(),
                                                      int(chord.heads.size()), page.Span(), Lines(page));
        EXPECT_EQ(chord.values, (std::vector<int32_t>(c.codes.begin(), c.codes.end()))) << c.what;
        for (size_t i = 0; i < c.positions.size(); ++i)
            if (c.codes[i] != 0)
                EXPECT_EQ(std::count(c.signRights.begin(), c.signRights.end(), chord.heads[i].right), 1)
                    << c.what << " head " << i << ": a drawn sign's box";
    }
}

}  // namespace
