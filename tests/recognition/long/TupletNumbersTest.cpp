#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recognition/classify/GlyphModels.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/long/TupletNumbers.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/support/TestPaths.h"

namespace tupletnumberstest {

constexpr int kSpace = 10;  // lines two pixels thick from rows 60, 70, ... 100, x 20 to 280

// The text reader's glyph model (null, with the reason printed, when it cannot be read).
std::unique_ptr<TTextTreeModel> LoadDigitModel() {
    std::string message;
    std::unique_ptr<TTextTreeModel> model =
        LoadTextTreeModel(std::string(qvtest::kSourceDir) + "/resources/models/text-tree.model", message);
    if (!model) ADD_FAILURE() << message;
    return model;
}

// A stave with digits drawn as solid blocks; the OCR stand-in reads a box holding one of them
// whole (and little else) as its digit, the box becoming the block's, and notes every box asked.
struct TNumberPage {
    qvtest::TPageBitmap page{300, 200};
    TStaveRecord stave{};
    std::vector<std::pair<TLongBox, int32_t>> digits;
    std::vector<TLongBox> asked;
    std::unique_ptr<CPageRecognizer> recognizer;

    TNumberPage() {
        for (int l = 0; l < 5; ++l) page.Fill(20, 60 + l * kSpace, 280, 62 + l * kSpace);
        stave.spacing = kSpace;
        stave.lineThickness = 10;  // the five lines' thickness together
        stave.leftX = 20;
        stave.rightX = 279;
        stave.sampleCount = kMaxStaveSamples;
        for (int k = 0; k < kMaxStaveSamples; ++k) {
            stave.samples[k].x = int16_t(20 + 259 * k / (kMaxStaveSamples - 1));
            stave.samples[k].lineCount = 5;
            for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = int16_t(60 + l * kSpace);
        }
    }
    // Ink drawn as rows of '#', its top left corner at (left, top).
    void Draw(const std::vector<std::string>& rows, int left = 140, int top = 20) {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') page.Set(left + int(x), top + int(y), true);
    }
    void Digit(const TLongBox& box, int32_t value) {
        page.Fill(box.left, box.top, box.right, box.bottom);
        digits.push_back({box, value});
    }
    CTupletNumberReader Reader() {
        recognizer = page.Read();
        return CTupletNumberReader(*recognizer->LocContext().Image(), stave, [this](TLongBox& box) {
            asked.push_back(box);
            for (const auto& [d, value] : digits)
                if (box.Intersect(d) == d && (box.right - box.left) * (box.bottom - box.top) <= 2 * d.Area()) {
                    box = d;
                    return value;
                }
            return -1;
        });
    }
};

TEST(TupletNumbersTest, GlyphGrowsFromTheSearchBoxMiddleAlongItsRuns) {
    struct TCase {
        const char* name;
        TLongBox digit;
        TLongBox search;
        bool bracket;  // a bracket line through the search box beside the digit
    } cases[] = {
        {"alone above the stave", {150, 30, 158, 44}, {140, 20, 170, 50}, false},
        {"beside a bracket line", {150, 30, 158, 44}, {140, 20, 170, 50}, true},
        // a staff line crosses the digit: its rows are passed over, the glyph keeps both parts
        {"across a staff line", {150, 54, 158, 68}, {140, 50, 170, 72}, false},
        {"off the search box's middle", {162, 24, 170, 38}, {140, 20, 170, 50}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        p.Digit(c.digit, 3);
        if (c.bracket) p.page.Fill(100, 37, 148, 39), p.page.Fill(160, 37, 210, 39);
        CTupletNumberReader reader = p.Reader();
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, c.search, true), 3);
        EXPECT_EQ(glyph, c.digit);
    }
}

// The OCR reads boxes from one staff space to three tall.
TEST(TupletNumbersTest, OnlyBoxesOfANumbersHeightAreRead) {
    for (const auto& [height, read] : {std::pair{kSpace, true}, std::pair{kSpace - 1, false},
                                       std::pair{3 * kSpace, true}, std::pair{3 * kSpace + 1, false}}) {
        SCOPED_TRACE(height);
        TNumberPage p;
        p.Digit({150, 10, 158, 10 + height}, 5);
        CTupletNumberReader reader = p.Reader();
        TLongBox box{150, 10, 158, 10 + height};
        EXPECT_EQ(reader.ReadDigitAt(box), read ? 5 : -1);
        EXPECT_EQ(p.asked.size(), read ? 1u : 0u);
    }
}

