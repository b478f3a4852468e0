#include <gtest/gtest.h>

#include <cstdlib>

#include "recognition/ocr/Lexicon.h"

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/locate/LocEmitter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/base/RecordTags.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {

TEST(EmittersTest, DynamicsPositionRunsFromContentStartToColumnEnd) {
    TEmitterFixture f;
    // A dynamic's place is its middle.
    const int32_t atStart[4] = {290, 850, 310, 870};
    const int32_t atEnd[4] = {640, 850, 660, 870};
    const CDynaSymbolChunk* first = f.builder->AddDynamics(0, atStart, 3);
    const CDynaSymbolChunk* last = f.builder->AddDynamics(0, atEnd, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->GetPosition(), 0);
    EXPECT_EQ(last->GetPosition(), 32768);
    EXPECT_EQ(first->GetMeasure(), f.Measure());
    // 860 lies 8 steps above the middle line.
    EXPECT_EQ(first->GetVerticalPosition(), (0x800400 + 2048) | 0x8000000);
    // After a signature the content starts later.
    f.builder->RaiseContentStart(f.Measure(), 5334);
    const int32_t middle[4] = {470, 850, 480, 870};
    EXPECT_EQ(f.builder->AddDynamics(0, middle, 3)->GetPosition(), 0);
}

// An fp centred under the second of two close notes starts nearer the first; it belongs to the second.
TEST(EmittersTest, WideDynamicBelongsToTheNoteUnderItsMiddle) {
    TEmitterFixture f;
    const CStemChunk* first = f.builder->AddStem(0, 400, 4, 0, true, nullptr);
    const CStemChunk* second = f.builder->AddStem(0, 440, 4, 0, true, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t fp[4] = {405, 950, 465, 980};
    const CDynaSymbolChunk* mark = f.builder->AddDynamics(0, fp, 15);
    ASSERT_NE(mark, nullptr);
    const int32_t toFirst = std::abs(mark->GetPosition() - first->GetVerticalEvent()->GetPosition());
    const int32_t toSecond = std::abs(mark->GetPosition() - second->GetVerticalEvent()->GetPosition());
    EXPECT_LT(toSecond, toFirst);
}

// A recognized "Ped." presses the pedal and its star releases it, as drawn and as played.
TEST(EmittersTest, PedalSignsBecomeMarksOfTheirKind) {
    TEmitterFixture f;
    CBuilderEmitter emitter(*f.builder);
    const int32_t ped[4] = {350, 1000, 390, 1020}, star[4] = {600, 1000, 615, 1015};
    emitter.AddPedal(0, ped, true);
    emitter.AddPedal(0, star, false);
    std::vector<int32_t> kinds;
    for (const auto& chunk : f.Measure()->GetChunks())
        if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk)) kinds.push_back(pedal->GetKind());
    EXPECT_EQ(kinds, (std::vector<int32_t>{CPedalChunk::kKindDown, CPedalChunk::kKindRelease}));
}

// A "Ped." or its star acts at the note it stands under, at the mark's centre: LilyPond centres
// "Ped." under its note, so that after a barline the mark's left part reaches into the measure
// before.
TEST(EmittersTest, APedalSignActsAtItsCentre) {
    TEmitterFixture f;
    ASSERT_NE(f.builder->BarlineAt(0, 175), nullptr);  // at page x 475
    CBuilderEmitter emitter(*f.builder);
    const int32_t ped[4] = {440, 1000, 520, 1040}, star[4] = {458, 1000, 502, 1040};
    emitter.AddPedal(0, ped, true);
    emitter.AddPedal(0, star, false);
    const CMeasure* after = f.builder->GetPart()->GetSystemManager()->GetSystem(1)->GetMeasure(0);
    int pedals = 0;
    for (const auto& chunk : after->GetChunks()) pedals += dynamic_cast<const CPedalChunk*>(chunk) != nullptr;
    EXPECT_EQ(pedals, 2);
}

