#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/LocContext.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/builder/ScoreBuilder.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/builder/BuilderTestSupport.h"
#include "tests/recognition/locate/LocTestSupport.h"

namespace longsymbolstest {

constexpr int kWidth = 400;
constexpr int kHeight = 320;
constexpr int kSpace = 10;  // staff space; the stave is 40 pixels high, lines 2 pixels thick
constexpr int kHeadWidth = 12;

// A page of staves (their top lines at the rows given, from x 20 to 380) with what a test draws,
// bound to a localizer context as the symbol stage leaves it. The number reader stands in for the
// page's OCR: it reads `digit` from a box meeting one of `digits`, the box becoming that digit's.
struct TLongPage {
    qvtest::TPageBitmap page{kWidth, kHeight};
    std::vector<int> tops;
    std::unique_ptr<CPageRecognizer> recognizer;
    IPropertiesOwner settings;
    uint16_t size[2] = {kWidth, kHeight};
    std::vector<TLongBox> digits;
    int32_t digit = 3;

    explicit TLongPage(std::vector<int> staveTops, bool tuplets = true) : tops(std::move(staveTops)) {
        settings.CreateInternalSettings(false);
        settings.AddBool(CLongSymbols::kOptionTuplets, false, tuplets);
        for (int top : tops)
            for (int l = 0; l < 5; ++l) page.Fill(20, top + l * kSpace, 380, top + l * kSpace + 2);
    }
    // A horizontal line, two pixels thick from row y down, with hooks at its ends going up
    // (negative) or down (positive) by the lengths given (0 none).
    void Bracket(int left, int right, int y, int leftHook, int rightHook, int thickness = 2) {
        page.Fill(left, y, right, y + thickness);
        for (const auto& [x, hook] : {std::pair{left, leftHook}, std::pair{right - 2, rightHook}}) {
            if (hook < 0) page.Fill(x, y + hook, x + 2, y + thickness);
            if (hook > 0) page.Fill(x, y, x + 2, y + thickness + hook);
        }
    }
    void Digit(const TLongBox& box) {
        page.Fill(box.left, box.top, box.right, box.bottom);
        digits.push_back(box);
    }
    CLocContext& Context() { return recognizer->LocContext(); }
    CLongSymbols& Bind() {
        recognizer = page.Read();
        TStaveTable& table = *recognizer->StaveTable();
        table.Clear();
        table.staveCount = int(tops.size());
        for (size_t i = 0; i < tops.size(); ++i) {
            TStaveRecord& stave = table.records[i];
            stave.leftX = 20;
            stave.rightX = 379;
            stave.lineThickness = 6;
            stave.spacing = kSpace;
            stave.sampleCount = kMaxStaveSamples;
            for (int k = 0; k < kMaxStaveSamples; ++k) {
                stave.samples[k].x = 20 + 359 * k / (kMaxStaveSamples - 1);
                stave.samples[k].lineCount = 5;
                for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = tops[i] + l * kSpace;
            }
        }
        CLocContext& context = Context();
        context.BindPage(&table, page.bits.data(), &recognizer->Geometry(), &settings);
        for (size_t i = 0; i < tops.size(); ++i) context.SetStaveParams(int(i), table.records[i], size, 11, kHeadWidth);
        CLongSymbols& symbols = context.LongSymbols();
        symbols.SetNumberReader([this](TLongBox& box) {
            for (const TLongBox& d : digits)
                if (box.Touches(d)) {
                    box = d;
                    return digit;
                }
            return -1;
        });
        return symbols;
    }
};

void LoneChords(CLocContext& context, const std::vector<int>& columns, bool down) {
    for (auto x = columns.rbegin(); x != columns.rend(); ++x) {
        CLocStem chord(&context);
        chord.headCount = 1;
        chord.headsRect = TRect{*x, 115, *x + kHeadWidth, 125};
        chord.stem = down ? TRect{*x, 120, *x + 2, 170} : TRect{*x + kHeadWidth - 2, 75, *x + kHeadWidth, 120};
        context.GetStave(0).InsertStem(context.GetStave(0).Count(), chord);
    }
}

TEST(LongSymbolsTest, SearchBandsReachHalfWayToTheNeighbouringStaves) {
    struct TCase {
        std::vector<int> tops;
        int splitFlags;  // of the last stave
        int stave, upper, lower;
    } cases[] = {
        {{100}, 0, 0, 20, 220},            // alone: 2 H above, 3 H below
        {{60}, 0, 0, 0, 180},              // clipped to the page's top
        {{200}, 0, 0, 120, kHeight},       // and its bottom
        {{40, 160}, 0, 0, 0, 120},         // half way between the bottom line and the next top line
        {{40, 160}, 0, 1, 120, 280},
        {{40, 160}, 1, 0, 0, 160},         // a stave of its own: the neighbour keeps nothing of it
        {{40, 160}, 1, 1, 80, 280},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tops.size() << " staves, stave " << c.stave);
        TLongPage p(c.tops);
        CLongSymbols& symbols = p.Bind();
        p.recognizer->StaveTable()->records[c.tops.size() - 1].splitFlags = c.splitFlags;
        int32_t upper = -1, lower = -1;
        ASSERT_TRUE(symbols.SearchBand(c.stave, upper, lower));
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(lower, c.lower);
    }
}

