#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/GeneratedPages.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::TGeneratedPageFile;

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// A generated page, read once for all tests of this file.
const TGeneratedPageFile* Page(const std::string& name, std::string& error) {
    static std::map<std::string, TGeneratedPageFile> pages;
    auto it = pages.find(name);
    if (it == pages.end()) {
        TGeneratedPageFile page;
        if (!qvtest::ReadGeneratedPage(PagePath(name), page, error)) return nullptr;
        it = pages.emplace(name, std::move(page)).first;
    }
    return &it->second;
}

// Every stave of the truth is in the table in the same order, with its line count and the ends
// within one staff space; with `rowsChecked`, each line within 1 pixel of the truth's centre at
// every sample. The first sample of a stave opened by a stroke (a bracket or an opening line,
// `systemFlags` 2) is measured beside the stroke, where a line of even thickness comes out one row
// beyond its middle rows: there 1 pixel from the nearer middle row (1.5 from the centre).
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
        if (leftChecked) {
            EXPECT_LE(std::abs(stave.leftX - page.staves[size_t(i)].systemLeft), page.dpi / 100.0) << name << " stave " << i;
        }
    }
}

// Of a line's middle rows (two when its centre lies between rows), the one nearer to y.
double NearerMiddleRow(double centre, int y) {
    const double below = std::floor(centre), above = std::ceil(centre);
    return std::abs(y - below) <= std::abs(y - above) ? below : above;
}

void ExpectStavesOfTruth(const TStaveTable& table, const TGeneratedPageFile& page, const std::string& name,
                         bool rowsChecked = true) {
    ASSERT_EQ(table.staveCount, int(page.staves.size())) << name;
    ExpectSystemsOfTruth(table, page, name, rowsChecked);
    for (int i = 0; i < table.staveCount; ++i) {
        const qvtest::TTruthStave& truth = page.staves[size_t(i)];
        const TStaveRecord& stave = table.records[i];
        const double space = page.dpi * 0.07;  // the generator's staff space
        EXPECT_NEAR(stave.leftX, truth.left, space) << name << " stave " << i;
        EXPECT_NEAR(stave.rightX, truth.right, space) << name << " stave " << i;
        for (int k = 0; k < stave.sampleCount; ++k) {
            const TStaffLineSample& sample = stave.samples[k];
            ASSERT_EQ(sample.lineCount, truth.lines) << name << " stave " << i << " sample " << k;
            const bool besideStroke = k == 0 && (stave.systemFlags & 2) != 0;
            for (int line = 0; line < truth.lines && rowsChecked; ++line) {
                const double centre = truth.YAt(line, sample.x);
                const double off = besideStroke ? std::abs(sample.y[line] - NearerMiddleRow(centre, sample.y[line]))
                                                : std::abs(sample.y[line] - centre);
                EXPECT_LE(off, 1) << name << " stave " << i << " sample " << k << " x " << sample.x << " line " << line;
            }
        }
    }
}

// The page with the found lines coloured by system (a new colour where a stave is not joined to the
// one above), at half size.
void WriteFoundLines(const std::string& path, const TGeneratedPageFile& page, const TStaveTable& table) {
    std::vector<qvtest::TDrawnLine> lines;
    int system = -1;
    for (int i = 0; i < table.staveCount; ++i) {
        const TStaveRecord& stave = table.records[i];
        if (!(stave.systemFlags & 8)) ++system;
        for (int x = stave.leftX; x < stave.rightX; ++x) {
            TStaffLineSample sample;
            sample.x = x;
            InterpolateStaffLines(sample, stave);
            for (int line = 0; line < std::min(sample.lineCount, 12); ++line) lines.push_back({x, sample.y[line], system});
        }
    }
    qvtest::WritePagePicture(path, page, lines);
}

const char* const kKinds[] = {"single", "grand", "voice_piano", "score12", "quartet"};

