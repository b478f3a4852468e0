/*
 * Checks two lookup tables used for notation: the spelling of a MIDI pitch in a key, and the beam
 * group count of a time signature. The spelling cases are run as parameters against
 * SpellMidiPitch, and one of them is repeated through PitchSpelling::Spell to show that the score
 * gets the same answer. The beam tests cover the shared lookup, then the defaults of a table of
 * their own.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "midi/fromscore/PitchSpellingTable.h"
#include "score/symbols/notes/BeamGroupTable.h"
#include "score/symbols/notes/PitchSpelling.h"

namespace {

constexpr int32_t kFlats = 32;
constexpr int32_t kSharps = 128;

// The first three fields go in, the last three are expected. Steps count from 0 for C to 6 for B,
// and the octave is the pitch divided by 12: 61 gives 5.
struct TSpellCase {
    int32_t pitch;
    int32_t kind;
    int32_t count;
    int32_t octave;
    int32_t step;
    int32_t alteration;
};

class PitchSpellingTableTest : public ::testing::TestWithParam<TSpellCase> {};

TEST_P(PitchSpellingTableTest, SpellsThePitchInTheKey) {
    const TSpellCase& c = GetParam();
    // No case expects -1, so an output the function leaves unwritten fails the test.
    int32_t octave = -1, step = -1, alteration = -1;
    SpellMidiPitch(c.pitch, c.kind, c.count, octave, step, alteration);
    EXPECT_EQ(octave, c.octave);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(alteration, c.alteration);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PitchSpellingTableTest,
    ::testing::Values(TSpellCase{61, kSharps, 1, 5, 0, 128},  // C#
                      TSpellCase{61, kFlats, 1, 5, 0, 128},   // C# in F as well
                      TSpellCase{61, 0, 0, 5, 1, 32},         // Db
                      TSpellCase{68, 0, 0, 5, 4, 128},        // G#
                      TSpellCase{68, kSharps, 1, 5, 5, 32},   // Ab
                      TSpellCase{68, 5, 4, 5, 4, 128},        // another kind reads the plain column
                      TSpellCase{60, kFlats, 7, 5, 1, 48},    // Dbb in seven flats
                      TSpellCase{62, kSharps, 6, 5, 0, 192},  // Cx in six sharps
                      TSpellCase{71, kFlats, 7, 5, 0, 32},    // Cb keeps the sounding octave
                      TSpellCase{60, kSharps, 4, 5, 6, 128},  // B# likewise
                      TSpellCase{69, kSharps, 7, 5, 4, 192},  // Gx
                      TSpellCase{61, kSharps, 40, 5, 0, 128},  // an impossible count is clamped
                      TSpellCase{-5, 0, 0, 0, 0, 0}));         // a negative pitch is C of octave 0

TEST(PitchSpellingTableInit, TheScoreSpellsThroughTheTable) {
    const PitchSpelling::TSpelling spelled = PitchSpelling::Spell(68, kSharps, 1);
    EXPECT_EQ(spelled.step, 5);
    EXPECT_EQ(spelled.accidental, 32);
}

TEST(BeamGroupTableTest, LookupFollowsTheTable) {
    struct TCase {
        int32_t numerator, denominator, count;
    };
    for (const TCase& c : {TCase{4, 4, 1}, TCase{6, 4, 3}, TCase{5, 4, 2}, TCase{2, 2, 1}, TCase{6, 8, 3},
                           TCase{4, 8, 2}, TCase{5, 8, 3}, TCase{7, 8, 3}, TCase{3, 16, 2}, TCase{0, 0, 2}}) {
        EXPECT_EQ(LookupBeamGroup(c.numerator, c.denominator), c.count) << c.numerator << "/" << c.denominator;
    }
}

TEST(BeamGroupTableTest, SetCountCreatesTheInnerMapWithTheCountAsDefault) {
    CBeamGroupTable table;
    // The first count stored for denominator 32 also becomes that denominator's default, so 6/32
    // answers 7 without an entry.
    table.SetCount(5, 32, 7);
    EXPECT_EQ(table.Lookup(5, 32), 7);
    EXPECT_EQ(table.Lookup(6, 32), 7);
    table.SetDefault(32, 4);
    // Changing the default moves 6/32 to 4, while 5/32 keeps its stored 7.
    EXPECT_EQ(table.Lookup(6, 32), 4);
    EXPECT_EQ(table.Lookup(5, 32), 7);
    // Nothing was stored for denominator 64, so the outer default answers.
    EXPECT_EQ(table.Lookup(5, 64), CBeamGroupTable::kOuterDefault);
}

}  // namespace
