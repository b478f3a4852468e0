// The measure-repeat sign between the second and fourth staff lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/marks/MeasureRepeat.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TPageBitmap;

constexpr int kRepeatSpace = 20;
constexpr int kRepeatTop = 60;  // lines at 60, 80, 100, 120, 140

struct TRepeatPage {
    TPageBitmap page{300, 220};
    TStaveTable table{};
    std::unique_ptr<CPageRecognizer> recognizer;
    explicit TRepeatPage(int lines = 5) {
        TStaveRecord& s = table.records[table.staveCount++];
        s = TStaveRecord{};
        s.leftX = 10, s.rightX = 290, s.spacing = kRepeatSpace, s.lineThickness = 2, s.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            s.samples[k].x = k == 0 ? 10 : 290;
            s.samples[k].lineCount = lines;
            for (int l = 0; l < lines; ++l) s.samples[k].y[l] = kRepeatTop + l * kRepeatSpace;
        }
        for (int l = 0; l < lines; ++l) page.Fill(10, kRepeatTop + l * kRepeatSpace, 290, kRepeatTop + l * kRepeatSpace + 2);
    }
    // The slash from (x, 118) up to (x + 36, 82), `thick` pixels across each row, and the dots.
    void DrawSign(int x, int thick = 9, bool dots = true) {
        for (int y = 82; y < 119; ++y) {
            const int left = x + (118 - y);
            page.Fill(left, y, left + thick, y + 1);
        }
        if (dots) {
            page.Fill(x + 4, 84, x + 11, 91);     // upper left
            page.Fill(x + 34, 109, x + 41, 116);  // lower right
        }
    }
    bool Recognize(const int32_t blob[4], int32_t sign[4], int32_t& weak, double* score = nullptr) {
        recognizer = page.Read();
        CMeasureRepeatRecognizer r;
        r.Bind(&recognizer->RleImage(), &table);
        const bool found = r.Recognize(0, blob, sign, weak);
        if (score) *score = r.LastScore();
        return found;
    }
};

TEST(MeasureRepeatTest, TheSlashWithItsDotsIsASign) {
    const struct {
        const char* name;
        int lines;
        std::function<void(TRepeatPage&)> draw;
        bool found;
    } cases[] = {
        {"sign", 5, [](TRepeatPage& p) { p.DrawSign(100); }, true},
        {"sign without dots", 5, [](TRepeatPage& p) { p.DrawSign(100, 9, false); }, false},
        {"a block", 5, [](TRepeatPage& p) { p.page.Fill(100, 82, 145, 119); }, false},
        {"sign on four lines", 4, [](TRepeatPage& p) { p.DrawSign(100); }, false},
    };
    for (const auto& c : cases) {
        TRepeatPage p(c.lines);
        c.draw(p);
        const int32_t blob[4] = {100, 80, 146, 121};
        int32_t sign[4] = {};
        int32_t weak = -1;
        double score = 0;
        EXPECT_EQ(p.Recognize(blob, sign, weak, &score), c.found) << c.name << " score " << score;
        if (c.found) {
            EXPECT_EQ(weak, score < 0.81 ? 1 : 0) << c.name;
            EXPECT_LE(sign[0], 101) << c.name;
            EXPECT_GE(sign[2], 140) << c.name;
        }
    }
}

TEST(MeasureRepeatTest, BlobsOutsideTheMiddleLinesAreRefused) {
    TRepeatPage p;
    p.DrawSign(100);
    int32_t sign[4] = {};
    int32_t weak = 0;
    const int32_t high[4] = {100, 60, 146, 121};   // reaches the top line
    const int32_t low[4] = {100, 80, 146, 141};    // reaches the bottom line
    EXPECT_FALSE(p.Recognize(high, sign, weak));
    EXPECT_FALSE(p.Recognize(low, sign, weak));
}

