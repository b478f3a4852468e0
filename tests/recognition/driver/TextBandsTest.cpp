#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recognition/driver/RecogJob.h"
#include "recognition/driver/TextRecognizer.h"
#include "recognition/ocr/TextReader.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/ocr/OcrTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

// A stave of five lines 10 pixels apart from `top`, sampled at x 100 and 900 (the right end `drop`
// pixels lower).
void AddStave(TStaveTable& table, int32_t top, int32_t drop = 0) {
    TStaveRecord& record = table.records[table.staveCount++];
    record.sampleCount = 2;
    for (int s = 1; s <= 2; ++s) {
        TStaffLineSample& sample = record.samples[s];
        sample.x = s == 1 ? 100 : 900;
        sample.lineCount = 5;
        for (int l = 0; l < 5; ++l) sample.y[l] = top + 10 * l + (s == 2 ? drop : 0);
    }
}

TEST(TextBandsTest, BandsLieAboveBetweenAndBelowTheStaves) {
    auto table = std::make_unique<TStaveTable>();
    std::memset(table.get(), 0, sizeof(TStaveTable));
    EXPECT_EQ(BuildPageTextBands(*table, 1000, 1400).size(), 1u);
    AddStave(*table, 200, 4);
    AddStave(*table, 500);
    const std::vector<TRect> bands = BuildPageTextBands(*table, 1000, 1400);
    ASSERT_EQ(bands.size(), 3u);
    const TRect expected[] = {{0, 0, 1000, 204}, {100, 240, 900, 500}, {0, 540, 1000, 1400}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bands[i].left, expected[i].left) << i;
        EXPECT_EQ(bands[i].top, expected[i].top) << i;
        EXPECT_EQ(bands[i].right, expected[i].right) << i;
        EXPECT_EQ(bands[i].bottom, expected[i].bottom) << i;
    }
}

// The generated paragraph read as a page whose one stave covers its third row of text: the rows
// above and below are read, the covered one is not.
TEST(TextBandsTest, APageIsReadInItsBandsOnly) {
    qvtest::TGeneratedPageFile file;
    std::string error;
    ASSERT_TRUE(qvtest::ReadGeneratedPage(std::string(qvtest::kPagesDir) + "/paragraph_300", file, error)) << error;
    auto table = std::make_unique<TStaveTable>();
    std::memset(table.get(), 0, sizeof(TStaveTable));
    // The third row's ink lies between 245 and 300 (12 points, rows 70 pixels apart from 91).
    AddStave(*table, 225);
    TRecogPage page;
    page.image = &file.header;
    page.bits = file.bits.data();
    CTextRecognizer recognizer(nullptr, nullptr);
    const qvtest::TOcrModels& models = qvtest::CommittedOcrModels();
    recognizer.SetModels(models.tree.get(), models.italic.get(), models.digits.get());
    recognizer.RecognizePage(page, *table, nullptr);
    ASSERT_NE(recognizer.Reader(), nullptr);
    std::vector<std::string> lines;
    for (const COcrTextLine& line : recognizer.Reader()->GetResultLines()) lines.push_back(line.JoinWords());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 6), "Quiet ");
    EXPECT_EQ(lines[1].substr(0, 8), "evening;");
    EXPECT_EQ(lines[2].substr(0, 10), "Weihnacht!");
    EXPECT_EQ(lines[3].substr(0, 7), "listen ");
}

}  // namespace
