#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextLineGrouper.h"
#include "tests/recognition/classify/GlyphTestSupport.h"

namespace {

using qvtest::FillBox;

// The defaulted comparison lets whole nested lists of boxes be compared in one EXPECT_EQ.
struct TBox {
    int x, y, width, height;
    bool operator==(const TBox&) const = default;
};

// Runs a fresh grouper and returns plain boxes, copied out because the grouper ends with this
// function. On the way it checks that each line points back to its grouper and that no component
// is left outside the lines.
std::vector<std::vector<TBox>> Group(std::unique_ptr<CImage> image, std::vector<TRect> regions = {}) {
    CTextLineGrouper grouper;
    grouper.SetRegions(std::move(regions));
    grouper.SetImage(std::move(image));
    grouper.Run();
    std::vector<std::vector<TBox>> lines;
    for (const auto& line : grouper.GetLines()) {
        EXPECT_EQ(line->GetGrouper(), &grouper);
        lines.emplace_back();
        for (const CGlyphComponent& c : line->GetComponents()) lines.back().push_back({c.x, c.y, c.width, c.height});
    }
    EXPECT_TRUE(grouper.GetComponents().empty());
    return lines;
}

// Boxes that touch or overlap would merge into one component, so callers leave blank pixels
// between them.
std::unique_ptr<CImage> Boxes(const std::vector<TBox>& boxes, int width = 200, int height = 120) {
    auto image = std::make_unique<CImage>(width, height);
    for (const TBox& b : boxes) FillBox(*image, b.x, b.y, b.width, b.height);
    return image;
}

// The areas are 8, 9, 8 and 9, so the second and fourth box stay. The 9 x 1 dash shows that a
// height of one pixel is no reason to drop a component.
TEST(TextLineGrouperTest, ComponentsOfAreaBelowNineAreNoise) {
    const auto lines = Group(Boxes({{5, 5, 2, 4}, {20, 5, 3, 3}, {30, 5, 4, 2}, {40, 5, 9, 1}}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<TBox>{{20, 5, 3, 3}, {40, 5, 9, 1}}));
}

// The joined box is the union of both parts: for "i" the dot starts at row 10 and the stem ends at
// row 26, which gives a height of 17.
TEST(TextLineGrouperTest, DotsJoinTheirGlyphs) {
    const struct {
        const char* name;
        std::vector<TBox> parts;
        TBox joined;
    } cases[] = {
        {"i", {{10, 10, 3, 3}, {10, 15, 3, 12}}, {10, 10, 3, 17}},
        {"j with a dot right of the stem", {{12, 10, 3, 3}, {10, 15, 4, 14}}, {10, 10, 5, 19}},
        {":", {{10, 10, 3, 3}, {10, 16, 3, 3}}, {10, 10, 3, 9}},
        {"!", {{10, 10, 3, 12}, {10, 24, 3, 3}}, {10, 10, 3, 17}},
        {"large colon", {{10, 10, 5, 5}, {10, 19, 5, 5}}, {10, 10, 5, 14}},
    };
    for (const auto& c : cases) {
        const auto lines = Group(Boxes(c.parts, 60, 60));
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], std::vector<TBox>{c.joined}) << c.name;
    }
}

// These are near misses of the joined cases: the colon's dots, for example, have 5 blank rows
// between them here against 3 there. The parts may fall into one line or several, so just the
// total is checked.
TEST(TextLineGrouperTest, TwoSeparateGlyphsStaySeparate) {
    const struct {
        const char* name;
        std::vector<TBox> parts;
    } cases[] = {
        {"dot too far above", {{10, 10, 3, 3}, {10, 22, 3, 12}}},
        {"dot beside the stem", {{20, 10, 3, 3}, {10, 15, 3, 12}}},
        {"bar above a stem", {{10, 10, 6, 3}, {10, 15, 3, 12}}},
        {"dots too far apart for a colon", {{10, 10, 3, 3}, {10, 18, 3, 3}}},
    };
    for (const auto& c : cases) {
        CTextLineGrouper grouper;
        grouper.SetImage(Boxes(c.parts, 60, 60));
        grouper.Run();
        size_t count = 0;
        for (const auto& line : grouper.GetLines()) count += line->GetComponents().size();
        EXPECT_EQ(count, 2u) << c.name;
    }
}

