/*
 * Checks how long a chord, rest or tablature stem lasts and how it keeps its place in a column.
 * The written value comes from a code and a dot count; tuplets, tremolo and grace notes then scale
 * it, and time taken by grace notes is subtracted last. Values out of range are corrected wherever
 * they enter, through constructors, setters, parameters or files, so later calculations can rely
 * on them. The column owns its voices through four slots, and moves between slots or columns must
 * keep both sides in agreement and lose no chunk.
 */
#include "score/symbols/notes/DurationChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/TestChunks.h"
#include "score/settings/PreferenceIds.h"

namespace {

using qvtest::ReaderOver;

using TRatios = std::vector<CDurationChunk::TTupletRatio>;

// Code 1 lasts 0x54000 and each further code halves that, so code 4 lasts 0x54000 / 8 = 0xA800.
// One dot on it adds 0x5400, which gives 0xFC00, and a second adds 0x2A00 for 0x12600.
TEST(DurationChunkTest, WrittenDurationOfEveryCodeAndDotCount) {
    struct TCase {
        int32_t code, dots, ticks;
    };
    const TCase cases[] = {
        {1, 0, 0x54000},
        {2, 0, 0x2A000},
        {3, 0, 0x15000},
        {4, 0, 0xA800},
        {5, 0, 0x5400},
        {6, 0, 0x2A00},
        {7, 0, 0x1500},
        {8, 0, 0xA80},
        {9, 0, 0x540},
        // Each dot adds half of what the one before added.
        {4, 1, 0xFC00},
        {4, 2, 0x12600},
        {4, 3, 0x13B00},
        {2, 6, 0x2A000 + 0x15000 + 0xA800 + 0x5400 + 0x2A00 + 0x1500 + 0xA80},
        // Integer halving: 0x540 / 2^6 = 21 after 0x2A, 0x15 and 0xA halvings.
        {9, 6, 0x540 + 0x2A0 + 0x150 + 0xA8 + 0x54 + 0x2A + 0x15},
        // Codes that do not exist last nothing.
        {0, 0, 0},
        {10, 0, 0},
        {-3, 1, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CDurationChunk::WrittenDuration(c.code, c.dots), c.ticks)
            << "code " << c.code << " dots " << c.dots;
    }
}

// The dots are applied first, then each tuplet as normal / count, then a half for a tremolo and a
// third for a grace note. For code 3 with one dot: 0x1F800 * 2 / 3 = 0x15000, halved to 0xA800.
TEST(DurationChunkTest, TupletTremoloAndGraceFactors) {
    struct TCase {
        int32_t code, dots;
        TRatios tuplets;
        bool tremolo, grace;
        int32_t ticks;
    };
    const TCase cases[] = {
        // A double-dotted quarter in a triplet.
        {4, 2, {{3, 2}}, false, false, 0xC400},
        {5, 0, {{3, 2}}, false, false, 0x3800},
        // Integer division after each tuplet: 0x540 * 2 / 3 = 0x380, * 4 / 5 = 0x2CC.
        {9, 0, {{3, 2}, {5, 4}}, false, false, 0x2CC},
        {4, 0, {}, true, false, 0x5400},
        {4, 0, {}, false, true, 0x3800},
        {3, 1, {{3, 2}}, true, false, 0xA800},
        // A tuplet without a usable ratio changes nothing.
        {4, 0, {{0, 2}}, false, false, 0xA800},
        {4, 0, {{3, 0}}, false, false, 0xA800},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CDurationChunk::ComputeDuration(c.code, c.dots, c.tuplets, c.tremolo, c.grace), c.ticks)
            << "code " << c.code << " dots " << c.dots << " tuplets " << c.tuplets.size();
    }
}

