#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/signatures/SignatureTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The clef page: every system holds a treble, a bass, the three C clefs (low, alto, tenor) and a
// percussion clef, in this order.
constexpr int kClefsOfPage[] = {1, 2, 3, 4, 5, 10};

// One recognizer per page, its staves found once for the whole suite.
struct TClefPage {
    qvtest::TGeneratedPageFile file;
    std::unique_ptr<CPageRecognizer> recognizer = std::make_unique<CPageRecognizer>();
    bool ready = false;
};

const char* const kPages[] = {"clefs_300", "clefs_300_r+0.5"};

class GeneratedClefTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : kPages) {
            TClefPage& page = Pages()[name];
            std::string error;
            if (!qvtest::ReadGeneratedPage(PagePath(name), page.file, error)) continue;
            page.ready = page.recognizer->SetPage(page.file.header) == 1 &&
                         page.recognizer->PrepareImage(page.file.bits.data()) == 1;
        }
    }
    static void TearDownTestSuite() { Pages().clear(); }
    static std::map<std::string, TClefPage>& Pages() {
        static std::map<std::string, TClefPage> pages;
        return pages;
    }
};

// The page at half size; each clef boxed in its class's colour with as many marks under the box
// as its class.
void WriteClefPicture(const std::string& path, const qvtest::TGeneratedPageFile& page,
                      const std::vector<std::pair<TShortRect, int>>& clefs) {
    const int w = page.header.biWidth / 2, h = page.header.biHeight / 2;
    thread_local std::vector<uint8_t> rgb;  // kept: a page's picture is megabytes
    qvtest::DrawHalfPage(page, rgb);
    const auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    const uint8_t colours[11][3] = {{0, 0, 0},   {220, 0, 0},   {0, 0, 220}, {0, 160, 0},  {200, 0, 200}, {0, 160, 160},
                                    {0, 0, 0},   {0, 0, 0},     {0, 0, 0},   {0, 0, 0},    {230, 120, 0}};
    for (const auto& [r, clef] : clefs) {
        const uint8_t* c = colours[std::clamp(clef, 0, 10)];
        const int l = r.left / 2 - 2, t = r.top / 2 - 2, rr = r.right / 2 + 2, b = r.bottom / 2 + 2;
        for (int x = l; x <= rr; ++x) put(x, t, c[0], c[1], c[2]), put(x, b, c[0], c[1], c[2]);
        for (int y = t; y <= b; ++y) put(l, y, c[0], c[1], c[2]), put(rr, y, c[0], c[1], c[2]);
        for (int m = 0; m < clef; ++m)
            for (int y = b + 3; y < b + 7; ++y) put(l + 3 * m, y, c[0], c[1], c[2]);
    }
    qvtest::WritePng(path, w, h, rgb);
}

// Every stave start of the clean and the turned page gets its clef, its box starting at the stave
// and holding the clef's ink around the staff's middle.
TEST_F(GeneratedClefTest, EveryStaveStartGetsItsClef) {
    for (const char* name : kPages) {
        TClefPage& page = Pages()[name];
        ASSERT_TRUE(page.ready) << name << " (run the omrpages fixture first)";
        TStaveTable& table = *page.recognizer->StaveTable();
        ASSERT_EQ(table.staveCount, 12) << name;
        qvtest::TScratchRows rows(kScratchRowValues);
        std::vector<std::pair<TShortRect, int>> found;
        for (int k = 0; k < table.staveCount; ++k) {
            TStaveRecord& stave = table.records[k];
            TShortRect clef{};
            const int c = page.recognizer->RecognizeStaveClef(clef, rows.rows, rows.capacity, stave, k);
            EXPECT_EQ(c, kClefsOfPage[k % 6]) << name << " stave " << k;
            const int middle = (stave.samples[0].y[0] + stave.samples[0].y[4]) / 2;
            EXPECT_GE(clef.left, stave.leftX) << name << " stave " << k;
            EXPECT_LT(clef.right, stave.leftX + 3 * stave.spacing + stave.spacing) << name << " stave " << k;
            EXPECT_LT(clef.top, middle) << name << " stave " << k;
            EXPECT_GT(clef.bottom, middle - stave.spacing) << name << " stave " << k;
            found.emplace_back(clef, c);
        }
        WriteClefPicture(std::string(qvtest::kPagesDir) + "/clefs_found_" + name + ".png", page.file, found);
        EXPECT_TRUE(rows.GuardsIntact());
    }
}

// Searched as if inside the stave, the opening treble clef becomes a clef change (129); measures of
// notes only hold none; a stave of four or six lines is not searched.
TEST_F(GeneratedClefTest, ClefsInsideAMeasure) {
    TClefPage& page = Pages()["clefs_300"];
    ASSERT_TRUE(page.ready);
    CPageRecognizer& recognizer = *page.recognizer;
    TStaveTable& table = *recognizer.StaveTable();
    qvtest::TScratchRows rows(kScratchRowValues);
    CLocMgrClef& clefs = recognizer.LocContext().Clefs();
    const auto window = [&](int k, int from, int to) {
        const TStaveRecord& s = table.records[k];
        return TShortRect{int16_t(s.leftX + from * s.spacing), int16_t(s.samples[0].y[0]),
                          int16_t(s.leftX + to * s.spacing), int16_t(s.samples[0].y[4])};
    };
    struct TCase {
        int stave, from, to, value;
    };
    for (const TCase& c : {TCase{0, 0, 4, 129}, TCase{0, 12, 20, 0}, TCase{1, 12, 20, 0}, TCase{3, 12, 20, 0}}) {
        clefs.RemoveAll();
        EXPECT_EQ(recognizer.FindClefsInMeasure(window(c.stave, c.from, c.to), rows.rows, rows.capacity,
                                                table.records[c.stave], c.stave),
                  0);
        ASSERT_EQ(clefs.GetCount(), c.value != 0 ? 1 : 0) << c.stave << " " << c.from;
        if (c.value != 0) EXPECT_EQ(clefs.GetItem(0).value, c.value);
    }
    for (int lines : {4, 6}) {
        clefs.RemoveAll();
        TStaveRecord other = table.records[0];
        for (TStaffLineSample& s : other.samples) {
            s.lineCount = lines;
            s.y[5] = s.y[4] + other.spacing;
        }
        recognizer.FindClefsInMeasure(window(0, 0, 4), rows.rows, rows.capacity, other, 0);
        EXPECT_EQ(clefs.GetCount(), 0) << lines << " lines";
    }
    clefs.RemoveAll();
}

}  // namespace
