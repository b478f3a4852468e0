/*
 * Exercises a chunk's life on a measure: where it sits, which time follows from that, who owns it
 * and how it passes through a record. Positions run from 0 to 0x8000 across the measure, and times
 * are interpolated between neighbouring vertical events or the measure's ends. Ownership travels
 * by unique_ptr: AdoptChunk takes a chunk in, TakeChunk and TakeFromMeasure hand it back, while
 * the tests keep a raw pointer for looking at it. Loading needs two steps in order, Read to store
 * ids and then ResolveLink on the container to turn them into links.
 */
#include "score/symbols/base/MeasureChunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/marks/VisitingPedalChunk.h"
#include "score/symbols/marks/VisitingVe.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/TestChunks.h"

namespace {

using qvtest::ReaderOver;

// The result is prevTime plus the part of the time span that matches the part of the position span
// covered. For 12288 between 8192 and 0x8000 that is 4096 of 24576, a sixth; a sixth of 0x1F800 is
// 0x5400, and with 0xA800 added it gives 0xFC00.
TEST(MeasureChunkTest, TimeIsInterpolatedBetweenVerticalEvents) {
    struct TCase {
        int32_t position, prevPosition, prevTime, nextPosition, nextTime, time;
    };
    // Plain proportion would give -2625 for position -500, but a place before the measure's start
    // yields 0. The last two rows also expect 0, not prevTime, when the events coincide or stand
    // in reverse order; the first of them would otherwise divide by zero.
    const TCase cases[] = {
        // No vertical events in a 4/4 measure: the measure's start and end.
        {16384, 0, 0, 0x8000, 0x2A000, 0x15000},
        {32768, 0, 0, 0x8000, 0x2A000, 0x2A000},
        {-500, 0, 0, 0x8000, 0x2A000, 0},
        // Between an event at 8192 (a quarter in) and the end.
        {12288, 8192, 0xA800, 0x8000, 0x2A000, 0xFC00},
        // Truncation toward zero.
        {1, 0, 0, 3, 2, 0},
        // Events at the same place give 0.
        {100, 200, 0x5400, 200, 0xA800, 0},
        {100, 300, 0x5400, 200, 0xA800, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CMeasureChunk::InterpolateTime(c.position, c.prevPosition, c.prevTime, c.nextPosition,
                                                 c.nextTime),
                  c.time)
            << "position " << c.position;
    }
}

TEST(MeasureChunkTest, TimeInAMeasureWithoutVerticalEvents) {
    CMeasure measure(50);
    auto* chunk = new CTestMeasureChunk(1);
    // The chunk is on no measure yet, so there is no span to interpolate in and the time is 0.
    EXPECT_EQ(chunk->GetTime(), 0);
    chunk->SetPosition(16384);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
    EXPECT_EQ(chunk->GetTime(), 0x15000);
    chunk->SetPosition(32768);
    EXPECT_EQ(chunk->GetTime(), 0x2A000);
    chunk->SetPosition(-16);
    EXPECT_EQ(chunk->GetTime(), 0);
    // The returned unique_ptr is the chunk's owner at this point, so reset destroys it and the raw
    // pointer must not be used from here on.
    chunk->TakeFromMeasure(nullptr).reset();
    EXPECT_TRUE(measure.GetChunks().empty());
}

TEST(MeasureChunkTest, TimeBetweenTheVerticalEventsOfAMeasure) {
    CMeasure measure(50);
    // A quarter at the start puts the event at 8192 at time 0xA800.
    auto* first = new CVerticalEventChunk(5);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(first));
    ASSERT_TRUE((first->AddVoice(std::unique_ptr<CDurationChunk>((new CTestDurationChunk(6)))) != nullptr));
    auto* event = new CVerticalEventChunk(2);
    event->SetPosition(8192);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
    ASSERT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>((new CTestDurationChunk(7)))) != nullptr));
    // Must follow both AddVoice calls, because an event's time results from the durations of the
    // voices before it.
    measure.ComputeVoiceTimes();
    auto* before = new CTestMeasureChunk(3);
    before->SetPosition(4096);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(before));
    auto* after = new CTestMeasureChunk(4);
    after->SetPosition(12288);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(after));
    // 4096 is half the way from 0 to 8192, hence half of 0xA800. The chunk at 12288 has no later
    // event and falls back on the measure's end, as in the interpolation table.
    EXPECT_EQ(before->GetTime(), 0x5400);
    EXPECT_EQ(after->GetTime(), 0xFC00);
    EXPECT_EQ(event->GetTime(), 0xA800);

    // Moving re-sorts the measure: the chunk now lies before the event.
    after->MoveTo(nullptr, 2048);
    // The order by position is now 0, 2048, 4096, 8192, so the moved chunk also passes the one at
    // 4096.
    EXPECT_EQ(measure.GetChunks()[1], after);
    // 2048 is a quarter of the way to the event at 8192, and a quarter of 0xA800 is 0x2A00.
    EXPECT_EQ(after->GetTime(), 0x2A00);
}