// Square brackets under a stave (hooks up), the number above the line between the hooks.
TEST(LongSymbolsTest, SquareBracketWithItsNumberIsATuplet) {
    struct TCase {
        const char* name;
        int leftHook, rightHook;
        int32_t digit;
        bool tuplets;
        size_t found;
        int chords = 0;  // under the bracket
    } cases[] = {
        {"hooks up", -12, -12, 3, true, 1},
        {"shortest hook", -9, -6, 5, true, 1},
        {"hook too short", -8, -8, 3, true, 0},
        {"hook longer than 1.5 spaces", -16, -16, 3, true, 0},
        {"hooks opposite", -12, 12, 3, true, 0},
        {"a number 1", -12, -12, 1, true, 0},
        {"the largest number", -12, -12, 10, true, 1},
        {"past it", -12, -12, 11, true, 0},
        {"eleven over as many chords", -12, -12, 11, true, 1, 11},
        {"twelve over eleven chords", -12, -12, 12, true, 0, 11},
        {"tuplets off", -12, -12, 3, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100}, c.tuplets);
        p.Bracket(100, 200, 190, c.leftHook, c.rightHook, 1);
        p.Digit({146, 178, 154, 187});
        p.digit = c.digit;
        CLongSymbols& symbols = p.Bind();
        std::vector<int> columns;
        for (int k = 0; k < c.chords; ++k) columns.push_back(105 + 8 * k);
        LoneChords(p.Context(), columns, true);
        symbols.Find();
        ASSERT_EQ(symbols.Tuplets().size(), c.found);
        if (c.found == 0) continue;
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.kind, 1);
        EXPECT_EQ(t.side, 1);
        EXPECT_EQ(t.stave, 0);
        EXPECT_EQ(t.number, c.digit);
        EXPECT_EQ(t.numberBox, (TLongBox{146, 178, 154, 187}));
        EXPECT_EQ(t.box, (TLongBox{100, 190 + std::min(c.leftHook, c.rightHook), 200, 190}));
        EXPECT_TRUE(t.IsComplete());
    }
}

// A bracket under notes that rise or fall slopes with them: its rows hold only short runs, and its
// hooks stand at its ends' rows. Each half is found from its own runs and the two are joined
// across the number.
TEST(LongSymbolsTest, SlopedBracketHalvesAreATuplet) {
    for (const int rise : {0, 12, -12}) {
        SCOPED_TRACE(rise);
        TLongPage p({100});
        const auto rowAt = [rise](int x) { return 200 - rise * (x - 100) / 100; };
        for (const auto& [from, to] : {std::pair{100, 144}, std::pair{156, 200}})
            for (int x = from; x < to; ++x) p.page.Fill(x, rowAt(x), x + 1, rowAt(x) + 2);
        p.page.Fill(100, rowAt(100) - 12, 102, rowAt(100) + 2);
        p.page.Fill(198, rowAt(199) - 12, 200, rowAt(199) + 2);
        const TLongBox digit{146, rowAt(150) - 12, 154, rowAt(150) - 3};
        p.Digit(digit);
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        ASSERT_EQ(symbols.Tuplets().size(), 1u);
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_TRUE(t.IsComplete());
        EXPECT_EQ(t.kind, 1);
        EXPECT_EQ(t.side, 1);
        EXPECT_EQ(t.number, 3);
        EXPECT_EQ(t.numberBox, digit);
        EXPECT_EQ(t.box.left, 100);
        EXPECT_EQ(t.box.right, 200);
    }
}

// A seed on the row next to a staff line is a piece of that line; one row farther it is a seed.
TEST(LongSymbolsTest, SeedsBesideAStaffLineAreDropped) {
    for (const auto& [y, found] : {std::pair{99, size_t(0)}, std::pair{98, size_t(1)}}) {
        SCOPED_TRACE(y);
        TLongPage p({100});
        p.Bracket(100, 200, y, -12, -12, 1);
        p.Digit({146, y - 14, 154, y - 5});
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        EXPECT_EQ(symbols.Tuplets().size(), found);
    }
}

// The line broken by the number: two halves, joined when the number is read between them.
TEST(LongSymbolsTest, BracketHalvesJoinAcrossTheirNumber) {
    for (const bool number : {true, false}) {
        SCOPED_TRACE(number);
        TLongPage p({100});
        p.Bracket(100, 140, 190, -12, 0);
        p.Bracket(160, 200, 190, 0, -12);
        if (number) p.Digit({146, 184, 154, 194});
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        if (!number) {
            // Each half stays alone and is never written.
            ASSERT_EQ(symbols.Tuplets().size(), 2u);
            for (const auto& t : symbols.Tuplets()) EXPECT_FALSE(t->IsComplete());
            continue;
        }
        ASSERT_EQ(symbols.Tuplets().size(), 1u);
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.kind, 1);
        EXPECT_EQ(t.number, 3);
        EXPECT_EQ(t.leftHalf, (TLongBox{100, 178, 140, 190}));
        EXPECT_EQ(t.rightHalf, (TLongBox{160, 178, 200, 190}));
        EXPECT_EQ(t.box, (TLongBox{100, 178, 200, 190}));
    }
}

