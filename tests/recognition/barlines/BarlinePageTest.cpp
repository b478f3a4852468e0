#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/recognition/barlines/BarlineTestPages.h"

namespace {

using qvtest::TBarlinePage;

struct TResult {
    std::vector<std::string> lists;
    std::vector<TStaveRecord> staves;
};

TResult Recognize(const TBarlinePage& page, int pelsPerMeter = 11811) {
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    TResult result;
    EXPECT_TRUE(qvtest::RecognizeBarlines(recognizer, page.bitmap, pelsPerMeter));
    EXPECT_TRUE(log.entries.empty());
    const TStaveTable& table = *recognizer.StaveTable();
    EXPECT_EQ(table.staveCount, int(page.tops.size()));
    for (int i = 0; i < table.staveCount; ++i) {
        result.lists.push_back(qvtest::DescribeBarlines(recognizer.Barlines()->lists[i]));
        result.staves.push_back(table.records[i]);
    }
    return result;
}

// A single stave: thin barlines and a final double bar (thin, thick); a bar-connected pair of
// staves: one stroke through both and the gap, from the opening line to the end.
TEST(BarlinePageTest, ThinAndThickBarlinesOfSingleAndConnectedStaves) {
    TBarlinePage page({200, 500, 800});
    for (int x : {500, 900, 1300}) page.Stroke(0, {x, 3});
    page.Stroke(0, {1830, 3});
    page.Stroke(0, {1838, 12});
    for (int x : {150, 700, 1200, 1848}) page.Through(1, 2, {x, 3});
    const TResult r = Recognize(page);
    EXPECT_EQ(r.lists[0], "[500,503 k2][900,903 k2][1300,1303 k2][1830,1833 k2][1838,1850 k4]");
    EXPECT_EQ(r.lists[1], "[150,153 k2][700,703 k2][1200,1203 k2][1848,1851 k2]");
    EXPECT_EQ(r.lists[2], r.lists[1]);
    EXPECT_EQ(r.staves[1].gapFlags & 2, 2);  // placed from the system's list
}

// Repeat dots in the two middle spaces beside the thin line of a thin-thick pair (either order) set
// 0x10 on the thin line; two thin lines 5u apart are not tested; a head in an outer space spoils
// the dots.
TEST(BarlinePageTest, RepeatDotsBesideTheThinLineOfAPair) {
    TBarlinePage page({200, 500});
    page.Stroke(0, {400, 12});  // left repeat: thick, thin, dots right
    page.Stroke(0, {420, 3});
    page.Dot(0, 1, 430);
    page.Dot(0, 2, 430);
    page.Dot(0, 1, 986);  // right repeat: dots, thin, thick
    page.Dot(0, 2, 986);
    page.Stroke(0, {1000, 3});
    page.Stroke(0, {1008, 12});
    page.Stroke(0, {1400, 3});  // thin pair 5u apart with dots
    page.Stroke(0, {1420, 3});
    page.Dot(0, 1, 1430);
    page.Dot(0, 2, 1430);
    page.Stroke(1, {400, 12});  // a head in the first space beside the dots
    page.Stroke(1, {420, 3});
    page.Dot(1, 1, 430);
    page.Dot(1, 2, 430);
    page.Ellipse(428, 503, 446, 518);
    const TResult r = Recognize(page);
    EXPECT_EQ(r.lists[0], "[400,412 k4][420,423 k18][1000,1003 k18][1008,1020 k4][1400,1403 k2][1420,1423 k2]");
    EXPECT_EQ(r.lists[1], "[400,412 k4][420,423 k2]");
}

// Nothing standing beside a thin pair passes for dots when it crosses a middle space from line to
// line: a stem up from a head in the third space, and the heads of a chord in the second and third
// spaces.
TEST(BarlinePageTest, AStemOrHeadsBesideADoubleBarAreNoDots) {
    TBarlinePage page({200, 500});
    for (int s = 0; s < 2; ++s) {
        page.Stroke(s, {1000, 3});
        page.Stroke(s, {1016, 3});
    }
    page.bitmap.Fill(984, 170, 986, 255);  // the stem, its head at its lower left
    page.Ellipse(964, 242, 986, 261);
    page.Ellipse(970, 522, 992, 541);  // the chord
    page.Ellipse(970, 542, 992, 561);
    const TResult r = Recognize(page);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(r.lists[size_t(s)], "[1000,1003 k2][1016,1019 k2]") << s;
}

// The staves of a piano vote on the dots of an end repeat: the lower stave misses them beside a
// head in its first space, and the tie keeps them in both, as the measures are cut.
TEST(BarlinePageTest, TwoStavesTieOnDotsAndKeepThem) {
    TBarlinePage page({200, 500});
    page.Through(0, 1, {150, 3});
    page.Through(0, 1, {1000, 3});
    page.Through(0, 1, {1008, 12});
    page.Through(0, 1, {1847, 3});
    for (int s = 0; s < 2; ++s) {
        page.Dot(s, 1, 986);
        page.Dot(s, 2, 986);
    }
    page.Ellipse(976, 503, 994, 518);
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    ASSERT_TRUE(qvtest::RecognizeBarlines(recognizer, page.bitmap));
    const TBarlineTable& barlines = *recognizer.Barlines();
    EXPECT_EQ(qvtest::DescribeBarlines(barlines.lists[0]), "[150,153 k2][1000,1003 k18][1008,1020 k4][1847,1850 k2]");
    EXPECT_EQ(qvtest::DescribeBarlines(barlines.lists[1]), "[150,153 k2][1000,1003 k2][1008,1020 k4][1847,1850 k2]");
    EXPECT_EQ(recognizer.BarlineFinder().AlignSystemBarlines(*recognizer.StaveTable(), *recognizer.Barlines()), 1);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(qvtest::DescribeBarlines(barlines.lists[s]), "[150,153 k2][1000,1003 k18][1008,1020 k4][1847,1850 k2]") << s;
}

// A stem with a head at its lower left fails the side balance; a stroke left of the stave's start is
// examined, rejected and packed away.
TEST(BarlinePageTest, StemsAndStrokesLeftOfTheStartAreNoBarlines) {
    TBarlinePage page({200, 500});
    page.bitmap.Fill(600, 190, 603, 283);
    page.Ellipse(582, 266, 601, 282);
    page.Stroke(0, {900, 3});
    page.Stroke(1, {100, 3});
    page.Stroke(1, {700, 3});
    const TResult r = Recognize(page);
    EXPECT_EQ(r.lists[0], "[900,903 k2]");
    EXPECT_EQ(r.lists[1], "[700,703 k2]");
}

// A stem from a head on the top line down to three beams below the stave, a natural standing
// against it: the natural's stroke is tested with the stem in its strip, whose end cuts off the
// head and the beams; neither makes a barline.
TEST(BarlinePageTest, AStemBesideANaturalIsNoBarline) {
    TBarlinePage page({200});
    page.bitmap.Fill(589, 170, 593, 219);  // the natural's strokes and bars
    page.bitmap.Fill(600, 185, 604, 234);
    page.bitmap.Fill(589, 196, 604, 201);
    page.bitmap.Fill(589, 212, 604, 217);
    page.bitmap.Fill(609, 201, 612, 290);  // the stem, its head at its upper right
    page.Ellipse(610, 190, 636, 212);
    for (const int top : {256, 269, 280}) page.bitmap.Fill(609, top, 760, top + 9);
    page.Stroke(0, {900, 3});
    EXPECT_EQ(Recognize(page).lists[0], "[900,903 k2]");
}

// A system of two staves joined at the left by an opening line gets both barlines of a stroke
// through the gap above the second stave only once in all three staves.
TEST(BarlinePageTest, ASegmentAboveTheSecondStaveOnlyIsPlacedInAllThree) {
    TBarlinePage page({200, 500, 800, 1100});
    page.Through(0, 2, {150, 3});
    page.Through(0, 1, {700, 3});
    page.Stroke(2, {700, 3});
    page.Through(0, 2, {1847, 3});
    for (const int pelsPerMeter : {11811, 5906}) {  // 300 and 150 dpi
        const TResult r = Recognize(page, pelsPerMeter);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.lists[size_t(i)], "[150,153 k2][700,703 k2][1847,1850 k2]") << pelsPerMeter << " " << i;
            EXPECT_EQ(r.staves[size_t(i)].gapFlags & 2, 2) << pelsPerMeter << " " << i;
        }
        EXPECT_EQ(r.staves[1].gapFlags & 8, 8) << pelsPerMeter;
    }
}

