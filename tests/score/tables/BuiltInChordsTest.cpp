/*
 * Checks the built-in guitar chord library by working out which notes each diagram sounds and
 * comparing them with the chord its label names. SoundingNotes turns the string words into MIDI
 * notes, RootPitchClass turns the root code into a pitch class, and ChordTones supplies the
 * intervals allowed and required for a label. Further tests pin the first chord word for word and
 * compare the installed data file with the built-in copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/DataFiles.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChordFile.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

// Open strings of standard tuning, low E first, as MIDI notes.
constexpr int kTuning[6] = {40, 45, 50, 55, 59, 64};

// The low six bits hold the letter, 1 for C up to 7 for B, and the flags shift it by a semitone.
// Adding 12 before the remainder handles the wrap: C flat is 0 - 1 = -1 and becomes 11, B sharp is
// 12 and becomes 0. An invalid letter gives -1.
int RootPitchClass(uint8_t code) {
    constexpr int kLetters[8] = {-1, 0, 2, 4, 5, 7, 9, 11};
    const int letter = code & 0x3F;
    if (letter < 1 || letter > 7) return -1;
    int pc = kLetters[letter];
    if (code & CGuitarChunkData::kSharp) ++pc;
    if (code & CGuitarChunkData::kFlat) --pc;
    return (pc + 12) % 12;
}

struct TChordTones {
    std::set<int> tones;     // every tone the chord may sound, in semitones above the root
    std::set<int> defining;  // tones without which the chord is another chord
};

// Chord tones by label (tonality, extension, augmentation).
const std::map<std::tuple<std::string, std::string, std::string>, TChordTones>& ChordTones() {
    // Where a chord may leave out its fifth, 7 is in the first set but not in the second. A 7
    // chord may sound {0, 4, 7, 10} but is still complete with {0, 4, 10}.
    static const std::map<std::tuple<std::string, std::string, std::string>, TChordTones> table = {
        {{"", "", ""}, {{0, 4, 7}, {0, 4, 7}}},
        {{"m", "", ""}, {{0, 3, 7}, {0, 3, 7}}},
        {{"", "6", ""}, {{0, 4, 7, 9}, {0, 4, 9}}},
        {{"m", "6", ""}, {{0, 3, 7, 9}, {0, 3, 9}}},
        {{"", "7", ""}, {{0, 4, 7, 10}, {0, 4, 10}}},
        {{"M", "7", ""}, {{0, 4, 7, 11}, {0, 4, 11}}},
        {{"m", "7", ""}, {{0, 3, 7, 10}, {0, 3, 10}}},
        {{"m", "7", "(b5)"}, {{0, 3, 6, 10}, {0, 3, 6, 10}}},
        {{"dim", "", ""}, {{0, 3, 6}, {0, 3, 6}}},
        {{"dim", "7", ""}, {{0, 3, 6, 9}, {0, 3, 6, 9}}},
        {{"aug", "", ""}, {{0, 4, 8}, {0, 4, 8}}},
        {{"", "", "sus"}, {{0, 5, 7}, {0, 5, 7}}},
        {{"", "7", "sus"}, {{0, 5, 7, 10}, {0, 5, 10}}},
        {{"", "9", ""}, {{0, 2, 4, 7, 10}, {0, 2, 4, 10}}},
        {{"", "11", ""}, {{0, 2, 5, 7, 10}, {0, 5, 10}}},
        {{"", "13", ""}, {{0, 2, 4, 7, 9, 10}, {0, 4, 9, 10}}},
        {{"", "7", "(b5)"}, {{0, 4, 6, 10}, {0, 4, 6, 10}}},
        {{"", "7", "(#5)"}, {{0, 4, 8, 10}, {0, 4, 8, 10}}},
        {{"", "7", "-9"}, {{0, 1, 4, 7, 10}, {0, 1, 4, 10}}},
    };
    return table;
}

// The MIDI notes a diagram sounds, low string first: a marker sounds its row (row 0 the open
// string), a string under a barre without a marker of its own sounds the barre's row.
std::vector<int> SoundingNotes(const CGuitarChunkData& chord) {
    const int top = chord.GetPositionFret();
    // Row 1 lies at the diagram's position fret: with position 5, row 3 is fret 7. Row 0 stays the
    // open string whatever the position.
    const auto fretOfRow = [top](int row) { return row == 0 ? 0 : top + row - 1; };
    std::vector<int> barreFret(6, -1);
    for (int s = 0; s < 6; ++s) {
        const uint16_t w = chord.strings[s];
        if (w & CGuitarChunkData::kBarre) {
            // A barre starts at its own string; the top four bits give its last string and the
            // next four its row. The end is capped at 5 because there are six strings here.
            for (int t = s; t <= std::min((w >> 12) & 0xF, 5); ++t) barreFret[t] = fretOfRow((w >> 8) & 0xF);
        }
    }
    std::vector<int> notes;
    for (int s = 0; s < 6; ++s) {
        const uint16_t w = chord.strings[s];
        // Muting is tested first, so a muted string stays silent even under a barre.
        if (w & CGuitarChunkData::kMuted) continue;
        if (w & CGuitarChunkData::kMarker) {
            // When a string has both a marker and a barre, the higher fret determines the note.
            notes.push_back(kTuning[s] + std::max(fretOfRow(w & 0xF), barreFret[s]));
        } else if (barreFret[s] >= 0) {
            notes.push_back(kTuning[s] + barreFret[s]);
        }
    }
    return notes;
}

CGuchLibrary BuiltIn() {
    CGuchLibrary library;
    // An ASSERT cannot be used in a function that returns a value, so a wrong count is reported
    // here and the caller goes on with what was loaded.
    EXPECT_EQ(library.LoadBuiltIn(CGuchLibrary::kBuiltInResource), 570);
    return library;
}

TEST(BuiltInChordsTest, FirstChordIsOpenCMajor) {
    const CGuitarChunkData c = BuiltIn().GetChords().at(0);
    EXPECT_EQ(c.root, 1);
    EXPECT_EQ(c.bass, 0);
    EXPECT_EQ(c.GetTonality(), "");
    EXPECT_EQ(c.GetExtension(), "");
    EXPECT_EQ(c.GetAugmentation(), "");
    EXPECT_EQ(c.frame, 0x65);
    EXPECT_EQ(c.position, 0x81);
    const std::vector<uint16_t> words(c.strings.begin(), c.strings.begin() + 6);
    // Read from the low string: silent, then rows 3, 2, 0, 1 and 0. From position 1 that gives the
    // notes 48, 52, 55, 60 and 64, which are C, E, G, C and E.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0000, 0x0013, 0x0012, 0x0010, 0x0011, 0x0010}));
    for (int s = 6; s < 16; ++s) EXPECT_EQ(c.strings[s], 0);
}

TEST(BuiltInChordsTest, EveryChordSoundsItsOwnTonesOverItsRoot) {
    const CGuchLibrary library = BuiltIn();
    std::map<std::string, int> primaries;
    std::set<int> roots;
    for (const CGuitarChunkData& chord : library.GetChords()) {
        const auto label =
            std::make_tuple(chord.GetTonality(), chord.GetExtension(), chord.GetAugmentation());
        // The key uses the root code and not the pitch class, so C sharp and D flat are counted as
        // separate chords.
        const std::string name = std::to_string(chord.root) + "|" + std::get<0>(label) + "|" +
                                 std::get<1>(label) + "|" + std::get<2>(label);
        const auto tones = ChordTones().find(label);
        ASSERT_NE(tones, ChordTones().end()) << name;
        const int root = RootPitchClass(chord.root);
        ASSERT_GE(root, 0) << name;
        roots.insert(root);
        EXPECT_EQ(chord.frame, 0x65) << name;
        EXPECT_GE(chord.GetPositionFret(), 1) << name;
        EXPECT_LE(chord.GetPositionFret(), 12) << name;

        const std::vector<int> notes = SoundingNotes(chord);
        ASSERT_GE(notes.size(), 4u) << name;
        // Notes come low string first, so the front one is the bass.
        EXPECT_EQ(notes.front() % 12, root) << name << ": the root is in the bass";
        std::set<int> sounding;
        for (int note : notes) {
            // Reduces each note to semitones above the root: note 52 over root C gives 4, the
            // major third.
            const int interval = ((note - root) % 12 + 12) % 12;
            EXPECT_TRUE(tones->second.tones.count(interval)) << name << " sounds interval " << interval;
            sounding.insert(interval);
        }
        // The loop above rejects foreign tones; this one rejects a diagram that lacks a tone the
        // chord needs.
        for (int tone : tones->second.defining)
            EXPECT_TRUE(sounding.count(tone)) << name << " lacks " << tone;
        if (chord.IsPrimary()) ++primaries[name];
    }
    EXPECT_EQ(roots.size(), 12u);
    // Every label has exactly one primary fingering.
    EXPECT_EQ(primaries.size(), 18u * ChordTones().size());
    for (const auto& [name, count] : primaries) EXPECT_EQ(count, 1) << name;
}

TEST(BuiltInChordsTest, InstalledLibraryHoldsTheBuiltInChords) {
    // The build places the data files beside the test program.
    unsetenv("QUAVERTINE_DATA_DIR");
    const std::string installed = qv::FindDataFile(CGuchLibrary::kInstalledFileName);
    ASSERT_EQ(installed, qv::GetProgramFolder() + "chords.dat");
    CGuchLibrary library;
    ASSERT_EQ(library.ReadLibraryFile(installed), 570);
    EXPECT_EQ(library.GetChords(), BuiltIn().GetChords());
}

}  // namespace
