/*
 * Round-trip checks for MIDI event chunks: record bytes built by hand are read as a CMidiChunk,
 * compared with an expected TMidiEventRecord and written again, which must give the same bytes. A
 * parameterized test runs this path over a table of cases. Two separate tests cover the limits, a
 * voice number that makes reading fail and data that is too long for a record. The two helpers
 * that build the sides of a case take time, voice and kind in different orders.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "score/containers/Measure.h"
#include "score/symbols/events/ChanPressureChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/events/KeyPressureChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/events/PitchBendChunk.h"
#include "score/symbols/events/ProgramChangeChunk.h"
#include "score/symbols/events/SysExEvChunk.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

// Measure 0x20, position, then the fields every MIDI event chunk writes: kind, time, voice byte.
TBytes MidiCommon(uint32_t position, uint32_t kind, uint32_t time, uint8_t voice) {
    TBytes b;
    b.U32(0x20).U32(position).U32(kind).U32(time).U8(voice);
    return b;
}

// The tag must be a literal of four characters plus its terminator, or the call does not compile.
// The records share the chunk id 0x44.
Bytes MidiRecord(const char (&tag)[5], const TBytes& body) { return TBytes().Record(tag, 0x44, body); }

struct TCase {
    // Becomes part of the test name, so gtest needs it unique and made of letters, digits or
    // underscores.
    const char* name;
    Bytes bytes;
    TMidiEventRecord record;
};

TMidiEventRecord MakeMidiChunk(uint32_t tag, int32_t time, int32_t voice, int32_t kind, int32_t value1,
                               int32_t value2, std::vector<uint8_t> data = {}) {
    TMidiEventRecord record(tag);
    record.time = time;
    record.voice = voice;
    record.kind = kind;
    record.value1 = value1;
    record.value2 = value2;
    record.data = std::move(data);
    return record;
}

class MidiChunkRecords : public testing::TestWithParam<TCase> {};

TEST_P(MidiChunkRecords, ReadIntoTheRecordAndWrittenBackUnchanged) {
    const TCase& c = GetParam();
    auto chunk = qvtest::ReadOne<CMidiChunk>(c.bytes, enf::kVersionCurrent);
    ASSERT_TRUE(chunk);
    // The expected record has no place for the position, so a wrong position such as 0x100 shows
    // up only in the byte comparison below.
    EXPECT_EQ(chunk->GetEventRecord(), c.record);
    EXPECT_EQ(chunk->GetAuxValue(), c.record.kind);
    // The id has to equal the 0x20 that MidiCommon puts first, since the chunk writes the id of
    // its linked measure there.
    CMeasure measure(0x20);
    chunk->LinkMeasure(&measure);  // as the measure that takes it does
    EXPECT_EQ(qvtest::RecordOf(*chunk), c.bytes);
}

// The cases pin how file fields map to the record. Voice byte 0xFF reads as -1, and the bend
// 0xFFFFF000 is signed, giving -4096. Key pressure stores 70 before 61 but yields value1 61 and
// value2 70, and channel pressure fills value2 and leaves value1 at 0.
INSTANTIATE_TEST_SUITE_P(
    Tags, MidiChunkRecords,
    testing::Values(TCase{"ChannelPressure", MidiRecord("chpr", MidiCommon(0x100, 0, 0x6000, 2).U32(99)),
                          MakeMidiChunk(enf::Tag("chpr"), 0x6000, 2, 0, 0, 99)},
                    TCase{"KeyPressure", MidiRecord("kepr", MidiCommon(0, 0, 0x15000, 0xFF).U32(70).U32(61)),
                          MakeMidiChunk(enf::Tag("kepr"), 0x15000, -1, 0, 61, 70)},
                    TCase{"Controller", MidiRecord("ctrl", MidiCommon(0x8000, 0, 0, 3).U32(10).U32(0x2000)),
                          MakeMidiChunk(enf::Tag("ctrl"), 0, 3, 0, 10, 0x2000)},
                    TCase{"PitchBend", MidiRecord("bend", MidiCommon(0, 0, 0x800, 0).U32(0xFFFFF000)),
                          MakeMidiChunk(enf::Tag("bend"), 0x800, 0, 0, -4096, 0)},
                    TCase{"ProgramChange", MidiRecord("pchg", MidiCommon(0, 0, 0, 1).U8(0x30)),
                          MakeMidiChunk(enf::Tag("pchg"), 0, 1, 0, 0x30, 0)},
                    TCase{"TrackName",
                          MidiRecord("meta", MidiCommon(0, 3, 0, 0xFF).U16(5).Raw({'F', 'l', 'u', 't', 'e'})),
                          MakeMidiChunk(enf::Tag("meta"), 0, -1, 3, 0, 0, {'F', 'l', 'u', 't', 'e'})},
                    TCase{"EmptyMeta", MidiRecord("meta", MidiCommon(0, 1, 0x400, 0xFF).U16(0)),
                          MakeMidiChunk(enf::Tag("meta"), 0x400, -1, 1, 0, 0)},
                    TCase{"SystemExclusive",
                          MidiRecord("sysx", MidiCommon(0, 0xF0, 0x10, 0xFF).U16(3).Raw({0x7E, 0x7F, 0xF7})),
                          MakeMidiChunk(enf::Tag("sysx"), 0x10, -1, 0xF0, 0, 0, {0x7E, 0x7F, 0xF7})}),
    [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

TEST(MidiChunkRecord, ImpossibleVoiceIsReported) {
    // The record is well formed apart from voice 9, so the failure can only come from the voice
    // check.
    auto reader = qvtest::ReaderOver(MidiRecord("chpr", MidiCommon(0, 0, 0, 9).U32(1)));
    TObjectList list;
    std::string error;
    EXPECT_FALSE(ReadObjectStream(list, *reader, &error));
    EXPECT_NE(error.find("impossible voice 9"), std::string::npos) << error;
}

TEST(MidiChunkRecord, DataTooLongForItsRecordIsRefusedAndNeverWritten) {
    CSysExEvChunk chunk(1, 0xF0);
    // Starting from the chunk's own record keeps its tag and kind, so only the data length decides
    // the outcome.
    TMidiEventRecord record = chunk.GetEventRecord();
    record.data.assign(CMidiChunk::kMaxDataSize, 0x11);
    EXPECT_TRUE(chunk.SetEventRecord(record));
    CEnfWriter fits;
    chunk.WriteRecord(fits);
    EXPECT_FALSE(fits.HasFailed());
    // The whole written record is counted here, not only its data: 0xFFFF is the largest number 16
    // bits can hold.
    EXPECT_EQ(fits.GetSize(), 0xFFFFu);

    // One byte more, or a length past 16 bits, leaves the chunk as it was.
    for (size_t size : {CMidiChunk::kMaxDataSize + 1, size_t(0x10000), size_t(0x10005)}) {
        TMidiEventRecord longer = record;
        longer.data.assign(size, 0x22);
        // Cut to 16 bits, 0x10000 would look like 0 and 0x10005 like 5, so the check has to use
        // the full length.
        EXPECT_FALSE(chunk.SetEventRecord(longer)) << size;
        EXPECT_EQ(chunk.GetRecord().data.size(), CMidiChunk::kMaxDataSize);
    }
}

}  // namespace