TEST(DurationChunkTest, DurationOfAChunkSubtractsGraceTimeUnlessRawOrGrace) {
    CVerticalEventChunk event(10);
    // This shift belongs to the column and the time set further down to the chunk itself; both are
    // subtracted from the sounding length.
    event.SetGraceShift(0x100);
    auto* chunk = static_cast<CTestDurationChunk*>(event.AddVoice(std::make_unique<CTestDurationChunk>(11)));
    ASSERT_NE(chunk, nullptr);
    chunk->SetDurationCode(4);
    chunk->SetDots(2);
    chunk->SetGraceTimeTaken(0x20);
    // A new tuplet stands at 3 in the time of 2 without being told, as the ratio read below
    // confirms.
    CTupletChunkData triplet(12);
    chunk->AddTuplet(&triplet);

    // True asks for the raw length, before any grace time is taken off.
    EXPECT_EQ(chunk->GetDuration(true), 0xC400);
    EXPECT_EQ(chunk->GetDuration(), 0xC400 - 0x100 - 0x20);
    chunk->grace = true;
    // A grace note lasts a third of the raw length, and the grace time is not subtracted from it:
    // 50176 / 3 is 16725 in whole numbers.
    EXPECT_EQ(chunk->GetDuration(), 0xC400 / 3);

    int32_t count = 0, normal = 0;
    ASSERT_TRUE(chunk->GetTupletRatio(count, normal));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(normal, 2);
    // Quarter, two dots, one triplet: 1 * 4 * 3.
    EXPECT_EQ(chunk->GetDurationDenominator(), 12);
    // A quarter's 12 with two dots is 21, in a triplet 14.
    EXPECT_EQ(chunk->ScaleFromQuarter(12), 14);
}

TEST(DurationChunkTest, DenominatorAndScaleFollowTheCode) {
    CTestDurationChunk chunk;
    struct TCase {
        int32_t code, dots;
        int64_t denominator, scaledQuarter;
    };
    // From code 5 on the denominator doubles with each code, and each dot doubles it again: code 7
    // with one dot gives 8 * 2 = 16. The last column scales a quarter of 8: code 1 gives 8 * 8 =
    // 64, code 3 with a dot 16 + 8 = 24, and code 7 with a dot is cut to the whole number 1.
    const TCase cases[] = {{1, 0, 1, 64}, {3, 1, 2, 24}, {4, 0, 1, 8}, {5, 0, 2, 4}, {7, 1, 16, 1}};
    for (const TCase& c : cases) {
        chunk.SetDurationCode(c.code);
        chunk.SetDots(c.dots);
        EXPECT_EQ(chunk.GetDurationDenominator(), c.denominator) << "code " << c.code;
        EXPECT_EQ(chunk.ScaleFromQuarter(8), c.scaledQuarter) << "code " << c.code;
    }
    int32_t count = 7, normal = 7;
    EXPECT_FALSE(chunk.GetTupletRatio(count, normal));
}

// The result is the least common multiple, independent of the order of the arguments. When it does
// not fit into 64 bits, INT64_MAX stands in for it.
TEST(DurationChunkTest, CombinedDenominatorsSaturateInsteadOfOverflowing) {
    constexpr int64_t kMax = INT64_MAX;
    struct TCase {
        int64_t a, b, combined;
    };
    const TCase cases[] = {{1, 1, 1},
                           {4, 6, 12},
                           {12, 12, 12},
                           {int64_t(1) << 40, int64_t(3) << 40, int64_t(3) << 40},
                           {int64_t(1) << 62, 3, kMax},
                           {kMax, 5, kMax},
                           {kMax, kMax, kMax}};
    for (const TCase& c : cases) {
        EXPECT_EQ(CDurationChunk::CombineDenominators(c.a, c.b), c.combined) << c.a << " " << c.b;
        EXPECT_EQ(CDurationChunk::CombineDenominators(c.b, c.a), c.combined) << c.b << " " << c.a;
    }
}

TEST(DurationChunkTest, SettersClampToPossibleValues) {
    CTestDurationChunk chunk;
    struct TCase {
        int32_t start, count;
        bool relative;
        int32_t stored;
    };
    // Relative counts are added to the present dots before the limits apply: 4 + 5 = 9 becomes 6
    // and 1 - 3 = -2 becomes 0. An absolute count ignores the start, so 9 over 2 gives 6.
    const TCase cases[] = {{4, 5, true, 6}, {1, -3, true, 0}, {0, 3, false, 3}, {2, 9, false, 6}};
    for (const TCase& c : cases) {
        chunk.SetDots(c.start);
        // A null transaction is accepted: the value is set without being recorded for undo.
        chunk.SetDotsUndoable(nullptr, c.count, c.relative);
        EXPECT_EQ(chunk.GetDots(), c.stored) << c.start << " + " << c.count;
    }
    // The stored code stays within 1 to 9. WrittenDuration answers 0 for other codes, so this
    // limit is what keeps a chunk from lasting nothing.
    chunk.SetDurationCode(0);
    EXPECT_EQ(chunk.GetDurationCode(), 1);
    chunk.SetDurationCode(12);
    EXPECT_EQ(chunk.GetDurationCode(), 9);
    chunk.SetFermata(-7);
    EXPECT_EQ(chunk.GetFermata(), -1);
    EXPECT_GT(chunk.GetDuration(), 0);
}

