// Arpeggio signs: the wavy vertical line test and the candidate store that joins its pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/Arpeggios.h"
#include "recognition/marks/WavyLine.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

// A wavy line around column cx from y0 to y1: amplitude a, period p (rows), t pixels thick.
void DrawWave(TPageBitmap& page, int cx, int y0, int y1, double a, double p, int t) {
    for (int y = y0; y < y1; ++y) {
        const int x = cx + int(std::lround(a * std::sin(2 * M_PI * (y - y0) / p)));
        page.Fill(x - t / 2, y, x - t / 2 + t, y + 1);
    }
}

bool Wavy(const TPageBitmap& page, int32_t rect[4], int p = 20) {
    const auto recognizer = page.Read();
    std::vector<int16_t> buffer(400);
    return IsWavyVerticalLine(recognizer->RleImage(), rect, buffer.data(), int(buffer.size()), p);
}

TEST(WavyLineTest, AnArpeggioLineIsWavyAndStraightOrBrokenLinesAreNot) {
    const struct {
        const char* name;
        std::function<void(TPageBitmap&)> draw;
        bool wavy;
    } cases[] = {
        {"wave", [](TPageBitmap& p) { DrawWave(p, 50, 20, 120, 3, 12, 4); }, true},
        {"straight barline", [](TPageBitmap& p) { p.Fill(48, 20, 52, 120); }, false},
        {"wave broken in the middle",
         [](TPageBitmap& p) {
             DrawWave(p, 50, 20, 69, 3, 12, 4);
             DrawWave(p, 50, 70, 120, 3, 12, 4);
         },
         false},
        {"slow wave (period over 1.5 p)", [](TPageBitmap& p) { DrawWave(p, 50, 20, 120, 3, 34, 4); }, false},
    };
    for (const auto& c : cases) {
        TPageBitmap page(100, 140);
        c.draw(page);
        int32_t rect[4] = {42, 20, 58, 120};
        EXPECT_EQ(Wavy(page, rect), c.wavy) << c.name;
        if (c.wavy) {
            // Tightened to the line: its rows, the core widened by half its width each side.
            EXPECT_EQ(rect[1], 20) << c.name;
            EXPECT_EQ(rect[3], 120) << c.name;
            EXPECT_LE(rect[0], 47) << c.name;
            EXPECT_GE(rect[2], 52) << c.name;
        } else {
            EXPECT_EQ(rect[0], 42) << c.name;  // left unchanged
        }
    }
    // A blob lower than twice its width is refused at once.
    TPageBitmap page(100, 140);
    DrawWave(page, 50, 20, 120, 3, 12, 4);
    int32_t wide[4] = {0, 60, 60, 110};
    EXPECT_FALSE(Wavy(page, wide));
}