TEST(GeneratedPageTest, EveryStaveIsFoundOnItsLinesAtEveryResolution) {
    for (const char* kind : kKinds)
        for (int dpi : {200, 300, 400}) {
            const std::string name = std::string(kind) + "_" + std::to_string(dpi);
            std::string error;
            const TGeneratedPageFile* read = Page(name, error);
            ASSERT_TRUE(read) << error;
            const TGeneratedPageFile& page = *read;
            qvtest::TMessageLog log;
            CPageRecognizer recognizer(&log);
            ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
            ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
            const TStaveTable& table = *recognizer.StaveTable();
            ExpectStavesOfTruth(table, page, name);
            EXPECT_EQ(table.pageSkew, 0) << name;
            EXPECT_TRUE(log.entries.empty()) << name;
            if (dpi == 300) WriteFoundLines(PagePath("found_" + name + ".png"), page, table);
        }
}

// The layout analyzer finds the same staves and systems on the pages both finders read.
TEST(GeneratedPageTest, TheLayoutAnalyzerFindsTheSameStaves) {
    for (const char* kind : kKinds)
        for (int dpi : {200, 300, 400}) {
            const std::string name = std::string(kind) + "_" + std::to_string(dpi);
            std::string error;
            const TGeneratedPageFile* read = Page(name, error);
            ASSERT_TRUE(read) << error;
            const TGeneratedPageFile& page = *read;
            qvtest::TMessageLog log;
            CPageRecognizer recognizer(&log);
            recognizer.SetUseLayoutAnalyzer(true);
            ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
            ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
            ExpectStavesOfTruth(*recognizer.StaveTable(), page, name);
            EXPECT_TRUE(log.entries.empty()) << name;
        }
}

// Tablature, percussion and split pages through the layout analyzer: line counts 6 and 1, and the
// staves of side-by-side groups marked left (1, first 2, last 4) and right (0x10, 0x20, 0x40).
TEST(GeneratedPageTest, TheLayoutAnalyzerReadsTablaturePercussionAndSplitPages) {
    struct TCase {
        const char* kind;
        std::vector<int> splitFlags;  // per stave; empty: all 0
    } cases[] = {
        {"tab", {}},
        {"percussion", {}},
        {"columns", {1 | 2, 1, 1, 1, 1, 1 | 4, 0x10 | 0x20, 0x10, 0x10, 0x10, 0x10, 0x10 | 0x40}},
        {"coda", {0, 0, 0, 1 | 2 | 4, 0x10 | 0x20 | 0x40}},
    };
    for (const TCase& t : cases)
        for (int dpi : {200, 300, 400}) {
            const std::string name = std::string(t.kind) + "_" + std::to_string(dpi);
            std::string error;
            const TGeneratedPageFile* read = Page(name, error);
            ASSERT_TRUE(read) << error;
            const TGeneratedPageFile& page = *read;
            qvtest::TMessageLog log;
            CPageRecognizer recognizer(&log);
            recognizer.SetUseLayoutAnalyzer(true);
            ASSERT_EQ(recognizer.SetPage(page.header), 1) << name;
            ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
            const TStaveTable& table = *recognizer.StaveTable();
            ExpectStavesOfTruth(table, page, name);
            if (dpi == 300) WriteFoundLines(PagePath("found_" + name + ".png"), page, table);
            for (int i = 0; i < table.staveCount; ++i) {
                EXPECT_EQ(table.records[i].sampleCount, 9) << name << " stave " << i;
                const int flags = t.splitFlags.empty() ? 0 : t.splitFlags[size_t(i)];
                EXPECT_EQ(table.records[i].splitFlags, flags) << name << " stave " << i;
            }
            EXPECT_TRUE(log.entries.empty()) << name;
        }
}

// The skew is the run per row of drift, positive when the lines descend to the right. (The line
// rows and left ends of a skewed page are not checked: the page is turned straight and read again.)
TEST(GeneratedPageTest, RotatedPagesGiveTheSkewWithItsSignAndSize) {
    for (const char* rotation : {"-1.5", "-0.5", "+0.5", "+1.5"}) {
        const std::string name = std::string("grand_300_r") + rotation;
        std::string error;
        const TGeneratedPageFile* read = Page(name, error);
        ASSERT_TRUE(read) << error;
        const TGeneratedPageFile& page = *read;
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