TEST(MeasureChunkTest, EnteringAndLeavingAMeasure) {
    CMeasure measure(50), other(51);
    auto* chunk = new CTestMeasureChunk(1);
    EXPECT_EQ(measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk)), chunk);
    EXPECT_EQ(chunk->GetMeasure(), &measure);
    ASSERT_EQ(measure.GetChunks().size(), 1u);

    // A measure that does not hold the chunk returns null and must leave the chunk's link to its
    // real measure alone.
    EXPECT_EQ(other.TakeChunk(chunk, nullptr), nullptr);
    EXPECT_EQ(chunk->GetMeasure(), &measure);
    CMeasureChunk::TRemovedList collected;
    std::unique_ptr<CMeasureChunk> taken = measure.TakeChunk(chunk, &collected);
    EXPECT_EQ(taken.get(), chunk);
    EXPECT_EQ(chunk->GetMeasure(), nullptr);
    EXPECT_TRUE(measure.GetChunks().empty());
    // The list collects ids rather than pointers, so it stays usable after the chunk is gone.
    EXPECT_EQ(collected, CMeasureChunk::TRemovedList{chunk->GetId()});
    // The chunk is still alive because taken owns it; a second take simply finds nothing.
    EXPECT_EQ(measure.TakeChunk(chunk, nullptr), nullptr);

    measure.AdoptChunk(std::move(taken));
    chunk->SetPosition(700);
    // MoveToMeasure keeps the position of 700, whereas ChangeMeasure below sets a new one together
    // with the new measure.
    chunk->MoveToMeasure(nullptr, &other);
    EXPECT_EQ(chunk->GetMeasure(), &other);
    EXPECT_EQ(chunk->GetPosition(), 700);
    chunk->ChangeMeasure(nullptr, &measure, 900);
    EXPECT_EQ(chunk->GetMeasure(), &measure);
    EXPECT_TRUE(other.GetChunks().empty());
    EXPECT_EQ(chunk->GetPosition(), 900);

    // Deleting without a transaction removes and deletes the chunk at once.
    EXPECT_TRUE(chunk->Delete(nullptr, 0));
    // The result of Delete was a temporary that owned the chunk, so the raw pointer now dangles
    // and only the measures may still be asked.
    EXPECT_TRUE(measure.GetChunks().empty());
}

TEST(MeasureChunkTest, TakenOutOfItsMeasureTheChunkIsTheCallersToPassOn) {
    CMeasure measure(50), other(51);
    CMeasureChunk* chunk = measure.AdoptChunk(std::make_unique<CTestMeasureChunk>(1));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetMeasure(), &measure);

    CMeasureChunk::TRemovedList collected;
    // Taking must undo both sides of the link, the chunk's pointer and the measure's list entry,
    // and report the id.
    std::unique_ptr<CMeasureChunk> taken = chunk->TakeFromMeasure(&collected);
    EXPECT_EQ(taken.get(), chunk);
    EXPECT_EQ(chunk->GetMeasure(), nullptr);
    EXPECT_TRUE(measure.GetChunks().empty());
    EXPECT_EQ(collected, CMeasureChunk::TRemovedList{1});
    // On no measure there is nothing to take.
    EXPECT_EQ(chunk->TakeFromMeasure(nullptr), nullptr);

    // The same object moves on, not a copy, so its address can be compared across the two
    // measures.
    EXPECT_EQ(other.AdoptChunk(std::move(taken)), chunk);
    EXPECT_EQ(chunk->GetMeasure(), &other);
    EXPECT_TRUE(other.GetChunks().contains(chunk));
    EXPECT_EQ(other.AdoptChunk(nullptr), nullptr);
}

