#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/long/TupletNumbers.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "fixtures/recognition/signatures/TimePainter.h"

namespace endingstest {

constexpr int kWidth = 400;
constexpr int kHeight = 320;
constexpr int kSpace = 10;  // lines two pixels thick; a hollow head 12 wide, beams 5 thick

// Staves with their top lines at the rows given (x 20 to 380), bound to a localizer context as
// the symbol stage leaves it.
struct TEndingPage {
    qvtest::TPageBitmap page{kWidth, kHeight};
    std::vector<int> tops;
    std::unique_ptr<CPageRecognizer> recognizer;
    IPropertiesOwner settings;
    uint16_t size[2] = {kWidth, kHeight};

    explicit TEndingPage(std::vector<int> staveTops) : tops(std::move(staveTops)) {
        settings.CreateInternalSettings(false);
        for (int top : tops)
            for (int l = 0; l < 5; ++l) page.Fill(20, top + l * kSpace, 380, top + l * kSpace + 2);
    }
    // A line `thickness` rows thick from row y down, with hooks hanging from its ends by the
    // lengths given (0 none), two pixels wide.
    void Bracket(int left, int right, int y, int leftHook, int rightHook, int thickness = 2) {
        page.Fill(left, y, right, y + thickness);
        if (leftHook > 0) page.Fill(left, y, left + 2, y + leftHook);
        if (rightHook > 0) page.Fill(right - 2, y, right, y + rightHook);
    }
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
                stave.samples[k].x = int16_t(20 + 359 * k / (kMaxStaveSamples - 1));
                stave.samples[k].lineCount = 5;
                for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = int16_t(tops[i] + l * kSpace);
            }
        }
        CLocContext& context = recognizer->LocContext();
        context.BindPage(&table, page.bits.data(), &recognizer->Geometry(), &settings);
        for (size_t i = 0; i < tops.size(); ++i) context.SetStaveParams(int(i), table.records[i], size, 11, 12);
        return context.LongSymbols();
    }
};