// The code, dots, voices and partial-beam side are kept in bytes: a value outside its range is
// brought in where it enters, never cut to its low byte (260 would become 4).
TEST(DurationChunkTest, EveryEntryBringsByteValuesIntoTheirRanges) {
    struct TMade {
        const char* kind;
        std::unique_ptr<CDurationChunk> chunk;
        int32_t code, dots;
    };
    // These values go through the constructors. Both 260 and -252 have the low byte 4, which would
    // look like an ordinary quarter, whereas the limits bring them to 9 and 1.
    TMade made[] = {{"stem", std::make_unique<CStemChunk>(1, 260, 260), 9, 6},
                    {"rest", std::make_unique<CRestChunk>(2, -252, -1), 1, 0},
                    {"tablature stem", std::make_unique<CTabulatureStemChunk>(3, 0, 7), 1, 6}};
    for (TMade& m : made) {
        EXPECT_EQ(m.chunk->GetDurationCode(), m.code) << m.kind;
        EXPECT_EQ(m.chunk->GetDots(), m.dots) << m.kind;
    }

    CStemChunk stem(4);
    // Setting by parameter index is another way in and must apply the same limits as the
    // constructors.
    stem.SetParam(CDurationChunk::kParamDurationCode, 260);
    stem.SetParam(CDurationChunk::kParamDots, 258);
    EXPECT_EQ(stem.GetDurationCode(), 9);
    EXPECT_EQ(stem.GetDots(), 6);
    struct TSide {
        int32_t value, stored;
    };
    // The side is a yes-or-no value, so anything but 0 is stored as 1. 256 is the telling case,
    // since its low byte is 0.
    for (const TSide s : {TSide{0, 0}, TSide{256, 1}, TSide{-1, 1}, TSide{1, 1}}) {
        stem.SetParam(CStemChunk::kParamPartialBeamSide, s.value);
        EXPECT_EQ(stem.GetParam(CStemChunk::kParamPartialBeamSide), s.stored) << s.value;
    }

    struct TVoice {
        int32_t value, stored;
    };
    // Voices are not moved to the nearest valid number: 0 to 3 are kept and the rest becomes -1,
    // meaning no voice. Turning 4 into 3 would put the chunk into a slot that may belong to
    // another.
    for (const TVoice v :
         {TVoice{3, 3}, TVoice{4, -1}, TVoice{258, -1}, TVoice{-2, -1}, TVoice{0, 0}, TVoice{-1, -1}}) {
        CRestChunk rest(5);
        rest.SetVoice(v.value);
        rest.SetPermanentVoice(v.value);
        EXPECT_EQ(rest.GetVoice(), v.stored) << v.value;
        EXPECT_EQ(rest.GetPermanentVoice(), v.stored) << v.value;
        // A tuplet keeps its voice by the same rule.
        CTupletChunkData tuplet(6);
        tuplet.SetVoice(v.value);
        EXPECT_EQ(tuplet.GetVoice(), v.stored) << v.value;
        // The home voice follows the voice kept.
        EXPECT_EQ(rest.GetHomeVoice(), v.stored + 1) << v.value;
    }
}

// Indices 0 to 4 are valid. Beyond them a write is ignored and a read answers 0; that index 0
// still reads 3 at the end shows that the stray writes touched nothing there.
TEST(DurationChunkTest, ParametersReadAndSetByIndex) {
    CTestDurationChunk chunk;
    const int32_t values[] = {3, 2, 6, 1, 80};
    for (int32_t i = 0; i < 5; ++i) chunk.SetParam(i, values[i]);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(chunk.GetParam(i), values[i]) << "parameter " << i;
    chunk.SetParam(5, 9);
    chunk.SetParam(-1, 9);
    EXPECT_EQ(chunk.GetParam(5), 0);
    EXPECT_EQ(chunk.GetParam(-1), 0);
    EXPECT_EQ(chunk.GetDots(), 3);
}

