/*
 * Checks how a byte stream of object records becomes entries of a TObjectList, and which tags the
 * object factory can build. A record is a 4-byte tag, a 2-byte length that counts the whole
 * record, a 4-byte id and then the body, all big-endian. Reading makes an object for a known tag,
 * steps over others by their length, and on damage returns false with a message and leaves the
 * list empty. Probe objects stand in for two real classes, so the bytes consumed and the objects
 * still alive can be checked exactly.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/EnfReader.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/stream/ObjectTags.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::CProbeObject;
using qvtest::ReaderOver;
using qvtest::TScopedProbe;

// Records tagged text and expr come out as probes while the two TScopedProbe members live. They
// are declared before the list, so they are destroyed after it.
class ObjectStream : public ::testing::Test {
protected:
    TScopedProbe m_text{"text"};
    TScopedProbe m_expr{"expr"};
    TObjectList m_list;

    void TearDown() override {
        // The objects must be deleted before the live count is compared, since a successful read
        // leaves them in the list.
        qvtest::DeleteAll(m_list);
        EXPECT_EQ(CProbeObject::Log().live, 0);
    }

    // The static_cast holds just for lists filled with text and expr records; an object of another
    // class in the list would be read as a probe it is not.
    const CProbeObject& Probe(size_t i) const { return *static_cast<const CProbeObject*>(m_list.GetAt(i)); }
};

TEST_F(ObjectStream, RecordOfAnUnknownTagIsSkipped) {
    // Length 0x0A is 10, the bare header with no body, which is the smallest length a record can
    // have.
    const Bytes bytes = {'z', 'z', 'z', 'z', 0x00, 0x0A, 0x00, 0x00, 0x00, 0x05};
    auto reader = ReaderOver(bytes);
    EXPECT_TRUE(ReadObjectStream(m_list, *reader));
    EXPECT_TRUE(m_list.IsEmpty());
    EXPECT_EQ(reader->GetPosition(), reader->GetSize());
}

TEST_F(ObjectStream, TagsOutsideTheStreamAreSkippedByTheirLength) {
    // The score record, a drawn segment and a proxy, each with a body, then a probe.
    const Bytes bytes = {'s',  'c',  'o',  'r',  0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  //
                         's',  'l',  'u',  '~',  0x00, 0x0B, 0x00, 0x00, 0x00, 0x09, 0xFF,        //
                         'v',  'i',  's',  '~',  0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A,              //
                         'e',  'x',  'p',  'r',  0x00, 0x10, 0x00, 0x00, 0x00, 0x0B,              //
                         0x00, 0x00, 0x00, 0x07, 0x00, 0x00};
    // The lengths 12, 11 and 10 leave bodies of 2, 1 and 0 bytes to step over. The probe has 16:
    // the header of 10, a 4-byte value and a 2-byte count of ids.
    auto reader = ReaderOver(bytes);
    ASSERT_TRUE(ReadObjectStream(m_list, *reader));
    ASSERT_EQ(m_list.GetCount(), 1u);
    EXPECT_EQ(Probe(0).GetTag(), enf::Tag("expr"));
    EXPECT_EQ(Probe(0).GetId(), 11u);
    EXPECT_EQ(Probe(0).value, 7u);
}

TEST_F(ObjectStream, EachRecordContinuesAtItsStartPlusLength) {
    // A probe consumes 6 body bytes. The first record is 6 bytes longer than that, then an unknown
    // one; the last record is exact.
    const Bytes bytes = {'t',  'e',  'x',  't',  0x00, 0x16, 0x00, 0x00, 0x00, 0x01,              //
                         0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  //
                         'z',  'z',  'z',  'z',  0x00, 0x0C, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,  //
                         't',  'e',  'x',  't',  0x00, 0x14, 0x00, 0x00, 0x00, 0x03,              //
                         0x00, 0x00, 0x00, 0x63, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
    auto reader = ReaderOver(bytes);
    std::string error;
    ASSERT_TRUE(ReadObjectStream(m_list, *reader, &error)) << error;
    // The records start at offsets 0, 22 (0x16) and 34 (22 + 12), and the last one ends at 34 + 20
    // = 54. If reading went on from where the first probe stopped, at 16, the 0xEE bytes would be
    // taken for a tag.
    ASSERT_EQ(m_list.GetCount(), 2u);
    EXPECT_EQ(Probe(0).GetId(), 1u);
    EXPECT_EQ(Probe(0).value, 42u);
    EXPECT_EQ(Probe(1).GetId(), 3u);
    EXPECT_EQ(Probe(1).value, 0x63u);
    // The reference is still the plain id from the file; reading the stream does not turn it into
    // a pointer.
    EXPECT_EQ(Probe(1).GetRefList(0), (TRefIds{1}));
    EXPECT_EQ(reader->GetPosition(), reader->GetSize());
}

TEST_F(ObjectStream, AReaderSeesItsOwnRecordOnly) {
    // The second record is 2 bytes shorter than its reader: the reader must not take its id count
    // from the record after it.
    const Bytes bytes = {'t',  'e',  'x',  't',  0x00, 0x10, 0x00, 0x00, 0x00, 0x01,  //
                         0x00, 0x00, 0x00, 0x2A, 0x00, 0x00,                          //
                         'e',  'x',  'p',  'r',  0x00, 0x0E, 0x00, 0x00, 0x00, 0x02,  //
                         0x00, 0x00, 0x00, 0x07,                                      //
                         0x00, 0x00, 'z',  'z',  0x00, 0x0A, 0x00, 0x00, 0x00, 0x04};
    auto reader = ReaderOver(bytes);
    std::string error;
    // The expr record has 14 bytes, so after its value nothing is left for the count. The two
    // bytes behind it are zero and would pass for an empty id list, so a reader not held to its
    // own record would succeed unnoticed.
    EXPECT_FALSE(ReadObjectStream(m_list, *reader, &error));
    EXPECT_EQ(error, "Damaged score data: the record 'expr' at offset 16 ends before its contents.");
    // The good first record is dropped with the damaged one: a failed read hands over no partial
    // result.
    EXPECT_TRUE(m_list.IsEmpty());
    EXPECT_EQ(CProbeObject::Log().live, 0);
}

TEST_F(ObjectStream, ObjectsAreAppendedAfterThoseAlreadyInTheList) {
    auto earlier = std::make_unique<CProbeObject>(enf::Tag("text"), 99);
    // The list takes ownership here, so DeleteAll in TearDown frees this object along with the one
    // read.
    m_list.Adopt(std::move(earlier));
    const Bytes bytes = {'t',  'e',  'x',  't',  0x00, 0x10, 0x00, 0x00,
                         0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto reader = ReaderOver(bytes);
    ASSERT_TRUE(ReadObjectStream(m_list, *reader));
    ASSERT_EQ(m_list.GetCount(), 2u);
    EXPECT_EQ(Probe(0).GetId(), 99u);
    EXPECT_EQ(Probe(1).GetId(), 4u);
}

TEST_F(ObjectStream, DamagedFramesStopTheReadingWithAnError) {
    // A good probe record first; the damaged frame follows it at offset 16.
    const Bytes good = {'t',  'e',  'x',  't',  0x00, 0x10, 0x00, 0x00,
                        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes frame;
    };
    // A length below the 10 header bytes is refused even for an unknown tag, because stepping by 0
    // would never move on and stepping by 4 would land inside the header. In "length past the end"
    // the length is 17 while 16 bytes are there.
    const Case cases[] = {
        {"length 0", {'t', 'e', 'x', 't', 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"length 9", {'e', 'x', 'p', 'r', 0x00, 0x09, 0x00, 0x00, 0x00, 0x02}},
        {"unknown tag, length 4", {'z', 'z', 'z', 'z', 0x00, 0x04, 0x00, 0x00, 0x00, 0x02}},
        {"length past the end", {'t', 'e', 'x', 't', 0x00, 0x11, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0}},
        {"unknown tag past the end", {'z', 'z', 'z', 'z', 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02}},
        {"frame cut off", {'t', 'e', 'x', 't', 0x00}},
    };
    // The same list serves all cases, so each one depends on the failure before it having emptied
    // the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
        auto reader = ReaderOver(bytes);
        std::string error;
        EXPECT_FALSE(ReadObjectStream(m_list, *reader, &error));
        EXPECT_TRUE(m_list.IsEmpty());
        EXPECT_EQ(CProbeObject::Log().live, 0);
        EXPECT_NE(error.find("offset 16"), std::string::npos) << error;
    }
}

TEST_F(ObjectStream, AFailedRecordReaderStopsTheReadingWithAnError) {
    // A good probe record first; the failing record follows it at offset 16, then a good one.
    const Bytes good = {'t',  'e',  'x',  't',  0x00, 0x10, 0x00, 0x00,
                        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Bytes last = {'e',  'x',  'p',  'r',  0x00, 0x10, 0x00, 0x00,
                        0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes record;
        // Puts a good record behind the failing one, to show that reading stops there rather than
        // skipping ahead to the next record.
        bool followed;
        std::string error;
    };
    // The first body has 2 bytes where the value needs 4. The second promises 9 ids and holds
    // none. The third is complete, but its value 0x200 is one the probe refuses, so the message
    // carries the probe's own words followed by the record and its offset.
    const Case cases[] = {
        {"body past the end of the data",
         {'e', 'x', 'p', 'r', 0x00, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00},
         false,
         "Damaged score data: the record 'expr' at offset 16 ends before its contents."},
        {"id list past the end of the data",
         {'t', 'e', 'x', 't', 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09},
         false,
         "Damaged score data: the record 'text' at offset 16 ends before its contents."},
        {"value the reader cannot take",
         {'t', 'e', 'x', 't', 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
         true,
         "Damaged score data: probe 2 is damaged, in the record 'text' at offset 16."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes.insert(bytes.end(), c.record.begin(), c.record.end());
        if (c.followed) {
            bytes.insert(bytes.end(), last.begin(), last.end());
        }
        auto reader = ReaderOver(bytes);
        std::string error;
        EXPECT_FALSE(ReadObjectStream(m_list, *reader, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(m_list.IsEmpty());
        EXPECT_EQ(CProbeObject::Log().live, 0);
    }
}

TEST(ObjectFactory, OnlyStreamTagsHaveMakers) {
    // The second dimension is 5 for four letters and the closing zero, which keeps each entry an
    // array rather than a pointer when it is passed to enf::Tag.
    const char tags[][5] = {"scor", "slu~", "vis~", "pdv~", "lpv~", "zzzz"};
    for (const auto& tag : tags) {
        SCOPED_TRACE(tag);
        const uint32_t value = enf::Tag(tag);
        EXPECT_FALSE(CObjectFactory::IsLoadableTag(value));
        // Replace answers null for a tag that has no maker, and the Create after it shows that the
        // refused maker was not stored.
        EXPECT_EQ(CObjectFactory::Replace(value, &CProbeObject::Make), nullptr);
        EXPECT_EQ(CObjectFactory::Create(value, 1), nullptr);
    }
}

TEST(ObjectFactory, EveryLoadableTagHasAMakerOrIsSkippedByLength) {
    std::set<uint32_t> seen;
    for (const TObjectTag& entry : ObjectTags()) {
        SCOPED_TRACE(entry.tag);
        const uint32_t value = enf::Tag(entry.tag);
        // insert reports false for a tag seen before, so a tag with two rows in the table fails
        // here.
        EXPECT_TRUE(seen.insert(value).second) << "listed twice";
        EXPECT_TRUE(CObjectFactory::IsLoadableTag(value));
        ASSERT_NE(entry.make, nullptr);
        std::unique_ptr<CScoreObject> made = CObjectFactory::Create(value, 77);
        // SkipByLength is a marker standing where a maker would be. Such a tag counts as loadable,
        // but Create gives no object for it.
        if (entry.make == &SkipByLength) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        // The maker builds the class of its own tag.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTag(), value);
        EXPECT_EQ(made->GetId(), 77u);
    }
    // Ties the table to its 62 rows; adding or removing a tag means changing this number.
    EXPECT_EQ(seen.size(), 62u);
}

TEST(ObjectFactory, SkippedTagsAreReadPastByTheirLength) {
    // A record of a class not built yet, then a staff.
    const TObjectTag* skipped = nullptr;
    for (const TObjectTag& row : ObjectTags()) {
        // Runs through the whole table without stopping, so the last row that is skipped by length
        // is the one used.
        if (row.make == &SkipByLength) skipped = &row;
    }
    if (skipped == nullptr) GTEST_SKIP() << "every tag has its class";
    const auto* name = reinterpret_cast<const uint8_t*>(skipped->tag);
    // The skipped record has length 0x0E, which is 14: the header and four bytes of 0xEE. If they
    // were not stepped over, the staff behind them would not be found.
    const Bytes bytes = qvtest::TBytes()
                            .Raw({name[0], name[1], name[2], name[3], 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0xEE, 0xEE,
                                  0xEE, 0xEE})
                            .Record("staf", 2, qvtest::StaffBody(enf::kVersionCurrent, 0, {}));
    TObjectList list;
    auto reader = ReaderOver(bytes);
    std::string error;
    ASSERT_TRUE(ReadObjectStream(list, *reader, &error)) << error;
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0]->GetTag(), enf::Tag("staf"));
    EXPECT_EQ(list[0]->GetId(), 2u);
    // This case has no fixture, so it frees the read objects itself.
    qvtest::DeleteAll(list);
}

}  // namespace