// Fewer than three barlines from the system's list: the staves are searched again and keep them.
TEST(BarlinePageTest, AFewBarlinesFromTheSystemListAreSearchedAgain) {
    TBarlinePage page({200, 500});
    page.Through(0, 1, {150, 3});
    page.Through(0, 1, {1847, 3});
    const TResult r = Recognize(page);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.staves[size_t(i)].gapFlags & 2, 0) << i;
        EXPECT_EQ(r.lists[size_t(i)], "[150,153 k2][1847,1850 k2]") << i;
    }
}

// A segment through the gap above the second of four staves is searched for in every stave; strokes
// that each step a further half space right (a staircase) scatter by S / 2 + S / 4 around their
// predicted positions and make no barline, while strokes in line do.
TEST(BarlinePageTest, ScatteredStrokesMakeNoSystemBarline) {
    for (const int step : {0, 10}) {
        TBarlinePage page({200, 400, 600, 800});
        page.Through(0, 3, {150, 3});
        page.Through(0, 3, {1200, 3});
        page.Through(0, 3, {1847, 3});
        page.bitmap.Fill(700, 200, 703, 400);  // stave 0 and the gap below it
        for (int s = 1; s < 4; ++s) page.Stroke(s, {700 + step * s, 3});
        const TResult r = Recognize(page);
        for (int s = 0; s < 4; ++s) {
            const std::string middle = step == 0 ? "[700,703 k2]" : "";
            EXPECT_EQ(r.lists[size_t(s)], "[150,153 k2]" + middle + "[1200,1203 k2][1847,1850 k2]") << step << " " << s;
        }
    }
}

