/*
 * Checks the tick arithmetic behind a document's transport: snap grid, transposition, position
 * text, play range and tempo conversion. Each test builds its own fake document, so no setting
 * carries over between tests. Where music is needed, MakePlainPart adds columns that start at 480
 * ticks each, four beats of 120. Position text counts measures and beats from 1, while
 * PositionToTick, TickToPosition and SetPlayRange count from 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

TEST(MidiTransport, SnapCommandsSetTheirGrid) {
    qvtest::TFakeDocument doc;
    EXPECT_EQ(doc.root.GetSnapCommand(), 22404);
    EXPECT_EQ(doc.root.GetSnapGrid(), 1);
    // The last pair is a command outside the 224xx values: it is taken as the grid itself, so 3
    // gives 3.
    for (const auto& [command, grid] : std::vector<std::pair<int32_t, int32_t>>{
             {22405, 40}, {22401, 1}, {22410, 10}, {22406, 120}, {22402, 480}, {22408, 20}, {3, 3}}) {
        doc.root.SetSnapCommand(command);
        EXPECT_EQ(doc.root.GetSnapGrid(), grid) << command;
        EXPECT_EQ(doc.root.GetSnapCommand(), command);
    }
}

TEST(MidiTransport, TranspositionClampsAndVolumesOutsideTheDevicesReadZero) {
    qvtest::TFakeDocument doc;
    for (const auto& [given, stored] : std::vector<std::pair<int32_t, int32_t>>{{30, 24}, {-30, -24}, {7, 7}}) {
        doc.root.SetTransposition(given);
        EXPECT_EQ(doc.root.GetTransposition(), stored);
    }
    // Indexes 0 to 31 start at full volume; 32 and -1 lie just outside and read 0.
    EXPECT_EQ(doc.root.GetLeftVolume(31), 0xFFFFu);
    EXPECT_EQ(doc.root.GetRightVolume(0), 0xFFFFu);
    EXPECT_EQ(doc.root.GetLeftVolume(32), 0u);
    EXPECT_EQ(doc.root.GetRightVolume(32), 0u);
    EXPECT_EQ(doc.root.GetRightVolume(-1), 0u);
}

TEST(MidiTransport, PositionsReadAndWriteAsMeasureBeatTick) {
    qvtest::TFakeDocument doc;
    // With no part there are no measures to count in, so the text is empty and parsing gives 0.
    EXPECT_EQ(doc.root.FormatPosition(601), "");
    EXPECT_EQ(doc.root.ParsePosition("2:2:1"), 0);
    qvtest::MakePlainPart(doc.root, 1, 4);
    struct TCase {
        std::string text;
        int32_t tick;
    };
    // 4:4:0119 is 3 * 480 + 3 * 120 + 119 = 1919, the last tick of the fourth measure.
    for (const TCase& c : {TCase{"1:1:0000", 0}, TCase{"2:2:0001", 601}, TCase{"4:4:0119", 1919}}) {
        EXPECT_EQ(doc.root.FormatPosition(c.tick), c.text);
        EXPECT_EQ(doc.root.ParsePosition(c.text), c.tick);
    }
    // Past the last system the measures go on.
    EXPECT_EQ(doc.root.FormatPosition(2400), "6:1:0000");
    // Ticks need no zero padding on input. Missing fields, a measure or beat of 0 and negative
    // ticks give -1.
    for (const auto& [text, tick] : std::vector<std::pair<std::string, int32_t>>{
             {"2:2:1", 601}, {"3", -1}, {"0:1:0", -1}, {"1:0:0", -1}, {"1:1:-5", -1}, {"x", -1}}) {
        EXPECT_EQ(doc.root.ParsePosition(text), tick) << text;
    }
    doc.settings.GetInternalSettings()->AddItem(std::make_unique<CPropertyItem_int>(1282, 0));
    // Setting 1282 to 1 switches both directions to plain tick numbers.
    doc.settings.SetInternalInt(1282, 1);
    EXPECT_EQ(doc.root.FormatPosition(601), "601");
    // Leading digits are enough, and empty text counts as 0, but a zero followed by other
    // characters is refused with -1.
    for (const auto& [text, tick] : std::vector<std::pair<std::string, int32_t>>{
             {"601", 601}, {" -7", -7}, {"12ab", 12}, {"0", 0}, {"", 0}, {"0x", -1}, {"ab", -1}}) {
        EXPECT_EQ(doc.root.ParsePosition(text), tick) << "'" << text << "'";
    }
}

TEST(MidiTransport, BeatsPastTheNumeratorCarryIntoTheNextMeasures) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
    // Beat 5 runs over the four beats of measure 0: 480 + 120 = 600.
    EXPECT_EQ(part->PositionToTick(0, 5, 0), 600);
    EXPECT_EQ(part->PositionToTick(1, 5, 0), 1080);
    EXPECT_EQ(part->PositionToTick(-1, 0, 0), 0);
    part->GetSystem(0)->ApplyTimeSignature(3, 4, 24, 8);
    part->GetSystem(1)->ApplyTimeSignature(4, 4, 24, 8);
    // Start ticks follow the signatures before them: 3/4 takes 360 ticks, then 4/4 takes 480,
    // giving 840.
    EXPECT_EQ(part->GetSystem(1)->GetStartTick(), 360);
    EXPECT_EQ(part->GetSystem(2)->GetStartTick(), 840);
    EXPECT_EQ(part->PositionToTick(1, 4, 0), 960);
    int32_t measure = 0, beat = 0, tick = 0;
    // 960 is 120 ticks past the start of system 2, hence measure 2, beat 1.
    part->TickToPosition(960, measure, beat, tick);
    EXPECT_EQ(std::tie(measure, beat, tick), std::make_tuple(2, 1, 0));
}

TEST(MidiTransport, MeasureCountAndPlayRange) {
    // A started measure counts as whole, so one tick past 960 makes three, although the part has
    // two columns.
    for (const auto& [end, measures] : std::vector<std::pair<int32_t, int>>{{960, 2}, {961, 3}}) {
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
        part->GetTrack(1)->PlaceEndOfTrack(end);
        EXPECT_EQ(doc.root.GetMeasureCount(), measures) << end;
    }
    qvtest::TFakeDocument doc;
    EXPECT_EQ(doc.root.GetPlayRangeStartTick(), 0);
    doc.root.SetWholeScore(false);
    EXPECT_EQ(doc.root.GetPlayRangeStartTick(), 0);
    EXPECT_EQ(doc.root.GetPlayRangeEndTick(), -1);
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 10);
    part->GetTrack(1)->PlaceEndOfTrack(4800);
    ASSERT_EQ(doc.root.GetMeasureCount(), 10);
    // Reversed bounds are swapped and the last measure is included: measures 2 to 3 span 960 to
    // 1920.
    doc.root.SetPlayRange(3, 2);
    EXPECT_EQ(doc.root.GetPlayRangeStartTick(), 960);
    EXPECT_EQ(doc.root.GetPlayRangeEndTick(), 1920);
    // Bounds outside the score are clamped to its first and last measure.
    doc.root.SetPlayRange(-4, 40);
    EXPECT_EQ(doc.root.GetPlayRangeStartTick(), 0);
    EXPECT_EQ(doc.root.GetPlayRangeEndTick(), 4800);
    doc.root.SetWholeScore(true);
    EXPECT_EQ(doc.root.GetPlayRangeStartTick(), 0);
    // The whole score ends one tick past the end of track at 4800.
    EXPECT_EQ(doc.root.GetPlayRangeEndTick(), 4801);
}

TEST(MidiTransport, TicksTurnIntoMillisecondsAtTheTempo) {
    // 240 ticks at 120 a quarter are two quarters of 500 ms.
    EXPECT_EQ(MidiTicksToMilliseconds(120, 240, 500000), 1000);
    EXPECT_EQ(MidiTicksToMilliseconds(480, 1, 500000), 1);
    // A resolution of 0 yields 0 rather than a division by zero.
    EXPECT_EQ(MidiTicksToMilliseconds(0, 1, 500000), 0);
}

}  // namespace