// MuseScore's repeat barlines ":||:" (cut out of a 300 dpi page, staff space 21): each dot beside
// them is a blob of its own in the stave's middle spaces, and no measure-repeat sign.
TEST(MeasureRepeatTest, TheDotsOfRepeatBarlinesAreNoSign) {
    TPageBitmap page(300, 200);
    TStaveTable table{};
    qvtest::AddDrawnStave(table, page, 10, 290, 55, 21);
    ASSERT_TRUE(page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/repeat-barlines-cutout.pbm", 50,
                           50, 80, 96));
    const std::unique_ptr<CPageRecognizer> recognizer = page.Read();
    CMeasureRepeatRecognizer r;
    r.Bind(&recognizer->RleImage(), &table);
    const int32_t dots[][4] = {{57, 83, 66, 92}, {57, 104, 66, 113}, {114, 83, 123, 92}, {114, 104, 123, 113}};
    for (const auto& dot : dots) {
        int32_t sign[4] = {};
        int32_t weak = 0;
        EXPECT_FALSE(r.Recognize(0, dot, sign, weak)) << dot[0] << "," << dot[1];
    }
}

// LilyPond's sign (cut out of a 300 dpi page with its stave, lines 21 pixels apart): a slash at 45
// degrees, the same count in every column, whose dots do not touch it. The free-symbol scan offers
// it in pieces: the frame grows from the slash's over the whole sign, a sure sign.
TEST(MeasureRepeatTest, ASignOfferedInPiecesIsFramedWhole) {
    TPageBitmap page(300, 200);
    TStaveTable table{};
    TStaveRecord& s = table.records[table.staveCount++];
    s = TStaveRecord{};
    s.leftX = 10, s.rightX = 290, s.spacing = 21, s.lineThickness = 3, s.sampleCount = 2;
    const int lines[5] = {55, 76, 97, 118, 138};
    for (int k = 0; k < 2; ++k) {
        s.samples[k].x = k == 0 ? 10 : 290;
        s.samples[k].lineCount = 5;
        for (int l = 0; l < 5; ++l) s.samples[k].y[l] = lines[l];
    }
    for (int l = 0; l < 5; ++l) page.Fill(10, lines[l], 290, lines[l] + 2);
    ASSERT_TRUE(page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/lilypond-measure-repeat-cutout.pbm",
                           50, 50, 75, 95));
    const std::unique_ptr<CPageRecognizer> recognizer = page.Read();
    CMeasureRepeatRecognizer r;
    r.Bind(&recognizer->RleImage(), &table);
    // The piece the scan offered: the slash's lower part with the upper dot above it.
    const int32_t piece[4] = {65, 97, 82, 120};
    int32_t sign[4] = {};
    int32_t weak = 0;
    ASSERT_TRUE(r.Recognize(0, piece, sign, weak)) << "score " << r.LastScore();
    EXPECT_EQ(weak, 0);
    EXPECT_LE(sign[0], 64);   // the slash's foot
    EXPECT_GE(sign[2], 111);  // the lower dot's right edge
}

// With S = 20 the shortest counted run is 2 pixels: a one-pixel white gap joins two black runs.
TEST(MeasureRepeatTest, SegmentsJoinOverShortGaps) {
    TRepeatPage p;
    p.page.Fill(100, 96, 108, 97);
    p.page.Fill(109, 96, 114, 97);  // a one-pixel gap; the slash crosses the row at 122 … 131
    p.DrawSign(100);
    int32_t weak = 0;
    const int32_t blob[4] = {100, 80, 146, 121};
    p.recognizer = p.page.Read();
    CMeasureRepeatRecognizer r;
    r.Bind(&p.recognizer->RleImage(), &p.table);
    int32_t out[4];
    r.Recognize(0, blob, out, weak);
    CMeasureRepeatRecognizer::TSegment first, other;
    EXPECT_EQ(r.CountSegments(96, first, other), 2);
    EXPECT_EQ(first.start, 100);
    EXPECT_EQ(first.end, 114);
    EXPECT_EQ(other.start, 122);
    EXPECT_EQ(other.end, 131);
}

}  // namespace
