#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/LocExc.h"
#include "recognition/stems/Flags.h"
#include "tests/recognition/stems/StemChordSupport.h"
#include "tests/recognition/stems/StemTestPage.h"

namespace {

using qvtest::TChordPage;

// One head on a stem at the lines, spaces and first ledger lines, filled and hollow, on up and
// down stems: its position code, kind, side and the stem's direction.
TEST(HeadSearchTest, AHeadGetsItsPositionKindAndSide) {
    struct TCase {
        int position;
        bool up, hollow;
    } cases[] = {
        {128, true, false}, {136, false, false}, {138, false, false}, {126, true, false}, {131, true, false},
        {133, false, true}, {128, true, true},   {136, false, true},  {137, false, false}, {127, true, true},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        p.Note(c.position, c.up, c.hollow).Ready();
        const std::string name = std::to_string(c.position) + (c.up ? " up" : " down") + (c.hollow ? " hollow" : "");
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << name;
        ASSERT_EQ(p.chord.headCount, 1) << name;
        const TNoteHead& head = p.chord.GetHead(0);
        EXPECT_EQ(head.position, c.position) << name;
        EXPECT_EQ(head.filled, c.hollow ? 0 : 1) << name;
        EXPECT_EQ(head.left, c.up ? 1 : 0) << name;
        EXPECT_EQ(p.chord.direction, c.up ? 0 : 1) << name;
        EXPECT_EQ(p.chord.filled, c.hollow ? 0 : 1) << name;
        EXPECT_EQ(p.chord.valid, 1) << name;
        EXPECT_EQ(head.accidental, -1) << name;
    }
}

}  // namespace

