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

}  // namespace symbolinktest