// A hooked half whose other side is a plain line (MuseScore's "3:2" brackets) is completed across
// its number after all staves and written as a bracket.
TEST(LongSymbolsTest, AHalfCompletedAcrossItsNumberIsWritten) {
    for (const bool number : {true, false}) {
        SCOPED_TRACE(number);
        TLongPage p({100});
        p.Bracket(100, 140, 190, 0, 0);
        p.Bracket(160, 200, 190, 0, -12);
        if (number) p.Digit({146, 184, 154, 194});
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        ASSERT_EQ(symbols.Tuplets().size(), 1u);
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.IsComplete(), number);
        qvtest::TRecordingEmitter emitter;
        symbols.EmitToScore(emitter, 0);
        const bool written = std::find_if(emitter.calls.begin(), emitter.calls.end(), [](const std::string& c) {
                                 return c.rfind("tuplet ", 0) == 0;
                             }) != emitter.calls.end();
        EXPECT_EQ(written, number);
        if (number) EXPECT_EQ(t.leftHalf.left, 100);
    }
}

// A beamed group of three stems, x 100, 150, 200: stems down from heads in the stave to a beam
// below it at row 165, or stems up to a beam above it at row 75.
void BeamedGroup(CLocContext& context, bool down) {
    CLocBeamPage beam(&context);
    beam.x1 = 100, beam.y1 = down ? 165 : 75, beam.x2 = 202, beam.y2 = beam.y1;
    for (const int x : {200, 150, 100}) {
        CLocStem chord(&context);
        chord.stem = down ? TRect{x, 120, x + 2, 170} : TRect{x, 70, x + 2, 130};
        context.GetStave(0).InsertStem(context.GetStave(0).Count(), chord);
    }
    for (const int stem : {2, 1, 0}) beam.AddStemLink(0, stem, down ? 1 : 0);
    context.Beams().AddBeam(beam);
}

// A beam over `count` stems down from the stave to row 165, at x 60, 85, 110, ...
void LongBeam(CLocContext& context, int count) {
    CLocBeamPage beam(&context);
    beam.x1 = 60, beam.y1 = 165, beam.x2 = 60 + 25 * (count - 1) + 2, beam.y2 = beam.y1;
    for (int k = count - 1; k >= 0; --k) {
        CLocStem chord(&context);
        chord.stem = TRect{60 + 25 * k, 120, 60 + 25 * k + 2, 170};
        context.GetStave(0).InsertStem(context.GetStave(0).Count(), chord);
    }
    for (int stem = count - 1; stem >= 0; --stem) beam.AddStemLink(0, stem, 1);
    context.Beams().AddBeam(beam);
}

// A number under part of a long beam holds as many notes as it says, centred on it; a number above
// ten holds when the beam has that many notes (MuseScore's 17 under a run of sixteenths).
TEST(LongSymbolsTest, ANumberUnderPartOfALongBeamHoldsItsOwnNotes) {
    const struct {
        const char* name;
        int stems, number;
        TLongBox digit;
        bool found;
        int32_t left, right;
    } cases[] = {
        {"a three under the first three of five", 5, 3, {80, 172, 90, 182}, true, 60, 118},
        {"a twelve under twelve", 12, 12, {190, 172, 200, 182}, true, 60, 337},
        {"a twelve under five", 5, 12, {105, 172, 115, 182}, false, 0, 0},
    };
    for (const auto& c : cases) {
        TLongPage p({100});
        p.Digit(c.digit);
        p.digit = c.number;
        CLongSymbols& symbols = p.Bind();
        LongBeam(p.Context(), c.stems);
        symbols.FindBeamTuplets();
        ASSERT_EQ(symbols.Tuplets().size(), c.found ? 1u : 0u) << c.name;
        if (!c.found) continue;
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.number, c.number) << c.name;
        EXPECT_EQ(t.box.left, c.left) << c.name;
        EXPECT_EQ(t.box.right, c.right) << c.name;
    }
}