namespace {

std::vector<int> Positions(CLocStem& chord) {
    std::vector<int> positions;
    for (int k = 0; k < chord.headCount; ++k) positions.push_back(chord.OrderedHead(k)->position);
    return positions;
}

// Chords with seconds: the second's head stands on the other side of the stem.
TEST(HeadSearchTest, ChordHeadsOnBothSidesOfTheStem) {
    struct TCase {
        const char* name;
        bool up;
        std::vector<std::pair<int, bool>> heads;  // position, left of the stem; the first on the stem's end
        std::vector<int> order;
        int left, right;
    } cases[] = {
        {"up, a second above the lowest", true, {{128, true}, {129, false}, {132, true}}, {132, 129, 128}, 2, 1},
        {"up, cluster of three", true, {{129, true}, {130, false}, {131, true}}, {131, 130, 129}, 2, 1},
        {"down, a second below the highest", false, {{136, false}, {135, true}, {132, false}}, {136, 135, 132}, 1, 2},
        {"down, two thirds", false, {{135, false}, {133, false}, {131, false}}, {135, 133, 131}, 0, 3},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        // The stem runs from the end head past the far head by 3.5 spaces.
        const int far = c.up ? c.heads.back().first : c.heads.back().first;
        const int tip = c.up ? TChordPage::RowOf(far) - 70 : TChordPage::RowOf(far) + 70;
        p.Note(c.heads[0].first, c.up, false, tip);
        for (size_t i = 1; i < c.heads.size(); ++i) p.Head(c.heads[i].first, c.heads[i].second);
        p.Ready();
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.name;
        EXPECT_EQ(Positions(p.chord), c.order) << c.name;
        EXPECT_EQ(p.chord.leftHeads, c.left) << c.name;
        EXPECT_EQ(p.chord.rightHeads, c.right) << c.name;
        EXPECT_EQ(p.chord.direction, c.up ? 0 : 1) << c.name;
    }
}

// A left head at the top of a stem that runs down from it: the stem counts as pointing up, but its
// head sits at the wrong end, so the chord gets none.
TEST(HeadSearchTest, AHeadAtTheTopOfAnUpStemGivesNone) {
    TChordPage p;
    const int cy = TChordPage::RowOf(134);
    p.HeadAt(TChordPage::kStemLeft - 12, cy, false);
    p.stemRect = TRect{TChordPage::kStemLeft, cy - 2, TChordPage::kStemRight, cy + 70};
    p.Box(p.stemRect.left, p.stemRect.top, p.stemRect.right, p.stemRect.bottom);
    p.Ready();
    EXPECT_EQ(p.chord.RecognizeHeads(p.params), 0);
    EXPECT_EQ(p.chord.headCount, 0);
    EXPECT_EQ(p.chord.valid, 0);
}

// A 32nd's head two ledger lines above a stave of space 21 (lines 3 rows thick), at the end of an
// up stem right under its three beam lines, drawn as the page painter draws them: the lines run
// across the page, 10, 9 and 8 rows thick with 6 and 7 rows between, the innermost ending 3 rows
// above the head. The head's window reaches into that line, whose ink beyond the head hides the
// head's outer edge. The stem reaches the head's bottom row, as the stem search reports it, or ends
// at its middle row: the innermost line then lies within a space of the stem's end, where a head's
// top may lie, and only its run along the beam tells it. Scanned, the head's edge beside the stem
// wears away below the stem's end (kWornHead): the innermost line is no ledger line either, which
// would put the head's window a line's spacing above the second ledger line and take in the white
// rows over the head. The turned rows turn the whole drawing half a turn about the stave's middle:
// a down stem's head two ledger lines below, right above its beam lines (its window reaches a row
// into the innermost).
TEST(HeadSearchTest, AHeadRightUnderItsBeamLinesIsFound) {
    static const char* const kHead[] = {
        "...............######......",  // row 88, columns 95 ... 121
        "............############...",
        "..........#################",
        "........###################",
        ".......####################",
        ".....######################",
        "....#######################",
        "...########################",
        "...########################",
        "..#########################",
        ".##########################",
        ".#########################.",
        "##########################.",
        "#########################..",
        "#########################..",
        "########################...",
        "#######################....",
        "######################.....",
        ".####################......",
        "###########################",  // the second ledger line crosses
        "###########################",
        "###########################",
        "......#######..............",
    };
    static const char* const kWornHead[] = {
        "...............######....##",  // row 88, columns 95 ... 121, the stem's last rows in it
        "............###############",
        "..........#################",
        "........###################",
        ".......####################",
        ".....######################",
        "....#######################",
        "..#########################",
        "..########################.",
        ".#########################.",
        "##########################.",
        "#########################..",
        "#########################..",
        "########################...",
        "########################...",
        "#######################....",
        "######################.....",
        "#####################......",
        "#####################......",
        "###########################",  // the second ledger line crosses
        "###########################",
        "###########################",
        ".....#######...............",
    };
    struct TCase {
        const char* name;
        bool up;
        int staveTop;
        int position;
        int stemEnd;  // the stem's last row in the up-stem drawing
        bool worn = false;
    } cases[] = {
        {"up stem, beam lines above", true, 150, 141, 109},
        {"down stem, beam lines below", false, 60, 123, 109},
        {"up stem ending at the head's middle row", true, 150, 141, 99},
        {"up stem ending at a worn head's middle row", true, 150, 141, 99, true},
        {"down stem ending at a worn head's middle row", false, 60, 123, 99, true},
    };
    for (const TCase& c : cases) {
        // Pixel (x, y) of the up-stem drawing, or of its turned copy: y + y' = 294, x + x' = 241.
        const auto px = [&](int x) { return c.up ? x : 241 - x; };
        const auto py = [&](int y) { return c.up ? y : 294 - y; };
        // A box given by its first and last pixels in the up-stem drawing.
        const auto box = [&](TChordPage& p, int left, int top, int right, int bottom) {
            p.Box(std::min(px(left), px(right)), std::min(py(top), py(bottom)), std::max(px(left), px(right)) + 1,
                  std::max(py(top), py(bottom)) + 1);
        };
        TChordPage p(c.staveTop, 21, 3);
        const char* const* head = c.worn ? kWornHead : kHead;
        for (int y = 0; y < int(std::size(kHead)); ++y)
            for (int x = 0; head[y][x] != 0; ++x)
                if (head[y][x] == '#') p.page.Set(px(95 + x), py(88 + y), true);
        for (const int row : {107, 128}) box(p, 90, row, 130, row + 2);
        for (const auto& [top, bottom] : {std::pair{45, 55}, {61, 70}, {77, 85}}) box(p, 20, top, 239, bottom - 1);
        box(p, TChordPage::kStemLeft, 45, TChordPage::kStemRight - 1, c.worn ? 87 : 98);
        p.Ready();
        p.chord.stem = c.up ? TRect{TChordPage::kStemLeft, 45, TChordPage::kStemRight, c.stemEnd + 1}
                            : TRect{TChordPage::kStemLeft, py(c.stemEnd), TChordPage::kStemRight, 250};
        const int end = c.up ? 0 : 1;
        p.chord.ends[end] = c.up ? TStemEnd{1, 1, 45, 54, 54, 9, 0.0} : TStemEnd{1, 1, 250, 241, 241, -9, 0.0};
        EXPECT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.name;
        EXPECT_EQ(p.chord.headCount, 1) << c.name;
        if (p.chord.headCount != 1) continue;  // the other cases are still reported
        EXPECT_EQ(p.chord.GetHead(0).position, c.position) << c.name;
        EXPECT_EQ(p.chord.GetHead(0).left, c.up ? 1 : 0) << c.name;
        EXPECT_EQ(p.chord.GetHead(0).filled, 1) << c.name;
        EXPECT_EQ(p.chord.direction, c.up ? 0 : 1) << c.name;
        EXPECT_EQ(c.up ? p.chord.ends[0].leftCount : p.chord.ends[1].rightCount, 3) << c.name;
    }
}

// A 32nd's head hanging from the first ledger line below the stave, left of an up stem whose three
// beam lines (8 rows thick, across the page) cross the stave's bottom line, the innermost ending a
// white row above the ledger line: that line is no ledger line, and the head stays in the space
// below the ledger line.
TEST(HeadSearchTest, ABeamLineJustShortOfTheLedgerLineIsNeitherLedgerNorHead) {
    TChordPage p;
    p.Note(125, true, false, 159);
    for (const int top : {159, 175, 191}) p.Box(20, top, 240, top + 8);
    p.Ready();
    p.chord.ends[0] = TStemEnd{1, 1, 159, 167, 167, 8, 0.0};
    EXPECT_EQ(p.chord.RecognizeHeads(p.params), 1);
    ASSERT_EQ(p.chord.headCount, 1);
    EXPECT_EQ(p.chord.GetHead(0).position, 125);
    EXPECT_EQ(p.chord.ends[0].leftCount, 3);
}

// The ledger lines left of an up stem above a stave of space 21 (lines from row 150): ledger lines
// at rows 128 … 130 and 107 … 109, the stem's three beam lines across the page at rows 45 … 54,
// 61 … 69 and 77 … 84. A line whose rows reach into the end strokes' rows is no ledger line, even
// where the recorded inner edge (`strokesBottom`) falls short of its far side: the row a line's
// spacing above the second ledger line stands in for it, as the head's window is spaced by it.
TEST(HeadSearchTest, TheStemsOwnBeamLinesAreNoLedgerLines) {
    struct TCase {
        const char* name;
        int strokesBottom;  // 0: no end strokes
        int32_t third;      // the row taken above the second ledger line
    } cases[] = {
        {"the end strokes over all three lines", 85, 87},
        {"the inner edge recorded short of the third line's far side", 78, 87},
        {"no end strokes", 0, 80},
    };
    for (const TCase& c : cases) {
        TChordPage p(150, 21, 3);
        for (const int row : {107, 128}) p.Box(90, row, 131, row + 3);
        for (const auto& [top, bottom] : {std::pair{45, 55}, {61, 70}, {77, 85}}) p.Box(20, top, 240, bottom);
        p.Box(TChordPage::kStemLeft, 45, TChordPage::kStemRight, 99);
        p.Ready();
        p.chord.stem = TRect{TChordPage::kStemLeft, 45, TChordPage::kStemRight, 110};
        TStaffLineSample lines;
        lines.x = 121;
        lines.lineCount = 5;
        for (int l = 0; l < 5; ++l) lines.y[l] = 150 + 21 * l;
        const int32_t window[4] = {88, 34, 126, 121};
        const TRect strokes = c.strokesBottom > 0 ? TRect{TChordPage::kStemLeft, 45, TChordPage::kStemRight, c.strokesBottom}
                                                  : TRect{TChordPage::kStemLeft, 121, TChordPage::kStemRight, 34};
        int32_t ys[16] = {}, count = 0, topCode = 0;
        TRect rect;
        p.chord.FindLedgerLines(window, lines, ys, count, topCode, rect, 16, strokes, p.params);
        const std::vector<int32_t> rows(ys, ys + count);
        ASSERT_GE(count, 3) << c.name;
        EXPECT_EQ(std::vector<int32_t>(rows.end() - 3, rows.end()), (std::vector<int32_t>{c.third, 108, 129}))
            << c.name;
    }
}

TEST(HeadSearchTest, AnEmptyStemIsABadRectangle) {
    TChordPage p;
    p.Ready();
    p.chord.stem = TRect{10, 20, 10, 40};
    try {
        p.chord.RecognizeHeads(p.params);
        FAIL() << "no exception";
    } catch (const CLocExc& e) {
        EXPECT_EQ(e.GetText(), "CLocExc_BadRect(10,20,10,40)");
    }
}

// A black bar beside a long stem passes as a head at every position: at the 15th head the search
// stops and nothing is selected, so neighbouring positions stay.
TEST(HeadSearchTest, FifteenHeadsAndAFurtherCandidateStayUnselected) {
    TChordPage p;
    p.stemRect = TRect{TChordPage::kStemLeft, 20, TChordPage::kStemRight, 300};
    p.Box(p.stemRect.left, p.stemRect.top, p.stemRect.right, p.stemRect.bottom);
    p.Box(TChordPage::kStemRight, 20, TChordPage::kStemRight + 26, 300);
    p.Ready();
    EXPECT_EQ(p.chord.FindHeads(p.params), 15);
    EXPECT_EQ(p.chord.headCount, 15);
    EXPECT_EQ(p.chord.rightHeads, 15);
    const std::vector<int> positions = Positions(p.chord);
    for (size_t k = 1; k < positions.size(); ++k) EXPECT_EQ(positions[k - 1] - positions[k], 1) << k;
}

// The hymnal flag counter runs only with option 520: the same band right of the stem is two flags
// for it (half a stave high) and no engraved flag for the ordinary counter; the region then
// reaches the stem's tip.
TEST(HeadSearchTest, TheHymnalCounterRunsOnlyWithItsOption) {
    for (bool hymnal : {false, true}) {
        TChordPage p;
        p.Note(128, true);
        const TRect stem = p.stemRect;
        for (int y = stem.top + 4; y < stem.top + 44; ++y)
            p.Box(TChordPage::kStemRight, y, TChordPage::kStemRight + 13 + (y % 2), y + 1);
        p.Ready();
        IPropertiesOwner settings;
        settings.CreateInternalSettings(false);
        settings.AddBool(520, false, hymnal);
        p.context->BindPage(nullptr, nullptr, nullptr, &settings);
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1);
        EXPECT_EQ(p.chord.freeEndFlags, hymnal ? 2 : 0) << hymnal;
        if (hymnal) {
            EXPECT_EQ(p.chord.freeEndRect.top, stem.top);
            EXPECT_EQ(p.chord.freeEndRect.bottom, stem.top + 44);
        }
    }
}

