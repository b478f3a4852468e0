#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaffTextFinder.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/recognition/long/LongDrawnPage.h"

namespace stafftextfindertest {

// Staves of 2-pixel lines 10 pixels apart (height 40, the five lines' ink 10 per column), marks
// drawn as an ink box for the text, dashes 6 wide and 6 apart, and a hook 14 rows long two
// columns right of the last dash. The text stand-in answers the texts whose boxes meet the
// rectangle asked.
struct TOttavaPage {
    TLongDrawnPage drawn;
    std::vector<CStaffTextFinder::TCharacter> texts;
    std::vector<TRect> asked;

    explicit TOttavaPage(std::vector<int> tops, int height = 400, bool text = true) : drawn(std::move(tops), 600, height) {
        drawn.settings.AddBool(CLocContext::kOptionText, false, text);
    }
    // Text box at (x, y - 10 … y + 4); `dashes` dashes on rows y … y + dashHeight from x + 20; hook
    // +1 down, -1 up, 0 none. Answers the right edge of the last dash.
    int Mark(int x, int y, const std::string& label, int dashes, int hook, int dashHeight = 2) {
        const TRect text{x, y - 10, x + 14, y + 4};
        drawn.page.Fill(text.left, std::max(text.top, 0), text.right, std::min(text.bottom, int(drawn.page.geometry.height)));
        texts.push_back({text, label});
        int end = x;
        for (int k = 0; k < dashes; ++k) {
            drawn.page.Fill(x + 20 + 12 * k, y, x + 26 + 12 * k, y + dashHeight);
            end = x + 26 + 12 * k;
        }
        if (hook > 0) drawn.page.Fill(end + 2, y + dashHeight, end + 4, y + dashHeight + 14);
        if (hook < 0) drawn.page.Fill(end + 2, y - 14, end + 4, y);
        return end;
    }
    CStaffTextFinder& Run(bool joined = false) {
        drawn.Bind();
        CLocContext& context = drawn.Context();
        if (joined) {
            context.Table()->records[0].systemFlags |= kStaveJoinedBelow;
            context.Table()->records[1].systemFlags |= kStaveJoinedAbove;
        }
        CStaffTextFinder& finder = context.StaffText();
        finder.SetReading([this](const TRect& area) {
            asked.push_back(area);
            std::vector<CStaffTextFinder::TCharacter> found;
            for (const auto& t : texts)
                if (t.rect.Intersects(area)) found.push_back(t);
            return found;
        });
        context.FindStaffText();
        return finder;
    }
    std::vector<std::string> Emitted() {
        qvtest::TRecordingEmitter emitter;
        drawn.Context().StaffText().EmitOctaveLines(emitter, 0);
        return emitter.calls;
    }
};

TEST(StaffTextFinderTest, AMarkAboveAStaveBecomesABlockFromItsTextToBeforeItsLastDash) {
    TOttavaPage page({100, 260});
    const int end = page.Mark(60, 60, "8va", 6, +1);
    page.Run();
    // The text is read left of the first dash: 6 T left, 3 T right, 3 T above and below.
    ASSERT_EQ(page.asked.size(), 1u);
    EXPECT_EQ(page.asked[0].left, 80 - 60);
    EXPECT_EQ(page.asked[0].top, 60 - 30);
    EXPECT_EQ(page.asked[0].right, 80 + 30);
    EXPECT_EQ(page.asked[0].bottom, 62 + 30);
    EXPECT_EQ(page.Emitted(), (std::vector<std::string>{"stave 0", "octave 60 50 " + std::to_string(end - 10) + " 64 0 1"}));
    const CStaffTextFinder& finder = page.drawn.Context().StaffText();
    ASSERT_EQ(finder.Blocks().size(), 1u);
    EXPECT_EQ(finder.Blocks()[0].blobs.size(), 6u);
    const int32_t on[4] = {130, 60, 140, 70}, off[4] = {140, 60, 150, 70}, empty[4] = {100, 60, 100, 70};
    EXPECT_TRUE(finder.HitsBlock(on));
    EXPECT_FALSE(finder.HitsBlock(off));
    EXPECT_FALSE(finder.HitsBlock(empty));
    // The page is done: nothing is left for the next.
    page.drawn.Context().Clear();
    EXPECT_TRUE(page.drawn.Context().StaffText().Blocks().empty());
}

TEST(StaffTextFinderTest, OnlyATextBeginningWithEightOrGMakesABlock) {
    struct TCase {
        std::vector<std::string> labels;
        bool block;
    } const cases[] = {{{"8"}, true}, {{"8va"}, true}, {{"g"}, true}, {{"-", "8"}, true},
                       {{"9"}, false}, {{""}, false},  {{"G"}, false}, {{}, false}};
    for (const TCase& c : cases) {
        TOttavaPage page({100, 260});
        page.Mark(60, 60, "", 4, +1);
        page.texts.clear();
        for (size_t k = 0; k < c.labels.size(); ++k) page.texts.push_back({TRect{40 + 20 * int(k), 50, 54 + 20 * int(k), 64}, c.labels[k]});
        EXPECT_EQ(page.Run().Blocks().size(), c.block ? 1u : 0u) << (c.labels.empty() ? "none" : c.labels.back());
    }
}

TEST(StaffTextFinderTest, TheHookDecidesTheSideAndABlockOnTheWrongSideGoes) {
    struct TCase {
        int y;     // the dashes' row: 60 above stave 0 (lines 100 … 140), 170 below it
        int hook;  // +1 down, -1 up
        int side;  // the block's side; 2 when the block is rejected
    } const cases[] = {{60, +1, +1}, {170, -1, -1}, {60, 0, 0}, {170, 0, 0}, {170, +1, 2}, {60, -1, 2}};
    for (const TCase& c : cases) {
        TOttavaPage page({100, 300});
        page.Mark(60, c.y, "8", 5, c.hook);
        const CStaffTextFinder& finder = page.Run();
        if (c.side == 2) {
            EXPECT_TRUE(finder.Blocks().empty()) << c.y << " " << c.hook;
            continue;
        }
        ASSERT_EQ(finder.Blocks().size(), 1u) << c.y << " " << c.hook;
        EXPECT_EQ(finder.Blocks()[0].side, c.side) << c.y << " " << c.hook;
        EXPECT_EQ(finder.Blocks()[0].stave, 0);
    }
}

TEST(StaffTextFinderTest, AMarkBetweenTwoStavesOfASystemStaysWithTheNearerMiddle) {
    // Stave middles at rows 120 and 280; the strip between is read from both staves.
    struct TCase {
        int y;  // the dashes' row; the text's middle lies 3 rows above it
        int stave;
    } const cases[] = {{174, 0}, {203, 1}, {250, 1}};  // at row 200 both middles are 80 rows away: the later block stays
    for (const TCase& c : cases) {
        TOttavaPage page({100, 260});
        page.Mark(60, c.y, "8", 5, 0);
        page.Run(true);
        EXPECT_EQ(page.asked.size(), 2u) << c.y;
        const CStaffTextFinder& finder = page.drawn.Context().StaffText();
        ASSERT_EQ(finder.Blocks().size(), 1u) << c.y;
        EXPECT_EQ(finder.Blocks()[0].stave, c.stave) << c.y;
    }
}

TEST(StaffTextFinderTest, BlobsTouchingTheStripEdgesOrTooTallAreNotDashes) {
    struct TCase {
        std::vector<int> tops;
        int pageHeight;
        int y;  // the dashes' row
        int dashHeight;
        bool block;
    } const cases[] = {
        // A stave near the page top: its strip above starts at row 0.
        {{30}, 400, 0, 2, false},
        {{30}, 400, 1, 2, true},
        // The last stave: its strip below ends 3 stave heights below its top line (row 220) ...
        {{100}, 400, 217, 3, false},
        {{100}, 400, 216, 3, true},
        // ... or at the page's bottom when that comes first.
        {{100}, 200, 197, 3, false},
        {{100}, 200, 196, 3, true},
        // Dashes up to half a staff space high.
        {{100}, 400, 60, 5, true},
        {{100}, 400, 60, 6, false},
    };
    for (const TCase& c : cases) {
        TOttavaPage page(c.tops, c.pageHeight);
        page.Mark(60, c.y, "8", 4, 0, c.dashHeight);
        EXPECT_EQ(page.Run().Blocks().size(), c.block ? 1u : 0u) << c.tops[0] << " " << c.y << " " << c.dashHeight;
    }
}

TEST(StaffTextFinderTest, ASingleDashOrTextRightOfTheDashesMakesNoBlock) {
    TOttavaPage lone({100, 260});
    lone.Mark(60, 60, "8", 1, 0);
    EXPECT_TRUE(lone.Run().Blocks().empty());
    EXPECT_TRUE(lone.asked.empty());
    // An "8" read right of the line's end would give a line running backwards.
    TOttavaPage backwards({100, 260});
    backwards.Mark(60, 60, "", 2, 0);
    backwards.texts = {{TRect{98, 50, 108, 64}, "8"}};
    EXPECT_TRUE(backwards.Run().Blocks().empty());
}

TEST(StaffTextFinderTest, TheFinderReadsNothingWithTextReadingOff) {
    TOttavaPage page({100, 260}, 400, false);
    page.Mark(60, 60, "8", 5, +1);
    EXPECT_TRUE(page.Run().Blocks().empty());
    EXPECT_TRUE(page.asked.empty());
}

}  // namespace stafftextfindertest