TEST(MeasureChunkTest, ALinkToAMeasureThatDoesNotListTheChunkIsClearedWhenTaken) {
    CMeasure measure(50);
    CMeasureChunk* listed = measure.AdoptChunk(std::make_unique<CTestMeasureChunk>(1));
    auto stray = std::make_unique<CTestMeasureChunk>(2);
    // LinkMeasure sets only the chunk's side here; the measure's list knows nothing of it.
    stray->LinkMeasure(&measure);

    // Null is essential here: stray already owns the chunk, and a second unique_ptr to it would
    // delete it twice.
    EXPECT_EQ(stray->TakeFromMeasure(nullptr), nullptr);
    EXPECT_EQ(stray->GetMeasure(), nullptr);
    ASSERT_EQ(measure.GetChunks().size(), 1u);
    EXPECT_EQ(measure.GetChunks()[0], listed);
    EXPECT_EQ(listed->GetMeasure(), &measure);

    // The deletion without undo finds nothing to take and says so.
    stray->LinkMeasure(&measure);
    EXPECT_FALSE(COpMeasureChunkDel::Execute(stray.get()));
    // The link is cleared even though the deletion reports failure, so the chunk does not go on
    // naming a measure that does not list it.
    EXPECT_EQ(stray->GetMeasure(), nullptr);
    EXPECT_EQ(measure.GetChunks().size(), 1u);
}

TEST(MeasureChunkTest, ADeletionWithoutUndoHandsTheChunkToItsCaller) {
    struct TCase {
        const char* kind;
        // A factory rather than an object, since a case runs twice, without and with a
        // transaction, and needs a fresh chunk both times.
        std::function<std::unique_ptr<CMeasureChunk>()> make;
    };
    const TCase cases[] = {
        {"plain chunk", [] { return std::make_unique<CTestMeasureChunk>(1); }},
        {"guitar chord", [] { return std::make_unique<CGuitarChordChunk>(1); }},
        {"visiting column", [] { return std::make_unique<CVisitingVe>(1, nullptr, 0); }},
        {"visiting pedal mark", [] { return std::make_unique<CVisitingPedalChunk>(1, 0, nullptr); }},
        {"pedal step visitor", [] { return std::make_unique<CLongPedalStepVisitingChunk>(1); }},
        // These pass their base's answer on.
        {"column", [] { return std::make_unique<CVerticalEventChunk>(1); }},
        {"pedal step", [] { return std::make_unique<CLongPedalStepChunk>(1); }},
        {"tempo mark", [] { return std::make_unique<CTempoMarkChunk>(1); }},
        {"text", [] { return std::make_unique<CTextChunk>(1); }},
    };
    for (const TCase& c : cases) {
        for (const bool withTransaction : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (withTransaction ? ", a transaction without history" : ", none"));
            CUndoTransaction direct(nullptr, nullptr, nullptr);
            CMeasure measure(50);
            // This chunk with id 2 must stay behind, which shows that the deletion removes only
            // the chunk it was called on.
            measure.AdoptChunk(std::make_unique<CTestMeasureChunk>(2));
            CMeasureChunk* chunk = measure.AdoptChunk(c.make());
            ASSERT_NE(chunk, nullptr);

            // The result converts to bool and carries the chunk in taken. Holding it in a local
            // keeps the chunk alive for the checks below; dropping it would destroy the chunk.
            TDeletion deleted = chunk->Delete(withTransaction ? &direct : nullptr, 0);
            EXPECT_TRUE(deleted);
            // Out of the measure, yet alive in the caller's hands.
            EXPECT_EQ(deleted.taken.get(), chunk);
            EXPECT_EQ(chunk->GetMeasure(), nullptr);
            EXPECT_EQ(chunk->GetId(), 1u);
            ASSERT_EQ(measure.GetChunks().size(), 1u);
            EXPECT_EQ(measure.GetChunks()[0]->GetId(), 2u);
        }
    }
}

