/*
 * Checks a library of guitar chord fingerings: its files in versions 0 to 3, searching and
 * sorting, and the packed form of a chord list. Library files are laid out record by record in a
 * sandbox folder, read, and compared by return value, chord count and the message boxes shown. The
 * fixture catches those messages in a vector, so a test can tell a silent refusal from a reported
 * one. Chords with different spellings of the same tonality count as one label, and searching,
 * counting and sorting depend on that.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChordFile.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using qvtest::TLeBytes;

// Roots are numbered by letter from C = 1, which puts G at 5 and A at 6.
constexpr uint8_t kChordC = 1, kChordD = 2, kChordE = 3, kG = 5, kA = 6;

// A chord record laid out field by field.
void AppendGuchRecord(TLeBytes& b, uint8_t root, const std::string& tonality, const std::string& extension,
                      uint8_t position, std::vector<uint16_t> words, uint8_t frame = 0x65) {
    // A record takes 56 bytes: 24 for root, texts, frame and position, then 16 words for the
    // strings. The upper four bits of the frame give the number of strings, so 0x65 has six and
    // 0x45 has four.
    b.U8(root).U8(0).Field(tonality, 4).Field(extension, 6).Field("", 10).U8(frame).U8(position);
    // The file stores 16 words whatever the number of strings, so shorter lists are filled up with
    // 0.
    words.resize(16, 0);
    for (uint16_t w : words) b.U16(w);
}

TLeBytes GuchHeader(const std::string& magic, uint32_t version, uint32_t count) {
    TLeBytes b;
    b.Text(magic).U32(version).U32(count);
    return b;
}

CGuitarChunkData Chord(uint8_t root, const std::string& tonality, uint8_t position,
                       std::vector<uint16_t> words) {
    CGuitarChunkData c;
    c.root = root;
    c.SetTonality(tonality);
    c.frame = 0x65;
    c.position = position;
    // The words are copied without a check against the size of the array. Callers here pass six
    // words at most.
    for (size_t i = 0; i < words.size(); ++i) c.strings[i] = words[i];
    return c;
}

class GuchLibraryTest : public qvtest::TDataFoldersSandbox {
protected:
    void SetUp() override {
        TDataFoldersSandbox::SetUp();
        // The sink answers OK in place of a user and notes the message number. It also checks the
        // icon: message 0 comes with the error icon, the numbered ones with the warning icon.
        QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned flags) {
            messages_.push_back(id);
            EXPECT_EQ(flags & qvmb::kIconMask, id == 0 ? qvmb::kIconError : qvmb::kIconWarning);
            return qvmb::kIdOk;
        });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be taken out before the fixture is
        // destroyed.
        QvSetMessageBoxSink({});
        TDataFoldersSandbox::TearDown();
    }
    std::string Write(const std::string& name, const TLeBytes& bytes) {
        const std::string path = Folder() / name;
        qvtest::WriteFile(path, bytes.Get());
        return path;
    }

    std::vector<unsigned> messages_;
};

TEST_F(GuchLibraryTest, ReadsEveryVersionMovingOldBarresUp) {
    struct TCase {
        uint32_t version;
        uint16_t barreWord;
    };
    // Files before version 2 keep a barre one row lower than later ones. Reading takes 0x0100 off
    // the word, which turns 0x5293 into 0x5193; words without a barre, such as 0x0013, stay as
    // they are.
    for (const TCase& c : {TCase{0, 0x5193}, TCase{1, 0x5193}, TCase{2, 0x5293}, TCase{3, 0x5293}}) {
        TLeBytes file = GuchHeader("glib", c.version, 2);
        for (int i = 0; i < 2; ++i) {
            // Versions below 3 have 14 more bytes before each record. The tonality of the second
            // chord is checked below because it comes out right only if both gaps were skipped.
            if (c.version < 3) file.Zeros(14);
            AppendGuchRecord(file, i == 0 ? kChordC : kChordD, i == 0 ? "" : "m", "", 0x83,
                             {0x0000, 0x5293, 0x0013, 0x0013, 0x0012, 0x0010});
        }
        CGuchLibrary library;
        ASSERT_EQ(library.ReadLibraryFile(Write("v.GCL", file)), 2) << c.version;
        const CGuitarChunkData& chord = library.GetChords()[0];
        EXPECT_EQ(chord.strings[1], c.barreWord) << c.version;
        EXPECT_EQ(chord.strings[2], 0x0013) << c.version;
        EXPECT_EQ(chord.position, 0x83) << c.version;
        EXPECT_EQ(library.GetChords()[1].GetTonality(), "m") << c.version;
    }
    // A barre on row 0 or a word past the string count is left alone.
    TLeBytes file = GuchHeader("glib", 1, 1).Zeros(14);
    // Taking 0x0100 off 0x5083 would borrow from the top digit and give 0x4F83, so row 0 must
    // stay. Frame 0x45 has strings 0 to 3, which puts the word at index 4 outside the chord.
    AppendGuchRecord(file, kChordC, "", "", 1, {0x5083, 0, 0, 0, 0x5283, 0, 0, 0}, 0x45);
    CGuchLibrary library;
    ASSERT_EQ(library.ReadLibraryFile(Write("row0.GCL", file)), 1);
    EXPECT_EQ(library.GetChords()[0].strings[0], 0x5083);
    EXPECT_EQ(library.GetChords()[0].strings[4], 0x5283);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GuchLibraryTest, ForeignFilesGiveMessage161AndTheBuiltInLibrary) {
    TLeBytes upper = GuchHeader("GLIB", 3, 1);
    AppendGuchRecord(upper, kChordC, "", "", 1, {});
    TLeBytes newer = GuchHeader("glib", 4, 1);
    AppendGuchRecord(newer, kChordC, "", "", 1, {});
    for (const TLeBytes* bytes : std::initializer_list<const TLeBytes*>{&upper, &newer}) {
        messages_.clear();
        CGuchLibrary library;
        // The chord added beforehand must not survive: a foreign file returns -1 and leaves the
        // 570 chords of the built-in library.
        library.AddChord(Chord(kA, "", 1, {}));
        EXPECT_EQ(library.ReadLibraryFile(Write("foreign.GCL", *bytes)), -1);
        EXPECT_EQ(messages_, std::vector<unsigned>{161});
        EXPECT_EQ(library.GetCount(), 570);
    }
}

TEST_F(GuchLibraryTest, ShortAndTruncatedFiles) {
    struct TCase {
        const char* what;
        TLeBytes bytes;
        int result;
        int count;
    };
    TLeBytes cutNew = GuchHeader("glib", 3, 3);
    AppendGuchRecord(cutNew, kChordC, "", "", 1, {});
    AppendGuchRecord(cutNew, kChordD, "", "", 1, {});
    TLeBytes cutOld = GuchHeader("glib", 2, 3);
    for (int i = 0; i < 2; ++i) {
        cutOld.Zeros(14);
        AppendGuchRecord(cutOld, kChordE, "", "", 1, {});
    }
    // A record of an old version needs 14 + 56 = 70 bytes. The third one gets 30, so two whole
    // chords remain.
    cutOld.Zeros(30);
    TLeBytes negative = GuchHeader("glib", 3, 0xFFFFFFFF);
    AppendGuchRecord(negative, kChordC, "", "", 1, {});
    // Version 3 is read as a whole: if the promised chords are not all there, none is kept. Older
    // versions are read one record at a time and keep what came before the cut. The count is
    // signed, so 0xFFFFFFFF is -1 and gives an empty library even though a record follows.
    const TCase cases[] = {
        {"header cut", TLeBytes().Text("glib").U32(3), -1, 7},
        {"empty library", GuchHeader("glib", 3, 0), 0, 0},
        {"version 3 promising more", cutNew, 0, 0},
        {"version 3 promising absurdly many", GuchHeader("glib", 3, 0x7FFFFFFF), 0, 0},
        {"negative count", negative, 0, 0},
        {"old version promising more", cutOld, 2, 2},
        {"old version promising absurdly many", GuchHeader("glib", 0, 0x7FFFFFFF), 0, 0},
    };
    for (const TCase& c : cases) {
        CGuchLibrary library;
        // Seven chords are in place before reading, so a count of 7 means the library was left
        // alone and 0 means it was emptied. The cut header is the case that leaves it alone.
        for (int i = 0; i < 7; ++i) library.AddChord(Chord(kG, "", 1, {}));
        EXPECT_EQ(library.ReadLibraryFile(Write("cut.GCL", c.bytes)), c.result) << c.what;
        EXPECT_EQ(library.GetCount(), c.count) << c.what;
    }
    CGuchLibrary library;
    // A missing file gives -1 like a foreign one, but without a message and without the built-in
    // chords.
    EXPECT_EQ(library.ReadLibraryFile(Folder() / "missing.GCL"), -1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GuchLibraryTest, WritesVersion3) {
    CGuchLibrary library;
    library.AddChord(Chord(kChordC, "", 0x81, {0x0000, 0x0013, 0x0012, 0x0010, 0x0011, 0x0010}));
    library.AddChord(Chord(kA, "m", 0x05, {0x5191, 0x13, 0x13, 0x11, 0x11, 0x11}));
    const std::string path = Folder() / "out.GCL";
    EXPECT_EQ(library.WriteLibraryFile(path), 0);
    TLeBytes expected = GuchHeader("glib", 3, 2);
    AppendGuchRecord(expected, kChordC, "", "", 0x81, {0x0000, 0x0013, 0x0012, 0x0010, 0x0011, 0x0010});
    AppendGuchRecord(expected, kA, "m", "", 0x05, {0x5191, 0x13, 0x13, 0x11, 0x11, 0x11});
    EXPECT_EQ(qvtest::ReadFile(path), expected.Get());

    // The folder does not exist and the file cannot be written. The return value is 0 here too;
    // the failure shows in message 0.
    EXPECT_EQ(library.WriteLibraryFile(Folder() / "no folder/out.GCL"), 0);
    EXPECT_EQ(messages_, std::vector<unsigned>{0});
}

TEST_F(GuchLibraryTest, LabelsFindTheirPrimaryFingeringAfterSorting) {
    CGuchLibrary library;
    library.AddChord(Chord(kChordD, "", 1, {0, 0, 0x10, 0x12, 0x13, 0x12}));
    library.AddChord(Chord(kChordC, "", 1, {0, 0x13, 0x12, 0x10, 0x11, 0x10}));
    library.AddChord(Chord(kChordC, "maj", 3, {0, 0x11, 0x13, 0x13, 0x13, 0x11}));
    library.AddChord(Chord(kChordC, "M", 8, {0x11, 0x13, 0x13, 0x12, 0x11, 0x11}));
    library.AddChord(Chord(kChordC, "m", 3, {0, 0x11, 0x13, 0x13, 0x12, 0x11}));

    int ordinal = 0;
    // An empty tonality, "maj" and "M" are one label, so C major has three fingerings. Index 2 is
    // the second of them, hence ordinal 1.
    EXPECT_EQ(library.CountSameLabel(2, ordinal), 3);
    EXPECT_EQ(ordinal, 1);
    // An index outside the library counts 0 and sets the ordinal to -1 instead of throwing.
    EXPECT_EQ(library.CountSameLabel(9, ordinal), 0);
    EXPECT_EQ(ordinal, -1);

    // Returns the number of fingerings that share the label. Sorting then puts the primary one
    // first within its label, so the fingering at fret 3 moves ahead of the one at fret 1.
    EXPECT_EQ(library.SetPrimary(2), 3);
    EXPECT_EQ(library.SortChords(), 5);
    const CGuitarChunkData cMajor = Chord(kChordC, "", 1, {});
    const int first = library.FindChord(cMajor, 0);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(library.GetChords()[0].GetPositionFret(), 3);
    EXPECT_TRUE(library.GetChords()[0].IsPrimary());
    EXPECT_FALSE(library.GetChords()[1].IsPrimary());
    EXPECT_EQ(library.CountSameLabel(first, ordinal), 3);
    EXPECT_EQ(ordinal, 0);
    // C minor stored as "m" answers a chord asking for "min".
    EXPECT_EQ(library.FindChord(Chord(kChordC, "min", 1, {}), 0), 3);
    EXPECT_EQ(library.GetChords()[4].root, kChordD);

    // An exact match also compares the fingering but still treats "maj" and "M" as equal. The next
    // line differs in its last string, 0x12 instead of 0x11, and finds nothing.
    EXPECT_EQ(library.FindExact(Chord(kChordC, "maj", 8, {0x11, 0x13, 0x13, 0x12, 0x11, 0x11})), 2);
    EXPECT_EQ(library.FindExact(Chord(kChordC, "", 8, {0x11, 0x13, 0x13, 0x12, 0x11, 0x12})), -1);

    CGuitarChunkData copy;
    EXPECT_EQ(library.GetChord(4, copy), 4);
    EXPECT_EQ(copy.root, kChordD);
    EXPECT_EQ(library.GetChord(5, copy), -1);
    EXPECT_EQ(library.SetChordAt(-1, copy), -1);
    // The arguments are a first index and a count. Starting at 3, three chords would reach index 5
    // in a library of five, so this throws, while (1, 3) leaves the first and the last.
    EXPECT_THROW(library.RemoveChords(3, 3), std::invalid_argument);
    library.RemoveChords(1, 3);
    EXPECT_EQ(library.GetCount(), 2);
}

TEST_F(GuchLibraryTest, DefaultLibraryFallsBackToTheInstalledOne) {
    TLeBytes installed = GuchHeader("glib", 3, 1);
    AppendGuchRecord(installed, kChordE, "m", "", 0x81, {0x10, 0x12, 0x12, 0x10, 0x10, 0x10});
    qvtest::WriteFile(DataDir() + "/chords.dat", installed.Get());

    CGuchLibrary library;
    // There is no user library yet. Falling back for that reason shows no message, as the single
    // 161 further down confirms.
    EXPECT_EQ(library.LoadDefault(), 1);
    EXPECT_EQ(library.GetChords()[0].root, kChordE);

    // A damaged user library shows message 161 and is then replaced by the installed one.
    qvtest::WriteFile(UserDir() + "/Quavertine.GCL", GuchHeader("lbig", 3, 0).Get());
    EXPECT_EQ(library.LoadDefault(), 1);
    EXPECT_EQ(messages_, std::vector<unsigned>{161});
    EXPECT_EQ(library.GetChords()[0].root, kChordE);

    // An empty user library is a library.
    messages_.clear();
    qvtest::WriteFile(UserDir() + "/Quavertine.GCL", GuchHeader("glib", 3, 0).Get());
    EXPECT_EQ(library.LoadDefault(), 0);
    EXPECT_EQ(library.GetCount(), 0);
    EXPECT_TRUE(messages_.empty());

    std::filesystem::remove(DataDir() + "/chords.dat");
    std::filesystem::remove(UserDir() + "/Quavertine.GCL");
    EXPECT_EQ(library.LoadDefault(), -1);
    EXPECT_EQ(library.LoadInstalled(), -1);
    // With both files gone, LoadDefault and LoadInstalled report message 160 once each.
    EXPECT_EQ(messages_, (std::vector<unsigned>{160, 160}));
}

TEST(GuitarChordPackingTest, UnpacksTextsUpToTheirFieldsAndRefusesCutData) {
    TLeBytes packed;
    packed.U32(2);
    // Texts that fill their fields carry no terminator; the reader takes 4, 6 and 10 bytes.
    packed.U8(0x41).U8(0x85).Text("mmmm").Text("777777").Text("(b5)sus+9x").U8(0x45).U8(0x83);
    // Four words follow because frame 0x45 has four strings. Unlike a library record, the packed
    // form stores no words for strings the chord does not have.
    packed.U16(0x0010).U16(0x5293).U16(0x0020).U16(0x0011);
    packed.U8(1).U8(0).U8(0).U8(0).U8(0).U8(0x05).U8(1);  // no strings
    std::vector<CGuitarChunkData> chords;
    ASSERT_TRUE(guch::UnpackChords(packed.Get().data(), packed.Size(), chords));
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0].root, 0x41);
    EXPECT_EQ(chords[0].bass, 0x85);
    // Four bytes are taken from the data but the field keeps three characters and a terminator. In
    // the same way six bytes become five and ten become nine.
    EXPECT_EQ(chords[0].GetTonality(), "mmm");
    EXPECT_EQ(chords[0].GetExtension(), "77777");
    EXPECT_EQ(chords[0].GetAugmentation(), "(b5)sus+9");
    EXPECT_EQ(chords[0].frame, 0x45);
    EXPECT_EQ(chords[0].strings[1], 0x5293);
    EXPECT_EQ(chords[0].strings[3], 0x0011);
    EXPECT_EQ(chords[0].strings[4], 0);
    EXPECT_EQ(chords[1].root, 1);
    EXPECT_EQ(chords[1].GetStringCount(), 0);

    std::vector<CGuitarChunkData> untouched(3);
    // The data is 43 bytes long: 4 for the count, 32 for the first chord and 7 for the second.
    // Cutting at 36 leaves the first chord whole and is refused all the same, because two are
    // promised. A refused call must not touch the output vector.
    for (size_t cut = 0; cut < packed.Size(); ++cut) {
        EXPECT_FALSE(guch::UnpackChords(packed.Get().data(), cut, untouched)) << cut;
    }
    EXPECT_EQ(untouched.size(), 3u);
    // A count of 0 is refused as well, although no data is missing.
    const TLeBytes none = TLeBytes().U32(0);
    EXPECT_FALSE(guch::UnpackChords(none.Get().data(), none.Size(), untouched));
}

}  // namespace