// A second digit a quarter of the first one's width away: a tens digit on the left, units on the
// right; a 0 is never a tens digit, and never added on the right.
TEST(TupletNumbersTest, ASecondDigitBesideTheFirstMakesTwoDigits) {
    struct TCase {
        const char* name;
        int32_t first, second;  // the digits at x 150 and x 160
        int searchAt;           // the search box's middle column
        int32_t value;
        TLongBox glyph;
    } cases[] = {
        {"10 read from its 0", 1, 0, 164, 10, {150, 30, 168, 44}},
        {"10 read from its 1", 1, 0, 154, 1, {150, 30, 158, 44}},
        {"a 0 left of a 3", 0, 3, 164, 3, {160, 30, 168, 44}},
        {"12 read from its 1", 1, 2, 154, 12, {150, 30, 168, 44}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        p.Digit({150, 30, 158, 44}, c.first);
        p.Digit({160, 30, 168, 44}, c.second);
        CTupletNumberReader reader = p.Reader();
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {c.searchAt - 6, 25, c.searchAt + 6, 50}), c.value);
        EXPECT_EQ(glyph, c.glyph);
        // With the single flag no second digit is sought.
        EXPECT_EQ(reader.Read(glyph, {c.searchAt - 6, 25, c.searchAt + 6, 50}, true), c.searchAt < 160 ? c.first : c.second);
    }
}

// A ratio ("3:2") is read as its first number, whichever of its glyphs the search box's middle
// finds; when what stands before the colon is no digit, the digit read stays.
TEST(TupletNumbersTest, ARatioIsReadAsTheNumberBeforeItsColon) {
    struct TCase {
        const char* name;
        int searchAt;
        bool digitBefore;  // else a blob that is no digit stands there
        int32_t value;
        TLongBox glyph;
    } cases[] = {
        {"from its colon", 152, true, 3, {140, 30, 148, 44}},
        {"from its 3", 144, true, 3, {140, 30, 148, 44}},
        {"from its 2", 161, true, 3, {140, 30, 148, 44}},
        {"a head before the colon", 161, false, 2, {157, 30, 165, 44}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        if (c.digitBefore) p.Digit({140, 30, 148, 44}, 3);
        else p.page.Fill(140, 30, 148, 44);
        p.Digit({157, 30, 165, 44}, 2);
        p.page.Fill(151, 33, 154, 36);
        p.page.Fill(151, 39, 154, 42);
        CTupletNumberReader reader = p.Reader();
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {c.searchAt - 6, 25, c.searchAt + 6, 50}), c.value);
        EXPECT_EQ(glyph, c.glyph);
    }
}

