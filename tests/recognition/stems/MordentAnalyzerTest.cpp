#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "recognition/locate/StaveParams.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/MordentAnalyzer.h"
#include "tests/recognition/stems/StemTestPage.h"

namespace {

using qvtest::TStemTestPage;

// The stave parameters of a five-line stave of staff space s whose lines lie far below the marks.
struct TStave {
    TStaveRecord record{};
    CStaveParams params;
    uint16_t pageSize[2] = {2000, 400};
    explicit TStave(int s) {
        record.spacing = s;
        record.lineThickness = 7;
        record.leftX = 0;
        record.rightX = 2000;
        record.sampleCount = 2;
        for (int k = 0; k < 3; ++k) {
            TStaffLineSample& sample = record.samples[k];
            sample.x = k == 2 ? 2000 : 0;
            sample.lineCount = 5;
            for (int line = 0; line < 5; ++line) sample.y[line] = 350 + 4 * line;
        }
        params.Set(&record, pageSize, 14, 14, false);
    }
};

// Half of a zigzag's period, and its outline: up and down one row per column, six rows high.
int Wave(int x) { return std::abs(((x % 12) + 12) % 12 - 6); }

// A zigzag 31 columns wide and 11 rows high from (left, top): the lower edge leads the upper one
// by two columns, so every stroke leans. Its bottom edge is exclusive.
void DrawZigzag(TStemTestPage& page, int left, int top) {
    for (int x = 0; x <= 30; ++x)
        page.Box(left + x, top + Wave(std::max(0, x - 2)), left + x + 1, top + Wave(x) + 5);
}

TEST(MordentAnalyzerTest, ZigzagsAboveAndBelowChords) {
    struct TCase {
        const char* what;
        int s;
        int stroke;  // rows of a vertical stroke through the zigzag's columns 15 and 16, centred on it
        bool below;  // the zigzag below the chord
        int type;    // kNothing when no mark is found
    } cases[] = {
        {"inverted mordent", 20, 0, false, CMordentAnalyzer::kInverted},
        {"mordent", 20, 19, false, CMordentAnalyzer::kMordent},
        {"mordent 2.1 S high", 20, 41, false, CMordentAnalyzer::kMordent},
        {"higher than 2.1 S", 20, 43, false, CMordentAnalyzer::kNothing},
        {"narrower than S", 32, 0, false, CMordentAnalyzer::kNothing},
        {"wider than 2.5 S", 11, 0, false, CMordentAnalyzer::kNothing},
        {"inverted mordent below", 20, 0, true, CMordentAnalyzer::kInverted},
    };
    const int n = int(std::size(cases));
    TStemTestPage page(100 * n, 300);
    for (int k = 0; k < n; ++k) {
        const TCase& c = cases[k];
        page.dx = 100 * k;
        const int top = c.below ? 212 : 170;
        page.Box(28, 200, 42, 210);  // the chord
        DrawZigzag(page, 20, top);
        if (c.stroke > 0) page.Box(35, top + 5 - c.stroke / 2, 37, top + 5 - c.stroke / 2 + c.stroke);
    }
    CPageRecognizer& recognizer = page.Read();
    for (int k = 0; k < n; ++k) {
        const TCase& c = cases[k];
        TStave stave(c.s);
        CMordentAnalyzer analyzer(recognizer.RleImage(), stave.params);
        const int32_t x = 100 * k;
        const int32_t chord[4] = {x + 28, 200, x + 42, 210};
        const int32_t stem[4] = {x + 41, 200, x + 42, 210};
        EXPECT_EQ(analyzer.FindAtChord(chord, stem, -1), c.type != CMordentAnalyzer::kNothing) << c.what;
        EXPECT_EQ(analyzer.Type(), c.type) << c.what;
        if (c.type == CMordentAnalyzer::kNothing) continue;
        EXPECT_EQ(analyzer.Side(), c.below ? 0 : 1) << c.what;
        const int top = c.below ? 212 : 170;
        const int high = std::min(top, top + 5 - c.stroke / 2), low = std::max(top + 11, top + 5 - c.stroke / 2 + c.stroke);
        EXPECT_EQ(std::vector<int32_t>(analyzer.Rect(), analyzer.Rect() + 4),
                  (std::vector<int32_t>{x + 20, high, x + 51, low}))
            << c.what;
    }
}

// Out of the first search's reach, a mordent over the real end of an up stem recorded too short
// is found from the stem's black runs.
TEST(MordentAnalyzerTest, AStemEndBeyondTheRecordedOneIsSearchedAgain) {
    TStemTestPage page(100, 300);
    page.Box(20, 190, 34, 200);    // the head
    page.Box(34, 125, 36, 200);    // the stem, higher than recorded
    DrawZigzag(page, 20, 100);         // over 2.7 S above the chord, 14 rows above the stem
    CPageRecognizer& recognizer = page.Read();
    TStave stave(20);
    CMordentAnalyzer analyzer(recognizer.RleImage(), stave.params);
    const int32_t chord[4] = {20, 170, 36, 200};
    const int32_t stem[4] = {34, 170, 36, 200};
    EXPECT_TRUE(analyzer.FindAtChord(chord, stem, -1));
    EXPECT_EQ(analyzer.Type(), CMordentAnalyzer::kInverted);
    EXPECT_EQ(analyzer.Side(), 1);
    // As recorded, and searched from the chord's rectangle alone, it is out of reach.
    EXPECT_FALSE(analyzer.FindFrom(chord, 0, false));
}

// Scores of outlines given as column tables: three highs and three lows on both edges in the
// leaning order score 1; the same with its first lean reversed loses the order.
TEST(MordentAnalyzerTest, ScoreOfZigzagOutlines) {
    TStave stave(20);
    TStemTestPage page(10, 10);
    CPageRecognizer& recognizer = page.Read();
    CMordentAnalyzer analyzer(recognizer.RleImage(), stave.params);
    std::vector<CMordentAnalyzer::TColumn> leaning, upright, flat;
    for (int x = 0; x <= 30; ++x) {
        leaning.push_back({int16_t(100 + Wave(std::max(0, x - 2))), int16_t(105 + Wave(x))});
        upright.push_back({int16_t(100 + Wave(x)), int16_t(105 + Wave(x))});
        flat.push_back({100, 105});
    }
    analyzer.SetColumns(leaning, 100, 111);
    EXPECT_DOUBLE_EQ(analyzer.ScoreZigzag(), 1.0);
    EXPECT_FALSE(analyzer.RemoveVerticalStroke());
    // Upright strokes: the bottom extremes no longer come before the top ones.
    analyzer.SetColumns(upright, 100, 111);
    EXPECT_LT(analyzer.ScoreZigzag(), 0.89);
    analyzer.SetColumns(flat, 100, 105);
    EXPECT_EQ(analyzer.ScoreZigzag(), 0.0);
}

}  // namespace