TEST(EmittersTest, RestsSnapToTheStaffSteps) {
    TEmitterFixture f;
    struct TCase {
        int code, top, bottom, step;
    } cases[] = {
        {2, 900, 926, 0x8004},  // whole rest, bottom 1.4 steps above the middle line
        {4, 960, 980, 0x8000},  // quarter rest at step 0x8001
        {4, 900, 920, 0x8008},  // quarter rest at step 0x8007
        {4, 930, 950, 0x8004},
    };
    int x = 350;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        const int32_t rect[4] = {x, c.top, x + 10, c.bottom};
        const CRestChunk* rest = f.builder->AddRest(0, x, c.code, 0, rect);
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->GetBasePitch(), c.step | 0x80000);
        EXPECT_EQ(rest->GetSourceRect().page, 0);
        x += 40;
    }
    // More than 20 steps above the stave: dropped.
    const int32_t far[4] = {600, 600, 610, 620};
    EXPECT_EQ(f.builder->AddRest(0, 600, 4, 0, far), nullptr);
}

TEST(EmittersTest, JumpsOnABarlineAreChangedOrRefused) {
    TEmitterFixture f;
    const int32_t nearStart[4] = {310, 850, 330, 870};
    CBarlineChunk* start = f.Column()->GetBarline(true);
    ASSERT_NE(f.builder->AddJump(0, nearStart, 8), nullptr);
    const CJumpChunk* changed = f.builder->AddJump(0, nearStart, 9);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetKind(), 9);
    EXPECT_EQ(start->GetJumpCount(), 1);
    EXPECT_EQ(f.builder->AddJump(0, nearStart, 8), nullptr);

    const int32_t nearEnd[4] = {620, 850, 640, 870};
    EXPECT_NE(f.builder->AddJump(0, nearEnd, 6), nullptr);
    EXPECT_EQ(f.builder->AddJump(0, nearEnd, 6), nullptr);
    EXPECT_EQ(f.Column()->GetBarline(false)->GetJumpCount(), 1);
}

TEST(EmittersTest, EndingWithoutNumberIsLeftForNumbering) {
    TEmitterFixture f;
    int32_t rect[4] = {310, 850, 640, 870};
    f.builder->AddEnding(0, rect, true, true, 0);
    EXPECT_EQ(f.Column()->GetBarline(true)->GetEndings(), 255);
    EXPECT_TRUE(f.Column()->GetBarline(false)->GetEndingCloses());
    EXPECT_EQ(rect[0], 10);  // the caller's rectangle is shifted to the system
}

TEST(EmittersTest, TupletsUnderTheTripletLimit) {
    TRecogOptions options;
    options.limitToTriplets = true;
    TEmitterFixture f(options);
    const int32_t rect[4] = {350, 850, 450, 870};
    EXPECT_EQ(f.builder->AddTuplet(0, rect, 5), nullptr);
    EXPECT_TRUE(f.Staff()->GetLongChunks().empty());
    const CTupletChunkData* triplet = f.builder->AddTuplet(0, rect, 3);
    ASSERT_NE(triplet, nullptr);
    EXPECT_EQ(triplet->GetActualCount(), 3);
    EXPECT_EQ(f.Staff()->GetLongChunks().size(), 1u);
}

// A number read is the tuplet's count of notes in the time of the usual fewer; a long group
// counts in the time of the power of two just below it.
TEST(EmittersTest, TupletsTakeTheUsualRatioOfTheirNumber) {
    const struct {
        int32_t number, normal;
    } cases[] = {{2, 3}, {3, 2}, {5, 4}, {6, 4}, {7, 4}, {9, 12}, {10, 12}, {11, 8}, {15, 8}, {17, 16}, {33, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        TEmitterFixture f;
        const int32_t rect[4] = {350, 850, 450, 870};
        const CTupletChunkData* tuplet = f.builder->AddTuplet(0, rect, c.number);
        ASSERT_NE(tuplet, nullptr);
        EXPECT_EQ(tuplet->GetActualCount(), c.number);
        EXPECT_EQ(tuplet->GetNormalCount(), c.normal);
    }
}

TEST(EmittersTest, ArcFarApartBecomesASlurWhenSlursAreAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        TEmitterFixture f;
        const int32_t start[2] = {400, 900};
        const int32_t end[2] = {500, 1000};  // 100 pixels apart, more than three spaces of 20
        const int32_t controls[8] = {420, 880, 480, 880, 420, 880, 480, 880};
        int32_t code = 0;
        EXPECT_EQ(f.builder->AddArc(0, start, end, false, controls, allowed, code), allowed);
        EXPECT_EQ(code, allowed ? 16436 : 0);
        EXPECT_EQ(f.Staff()->GetLongChunks().size(), allowed ? 1u : 0u);
    }
}

