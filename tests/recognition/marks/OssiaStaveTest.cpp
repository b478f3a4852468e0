// Ossia staves: five long, evenly spaced lines above a measure become a stave record of their own,
// inserted before the stave they stand over.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

constexpr int kOssiaTestSpace = 20;  // the stave's staff space

// A stave of five lines (staff space 20) from y 300, x 100 to 900, and above the measure from x 300
// to 500 five lines of thickness 2 from y 200 with the given gaps and width.
struct TOssiaPage {
    qvtest::TPageBitmap page{1000, 500};
    TOssiaPage(int lines, const std::vector<int>& gaps, int width) {
        for (int k = 0; k < 5; ++k) page.Fill(100, 300 + k * kOssiaTestSpace, 900, 302 + k * kOssiaTestSpace);
        int y = 200;
        for (int k = 0; k < lines; ++k) {
            page.Fill(300, y, 300 + width, y + 2);
            if (k < int(gaps.size())) y += gaps[size_t(k)];
        }
    }
};

std::unique_ptr<TStaveTable> TableOfTwoStaves() {
    auto table = std::make_unique<TStaveTable>();
    table->Clear();
    table->staveCount = 2;
    for (int i = 0; i < 2; ++i) {
        TStaveRecord& r = table->records[i];
        r.leftX = 100, r.rightX = 900, r.spacing = kOssiaTestSpace, r.lineThickness = 2, r.sampleCount = 1;
        r.samples[0].lineCount = 5;
        for (int k = 0; k < 5; ++k) r.samples[0].y[k] = 300 + 200 * i + k * kOssiaTestSpace;
    }
    table->records[1].systemFlags = kStaveJoinedAbove;
    return table;
}

TEST(OssiaStaveTest, FiveEvenLinesAboveAMeasureAreInsertedBeforeTheirStave) {
    const struct {
        const char* name;
        int lines;
        std::vector<int> gaps;
        int width;
        bool found;
    } cases[] = {
        {"an ossia", 5, {12, 12, 12, 12}, 200, true},
        {"gaps within a fifth", 5, {12, 14, 12, 13}, 200, true},
        {"four lines", 4, {12, 12, 12}, 200, false},
        {"a gap a fifth wider than the one before", 5, {12, 12, 15, 12}, 200, false},
        {"lines shorter than 0.7 of the measure", 5, {12, 12, 12, 12}, 130, false},
    };
    for (const auto& c : cases) {
        TOssiaPage drawn(c.lines, c.gaps, c.width);
        std::unique_ptr<CPageRecognizer> recognizer = drawn.page.Read();
        CLocContext context{&recognizer->RleImage(), nullptr, nullptr};
        auto table = TableOfTwoStaves();
        const TStaveRecord stave = table->records[0];
        TShortRect region{300, 140, 500, 300};  // the measure's band above the stave's top line
        int16_t limit = 0;
        std::vector<int16_t> profile(500);
        const bool found = context.DetectOssiaStave(kOssiaTestSpace, region, limit, *table, 0, true, profile.data(),
                                                    int(profile.size()));
        EXPECT_EQ(found, c.found) << c.name;
        if (!found) {
            EXPECT_EQ(table->staveCount, 2) << c.name;
            EXPECT_EQ(limit, 0) << c.name;
            continue;
        }
        ASSERT_EQ(table->staveCount, 3) << c.name;
        const TStaveRecord& ossia = table->records[0];
        EXPECT_EQ(ossia.ossiaMark, 1) << c.name;
        EXPECT_EQ(ossia.spacing, c.gaps[3]) << c.name;
        EXPECT_EQ(ossia.lineThickness, 2) << c.name;
        EXPECT_EQ(ossia.leftX, 300) << c.name;
        EXPECT_EQ(ossia.rightX, limit) << c.name;
        EXPECT_GE(limit, 499) << c.name;
        EXPECT_LE(limit, 500) << c.name;
        ASSERT_EQ(ossia.sampleCount, 2) << c.name;
        std::vector<int> ys{200};
        for (int g : c.gaps) ys.push_back(ys.back() + g);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(ossia.samples[s].lineCount, 5) << c.name;
            EXPECT_EQ(std::vector<int>(ossia.samples[s].y, ossia.samples[s].y + 5), ys) << c.name;
        }
        EXPECT_EQ(ossia.samples[0].x, 300) << c.name;
        // Joined to the stave below it, which moved up one place and keeps everything else.
        EXPECT_TRUE(ossia.systemFlags & kStaveJoinedBelow) << c.name;
        EXPECT_TRUE(table->records[1].systemFlags & kStaveJoinedAbove) << c.name;
        EXPECT_EQ(table->records[1].samples[0].y[0], stave.samples[0].y[0]) << c.name;
        EXPECT_EQ(table->records[1].ossiaMark, 0) << c.name;
        EXPECT_EQ(table->records[2].samples[0].y[0], 500) << c.name;
    }
}

// A full table takes no ossia; a region as tall as the profile buffer cannot be measured.
TEST(OssiaStaveTest, AFullTableOrASmallBufferChangesNothing) {
    TOssiaPage drawn(5, {12, 12, 12, 12}, 200);
    std::unique_ptr<CPageRecognizer> recognizer = drawn.page.Read();
    CLocContext context{&recognizer->RleImage(), nullptr, nullptr};
    auto table = TableOfTwoStaves();
    std::vector<int16_t> profile(500);
    int16_t limit = 0;
    TShortRect region{300, 140, 500, 300};
    EXPECT_FALSE(context.DetectOssiaStave(kOssiaTestSpace, region, limit, *table, 0, true, profile.data(), 100));
    table->staveCount = kMaxStaves;
    EXPECT_FALSE(context.DetectOssiaStave(kOssiaTestSpace, region, limit, *table, 0, true, profile.data(), 500));
    EXPECT_EQ(limit, 0);
}

}  // namespace
