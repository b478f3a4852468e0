/*
 * Checks a growable byte buffer with one cursor that reads and writes share. Most tests either
 * write values and compare the raw bytes, or load fixed bytes and read them back. They also follow
 * the cursor, since its place after a failed read differs between calls: most leave it alone,
 * while a broken variable-length quantity uses up what it read. The last tests cover how size,
 * capacity and cursor move together on a resize, and the round trip through a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "midi/files/MidiByteBuffer.h"

namespace {

// Copies from the start up to the size, wherever the cursor stands, so it can be used straight
// after writing.
std::vector<uint8_t> BytesOf(const CMidiByteBuffer& buffer) {
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Several callers pass a temporary vector, so the buffer must keep its own copy of the bytes.
// Reading starts at position 0.
CMidiByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
    return CMidiByteBuffer(static_cast<int32_t>(bytes.size()), bytes.data());
}

struct TVarLen {
    int32_t value;
    std::vector<uint8_t> bytes;
};

// Values on both sides of each change in length. A byte carries seven bits, highest group first,
// and its top bit says that another follows: 128 is 1 times 128 plus 0, giving 0x81 0x00, and 8192
// is 64 times 128, giving 0xC0 0x00.
const TVarLen kVarLens[] = {
    {0, {0x00}},
    {64, {0x40}},
    {127, {0x7F}},
    {128, {0x81, 0x00}},
    {8192, {0xC0, 0x00}},
    {16383, {0xFF, 0x7F}},
    {16384, {0x81, 0x80, 0x00}},
    {2097151, {0xFF, 0xFF, 0x7F}},
    {2097152, {0x81, 0x80, 0x80, 0x00}},
    {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(MidiByteBuffer, VariableLengthQuantitiesWriteAndRead) {
    for (const TVarLen& c : kVarLens) {
        CMidiByteBuffer out;
        ASSERT_TRUE(out.PutVarLen(c.value)) << c.value;
        EXPECT_EQ(BytesOf(out), c.bytes) << c.value;
        EXPECT_EQ(out.GetPosition(), static_cast<int32_t>(c.bytes.size()));

        CMidiByteBuffer in = BufferOf(c.bytes);
        // Starts at a value not in the table, so a read that stores nothing is noticed.
        int32_t value = -1;
        EXPECT_TRUE(in.GetVarLen(value)) << c.value;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(in.GetRemaining(), 0);
    }
}

TEST(MidiByteBuffer, OutOfRangeQuantitiesAreRefusedOrCut) {
    CMidiByteBuffer out;
    // No fifth byte: no reader accepts one.
    EXPECT_FALSE(out.PutVarLen(0x10000000));
    EXPECT_FALSE(out.PutVarLen(0x7FFFFFFF));
    // A refused value writes nothing at all, not even its first bytes.
    EXPECT_EQ(out.GetSize(), 0);
    // A negative value: its low seven bits.
    ASSERT_TRUE(out.PutVarLen(-1));
    EXPECT_EQ(BytesOf(out), std::vector<uint8_t>{0x7F});
}

TEST(MidiByteBuffer, QuantitiesNeverReadPastTheEndOrFourBytes) {
    struct TCase {
        std::vector<uint8_t> bytes;
        int32_t position;
    };
    // Running out inside the quantity, and five bytes of continuation.
    for (const TCase& c : {TCase{{0x81}, 1}, TCase{{0xFF, 0xFF, 0xFF}, 3}, TCase{{}, 0},
                           TCase{{0x81, 0x80, 0x80, 0x80, 0x00}, 4}}) {
        CMidiByteBuffer in = BufferOf(c.bytes);
        int32_t value = -1;
        EXPECT_FALSE(in.GetVarLen(value)) << c.bytes.size();
        // The cursor stays behind the bytes already taken. With five bytes it stops at 4, so the
        // closing 0x00 is never looked at.
        EXPECT_EQ(in.GetPosition(), c.position);
    }
}

TEST(MidiByteBuffer, NumbersAreBigEndian) {
    CMidiByteBuffer out;
    ASSERT_TRUE(out.PutByte(0x90));
    // Only the low 16 bits are written: 0x12345678 leaves 0x56 0x78.
    ASSERT_TRUE(out.Put16(0x12345678));
    ASSERT_TRUE(out.Put32(0xA1B2C3D4));
    ASSERT_TRUE(out.PutString("MTrk"));
    const uint8_t raw[] = {0x00, 0xFF};
    ASSERT_TRUE(out.PutBytes(2, raw));
    EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0x90, 0x56, 0x78, 0xA1, 0xB2, 0xC3, 0xD4, 'M', 'T', 'r', 'k', 0x00,
                                                  0xFF}));
    EXPECT_EQ(out.GetPosition(), 13);
}

TEST(MidiByteBuffer, WritingInsideOverwritesAndPastTheEndGrows) {
    CMidiByteBuffer out;
    ASSERT_TRUE(out.Put32(0));
    out.SetPosition(2);
    // Two of the four bytes overwrite positions 2 and 3, the other two extend the buffer from 4 to
    // 6 bytes.
    ASSERT_TRUE(out.Put32(0x01020304));
    EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4}));
    out.SetPosition(100);
    // A position beyond the end is cut to the size.
    EXPECT_EQ(out.GetPosition(), 6);
}

TEST(MidiByteBuffer, ChunkHeadersMatchTheirTag) {
    const std::vector<uint8_t> header = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x01};
    CMidiByteBuffer in = BufferOf(header);
    uint32_t length = 99;
    // On a wrong tag neither the cursor nor the length changes, so a caller can try another tag at
    // the same place.
    EXPECT_FALSE(in.GetChunkHeader("MTrk", length));
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(length, 99u);
    ASSERT_TRUE(in.GetChunkHeader("MThd", length));
    EXPECT_EQ(length, 6u);
    // Four bytes of tag and four of length are used up; the chunk's data comes next.
    EXPECT_EQ(in.GetPosition(), 8);
    // Fewer than eight bytes left.
    CMidiByteBuffer shortHeader = BufferOf({'M', 'T', 'r', 'k', 0x00, 0x00, 0x01});
    EXPECT_FALSE(shortHeader.GetChunkHeader("MTrk", length));
    EXPECT_EQ(shortHeader.GetPosition(), 0);
}

TEST(MidiByteBuffer, ReadsStopAtTheEnd) {
    CMidiByteBuffer in = BufferOf({0x4C, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(in.GetLE32(), 76u);
    // Three bytes are left, too few, so the answer is 0 and the cursor stays. The result alone
    // cannot be told from a stored zero.
    EXPECT_EQ(in.GetLE32(), 0u);
    EXPECT_EQ(in.GetPosition(), 4);
    EXPECT_EQ(in.GetString(4), "");
    EXPECT_EQ(in.GetString(0), "");
    EXPECT_EQ(in.GetString(-1), "");
    EXPECT_EQ(in.GetPosition(), 4);
    uint8_t bytes[4] = {};
    EXPECT_FALSE(in.GetBytes(4, bytes));
    EXPECT_FALSE(in.GetBytes(-1, bytes));
    EXPECT_EQ(in.GetPosition(), 4);
    EXPECT_EQ(in.GetString(2), "\x01\x02");
    ASSERT_TRUE(in.GetBytes(1, bytes));
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(in.GetRemaining(), 0);
}

// A small cut keeps the block, while a large one reallocates to the exact size: 600 of 1024 stays
// put, 400 does not.
TEST(MidiByteBuffer, ResizeKeepsOrReallocates) {
    CMidiByteBuffer buffer;
    ASSERT_TRUE(buffer.Resize(1024));
    EXPECT_EQ(buffer.GetCapacity(), 1024);
    buffer.SetPosition(700);
    const uint8_t* data = buffer.GetData();
    ASSERT_TRUE(buffer.Resize(600));
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(buffer.GetCapacity(), 1024);
    EXPECT_EQ(buffer.GetSize(), 600);
    // The cursor stays past the end; nothing reads there.
    EXPECT_EQ(buffer.GetPosition(), 700);
    EXPECT_EQ(buffer.GetRemaining(), 0);
    ASSERT_TRUE(buffer.Resize(400));
    EXPECT_EQ(buffer.GetCapacity(), 400);
    // The reallocation also pulls the cursor back from 700 to the new end.
    EXPECT_EQ(buffer.GetPosition(), 400);
    // Growing takes twice the capacity, or the size when that is more.
    ASSERT_TRUE(buffer.Resize(401));
    EXPECT_EQ(buffer.GetCapacity(), 800);
    // Twice 800 is 1600, less than the 2000 asked for, so the size itself becomes the capacity.
    ASSERT_TRUE(buffer.Resize(2000));
    EXPECT_EQ(buffer.GetCapacity(), 2000);
    ASSERT_TRUE(buffer.Resize(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.GetPosition(), 0);
}

TEST(MidiByteBuffer, ReallocationKeepsTheBytes) {
    CMidiByteBuffer buffer = BufferOf({1, 2, 3, 4, 5, 6, 7, 8});
    buffer.SetPosition(8);
    ASSERT_TRUE(buffer.PutByte(9));
    // The buffer was full at 8 bytes, so the ninth doubles its capacity.
    EXPECT_EQ(buffer.GetCapacity(), 16);
    ASSERT_TRUE(buffer.Resize(3));
    EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(buffer.GetPosition(), 3);
}

TEST(MidiByteBuffer, FilesAreSavedAppendedAndLoaded) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("midi_byte_buffer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               ".mid"))
                                 .string();
    // Leftovers from an earlier run would spoil the checks on the file's length.
    std::remove(path.c_str());
    CMidiByteBuffer out(path);
    ASSERT_TRUE(out.PutString("MThd"));
    ASSERT_TRUE(out.SaveToFile(true));
    // True replaces the file and false appends to it, so the file now holds the tag twice.
    ASSERT_TRUE(out.SaveToFile(false));
    CMidiByteBuffer in(path);
    ASSERT_TRUE(in.LoadFromFile());
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(in.GetString(8), "MThdMThd");
    ASSERT_TRUE(out.SaveToFile(true));
    ASSERT_TRUE(in.LoadFromFile());
    // Loading replaces what the buffer held: four bytes, not the earlier eight plus four.
    EXPECT_EQ(in.GetSize(), 4);
    std::remove(path.c_str());
    EXPECT_FALSE(in.LoadFromFile());
    // Saving does not create a missing folder, so both modes fail.
    CMidiByteBuffer nowhere((std::filesystem::temp_directory_path() / "no-such-folder" / "x.mid").string());
    EXPECT_FALSE(nowhere.SaveToFile(true));
    EXPECT_FALSE(nowhere.SaveToFile(false));
}

}  // namespace