// Dots are looked for beside a head on a line over two head heights about its centre (not above
// the dots of the head above it); beside a head in a space over its own rows, reaching half a head
// further up above the stave's middle space and further down below the bottom line: the dot of a
// head in a space stands at the head's middle row (100), which the window must keep.
TEST(HeadSearchTest, DotWindowsFollowTheHeadsPlace) {
    struct TCase {
        int position;
        int lowerLimit;
        int top, bottom;
    } cases[] = {
        {134, 0, 84, 116}, {134, 95, 95, 116}, {128, 0, 84, 116}, {126, 120, 120, 120},
        {135, 0, 84, 108}, {137, 0, 84, 108},  {133, 0, 92, 108}, {129, 0, 92, 108},
        {127, 0, 92, 116}, {125, 0, 92, 116},
    };
    for (const TCase& c : cases) {
        TNoteHead head;
        head.position = c.position;
        head.rect = TRect{10, 92, 36, 108};  // 16 high, centre row 100
        int32_t top = 0, bottom = 0;
        CLocStem::DotRows(head, c.lowerLimit, top, bottom);
        EXPECT_EQ(top, c.top) << c.position << " limit " << c.lowerLimit;
        EXPECT_EQ(bottom, c.bottom) << c.position << " limit " << c.lowerLimit;
    }
}

// The dot finder's answer (the dot's last column, 0 for none) in the window beside a head at the given
// place, as the chord's dot search sets it from the head's width.
int FindDotBesideHead(CPageRecognizer& recognizer, qvtest::TStemTestPage& page, int32_t position, TRect rect,
                      int32_t last) {
    TNoteHead head;
    head.position = position;
    head.rect = rect;
    int32_t top = 0, bottom = 0;
    CLocStem::DotRows(head, 0, top, bottom);
    const int a = rect.right - rect.left;
    TShortRect out;
    const TShortRect window{int16_t(rect.right + a / 5), int16_t(top), int16_t(rect.right + a / 5 + 3 * a / 2),
                            int16_t(bottom)};
    return recognizer.MarkFinder().FindAugmentationDot(window, page.rows[0], page.rows[1], a / 5,
                                                       3 * a / 5 + 1, last, out);
}

// A dot of six pixels square at the middle row of a head in a space, beside it as engraved: the
// window of every space, inside the stave and beyond it, finds it (the answer is the dot's last
// column, 49).
TEST(HeadSearchTest, TheDotOfAHeadInASpaceIsFound) {
    qvtest::TStemTestPage page(120, 200);
    page.Box(44, 97, 50, 103);  // the head's rows are 92 … 108, its right edge 36
    CPageRecognizer& recognizer = page.Read();
    for (const int position : {137, 135, 133, 127, 125}) {
        EXPECT_EQ(FindDotBesideHead(recognizer, page, position, TRect{10, 92, 36, 108}, 0), 49) << position;
    }
}

// The tail of its own note's flag, a stroke 4 columns wide coming down from above, ends on the
// dot's top left (the dot 8 pixels square at the head's middle row): the dot is found below the
// tail (last column 51). A tail alone, a stroke running on through the dot, or one as wide as the
// dot is no dot.
TEST(HeadSearchTest, ADotAFlagTailEndsOnIsFound) {
    struct TCase {
        const char* name;
        bool dot;
        std::array<int, 4> stroke;
        int found;
    } cases[] = {
        {"tail ending on the dot", true, {44, 70, 48, 96}, 51},
        {"tail alone", false, {44, 70, 48, 104}, 0},
        {"stroke running on through the dot", true, {44, 70, 48, 130}, 0},
        {"stroke as wide as the dot", true, {44, 70, 52, 96}, 0},
    };
    for (const TCase& c : cases) {
        qvtest::TStemTestPage page(140, 200);
        page.Box(c.stroke[0], c.stroke[1], c.stroke[2], c.stroke[3]);
        if (c.dot) page.Box(44, 96, 52, 104);
        EXPECT_EQ(FindDotBesideHead(page.Read(), page, 133, TRect{10, 92, 36, 108}, 26 / 5), c.found) << c.name;
    }
}

