// Fretboard grids above a stave read into chord records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/recognition/RecognitionTestSupport.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/marks/ChordDiagrams.h"
#include "recognition/staves/StaveTable.h"
#include "score/containers/Measure.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/tables/GuchLibrary.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace chorddiagramtest {

using qvtest::TPageBitmap;

constexpr int kSpace = 20;
constexpr int kStaveTop = 220;  // lines at 220 ... 300
constexpr int kGridTop = 100;
constexpr int kFret = 16;  // fret and string spacing

// One stave with diagrams drawn above it (300 dpi: a unit of 4 pixels).
struct TDiagramPage {
    TPageBitmap page{420, 340};
    TStaveTable table{};
    std::unique_ptr<CPageRecognizer> recognizer;

    TDiagramPage() {
        qvtest::AddDrawnStave(table, page, 10, 410, kStaveTop, kSpace, 6);
    }
    // The grid: `strings` vertical lines and `frets` horizontal ones, 2 pixels thick.
    void Grid(int left, int strings, int frets, int top = kGridTop, int fretSpace = kFret) {
        const int right = left + (strings - 1) * kFret + 2, bottom = top + (frets - 1) * fretSpace + 2;
        for (int s = 0; s < strings; ++s) page.Fill(left + s * kFret, top, left + s * kFret + 2, bottom);
        for (int f = 0; f < frets; ++f) page.Fill(left, top + f * fretSpace, right, top + f * fretSpace + 2);
    }
    static int StringX(int left, int s) { return left + s * kFret + 1; }
    void Disc(int cx, int cy, double outer, double inner = -1) {
        for (int y = cy - 6; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= outer && d > inner) page.Set(x, y, true);
            }
    }
    // A dot on string s in fret space k (k = 1 under the top line).
    void Dot(int left, int s, int k) { Disc(StringX(left, s), kGridTop + (k - 1) * kFret + kFret / 2 + 1, 5); }
    // An open circle or a cross above string s.
    void Ring(int left, int s) { Disc(StringX(left, s), kGridTop - 8, 4.5, 2.6); }
    void Cross(int left, int s) {
        const int cx = StringX(left, s), cy = kGridTop - 8;
        for (int d = -4; d <= 4; ++d) {
            page.Fill(cx + d, cy + d, cx + d + 2, cy + d + 1);
            page.Fill(cx - d, cy + d, cx - d + 2, cy + d + 1);
        }
    }
    // A bar 5 rows thick across strings `from` .. `to` in fret space k.
    void Barre(int left, int from, int to, int k) {
        const int y = kGridTop + (k - 1) * kFret + 5;
        page.Fill(StringX(left, from) - 3, y, StringX(left, to) + 4, y + 5);
    }
    std::vector<TChordDiagram> Find(int spacings, int upperTop = 20) {
        recognizer = page.Read();
        const CChordDiagramFinder finder(recognizer->RleImage(), 4);
        return finder.FindChordDiagrams(table.records[0], nullptr, upperTop, spacings);
    }
};

TEST(ChordDiagramTest, TheGridsDotsAndMarksAreRead) {
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Cross(left, 0);
    p.Dot(left, 1, 3);
    p.Dot(left, 2, 2);
    p.Ring(left, 3);
    p.Dot(left, 4, 1);
    p.Ring(left, 5);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);
    const CGuitarChunkData& chord = found[0].chord;
    EXPECT_EQ(chord.frame, 0x65);
    // Muted, frets 3 and 2, open, fret 1, open.
    const uint16_t expected[6] = {0x20, 0x13, 0x12, 0x10, 0x11, 0x10};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(chord.strings[size_t(s)], expected[s]) << "string " << s;
    EXPECT_EQ(chord.strings[6], 0);
    // The rectangle holds the grid and is raised to the marks.
    EXPECT_EQ(found[0].rect.left, left);
    EXPECT_EQ(found[0].rect.right, left + 5 * kFret + 2);
    EXPECT_LE(found[0].rect.top, kGridTop - 12);
    EXPECT_EQ(found[0].rect.bottom, kGridTop + 4 * kFret + 2);
}

