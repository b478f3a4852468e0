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

// Key signatures against the accidentals of the heads after them. A head claims an accidental within
// a head's width to its left. A key all of whose accidentals are the heads' (one of them claimed) is
// those accidentals read as a key and goes; a key change of which a head claims only the last sharp
// stays, and that head loses the sharp (it is the key's); an accidental far from its head is the key's.
TEST(MarkReconcileTest, AKeySignatureGoesOnlyWhenHeadsHoldAllItsAccidentals) {
    const int16_t sharps[3][4] = {{100, 100, 110, 130}, {114, 90, 124, 120}, {128, 104, 138, 134}};
    const struct {
        const char* name;
        int keySharps;      // accidentals of the key, from `sharps`
        int claimedFrom;    // heads sit right of the key's sharps from this one on
        int headGap;        // from the accidental's right edge to the head
        bool keyStays, headsKeepAccidentals;
    } cases[] = {
        {"a key change's last sharp given to the first head", 3, 2, 4, true, false},
        {"one sharp before its head", 1, 0, 4, false, true},
        {"a chord's two sharps read as a key", 2, 0, 4, false, true},
        {"a sharp far from its head", 1, 0, 30, true, false},
    };
    for (const auto& c : cases) {
        TReconcilePage p;
        p.context.KeySignatures().AddKeySignature(0, 0, c.keySharps, sharps);
        // One chord whose heads carry the key's sharps from claimedFrom on, each head headGap right of
        // the rightmost of them (a stacked chord's accidentals stand side by side).
        CLocStem chord(&p.context);
        const int headLeft = sharps[c.keySharps - 1][2] + c.headGap;
        chord.stem = TRect{headLeft + 13, 40, headLeft + 14, 140};
        for (int k = c.claimedFrom; k < c.keySharps; ++k) {
            TNoteHead& head = chord.heads[chord.headCount++];
            head.Init(130 + k, TRect{headLeft, sharps[k][1] + 10, headLeft + 14, sharps[k][1] + 20});
            head.accidental = 1;
            head.accidentalRect = TRect{sharps[k][0], sharps[k][1], sharps[k][2], sharps[k][3]};
        }
        chord.UpdateBounds(1);
        CStaveRecord& record = p.context.GetStave(0);
        record.InsertStem(0, chord);
        p.context.RemoveKeySignaturesOnHeads();
        EXPECT_EQ(p.context.KeySignatures().GetCount(), c.keyStays ? 1 : 0) << c.name;
        const CLocStem& after = record.GetStem(0);
        for (int h = 0; h < after.headCount; ++h)
            EXPECT_EQ(after.heads[h].accidental, c.headsKeepAccidentals ? 1 : -1) << c.name << " head " << h;
    }
}

// Two keys of one stave that both sit on note heads both go: the second is examined after the
// first one's removal.
TEST(MarkReconcileTest, TwoKeysOnHeadsOfOneStaveBothGo) {
    TReconcilePage p;
    const int16_t right[1][4] = {{300, 100, 310, 130}};
    const int16_t left[1][4] = {{100, 100, 110, 130}};
    p.context.KeySignatures().AddKeySignature(0, 0, 1, right);
    p.context.KeySignatures().AddKeySignature(0, 0, 1, left);
    p.context.KeySignatures().Sort();
    CStaveRecord& record = p.context.GetStave(0);
    for (int x : {300, 100}) {  // right to left, as the record holds them
        CLocStem chord(&p.context);
        chord.stem = TRect{x + 27, 40, x + 28, 140};
        TNoteHead& head = chord.heads[chord.headCount++];
        head.Init(132, TRect{x + 14, 110, x + 28, 120});
        head.accidental = 1;
        head.accidentalRect = TRect{x, 100, x + 10, 130};
        chord.UpdateBounds(1);
        record.InsertStem(record.Count(), chord);
    }
    p.context.RemoveKeySignaturesOnHeads();
    EXPECT_EQ(p.context.KeySignatures().GetCount(), 0);
    EXPECT_EQ(record.GetStem(0).heads[0].accidental, 1);
    EXPECT_EQ(record.GetStem(1).heads[0].accidental, 1);
}
