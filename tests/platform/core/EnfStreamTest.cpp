/*
 * Pins the byte layout of the ENF score format from both sides: the writer's output is compared
 * with literal bytes, and the reader is fed literal bytes or what a writer produced. Numbers are
 * big-endian, and strings, blocks and id lists carry a two-byte count. Both classes remember a
 * failure instead of throwing, so the tests look at HasFailed after a run of calls. The last group
 * goes through real files, where a save must either replace the target completely or leave it as
 * it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These bytes carry no file header, so the version has to be set by hand. It decides how strings
// are read: at 582 a string starts with its length, at 583 and 585 an encoding byte comes before
// it.
CEnfReader ReaderOver(Bytes bytes, uint16_t version = enf::kVersionCurrent) {
    CEnfReader reader;
    reader.InitFromBytes(std::move(bytes));
    reader.SetVersion(version);
    return reader;
}

Bytes BytesOf(const CEnfWriter& writer) { return writer.GetBuffer(); }

TEST(EnfWriter, HeaderOfAFreshFile) {
    CEnfWriter writer;
    writer.WriteHeader();
    // The four letters "ENF " are followed by the version as a two-byte number: 0x0249 is 585.
    EXPECT_EQ(BytesOf(writer), (Bytes{0x45, 0x4E, 0x46, 0x20, 0x02, 0x49}));
}

TEST(EnfWriter, RecordFrames) {
    CEnfWriter writer;
    writer.BeginRecord(enf::Tag("meas"), 0x01020304);
    EXPECT_TRUE(writer.EndRecord());
    writer.BeginRecord(enf::Tag("note"), 7);
    writer.WriteBigEndian(0xA1B2C3D4, 4);
    EXPECT_TRUE(writer.EndRecord());
    // A record is framed by a four-byte tag, a two-byte size and a four-byte object id. The size
    // counts the ten bytes of the frame too, so the empty record says 0x0A and the one with a
    // four-byte body says 0x0E.
    EXPECT_EQ(BytesOf(writer), (Bytes{0x6D, 0x65, 0x61, 0x73, 0x00, 0x0A, 0x01, 0x02, 0x03, 0x04,  //
                                      0x6E, 0x6F, 0x74, 0x65, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x07,  //
                                      0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST(EnfWriter, ItemLayouts) {
    struct Case {
        const char* name;
        void (*write)(CEnfWriter&);
        Bytes expected;
    };
    // A string item is an encoding byte, a two-byte length and the text. WriteStdString stores
    // UTF-8 under code 3 whatever encoding it was given, so the length counts converted bytes: one
    // byte 0xE9 becomes two. WriteEncodedBytes leaves the bytes alone and stores the code it was
    // passed. Blocks have a length but no encoding byte.
    const Case cases[] = {
        {"one byte", [](CEnfWriter& w) { w.WriteBigEndian(0x1234, 1); }, {0x34}},
        {"two bytes", [](CEnfWriter& w) { w.WriteBigEndian(0x1234, 2); }, {0x12, 0x34}},
        {"empty string", [](CEnfWriter& w) { w.WriteStdString("", kEncoding1252); }, {0x03, 0x00, 0x00}},
        {"1252 string as UTF-8",
         [](CEnfWriter& w) { w.WriteStdString("\xE9", kEncoding1252); },
         {0x03, 0x00, 0x02, 0xC3, 0xA9}},
        {"UTF-8 string unchanged",
         [](CEnfWriter& w) { w.WriteStdString("\xC3\xA9", kEncodingUtf8); },
         {0x03, 0x00, 0x02, 0xC3, 0xA9}},
        {"encoded bytes keep their code",
         [](CEnfWriter& w) { w.WriteEncodedBytes("ab", 2, kEncoding1252); },
         {0x01, 0x00, 0x02, 'a', 'b'}},
        {"block", [](CEnfWriter& w) { w.WriteBlock("xyz", 3); }, {0x00, 0x03, 'x', 'y', 'z'}},
        {"id list",
         [](CEnfWriter& w) {
             w.WriteIdList({1, 0x10203040});
         },
         {0x00, 0x02, 0, 0, 0, 1, 0x10, 0x20, 0x30, 0x40}},
    };
    for (const Case& c : cases) {
        CEnfWriter writer;
        c.write(writer);
        EXPECT_EQ(BytesOf(writer), c.expected) << c.name;
    }
}

TEST(EnfWriter, RefusesItemsAndRecordsOver65535Bytes) {
    const std::string big(65536, 'a');
    {
        CEnfWriter writer;
        EXPECT_FALSE(writer.WriteStdString(big, kEncoding1252));
        EXPECT_FALSE(writer.WriteBlock(big.data(), big.size()));
        // A refused item leaves nothing behind, not even its length field, which could not hold
        // 65536.
        EXPECT_EQ(writer.GetSize(), 0u);
        EXPECT_TRUE(writer.HasFailed());
    }
    {
        CEnfWriter writer;
        // 65535 is the largest count two bytes can hold, so a block of that length still goes
        // through when it stands outside a record.
        EXPECT_TRUE(writer.WriteBlock(big.data(), 65535));
        EXPECT_FALSE(writer.HasFailed());
    }
    {
        CEnfWriter writer;
        // Each block fits on its own, but the record would need 10 + 2 * (2 + 40000) = 80014
        // bytes. This shows only at EndRecord, which takes the whole record back out of the
        // buffer.
        writer.BeginRecord(enf::Tag("text"), 1);
        writer.WriteBlock(big.data(), 40000);
        writer.WriteBlock(big.data(), 40000);
        EXPECT_FALSE(writer.EndRecord());
        EXPECT_EQ(writer.GetSize(), 0u);
        EXPECT_TRUE(writer.HasFailed());
    }
}

// A save that fails says which record did not fit: the first refusal is kept, and a fresh start
// forgets it.
TEST(EnfWriter, ARefusedRecordOrItemNamesItselfAndItsObject) {
    const std::string big(40000, 'a');
    CEnfWriter writer;
    writer.BeginRecord(enf::Tag("vrte"), 1234);
    writer.WriteStdString(big, kEncoding1252);
    writer.WriteStdString(big, kEncoding1252);
    EXPECT_FALSE(writer.EndRecord());
    writer.BeginRecord(enf::Tag("staf"), 7);
    EXPECT_FALSE(writer.WriteStdString(big + big, kEncoding1252));
    writer.EndRecord();
    // The size in the message is that of the whole record: 10 bytes of frame and two strings of 3
    // + 40000 bytes make 80016. The later refusal in 'staf' does not replace it.
    EXPECT_EQ(writer.GetFailure(),
              "the record 'vrte' of object 1234 needs 80016 bytes, more than the 65535 a record of the score file holds");
    writer.Clear();
    EXPECT_EQ(writer.GetFailure(), "");
    writer.BeginRecord(enf::Tag("staf"), 7);
    EXPECT_FALSE(writer.WriteStdString(big + big, kEncoding1252));
    EXPECT_EQ(writer.GetFailure(),
              "a text of 80000 bytes in the record 'staf' of object 7 is longer than the 65535 bytes the score file holds");
}

TEST(EnfWriter, GrowsPastItsInitialBuffer) {
    CEnfWriter writer;
    for (uint32_t i = 0; i < 100000; ++i) writer.WriteBigEndian(i, 4);
    CEnfReader reader;
    EXPECT_EQ(writer.CopyBufferTo(reader), 400000);
    // The last of the 100000 four-byte numbers starts at byte 399996, so reading it back shows
    // that the end of the buffer survived the growth.
    reader.SetPosition(4 * 99999);
    EXPECT_EQ(reader.ReadU32(), 99999u);
}

TEST(EnfWriter, LargeBuffersKeepEveryByteAsTheyGrow) {
    // Records of 40000 bytes up to 40 MB: the buffer passes from its first block into a mapping of its
    // own and is remapped several times; every record keeps its frame and its bytes.
    constexpr uint32_t kRecords = 1000;
    // With the frame this makes 40010 bytes a record, well under the 65535 limit, so a failing
    // EndRecord here would point to the buffer and not to the size.
    constexpr uint32_t kWords = 10000;
    CEnfWriter writer;
    for (uint32_t r = 0; r < kRecords; ++r) {
        writer.BeginRecord(0x74657374, r);
        for (uint32_t w = 0; w < kWords; ++w) writer.WriteBigEndian(r ^ w, 4);
        ASSERT_TRUE(writer.EndRecord());
    }
    constexpr size_t kRecordSize = 10 + 4 * kWords;
    ASSERT_EQ(writer.GetSize(), kRecords * kRecordSize);
    // The pointer is fetched after the last write, since growing the buffer can move it.
    const uint8_t* data = writer.GetData();
    // A step of 97 samples eleven records spread over the buffer. Each is checked at both ends:
    // the size and the low byte of the id in its frame, then its last word, which was written as r
    // ^ 9999.
    for (uint32_t r = 0; r < kRecords; r += 97) {
        const uint8_t* record = data + r * kRecordSize;
        EXPECT_EQ((record[4] << 8) | record[5], static_cast<int>(kRecordSize)) << r;
        EXPECT_EQ(record[9], static_cast<uint8_t>(r));
        const uint8_t* last = record + kRecordSize - 4;
        const uint32_t value = (uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) | (uint32_t(last[2]) << 8) | last[3];
        EXPECT_EQ(value, r ^ (kWords - 1)) << r;
    }
}

TEST(EnfReader, ReadsHeaderAndIntegers) {
    CEnfReader reader =
        ReaderOver({0x45, 0x4E, 0x46, 0x20, 0x02, 0x49, 0xFE, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF});
    ASSERT_TRUE(reader.ReadHeader());
    EXPECT_EQ(reader.GetMagic(), enf::kMagicEnf);
    EXPECT_EQ(reader.GetVersion(), 585);
    int8_t small = 0;
    reader.ReadBigEndian(small, 1);
    // The single byte 0xFE fills the whole int8_t and so reads as -2, without passing through a
    // wider unsigned value.
    EXPECT_EQ(small, -2);
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_EQ(reader.ReadU32(), 0x89ABCDEFu);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.HasFailed());
}

// Only as many low bytes as are read get replaced. The second read puts 0x3456 over 0xCC12 and
// leaves 0xAABB, so a caller that reads a short field into a wider variable must clear it first.
TEST(EnfReader, ReadBigEndianKeepsTheUpperBytes) {
    CEnfReader reader = ReaderOver({0x12, 0x34, 0x56});
    uint32_t value = 0xAABBCCDD;
    reader.ReadBigEndian(value, 1);
    EXPECT_EQ(value, 0xAABBCC12u);
    reader.ReadBigEndian(value, 2);
    EXPECT_EQ(value, 0xAABB3456u);
}

TEST(EnfReader, StringItems) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t version;
        std::string expected;
    };
    const Case cases[] = {
        {"version 582 has no encoding byte and is 1252",
         {0x00, 0x02, 0xE9, 'a'},
         582,
         "\xE9"
         "a"},
        {"UTF-8 read as 1252", {0x03, 0x00, 0x02, 0xC3, 0xA9}, 583, "\xE9"},
        {"zero byte cuts the text", {0x01, 0x00, 0x04, 'a', 'b', 0x00, 'c'}, 585, "ab"},
        {"unknown code gives empty text", {0x09, 0x00, 0x02, 'a', 'b'}, 585, ""},
        {"Shift-JIS to 1252 replaces", {0x02, 0x00, 0x03, 'a', 0x93, 0xFA}, 585, "a?"},
        {"empty string", {0x03, 0x00, 0x00}, 585, ""},
    };
    // Text that is cut, replaced or dropped is not a failure: the item is consumed to its stored
    // length, which keeps the next read in step, and HasFailed stays false.
    for (const Case& c : cases) {
        CEnfReader reader = ReaderOver(c.bytes, c.version);
        EXPECT_EQ(reader.ReadStdString(kEncoding1252), c.expected) << c.name;
        EXPECT_TRUE(reader.AtEnd()) << c.name;
        EXPECT_FALSE(reader.HasFailed()) << c.name;
    }
}

// Old files are upgraded by reading and writing: the 582 string without an encoding byte comes out
// with code 3 and its 0xE9 as two bytes of UTF-8.
TEST(EnfReader, Version582StringIsWrittenBackAsUtf8) {
    CEnfReader reader = ReaderOver({0x00, 0x01, 0xE9}, 582);
    CEnfWriter writer;
    writer.WriteStdString(reader.ReadStdString(kEncoding1252), kEncoding1252);
    EXPECT_EQ(BytesOf(writer), (Bytes{0x03, 0x00, 0x02, 0xC3, 0xA9}));
}

TEST(EnfReader, StringToBufferTakesCapacityAndSkipsTheRest) {
    CEnfReader reader = ReaderOver({0x01, 0x00, 0x06, 'a', 'b', 'c', 'd', 'e', 'f', 0x77});
    char field[5] = {'x', 'x', 'x', 'x', 'x'};
    reader.ReadStringToBuffer(field, 4, kEncoding1252);
    // Text that fills the capacity gets no terminator: four of the six letters are stored and the
    // fifth byte of the field keeps its 'x'. Such a field must not be treated as a C string. The
    // position still moves past all 3 + 6 bytes of the item.
    EXPECT_EQ(std::string(field, 5), "abcdx");
    EXPECT_EQ(reader.GetPosition(), 9);
    EXPECT_EQ(reader.ReadU8(), 0x77);
}

TEST(EnfReader, StringToBufferConvertsWhenTheResultFits) {
    CEnfReader reader = ReaderOver({0x03, 0x00, 0x02, 0xC3, 0xA9, 0x03, 0x00, 0x02, 0xC3, 0xA9});
    char field[4] = {};
    reader.ReadStringToBuffer(field, 4, kEncoding1252);
    EXPECT_STREQ(field, "\xE9");
    // Converted text that does not fit with its terminator leaves the stored bytes.
    char tight[1] = {};
    char guard = 'g';
    // The converted text is one byte and needs a second for its terminator, which a capacity of 1
    // does not offer. The field therefore takes the first raw UTF-8 byte, 0xC3.
    reader.ReadStringToBuffer(tight, 1, kEncoding1252);
    EXPECT_EQ(tight[0], '\xC3');
    EXPECT_EQ(guard, 'g');
}

TEST(EnfReader, IdLists) {
    CEnfReader reader = ReaderOver({0x00, 0x02, 0, 0, 0, 5, 0x80, 0, 0, 1, 0x00, 0x00});
    // The old contents show that the list is replaced and not appended to; a count of zero empties
    // it.
    std::vector<uint32_t> ids{9, 9, 9};
    EXPECT_EQ(reader.ReadIdList(ids), 2);
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 0x80000001}));
    EXPECT_EQ(reader.ReadIdList(ids), 0);
    EXPECT_TRUE(ids.empty());
}

TEST(EnfReader, BlocksLongerThanTheDestinationAreCutAndSkipped) {
    CEnfReader reader = ReaderOver({0x00, 0x04, 1, 2, 3, 4, 0x55});
    uint8_t dest[2] = {};
    // The return value is the stored length, 4, and not the 2 bytes copied, so a caller can tell
    // that the block was cut.
    EXPECT_EQ(reader.ReadBlock(dest, 2), 4);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[1], 2);
    EXPECT_EQ(reader.ReadU8(), 0x55);
}

// Blocks of every length up to past the short-copy sizes come back whole, and nothing beyond a
// block's length or the destination's capacity is touched.
TEST(EnfReader, BlocksOfEveryShortLengthRoundTrip) {
    for (int n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        Bytes block(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) block[i] = static_cast<uint8_t>(0x10 + i);
        CEnfWriter writer;
        ASSERT_TRUE(writer.WriteBlock(block.data(), block.size()));
        writer.WriteBigEndian(0x55, 1);
        ASSERT_EQ(writer.GetSize(), 2u + n + 1);
        // The full length tests a whole copy and the half a cut one. The filler 0xEE cannot be
        // mistaken for copied data, as the block's bytes run from 0x10 to at most 0x55.
        for (const int capacity : {n, n / 2}) {
            CEnfReader reader = ReaderOver(BytesOf(writer));
            Bytes dest(80, 0xEE);
            EXPECT_EQ(reader.ReadBlock(dest.data(), capacity), n);
            EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + capacity, block.begin()));
            EXPECT_TRUE(std::all_of(dest.begin() + capacity, dest.end(), [](uint8_t b) { return b == 0xEE; }));
            EXPECT_EQ(reader.ReadU8(), 0x55);
            EXPECT_FALSE(reader.HasFailed());
        }
    }
}

TEST(EnfReader, BlockSkippedWithoutADestination) {
    CEnfReader reader = ReaderOver({0x00, 0x02, 1, 2, 0x55});
    EXPECT_EQ(reader.ReadBlock(nullptr, 0), 2);
    EXPECT_EQ(reader.ReadU8(), 0x55);
    EXPECT_FALSE(reader.HasFailed());
}

// What is left in the destination depends on the call. An integer becomes 0 even if some of its
// bytes were there, and a string or block whose body is incomplete gives nothing, with a caller's
// field zeroed up to its capacity. An id list keeps the entries that were complete, and ReadRaw
// keeps the bytes it found and zeroes the rest.
TEST(EnfReader, ReadsPastTheEndYieldZerosAndFail) {
    struct Case {
        const char* name;
        Bytes bytes;
        void (*read)(CEnfReader&);
    };
    const Case cases[] = {
        {"integer", {0x12}, [](CEnfReader& r) { EXPECT_EQ(r.ReadU32(), 0u); }},
        {"string body", {0x03, 0xFF, 0xFF, 'a'}, [](CEnfReader& r) { EXPECT_EQ(r.ReadStdString(1), ""); }},
        {"string count", {0x03, 0x00}, [](CEnfReader& r) { EXPECT_EQ(r.ReadStdString(1), ""); }},
        {"id list",
         {0xFF, 0xFF, 0, 0, 0, 1},
         [](CEnfReader& r) {
             std::vector<uint32_t> ids;
             r.ReadIdList(ids);
             EXPECT_EQ(ids, std::vector<uint32_t>{1});
         }},
        {"block", {0x00, 0x09, 1}, [](CEnfReader& r) { EXPECT_TRUE(r.ReadByteVector().empty()); }},
        {"raw",
         {0xAB},
         [](CEnfReader& r) {
             uint8_t d[3] = {9, 9, 9};
             r.ReadRaw(d, 3);
             EXPECT_EQ(d[0], 0xAB);
             EXPECT_EQ(d[2], 0);
         }},
        {"block into a field",
         {0x00, 0x09, 1},
         [](CEnfReader& r) {
             uint8_t d[3] = {9, 9, 9};
             EXPECT_EQ(r.ReadBlock(d, 3), 0);
             EXPECT_EQ(Bytes(d, d + 3), (Bytes{0, 0, 0}));
         }},
        {"string into a field",
         {0x01, 0x00, 0x05, 'a', 'b'},
         [](CEnfReader& r) {
             char d[3] = {'x', 'x', 'x'};
             r.ReadStringToBuffer(d, 3, kEncoding1252);
             EXPECT_EQ(std::string(d, 3), std::string(3, '\0'));
         }},
        {"raw from empty data",
         {},
         [](CEnfReader& r) {
             uint8_t d[2] = {9, 9};
             r.ReadRaw(d, 2);
             EXPECT_EQ(d[0], 0);
             EXPECT_EQ(d[1], 0);
         }},
    };
    for (const Case& c : cases) {
        CEnfReader reader = ReaderOver(c.bytes);
        c.read(reader);
        // After any short read the reader stays failed and stands at the end, so later reads give
        // 0 as well. A caller can read a whole group of fields and check once.
        EXPECT_TRUE(reader.HasFailed()) << c.name;
        EXPECT_TRUE(reader.AtEnd()) << c.name;
        EXPECT_EQ(reader.ReadU16(), 0) << c.name;
    }
}

TEST(EnfReader, CopyOfAWriterIsVersion585WithoutHeader) {
    CEnfWriter writer;
    writer.WriteStdString("\xE9t\xE9", kEncoding1252);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    // No header was written, so the version and magic come from InitFromWriter itself and not from
    // the bytes; the strings can be read without ReadHeader.
    EXPECT_EQ(reader.GetVersion(), 585);
    EXPECT_EQ(reader.GetMagic(), enf::kMagicEnf);
    EXPECT_EQ(reader.GetPath(), "");
    EXPECT_EQ(reader.ReadStdString(kEncoding1252), "\xE9t\xE9");
}

// Gives each test a folder of its own, named after the test, so that counting its entries reveals
// temporary files left over by a save.
class EnfFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-enf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Returns an empty string for a file that cannot be opened, so a comparison with known
    // contents also proves that the file is there.
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(EnfFileTest, SavesAndLoadsAWholeFile) {
    const auto path = (dir_ / "a.enf").string();
    CEnfWriter writer(path);
    writer.WriteHeader();
    writer.BeginRecord(enf::Tag("scor"), 1);
    writer.WriteStdString("Title", kEncoding1252);
    writer.EndRecord();
    ASSERT_TRUE(writer.SaveToFile());

    CEnfReader reader(path);
    ASSERT_TRUE(reader.LoadFile());
    // The header takes 6 bytes and the record frame 10; the title is 1 encoding byte, 2 of length
    // and 5 letters. The record's size field below is therefore 18, without the header.
    EXPECT_EQ(reader.GetSize(), 6 + 10 + 8);
    ASSERT_TRUE(reader.ReadHeader());
    EXPECT_EQ(reader.GetVersion(), 585);
    EXPECT_EQ(reader.ReadU32(), enf::Tag("scor"));
    EXPECT_EQ(reader.ReadU16(), 18);
    EXPECT_EQ(reader.ReadU32(), 1u);
    EXPECT_EQ(reader.ReadStdString(kEncoding1252), "Title");
    EXPECT_TRUE(reader.AtEnd());
    // Nothing but the file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(EnfFileTest, MissingFileOrFolderDoesNotLoad) {
    for (const auto& path : {dir_ / "none.enf", dir_}) {
        CEnfReader reader(path.string());
        EXPECT_FALSE(reader.LoadFile()) << path;
        EXPECT_EQ(reader.GetSize(), 0) << path;
    }
}

TEST_F(EnfFileTest, FailedSaveKeepsTheOldFile) {
    const auto path = dir_ / "keep.enf";
    std::ofstream(path, std::ios::binary) << "old contents";
    CEnfWriter writer(path.string());
    writer.BeginRecord(enf::Tag("text"), 1);
    // The block is over the 65535 limit and is refused. The writer remembers this, and SaveToFile
    // then fails without touching the file on disk.
    writer.WriteBlock(std::string(70000, 'x').data(), 70000);
    writer.EndRecord();
    EXPECT_FALSE(writer.SaveToFile());
    EXPECT_EQ(Read(path), "old contents");

    // Saving does not create missing folders, so this fails although the contents are in order.
    CEnfWriter unwritable((dir_ / "no-such-folder" / "x.enf").string());
    unwritable.WriteHeader();
    EXPECT_FALSE(unwritable.SaveToFile());
}

TEST_F(EnfFileTest, FailedRenameLeavesTargetAndNoTemporaryFile) {
    // A non-empty folder cannot be replaced by a file: the final rename fails.
    const auto target = dir_ / "busy.enf";
    std::filesystem::create_directories(target);
    std::ofstream(target / "inside", std::ios::binary) << "kept";
    CEnfWriter writer(target.string());
    writer.WriteHeader();
    EXPECT_FALSE(writer.SaveToFile());
    EXPECT_EQ(Read(target / "inside"), "kept");
    // Only the target folder remains, so the temporary file was removed after the rename failed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(EnfFileTest, SaveReplacesTheOldFile) {
    const auto path = dir_ / "replace.enf";
    std::ofstream(path, std::ios::binary) << "old contents that are longer";
    CEnfWriter writer(path.string());
    writer.WriteHeader();
    ASSERT_TRUE(writer.SaveToFile());
    // The new file is shorter than the old one. Exactly six bytes show that the old contents were
    // replaced and not written over from the start, which would leave their tail.
    EXPECT_EQ(Read(path), std::string("ENF \x02\x49", 6));
}

}  // namespace