// Two diagrams staggered in height, the strings of the upper one standing between the lower one's
// (as LilyPond sets neighbours that would collide), are each read with their own strings.
TEST(ChordDiagramTest, StaggeredDiagramsWithInterleavedStringsAreReadApart) {
    TDiagramPage p;
    const int lower = 40, upper = 96, lowerTop = 130, upperTop = 30;
    p.Grid(lower, 6, 5, lowerTop);
    p.Grid(upper, 6, 5, upperTop);
    const auto dot = [&](int left, int top, int s, int k) {
        p.Disc(TDiagramPage::StringX(left, s), top + (k - 1) * kFret + kFret / 2 + 1, 5);
    };
    const auto ring = [&](int left, int top, int s) { p.Disc(TDiagramPage::StringX(left, s), top - 8, 4.5, 2.6); };
    // Lower: open, 3, 2, open, 1, open. Upper: open, 2, 4, 3, 4, 1.
    ring(lower, lowerTop, 0), dot(lower, lowerTop, 1, 3), dot(lower, lowerTop, 2, 2), ring(lower, lowerTop, 3);
    dot(lower, lowerTop, 4, 1), ring(lower, lowerTop, 5);
    ring(upper, upperTop, 0), dot(upper, upperTop, 1, 2), dot(upper, upperTop, 2, 4), dot(upper, upperTop, 3, 3);
    dot(upper, upperTop, 4, 4), dot(upper, upperTop, 5, 1);
    for (const int spacings : {5, -1}) {
        SCOPED_TRACE(spacings);
        std::vector<TChordDiagram> found = p.Find(spacings);
        ASSERT_EQ(found.size(), 2u);
        std::sort(found.begin(), found.end(), [](const TChordDiagram& a, const TChordDiagram& b) { return a.rect.left < b.rect.left; });
        const uint16_t expected[2][6] = {{0x10, 0x13, 0x12, 0x10, 0x11, 0x10}, {0x10, 0x12, 0x14, 0x13, 0x14, 0x11}};
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(found[size_t(d)].chord.frame, 0x65);
            EXPECT_EQ(found[size_t(d)].rect.left, d == 0 ? lower : upper);
            for (int s = 0; s < 6; ++s)
                EXPECT_EQ(found[size_t(d)].chord.strings[size_t(s)], expected[d][s]) << "diagram " << d << " string " << s;
        }
    }
}

// LilyPond stacks the diagrams of neighbouring chords in two rows; the upper row stands up to four
// stave heights above the stave, higher than the stave's upper band (two stave heights, from row
// 60 here), and is read all the same: between the lower row's strings, or with the rows' edges lined
// up so that the upper's first string stands in the columns of the lower's last. A line reaching
// over both rows (a brace's) belongs to neither.
TEST(ChordDiagramTest, TheUpperRowOfStackedDiagramsIsRead) {
    const int lower = 40, lowerTop = 130, upperTop = 20;
    for (const int upper : {96, lower + 5 * kFret}) {
        SCOPED_TRACE(upper);
        TDiagramPage p;
        p.page.Fill(20, 10, 24, 210);
        p.Grid(lower, 6, 5, lowerTop);
        p.Grid(upper, 6, 5, upperTop);
        const auto dot = [&](int left, int top, int s, int k) {
            p.Disc(TDiagramPage::StringX(left, s), top + (k - 1) * kFret + kFret / 2 + 1, 5);
        };
        dot(lower, lowerTop, 1, 3), dot(lower, lowerTop, 4, 1);
        dot(upper, upperTop, 2, 2), dot(upper, upperTop, 5, 4);
        std::vector<TChordDiagram> found = p.Find(5, kStaveTop - 2 * 4 * kSpace);
        ASSERT_EQ(found.size(), 2u);
        std::sort(found.begin(), found.end(),
                  [](const TChordDiagram& a, const TChordDiagram& b) { return a.rect.top < b.rect.top; });
        EXPECT_EQ(found[0].rect.left, upper);
        EXPECT_EQ(found[0].chord.strings[2], 0x12);
        EXPECT_EQ(found[0].chord.strings[5], 0x14);
        EXPECT_EQ(found[1].rect.left, lower);
        EXPECT_EQ(found[1].chord.strings[1], 0x13);
        EXPECT_EQ(found[1].chord.strings[4], 0x11);
    }
}

