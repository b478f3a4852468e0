/*
 * Places notation symbols on page 0 through a score builder and checks the score objects that come
 * back. A fixture supplies the builder with its cursor on a stave; a test passes rectangles in
 * pixels, and the expected values are worked out in score units or in stave steps of 10 pixels.
 * The builder carries state between calls: a note goes to the current stem, a symbol goes to the
 * stave selected last, and a barline splits the line into columns, so the order of calls is part
 * of what is tested. Resetting the cursor is how several tests provoke a refusal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/builder/ScoreBuilder.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/tables/GuchLibrary.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {


// One pixel is 30.48 units and the division drops the fraction: 340 gives 10363 and 370 gives
// 11277. Adding before or after the conversion can differ by a unit, so expected values should
// keep their conversions in the order written.
int32_t Score(int32_t pixels) { return pixels * 9144 / 300; }

// A head on a new stem at x: line code, then its page rectangle 20 pixels wide around the middle line.
CNoteChunk* Head(TEmitterFixture& f, int32_t left, int32_t lineCode) {
    // The rectangle is centred on y 940 whatever the line code. Heads of different codes thus
    // share one geometry and differ in pitch only through the code.
    const int32_t rect[4] = {left, 930, left + 20, 950};
    // The stem stands at the head's right edge and has to come first, because AddNote takes no
    // stem and uses the current one. Null reports the failure, since the ASSERT macros return no
    // value and cannot be used in a function that returns a pointer.
    if (f.builder->AddStem(0, left + 20, 4, 0, true, nullptr) == nullptr) return nullptr;
    return f.builder->AddNote(lineCode, 0, 0, rect);
}

TEST(SymbolEmittersTest, KeySignatureMovesTheContentStartBehindIt) {
    TEmitterFixture f;
    const int32_t rect[4] = {340, 890, 370, 990};
    const CKeySignatureChunk* key = f.builder->AddKeySignature(0, rect, 0x80, 2);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 2);
    EXPECT_EQ(key->GetKind(), 0x80);
    EXPECT_EQ(f.Measure()->GetKeySignature(), key);
    // In figures: 10363 and 11277 give a middle of 10820, and 1676 + 457 = 2133 is the distance
    // from the column's start at x 300.
    const int32_t middle = (Score(340) + Score(370)) / 2;
    // The offset of the middle in the column plus the half width right of it: the right edge.
    EXPECT_EQ(f.builder->ContentStart(f.Measure()), middle - Score(300) + (Score(370) - middle));
    // The same rectangle was accepted a moment ago, so the null answer comes from the reset
    // cursor.
    f.builder->ResetCursor(0);
    EXPECT_EQ(f.builder->AddKeySignature(0, rect, 0x20, 1), nullptr);
}

TEST(SymbolEmittersTest, TimeSignatureOnlyInTheFirstHalfOfTheLine) {
    // A columnWidth of 0 keeps the fixture's width. The wide column separates the two limits:
    // right edge 640 lies at Score(340) = 10363, under half of 30000, so its refusal must come
    // from the system's end, while 625 is 15 pixels further left and passes.
    struct TCase {
        int32_t right, first, second, columnWidth;
        bool made;
        int32_t numerator, beat;
    } cases[] = {
        {400, 3, 4, 0, true, 3, 4},
        {400, 0, 4, 0, true, 4, 0},      // the common-time symbol
        {600, 3, 4, 0, false, 0, 0},     // in the second half of column and line
        // A wide column: the first half by the column, yet too near the system's right end.
        {640, 3, 4, 30000, false, 0, 0},
        {625, 3, 4, 30000, true, 3, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.right);
        TEmitterFixture f;
        if (c.columnWidth != 0) f.Column()->SetWidth(c.columnWidth);
        const int32_t rect[4] = {c.right - 20, 900, c.right, 980};
        const CTimeSignatureChunk* signature = f.builder->AddTimeSignature(0, rect, c.first, c.second);
        ASSERT_EQ(signature != nullptr, c.made);
        // This holds for refusals too: both sides are then null, which shows that a refused
        // signature leaves nothing in the column.
        EXPECT_EQ(f.Column()->GetTimeSignature(), signature);
        if (!c.made) continue;
        // A first figure of 0 moves the second figure into the numerator and leaves the beat value
        // at 0.
        EXPECT_EQ(signature->GetNumerator(), c.numerator);
        EXPECT_EQ(signature->GetBeatValue(), c.beat);
        // Content starts at the signature's right edge, counted from the column's start at x 300:
        // an edge of 400 gives Score(100) = 3048.
        EXPECT_EQ(f.builder->ContentStart(f.Measure()), Score(c.right - 300));
    }
}

TEST(SymbolEmittersTest, GraceStemKeepsItsPlaceBeforeTheContentStart) {
    TEmitterFixture f;
    // 5334 is Score(175), so content starts at x 475 and both stems below lie before it. At x 350
    // the offset is 1524 - 5334 = -3810: the ordinary stem is held at 0, while the grace stem
    // keeps a negative position.
    f.builder->RaiseContentStart(f.Measure(), 5334);
    CStemChunk* stem = f.builder->AddStem(0, 350, 4, 0, true, nullptr);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetVerticalEvent()->GetPosition(), 0);
    const int32_t rect[4] = {350, 930, 365, 950};
    // The call makes the note as well, from line code 2, which is why the grace stem has one note
    // without a call to AddNote.
    CStemChunk* grace = f.builder->AddGraceStem(0, rect, 2);
    ASSERT_NE(grace, nullptr);
    const CVerticalEventChunk* event = grace->GetVerticalEvent();
    EXPECT_LT(event->GetPosition(), 0);
    EXPECT_TRUE(event->IsGrace());
    EXPECT_EQ(grace->GetDurationCode(), 5);
    ASSERT_EQ(grace->GetNoteCount(), 1);
    // The line code is added to 0x7F80, so code 2 gives 0x7F82, and bit 0x80000 is set on top.
    EXPECT_EQ(grace->GetNoteAt(0)->GetPitch(), (2 + 0x7F80) | 0x80000);
    // The current stem is still the ordinary one.
    ASSERT_NE(f.builder->AddNote(4, 0, 0, rect), nullptr);
    EXPECT_EQ(stem->GetNoteCount(), 1);
}

TEST(SymbolEmittersTest, StemLengthFollowsTheRectangleAndTheDirection) {
    TEmitterFixture f;
    CStemChunk* stem = f.builder->AddStem(0, 400, 4, 0, true, nullptr);
    ASSERT_NE(stem, nullptr);
    const int32_t rect[4] = {400, 900, 402, 980};  // top line to bottom line: 8 steps
    // 80 pixels are 8 steps of 256, so 2048, and the direction sets the sign. Both passes use the
    // same stem, so the second length has to replace the first.
    for (bool up : {true, false}) {
        EXPECT_TRUE(f.builder->SetStemLength(0, stem, up, rect));
        EXPECT_EQ(stem->GetOwnStemLength(), up ? 2048 : -2048);
    }
    // The stem itself is unchanged, so the false answer below comes from the reset cursor.
    f.builder->ResetCursor(0);
    EXPECT_FALSE(f.builder->SetStemLength(0, stem, true, rect));
}

TEST(SymbolEmittersTest, TablatureStemTakesFretNotes) {
    TEmitterFixture f;
    const int32_t rect[4] = {400, 920, 410, 940};
    CTabulatureStemChunk* stem = f.builder->AddTabStem(0, rect, 9, 0);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetSourceRect().left, 400);
    EXPECT_EQ(stem->GetVerticalEvent()->GetMeasure(), f.Measure());
    // Unlike AddNote, this call names its stem and does not depend on which one is current. A null
    // stem gives a null note, as the last check shows.
    const CTabulatureNoteChunk* note = f.builder->AddTabNote(stem, 2, 5, rect);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetParam(CTabulatureNoteChunk::kParamString), 2);
    EXPECT_EQ(note->GetParam(CTabulatureNoteChunk::kParamFret), 5);
    EXPECT_EQ(note->GetSourceRect().page, 0);
    EXPECT_EQ(stem->GetTabNoteCount(), 1);
    EXPECT_EQ(f.builder->AddTabNote(nullptr, 2, 5, rect), nullptr);
}

TEST(SymbolEmittersTest, LongPedalHasAStepAtEachChange) {
    TEmitterFixture f;
    const int32_t rect[4] = {350, 1000, 600, 1020};
    // The changes are passed out of order, 450 before 400. With the two ends of the rectangle they
    // make 4 steps, and steps 1 and 2 must come out in order of place.
    const CLongPedalChunkData* pedal = f.builder->AddLongPedal(0, rect, {450, 400});
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetKind(), 8);
    ASSERT_EQ(pedal->GetSteps().size(), 4u);
    // Sorted by place: the changes lie between the ends.
    EXPECT_LT(pedal->GetSteps()[1]->GetPosition(), pedal->GetSteps()[2]->GetPosition());
    // The lower edge of the rectangle sets the position: (1020 - 940) / 10 = 8 steps, and 0x800400
    // - 0x800 = 0x7FFC00 before 0x8000000 is or-ed in.
    EXPECT_EQ(pedal->GetBasePosition(), (0x800400 - 8 * 256) | 0x8000000);  // y 1020: 8 steps below the middle
    EXPECT_EQ(pedal->GetHook(), 2 * 256);
    f.builder->ResetCursor(0);
    EXPECT_EQ(f.builder->AddLongPedal(0, rect, {}), nullptr);
}

// Three heads on the middle line's space: two of line code 2 at x 400 and 500, one of line code 4
// at x 600. Each arc runs below the heads (y 952, the heads' centre is 940).
TEST(SymbolEmittersTest, TiesNeedHeadsAtTheirEndsOrALineBreak) {
    // startHead and endHead index the array of heads, whose slot 0 is null, so 0 expects a tie
    // that is open at that end. The arcs stop 2 pixels short of a head: 422 is just right of the
    // head from 400 to 420, and 498 just left of the one at 500.
    struct TCase {
        const char* name;
        int32_t startX, endX;
        bool made;
        int startHead, endHead;  // 0 none, else head 1..3
    } cases[] = {
        {"two heads of one pitch", 422, 498, true, 1, 2},
        {"two heads of different pitch", 522, 598, false, 0, 0},
        {"last head of the line", 622, 640, true, 3, 0},
        {"first head of the line", 300, 398, true, 0, 1},
        {"one head with another after it", 422, 440, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEmitterFixture f;
        CNoteChunk* heads[4] = {nullptr, Head(f, 400, 2), Head(f, 500, 2), Head(f, 600, 4)};
        const int32_t start[2] = {c.startX, 952};
        const int32_t end[2] = {c.endX, 952};
        const int32_t controls[8] = {c.startX, 960, c.endX, 960, c.startX, 960, c.endX, 960};
        int32_t code = 0;
        // A missing head is accepted at the edge of the line: 622 follows the last head and 398
        // precedes the first. From 422 to 440 the end has no head although one still follows at
        // 500, so the arc is refused.
        ASSERT_EQ(f.builder->AddArc(0, start, end, true, controls, false, code), c.made);
        // A refused arc must not leave a half-made chunk on the staff.
        ASSERT_EQ(f.Staff()->GetLongChunks().size(), c.made ? 1u : 0u);
        if (!c.made) continue;
        EXPECT_EQ(code, 16414);
        // The staff holds its chunks under a base type, so the cast proves the kind and also gives
        // access to the two notes.
        const auto* tie = dynamic_cast<const CTieChunkData*>(f.Staff()->GetLongChunks()[0].get());
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->GetStartNote(), heads[c.startHead]);
        EXPECT_EQ(tie->GetEndNote(), heads[c.endHead]);
        EXPECT_TRUE(tie->IsBelowFlag());
        // Heads already tied take no second tie.
        EXPECT_FALSE(f.builder->AddTie(0, start, end, true, controls));
    }
}

// An arc from a head at x 400 to one of the same pitch at x 600 over a chord at x 500: a tie only
// when that chord belongs to another voice, else a slur (as engraved over a melisma C A C).
TEST(SymbolEmittersTest, AnArcOverAChordOfItsVoiceIsASlurThoughItsEndsHaveOnePitch) {
    struct TCase {
        const char* name;
        int32_t middleVoice;
        bool tie;
    } cases[] = {
        {"chord between in the same voice", 0, false},
        {"chord between in another voice", 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEmitterFixture f;
        CNoteChunk* first = Head(f, 400, 2);
        const int32_t middleRect[4] = {500, 950, 520, 970};
        // The fourth argument is the voice. Head puts the outer notes in voice 0, so 0 places this
        // chord in their voice and 1 takes it out.
        ASSERT_NE(f.builder->AddStem(0, 520, 4, c.middleVoice, true, nullptr), nullptr);
        ASSERT_NE(f.builder->AddNote(4, 0, 0, middleRect), nullptr);
        CNoteChunk* last = Head(f, 600, 2);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        const int32_t start[2] = {422, 952};
        const int32_t end[2] = {598, 952};
        const int32_t controls[8] = {422, 975, 598, 975, 422, 952, 598, 975};
        int32_t code = 0;
        EXPECT_EQ(f.builder->AddArc(0, start, end, true, controls, false, code), c.tie);
        // Slot 1 of a note holds the tie that starts at it, slot 0 the tie that ends at it.
        EXPECT_EQ(first->GetTie(1) != nullptr, c.tie);
        if (c.tie) continue;
        // The same arc is refused while the flag before code is false and becomes a slur once it
        // is true. The heads have one pitch, so the tie slot is checked again to show that no tie
        // came along with the slur.
        ASSERT_TRUE(f.builder->AddArc(0, start, end, true, controls, true, code));
        EXPECT_EQ(code, 16436);
        EXPECT_EQ(first->GetTie(1), nullptr);
    }
}

TEST(SymbolEmittersTest, LineEndsFollowTheColumnsOfThePageSystem) {
    TEmitterFixture f;
    CNoteChunk* first = Head(f, 400, 2);
    // The 150 is counted from the stave's left edge at 300. The barline goes in before the second
    // head, so that head lands in the new column.
    ASSERT_NE(f.builder->BarlineAt(0, 150), nullptr);  // a second column from x 450
    CNoteChunk* second = Head(f, 500, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const CVerticalEventChunk* left = first->GetStemChunk()->GetVerticalEvent();
    const CVerticalEventChunk* right = second->GetStemChunk()->GetVerticalEvent();
    // Each measure holds one event, which would be both first and last if judged by its own
    // measure. The checks below hold only when the search crosses into the other column of the
    // line.
    EXPECT_NE(left->GetMeasure(), right->GetMeasure());
    EXPECT_TRUE(f.builder->IsFirstEventOfLine(left));
    EXPECT_FALSE(f.builder->IsLastEventOfLine(left));
    EXPECT_FALSE(f.builder->IsFirstEventOfLine(right));
    EXPECT_TRUE(f.builder->IsLastEventOfLine(right));
}

// The start of an arc just behind a barline finds its head in the column before.
TEST(SymbolEmittersTest, TieFindsItsHeadInTheNeighbouringColumn) {
    TEmitterFixture f;
    CNoteChunk* before = Head(f, 400, 2);
    ASSERT_NE(f.builder->BarlineAt(0, 150), nullptr);  // a second column from x 450
    CNoteChunk* after = Head(f, 500, 2);
    // The arc starts 5 pixels inside the second column, 35 to the right of the head that ends at
    // 420. A search kept to the column under the start would miss that head.
    const int32_t start[2] = {455, 952};
    const int32_t end[2] = {498, 952};
    const int32_t controls[8] = {455, 960, 498, 960, 455, 960, 498, 960};
    ASSERT_TRUE(f.builder->AddTie(0, start, end, true, controls));
    // Two nulls would compare equal here, so the null check that follows is what proves a tie
    // exists.
    EXPECT_EQ(before->GetTie(1), after->GetTie(0));
    ASSERT_NE(after->GetTie(0), nullptr);
    EXPECT_EQ(after->GetTie(0)->GetStartNote(), before);
}

// Two staves joined into one system, lines at 900 .. 980 and 1100 .. 1180.
struct TTwoStaveFixture : TBuilderFixture {
    // The table has to be filled before CreateSystems reads it. The tests then select a stave by
    // its record number: 0 is the upper one, 1 the lower.
    TTwoStaveFixture() {
        BeginPage();
        table.staveCount = 2;
        SetStave(table.records[0], 300, 650, 900, 5, 20, 4);
        SetStave(table.records[1], 300, 650, 1100, 5, 20);
        builder->CreateSystems(table);
    }
};

TEST(SymbolEmittersTest, StaveEventsRunAlongThePageSystem) {
    TTwoStaveFixture f;
    // The selection directs the stems to the lower stave. The stem added later to the upper stave
    // at x 420 lies between a and b and would appear as a third event if the staves were mixed.
    f.builder->SelectStave(0, 1);
    CStemChunk* a = f.builder->AddStem(0, 400, 4, 0, false, nullptr);
    ASSERT_NE(f.builder->BarlineAt(0, 150), nullptr);
    CStemChunk* b = f.builder->AddStem(0, 500, 4, 0, false, nullptr);
    f.builder->SelectStave(0, 0);
    ASSERT_NE(f.builder->AddStem(0, 420, 4, 0, true, nullptr), nullptr);
    std::vector<CVerticalEventChunk*> events;
    // GetStaveVerticalEvents reads the selected stave, so the selection returns to the lower one
    // first. Its two events come from different columns and are expected from left to right.
    f.builder->SelectStave(0, 1);
    f.builder->GetStaveVerticalEvents(events, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], a->GetVerticalEvent());
    EXPECT_EQ(events[1], b->GetVerticalEvent());
}

TEST(SymbolEmittersTest, ArpeggioSpansItsRectangleAndJoinsThePartnerAbove) {
    TTwoStaveFixture f;
    f.builder->SelectStave(0, 0);
    CStemChunk* upper = f.builder->AddStem(0, 400, 4, 0, true, nullptr);
    f.builder->SelectStave(0, 1);
    CStemChunk* lower = f.builder->AddStem(0, 400, 4, 0, true, nullptr);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    f.builder->SelectStave(0, 0);
    const int32_t top[4] = {380, 900, 390, 980};
    CArpeggioChunk* first = f.builder->AddArpeggio(0, upper->GetVerticalEvent(), top, nullptr);
    ASSERT_NE(first, nullptr);
    // A step counts 1 here, not 256: y 980 on the bottom line gives 0x8000, and y 900, 8 steps
    // higher, gives 0x8008.
    EXPECT_EQ(first->GetTop(), 0x8008 | 0x80000);
    EXPECT_EQ(first->GetBottom(), 0x8000 | 0x80000);
    f.builder->SelectStave(0, 1);
    const int32_t bottom[4] = {380, 1090, 390, 1180};
    // The lower stave is selected first because the rectangle lies at its height. Passing the
    // upper arpeggio links the pair in both directions, with no second call for the upper one.
    CArpeggioChunk* second = f.builder->AddArpeggio(0, lower->GetVerticalEvent(), bottom, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetPartnerBelow(), second);
    EXPECT_EQ(second->GetPartnerAbove(), first);
    EXPECT_EQ(lower->GetVerticalEvent()->GetArpeggio(), second);
}

// A library of C (a marker on string 1, fret 3) and of A# and Bb sharing one fingering (string 2,
// fret 1, string 1 unplayed).
TEST(SymbolEmittersTest, GuitarChordTakesItsFingeringOrItsNameFromTheLibrary) {
    CGuitarChunkData c;
    c.root = 1;
    c.frame = CGuitarChunkData::kDefaultFrame;
    c.strings[1] = CGuitarChunkData::kMarker | 3;
    CGuitarChunkData aSharp = c, bFlat = c;
    aSharp.root = 6 | CGuitarChunkData::kSharp;
    bFlat.root = 7 | CGuitarChunkData::kFlat;
    // Both copies came from c with string 1 set, so the fingering is cleared before string 2 is
    // filled; a leftover mark would make a different chord.
    aSharp.strings = bFlat.strings = {};
    aSharp.strings[2] = bFlat.strings[2] = CGuitarChunkData::kMarker | 1;
    CGuitarChunkData namedC = c;  // the label only, as read from a chord name
    namedC.strings = {};
    CGuitarChunkData namedD = namedC;
    namedD.root = 2;
    CGuitarChunkData diagram = aSharp;  // the fingering only, as read from a diagram
    // Root 0 leaves the name to be found by fingering. Two library entries fit equally well, and
    // the key settles it: the sharp spelling without a flat key, the flat one under it.
    diagram.root = 0;
    // String 1 is 0 in the library's entry, so the match has to tolerate the extra mark and the
    // resulting chord has to keep it.
    CGuitarChunkData openString = diagram, mutedString = diagram;  // marks the library's entry lacks
    openString.strings[1] = CGuitarChunkData::kMarker;
    mutedString.strings[1] = CGuitarChunkData::kMuted;
    struct TCase {
        const char* what;
        CGuitarChunkData chord;
        bool fromName, flatKey;
        uint8_t root;
        uint16_t string1;
    } cases[] = {
        {"name in the library", namedC, true, false, 1, CGuitarChunkData::kMarker | 3},
        {"name not in the library", namedD, true, false, 2, 0},
        {"diagram", diagram, false, false, aSharp.root, 0},
        {"diagram under a flat key", diagram, false, true, bFlat.root, 0},
        {"diagram with an open string", openString, false, false, aSharp.root, CGuitarChunkData::kMarker},
        {"diagram with a muted string", mutedString, false, false, aSharp.root, CGuitarChunkData::kMuted},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.what);
        TEmitterFixture f;
        // The reference lets the edits reach the builder's own library, and the address check
        // shows that a second call does not make another. Clearing it limits the matches to the
        // three chords added below.
        CGuchLibrary& library = f.builder->GetChordLibrary();
        EXPECT_EQ(&library, &f.builder->GetChordLibrary());
        library.RemoveAllChords();
        for (const CGuitarChunkData& entry : {c, aSharp, bFlat}) library.AddChord(entry);
        const int32_t keyRect[4] = {320, 890, 340, 990};
        // The key has to be in the measure before the chord is added if it is to influence the
        // spelling.
        if (t.flatKey) ASSERT_NE(f.builder->AddKeySignature(0, keyRect, 0x20, 2), nullptr);
        const int32_t rect[4] = {400, 850, 440, 870};
        const CGuitarChordChunk* chord = f.builder->AddGuitarChord(0, rect, t.chord, t.fromName, 3);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(chord->GetDisplayMode(), 3);
        EXPECT_EQ(chord->GetMeasure(), f.Measure());
        // The lower edge at 870 counts, not the upper one at 850: (940 - 870) / 10 = 7 steps give
        // 0x800B00 before 0x8000000 is or-ed in.
        EXPECT_EQ(chord->GetVerticalPosition(), (0x800400 + 7 * 256) | 0x8000000);  // y 870: 7 steps up
        EXPECT_EQ(chord->GetChord().root, t.root);
        EXPECT_EQ(chord->GetChord().strings[1], t.string1);
    }
}

// Two one-stave systems (lines from 500 and from 900); the pre-pass puts the record of an ossia
// over the second stave before its host's.
TEST(SymbolEmittersTest, OssiaGetsAStaffAboveItsHostInItsSystemOnly) {
    TBuilderFixture f;
    f.BeginPage();
    f.table.staveCount = 2;
    SetStave(f.table.records[0], 300, 650, 500, 5, 20);
    SetStave(f.table.records[1], 300, 650, 900, 5, 20);
    f.builder->CreateSystems(f.table);
    // The second table repeats the two ordinary records and puts the ossia's between them, so the
    // host moves from record 1 to record 2.
    TStaveTable withOssia{};
    withOssia.staveCount = 3;
    withOssia.records[0] = f.table.records[0];
    SetStave(withOssia.records[1], 400, 550, 840, 5, 10, 4);
    withOssia.records[1].ossiaMark = 1;
    withOssia.records[2] = f.table.records[1];
    // CreateSystems has already run on a table without the ossia, so this call has to fit a stave
    // into an existing system.
    f.builder->AddOssias(withOssia);

    const CPageModel* model = f.builder->GetPageModel();
    ASSERT_EQ(model->System(0)->StaveCount(), 1u);
    const CPageSystem* system = model->System(1);
    ASSERT_EQ(system->StaveCount(), 2u);
    EXPECT_EQ(system->Stave(0)->Kind(), 1);
    EXPECT_EQ(system->Stave(0)->Rect().top, 840);
    // The index is the place in the new table, so the host's has to be renumbered as well; a stale
    // 1 would point at the ossia.
    EXPECT_EQ(system->Stave(0)->Index(), 1);
    EXPECT_EQ(system->Stave(1)->Kind(), 0);
    EXPECT_EQ(system->Stave(1)->Index(), 2);

    CSystemManager* manager = f.builder->GetPart()->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    EXPECT_EQ(manager->GetRegularStaffCount(), 1);
    CStaff* ossia = manager->GetStaff(0);
    EXPECT_EQ(ossia->GetOssiaPosition(), 1);
    ASSERT_EQ(ossia->GetLongChunks().size(), 1u);
    EXPECT_NE(dynamic_cast<const COssiaChunkData*>(ossia->GetLongChunks()[0].get()), nullptr);
    // The ossia's staff runs through both columns, so the first one has a measure 0 too, although
    // the page shows no ossia there. The page mark tells the two apart. With the ossia on top, the
    // ordinary staff's measure is number 1.
    const CSystem* firstColumn = manager->GetSystem(0);
    const CSystem* secondColumn = manager->GetSystem(1);
    EXPECT_FALSE(f.builder->HasPageMark(firstColumn->GetMeasure(0)));
    EXPECT_TRUE(f.builder->HasPageMark(secondColumn->GetMeasure(0)));
    // This is 1219 / 4 = 304, the same as one 10-pixel line gap of the ossia in score units.
    EXPECT_EQ(secondColumn->GetMeasure(0)->GetParam(CMeasure::kParamStartMargin), Score(40) / 4);
    // The cursors meet the stave of the first system, then the ossia, then its host.
    int32_t offset = 0;
    const CMeasure* expected[] = {firstColumn->GetMeasure(1), secondColumn->GetMeasure(0), secondColumn->GetMeasure(1)};
    // Stave numbers run down the page and not per system: 0 is in the first system, 1 and 2 are in
    // the second. The first column's measure 0 is not met, having no stave on the page.
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(f.builder->SelectStave(0, k));
        EXPECT_EQ(f.builder->FindMeasureAt(0, Score(400), offset), expected[k]) << k;
    }
}

}  // namespace
