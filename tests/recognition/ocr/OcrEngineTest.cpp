/*
 * Draws small bitmaps, hands them to COcrEngine as components and checks the label, score,
 * acceptance and page place of what it commits. Most tests go through Add, which wraps
 * AddComponent; others call RecognizeGlyph directly or read digits through CTextReader. Committed
 * glyphs pile up in the engine's character list, so the expected counts depend on how many
 * components one engine has seen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/OcrEngine.h"
#include "recognition/ocr/TextReader.h"
#include "tests/recognition/classify/GlyphTestSupport.h"
#include "tests/recognition/ocr/OcrTestSupport.h"

namespace {

// A ring of the given outer radius and stroke, as a lower-case o of a large serif face draws it.
std::unique_ptr<CImage> Ring(int32_t width, int32_t height, double stroke) {
    auto image = std::make_unique<CImage>(width, height);
    // The centre lies between pixels for even sizes: a width of 30 gives cx 14.5 and rx 15. The
    // stroke must stay below half of both sides, or the inner radii reach zero and the division
    // below breaks down.
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, rx = width / 2.0, ry = height / 2.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double outer = std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2);
            const double inner = std::pow((x - cx) / (rx - stroke), 2) + std::pow((y - cy) / (ry - stroke), 2);
            // Ink lies inside the outer ellipse and outside the inner one. For a 30 x 32 ring with
            // stroke 4, pixel (0, 15) gives about 0.94 outside and 1.74 inside, so it is set.
            if (outer <= 1 && inner >= 1) image->SetPixel(x, y, 1);
        }
    return image;
}

// Summing pixel values counts the ink only as long as an ink pixel holds 1, as Ring sets it.
int32_t Ink(const CImage& image) {
    int32_t ink = 0;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x) ink += image.GetPixel(x, y);
    return ink;
}

// Adds one component at (x, y) of an engine without a page image; answers the record.
COcrGuess Add(COcrEngine& engine, const CImage& glyph, int32_t x, int32_t y, int32_t accent = -1,
              double* score = nullptr) {
    COcrGuess record;
    // Ink count and accent are inputs and must be set before the call; the engine writes its
    // reading into the same record. An accent of -1 stands for nothing above the glyph.
    record.inkCount = Ink(glyph);
    record.accent = accent;
    // The right and bottom edges are exclusive, so the rectangle has exactly the size of the glyph
    // image.
    const double s = engine.AddComponent(glyph, TRect{x, y, x + glyph.GetWidth(), y + glyph.GetHeight()}, record, true);
    if (score) *score = s;
    return record;
}

TEST(OcrEngineTest, SmallSolidShapesAreDotsAndDashesAndTinyBlobsRejects) {
    // The ratios are width to height: the bars have 3 and 4.5, while the rejected 5 x 2 blob has
    // only 2.5.
    struct TCase {
        int32_t width, height;
        const char* label;
        double score;
    } const cases[] = {
        {8, 8, ".", 0.25},    // square, full
        {10, 11, ".", 0.25},  // ratio 0.91
        {12, 4, "-", 0.25},   // a bar
        {9, 2, "-", 0.25},    // a hyphen of small type, two rows thick
        {5, 2, "*", 0.0},     // two rows, too short for a bar
        {4, 6, "*", 0.0},     // 6 high, neither
        {1, 1, "*", 0.0},     // 1 high
    };
    for (const TCase& c : cases) {
        // Each case needs a fresh engine, since glyphs from earlier cases would break the count of
        // one below.
        auto engine = qvtest::MakeOcrEngine();
        CImage glyph(c.width, c.height);
        qvtest::FillBox(glyph, 0, 0, c.width, c.height);
        double score = -1;
        Add(*engine, glyph, 100, 50, -1, &score);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(engine->GetCharacters().size(), 1u);
        const COcrGuess& committed = engine->GetCharacters().front();
        EXPECT_EQ(committed.label, c.label);
        EXPECT_DOUBLE_EQ(score, c.score);
        EXPECT_EQ(committed.left, 100);
        EXPECT_EQ(committed.top, 50);
        // A reject is committed to the list like any other glyph, but under the label "*" and not
        // accepted.
        EXPECT_EQ(committed.IsAccepted(), std::string(c.label) != "*");
    }
}

TEST(OcrEngineTest, ComponentsWiderThanTheLimitAreRejectedUnread) {
    // The limit is inclusive: 350 is still measured, 351 is not. Both widths score 0, so only the
    // try counter tells a glyph that was read and refused from one never looked at.
    for (int32_t width : {350, 351}) {
        auto engine = qvtest::MakeOcrEngine();
        CImage glyph(width, 40);
        qvtest::FillBox(glyph, 0, 0, width, 3);
        qvtest::FillBox(glyph, 0, 37, width, 3);
        COcrGuess record;
        int32_t tries = 0;
        const double score =
            engine->RecognizeGlyph(glyph, TRect{0, 0, width, 40}, record, false, false, tries, 0, 0);
        EXPECT_EQ(score, 0.0);
        // Only a component within the limit is measured and counted as a try.
        EXPECT_EQ(tries, width == 350 ? 1 : 0) << width;
    }
}

// Two rings joined by a short bar: one component the tree refuses, cut at the bar.
std::unique_ptr<CImage> TwoJoinedRings() {
    // Two rings of 32 columns share column 31, hence the width of 63. The bar covers columns 28 to
    // 33 in rows 14 to 17, across the strokes where the rings touch.
    auto two = std::make_unique<CImage>(63, 32);
    auto ring = Ring(32, 32, 4);
    two->Paste(0, 0, *ring);
    qvtest::FillBox(*two, 28, 14, 6, 4);
    two->Paste(31, 0, *ring);
    return two;
}

TEST(OcrEngineTest, ARingReadsAsOAndWithDotsAboveAsOUmlaut) {
    // The accent turns the same ring from "o" into the single code page 1252 byte for its umlaut,
    // in the answered record as well as in the committed glyph.
    struct TCase {
        int32_t accent;
        const char* label;
    } const cases[] = {{-1, "o"}, {7, "\xF6"}};
    for (const TCase& c : cases) {
        auto engine = qvtest::MakeOcrEngine();
        const COcrGuess record = Add(*engine, *Ring(30, 32, 4), 0, 0, c.accent);
        EXPECT_EQ(record.label, c.label) << c.accent;
        ASSERT_EQ(engine->GetCharacters().size(), 1u);
        EXPECT_EQ(engine->GetCharacters().front().label, c.label);
    }
    // A dash keeps its label whatever lies above it; a lone pair of accent dots is skipped.
    auto engine = qvtest::MakeOcrEngine();
    CImage bar(12, 4);
    qvtest::FillBox(bar, 0, 0, 12, 4);
    EXPECT_EQ(Add(*engine, bar, 0, 0, 5).label, "-");
    double score = 0;
    Add(*engine, bar, 40, 0, 0, &score);
    // A skipped component answers -1, unlike a reject, which scores 0 and is committed. The list
    // therefore still holds only the first dash.
    EXPECT_EQ(score, -1);
    EXPECT_EQ(engine->GetCharacters().size(), 1u);
}

TEST(OcrEngineTest, ARefusedWideComponentIsCutIntoTheGlyphsItJoins) {
    auto engine = qvtest::MakeOcrEngine();
    double score = 0;
    const COcrGuess record = Add(*engine, *TwoJoinedRings(), 200, 10, -1, &score);
    EXPECT_DOUBLE_EQ(score, 1.0);
    EXPECT_EQ(record.label, "*");  // the component gave several glyphs
    std::vector<std::string> labels;
    std::vector<int32_t> lefts;
    for (const COcrGuess& g : engine->GetCharacters()) {
        labels.push_back(g.label);
        lefts.push_back(g.left);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"o", "o"}));
    // Each piece keeps its own place: the second ring starts at column 31 of the component, which
    // lies at 200, giving 231.
    EXPECT_EQ(lefts, (std::vector<int32_t>{200, 231}));
}

TEST(OcrEngineTest, CommittedGlyphsRunByLeftEdgeInPageCoordinates) {
    auto engine = qvtest::MakeOcrEngine();
    CImage page(400, 100);
    // The two numbers are the page position of the image's origin and are added to each committed
    // place, so the dot at (20, 30) ends up at (1020, 2030).
    engine->SetImage(&page, 1000, 2000);
    CImage bar(12, 4), dot(8, 8);
    qvtest::FillBox(bar, 0, 0, 12, 4);
    qvtest::FillBox(dot, 0, 0, 8, 8);
    Add(*engine, bar, 50, 10);
    Add(*engine, dot, 20, 30);
    Add(*engine, dot, 50, 40);  // the same left edge as the bar: after it
    std::vector<std::string> labels;
    std::vector<int32_t> tops;
    for (const COcrGuess& g : engine->GetCharacters()) {
        labels.push_back(g.label);
        tops.push_back(g.top);
    }
    // The first dot was added second but comes first by its left edge of 20. For the equal left
    // edges of 50 the order of adding decides.
    EXPECT_EQ(labels, (std::vector<std::string>{".", "-", "."}));
    EXPECT_EQ(tops, (std::vector<int32_t>{2030, 2010, 2040}));
    EXPECT_EQ(engine->GetCharacters().front().left, 1020);
}

TEST(OcrEngineTest, ClassifierLabelsAreNamedAsCharacters) {
    // A leading underscore marks a capital and is dropped, and the listed two-letter codes become
    // marks. A label without a mapping, such as "sx", passes through unchanged, as do single
    // characters.
    const std::pair<const char*, const char*> cases[] = {
        {"_A", "A"}, {"_Y", "Y"}, {"sa", "'"}, {"sm", "-"}, {"se", "!"}, {"sh", "#"}, {"sn", "&"},
        {"sl", "("}, {"sr", ")"}, {"sc", ","}, {"sd", "."}, {"sj", ";"}, {"st", "="}, {"sq", "?"},
        {"sf", "%"}, {"si", ":"}, {"ss", "/"}, {"sx", "sx"}, {"a", "a"}, {"7", "7"}};
    for (const auto& [label, named] : cases) EXPECT_EQ(COcrEngine::NameLabel(label), named) << label;
}

TEST(OcrEngineTest, WithoutATreeEveryGlyphButDotsAndDashesIsRejected) {
    // Dots and dashes are told by shape before any tree is needed, so the engine must work with
    // all three pointers null.
    COcrEngine engine(nullptr, nullptr, nullptr);
    const COcrGuess ring = Add(engine, *Ring(30, 32, 4), 0, 0);
    EXPECT_TRUE(ring.IsRejected());
    CImage dot(8, 8);
    qvtest::FillBox(dot, 0, 0, 8, 8);
    EXPECT_EQ(Add(engine, dot, 40, 0).label, ".");
    CTextReader recognizer(std::make_unique<COcrEngine>(nullptr, nullptr, nullptr));
    EXPECT_EQ(recognizer.ReadNumber(*Ring(30, 32, 4), TRect{0, 0, 30, 32}), -1);
}

TEST(OcrEngineTest, ReadNumberAnswersTheDigitOrMinusOne) {
    CImage page(200, 60);
    page.Paste(10, 10, *Ring(26, 36, 4));        // a zero
    qvtest::FillBox(page, 60, 20, 8, 8);         // a dot
    qvtest::FillBox(page, 100, 10, 20, 30);      // solid ink
    qvtest::FillBox(page, 150, 20, 4, 6);        // a speck
    struct TCase {
        TRect rect;
        int32_t number;
    } const cases[] = {{{10, 10, 36, 46}, 0}, {{60, 20, 68, 28}, -1}, {{100, 10, 120, 40}, -1}, {{150, 20, 154, 26}, -1}};
    // One reader serves all four rectangles. A call that answers -1 still leaves its character in
    // the list, which is why four are expected below although only one is a digit.
    CTextReader recognizer(qvtest::MakeOcrEngine());
    for (const TCase& c : cases) EXPECT_EQ(recognizer.ReadNumber(page, c.rect), c.number) << c.rect.left;
    // Every digit read stays in the character list, at its page place.
    ASSERT_EQ(recognizer.GetCharacters().size(), 4u);
    // The zero comes first because its left edge of 10 is the smallest of the four.
    EXPECT_EQ(recognizer.GetCharacters().front().label, "0");
    EXPECT_EQ(recognizer.GetCharacters().front().left, 10);
}

}  // namespace
