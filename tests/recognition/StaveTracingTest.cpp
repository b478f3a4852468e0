#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TPageBitmap;

TBitmapInfoHeader TracingHeader(const TPageBitmap& page) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
    return header;
}

// Five lines 3 rows thick, 20 apart, from `left` to `right`, falling one row per `run` columns
// (0: level).
void DrawTracedStave(TPageBitmap& page, int left, int right, int top, int run = 0) {
    for (int k = 0; k < 5; ++k)
        for (int x = left; x < right; ++x) {
            const int y = top + 20 * k + (run ? (x - left) / run : 0);
            page.Fill(x, y, x + 1, y + 3);
        }
}

TEST(StaveTracingTest, EveryStaveOfAPageIsFoundWithItsLines) {
    TPageBitmap page(2000, 1200);
    for (int s = 0; s < 3; ++s) DrawTracedStave(page, 150, 1850, 200 + 300 * s);
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 3);
    EXPECT_EQ(table.currentStave, 0);
    EXPECT_EQ(table.pageSkew, 0);
    for (int s = 0; s < 3; ++s) {
        const TStaveRecord& stave = table.records[s];
        EXPECT_NEAR(stave.leftX, 150, 4) << s;
        EXPECT_NEAR(stave.rightX, 1850, 4) << s;
        EXPECT_EQ(stave.spacing, 21) << s;
        for (int k = 0; k < stave.sampleCount; ++k) {
            ASSERT_EQ(stave.samples[k].lineCount, 5);
            for (int line = 0; line < 5; ++line)
                EXPECT_NEAR(stave.samples[k].y[line], 200 + 300 * s + 20 * line + 1, 1) << s << " " << k << " " << line;
        }
    }
    EXPECT_TRUE(log.entries.empty());
}

// A title's large letters (cut from a MuseScore page, "non-empty movement-title") line up in five
// rows a staff space apart above a short stave of one measure: the stave alone is found, the rows of
// the letters are no stave.
TEST(StaveTracingTest, TheRowsOfATitlesLettersAreNoShortStave) {
    TPageBitmap page(2480, 700);
    ASSERT_TRUE(page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/title-rows-cutout.pbm", 1060, 80, 440, 120));
    DrawTracedStave(page, 117, 492, 471);
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 1);
    EXPECT_NEAR(table.records[0].leftX, 117, 4);
    EXPECT_NEAR(table.records[0].samples[0].y[0], 472, 1);
}

// A bold title (cut from a LilyPond page scanned with office specks) spans a third of the page: its
// letters' rows, once the gaps of lines are closed, line up five a space apart over 800 columns.
// They are no stave; the one-measure stave under them is the page's only one.
TEST(StaveTracingTest, TheRowsOfAWideBoldTitleAreNoStave) {
    TPageBitmap page(2480, 700);
    ASSERT_TRUE(page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/bold-title-rows-cutout.pbm", 770, 48, 960, 128));
    DrawTracedStave(page, 264, 623, 247);
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_TRUE(recognizer.PrepareStaves(page.bits.data()));
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 1);
    EXPECT_NEAR(table.records[0].leftX, 264, 4);
    EXPECT_NEAR(table.records[0].samples[0].y[0], 248, 1);
}

// One row per 50 columns: a drift of about 34 rows over 1700 columns, (length + drift / 2) / drift
// about 50; positive when the lines fall to the right.
TEST(StaveTracingTest, TiltedStavesGiveTheSkewWithItsSign) {
    for (const auto& [run, skew] : {std::pair{50, 50}, std::pair{-50, -50}}) {
        TPageBitmap page(2000, 1200);
        for (int s = 0; s < 3; ++s) DrawTracedStave(page, 150, 1850, 200 + 300 * s + (run < 0 ? 40 : 0), run);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 3) << run;
        EXPECT_NEAR(table.pageSkew, skew, 10) << run;
    }
}