TEST(ChordDiagramTest, ABarreIsWrittenOnItsFirstStringWithItsLastString) {
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Barre(left, 0, 5, 1);
    p.Dot(left, 3, 3);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);
    const CGuitarChunkData& chord = found[0].chord;
    EXPECT_EQ(chord.frame, 0x65);
    EXPECT_EQ(chord.strings[0] & CGuitarChunkData::kBarre, CGuitarChunkData::kBarre);
    EXPECT_EQ(chord.strings[0] >> CGuitarChunkData::kBarreEndShift, 5);
    EXPECT_EQ((chord.strings[0] >> CGuitarChunkData::kBarreRowShift) & 0xF, 1);
    EXPECT_EQ(chord.strings[3], 0x13);
    for (int s : {1, 2, 4, 5}) EXPECT_EQ(chord.strings[size_t(s)], 0) << "string " << s;
}

TEST(ChordDiagramTest, GridsAreCountedAndRefused) {
    const struct {
        const char* name;
        int strings, frets, fretSpace, spacings;
        size_t found;
        uint8_t frame;
    } cases[] = {
        {"six strings, five frets", 6, 5, kFret, 5, 1, 0x65},
        {"four frets are enough", 6, 4, kFret, 5, 1, 0x64},
        {"three frets are too few, however tall", 6, 3, 24, 5, 0, 0},
        {"five strings where six are asked", 5, 5, kFret, 5, 0, 0},
        {"five strings with any count", 5, 5, kFret, -1, 1, 0x55},
        {"three strings are too few", 3, 5, kFret, -1, 0, 0},
    };
    for (const auto& c : cases) {
        TDiagramPage p;
        p.Grid(60, c.strings, c.frets, kGridTop, c.fretSpace);
        const std::vector<TChordDiagram> found = p.Find(c.spacings);
        ASSERT_EQ(found.size(), c.found) << c.name;
        if (c.found == 1) EXPECT_EQ(found[0].chord.frame, c.frame) << c.name;
    }
}

TEST(ChordDiagramTest, TheStavesOwnLinesAreNoFretLines) {
    // Three fret lines just above the stave: with the stave's top line they would be four.
    TDiagramPage p;
    p.Grid(60, 6, 3, kStaveTop - 2 * 24 - 10, 24);
    EXPECT_TRUE(p.Find(5).empty());
}

TEST(ChordDiagramTest, TwoDiagramsAndTheStemsBesideThemAreTakenApart) {
    TDiagramPage p;
    p.Grid(40, 6, 5);
    p.Dot(40, 2, 2);
    p.Grid(250, 6, 5);
    p.Dot(250, 4, 1);
    // Stems of notes above the stave, too far apart to be strings of a grid.
    for (int x : {150, 190}) p.page.Fill(x, 150, x + 2, kStaveTop + 30);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].rect.left, 40);
    EXPECT_EQ(found[0].chord.strings[2], 0x12);
    EXPECT_EQ(found[1].rect.left, 250);
    EXPECT_EQ(found[1].chord.strings[4], 0x11);
}

TEST(ChordDiagramTest, AColumnTallOnlyByTheInkItCrossesIsNoString) {
    // A stem's end under the grid, in the column of a dot's edge: with the frets and the dot its
    // column holds as much ink as a string, in no long run.
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Dot(left, 4, 2);
    const int x = TDiagramPage::StringX(left, 4) + 4;
    p.page.Fill(x, 180, x + 1, 212);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].chord.frame, 0x65);
    EXPECT_EQ(found[0].chord.strings[4], 0x12);
}

TEST(ChordDiagramTest, StemsWithTheirLedgerLinesAreNoGrid) {
    // Six high notes side by side: stems as long as strings, their ledger lines in rows, broken
    // between the notes by more than scan noise breaks a line.
    TDiagramPage p;
    for (int k = 0; k < 6; ++k) {
        const int x = 60 + k * 24;
        p.page.Fill(x, kGridTop, x + 2, kGridTop + 4 * kFret + 2);
        for (int f = 0; f < 5; ++f)
            p.page.Fill(k == 0 ? x : x - 7, kGridTop + f * kFret, k == 5 ? x + 2 : x + 8, kGridTop + f * kFret + 2);
    }
    EXPECT_TRUE(p.Find(-1).empty());
}

TEST(ChordDiagramTest, AGridBrokenByScanNoiseIsRead) {
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Dot(left, 2, 2);
    // Two white rows across a string, two white columns across a fret line.
    for (int y : {kGridTop + 40, kGridTop + 41}) p.page.Set(left + 3 * kFret, y, false), p.page.Set(left + 3 * kFret + 1, y, false);
    for (int x : {left + 20, left + 21}) p.page.Set(x, kGridTop + 2 * kFret, false), p.page.Set(x, kGridTop + 2 * kFret + 1, false);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].chord.frame, 0x65);
    EXPECT_EQ(found[0].chord.strings[2], 0x12);
}

