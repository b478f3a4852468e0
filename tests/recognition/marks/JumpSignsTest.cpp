// Segno and coda signs above the measure starts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/classify/GlyphModels.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/marks/MarkGlyphs.h"
#include "tests/support/TestPaths.h"

namespace {

using marktest::kSpace;
using marktest::TPen;
using qvtest::TPageBitmap;

constexpr int kJumpStaveTop = 140;

const TSymbolModel* JumpModel() {
    static const std::unique_ptr<TSymbolModel> model = [] {
        std::string message;
        return LoadSymbolModel(std::string(qvtest::kSourceDir) + "/resources/models/jump-signs.model", message);
    }();
    return model.get();
}

// A stave (lines at 140 … 220) with the signs drawn above it; the upper band of a measure starting
// at x runs from two stave heights above the top line down to it.
struct TJumpPage {
    TPageBitmap page{600, 300};
    TStaveTable table{};
    IPropertiesOwner settings;
    std::unique_ptr<CPageRecognizer> recognizer;
    std::unique_ptr<CLocContext> context;
    TJumpPage() {
        qvtest::AddDrawnStave(table, page, 10, 590, kJumpStaveTop, kSpace);
    }
    void Draw(const std::function<void(TPen&)>& draw) {
        TPen pen{page, 0, 0};
        draw(pen);
    }
    CLocContext& Read() {
        recognizer = page.Read();
        context = std::make_unique<CLocContext>(&recognizer->RleImage(), nullptr, nullptr);
        context->BindPage(&table, page.bits.data(), &page.geometry, &settings);
        context->SetJumpModel(JumpModel());
        return *context;
    }
    static TShortRect Band(int x, int width = 200) {
        return {int16_t(x), int16_t(kJumpStaveTop - 160), int16_t(x + width), int16_t(kJumpStaveTop)};
    }
};

// A note on two ledger lines above a stave with its sharp, its stem down through the stave's top
// three lines, as the jump-sign window's blob grows over it on a scanned LilyPond page (cut out, 63
// by 124 pixels), drawn with its top left corner at (left, top).
void DrawLedgerSharp(TPen& pen, int left, int top) {
    ASSERT_TRUE(pen.page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/ledger-sharp-cutout.pbm", left, top));
}

TEST(JumpSignsTest, SegnoAndCodaAboveAMeasureStartAreFound) {
    ASSERT_NE(JumpModel(), nullptr);
    const struct {
        const char* name;
        std::function<void(TPen&)> draw;
        int32_t label;
    } cases[] = {
        {"coda", [](TPen& p) { marktest::DrawCoda(p, 100, 90); }, 'C'},
        {"segno", [](TPen& p) { marktest::DrawSegno(p, 100, 90); }, 'S'},
        {"a plain ring", [](TPen& p) { p.Ring(100, 90, 14, 17, 4); }, 0},
    };
    for (const auto& c : cases) {
        TJumpPage j;
        j.Draw(c.draw);
        CLocContext& context = j.Read();
        context.FindJumpSigns(TJumpPage::Band(90), 0);
        ASSERT_EQ(context.Jumps().GetCount(), c.label ? 1 : 0) << c.name;
        if (c.label) EXPECT_EQ(context.Jumps().GetItem(0).value, c.label) << c.name;
    }
}

// MuseScore's segno (cut out of a 300 dpi page, staff space 21): its strokes are thin, so its
// columns fall apart into runs, and their rows into pieces lower than a sign; each piece stands
// for the sign it belongs to.
TEST(JumpSignsTest, ASegnoOfThinStrokesIsFoundFromItsPieces) {
    TJumpPage j;
    j.table.records[0].spacing = 21;
    j.Draw([](TPen& p) {
        ASSERT_TRUE(p.page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/thin-segno-cutout.pbm",
                                 100, 46));
    });
    CLocContext& context = j.Read();
    context.FindJumpSigns(TJumpPage::Band(90), 0);
    ASSERT_EQ(context.Jumps().GetCount(), 1);
    EXPECT_EQ(context.Jumps().GetItem(0).value, 'S');
    // The whole sign, its right and bottom edges inclusive as the blob grew.
    const int32_t* rect = context.Jumps().GetItem(0).rect;
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{103, 49, 136, 98}));
}