// A brace-like block in front of the staves: the lines were followed into it, and the re-measuring
// puts the left end back behind the white gap after it. (The grouping then takes the block, the
// only stroke between the staves, as their joining stroke.)
TEST(StaveTracingTest, AStaveAfterABraceStartsBehindTheGap) {
    TPageBitmap page(2000, 1200);
    DrawTracedStave(page, 150, 1850, 200);
    DrawTracedStave(page, 150, 1850, 500);
    page.Fill(100, 180, 130, 600);
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    TStaveTable& table = *recognizer.StaveTable();
    table.staveCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveRecord& stave = table.records[s];
        stave.spacing = 20;
        stave.leftX = 110;  // traced into the block
        stave.rightX = 1849;
        stave.sampleCount = 3;
        const int xs[3] = {110, 1000, 1849};
        for (int k = 0; k < 3; ++k) {
            stave.samples[k].x = xs[k];
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 200 + 300 * s + 20 * line + 1;
        }
    }
    recognizer.StaveFinder().RefineStaveEnds();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(table.records[s].leftX, 150) << s;
        EXPECT_EQ(table.records[s].samples[0].x, 150) << s;
    }
}

// A part's name before the opening stroke, its letters on the middle line's rows: the lines were
// followed into the name, and the re-measuring starts the stave at the stroke, where the columns
// before it hold no more than that one line; also when the name is longer than the stave is high
// ("Clarinet in Eb" photographed, its lines thickened into the letters), the stroke far from where
// the tracing stopped.
TEST(StaveTracingTest, AStaveTracedIntoANameBeforeItsOpeningStrokeStartsAtTheStroke) {
    struct TCase {
        const char* what;
        int nameLeft, stroke;
    } cases[] = {{"short name", 80, 150}, {"long name", 80, 520}};
    for (const TCase& t : cases) {
        TPageBitmap page(2000, 600);
        DrawTracedStave(page, t.stroke, 1850, 200);
        page.Fill(t.stroke, 190, t.stroke + 3, 300);  // the opening stroke, on into the next stave
        // The letters, each crossing the middle line, up to a gap before the stroke.
        for (int x = t.nameLeft; x + 20 <= t.stroke - 10; x += 20) {
            page.Fill(x, 232, x + 4, 252);
            page.Fill(x + 10, 234, x + 20, 250);
        }
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        table.staveCount = 1;
        TStaveRecord& stave = table.records[0];
        stave.spacing = 20;
        stave.leftX = t.nameLeft;  // traced into the name
        stave.rightX = 1849;
        stave.sampleCount = 3;
        const int xs[3] = {t.nameLeft, 1000, 1849};
        for (int k = 0; k < 3; ++k) {
            stave.samples[k].x = xs[k];
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 200 + 20 * line + 1;
        }
        recognizer.StaveFinder().RefineStaveEnds();
        EXPECT_EQ(stave.leftX, t.stroke) << t.what;
        EXPECT_EQ(stave.samples[0].x, t.stroke) << t.what;
    }
}

// Lines one row thin, 12 apart, as a slightly turned scan draws them: two white columns where they
// step a row down at x = 200 and back up at x = 1800, before the closing barline. The ends stay where
// the lines end; a stroke
// standing two columns before the lines (ink in the spaces too) is still no part of the stave.
TEST(StaveTracingTest, ThinLinesSteppingARowAcrossWhiteColumnsKeepTheirEnds) {
    struct TCase {
        const char* what;
        bool stroke;
        int leftX, rightX;
    } cases[] = {{"stepping lines", false, 150, 1849}, {"stroke before the lines", true, 150, 1849}};
    for (const TCase& t : cases) {
        TPageBitmap page(2000, 600);
        for (int k = 0; k < 5; ++k) {
            const int y = 200 + 12 * k;
            page.Fill(150, y, 200, y + 1);
            page.Fill(202, y + 1, 1800, y + 2);
            page.Fill(1802, y, 1850, y + 1);
        }
        page.Fill(165, 185, 185, 265);  // a clef's thickest columns
        page.Fill(1845, 200, 1850, 249);  // the closing barline
        if (t.stroke) page.Fill(144, 200, 148, 249);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        TStaveTable& table = *recognizer.StaveTable();
        table.staveCount = 1;
        TStaveRecord& stave = table.records[0];
        stave.spacing = 12;
        stave.leftX = 150;
        stave.rightX = 1849;
        stave.sampleCount = 3;
        const int xs[3] = {150, 1000, 1849};
        for (int k = 0; k < 3; ++k) {
            stave.samples[k].x = xs[k];
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 200 + 12 * line + (k == 1 ? 1 : 0);
        }
        recognizer.StaveFinder().RefineStaveEnds();
        EXPECT_NEAR(stave.leftX, t.leftX, 2) << t.what;
        EXPECT_NEAR(stave.rightX, t.rightX, 2) << t.what;
    }
}