// Dots beside a digit (8 x 14, at x 157) are a colon only when they stand one over the other across
// its middle row, close to it, with a glyph at least half its height beyond them.
TEST(TupletNumbersTest, AColonIsTwoDotsOneOverTheOtherBeforeAGlyph) {
    struct TCase {
        const char* name;
        std::vector<TLongBox> ink;
        bool colon;
    } cases[] = {
        {"a colon before a digit", {{151, 33, 154, 36}, {151, 39, 154, 42}, {140, 30, 148, 44}}, true},
        {"an italic colon", {{152, 33, 155, 36}, {149, 39, 152, 42}, {138, 30, 146, 44}}, true},
        {"dots slanted left", {{147, 33, 150, 36}, {151, 39, 154, 42}, {136, 30, 144, 44}}, false},
        {"side by side", {{147, 36, 150, 39}, {152, 36, 155, 39}, {136, 30, 144, 44}}, false},
        {"both over the middle", {{151, 30, 154, 33}, {151, 34, 154, 36}, {140, 30, 148, 44}}, false},
        {"nothing beyond", {{151, 33, 154, 36}, {151, 39, 154, 42}}, false},
        {"a dot beyond", {{151, 33, 154, 36}, {151, 39, 154, 42}, {144, 36, 147, 39}}, false},
        {"a digit's width away", {{146, 33, 149, 36}, {146, 39, 149, 42}, {135, 30, 143, 44}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        p.Digit({157, 30, 165, 44}, 2);
        for (const TLongBox& b : c.ink) p.page.Fill(b.left, b.top, b.right, b.bottom);
        CTupletNumberReader reader = p.Reader();
        TLongBox beyond;
        EXPECT_EQ(reader.FindRatioColon({157, 30, 165, 44}, -1, beyond), c.colon);
        if (c.colon) {
            EXPECT_EQ(beyond, c.ink.back());
        }
        EXPECT_FALSE(reader.FindRatioColon({157, 30, 165, 44}, 1, beyond));
    }
}

// A search box whose middle lies between the top staff lines is moved to end at the top line and
// read again there; each box goes to the OCR once.
TEST(TupletNumbersTest, ASearchBoxCrossedByTheTopLineIsTriedAboveIt) {
    TNumberPage p;
    p.Digit({150, 45, 158, 57}, 6);
    CTupletNumberReader reader = p.Reader();
    const TLongBox search{145, 55, 165, 75};
    reader.EvaluateLines(155);
    EXPECT_EQ(reader.MoveBoxOffStaffLine(search), (TLongBox{145, 40, 165, 60}));
    TLongBox glyph;
    EXPECT_EQ(reader.Read(glyph, search, false), 6);
    EXPECT_EQ(glyph, (TLongBox{150, 45, 158, 57}));
    for (size_t i = 0; i < p.asked.size(); ++i)
        for (size_t j = i + 1; j < p.asked.size(); ++j) EXPECT_NE(p.asked[i], p.asked[j]);
    // The single flag reads where it is asked only.
    EXPECT_EQ(reader.Read(glyph, search, true), -1);
}

TEST(TupletNumbersTest, NearestRunIsTheOneOnTheNearerSideOfTheGap) {
    TNumberPage p;
    p.page.Fill(100, 10, 110, 11);
    p.page.Fill(130, 10, 140, 11);
    CTupletNumberReader reader = p.Reader();
    struct TCase {
        int x;
        bool found;
        int a, b;
    } cases[] = {{105, true, 100, 110}, {119, true, 100, 110}, {120, true, 130, 140}, {125, true, 130, 140},
                 {5, false, 0, 0}, {200, true, 130, 140}, {290, false, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.x);
        int32_t a = 0, b = 0;
        ASSERT_EQ(reader.NearestRunInRow(c.x, 10, a, b), c.found);
        if (!c.found) continue;
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

// An italic 3 as a tuplet number is printed, 20 rows tall (two staff spaces), drawn by hand.
const std::vector<std::string> kThree = {
    ".........######.......",
    ".......##########.....",
    "......###.....####....",
    ".....###.......###....",
    "...............###....",
    "..............####....",
    ".............####.....",
    "..........#####.......",
    ".........######.......",
    ".............####.....",
    "...............###....",
    "...............####...",
    "...............####...",
    "...............####...",
    "..............####....",
    ".###.........####.....",
    ".####.......####......",
    "..############........",
    "....########..........",
    "......#####...........",
};

// Without a reader plugged in, the page's own glyphs are read by the installed text classifier.
TEST(TupletNumbersTest, ThePagesOwnOcrReadsAPrintedDigit) {
    TNumberPage p;
    p.Draw(kThree);
    // A bracket's line and hook beside it.
    p.page.Fill(60, 30, 120, 32);
    p.page.Fill(60, 30, 62, 45);
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    p.recognizer = p.page.Read();
    const CRleImage& image = *p.recognizer->LocContext().Image();
    const std::vector<TOcrGlyph> glyphs = RecognizeGlyphs(image, {130, 10, 175, 50}, model.get());
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].label, "3");
    EXPECT_EQ(glyphs[0].box, (TLongBox{141, 20, 159, 40}));
    // The number reader over that OCR: the glyph grown from the search box is the 3; the bracket
    // holds no digit.
    CTupletNumberReader reader(image, p.stave, [&](TLongBox& box) {
        for (const TOcrGlyph& g : RecognizeGlyphs(image, box, model.get()))
            if (DigitOfLabel(g.label) >= 0) {
                box = g.box;
                return DigitOfLabel(g.label);
            }
        return -1;
    });
    TLongBox glyph;
    EXPECT_EQ(reader.Read(glyph, {135, 12, 165, 45}), 3);
    // Grown along the runs nearest the middle column, the box cuts off the lower bow's tip on the
    // left; the glyph is read again whole.
    EXPECT_EQ(glyph, (TLongBox{141, 20, 159, 40}));
    EXPECT_EQ(reader.Read(glyph, {55, 25, 125, 50}), -1);
}

// An italic 3 as a 300 dpi page prints it: the classifier refuses it as it stands and reads it set
// upright.
const std::vector<std::string> kItalicThree = {
    "...........######.....",
    ".........#########....",
    "........##.....####...",
    ".......#........###...",
    "................####..",
    "................####..",
    "................###...",
    "................###...",
    "...............###....",
    "..............###.....",
    "............###.......",
    "..........####........",
    "......#########.......",
    "..........######......",
    "............####......",
    ".............####.....",
    ".............####.....",
    "..............###.....",
    "..............###.....",
    "..............###.....",
    "..............###.....",
    "..............##......",
    ".............###......",
    ".............##.......",
    "..##........##........",
    ".#####......##........",
    ".######...##..........",
    "..###.####............",
};

TEST(TupletNumbersTest, AnItalicDigitIsReadSetUpright) {
    TNumberPage p;
    p.Draw(kItalicThree);
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    p.recognizer = p.page.Read();
    const CRleImage& image = *p.recognizer->LocContext().Image();
    const std::vector<TOcrGlyph> glyphs = RecognizeGlyphs(image, {130, 10, 175, 55}, model.get());
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].label, "3");
    EXPECT_EQ(glyphs[0].box, (TLongBox{141, 20, 160, 48}));
}

