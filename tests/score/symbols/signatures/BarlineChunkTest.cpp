/*
 * Tests barlines and the jumps they own, from stored records to merging and palette state. The
 * record tests read raw bytes, build an id map over the objects and let ResolveRefLists turn
 * stored jump ids into owned jumps. Links to the part and the columns are left out of that step
 * and set through setters instead. Other tests build barlines directly and check parameters, the
 * kind after an ending change and the palette tools. A jump has one owner, and its back pointer
 * follows that owner through loading and merging.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/symbols/signatures/BarlineChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

// 'brln' id 0x41: end repeat, left column 0x51, right column 0x52, part 0x50, one jump 0x61, endings
// 1 and 3, an ending closes, repeat count 3, never break here, shown; then the jump's record (segno).
const Bytes kBarline518 = {
    0x62, 0x72, 0x6C, 0x6E, 0x00, 0x28, 0x00, 0x00, 0x00, 0x41,  // frame
    0x00, 0x00, 0x00, 0x05,                                      // kind
    0x00, 0x00, 0x00, 0x51, 0x00, 0x00, 0x00, 0x52,              // left, right column
    0x00, 0x00, 0x00, 0x50,                                      // part
    0x00, 0x01, 0x00, 0x00, 0x00, 0x61,                          // jumps
    0x00, 0x00, 0x00, 0x05,                                      // endings
    0x01, 0x03, 0x02, 0x00,                                      // closes, repeat, layout, hidden
    0x72, 0x65, 0x70, 0x65, 0x00, 0x18, 0x00, 0x00, 0x00, 0x61,  // jump frame
    0x06, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x08, 0x80, 0x0E, 0x00, 0x00,
};

// The same barline in a version 517 file: no repeat count byte.
const Bytes kBarline517 = {
    0x62, 0x72, 0x6C, 0x6E, 0x00, 0x27, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x00, 0x51, 0x00, 0x00, 0x00, 0x52, 0x00, 0x00, 0x00, 0x50,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x05, 0x01, 0x02, 0x01,
};

// Holds one loaded barline together with the part and columns whose ids 0x50, 0x51 and 0x52 the
// records name. These three are made here because the byte arrays carry no records for them.
struct TBarlineLoaded {
    // What was read; the barline claims its jumps from it.
    TObjectList read;
    std::unique_ptr<CPart> part = std::make_unique<CPart>(0x50);
    std::unique_ptr<CSystem> left = std::make_unique<CSystem>(0x51);
    std::unique_ptr<CSystem> right = std::make_unique<CSystem>(0x52);
    CBarlineChunk* barline = nullptr;
};

// Reads the records and links them the way the loader does: the barline takes its jumps.
void LoadBarlines(const Bytes& bytes, uint16_t version, TBarlineLoaded& loaded) {
    // The version decides which fields are expected, such as the repeat count byte from 518 on.
    auto reader = ReaderOver(bytes, version);
    ASSERT_TRUE(ReadObjectStream(loaded.read, *reader));
    TObjectList list;
    // Append lists an object without owning it, so the loaded objects and the three made by hand
    // can share one id map.
    for (CScoreObject* object : loaded.read) list.Append(object);
    list.Append(loaded.part.get());
    list.Append(loaded.left.get());
    list.Append(loaded.right.get());
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    // The map has to be complete by now, because resolving looks the stored ids up in it.
    for (CScoreObject* object : loaded.read) object->ResolveRefLists(ids);
    for (CScoreObject* object : loaded.read) {
        if (auto* barline = dynamic_cast<CBarlineChunk*>(object)) loaded.barline = barline;
    }
    ASSERT_NE(loaded.barline, nullptr);
}

TEST(BarlineChunk, Constructors) {
    CPart part(7);
    // kDouble is kind 2, while a barline made without a kind is 1. The other starting values do
    // not depend on the constructor.
    CBarlineChunk withPart(1, &part, CBarlineChunk::kDouble);
    EXPECT_EQ(withPart.GetTag(), enf::Tag("brln"));
    EXPECT_EQ(withPart.GetPart(), &part);
    EXPECT_EQ(withPart.GetKind(), 2);
    CBarlineChunk plain(2);
    EXPECT_EQ(plain.GetPart(), nullptr);
    for (const CBarlineChunk* barline : {&withPart, &plain}) {
        EXPECT_EQ(barline->GetLeftColumn(), nullptr);
        EXPECT_EQ(barline->GetRightColumn(), nullptr);
        EXPECT_EQ(barline->GetEndings(), 0);
        EXPECT_FALSE(barline->GetEndingCloses());
        EXPECT_EQ(barline->GetPageLayout(), 0);
        EXPECT_EQ(barline->GetRepeatCount(), 2);
    }
    EXPECT_EQ(plain.GetKind(), 1);
}

TEST(BarlineChunk, ParametersByIndex) {
    CBarlineChunk barline(1);
    struct Case {
        int index;
        int32_t value;
        int32_t readBack;
    };
    // Index 0 is the kind, 1 the hidden flag, 2 the page layout and 3 the repeat count. Indexes 4
    // and -1 name nothing: setting them is ignored and reading gives 0. Hidden is set and later
    // cleared, so the barline ends up shown.
    const Case cases[] = {{0, 6, 6}, {1, 1, 1}, {2, 2, 2}, {3, 8, 8}, {1, 0, 0}, {4, 9, 0}, {-1, 9, 0}};
    for (const Case& c : cases) {
        barline.SetParam(c.index, c.value);
        EXPECT_EQ(barline.GetParam(c.index), c.readBack) << c.index;
    }
    EXPECT_EQ(barline.GetKind(), 6);
    EXPECT_EQ(barline.GetPageLayout(), 2);
    EXPECT_EQ(barline.GetRepeatCount(), 8);
    EXPECT_FALSE(barline.IsHidden());
    // The hidden flag keeps only whether the value is set, so 5 reads back as 1.
    barline.SetParam(1, 5);
    EXPECT_TRUE(barline.IsHidden());
    EXPECT_EQ(barline.GetParam(1), 1);
}

TEST(BarlineChunk, KindAfterAnEndingChange) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t endings;
        bool closes;
        int32_t after;
    };
    // Endings is a bit mask with ending 1 in the lowest bit, so 0b100 is ending 3. Closing one
    // ending while starting another gives kind 5. Closing alone turns kinds 1 and 2 into 3 but
    // leaves 5, and starting alone at kind 4 falls back to 1.
    const Case cases[] = {
        {"closes and starts ending 2", 1, 0b10, true, 5},
        {"closes and starts, from a repeat start", 4, 0b1, true, 5},
        {"closes a single barline", 1, 0, true, 3},
        {"closes a double barline", 2, 0, true, 3},
        {"closes an end repeat", 5, 0, true, 5},
        {"starts an ending at a repeat start", 4, 0b100, false, 1},
        {"neither", 6, 0, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBarlineChunk barline(1, nullptr, c.kind);
        barline.SetEndings(c.endings);
        barline.SetEndingCloses(c.closes);
        barline.NormalizeKind(nullptr);
        EXPECT_EQ(barline.GetKind(), c.after);
    }
}

TEST(BarlineChunk, PaletteToolOfKind) {
    // Indexed by kind. Kinds 0, 1 and 9 share 16456, and 4, 7 and 8 share 16459, so a kind cannot
    // be told from its tool.
    const int32_t tools[] = {16456, 16456, 16457, 16458, 16459, 16460, 16461, 16459, 16459, 16456};
    for (int32_t kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(CBarlineChunk(1, nullptr, kind).GetCheckedTool(), tools[kind]) << kind;
    }
}

TEST(BarlineChunk, PaletteToolEnabling) {
    CBarlineChunk barline(1);
    barline.SetEndings(1);
    struct Case {
        uint32_t flags;
        int32_t tool, force;
        bool enabled;
    };
    // Flags, tool and force are judged together. Under 0x40 tool 16468 is on and 16469 off; under
    // 0x10 tools 16472 and 16560 are on, and the numbers right after them are off.
    const Case cases[] = {
        {0, 16456, 1, true},     {0x40, 16456, 0, false}, {0x40, 0, 0, false},    {0x40, 16468, 0, true},
        {0x40, 16469, 0, false}, {0x10, 16472, 0, true},  {0x10, 16560, 0, true}, {0x10, 16473, 0, false},
        {0x10, 16561, 0, false}, {0x1000, 99, 0, true},   {0x100000, 0, 0, true}, {0x10010, 0, 0, true},
        {0x100, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.tool);
        EXPECT_EQ(barline.IsToolEnabled(c.flags, c.tool, c.force), c.enabled);
    }
}

TEST(BarlineChunk, MergeTakesUnionOfEndingsLargerCountAndTheJumps) {
    CBarlineChunk a(1);
    a.SetEndings(0b01);
    a.SetParam(CBarlineChunk::kParamRepeatCount, 3);
    CBarlineChunk b(2);
    b.SetEndings(0b10);
    b.SetEndingCloses(true);
    // AddJump takes ownership and returns a borrowed pointer, which stays good after the merge
    // because jumps are moved and not copied.
    CJumpChunk* coda = b.AddJump(std::make_unique<CJumpChunk>(3, 8));
    CJumpChunk* fine = b.AddJump(std::make_unique<CJumpChunk>(4, 5));

    // Endings are joined as bits: 0b01 and 0b10 give 0b11. The count is the larger of 3 and the
    // default 2, and the closing flag comes over from b.
    a.MergeFrom(&b);
    EXPECT_EQ(a.GetEndings(), 0b11);
    EXPECT_EQ(a.GetRepeatCount(), 3);
    EXPECT_TRUE(a.GetEndingCloses());
    ASSERT_EQ(a.GetJumpCount(), 2);
    EXPECT_EQ(a.GetJump(0), coda);
    EXPECT_EQ(a.GetJump(1), fine);
    EXPECT_EQ(coda->GetBarline(), &a);
    EXPECT_EQ(b.GetJumpCount(), 0);
    EXPECT_TRUE(a.HasJumpOfKind(5));
    EXPECT_FALSE(a.HasJumpOfKind(6));
    EXPECT_EQ(a.FindJumpById(4), fine);
    EXPECT_EQ(a.GetJump(2), nullptr);
    // Indexed by jump kind: the kinds present are set to 1 and the others stay 0.
    uint8_t kinds[13] = {};
    a.MarkJumpKinds(kinds, 13);
    EXPECT_EQ(kinds[8], 1);
    EXPECT_EQ(kinds[5], 1);
    EXPECT_EQ(kinds[6], 0);
}

TEST(BarlineChunk, RecordFrom518ReadAndWrittenBackByteIdentical) {
    TBarlineLoaded loaded;
    // The size in a frame counts its own ten bytes: 10 + 30 makes 0x28 for the barline, and 10 +
    // 14 makes 0x18 for the jump.
    LoadBarlines(kBarline518, 518, loaded);
    CBarlineChunk* barline = loaded.barline;
    EXPECT_EQ(barline->GetKind(), 5);
    // The part that takes the barline links it to itself and to its columns, on both sides.
    EXPECT_EQ(barline->GetLeftColumn(), nullptr);
    EXPECT_EQ(barline->GetPart(), nullptr);
    // The record compared below names these three ids, so the links are set by hand before
    // writing, in place of the part.
    barline->SetPart(loaded.part.get());
    barline->SetLeftColumn(loaded.left.get());
    barline->SetRightColumn(loaded.right.get());
    EXPECT_EQ(barline->GetEndings(), 5);
    EXPECT_TRUE(barline->GetEndingCloses());
    EXPECT_EQ(barline->GetRepeatCount(), 3);
    EXPECT_EQ(barline->GetPageLayout(), 2);
    EXPECT_FALSE(barline->IsHidden());
    ASSERT_EQ(barline->GetJumpCount(), 1);
    EXPECT_EQ(barline->GetJump(0)->GetKind(), 6);
    EXPECT_EQ(barline->GetJump(0)->GetBarline(), barline);

    CEnfWriter writer;
    // Writing the barline writes its jump as well, as the expected bytes hold both records.
    barline->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), kBarline518);
}

TEST(BarlineChunk, RecordBefore518KeepsRepeatCountTwo) {
    TBarlineLoaded loaded;
    LoadBarlines(kBarline517, 517, loaded);
    CBarlineChunk* barline = loaded.barline;
    // The frame size is 0x27, one byte less than from 518 on. The last three bytes are closing
    // flag 1, layout 2 and hidden 1, so the count keeps its starting value.
    EXPECT_EQ(barline->GetRepeatCount(), 2);
    EXPECT_EQ(barline->GetPageLayout(), 2);
    EXPECT_TRUE(barline->IsHidden());
    EXPECT_EQ(barline->GetJumpCount(), 0);  // the jump's record is not in this stream
}

TEST(BarlineChunk, JumpNamedTwiceIsTakenOnce) {
    // One jump id listed twice: the barline must not own the jump twice.
    const Bytes bytes = {
        0x62, 0x72, 0x6C, 0x6E, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x02, 0x00, 0x00,
        0x00, 0x61, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,  //
        0x72, 0x65, 0x70, 0x65, 0x00, 0x18, 0x00, 0x00, 0x00, 0x61, 0x08, 0x00, 0x00, 0x00, 0x41,
        0x00, 0x00, 0x00, 0x00, 0x08, 0x80, 0x0E, 0x00, 0x00,
    };
    TBarlineLoaded loaded;
    LoadBarlines(bytes, 585, loaded);
    // The frame is 0x2C, four more than 0x28 for the second id, yet both ids name 0x61 and the
    // jump can be taken only once.
    EXPECT_EQ(loaded.barline->GetJumpCount(), 1);
    EXPECT_EQ(loaded.barline->GetLeftColumn(), nullptr);
}

TEST(BarlineChunk, OnlyJumpsAreLinkedFromTheBarlineSide) {
    // The ids set by the old-file converter: the jump is taken, the part and the column are linked
    // by the part that takes the barline, on both sides, not from here.
    CPart part(0x50);
    CSystem right(0x52);
    TObjectList list;
    CBarlineChunk barline(0x41);
    barline.AddJumpRefId(0x61);
    // Part 0x50, no left column, right column 0x52. Both objects are in the map, so the null links
    // afterwards show that resolving passes them over.
    barline.SetLinkIds(0x50, 0, 0x52);
    list.Append(&part);
    list.Append(&right);
    // Adopt, unlike Append, makes the list the owner, until the barline takes the jump when it
    // resolves.
    auto* jump = static_cast<CJumpChunk*>(list.Adopt(std::make_unique<CJumpChunk>(0x61, 12)));
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    barline.ResolveRefLists(ids);
    EXPECT_EQ(barline.GetPart(), nullptr);
    EXPECT_EQ(barline.GetLeftColumn(), nullptr);
    EXPECT_EQ(barline.GetRightColumn(), nullptr);
    ASSERT_EQ(barline.GetJumpCount(), 1);
    EXPECT_EQ(jump->GetBarline(), &barline);
    EXPECT_EQ(barline.FindJumpOfKind(12), jump);
}

TEST(BarlineChunk, JumpListedByTwoBarlinesHasOneOwnerAndLinksToIt) {
    // Barlines 0x41 and 0x42 both list jump 0x61, whose own record names 0x42.
    const Bytes bytes = {
        0x62, 0x72, 0x6C, 0x6E, 0x00, 0x28, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,  //
        0x62, 0x72, 0x6C, 0x6E, 0x00, 0x28, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,  //
        0x72, 0x65, 0x70, 0x65, 0x00, 0x18, 0x00, 0x00, 0x00, 0x61, 0x06, 0x00, 0x00, 0x00,
        0x42, 0x00, 0x00, 0x00, 0x00, 0x08, 0x80, 0x0E, 0x00, 0x00,
    };
    auto reader = ReaderOver(bytes, 585);
    TObjectList list;
    ASSERT_TRUE(ReadObjectStream(list, *reader));
    ASSERT_EQ(list.GetCount(), 3u);
    // Claiming takes ownership but leaves the entry in the list, so list[1], list[2] and the loop
    // below still find their objects.
    std::unique_ptr<CBarlineChunk> a = ClaimLoaded(static_cast<CBarlineChunk*>(list[0]));
    std::unique_ptr<CBarlineChunk> b = ClaimLoaded(static_cast<CBarlineChunk*>(list[1]));
    auto* jump = static_cast<CJumpChunk*>(list[2]);  // owned by the barline that keeps it
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    // Resolving runs in list order, so barline 0x41 takes the jump first. Neither the id list of
    // 0x42 nor the 0x42 in the jump's own record changes that.
    for (CScoreObject* object : list) object->ResolveRefLists(ids);
    ASSERT_EQ(a->GetJumpCount(), 1);
    EXPECT_EQ(a->GetJump(0), jump);
    EXPECT_EQ(jump->GetBarline(), a.get());
    EXPECT_EQ(b->GetJumpCount(), 0);
    // Taking the jump out leaves no pointer to it behind.
    EXPECT_EQ(jump->DetachFromBarline().get(), jump);
    // The owning pointer returned above was not kept, so jump must not be used from here on.
    EXPECT_EQ(a->GetJumpCount(), 0);
}

TEST(BarlineChunk, JumpIdsOfOtherObjectsLinkNothing) {
    // Only jump ids are set, and they name a part and a column: the part and column lists stay empty.
    CPart part(0x50);
    CSystem column(0x51);
    CBarlineChunk barline(0x41);
    // Both ids are found in the map, but the objects are not jumps, so an id match alone must not
    // make a link.
    barline.AddJumpRefId(0x50);
    barline.AddJumpRefId(0x51);
    TObjectList list;
    list.Append(&part);
    list.Append(&column);
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    barline.ResolveRefLists(ids);
    EXPECT_EQ(barline.GetPart(), nullptr);
    EXPECT_EQ(barline.GetLeftColumn(), nullptr);
    EXPECT_EQ(barline.GetRightColumn(), nullptr);
    EXPECT_EQ(barline.GetJumpCount(), 0);
}

TEST(BarlineChunk, JumpCountBeyondTheDataEndsTheReadingCleanly) {
    // The jump count claims 0xFFFF ids; the data ends after the part id.
    const Bytes bytes = {0x62, 0x72, 0x6C, 0x6E, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x01,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0xFF, 0xFF};
    // 0xFFFF ids of four bytes would need 262140 bytes and none are left, as the 0x1C bytes of the
    // record end with the count.
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    TObjectList list;
    // The result is not checked; what counts is that the reader stands at its end afterwards.
    ReadObjectStream(list, reader);
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
