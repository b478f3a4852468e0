#include <gtest/gtest.h>

#include "painting/GuitarChordChunkDrawer.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"

namespace {

TLogFont NameFont() {
    TLogFont lf;
    MakeChordFont(lf, "Times New Roman", true, false, 100, 0);
    return lf;
}

// Six strings, five fret lines, from the first fret.
CGuitarChunkData Diagram() {
    CGuitarChunkData record;
    record.frame = CGuitarChunkData::kDefaultFrame;
    record.position = 1;
    return record;
}

TEST(GuitarChordDrawerTest, MakeChordFontScalesItsHeight) {
    TLogFont lf;
    MakeChordFont(lf, "Arial", true, true, 150, 2);
    EXPECT_EQ(lf.height, -21);
    EXPECT_EQ(lf.weight, 700);
    EXPECT_EQ(lf.italic, 1);
    MakeChordFont(lf, "Arial", false, false, 100, 0);
    EXPECT_EQ(lf.height, -10);
    EXPECT_EQ(lf.weight, 0);
}

TEST(GuitarChordDrawerTest, EmptyFrameDrawsSixStringsAndFiveFretLines) {
    CGuitarChunkData record = Diagram();
    record.frame = 0;
    CGuitarChordChunkDrawer drawer(record, "C", NameFont(), 0);
    CRecordingDC dc;
    std::vector<int> xs, ys;
    drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, &xs, &ys, 0x111111, 0x222222, 0, 1);
    EXPECT_EQ(record.frame, 0x65);
    // S = trunc(0.18 x 500) = 90, F = 100; the diagram is centred on x and ends on y.
    EXPECT_EQ(xs, (std::vector<int>{775, 865, 955, 1045, 1135, 1225}));
    EXPECT_EQ(ys, (std::vector<int>{1600, 1700, 1800, 1900, 2000}));
    // Nut, four fret lines and six strings, each a bar (pen 3 wide).
    EXPECT_EQ(dc.CountCalls("Rectangle"), 11u);
    EXPECT_EQ(dc.CallsNamed("Rectangle")[0].brush.colour, 0x111111u);
}

TEST(GuitarChordDrawerTest, MarkersFollowTheStringWords) {
    CGuitarChunkData record = Diagram();
    record.strings[0] = 0x20;             // muted
    record.strings[1] = 0x10;             // open
    record.strings[2] = 0x10 | 2;         // dot on fret 2
    record.strings[3] = 0x10 | 6;         // fret 6 on a 5-line frame: nothing
    record.strings[4] = 0x80 | (1 << 8) | (2 << 12);  // a barre ending below its start: nothing
    record.strings[5] = 0x10 | 1;
    CGuitarChordChunkDrawer drawer(record, "", NameFont(), 0);
    CRecordingDC dc;
    drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, nullptr, nullptr, 0, 0x0000FF, 0, 1);
    const auto ellipses = dc.CallsNamed("Ellipse");
    ASSERT_EQ(ellipses.size(), 3u);
    // Open string: white inside, ring in the marker colour.
    EXPECT_EQ(ellipses[0].brush.colour, 0xFFFFFFu);
    EXPECT_EQ(ellipses[0].pen.colour, 0x0000FFu);
    // The dot on fret 2 sits in the middle of the fret's space: y0 + n + trunc(1.5 F - p / 2).
    const int r = 25, p = 3, xi = p / 2 + 775 + 2 * 90, cy = 1600 + 5 + static_cast<int>(150 - 1.5);
    EXPECT_EQ(ellipses[1].args, (std::vector<int64_t>{xi - r, cy - r, xi + r, cy + r}));
    EXPECT_EQ(dc.CountCalls("LineTo"), 2u);  // the muted cross
    EXPECT_EQ(dc.CountCalls("PolyBezier"), 0u);
}

TEST(GuitarChordDrawerTest, BarreIsAnArchDrawnFiveTimes) {
    CGuitarChunkData record = Diagram();
    record.strings[0] = 0x80 | (1 << 8) | (5 << 12);
    CGuitarChordChunkDrawer drawer(record, "", NameFont(), 0);
    CRecordingDC dc;
    drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, nullptr, nullptr, 0, 0, 0, 1);
    const auto arcs = dc.CallsNamed("PolyBezier");
    ASSERT_EQ(arcs.size(), 5u);
    // From string 0 to string 5 at the middle of fret 1, lifted by a quarter of the span.
    EXPECT_EQ(arcs[0].args, (std::vector<int64_t>{775, 1650, 925, 1538, 1075, 1538, 1225, 1650}));
    EXPECT_EQ(arcs[4].args[2], 929);
    EXPECT_EQ(arcs[4].args[3], 1534);
}