TEST(DurationChunkTest, TremoloPartnersShareTheWrittenValue) {
    CTestDurationChunk first(1), second(2);
    // The test chunk exposes its partner as a plain pointer, so the pair must be linked in both
    // directions by hand.
    first.partner = &second;
    second.partner = &first;
    first.SetDurationCode(6);
    EXPECT_EQ(second.GetDurationCode(), 6);
    second.SetDots(1);
    EXPECT_EQ(first.GetDots(), 1);
    // A tremolo member sounds half its written value.
    EXPECT_EQ(first.GetDuration(true), (0x2A00 + 0x1500) / 2);

    // A partner that already carries the value stops the walk.
    CTestDurationChunk third(3);
    third.SetDurationCode(5);
    // The partners now form a ring: first to second, second to third, third back to first.
    second.partner = &third;
    third.partner = &first;
    // The second chunk already has code 6, so the change goes no further and the third keeps 5.
    // Without such a stop, a change passed round a ring would have no end.
    first.SetDurationCode(6);
    EXPECT_EQ(third.GetDurationCode(), 5);
}

// A chunk has one beam for code 5, two for 6 and three for 7. With each neighbour it shares the
// smaller of the two counts, unless a partial beam is needed.
TEST(DurationChunkTest, SharedBeamCounts) {
    struct TCase {
        int32_t prevCode, ownCode, nextCode, side;
        bool force;
        int32_t previous, next;
    };
    const TCase cases[] = {
        // A sixteenth between eighths needs a partial beam on the side the parameter names.
        {5, 6, 5, 1, false, 1, 2},
        {5, 6, 5, 0, false, 2, 1},
        {5, 6, 5, 1, true, 1, 1},
        // No partial beam: shared counts are the smaller ones.
        {6, 5, 7, 1, false, 1, 1},
        {6, 6, 5, 1, false, 2, 1},
        // First member of a beam: no previous member.
        {0, 6, 6, 1, false, 0, 2},
    };
    for (const TCase& c : cases) {
        // Declared before its chunks, so they are destroyed first and can still take themselves
        // off the beam.
        CBeamChunkData beam(100);
        CTestDurationChunk previous(1), own(2), next(3);
        previous.SetDurationCode(c.prevCode);
        own.SetDurationCode(c.ownCode);
        next.SetDurationCode(c.nextCode);
        own.SetPartialBeamSide(c.side);
        // A code of 0 in the table means there is no previous member. SetDurationCode would have
        // raised that 0 to 1, so the table value is tested and not the chunk's own.
        if (c.prevCode) beam.AddStem(&previous);
        beam.AddStem(&own);
        beam.AddStem(&next);
        // Starting at -1 makes a count of 0 visible as something the call wrote.
        int32_t p = -1, n = -1;
        own.GetSharedBeamCounts(p, n, c.force);
        EXPECT_EQ(p, c.previous) << c.prevCode << " " << c.ownCode << " " << c.nextCode << " side " << c.side;
        EXPECT_EQ(n, c.next) << c.prevCode << " " << c.ownCode << " " << c.nextCode << " side " << c.side;
    }
    CTestDurationChunk unbeamed;
    int32_t p = -1, n = -1;
    unbeamed.GetSharedBeamCounts(p, n, true);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(n, 0);
}

TEST(DurationChunkTest, BeamAndTupletMembershipStaysConsistent) {
    CBeamChunkData beam(100);
    CTupletChunkData tuplet(101);
    {
        // The chunks live in an inner block so that they die while the beam and the tuplet are
        // still there to be examined.
        CTestDurationChunk a(1), b(2);
        EXPECT_TRUE(a.SetBeam(&beam));
        // Joining the beam it is already in answers false and must not enter the chunk a second
        // time.
        EXPECT_FALSE(a.SetBeam(&beam));
        b.SetBeam(&beam);
        EXPECT_TRUE(a.IsFirstInBeam());
        EXPECT_FALSE(b.IsFirstInBeam());
        a.AddTuplet(&tuplet);
        // Membership can be started from the chunk, as in the line above, or from the tuplet;
        // either way both sides must know about it.
        tuplet.AddMember(&b);
        EXPECT_EQ(tuplet.GetMembers().size(), 2u);
        EXPECT_EQ(b.GetTuplet(0), &tuplet);
        EXPECT_EQ(b.GetTuplet(1), nullptr);
    }
    // Destroyed members leave both.
    EXPECT_TRUE(beam.GetStems().empty());
    EXPECT_TRUE(tuplet.GetMembers().empty());
}