TEST(EndingsTest, BracketLinesWithAHangingHookOverAStaveAreEndings) {
    struct TCase {
        const char* name;
        std::vector<int> tops;
        int left, right, y, leftHook, rightHook, thickness;
        bool found;
        int stave;
        bool leftFlag, rightFlag;
    } cases[] = {
        {"both hooks", {100}, 100, 220, 70, 20, 20, 2, true, 0, true, true},
        {"a first ending's left hook", {100}, 100, 220, 70, 20, 0, 2, true, 0, true, false},
        {"a last ending's right hook", {100}, 100, 220, 70, 0, 20, 2, true, 0, false, true},
        {"the shortest hooks", {100}, 100, 220, 70, 15, 15, 2, true, 0, true, true},
        {"hooks shorter than 1.5 spaces", {100}, 100, 220, 70, 14, 14, 2, false, 0, false, false},
        {"a hook reaching the top line", {100}, 100, 220, 80, 21, 0, 2, false, 0, false, false},
        {"a line within a space of the stave", {100}, 100, 220, 91, 0, 0, 2, false, 0, false, false},
        {"shorter than five heads", {100}, 100, 159, 70, 20, 20, 2, false, 0, false, false},
        {"five heads", {100}, 100, 160, 70, 20, 20, 2, true, 0, true, true},
        {"a beam, not a thin line", {100}, 100, 220, 70, 20, 20, 5, false, 0, false, false},
        {"below the last stave", {100}, 100, 220, 160, 20, 20, 2, false, 0, false, false},
        {"between two staves: the lower one's", {40, 170}, 100, 220, 130, 20, 20, 2, true, 1, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEndingPage p(c.tops);
        p.Bracket(c.left, c.right, c.y, c.leftHook, c.rightHook, c.thickness);
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        ASSERT_EQ(symbols.Endings().size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        const CEnding& e = *symbols.Endings()[0];
        EXPECT_EQ(e.stave, c.stave);
        EXPECT_EQ(e.leftHook, c.leftFlag);
        EXPECT_EQ(e.rightHook, c.rightFlag);
        EXPECT_EQ(e.rect, (TLongBox{c.left, c.y, c.right, c.y + std::max(c.leftHook, c.rightHook)}));
        // Blocks are no digits: no numbers are read.
        EXPECT_EQ(e.number, 0);
    }
}

// One line over two endings: the second one's hook hangs from inside it, alone or beside the
// first one's right hook; a line whose open end runs on in its top row alone is still an ending.
TEST(EndingsTest, AHookInsideALineStartsTheNextEnding) {
    struct TCase {
        const char* name;
        std::vector<int> hooks;  // columns of hooks hanging 20 rows inside the line 60 .. 300
        bool raggedEnd;
        std::vector<TLongBox> endings;
        std::vector<bool> rightHooks;
    } cases[] = {
        {"no hook inside", {}, false, {{60, 70, 300, 90}}, {false}},
        {"the second ending's hook", {180}, false, {{60, 70, 180, 90}, {180, 70, 300, 90}}, {false, false}},
        {"both endings' hooks side by side", {178, 182}, false, {{60, 70, 180, 90}, {182, 70, 300, 90}}, {true, false}},
        {"an open end a little longer in its top row", {}, true, {{60, 70, 303, 90}}, {false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEndingPage p({100});
        p.Bracket(60, 300, 70, 20, 0);
        for (const int x : c.hooks) p.page.Fill(x, 70, x + 2, 90);
        if (c.raggedEnd) p.page.Fill(300, 70, 303, 71);
        CLongSymbols& symbols = p.Bind();
        symbols.Find();
        ASSERT_EQ(symbols.Endings().size(), c.endings.size());
        for (size_t k = 0; k < c.endings.size(); ++k) {
            const CEnding& e = *symbols.Endings()[k];
            EXPECT_EQ(e.rect, c.endings[k]) << k;
            EXPECT_TRUE(e.leftHook) << k;
            EXPECT_EQ(e.rightHook, c.rightHooks[k]) << k;
        }
    }
}

// A beam over the stave with stems hanging from it to their heads: the stems the stem search
// located are no hooks.
TEST(EndingsTest, StemsHangingFromABeamAreNoHooks) {
    struct TCase {
        const char* name;
        bool leftStem, rightStem;
        bool found;
    } cases[] = {
        {"no stems", false, false, true},
        {"the left hook a stem", true, false, true},
        {"both hooks stems", true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEndingPage p({100});
        p.Bracket(100, 220, 70, 20, 20);
        CLongSymbols& symbols = p.Bind();
        CLocContext& context = p.recognizer->LocContext();
        for (const auto& [stem, x] : {std::pair{c.leftStem, 100}, std::pair{c.rightStem, 218}}) {
            if (!stem) continue;
            CLocStem chord(&context);
            chord.stem = TRect{x, 70, x + 2, 90};
            context.GetStave(0).InsertStem(context.GetStave(0).Count(), chord);
        }
        symbols.Find();
        ASSERT_EQ(symbols.Endings().size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        EXPECT_EQ(symbols.Endings()[0]->leftHook, !c.leftStem);
        EXPECT_TRUE(symbols.Endings()[0]->rightHook);
    }
}

TEST(EndingsTest, NumbersAreTheDigitsUnderTheLineLeftToRight) {
    const auto glyph = [](int left, int top, const char* label) { return TOcrGlyph{{left, top, left + 8, top + 14}, label}; };
    struct TCase {
        const char* name;
        std::vector<TOcrGlyph> glyphs;
        int32_t numbers;
    } cases[] = {
        {"1", {glyph(104, 75, "1")}, 1},
        {"1 and 2 side by side", {glyph(104, 75, "1"), glyph(116, 75, "2")}, 3},
        {"a capital I and an l are a 1", {glyph(104, 75, "_I")}, 1},
        {"an l", {glyph(104, 75, "l")}, 1},
        {"8 is the last", {glyph(104, 75, "8")}, 128},
        {"a 9 is passed over", {glyph(104, 75, "9"), glyph(116, 75, "2")}, 2},
        {"refused glyphs are passed over", {glyph(104, 75, "*3"), glyph(116, 75, "4")}, 8},
        {"the dot after a number", {glyph(104, 75, "1"), glyph(113, 85, "sd"), glyph(120, 75, "3")}, 5},
        {"two spaces right of the last digit", {glyph(104, 75, "1"), glyph(132, 75, "2")}, 1},
        {"two spaces below the top", {glyph(104, 92, "1")}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndingNumbersOf(c.glyphs, 102, 72, kSpace), c.numbers);
    }
}

// The bold figures of a music font (drawn as time-signature digits, 28 x 40 on staves of spacing
// 20) that the text classifier gives no ending number are read by the time signature's digit
// reader; what it read as a number stays, and a digit past 8, a dot or a glyph over three spaces
// tall keeps its label.
TEST(EndingsTest, BoldFiguresTheTextClassifierRefusesAreReadAsDigits) {
    struct TCase {
        char drawn;  // 0: a dot
        const char* label;
        const char* read;
    } cases[] = {
        {'1', "*1", "1"}, {'2', "_Z", "2"}, {'4', "*x", "4"}, {'5', "*S", "5"}, {'8', "*B", "8"},
        {'2', "3", "3"},  {'9', "*g", "*g"}, {0, "sd", "sd"},
        // a one with a flag and a foot, as LilyPond's number font sets it
        {'L', "*sa", "1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::TPageBitmap page(200, 120);
        if (c.drawn == 'L') {
            page.Fill(72, 40, 80, 80);  // the stem
            for (int k = 0; k < 12; ++k) page.Fill(70 - k, 41 + k, 73 - k, 43 + k);  // the flag
            page.Fill(62, 72, 90, 80);  // the foot
        } else if (c.drawn != 0) {
            qvtest::DrawTimeDigit(page, c.drawn, 60, 40);
        } else {
            page.Fill(70, 70, 76, 76);
        }
        auto recognizer = page.Read();
        // The glyph's box is its ink's.
        TLongBox box{200, 120, 0, 0};
        const CRleImage& image = recognizer->RleImage();
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                int16_t s = int16_t(x), e = 0;
                if (image.GetRowRunAt(s, e, y) != 0) continue;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
            }
        std::vector<TOcrGlyph> glyphs = {{box, c.label}};
        ReadBoldFigures(*recognizer, glyphs, 20);
        EXPECT_EQ(glyphs[0].label, c.read);
    }
}

}  // namespace endingstest