// The dots cover columns 10 to 17, hence a width of 8. The pixel count is the ink of both dots, 9
// + 9 = 18, not the 24 pixels of the joined box.
TEST(TextLineGrouperTest, AnUmlautBecomesOneAccentAboveItsLetter) {
    CTextLineGrouper grouper;
    grouper.SetImage(Boxes({{10, 10, 3, 3}, {15, 10, 3, 3}, {9, 16, 9, 12}}, 60, 60));
    grouper.Run();
    std::vector<CGlyphComponent> all;
    for (const auto& line : grouper.GetLines())
        for (const CGlyphComponent& c : line->GetComponents()) all.push_back(c);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(TBox({all[0].x, all[0].y, all[0].width, all[0].height}), TBox({10, 10, 8, 3}));
    EXPECT_EQ(all[0].accent, 0);
    EXPECT_EQ(all[0].pixelCount, 18);
    EXPECT_EQ(all[1].x, 9);
    EXPECT_EQ(all[1].accent, 6);
}

TEST(TextLineGrouperTest, DotTestJudgesProportionsFillAndTheImageBottom) {
    const struct {
        int width, height, y;
        bool hollow;
        bool dot;
    } cases[] = {
        {9, 7, 5, false, true},    // larger side 9: ratio 1.29 allowed
        {9, 6, 5, false, false},   // ratio 1.5
        {10, 8, 5, false, false},  // larger side 10: ratio 1.25 refused
        {10, 9, 5, false, true},   // ratio 1.11
        {3, 3, 5, false, true},    // judged by its centre pixel
        {3, 3, 5, true, false},
        {5, 5, 5, true, false},
        {3, 3, 35, false, true},   // ends three rows above the bottom
        {3, 3, 36, false, false},  // ends two rows above the bottom
    };
    for (const auto& c : cases) {
        CImage image(40, 40);
        FillBox(image, 5, c.y, c.width, c.height);
        // Clearing the centre leaves a closed ring, so the box is still extracted as one component
        // of the same size.
        if (c.hollow) image.SetPixel(5 + c.width / 2, c.y + c.height / 2, 0);
        CGlyphComponentList components = ExtractComponents(image);
        ASSERT_EQ(components.size(), 1u);
        CTextLineGrouper grouper;
        // The grouper holds a blank image of the same size, so the ink being judged comes from the
        // component and not from the grouper's image.
        grouper.SetImage(std::make_unique<CImage>(40, 40));
        EXPECT_EQ(grouper.IsDot(components[0]), c.dot) << c.width << " x " << c.height << " at " << c.y;
        // The verdict is also left on the component, as 1 or 0.
        EXPECT_EQ(components[0].dotState, c.dot ? 1 : 0);
    }
}

// The boxes cover rows 5 to 10, 8 to 30, 40 to 45 and 2 to 7. Overlap is not enough: the region
// from 4 to 20 refuses the second box, which ends too low, and the fourth, which starts too high.
// A region's bottom of 31 still holds a box whose last row is 30.
TEST(TextLineGrouperTest, RegionsKeepOnlyComponentsWhollyInsideTheirRows) {
    const std::vector<TBox> boxes = {{10, 5, 6, 6}, {30, 8, 6, 23}, {50, 40, 6, 6}, {70, 2, 6, 6}};
    const struct {
        const char* name;
        std::vector<TRect> regions;
        size_t kept;
    } cases[] = {
        {"no regions", {}, 4},
        {"one region", {{0, 4, 200, 20}}, 1},
        {"two regions", {{0, 4, 200, 20}, {0, 35, 200, 50}}, 2},
        {"a region holding the tall one", {{0, 0, 200, 31}}, 3},
    };
    for (const auto& c : cases) {
        size_t count = 0;
        for (const auto& line : Group(Boxes(boxes), c.regions)) count += line.size();
        EXPECT_EQ(count, c.kept) << c.name;
    }
}

// Draws a line of text: 'x' a 6 x 10 letter on the baseline, 'l' a 3 x 15 ascender, 'p' a 6 x 14
// letter with a descender, 'i' a 3 x 3 dot over a 3 x 10 stem, ' ' a space; letters 9 pixels apart.
std::vector<TBox> DrawLine(CImage& image, const std::string& text, int left, int baseline) {
    std::vector<TBox> glyphs;
    int x = left;
    for (char ch : text) {
        // The baseline is the last ink row of an 'x'; a 'p' goes 4 rows below it.
        const int top = baseline - 9;
        switch (ch) {
            case 'x': glyphs.push_back({x, top, 6, 10}); break;
            case 'l': glyphs.push_back({x, baseline - 14, 3, 15}); break;
            case 'p': glyphs.push_back({x, top, 6, 14}); break;
            case 'i':
                FillBox(image, x, top - 5, 3, 3);
                FillBox(image, x, top, 3, 10);
                // The dot and stem are expected back as one box: 3 rows of dot, 2 blank and 10 of
                // stem make 15.
                glyphs.push_back({x, top - 5, 3, 15});
                break;
            default: break;
        }
        // An 'i' is already drawn, and filling its joined box would close the gap under the dot. A
        // space adds no glyph, so back() would be the one before it, or nothing at all at the
        // start of a line.
        if (ch != 'i' && ch != ' ') FillBox(image, glyphs.back().x, glyphs.back().y, glyphs.back().width, glyphs.back().height);
        x += 9;
    }
    return glyphs;
}