TEST(DurationChunkTest, AttachAndDetachKeepBothSidesTogether) {
    CVerticalEventChunk event(10);
    event.SetStartTime(0x5400);
    // The event takes ownership and puts the chunk into the first free slot. The raw pointer that
    // comes back is valid for as long as the event keeps the chunk.
    CDurationChunk* first = event.AddVoice(std::make_unique<CTestDurationChunk>(1));
    ASSERT_NE(first, nullptr);
    // Attaching to the event it already hangs on succeeds and leaves the chunk in its slot.
    EXPECT_TRUE(first->AttachVerticalEvent(&event));
    CDurationChunk* second = event.AddVoice(std::make_unique<CTestDurationChunk>(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetVoice(), 0);
    EXPECT_EQ(second->GetVoice(), 1);
    EXPECT_EQ(first->GetHomeVoice(), 1);
    EXPECT_EQ(second->GetHomeVoice(), 2);
    // The chunk's time is read from its event, so it holds after a change of the event's start
    // time.
    EXPECT_EQ(second->GetTime(), 0x5400);
    EXPECT_EQ(event.GetVoiceSlot(1), second);

    event.SetMarked();
    // Marking the event reaches the voices hanging on it.
    EXPECT_TRUE(first->IsMarked());

    // Detaching hands the ownership back, and the result has to be kept because the chunk is
    // examined further down.
    const std::unique_ptr<CDurationChunk> left = second->DetachFromVerticalEvent();
    EXPECT_EQ(left.get(), second);
    EXPECT_EQ(second->GetVoice(), -1);
    EXPECT_EQ(second->GetVerticalEvent(), nullptr);
    EXPECT_EQ(event.GetVoiceSlot(1), nullptr);
    // Once detached there is no owner left to give the chunk up, so a second call answers null.
    EXPECT_EQ(second->DetachFromVerticalEvent(), nullptr);

    // An occupied voice slot is refused: the chunk comes back.
    auto third = std::make_unique<CTestDurationChunk>(3);
    // A voice set beforehand asks for that slot, and slot 0 is taken. A chunk without a voice
    // would have been given a free one.
    third->SetVoice(0);
    int32_t slot = 0;
    std::unique_ptr<CDurationChunk> refused = event.AttachVoice(std::move(third), slot);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetVerticalEvent(), nullptr);
    EXPECT_EQ(event.GetVoiceSlot(0), first);
}

TEST(DurationChunkTest, AttachingToAnotherEventLeavesTheFirst) {
    CVerticalEventChunk first(10), second(20);
    CDurationChunk* chunk = first.AddVoice(std::make_unique<CTestDurationChunk>(1));
    ASSERT_NE(chunk, nullptr);
    // Moves the chunk with its ownership: the old event is empty afterwards and can be destroyed
    // without taking the chunk with it.
    ASSERT_TRUE(chunk->AttachVerticalEvent(&second));
    EXPECT_EQ(first.GetVoiceSlot(0), nullptr);
    EXPECT_FALSE(first.IsOccupied());
    EXPECT_EQ(second.GetVoiceSlot(0), chunk);

    // Refused by a full event, the chunk stays in the event it hangs on.
    CVerticalEventChunk full(30);
    // Four voices, with ids 2 to 5, fill every slot of the event.
    for (uint32_t id = 2; id < 6; ++id) ASSERT_NE(full.AddVoice(std::make_unique<CTestDurationChunk>(id)), nullptr);
    // The new event has to accept the chunk before the old one gives it up; in the other order a
    // refusal would leave the chunk without an owner.
    EXPECT_FALSE(chunk->AttachVerticalEvent(&full));
    EXPECT_EQ(chunk->GetVerticalEvent(), &second);
    EXPECT_EQ(second.GetVoiceSlot(0), chunk);
}

