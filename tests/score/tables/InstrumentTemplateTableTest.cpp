/*
 * Checks a table of at most 256 instrument templates through its two stored forms, the padded text
 * of the template files and the binary block inside a score file, and through merging one table
 * into another. Tests that need known contents start from an empty table and fill it with Add,
 * Line or AppendStoredTemplate. A table built without the empty tag fills itself from the user
 * file or, failing that, the factory file; the tests of that choice steer it with two environment
 * variables, which are process-wide and so are unset again at the end.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/core/DataFiles.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using qvtest::ReaderOver;
using qvtest::TBytes;
using qvtest::TTempFolder;

using TTable = CInstrumentTemplateTable;
// Selects the constructor that reads no file, so the table starts with no templates whatever is
// installed on the machine.
const TTable::TEmpty kEmpty;

// Appends a template and returns it, so that a caller can go on to set the drum flag or index. The
// table must have room: AddTemplate gives -1 when it is full, and that is not checked here.
TInstrumentTemplate* Add(TTable& table, const std::string& name, const std::string& abbreviation, int program,
                         int transposition = 0, uint32_t colour = 0) {
    TInstrumentTemplate* t = table.GetTemplate(table.AddTemplate());
    t->SetName(name);
    t->SetAbbreviation(abbreviation);
    t->program = static_cast<int16_t>(program);
    t->transposition = static_cast<int16_t>(transposition);
    t->colour = colour;
    return t;
}

// A template line as the text form has it: name and abbreviation padded with dots to 25 and 11.
std::string Line(int i, const std::string& name, const std::string& abbreviation, int program,
                 int transposition, int colour) {
    // The marker is a backslash and a zero as two characters, not a zero byte. "Violin" has 6
    // letters and gets 19 dots, so the field has the same width for each name. Names over 25 and
    // abbreviations over 11 must not be passed, as the unsigned subtraction would wrap round.
    return "  " + std::to_string(i) + ", \"" + name + "\\0" + std::string(25 - name.size(), '.') + "\", \"" +
           abbreviation + "\\0" + std::string(11 - abbreviation.size(), '.') + "\", " +
           std::to_string(program) + ", " + std::to_string(transposition) + ", 0, " + std::to_string(colour) +
           ", \"\\000\", \"\\000\", 0,\n";
}

bool LoadText(TTable& table, const std::string& text) {
    std::istringstream in(text);
    return table.LoadText(in);
}

TEST(InstrumentTemplateTableTest, TextLinesPadNamesWithDots) {
    TTable table(kEmpty);
    Add(table, "Piano", "Pno.", 0, 0, 255);
    Add(table, "Clarinet in B flat (low)", "Cl. in Bb", 71, -2, 0x00FF00);
    Add(table, "Twenty-five characters ok", "Eleven char", 127, 12, 0);
    // The header holds the count, the instrument name set and the drum name set. Numbers are
    // right-aligned to a least width, 11 for the index and 3 for program, transposition and
    // colour, and a longer one such as 0x00FF00 = 65280 simply takes more room. A name of 25
    // characters leaves no dots but keeps its marker.
    EXPECT_EQ(table.ToText(),
              "3, 0, 7,\r\n"
              "          0, \"Piano\\0....................\", \"Pno.\\0.......\",   0,   0, 0, 255, "
              "\"\\000\", \"\\000\", 0,\r\n"
              "          1, \"Clarinet in B flat (low)\\0.\", \"Cl. in Bb\\0..\",  71,  -2, 0, 65280, "
              "\"\\000\", \"\\000\", 0,\r\n"
              "          2, \"Twenty-five characters ok\\0\", \"Eleven char\\0\", 127,  12, 0,   0, "
              "\"\\000\", \"\\000\", 0,\r\n");

    TTable read(kEmpty);
    ASSERT_TRUE(LoadText(read, table.ToText()));
    ASSERT_EQ(read.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.GetName(i), table.GetName(i)) << i;
        EXPECT_EQ(read.GetAbbreviation(i), table.GetAbbreviation(i)) << i;
        EXPECT_EQ(read.GetTemplate(i)->program, table.GetTemplate(i)->program) << i;
        EXPECT_EQ(read.GetTemplate(i)->transposition, table.GetTemplate(i)->transposition) << i;
        EXPECT_EQ(read.GetTemplate(i)->colour, table.GetTemplate(i)->colour) << i;
    }
}

TEST(InstrumentTemplateTableTest, ReadsAHandWrittenFileIntoExistingSlots) {
    TTable table(kEmpty);
    // Three slots are filled but the file has two lines, so loading must reuse the first two and
    // drop the third.
    for (int i = 0; i < 3; ++i) Add(table, "Old", "O", 1);
    table.GetTemplate(1)->drum = 1;
    table.GetTemplate(1)->index = 9;
    // Unlike the writer's output, this text has bare line feeds and narrow spacing, and its second
    // line stops after the colour without the two closing strings. The reader has to accept all of
    // that.
    ASSERT_TRUE(
        LoadText(table, "2, 1, 8,\n" + Line(0, "Violin", "Vln.", 40, 0, 7) +
                            "  1, \"Snare\\0....................\", \"SD\\0.........\", 38, -12, 0, 99,\n"));
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetInstrumentNameSet(), 1);
    EXPECT_EQ(table.GetDrumNameSet(), 8);
    EXPECT_EQ(table.GetName(0), "Violin");
    EXPECT_EQ(table.GetProgramName(0), "Echo Bell");  // program 40 in the MT32 set
    const TInstrumentTemplate* snare = table.GetTemplate(1);
    EXPECT_EQ(snare->GetName(), "Snare");
    EXPECT_EQ(snare->GetAbbreviation(), "SD");
    EXPECT_EQ(snare->program, 38);
    EXPECT_EQ(snare->transposition, -12);
    EXPECT_EQ(snare->colour, 99u);
    // An existing slot keeps its index and drum flag.
    EXPECT_EQ(snare->index, 9);
    EXPECT_EQ(snare->drum, 1);
}

TEST(InstrumentTemplateTableTest, BadTextFailsKeepingWhatWasRead) {
    const std::string first = Line(0, "Flute", "Fl.", 73, 0, 0);
    struct TCase {
        const char* what;
        std::string text;
        int count;
    };
    // The count is the number of lines read in full before the fault; the faulty line itself adds
    // nothing. In the second case the line after 0 calls itself 2 where 1 is due, so one template
    // stays.
    const TCase cases[] = {
        {"count 0", "0, 0, 7,\n" + first, 0},
        {"wrong line number", "2, 0, 7,\n" + first + Line(2, "Oboe", "Ob.", 68, 0, 0), 1},
        {"missing line", "2, 0, 7,\n" + first, 1},
        {"name over 25 characters",
         "1, 0, 7,\n  0, \"Twenty-six characters long\\0\", \"X\\0\", 1, 0, 0, 0,\n", 0},
        {"abbreviation over 11 characters",
         "1, 0, 7,\n  0, \"Oboe\\0.....................\", \"Twelve chars\\0\", 68, 0, 0, 0,\n", 0},
        {"no marker", "1, 0, 7,\n  0, \"Oboe\", \"Ob.\", 68, 0, 0, 0,\n", 0},
        {"numbers missing", "1, 0, 7,\n  0, \"Oboe\\0.....................\", \"Ob.\\0........\", 68\n", 0},
    };
    for (const TCase& c : cases) {
        TTable table(kEmpty);
        EXPECT_FALSE(LoadText(table, c.text)) << c.what;
        EXPECT_EQ(table.GetCount(), c.count) << c.what;
        // With no template read there is no name to look at.
        if (c.count > 0) {
            EXPECT_EQ(table.GetName(0), "Flute") << c.what;
        }
    }
}

TEST(InstrumentTemplateTableTest, TheTableHolds256Templates) {
    TTable table(kEmpty);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table.AddTemplate(), i);
    EXPECT_EQ(table.AddTemplate(), -1);
    EXPECT_EQ(table.GetCount(), 256);

    TTable other(kEmpty);
    Add(other, "Tuba", "Tba.", 58);
    std::vector<int> map;
    table.Merge(other, map);
    // The full table has no equal of the tuba and no room for it. The map still gets an entry for
    // that source template, and -1 tells the caller that it has no place in the target.
    EXPECT_EQ(map, std::vector<int>{-1});

    // A file that promises more lines than the table holds stops at the 257th.
    std::string text = "300, 0, 7,\n";
    // Each line is valid and numbered in order, so only the capacity can make the load fail.
    for (int i = 0; i < 300; ++i) text += Line(i, "P", "P", 0, 0, 0);
    TTable full(kEmpty);
    EXPECT_FALSE(LoadText(full, text));
    EXPECT_EQ(full.GetCount(), 256);
}

TEST(InstrumentTemplateTableTest, FreshTemplatesArePianosKeepingTheirColour) {
    TTable table(kEmpty);
    // Each field that must be reset starts with a value unlike the fresh one, so a leftover would
    // show.
    Add(table, "Horn", "Hn.", 60, -7, 0x123456)->drum = 1;
    EXPECT_EQ(table.InitTemplate(0), 0);
    const TInstrumentTemplate* t = table.GetTemplate(0);
    EXPECT_EQ(t->GetName(), "Piano");
    EXPECT_EQ(t->GetAbbreviation(), "Piano");
    EXPECT_EQ(t->program, 0);
    EXPECT_EQ(t->transposition, 0);
    EXPECT_EQ(t->drum, 0);
    EXPECT_EQ(t->colour, 0x123456u);
}

TEST(InstrumentTemplateTableTest, MergeReusesEqualTemplates) {
    TTable target(kEmpty);
    Add(target, "Violin", "Vln.", 40);
    Add(target, "Cello", "Vc.", 42);
    TTable source(kEmpty);
    Add(source, "Cello", "Vc.", 42);
    Add(source, "Cello", "Vc.", 42, 0, 5);  // another colour
    Add(source, "violin", "Vln.", 40);      // names compare with case
    Add(source, "Violin", "Vln.", 40)->index = 77;
    std::vector<int> map;
    target.Merge(source, map);
    // Entry i of the map is where source template i ended up in the target. The plain Cello is
    // found at 1, the one in another colour and the lower-case violin are appended as 2 and 3, and
    // the last is found at 0 although its index is 77: the index does not count towards equality.
    EXPECT_EQ(map, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(target.GetCount(), 4);
    // An appended template takes its new slot number as its index.
    EXPECT_EQ(target.GetTemplate(3)->index, 3);
    EXPECT_EQ(target.FindByName("violin"), 3);
    EXPECT_EQ(target.FindByNameAndProgram("Cello", 42), 1);
    EXPECT_EQ(target.FindByNameAndProgram("Cello", 41), -1);
    // The source has four templates, so 9 is out of range and gives -1 like any other miss.
    EXPECT_EQ(target.FindEqual(source, 9), -1);
}

// One stored template: index word, name and abbreviation fields, program, transposition, colour.
void AppendStoredTemplate(TBytes& b, uint16_t indexWord, const std::string& name,
                          const std::string& abbreviation, uint16_t program, uint16_t transposition,
                          uint32_t colour, bool oldFile) {
    // Writes the fields in the order the reader takes them. Old and new files differ in two
    // places: new ones have a byte before each string, and old ones have four more bytes after the
    // program.
    b.U16(indexWord);
    std::string nameField = name;
    // Fills the field up with zeros to 25 characters and a terminator; the abbreviation likewise
    // gets 11 and one.
    nameField.resize(26, '\0');
    std::string abbreviationField = abbreviation;
    abbreviationField.resize(12, '\0');
    if (!oldFile) b.U8(1);
    b.OldString(nameField);
    if (!oldFile) b.U8(1);
    b.OldString(abbreviationField);
    b.U16(program);
    // A conspicuous filler: if the reader did not skip these four bytes, they would turn up in the
    // transposition and colour.
    if (oldFile) b.U32(0xDEADBEEF);
    b.U16(transposition).U32(colour);
}

TEST(InstrumentTemplateTableTest, ReadsTheScoreFileBlockOfNewAndOldFiles) {
    // The old layout ends with version 275, so this value tests the edge of the switch and 585
    // stands for the new layout.
    for (const uint16_t version : {uint16_t(585), uint16_t(275)}) {
        const bool oldFile = version < 276;
        TBytes b;
        // The block starts with the count and the instrument name set. The drum name set is
        // missing from it, which is why the table is given 9 beforehand and must still have it
        // afterwards.
        b.U16(2).U16(3);
        // Transposition is stored as a 16-bit word: -2 is written as 0xFFFE and has to come back
        // signed.
        AppendStoredTemplate(b, 0, "Trumpet in Bb", "Tpt.", 56, uint16_t(-2), 0x0000FF, oldFile);
        // The top bit of the index word is the drum flag and the rest is the index, so 0x8001
        // reads as drum 1 at index 1.
        AppendStoredTemplate(b, 0x8001, "Drums", "Dr.", 38, 0, 0, oldFile);
        auto reader = ReaderOver(b, version);
        TTable table(kEmpty);
        table.SetDrumNameSet(9);
        table.Read(*reader);
        ASSERT_FALSE(reader->HasFailed()) << version;
        // Reading must stop exactly at the end of the block, because in a score file other data
        // may follow. A field taken with the wrong size shows up here even if the values look
        // right.
        EXPECT_TRUE(reader->AtEnd()) << version;
        ASSERT_EQ(table.GetCount(), 2);
        EXPECT_EQ(table.GetInstrumentNameSet(), 3);
        EXPECT_EQ(table.GetDrumNameSet(), 9);  // not stored in the block
        const TInstrumentTemplate* trumpet = table.GetTemplate(0);
        EXPECT_EQ(trumpet->GetName(), "Trumpet in Bb");
        EXPECT_EQ(trumpet->GetAbbreviation(), "Tpt.");
        EXPECT_EQ(trumpet->program, 56);
        EXPECT_EQ(trumpet->transposition, -2);
        EXPECT_EQ(trumpet->colour, 0x0000FFu);
        EXPECT_EQ(trumpet->drum, 0);
        const TInstrumentTemplate* drums = table.GetTemplate(1);
        EXPECT_EQ(drums->index, 1);
        EXPECT_EQ(drums->drum, 1);
    }
}

TEST(InstrumentTemplateTableTest, BlockRoundTripsByteIdentical) {
    TTable table(kEmpty);
    table.SetInstrumentNameSet(2);
    Add(table, "Alto Saxophone", "A. Sax.", 65, -9, 0xAABBCC);
    // The longest name and abbreviation that fit, each leaving just the terminator in its field.
    Add(table, std::string(25, 'x'), std::string(11, 'y'), 127, 24, 1)->drum = 1;
    CEnfWriter first;
    table.Write(first);
    TTable read(kEmpty);
    auto reader = ReaderOver(first.GetBuffer());
    read.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_TRUE(read == table);
    CEnfWriter second;
    read.Write(second);
    // Comparing the bytes too would reveal a stored field that the comparison of tables leaves
    // out.
    EXPECT_EQ(second.GetBuffer(), first.GetBuffer());
}

TEST(InstrumentTemplateTableTest, DamagedBlocksLeaveTheTableAlone) {
    TBytes whole;
    whole.U16(1).U16(0);
    AppendStoredTemplate(whole, 0, "Oboe", "Ob.", 68, 0, 0, false);
    qvtest::Bytes cut = whole.Get();
    // The colour is the last field and has four bytes, so the data now ends in the middle of it.
    cut.resize(cut.size() - 2);
    TBytes tooMany;
    tooMany.U16(257).U16(0);
    // All 257 templates are really there, so the failure comes from the count being one above the
    // limit and not from data running out.
    for (int i = 0; i < 257; ++i) AppendStoredTemplate(tooMany, uint16_t(i), "P", "P", 0, 0, 0, false);
    for (const qvtest::Bytes& bytes : {cut, tooMany.Get()}) {
        TTable table(kEmpty);
        Add(table, "Mine", "M.", 1);
        // The binary reader works differently from the text reader, which keeps the lines read
        // before a fault: here a failure must leave the old contents whole.
        const TTable before = table;
        auto reader = ReaderOver(bytes);
        table.Read(*reader);
        EXPECT_TRUE(reader->HasFailed());
        EXPECT_TRUE(table == before);
    }
}

TEST(InstrumentTemplateTableTest, UserFileIsTriedBeforeTheFactoryFile) {
    TTempFolder folder;
    const std::string userDir = folder / "user";
    const std::string dataDir = folder / "data";
    // Only the data folder is made. The user folder does not exist yet, so saving has to create
    // it.
    std::filesystem::create_directories(dataDir);
    qvtest::WriteTextFile(dataDir + "/instemp.dat", "1, 0, 7,\r\n" + Line(0, "Factory", "F.", 1, 0, 0));
    setenv("QUAVERTINE_USER_DIR", userDir.c_str(), 1);
    setenv("QUAVERTINE_DATA_DIR", dataDir.c_str(), 1);
    {
        TTable table;
        // There is no user file so far, so the factory file is used; after the save the same
        // constructor finds the user's copy first.
        EXPECT_EQ(table.GetName(0), "Factory");
        table.GetTemplate(0)->SetName("Mine");
        ASSERT_TRUE(SaveUserInstrumentTemplates(table));
        TTable again;
        EXPECT_EQ(again.GetName(0), "Mine");
        TTable loaded(kEmpty);
        EXPECT_TRUE(LoadUserInstrumentTemplates(loaded));
        EXPECT_EQ(loaded.GetName(0), "Mine");
    }
    unsetenv("QUAVERTINE_USER_DIR");
    unsetenv("QUAVERTINE_DATA_DIR");
}

TEST(InstrumentTemplateTableTest, ANewTableFollowsTheFilesAsTheyChange) {
    TTempFolder folder;
    const std::string userDir = folder / "user";
    const std::string dataDir = folder / "data";
    std::filesystem::create_directories(userDir);
    std::filesystem::create_directories(dataDir);
    setenv("QUAVERTINE_USER_DIR", userDir.c_str(), 1);
    setenv("QUAVERTINE_DATA_DIR", dataDir.c_str(), 1);
    const std::string factory = dataDir + "/instemp.dat", user = userDir + "/instemp.def";
    // Each step changes one file, some to text of the same length, and names the first template a
    // new table then has.
    const struct {
        // The files stay on disk from one step to the next, so the order of the steps matters:
        // "Oboes" is written while the user file still hides it, and appears only once that file
        // is removed. Names are padded to one width, so "Organ" and "Flute" give files of equal
        // length, and a table that went by length alone would miss the change.
        const char* step;
        const char* file;  // nullptr: the user file is removed; "damaged": it is written unreadable
        const char* name;
        const char* expected;
    } steps[] = {
        {"factory", "factory", "Organ", "Organ"},
        {"factory rewritten", "factory", "Flute", "Flute"},
        {"user file written", "user", "Mine", "Mine"},
        {"user file rewritten", "user", "Ours", "Ours"},
        {"factory under the user file", "factory", "Oboes", "Ours"},
        {"user file removed", nullptr, "", "Oboes"},
        {"user file damaged", "damaged", "", "Oboes"},
        {"factory under a damaged user file", "factory", "Harps", "Harps"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.file == nullptr) {
            std::filesystem::remove(user);
        } else if (std::string(step.file) == "damaged") {
            // A count of 0 is refused by the text reader, so the table turns to the factory file
            // as if there were no user file.
            qvtest::WriteTextFile(user, "0\r\n");
        } else {
            qvtest::WriteTextFile(std::string(step.file) == "user" ? user : factory,
                                  "1, 0, 7,\r\n" + Line(0, step.name, "X.", 1, 0, 0));
        }
        // Built anew in each step, after the file has changed, since it is the constructor that
        // looks at the files.
        const TTable table;
        EXPECT_EQ(table.GetName(0), step.expected);
    }
    unsetenv("QUAVERTINE_USER_DIR");
    unsetenv("QUAVERTINE_DATA_DIR");
}

TEST(InstrumentTemplateTableTest, FactoryTableNamesTheGeneralMidiProgramsAndTransposingInstruments) {
    // The build places the data files beside the test program.
    unsetenv("QUAVERTINE_DATA_DIR");
    TTable table(kEmpty);
    ASSERT_TRUE(table.LoadFactoryFile());
    // The first 128 templates are the General Midi programs in order, which the loop below relies
    // on; the others come after them.
    ASSERT_GT(table.GetCount(), 128);
    EXPECT_EQ(table.GetInstrumentNameSet(), 0);
    EXPECT_EQ(table.GetDrumNameSet(), 7);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(table.GetTemplate(i)->program, i);
        EXPECT_EQ(table.GetName(i), table.GetProgramName(i)) << i;
        EXPECT_FALSE(table.GetAbbreviation(i).empty()) << i;
    }
    struct TCase {
        const char* name;
        int program, transposition;
    };
    // Transpositions are in semitones from written to sounding pitch. Both clarinets share program
    // 71, so they are looked up by name and told apart by -2 and -3.
    for (const TCase& c :
         {TCase{"Clarinet", 71, -2}, TCase{"Clarinet in A", 71, -3}, TCase{"French Horn", 60, -7},
          TCase{"Alto Sax", 65, -9}, TCase{"Piccolo", 72, 12}, TCase{"Contrabass", 43, -12}}) {
        const int i = table.FindByName(c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(table.GetTemplate(i)->program, c.program) << c.name;
        EXPECT_EQ(table.GetTemplate(i)->transposition, c.transposition) << c.name;
    }
    // Our writer gives back the installed file byte for byte.
    const std::string path = qv::FindDataFile(TTable::kFactoryFileName);
    EXPECT_EQ(path, qv::GetProgramFolder() + "instemp.dat");
    // Whoever edits the data file by hand must keep the writer's spacing, dots and line ends, or
    // this comparison fails.
    EXPECT_EQ(table.ToText(), qvtest::ReadTextFile(path));
}

}  // namespace

// Guitar and bass are written an octave above their sound, and so are the open strings of a
// tablature staff's tuning: with its template's transposition the lowest open string sounds E2 on
// the guitar and E1 on the bass.
TEST(InstrumentTemplateTableTest, TheLowestOpenStringOfATablatureStaffSoundsAtTheInstrumentsPitch) {
    unsetenv("QUAVERTINE_DATA_DIR");
    TTable table(kEmpty);
    ASSERT_TRUE(table.LoadFactoryFile());
    struct TCase {
        int strings;
        int soundingLowest;
    };
    // The sounding pitches are MIDI note numbers: E2 is 40 and E1 is 28. With a transposition of
    // -12, the open strings have to be written as 52 and 40.
    for (const TCase& c : {TCase{6, 40}, TCase{4, 28}}) {
        // The number of strings picks a slot in the factory table, so moving templates about in
        // that file can break this link.
        const TInstrumentTemplate* instrument = table.GetTemplate(CStaff::TablatureTemplate(c.strings));
        ASSERT_NE(instrument, nullptr);
        // String 0 is the lowest one.
        const int lowest = CClefChunk::DefaultStringPitch(0, c.strings);
        EXPECT_EQ(lowest + instrument->transposition, c.soundingLowest) << c.strings;
    }
}
