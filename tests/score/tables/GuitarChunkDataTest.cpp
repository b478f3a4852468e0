/*
 * Pins down the 56-byte chord record of a guitar chunk and the comparisons that order chords.
 * Label builds a record from chord parts, the layout test sends one through ToBytes and back
 * through FromBytes, and the rest compare roots, labels and fingerings, each by a function of its
 * own.
 */
#include <gtest/gtest.h>

#include <string>

#include "score/tables/GuitarChunkData.h"

namespace {

// A root or bass byte is a note number with an accidental flag or'ed in, so C sharp is 1 | 0x40 =
// 0x41.
constexpr uint8_t kC = 1, kD = 2, kE = 3, kB = 7;
constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;

// Gives every label the same frame and position, so that a fingering difference comes only from
// what a test changes afterwards.
CGuitarChunkData Label(uint8_t root, const std::string& tonality = "", const std::string& extension = "",
                       const std::string& augmentation = "", uint8_t bass = 0) {
    CGuitarChunkData c;
    c.root = root;
    c.bass = bass;
    c.SetTonality(tonality);
    c.SetExtension(extension);
    c.SetAugmentation(augmentation);
    c.frame = 0x65;
    c.position = 1;
    return c;
}

TEST(GuitarChunkDataTest, RecordLayoutIsLittleEndianAndFixed) {
    CGuitarChunkData c = Label(kC | kSharp, "min", "7", "(b5)", kE);
    c.position = 0x83;
    // The first and last of 16 two-byte words: word 15 lies at 24 + 2 * 15 = 54, low byte first,
    // and ends the record at byte 55.
    c.strings[0] = 0x5293;
    c.strings[15] = 0xABCD;
    const auto bytes = c.ToBytes();
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), "min");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[6])), "7");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[12])), "(b5)");
    EXPECT_EQ(bytes[22], 0x65);
    EXPECT_EQ(bytes[23], 0x83);
    EXPECT_EQ(bytes[24], 0x93);
    EXPECT_EQ(bytes[25], 0x52);
    EXPECT_EQ(bytes[54], 0xCD);
    EXPECT_EQ(bytes[55], 0xAB);
    EXPECT_EQ(CGuitarChunkData::FromBytes(bytes.data()), c);

    // Texts that fill their fields are read back terminated.
    std::array<uint8_t, 56> full{};
    // Leaves no zero byte in the text fields of 4, 6 and 10 bytes, so the last byte of each has to
    // give way to the terminator: 3, 5 and 9 characters remain.
    for (int i = 2; i < 22; ++i) full[i] = 'x';
    const CGuitarChunkData read = CGuitarChunkData::FromBytes(full.data());
    EXPECT_EQ(read.GetTonality(), "xxx");
    EXPECT_EQ(read.GetExtension(), "xxxxx");
    EXPECT_EQ(read.GetAugmentation(), "xxxxxxxxx");
}

TEST(GuitarChunkDataTest, RootsSortNaturalsThenSharpsThenFlats) {
    EXPECT_LT(CompareChordRoot(0, kC), 0);
    EXPECT_LT(CompareChordRoot(kC, kD), 0);
    // The accidental outranks the letter: C sharp follows B although note 1 is below note 7.
    EXPECT_GT(CompareChordRoot(kC | kSharp, kB), 0);
    EXPECT_LT(CompareChordRoot(kC | kSharp, kD | kFlat), 0);
    EXPECT_LT(CompareChordRoot(kB | kSharp, kC | kFlat), 0);
    EXPECT_EQ(CompareChordRoot(kD | kFlat, kD | kFlat), 0);
}

TEST(GuitarChunkDataTest, LabelComparison) {
    struct TCase {
        const char* what;
        CGuitarChunkData a, b;
        int expected;
    };
    // An empty tonality counts as maj only while no extension follows: C equals Cmaj, whereas C7
    // and Cmaj7 differ.
    const TCase cases[] = {
        {"bare major equals maj", Label(kC), Label(kC, "maj"), 0},
        {"M is maj", Label(kC, "M", "7"), Label(kC, "maj", "7"), 0},
        {"m is min", Label(kC, "m"), Label(kC, "min"), 0},
        {"mi is min", Label(kC, "mi", "7"), Label(kC, "min", "7"), 0},
        {"a bare major with an extension does not equal maj", Label(kC, "", "7"), Label(kC, "maj", "7"), -1},
        {"tonality is case-sensitive", Label(kC, "Dim"), Label(kC, "dim"), -1},
        {"augmentation ignores case", Label(kC, "", "7", "SUS"), Label(kC, "", "7", "sus"), 0},
        {"extension decides", Label(kC, "", "7"), Label(kC, "", "9"), -1},
        {"C sharp after B", Label(kC | kSharp), Label(kB), 1},
        {"C sharp before D flat", Label(kC | kSharp), Label(kD | kFlat), -1},
        {"no bass before bass E", Label(kC), Label(kC, "", "", "", kE), -1},
        {"bass decides last", Label(kC, "m", "", "", kE), Label(kC, "m", "", "", kE | kFlat), -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CompareChordLabel(c.a, c.b), c.expected) << c.what;
        // Swapping the sides must give exactly the opposite sign, as a sort needs.
        EXPECT_EQ(CompareChordLabel(c.b, c.a), -c.expected) << c.what;
    }
}

TEST(GuitarChunkDataTest, FingeringsCompareWithoutThePrimaryMark) {
    CGuitarChunkData a = Label(kC);
    a.strings = {0, 0x13, 0x12, 0x10, 0x11, 0x10};
    CGuitarChunkData b = a;
    b.SetPrimary(true);
    EXPECT_EQ(CompareChordFingering(a, b), 0);
    b.strings[5] = 0x13;
    EXPECT_LT(CompareChordFingering(a, b), 0);
    b = a;
    b.position = 3;
    EXPECT_LT(CompareChordFingering(a, b), 0);
    b = a;
    b.frame = 0x55;
    EXPECT_GT(CompareChordFingering(a, b), 0);
    // Words past the string count do not count.
    b = a;
    b.strings[6] = 0x11;
    EXPECT_EQ(CompareChordFingering(a, b), 0);

    // Sorting puts the primary fingering of a label first.
    b = a;
    // Position 3 alone would put b after a, so only the primary mark can bring it to the front.
    b.position = 3;
    b.SetPrimary(true);
    EXPECT_GT(CompareChordsForSort(a, b), 0);
}

}  // namespace