// The rows follow one negotiation: the other's position is tried on this chunk, this chunk's
// suggestion on the other, then the other's suggestion on this one. In the third row 5000 and 4000
// are refused and 6000 passes, so both chunks end at 6000.
TEST(MeasureChunkTest, AlignWithSettlesOnASuggestion) {
    struct TCase {
        std::vector<int32_t> thisRefuses;
        int32_t thisSuggests;
        std::vector<int32_t> otherRefuses;
        int32_t otherSuggests;
        bool aligned;
        int32_t thisEnd, otherEnd;
    };
    const TCase cases[] = {
        // This chunk accepts the other's position.
        {{}, 0, {}, 0, true, 5000, 5000},
        // This refuses 5000 and suggests 4000, which the other accepts: both move there.
        {{5000}, 4000, {}, 0, true, 4000, 4000},
        // The other refuses 4000 and suggests 6000, which this accepts.
        {{5000}, 4000, {4000}, 6000, true, 6000, 6000},
        // Nobody agrees: nothing moves.
        {{5000, 6000}, 4000, {4000}, 6000, false, 1000, 5000},
    };
    for (const TCase& c : cases) {
        CTestMeasureChunk self(1), other(2);
        self.SetPosition(1000);
        other.SetPosition(5000);
        // The test chunk is scripted: refused lists the positions it turns down, and
        // suggestionValue is what it offers instead.
        self.refused = c.thisRefuses;
        self.suggestionValue = c.thisSuggests;
        other.refused = c.otherRefuses;
        other.suggestionValue = c.otherSuggests;
        EXPECT_EQ(self.AlignWith(nullptr, &other), c.aligned);
        // Without agreement the chunks must still be at 1000 and 5000, so a failed attempt may not
        // leave one of them moved.
        EXPECT_EQ(self.GetPosition(), c.thisEnd);
        EXPECT_EQ(other.GetPosition(), c.otherEnd);
    }
}

// The whole tag decides, not its parts: tie~ and bea~ end in a tilde and are no segments, and slu-
// and slu[ are none although slu~ is.
TEST(MeasureChunkTest, SegmentTags) {
    const char* segments[] = {"acc~", "cre~", "dyn~", "gli~", "oss~", "ped~", "slu~", "tre~", "tri~"};
    const char* others[] = {"tie~", "bea~", "tup~", "al8~", "slu-", "slu[", "vert"};
    for (const char* tag : segments) {
        // Tag is given a reference to five chars, four plus the terminator, a size that a const
        // char* has lost. The cast puts it back, so strings added to these lists must have exactly
        // four characters.
        CTestMeasureChunk chunk(enf::Tag(*reinterpret_cast<const char(*)[5]>(tag)), 1);
        EXPECT_TRUE(chunk.IsSegmentTag()) << tag;
    }
    for (const char* tag : others) {
        CTestMeasureChunk chunk(enf::Tag(*reinterpret_cast<const char(*)[5]>(tag)), 1);
        EXPECT_FALSE(chunk.IsSegmentTag()) << tag;
    }
}

// The position is (x - start) * 32768 / width. For x 99 that is -32.768, which truncates to -32
// where rounding down would give -33. The result is not limited to the measure, as 2100 gives
// 65536, and a width of 0 gives 0 instead of a division by zero.
TEST(MeasureChunkTest, XToPositionTruncatesTowardZero) {
    struct TCase {
        int32_t x, start, width, position;
    };
    const TCase cases[] = {{600, 100, 1000, 16384},  {100, 100, 1000, 0},      {99, 100, 1000, -32},
                           {1100, 100, 1000, 32768}, {2100, 100, 1000, 65536}, {500, 100, 0, 0}};
    for (const TCase& c : cases) {
        EXPECT_EQ(CMeasureChunk::XToPosition(c.x, c.start, c.width), c.position) << "x " << c.x;
    }
}