// A slur's start belongs to the event at or after its start anchor, its end to the event at or
// before its end anchor; an event stands at its stem. An arc ending short of its chord's stem still
// binds that chord: at the tip of a down stem, left of the heads, or under the heads of an up stem.
TEST(EmittersTest, ASlurBindsTheChordsItsEndsReach) {
    const struct {
        const char* what;
        bool upStems;
        int32_t startX, endX;
    } cases[] = {
        {"over the heads of down stems", false, 432, 532},
        {"at the tip of a down stem", false, 432, 513},
        {"under the heads of up stems", true, 432, 532},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEmitterFixture f;
        const int32_t heads[2][4] = {{420, 950, 444, 970}, {520, 930, 544, 950}};  // a step apart: no tie
        for (int k = 0; k < 2; ++k) {
            const int32_t* head = heads[k];
            ASSERT_NE(f.builder->AddStem(0, c.upStems ? head[2] : head[0], 4, 0, c.upStems, nullptr),
                      nullptr);
            ASSERT_NE(f.builder->AddNote(2 * k, 0, 0, head), nullptr);
        }
        const CMeasureChunk* first = f.Measure()->GetFirstChunk(kVerticalEventTag);
        const CMeasureChunk* second = f.Measure()->GetLastChunk(kVerticalEventTag);
        ASSERT_NE(first, second);
        const int32_t start[2] = {c.startX, c.upStems ? 990 : 900};
        const int32_t end[2] = {c.endX, c.upStems ? 990 : 900};
        const int32_t controls[8] = {450, 1000, 500, 1000, 450, 1000, 500, 1000};
        int32_t code = 0;
        ASSERT_TRUE(f.builder->AddArc(0, start, end, c.upStems, controls, true, code));
        ASSERT_EQ(f.Staff()->GetLongChunks().size(), 1u);
        const CLongChunkData* slur = f.Staff()->GetLongChunks().front().get();
        EXPECT_LE(slur->GetStartAnchor()->GetPosition(), first->GetPosition());
        EXPECT_GE(slur->GetEndAnchor()->GetPosition(), second->GetPosition());
    }
}

TEST(EmittersTest, TextTurnsPercentIntoFlat) {
    TEmitterFixture f;
    const int32_t rect[4] = {350, 850, 400, 870};
    const CTextChunk* text = f.builder->AddText(0, rect, "B%", 20, false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().GetLine(0), "Bb");
}

TEST(EmittersTest, TextIsCorrectedByTheLexiconAndLosesItsMarks) {
    CLexicon lexicon;
    lexicon.AddWord("Al|le|gro");
    lexicon.AddWord("mo|de|ra|to");
    const struct {
        CLexicon* lexicon;
        const char* read;
        const char* text;
    } cases[] = {{&lexicon, "AIlegro mod@rato", "Allegro moderato"},  // a confusion, a marker
                 {nullptr, "AIlegro mod@rato", "AIlegro mod rato"}};
    for (const auto& c : cases) {
        TEmitterFixture f({}, c.lexicon);
        const int32_t rect[4] = {350, 850, 400, 870};
        const CTextChunk* text = f.builder->AddText(0, rect, c.read, 20, false);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText().GetLine(0), c.text);
    }
}

