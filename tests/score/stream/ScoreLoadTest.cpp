/*
 * Builds score files record by record in memory and checks what a CScore makes of them. A load
 * reads the score record and the object records, resolves the ids they name into links, gives the
 * objects new ids from the document's counter, and lets the score, its parts and their columns
 * take what belongs to them. What nobody takes is freed with the load. Damage either refuses the
 * file with an error or is repaired and listed in a warning. ReadObjects starts at the score
 * record, while LoadFromStream also expects the file header with magic and version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::CProbeObject;
using qvtest::TBytes;
using qvtest::TScopedProbe;

// Fixtures are version 517 files: strings without an encoding byte, no title offsets in the part
// record, page formats with 16-bit margins and no later fields.
constexpr uint16_t kVersion = 517;

// The score record has id 0, and the order of partIds is the order the parts get in the score.
Bytes ScoreRecord(std::initializer_list<uint32_t> partIds) {
    return TBytes().Record("scor", 0, qvtest::ScoreRecordBody(partIds, kVersion));
}

Bytes PageFormat() {
    return TBytes().U32(0x2000).U32(0x3000).U16(1).U16(2).U16(3).U16(4).U8(0).U8(0).OldString("").U8(0);
}

// The two id lists name staves first and columns second; their order decides the order inside the
// part, whatever order the records come in.
Bytes PartBody(const std::string& name, std::initializer_list<uint32_t> staves,
               std::initializer_list<uint32_t> columns) {
    TBytes body;
    body.OldString(name).U8(1).U8(0);
    body.U16(1).U16(0).U16(0);
    for (int i = 0; i < 4; ++i) {
        body.Append(PageFormat());
    }
    body.U32(0);
    body.Ids(staves).Ids(columns);
    body.U16(0);  // no page images
    return body;
}

// A column record; by default it names no part, barline, signature or measure.
Bytes ColumnBody(uint32_t part = 0, uint32_t startBarline = 0, uint32_t endBarline = 0,
                 std::initializer_list<uint32_t> measures = {}, uint32_t multiRestCount = 0) {
    // With no measures the body is 45 bytes and the whole record 55, a size that the offsets in
    // the clamping case below depend on.
    return TBytes()
        .U32(part)
        .U32(startBarline)
        .U32(endBarline)
        .U32(0)  // time signature
        .U32(multiRestCount)
        .Ids(measures)
        .U32(10668)
        .U16(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U8(1);
}

// A measure record of a version 517 file listing its symbols.
Bytes MeasureBodyWith(uint32_t column, uint32_t staff, std::initializer_list<uint32_t> symbols,
                      uint32_t keySignature = 0) {
    return TBytes()
        .U32(column)
        .U32(staff)
        .U32(keySignature)
        .U32(0)
        .U32(0)
        .U16(0)
        .U16(0xFFFF)  // no recognition rectangle
        .U8(1)
        .U8(0)
        .Ids(symbols);
}

// A measure record of a version 517 file, without symbols.
Bytes MeasureBodyAt(uint32_t column, uint32_t staff) { return MeasureBodyWith(column, staff, {}); }

// A barline record of a version 517 file between two columns (0 for none).
Bytes BarlineBody(uint32_t left, uint32_t right, uint32_t part) {
    // The body is 25 bytes, so a barline record takes 35.
    return TBytes().U32(1).U32(left).U32(right).U32(part).Ids({}).U32(0).U8(0).U8(0).U8(0);
}

// The value doubles as a label in the probe log. With the kNeedsLink bit set, the probe needs at
// least one of refs to be found.
Bytes ProbeBody(uint32_t value, std::initializer_list<uint32_t> refs) {
    return TBytes().U32(value).Ids(refs);
}

// The counter starts at 40, so the first object loaded gets id 41. File ids lie far from that,
// mostly from 500 on, which makes a mix-up of old and new ids visible.
class ScoreLoad : public ::testing::Test {
protected:
    TScopedProbe m_text{"text"};
    CObjectIdCounter m_counter{40};
    CScore m_score;

    void SetUp() override { m_score.AttachDocument(nullptr, &m_counter); }
    // The score is still alive when this runs, so a probe that it had kept by mistake would be
    // counted as live.
    void TearDown() override { EXPECT_EQ(CProbeObject::Log().live, 0); }

    // The version is given to the reader directly because these bytes carry no file header to take
    // it from.
    bool Load(const Bytes& bytes, std::string* error = nullptr, uint16_t version = kVersion) {
        auto reader = qvtest::ReaderOver(bytes, version);
        return m_score.ReadObjects(*reader, error);
    }
};

TEST_F(ScoreLoad, PartsTakeTheOrderOfTheScoreRecord) {
    TBytes file;
    // The score record names 600 before 500 while the part records follow in the opposite order,
    // so B must come first with index 0.
    file.Append(ScoreRecord({600, 500}));
    file.Record("part", 500, PartBody("A", {}, {}));
    file.Record("part", 600, PartBody("B", {}, {}));
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(m_score.GetPartCount(), 2);
    EXPECT_EQ(m_score.GetPart(0)->GetName(), "B");
    EXPECT_EQ(m_score.GetPart(1)->GetName(), "A");
    EXPECT_EQ(m_score.GetPart(0)->GetIndex(), 0);
    EXPECT_EQ(m_score.GetPart(1)->GetIndex(), 1);
    EXPECT_EQ(m_score.GetPart(1)->GetScore(), &m_score);
    EXPECT_EQ(m_score.GetPart(0)->GetParam(0), 1);
    EXPECT_EQ(m_score.GetTitle(), "Title");
}

TEST_F(ScoreLoad, ObjectsGetNewIdsInListOrder) {
    TBytes file;
    // The part names staff 502 before 501, but 501 is read first. Position comes from the part and
    // the new id from the record order, so the two disagree on purpose in the checks below.
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("P", {502, 501}, {503}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 502, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 503, ColumnBody());
    file.Record("text", 510, ProbeBody(0, {}));
    ASSERT_TRUE(Load(file));

    ASSERT_EQ(m_score.GetPartCount(), 1);
    CPart* part = m_score.GetPart(0);
    CSystemManager* manager = part->GetSystemManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetStaffCount(), 2);
    ASSERT_EQ(manager->GetSystemCount(), 1);
    // Staves in the part's order (502 first), ids by record order.
    EXPECT_EQ(part->GetId(), 41u);
    // Counting from 41 for the part, staff 501 gets 42 and staff 502 gets 43, and 502 stands at
    // position 0.
    EXPECT_EQ(manager->GetStaff(0)->GetId(), 43u);
    EXPECT_EQ(manager->GetStaff(1)->GetId(), 42u);
    EXPECT_EQ(manager->GetSystem(0)->GetId(), 44u);
    EXPECT_EQ(CProbeObject::Log().afterLoadIds, (std::vector<uint32_t>{45}));
    // The column listed no measure: each staff gets a new one after the loaded objects.
    EXPECT_EQ(m_counter.Get(), 47);
    // One column and two staves lack two measures, made as 46 and 47 after the loaded objects took
    // 41 to 45. That is why the counter ends at 47.
    EXPECT_EQ(manager->GetSystem(0)->GetMeasure(0)->GetId(), 46u);
    // Column and staff point at the same measure: row 1 of column 0 is slot 0 of staff 1.
    EXPECT_EQ(manager->GetStaff(1)->GetMeasure(0), manager->GetSystem(0)->GetMeasure(1));

    EXPECT_EQ(manager->GetStaff(1)->GetIndex(), 1);
    EXPECT_EQ(manager->GetStaff(1)->GetPart(), part);
    EXPECT_EQ(manager->GetStaff(0)->GetMeasureCount(), 1);
    EXPECT_EQ(manager->GetSystem(0)->GetIndex(), 0);
    EXPECT_EQ(manager->GetSystem(0)->GetPart(), part);
}

TEST_F(ScoreLoad, ReferencesToMissingIdsStayEmptyAndObjectsThatCannotStandGo) {
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("P", {501}, {}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    // 1 and 3 need a link; 1 finds none, 2 names a missing id, 3 and 4 name the staff.
    file.Record("text", 520, ProbeBody(CProbeObject::kNeedsLink | 1, {999}));
    file.Record("text", 521, ProbeBody(2, {998}));
    file.Record("text", 522, ProbeBody(CProbeObject::kNeedsLink | 3, {501, 999}));
    file.Record("text", 523, ProbeBody(4, {501, 501}));
    ASSERT_TRUE(Load(file));

    using Link = std::pair<uint32_t, uint32_t>;
    // The staff is logged as 501, its id in the file, so links are resolved before new ids are
    // given out. Done the other way round, the ids named in the records would match nothing.
    EXPECT_EQ(CProbeObject::Log().links,
              (std::vector<Link>{{CProbeObject::kNeedsLink | 3, 501}, {4, 501}, {4, 501}}));
    // Every probe ran its after-load step with its new id; none is part of the score afterwards.
    EXPECT_EQ(CProbeObject::Log().afterLoadIds, (std::vector<uint32_t>{43, 44, 45, 46}));
    // The part and staff took 41 and 42, the four probes 43 to 46, including the first one whose
    // needed link is missing.
    ASSERT_EQ(m_score.GetPart(0)->GetSystemManager()->GetStaffCount(), 1);
}

TEST_F(ScoreLoad, TheLaterOfTwoObjectsWithOneIdIsFound) {
    TBytes file;
    file.Append(ScoreRecord({}));
    file.Record("text", 700, ProbeBody(1, {}));
    file.Record("text", 700, ProbeBody(2, {}));
    file.Record("text", 701, ProbeBody(3, {700}));
    ASSERT_TRUE(Load(file));
    using Link = std::pair<uint32_t, uint32_t>;
    // The second number is the value of the probe that was found: 2 for the later record with id
    // 700, not 1 for the earlier.
    EXPECT_EQ(CProbeObject::Log().links, (std::vector<Link>{{3, 2}}));
}

TEST_F(ScoreLoad, IdsThatNameNoStaffOrColumnLeaveNoEmptySlots) {
    TBytes file;
    file.Append(ScoreRecord({500}));
    // 990 and 991 have no records. Each would leave a hole, at staff position 1 and at column
    // position 0, if the slots were not closed up after placing.
    file.Record("part", 500, PartBody("P", {501, 990, 502}, {991, 503}));
    file.Record("syst", 503, ColumnBody());
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 502, qvtest::StaffBody(kVersion, 0, {}));
    ASSERT_TRUE(Load(file));
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    ASSERT_EQ(manager->GetSystemCount(), 1);
    // The indices run on without a gap, and each staff has one measure slot for the one column
    // that remains.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(manager->GetStaff(i)->GetIndex(), i);
        EXPECT_EQ(manager->GetStaff(i)->GetMeasureCount(), 1);
    }
    EXPECT_EQ(manager->GetSystem(0)->GetIndex(), 0);
}

TEST_F(ScoreLoad, PartsOutsideTheScoreRecordAreNotKept) {
    // 600 is not listed; 500 is listed twice; 800 is listed without a record. The staves of
    // part 600 go with it, and a staff named by two parts stays with the first that takes it.
    TBytes file;
    // Id 500 is placed once although it is named twice, and 800 leaves no empty part behind.
    file.Append(ScoreRecord({500, 800, 500}));
    file.Record("part", 500, PartBody("A", {501}, {}));
    file.Record("part", 600, PartBody("X", {601, 501}, {}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 601, qvtest::StaffBody(kVersion, 0, {}));
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(m_score.GetPartCount(), 1);
    EXPECT_EQ(m_score.GetPart(0)->GetName(), "A");
    EXPECT_EQ(m_score.GetPart(0)->GetSystemManager()->GetStaffCount(), 1);
    TObjectList all;
    m_score.CollectInto(all);
    // The two objects are part 500 and staff 501; staff 601 is freed along with its part.
    EXPECT_EQ(all.GetCount(), 2u);
}

// The palette block stands in score records of files after version 580 only; an older file leaves
// the score's palette record not present, and the fields after it are read from where they stand.
TEST_F(ScoreLoad, OnlyFilesAfterVersion580HoldAPaletteBlock) {
    // Present, 4 bytes, two flags, one 16-bit value, one set entry and no further entries.
    const Bytes block =
        TBytes().U8(1).U32(7).U32(2).U8(1).U8(0).U32(1).U16(9).U32(1).U8(1).U32(3).U32(4).U32(0);
    // The offset counts from the start of the tail, not of the record. It must move if
    // ScoreFieldsTail changes what it writes before the palette.
    constexpr size_t kPaletteOffset = 16;  // after the templates, the text styles and the properties
    // A version 580 file has no palette bytes at all, yet one byte is expected back: the score
    // reports a palette that is not present as a single 0 flag.
    const struct {
        uint16_t version;
        bool withBlock;
        size_t paletteBytes;
    } cases[] = {{580, false, 1}, {581, false, 1}, {581, true, block.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << (c.withBlock ? " with a palette" : ""));
        Bytes tail = qvtest::ScoreFieldsTail(c.version);
        if (c.withBlock) {
            // A tail for version 581 holds the single "not present" byte here. It is removed first
            // so that the block takes its place instead of standing next to it.
            tail.erase(tail.begin() + kPaletteOffset);
            tail.insert(tail.begin() + kPaletteOffset, block.begin(), block.end());
        }
        TBytes body;
        body.Ids({}).OldString("Title").OldString("").U16(4).U8(0).U16(120).Append(tail);
        const Bytes file = TBytes().Record("scor", 0, body);
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        std::string error;
        auto reader = qvtest::ReaderOver(file, c.version);
        ASSERT_TRUE(score.ReadObjects(*reader, &error)) << error;
        EXPECT_EQ(error, "");
        // A block of one byte is the "not present" flag: the document's palette record stays not valid.
        ASSERT_EQ(score.GetPaletteBytes().size(), c.paletteBytes);
        // The first byte is the presence flag, 1 for the block written above and 0 otherwise.
        EXPECT_EQ(score.GetPaletteBytes().front(), c.withBlock ? 1 : 0);
        EXPECT_EQ(score.GetParam(0), 0);
    }
}

TEST_F(ScoreLoad, TheFileHeaderDecidesWhetherTheFileIsRead) {
    struct Case {
        const char* name;
        Bytes header;
        bool loads;
        std::vector<unsigned> messages;
    };
    // Both magics are accepted. A version that is too new shows message 35, while a wrong magic or
    // a header cut after 3 bytes is refused without a message.
    const Case cases[] = {
        {"ENF", TBytes().Raw({'E', 'N', 'F', ' '}).U16(kVersion), true, {}},
        {"EMNF", TBytes().Raw({'E', 'M', 'N', 'F'}).U16(kVersion), true, {}},
        {"too new", TBytes().Raw({'E', 'N', 'F', ' '}).U16(586), false, {35}},
        {"other magic", TBytes().Raw({'R', 'I', 'F', 'F'}).U16(kVersion), false, {}},
        {"header cut off", TBytes().Raw({'E', 'N', 'F'}), false, {}},
    };
    std::vector<unsigned> shown;
    // The sink is global and captures a local by reference, so it has to be reset at the end of
    // the case, before shown goes out of scope.
    QvSetMessageBoxSink([&shown](unsigned id, const std::string&, unsigned) {
        shown.push_back(id);
        return qvmb::kIdOk;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        TBytes file;
        file.Append(c.header).Append(ScoreRecord({500})).Record("part", 500, PartBody("A", {}, {}));
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        // The reader gets no version here; LoadFromStream takes it from the header.
        CEnfReader reader;
        reader.InitFromBytes(file);
        std::string error;
        EXPECT_EQ(score.LoadFromStream(reader, &error), c.loads);
        EXPECT_EQ(score.GetPartCount(), c.loads ? 1 : 0);
        // A file refused by its header leaves the error text empty, so a caller cannot tell
        // refusal from success by the text and has to use the return value.
        EXPECT_EQ(error, "");
        EXPECT_EQ(shown, c.messages);
    }
    QvSetMessageBoxSink({});
}

TEST_F(ScoreLoad, DataThatDoesNotStartWithTheScoreRecordIsRefused) {
    TBytes file;
    // The header is good and the part record is complete; the refusal rests on the missing score
    // record alone.
    file.Raw({'E', 'N', 'F', ' '}).U16(kVersion).Record("part", 500, PartBody("A", {}, {}));
    CEnfReader reader;
    reader.InitFromBytes(file);
    std::string error;
    EXPECT_FALSE(m_score.LoadFromStream(reader, &error));
    EXPECT_EQ(error, "Damaged score data: the data does not start with the score record.");
    EXPECT_EQ(m_score.GetPartCount(), 0);
}

TEST_F(ScoreLoad, DamagedDataEndsTheLoadWithAnError) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t version;
    };
    const Bytes goodPart = TBytes().Record("part", 500, PartBody("A", {}, {}));
    // The staff lengths are 4, below the header size, and 40 where 10 bytes remain. The last score
    // record has length 12 and promises one part id. The four bytes of that id are in the data but
    // behind the end of the record, so they must not be read as part of it.
    const Case cases[] = {
        {"record length below 10",
         TBytes().Append(ScoreRecord({500})).Append(goodPart).Raw({'s', 't', 'a', 'f', 0, 4, 0, 0, 0, 1}),
         kVersion},
        {"record past the end",
         TBytes().Append(ScoreRecord({500})).Append(goodPart).Raw({'s', 't', 'a', 'f', 0, 40, 0, 0, 0, 1}),
         kVersion},
        {"score record cut off", TBytes().Raw({'s', 'c', 'o', 'r', 0, 20, 0, 0}), kVersion},
        {"score record longer than the data", TBytes().Raw({'s', 'c', 'o', 'r', 0, 90, 0, 0, 0, 0, 0, 0}),
         kVersion},
        {"score fields past the end of the data", TBytes().Raw({'s', 'c', 'o', 'r', 0, 12, 0, 0, 0, 0, 0, 0}),
         kVersion},
        {"score record shorter than its part ids",
         TBytes().Raw({'s', 'c', 'o', 'r', 0, 12, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}), kVersion},
        {"old file", TBytes().Append(ScoreRecord({})), 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh score, so an object left over from one failure cannot hide in the
        // next.
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        auto reader = qvtest::ReaderOver(c.bytes, c.version);
        std::string error;
        EXPECT_FALSE(score.ReadObjects(*reader, &error));
        EXPECT_FALSE(error.empty());
        // The first two cases hold a complete part ahead of the damage, and it must not reach the
        // score either.
        EXPECT_EQ(score.GetPartCount(), 0);
    }
}

TEST_F(ScoreLoad, DamagedTablesOfTheScoreRecordAreNamedBehindOnePrefix) {
    struct Case {
        Bytes tables;
        const char* error;
    };
    // The first table promises 300 templates, above the limit of 256. The second has no templates
    // but announces 1000 text styles that its bytes do not hold.
    const Case cases[] = {
        {TBytes().U16(300).U16(0),
         "Damaged score data: more than 256 instrument templates, in the record 'scor' at offset 0."},
        {TBytes().U16(0).U16(0).U32(1000).U32(0).U32(0),
         "Damaged score data: the text style table promises more styles than it holds, in the record 'scor' at "
         "offset 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TBytes body;
        body.Ids({});
        qvtest::VersionString(body, kVersion, "Title");
        qvtest::VersionString(body, kVersion, "");
        // These fields stand between the strings and the tables, so they have to be complete for
        // the reader to reach the damaged table at all.
        body.U16(4).U8(0).U16(120).Append(c.tables);
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        auto reader = qvtest::ReaderOver(TBytes().Record("scor", 0, body), kVersion);
        std::string error;
        EXPECT_FALSE(score.ReadObjects(*reader, &error));
        // The full text is compared: the inner message must not bring a prefix of its own, and the
        // record and its offset come once at the end.
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ScoreLoad, CollectionHoldsEverythingBelowTheScoreButNotTheScore) {
    TBytes file;
    file.Append(ScoreRecord({500, 600}));
    file.Record("part", 500, PartBody("A", {501}, {502}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 502, ColumnBody());
    file.Record("part", 600, PartBody("B", {601}, {}));
    file.Record("staf", 601, qvtest::StaffBody(kVersion, 0, {}));
    ASSERT_TRUE(Load(file));
    TObjectList all;
    m_score.CollectInto(all);
    // Per part: columns with their measures, staves, then the part.
    std::vector<uint32_t> tags;
    for (CScoreObject* object : all) {
        tags.push_back(object->GetTag());
    }
    // The first measure was never in the file; the load made it because column 502 lists none.
    // Part B has no column and so gives just its staff and itself.
    EXPECT_EQ(tags, (std::vector<uint32_t>{enf::Tag("meas"), enf::Tag("syst"), enf::Tag("staf"), enf::Tag("part"),
                                           enf::Tag("staf"), enf::Tag("part")}));
    EXPECT_FALSE(all.Contains(&m_score));
}

TEST_F(ScoreLoad, LookupsById) {
    TBytes file;
    file.Append(ScoreRecord({500, 600}));
    file.Record("part", 500, PartBody("A", {501, 502, 503}, {504, 505}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 502, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 503, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 504, ColumnBody());
    file.Record("syst", 505, ColumnBody());
    file.Record("part", 600, PartBody("B", {}, {}));
    // Starting from 0 gives the seven loaded objects ids 1 to 7. The measures made for the two
    // columns and three staves come after them and do not disturb these numbers.
    m_counter.Set(0);
    ASSERT_TRUE(Load(file));
    // New ids: part A 1, staves 2 3 4, columns 5 6, part B 7.
    CPart* a = m_score.FindPartById(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_score.FindPartById(7), m_score.GetPart(1));
    // Ids from the file no longer find anything once the load has renumbered the objects.
    EXPECT_EQ(m_score.FindPartById(500), nullptr);
    EXPECT_EQ(m_score.IndexOfPart(m_score.GetPart(1)), 1);
    EXPECT_EQ(m_score.IndexOfPart(nullptr), -1);

    CSystemManager* manager = a->GetSystemManager();
    EXPECT_EQ(a->FindStaffById(3), manager->GetStaff(1));
    EXPECT_EQ(a->FindColumnById(6), manager->GetSystem(1));
    // 6 is a column and 3 is a staff. Each lookup searches its own kind, so an id of the other
    // kind gives null.
    EXPECT_EQ(a->FindStaffById(6), nullptr);
    EXPECT_EQ(a->FindColumnById(3), nullptr);
    EXPECT_EQ(manager->GetStaff(-1), nullptr);
    EXPECT_EQ(manager->GetStaff(3), nullptr);
    EXPECT_EQ(manager->GetSystem(2), nullptr);
    EXPECT_EQ(manager->GetLastSystem(), manager->GetSystem(1));
    EXPECT_EQ(manager->IndexOfSystem(manager->GetSystem(1)), 1);
    EXPECT_EQ(manager->IndexOfStaff(nullptr), CSystemManager::kNotFound);

    EXPECT_EQ(manager->GetStaff(0)->GetNextStaff(), manager->GetStaff(1));
    EXPECT_EQ(manager->GetStaff(2)->GetNextStaff(), nullptr);
    EXPECT_EQ(manager->GetStaff(0)->GetPreviousStaff(), nullptr);
    EXPECT_EQ(manager->GetStaff(2)->GetPreviousStaff(), manager->GetStaff(1));
    // A staff that belongs to no manager has no neighbours and no index, and asking for them is
    // allowed.
    EXPECT_EQ(CStaff(9).GetNextStaff(), nullptr);
    EXPECT_EQ(CStaff(9).GetIndex(), CStaff::kNotFound);

    // Staves: regular, ossia above, regular.
    manager->GetStaff(1)->SetOssiaPosition(1);
    // The ossia staff is left out of the regular count, so staff 2 becomes regular staff 1 and the
    // ossia has no regular index.
    EXPECT_EQ(manager->GetRegularStaffCount(), 2);
    EXPECT_EQ(manager->GetRegularStaff(1), manager->GetStaff(2));
    EXPECT_EQ(manager->GetRegularStaff(2), nullptr);
    EXPECT_EQ(manager->GetRegularStaffIndex(manager->GetStaff(1)), CSystemManager::kNotFound);
    EXPECT_EQ(manager->GetRegularStaffIndex(manager->GetStaff(2)), 1);
    EXPECT_EQ(manager->GetStaff(1)->GetRegularIndex(), -1);
    EXPECT_EQ(manager->GetStaff(2)->GetRegularIndex(), 1);
}

TEST_F(ScoreLoad, PartWritesItsStaffAndColumnIdsInOrder) {
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("A", {502, 501}, {503}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 502, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 503, ColumnBody());
    // Puts the new ids above 0xFF, so that their byte order shows in the written buffer.
    m_counter.Set(0x100);
    ASSERT_TRUE(Load(file));
    CEnfWriter writer;
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    // Both lists are written as a 16-bit count followed by 32-bit ids, all big-endian, and the ids
    // are the new ones, not those of the file. The first staff written is 0x103 because the part
    // names 502 first.
    ASSERT_TRUE(manager->WriteStaffIds(writer));
    ASSERT_TRUE(manager->WriteColumnIds(writer));
    // Staves 502 and 501 became 0x103 and 0x102, the column 0x104.
    EXPECT_EQ(writer.GetBuffer(), (Bytes{0x00, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x01, 0x02,  //
                                         0x00, 0x01, 0x00, 0x00, 0x01, 0x04}));
}

// One staff through two columns, with their measures and three barlines.
Bytes TwoColumnFile() {
    // Columns name measures and end barlines whose records come later, so nothing can be linked
    // while the records are being read. Barline 511 is the end of the first column and the start
    // of the second.
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("A", {501}, {502, 503}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("brln", 510, BarlineBody(0, 502, 500));
    file.Record("syst", 502, ColumnBody(500, 510, 511, {520}));
    file.Record("meas", 520, MeasureBodyAt(502, 501));
    file.Record("brln", 511, BarlineBody(502, 503, 500));
    file.Record("syst", 503, ColumnBody(500, 511, 512, {521}));
    file.Record("meas", 521, MeasureBodyAt(503, 501));
    file.Record("brln", 512, BarlineBody(503, 0, 500));
    return file;
}

TEST_F(ScoreLoad, ColumnsKeepTheirMeasuresAndSharedBarlines) {
    ASSERT_TRUE(Load(TwoColumnFile()));
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetSystemCount(), 2);
    CSystem* first = manager->GetSystem(0);
    CSystem* second = manager->GetSystem(1);
    ASSERT_NE(first->GetBarline(true), nullptr);
    ASSERT_NE(first->GetBarline(false), nullptr);
    // Equal pointers, not merely equal ids: both columns refer to one barline object.
    EXPECT_EQ(first->GetBarline(false), second->GetBarline(true));
    ASSERT_NE(second->GetBarline(false), nullptr);
    // Measure numbers are counted from the start barline on.
    EXPECT_EQ(first->GetBarline(true)->GetMeasureNumber(), 0);
    // Each column adds one measure, so the number goes 0, 1, 2 from left to right.
    EXPECT_EQ(first->GetBarline(false)->GetMeasureNumber(), 1);
    EXPECT_EQ(second->GetBarline(false)->GetMeasureNumber(), 2);
    ASSERT_NE(first->GetMeasure(0), nullptr);
    EXPECT_EQ(first->GetMeasure(0)->GetStaff(), manager->GetStaff(0));

    // Every object once in the collection: measure, column, end barline per column, the staff,
    // the first start barline, the part.
    TObjectList all;
    m_score.CollectInto(all);
    std::vector<uint32_t> tags;
    for (CScoreObject* object : all) {
        tags.push_back(object->GetTag());
    }
    const uint32_t meas = enf::Tag("meas"), syst = enf::Tag("syst"), brln = enf::Tag("brln");
    // The shared barline comes with the first column as its end, and the second column does not
    // add it again. The start barline of the first column is nobody's end, so it follows
    // separately after the staff.
    EXPECT_EQ(tags, (std::vector<uint32_t>{meas, syst, brln, meas, syst, brln, enf::Tag("staf"), brln,
                                           enf::Tag("part")}));
    EXPECT_EQ(all[8]->GetId(), 41u);
    // The nine records took 41 to 49 and no measure had to be made.
    EXPECT_EQ(m_counter.Get(), 49);
}

// A file cut at a record boundary: the part lists a column and the first column an end barline that
// never came. It opens with a note of what was lost rather than as a complete score.
TEST_F(ScoreLoad, AFileThatEndsEarlyOpensWithANoteOfWhatWasLost) {
    TBytes whole;
    whole.Raw({'E', 'N', 'F', ' '}).U16(kVersion).Append(TwoColumnFile());
    TBytes cut;
    cut.Raw({'E', 'N', 'F', ' '}).U16(kVersion).Append(ScoreRecord({500}));
    cut.Record("part", 500, PartBody("A", {501}, {502, 503}));
    cut.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    cut.Record("brln", 510, BarlineBody(0, 502, 500));
    cut.Record("syst", 502, ColumnBody(500, 510, 511, {520}));
    cut.Record("meas", 520, MeasureBodyAt(502, 501));
    const Bytes cutBytes = cut;
    const Bytes wholeBytes = whole;
    // Makes sure that the cut file really is the beginning of the whole one, so the two loads
    // differ in nothing but the missing end.
    ASSERT_EQ(Bytes(wholeBytes.begin(), wholeBytes.begin() + long(cutBytes.size())), cutBytes);

    std::string error, warning;
    CEnfReader complete;
    complete.InitFromBytes(wholeBytes);
    ASSERT_TRUE(m_score.LoadFromStream(complete, &error, nullptr, &warning)) << error;
    EXPECT_EQ(warning, "");

    CEnfReader reader;
    reader.InitFromBytes(cutBytes);
    // The same score loads a second time here, so the complete score from before has to be
    // replaced, not added to.
    ASSERT_TRUE(m_score.LoadFromStream(reader, &error, nullptr, &warning)) << error;
    EXPECT_EQ(m_score.GetPart(0)->GetSystemManager()->GetSystemCount(), 1);
    // The part names column 503 and the first column names barline 511, neither of which is in the
    // cut data; that gives the two counts of 1.
    EXPECT_EQ(
        warning,
        "The score's data was repaired while loading:\n"
        "the file ends before objects it names, or lacks them: what they held is lost (1 named by parts, "
        "1 named by columns)");
}

TEST_F(ScoreLoad, TwoMeasuresWithOneIdDoNotBothTakeASymbol) {
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("A", {501}, {502, 503}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    // Both columns list id 20 and two measures carry it. The id map keeps the later one, so a
    // lookup by id alone gives both columns the same measure.
    file.Record("syst", 502, ColumnBody(500, 0, 0, {20}));
    file.Record("meas", 20, MeasureBodyWith(502, 501, {30}));
    file.Record("syst", 503, ColumnBody(500, 0, 0, {20}));
    file.Record("meas", 20, MeasureBodyWith(503, 501, {30}));
    file.Record("clef", 30, TBytes().U32(20).U32(100).U8(2).U8(0));
    std::string error;
    if (!Load(file, &error)) return;  // refusing the file is as good as loading it once
    int holders = 0;
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    for (int i = 0; i < manager->GetSystemCount(); ++i) {
        CMeasure* measure = manager->GetSystem(i)->GetMeasure(0);
        // A slot may be empty after the repair, so the measure is checked for null before its
        // symbols are counted.
        if (measure != nullptr && !measure->GetChunks().empty()) ++holders;
    }
    EXPECT_LE(holders, 1);
}

TEST_F(ScoreLoad, AMeasureNamingAStaffOutsideItsPartTakesTheStaffOfItsRow) {
    // The measure names staff 601, which no part lists (it is not kept), or which part B holds.
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "staff of another part" : "staff of no part");
        TBytes file;
        // In both passes the file has a record for part 600; just the list in the score record
        // decides whether that part is kept.
        file.Append(ScoreRecord(listed ? std::initializer_list<uint32_t>{500, 600}
                                       : std::initializer_list<uint32_t>{500}));
        file.Record("part", 500, PartBody("A", {501}, {502}));
        file.Record("part", 600, PartBody("B", {601}, {}));
        file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
        file.Record("staf", 601, qvtest::StaffBody(kVersion, 0, {}));
        file.Record("syst", 502, ColumnBody(500, 0, 0, {520}));
        file.Record("meas", 520, MeasureBodyAt(502, 601));
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        auto reader = qvtest::ReaderOver(file, kVersion);
        ASSERT_TRUE(score.ReadObjects(*reader));
        CSystemManager* manager = score.GetPart(0)->GetSystemManager();
        ASSERT_NE(manager->GetSystem(0)->GetMeasure(0), nullptr);
        // The measure is listed first in its column, which puts it in row 0, and the row outweighs
        // the staff id 601 in its record. Following that id would lead to a freed staff in one
        // pass and into another part in the other.
        EXPECT_EQ(manager->GetSystem(0)->GetMeasure(0)->GetStaff(), manager->GetStaff(0));
    }
}

TEST_F(ScoreLoad, ColumnsThatDisagreeOnTheirBarlinesAreMadeToShareThem) {
    // Two columns; each case gives (start, end) of the first and of the second column.
    struct Case {
        const char* name;
        uint32_t start1, end1, start2, end2;
        uint32_t wantStart1, wantShared, wantEnd2;  // file ids, 0 for none
    };
    // In the first case 511 wins as the end of the first column and 513 is dropped. In the second
    // the missing end is taken from the start of the next column. In the third 511 becomes the
    // shared one, so the second column has no end left. In the fourth 510 stays the start and
    // cannot also be the end.
    const Case cases[] = {
        {"second starts with a barline of its own", 510, 511, 513, 512, 510, 511, 512},
        {"first names no end barline", 510, 0, 511, 512, 510, 511, 512},
        {"both end with the same barline", 510, 511, 511, 511, 510, 511, 0},
        {"first starts and ends with one barline", 510, 510, 511, 512, 510, 511, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes file;
        file.Append(ScoreRecord({500}));
        file.Record("part", 500, PartBody("A", {501}, {502, 503}));
        file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
        // The barlines name no column on either side, so their left and right links have to come
        // from the columns.
        for (uint32_t id : {510u, 511u, 512u, 513u}) {
            file.Record("brln", id, BarlineBody(0, 0, 500));
        }
        file.Record("syst", 502, ColumnBody(500, c.start1, c.end1, {520}));
        file.Record("meas", 520, MeasureBodyAt(502, 501));
        file.Record("syst", 503, ColumnBody(500, c.start2, c.end2, {521}));
        file.Record("meas", 521, MeasureBodyAt(503, 501));
        CScore score;
        // A new counter for each case makes the new ids start at 1 again, which the fixed
        // difference of 507 between file ids and new ids needs: 510 becomes 3.
        CObjectIdCounter counter;
        score.AttachDocument(nullptr, &counter);
        auto reader = qvtest::ReaderOver(file, kVersion);
        ASSERT_TRUE(score.ReadObjects(*reader));
        CSystemManager* manager = score.GetPart(0)->GetSystemManager();
        CSystem* first = manager->GetSystem(0);
        CSystem* second = manager->GetSystem(1);
        // New ids follow the record order: part 1, staff 2, barlines 510..513 are 3..6.
        const auto newId = [](uint32_t fileId) { return fileId == 0 ? 0u : fileId - 507; };
        const auto idOf = [](const CBarlineChunk* barline) { return barline ? barline->GetId() : 0u; };
        EXPECT_EQ(idOf(first->GetBarline(true)), newId(c.wantStart1));
        EXPECT_EQ(idOf(first->GetBarline(false)), newId(c.wantShared));
        // Compared as pointers, because each side must hold the very same barline and not a copy
        // with an equal id.
        EXPECT_EQ(second->GetBarline(true), first->GetBarline(false));
        EXPECT_EQ(idOf(second->GetBarline(false)), newId(c.wantEnd2));
        if (CBarlineChunk* shared = first->GetBarline(false)) {
            EXPECT_EQ(shared->GetLeftColumn(), first);
            EXPECT_EQ(shared->GetRightColumn(), second);
        }
        // The start barline has to point back at the column as well, although its record names 0
        // there.
        EXPECT_EQ(first->GetBarline(true)->GetRightColumn(), first);
        // Every barline kept is collected once; the others went with the load.
        TObjectList all;
        score.CollectInto(all);
        int barlines = 0;
        for (CScoreObject* object : all) {
            barlines += object->GetTag() == enf::Tag("brln") ? 1 : 0;
        }
        // Counts the start barline, the shared one and the last end: 3 in general, and 2 in the
        // third case, where the second column ends with none.
        EXPECT_EQ(barlines, 1 + (c.wantShared != 0 ? 1 : 0) + (c.wantEnd2 != 0 ? 1 : 0));
    }
}

// The tags of everything the score holds, each object once.
std::vector<uint32_t> CollectedTags(CScore& score) {
    TObjectList all;
    score.CollectInto(all);
    std::vector<uint32_t> tags;
    for (CScoreObject* object : all) {
        // Checks that no object is collected twice, which would mean that two holders both count
        // it as theirs.
        EXPECT_EQ(std::count(all.begin(), all.end(), object), 1);
        tags.push_back(object->GetTag());
    }
    return tags;
}

// Takes a literal of exactly four letters; a shorter or longer one does not compile.
int CountTag(const std::vector<uint32_t>& tags, const char (&tag)[5]) {
    return static_cast<int>(std::count(tags.begin(), tags.end(), enf::Tag(tag)));
}

TEST_F(ScoreLoad, BarlinesOfAColumnThatNoPartTakesGoOnce) {
    // Column 502 is in no part. Barline 510 names it and is its end barline; barline 511, read (and
    // deleted) before it, is its start barline and names nothing; barline 0 would be taken by a
    // column whose reference is 0.
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("A", {501}, {503}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("brln", 511, BarlineBody(0, 0, 0));
    file.Record("syst", 502, ColumnBody(500, 511, 510));
    file.Record("brln", 510, BarlineBody(502, 0, 500));
    file.Record("syst", 503, ColumnBody(500, 0, 0));
    // This barline really has id 0 and so can be found in an id map under 0. Column 503 names 0
    // for both of its barlines, meaning none, and must not receive it.
    file.Record("brln", 0, BarlineBody(503, 0, 500));
    ASSERT_TRUE(Load(file));
    CSystem* column = m_score.GetPart(0)->GetSystemManager()->GetSystem(0);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetBarline(true), nullptr);
    EXPECT_EQ(column->GetBarline(false), nullptr);
    // All three barlines are gone: 511 and 510 with column 502, and the one with id 0 because
    // nobody asked for it.
    EXPECT_EQ(CountTag(CollectedTags(m_score), "brln"), 0);
}

TEST_F(ScoreLoad, APartLeftOutTakesNothingAndGoesWithAllItNames) {
    // Part 600 is not listed; its column shares barline 511 with the column of part 500 and names
    // part 500's staff too.
    TBytes file;
    file.Append(ScoreRecord({500}));
    // This part is read before part 500 and names staff 501 too. If parts took their staves in
    // record order without regard to the score record, it would get the staff first.
    file.Record("part", 600, PartBody("X", {601, 501}, {603}));
    file.Record("part", 500, PartBody("A", {501}, {502}));
    file.Record("staf", 601, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 603, ColumnBody(600, 511, 512, {521}));
    file.Record("meas", 521, MeasureBodyAt(603, 601));
    file.Record("syst", 502, ColumnBody(500, 510, 511, {520}));
    file.Record("meas", 520, MeasureBodyAt(502, 501));
    for (uint32_t id : {510u, 511u, 512u}) {
        // All three barline records name part 600, so the part link of a kept barline has to be
        // set from the column that takes it.
        file.Record("brln", id, BarlineBody(0, 0, 600));
    }
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(m_score.GetPartCount(), 1);
    CPart* part = m_score.GetPart(0);
    CSystemManager* manager = part->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 1);
    ASSERT_EQ(manager->GetSystemCount(), 1);
    CSystem* column = manager->GetSystem(0);
    ASSERT_NE(column->GetBarline(false), nullptr);
    // Barline 511 is named by a column of each part. It goes to the kept part, and its left column
    // is the kept one rather than 603.
    EXPECT_EQ(column->GetBarline(false)->GetPart(), part);
    EXPECT_EQ(column->GetBarline(false)->GetLeftColumn(), column);
    EXPECT_EQ(column->GetBarline(true)->GetPart(), part);
    // Measure 521, column 603, staff 601 and barline 512 are absent: they were reachable through
    // the dropped part alone.
    EXPECT_EQ(CollectedTags(m_score),
              (std::vector<uint32_t>{enf::Tag("meas"), enf::Tag("syst"), enf::Tag("brln"), enf::Tag("staf"),
                                     enf::Tag("brln"), enf::Tag("part")}));
}

// A measure whose column does not take it, or takes it in a row past the part's last staff and lets
// go of it, goes with the load, and with it its symbols: the load says so. Its column does not list
// it, a later measure of the same id takes its slot, or the column lists it second of one staff.
TEST_F(ScoreLoad, AMeasureItsColumnDoesNotTakeIsNotedAsLost) {
    struct TCase {
        const char* name;
        // Measure 521 gets into row 2 just when this is set; otherwise the column has no place for
        // it.
        bool listsTwo;  // the column lists measures 520 and 521, else 520 alone
        uint32_t lostId;
        const char* note;
    };
    // In the second case both measures have id 520, and the later record, which lists no symbols,
    // takes the slot. The row in the third message counts from 1, so the second entry of the list
    // is row 2.
    const TCase cases[] = {
        {"not listed", false, 521, "measure 521 names column 502, which does not take it"},
        {"its id taken", false, 520, "measure 520 names column 502, which does not take it"},
        {"row past the last staff", true, 521,
         "measure 521 is in row 2 of column 502, past its part's last staff (1 in all)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes file;
        file.Raw({'E', 'N', 'F', ' '}).U16(kVersion).Append(ScoreRecord({500}));
        file.Record("part", 500, PartBody("A", {501}, {502}));
        file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
        file.Record("syst", 502,
                    c.listsTwo ? ColumnBody(500, 0, 0, {520, 521}) : ColumnBody(500, 0, 0, {520}));
        // The measure to be lost comes before the good one, because for a repeated id the later
        // record is the one that is found.
        file.Record("meas", c.lostId, MeasureBodyWith(502, 501, {530, 531}));
        file.Record("meas", 520, MeasureBodyAt(502, 501));
        // Both clefs name the lost measure's id. When that id is 520 it also fits the kept
        // measure, but that one does not list them, so they must not move over to it.
        file.Record("clef", 530, TBytes().U32(c.lostId).U32(0).U8(2).U8(0));
        file.Record("clef", 531, TBytes().U32(c.lostId).U32(0).U8(2).U8(0));
        CScore score;
        score.AttachDocument(nullptr, &m_counter);
        CEnfReader reader;
        reader.InitFromBytes(file);
        std::string error, warning;
        ASSERT_TRUE(score.LoadFromStream(reader, &error, nullptr, &warning)) << error;
        // The whole warning is compared, so the two clefs get no line of their own: they are
        // counted in the note about their measure.
        EXPECT_EQ(warning, std::string("The score's data was repaired while loading:\n") +
                               c.note + ": it is dropped with its 2 symbols");
        ASSERT_EQ(score.GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasureCount(), 1);
        EXPECT_EQ(CountTag(CollectedTags(score), "meas"), 1);
        EXPECT_EQ(CountTag(CollectedTags(score), "clef"), 0);
    }
}

TEST_F(ScoreLoad, AMeasureInARowPastTheLastStaffGoesWithTheLoad) {
    // One staff; the column lists two measures, the second in a row no staff has.
    TBytes file;
    file.Append(ScoreRecord({500}));
    file.Record("part", 500, PartBody("A", {501}, {502}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 502, ColumnBody(500, 0, 0, {520, 521}));
    file.Record("meas", 520, MeasureBodyAt(502, 501));
    file.Record("meas", 521, MeasureBodyWith(502, 501, {530}));
    file.Record("clef", 530, TBytes().U32(521).U32(0).U8(2).U8(0));
    ASSERT_TRUE(Load(file));
    CSystem* column = m_score.GetPart(0)->GetSystemManager()->GetSystem(0);
    // The list of two measures is cut down to the single row that has a staff, and the clef goes
    // with the removed measure.
    ASSERT_EQ(column->GetMeasureCount(), 1);
    EXPECT_EQ(column->GetMeasure(0)->GetStaff(), m_score.GetPart(0)->GetSystemManager()->GetStaff(0));
    EXPECT_EQ(CountTag(CollectedTags(m_score), "meas"), 1);
    EXPECT_EQ(CountTag(CollectedTags(m_score), "clef"), 0);
}

TEST_F(ScoreLoad, TwoPartsDoNotShareABarline) {
    // The column of part 600 starts with the end barline of part 500's column.
    TBytes file;
    file.Append(ScoreRecord({500, 600}));
    file.Record("part", 500, PartBody("A", {501}, {502}));
    file.Record("part", 600, PartBody("B", {601}, {603}));
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("staf", 601, qvtest::StaffBody(kVersion, 0, {}));
    file.Record("syst", 502, ColumnBody(500, 510, 511));
    file.Record("syst", 603, ColumnBody(600, 511, 512));
    for (uint32_t id : {510u, 511u, 512u}) {
        // All the records name part 500, also for barline 512, which just the column of part 600
        // uses; its part link is expected to be corrected.
        file.Record("brln", id, BarlineBody(0, 0, 500));
    }
    ASSERT_TRUE(Load(file));
    CSystem* a = m_score.GetPart(0)->GetSystemManager()->GetSystem(0);
    CSystem* b = m_score.GetPart(1)->GetSystemManager()->GetSystem(0);
    ASSERT_NE(a->GetBarline(false), nullptr);
    EXPECT_EQ(a->GetBarline(false)->GetPart(), m_score.GetPart(0));
    // Barline 511 stays with the first part as its end. The column of the second part is left
    // without a start barline rather than given a new one, so the total stays at 3.
    EXPECT_EQ(b->GetBarline(true), nullptr);
    ASSERT_NE(b->GetBarline(false), nullptr);
    EXPECT_EQ(b->GetBarline(false)->GetPart(), m_score.GetPart(1));
    EXPECT_EQ(CountTag(CollectedTags(m_score), "brln"), 3);
}

TEST_F(ScoreLoad, ValuesOutOfRangeAreClampedAndListedAfterTheLoad) {
    // Two multi-measure rests far past any count, and a part naming more staves than a part holds.
    std::vector<uint32_t> staves;
    // Gives the ids 1000 to 1149, which is 150 staves, 50 more than a part keeps.
    for (uint32_t id = 1000; id < 1150; ++id) {
        staves.push_back(id);
    }
    TBytes part;
    part.OldString("A").U8(1).U8(0).U16(1).U16(0).U16(0);
    for (int i = 0; i < 4; ++i) {
        part.Append(PageFormat());
    }
    // The count is written by hand here because PartBody takes its ids as an initializer list,
    // which cannot be filled from a vector.
    part.U32(0).U16(uint32_t(staves.size()));
    for (uint32_t id : staves) {
        part.U32(id);
    }
    part.Ids({502, 503}).U16(0);
    TBytes file;
    file.Raw({'E', 'N', 'F', ' '}).U16(kVersion).Append(ScoreRecord({500}));
    file.Record("part", 500, part);
    for (uint32_t id : staves) {
        file.Record("staf", id, qvtest::StaffBody(kVersion, 0, {}));
    }
    file.Record("brln", 510, BarlineBody(0, 0, 500));
    // 0xFFFFFFFF would be -1 as a signed 32-bit number, and 0x7FFFFFFF below is the largest signed
    // one. A clamp that looked at the signed value alone would treat the two differently.
    file.Record("syst", 502, ColumnBody(500, 510, 511, {}, 0xFFFFFFFF));
    file.Record("brln", 511, BarlineBody(0, 0, 500));
    file.Record("syst", 503, ColumnBody(500, 511, 512, {}, 0x7FFFFFFF));
    file.Record("brln", 512, BarlineBody(0, 0, 500));
    CEnfReader reader;
    reader.InitFromBytes(file);
    std::string error, warning;
    ASSERT_TRUE(m_score.LoadFromStream(reader, &error, nullptr, &warning)) << error;
    // Offsets count from the start of the file, header included. The two column records are 90
    // bytes apart: 55 for the first column and 35 for the barline between them, so 6092 + 90 =
    // 6182. A change to any fixture body above moves these numbers.
    EXPECT_EQ(warning,
              "The score's data was repaired while loading:\n"
              "part 500 lists 150 staves; the first 100 are kept, in the record 'part' at offset 84\n"
              "column 502 has the impossible multi-measure rest count 4294967295, in the record 'syst' at "
              "offset 6092\n"
              "column 503 has the impossible multi-measure rest count 2147483647, in the record 'syst' at "
              "offset 6182");
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), CPart::kMaxStaves);
    ASSERT_EQ(manager->GetSystemCount(), 2);
    EXPECT_EQ(manager->GetSystem(0)->GetMultiRestCount(), CSystem::kMaxMultiRestCount);
    // Each column adds its clamped count to the number of its start barline, so the end of the
    // second one is at twice the limit. With the counts as read from the file the sum would not
    // fit 32 bits.
    EXPECT_EQ(manager->GetSystem(1)->GetBarline(false)->GetMeasureNumber(), 2 * CSystem::kMaxMultiRestCount);
    // The last staff kept has a slot for each of the two columns, so the cut to 100 staves was
    // made before the measures were filled in.
    EXPECT_EQ(manager->GetStaff(CPart::kMaxStaves - 1)->GetMeasureCount(), 2);
}

TEST_F(ScoreLoad, ColumnsThatLackFarMoreMeasuresThanTheDataDescribesEndTheLoad) {
    // A part of 100 staves and 60 columns that list no measure but the first one's in the first
    // staff: 5999 measures would have to be made from a few kilobytes. That measure names a key,
    // read before it, which the refused load frees with it; so does a measure read before it that
    // no column takes, the key's first user.
    const auto file = [](int columns) {
        // Written without PartBody, since the number of columns is known just when the function
        // runs.
        TBytes part;
        part.OldString("A").U8(1).U8(0).U16(1).U16(0).U16(0);
        for (int i = 0; i < 4; ++i) {
            part.Append(PageFormat());
        }
        part.U32(0).U16(100);
        for (uint32_t id = 1000; id < 1100; ++id) {
            part.U32(id);
        }
        part.U16(uint32_t(columns));
        for (int i = 0; i < columns; ++i) {
            part.U32(2000 + uint32_t(i));
        }
        part.U16(0);
        TBytes bytes;
        bytes.Append(ScoreRecord({500})).Record("part", 500, part);
        for (uint32_t id = 1000; id < 1100; ++id) {
            bytes.Record("staf", id, qvtest::StaffBody(kVersion, 0, {}));
        }
        // The key signature gets the count byte 3, which is looked for again after the load that
        // succeeds.
        bytes.Record("kysg", 3001, TBytes().U8(0x20).U8(3).U8(1).U8(0));
        for (int i = 0; i < columns; ++i) {
            bytes.Record("syst", 2000 + uint32_t(i),
                         i == 0 ? ColumnBody(500, 0, 0, {3000}) : ColumnBody(500));
        }
        // Column 2000 lists 3000 but not 2999, so this measure is dropped while 3000, which shares
        // its key, stays. The key must survive the loss of its first user, and on a refused load
        // it must be freed once and not twice.
        bytes.Record("meas", 2999, MeasureBodyWith(2000, 1000, {}, 3001));
        bytes.Record("meas", 3000, MeasureBodyWith(2000, 1000, {}, 3001));
        return Bytes(bytes);
    };
    std::string error;
    EXPECT_FALSE(Load(file(60), &error));
    // 100 staves times 60 columns need 6000 measures and one is there, hence 5999. The limit keeps
    // a small file from making the program build a very large score.
    EXPECT_EQ(error, "Damaged score data: the columns lack 5999 measures of their staves, more than the data "
                     "describes.");
    EXPECT_EQ(m_score.GetPartCount(), 0);
    // A few columns are filled.
    ASSERT_TRUE(Load(file(3), &error)) << error;
    // Three columns need 300 measures, of which 299 are made. The same score is used again, so the
    // refused load must have left it able to load.
    EXPECT_EQ(m_score.GetPart(0)->GetSystemManager()->GetSystem(2)->GetMeasureCount(), 100);
    const CMeasure* keyed = m_score.GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(keyed->GetKeySignature(), nullptr);
    EXPECT_EQ(keyed->GetKeySignature()->GetCount(), 3);
}

TEST(MeasureNumbers, StopAtTheLargestNumberRatherThanWrap) {
    qvtest::TColumnScore score(1, 3);
    score.Column(0)->SetMultiRestCount(CSystem::kMaxMultiRestCount);
    score.manager->GetSystem(0)->GetBarline(true)->SetMeasureNumber(0);
    // The first measure number is a document preference.
    auto first = std::make_unique<CPropertyItem_int>(8242);
    // Just 5 more measures fit below the largest 32-bit number, and the multi-measure rest of the
    // first column is longer than that.
    first->SetValue(INT32_MAX - 5);
    score.doc.GetPreferences()->AddItem(std::move(first));
    score.manager->UpdateMeasureNumbers();
    EXPECT_EQ(score.Column(0)->GetBarline(false)->GetMeasureNumber(), INT32_MAX);
    // The number stays at the limit over the columns that follow. A wrapped sum would turn
    // negative and number later measures before earlier ones.
    EXPECT_EQ(score.Column(2)->GetBarline(false)->GetMeasureNumber(), INT32_MAX);
}

TEST_F(ScoreLoad, ColumnRecordsWriteEverySharedBarlineOnce) {
    ASSERT_TRUE(Load(TwoColumnFile()));
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    CEnfWriter writer;
    manager->WriteColumnRecords(writer, false);
    ASSERT_FALSE(writer.HasFailed());
    // Walk the record frames: tag and id of each, in order.
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    auto reader = qvtest::ReaderOver(writer.GetBuffer());
    // A frame header is 10 bytes, so fewer bytes than that cannot start another record; the check
    // after the loop makes sure none were left over.
    while (reader->BytesLeft() >= 10) {
        const int start = reader->GetPosition();
        const uint32_t tag = reader->ReadU32();
        const uint16_t length = reader->ReadU16();
        frames.emplace_back(tag, reader->ReadU32());
        // Has to come before the jump: with a length of 0 the reader would return to the same
        // record and the loop would not end.
        ASSERT_GE(length, 10);
        reader->SetPosition(start + length);
    }
    EXPECT_EQ(reader->BytesLeft(), 0);
    const uint32_t meas = enf::Tag("meas"), syst = enf::Tag("syst"), brln = enf::Tag("brln");
    // Loaded ids: part 41, staff 42, barlines 43 46 49, columns 44 47, measures 45 48.
    using Frame = std::pair<uint32_t, uint32_t>;
    // Barline 46 is the end of column 44 and the start of column 47 and appears once, between
    // them. A second copy in a saved file would load as two objects with one id.
    EXPECT_EQ(frames,
              (std::vector<Frame>{
                  {brln, 43}, {syst, 44}, {meas, 45}, {brln, 46}, {syst, 47}, {meas, 48}, {brln, 49}}));

    // A part without columns still has a system manager, and writing its column records gives no
    // bytes at all.
    CPart empty(7);
    empty.InitEmpty(nullptr);
    CEnfWriter none;
    empty.GetSystemManager()->WriteColumnRecords(none, false);
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST_F(ScoreLoad, PartSelectionReachesColumnsAndStaves) {
    ASSERT_TRUE(Load(TwoColumnFile()));
    CPart* part = m_score.GetPart(0);
    CSystemManager* manager = part->GetSystemManager();
    CStaff* staff = manager->GetStaff(0);
    CSystem* column = manager->GetSystem(1);
    CMeasure* measure = column->GetMeasure(0);
    staff->SetMeasure(1, measure);
    // The part passes the selection on to its staves and columns, and they pass it to their
    // measures.
    part->SetSelected(true);
    EXPECT_TRUE(staff->IsSelected());
    EXPECT_TRUE(column->IsSelected());
    EXPECT_TRUE(measure->IsSelected());

    // Committing: nothing is preselected, so nothing stays selected.
    EXPECT_FALSE(part->CommitPreselection());
    // Committing replaces the selection by the preselection. With nothing preselected, the
    // selection made above is cleared down to the measures.
    EXPECT_FALSE(staff->IsSelected());
    EXPECT_FALSE(measure->IsSelected());

    // A staff is selected when one of its measures is, whatever its own preselection.
    staff->SetPreselected();
    // The staff's own preselection does not count: no measure is selected at this point, so the
    // commit answers false.
    EXPECT_FALSE(staff->CommitPreselection());
    measure->SetSelected(true);
    EXPECT_TRUE(staff->CommitPreselection());
}

TEST_F(ScoreLoad, StaffMeasureSlots) {
    ASSERT_TRUE(Load(TwoColumnFile()));
    CSystemManager* manager = m_score.GetPart(0)->GetSystemManager();
    CStaff* staff = manager->GetStaff(0);
    CMeasure* first = manager->GetSystem(0)->GetMeasure(0);
    CMeasure* second = manager->GetSystem(1)->GetMeasure(0);
    // The load fills the staff's slots from its columns.
    ASSERT_EQ(staff->GetMeasureCount(), 2);
    EXPECT_EQ(staff->GetMeasure(0), first);
    EXPECT_EQ(staff->GetMeasure(1), second);
    // With true the slot stays and is merely emptied, so index 1 in the next call still means the
    // second measure.
    EXPECT_EQ(staff->TakeMeasureAt(0, true), first);
    EXPECT_EQ(staff->TakeMeasureAt(1, true), second);

    staff->SetMeasure(1, second);
    // Inserting moves the slots behind it up by one. The slots are empty and second before, and
    // first, empty and second after, which gives the count of 3 and index 2 for second.
    staff->InsertMeasureAt(0, first);
    EXPECT_EQ(staff->GetMeasureCount(), 3);
    EXPECT_EQ(staff->GetMeasure(0), first);
    EXPECT_EQ(first->GetStaff(), staff);
    EXPECT_EQ(staff->FindMeasureIndex(second), 2);
    EXPECT_EQ(staff->FindMeasureById(second->GetId()), second);
    EXPECT_EQ(staff->FindMeasureById(9999), nullptr);
    // Passing null asks for the first measure, so a walk over the staff can begin without one.
    // Such a walk ends at an empty slot, even when measures follow it, as the next check shows.
    EXPECT_EQ(staff->GetNextMeasure(nullptr), first);
    EXPECT_EQ(staff->GetNextMeasure(first), nullptr);  // the slot after it is empty
    // With false the slot goes as well, and the empty slot after it does not remain either: of the
    // three slots one is left, and second moves from index 2 to index 0.
    EXPECT_EQ(staff->TakeMeasureAt(0, false), first);
    EXPECT_EQ(staff->GetMeasureCount(), 1);
    EXPECT_EQ(staff->GetMeasure(0), second);
    // Back to true, so the measure comes out but the count stays at 1. An index past the end, as
    // below, gives null and changes nothing.
    EXPECT_EQ(staff->TakeMeasureAt(0, true), second);
    EXPECT_EQ(staff->GetMeasureCount(), 1);
    EXPECT_EQ(staff->TakeMeasureAt(5, true), nullptr);
}

TEST(Part, Params) {
    CPart part(1);
    // Parameters 0 and 4 do not take the values set here: 0 still reads 1 and 4 still reads 0.
    // Parameter 2 is stored, negative values included.
    part.SetParam(0, 7);
    part.SetParam(2, -300);
    part.SetParam(4, 9);
    EXPECT_EQ(part.GetParam(0), 1);
    EXPECT_EQ(part.GetParam(1), 0);
    EXPECT_EQ(part.GetParam(2), -300);
    EXPECT_EQ(part.GetParam(4), 0);
}

}  // namespace

namespace {

TEST(SystemManager, PlacementRefusesClaimedObjectsAndOccupiedSlots) {
    CPart part(1);
    part.InitEmpty(nullptr);
    CSystemManager& manager = *part.GetSystemManager();
    // Makes two empty staff slots and one empty column slot for the objects to be placed into.
    manager.InitSized(&part, 2, 1);
    // The objects as a load reads them: its list keeps them until they are placed.
    TObjectList read;
    // read is declared after part and so is destroyed before it. At that point it must free just
    // what was not placed, because the placed objects belong to the manager by then.
    auto* first = static_cast<CStaff*>(read.Adopt(std::make_unique<CStaff>(10)));
    auto* second = static_cast<CStaff*>(read.Adopt(std::make_unique<CStaff>(11)));
    // A staff that already points at this manager (its own part link resolved first) is placed.
    first->SetSystemManager(&manager);
    ASSERT_TRUE(manager.PlaceStaffAt(1, first));
    CStaff* placed = first;
    // Ownership can be claimed once, so an object that already has a place is refused even though
    // slot 0 is free. Otherwise two slots would own one staff.
    EXPECT_FALSE(manager.PlaceStaffAt(0, placed));  // claimed already
    EXPECT_FALSE(manager.PlaceStaffAt(1, second));  // slot taken
    EXPECT_FALSE(manager.PlaceStaffAt(-1, second));
    ASSERT_TRUE(manager.PlaceStaffAt(3, second));  // grows the vector
    // Slots 0 and 2 are still empty here, and first and second stand in 1 and 3.
    EXPECT_EQ(manager.GetStaffCount(), 4);
    EXPECT_EQ(placed->GetIndex(), 1);
    // Measure slots come with the columns that are there, not with the column ids.
    EXPECT_EQ(placed->GetMeasureCount(), 0);

    auto* placedColumn = static_cast<CSystem*>(read.Adopt(std::make_unique<CSystem>(20)));
    ASSERT_TRUE(manager.PlaceSystemAt(0, placedColumn));
    EXPECT_EQ(placedColumn->GetSystemManager(), &manager);
    EXPECT_EQ(placedColumn->GetPart(), &part);
    // Refused because the column was claimed by the placement before, not because of its index.
    EXPECT_FALSE(manager.PlaceSystemAt(1, placedColumn));

    // Closes the holes and renumbers what is left, so first moves from index 1 to 0. The staff now
    // also has its one measure slot, for the one column that is really there.
    manager.RemoveEmptySlots();
    EXPECT_EQ(manager.GetStaffCount(), 2);
    EXPECT_EQ(manager.GetStaff(0), placed);
    EXPECT_EQ(placed->GetIndex(), 0);
    EXPECT_EQ(placed->GetMeasureCount(), 1);
}

}  // namespace
