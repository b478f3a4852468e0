// The dynamics and pedal marks among the free blobs: candidate normalization, the letter tests,
// the managers' decisions and what reaches the score.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/DynamicsChecker.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/recognition/marks/MarkGlyphs.h"
#include "tests/support/TestPaths.h"

namespace {

using marktest::kSpace;
using marktest::TPen;
using qvtest::TPageBitmap;

constexpr int kStaveTop = 60;

// A page with one stave (lines at 60 … 140) and the marks drawn below it.
struct TMarkPage {
    TPageBitmap page;
    TStaveTable table{};
    IPropertiesOwner settings;
    std::unique_ptr<CPageRecognizer> recognizer;
    std::unique_ptr<CLocContext> context;
    int space;
    explicit TMarkPage(int height = 320, int staffSpace = kSpace) : page(600, height), space(staffSpace) {
        AddStave(kStaveTop);
    }
    // A stave with its top line at `top`; `joined` puts it in the system of the stave before.
    void AddStave(int top, bool joined = false) {
        if (joined) {
            table.records[table.staveCount - 1].systemFlags |= kStaveJoinedBelow;
        }
        TStaveRecord& s = qvtest::AddDrawnStave(table, page, 10, 590, top, space);
        if (joined) s.systemFlags |= kStaveJoinedAbove;
    }
    void Draw(const std::function<void(TPen&)>& draw, int baseline = 220) {
        TPen pen{page, baseline};
        draw(pen);
    }
    CLocContext& Read() {
        recognizer = page.Read();
        context = std::make_unique<CLocContext>(&recognizer->RleImage(), nullptr, nullptr);
        context->BindPage(&table, page.bits.data(), &page.geometry, &settings);
        return *context;
    }
};

// The managers that took each drawn mark, and the candidate's box.
TEST(DynamicsCheckerTest, EachDrawnMarkGoesToItsManager) {
    using marktest::DrawF;
    using marktest::DrawM;
    using marktest::DrawP;
    const struct {
        const char* name;
        std::function<void(TPen&)> draw;
        int manager;
    } cases[] = {
        {"p", [](TPen& p) { DrawP(p, 100); }, kP},
        {"f", [](TPen& p) { DrawF(p, 100); }, kF},
        {"pp", [](TPen& p) { DrawP(p, 100), DrawP(p, 128); }, kPP},
        {"mp", [](TPen& p) { DrawM(p, 100), DrawP(p, 140); }, kMP},
        {"ff", [](TPen& p) { DrawF(p, 100), DrawF(p, 122); }, kFF},
        {"fp", [](TPen& p) { DrawF(p, 100), DrawP(p, 126); }, kFP},
        // runs of letters wider than one mark's 4 S
        {"ppp", [](TPen& p) { DrawP(p, 100), DrawP(p, 128), DrawP(p, 156); }, kPPP},
        {"pppp", [](TPen& p) { DrawP(p, 100), DrawP(p, 128), DrawP(p, 156), DrawP(p, 184); }, kPPPP},
        {"fff", [](TPen& p) { DrawF(p, 100), DrawF(p, 122), DrawF(p, 144); }, kFFF},
        {"ffff", [](TPen& p) { DrawF(p, 100), DrawF(p, 122), DrawF(p, 144), DrawF(p, 166); }, kFFFF},
        {"mpp is no run", [](TPen& p) { DrawM(p, 100), DrawP(p, 140), DrawP(p, 168); }, -1},
        {"fpp is no run", [](TPen& p) { DrawF(p, 100), DrawP(p, 126), DrawP(p, 154); }, -1},
        // a ring and its upright are three even strokes too, but the upright alone reaches below
        {"a coda is no run",
         [](TPen& p) {
             p.shear = 0;
             p.Ring(140, 205, 20, 20, 4);
             p.Bar(138, 177, 142, 234);
             p.Bar(112, 204, 169, 207);
         },
         -1},
        {"a wide bar", [](TPen& p) { p.Bar(100, 190, 200, 225); }, -1},
        {"m alone", [](TPen& p) { DrawM(p, 100); }, -1},
        {"a bar", [](TPen& p) { p.Bar(100, 200, 150, 210); }, -1},
    };
    for (const auto& c : cases) {
        TMarkPage m;
        m.Draw(c.draw);
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {90, 170, 260, 250};
        EXPECT_EQ(checker.Check(blob, 0), c.manager >= 0) << c.name;
        for (int k = 0; k <= kSFZ; ++k) EXPECT_EQ(context.Dynamics(k).GetCount(), k == c.manager ? 1 : 0) << c.name << k;
        // The same blob again is a visited candidate, and one meeting an item is refused.
        EXPECT_FALSE(checker.Check(blob, 0)) << c.name;
    }
}

// Marks cut out of 300 dpi scans of engraved pages (staff space 21), pasted under the stave, and
// the part of each that the blob scan offered. LilyPond's italic f leans so far that its upper
// half lies right of its tail; the first p of a run, and LilyPond's p, carry a spur left of the
// stem down to the middle of the bowl.
TEST(DynamicsCheckerTest, EngravedMarksGoToTheirManagers) {
    const struct {
        const char* file;
        int blob[4];  // relative to the cut-out's top left corner
        int manager;
    } cases[] = {
        {"lilypond-f-cutout.pbm", {4, 43, 9, 55}, kF},
        {"lilypond-p-cutout.pbm", {10, 3, 30, 39}, kP},
        {"lilypond-ppp-cutout.pbm", {6, 35, 8, 38}, kPPP},
        {"musescore-ppp-cutout.pbm", {9, 2, 26, 36}, kPPP},
        {"lilypond-mf-cutout.pbm", {31, 4, 65, 56}, kMF},  // under the end of a stem
        {"musescore-fp-cutout.pbm", {3, 43, 11, 54}, kFP},
        {"lilypond-sf-cutout.pbm", {14, 8, 50, 45}, kSF},
        {"musescore-sf-cutout.pbm", {2, 2, 52, 50}, kSF},
        {"lilypond-sfz-cutout.pbm", {5, 6, 68, 48}, kSFZ},
        {"musescore-sfz-cutout.pbm", {1, 2, 60, 50}, kSFZ},
        // a tuplet's 6 beside its bracket's hook: a bowl and an upright, but the upright is right
        // of the bowl and alone reaches the bottom
        {"musescore-tuplet-six-cutout.pbm", {5, 3, 36, 39}, -1},
        // an accordion register (a ring crossed by two bars, with three dots): three even strokes
        // through its middle, but no run of letters slants from a tail at the bottom left to a
        // hook at the top right
        {"lilypond-register-cutout.pbm", {3, 10, 16, 59}, -1},
    };
    constexpr int kLeft = 100, kTop = 160;
    for (const auto& c : cases) {
        TMarkPage m(320, 21);
        ASSERT_TRUE(m.page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/" + c.file, kLeft, kTop))
            << c.file;
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {kLeft + c.blob[0], kTop + c.blob[1], kLeft + c.blob[2], kTop + c.blob[3]};
        EXPECT_EQ(checker.Check(blob, 0), c.manager >= 0) << c.file;
        for (int k = 0; k <= kSFZ; ++k)
            EXPECT_EQ(context.Dynamics(k).GetCount(), k == c.manager ? 1 : 0) << c.file << " manager " << k;
    }
}

TEST(DynamicsCheckerTest, CandidatesFarFromTheStavesOrAcrossTheBottomLineAreRefused) {
    const struct {
        const char* name;
        int baseline;
        bool taken;
    } cases[] = {
        {"below the stave", 220, true},
        {"across the bottom line", 150, false},  // the bottom line is at 140
        {"more than 4 S below the last stave", 290, false},
    };
    for (const auto& c : cases) {
        TMarkPage m;
        m.Draw([](TPen& p) { marktest::DrawF(p, 100); }, c.baseline);
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {90, c.baseline - 50, 160, std::min(c.baseline + 20, 320)};
        EXPECT_EQ(checker.Check(blob, 0), c.taken) << c.name;
    }
}

// An f in the gap between two staves, the scan's nearest stave being the lower one: a mark of the
// gap stands under the stave it belongs to, unless it is much nearer the stave below or the two
// staves are of different systems. The upper stave's lines are 60 … 140, the lower's 300 … 380.
TEST(DynamicsCheckerTest, AMarkBetweenTwoStavesOfASystemIsTheUpperOnes) {
    const struct {
        const char* name;
        int baseline;  // the f reaches from 40 above to 14 below it
        bool joined;
        int stave;
    } cases[] = {
        {"below the middle of the gap", 250, true, 0},   // 68 under the upper, 36 over the lower
        {"close above the lower stave", 270, true, 1},   // 88 and 16
        {"staves of two systems", 250, false, 1},
    };
    for (const auto& c : cases) {
        TMarkPage m(440);
        m.AddStave(300, c.joined);
        m.Draw([](TPen& p) { marktest::DrawF(p, 100); }, c.baseline);
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {90, c.baseline - 50, 160, c.baseline + 20};
        ASSERT_TRUE(checker.Check(blob, 1)) << c.name;
        ASSERT_EQ(context.Dynamics(kF).GetCount(), 1) << c.name;
        EXPECT_EQ(context.Dynamics(kF).GetItem(0).stave, c.stave) << c.name;
    }
}

// The letter tests on their own: a p passes the p test, an m the m test; each refuses the other.
TEST(DynamicsLetterTest, PAndMTestsTellTheLettersApart) {
    TMarkPage m;
    m.Draw([](TPen& p) { marktest::DrawP(p, 100), marktest::DrawM(p, 200); });
    m.Read();
    CMarkPixels px(&m.recognizer->RleImage());
    CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, nullptr);
    int32_t p[4] = {90, 170, 160, 250}, mm[4] = {190, 170, 260, 250};
    ASSERT_TRUE(checker.Normalize(p, 0));
    ASSERT_TRUE(checker.Normalize(mm, 0));
    // The m test reads the left half of its rectangle: an m's rectangle twice as wide.
    int32_t wideM[4] = {mm[0], mm[1], 2 * mm[2] - mm[0], mm[3]};
    EXPECT_TRUE(marks::PTest(px, p, kSpace));
    EXPECT_FALSE(marks::PTest(px, mm, kSpace));
    EXPECT_TRUE(marks::MTest(px, wideM, kSpace));
    EXPECT_FALSE(marks::MTest(px, p, kSpace));
}

// A run of f's leans from a low tail at its left edge to a high hook at its right edge: a low mark
// right of the last hook is no such edge, and neither is a column without ink beside it.
TEST(DynamicsLetterTest, AnFRunLeansOnTheInkOfItsEdges) {
    const struct {
        const char* name;
        bool lowMark;
        int widen;  // empty columns added at the right
        bool run;
    } cases[] = {
        {"fff", false, 0, true},
        {"fff with a low mark at its right", true, 0, false},
        {"the same with an empty right edge", true, 3, false},
    };
    for (const auto& c : cases) {
        TMarkPage m;
        m.Draw([&c](TPen& p) {
            marktest::DrawF(p, 100), marktest::DrawF(p, 122), marktest::DrawF(p, 144);
            if (c.lowMark) p.Bar(190, 223, 195, 228);
        });
        m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, nullptr);
        int32_t r[4] = {90, 170, 260, 250};
        ASSERT_TRUE(checker.Normalize(r, 0, CDynamicsChecker::kWidestRun)) << c.name;
        r[2] += c.widen;
        EXPECT_EQ(marks::FRunTest(checker.Pixels(), r, kSpace, 3), c.run) << c.name;
    }
}

