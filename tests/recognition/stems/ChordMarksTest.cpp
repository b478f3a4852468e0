#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/classify/SymbolClassifier.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/MarkBits.h"
#include "tests/recognition/stems/HeadTestSupport.h"
#include "tests/recognition/stems/StemTestPage.h"

namespace {

using qvtest::THeadPage;
using qvtest::TStemTestPage;

std::vector<int32_t> Sides(const TRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A five-line stave record (line value 7, space s) whose lines lie below the page's marks, with its
// parameter block (filled heads 14 wide) and transfer rows.
struct TFarStave {
    TStaveRecord record{};
    CStaveParams params;
    uint16_t pageSize[2] = {2000, 400};
    std::vector<std::vector<int16_t>> rowData = std::vector<std::vector<int16_t>>(11, std::vector<int16_t>(2100));
    std::vector<int16_t*> rows;

    explicit TFarStave(int s) {
        record.spacing = s;
        record.lineThickness = 7;
        record.leftX = 0;
        record.rightX = 1999;
        record.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            TStaffLineSample& sample = record.samples[k];
            sample.x = k == 1 ? 1999 : 0;
            sample.lineCount = 5;
            for (int line = 0; line < 5; ++line) sample.y[line] = 350 + 4 * line;
        }
        params.Set(&record, pageSize, 14, 14, false);
        for (auto& r : rowData) rows.push_back(r.data());
        params.SetTransferBuffer(rows.data());
    }
};

// A zigzag 31 columns wide and 11 rows high from (left, top), its strokes leaning.
void Zigzag(TStemTestPage& page, int left, int top) {
    const auto wave = [](int x) { return std::abs(((x % 12) + 12) % 12 - 6); };
    for (int x = 0; x <= 30; ++x) page.Box(left + x, top + wave(std::max(0, x - 2)), left + x + 1, top + wave(x) + 5);
}

// Marks above an up chord of one head: the bits found land in the marks word with the rectangles of
// their slots; the bowings only with option 523.
TEST(ChordMarksTest, MarksAroundAChordFillTheirSlots) {
    struct TCase {
        const char* what;
        TRect heads;
        std::function<void(TStemTestPage&)> draw;
        bool bowings;
        uint32_t marks;
        int32_t slot;  // the slot of the mark whose rectangle is checked, -1 none
        TRect rect;
    } cases[] = {
        {"nothing", LocRect(50, 80, 64, 90), [](TStemTestPage&) {}, true, 0, -1, {}},
        {"down-bow, option on", LocRect(50, 80, 64, 90),
         [](TStemTestPage& p) {
             p.Box(48, 66, 66, 70);
             p.Box(48, 66, 51, 77);
             p.Box(63, 66, 66, 77);
         },
         true, kMarkDownBow, 1, {}},
        {"down-bow, option off", LocRect(50, 80, 64, 90),
         [](TStemTestPage& p) {
             p.Box(48, 66, 66, 70);
             p.Box(48, 66, 51, 77);
             p.Box(63, 66, 66, 77);
         },
         false, 0, -1, {}},
        // An arc with a dot under its crown: the dot is no staccato.
        {"fermata above", LocRect(50, 80, 64, 90),
         [](TStemTestPage& p) {
             const int out[12] = {0, 2, 4, 6, 7, 8, 9, 10, 10, 11, 11, 11};
             for (int k = 0; k < 12; ++k) {
                 p.Box(57 - out[k] - 3, 67 + k, 57 - out[k] + 1, 68 + k);
                 p.Box(57 + out[k], 67 + k, 57 + out[k] + 4, 68 + k);
             }
             p.Box(56, 74, 60, 78);
         },
         false, kMarkFermataAbove, 2, {}},
        {"inverted mordent above", LocRect(28, 200, 42, 210), [](TStemTestPage& p) { Zigzag(p, 20, 170); }, false,
         kMarkInvertedMordentAbove, 12, LocRect(20, 170, 51, 181)},
        {"mordent above", LocRect(28, 200, 42, 210),
         [](TStemTestPage& p) {
             Zigzag(p, 20, 170);
             p.Box(35, 166, 37, 185);
         },
         false, kMarkMordentAbove, 14, LocRect(20, 166, 51, 185)},
    };
    const int n = int(std::size(cases));
    TStemTestPage page(120 * n, 300);
    for (int k = 0; k < n; ++k) {
        page.dx = 120 * k;
        const TRect& h = cases[k].heads;
        page.Box(h.left, h.top, h.right, h.bottom);
        cases[k].draw(page);
    }
    CPageRecognizer& recognizer = page.Read();
    TFarStave stave(20);
    CLocContext context(&recognizer.RleImage(), nullptr, &recognizer);
    for (int k = 0; k < n; ++k) {
        const TCase& c = cases[k];
        IPropertiesOwner settings;
        settings.CreateInternalSettings(false);
        settings.AddBool(523, false, c.bowings);
        context.BindPage(nullptr, nullptr, nullptr, &settings);
        CLocStem chord(&context);
        chord.headsRect = c.heads;
        chord.headsRect.Offset(120 * k, 0);
        chord.stem = LocRect(chord.headsRect.right - 1, chord.headsRect.top, chord.headsRect.right,
                             chord.headsRect.bottom);
        chord.direction = 0;
        EXPECT_EQ(chord.DetectEndFeatures(stave.params), c.marks != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(chord.marks, c.marks) << c.what;
        if (c.slot < 0) continue;
        const TRect& r = chord.markRects[c.slot];
        EXPECT_FALSE(r.IsEmpty()) << c.what;
        if (c.rect.IsEmpty()) continue;
        TRect expected = c.rect;
        expected.Offset(120 * k, 0);
        EXPECT_EQ(Sides(r), Sides(expected)) << c.what;
    }
    context.BindPage(nullptr, nullptr, nullptr, nullptr);
}

// Fermata rectangles (30, 40, 50, 50) above and (30, 90, 50, 100) below grow by half their size.
TEST(ChordMarksTest, ArcsEndingAtAFermataBelongToIt) {
    struct TCase {
        const char* what;
        uint32_t marks;
        int32_t arc[4];
        bool inRegion;
    } cases[] = {
        {"both ends in the grown rect above", kMarkFermataAbove, {20, 35, 59, 54}, true},
        {"one end past it", kMarkFermataAbove, {20, 35, 60, 54}, false},
        {"one end above it", kMarkFermataAbove, {20, 34, 59, 54}, false},
        {"below", kMarkFermataBelow, {22, 86, 58, 104}, true},
        {"below, tested against the rect above", kMarkFermataBelow, {20, 35, 59, 54}, false},
        {"no fermata bit", kMarkTenutoAbove | kMarkTenutoBelow, {30, 45, 40, 45}, false},
    };
    for (const TCase& c : cases) {
        CLocStem chord;
        chord.markRects[2] = LocRect(30, 40, 50, 50);
        chord.markRects[3] = LocRect(30, 90, 50, 100);
        chord.marks = c.marks;
        EXPECT_EQ(chord.IsArcInFermataRegion(c.arc[0], c.arc[1], c.arc[2], c.arc[3]), c.inRegion) << c.what;
        EXPECT_EQ(chord.IsArcAtEnds(c.arc), c.inRegion) << c.what;
    }
}

// Ledger lines seen over rows 200 … 202 of a stave 80 high: a tenuto within 8 rows of them is one.
TEST(ChordMarksTest, TenutosOnLedgerLinesAreCleared) {
    struct TCase {
        const char* what;
        uint32_t marks;
        TRect tenuto;  // the rectangle of the bit set
        int cleared;
        uint32_t after;
    } cases[] = {
        {"below, 7 rows from them", kMarkTenutoBelow | kMarkStaccatoAbove, LocRect(100, 209, 120, 212), 1,
         kMarkStaccatoAbove},
        {"below, 8 rows from them", kMarkTenutoBelow, LocRect(100, 210, 120, 213), 0, kMarkTenutoBelow},
        {"above, overlapping them", kMarkTenutoAbove, LocRect(100, 199, 120, 202), 1, 0},
        {"above, beside them", kMarkTenutoAbove, LocRect(141, 199, 160, 202), 0, kMarkTenutoAbove},
        {"a staccato there stays", kMarkStaccatoBelow, LocRect(100, 201, 120, 202), 0, kMarkStaccatoBelow},
    };
    THeadPage page(300, 320, 100, 20);
    page.Build();
    for (const TCase& c : cases) {
        CLocStem chord;
        chord.marks = c.marks;
        chord.markRects[8] = chord.markRects[9] = chord.markRects[11] = c.tenuto;
        EXPECT_EQ(chord.ClearMarksOnLedgerLines(LocRect(100, 200, 140, 202), page.params), c.cleared) << c.what;
        EXPECT_EQ(chord.marks, c.after) << c.what;
    }
}

// Lines at rows 100 … 180, 20 apart: positions by a box's middle row.
TEST(ChordMarksTest, GraceHeadPositionsCountHalfSpacesFromTheLines) {
    struct TCase {
        int32_t middle;
        int32_t position;
    } cases[] = {
        {80, 138}, {89, 137}, {70, 139}, {100, 136}, {104, 136}, {109, 135}, {111, 135}, {140, 132},
        {151, 131}, {180, 128}, {191, 127}, {200, 126},
    };
    THeadPage page(300, 320, 100, 20);
    page.Build();
    for (const TCase& c : cases)
        EXPECT_EQ(GracePosition(page.params, LocRect(40, c.middle - 5, 60, c.middle + 6)), c.position) << c.middle;
}

// A model whose class scores are the negated biases, whatever the glyph.
TSymbolModel Answering(char label) {
    TSymbolModel model;
    for (int j = 0; j < kSymbolClassCount; ++j)
        model.bias[size_t(j)] = model.labels[size_t(j)] == label ? -1.0 : 0.0;
    return model;
}

// Left of a chord whose bounds start at x 130, on a drawn stave (lines 100 … 180, space 20,
// hollow heads 20 wide): a grace stem at x 116 … 118 down to row 148, its head (rows 145 … 154)
// in the space around row 150 left of it.
TEST(ChordMarksTest, GraceNotesNeedAStemOfTwoSpacesAndTheClassifiersYes) {
    struct TCase {
        const char* what;
        int32_t stemTop;
        char label;  // the classifier's answer; ' ' no class wins
        int found;
    } cases[] = {
        {"stem 1.4 spaces", 120, '1', 0},
        {"stem 2 spaces", 108, '1', 1},
        {"stem 2 spaces, slashed", 108, '2', 1},
        {"stem 2 spaces, no class wins", 108, ' ', 1},
        {"stem 2 spaces, the classifier says no", 108, '0', 0},
        {"stem 3.2 spaces", 84, '1', 0},
    };
    for (const TCase& c : cases) {
        THeadPage page(260, 320, 100, 20);
        page.Lines();
        page.Box(116, c.stemTop, 119, 148);
        page.Head(108, 150, 7, 5, 0);
        page.Build(24, 20);
        CLocContext context(page.image.get(), nullptr, nullptr);
        CLocStem chord(&context);
        chord.bounds = LocRect(130, 150, 160, 210);
        const TSymbolModel model = Answering(c.label);
        TRect rect;
        int32_t position = 0;
        EXPECT_EQ(chord.FindGraceNote(page.params, rect, position, &model), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(Sides(rect), (std::vector<int32_t>{106, c.stemTop, 126, 155})) << c.what;
        EXPECT_EQ(position, 131) << c.what;
    }
}

}  // namespace
