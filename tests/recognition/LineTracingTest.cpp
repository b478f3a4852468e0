#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

struct TTrace {
    TPageBitmap page;
    CPageRecognizer recognizer;
    std::unique_ptr<TLineList> list = std::make_unique<TLineList>();
    std::unique_ptr<TStaveCandidate> candidate = std::make_unique<TStaveCandidate>();
    TTrace() : page(2000, 800) {
        *list = {};
        *candidate = {};
    }
    void Prepare() {
        TBitmapInfoHeader header{};
        header.biWidth = 2000;
        header.biHeight = 800;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: U = 4, L = 50
        ASSERT_EQ(recognizer.SetPage(header), 1);
        ASSERT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
    }
    // One line record with points at the given x's on row y.
    int16_t* OneLine(std::vector<int> xs, int y) {
        candidate->FirstLine() = 1;
        candidate->EndLine() = 2;
        int16_t* line = candidate->Line(1);
        line[0] = kSeedFirst;
        line[1] = int16_t(kSeedFirst + 2 * xs.size());
        for (size_t k = 0; k < xs.size(); ++k) {
            line[kSeedFirst + 2 * k] = int16_t(xs[k]);
            line[kSeedFirst + 2 * k + 1] = int16_t(y);
        }
        return line;
    }
};

TEST(LineTracingTest, LinesAreFollowedToTheirEnds) {
    TTrace t;
    t.page.Fill(150, 300, 1850, 303);
    t.Prepare();
    int16_t* line = t.OneLine({800, 900, 1100, 1200}, 300);
    t.recognizer.StaveFinder().ExtendStaveLines(*t.candidate, *t.list, 1, 1);
    EXPECT_EQ(line[1], kSeedEnd + 2);  // a new last point
    EXPECT_EQ(LastX(line), 1850);
    EXPECT_EQ(LastY(line), 300);
    t.recognizer.StaveFinder().ExtendStaveLines(*t.candidate, *t.list, 1, 0);
    EXPECT_EQ(line[0], kSeedFirst);  // level: the first point is replaced
    EXPECT_EQ(FirstX(line), 150);
}

TEST(LineTracingTest, AKinkSteeperThan63IsNotFollowed) {
    TTrace t;
    t.page.Fill(150, 300, 1000, 303);
    // From x = 1000 on the line falls a row every 10 columns: slope 102.
    for (int x = 1000; x < 1850; ++x) t.page.Fill(x, 300 + (x - 1000) / 10, x + 1, 303 + (x - 1000) / 10);
    t.Prepare();
    int16_t* line = t.OneLine({400, 600, 800, 1000}, 300);
    t.recognizer.StaveFinder().ExtendStaveLines(*t.candidate, *t.list, 1, 1);
    EXPECT_LT(LastX(line), 1100);
    EXPECT_GE(LastX(line), 1000);
    // The level part up to the kink is the line.
    EXPECT_EQ(LastY(line), 300);
}

TEST(LineTracingTest, LinesNearTheLeftEdgeStayAndFullRecordsReplaceTheirLastPoint) {
    TTrace t;
    t.page.Fill(0, 300, 1850, 303);
    t.Prepare();
    // dpi / 128 + dpi / 64 = 6: a line starting at x = 6 is not followed left.
    int16_t* line = t.OneLine({6, 600, 800, 1000}, 300);
    t.recognizer.StaveFinder().ExtendStaveLines(*t.candidate, *t.list, 1, 0);
    EXPECT_EQ(FirstX(line), 6);
    // Eleven points: the record is full.
    line = t.OneLine({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}, 300);
    ASSERT_EQ(line[1], 40);
    t.recognizer.StaveFinder().ExtendStaveLines(*t.candidate, *t.list, 1, 1);
    EXPECT_EQ(line[1], 40);
    EXPECT_EQ(LastX(line), 1850);
}

}  // namespace