// "17" as LilyPond prints a tuplet number at 300 dpi.
const std::vector<std::string> kItalicSeventeen = {
    "...........................##...........",
    "...............##..........#############",
    "............#####.........##############",
    "........#########.........##############",
    "........#########........###..........##",
    ".............###.........##..........##.",
    "............####........##..........##..",
    "............####........##..........##..",
    "............###....................##...",
    "............###...................##....",
    "...........####..................###....",
    "...........####..................##.....",
    "...........###..................###.....",
    "...........###.................###......",
    "..........####.................###......",
    "..........####................###.......",
    "..........###................####.......",
    ".........####................###........",
    ".........####...............####........",
    ".........####..............####.........",
    ".........###...............####.........",
    "........####..............#####.........",
    "........####..............####..........",
    "........####..............####..........",
    "...#############.........#####..........",
    "...#############..........###...........",
    "...........................#............",
};

// Both digits of an italic two-digit number are read, whichever the search box's middle finds: the
// 1, the gap between the digits (a bracket's gap centred on the number) or the 7.
TEST(TupletNumbersTest, AnItalicTwoDigitNumberIsReadWhole) {
    TNumberPage p;
    p.Draw(kItalicSeventeen);
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    p.recognizer = p.page.Read();
    const CRleImage& image = *p.recognizer->LocContext().Image();
    CTupletNumberReader reader(image, p.stave, [&](TLongBox& box) {
        for (const TOcrGlyph& g : RecognizeGlyphs(image, box, model.get()))
            if (DigitOfLabel(g.label) >= 0) {
                box = g.box;
                return DigitOfLabel(g.label);
            }
        return -1;
    });
    for (const int middle : {152, 161, 172}) {
        SCOPED_TRACE(middle);
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {middle - 12, 15, middle + 12, 52}), 17);
        EXPECT_EQ(glyph.left, 143);
        EXPECT_EQ(glyph.right, 180);
    }
}

// MuseScore's italic "17" cut out of a scan: its 1 reads as a letter, which left of a digit is a 1.
const std::vector<std::string> kScannedSeventeen = {
    "............................................",
    "............................................",
    "..............###...........###############.",
    ".........########..........################.",
    ".............####.........#################.",
    ".............###..........###..........###..",
    ".............###.........##............##...",
    "............####.........#.............##...",
    "............####......................##....",
    "............###......................###....",
    "............###......................##.....",
    "...........####.....................##......",
    "...........####.....................##......",
    "...........###.....................##.......",
    "...........###....................###.......",
    "..........####....................##........",
    "..........###....................###........",
    "..........###...................###.........",
    ".........####...................##..........",
    ".........####..................###..........",
    ".........###...................##...........",
    ".........###..................###...........",
    "........####.................###............",
    "........###..................##.............",
    "........###.................###.............",
    ".......####.................##..............",
    ".......####................###..............",
    ".......###................###...............",
    "......#####...............###...............",
    "...###########...........###................",
    "............................................",
    "............................................",
};

