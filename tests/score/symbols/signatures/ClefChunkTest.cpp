/*
 * Exercises clefs on their own and as stored records: pitch arithmetic, glyph and palette tables,
 * string tuning and the binary form. The table tests build a fresh clef per row and need no score.
 * The record tests pass hand-written bytes through a reader into an object list, take the clef
 * from there and write it back, so one array often serves as both input and expected output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

std::unique_ptr<CClefChunk> Clef(int32_t kind) {
    auto clef = std::make_unique<CClefChunk>(1);
    clef->SetKind(kind);
    return clef;
}

// Null means the load failed or the list held other than one object, so callers assert on the
// result first. The count is tested before list[0] is read.
std::unique_ptr<CClefChunk> ReadClef(const Bytes& record, uint16_t version) {
    auto reader = ReaderOver(record, version);
    TObjectList list;
    if (!ReadObjectStream(list, *reader) || list.GetCount() != 1) return nullptr;
    return ClaimLoaded(dynamic_cast<CClefChunk*>(list[0]));
}

TEST(ClefChunk, NewClefIsTrebleWithoutStrings) {
    CClefChunk clef(3);
    EXPECT_EQ(clef.GetTag(), enf::Tag("clef"));
    EXPECT_EQ(clef.GetKind(), 1);
    EXPECT_TRUE(clef.GetStringPitches().empty());
    EXPECT_TRUE(clef.GetStartUsers().empty());
    EXPECT_TRUE(clef.GetEndUsers().empty());
}

TEST(ClefChunk, PositionToPitchByKind) {
    struct Case {
        int32_t kind;
        int32_t position;
        int32_t pitch;
    };
    const Case cases[] = {
        {1, 0x8000, 37},   // treble bottom line: E4
        {1, 0x7FFE, 35},   // middle C
        {1, 0x8008, 45},   // treble top line: F5
        {2, 0x8008, 33},   // bass top line: A3
        {2, 0x800A, 35},   // bass: middle C above the staff
        {3, 0x8002, 35},   // mezzosoprano: C on line 2
        {4, 0x8004, 35},   // alto: C on line 3
        {5, 0x8006, 35},   // tenor: C on line 4
        {6, 0x8000, 44},   // treble an octave higher: E5
        {7, 0x8000, 30},   // treble an octave lower: E3
        {8, 0x8003, 35},   // bass an octave higher
        {9, 0x8011, 35},   // bass an octave lower
        {42, 0x8000, 37},  // unknown kinds behave like treble
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " position " << std::hex << c.position);
        auto clef = Clef(c.kind);
        EXPECT_EQ(clef->PositionToPitch(c.position), c.pitch);
        // The way back, with the octave of the pitch (5 for the octave of middle C).
        EXPECT_EQ(clef->PitchToPosition(c.pitch, c.pitch / 7), c.position);
    }
    EXPECT_FALSE(CClefChunk::HasPitchMapping(10));
    EXPECT_FALSE(CClefChunk::HasPitchMapping(11));
    EXPECT_TRUE(CClefChunk::HasPitchMapping(9));
}

// Kinds 3, 4 and 5 share glyph 4 and differ in its position, which is where the pitch table puts
// middle C. Kinds 0 and 12 fall back to treble in all three answers; 11 has its own glyph but the
// treble tool 16447.
TEST(ClefChunk, GlyphAndPaletteToolByKind) {
    struct Case {
        int32_t kind, glyph, glyphPosition, tool;
    };
    const Case cases[] = {
        {1, 1, 0x8002, 16447},  {2, 2, 0x8006, 16448},   {3, 4, 0x8002, 16449},   {4, 4, 0x8004, 16450},
        {5, 4, 0x8006, 16451},  {6, 6, 0x8002, 16452},   {7, 7, 0x8002, 16453},   {8, 8, 0x8006, 16454},
        {9, 9, 0x8006, 16455},  {10, 10, 0x8004, 16553}, {11, 11, 0x8006, 16447}, {0, 1, 0x8002, 16447},
        {12, 1, 0x8002, 16447},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(CClefChunk::GlyphKind(c.kind), c.glyph);
        EXPECT_EQ(CClefChunk::GlyphPosition(c.kind), c.glyphPosition);
        EXPECT_EQ(Clef(c.kind)->GetCheckedTool(), c.tool);
    }
}

// Kinds 10 and 11 stay disabled even with force 1, while for kind 1 force is enough with no flag
// set. Under 0x10 tool 16455 passes and 16456 does not. Flag 0x100 accepts even tool 99.
TEST(ClefChunk, PaletteToolEnabling) {
    struct Case {
        int32_t kind;
        uint32_t flags;
        int32_t tool, force;
        bool enabled;
    };
    const Case cases[] = {
        {10, 0x100, 0, 1, false},   {11, 0x40, 0, 1, false},    {1, 0, 16490, 1, true},
        {2, 0x10, 16455, 0, true},  {2, 0x10, 16456, 0, false}, {2, 0x40, 0, 0, true},
        {2, 0x40, 16447, 0, true},  {2, 0x100, 99, 0, true},    {2, 0x10010, 0, 0, true},
        {2, 0x100000, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << std::hex << c.flags << " " << std::dec << c.tool);
        EXPECT_EQ(Clef(c.kind)->IsToolEnabled(c.flags, c.tool, c.force), c.enabled);
    }
}

TEST(ClefChunk, WidthForAUnit) {
    CClefChunk clef(1);
    // The division comes last, so only the final result is cut: 4263 / 2 = 2131. Passing true
    // halves the width, 4263 / 4 = 1065.
    EXPECT_EQ(clef.GetWidth(609, false), 609 * 7 / 2);
    EXPECT_EQ(clef.GetWidth(609, true), 609 * 7 / 4);
}

TEST(ClefChunk, DefaultTabletureTuning) {
    struct Case {
        int string, lines;
        int32_t pitch;
    };
    // Six lines are tuned twelve above five lines: 52 against 40, 76 against 64. String 5 has a
    // pitch even on five lines; indexes -1 and 6 answer 0.
    const Case cases[] = {{0, 6, 52}, {1, 6, 57}, {4, 6, 71}, {5, 6, 76}, {6, 6, 0},
                          {0, 5, 40}, {5, 5, 64}, {6, 5, 0},  {-1, 6, 0}, {2, 4, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(CClefChunk::DefaultStringPitch(c.string, c.lines), c.pitch) << c.string << " " << c.lines;
    }
    // Without a measure the clef answers the tuning of a five-line staff.
    CClefChunk clef(1);
    clef.SetKind(CClefChunk::kTablature);
    EXPECT_EQ(clef.GetStringPitch(0), 40);
    EXPECT_EQ(clef.GetStringPitch(5), 64);
}

TEST(ClefChunk, SettingAStringPitchGrowsTheTable) {
    CClefChunk clef(1);
    // Strings 0 to 2 are filled with 0 on the way to string 3. Those zeros count as stored
    // pitches, so string 1 answers 0 and not its default.
    clef.SetStringPitch(3, 64);
    EXPECT_EQ(clef.GetStringPitches(), (std::vector<int32_t>{0, 0, 0, 64}));
    EXPECT_EQ(clef.GetStringPitch(3), 64);
    EXPECT_EQ(clef.GetStringPitch(1), 0);
    EXPECT_EQ(clef.GetStringPitch(4), 59);  // beyond the table: the default tuning
    clef.SetStringPitch(-1, 50);
    EXPECT_EQ(clef.GetStringPitches().size(), 4u);
}

// The length field covers the whole record: 10 bytes of tag, length and id, 4 each for measure and
// position, 1 each for kind, hidden and count, and 3 one-byte strings make 24.
TEST(ClefChunk, RecordFromVersion585CarriesStringPitches) {
    // 'clef', length 24, id 0x31: measure 0, position 0x1000, tablature, hidden, strings 40 45 50.
    const Bytes record = {0x63, 0x6C, 0x65, 0x66, 0x00, 0x18, 0x00, 0x00, 0x00, 0x31, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0B, 0x01, 0x03, 0x28, 0x2D, 0x32};
    auto clef = ReadClef(record, 585);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetPosition(), 0x1000);
    EXPECT_EQ(clef->GetKind(), CClefChunk::kTablature);
    EXPECT_TRUE(clef->IsHidden());
    EXPECT_EQ(clef->GetStringPitches(), (std::vector<int32_t>{40, 45, 50}));

    CEnfWriter writer;
    clef->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), record);
}

TEST(ClefChunk, RecordKeepsItsMeasureLink) {
    // Measure 0x40, position 0, treble, shown, no strings.
    const Bytes record = {0x63, 0x6C, 0x65, 0x66, 0x00, 0x15, 0x00, 0x00, 0x00, 0x35, 0x00,
                          0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // The id matches the measure field of the record. Being declared before the list, the measure
    // is also destroyed after it.
    CMeasure measure(0x40);
    auto reader = ReaderOver(record, 585);
    TObjectList list;
    ASSERT_TRUE(ReadObjectStream(list, *reader));
    auto* clef = dynamic_cast<CClefChunk*>(list.GetAt(0));
    ASSERT_NE(clef, nullptr);
    // The measure claims it from the list.
    measure.ResolveLink(clef);
    EXPECT_EQ(clef->GetMeasure(), &measure);
    EXPECT_TRUE(clef->IsClaimed());
    CEnfWriter writer;
    clef->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), record);
}

TEST(ClefChunk, RecordBefore585HasNoStringList) {
    // Version 584: the body ends after the hidden flag.
    const Bytes record = {0x63, 0x6C, 0x65, 0x66, 0x00, 0x14, 0x00, 0x00, 0x00, 0x32,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    auto clef = ReadClef(record, 584);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetKind(), CClefChunk::kBass);
    EXPECT_FALSE(clef->IsHidden());
    EXPECT_TRUE(clef->GetStringPitches().empty());

    // Written in the current form: the count 0 follows.
    CEnfWriter writer;
    clef->WriteRecord(writer);
    const Bytes expected = {0x63, 0x6C, 0x65, 0x66, 0x00, 0x15, 0x00, 0x00, 0x00, 0x32, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(writer.GetBuffer(), expected);
}

TEST(ClefChunk, StringCountBeyondTheRecordEndsTheLoad) {
    // The count says 9 strings; the record holds 2 and the next record follows: the reader does not
    // read on into it.
    const Bytes records = {0x63, 0x6C, 0x65, 0x66, 0x00, 0x17, 0x00, 0x00, 0x00, 0x33, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x09, 0x28, 0x2D,  //
                           0x63, 0x6C, 0x65, 0x66, 0x00, 0x15, 0x00, 0x00, 0x00, 0x34, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // The first record is 0x17 = 23 bytes long: 21 up to and including the count, then 2 strings.
    // Nine strings would take 7 bytes from the second record.
    CEnfReader reader;
    reader.InitFromBytes(records);
    TObjectList list;
    std::string error;
    EXPECT_FALSE(ReadObjectStream(list, reader, &error));
    EXPECT_EQ(error, "Damaged score data: the record 'clef' at offset 0 ends before its contents.");
    // One damaged record fails the whole load, so the intact second clef is not delivered either.
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
