/*
 * Checks the table of text styles that a score carries and the library of styles kept in a
 * separate file. The table starts with five standard styles at fixed indexes, and further styles
 * are appended behind them, found again, compared and merged. Its block in the score file is laid
 * out by hand, read, and written back for a byte comparison. The library loads when it is
 * constructed, taking the user file before the installed one, and writes when Save is called.
 * Damaged input is tested on both sides: the table stays as it was, while the library keeps whole
 * records but reports the failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/tables/ETextStyleLib.h"
#include "score/tables/ETextStyleMgr.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using qvtest::ReaderOver;
using qvtest::TBytes;
using qvtest::TLeBytes;
using qvtest::TTempFolder;

// Fields not named here, such as weight, italic, character set and spare value, keep what a new
// tagETextStyle holds. The character set is then 0, unlike the 1 of the standard styles, which
// matters when saved bytes are compared.
tagETextStyle MakeStyle(const std::string& name, int32_t height, const std::string& face,
                        uint32_t colour = 0) {
    tagETextStyle style;
    style.SetName(name);
    style.font.height = height;
    style.font.SetFaceName(face);
    style.colour = colour;
    return style;
}

// One library record laid out field by field: name, LOGFONT, colour, spare value.
void AppendRecord(TLeBytes& bytes, const std::string& name, int32_t height, int32_t weight, uint8_t italic,
                  const std::string& face, uint32_t colour, int32_t spare) {
    // A record takes 132 bytes: 64 for the name, 60 for the LOGFONT and 4 each for colour and
    // spare value. Within the LOGFONT come five 32-bit numbers, eight single bytes and the 32-byte
    // face. The fourth single byte is the character set, written as 1.
    bytes.Field(name, 64);
    bytes.U32(uint32_t(height)).U32(0).U32(0).U32(0).U32(uint32_t(weight));
    bytes.Raw({italic, 0, 0, 1, 0, 0, 0, 0});
    bytes.Field(face, 32);
    bytes.U32(colour).U32(uint32_t(spare));
}

TEST(ETextStyleMgrTest, NewTableHoldsTheFiveStandardStyles) {
    const CETextStyleMgr table;
    ASSERT_EQ(table.GetSize(), 5);
    struct TCase {
        const char* name;
        int32_t height, weight;
        uint8_t italic;
        uint32_t colour;
    };
    // The order is part of the contract, since styles are addressed by index. The leading space in
    // three of the names belongs to the name.
    const TCase cases[] = {{"Default", -16, 0, 0, 0},
                           {"Lyric", -13, 0, 0, 0xFF0000},
                           {" Title", -32, 700, 1, 0},
                           {" Composer", -18, 700, 1, 0},
                           {" Part names", -12, 700, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        const tagETextStyle& s = table[i];
        EXPECT_EQ(s.GetName(), cases[i].name) << i;
        EXPECT_EQ(s.font.height, cases[i].height) << i;
        EXPECT_EQ(s.font.weight, cases[i].weight) << i;
        EXPECT_EQ(s.font.italic, cases[i].italic) << i;
        EXPECT_EQ(s.colour, cases[i].colour) << i;
        EXPECT_EQ(s.font.charSet, 1) << i;
        EXPECT_EQ(s.font.GetFaceName(), "Times New Roman") << i;
        EXPECT_EQ(s.spare, 0) << i;
    }
}

TEST(ETextStyleMgrTest, StandardStylesKeepOtherFieldsAndLaterEntries) {
    CETextStyleMgr table;
    // Underline and spare value are not among the things SetStandardStyles sets, so they must
    // survive it. The height of style 1 is one of them and goes from -40 back to -13.
    table[0].font.underline = 1;
    table[0].spare = 7;
    table[1].font.height = -40;
    const int extra = table.Add(MakeStyle("Mine", -20, "Arial"));
    table.SetStandardStyles();
    EXPECT_EQ(table[0].font.underline, 1);
    EXPECT_EQ(table[0].spare, 7);
    EXPECT_EQ(table[1].font.height, -13);
    EXPECT_EQ(table[extra].GetName(), "Mine");
    EXPECT_EQ(table[extra].font.GetFaceName(), "Arial");
}

TEST(ETextStyleMgrTest, IndexOutsideTheTableThrows) {
    CETextStyleMgr table;
    // The new table has the indexes 0 to 4, so 5 is the first one outside. ImportStyle checks the
    // index against the source table in the same way.
    EXPECT_THROW(table.GetAt(5), std::invalid_argument);
    EXPECT_THROW(table.SetAt(-1, tagETextStyle()), std::invalid_argument);
    EXPECT_THROW(table.ImportStyle(table, 9), std::invalid_argument);
    // Growing to index 7 makes eight entries. The slots 5 and 6 in between are filled with blank
    // styles that have no name and height 0.
    table.SetAtGrow(7, MakeStyle("Far", -9, "Arial"));
    EXPECT_EQ(table.GetSize(), 8);
    EXPECT_EQ(table[5].GetName(), "");
    EXPECT_EQ(table[5].font.height, 0);
    EXPECT_EQ(table[7].GetName(), "Far");
}

TEST(ETextStyleMgrTest, RecognitionStylesAreSearchedAfterTheStandardOnes) {
    CETextStyleMgr table;
    // Style 4 has height -12 but is a standard style.
    EXPECT_EQ(table.FindRecognitionStyle(12, 0), -1);
    // The size is given as a positive number and stored as a negative height, so 10 becomes -10,
    // and the name is made from it. The first style added gets index 5, right behind the standard
    // ones.
    EXPECT_EQ(table.AddRecognitionStyle(10, true), 5);
    const tagETextStyle& added = table[5];
    EXPECT_EQ(added.GetName(), "Recognition 10");
    EXPECT_EQ(added.font.height, -10);
    EXPECT_EQ(added.font.italic, 1);
    EXPECT_EQ(added.font.GetFaceName(), "Times New Roman");
    EXPECT_EQ(added.colour, 0u);
    EXPECT_EQ(table.FindRecognitionStyle(10, 1), 5);
    // Size alone is not enough for a match; an upright style of size 10 is a different one from
    // the italic style just added.
    EXPECT_EQ(table.FindRecognitionStyle(10, 0), -1);
    EXPECT_EQ(table.FindByName("Recognition 10"), 5);
    // Names are compared with case, so the lower-case spelling finds nothing.
    EXPECT_EQ(table.FindByName("recognition 10"), -1);
}

TEST(ETextStyleMgrTest, EqualityComparesOnlyItsFields) {
    const tagETextStyle base = MakeStyle("Body", -11, "Arial", 0x123456);
    struct TCase {
        const char* what;
        void (*change)(tagETextStyle&);
        bool equal;
    };
    // Weight, strike-out, character set and escapement do not take part in the comparison; the
    // other fields changed here do. Import and merge rely on the same equality, so a bold and a
    // normal style that agree otherwise count as one.
    const TCase cases[] = {
        {"weight", [](tagETextStyle& s) { s.font.weight = 700; }, true},
        {"strike-out", [](tagETextStyle& s) { s.font.strikeOut = 1; }, true},
        {"character set", [](tagETextStyle& s) { s.font.charSet = 7; }, true},
        {"escapement", [](tagETextStyle& s) { s.font.escapement = 900; }, true},
        {"height", [](tagETextStyle& s) { s.font.height = -12; }, false},
        {"width", [](tagETextStyle& s) { s.font.width = 3; }, false},
        {"italic", [](tagETextStyle& s) { s.font.italic = 1; }, false},
        {"underline", [](tagETextStyle& s) { s.font.underline = 1; }, false},
        {"colour", [](tagETextStyle& s) { s.colour = 0; }, false},
        {"spare value", [](tagETextStyle& s) { s.spare = 1; }, false},
        {"name case", [](tagETextStyle& s) { s.SetName("body"); }, false},
        {"face", [](tagETextStyle& s) { s.font.SetFaceName("arial"); }, false},
    };
    for (const TCase& c : cases) {
        // Starting from a fresh copy of the base keeps a single change in effect per case, so a
        // failure points at one field.
        tagETextStyle other = base;
        c.change(other);
        EXPECT_EQ(TextStylesEqual(base, other), c.equal) << c.what;
    }
}

TEST(ETextStyleMgrTest, ImportAndMergeReuseEqualStyles) {
    CETextStyleMgr source;
    source[2].font.weight = 400;  // differs only in weight: still equal to the target's title
    const int body = source.Add(MakeStyle("Body", -11, "Arial"));
    CETextStyleMgr target;
    // The style is found again at index 2 and nothing is appended. The target keeps its own
    // weight, since no field is copied over an equal style.
    EXPECT_EQ(target.ImportStyle(source, 2), 2);
    EXPECT_EQ(target.GetSize(), 5);

    std::map<int, int> remap;
    // The map leads from an index in the source to the index in the target, which is what texts
    // pointing at the source need to be renumbered. The five standard styles meet their equals;
    // "Body" has none and is appended as 5.
    target.MergeFrom(source, remap);
    EXPECT_EQ(target.GetSize(), 6);
    const std::map<int, int> expected = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {body, 5}};
    EXPECT_EQ(remap, expected);

    // A table without duplicates merged into itself appends nothing.
    std::map<int, int> self;
    // A copy serves as the source, so the source stays unchanged while the target is being merged
    // into.
    const CETextStyleMgr copy = target;
    target.MergeFrom(copy, self);
    EXPECT_EQ(target.GetSize(), 6);
    for (const auto& [from, to] : self) EXPECT_EQ(from, to);
}

// The block of one style as the score file stores it from version 583 on.
TBytes StyleBlock(uint32_t count) { return std::move(TBytes().U32(count)); }

void AppendStoredStyle(TBytes& b, const std::string& name, const std::string& face,
                       bool encodingBytes = true) {
    // From version 583 on a byte stands before each of the two strings; older blocks go straight
    // to the string. A reader that picks the wrong layout would be off by one byte from the first
    // name onwards.
    if (encodingBytes) b.U8(1);
    b.OldString(name);
    // The casts keep the bit pattern of negative numbers, so -14 is stored as 0xFFFFFFF2 and must
    // come back as -14.
    b.U32(uint32_t(-14)).U32(2).U32(0).U32(0).U32(400);
    b.Raw({1, 0, 0, 1, 3, 2, 1, 0x22});
    if (encodingBytes) b.U8(1);
    b.OldString(face);
    b.U32(0x00FF00).U32(uint32_t(-5));
}

TEST(ETextStyleMgrTest, ReadsTheScoreFileBlock) {
    for (const bool encodingBytes : {true, false}) {
        TBytes b = StyleBlock(1);
        AppendStoredStyle(b, "Chorus", "Arial", encodingBytes);
        // Version 582 is the last one without the extra bytes. Both layouts must give the same
        // style and use up the block exactly.
        auto reader = ReaderOver(b, encodingBytes ? 585 : 582);
        CETextStyleMgr table;
        table.ReadFromEnf(*reader);
        ASSERT_FALSE(reader->HasFailed());
        EXPECT_TRUE(reader->AtEnd());
        // The table began with its five standard styles and ends with one, so reading replaces the
        // content and does not add to it.
        ASSERT_EQ(table.GetSize(), 1);
        const tagETextStyle& s = table[0];
        EXPECT_EQ(s.GetName(), "Chorus");
        EXPECT_EQ(s.font.height, -14);
        EXPECT_EQ(s.font.width, 2);
        EXPECT_EQ(s.font.weight, 400);
        EXPECT_EQ(s.font.italic, 1);
        EXPECT_EQ(s.font.charSet, 1);
        EXPECT_EQ(s.font.outPrecision, 3);
        EXPECT_EQ(s.font.pitchAndFamily, 0x22);
        EXPECT_EQ(s.font.GetFaceName(), "Arial");
        EXPECT_EQ(s.colour, 0x00FF00u);
        EXPECT_EQ(s.spare, -5);
    }
}

TEST(ETextStyleMgrTest, BlockRoundTripsByteIdentical) {
    CETextStyleMgr table;
    table.AddRecognitionStyle(9, false);
    // With 63 and 31 characters the name and the face are the longest that fit their 64-byte and
    // 32-byte fields together with a terminator.
    table.Add(MakeStyle(std::string(63, 'n'), -20, std::string(31, 'f'), 0xABCDEF));
    table[6].spare = -3;
    CEnfWriter first;
    table.WriteToEnf(first);

    // Read into a table that already holds the standard styles.
    CETextStyleMgr read;
    auto reader = ReaderOver(first.GetBuffer());
    read.ReadFromEnf(*reader);
    ASSERT_FALSE(reader->HasFailed());
    // Five standard styles, one recognition style and the long one make 7. The reading table had
    // five of its own, and a reader that appended would end with 12.
    ASSERT_EQ(read.GetSize(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(read[i].ToBytes(), table[i].ToBytes()) << i;

    CEnfWriter second;
    read.WriteToEnf(second);
    EXPECT_EQ(second.GetBuffer(), first.GetBuffer());
}

TEST(ETextStyleMgrTest, StoredFaceReplacesTheStandardFace) {
    TBytes b = StyleBlock(1);
    // The stored style has the name of a standard one but another face. Reading must not put Times
    // New Roman back in its place.
    AppendStoredStyle(b, "Default", "Arial");
    auto reader = ReaderOver(b);
    CETextStyleMgr table;
    table.ReadFromEnf(*reader);
    ASSERT_EQ(table.GetSize(), 1);
    EXPECT_EQ(table[0].font.GetFaceName(), "Arial");
}

TEST(ETextStyleMgrTest, OverlongStoredNamesAreCutAndTerminated) {
    TBytes b = StyleBlock(1);
    // Both strings are longer than their fields: 70 characters are cut to 63 and 40 to 31. The
    // colour stored after the face is checked as well, because it comes out right only if the
    // reader skips the full stored length.
    AppendStoredStyle(b, std::string(70, 'N'), std::string(40, 'F'));
    auto reader = ReaderOver(b);
    CETextStyleMgr table;
    table.ReadFromEnf(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_EQ(table[0].GetName(), std::string(63, 'N'));
    EXPECT_EQ(table[0].font.GetFaceName(), std::string(31, 'F'));
    EXPECT_EQ(table[0].colour, 0x00FF00u);
}

TEST(ETextStyleMgrTest, DamagedBlocksLeaveTheTableAlone) {
    TBytes whole = StyleBlock(2);
    AppendStoredStyle(whole, "One", "Arial");
    AppendStoredStyle(whole, "Two", "Arial");
    qvtest::Bytes cut = whole.Get();
    // Three missing bytes damage the spare value of the second style, while the first one is
    // complete. The table must not take over even that whole style: a block is read entirely or
    // not at all.
    cut.resize(cut.size() - 3);
    // This block promises 2147483647 styles and holds none. The reader has to fail on the count
    // instead of making room for it.
    const qvtest::Bytes absurd = TBytes().U32(0x7FFFFFFF).Get();
    for (const qvtest::Bytes* bytes : std::initializer_list<const qvtest::Bytes*>{&cut, &absurd}) {
        auto reader = ReaderOver(*bytes);
        CETextStyleMgr table;
        table.ReadFromEnf(*reader);
        EXPECT_TRUE(reader->HasFailed());
        ASSERT_EQ(table.GetSize(), 5);
        EXPECT_EQ(table[0].GetName(), "Default");
    }
}

// Places both library files in a temporary folder of the test. The folder must be declared first,
// because members are initialized in order of declaration and both paths are built from it.
class ETextStyleLibTest : public ::testing::Test {
protected:
    TTempFolder folder_;
    std::string user_ = folder_ / "user/Quavertn.tsl";
    std::string installed_ = folder_ / "Quavertn.tsl";
};

TEST_F(ETextStyleLibTest, LoadsRecordsAndReportsATrailingPartialRecord) {
    TLeBytes file;
    file.Text("STSL").Raw({0, 0, 0, 1});
    AppendRecord(file, "Verse", -12, 700, 1, "Arial", 0x0000FF, 3);
    AppendRecord(file, "Refrain", -14, 0, 0, "Courier New", 0, 0);
    qvtest::WriteFile(installed_, file.Get());
    {
        CETextStyleLib lib("", installed_);
        ASSERT_EQ(lib.GetSize(), 2);
        EXPECT_EQ(lib[0].GetName(), "Verse");
        EXPECT_EQ(lib[0].font.height, -12);
        EXPECT_EQ(lib[0].font.weight, 700);
        EXPECT_EQ(lib[0].font.italic, 1);
        EXPECT_EQ(lib[0].font.GetFaceName(), "Arial");
        EXPECT_EQ(lib[0].colour, 0x0000FFu);
        EXPECT_EQ(lib[0].spare, 3);
        EXPECT_EQ(lib[1].font.GetFaceName(), "Courier New");
        // The constructor has already loaded the file. Emptying the library first makes sure that
        // the two records counted next come from Load.
        lib.RemoveAll();
        EXPECT_TRUE(lib.Load());
        EXPECT_EQ(lib.GetSize(), 2);
    }
    // One byte behind the last record is a partial record. Load then returns false and still keeps
    // the two whole records, so the result and the size have to be looked at separately.
    file.U8(0x55);
    qvtest::WriteFile(installed_, file.Get());
    CETextStyleLib lib("", installed_);
    lib.RemoveAll();
    EXPECT_FALSE(lib.Load());
    EXPECT_EQ(lib.GetSize(), 2);
}

TEST_F(ETextStyleLibTest, WrongHeaderOrNoFileLoadsNothing) {
    TLeBytes wrongVersion;
    // These are the valid version bytes in reverse order, so a reader that took them the other way
    // round would be noticed. A whole record follows, and a size of 0 therefore shows that the
    // header stopped the loading.
    wrongVersion.Text("STSL").Raw({1, 0, 0, 0});
    AppendRecord(wrongVersion, "Verse", -12, 0, 0, "Arial", 0, 0);
    TLeBytes wrongMagic;
    wrongMagic.Text("stsl").Raw({0, 0, 0, 1});
    AppendRecord(wrongMagic, "Verse", -12, 0, 0, "Arial", 0, 0);
    const TLeBytes shortHeader = TLeBytes().Text("STSL");
    for (const TLeBytes* bytes :
         std::initializer_list<const TLeBytes*>{&wrongVersion, &wrongMagic, &shortHeader}) {
        qvtest::WriteFile(installed_, bytes->Get());
        CETextStyleLib lib("", installed_);
        EXPECT_EQ(lib.GetSize(), 0);
        EXPECT_FALSE(lib.Load());
    }
    CETextStyleLib none(folder_ / "missing.tsl", folder_ / "missing too.tsl");
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_FALSE(none.Load());
}

TEST_F(ETextStyleLibTest, SavesToTheUserFileOnlyWhenAsked) {
    TLeBytes installed;
    installed.Text("STSL").Raw({0, 0, 0, 1});
    AppendRecord(installed, "Shipped", -10, 0, 0, "Arial", 0, 0);
    qvtest::WriteFile(installed_, installed.Get());
    tagETextStyle mine = MakeStyle("Mine", -22, "Georgia", 0x00AA00);
    mine.font.weight = 700;
    mine.spare = -1;
    {
        CETextStyleLib lib(user_, installed_);
        // The added style is dropped with the library when the block ends. Destroying a changed
        // library must not create the user file.
        lib.Add(mine);
    }
    EXPECT_FALSE(std::filesystem::exists(user_));
    {
        CETextStyleLib lib(user_, installed_);
        ASSERT_EQ(lib.GetSize(), 1);
        lib.Add(mine);
        // With no user file yet, the library holds the installed style. Save writes it together
        // with the new one to the user path, and the installed file stays byte for byte as it was.
        EXPECT_TRUE(lib.Save());
    }
    TLeBytes expected;
    expected.Text("STSL").Raw({0, 0, 0, 1});
    AppendRecord(expected, "Shipped", -10, 0, 0, "Arial", 0, 0);
    TLeBytes mineRecord;
    AppendRecord(mineRecord, "Mine", -22, 700, 0, "Georgia", 0x00AA00, -1);
    std::vector<uint8_t> mineBytes = mineRecord.Get();
    // Offset 64 skips the name, and 23 skips the five 32-bit numbers and three single bytes of the
    // LOGFONT. The "Shipped" record keeps its 1, because it was read from a file.
    mineBytes[64 + 23] = 0;  // the character set of a style made in memory is 0
    std::vector<uint8_t> want = expected.Get();
    want.insert(want.end(), mineBytes.begin(), mineBytes.end());
    EXPECT_EQ(qvtest::ReadFile(user_), want);
    EXPECT_EQ(qvtest::ReadFile(installed_), installed.Get());

    // The user file now comes first.
    CETextStyleLib again(user_, installed_);
    ASSERT_EQ(again.GetSize(), 2);
    EXPECT_EQ(again[1].GetName(), "Mine");
}

// A user file of another version, or one that ends in a cut record, is left as it is.
TEST_F(ETextStyleLibTest, AFileReadInPartIsNeverWrittenBack) {
    TLeBytes otherVersion;
    otherVersion.Text("STSL").Raw({0, 0, 0, 2});
    AppendRecord(otherVersion, "Newer", -12, 0, 0, "Arial", 0, 0);
    TLeBytes cut;
    cut.Text("STSL").Raw({0, 0, 0, 1});
    AppendRecord(cut, "Whole", -12, 0, 0, "Arial", 0, 0);
    AppendRecord(cut, "Cut", -14, 0, 0, "Arial", 0, 0);
    std::vector<uint8_t> cutBytes = cut.Get();
    // A record ends with 32 bytes of face, 4 of colour and 4 of spare value. Taking off 40 leaves
    // the second one with its name and the numbers of its font but nothing behind them.
    cutBytes.resize(cutBytes.size() - 40);
    for (const std::vector<uint8_t>& bytes : {otherVersion.Get(), cutBytes}) {
        std::filesystem::create_directories(std::filesystem::path(user_).parent_path());
        qvtest::WriteFile(user_, bytes);
        {
            CETextStyleLib lib(user_, installed_);
            // The other version yields no styles and the cut file at most its one whole record.
            // There is no installed file in this test that could add more.
            EXPECT_LE(lib.GetSize(), 1);
        }
        // The library has been destroyed by now, so a write from its destructor would show up in
        // this comparison.
        EXPECT_EQ(qvtest::ReadFile(user_), bytes);
    }
}

}  // namespace