TEST(MeasureChunkTest, MeasureChunkRecordRoundTrip) {
    // Two big-endian 32-bit numbers: the measure's id 0x32, which is 50, and the position
    // 0xFFFFFFF0, which is -16 as a signed value.
    const std::vector<uint8_t> body = {0x00, 0x00, 0x00, 0x32, 0xFF, 0xFF, 0xFF, 0xF0};
    auto reader = ReaderOver(body);
    CMeasure wrong(51), measure(50);
    TObjectList read;
    // The measure that takes it owns it.
    auto* chunk = static_cast<CTestMeasureChunk*>(read.Adopt(std::make_unique<CTestMeasureChunk>(9)));
    chunk->Read(*reader);
    EXPECT_TRUE(reader->AtEnd());
    // After Read the measure is known only as an id in reference list 0; GetMeasure stays null
    // until the measure resolves it.
    EXPECT_EQ(chunk->GetRefList(0), TRefIds{50});
    EXPECT_EQ(chunk->GetPosition(), -16);

    // The chunk links no measure itself; only the measure its record names takes it, on both sides.
    chunk->ResolveLink(&measure);
    EXPECT_EQ(chunk->GetMeasure(), nullptr);
    wrong.ResolveLink(chunk);
    EXPECT_EQ(chunk->GetMeasure(), nullptr);
    EXPECT_TRUE(wrong.GetChunks().empty());
    measure.ResolveLink(chunk);
    EXPECT_EQ(chunk->GetMeasure(), &measure);
    EXPECT_EQ(measure.GetChunks(), CMeasure::TChunkList{chunk});

    CEnfWriter writer;
    chunk->WriteRecord(writer);
    // Header of tag, two-byte length and four-byte id. The length includes the header: 10 bytes
    // plus 8 of body make 18, or 0x12.
    std::vector<uint8_t> record = {'t', 'e', 'm', 'p', 0x00, 0x12, 0x00, 0x00, 0x00, 0x09};
    record.insert(record.end(), body.begin(), body.end());
    EXPECT_EQ(writer.GetBuffer(), record);

    // Without a measure the id written is 0.
    CTestMeasureChunk loose(3);
    CEnfWriter looseWriter;
    loose.WriteBody(looseWriter);
    EXPECT_EQ(looseWriter.GetBuffer(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MeasureChunkTest, ParentReferenceSetByIdResolvesOnLoad) {
    TObjectList read;
    CMeasure measure(77);
    auto* chunk = static_cast<CTestMeasureChunk*>(read.Adopt(std::make_unique<CTestMeasureChunk>(3)));
    EXPECT_EQ(chunk->GetMeasureRefId(), 0u);
    chunk->SetMeasureRefId(77);
    // Setting the id on a chunk that was never read creates its reference lists, so ResolveLink
    // finds the id just as after a load.
    EXPECT_EQ(chunk->GetRefListCount(), 3u);
    EXPECT_EQ(chunk->GetMeasureRefId(), 77u);
    measure.ResolveLink(chunk);
    EXPECT_EQ(chunk->GetMeasure(), &measure);

    CVerticalEventChunk event(78);
    event.PrepareRefLists();
    // List 2 of an event is indexed by voice slot, so id 4 at index 1 must end up in slot 1.
    event.GetRefList(2)[1] = 4;
    auto* rest = static_cast<CTestDurationChunk*>(read.Adopt(std::make_unique<CTestDurationChunk>(4)));
    // For a duration chunk the same id names its vertical event, 78 here. As with measures, the
    // link is made from the containing side only, and the call on the rest itself changes nothing.
    rest->SetMeasureRefId(78);
    rest->ResolveLink(&event);
    EXPECT_EQ(rest->GetVerticalEvent(), nullptr);
    event.ResolveLink(rest);
    EXPECT_EQ(rest->GetVerticalEvent(), &event);
    EXPECT_EQ(event.GetVoiceSlot(1), rest);
}

TEST(MeasureChunkTest, SimplePositionRecordByVersion) {
    struct TCase {
        uint16_t version;
        std::vector<uint8_t> body;
        int32_t vertical;
        bool hidden;
    };
    // Bytes 8 to 11 hold the vertical position. 0x00800400 has an empty top byte and becomes
    // 0x08800400, while top bytes of 0x20 and 0x01 are kept. A hidden byte of 7 counts as true.
    const TCase cases[] = {
        // Before 582 there is no hidden byte; no selector bits: the own staff's is added.
        {581, {0, 0, 0, 0x32, 0, 0, 0x40, 0, 0x00, 0x80, 0x04, 0x00}, 0x08800400, false},
        {582, {0, 0, 0, 0x32, 0, 0, 0x40, 0, 0x00, 0x80, 0x04, 0x00, 0x01}, 0x08800400, true},
        {585, {0, 0, 0, 0x32, 0, 0, 0x40, 0, 0x20, 0x80, 0x04, 0x80, 0x07}, 0x20800480, true},
        {585, {0, 0, 0, 0x32, 0, 0, 0x40, 0, 0x01, 0x7F, 0xFF, 0x00, 0x00}, 0x017FFF00, false},
    };
    for (const TCase& c : cases) {
        auto reader = ReaderOver(c.body, c.version);
        CTestSimplePosChunk chunk(4);
        chunk.Read(*reader);
        // Reaching the end without failing shows that exactly 12 bytes were read for version 581
        // and 13 for the later ones.
        EXPECT_TRUE(reader->AtEnd()) << "version " << c.version;
        EXPECT_FALSE(reader->HasFailed()) << "version " << c.version;
        EXPECT_EQ(chunk.GetVerticalPosition(), c.vertical) << "version " << c.version;
        EXPECT_EQ(chunk.IsHidden(), c.hidden) << "version " << c.version;
        EXPECT_EQ(chunk.GetPosition(), 0x4000);
    }
    // Written in the current form: selector kept, hidden byte always present as 0 or 1.
    CTestSimplePosChunk chunk(4);
    chunk.SetPosition(0x4000);
    chunk.SetVerticalPositionRaw(0x08800400);
    chunk.SetHiddenFlag(true);
    CEnfWriter writer;
    chunk.WriteBody(writer);
    // The leading four zeros are the measure's id, since this chunk is on no measure.
    EXPECT_EQ(writer.GetBuffer(),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x40, 0, 0x08, 0x80, 0x04, 0x00, 0x01}));
}

