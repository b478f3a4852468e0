#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "score/containers/Measure.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

// The fields every point symbol starts with: measure 0x20, a position and a vertical position.
TBytes Placed(uint32_t position, uint32_t vertical) {
    TBytes b;
    b.U32(0x20).U32(position).U32(vertical);
    return b;
}

Bytes Record(const char (&tag)[5], uint32_t id, const TBytes& body) {
    return TBytes().Record(tag, id, body);
}

// Reads the record and writes the chunk back, with its measure link resolved to measure 0x20.
Bytes RoundTrip(const Bytes& bytes) {
    auto chunk = qvtest::ReadOne<CMeasureChunk>(bytes, enf::kVersionCurrent);
    if (!chunk) return {};
    CMeasure measure(0x20);
    chunk->LinkMeasure(&measure);  // as the measure that takes it does
    return qvtest::RecordOf(*chunk);
}

struct TRecordCase {
    const char* name;
    Bytes bytes;
};

class PointSymbolRecords : public testing::TestWithParam<TRecordCase> {};

TEST_P(PointSymbolRecords, ReadAndWrittenBackUnchanged) { EXPECT_EQ(RoundTrip(GetParam().bytes), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Current, PointSymbolRecords,
    testing::Values(
        // Dotted quarter = 80, hidden (the flag twice), not shown.
        TRecordCase{"TempoMark", Record("temk", 0x31, Placed(0x1000, 0x08800C00).U8(1).U8(5).U8(1).U16(80).U8(1).U8(0))},
        // Andante at 112 with a free text, hidden.
        TRecordCase{"TempoWord",
                    Record("temp", 0x32, Placed(0x2000, 0x08800C00).U8(1).U16(4).U16(112).U8(3).U16(3).Raw({'M', 'M', '!'}).U8(1))},
        // mf at velocity 90 with a text.
        TRecordCase{"Dynamics", Record("dyns", 0x33, Placed(0x3000, 0x08800A00).U8(0).U16(7).U16(90).U8(3).U16(3).Raw({'s', 'f', 'p'}))},
        TRecordCase{"Expression", Record("expr", 0x34, Placed(0, 0x08800C80).U8(0).U16(0).U8(3).U16(5).Raw({'d', 'o', 'l', 'c', 'e'}))},
        TRecordCase{"Breath", Record("brth", 0x35, Placed(0x7FFF, 0x08800C00).U8(1).U16(0))},
        TRecordCase{"Rehearsal", Record("fing", 0x36, Placed(0x4000, 0x08800C00).U8(1).U16(3).U8(1))},
        TRecordCase{"Pedal", Record("pedl", 0x37, Placed(0x100, 0x087FF900).U8(0).U16(1))}),
    [](const testing::TestParamInfo<TRecordCase>& info) { return std::string(info.param.name); });

TEST(PointSymbolRecord, TempoMarkFieldsAndGates) {
    // Version 582 on: the hidden byte of the base; version 522 on: the shown byte.
    const Bytes current = Record("temk", 0x31, Placed(0x1000, 0x08800C00).U8(0).U8(5).U8(1).U16(80).U8(1).U8(0));
    auto mark = qvtest::ReadOne<CTempoMarkChunk>(current, enf::kVersionCurrent);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->GetBeatUnit(), 5);
    EXPECT_EQ(mark->GetDots(), 1);
    EXPECT_EQ(mark->GetBeatsPerMinute(), 80);
    EXPECT_TRUE(mark->IsHidden());  // the second flag is the one kept
    EXPECT_FALSE(mark->IsShown());
    EXPECT_EQ(mark->GetPosition(), 0x1000);

    // A version 521 record ends after the second hidden flag; a reader that took more would run
    // past the data.
    const Bytes old = Record("temk", 0x31, Placed(0x1000, 0x08800C00).U8(4).U8(0).U16(120).U8(0));
    auto shown = qvtest::ReadOne<CTempoMarkChunk>(old, 521);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->IsShown());
    EXPECT_FALSE(shown->IsHidden());
    EXPECT_EQ(shown->GetBeatsPerMinute(), 120);
    // Versions 522 to 581 have the shown byte but not the base's hidden byte.
    const Bytes middle = Record("temk", 0x31, Placed(0x1000, 0x08800C00).U8(4).U8(0).U16(120).U8(1).U8(0));
    auto hidden = qvtest::ReadOne<CTempoMarkChunk>(middle, 581);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->IsShown());
    EXPECT_TRUE(hidden->IsHidden());
}

TEST(PointSymbolRecord, HiddenByteOfTheBaseFromVersion582) {
    const Bytes withByte = Record("brth", 0x35, Placed(0x10, 0x08800C00).U8(1).U16(0));
    const Bytes withoutByte = Record("brth", 0x35, Placed(0x10, 0x08800C00).U16(0));
    auto hidden = qvtest::ReadOne<CBreathChunk>(withByte, 582);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->IsHidden());
    auto shown = qvtest::ReadOne<CBreathChunk>(withoutByte, 581);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->IsHidden());
    EXPECT_EQ(shown->GetPosition(), 0x10);
    // A vertical position without a staff selector belongs to the own staff.
    const Bytes bare = Record("brth", 0x35, Placed(0x10, 0x00800C00).U8(0).U16(0));
    auto own = qvtest::ReadOne<CBreathChunk>(bare, enf::kVersionCurrent);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetVerticalPosition(), 0x08800C00);
}

TEST(PointSymbolRecord, ImpossibleValuesAreReportedAndClamped) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"beat unit", Record("temk", 7, Placed(0, 0x08800C00).U8(0).U8(12).U8(0).U16(60).U8(0).U8(1)), "beat unit 12"},
        {"dots", Record("temk", 7, Placed(0, 0x08800C00).U8(0).U8(4).U8(9).U16(60).U8(0).U8(1)), "9 dots"},
        {"dynamics kind", Record("dyns", 7, Placed(0, 0x08800C00).U8(0).U16(40).U16(90).U8(3).U16(0)), "kind 40"},
        {"tempo word kind", Record("temp", 7, Placed(0, 0x08800C00).U8(0).U16(0).U16(90).U8(3).U16(0).U8(0)), "kind 0"},
        {"rehearsal number", Record("fing", 7, Placed(0, 0x08800C00).U8(0).U16(12).U8(0)), "number 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = qvtest::ReaderOver(c.bytes);
        TObjectList list;
        std::string error;
        EXPECT_FALSE(ReadObjectStream(list, *reader, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(list.GetCount(), 0u);
    }
    // The values a damaged record leaves behind are still usable.
    auto reader = qvtest::ReaderOver(cases[0].bytes);
    CTempoMarkChunk mark(7);
    reader->SetPosition(enf::kRecordHeaderSize);
    mark.Read(*reader);
    EXPECT_EQ(mark.GetBeatUnit(), CTempoMarkChunk::kLastBeatUnit);
    EXPECT_GT(mark.GetQuarterTempo(), 0);
}

TEST(PointSymbolRecord, PedalProxiesAreNeitherLoadableNorWritten) {
    EXPECT_FALSE(CObjectFactory::IsLoadableTag(enf::Tag("pdv~")));
    for (const char* tag : {"temk", "temp", "dyns", "expr", "brth", "fing", "pedl"}) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | uint8_t(tag[i]);
        EXPECT_NE(CObjectFactory::Create(value, 1), nullptr) << tag;
    }
}

}  // namespace