// PlaceInVoice puts the chunk into slot i and sends the former occupant of i to slot j. It must
// refuse any request that would cost the event one of its chunks.
TEST(DurationChunkTest, PlacingAChunkNeverDropsAnotherFromItsEvent) {
    CVerticalEventChunk event(10);
    CDurationChunk* a = event.AddVoice(std::make_unique<CTestDurationChunk>(1));
    CDurationChunk* b = event.AddVoice(std::make_unique<CTestDurationChunk>(2));
    ASSERT_TRUE(a && b);
    // Lives on the stack and is not owned by the event, so a refusal must also leave its ownership
    // untouched.
    CTestDurationChunk outsider(3);
    struct TCase {
        const char* name;
        CDurationChunk* chunk;
        int32_t i, j;
    };
    const TCase refused[] = {
        {"the former occupant would overwrite b", &outsider, 0, 1},
        {"both would share slot 0", &outsider, 0, 0},
        {"b would be overwritten by a", a, 2, 1},
    };
    for (const TCase& c : refused) {
        EXPECT_FALSE(event.PlaceInVoice(c.chunk, c.i, c.j)) << c.name;
        EXPECT_EQ(event.GetVoiceSlot(0), a) << c.name;
        EXPECT_EQ(event.GetVoiceSlot(1), b) << c.name;
    }
    // A swap of the two is allowed.
    EXPECT_TRUE(event.PlaceInVoice(a, 1, 0));
    EXPECT_EQ(event.GetVoiceSlot(0), b);
    EXPECT_EQ(event.GetVoiceSlot(1), a);
}

TEST(DurationChunkTest, ChangeVoiceMovesTheChunkAndFixesItsVoice) {
    CVerticalEventChunk event(10);
    auto* a = static_cast<CTestDurationChunk*>(event.AddVoice(std::make_unique<CTestDurationChunk>(1)));
    auto* b = static_cast<CTestDurationChunk*>(event.AddVoice(std::make_unique<CTestDurationChunk>(2)));
    ASSERT_TRUE(a && b);
    // Gives the chunk that will be pushed aside a fixed voice, so that the test can see it being
    // cleared.
    b->SetPermanentVoice(1);

    // The moved chunk trades slots with the occupant of voice 1 and has its new voice fixed. The
    // other chunk lands in 0 and loses its fixed voice, which would otherwise still claim slot 1.
    a->ChangeVoice(nullptr, 1);
    EXPECT_EQ(event.GetVoiceSlot(1), a);
    EXPECT_EQ(event.GetVoiceSlot(0), b);
    EXPECT_EQ(a->GetVoice(), 1);
    EXPECT_EQ(a->GetPermanentVoice(), 1);
    EXPECT_EQ(b->GetVoice(), 0);
    EXPECT_EQ(b->GetPermanentVoice(), -1);
    // With no fixed voice left to clear, the call answers -1.
    EXPECT_EQ(b->ClearPermanentVoiceUndoable(nullptr), -1);

    // A tied chunk follows into the same voice.
    CVerticalEventChunk other(20);
    // Stands alone in slot 0 of another event; the move to slot 2 can come only through the tie.
    auto* tied = static_cast<CTestDurationChunk*>(other.AddVoice(std::make_unique<CTestDurationChunk>(3)));
    ASSERT_NE(tied, nullptr);
    a->tied[1] = tied;
    tied->tied[0] = a;
    a->ChangeVoice(nullptr, 2);
    EXPECT_EQ(other.GetVoiceSlot(2), tied);
    EXPECT_EQ(tied->GetPermanentVoice(), 2);
    // The links are cut before the events go. The later event is destroyed first and takes its
    // chunk along, which would leave the first chunk pointing at a dead one.
    a->tied[1] = nullptr;
    tied->tied[0] = nullptr;
}

TEST(DurationChunkTest, AVoiceChangeThatCannotMoveTheChunkStopsAtOnce) {
    // Two tied chunks that link their event without holding a slot in it.
    CVerticalEventChunk event(10);
    CTestDurationChunk a(1), b(2);
    // Linking sets the chunk's pointer to the event and nothing more: no slot is filled and the
    // event does not own the chunk.
    for (CTestDurationChunk* chunk : {&a, &b}) chunk->LinkVerticalEvent(&event);
    a.tied[1] = &b;
    b.tied[0] = &a;
    // Each chunk passes a voice change on to its tied neighbour. If a failed move were passed on
    // too, the two would call each other without end, so it has to stop at the first chunk and
    // change neither.
    a.ChangeVoice(nullptr, 1);
    EXPECT_EQ(a.GetVoice(), -1);
    EXPECT_EQ(a.GetPermanentVoice(), -1);
    EXPECT_EQ(b.GetPermanentVoice(), -1);
    EXPECT_FALSE(event.IsOccupied());
}