// The page traced finds `count` staves of five lines, the first at row 200 and each 300 rows below
// the one before.
void ExpectStavesEvery300Rows(const TPageBitmap& page, int count) {
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, count);
    for (int s = 0; s < count; ++s) {
        const TStaveRecord& stave = table.records[s];
        ASSERT_GT(stave.sampleCount, 0) << s;
        ASSERT_EQ(stave.samples[0].lineCount, 5) << s;
        EXPECT_NEAR(stave.samples[0].y[0], 200 + 300 * s + 1, 1) << s;
    }
}

// A long beam over a stave, its row closer to the first line than a stave's gap: the beam seeds no
// stave, and every stave below it is still found with its lines.
TEST(StaveTracingTest, ABeamJustAboveAStaveLeavesTheStave) {
    TPageBitmap page(2000, 1200);
    for (int s = 0; s < 3; ++s) DrawTracedStave(page, 150, 1850, 200 + 300 * s);
    page.Fill(700, 164, 1100, 176);
    ExpectStavesEvery300Rows(page, 3);
}

// Three beams between two staves, thick, a stave's width apart and longer than an eighth of the page:
// on a page whose lines already end where they are collected (no end moves when refined), the
// short lines are still dropped, so the beams seed no stave between the two.
TEST(StaveTracingTest, BeamsBetweenTheStavesOfACleanPageAreNoStave) {
    TPageBitmap page(2000, 1200);
    DrawTracedStave(page, 150, 1850, 200);
    DrawTracedStave(page, 150, 1850, 500);
    for (int k = 0; k < 3; ++k) page.Fill(850, 360 + 16 * k, 1250, 368 + 16 * k);
    ExpectStavesEvery300Rows(page, 2);
}

// The same page drawn at 200, 300 and 400 dpi: lines thickness dpi / 100, spacing dpi / 15.
TEST(StaveTracingTest, StavesAreFoundAtEveryResolution) {
    for (int dpi : {200, 300, 400}) {
        const int spacing = dpi / 15, thickness = dpi / 100;
        TPageBitmap page(2480 * dpi / 300, 1200 * dpi / 300);
        const int left = page.geometry.width / 10, right = page.geometry.width - page.geometry.width / 10;
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 5; ++k) {
                const int y = dpi / 2 + s * 10 * spacing + k * spacing;
                page.Fill(left, y, right, y + thickness);
            }
        TBitmapInfoHeader header = TracingHeader(page);
        header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(dpi / 0.0254 + 1);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(header), 1);
        ASSERT_EQ(recognizer.Dpi(), dpi);
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << dpi;
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 3) << dpi;
        for (int s = 0; s < 3; ++s) {
            const TStaveRecord& stave = table.records[s];
            EXPECT_NEAR(stave.leftX, left, spacing) << dpi << " " << s;
            EXPECT_NEAR(stave.rightX, right, spacing) << dpi << " " << s;
            for (int k = 0; k < stave.sampleCount; ++k)
                for (int line = 0; line < 5; ++line)
                    EXPECT_NEAR(stave.samples[k].y[line], dpi / 2 + s * 10 * spacing + line * spacing + thickness / 2, 1)
                        << dpi << " " << s << " " << k << " " << line;
        }
    }
}

