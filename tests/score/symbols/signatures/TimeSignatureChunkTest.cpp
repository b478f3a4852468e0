/*
 * Checks time signatures: the measure and beat lengths derived from numerator and beat value, the
 * figures shown, the palette tool and the stored record. Beat value 0 follows a rule of its own,
 * where the measure keeps the length of a whole note. The record tests load through one helper
 * that hands the objects over as owning pointers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

// Reads the records of a hand-made stream; the caller owns the objects.
std::vector<std::unique_ptr<CScoreObject>> ReadRecords(const Bytes& bytes, uint16_t version,
                                                       bool* ok = nullptr) {
    auto reader = ReaderOver(bytes, version);
    TObjectList list;
    const bool read = ReadObjectStream(list, *reader);
    if (ok != nullptr) *ok = read;
    std::vector<std::unique_ptr<CScoreObject>> owned;
    // This runs after a failed load too, so whatever the list still holds passes to the caller.
    for (CScoreObject* object : list) owned.push_back(object->ClaimOwnership());
    return owned;
}

TEST(TimeSignatureChunk, NewSignatureIsCommonTimeWithFlagSet) {
    CTimeSignatureChunk signature(5);
    EXPECT_EQ(signature.GetTag(), enf::Tag("tmsg"));
    EXPECT_EQ(signature.GetNumerator(), 4);
    EXPECT_EQ(signature.GetBeatValue(), 0);
    EXPECT_EQ(signature.GetFlag(), 1);
    EXPECT_TRUE(signature.GetUsers().empty());
    EXPECT_EQ(signature.GetFirstUser(), nullptr);
}

// A whole note is 0x2A000 and a beat is that divided by the beat value: for 7/8, 0x2A000 / 8 =
// 0x5400, and 7 beats make 0x24C00. With beat value 0 the numerator divides instead: 3 gives a
// beat of 0xE000 and shows as 3/3. The tool still tells 2 with beat value 0 (16475) from 2/2
// (16476), though their lengths agree.
TEST(TimeSignatureChunk, LengthsSignatureAndPaletteTool) {
    struct Case {
        int32_t numerator, beatValue;
        int32_t measure, beat;
        int32_t shownNumerator, shownDenominator;
        int32_t tool;
    };
    const Case cases[] = {
        {3, 4, 0x1F800, 0xA800, 3, 4, 16478},  {6, 8, 0x1F800, 0x5400, 6, 8, 16481},
        {4, 0, 0x2A000, 0xA800, 4, 4, 16474},  {2, 0, 0x2A000, 0x15000, 2, 2, 16475},
        {2, 2, 0x2A000, 0x15000, 2, 2, 16476}, {2, 4, 0x15000, 0xA800, 2, 4, 16477},
        {4, 4, 0x2A000, 0xA800, 4, 4, 16479},  {3, 8, 0xFC00, 0x5400, 3, 8, 16480},
        {5, 4, 0x34800, 0xA800, 5, 4, 16497},  {7, 8, 0x24C00, 0x5400, 7, 8, 16497},
        {3, 0, 0x2A000, 0xE000, 3, 3, 16497},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.beatValue);
        CTimeSignatureChunk signature(1);
        signature.SetSignature(c.numerator, c.beatValue, 1);
        EXPECT_EQ(signature.GetMeasureDuration(), c.measure);
        EXPECT_EQ(signature.GetBeatDuration(), c.beat);
        int32_t numerator = 0, denominator = 0;
        signature.GetSignature(numerator, denominator);
        EXPECT_EQ(numerator, c.shownNumerator);
        EXPECT_EQ(denominator, c.shownDenominator);
        EXPECT_EQ(signature.GetCheckedTool(), c.tool);
    }
}

TEST(TimeSignatureChunk, DamagedValuesGiveLengthsWithoutFaults) {
    CTimeSignatureChunk signature(1);
    signature.SetSignature(0, 0, 1);
    // With both values 0 there is nothing to divide by, and beat and measure are each a whole
    // note.
    EXPECT_EQ(signature.GetBeatDuration(), 0x2A000);
    EXPECT_EQ(signature.GetMeasureDuration(), 0x2A000);
    signature.SetSignature(0x7FFFFFFF, 1, 1);
    // 0x7FFFFFFF * 0x2A000 does not fit in 32 bits, so the length stops at the largest int32, and
    // at the smallest for the negative numerator.
    EXPECT_EQ(signature.GetMeasureDuration(), 0x7FFFFFFF);
    signature.SetSignature(-0x7FFFFFFF, 1, 1);
    EXPECT_EQ(signature.GetMeasureDuration(), int32_t(0x80000000));
}

TEST(TimeSignatureChunk, PaletteToolEnabling) {
    struct Case {
        uint32_t flags;
        int32_t tool;
        int32_t force;
        bool enabled;
    };
    // Under 0x10 the accepted tools are not one run: 16474 and 16497 pass, but 16482 between them
    // is refused. Bit 0x10000 enables nothing alone, yet 0x10010 passes with tool 0.
    const Case cases[] = {
        {0, 16478, 1, true},    {0x10, 16474, 0, true}, {0x10, 16497, 0, true},  {0x10, 16482, 0, false},
        {0x40, 0, 0, true},     {0x40, 16481, 0, true}, {0x40, 16447, 0, false}, {0x100, 16447, 0, true},
        {0x100000, 5, 0, true}, {0x10010, 0, 0, true},  {0x10000, 0, 0, false},  {0, 0, 0, false},
    };
    CTimeSignatureChunk signature(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.tool);
        EXPECT_EQ(signature.IsToolEnabled(c.flags, c.tool, c.force), c.enabled);
    }
}

TEST(TimeSignatureChunk, RecordReadAndWrittenBackByteIdentical) {
    // 'tmsg', length 20, id 0x11: 7/8, flag byte 0, hidden.
    const Bytes record = {0x74, 0x6D, 0x73, 0x67, 0x00, 0x14, 0x00, 0x00, 0x00, 0x11,
                          0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01};
    auto objects = ReadRecords(record, 585);
    ASSERT_EQ(objects.size(), 1u);
    auto* signature = dynamic_cast<CTimeSignatureChunk*>(objects[0].get());
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetId(), 0x11u);
    EXPECT_EQ(signature->GetNumerator(), 7);
    EXPECT_EQ(signature->GetBeatValue(), 8);
    EXPECT_EQ(signature->GetFlag(), 0);
    EXPECT_TRUE(signature->IsHidden());

    CEnfWriter writer;
    signature->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), record);
}

TEST(TimeSignatureChunk, NonZeroFlagBytesReadAsOne) {
    const Bytes record = {0x74, 0x6D, 0x73, 0x67, 0x00, 0x14, 0x00, 0x00, 0x00, 0x02,
                          0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x80};
    auto objects = ReadRecords(record, 585);
    ASSERT_EQ(objects.size(), 1u);
    auto* signature = static_cast<CTimeSignatureChunk*>(objects[0].get());
    EXPECT_EQ(signature->GetFlag(), 1);
    EXPECT_TRUE(signature->IsHidden());
    CEnfWriter writer;
    signature->WriteBody(writer);
    // WriteBody leaves out tag, length and id, so the bytes start at the numerator. 0x7F and 0x80
    // come back as 1, so such a record is not reproduced byte for byte.
    EXPECT_EQ(writer.GetBuffer(), (Bytes{0, 0, 0, 4, 0, 0, 0, 0, 1, 1}));
}

TEST(TimeSignatureChunk, ShortRecordIsRefusedWithoutFault) {
    // The frame claims 20 bytes but the data ends inside the body.
    const Bytes record = {0x74, 0x6D, 0x73, 0x67, 0x00, 0x14, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    // Starting from true shows that the false below was stored by the helper. The 13 bytes end
    // after 3 of the numerator's 4.
    bool ok = true;
    auto objects = ReadRecords(record, 585, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(objects.empty());
}

}  // namespace
