#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextLineGrouper.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/support/TestPaths.h"

namespace {

struct TWord {
    int line = 0, column = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
};

// The page "paragraph" of the generated pages: two columns of five lines of Liberation Serif at
// 12 points, 300 dpi, whose lines share their rows. Read and grouped once for the suite.
class GeneratedParagraphTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_page = std::make_unique<qvtest::TGeneratedPageFile>();
        std::string error;
        const std::string name = std::string(qvtest::kPagesDir) + "/paragraph_300";
        if (!qvtest::ReadGeneratedPage(name, *s_page, error)) {
            s_error = error;
            return;
        }
        std::ifstream truth(name + ".txt");
        std::string line, key;
        while (std::getline(truth, line)) {
            std::istringstream fields(line);
            TWord w;
            if (!(fields >> key) || key != "word") continue;
            fields >> key >> w.line >> key >> w.column >> key >> w.left >> key >> w.top >> key >> w.right >> key >>
                w.bottom >> key >> w.text;
            s_words.push_back(w);
        }
        const int width = s_page->header.biWidth, height = s_page->header.biHeight;
        const size_t stride = size_t((width + 31) / 32) * 4;
        auto image = std::make_unique<CImage>(width, height);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = s_page->bits.data() + size_t(height - 1 - y) * stride;
            for (int x = 0; x < width; ++x)
                if (!(row[x >> 3] & (0x80 >> (x & 7)))) image->SetPixel(x, y, 1);
        }
        s_grouper = std::make_unique<CTextLineGrouper>();
        s_grouper->SetImage(std::move(image));
        s_grouper->Run();
        WritePicture();
    }
    static void TearDownTestSuite() {
        s_grouper.reset();
        s_page.reset();
        s_words.clear();
    }

    // The word whose box holds the component's middle, or -1.
    static int WordOf(const CGlyphComponent& c) {
        const double x = c.x + c.width / 2.0, y = c.y + c.height / 2.0;
        for (size_t k = 0; k < s_words.size(); ++k) {
            const TWord& w = s_words[k];
            if (x >= w.left - 1 && x <= w.right + 1 && y >= w.top - 1 && y <= w.bottom + 1) return int(k);
        }
        return -1;
    }

    // The page with every component's box in its line's colour (blue for the first line, red for
    // the last) and each line joined from component to component, and to the next line's start,
    // in the order the grouper gives.
    static void WritePicture() {
        const int width = s_page->header.biWidth, height = s_page->header.biHeight;
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 255);
        auto put = [&](int x, int y, int r, int g, int b) {
            if (x < 0 || y < 0 || x >= width || y >= height) return;
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
        };
        const size_t stride = size_t((width + 31) / 32) * 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!(s_page->bits[size_t(height - 1 - y) * stride + size_t(x >> 3)] & (0x80 >> (x & 7))))
                    put(x, y, 150, 150, 150);
        auto segment = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
            const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int i = 0; i <= steps; ++i)
                put(x0 + (steps ? (x1 - x0) * i / steps : 0), y0 + (steps ? (y1 - y0) * i / steps : 0), r, g, b);
        };
        const auto& lines = s_grouper->GetLines();
        int lastX = -1, lastY = -1;
        for (size_t l = 0; l < lines.size(); ++l) {
            const int red = lines.size() > 1 ? int(255 * l / (lines.size() - 1)) : 0, blue = 255 - red;
            for (const CGlyphComponent& c : lines[l]->GetComponents()) {
                const int right = c.x + c.width - 1, bottom = c.y + c.height - 1;
                segment(c.x, c.y, right, c.y, red, 0, blue);
                segment(c.x, bottom, right, bottom, red, 0, blue);
                segment(c.x, c.y, c.x, bottom, red, 0, blue);
                segment(right, c.y, right, bottom, red, 0, blue);
                const int mx = c.x + c.width / 2, my = c.y + c.height / 2;
                if (lastX >= 0) segment(lastX, lastY, mx, my, 0, 160, 0);
                lastX = mx, lastY = my;
            }
        }
        qvtest::WritePng(std::string(qvtest::kPagesDir) + "/paragraph_lines.png", width, height, rgb);
    }

    void SetUp() override {
        if (!s_error.empty()) FAIL() << s_error;
        ASSERT_FALSE(s_words.empty());
    }

    static std::unique_ptr<qvtest::TGeneratedPageFile> s_page;
    static std::unique_ptr<CTextLineGrouper> s_grouper;
    static std::vector<TWord> s_words;
    static std::string s_error;
};

std::unique_ptr<qvtest::TGeneratedPageFile> GeneratedParagraphTest::s_page;
std::unique_ptr<CTextLineGrouper> GeneratedParagraphTest::s_grouper;
std::vector<TWord> GeneratedParagraphTest::s_words;
std::string GeneratedParagraphTest::s_error;

TEST_F(GeneratedParagraphTest, TheLinesComeOutColumnByColumnEachWithItsWordsInOrder) {
    // The words of every line, as drawn: the left column's lines first.
    std::vector<std::vector<std::string>> expected;
    for (const TWord& w : s_words) {
        if (size_t(w.line) >= expected.size()) expected.resize(size_t(w.line) + 1);
        expected[size_t(w.line)].push_back(w.text);
    }
    std::vector<std::vector<std::string>> found;
    for (const auto& line : s_grouper->GetLines()) {
        found.emplace_back();
        int last = -1;
        for (const CGlyphComponent& c : line->GetComponents()) {
            const int k = WordOf(c);
            ASSERT_GE(k, 0) << "a component at " << c.x << ", " << c.y << " outside every word";
            if (k != last) found.back().push_back(s_words[size_t(k)].text);
            last = k;
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(s_grouper->GetComponents().empty());
}

TEST_F(GeneratedParagraphTest, DotsJoinTheirLettersAndUmlautsBecomeAccents) {
    // One component per character: the dots of "i" and "j" and of "!" join their strokes. The two
    // dots of an umlaut are one accent over its letter; the dots of ":" and ";" lie farther apart
    // at this size than a colon's dots are joined, so each is two components.
    int accents = 0, accented = 0;
    std::vector<int> perWord(s_words.size(), 0);
    for (const auto& line : s_grouper->GetLines())
        for (const CGlyphComponent& c : line->GetComponents()) {
            accents += c.accent == 0 ? 1 : 0;
            accented += c.accent > 0 ? 1 : 0;
            const int k = WordOf(c);
            if (k >= 0) ++perWord[size_t(k)];
        }
    EXPECT_EQ(accents, 2);
    EXPECT_EQ(accented, 2);
    for (size_t k = 0; k < s_words.size(); ++k) {
        const std::string& text = s_words[k].text;
        int expected = 0;
        for (char c : text) expected += std::string(":;\xF6\xFC").find(c) != std::string::npos ? 2 : 1;
        EXPECT_EQ(perWord[k], expected) << text;
    }
}

}  // namespace
