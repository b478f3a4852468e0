#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

// A stroke [left, left + width) from row top to row bottom.
struct TStroke {
    int left, width;
};

// Staves of five lines 3 rows thick, 20 apart, from x = 150 to 1850, at the given tops; strokes
// through every stave (from its top line to its bottom line).
struct TTestPage {
    TPageBitmap bitmap{2000, 1400};
    std::vector<int> tops;

    explicit TTestPage(std::vector<int> staveTops) : tops(std::move(staveTops)) {
        for (int top : tops)
            for (int k = 0; k < 5; ++k) bitmap.Fill(150, top + 20 * k, 1850, top + 20 * k + 3);
    }
    void Stroke(int stave, const TStroke& s) { bitmap.Fill(s.left, tops[size_t(stave)], s.left + s.width, tops[size_t(stave)] + 83); }
    void Through(int from, int to, const TStroke& s) {
        bitmap.Fill(s.left, tops[size_t(from)], s.left + s.width, tops[size_t(to)] + 83);
    }
};

TBitmapInfoHeader Header(const TPageBitmap& page, int dpiPelsPerMeter = 11811) {
    TBitmapInfoHeader header{};
    header.biWidth = page.geometry.width;
    header.biHeight = page.geometry.height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = dpiPelsPerMeter;
    return header;
}

std::string Describe(const TBarlineList& list) {
    std::string s;
    for (int j = 1; j < list.Count(); ++j)
        s += "[" + std::to_string(list.records[j].left) + "," + std::to_string(list.records[j].right) + " k" +
             std::to_string(list.records[j].kind) + "]";
    return s;
}

// Runs the staff finding and the barline pass over the page; the page's lists as "[left,right kind]".
std::vector<std::string> Barlines(TTestPage& page, int pelsPerMeter = 11811) {
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    EXPECT_EQ(recognizer.SetPage(Header(page.bitmap, pelsPerMeter)), 1);
    EXPECT_EQ(recognizer.PrepareImage(page.bitmap.bits.data()), 1);
    const TStaveTable& table = *recognizer.StaveTable();
    EXPECT_EQ(table.staveCount, int(page.tops.size()));
    EXPECT_EQ(recognizer.GetBarlines(), 1);
    EXPECT_TRUE(log.entries.empty());
    std::vector<std::string> lists;
    for (int i = 0; i < table.staveCount; ++i) lists.push_back(Describe(recognizer.Barlines()->lists[i]));
    return lists;
}

// A single stave: thin barlines and a final double bar (thin, thick); a bar-connected pair of
// staves: one stroke through both and the gap, from the opening line to the end.
TEST(BarlinePageTest, ThinAndThickBarlinesOfSingleAndConnectedStaves) {
    TTestPage page({200, 500, 800});
    for (int x : {500, 900, 1300}) page.Stroke(0, {x, 3});
    page.Stroke(0, {1830, 3});
    page.Stroke(0, {1838, 12});
    for (int x : {150, 700, 1200, 1848}) page.Through(1, 2, {x, 3});
    const std::vector<std::string> lists = Barlines(page);
    EXPECT_EQ(lists[0], "[500,503 k2][900,903 k2][1300,1303 k2][1830,1833 k2][1838,1850 k4]");
    EXPECT_EQ(lists[1], "[150,153 k2][700,703 k2][1200,1203 k2][1848,1851 k2]");
    EXPECT_EQ(lists[2], lists[1]);
}

}  // namespace
