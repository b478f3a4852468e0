/*
 * Checks a measure on its own and inside small scores: its parameters, its record in the file, the
 * ordered list of chunks it owns, and its searches. Record tests build bodies byte by byte, run
 * them through a reader or compare them with a writer's buffer, so field order and widths are
 * pinned down exactly. List tests use plain chunks that carry just a tag, an id and a position.
 * The later tests load whole object streams, including damaged ones, and look for recognised note
 * heads across neighbouring columns.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/EnfWriter.h"
#include "edit/ObjectIdCounter.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"

using qvtest::Bytes;
using qvtest::CPlainChunk;
using qvtest::TBytes;

namespace {

// Plain chunks take these tags, so the searches by tag can be tried without real text or event
// objects.
constexpr uint32_t kText = enf::Tag("text");
constexpr uint32_t kVert = enf::Tag("vert");

TEST(MeasureTest, NewMeasureHasTheDefaults) {
    CMeasure measure(7);
    EXPECT_EQ(measure.GetTag(), enf::Tag("meas"));
    const int32_t expected[] = {2286, 2286, 609, 0x087FF900, 5, 0x8000, 0};
    for (int32_t i = 0; i < CMeasure::kParamCount; ++i) EXPECT_EQ(measure.GetParam(i), expected[i]) << i;
    EXPECT_TRUE(measure.IsVisible());
    EXPECT_FALSE(measure.IsRepeatLast());
    EXPECT_EQ(measure.GetRecogRect().page, -1);
    // Index 7 is one past the last parameter. Reading it gives 0, and writing to it or to -1 must
    // leave all the valid parameters as they were, which the second loop confirms.
    EXPECT_EQ(measure.GetParam(7), 0);
    measure.SetParam(-1, 5);
    measure.SetParam(7, 5);
    for (int32_t i = 0; i < CMeasure::kParamCount; ++i) EXPECT_EQ(measure.GetParam(i), expected[i]) << i;
}

TEST(MeasureTest, LineCountKeepsBottomLineAndMaskInStep) {
    struct Case {
        int32_t asked, lines, mask, bottom, visible;
    };
    // The bottom line is 0x8000 plus 5 minus the stored lines: 3 lines give 0x8002, 1 line gives
    // 0x8004 and 6 lines give 0x7FFF. Asking for 2 is special: it stores 3 lines with mask 2,
    // which hides one of them and leaves 2 visible.
    const Case cases[] = {
        {2, 3, 2, 0x8002, 2}, {5, 5, 0, 0x8000, 5}, {1, 1, 0, 0x8004, 1}, {6, 6, 0, 0x7FFF, 6}};
    for (const Case& c : cases) {
        CMeasure measure(1);
        // Starting from a filled mask shows that setting the line count replaces the mask, also
        // where the result is 0.
        measure.SetParam(CMeasure::kParamHiddenLines, 0xFF);
        measure.SetLineCount(c.asked);
        EXPECT_EQ(measure.GetParam(CMeasure::kParamLineCount), c.lines) << c.asked;
        EXPECT_EQ(measure.GetParam(CMeasure::kParamHiddenLines), c.mask) << c.asked;
        EXPECT_EQ(measure.GetParam(CMeasure::kParamBottomLine), c.bottom) << c.asked;
        EXPECT_EQ(measure.GetVisibleLineCount(), c.visible) << c.asked;
    }
}

// The 'meas' body of each file version, written out field by field.
struct RecordCase {
    uint16_t version;
    Bytes body;
    // Expected values after reading. Where a version has no such field, they are the defaults of a
    // new measure.
    int32_t vertical, bottom, lines;
    uint32_t mask;
    // A page of -1 stands for no recognition area; the record stores it as 0xFFFF and then leaves
    // out the four edges.
    int32_t page;
};

// Each body starts with the column, staff and key ids, the two paddings and the 16-bit start
// margin, and ends with the visible and repeat flags and the chunk ids. The versions are chosen on
// both sides of each gate: 517 and 518 for the vertical parameter, 575 and 576 for the line
// fields, 579 and 580 for the mask. Keep version 575 second, since another test takes it by index.
std::vector<RecordCase> RecordCases() {
    return {
        // Version 517: no vertical parameter, no line fields, no mask; no recognition area.
        {517,
         TBytes().U32(11).U32(12).U32(13).U32(100).U32(200).U16(300).U16(0xFFFF).U8(1).U8(0).Ids({21, 22}),
         0x087FF900, 0x8000, 5, 0, -1},
        // Version 575: vertical parameter only; a recognition area follows the page.
        {575,
         TBytes()
             .U32(11)
             .U32(12)
             .U32(13)
             .U32(100)
             .U32(200)
             .U16(300)
             .U32(0x08800100)
             .U16(2)
             .U32(10)
             .U32(90)
             .U32(20)
             .U32(80)
             .U8(1)
             .U8(0)
             .Ids({21, 22}),
         0x08800100, 0x8000, 5, 0, 2},
        // Version 579: the line fields (bottom line first), no mask.
        {579,
         TBytes()
             .U32(11)
             .U32(12)
             .U32(13)
             .U32(100)
             .U32(200)
             .U16(300)
             .U32(0x08800100)
             .U32(0x8002)
             .U32(3)
             .U16(0xFFFF)
             .U8(1)
             .U8(0)
             .Ids({21, 22}),
         0x08800100, 0x8002, 3, 0, -1},
        // Version 580: everything.
        {580,
         TBytes()
             .U32(11)
             .U32(12)
             .U32(13)
             .U32(100)
             .U32(200)
             .U16(300)
             .U32(0x08800100)
             .U32(0x8002)
             .U32(3)
             .U32(2)
             .U16(0xFFFF)
             .U8(1)
             .U8(0)
             .Ids({21, 22}),
         0x08800100, 0x8002, 3, 2, -1},
        // Exactly 518: the vertical parameter is there, the line fields are not.
        {518,
         TBytes()
             .U32(11)
             .U32(12)
             .U32(13)
             .U32(100)
             .U32(200)
             .U16(300)
             .U32(0x08800100)
             .U16(0xFFFF)
             .U8(1)
             .U8(0)
             .Ids({21, 22}),
         0x08800100, 0x8000, 5, 0, -1},
        // Exactly 576: the line fields are there, the mask is not.
        {576,
         TBytes()
             .U32(11)
             .U32(12)
             .U32(13)
             .U32(100)
             .U32(200)
             .U16(300)
             .U32(0x08800100)
             .U32(0x8001)
             .U32(4)
             .U16(0xFFFF)
             .U8(1)
             .U8(0)
             .Ids({21, 22}),
         0x08800100, 0x8001, 4, 0, -1},
    };
}

TEST(MeasureTest, RecordFieldsFollowTheVersionGates) {
    for (const RecordCase& c : RecordCases()) {
        auto reader = qvtest::ReaderOver(c.body, c.version);
        CMeasure measure(1);
        measure.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << c.version;
        // The whole body must be used up. A gate that is off by one version would shift the later
        // fields by four bytes, or leave bytes over or run short.
        EXPECT_EQ(reader->GetPosition(), reader->GetSize()) << c.version;
        EXPECT_EQ(measure.GetRefList(CMeasure::kRefColumn), TRefIds{11}) << c.version;
        EXPECT_EQ(measure.GetRefList(CMeasure::kRefStaff), TRefIds{12}) << c.version;
        EXPECT_EQ(measure.GetRefList(CMeasure::kRefKey), TRefIds{13}) << c.version;
        EXPECT_EQ(measure.GetRefList(CMeasure::kRefChunks), (TRefIds{21, 22})) << c.version;
        EXPECT_EQ(measure.GetParam(CMeasure::kParamLeftPadding), 100);
        EXPECT_EQ(measure.GetParam(CMeasure::kParamRightPadding), 200);
        EXPECT_EQ(measure.GetParam(CMeasure::kParamStartMargin), 300);
        EXPECT_EQ(measure.GetParam(CMeasure::kParamVertical), c.vertical) << c.version;
        EXPECT_EQ(measure.GetParam(CMeasure::kParamBottomLine), c.bottom) << c.version;
        EXPECT_EQ(measure.GetParam(CMeasure::kParamLineCount), c.lines) << c.version;
        EXPECT_EQ(static_cast<uint32_t>(measure.GetParam(CMeasure::kParamHiddenLines)), c.mask) << c.version;
        EXPECT_EQ(measure.GetRecogRect().page, c.page) << c.version;
        EXPECT_TRUE(measure.IsVisible());
        EXPECT_FALSE(measure.IsRepeatLast());
    }
}

TEST(MeasureTest, RecognitionAreaIsReadLeftRightTopBottom) {
    // Entry 1 is the version 575 body, the one with a page other than 0xFFFF and so with edges to
    // read. Its four different values expose any swap.
    auto reader = qvtest::ReaderOver(RecordCases()[1].body, 575);
    CMeasure measure(1);
    measure.Read(*reader);
    const TMeasureExtraRecord rect = measure.GetRecogRect();
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 90);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.bottom, 80);
}

TEST(MeasureTest, WritesTheCurrentRecordForm) {
    qvtest::TColumnScore score(1, 1);
    CMeasure* measure = score.Measure(0, 0);
    measure->SetParam(CMeasure::kParamHiddenLines, 4);
    measure->SetRepeatLastFlag(true);
    // The four edges differ, so the expected body can show that they are written as left, right,
    // top, bottom: 1, 3, 2, 4.
    TMeasureExtraRecord rect;
    rect.left = 1;
    rect.top = 2;
    rect.right = 3;
    rect.bottom = 4;
    // Page 0 is a real page, so the edges must be written; only a negative page means there is no
    // area.
    rect.page = 0;
    measure->SetRecogRectRaw(rect);
    CEnfWriter writer;
    measure->Write(writer, false);
    // The key id is 0 because this measure refers to no key. The bottom line again goes before the
    // line count, and the empty id list is still written.
    const Bytes body = TBytes()
                           .U32(score.Column(0)->GetId())
                           .U32(score.Staff(0)->GetId())
                           .U32(0)
                           .U32(2286)
                           .U32(2286)
                           .U16(609)
                           .U32(0x087FF900)
                           .U32(0x8000)
                           .U32(5)
                           .U32(4)
                           .U16(0)
                           .U32(1)
                           .U32(3)
                           .U32(2)
                           .U32(4)
                           .U8(1)
                           .U8(1)
                           .Ids({});
    const Bytes expected = TBytes().Record("meas", measure->GetId(), body);
    EXPECT_EQ(writer.GetBuffer(), expected);
}

// A transposition shift follows the id list, two bytes, only where it is set: read back as written,
// absent as 0, and held to what an instrument can be shifted by.
TEST(MeasureTest, ATranspositionShiftFollowsTheIdListWhereItIsSet) {
    qvtest::TColumnScore score(1, 1);
    CMeasure* measure = score.Measure(0, 0);
    CEnfWriter plain;
    // Written before the shift is set, this buffer is the baseline: the second one may differ only
    // in the two added bytes and the record length.
    measure->Write(plain, false);
    measure->SetTranspositionShift(-3);
    CEnfWriter shifted;
    measure->Write(shifted, false);
    // The measure's own record, then the records of its chunks as before.
    const Bytes was = plain.GetBuffer();
    ASSERT_GE(was.size(), 10u);
    // Bytes 4 and 5 hold the record length, high byte first. It includes the 10 header bytes,
    // which is why the body runs from 10 up to the length.
    const size_t length = size_t(was[4]) << 8 | was[5];
    ASSERT_LE(length, was.size());
    Bytes body(was.begin() + 10, was.begin() + std::ptrdiff_t(length));
    // -3 as a 16-bit two's complement number is 0xFFFD, stored high byte first.
    body.push_back(0xFF);
    body.push_back(0xFD);
    // The header is built anew because the body has grown by two bytes, so the old length no
    // longer fits.
    Bytes expected = TBytes().Record("meas", measure->GetId(), body);
    expected.insert(expected.end(), was.begin() + std::ptrdiff_t(length), was.end());
    EXPECT_EQ(shifted.GetBuffer(), expected);

    const Bytes stored = TBytes().U32(11).U32(12).U32(13).U32(100).U32(200).U16(300).U32(0x08800100).U32(0x8002).U32(3)
                             .U32(2).U16(0xFFFF).U8(1).U8(0).Ids({21});
    // The extra bytes follow the id list: 0xFFF9 reads as -7 and 0x000C as 12. 0x7FFF is 32767,
    // which is cut to the maximum and counted as one repair. A single byte is too short for a
    // shift, so it is passed over without a repair or a failure.
    const struct {
        const char* name;
        Bytes extra;
        int32_t shift;
        int repairs;
    } cases[] = {
        {"none", {}, 0, 0},
        {"a fifth down", {0xFF, 0xF9}, -7, 0},
        {"an octave up", {0x00, 0x0C}, 12, 0},
        {"far too high", {0x7F, 0xFF}, CMeasure::kMaxTranspositionShift, 1},
        {"one stray byte", {0x05}, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes bytes = stored;
        bytes.insert(bytes.end(), c.extra.begin(), c.extra.end());
        auto reader = qvtest::ReaderOver(bytes, 585);
        CMeasure read(1);
        read.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << c.name;
        EXPECT_EQ(read.GetTranspositionShift(), c.shift) << c.name;
        EXPECT_EQ(reader->GetRepairCount(), c.repairs) << c.name;
        EXPECT_EQ(read.GetRefList(CMeasure::kRefChunks), TRefIds{21}) << c.name;
    }
}

TEST(MeasureTest, InsertionAtAnEqualPositionGoesLast) {
    CMeasure measure(1);
    // The measure takes ownership on adoption, and the raw pointers stay usable for comparing as
    // long as it lives.
    auto* a = new CPlainChunk(kText, 2, 1000);
    auto* b = new CPlainChunk(kText, 3, 1000);
    auto* early = new CPlainChunk(kText, 4, 10);
    auto* c = new CPlainChunk(kText, 5, 1000);
    for (CPlainChunk* chunk : {a, b, early, c}) {
        EXPECT_EQ(measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk)), chunk);
    }
    // The chunk at 10 moves to the front although it came third, while the three at 1000 keep the
    // order in which they were added.
    const CMeasure::TChunkList expected = {early, a, b, c};
    EXPECT_EQ(measure.GetChunks(), expected);
    EXPECT_EQ(c->GetMeasure(), &measure);
    // A chunk handed over from another measure comes with its link changed and goes last as well.
    CMeasure other(2);
    auto* d = new CPlainChunk(kText, 6, 1000);
    other.AdoptChunk(std::unique_ptr<CMeasureChunk>(d));
    // Taking the chunk out returns the ownership, which passes straight to the new measure, so the
    // chunk is never owned by both.
    measure.AdoptChunk(other.TakeChunk(d, nullptr));
    EXPECT_EQ(measure.GetChunks().back(), d);
    EXPECT_EQ(d->GetMeasure(), &measure);
    EXPECT_EQ(measure.GetChunks().size(), 5u);
    EXPECT_TRUE(other.GetChunks().empty());
    EXPECT_EQ(measure.AdoptChunk(nullptr), nullptr);
}

TEST(MeasureTest, SearchesFollowTheListAndRefuseForeignChunks) {
    CMeasure measure(1);
    CMeasure other(2);
    auto* text = new CPlainChunk(kText, 10, 100);
    auto* event = new CPlainChunk(kVert, 11, 200);
    auto* text2 = new CPlainChunk(kText, 12, 300);
    auto* foreign = new CPlainChunk(kText, 13, 0);
    for (CPlainChunk* chunk : {text, event, text2}) measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
    other.AdoptChunk(std::unique_ptr<CMeasureChunk>(foreign));
    // Tag 0 matches a chunk of any kind; any other tag limits the search to its own kind.
    EXPECT_EQ(measure.GetFirstChunk(0), text);
    EXPECT_EQ(measure.GetNextChunk(text, kText), text2);
    // A null start searches from the beginning, whereas a chunk of another measure gives null. The
    // two must stay apart, or a wrong chunk would silently restart the search.
    EXPECT_EQ(measure.GetNextChunk(nullptr, kVert), event);
    EXPECT_EQ(measure.GetNextChunk(foreign, 0), nullptr);
    EXPECT_EQ(measure.GetPreviousChunk(text2, 0), event);
    EXPECT_EQ(measure.GetPreviousChunk(foreign, 0), nullptr);
    EXPECT_EQ(measure.GetLastChunk(kText), text2);
    EXPECT_EQ(measure.FindChunkById(11), event);
    EXPECT_EQ(measure.FindChunkById(13), nullptr);
    // The count goes by the tag, so a plain chunk tagged 'vert' is enough, and it also makes the
    // measure count as holding music.
    EXPECT_EQ(measure.CountVerticalEvents(), 1);
    EXPECT_FALSE(measure.HoldsNoMusic());
}

TEST(MeasureTest, NearestVerticalEventByDirection) {
    CMeasure measure(1);
    auto* at3000 = new CPlainChunk(kVert, 2, 3000);
    auto* at5000 = new CPlainChunk(kVert, 3, 5000);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(at3000));
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(at5000));
    struct Case {
        int32_t position, direction;
        CMeasureChunk* expected;
    };
    // Direction 1 looks only later, -1 only earlier and 0 both ways. At 4000 both events are 1000
    // away and the earlier one wins; at 4600 the later one is 400 away against 1600. With nothing
    // on the side asked for, the result is null, not the nearest on the other side.
    const Case cases[] = {{4000, 0, at3000},   {4000, 1, at5000},  {4000, -1, at3000},
                          {2000, -1, nullptr}, {6000, 1, nullptr}, {4600, 0, at5000}};
    for (const Case& c : cases) {
        EXPECT_EQ(measure.FindNearestVerticalEvent(c.position, c.direction), c.expected)
            << c.position << " " << c.direction;
    }
}

TEST(MeasureTest, RemovingAChunkOfAnotherMeasureDoesNothing) {
    CMeasure measure(1);
    CMeasure other(2);
    auto* own = new CPlainChunk(kText, 3, 0);
    auto* foreign = new CPlainChunk(kText, 4, 0);
    measure.AdoptChunk(std::unique_ptr<CMeasureChunk>(own));
    other.AdoptChunk(std::unique_ptr<CMeasureChunk>(foreign));
    // The refusal must leave the other measure's list and the chunk's link untouched, as the next
    // two checks show.
    EXPECT_EQ(measure.TakeChunk(foreign, nullptr), nullptr);
    EXPECT_EQ(other.GetChunks().size(), 1u);
    EXPECT_EQ(foreign->GetMeasure(), &other);
    std::vector<uint32_t> collected;
    // The chunk lives on in the returned pointer, so its cleared measure link can still be read;
    // its id is added to the list passed in.
    const std::unique_ptr<CMeasureChunk> taken = measure.TakeChunk(own, &collected);
    EXPECT_EQ(taken.get(), own);
    EXPECT_TRUE(measure.GetChunks().empty());
    EXPECT_EQ(own->GetMeasure(), nullptr);
    EXPECT_EQ(collected, std::vector<uint32_t>{3});
}

TEST(MeasureTest, GeometryUsesTheTimeSignatureLengthWithoutOverflow) {
    CMeasure measure(1);
    // A full measure is the fraction 32768 and the default length is 0x2A000, or 172032. Their
    // product is 5637144576, beyond 32 bits, so the conversion needs a wider intermediate value.
    // Half the fraction gives half the length, 0x15000.
    EXPECT_EQ(measure.FractionToDuration(32768), 0x2A000);
    EXPECT_EQ(measure.FractionToDuration(16384), 0x15000);
    EXPECT_EQ(measure.DurationToFraction(0x2A000), 32768);
    EXPECT_EQ(measure.DurationToFraction(0x15000), 16384);
}

// A stream of one measure and two chunks at one position listed text first: the list keeps the
// record's order after loading.
TEST(MeasureTest, LoadedChunksOfEqualPositionKeepTheRecordOrder) {
    // The factory's makers are shared by all its users, so the former ones are kept for the last
    // two lines to put back.
    const auto formerText = CObjectFactory::Replace(kText, &CPlainChunk::Make);
    const auto formerVert = CObjectFactory::Replace(kVert, &CPlainChunk::Make);
    // The measure lists 31 before 30, while the stream below holds record 30 first. Both chunks
    // are at position 500, so only the measure's own list can decide their order.
    const Bytes measureBody = qvtest::MeasureBody({31, 30});
    const Bytes chunkBody = TBytes().U32(20).U32(500);
    const Bytes stream =
        TBytes().Record("vert", 30, chunkBody).Record("meas", 20, measureBody).Record("text", 31, chunkBody);
    auto reader = qvtest::ReaderOver(stream);
    TObjectList list;
    std::string error;
    ASSERT_TRUE(ReadObjectStream(list, *reader, &error)) << error;
    ASSERT_EQ(list.GetCount(), 3u);
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    // Every object's ids are resolved before any object runs its after-load step, since that step
    // may rely on links to objects later in the stream.
    for (CScoreObject* object : list) object->ResolveRefLists(ids);
    for (CScoreObject* object : list) object->AfterLoad();
    auto* measure = static_cast<CMeasure*>(list[1]);
    ASSERT_EQ(measure->GetChunks().size(), 2u);
    EXPECT_EQ(measure->GetChunks()[0]->GetTag(), kText);
    EXPECT_EQ(measure->GetChunks()[1]->GetTag(), kVert);
    CObjectFactory::Replace(kText, formerText);
    CObjectFactory::Replace(kVert, formerVert);
}

TEST(MeasureTest, ARecordShorterThanItsContentsEndsTheLoad) {
    struct Case {
        Bytes record;
        std::string error;
    };
    // The first two records announce more ids than they carry, 200 against 2 and 3 against 1, and
    // must be refused by the count. Offset 188 in each message is where the record after the score
    // record begins.
    const Case cases[] = {
        {TBytes().Record("meas", 20, qvtest::DefaultMeasureFields().U16(200).U32(1).U32(2)),
         "Damaged score data: measure 20 lists 200 symbols, more than the data holds, in the record 'meas' "
         "at offset 188."},
        {TBytes().Record("syst", 20, TBytes().U32(0).U32(0).U32(0).U32(0).U32(0).U16(3).U32(1)),
         "Damaged score data: column 20 lists 3 measures, more than the data holds, in the record 'syst' "
         "at offset 188."},
        // An empty measure record is not filled from the record after it.
        {TBytes().Record("meas", 20, {}).Record("meas", 21, qvtest::DefaultMeasureFields().Ids({})),
         "Damaged score data: the record 'meas' at offset 188 ends before its contents."},
    };
    // A score record of version 585 without parts.
    const Bytes scoreBody = qvtest::ScoreRecordBody({}, enf::kVersionCurrent);
    for (const Case& c : cases) {
        const Bytes file = TBytes().Record("scor", 0, scoreBody).Append(c.record);
        // The score gets its id counter before it reads any objects.
        CObjectIdCounter counter;
        CScore score;
        score.AttachDocument(nullptr, &counter);
        auto reader = qvtest::ReaderOver(file);
        std::string error;
        EXPECT_FALSE(score.ReadObjects(*reader, &error));
        EXPECT_EQ(error, c.error);
        // A failed load must not leave parts behind in the score.
        EXPECT_EQ(score.GetPartCount(), 0);
    }
}

// One staff over three columns, a recognised head in each: x 100, 200 and 300 on the page, 20
// wide, rows 200 .. 220. The point lies on the heads' middle row.
TEST(MeasureTest, NearestRecognisedHeadOfTheMeasureOrItsNeighbours) {
    qvtest::TColumnScore score(1, 3);
    CUndoTransaction& t = score.Transaction();
    CNoteChunk* heads[3] = {};
    t.Begin(44000);
    for (int column = 0; column < 3; ++column) {
        CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&t, score.Measure(column, 0), 1000);
        auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 4));
        ASSERT_NE(stem, nullptr);
        // The head takes its id from the document's counter, so it can't clash with the ids of the
        // score built above.
        auto head = std::make_unique<CNoteChunk>(score.doc.GetIdCounter().Next(), 0x87F84, uint8_t(0));
        TMeasureExtraRecord source;
        source.page = 0;
        source.left = 100 * (column + 1);
        source.right = source.left + 20;
        source.top = 200;
        source.bottom = 220;
        head->SetSourceRect(source);
        // The raw pointer is kept before the head is moved into the stem, since the unique pointer
        // is empty afterwards.
        heads[column] = head.get();
        ASSERT_TRUE(stem->AddNote(std::move(head)));
    }
    t.Commit();
    // The distance is the square of the way to the head's centre, at x 110, 210 or 310. From 205
    // to 210 that is 25, from 150 to 210 it is 3600, and from 150 to 110 it is 1600. From 160 both
    // centres are 50 away, giving 2500 each. When nothing is found, the distance is 0x7FFFFFFF.
    struct TCase {
        int x, side;
        bool neighbours;
        int expected;  // head index, -1 none
        int64_t distance;
    } cases[] = {
        {205, 0, false, 1, 25},
        {150, 1, false, 1, 3600},   // the only head of the middle measure
        {150, 1, true, 0, 1600},    // the previous column's head is nearer
        {160, 1, true, 0, 2500},    // as near as the own head: the neighbour searched first stays
        {270, 1, true, 2, 1600},    // the next column's head
        {500, 0, false, -1, 0x7FFFFFFF},
    };
    for (const TCase& c : cases) {
        int64_t distance = 0;
        // The points below 400 are asked of the middle measure, which has a neighbour on either
        // side; the point at 500 is asked of the last one.
        const int column = c.x >= 400 ? 2 : 1;
        const CNoteChunk* found = score.Measure(column, 0)->FindNearestNote(c.x, 210, c.side, 0, c.neighbours, distance);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : heads[c.expected]) << c.x << " " << c.side << " " << c.neighbours;
        EXPECT_EQ(distance, c.distance) << c.x << " " << c.side << " " << c.neighbours;
    }
}

}  // namespace