// A group's barlines through pairs of staves whose opening and closing lines stand apart (a score
// of nested brackets): a stroke running from one stave through the gap into the next is their
// barline in both, not a stem poking out.
TEST(BarlinePageTest, ABarlineJoiningTwoStavesOfASystemIsFoundInBoth) {
    TBarlinePage page({200, 400, 600, 800});
    page.Through(0, 3, {150, 3});
    page.Through(0, 1, {1000, 3});
    page.Through(2, 3, {1000, 3});
    for (int s = 0; s < 4; ++s) page.Stroke(s, {1847, 3});
    const TResult r = Recognize(page);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.lists[size_t(s)], "[150,153 k2][1000,1003 k2][1847,1850 k2]") << s;
}

// Barlines joining the upper two staves through their gap, and a closing barline that crosses no
// gap (each part ends its staves on its own): the system still ends there, on every stave.
TEST(BarlinePageTest, AClosingBarlineCrossingNoGapEndsTheSystem) {
    struct TCase {
        const char* what;
        bool thick;  // the lower staves close with a thin and a thick line
    } cases[] = {{"a thin line on every stave", false}, {"thin and thick below a thin line", true}};
    for (const TCase& c : cases) {
        TBarlinePage page({200, 400, 600});
        page.Through(0, 2, {150, 3});
        for (int x : {700, 1200, 1500}) {
            page.Through(0, 1, {x, 3});
            page.Stroke(2, {x, 3});
        }
        page.Stroke(0, {1847, 3});
        for (int s : {1, 2}) {
            if (c.thick) {
                page.Stroke(s, {1829, 3});
                page.Stroke(s, {1838, 12});
            } else {
                page.Stroke(s, {1847, 3});
            }
        }
        const TResult r = Recognize(page);
        for (int s = 0; s < 3; ++s) {
            const std::string& list = r.lists[size_t(s)];
            EXPECT_EQ(list.rfind("[150,153 k2][700,703 k2][1200,1203 k2][1500,1503 k2][18", 0), 0u) << c.what << " " << s << " " << list;
        }
    }
}

// Strokes left of the opening line (a bracket, and a brace beside it on some staves only) take no
// column of the lists: every stave keeps its opening line and its barlines in step.
TEST(BarlinePageTest, StrokesLeftOfTheStartKeepTheColumnsInStep) {
    TBarlinePage page({200, 400, 600, 800});
    page.Through(0, 3, {150, 3});
    page.Through(0, 3, {130, 5});
    page.bitmap.Fill(118, 400, 123, 683);  // a second stroke beside staves 1 and 2 only
    for (int s = 0; s < 4; ++s) page.Stroke(s, {1000, 3});
    for (int s = 0; s < 4; ++s) page.Stroke(s, {1847, 3});
    const TResult r = Recognize(page);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r.lists[size_t(s)], "[150,153 k2][1000,1003 k2][1847,1850 k2]") << s;
}

// Brackets and braces: a narrow line left of the opening line through the gap links a bracket
// group; a brace needs its curve in both staves and the gap; a curve in the gap alone and a stave
// of its own link nothing.
TEST(BarlinePageTest, BracketAndBraceGroups) {
    TBarlinePage page({100, 300, 550, 750, 1000, 1250});
    page.Through(0, 1, {150, 3});
    page.bitmap.Fill(130, 90, 138, 393);
    page.Through(2, 3, {150, 3});
    page.Brace(140, 550, 833, 30, 8);
    page.Through(4, 5, {150, 3});
    page.Brace(140, 1090, 1240, 20, 6);  // in the gap only
    const TResult r = Recognize(page);
    const int bracket[] = {4, 8, 0, 0, 0, 0}, brace[] = {0, 0, 4, 8, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.staves[size_t(i)].bracketFlags, bracket[i]) << i;
        EXPECT_EQ(r.staves[size_t(i)].braceFlags, brace[i]) << i;
    }
    TBarlinePage single({300});
    single.Brace(140, 290, 393, 30, 8);
    const TResult alone = Recognize(single);
    EXPECT_EQ(alone.staves[0].bracketFlags | alone.staves[0].braceFlags | alone.staves[0].outerFlags, 0);
}

// No staves: both tables stay empty and the pass succeeds.
TEST(BarlinePageTest, APageWithoutStavesLeavesBothTablesEmpty) {
    TBarlinePage page({});
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(qvtest::BarlinePageHeader(page.bitmap)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bitmap.bits.data()), 1);
    EXPECT_EQ(recognizer.BarlineFinder().GetBarlines(), 1);
    for (int i = 0; i < kMaxStaves; ++i) {
        EXPECT_EQ(recognizer.Barlines()->lists[i].Count(), 0);
        EXPECT_EQ(recognizer.GapSegments()->lists[i].Count(), 0);
    }
}

}  // namespace
