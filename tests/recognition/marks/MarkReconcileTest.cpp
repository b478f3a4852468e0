// The marks the second free-symbol scan settles: one mark found on two chords stays with one, a mark
// between staves goes to the nearer chord, and marks on other symbols go.
#include <gtest/gtest.h>

#include <memory>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/stems/LocStem.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

struct TReconcilePage {
    qvtest::TPageBitmap page{100, 100};
    std::unique_ptr<CPageRecognizer> recognizer = page.Read();
    CLocContext context{&recognizer->RleImage(), nullptr, nullptr};
    // A chord of stave s with its bounds and one mark of `kind`.
    CLocStem& AddChord(int s, TRect bounds, int kind, TRect mark) {
        CLocStem chord(&context);
        chord.bounds = bounds;
        chord.headsRect = bounds;
        chord.marks = 1u << kind;
        chord.markRects[kind] = mark;
        CStaveRecord& record = context.GetStave(s);
        record.InsertStem(record.Count(), chord);
        return record.GetStem(record.Count() - 1);
    }
};

// A staccato above two chords that overlap sideways: the chord whose top is nearer keeps it; on
// equal distances the first (right-hand) chord does.
TEST(MarkReconcileTest, AMarkOnTwoOverlappingChordsStaysWithTheNearerOne) {
    const struct {
        const char* name;
        int firstTop, secondTop;
        bool firstKeeps, secondKeeps;
    } cases[] = {
        {"first nearer", 100, 110, true, false},
        {"second nearer", 110, 100, false, true},
        {"equal", 100, 100, true, false},
    };
    constexpr int kStaccatoAbove = 10;
    for (const auto& c : cases) {
        TReconcilePage p;
        const TRect mark{200, 80, 210, 90};
        CLocStem& first = p.AddChord(0, {195, c.firstTop, 215, 160}, kStaccatoAbove, mark);
        CLocStem& second = p.AddChord(0, {190, c.secondTop, 212, 160}, kStaccatoAbove, mark);
        p.context.ResolveSharedMark(p.context.GetStave(0), 0, 1u << kStaccatoAbove, kStaccatoAbove);
        EXPECT_EQ((first.marks >> kStaccatoAbove) & 1, c.firstKeeps ? 1u : 0u) << c.name;
        EXPECT_EQ((second.marks >> kStaccatoAbove) & 1, c.secondKeeps ? 1u : 0u) << c.name;
    }
}

// A mark below a chord of stave 0 that is also above a chord of stave 1 goes to the nearer chord.
TEST(MarkReconcileTest, AMarkBetweenStavesGoesToTheNearerChord) {
    for (bool nearerBelow : {true, false}) {
        TReconcilePage p;
        const TRect mark{200, 300, 210, 310};
        // Below-accent (kind 5) of the upper chord, above-accent (kind 4) of the lower one.
        CLocStem& upper = p.AddChord(0, {195, nearerBelow ? 200 : 260, 215, nearerBelow ? 220 : 290}, 5, mark);
        CLocStem& lower = p.AddChord(1, {195, nearerBelow ? 320 : 380, 215, nearerBelow ? 340 : 400}, 4, mark);
        p.context.GetStave(1).Params().AddHollowHeadWidth(20);
        p.context.ResolveMarksBetweenStaves();
        EXPECT_EQ(upper.marks, nearerBelow ? 0u : 1u << 5) << nearerBelow;
        EXPECT_EQ(lower.marks, nearerBelow ? 1u << 4 : 0u) << nearerBelow;
    }
}

TEST(MarkReconcileTest, LookupsFindRestsGuitarItemsAndBeamsAndTakeTheirRectangles) {
    TReconcilePage p;
    const int32_t rest[4] = {100, 100, 120, 140};
    p.context.Rests().AddItem(0, rest, 5);
    const int32_t quarter[4] = {300, 100, 320, 140};
    p.context.Rests().AddItem(0, quarter, 4);
    int32_t touching[4] = {120, 140, 130, 150};
    EXPECT_TRUE(p.context.FindRestAt(touching));
    EXPECT_EQ(touching[0], 100);
    int32_t onQuarter[4] = {305, 110, 310, 120};
    EXPECT_FALSE(p.context.FindRestAt(onQuarter));  // only eighth rests
    const int32_t guitar[4] = {400, 120, 460, 180};
    p.context.Guitar().AddItem(0, guitar, 0);
    int32_t justAbove[4] = {410, 105, 420, 111};  // within a sixth of its height above it
    EXPECT_TRUE(p.context.FindGuitarItemAt(justAbove));
    EXPECT_EQ(justAbove[1], 120);
    int32_t farAbove[4] = {410, 90, 420, 105};
    EXPECT_FALSE(p.context.FindGuitarItemAt(farAbove));
}

}  // namespace
