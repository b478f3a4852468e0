#include <gtest/gtest.h>

#include "recognition/driver/TextRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/ocr/OcrGuess.h"
#include "tests/recognition/long/LongDrawnPage.h"

namespace symbolinktest {

// A 20 x 20 block of ink below a stave; the trash manager holds a located symbol over part of it,
// which MarkRecognized paints out of the page.
TEST(SymbolInkTest, AWordIsMusicWhenAtLeastHalfItsInkWasLocatedAsSymbols) {
    struct TCase {
        int32_t located[4];  // the located symbol's rectangle
        int32_t percent;     // of the block's ink painted out
        bool music;
    } const cases[] = {{{300, 200, 320, 220}, 100, true},
                       {{300, 200, 310, 220}, 50, true},
                       {{300, 200, 309, 220}, 45, false},
                       {{400, 200, 420, 220}, 0, false}};
    for (const TCase& c : cases) {
        TLongDrawnPage page({100});
        page.page.Fill(300, 200, 320, 220);
        page.Bind();
        CLocContext& context = page.Context();
        COcrGuess word;
        word.SetRect(TRect{295, 195, 325, 225});
        const int32_t rect[4] = {295, 195, 325, 225};
        EXPECT_EQ(context.PaintedInkPercent(rect), 0);  // nothing painted out before the pass
        context.Trash().AddItem(0, c.located, 0);
        context.MarkRecognized();
        EXPECT_EQ(context.PaintedInkPercent(rect), c.percent) << c.located[2];
        EXPECT_EQ(IsSymbolInk(context, word), c.music) << c.located[2];
    }
}

// A word read over a located mark: a word no longer than the mark is the mark, never a second one.
TEST(SymbolInkTest, AWordNoLongerThanTheMarkUnderItIsThatMark) {
    struct TCase {
        bool pedal;
        int kind;
        const char* word;
        bool mark;
    } const cases[] = {{false, kFFF, "fff", true},  {false, kFFF, "ffff", false}, {false, kPPP, "ppp", true},
                       {false, kMF, "mf", true},    {false, kMF, "mfz", false},   {false, kFP, "fp", false},
                       {true, 0, "Ped", true},      {true, 0, "Pedal", false}};
    for (const TCase& c : cases) {
        TLongDrawnPage page({100});
        page.Bind();
        CLocContext& context = page.Context();
        const int32_t item[4] = {300, 200, 340, 230};
        (c.pedal ? context.Pedal(c.kind) : context.Dynamics(c.kind)).AddItemRect(0, item);
        COcrGuess word;
        word.label = c.word;
        word.SetRect(TRect{330, 195, 380, 235});
        EXPECT_EQ(IsDynamicsOrPedalWord(context, word), c.mark) << c.word;
    }
}

// "mp" read inside "empty": the mark paints out most of the word's ink, but letters stand beside it
// unpainted, so the word is text around the mark (and the cleanup may take the mark away); a word
// that is the mark alone, or whose other letters were located as symbols too, is music.
TEST(SymbolInkTest, AWordWithUnpaintedLettersBesideADynamicIsText) {
    const struct {
        const char* name;
        int32_t word[4];
        const char* text;
        bool trash;  // the letters beside the mark located as a symbol as well
        bool dynamic;
        bool around;
    } cases[] = {
        {"letters on both sides", {276, 196, 354, 222}, "empty", false, true, true},
        {"the mark alone", {293, 196, 327, 222}, "empty", false, true, false},
        {"letters located too", {276, 196, 354, 222}, "empty", true, true, false},
        {"no mark", {276, 196, 354, 222}, "empty", false, false, false},
        // ink misread across a mark and the symbols beside it
        {"a text without the mark's", {276, 196, 354, 222}, "*@f*", false, true, false},
    };
    for (const auto& c : cases) {
        TLongDrawnPage page({100});
        page.page.Fill(280, 204, 290, 216);  // e
        page.page.Fill(295, 200, 325, 220);  // mp
        page.page.Fill(330, 200, 350, 218);  // ty
        page.Bind();
        CLocContext& context = page.Context();
        const int32_t mark[4] = {295, 200, 325, 220};
        if (c.dynamic) context.Dynamics(kMP).AddItemRect(0, mark);
        if (c.trash) {
            const int32_t e[4] = {280, 204, 290, 216}, ty[4] = {330, 200, 350, 218};
            context.Trash().AddItem(0, e, 0);
            context.Trash().AddItem(0, ty, 0);
        }
        context.MarkRecognized();
        EXPECT_EQ(context.IsWordAroundDynamic(c.word, c.text), c.around) << c.name;
    }
}

}  // namespace symbolinktest