// The dot of a head on a line, in the space above it, with the next head on the same line close
// enough to enter the window: that head's rows join the dot's rows and the line's into one band
// whose middle row is the line, yet the dot (last column 49) is found; the next head alone or with
// the line is no dot. On ledger lines (the line broken between the notes) the next note's flat,
// its stem clear of the dot and its bowl below it, makes the band run from the dot's rows down.
TEST(HeadSearchTest, TheDotOfAHeadOnALineIsFoundBesideTheNextHead) {
    struct TCase {
        const char* name;
        bool dot;
        int next;  // the next head's left column, 0 for none
        int found;
        std::vector<std::array<int, 4>> boxes = {{0, 97, 140, 100}};  // the line through row 98
    } cases[] = {
        {"no next head", true, 0, 49},
        {"next head six columns into the window", true, 74, 49},
        {"next head twelve columns into the window", true, 68, 49},
        {"next head and no dot", false, 70, 0},
        {"next note's flat on its own ledger line", true, 0, 49,
         {{0, 97, 40, 100}, {66, 97, 140, 100}, {58, 50, 61, 112}, {61, 92, 72, 96}, {70, 94, 74, 106},
          {61, 106, 72, 112}}},
    };
    for (const TCase& c : cases) {
        qvtest::TStemTestPage page(140, 200);
        for (const auto& b : c.boxes) page.Box(b[0], b[1], b[2], b[3]);
        if (c.dot) page.Box(44, 87, 50, 93);
        if (c.next > 0) page.Box(c.next, 88, c.next + 26, 108);
        EXPECT_EQ(FindDotBesideHead(page.Read(), page, 134, TRect{10, 88, 36, 108}, 26 / 5), c.found) << c.name;
    }
}

// A scanned dot with a speck's pinhole off its middle (rows of a turned, blurred 300 dpi page): the
// dot finder refuses it as it stands and finds it, beside its head in a space, once the page's
// specks are cleaned.
TEST(HeadSearchTest, ADotWithAPinholeIsFoundOnlyOnceThePageIsCleaned) {
    const char* dot[] = {
        "....#....", "..######.", ".########", "#########", "####.####",
        "#########", "#########", ".########", "..######.", "....##...",
    };
    struct TCase {
        bool cleaned;
        int found;  // the dot's last column, 0 when refused
    } cases[] = {{false, 0}, {true, 52}};
    for (const TCase& c : cases) {
        qvtest::TStemTestPage page(120, 200);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 9; ++x)
                if (dot[y][x] == '#') page.bitmap.Set(44 + x, 95 + y, true);
        if (c.cleaned) CleanPageSpecks(page.bitmap.geometry, page.bitmap.bits.data());
        EXPECT_EQ(FindDotBesideHead(page.Read(), page, 135, TRect{10, 92, 36, 108}, 0), c.found)
            << (c.cleaned ? "cleaned" : "as scanned");
    }
}

// A dot drawn against the next note's accidental (its rows' runs go on into the accidental's stroke
// or bar, or its stroke crosses the dot, alone or with its bar, or its bar rests on the dot) is found
// (last column 52); a sharp's bar ends, a stroke's square end beyond a stem, a stroke crossing the
// window, heads against their stems and a beam's end at its stem are no dot.
TEST(HeadSearchTest, ADotTouchingAnAccidentalIsFoundAndStrokesAreNot) {
    const char* dot[] = {
        "...###...", ".#######.", ".#######.", "#########", "#########",
        "#########", "#########", ".#######.", ".#######.", "...###...",
    };
    struct TCase {
        const char* name;
        bool dot;  // drawn at columns 44 … 52, rows 95 … 104
        std::vector<std::array<int, 4>> boxes;
        std::vector<std::array<int, 5>> bars;  // x0, y0, x1, y1, thickness
        int found;
    } cases[] = {
        {"dot alone", true, {}, {}, 52},
        {"dot against a natural's stroke and bar", true, {{53, 80, 56, 118}, {65, 90, 68, 126}},
         {{53, 97, 67, 91, 7}, {53, 111, 67, 105, 7}}, 52},
        {"dot against a sharp's bar", true, {{59, 80, 62, 120}, {69, 78, 72, 118}},
         {{53, 98, 77, 94, 5}, {53, 110, 77, 106, 5}}, 52},
        {"dot crossed by a flat's stem", true, {{48, 80, 52, 130}, {52, 112, 60, 116}}, {}, 52},
        // The stroke over the dot's right columns, the bar leaving it across the dot's rows.
        {"dot under a natural's stroke, its bar going on", true, {{49, 80, 53, 118}, {61, 90, 64, 126}},
         {{49, 97, 63, 91, 7}, {49, 111, 63, 105, 7}}, 52},
        // The natural's left stroke ends in its lower bar, which rests on the dot's top row.
        {"dot hanging from a natural's lower bar", true, {{46, 55, 50, 90}, {57, 50, 61, 115}, {46, 88, 61, 95}},
         {{46, 62, 61, 58, 7}}, 52},
        {"sharp's bar ends left of its stroke", false, {{59, 80, 62, 120}, {69, 78, 72, 118}},
         {{53, 98, 77, 94, 5}, {53, 110, 77, 106, 5}}, 0},
        // The next note's head (rows 82 … 101) right of its down stem, its lower side rounding off
        // left of the stem.
        {"head's side left of its stem", false,
         {{50, 95, 51, 99}, {51, 94, 52, 100}, {52, 92, 53, 101}, {53, 84, 56, 140}, {56, 86, 58, 101},
          {58, 85, 60, 102}, {60, 82, 80, 102}},
         {}, 0},
        {"stroke with a square end across a stem", false, {{47, 96, 76, 104}, {56, 70, 59, 120}}, {}, 0},
        {"stroke crossing the window", false, {{46, 99, 47, 102}, {47, 97, 130, 104}}, {}, 0},
        // A head (rows 88 … 107, its middle columns taller than a dot) with its stem at its right.
        {"head against its stem", false,
         {{58, 88, 64, 108}, {54, 89, 68, 107}, {51, 91, 71, 105}, {49, 93, 73, 103}, {48, 95, 74, 101},
          {74, 40, 77, 100}},
         {}, 0},
        // A cue-size head (18 by 13, no column taller than a dot) with its stem at its right.
        {"small head against its stem", false,
         {{51, 93, 59, 106}, {48, 94, 62, 105}, {46, 96, 64, 103}, {64, 50, 67, 100}}, {}, 0},
        {"beam's square end at a stem", false, {{50, 60, 53, 104}, {49, 96, 100, 104}}, {}, 0},
    };
    for (const TCase& c : cases) {
        qvtest::TStemTestPage page(140, 200);
        if (c.dot) {
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 9; ++x)
                    if (dot[y][x] == '#') page.bitmap.Set(44 + x, 95 + y, true);
        }
        for (const auto& b : c.boxes) page.Box(b[0], b[1], b[2], b[3]);
        for (const auto& b : c.bars) page.Line(b[0], b[1], b[2], b[3], b[4]);
        EXPECT_EQ(FindDotBesideHead(page.Read(), page, 133, TRect{10, 92, 36, 108}, 26 / 5), c.found) << c.name;
    }
}

