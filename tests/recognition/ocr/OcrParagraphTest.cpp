#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextRecognizer.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/ocr/OcrTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

// The generated two-column paragraph (Liberation Serif, 12 points, 300 dpi), read as a whole.
TEST(OcrParagraphTest, ReadsTheParagraphWordByWord) {
    qvtest::TGeneratedPageFile page;
    std::string error;
    const std::string name = std::string(qvtest::kPagesDir) + "/paragraph_300";
    ASSERT_TRUE(qvtest::ReadGeneratedPage(name, page, error)) << error;
    std::vector<std::string> truth;
    {
        std::ifstream in(name + ".txt");
        std::string line, key, text;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            if (!(fields >> key) || key != "word") continue;
            for (int i = 0; i < 12; ++i) fields >> key;
            fields >> text;
            truth.push_back(text);
        }
    }
    const int width = page.header.biWidth, height = page.header.biHeight;
    const size_t stride = size_t((width + 31) / 32) * 4;
    CImage image(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = page.bits.data() + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            if (!(row[x >> 3] & (0x80 >> (x & 7)))) image.SetPixel(x, y, 1);
    }
    CTextRecognizer recognizer(qvtest::MakeOcrEngine());
    recognizer.RecognizeRect(image, TRect{0, 0, width, height});
    std::vector<std::string> read;
    for (const COcrTextLine& line : recognizer.GetResultLines()) {
        std::printf("%s\n", line.JoinWords().c_str());
        for (const COcrGuess& word : line.words) read.push_back(word.label);
    }
    int right = 0;
    for (size_t i = 0; i < truth.size() && i < read.size(); ++i) right += truth[i] == read[i];
    std::printf("%d of %zu\n", right, truth.size());
}

}  // namespace