TEST(DynamicsEmitTest, EveryManagerWritesItsLevel) {
    TMarkPage m;
    CLocContext& context = m.Read();
    const int32_t r[4] = {100, 200, 140, 230};
    for (int k = 0; k <= kSFZ; ++k) context.Dynamics(k).AddItemRect(0, r);
    context.Pedal(0).AddItemRect(1, r);
    context.Pedal(1).AddItemRect(1, r);
    qvtest::TRecordingEmitter emitter;
    context.EmitToScore(emitter, 0);
    std::vector<std::string> marks;
    for (const std::string& call : emitter.calls)
        if (call.rfind("dynamics", 0) == 0 || call.rfind("pedalmark", 0) == 0) marks.push_back(call);
    // pedal down and release; then pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf and sfz (the
    // codes' levels): none of the marks painted out of the page is lost.
    EXPECT_EQ(marks, (std::vector<std::string>{"pedalmark 100 1", "pedalmark 100 0", "dynamics 100 13",
                                               "dynamics 100 3", "dynamics 100 4", "dynamics 100 5", "dynamics 100 6",
                                               "dynamics 100 15", "dynamics 100 7", "dynamics 100 8", "dynamics 100 9",
                                               "dynamics 100 10", "dynamics 100 14", "dynamics 100 11",
                                               "dynamics 100 12"}));
    EXPECT_EQ(CDynamicSymbol::LevelOfCode(16508), 3);
    EXPECT_EQ(CDynamicSymbol::LevelOfCode(16555), 14);
    EXPECT_EQ(CDynamicSymbol::LevelOfCode(1), 5);
}