TEST(GuitarChordDrawerTest, FretLabelOnlyAboveTheFirstFret) {
    for (auto [base, label] : {std::pair{1, ""}, std::pair{5, "5fr."}}) {
        CGuitarChunkData record = Diagram();
        record.position = static_cast<uint8_t>(base);
        CGuitarChordChunkDrawer drawer(record, "", NameFont(), 0);
        CRecordingDC dc;
        drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, nullptr, nullptr, 0, 0, 0, 1);
        const auto texts = dc.CallsNamed("TextOut");
        const TRect box = drawer.GetFretLabelRect();
        if (*label == 0) {
            EXPECT_TRUE(texts.empty());
            EXPECT_TRUE(box.IsEmpty());
            EXPECT_EQ(drawer.MeasureWidth(&dc, 100, 500.0), 5 * 90 + 3);  // the grid alone
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, label);
        EXPECT_EQ(texts[0].args[0], 775 + 495);
        EXPECT_EQ(texts[0].font.height, 191);  // trunc(90 x 2.128)
        EXPECT_EQ(texts[0].font.weight, 700);
        // The label's box: from its start one advance per character, ascent above the baseline;
        // the measured width reaches its right end.
        const int advance = CRecordingDC::Advance(191);
        EXPECT_EQ(box.left, 1270);
        EXPECT_EQ(box.right, 1270 + 4 * advance);
        EXPECT_EQ(box.bottom - box.top, CRecordingDC::CellHeight(191));
        EXPECT_EQ(box.top, texts[0].args[1] - CRecordingDC::CellHeight(191) * 4 / 5);
        EXPECT_EQ(drawer.MeasureWidth(&dc, 100, 500.0), box.right - 775);
    }
}

TEST(GuitarChordDrawerTest, DisplayModesChooseGridAndName) {
    struct Case {
        int mode;
        bool grid;
        bool name;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}, Case{3, false, false}}) {
        CGuitarChunkData record = Diagram();
        CGuitarChordChunkDrawer drawer(record, "Am", NameFont(), 0x00FF00);
        CRecordingDC dc;
        drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, nullptr, nullptr, 0x111111, 0, 0x08, c.mode);
        EXPECT_EQ(dc.CountCalls("Rectangle") > 0, c.grid) << c.mode;
        const auto texts = dc.CallsNamed("TextOut");
        EXPECT_EQ(texts.size(), c.name ? 1u : 0u) << c.mode;
        if (c.name) {
            EXPECT_EQ(texts[0].text, "Am");
            EXPECT_EQ(texts[0].textColour, 0x00FF00u);  // flag 0x08: the own colour
            EXPECT_EQ(texts[0].args[1], c.mode == 0 ? 1600 - 150 : 1600 + 400);
        }
    }
}

TEST(GuitarChordDrawerTest, BlackFlagOverridesTheTextColour) {
    CGuitarChunkData record = Diagram();
    CGuitarChordChunkDrawer drawer(record, "G", NameFont(), 0x00FF00);
    CRecordingDC dc;
    drawer.Draw(&dc, nullptr, 1000, 2000, 100, 500.0, nullptr, nullptr, 0x111111, 0, 0x88, 2);
    EXPECT_EQ(dc.CallsNamed("TextOut").at(0).textColour, 0u);
}

TEST(GuitarChordDrawerTest, PainterDrawsFlatsAndSharpsOfTheNameFromTheMusicFont) {
    CRecordingDC dc;
    CScorePainter painter;
    painter.BeginPaint(&dc, false, false);
    painter.PrepareFonts(&dc, 40, 40, 100.0);
    dc.SetGlyphMetrics(0x74, {10, 50, {0, 40}, 30, 0});
    const int width = painter.DrawChordName({1000, 500, "Bb7", false});
    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "B");
    EXPECT_EQ(texts[1].text, "\x74");
    EXPECT_EQ(texts[2].text, "7");
    EXPECT_EQ(texts[1].font.GetFaceName(), "Notane11");
    EXPECT_EQ(texts[0].font.GetFaceName(), "Times New Roman");
    // The flat is raised by a tenth of its extent height; runs follow each other from x - width / 2.
    EXPECT_EQ(texts[0].args[1], 500);
    EXPECT_LT(texts[1].args[1], 500);
    EXPECT_EQ(texts[1].args[1], 500 - CRecordingDC::CellHeight(texts[1].font.height) / 10);
    EXPECT_EQ(texts[0].args[0], 1000 - width / 2);
    EXPECT_EQ(texts[2].args[0], texts[1].args[0] + 30);
    dc.ClearCalls();
    painter.DrawChordName({1000, 500, "F#", true});
    const auto sharp = dc.CallsNamed("TextOut");
    ASSERT_EQ(sharp.size(), 2u);
    EXPECT_EQ(sharp[1].text, "\x72");
    EXPECT_EQ(sharp[1].args[1], 500 - CRecordingDC::CellHeight(sharp[1].font.height) / 6);
}

TEST(GuitarChordDrawerTest, NameGoesThroughThePainterInTheTextColour) {
    CGuitarChunkData record = Diagram();
    CGuitarChordChunkDrawer drawer(record, "Bb", NameFont(), 0);
    CRecordingDC dc;
    CScorePainter painter;
    painter.BeginPaint(&dc, false, false);
    painter.PrepareFonts(&dc, 40, 40, 100.0);
    dc.SetTextColor(0x123456);
    drawer.Draw(&dc, &painter, 1000, 2000, 100, 500.0, nullptr, nullptr, 0x0000AA, 0, 0, 0);
    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].textColour, 0x0000AAu);
    // Without a document the small chord kind is drawn with the tablature clef font.
    EXPECT_EQ(texts[0].font.height, 40 * 160 / 75);
    EXPECT_EQ(dc.GetTextColor(), 0x123456u);
}

}  // namespace
