/*
 * Checks how a loaded stream joins spanners to their anchors and ties to their notes. The helpers
 * write record bodies by hand, so that ids can name missing objects, objects of another kind or
 * objects claimed twice. TStreamLoad then reads the whole stream, and the tests look up objects by
 * id to see which links were made and which objects were dropped. A link holds only if both sides
 * name each other and the kinds fit.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/EnfReader.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

using qvtest::TStreamLoad;

constexpr uint32_t kStaff = 1;
constexpr uint32_t kMeasure = 10;

// A spanner body of the common fields, naming staff 1 (which is not loaded).
TBytes Common(uint32_t start, uint32_t end) {
    // The two ids name anchors, and 0 stands for none. The order and width of the fields must
    // match what the loader reads, as the bodies carry no field names.
    TBytes b;
    b.U32(kStaff).U32(start).U32(end).U8(0);
    return b;
}

Bytes SlurBody(uint32_t start, uint32_t end) {
    TBytes b = Common(start, end);
    // Four arc points, each an x and a height, follow the common fields.
    for (int i = 0; i < 4; ++i) b.U32(0).U32(0x08800A00);
    return b.U8(0xFF).U8(25).U8(0);
}

Bytes HairpinBody(uint32_t start, uint32_t end) {
    // The base position, the velocities 50 and 105 and the opening of 512 are the defaults of a
    // new hairpin of kind 1.
    return Common(start, end).U8(0xFF).U32(1).U32(0x08801300).U8(50).U8(105).U32(512);
}

// An anchor stores its measure, its position and the id of its spanner, so the link is written
// from both sides and the two can disagree.
Bytes AnchorBody(uint32_t position, uint32_t data) { return TBytes().U32(kMeasure).U32(position).U32(data); }

// One measure listing the anchors.
TBytes Frame(std::initializer_list<uint32_t> anchors) {
    TBytes b;
    b.Record("meas", kMeasure, qvtest::MeasureBody(anchors));
    return b;
}

// A bad id costs only the end it belongs to: the slur itself is still loaded, and its good end
// stays linked.
TEST(SpannerLink, AnEndNamingNothingOrAnotherKindStaysEmpty) {
    TBytes stream = Frame({21, 22, 23});
    stream.Record("slu[", 21, AnchorBody(0x1000, 100));
    stream.Record("dyn]", 22, AnchorBody(0x2000, 100));
    stream.Record("slu]", 23, AnchorBody(0x3000, 0));
    // The end id names a hairpin anchor; the anchor of the right kind names no spanner.
    stream.Record("slu-", 100, SlurBody(21, 22));
    // The ids name nothing.
    stream.Record("slu-", 101, SlurBody(999, kStaff));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    auto* slur = load.Get<CSlurChunkData>(100);
    ASSERT_NE(slur, nullptr);
    // Anchor 21 names slur 100 and the slur names it back, with the right kind.
    EXPECT_EQ(slur->GetStartAnchor(), load.Get<CLongChunkEnd>(21));
    EXPECT_EQ(slur->GetEndAnchor(), nullptr);
    auto* other = load.Get<CSlurChunkData>(101);
    ASSERT_NE(other, nullptr);
    // No record has the id 999, and the staff with id 1 is not in the stream either.
    EXPECT_EQ(other->GetStartAnchor(), nullptr);
    EXPECT_EQ(other->GetEndAnchor(), nullptr);
    // Anchors that no spanner took leave their measure.
    EXPECT_TRUE(load.Dropped(22));
    EXPECT_TRUE(load.Dropped(23));
    auto* measure = load.Get<CMeasure>(kMeasure);
    ASSERT_EQ(measure->GetChunks().size(), 1u);
    EXPECT_EQ(measure->GetChunks()[0], slur->GetStartAnchor());
}

// The anchor decides between the two claims. Slur 100 comes first in the stream, but both anchors
// name 101, so the order of the records does not give it the link.
TEST(SpannerLink, AnAnchorClaimedByTwoSpannersStaysWithTheOneItNames) {
    TBytes stream = Frame({21, 22, 31});
    stream.Record("slu[", 21, AnchorBody(0x1000, 101));
    stream.Record("slu]", 22, AnchorBody(0x6000, 101));
    // A hairpin anchor naming the slur: of another kind, it is taken by neither.
    stream.Record("dyn[", 31, AnchorBody(0x1000, 100));
    stream.Record("slu-", 100, SlurBody(21, 22));
    stream.Record("slu-", 101, SlurBody(21, 22));
    stream.Record("dyn-", 102, HairpinBody(31, 0));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    auto* first = load.Get<CSlurChunkData>(100);
    auto* second = load.Get<CSlurChunkData>(101);
    EXPECT_EQ(first->GetStartAnchor(), nullptr);
    EXPECT_EQ(first->GetEndAnchor(), nullptr);
    EXPECT_EQ(second->GetStartAnchor(), load.Get<CLongChunkEnd>(21));
    EXPECT_EQ(second->GetEndAnchor(), load.Get<CLongChunkEnd>(22));
    // The link is checked from the anchor as well, since both directions have to agree.
    EXPECT_EQ(load.Get<CLongChunkEnd>(21)->GetData(), second);
    // The hairpin names its anchor, but the anchor names the slur.
    EXPECT_EQ(load.Get<CHairpinChunkData>(102)->GetStartAnchor(), nullptr);
    EXPECT_TRUE(load.Dropped(31));
    // An anchor without a spanner is never left to answer for one.
    EXPECT_EQ(load.Get<CLongChunkEnd>(22)->GetVoice(), -1);
}

// A note with its four spanner ids: tie in, tie out, glissando in, glissando out.
Bytes NoteBody(uint32_t tieIn, uint32_t tieOut) {
    return TBytes()
        .U32(0)
        .U32(0x88004)
        .U8(0)
        .U8(39)
        .U8(0)
        .U8(71)
        .Ids({tieIn, tieOut, 0, 0})
        .U8(85)
        .U8(0)
        .U16(0xFFFF);
}

// A tie is joined to notes instead of anchors, so the common anchor ids are 0 and the two note ids
// follow the arc points.
Bytes TieBody(uint32_t start, uint32_t end) {
    TBytes b = Common(0, 0);
    for (int i = 0; i < 4; ++i) b.U32(0).U32(0x08800400);
    return b.U32(start).U32(end).U8(1);
}

// Each note has one slot for an incoming tie and one for an outgoing tie, and a chain of ties has
// to end. In the last case note 31 names 203 as its outgoing tie, so tie 204, which starts at the
// same head, is dropped although it comes first in the stream.
TEST(SpannerLink, TiesThatLoopOrShareANoteSlotAreRefused) {
    struct TCase {
        const char* name;
        Bytes stream;
        std::vector<uint32_t> kept;
        std::vector<uint32_t> dropped;
    };
    const TCase cases[] = {
        {"a head tied to itself",
         TBytes().Record("note", 31, NoteBody(200, 200)).Record("tie-", 200, TieBody(31, 31)),
         {},
         {200}},
        {"a loop of two ties",
         TBytes()
             .Record("note", 31, NoteBody(202, 201))
             .Record("note", 32, NoteBody(201, 202))
             .Record("tie-", 201, TieBody(31, 32))
             .Record("tie-", 202, TieBody(32, 31)),
         {202},
         {201}},
        {"two ties from one head",
         TBytes()
             .Record("note", 31, NoteBody(0, 203))
             .Record("note", 32, NoteBody(203, 0))
             .Record("note", 33, NoteBody(204, 0))
             .Record("tie-", 204, TieBody(31, 33))
             .Record("tie-", 203, TieBody(31, 32)),
         {203},
         {204}},
    };
    for (const TCase& c : cases) {
        TStreamLoad load(c.stream);
        ASSERT_TRUE(load.Read()) << c.name;
        for (uint32_t id : c.dropped) EXPECT_TRUE(load.Dropped(id)) << c.name << " " << id;
        for (uint32_t id : c.kept) {
            auto* tie = load.Get<CTieChunkData>(id);
            ASSERT_NE(tie, nullptr) << c.name;
            ASSERT_TRUE(tie->IsComplete()) << c.name;
            // Slot 1 holds the outgoing tie and slot 0 the incoming one, so a kept tie must stand
            // in slot 1 of its start note and slot 0 of its end note.
            EXPECT_EQ(tie->GetStartNote()->GetTie(1), tie) << c.name;
            EXPECT_EQ(tie->GetEndNote()->GetTie(0), tie) << c.name;
            // Chain walks end.
            EXPECT_FALSE(tie->IsInChain(load.Get<CNoteChunk>(99), 0)) << c.name;
        }
        // No head is left naming a tie that is gone.
        for (uint32_t note : {31u, 32u, 33u}) {
            // Not every case stores all three notes; the first has only note 31.
            if (CNoteChunk* head = load.Get<CNoteChunk>(note)) {
                for (int direction : {0, 1}) {
                    if (CTieChunkData* tie = head->GetTie(direction)) {
                        // Notes can name a dropped tie in the stream, as note 33 names 204, so a
                        // slot must be empty or hold a tie from the kept list.
                        EXPECT_TRUE(std::find(c.kept.begin(), c.kept.end(), tie->GetId()) != c.kept.end()) << c.name;
                    }
                }
            }
        }
    }
}

}  // namespace