TEST(TupletNumbersTest, AnItalicOneLeftOfADigitIsItsTens) {
    TNumberPage p;
    p.Draw(kScannedSeventeen);
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    p.recognizer = p.page.Read();
    CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
    reader.SetModel(model.get());
    TLongBox glyph;
    // The search centred on the 7.
    EXPECT_EQ(reader.Read(glyph, {160, 15, 190, 56}), 17);
    EXPECT_EQ(glyph.left, 143);
}

// The same "17" on an office scan, its digits a little farther apart: the 7, wider than the narrow 1
// read first and starting half the 1's width past it, is its units digit.
const std::vector<std::string> kOfficeSeventeen = {
    "..................................................",
    "..................................................",
    "..................................................",
    "...............###...........###############......",
    "...........#######..........################......",
    "..............####.........#################......",
    "..............###..........###..........###.......",
    "..............###.........##............##........",
    ".............####.......................##........",
    ".............####......................##......#..",
    ".............###......................###.........",
    ".............###......................##..........",
    "............####.....................##...........",
    "............####.....................##...........",
    "............###.....................##............",
    "............###....................###............",
    "........#..####....................##.............",
    "...........###....................###.............",
    "...........###...................###..............",
    "..........####...................##...............",
    "..........####..................###...............",
    "..........###...................##................",
    "..........###..................###................",
    ".........####.................###.................",
    ".........###..................##..................",
    ".........###................####..................",
    "........####.................##...................",
    "........####................###...................",
    "........###................###....................",
    ".......#####...............###....................",
    ".....#########.............##.....................",
    "..................................................",
    "..................................................",
    "..................................................",
};

TEST(TupletNumbersTest, AUnitsDigitWiderThanANarrowOneIsReadBesideIt) {
    TNumberPage p;
    p.Draw(kOfficeSeventeen);
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    p.recognizer = p.page.Read();
    CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
    reader.SetModel(model.get());
    TLongBox glyph;
    // The search centred on the 1.
    EXPECT_EQ(reader.Read(glyph, {140, 15, 164, 56}), 17);
    EXPECT_EQ(glyph.left, 145);
    EXPECT_EQ(glyph.right, 184);
}

// MuseScore's "6" and "3" between their bracket's hooks, cut out of a scanned page: the hook left of
// the number, a bar that reads as the letter l, is not its tens digit; it starts far below the
// digit's top.
const std::vector<std::string> kScannedSixBetweenHooks = {
    ".............................####.................",
    "..........................####....................",
    "........................####......................",
    ".......................####.......................",
    "......................####........................",
    "....................#####.........................",
    "...................#####..........................",
    "...................####...........................",
    "..................####............................",
    ".................####...##........................",
    ".................############.....................",
    "................#####.....####....................",
    "................####.......####...................",
    "...##..........####.........###.............###...",
    "..####.........####.........####...........####...",
    "...###.........###..........####...........###....",
    "....##........####..........####...........##.....",
    "....##........####..........####...........##.....",
    "....##........####..........####...........##.....",
    "....##........###...........####...........##.....",
    "....##........###...........###............##.....",
    "....##........###..........####............##.....",
    "....##........###..........####............##.....",
    "....##.........##.........####.............##.....",
    "....##.........###........###..............##.....",
    "....##..........##.......###...............##.....",
    "....##...........##.....###................##.....",
    "....##............#######..................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
    "....##.....................................##.....",
};
const std::vector<std::string> kScannedThreeBetweenHooks = {
    "..........................######..................",
    ".........................########.................",
    ".......................##.....####................",
    ".......................#.......####...............",
    "...............................####...............",
    "...............................####...............",
    "...............................####...............",
    "...............................###................",
    "..............................####................",
    ".............................###..................",
    "............................##....................",
    ".........................####.....................",
    "......................########....................",
    "....###..................######..............##...",
    "....####...................#####............###...",
    ".....###....................####...........####...",
    "......##.....................###...........###....",
    "......##.....................###...........###....",
    "......##.....................###...........###....",
    "......##.....................###...........###....",
    "......##.....................###...........###....",
    "......##.....................###...........###....",
    "......##.....................##............###....",
    "......##....................###...#........###....",
    "......##.........##.........##.............###....",
    "......##........#####......##..............###....",
    "......##........#######..##................###....",
    "......##.........########..................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
    "......##...................................###....",
};

