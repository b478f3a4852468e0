/*
 * Checks the set of marks and playback percents on a stem: how it is read from and written to its
 * byte form, how mark commands change it, and what playback gets from it. ReadSet and WriteSet
 * wrap a reader and a writer around one set, so a body can be read under a chosen version and
 * compared after writing. Marks are small signed numbers, in most slots -1 for above and 1 for
 * below, while percents and ornament accidentals are looked at as unsigned bytes through GetByte.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "tests/score/ScoreTestSupport.h"
#include "score/settings/PreferenceIds.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;
using A = CArticulationSet;

// The set is not initialised with Init first, so the percents the tests see come from the bytes
// and not from the defaults. If asked for, consumed receives the reader's position after the set,
// which shows how many bytes the version made it take.
CArticulationSet ReadSet(const Bytes& bytes, uint16_t version, int* consumed = nullptr) {
    auto reader = ReaderOver(bytes, version);
    CArticulationSet set;
    set.Read(*reader);
    if (consumed) *consumed = reader->GetPosition();
    return set;
}

Bytes WriteSet(const CArticulationSet& set) {
    CEnfWriter writer;
    set.Write(writer);
    return writer.GetBuffer();
}

// Staccato above, accent below, turn above, tremolo 3, up bow, sforzando; percents 25 (accent),
// 50 (staccato), 0x80|30 (tenuto off); ornament accidentals sharp and flat.
const Bytes kCurrentBody = {0xFF, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x03,
                            0xFE, 0x02, 0x19, 0x32, 0x9E, 0x80, 0x20};

TEST(ArticulationSet, ReadsCurrentBodyAndWritesItBackUnchanged) {
    int consumed = 0;
    const CArticulationSet set = ReadSet(kCurrentBody, 585, &consumed);
    EXPECT_EQ(consumed, 15);
    // Get reads a byte as signed: 0xFF gives -1 (above) and 0xFE gives -2 (up bow). GetByte leaves
    // 0x9E as it is, which is 0x80 | 30: a tenuto percent of 30 with the off bit set.
    EXPECT_EQ(set.Get(A::kStaccato), -1);
    EXPECT_EQ(set.Get(A::kAccent), 1);
    EXPECT_EQ(set.Get(A::kTurn), -1);
    EXPECT_EQ(set.Get(A::kTremolo), 3);
    EXPECT_EQ(set.Get(A::kBowing), -2);
    EXPECT_EQ(set.Get(A::kSforzato), 2);
    EXPECT_EQ(set.GetByte(A::kAccentPercent), 25);
    EXPECT_EQ(set.GetByte(A::kStaccatoPercent), 50);
    EXPECT_EQ(set.GetByte(A::kTenutoPercent), 0x9E);
    EXPECT_EQ(set.GetByte(A::kOrnamentUpper), 0x80);
    EXPECT_EQ(set.GetByte(A::kOrnamentLower), 0x20);
    EXPECT_EQ(WriteSet(set), kCurrentBody);
}

TEST(ArticulationSet, VersionGatesOfTheStemBody) {
    struct Case {
        uint16_t version;
        Bytes body;
        int consumed;
        int sforzato;
        int ornamentUpper;
    };
    // The versions sit at the edges of the gates. The closing 0xAA in the first two bodies must
    // stay unread: 12 of 13 bytes are taken at 512 and 13 of 14 at 516. Were a sforzato byte read
    // at 512, it would swallow 0x19 and the accent percent would come out as 0x32.
    const Case cases[] = {
        // Before 513: no sforzato byte, no ornament accidentals.
        {512, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x19, 0x32, 0x1E, 0xAA}, 12, 0, 0},
        // 513..516: sforzato present, no ornament accidentals.
        {516, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x19, 0x32, 0x1E, 0xAA}, 13, 1, 0},
        // From 517: everything.
        {517, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x19, 0x32, 0x1E, 0x08, 0x00}, 15, 1, 8},
    };
    for (const Case& c : cases) {
        int consumed = 0;
        const CArticulationSet set = ReadSet(c.body, c.version, &consumed);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(set.Get(A::kStaccato), -1);
        EXPECT_EQ(set.Get(A::kSforzato), c.sforzato);
        EXPECT_EQ(set.GetByte(A::kAccentPercent), 0x19);
        EXPECT_EQ(set.GetByte(A::kStaccatoPercent), 0x32);
        EXPECT_EQ(set.GetByte(A::kTenutoPercent), 0x1E);
        EXPECT_EQ(set.GetByte(A::kOrnamentUpper), c.ornamentUpper);
        // Always written in the current form.
        EXPECT_EQ(WriteSet(set).size(), 15u);
    }
}

TEST(ArticulationSet, DamagedBodyIsClampedAndTruncatedBodyFailsTheReader) {
    const CArticulationSet set =
        ReadSet({0x05, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xF0, 0x07, 0, 0, 0, 0, 0}, 585);
    // Side marks are brought to their sign: 5 becomes 1, and 0x80, which is -128, becomes -1.
    // Tremolo 9 and sforzato 7 drop to their maximum, but bowing 0xF0 (-16) becomes 0, no bowing
    // at all, rather than the nearest valid value.
    EXPECT_EQ(set.Get(A::kStaccato), 1);
    EXPECT_EQ(set.Get(A::kAccent), -1);
    EXPECT_EQ(set.Get(A::kTremolo), A::kTremoloMax);
    EXPECT_EQ(set.Get(A::kBowing), 0);
    EXPECT_EQ(set.Get(A::kSforzato), 2);

    // Two bytes are enough for the first two marks. The reader then fails without moving past the
    // end, the marks already read stay, and the rest read as 0, so a caller has to ask HasFailed.
    CEnfReader reader;
    reader.InitFromBytes({0xFF, 0x01});
    CArticulationSet truncated;
    truncated.Read(reader);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(reader.GetPosition(), 2);
    EXPECT_EQ(truncated.Get(A::kStaccato), -1);
    EXPECT_EQ(truncated.Get(A::kTremolo), 0);
}

TEST(ArticulationSet, InitClearsMarksAndTakesDefaultPercents) {
    CArticulationSet set;
    // A mark is set first so that Init has something to clear.
    set.SetMark(A::kMarkAccent, true);
    set.Init();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.GetByte(A::kStaccatoPercent), 50);
    EXPECT_EQ(set.GetByte(A::kTenutoPercent), 30);
    EXPECT_EQ(set.GetByte(A::kAccentPercent), 25);
    // The bytes hold the percents as accent, staccato, tenuto (25, 50, 30), not in the order of
    // the checks above.
    EXPECT_EQ(WriteSet(set), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 50, 30, 0, 0}));
}

TEST(ArticulationSet, InitTakesThePercentsFromTheProgramSettings) {
    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    program.AddInt(kSettingStaccatoPercent, false, 60);
    // Cut to its low byte, 300 would be 44; the expected 30 shows that the value is rejected as a
    // whole.
    program.AddInt(kSettingTenutoPercent, false, 300);  // out of a byte's range: the default
    CArticulationSet set;
    set.Init(&program);
    EXPECT_EQ(set.GetByte(A::kStaccatoPercent), 60);
    EXPECT_EQ(set.GetByte(A::kTenutoPercent), 30);
    EXPECT_EQ(set.GetByte(A::kAccentPercent), 25);  // missing
}

TEST(ArticulationSet, MarkCommands) {
    struct Case {
        int kind;
        bool above;
        A::Index index;
        int value;
    };
    // Kinds 5 to 8 are tremolo with kind - 4 strokes, so 5 gives 1 and 8 gives 4. For tremolo,
    // bowing and sforzato the value says which mark it is, not the side: down bow is -1 although
    // above is false here.
    const Case cases[] = {
        {A::kMarkStaccato, true, A::kStaccato, -1},
        {A::kMarkStaccato, false, A::kStaccato, 1},
        {A::kMarkTenuto, false, A::kTenuto, 1},
        {A::kMarkAccent, true, A::kAccent, -1},
        {A::kMarkSoftAccent, false, A::kSoftAccent, 1},
        {5, true, A::kTremolo, 1},
        {8, true, A::kTremolo, 4},
        {A::kMarkDownBow, false, A::kBowing, -1},
        {A::kMarkUpBow, false, A::kBowing, -2},
        {A::kMarkSforzando, true, A::kSforzato, 2},
        {A::kMarkSforzato, true, A::kSforzato, 1},
        {A::kMarkTurn, false, A::kTurn, 1},
        {A::kMarkMordent, true, A::kMordent, -1},
        {A::kMarkInvertedMordent, true, A::kInvertedMordent, -1},
    };
    for (const Case& c : cases) {
        CArticulationSet set;
        set.Init();
        set.SetMark(c.kind, c.above);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(set.Get(c.index), c.value);
    }

    CArticulationSet unchanged;
    unchanged.Init();
    // Kinds 16 and 0 name no mark, and SetMark leaves the set as it was.
    unchanged.SetMark(16, true);
    unchanged.SetMark(0, true);
    EXPECT_TRUE(unchanged.IsEmpty());
}

TEST(ArticulationSet, OrnamentsReplaceEachOtherAndTheirAccidentals) {
    CArticulationSet set;
    set.Init();
    set.SetMark(A::kMarkTurn, true);
    // Set stores the value in the slot directly, whereas SetMark also clears what the new mark
    // excludes: the mordent below removes the turn and both accidentals that belonged to it.
    set.Set(A::kOrnamentUpper, 0x80);
    set.Set(A::kOrnamentLower, 0x20);
    set.SetMark(A::kMarkMordent, false);
    EXPECT_EQ(set.Get(A::kTurn), 0);
    EXPECT_EQ(set.Get(A::kMordent), 1);
    EXPECT_EQ(set.Get(A::kOrnamentUpper), 0);
    EXPECT_EQ(set.Get(A::kOrnamentLower), 0);

    // Down bow twice stays down bow; up bow replaces it.
    set.SetMark(A::kMarkDownBow, true);
    set.SetMark(A::kMarkDownBow, true);
    EXPECT_EQ(set.Get(A::kBowing), -1);
    set.SetMark(A::kMarkUpBow, true);
    EXPECT_EQ(set.Get(A::kBowing), -2);
}

TEST(ArticulationSet, AboveAndBelowMarks) {
    CArticulationSet set;
    set.Init();
    EXPECT_FALSE(set.HasAboveMarks());
    EXPECT_FALSE(set.HasBelowMarks());

    // Values after these calls: staccato -1, accent 1, bowing -2, sforzato 1 and, from kind 6,
    // tremolo 2.
    set.SetMark(A::kMarkStaccato, true);
    set.SetMark(A::kMarkAccent, false);
    set.SetMark(A::kMarkUpBow, false);
    set.SetMark(A::kMarkSforzato, false);
    set.SetMark(6, false);
    EXPECT_TRUE(set.HasAboveMarks());
    EXPECT_TRUE(set.HasBelowMarks());

    // Each clearing works on its own copy, so both start from the full set. Sforzato counts as
    // above, so ClearAboveMarks has to remove it as well as the staccato, while ClearBelowMarks
    // leaves it.
    CArticulationSet above = set;
    above.ClearAboveMarks();
    EXPECT_FALSE(above.HasAboveMarks());
    EXPECT_EQ(above.Get(A::kAccent), 1);
    EXPECT_EQ(above.Get(A::kTremolo), 2);

    CArticulationSet below = set;
    below.ClearBelowMarks();
    EXPECT_FALSE(below.HasBelowMarks());
    EXPECT_EQ(below.Get(A::kStaccato), -1);
    EXPECT_EQ(below.Get(A::kBowing), -2);
    EXPECT_EQ(below.Get(A::kSforzato), 1);

    // A sforzato mark alone counts as above; tremolo strokes count for neither side.
    CArticulationSet sf;
    sf.Init();
    sf.SetMark(A::kMarkSforzando, false);
    EXPECT_TRUE(sf.HasAboveMarks());
    CArticulationSet tremolo;
    tremolo.SetMark(A::kMarkTremolo4, true);
    EXPECT_FALSE(tremolo.HasAboveMarks());
    EXPECT_FALSE(tremolo.HasBelowMarks());
}

TEST(ArticulationSet, PlaybackValuesAndGroupOrder) {
    CArticulationSet set;
    set.Init();
    // 0x80 | 25 is 153: the percent is kept but switched off by the high bit, and playback gets -1
    // for it. This must come after Init, which would put back the plain 25.
    set.Set(A::kAccentPercent, 0x80 | 25);
    set.SetMark(A::kMarkTurn, true);
    set.SetMark(A::kMarkTremolo1, true);
    set.SetMark(A::kMarkStaccato, true);
    set.SetMark(A::kMarkSforzato, true);
    set.SetMark(A::kMarkAccent, true);
    EXPECT_EQ(set.AccentVelocityPercent(), -1);
    EXPECT_EQ(set.StaccatoLengthPercent(), 50);
    EXPECT_EQ(set.TenutoLengthPercent(), 30);
    using G = A::MidiGroup;
    // The marks were set from turn to accent and come back the other way round, so the order
    // belongs to the groups and not to the calls. The accent is listed although its percent is
    // off.
    EXPECT_EQ(set.GetMidiGroups(),
              (std::vector<G>{G::kAccent, G::kSforzato, G::kStaccato, G::kTremolo, G::kTurn}));

    // Sforzando and sforzato share one slot (2 and 1), so the new mark replaces the old one and
    // the group keeps its place at index 1.
    set.SetMark(A::kMarkSforzando, true);
    EXPECT_EQ(set.GetMidiGroups()[1], G::kSforzando);
}

}  // namespace