TEST(DurationChunkTest, FermataTempoOfANewChunkComesFromTheProgramSettings) {
    CTestDurationChunk chunk;
    // The built-in percentage is 50, which is also what a null settings owner leads to below, even
    // after 75 was set.
    EXPECT_EQ(chunk.GetFermataTempoPercent(), 50);
    IPropertiesOwner settings;
    // Creates the store that the value is added to; InitFermataTempo then reads it by its setting
    // id.
    settings.CreateInternalSettings(false);
    settings.AddInt(kSettingFermataTempo, false, 75);
    chunk.InitFermataTempo(&settings);
    EXPECT_EQ(chunk.GetFermataTempoPercent(), 75);
    chunk.InitFermataTempo(nullptr);
    EXPECT_EQ(chunk.GetFermataTempoPercent(), 50);
}

// Record body: event id, voice, permanent voice, code, dots, home voice, fermata, tempo percent,
// hidden, then the source rectangle.
const std::vector<uint8_t> kBodyWithRect = {
    0x00, 0x00, 0x01, 0x2C,  // vertical event 300
    0x02,                    // voice 2
    0xFF,                    // no permanent voice
    0x00, 0x05,              // eighth
    0x01,                    // one dot
    0x03,                    // home voice 3
    0xFF,                    // fermata above
    0x32,                    // 50 %
    0x01,                    // hidden
    0x00, 0x02,              // page 2
    0x00, 0x00, 0x00, 0x0A,  // left 10
    0x00, 0x00, 0x00, 0x64,  // right 100
    0xFF, 0xFF, 0xFF, 0xFE,  // top -2
    0x00, 0x00, 0x01, 0x00,  // bottom 256
};
// Event 7, voice and fixed voice 0, code 9 with six dots, fermata 1, then FFFF in place of the
// page. No coordinates follow it, so the body is 15 bytes long.
const std::vector<uint8_t> kBodyWithoutRect = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09,
                                               0x06, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF};

TEST(DurationChunkTest, ReadsTheRecordBodyAndWritesItBackUnchanged) {
    auto reader = ReaderOver(kBodyWithRect);
    CTestDurationChunk chunk(5);
    chunk.Read(*reader);
    EXPECT_FALSE(reader->HasFailed());
    EXPECT_TRUE(reader->AtEnd());
    // Reading keeps the id 300 in a reference list, because the event itself may not have been
    // loaded yet.
    EXPECT_EQ(chunk.GetRefList(0), TRefIds{300});
    EXPECT_EQ(chunk.GetVoice(), 2);
    EXPECT_EQ(chunk.GetPermanentVoice(), -1);
    EXPECT_EQ(chunk.GetDurationCode(), 5);
    EXPECT_EQ(chunk.GetDots(), 1);
    EXPECT_EQ(chunk.GetHomeVoice(), 3);
    EXPECT_EQ(chunk.GetFermata(), -1);
    EXPECT_EQ(chunk.GetFermataTempoPercent(), 50);
    EXPECT_TRUE(chunk.IsHidden());
    // The record lists left, top, right, bottom and page, whereas the file has the page first and
    // right before top. Mixing up the two orders would still give plausible numbers.
    EXPECT_EQ(chunk.GetSourceRect(), (TMeasureExtraRecord{10, -2, 100, 256, 2}));

    // The chunk links no event itself: the event it names takes it.
    CVerticalEventChunk event(300);
    chunk.ResolveLink(&event);
    EXPECT_EQ(chunk.GetVerticalEvent(), nullptr);
    // Needed before writing, since the id at the start of the body is taken from the linked event.
    chunk.LinkVerticalEvent(&event);

    CEnfWriter writer;
    chunk.WriteBody(writer);
    EXPECT_EQ(writer.GetBuffer(), kBodyWithRect);
}