TEST(TupletNumbersTest, ABracketsHookLeftOfTheNumberIsNoTensDigit) {
    struct TCase {
        const char* name;
        const std::vector<std::string>* ink;
        int32_t value;
    } cases[] = {
        {"6", &kScannedSixBetweenHooks, 6},
        {"3", &kScannedThreeBetweenHooks, 3},
    };
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        p.Draw(*c.ink);
        p.recognizer = p.page.Read();
        CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
        reader.SetModel(model.get());
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {150, 15, 180, 56}), c.value);
        EXPECT_GT(glyph.left, 150);
    }
}

// Italic ratios of a scanned page, the notes they count after them: "3:2" and an eighth, its
// colon's upper dot reaching over the 2's left edge; and "3", an eighth, ":", "2", an eighth.
const std::vector<std::string> kScannedRatioBeforeANote = {
    ".............................................................................##.................",
    ".............................................................................##.................",
    "................##...........................#...............................##.................",
    "............#########....................########............................###................",
    "...........###....####..................###..######..........................###................",
    "..........###......####................##......#####.........................###................",
    "..........###.......###...............##........####.........................####...............",
    ".........####.......###..............##.........####.........................#####..............",
    ".........#####......###..............###........####.........................#####..............",
    "..........###......####..............####.......####.........................######.............",
    "...........#.......####..............#####......####.........................##.###.............",
    "...................###.........##....#####......####.........................##..###............",
    "..................####........####....###......#####.........................##...###...........",
    ".................####.........####.............####..........................##...###...........",
    "............######............####............####...........................##....###..........",
    "............#######............##............####............................##....###..........",
    ".................###........................####.............................##.....##..........",
    ".................####......................###...............................##.....###.........",
    "..................###....................####................................##.....###.........",
    "..................####..................####.................................##.....###.........",
    "......###.........####.................###...................................##.....###.........",
    ".....#####.......#####................###........##..........................##.....###.........",
    ".....#####.......####................##..........##..........................##.....##..........",
    ".....####........####...............##..........##.....................########.....##..........",
    ".....###........####.......###.....##..........###....................#########.....##..........",
    "......##.......####........####...###############....................##########....###..........",
    "......###.....####........#####..################...................###########....##...........",
    ".......##########..........####..################..................############.....#...........",
    "..........####..............#......................................############.................",
    "...................................................................###########..................",
    "...................................................................##########...................",
    "....................................................................########....................",
};
const std::vector<std::string> kScannedRatioOfNotes = {
    "................#...............##....................................................................#.................",
    "................................##....................................................................#.................",
    ".............##.................##................................................#...................##................",
    ".........#########..............###...........................................########................##................",
    "........###....####.............###..........................................###..######..............##................",
    ".......###......####............###.........................................##......#####.............##................",
    ".......###.......###............####.......................................##........####.............###...............",
    "......####.......###............#####.....................................##.........####.............####..............",
    "......#####......###............#####.....................................###........####.............####..............",
    ".......###......####............######....................................####.......####.............#####.............",
    "........#.......####............##.###....................................#####......####.............#.###.............",
    "................###.............##..###..................##...............#####......####.............#..###............",
    "...............####.............##...###................####...............###......#####.............#...###...........",
    "..............####.#............##...###................####........................####..............#...###...........",
    ".........######.................##....###...............####.......................####...............#....###..........",
    ".........#######................##....###................##.......................####................#....###..........",
    "..............###...............##.....##........................................####.................#.....##..........",
    "..............####..............##.....###......................................###...................#.....###.........",
    "...............###..............##.....###....................................####....................#.....###.........",
    "...............####.............##.....###...................................####.....................#.....###.........",
    "...###.........####.............##.....###..................................###.......................#.....###.........",
    "..#####.......#####.............##.....###.................................###........##..............#.....###.........",
    "..#####.......####..............##.....##.................................##..........##..............#.....##..........",
    "..####........####........########.....##................................##..........##........######.#.....##..........",
    "..###........####........#########.....##.....#......###................##..........###.......#########.....##..........",
    "...##.......####........##########....###............####..............###############.......##########....###..........",
    "...###.....####........###########....##............#####.............################......###########....##...........",
    "....##########........############.....#.............####.............################.....############.....#...........",
    ".......####...........############....................#....................................######.#####.................",
    "......................###########..........................................................###########..................",
    "......................##########...........................................................##########...................",
    ".......................########.............................................................########....................",
};