// Words the reader read over dynamics items: an item goes when the word is longer than its mark.
TEST(DynamicsInWordsTest, ItemsInsideLongerWordsAreDropped) {
    const struct {
        int manager;
        const char* word;
        bool kept;
        int rect[4] = {130, 195, 200, 235};  // the word's
    } cases[] = {
        {kPP, "pp", true},   {kPP, "poco", false}, {kFFF, "fff", true}, {kFFF, "ffff", false},
        {kP, "p", true},     {kP, "pi", false},    {kMF, "mf", true},   {kMF, "mfz", false},
        {kFP, "fpppp", true},  // fp is never asked
        // words of the line under the mark that reach up to it ("p" over "subito", "f" over "molto")
        {kP, "subito", true, {105, 229, 190, 260}}, {kF, "molto", true, {90, 226, 190, 250}},
    };
    for (const auto& c : cases) {
        TMarkPage m;
        CLocContext& context = m.Read();
        const int32_t item[4] = {100, 200, 140, 230};
        context.Dynamics(c.manager).AddItemRect(0, item);
        std::vector<CLocContext::TWord> words = {{{c.rect[0], c.rect[1], c.rect[2], c.rect[3]}, c.word}};
        context.DropDynamicsInWords(words);
        EXPECT_EQ(context.Dynamics(c.manager).GetCount(), c.kept ? 1 : 0) << c.word;
        if (!c.kept) EXPECT_EQ(words[0].rect[0], 100) << c.word;  // the word's rectangle became the item's
    }
}