TEST(DurationChunkTest, BodyWithoutSourceRectangleEndsWithFFFF) {
    auto reader = ReaderOver(kBodyWithoutRect);
    CTestDurationChunk chunk(5);
    chunk.Read(*reader);
    // The reader must stop right after FFFF. Reading on for a rectangle would run into whatever
    // record follows.
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_FALSE(chunk.GetSourceRect().HasArea());
    EXPECT_EQ(chunk.GetFermata(), 1);
    EXPECT_EQ(chunk.GetVoice(), 0);
    // Carries the id the body names, so the bytes written can match the bytes read.
    CVerticalEventChunk event(7);
    chunk.LinkVerticalEvent(&event);
    CEnfWriter writer;
    chunk.WriteBody(writer);
    EXPECT_EQ(writer.GetBuffer(), kBodyWithoutRect);

    // A fresh chunk writes no event, voice -1 and no source rectangle.
    CTestDurationChunk fresh(6);
    CEnfWriter freshWriter;
    fresh.WriteBody(freshWriter);
    // Shows the defaults of a new chunk byte by byte, among them code 4 without dots and a fermata
    // tempo of 50.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x04, 0, 0, 0, 50, 0, 0xFF, 0xFF};
    EXPECT_EQ(freshWriter.GetBuffer(), expected);
}

// A bad value is corrected and noted, and loading goes on. Voices outside the range become -1,
// while codes, dots and fermatas move to the nearest valid value.
TEST(DurationChunkTest, ImpossibleValuesFromAFileAreClampedAndNotedAsRepairs) {
    struct TCase {
        const char* what;
        const char* reasonPart;
        size_t offset;
        uint8_t value;
        int32_t voice, permanentVoice, code, dots, fermata;
    };
    const TCase cases[] = {
        {"voice", "impossible voice 4", 4, 0x04, -1, 0, 9, 6, 0},
        {"permanent voice", "fixed voice 127", 5, 0x7F, 0, -1, 9, 6, 0},
        {"code 0", "duration code 0", 7, 0x00, 0, 0, 1, 6, 0},
        {"code 10", "duration code 10", 7, 0x0A, 0, 0, 9, 6, 0},
        {"dots", "7 dots", 8, 0x07, 0, 0, 9, 6, 0},
        {"fermata 2", "impossible fermata 2", 10, 0x02, 0, 0, 9, 6, 1},
        {"fermata -2", "impossible fermata -2", 10, 0xFE, 0, 0, 9, 6, -1},
    };
    for (const TCase& c : cases) {
        // Valid in every field, with the highest code and dot count, so the one byte changed per
        // case accounts for exactly one repair.
        std::vector<uint8_t> body = {0, 0, 0, 1, 0x00, 0x00, 0x00, 0x09, 0x06, 0, 0, 0, 0, 0xFF, 0xFF};
        body[c.offset] = c.value;
        auto reader = ReaderOver(body);
        CTestDurationChunk chunk;
        chunk.Read(*reader);
        // A repair is not a failure: the reader goes on to the end and the chunk can be used.
        EXPECT_FALSE(reader->HasFailed()) << c.what;
        ASSERT_EQ(reader->GetRepairCount(), 1) << c.what;
        EXPECT_NE(reader->GetRepairs()[0].find(c.reasonPart), std::string::npos) << reader->GetRepairs()[0];
        EXPECT_EQ(chunk.GetVoice(), c.voice) << c.what;
        EXPECT_EQ(chunk.GetPermanentVoice(), c.permanentVoice) << c.what;
        EXPECT_EQ(chunk.GetDurationCode(), c.code) << c.what;
        EXPECT_EQ(chunk.GetDots(), c.dots) << c.what;
        EXPECT_EQ(chunk.GetFermata(), c.fermata) << c.what;
        // Whatever the file said, the chunk must last some time, since code and dots are back
        // within their limits.
        EXPECT_GT(chunk.GetDuration(true), 0) << c.what;
    }
    // A body cut short fails the reader instead of reading past the data.
    auto shortReader = ReaderOver({0, 0, 0, 1, 0x00});
    CTestDurationChunk chunk;
    chunk.Read(*shortReader);
    EXPECT_TRUE(shortReader->HasFailed());
}

}  // namespace