// Such a ratio is read as its first number from either number: neither the 2 after a dot over its
// edge nor the first number read again beside itself is a second digit.
TEST(TupletNumbersTest, ARatioWithNoteSymbolsIsReadAsItsFirstNumber) {
    struct TCase {
        const char* name;
        const std::vector<std::string>* ink;
        int32_t searchAt;
        int32_t left;  // of the glyph read (its lower bow's tip held)
    } cases[] = {
        {"3:2 and a note, from the 3", &kScannedRatioBeforeANote, 154, 145},
        {"3:2 and a note, from the 2", &kScannedRatioBeforeANote, 181, 145},
        {"3, a note, :2, from the 3", &kScannedRatioOfNotes, 153, 142},
        {"3, a note, :2, from the 2", &kScannedRatioOfNotes, 219, 142},
    };
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNumberPage p;
        p.Draw(*c.ink);
        p.recognizer = p.page.Read();
        CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
        reader.SetModel(model.get());
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {c.searchAt - 15, 15, c.searchAt + 15, 56}), 3);
        EXPECT_EQ(glyph.left, c.left);
    }
}

// An italic 3 of a ratio as a 300 dpi MuseScore page prints it over a bracket's end: its lower
// tip joins the bow only at its right end, so the box grown from the middle along the nearest
// runs leaves the tip out (the cut 3 reads as a 1).
const std::vector<std::string> kScannedThreeWithTip = {
    ".......................#####............",
    ".....................#########..........",
    "....................#......####.........",
    "...................#.......####.........",
    "............................###.........",
    "............................###.........",
    "............................###.........",
    "...........................####.........",
    "...........................###..........",
    "..........................###...........",
    "........................###.............",
    ".....................####...............",
    "..................#########.............",
    "......................######............",
    "###.....................####............",
    "###......................####...........",
    ".........................####...........",
    ".........................####...........",
    ".........................####...........",
    "..........................###...........",
    "..........................##............",
    ".........................###............",
    ".........................###............",
    ".........................##.............",
    ".............###........##..............",
    ".............####......##...............",
    ".............######..###................",
    "..............########..................",};

TEST(TupletNumbersTest, AGlyphCutByItsBoxIsReadWhole) {
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    TNumberPage p;
    p.Draw(kScannedThreeWithTip);
    p.recognizer = p.page.Read();
    CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
    reader.SetModel(model.get());
    // Search boxes centred on the 3's stroke and either side of it.
    for (const int32_t middle : {158, 162, 166}) {
        SCOPED_TRACE(middle);
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {middle - 15, 15, middle + 15, 56}, true), 3);
        EXPECT_EQ(glyph, (TLongBox{153, 20, 171, 48}));
    }
    // The cut box itself, read alone, is widened to the whole glyph.
    TLongBox cut{157, 20, 172, 44};
    EXPECT_EQ(reader.ReadDigitAt(cut), 3);
    EXPECT_EQ(cut, (TLongBox{153, 20, 171, 48}));
}

// MuseScore's italic "3" of an office scan, its tail broken off its stroke: the stroke alone with
// its tail's rows reads as a letter, the stroke cut above them as 3, which is kept.
const std::vector<std::string> kScannedThreeBrokenTail = {
    "..................######............",
    "................#########...........",
    "...............##.....####..........",
    ".......................###..........",
    ".......................####.........",
    ".......................####.........",
    ".......................###..........",
    ".......................###..........",
    "......................###...........",
    ".....................###............",
    "...................###..............",
    ".................####...............",
    "..............########..............",
    ".................######.............",
    "...................####.............",
    "....................####............",
    "....................####............",
    ".....................###............",
    ".....................###............",
    ".....................###............",
    ".....................###............",
    ".....................##.............",
    ".....#..............###...#.........",
    "....................##..............",
    ".........##........##...............",
    "........#####......##...............",
    "........######......................",
    ".........#######....................",};

