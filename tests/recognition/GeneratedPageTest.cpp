#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TGeneratedPageFile;

std::string PagePath(const std::string& name) { return std::string(QV_PAGES_DIR) + "/" + name; }

// Every stave of the truth is in the table in the same order, with its line count and the ends
// within one staff space; with `rowsChecked`, each line within 1 pixel of the truth at every sample
// (of the nearer middle row of a line of even thickness, whose centre lies between two rows).
// Staves of one system of the truth are joined (4 on the upper, 8 on the lower), others are not,
// and a system's left x lies within one line thickness of the truth's.
void ExpectSystemsOfTruth(const TStaveTable& table, const TGeneratedPageFile& page, const std::string& name,
                          bool leftChecked) {
    for (int i = 0; i < table.staveCount && i < int(page.staves.size()); ++i) {
        const TStaveRecord& stave = table.records[i];
        const bool joinedBelow = i + 1 < table.staveCount && page.staves[size_t(i + 1)].system == page.staves[size_t(i)].system;
        const bool joinedAbove = i > 0 && page.staves[size_t(i - 1)].system == page.staves[size_t(i)].system;
        EXPECT_EQ((stave.systemFlags & 4) != 0, joinedBelow) << name << " stave " << i;
        EXPECT_EQ((stave.systemFlags & 8) != 0, joinedAbove) << name << " stave " << i;
        if (leftChecked)
            EXPECT_LE(std::abs(stave.leftX - page.staves[size_t(i)].systemLeft), page.dpi / 100.0) << name << " stave " << i;
    }
}

void ExpectStavesOfTruth(const TStaveTable& table, const TGeneratedPageFile& page, const std::string& name,
                         bool rowsChecked = true) {
    ASSERT_EQ(table.staveCount, int(page.staves.size())) << name;
    ExpectSystemsOfTruth(table, page, name, rowsChecked);
    for (int i = 0; i < table.staveCount; ++i) {
        const qvtest::TTruthStave& truth = page.staves[size_t(i)];
        const TStaveRecord& stave = table.records[i];
        const double space = truth.ys[0][1] - truth.ys[0][0];
        EXPECT_NEAR(stave.leftX, truth.left, space) << name << " stave " << i;
        EXPECT_NEAR(stave.rightX, truth.right, space) << name << " stave " << i;
        for (int k = 0; k < stave.sampleCount; ++k) {
            const TStaffLineSample& sample = stave.samples[k];
            ASSERT_EQ(sample.lineCount, truth.lines) << name << " stave " << i << " sample " << k;
            for (int line = 0; line < truth.lines && rowsChecked; ++line)
                EXPECT_LE(std::abs(sample.y[line] - truth.YAt(line, sample.x)), 1.5)
                    << name << " stave " << i << " sample " << k << " x " << sample.x << " line " << line;
        }
    }
}

// The page with the found lines in red and the stave ends in blue.
void WriteFoundLines(const std::string& path, const TGeneratedPageFile& page, const TStaveTable& table) {
    const int width = page.header.biWidth, height = page.header.biHeight, stride = ((width + 31) >> 3) & ~3;
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(page.bits[size_t(height - 1 - y) * stride + size_t(x >> 3)] & (0x80 >> (x & 7))))
                std::fill_n(rgb.begin() + (size_t(y) * width + x) * 3, 3, uint8_t(0));
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (int i = 0; i < table.staveCount; ++i) {
        const TStaveRecord& stave = table.records[i];
        for (int x = stave.leftX; x < stave.rightX; ++x) {
            TStaffLineSample sample;
            sample.x = x;
            InterpolateStaffLines(sample, stave);
            for (int line = 0; line < std::min(sample.lineCount, 12); ++line) put(x, sample.y[line], 255, 0, 0);
        }
        for (int y = stave.samples[0].y[0] - 10; y < stave.samples[0].y[0] + 10 + 4 * stave.spacing; ++y) {
            put(stave.leftX, y, 0, 0, 255);
            put(stave.rightX, y, 0, 0, 255);
        }
    }
    qvtest::WritePng(path, width, height, rgb);
}

const char* const kKinds[] = {"single", "grand", "voice_piano", "score12"};

TEST(GeneratedPageTest, EveryStaveIsFoundOnItsLinesAtEveryResolution) {
    for (const char* kind : kKinds)
        for (int dpi : {200, 300, 400}) {
            const std::string name = std::string(kind) + "_" + std::to_string(dpi);
            TGeneratedPageFile page;
            std::string error;
            ASSERT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), page, error)) << error;
            qvtest::TMessageLog log;
            CPageRecognizer recognizer(&log);
            ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
            ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
            const TStaveTable& table = *recognizer.StaveTable();
            ExpectStavesOfTruth(table, page, name);
            EXPECT_EQ(table.pageSkew, 0) << name;
            EXPECT_TRUE(log.entries.empty()) << name;
            if (dpi == 300 && std::string(kind) == "voice_piano") WriteFoundLines(PagePath("found_" + name + ".png"), page, table);
        }
}

// The layout analyzer finds the same staves and systems on the pages both finders read.
TEST(GeneratedPageTest, TheLayoutAnalyzerFindsTheSameStaves) {
    for (const char* kind : kKinds)
        for (int dpi : {200, 300, 400}) {
            const std::string name = std::string(kind) + "_" + std::to_string(dpi);
            TGeneratedPageFile page;
            std::string error;
            ASSERT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), page, error)) << error;
            qvtest::TMessageLog log;
            CPageRecognizer recognizer(&log);
            recognizer.SetUseLayoutAnalyzer(true);
            ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
            ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
            ExpectStavesOfTruth(*recognizer.StaveTable(), page, name);
            EXPECT_TRUE(log.entries.empty()) << name;
        }
}

// The skew is the run per row of drift, positive when the lines descend to the right. (The line
// rows and left ends of a skewed page are not checked: the page is turned straight and read again.)
TEST(GeneratedPageTest, RotatedPagesGiveTheSkewWithItsSignAndSize) {
    for (const char* rotation : {"-1.5", "-0.5", "+0.5", "+1.5"}) {
        const std::string name = std::string("grand_300_r") + rotation;
        TGeneratedPageFile page;
        std::string error;
        ASSERT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), page, error)) << error;
        CPageRecognizer recognizer;
        ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
        ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
        const TStaveTable& table = *recognizer.StaveTable();
        const double expected = 1 / std::tan(page.degrees * 3.14159265358979 / 180);
        EXPECT_NEAR(table.pageSkew, expected, std::abs(expected) * 0.2) << name;
        ExpectStavesOfTruth(table, page, name, false);
    }
}

}  // namespace