// A rectangle that reaches past the page is tested on its part on the page.
TEST(WavyLineTest, ARectangleReachingPastThePageIsClippedToIt) {
    const struct {
        const char* name;
        int y0, y1;  // the wave's rows on a page 140 rows high
        int32_t rect[4];
    } cases[] = {
        {"past the bottom", 20, 140, {42, 20, 58, 170}},
        {"above the top", 0, 120, {42, -30, 58, 120}},
    };
    for (const auto& c : cases) {
        TPageBitmap page(100, 140);
        DrawWave(page, 50, c.y0, c.y1, 3, 12, 4);
        int32_t rect[4] = {c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
        ASSERT_TRUE(Wavy(page, rect)) << c.name;
        EXPECT_EQ(rect[1], c.y0) << c.name;
        EXPECT_EQ(rect[3], c.y1) << c.name;
    }
}

// Two staves (lines 40 … 120 and 200 … 280) for the store's stave spans.
struct TArpeggioPage {
    TPageBitmap page{200, 320};
    TStaveTable table{};
    std::unique_ptr<CPageRecognizer> recognizer;
    std::unique_ptr<CLocContext> context;
    TArpeggioPage() {
        for (int top : {40, 200}) {
            TStaveRecord& s = table.records[table.staveCount++];
            s = TStaveRecord{};
            s.leftX = 10, s.rightX = 190, s.spacing = 20, s.lineThickness = 2, s.sampleCount = 2;
            for (int k = 0; k < 2; ++k) {
                s.samples[k].x = k == 0 ? 10 : 190;
                s.samples[k].lineCount = 5;
                for (int l = 0; l < 5; ++l) s.samples[k].y[l] = top + l * 20;
            }
        }
        recognizer = page.Read();
        context = std::make_unique<CLocContext>(&recognizer->RleImage(), nullptr, nullptr);
        context->BindPage(&table, page.bits.data(), &page.geometry, nullptr);
        context->GetStave(0), context->GetStave(1);
    }
};

TEST(ArpeggioCandidatesTest, PiecesJoinAndCandidatesReachTheStavesTheyCross) {
    TArpeggioPage p;
    CArpeggioCandidates& store = p.context->Arpeggios();
    EXPECT_EQ(store.Add(50, 50, 60, 100, 0), 1);
    EXPECT_DOUBLE_EQ(store.Tolerance(), 20);  // twice the first blob's width
    // Just below it (top within D of its bottom, left within D): the candidate grows down.
    EXPECT_EQ(store.Add(52, 110, 62, 150, 0), 1);
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Rect(0)[3], 150);
    EXPECT_EQ(store.Rect(0)[2], 60);  // left and right stay
    EXPECT_EQ(store.TopStave(0), 0);
    EXPECT_EQ(store.BottomStave(0), 0);
    // On down past the second stave's top line: it reaches stave 1.
    EXPECT_EQ(store.Add(50, 160, 60, 220, 0), 1);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.BottomStave(0), 1);
    // A blob on stave 0 above the first stave: no stave -1.
    EXPECT_EQ(store.Add(150, 5, 160, 35, 0), 1);
    EXPECT_EQ(store.TopStave(1), 0);
}

TEST(ArpeggioCandidatesTest, TheStoreHoldsAHundredCandidatesAndStillJoinsWhenFull) {
    TArpeggioPage p;
    CArpeggioCandidates& store = p.context->Arpeggios();
    for (int i = 0; i < CArpeggioCandidates::kMax; ++i) EXPECT_EQ(store.Add(10 + 100 * (i % 2), 3000 - 25 * i, 14 + 100 * (i % 2), 3010 - 25 * i, 0), 1);
    EXPECT_EQ(store.Count(), 100);
    EXPECT_EQ(store.Add(60, 20000, 64, 20010, 0), 0);  // the 101st separate blob
    EXPECT_EQ(store.Add(10, 3010, 14, 3014, 0), 1);    // joins the first candidate from below
    EXPECT_EQ(store.Count(), 100);
}

TEST(ArpeggioCandidatesTest, AnEventRightOfTheCandidateFindsIt) {
    TArpeggioPage p;
    CArpeggioCandidates& store = p.context->Arpeggios();
    store.Add(50, 50, 60, 110, 0);  // D = 20: events within 30 of its right edge
    const struct {
        const char* name;
        int32_t event[4];
        int32_t key;
        bool found;
    } cases[] = {
        {"chord right of it", {70, 60, 90, 100}, 0, true},
        {"too far right", {95, 60, 110, 100}, 0, false},
        {"not past its right edge", {45, 60, 58, 100}, 0, false},
        {"above it", {70, 10, 90, 40}, 0, false},
        {"another stave", {70, 60, 90, 100}, 1, false},
    };
    for (const auto& c : cases) {
        int32_t rect[4] = {};
        int index = -1;
        EXPECT_EQ(store.FindFor(c.key, c.event, rect, index), c.found) << c.name;
        if (c.found) EXPECT_EQ(index, 0) << c.name;
    }
}

}  // namespace