// The next note's flat as a 300 dpi engraving prints it (cut from a scanned page), its stem 8
// columns into the window of a head in a space (the head 23 columns wide, the space's lines at its
// top and under its bottom, as printed), its bowl's thick side at the head's middle rows: the bowl
// behind the stem is no dot; a dot alone there is one.
TEST(HeadSearchTest, TheBowlOfTheNextNotesFlatIsNoDot) {
    const char* flat[] = {
        "####................", "####................", "####................", "####................",
        "####................", "####................", "####................", "####................",
        "####................", "####................", "####................", "####................",
        "####................", "####................", "####................", "####................",
        "####................", "########.########...", "######.....#######..", "#####......#######..",
        "#####.......######..", "####........#######.", "####........#######.", "####........#######.",
        "####........######..", "####........######..", "####.......#######..", "####.......######...",
        "####......######....", "####......#####.....", "####.....#####......", ".###....#####.......",
        ".###...#####........", ".###..####..........", ".########...........",
    };
    const char* dot[] = {
        "...###...", ".#######.", ".#######.", "#########", "#########",
        "#########", "#########", ".#######.", ".#######.", "...###...",
    };
    struct TCase {
        const char* name;
        bool flat, dot;
        int found;
    } cases[] = {{"flat", true, false, 0}, {"dot", false, true, 52}};
    for (const TCase& c : cases) {
        qvtest::TStemTestPage page(140, 200);
        if (c.flat) {
            for (int y = 0; y < 35; ++y)
                for (int x = 0; x < 20; ++x)
                    if (flat[y][x] == '#') page.bitmap.Set(45 + x, 76 + y, true);
        }
        page.Box(0, 90, 140, 93);
        page.Box(0, 111, 140, 114);
        if (c.dot) {
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 9; ++x)
                    if (dot[y][x] == '#') page.bitmap.Set(44 + x, 96 + y, true);
        }
        EXPECT_EQ(FindDotBesideHead(page.Read(), page, 133, TRect{10, 92, 33, 110}, 0), c.found) << c.name;
    }
}

// Dotted chords of two heads a third apart, each dot in the space beside its head (above a head on
// a line): the upper head's dot ends its dots' rows, so the lower head's window still holds its own
// dot.
TEST(HeadSearchTest, EveryHeadOfADottedChordKeepsItsDot) {
    struct TCase {
        const char* name;
        bool up;
        int upper, lower;  // positions of the two heads
    } cases[] = {
        {"lines, down stem", false, 134, 132},
        {"lines, up stem", true, 130, 128},
        {"ledger lines above, down stem", false, 140, 138},
        {"spaces, down stem", false, 133, 131},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        p.Note(c.up ? c.lower : c.upper, c.up).Head(c.up ? c.upper : c.lower, c.up);
        const int dotLeft = (c.up ? TChordPage::kStemLeft : TChordPage::kStemRight + 25) + 12;
        for (const int position : {c.upper, c.lower}) {
            const int row = TChordPage::RowOf(position % 2 == 0 ? position + 1 : position);
            p.Box(dotLeft, row - 3, dotLeft + 6, row + 3);
        }
        p.Ready(24, 24, true);
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.name;
        ASSERT_EQ(p.chord.headCount, 2) << c.name;
        EXPECT_EQ(p.chord.OrderedHead(0)->dots, 1) << c.name;
        EXPECT_EQ(p.chord.OrderedHead(1)->dots, 1) << c.name;
        EXPECT_EQ(p.chord.dotCount, 1) << c.name;
    }
}

// A head on a ledger line over the stave, and right of it the next note's ledger line on the same
// rows, as thick as a dot, its stem crossing it near its left end (a scan's pixel rounding that end):
// the line's end left of the stem is no dot, for a head on a line has its dot in a space. A dot in
// the space above is still its dot.
TEST(HeadSearchTest, TheNextNotesLedgerLineOnAHeadsLineIsNoDot) {
    for (const bool dotAbove : {false, true}) {
        TChordPage p;
        p.Note(140, true, false, 10);
        const int row = TChordPage::RowOf(140);
        p.Box(146, row - 2, 176, row + 3).Box(152, row - 40, 155, row + 40).Box(145, row, 146, row + 1);
        if (dotAbove) p.Box(130, TChordPage::RowOf(141) - 3, 136, TChordPage::RowOf(141) + 3);
        p.Ready(24, 24, true);
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << dotAbove;
        EXPECT_EQ(p.chord.OrderedHead(0)->dots, dotAbove ? 1 : 0) << dotAbove;
    }
}

// A dot window starts a fifth of a head width (24) right of the heads and is one and a half widths
// wide; a dot must end that fifth short of its right side, where a neighbour's head or accidental
// begins. Right of it the dot is counted; reaching into it, not.
TEST(HeadSearchTest, ADotKeepsOffTheRightSideOfItsWindow) {
    struct TCase {
        int right;  // the dot's last column past the heads' right edge
        int dots;
    } cases[] = {{18, 1}, {35, 1}, {36, 0}, {38, 0}};
    for (const TCase& c : cases) {
        TChordPage p;
        p.Note(131, true);
        const int row = TChordPage::RowOf(131);
        const int headsRight = TChordPage::kStemLeft;
        p.Box(headsRight + c.right - 5, row - 3, headsRight + c.right + 1, row + 3);
        p.Ready(24, 24, true);
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.right;
        ASSERT_EQ(p.chord.headsRect.right, headsRight) << c.right;
        EXPECT_EQ(p.chord.OrderedHead(0)->dots, c.dots) << c.right;
    }
}

}  // namespace