TEST(TupletNumbersTest, ADigitReadCutIsKeptWhenItsWholeInkReadsNoDigit) {
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    TNumberPage p;
    p.Draw(kScannedThreeBrokenTail);
    p.recognizer = p.page.Read();
    CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
    reader.SetModel(model.get());
    // The box the reader grew on the page, over the stroke above the tail's rows.
    TLongBox cut{154, 20, 167, 44};
    EXPECT_EQ(reader.ReadDigitAt(cut), 3);
    EXPECT_EQ(cut, (TLongBox{154, 20, 167, 44}));
}

// MuseScore's italic "3" over a beamed triplet of an office scan, its tail broken off beside the
// foot of its stroke (a speck left of it): the box grown over both reads as a letter, the box cut
// above the broken piece as 3.
const std::vector<std::string> kScannedThreeFootApart = {
    ".....................######.............",
    "...................#########............",
    "..................##.....####...........",
    "..........................###...........",
    "..........................####..........",
    "..........................####..........",
    "..........................###...........",
    "..........................###...........",
    ".........................###............",
    "........................###.............",
    "........#.............###...............",
    "....................####................",
    ".................########...............",
    "....................######..............",
    "......................####..............",
    ".......................####.............",
    ".......................####.............",
    "........................###.............",
    "........................###.............",
    "........................###.............",
    "........................###.............",
    "........................##..............",
    ".......................###..............",
    ".......................##...............",
    "............##........##................",
    "...........#####......##................",
    "...........######.......................",
    "............#######.....................",
    "........................................",
    "........................................",
};

TEST(TupletNumbersTest, AFigureWhoseFootBrokeOffIsReadAboveThePiece) {
    const std::unique_ptr<TTextTreeModel> model = LoadDigitModel();
    ASSERT_TRUE(model);
    TNumberPage p;
    p.Draw(kScannedThreeFootApart, 140, 10);
    p.recognizer = p.page.Read();
    CTupletNumberReader reader(*p.recognizer->LocContext().Image(), p.stave);
    reader.SetModel(model.get());
    // Search boxes over the beam, as the beamed group sets them, at three heights.
    for (const int32_t top : {0, 5, 10}) {
        SCOPED_TRACE(top);
        TLongBox glyph;
        EXPECT_EQ(reader.Read(glyph, {119, top, 182, top + 42}, false), 3);
        EXPECT_EQ(glyph, (TLongBox{157, 10, 170, 34}));
    }
    // The piece's top, below the stroke's box; none for the box cut above it.
    EXPECT_EQ(reader.BrokenFootTop({151, 10, 170, 38}), 34);
    EXPECT_EQ(reader.BrokenFootTop({151, 10, 170, 34}), 10);
}

// A model freed and another built at its address is read as the new one: here an empty model,
// which reads nothing.
TEST(TupletNumbersTest, AModelInTheAddressOfAFreedOneIsReadAsItself) {
    TNumberPage p;
    p.Draw(kThree);
    std::unique_ptr<TTextTreeModel> loaded = LoadDigitModel();
    ASSERT_TRUE(loaded);
    p.recognizer = p.page.Read();
    const CRleImage& image = *p.recognizer->LocContext().Image();
    std::optional<TTextTreeModel> slot;
    slot.emplace(std::move(*loaded));
    const TTextTreeModel* first = &*slot;
    ASSERT_EQ(RecognizeGlyphs(image, {130, 10, 175, 50}, first).size(), 1u);
    slot.reset();
    slot.emplace();
    ASSERT_EQ(&*slot, first);
    EXPECT_TRUE(RecognizeGlyphs(image, {130, 10, 175, 50}, &*slot).empty());
}

TEST(TupletNumbersTest, LabelsGiveTheirDigits) {
    for (const auto& [label, digit] : {std::pair{"3", 3}, std::pair{"0", 0}, std::pair{"o", 0}, std::pair{"O", 0},
                                       std::pair{"_I", -1}, std::pair{"*3", -1}, std::pair{"", -1}})
        EXPECT_EQ(DigitOfLabel(label), digit) << label;
}

}  // namespace tupletnumberstest