// A scan breaks the thin rings over open strings: one into two arcs 2 pixels apart at its top and
// bottom, one open at its side. Both stay rings, as does one above a bump on the top fret line's
// edge; a cross stays a cross.
TEST(ChordDiagramTest, RingsBrokenByTheScanAreStillOpenStrings) {
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Ring(left, 0);
    p.Ring(left, 2);
    p.Cross(left, 3);
    p.Ring(left, 4);
    for (const int s : {1, 5}) p.Dot(left, s, 2);
    const int c4 = TDiagramPage::StringX(left, 4);
    p.page.Fill(c4 - 6, kGridTop - 1, c4 + 7, kGridTop);
    const int c0 = TDiagramPage::StringX(left, 0), c2 = TDiagramPage::StringX(left, 2), cy = kGridTop - 8;
    for (int y = cy - 5; y <= cy - 2; ++y) p.page.Set(c0 + 1, y, false), p.page.Set(c0 + 2, y, false);
    for (int y = cy + 2; y <= cy + 5; ++y) p.page.Set(c0 - 2, y, false), p.page.Set(c0 - 1, y, false);
    for (int x = c2 + 2; x <= c2 + 5; ++x) p.page.Set(x, cy, false);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);
    const uint16_t expected[6] = {0x10, 0x12, 0x10, 0x20, 0x10, 0x12};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(found[0].chord.strings[size_t(s)], expected[s]) << "string " << s;
}

TEST(ChordDiagramTest, RegularizingDropsASplitAndFillsAGap) {
    const struct {
        const char* name;
        std::vector<TGridLine> lines;
        std::vector<int32_t> starts;
    } cases[] = {
        {"even lines stay", {{100, 102}, {114, 116}, {128, 130}, {142, 144}}, {100, 114, 128, 142}},
        {"a bar inside a space goes", {{100, 102}, {106, 111}, {114, 116}, {128, 130}, {142, 144}}, {100, 114, 128, 142}},
        {"a missing line comes back", {{100, 102}, {114, 116}, {142, 144}, {156, 158}}, {100, 114, 128, 142, 156}},
        {"a doubled first line goes", {{96, 98}, {100, 102}, {114, 116}, {128, 130}, {142, 144}}, {100, 114, 128, 142}},
    };
    for (const auto& c : cases) {
        std::vector<TGridLine> lines = c.lines;
        CChordDiagramFinder::RegularizeLines(lines, 4);
        std::vector<int32_t> starts;
        for (const TGridLine& l : lines) starts.push_back(l.start);
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

// The diagram's record reaches the score as a chord symbol with its grid, named from the library.
TEST(ChordDiagramTest, AFoundDiagramIsWrittenAsAChordSymbolWithItsGrid) {
    TDiagramPage p;
    const int left = 60;
    p.Grid(left, 6, 5);
    p.Cross(left, 0);
    p.Dot(left, 1, 3);
    p.Dot(left, 2, 2);
    p.Ring(left, 3);
    p.Dot(left, 4, 1);
    p.Ring(left, 5);
    const std::vector<TChordDiagram> found = p.Find(5);
    ASSERT_EQ(found.size(), 1u);

    TEmitterFixture f;
    CGuchLibrary& library = f.builder->GetChordLibrary();
    library.RemoveAllChords();
    CGuitarChunkData c = found[0].chord;
    c.root = 1;
    c.position = 1;
    library.AddChord(c);
    CBuilderEmitter emitter(*f.builder);
    const auto bytes = found[0].chord.ToBytes();
    const int32_t rect[4] = {400, 820, 440, 870};
    emitter.AddGuitarChord(0, rect, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const CGuitarChordChunk* chord = nullptr;
    for (const auto& chunk : f.Measure()->GetChunks())
        if (const auto* c = dynamic_cast<const CGuitarChordChunk*>(chunk)) chord = c;
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetChord().frame, 0x65);
    EXPECT_EQ(chord->GetChord().strings, found[0].chord.strings);
    EXPECT_EQ(chord->GetChord().root, 1);  // C
}

}  // namespace chorddiagramtest