namespace {

using qvtest::TChordPage;

// A stroke at a head's edge that reaches no more than a staff space (20) beyond the head, without
// strokes at its ends, is no stem: a head's edge lined up with the strokes of a flag stack.
TEST(HeadSearchTest, AStrokeEndingNearItsHeadIsNoStem) {
    struct TCase {
        const char* name;
        bool up;     // a head left of the stroke at its bottom, else right of it at its top
        int beyond;  // rows of the stroke beyond the head
        int heads;
    } cases[] = {
        {"up, 3.5 spaces", true, 70, 1},
        {"up, one space", true, 29, 1},
        {"up, under a space", true, 15, 0},
        {"up, exactly a space", true, 20, 0},
        {"down, 3.5 spaces", false, 70, 1},
        {"down, under a space", false, 15, 0},
        {"down, exactly a space", false, 20, 0},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        const int cy = TChordPage::RowOf(132);
        p.Note(132, c.up, false, c.up ? cy - 9 - c.beyond : cy + 9 + c.beyond).Ready();
        EXPECT_EQ(p.chord.RecognizeHeads(p.params), c.heads > 0 ? 1 : 0) << c.name;
        EXPECT_EQ(p.chord.headCount, c.heads) << c.name;
    }
}

// After the flags of a filled chord are counted, its hollow heads right of the stem with their
// centre among the flags are the loops between the flag strokes.
TEST(HeadSearchTest, HollowHeadsAmongTheFlagsGo) {
    struct TCase {
        const char* name;
        int top;     // head rows top … top + 18; the flags cover rows 100 … 170
        bool left, hollow, chordFilled;
        int heads;   // left with the filled head at rows 40 … 58
    } cases[] = {
        {"hollow right among the flags", 120, false, true, true, 1},
        {"hollow right, centre above the flags", 80, false, true, true, 2},
        {"hollow left among the flags", 120, true, true, true, 2},
        {"filled right among the flags", 120, false, false, true, 2},
        {"hollow chord", 120, false, true, false, 2},
    };
    for (const TCase& c : cases) {
        CLocStem chord;
        chord.stem = TRect{100, 40, 102, 170};
        chord.direction = 1;
        chord.AddHead(138, TRect{102, 40, 128, 58});
        chord.AddHead(130, TRect{c.left ? 76 : 102, c.top, c.left ? 100 : 128, c.top + 18});
        chord.stemless = 0;
        chord.heads[0].filled = 1;
        chord.heads[1].filled = c.hollow ? 0 : 1;
        chord.heads[1].left = c.left ? 1 : 0;
        chord.rightHeads = c.left ? 1 : 2;
        chord.leftHeads = c.left ? 1 : 0;
        chord.filled = c.chordFilled ? 1 : 0;
        chord.freeEndFlags = 3;
        chord.freeEndRect = TRect{102, 100, 124, 170};
        chord.RemoveHeadsAmongFlags();
        EXPECT_EQ(chord.headCount, c.heads) << c.name;
        EXPECT_EQ(chord.OrderedHead(0)->position, 138) << c.name;
    }
}

}  // namespace

namespace {

// Heads of the music font a third apart on one side touch, and the white between them passes the
// hollow-head test one position between them. Such a hollow head with filled heads one position
// above and below on its side goes before the selection, so that it neither takes the place of a
// second on the other side at a stem end nor makes the filled heads look like misreadings.
TEST(HeadSearchTest, TheWhiteBetweenTouchingFilledHeadsIsNoHead) {
    struct THead {
        int position;
        bool left, filled;
    };
    struct TCase {
        const char* name;
        bool up;
        int end;                   // the head at the stem's head end
        std::vector<THead> heads;  // as the candidates come, the left ones first
        std::vector<int> order;
    } cases[] = {
        {"down, a second left of the top head",
         false,
         135,
         {{134, true, true}, {135, false, true}, {134, false, false}, {133, false, true}},
         {135, 134, 133}},
        {"up, a second right of the bottom head",
         true,
         121,
         {{123, true, true}, {122, true, false}, {121, true, true}, {122, false, true}},
         {123, 122, 121}},
        {"down, three thirds and a flag loop",
         false,
         135,
         {{134, true, true},
          {135, false, true},
          {134, false, false},
          {133, false, true},
          {132, false, false},
          {131, false, true},
          {130, false, false},
          {129, false, false}},
         {135, 134, 133, 131, 129}},
        {"hollow between filled heads of the other side",
         true,
         133,
         {{135, true, true}, {133, true, true}, {134, false, false}},
         {135, 134, 133}},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        p.Ready();
        // The stem from row 60 or to row 260, its head end 2 rows past the end head's centre; heads 18
        // rows high.
        const int end = TChordPage::RowOf(c.end);
        p.chord.stem = TRect{TChordPage::kStemLeft, c.up ? 60 : end - 2, TChordPage::kStemRight, c.up ? end + 2 : 260};
        for (const THead& h : c.heads) {
            const int cy = TChordPage::RowOf(h.position);
            TNoteHead& slot = p.chord.heads[p.chord.headCount++];
            slot.Clear();
            slot.valid = 1;
            slot.position = h.position;
            slot.left = h.left ? 1 : 0;
            slot.filled = h.filled ? 1 : 0;
            slot.score = h.filled ? 1.0 : 0.92;
            slot.rect = h.left ? TRect{96, cy - 9, 120, cy + 9} : TRect{122, cy - 9, 147, cy + 9};
            ++(h.left ? p.chord.leftHeads : p.chord.rightHeads);
        }
        p.chord.SelectHeads(p.params);
        EXPECT_EQ(Positions(p.chord), c.order) << c.name;
    }
}

}  // namespace