// Staves that do not reach the page's centre, alone or beside long ones: each is found where it is
// drawn, a short closing system below full ones included.
TEST(StaveTracingTest, ShortStavesAreFoundWhereverTheyStand) {
    struct TStave {
        int left, right;
    };
    struct TCase {
        const char* name;
        std::vector<TStave> staves;  // 300 rows apart from row 200
    };
    const TCase cases[] = {
        {"one measure at the left", {{150, 560}}},
        {"one stave right of the centre", {{1150, 1850}}},
        {"a piano system of one measure", {{150, 620}, {150, 620}}},
        {"a short closing system", {{150, 1850}, {150, 1850}, {150, 520}}},
        {"an indented short first system", {{420, 900}, {150, 1850}, {150, 1850}}},
        // Shorter than an eighth of the page and than the centre pass's window: a part of one
        // measure in a tall score.
        {"a stave of nine spaces", {{150, 330}}},
        {"three staves of nine spaces", {{150, 330}, {150, 330}, {150, 330}}},
    };
    for (const TCase& c : cases) {
        TPageBitmap page(2000, 1200);
        for (size_t s = 0; s < c.staves.size(); ++s)
            DrawTracedStave(page, c.staves[s].left, c.staves[s].right, 200 + 300 * int(s));
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << c.name;
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, int(c.staves.size())) << c.name;
        for (size_t s = 0; s < c.staves.size(); ++s) {
            const TStaveRecord& stave = table.records[s];
            EXPECT_NEAR(stave.leftX, c.staves[s].left, 4) << c.name << " " << s;
            EXPECT_NEAR(stave.rightX, c.staves[s].right, 4) << c.name << " " << s;
            ASSERT_GT(stave.sampleCount, 0) << c.name << " " << s;
            for (int k = 0; k < stave.sampleCount; ++k) {
                ASSERT_EQ(stave.samples[k].lineCount, 5) << c.name << " " << s;
                for (int line = 0; line < 5; ++line)
                    EXPECT_NEAR(stave.samples[k].y[line], 200 + 300 * int(s) + 20 * line + 1, 1) << c.name << " " << s;
            }
        }
    }
}

// A scanned short stave (a one-measure part of a tall score, 185 columns): every other line steps one
// row down over its last columns, as a scan's threshold leaves them. Each line then reads a slope of
// its own, one row over its length, yet the staves are level and all are found.
TEST(StaveTracingTest, ShortStavesWhoseLinesStepARowAtTheirEndsAreFound) {
    TPageBitmap page(2480, 1400);
    const int left = 300, right = 485;
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 5; ++k) {
            const int y = 200 + 300 * s + 20 * k;
            page.Fill(left, y, right, y + 3);
            if (k % 2 == 0) {
                page.Fill(right - 30, y + 3, right, y + 4);
                for (int x = right - 30; x < right; ++x) page.Set(x, y, false);
            }
        }
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
    const TStaveTable& table = *recognizer.StaveTable();
    ASSERT_EQ(table.staveCount, 4);
    for (int s = 0; s < 4; ++s) {
        const TStaveRecord& stave = table.records[s];
        EXPECT_NEAR(stave.leftX, left, 4) << s;
        EXPECT_NEAR(stave.rightX, right, 4) << s;
        ASSERT_GT(stave.sampleCount, 0) << s;
        ASSERT_EQ(stave.samples[0].lineCount, 5) << s;
        for (int line = 0; line < 5; ++line) EXPECT_NEAR(stave.samples[0].y[line], 200 + 300 * s + 20 * line + 1, 1) << s;
    }
}

// A stave whose second line the scan lost (a thin grey line of an engraved page): it keeps its five
// lines a space apart, the lost one put where it was drawn, instead of a stave of double spacing
// reaching above the lines.
TEST(StaveTracingTest, AStaveThatLostItsSecondLineKeepsItsFiveLines) {
    struct TCase {
        const char* name;
        int left, right;
    };
    const TCase cases[] = {{"across the page", 150, 1850}, {"one short measure", 150, 480}};
    for (const TCase& c : cases) {
        TPageBitmap page(2000, 1200);
        for (int s = 0; s < 3; ++s) DrawTracedStave(page, c.left, c.right, 200 + 300 * s);
        for (int y = 520; y < 523; ++y)
            for (int x = c.left; x < c.right; ++x) page.Set(x, y, false);
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << c.name;
        const TStaveTable& table = *recognizer.StaveTable();
        ASSERT_EQ(table.staveCount, 3) << c.name;
        const TStaveRecord& stave = table.records[1];
        EXPECT_NEAR(stave.spacing, 20, 1) << c.name;
        ASSERT_GT(stave.sampleCount, 0) << c.name;
        for (int k = 0; k < stave.sampleCount; ++k) {
            ASSERT_EQ(stave.samples[k].lineCount, 5) << c.name;
            for (int line = 0; line < 5; ++line)
                EXPECT_NEAR(stave.samples[k].y[line], 500 + 20 * line + 1, 1) << c.name << " " << k << " " << line;
        }
    }
}