TEST(JumpSignsTest, BlobsTooLowOrReachingTooFarAreRefusedBeforeTheClassifier) {
    const struct {
        const char* name;
        std::function<void(TPen&)> draw;
        TShortRect blob;
        bool found;
    } cases[] = {
        {"coda", [](TPen& p) { marktest::DrawCoda(p, 100, 90); }, {79, 65, 121, 115}, true},
        {"1.4 S tall", [](TPen& p) { marktest::DrawCoda(p, 100, 90); }, {79, 65, 121, 93}, false},
        {"a slur through it", [](TPen& p) { marktest::DrawCoda(p, 100, 90), p.Bar(100, 89, 300, 92); }, {79, 65, 121, 115},
         false},
        {"a ring and a bar", [](TPen& p) { p.Ring(100, 90, 14, 17, 4), p.Bar(79, 89, 122, 92); }, {79, 65, 121, 115}, false},
    };
    for (const auto& c : cases) {
        TJumpPage j;
        j.Draw(c.draw);
        CLocContext& context = j.Read();
        EXPECT_EQ(context.RecognizeJumpSign(c.blob, 0), c.found) << c.name;
        EXPECT_EQ(context.Jumps().GetCount(), c.found ? 1 : 0) << c.name;
    }
}

// The classifier takes the sharp with its note for a coda, and the sharp's upright is as long as a
// coda's; but no cross bar spans the blob's middle. (The page's staff space, 21 pixels.)
TEST(JumpSignsTest, ASharpWithItsNoteOnLedgerLinesIsNoCoda) {
    TJumpPage j;
    j.table.records[0].spacing = 21;
    j.Draw([](TPen& p) { DrawLedgerSharp(p, 70, 4); });
    CLocContext& context = j.Read();
    EXPECT_FALSE(context.RecognizeJumpSign({70, 4, 133, 70}, 0));
    EXPECT_EQ(context.Jumps().GetCount(), 0);
}

TEST(JumpSignsTest, ALargerSignReplacesTheItemItMeetsAndASmallerOneIsDropped) {
    for (bool larger : {true, false}) {
        TJumpPage j;
        j.Draw([](TPen& p) { marktest::DrawCoda(p, 100, 90); });
        CLocContext& context = j.Read();
        const int32_t item[4] = {90, 80, larger ? 110 : 150, larger ? 100 : 150};
        context.Jumps().AppendItem(0, item, 'S');
        EXPECT_EQ(context.RecognizeJumpSign({79, 65, 121, 115}, 0), larger) << larger;
        ASSERT_EQ(context.Jumps().GetCount(), 1) << larger;
        EXPECT_EQ(context.Jumps().GetItem(0).value, larger ? 'C' : 'S') << larger;
    }
}

TEST(JumpSignsTest, WindowsEndAtTheirRightEdgeAndDoNotScanTwice) {
    TJumpPage j;
    j.Draw([](TPen& p) { marktest::DrawCoda(p, 100, 90); });
    CLocContext& context = j.Read();
    // The window of a narrow measure at 0 ends 4 S past its start, at 80, in the coda's left side:
    // that run is not examined.
    context.FindJumpSigns(TJumpPage::Band(0, 60), 0);
    EXPECT_EQ(context.Jumps().GetCount(), 0);
    // The next measure's window starts right of it and finds the coda.
    context.FindJumpSigns(TJumpPage::Band(90), 0);
    EXPECT_EQ(context.Jumps().GetCount(), 1);
    // Its columns are not scanned again: no second item, nothing replaced.
    context.FindJumpSigns(TJumpPage::Band(90), 0);
    EXPECT_EQ(context.Jumps().GetCount(), 1);
}

// A sign printed over the middle of its measure, where the note it marks stands: the window runs
// to the measure's end. There, ink that runs on to the window's foot, half a space over the stave,
// goes down towards it (a note on ledger lines, a stem) and is no sign.
TEST(JumpSignsTest, ASignOverTheMiddleOfAMeasureIsFoundButNotInkRunningDownToTheStave) {
    const struct {
        const char* name;
        std::function<void(TPen&)> draw;
        int32_t label;
    } cases[] = {
        {"segno", [](TPen& p) { marktest::DrawSegno(p, 250, 80); }, 'S'},
        {"coda", [](TPen& p) { marktest::DrawCoda(p, 250, 80); }, 'C'},
        {"a coda's upright down to the foot", [](TPen& p) { marktest::DrawCoda(p, 250, 80), p.Bar(248, 80, 252, 131); }, 0},
    };
    for (const auto& c : cases) {
        TJumpPage j;
        j.Draw(c.draw);
        CLocContext& context = j.Read();
        context.FindJumpSigns(TJumpPage::Band(90), 0);
        ASSERT_EQ(context.Jumps().GetCount(), c.label ? 1 : 0) << c.name;
        if (c.label) EXPECT_EQ(context.Jumps().GetItem(0).value, c.label) << c.name;
    }
}

}  // namespace