namespace {

// A flag as the music font draws it beside a stem's right edge (x 122): a wedge 10 pixels wide at
// row `wedge` thinning to 2 toward the stem's tip over 12 rows, and a tail 4 pixels wide leaving
// the wedge away from the tip, out to x 138 … 141 over 10 rows and on for 10 more.
void DrawFontFlag(TChordPage& p, int wedge, bool up) {
    const int tip = up ? -1 : 1, x0 = TChordPage::kStemRight;
    for (int d = 0; d < 12; ++d) p.Box(x0, wedge + tip * d, x0 + 10 - (8 * d) / 11, wedge + tip * d + 1);
    for (int k = 1; k <= 20; ++k) {
        const int x = x0 + 2 + (14 * std::min(k, 10)) / 10;
        p.Box(x, wedge - tip * k, x + 4, wedge - tip * k + 1);
    }
}

// An up eighth (head at 131, stem tip 70 rows above it) with one flag from the tip whose tail ends
// 22 columns past the heads: engravers set its dot past the flag, beyond the dot window of a head
// alone, which starts 4 and ends 36 columns past the heads. The dot is looked for again from the
// flag's right edge on, only for a head without one; without a flag nothing moves.
TEST(HeadSearchTest, ADotPastTheFlagOfAnUpStemIsFound) {
    struct TCase {
        bool flag;
        int right;  // the dot's last column past the heads' right edge
        int dots;
    } cases[] = {{true, 41, 1}, {false, 41, 0}, {true, 18, 1}, {true, 60, 0}};
    for (const TCase& c : cases) {
        const std::string name = std::string(c.flag ? "flag, " : "no flag, ") + std::to_string(c.right);
        TChordPage p;
        p.Note(131, true);
        if (c.flag) DrawFontFlag(p, p.stemRect.top + 20, true);
        const int row = TChordPage::RowOf(131);
        const int headsRight = TChordPage::kStemLeft;
        p.Box(headsRight + c.right - 5, row - 3, headsRight + c.right + 1, row + 3);
        p.Ready(24, 24, true);
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << name;
        ASSERT_EQ(p.chord.freeEndFlags, c.flag ? 1 : 0) << name;
        EXPECT_EQ(p.chord.OrderedHead(0)->dots, c.dots) << name;
        EXPECT_EQ(p.chord.dotCount, c.dots) << name;
    }
}

// Stacks of a down stem (and of an up stem with a second right of it at the top) at the font's
// spacing, 18 rows from wedge to wedge on a stem reaching 76 rows past the head's centre: the
// fourth flag's wedge lies in the head, and only its tail shows, leaving the head's far side.
TEST(HeadSearchTest, AFlagInTheHeadNearestTheStackCountsByItsTail) {
    struct TCase {
        const char* name;
        bool up;
        int flags;
        int mark;  // 0 none, 1 a dot off the head's far side, 2 a ledger line on it, 3 one across the tail
        int count;
    } cases[] = {
        {"down, two", false, 2, 0, 2},
        {"down, three", false, 3, 0, 3},
        {"down, four", false, 4, 0, 4},
        {"down, three and a dot", false, 3, 1, 3},
        {"down, three under a line", false, 3, 2, 3},
        {"down, four under a line", false, 4, 2, 4},
        {"down, four, a line across the tail", false, 4, 3, 4},
        {"up, three", true, 3, 0, 3},
        {"up, four", true, 4, 0, 4},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        // Down: one head right of the stem at 137; up: heads at 127 left and 128 right of it.
        const int position = c.up ? 128 : 137;
        const int cy = TChordPage::RowOf(position);
        const int tip = c.up ? cy - 76 : cy + 76;
        if (c.up) {
            p.Note(127, true, false, tip).Head(128, false);
        } else {
            p.Note(137, false, false, tip);
        }
        const int dir = c.up ? -1 : 1;
        for (int k = 0; k < c.flags; ++k) DrawFontFlag(p, tip - dir * (20 + 18 * k), c.up);
        const int far = cy - dir * 9;  // the head's far side from the flags
        if (c.mark == 1) p.Box(132, far - dir * 7 - 2, 137, far - dir * 7 + 3);
        if (c.mark == 2) p.Line(100, 150, far - dir);
        if (c.mark == 3) p.Line(100, 150, far - 4 * dir);
        p.Ready();
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.name;
        EXPECT_EQ(p.chord.freeEndFlags, c.count) << c.name;
    }
}

// A 64th in a chord whose heads right of the stem lie a third apart, at the font's spacing (18 rows
// from wedge to wedge, the stem reaching 76 rows past the nearest head's centre): the fourth flag's
// wedge lies in the nearest head and its tail, the stack's longest, ends in the further one. On a
// down stem the tail widens the further head's corner toward the nearest head; on an up stem it
// leaves the further head's far side as a stub below the ledger line. A dot off the further head
// (a staccato's) or a tie's end leaving it is no tail.
TEST(HeadSearchTest, TheLastFlagOfAStackEndingInTheFurtherHeadCounts) {
    struct TCase {
        const char* name;
        bool up;
        int flags;
        int tail;  // 0 none, 1 the last flag's tail into the further head, 2 a tail ending in the nearest one,
                   // 3 a dot off the further head's far side, 4 a smaller one, 5 a tie's end
        bool low;  // down: the heads at 127 and 125, a ledger line along the further head only
        int count;
    } cases[] = {
        {"down, four", false, 4, 1, false, 4},
        {"down, three", false, 3, 0, false, 3},
        {"down, three, the last tail in the nearest head", false, 3, 2, false, 3},
        {"down, four, under the stave", false, 4, 1, true, 4},
        {"down, three, a ledger line along the further head", false, 3, 0, true, 3},
        {"down, one, a ledger line along the further head", false, 1, 0, true, 1},
        {"down, three and a dot", false, 3, 4, false, 3},
        {"up, four", true, 4, 1, false, 4},
        {"up, three", true, 3, 0, false, 3},
        {"up, three and a dot", true, 3, 3, false, 3},
        {"up, three and a tie's end", true, 3, 5, false, 3},
    };
    for (const TCase& c : cases) {
        TChordPage p;
        // Down: heads right of the stem at 131 and 129 (the nearest), or 127 and 125; up: at 128 (the
        // nearest) and 126 right of it, the seconds' other heads left.
        const int nearest = c.up ? 128 : c.low ? 125 : 129, further = c.up ? 126 : nearest + 2;
        const int cy = TChordPage::RowOf(nearest);
        const int tip = c.up ? cy - 76 : cy + 76;
        if (c.up) p.Note(125, true, false, tip).Head(126, false).Head(127, true).Head(128, false);
        else p.Note(further, false, false, tip).Head(nearest, false);
        const int dir = c.up ? -1 : 1;
        // The fourth flag shows only where its tail leaves the heads.
        for (int k = 0; k < std::min(c.flags, 3); ++k) DrawFontFlag(p, tip - dir * (20 + 18 * k), c.up);
        const int fy = TChordPage::RowOf(further);
        if (c.tail == 1) {
            if (c.up) p.Box(136, fy + 10, 140, fy + 13);
            else p.Box(144, fy + 5, 149, fy + 9);
        }
        if (c.tail == 2) p.Box(144, cy + 5, 149, cy + 9);
        if (c.tail == 3) {
            // Rows 2, 4, 6, 6, 4 and 2 pixels wide, just below the head.
            for (int r = 0; r < 6; ++r) {
                const int half = 1 + std::min(std::min(r, 5 - r), 2);
                p.Box(139 - half, fy + 11 + r, 139 + half, fy + 12 + r);
            }
        }
        if (c.tail == 4) p.Box(137, fy - 14, 141, fy - 11);  // 4 by 3 pixels, just above the head
        if (c.tail == 5) {
            // Two rows 3 pixels wide just below the head, then the tie curving off to the right.
            p.Box(138, fy + 11, 141, fy + 12).Box(139, fy + 12, 142, fy + 13).Box(140, fy + 13, 160, fy + 15);
        }
        if (c.low) p.Line(115, 153, fy + 9);  // the ledger line three rows thick, as at 300 dpi
        p.Ready();
        ASSERT_EQ(p.chord.RecognizeHeads(p.params), 1) << c.name;
        EXPECT_EQ(p.chord.freeEndFlags, c.count) << c.name;
    }
}

// A down stem's stack of three whose next place lies in the nearest head (rows 150 … 168; the
// further head at 130 … 148), both heads drawn as boxes from the stem: the further head's quarter
// toward the nearest one reaches past the nearest head's by `gain` pixels on its last `rows` rows.
// Only a tail reaching two pixels or more further on rows enough counts; an edge one pixel off on
// every row is the scan's noise.
TEST(HeadSearchTest, AFurtherHeadsEdgeCountsAsATailOnlyWhenItReachesFarEnough) {
    struct TCase {
        const char* name;
        int gain, rows, count;
    } cases[] = {
        {"the same edge", 0, 0, 0},
        {"one pixel further on every row", 1, 19, 0},
        {"three pixels further on the last two rows", 3, 2, 1},
        {"three pixels further on the last six rows", 3, 6, 1},
    };
    for (const TCase& c : cases) {
        qvtest::THeadPage p(260, 320, 100, 20);
        const int32_t stem[4] = {120, 128, 122, 240};
        const int32_t nearest[4] = {122, 150, 147, 168};
        const int32_t further[4] = {122, 130, 147 + c.gain, 148};
        p.Box(stem[0], stem[1], stem[2], stem[3]);
        p.Box(122, 150, 147, 169);
        p.Box(122, 130, 147, 149);
        if (c.rows > 0) p.Box(147, 149 - c.rows, 147 + c.gain, 149);
        p.Build();
        EXPECT_EQ(CountFlagTailInFurtherHead(*p.image, stem, false, 3, 184, nearest, further, p.params), c.count)
                << c.name;
    }
}

// A 64th above the stave as the music font draws it at 300 dpi (space 21, lines 3 rows): a down
// stem (column 9) from a head at 143 over the ledger lines at 142, 140 and 138, three flags beside
// the stem and the fourth's wedge hidden in the head, its tail leaving the head's top (columns 29 …
// 32). The tail above and the stack's tails below make a column through the head that the filled
// test's window half a head beyond reads as a bar, and the wedge leaves single white pixels in the
// head beside the stem.
const char* const kHiddenFlagNote[] = {
        ".............................###..........",
        ".............................###..........",
        ".............................###..........",
        ".............................###..........",
        ".............................####.........",
        ".............................####.........",
        ".............................####.........",
        ".............................####.........",
        ".............................####.........",
        ".............................###..........",
        ".........#..................####..........",
        ".........#..............########..........",
        ".........#...........############.........",
        ".........#.........###############........",
        ".........#.......##################.......",
        ".........#......####################......",
        ".........#....######################......",
        ".........#...#######################......",
        ".........#..########################......",
        ".........#..########################......",
        ".........#.#########################......",
        ".........#######.###################......",
        ".........##########################.......",
        ".........##########################.......",
        ".........#########################........",
        ".........#########################........",
        ".........########################.........",
        ".........#######################..........",
        ".........######################...........",
        ".........#####################............",
        "#########################################.",
        "#########################################.",
        "#########################################.",
        ".........##....################...........",
        ".........##.........#######.###...........",
        ".........##........#######..####..........",
        ".........##......########...####..........",
        ".........##....#########....####..........",
        ".........##..#########......#####.........",
        ".........############.......####..........",
        ".........###########........####..........",
        ".........##########.........####..........",
        ".........#########..........###...........",
        ".........########..........####...........",
        ".........#######...........####...........",
        ".........######...........####............",
        ".........#####...........#####............",
        ".........####............#####............",
        ".........####...........######............",
        ".........###...........#######............",
        ".........###..........########............",
        "#########################################.",
        "#########################################.",
        "#########################################.",
        ".........##......#######...###............",
        ".........##....########....####...........",
        ".........##...########.....###............",
        ".........##.#########......###............",
        ".........###########.......###............",
        ".........##########.......####............",
        ".........#########........####............",
        ".........########.........####............",
        ".........#######.........####.............",
        ".........######..........####.............",
        ".........#####..........####......#.......",
        ".........#####.........#####..............",
        ".........####.........#####...............",
        ".........###..........####................",
        ".........###.........#####................",
        ".........###........#####.................",
        ".........##........#####..................",
        ".........##......######...................",
        "#########################################.",
        "#########################################.",
        "#########################################.",
        ".........##.########......................",
        ".........##########.......................",
        ".........#########........................",
        ".........########.........................",
        ".........#######..........................",
        ".........#######..........................",
        ".........######...........................",
        ".........#####............................",
        ".........#####............................",
        ".........####.............................",
        ".........###..............................",
        ".........###..............................",
        ".........###..............................",
        ".........##...............................",
        ".........##...............................",
        ".........##...............................",
        ".........##...............................",
        ".........##...............................",
};

TEST(HeadSearchTest, AHeadHidingTheLastFlagOfItsStackIsFound) {
    constexpr int kLeft = 30, kTop = 20;  // the drawing's place; its row 93 is the top staff line
    struct TCase {
        const char* name;
        bool tail;  // the hidden flag's tail above the head kept
        int flags;
    } cases[] = {
        {"as drawn", true, 4},
        {"without the tail", false, 3},
    };
    for (const TCase& c : cases) {
        qvtest::THeadPage p(100, 240, kTop + 94, 21, 3);
        p.Lines();
        for (int row = 0; row < int(std::size(kHiddenFlagNote)); ++row)
            for (int col = 0; kHiddenFlagNote[row][col] != 0; ++col)
                if (kHiddenFlagNote[row][col] == '#' && (c.tail || row >= 10))
                    p.Box(kLeft + col, kTop + row, kLeft + col + 1, kTop + row + 1);
        p.Build();
        CLocContext context(p.image.get(), nullptr, nullptr);
        CLocStem chord;
        chord.BindContext(&context);
        chord.Reset();
        chord.stem = TRect{kLeft + 9, kTop + 10, kLeft + 10, kTop + 96};
        ASSERT_EQ(chord.RecognizeHeads(p.params), 1) << c.name;
        ASSERT_EQ(chord.headCount, 1) << c.name;
        EXPECT_EQ(chord.GetHead(0).position, 143) << c.name;
        EXPECT_EQ(chord.GetHead(0).filled, 1) << c.name;
        EXPECT_EQ(chord.direction, 1) << c.name;
        EXPECT_EQ(chord.freeEndFlags, c.flags) << c.name;
    }
}

}  // namespace