// A value outside 0 to 32768 passes into the neighbouring measure: -16 becomes 32768 - 16 = 32752
// one back, and 32769 becomes 1 one ahead. It goes one measure at most, so 65536 gives 32768. Both
// bounds still belong to the current measure. Without a neighbour the value is cut to the bound;
// with first set -16 is kept, and with last set 40000 is.
TEST(MeasureChunkTest, DraggingASimplePositionChunkAcrossMeasures) {
    struct TCase {
        int32_t e;
        bool first, last, hasPrevious, hasNext;
        int32_t step, position;
    };
    const TCase cases[] = {
        {-16, false, false, true, true, -1, 32752},  {-1, false, false, true, true, -1, 32767},
        {-16, true, false, true, true, 0, -16},      {-16, false, false, false, true, 0, 0},
        {32769, false, false, true, true, 1, 1},     {65536, false, false, true, true, 1, 32768},
        {40000, false, true, true, true, 0, 40000},  {40000, false, false, true, false, 0, 32768},
        {32768, false, false, true, true, 0, 32768}, {0, false, false, true, true, 0, 0},
    };
    for (const TCase& c : cases) {
        const auto target =
            CMeasureSimplePosChunk::ResolveDrag(c.e, c.first, c.last, c.hasPrevious, c.hasNext);
        EXPECT_EQ(target.measureStep, c.step) << "e " << c.e;
        EXPECT_EQ(target.position, c.position) << "e " << c.e;
    }
}

TEST(MeasureChunkTest, SimplePositionChunkMakesOneHandleRecord) {
    CLayoutRecordPool records;
    CHitRectPool rects;
    CTestSimplePosChunk chunk(4);
    chunk.SetVerticalPositionRaw(0x08800200);
    const int32_t r = rects.Allocate();
    rects.Get(r)->Fill(&chunk, 0, 0, 10, 10, 1234);
    std::vector<int32_t> list;
    // Appends the new record's pool index to list. The record's x is the 1234 passed last to Fill,
    // and its y is the raw vertical position with the selector bits left in.
    chunk.CreateLayoutRecords(&records, list, rects.Get(r));
    ASSERT_EQ(list.size(), 1u);
    const TLayoutRecord* record = records.Get(list[0]);
    EXPECT_EQ(record->x, 1234);
    EXPECT_EQ(record->y, 0x08800200);
    EXPECT_EQ(record->classValue, 3);
    EXPECT_EQ(record->kind, 7);
    EXPECT_EQ(record->chunk, &chunk);
    EXPECT_EQ(record->linkedIndex, -1);
    // The chunk must remember the same indices that it added to the caller's list.
    EXPECT_EQ(chunk.GetLayoutRecordIndices(), list);
}

}  // namespace