TEST(DynamicsInWordsTest, TextOverAMarkIsItsTextOnlyWhenNoLonger) {
    TMarkPage m;
    CLocContext& context = m.Read();
    const int32_t item[4] = {100, 200, 140, 230};
    context.Dynamics(kMF).AddItemRect(0, item);
    const int32_t fp[4] = {300, 200, 340, 230};
    context.Dynamics(kFP).AddItemRect(0, fp);
    int32_t r[4] = {130, 220, 160, 240};
    EXPECT_TRUE(context.IsDynamicsOrPedalText(r, "mf"));
    int32_t longer[4] = {130, 220, 160, 240};
    EXPECT_FALSE(context.IsDynamicsOrPedalText(longer, "mfz"));
    EXPECT_EQ(longer[0], 100);
    // Touching edges count; fp is not asked.
    int32_t touching[4] = {140, 230, 150, 240};
    EXPECT_TRUE(context.FindDynamicsOrPedal(touching));
    int32_t onFp[4] = {310, 210, 320, 220};
    EXPECT_FALSE(context.FindDynamicsOrPedal(onFp));
}

}  // namespace
namespace {

// "Ped" and its star go to the pedal managers only with the Pedals option on.
TEST(PedalMarksTest, PedAndStarAreTakenWhenThePedalsOptionIsOn) {
    const struct {
        const char* name;
        std::function<void(TPen&)> draw;
        bool option;
        int ped, star;
    } cases[] = {
        {"Ped", [](TPen& p) { marktest::DrawPed(p, 100); }, true, 1, 0},
        {"star", [](TPen& p) { marktest::DrawStar(p, 110, 210); }, true, 0, 1},
        {"Ped, option off", [](TPen& p) { marktest::DrawPed(p, 100); }, false, 0, 0},
        {"star, option off", [](TPen& p) { marktest::DrawStar(p, 110, 210); }, false, 0, 0},
        {"a small star", [](TPen& p) { marktest::DrawStar(p, 110, 210, 6, 4); }, true, 0, 0},
        {"Ped above its stave", [](TPen& p) { marktest::DrawPed(p, 100); }, true, 0, 0},
    };
    for (const auto& c : cases) {
        TMarkPage m;
        m.settings.CreateInternalSettings(false);
        m.settings.AddBool(CDynamicsChecker::kOptionPedals, false, c.option);
        const bool above = std::string(c.name) == "Ped above its stave";
        m.Draw(c.draw, above ? 50 : 220);
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {90, above ? 5 : 170, 230, above ? 59 : 250};
        checker.Check(blob, 0);
        EXPECT_EQ(context.Pedal(0).GetCount(), c.ped) << c.name;
        EXPECT_EQ(context.Pedal(1).GetCount(), c.star) << c.name;
    }
}

}  // namespace