TEST(EmittersTest, OctaveLineKindFollowsItsSide) {
    TEmitterFixture f;
    const int32_t above[4] = {350, 840, 450, 860};
    const int32_t below[4] = {350, 1000, 450, 1020};
    EXPECT_EQ(f.builder->AddOctaveLine(0, above)->GetKind(), 5);
    EXPECT_EQ(f.builder->AddOctaveLine(0, below)->GetKind(), 6);
    // The staff text finder's side, where its hook showed one, outweighs the place.
    EXPECT_EQ(f.builder->AddOctaveLine(0, below, +1)->GetKind(), 5);
    EXPECT_EQ(f.builder->AddOctaveLine(0, above, -1)->GetKind(), 6);
    EXPECT_EQ(f.builder->AddHairpin(0, above, true)->GetKind(), 1);
    EXPECT_EQ(f.builder->AddHairpin(0, above, false)->GetKind(), 2);
}

TEST(EmittersTest, NoMeasureCreatesNothing) {
    TEmitterFixture f;
    f.builder->ResetCursor(0);
    const int32_t rect[4] = {350, 850, 400, 870};
    EXPECT_EQ(f.builder->AddDynamics(0, rect, 3), nullptr);
    EXPECT_EQ(f.builder->AddRest(0, 350, 4, 0, rect), nullptr);
    EXPECT_EQ(f.builder->AddTuplet(0, rect, 3), nullptr);
    EXPECT_EQ(f.builder->AddText(0, rect, "x", 20, false), nullptr);
    EXPECT_EQ(f.builder->AddJump(0, rect, 6), nullptr);
    EXPECT_TRUE(f.Measure()->GetChunks().empty());
}

}  // namespace

namespace {

TEST(EmittersTest, AccelerandoWithinOneMeasureReachesItsEnd) {
    TEmitterFixture f;
    // The right edge at position 10000 of the measure.
    const int32_t rect[4] = {310, 850, 407, 870};
    const CLongChunkData* word = f.builder->AddAccelerando(0, rect, 1);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetEndAnchor()->GetPosition(), 0x7FFF);
    EXPECT_NE(f.builder->AddCrescendo(0, rect, 1), nullptr);
}

TEST(EmittersTest, NotesHangOnTheLastStem) {
    TEmitterFixture f;
    const int32_t rect[4] = {400, 930, 420, 950};
    EXPECT_EQ(f.builder->AddNote(2, 32, 0, rect), nullptr);  // no stem yet
    ASSERT_NE(f.builder->AddStem(0, 420, 4, 0, true, nullptr), nullptr);
    const CNoteChunk* own = f.builder->AddNote(2, 32, 0, rect);
    const CNoteChunk* below = f.builder->AddNote(-3, 5, 1, rect);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(own->GetPitch(), (2 + 0x7F80) | 0x80000);
    EXPECT_EQ(own->GetAccidental(), 32);
    EXPECT_EQ(below->GetPitch(), (-3 + 0x7F80) | 0x10000);
    EXPECT_EQ(below->GetAccidental(), 0);
    EXPECT_EQ(own->GetSourceRect().left, 400);
}

TEST(EmittersTest, BeamBelongsToTheCursorsStaff) {
    TEmitterFixture f;
    CBeamChunkData* beam = f.builder->AddBeam(0, 880, 900);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(f.Staff()->GetLongChunks().size(), 1u);
    f.builder->ResetCursor(0);
    EXPECT_EQ(f.builder->AddBeam(0, 880, 900), nullptr);
}

}  // namespace

namespace {

TEST(EmittersTest, OpeningClefMovesTheContentStartBehindIt) {
    TEmitterFixture f;
    const int32_t clefRect[4] = {305, 880, 335, 990};
    const CClefChunk* clef = f.builder->AddClef(0, clefRect, 1);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), 1);
    EXPECT_EQ(f.builder->ContentStart(f.Measure()), 5 * 9144 / 300 + 335 * 9144 / 300 - 305 * 9144 / 300);
    const int32_t behind[4] = {330, 850, 340, 870};
    EXPECT_EQ(f.builder->AddDynamics(0, behind, 3)->GetPosition(), 0);
    // A clef inside the measure keeps its place and leaves the content start.
    const int32_t inside[4] = {475, 880, 490, 990};
    const CClefChunk* change = f.builder->AddClef(0, inside, 0x80 | 2);
    ASSERT_NE(change, nullptr);
    EXPECT_GT(change->GetPosition(), 0);
    EXPECT_EQ(change->GetKind(), 2);
}

}  // namespace
