/*
 * Checks with GoogleTest how symbols placed at one position of a measure derive their numbers:
 * tempo, volume, width, tool and hit area. Table-driven cases build a lone chunk and compare its
 * getters with one row. Cases that need undo, a score default or an x coordinate put the chunk
 * into a small score first, through a transaction or by handing it to a measure. Program settings
 * reach the chunks through a scope object rather than an argument, so that scope must still be
 * alive when the getters run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// The result is the marked tempo times the beat's length, divided by a quarter's length. A dotted
// quarter at 80 gives 80 * 3 / 2 = 120, and an eighth at 240 gives 240 / 2 = 120.
TEST(TempoMark, QuarterTempoFollowsTheBeat) {
    struct Case {
        int32_t beatUnit;
        int32_t dots;
        int32_t bpm;
        int32_t quarterBpm;
    };
    const Case cases[] = {
        {4, 0, 120, 120},  // the default mark
        {4, 1, 80, 120},   // dotted quarter
        {3, 0, 60, 120},   // half
        {5, 0, 240, 120},  // eighth
        {0, 0, 96, 96},    // beat unit 0 is a quarter
        {4, 2, 64, 112},   // double-dotted quarter: 7/4 of a quarter
    };
    for (const Case& c : cases) {
        CTempoMarkChunk mark(1);
        mark.SetTempo(c.beatUnit, c.dots, c.bpm, true);
        EXPECT_EQ(mark.GetQuarterTempo(), c.quarterBpm) << c.beatUnit << "/" << c.dots;
    }
    // A mark that was never given a tempo must already agree with the first row of the table and
    // be shown.
    CTempoMarkChunk fresh(1);
    EXPECT_EQ(fresh.GetQuarterTempo(), 120);
    EXPECT_TRUE(fresh.IsShown());
    EXPECT_EQ(fresh.GetVerticalPosition(), 0x8800C00);
}

// A quarter lasts 0x4000 and each step up in beat unit halves the length, so unit 1 is 0x20000 and
// unit 9 is 0x20000 >> 8 = 0x200. A first dot adds half the beat: 0x4000 + 0x2000 = 0x6000. Unit 0
// counts as a quarter, as it does for the quarter tempo.
TEST(TempoMark, BeatDurationAndFraction) {
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(4, 0), 0x4000);
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(4, 1), 0x6000);
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(1, 0), 0x20000);
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(0, 0), 0x4000);
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(9, 0), 0x200);
    // Out-of-range values stay inside the table instead of shifting past the word.
    EXPECT_EQ(CTempoMarkChunk::GetBeatDuration(40, 60), CTempoMarkChunk::GetBeatDuration(9, 6));

    struct Case {
        int32_t beatUnit;
        int32_t dots;
        int32_t numerator;
        int32_t denominator;
    };
    // The fraction is the beat as part of a whole note, dots included: 1/4 + 1/8 = 3/8 with one
    // dot, and 1/16 more for 7/16 with two.
    for (const Case& c : {Case{4, 0, 1, 4}, Case{4, 1, 3, 8}, Case{4, 2, 7, 16}, Case{3, 0, 1, 2}}) {
        CTempoMarkChunk mark(1);
        mark.SetTempo(c.beatUnit, c.dots, 100, true);
        int32_t n = 0;
        int32_t d = 0;
        mark.GetBeatFraction(n, d);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
}

TEST(TempoMark, QuarterTempoSetOnAHalfNoteMarkStoresHalfBeats) {
    qvtest::TColumnScore s(1, 1);
    CTempoMarkChunk* mark = nullptr;
    // Creation and the first tempo share one transaction, and the later change gets its own, so
    // that a single Undo takes back just that change.
    s.Transaction().Begin(44096);
    mark = CTempoMarkChunk::CreateTempoMark(&s.Transaction(), s.Measure(0, 0), 0x1000,
                                            static_cast<uint32_t>(s.Transaction().NextObjectId()));
    ASSERT_NE(mark, nullptr);
    mark->SetTempoUndoable(&s.Transaction(), 3, 0, 40);
    s.Transaction().Commit();
    s.Transaction().Begin(44116);
    // The beat unit stays a half note and the number is converted: 120 quarters a minute are 60
    // half notes a minute.
    EXPECT_TRUE(mark->SetQuarterTempoUndoable(&s.Transaction(), 120));
    s.Transaction().Commit();
    EXPECT_EQ(mark->GetBeatUnit(), 3);
    EXPECT_EQ(mark->GetBeatsPerMinute(), 60);
    // Undo must return to 40, the tempo committed by the first transaction, not to the default of
    // a new mark.
    ASSERT_TRUE(s.doc.GetHistory().Undo());
    EXPECT_EQ(mark->GetBeatsPerMinute(), 40);
}

TEST(TempoWord, KindsWidthsToolsAndTempos) {
    struct Case {
        int32_t kind;
        // The kind after the constructor has forced it into 1 to 9, so 0 and -4 become 1, and 12
        // becomes 9.
        int32_t storedKind;
        int32_t width;
        int32_t tool;
        int32_t tempo;
    };
    const Case cases[] = {
        {1, 1, 5, 16518, 30}, {2, 2, 5, 16519, 60},  {3, 3, 6, 16520, 90},    {4, 4, 7, 16521, 120},
        {5, 5, 6, 16522, 150}, {6, 6, 8, 16523, 180}, {7, 7, 5, 16524, 210},  {8, 8, 10, 16525, 240},
        {9, 9, 6, 16562, 0},   {0, 1, 5, 16518, 30},  {-4, 1, 5, 16518, 30}, {12, 9, 6, 16562, 0},
    };
    // Kinds 1 to 8 have a built-in tempo of 30 times the kind, so kind 4 gives 120. Kind 9 has
    // none and reports 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CTempoSymbolChunk word(1, c.kind);
        EXPECT_EQ(word.GetKind(), c.storedKind);
        EXPECT_EQ(word.GetWidth(), c.width);
        EXPECT_EQ(word.GetCheckedTool(), c.tool);
        EXPECT_EQ(word.GetTempo(), c.tempo);
    }
    // A custom name sets the width to its character count, here 17, at once. Clearing the name
    // brings back the width of kind 2, which is 5.
    CTempoSymbolChunk word(1, 2);
    word.SetUncommonName("Allegro ma non tr");
    EXPECT_EQ(word.GetWidth(), 17);
    word.SetUncommonName("");
    EXPECT_EQ(word.GetWidth(), 5);
}

TEST(TempoWord, TemposComeFromTheProgramsSettingsWhenItDeclaresThem) {
    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    // The setting id is 1052 plus the kind, so kind 3 reads 1055. Kind 9 breaks that pattern and
    // reads 1067.
    program.AddInt(1052 + 3, false, 77);
    program.AddInt(1067, false, 99);
    CProgramPropertiesScope scope(&program);
    EXPECT_EQ(CTempoSymbolChunk(1, 3).GetTempo(), 77);
    EXPECT_EQ(CTempoSymbolChunk(1, 9).GetTempo(), 99);
    // Kind 4 has no declared setting here, so it keeps its built-in 120 even while a program is in
    // scope.
    EXPECT_EQ(CTempoSymbolChunk(1, 4).GetTempo(), 120);
}

TEST(TempoWord, ATempoWithoutTempoPlaysTheScoreDefault) {
    qvtest::TColumnScore s(1, 1);
    s.Transaction().Begin(44185);
    auto* word = dynamic_cast<CTempoSymbolChunk*>(
        CSimpleMeasureChunk::CreateInMeasure(&s.Transaction(), s.Measure(0, 0), CTempoSymbolChunk::kTag, 9, 0));
    s.Transaction().Commit();
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetTempo(), 0);
    // GetTempo still reports the raw 0, while GetQuarterTempo replaces it with a playable default.
    // A tempo set on the word itself takes precedence over that default.
    EXPECT_EQ(word->GetQuarterTempo(), 120);
    word->SetTempo(66);
    EXPECT_EQ(word->GetQuarterTempo(), 66);
}

TEST(Dynamics, KindsGiveVelocityWidthAndTool) {
    struct Case {
        int32_t kind;
        int32_t storedKind;
        int32_t volume;
        int32_t width;
        int32_t tool;
    };
    // Kinds are forced into 0 to 15. From 3 to 10 the volume is 15 + 10 * kind, so kind 7 gives
    // 85; the other rows have values of their own. Several kinds can share a tool, as 0, 8, 11 and
    // 12 do with 16513.
    const Case cases[] = {
        {0, 0, 0, 2, 16513},    {3, 3, 45, 3, 16508},   {4, 4, 55, 2, 16509},   {5, 5, 65, 1, 16510},
        {6, 6, 75, 3, 16511},   {7, 7, 85, 3, 16512},   {8, 8, 95, 1, 16513},   {9, 9, 105, 2, 16514},
        {10, 10, 115, 2, 16514}, {11, 11, 110, 2, 16513}, {12, 12, 110, 2, 16513}, {13, 13, 35, 4, 16554},
        {14, 14, 125, 3, 16555}, {15, 15, 80, 2, 16558},  {20, 15, 80, 2, 16558},  {-3, 0, 0, 2, 16513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDynaSymbolChunk mark(1, c.kind);
        EXPECT_EQ(mark.GetKind(), c.storedKind);
        EXPECT_EQ(mark.GetVolume(), c.volume);
        EXPECT_EQ(mark.GetWidth(), c.width);
        EXPECT_EQ(mark.GetCheckedTool(), c.tool);
    }
    CDynaSymbolChunk text(1, 5);
    text.SetUncommonName("subito");
    EXPECT_EQ(text.GetWidth(), 6);

    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    // The setting id is 1031 plus the kind, so 1039 replaces the built-in 95 of kind 8.
    program.AddInt(1031 + 8, false, 101);
    CProgramPropertiesScope scope(&program);
    EXPECT_EQ(CDynaSymbolChunk(1, 8).GetVolume(), 101);
}

TEST(PointSymbols, ToolsOfTheOtherKinds) {
    CExpressionChunk expression(1);
    EXPECT_EQ(expression.GetCheckedTool(), 16563);
    expression.SetUncommonName("espressivo");
    EXPECT_EQ(expression.GetWidth(), 0);  // until the next UpdateWidth
    expression.UpdateWidth();
    EXPECT_EQ(expression.GetWidth(), 10);
    CBreathChunk breath(1);
    EXPECT_EQ(breath.GetCheckedTool(), 16551);
    EXPECT_EQ(breath.GetWidth(), 1);
    CRehearsalChunk rehearsal(1, 3);
    EXPECT_EQ(rehearsal.GetCheckedTool(), 16539);
    EXPECT_EQ(rehearsal.GetWidth(), 3);
    EXPECT_EQ(rehearsal.GetExtentAbove(), 3);

    // Context bit 20 alone enables dynamics and expressions but not breath and rehearsal marks.
    CDynaSymbolChunk dynamics(1, 7);
    EXPECT_TRUE(dynamics.IsToolEnabled(0x100000, 16600, 0));
    EXPECT_TRUE(expression.IsToolEnabled(0x100000, 16600, 0));
    EXPECT_FALSE(breath.IsToolEnabled(0x100000, 0, 0));
    EXPECT_FALSE(rehearsal.IsToolEnabled(0x100000, 0, 0));
    // Context bit 4 with one of the class's tools.
    EXPECT_TRUE(dynamics.IsToolEnabled(0x10, 16510, 0));
    EXPECT_FALSE(dynamics.IsToolEnabled(0x10, 16551, 0));
    // Here the context is bit 6, again paired with a tool of the symbol's own class. For rehearsal
    // marks 16545 still belongs to the class and 16546 does not.
    EXPECT_TRUE(breath.IsToolEnabled(0x40, 16551, 0));
    EXPECT_TRUE(rehearsal.IsToolEnabled(0x40, 16545, 0));
    EXPECT_FALSE(rehearsal.IsToolEnabled(0x40, 16546, 0));
    // A nonzero last argument enables the symbol with no context bit set and with a tool that was
    // refused just above.
    EXPECT_TRUE(rehearsal.IsToolEnabled(0, 16546, 1));
}

TEST(PointSymbols, HitRectangleSpansWidthAndExtents) {
    CHitRectPool pool;  // outlives the chunks, which give their rectangles back
    qvtest::TColumnScore s(1, 1);
    s.Column(0)->SetContentOffsets(1000, 0);
    CMeasure* measure = s.Measure(0, 0);
    // The measure takes ownership in AdoptChunk; the raw pointer is kept only to call the chunk
    // afterwards.
    auto* rehearsal = new CRehearsalChunk(static_cast<uint32_t>(s.doc.GetIdCounter().Next()), 2);
    rehearsal->SetPosition(0);
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(rehearsal));
    auto* mark = new CTempoMarkChunk(static_cast<uint32_t>(s.doc.GetIdCounter().Next()));
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
    std::vector<int32_t> rects;
    // Read after adoption, so that x includes the chunk's place in the measure. The 500 is the
    // same horizontal offset that BuildHitRects receives.
    const int32_t x = rehearsal->GetX() + 500;
    rehearsal->BuildHitRects(&pool, 500, 600, rects, 2);
    ASSERT_EQ(rects.size(), 1u);
    // The vector holds indices into the pool, not rectangles, and BuildHitRects appends to it.
    const TChunkHitRect* rect = pool.Get(rects[0]);
    EXPECT_EQ(rect->left, x - 300);
    // Width 3 times the 600 passed in as the horizontal unit. Vertically one step is 256, and
    // bottom is the larger value: three steps up for the extent above, with top one step the other
    // way.
    EXPECT_EQ(rect->right, x + 3 * 600);
    EXPECT_EQ(rect->bottom, 0x8800C00 + 3 * 256);
    EXPECT_EQ(rect->top, 0x8800C00 - 256);
    EXPECT_EQ(rect->value, x);
    EXPECT_EQ(rect->chunk, rehearsal);

    mark->BuildHitRects(&pool, 500, 600, rects, 0);
    ASSERT_EQ(rects.size(), 2u);
    // 1536 is six steps of 256.
    EXPECT_EQ(pool.Get(rects[1])->bottom - pool.Get(rects[1])->top, 1536);
    EXPECT_EQ(pool.Get(rects[1])->right, x + 8 * 600);
    mark->SetTempo(4, 0, 120, false);
    mark->BuildHitRects(&pool, 500, 600, rects, 0);
    EXPECT_EQ(rects.size(), 2u);  // a mark that is not shown is not hit
}

}  // namespace