TEST(StaveTracingTest, ABlankPageFailsWithoutAMessage) {
    TPageBitmap page(2000, 1200);
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    EXPECT_EQ(recognizer.PrepareImage(page.bits.data()), 0);
    EXPECT_TRUE(log.entries.empty());
}

// Forty staves: their lines exceed the line list, so each stave's third line is left to the probe.
TEST(StaveTracingTest, FortyStavesKeepThirtySixWithOneMessage) {
    TPageBitmap page(2000, 40 * 120 + 200);
    for (int s = 0; s < 40; ++s) DrawTracedStave(page, 150, 1850, 100 + 120 * s);
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    auto list = std::make_unique<TLineList>();
    *list = {};
    int n = 0;
    for (int s = 0; s < 40; ++s)
        for (int k : {0, 1, 3, 4}) {
            int16_t* segment = list->Segment(++n);
            const int row = 100 + 120 * s + 20 * k;
            segment[kLineLeft] = segment[kLineWideLeft] = 150;
            segment[kLineRight] = segment[kLineWideRight] = 1850;
            segment[kLineLeftRow] = segment[kLineRightRow] = segment[kLineRow] = segment[kLineFirstRow] = int16_t(row);
        }
    list->Header(kListCount) = int16_t(n + 1);
    list->Header(kListSpacing) = 20;
    EXPECT_EQ(recognizer.StaveFinder().TraceStaves(*list), 36);
    EXPECT_EQ(recognizer.StaveTable()->staveCount, 36);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].textId, 24728);
    EXPECT_EQ(log.entries[0].text, "This version recognize up to 36 staves on page.");
    EXPECT_EQ(log.entries[0].captionId, 24597);
    EXPECT_EQ(recognizer.StaveTable()->records[35].samples[0].lineCount, 5);
}

}  // namespace

namespace {

// A stave whose lines break off for a white gap near its left end: cut into a left and a right part.
TEST(StaveTracingTest, AStaveInterruptedByAWhiteGapIsSplit) {
    TPageBitmap page(2000, 600);
    DrawTracedStave(page, 150, 360, 200);
    DrawTracedStave(page, 470, 1850, 200);
    DrawTracedStave(page, 150, 1850, 400);  // a stave of its own without a gap
    CPageRecognizer recognizer;
    ASSERT_EQ(recognizer.SetPage(TracingHeader(page)), 1);
    ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    TStaveTable& table = *recognizer.StaveTable();
    for (int s = 0; s < 2; ++s) {
        TStaveRecord& stave = table.records[table.staveCount++];
        stave.leftX = 150;
        stave.rightX = 1850;
        stave.spacing = 20;
        stave.sampleCount = 5;
        const int xs[5] = {150, 575, 1000, 1425, 1850};
        for (int k = 0; k < 5; ++k) {
            stave.samples[k].x = xs[k];
            stave.samples[k].lineCount = 5;
            for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 200 + 200 * s + 20 * line + 1;
        }
    }
    EXPECT_EQ(recognizer.StaveFinder().SplitStaves(), 1);
    ASSERT_EQ(table.staveCount, 3);
    const TStaveRecord& left = table.records[0];
    EXPECT_EQ(left.rightX, 360);
    EXPECT_EQ(left.sampleCount, 2);
    EXPECT_EQ(left.samples[1].x, 360);
    EXPECT_EQ(left.splitFlags, 1 | 2 | 4);
    const TStaveRecord& right = table.records[1];
    EXPECT_EQ(right.leftX, 469);  // the last column at most half the maximum before the lines resume
    EXPECT_EQ(right.sampleCount, 5);
    EXPECT_EQ(right.samples[0].x, 469);
    EXPECT_EQ(right.samples[1].x, 575);
    EXPECT_EQ(right.samples[0].y[0], 201);
    EXPECT_EQ(right.splitFlags, 0x10 | 0x20 | 0x40);
    EXPECT_EQ(table.records[2].leftX, 150);
    EXPECT_EQ(table.records[2].splitFlags, 0);
}

}  // namespace