TEST(TextLineGrouperTest, AParagraphComesOutLineByLineLeftToRight) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"long lines", {"xlpix lxxpl ixx", "pxl xxi lpx", "ilxxpx xl"}},
        {"short lines", {"xl", "ix", "p"}},
        {"one glyph", {"i"}},
    };
    for (const auto& c : cases) {
        auto image = std::make_unique<CImage>(300, 200);
        std::vector<std::vector<TBox>> expected;
        // Each line starts 3 pixels further right and 40 rows lower than the one before, so the
        // left edges do not line up exactly.
        for (size_t k = 0; k < c.lines.size(); ++k)
            expected.push_back(DrawLine(*image, c.lines[k], 7 + int(k) * 3, 30 + int(k) * 40));
        EXPECT_EQ(Group(std::move(image)), expected) << c.name;
    }
}

// A wide gap alone does not make columns: it parts the lines when both sides have several, as in
// the first case, while a single line on one side is joined to the line in its row. In the first
// case the gutter is 65 blank columns, in the last just 19, so there the rows are read across.
TEST(TextLineGrouperTest, ColumnsOfSeveralLinesAreReadOneAfterTheOther) {
    // Lines drawn at (left, baseline); each expected line lists the drawn lines it joins.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::pair<int, int>>> drawn;
        std::vector<std::vector<size_t>> expected;
    } cases[] = {
        {"two columns sharing their rows",
         {{"xlpix lxx", {7, 30}}, {"pxl xxi", {7, 70}}, {"ilxxp", {7, 110}},
          {"lxp xi", {150, 30}}, {"xxlp", {150, 70}}, {"pix", {150, 110}}},
         {{0}, {1}, {2}, {3}, {4}, {5}}},
        {"one line with a wide gap", {{"xl", {7, 30}}, {"px", {150, 30}}}, {{0, 1}}},
        {"a column of one line beside one of three",
         {{"xlpix", {7, 30}}, {"pxl", {7, 70}}, {"ilx", {7, 110}}, {"lxp", {150, 30}}},
         {{0, 3}, {1}, {2}}},
        {"a gap below the gutter", {{"xlp", {7, 30}}, {"ixl", {7, 70}}, {"px", {50, 30}}, {"lx", {50, 70}}},
         {{0, 2}, {1, 3}}},
    };
    for (const auto& c : cases) {
        auto image = std::make_unique<CImage>(300, 140);
        std::vector<std::vector<TBox>> drawn;
        for (const auto& [text, at] : c.drawn) drawn.push_back(DrawLine(*image, text, at.first, at.second));
        std::vector<std::vector<TBox>> expected;
        for (const auto& parts : c.expected) {
            expected.emplace_back();
            // The parts are appended in the order given, which has to be left to right as the
            // grouper returns them.
            for (size_t k : parts) expected.back().insert(expected.back().end(), drawn[k].begin(), drawn[k].end());
        }
        EXPECT_EQ(Group(std::move(image)), expected) << c.name;
    }
}

TEST(TextLineGrouperTest, ALineWhoseMiddlesAllLieLowStartsAtItsTopmostComponent) {
    // Fifty dashes one pixel high bring the mean height down to 1, so the line limit of the three
    // tall glyphs at the top lies above every middle.
    std::vector<TBox> boxes = {{16, 1, 6, 22}, {35, 4, 3, 16}, {9, 5, 4, 14}};
    // Ten dashes to a row, 3 blank columns apart. Each has an area of 9, just enough not to be
    // dropped as noise. The heights add up to 22 + 16 + 14 + 50 = 102 over 53 components, a mean
    // of 1 in whole numbers.
    for (int i = 0; i < 50; ++i) boxes.push_back({12 * (i % 10), 100 + 10 * (i / 10), 9, 1});
    const auto lines = Group(Boxes(boxes, 200, 160));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (std::vector<TBox>{{16, 1, 6, 22}, {35, 4, 3, 16}}));
    size_t count = 0;
    for (const auto& line : lines) count += line.size();
    // The third tall glyph is not in the first line; the total shows that it is kept in another
    // one.
    EXPECT_EQ(count, 53u);
}

// Covers a blank image, a default-constructed one and a grouper that was never given an image: Run
// has to cope with all three.
TEST(TextLineGrouperTest, AnImageWithoutInkGivesNoLines) {
    EXPECT_TRUE(Group(std::make_unique<CImage>(50, 50)).empty());
    EXPECT_TRUE(Group(std::make_unique<CImage>()).empty());
    CTextLineGrouper grouper;
    grouper.Run();
    EXPECT_TRUE(grouper.GetLines().empty());
}

}  // namespace