// Two triplets under one beam of six (MuseScore's "3:2" twice without brackets): each number holds
// the three stems around it; a beam of six with one number holds only its three.
TEST(LongSymbolsTest, EachNumberUnderALongBeamHoldsItsOwnRun) {
    const struct {
        const char* name;
        std::vector<TLongBox> digits;
        std::vector<std::pair<int32_t, int32_t>> spans;
    } cases[] = {
        {"two numbers", {{82, 172, 92, 182}, {157, 172, 167, 182}}, {{60, 118}, {123, 187}}},
        {"the first only", {{82, 172, 92, 182}}, {{60, 118}}},
        {"the second only", {{157, 172, 167, 182}}, {{123, 187}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        for (const TLongBox& d : c.digits) p.Digit(d);
        CLongSymbols& symbols = p.Bind();
        LongBeam(p.Context(), 6);
        symbols.FindBeamTuplets();
        ASSERT_EQ(symbols.Tuplets().size(), c.spans.size());
        std::vector<std::pair<int32_t, int32_t>> spans;
        for (const auto& t : symbols.Tuplets()) {
            EXPECT_EQ(t->number, 3);
            spans.emplace_back(t->box.left, t->box.right);
        }
        std::sort(spans.begin(), spans.end());
        EXPECT_EQ(spans, c.spans);
    }
}

TEST(LongSymbolsTest, NumbersBesideBeamedGroupsAreTuplets) {
    struct TCase {
        const char* name;
        bool down;
        TLongBox digit;
        int32_t side;
        bool found;
    } cases[] = {
        {"below a beam below the stave", true, {146, 175, 154, 185}, 1, true},
        {"above a beam above the stave", false, {146, 58, 154, 68}, -1, true},
        // none beside the beam: at the heads' end of the stems, on the other side
        {"at the stems' far ends", true, {146, 104, 154, 114}, -1, true},
        {"none", true, {300, 175, 308, 185}, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        p.Digit(c.digit);
        CLongSymbols& symbols = p.Bind();
        BeamedGroup(p.Context(), c.down);
        symbols.Find();
        ASSERT_EQ(symbols.Tuplets().size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.kind, 2);
        EXPECT_EQ(t.side, c.side);
        EXPECT_EQ(t.numberBox, c.digit);
        EXPECT_TRUE(t.IsComplete());
        EXPECT_EQ(t.box.left, c.side < 0 ? 100 - kHeadWidth / 2 : 100);
    }
}

// Unbeamed chords at the columns given: a head in the stave's second space and its stem, down to
// row 170 left of the head or up to row 75 right of it.

// A number standing alone beyond unbeamed notes spans as many of them as it tells, around it; a
// number beside every note (fingerings), one telling more notes than stand there, or a digit with
// tall ink close beside it (a word), is none.
TEST(LongSymbolsTest, ANumberAloneBeyondUnbeamedNotesIsATuplet) {
    struct TCase {
        const char* name;
        bool down;
        int32_t digit;
        std::vector<TLongBox> digits;
        int32_t side;
        int first, last;  // the columns of the tuplet's first and last chord; 0 none
    } cases[] = {
        {"three under the middle chord", true, 3, {{102, 175, 110, 185}}, 1, 50, 150},
        {"three over the middle chord", false, 3, {{102, 62, 110, 72}}, -1, 50, 150},
        {"two between two chords", true, 2, {{127, 175, 135, 185}}, 1, 100, 150},
        {"a fingering under every chord", true, 3,
         {{52, 175, 60, 185}, {102, 175, 110, 185}, {152, 175, 160, 185}, {202, 175, 210, 185}}, 1, 0, 0},
        {"five over four chords", true, 5, {{102, 175, 110, 185}}, 1, 0, 0},
        {"a digit of a word (\"3/\")", true, 3, {{102, 175, 110, 185}, {112, 174, 114, 186}}, 1, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        p.digit = c.digit;
        for (const TLongBox& d : c.digits) p.Digit(d);
        CLongSymbols& symbols = p.Bind();
        LoneChords(p.Context(), {50, 100, 150, 200}, c.down);
        symbols.Find();
        if (c.first == 0) {
            EXPECT_TRUE(symbols.Tuplets().empty());
            continue;
        }
        ASSERT_EQ(symbols.Tuplets().size(), 1u);
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_TRUE(t.IsComplete());
        EXPECT_EQ(t.kind, 2);
        EXPECT_EQ(t.number, c.digit);
        EXPECT_EQ(t.side, c.side);
        EXPECT_EQ(t.numberBox, c.digits[0]);
        EXPECT_EQ(t.box.left, c.first);
        EXPECT_EQ(t.box.right, c.last + kHeadWidth);
    }
}

// LilyPond centres a whole ratio "3:2" and its note symbol under the middle chord of three, its
// first number well left of that chord: still the chord's tuplet. Without the colon the same ink
// is no tuplet.
TEST(LongSymbolsTest, ARatioCentredUnderItsMiddleChordIsATuplet) {
    for (const bool colon : {true, false}) {
        SCOPED_TRACE(colon ? "3:2 and a note" : "3 2 and a note");
        TLongPage p({100});
        p.Digit({82, 175, 90, 187});  // the 3, the only glyph the reader reads
        if (colon) {
            p.page.Fill(93, 177, 95, 179);
            p.page.Fill(93, 183, 95, 185);
        }
        p.page.Fill(98, 175, 106, 187);   // the 2
        p.page.Fill(110, 183, 115, 187);  // the note symbol's head and stem
        p.page.Fill(113, 174, 115, 184);
        CLongSymbols& symbols = p.Bind();
        LoneChords(p.Context(), {50, 100, 150, 200}, true);
        symbols.Find();
        if (!colon) {
            EXPECT_TRUE(symbols.Tuplets().empty());
            continue;
        }
        ASSERT_EQ(symbols.Tuplets().size(), 1u);
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.number, 3);
        EXPECT_EQ(t.side, 1);
        EXPECT_EQ(t.box.left, 50);
        EXPECT_EQ(t.box.right, 150 + kHeadWidth);
        EXPECT_EQ(t.numberBox.right, 115);
    }
}

// A number beyond the stem end of one unbeamed note whose stem carries tremolo strokes makes that
// note a tuplet of its own, though every note of the bar has its number; a plain stem, a thin
// ledger line across the stem, or a number beside the stem's end does not.
TEST(LongSymbolsTest, ANumberAtATremoloStemsEndMakesItsNoteATuplet) {
    struct TCase {
        const char* name;
        bool down;
        int strokeRows;  // 0 none
        int digitShift;  // of the digits' middle from the stem
        size_t tuplets;
        int rise = 1;    // rows the strokes rise per four columns
    } cases[] = {
        {"stems up with strokes", false, 5, 0, 3},
        {"stems down with strokes", true, 5, 0, 3},
        {"a number a little off the stem", false, 5, 4, 3},
        {"plain stems", false, 0, 0, 0},
        {"a ledger line across each stem", false, 2, 0, 0},
        {"numbers over the heads' far side", false, 5, -13, 0},
        // No row of a steep stroke reaches beyond the stem on both sides (an office scan's).
        {"steep strokes", false, 7, 0, 3, 4},
        {"steep strokes, stems down", true, 7, 0, 3, 4},
    };
    const std::vector<int> columns{50, 150, 250};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        for (const int x : columns) {
            // Heads on the middle line; stems of 2 pixels at the head's right (up) or left (down).
            const int stem = c.down ? x : x + kHeadWidth - 2;
            p.page.Fill(x, 115, x + kHeadWidth, 125);
            p.page.Fill(stem, c.down ? 120 : 75, stem + 2, c.down ? 170 : 120);
            // Strokes rising to the right across the stem, between its far end and the heads.
            // A steep stroke of an up stem stands lower, all its rows below the stem's end.
            const int row = c.down ? 150 : c.rise > 1 ? 96 : 86;
            for (int k = 0; k < 16 && c.strokeRows > 2; ++k)
                p.page.Fill(stem - 7 + k, row - k * c.rise / 4, stem - 6 + k, row - k * c.rise / 4 + c.strokeRows);
            if (c.strokeRows == 2) p.page.Fill(x - 4, row, x + kHeadWidth + 4, row + 2);
            const int middle = stem + 1 + c.digitShift;
            p.Digit(c.down ? TLongBox{middle - 4, 175, middle + 4, 185}
                           : TLongBox{middle - 4, 60, middle + 4, 70});
        }
        CLongSymbols& symbols = p.Bind();
        LoneChords(p.Context(), columns, c.down);
        symbols.Find();
        ASSERT_EQ(symbols.Tuplets().size(), c.tuplets);
        std::vector<int> lefts;
        for (const auto& t : symbols.Tuplets()) {
            EXPECT_TRUE(t->IsComplete());
            EXPECT_EQ(t->number, 3);
            EXPECT_EQ(t->side, c.down ? 1 : -1);
            // The one note across: from its heads' left to their right.
            EXPECT_EQ(t->box.right - t->box.left, kHeadWidth);
            lefts.push_back(t->box.left);
        }
        std::sort(lefts.begin(), lefts.end());
        if (c.tuplets > 0) EXPECT_EQ(lefts, columns);
    }
}

std::unique_ptr<CArcheInfo> Arc(int stave, bool down, TLongBox inner, int lx, int ly, int rx, int ry,
                                int32_t kind = kLongSlur) {
    auto arc = std::make_unique<CArcheInfo>();
    arc->stave = stave;
    arc->kind = kind;
    arc->bulgesDown = down ? 1 : 0;
    arc->inner = inner;
    arc->leftEnd[0] = lx, arc->leftEnd[1] = ly, arc->rightEnd[0] = rx, arc->rightEnd[1] = ry;
    arc->UpdateExtent();
    return arc;
}

TEST(LongSymbolsTest, CleanUpRemovesClosedShapesAndTitleArcs) {
    struct TCase {
        const char* name;
        std::vector<std::unique_ptr<CArcheInfo>> (*arcs)();
        std::vector<int32_t> kept;  // the inner lefts of the arcs kept
    } cases[] = {
        {"an oval's two halves",
         [] {
             std::vector<std::unique_ptr<CArcheInfo>> v;
             v.push_back(Arc(0, true, {150, 190, 170, 192}, 120, 180, 200, 180));
             v.push_back(Arc(0, false, {151, 168, 171, 170}, 126, 180, 200, 187));
             return v;
         },
         {}},
        {"ends ten pixels apart",
         [] {
             std::vector<std::unique_ptr<CArcheInfo>> v;
             v.push_back(Arc(0, true, {150, 190, 170, 192}, 120, 180, 200, 180));
             v.push_back(Arc(0, false, {151, 168, 171, 170}, 130, 180, 210, 180));
             return v;
         },
         {150, 151}},
        {"the same bulge",
         [] {
             std::vector<std::unique_ptr<CArcheInfo>> v;
             v.push_back(Arc(0, true, {150, 190, 170, 192}, 120, 180, 200, 180));
             v.push_back(Arc(0, true, {151, 200, 171, 202}, 121, 181, 201, 181));
             return v;
         },
         {150, 151}},
        {"a title arc above the first stave",
         [] {
             std::vector<std::unique_ptr<CArcheInfo>> v;
             v.push_back(Arc(0, true, {150, 60, 200, 62}, 100, 50, 250, 50));
             v.push_back(Arc(0, false, {160, 30, 190, 32}, 150, 40, 200, 40));   // above it, between its ends
             v.push_back(Arc(0, false, {90, 30, 190, 32}, 80, 40, 200, 40));     // not between its ends
             v.push_back(Arc(0, false, {160, 70, 190, 72}, 150, 80, 200, 80));   // below it
             v.push_back(Arc(0, true, {100, 20, 300, 22}, 90, 10, 310, 10, kLongCrescendo));  // a hairpin
             return v;
         },
         {90, 160, 100}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        CLongSymbols& symbols = p.Bind();
        for (auto& arc : c.arcs()) symbols.AddArc(std::move(arc));
        symbols.CleanUpArcs();
        std::vector<int32_t> kept;
        for (const auto& arc : symbols.Arcs()) kept.push_back(arc->inner.left);
        EXPECT_EQ(kept, c.kept);
    }
}

std::unique_ptr<CTuplet> Tuplet(int kind, int side, TLongBox left, TLongBox right, TLongBox number, int32_t n = 3) {
    auto t = std::make_unique<CTuplet>();
    t->kind = kind;
    t->side = side;
    if (!left.IsZero()) t->SetLeftHalf(left);
    if (!right.IsZero()) t->SetRightHalf(right);
    t->numberBox = number;
    t->number = n;
    return t;
}

TEST(LongSymbolsTest, EmissionWritesWhatNoTupletOrBetterFindHolds) {
    TLongPage p({100});
    CLongSymbols& symbols = p.Bind();
    // A square bracket, a beam number at its place, a curved one elsewhere, and a lone half.
    symbols.AddTuplet(Tuplet(1, 1, {100, 178, 145, 190}, {155, 178, 200, 190}, {146, 180, 154, 188}, 3));
    symbols.AddTuplet(Tuplet(2, 1, {98, 176, 144, 188}, {156, 176, 202, 188}, {145, 179, 155, 189}, 3));
    symbols.AddTuplet(Tuplet(0, -1, {220, 60, 245, 70}, {255, 60, 280, 70}, {246, 58, 254, 68}, 6));
    symbols.AddTuplet(Tuplet(3, -1, {300, 60, 320, 70}, {}, {}));
    // A slur inside the square bracket is part of it; a tie; two equal hairpins and a smaller one.
    symbols.AddArc(Arc(0, false, {120, 180, 180, 182}, 110, 186, 190, 186));
    symbols.AddArc(Arc(0, true, {40, 150, 70, 152}, 40, 146, 70, 146));
    symbols.AddArc(Arc(0, true, {200, 200, 260, 220}, 200, 200, 260, 220, kLongCrescendo));
    symbols.AddArc(Arc(0, true, {200, 200, 260, 220}, 200, 200, 260, 220, kLongCrescendo));
    symbols.AddArc(Arc(0, true, {205, 202, 255, 218}, 205, 202, 255, 218, kLongCrescendo));
    auto ending = std::make_unique<CEnding>();
    ending->rect = {300, 40, 370, 60};
    ending->leftHook = true;
    ending->number = 2;
    symbols.AddEnding(std::move(ending));
    qvtest::TRecordingEmitter emitter;
    symbols.EmitToScore(emitter, 0);
    const std::vector<std::string> expected = {
        "stave 0", "arc 40 16436 0",                // first sweep: no slurs; the recorder makes it a slur
        "stave 0", "hairpin 200 1",                 // one of the two equal hairpins, not the smaller one
        "stave 0", "tuplet 100 190 200 158 3",      // below the notes: drawn upside down, half a stave high
        "stave 0", "tuplet 220 60 280 90 6",        // above them
        "stave 0", "ending 300 1 0 2"};
    EXPECT_EQ(emitter.calls, expected);
}

// A bracket half ending beside a tuplet's number (or lying mostly along one of its halves) reads as
// a long pedal line with one hook; there it is the tuplet's, which is written, and no pedal line
// is. A pedal line away from numbers stays.
TEST(LongSymbolsTest, APedalLineEndingBesideATupletNumberIsItsBracket) {
    const struct {
        const char* name;
        TLongBox pedal;
        bool kept, written;
    } cases[] = {
        {"ending just before the number", {100, 182, 142, 192}, false, true},
        {"starting just after the number", {158, 182, 200, 192}, false, true},
        {"under the bracket, away from its number", {60, 182, 110, 192}, true, false},
        {"on other rows", {100, 230, 142, 240}, true, true},
        // An office scan joins the line to the ratio's last glyph, or breaks it well after it.
        {"starting inside the number", {150, 182, 200, 192}, false, true},
        {"along the right half, starting well after the number", {175, 182, 210, 192}, false, true},
        {"across the whole bracket", {90, 182, 210, 192}, true, false},
    };
    for (const auto& c : cases) {
        TLongPage p({100});
        CLongSymbols& symbols = p.Bind();
        symbols.AddTuplet(Tuplet(2, 1, {98, 176, 146, 196}, {154, 176, 202, 196}, {146, 180, 154, 192}, 3));
        int32_t rect[4];
        c.pedal.ToArray(rect);
        p.Context().LongPedals().AddLongPedal(0, rect, {});
        qvtest::TRecordingEmitter emitter;
        symbols.EmitToScore(emitter, 0);
        EXPECT_EQ(p.Context().LongPedals().GetCount(), c.kept ? 1 : 0) << c.name;
        const bool written = std::find(emitter.calls.begin(), emitter.calls.end(), "tuplet 98 196 202 156 3") !=
                             emitter.calls.end();
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// A ratio "3:2" under a beam is the tuplet's number as a whole: the bracket half starting just after
// its 2 (taken for a pedal line) is the tuplet's, and the tuplet is written.
TEST(LongSymbolsTest, ABracketHalfBesideARatioUnderABeamIsItsBracket) {
    TLongPage p({100});
    p.Digit({82, 172, 90, 182});
    p.page.Fill(93, 174, 95, 176);
    p.page.Fill(93, 178, 95, 180);
    p.page.Fill(98, 172, 106, 182);
    CLongSymbols& symbols = p.Bind();
    LongBeam(p.Context(), 6);
    symbols.FindBeamTuplets();
    ASSERT_EQ(symbols.Tuplets().size(), 1u);
    EXPECT_EQ(symbols.Tuplets()[0]->numberBox, (TLongBox{82, 172, 106, 182}));
    const int32_t rect[4] = {109, 172, 140, 182};
    p.Context().LongPedals().AddLongPedal(0, rect, {});
    qvtest::TRecordingEmitter emitter;
    symbols.EmitToScore(emitter, 0);
    EXPECT_EQ(p.Context().LongPedals().GetCount(), 0);
    EXPECT_NE(std::find_if(emitter.calls.begin(), emitter.calls.end(),
                           [](const std::string& call) { return call.rfind("tuplet ", 0) == 0; }),
              emitter.calls.end());
}

// A symbol whose stave the page lacks, or the emitter refuses, is not written (it would land on
// the stave selected before it).
TEST(LongSymbolsTest, NothingIsWrittenOnAStaveThePageOrTheEmitterLacks) {
    const auto ending = [](int32_t stave, int32_t left) {
        auto e = std::make_unique<CEnding>();
        e->stave = stave;
        e->rect = {left, 40, left + 60, 60};
        e->leftHook = true;
        e->number = 1;
        return e;
    };
    TLongPage p({100, 200});
    CLongSymbols& symbols = p.Bind();
    symbols.AddEnding(ending(0, 30));
    symbols.AddEnding(ending(2, 100));
    symbols.AddEnding(ending(-1, 170));
    symbols.AddEnding(ending(1, 240));
    symbols.AddTuplet(Tuplet(1, 1, {100, 278, 145, 290}, {155, 278, 200, 290}, {146, 280, 154, 288}, 3));
    symbols.Tuplets().back()->stave = 1;
    symbols.AddArc(Arc(1, true, {40, 250, 70, 252}, 40, 246, 70, 246));
    symbols.AddArc(Arc(1, true, {200, 300, 260, 320}, 200, 300, 260, 320, kLongCrescendo));
    qvtest::TRecordingEmitter emitter;
    emitter.missingStaves = {1};
    symbols.EmitToScore(emitter, 0);
    for (const std::string& call : emitter.calls) {
        EXPECT_EQ(call.rfind("arc", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("hairpin", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("tuplet", 0), std::string::npos) << call;
    }
    EXPECT_EQ(std::count(emitter.calls.begin(), emitter.calls.end(), "ending 30 1 0 1"), 1);
    EXPECT_EQ(std::count_if(emitter.calls.begin(), emitter.calls.end(),
                            [](const std::string& call) { return call.rfind("ending", 0) == 0; }),
              1);
}

// An arc the builder does not take as a tie is offered again as a slur, unless ties lie above and
// below it.
TEST(LongSymbolsTest, SecondSweepAllowsSlursUnlessBetweenTies) {
    for (const bool between : {false, true}) {
        SCOPED_TRACE(between);
        TLongPage p({100});
        CLongSymbols& symbols = p.Bind();
        symbols.AddArc(Arc(0, true, {100, 150, 160, 152}, 100, 146, 160, 146));
        symbols.AddArc(Arc(0, true, {110, 140, 150, 142}, 110, 136, 150, 136, kLongTie));
        if (between) symbols.AddArc(Arc(0, true, {110, 160, 150, 162}, 110, 156, 150, 156, kLongTie));
        qvtest::TRecordingEmitter emitter;
        emitter.arcAnswer = false;
        symbols.EmitToScore(emitter, 0);
        // Every arc is refused in the first sweep and offered again.
        ASSERT_GE(emitter.calls.size(), 4u);
        const size_t firstSweep = between ? 3 : 2;
        EXPECT_EQ(emitter.calls[2 * firstSweep + 1], std::string("arc 100 16436 ") + (between ? "0" : "1"));
    }
}

// LilyPond slurs a grace note to the note after it: that short arc is the grace note's own, no tie
// or slur between the notes around it (the grace note is not yet in the score to take it).
TEST(LongSymbolsTest, AShortArcFromAGraceNoteIsNotWritten) {
    const struct {
        const char* name;
        bool grace;
        int lx, rx;
        bool written;
    } cases[] = {
        {"from under the grace note to its note", true, 153, 178, false},
        {"the same arc without a grace note", false, 153, 178, true},
        {"a slur from the grace note longer than three spaces", true, 153, 200, true},
        {"from the note before it to the grace note", true, 128, 156, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        CLongSymbols& symbols = p.Bind();
        const int32_t grace[4] = {150, 118, 162, 150};  // its stem and head, a staff space under the stave
        if (c.grace) p.Context().GraceNotes().AddItem(0, grace, 0);
        symbols.AddArc(Arc(0, true, {c.lx + 6, 162, c.rx - 6, 164}, c.lx, 155, c.rx, 158));
        qvtest::TRecordingEmitter emitter;
        symbols.EmitToScore(emitter, 0);
        EXPECT_EQ(std::count_if(emitter.calls.begin(), emitter.calls.end(),
                                [](const std::string& call) { return call.rfind("arc", 0) == 0; }),
                  c.written ? 1 : 0);
    }
}

// The crown of a letter in a word the text reader read is no arc; a tie the reader took for a
// glyph of its own (the word no larger than the arc), an arc reaching out of the word and a hairpin
// stay.
TEST(LongSymbolsTest, ArcsInsideWordsGo) {
    TLongPage p({100});
    CLongSymbols& symbols = p.Bind();
    symbols.AddArc(Arc(0, false, {60, 20, 80, 23}, 52, 30, 88, 30));     // a letter's crown
    symbols.AddArc(Arc(0, false, {160, 20, 180, 23}, 152, 30, 188, 30));  // a lone glyph
    symbols.AddArc(Arc(0, false, {260, 20, 280, 23}, 240, 30, 330, 30));  // out of the word
    symbols.AddArc(Arc(0, true, {60, 40, 80, 46}, 60, 40, 80, 46, kLongCrescendo));
    symbols.DropArcsInWords({{40, 10, 140, 50}, {151, 19, 189, 31}, {230, 10, 320, 50}});
    std::vector<int32_t> kept;
    for (const auto& arc : symbols.Arcs()) kept.push_back(arc->inner.left);
    EXPECT_EQ(kept, std::vector<int32_t>({160, 260, 60}));
}

// The elision of a verse, "d‿e" as MuseScore sets it: a small smile in the gap between the words
// "d" (814..835, rows 587..618) and "e" (880..898) just under their baseline, is no slur. An arc
// bulging up, one hanging a line's height below the words, one over a third of the gap and one
// reaching past the next word stay.
TEST(LongSymbolsTest, AnElisionBetweenTheWordsOfAVerseGoes) {
    const struct {
        const char* name;
        bool down;
        TLongBox inner;
        int lx, rx, y;
        bool kept;
    } cases[] = {
        {"the elision", true, {850, 624, 864, 627}, 838, 875, 619, false},
        {"bulging up", false, {850, 611, 864, 614}, 838, 875, 619, true},
        {"a line's height below", true, {850, 647, 864, 650}, 838, 875, 642, true},
        {"over a third of the gap", true, {852, 622, 858, 624}, 848, 862, 619, true},
        {"past the next word", true, {870, 628, 890, 631}, 838, 920, 619, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongPage p({100});
        CLongSymbols& symbols = p.Bind();
        symbols.AddArc(Arc(0, c.down, c.inner, c.lx, c.y, c.rx, c.y));
        symbols.DropElisions({{835, 587, 880, 618}});
        EXPECT_EQ(symbols.Arcs().size(), c.kept ? 1u : 0u);
    }
}

// Through the page's score builder: the tuplet becomes the staff's tuplet over the three chords under
// its bracket (once the staff counts its members), the hairpin the staff's hairpin.
TEST(LongSymbolsTest, TheBuilderWritesTupletsAndHairpinsAsTheStaffsSpanners) {
    TEmitterFixture f;
    for (const int x : {400, 430, 460, 520}) {
        ASSERT_NE(f.builder->AddStem(0, x, 4, 0, true, nullptr), nullptr);
        const int32_t head[4] = {x - 12, 930, x, 940};
        ASSERT_NE(f.builder->AddNote(0, 0, 0, head), nullptr);
    }
    TLongPage p({100});
    CLongSymbols& symbols = p.Bind();
    symbols.AddTuplet(Tuplet(1, 1, {385, 990, 425, 1000}, {435, 990, 475, 1000}, {426, 992, 434, 1000}, 3));
    symbols.AddArc(Arc(0, true, {380, 1010, 500, 1030}, 380, 1010, 500, 1030, kLongCrescendo));
    CBuilderEmitter emitter(*f.builder);
    symbols.EmitToScore(emitter, 0);
    f.builder->FinishPage();
    f.Staff()->RecomputeTrillsAndTuplets();
    const CTupletChunkData* tuplet = nullptr;
    const CLongChunkData* hairpin = nullptr;
    for (const auto& chunk : f.Staff()->GetLongChunks()) {
        if (const auto* t = dynamic_cast<const CTupletChunkData*>(chunk.get())) tuplet = t;
        if (dynamic_cast<const CHairpinChunkData*>(chunk.get()) != nullptr) hairpin = chunk.get();
    }
    ASSERT_NE(tuplet, nullptr);
    EXPECT_EQ(tuplet->GetActualCount(), 3);
    EXPECT_EQ(tuplet->GetNormalCount(), 2);
    EXPECT_EQ(tuplet->GetMemberCount(), 3);
    ASSERT_NE(hairpin, nullptr);
    EXPECT_EQ(hairpin->GetKind(), 1);
}

}  // namespace longsymbolstest
