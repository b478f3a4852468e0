// New scores from the system templates and the templates' file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "score/tables/SystemTemplates.h"
#include "tests/score/RecordingLayout.h"
#include "fixtures/score/TestDocument.h"

namespace {

namespace fs = std::filesystem;

// Two staff lines: Letter and A4 values differ, the flags words are six and two characters long.
constexpr const char* kTwoTemplates =
    "2\n"
    "IDR_A a.enf 5 6 2 4 T -\n"
    "  50 48 0 300 290 0x00A1 1 0\n"
    "  51 49 1 500 480 12 2 -3\n"
    "IDR_B b.enf 3 4 1 8 - P\n"
    "  40 40 0 200 200 xx0012 10 0\n";

// Parses two records and checks which column ends up in which field. A record line holds the
// identifier, file name, systems for Letter and for A4, staff count, measures, and the tablature
// and percussion marks; its staff lines follow. The flags word is read only when it has six
// characters, so 0x00A1 gives 0xA1 and the bare 12 gives 0.
TEST(SystemTemplatesTest, ReadsTemplatesAndStaffLines) {
    CSystemTemplateList library;
    library.Parse(kTwoTemplates);
    ASSERT_EQ(library.GetCount(), 2);
    const TSystemTemplate* a = library.GetTemplate(0);
    EXPECT_EQ(a->identifier, "IDR_A");
    EXPECT_EQ(a->fileName, "a.enf");
    EXPECT_EQ(a->tablature, 1);
    EXPECT_EQ(a->percussion, 0);
    ASSERT_EQ(a->staves.size(), 2u);
    EXPECT_EQ(a->staves[0].flags, 0xA1);
    EXPECT_EQ(a->staves[1].flags, 0);  // not six characters
    EXPECT_EQ(a->staves[1].valueB, -3);
    EXPECT_EQ(library.GetTemplate(1)->staves[0].flags, 0x12);
    EXPECT_EQ(library.GetTemplate(1)->percussion, 1);
    EXPECT_EQ(library.Find("IDR_B"), 1);
    EXPECT_EQ(library.Find("IDR_C"), -1);
    EXPECT_EQ(library.GetTemplate(2), nullptr);

    CStaffLayoutList layout;
    // A4 takes the second number of each pair: 6 systems from "5 6", line spacing 49 from "51 49"
    // and spacing 480 from "500 480".
    layout.FillFromTemplate(library, 0, CStaffLayoutList::kPaperA4);
    EXPECT_EQ(layout.systemsPerPage, 6);
    EXPECT_EQ(layout.staffCount, 2);
    EXPECT_EQ(layout.measuresPerSystem, 4);
    EXPECT_EQ(layout.entries[1].lineSpacing, 49);
    EXPECT_EQ(layout.entries[1].spacing, 480);
    EXPECT_EQ(layout.entries[1].valueA, 2);
    EXPECT_EQ(layout.entries[2].lineSpacing, 100);  // past the template's staves: defaults
    EXPECT_EQ(layout.entries[2].spacing, 200);
    EXPECT_EQ(layout.entries[2].valueA, 1);
    // Paper code 4 selects the first number of each pair, so the same template now gives 5 systems
    // and a spacing of 300. It also shows that a second fill overwrites the first.
    layout.FillFromTemplate(library, 0, 4);
    EXPECT_EQ(layout.systemsPerPage, 5);
    EXPECT_EQ(layout.entries[0].spacing, 300);
}

// Walks the limits of the reader: too many records, text that stops early, staff counts out of
// range and words in place of numbers. One library is used throughout, so each expected count also
// shows that Parse replaces the earlier contents instead of adding to them.
TEST(SystemTemplatesTest, ShortLongAndOversizedFiles) {
    CSystemTemplateList library;
    // A count of 25 reads at most 20 records; a file that ends early keeps only its whole records.
    library.Parse("25\nIDR_A a.enf 5 6 1 4 - -\n 50 48 0 300 290 0x0007 1 0\nIDR_B b.enf 3");
    EXPECT_EQ(library.GetCount(), 1);
    EXPECT_EQ(library.GetTemplate(0)->staves.size(), 1u);
    EXPECT_EQ(library.GetTemplate(1), nullptr);
    std::string many = "25\n";
    // Each record has no staves and needs no staff lines, which keeps the text to one line per
    // record. Records 0 to 19 are kept, so IDR_19 is the last one found.
    for (int i = 0; i < 25; ++i) many += "IDR_" + std::to_string(i) + " t.enf 1 1 0 4 - -\n";
    library.Parse(many);
    EXPECT_EQ(library.GetCount(), 20);
    EXPECT_EQ(library.GetTemplate(19)->identifier, "IDR_19");

    // A staff count outside 0 to 32 rejects its record; the records before it stay.
    for (const char* count : {"33", "40", "-1"}) {
        std::string text = "3\nIDR_FIRST first.enf 1 1 1 4 - -\n 50 48 0 300 290 0x0007 1 0\nIDR_BIG big.enf 1 1 ";
        text += std::string(count) + " 4 - -\n";
        // Forty staff lines are supplied, enough even for the counts 33 and 40, so the record is
        // turned down for its count and not because the text ran out.
        for (int i = 0; i < 40; ++i) text += " 50 48 " + std::to_string(i) + " 300 290 0x0007 1 0\n";
        library.Parse(text);
        EXPECT_EQ(library.GetCount(), 1) << count;
        EXPECT_EQ(library.Find("IDR_BIG"), -1) << count;
    }
    std::string full = "1\nIDR_FULL full.enf 1 1 32 4 - -\n";
    // 32 is the largest count accepted, and all of its staves must arrive.
    for (int i = 0; i < 32; ++i) full += " 50 48 " + std::to_string(i) + " 300 290 0x0007 1 0\n";
    library.Parse(full);
    EXPECT_EQ(library.GetTemplate(0)->staves.size(), 32u);

    // A word where a number belongs ends the reading too.
    library.Parse("2\nIDR_A a.enf 5 6 0 4 - -\nIDR_B b.enf five 6 0 4 - -\n");
    EXPECT_EQ(library.GetCount(), 1);

    // Empty text is no error; it leaves the library empty, dropping the record read just before.
    library.Parse("");
    EXPECT_EQ(library.GetCount(), 0);
}

TEST(SystemTemplatesTest, HexWords) {
    const struct {
        const char* token;
        // A word must have exactly six characters; the first two are skipped whatever they are and
        // the other four are read as hexadecimal. So xx01FF gives 256 + 255 = 511, while 1FF and
        // 0x01FFF have the wrong length and give 0. In 0x00G1 the G adds nothing and the last
        // digit still counts, giving 1.
        int value;
    } cases[] = {{"xx01FF", 511}, {"0x01ff", 511}, {"0x0012", 18}, {"0x00G1", 1}, {"1FF", 0}, {"0x01FFF", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseHexWord(c.token), c.value) << c.token;
}

// The two identifiers share a long prefix and differ only at the end, so a search that compared
// just the beginning would return 0 here. Case counts as well: the lower-case spelling is not
// found.
TEST(SystemTemplatesTest, FindComparesNamesExactly) {
    CSystemTemplateList library;
    library.Parse("2\nIDR_ST_SYSTEM_PIANO p.enf 1 1 0 4 - -\nIDR_ST_SYSTEM_DRUM d.enf 1 1 0 4 - P\n");
    EXPECT_EQ(library.Find("IDR_ST_SYSTEM_DRUM"), 1);
    EXPECT_EQ(library.Find("idr_st_system_drum"), -1);
}

TEST(NewScoreInfoTest, StartsUntitledWithQuarterAt120) {
    const CNewScoreInfo info;
    EXPECT_EQ(info.title, "Untitled");
    EXPECT_TRUE(info.composer.empty());
    EXPECT_EQ(info.systemType, 0);
    EXPECT_TRUE(info.insertClefs);
    EXPECT_TRUE(info.titleFlag);
    EXPECT_TRUE(info.composerFlag);
    EXPECT_EQ(info.reserved, 0);
    EXPECT_EQ(info.tempoNoteValue, 4);
    EXPECT_EQ(info.tempoDots, 0);
    EXPECT_EQ(info.tempoBeatsPerMinute, 120);
    CNewScoreInfo reset;
    // Both tables are filled with 7 first, so the values checked afterwards come from the reset
    // and not from construction. Table A goes back to 1, tested at index 63, and table B to 0.
    reset.valuesA.fill(7);
    reset.valuesB.fill(7);
    reset.ResetStaffTables();
    EXPECT_EQ(reset.valuesA[63], 1);
    EXPECT_EQ(reset.valuesB[0], 0);
}

// A data folder of the test with template scores written by the model.
class NewScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders; the removal below clears what an interrupted run with the same name may
        // have left.
        m_dir = fs::temp_directory_path() / ("qv_templates_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Templates");
        const char* former = std::getenv("QUAVERTINE_DATA_DIR");
        // An unset variable and an empty one are different states, so the flag is kept beside the
        // text. The text is copied because the pointer from getenv may stop being valid once
        // setenv changes the variable.
        m_hadFormer = former != nullptr;
        if (m_hadFormer) m_former = former;
        ::setenv("QUAVERTINE_DATA_DIR", m_dir.c_str(), 1);
    }
    // GoogleTest runs this even when an assertion ended the test early, so the variable is put
    // back and the folder removed either way, and later tests meet the environment they would have
    // had without this one.
    void TearDown() override {
        if (m_hadFormer)
            ::setenv("QUAVERTINE_DATA_DIR", m_former.c_str(), 1);
        else
            ::unsetenv("QUAVERTINE_DATA_DIR");
        fs::remove_all(m_dir);
    }

    // A template score of one part with the staves, its title and tempo set apart from any
    // description's.
    void WriteTemplate(const std::string& name, int staves) {
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CScore* score = doc.GetScore();
        auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
        part->InitEmpty(score);
        // The staves go in before the system; the number of staves written here is the number a
        // score created from this file is expected to have.
        for (int s = 0; s < staves; ++s) part->GetSystemManager()->InsertStaffAt(0, 0, s);
        part->GetSystemManager()->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
        score->AppendPart(std::move(part));
        // Title, subtitle and tempo (a dotted eighth at 66) differ from what the tests describe,
        // so a value carried over from the file would show up in the checks.
        score->SetTitle("Template title");
        score->SetSubtitle("Template composer");
        score->SetDefaultTempo(8, 1, 66);
        CEnfWriter writer((m_dir / "Templates" / name).string());
        score->Save(writer, false);
        // A fatal assertion returns only from this helper and does not stop the calling test,
        // which would then go on to fail when it looks for the template.
        ASSERT_TRUE(writer.SaveToFile());
    }

    fs::path m_dir;
    bool m_hadFormer = false;
    std::string m_former;
};

// Five templates, the built-in identifiers among them; custom is not the last here.
constexpr const char* kFiveTemplates =
    "5\n"
    "IDR_ST_SYSTEM_SOLO_PART Solo.enf 5 6 1 4 - -\n 50 48 0 300 290 0x0007 1 0\n"
    "IDR_ST_SYSTEM_VOCAL_PIANO VocalPiano.enf 5 6 3 4 - -\n"
    " 50 48 0 300 290 0x0007 1 0\n 50 48 1 300 290 0x0007 1 0\n 50 48 2 500 480 0x0007 2 0\n"
    "IDR_ST_SYSTEM_ORCHESTRA Orchestra.enf 1 1 1 4 - -\n 50 48 0 300 290 0x0007 1 0\n"
    "IDR_ESCAPE ../../Solo.enf 5 6 1 4 - -\n 50 48 0 300 290 0x0007 1 0\n"
    "IDR_LAST Last.enf 5 6 1 4 - -\n 50 48 0 300 290 0x0007 1 0\n";

// Bundles what creating a score needs: a document with an empty score, the description, staff
// layout, page format and page setup. A test changes the members it cares about and then calls
// Create. The title and composer are preset to texts that occur neither in the template files nor
// in the default description.
struct TNewScore {
    qvtest::CTestDocument doc;
    CNewScoreInfo info;
    CStaffLayoutList layout;
    CPageFormat format;
    CDocPageSetup setup;

    TNewScore() {
        doc.SetScore(std::make_unique<CScore>());
        info.title = "My title";
        info.composer = "Me";
    }
    bool Create(const CSystemTemplateList& library) {
        // The description is passed as the member itself, so what the creation writes into it,
        // such as the two staff tables, can be read from info afterwards.
        return doc.GetScore()->CreateFromTemplate(format, info, layout, setup, library);
    }
    // The part must exist, so callers first assert the number of parts or that the creation
    // worked.
    int32_t Staves(int part = 0) const { return doc.GetScore()->GetPart(part)->GetSystemManager()->GetStaffCount(); }
};

// Index 4 is the last of five records and 9 lies beyond them; in both cases the staff count picks
// a built-in system. Three staves lead to the vocal and piano file and five to the orchestra file.
// Last.enf is never written, so success at index 4 also shows that this record's own file was not
// used.
TEST_F(NewScoreTest, BuiltInTemplatesByStaffCountWhenTheIndexIsTheLastOrBeyond) {
    WriteTemplate("VocalPiano.enf", 3);
    WriteTemplate("Orchestra.enf", 5);
    CSystemTemplateList library;
    library.Parse(kFiveTemplates);
    struct TCase {
        int32_t index;
        uint16_t staves;
        int32_t expectedStaves;
    };
    for (const TCase& c : {TCase{4, 3, 3}, TCase{9, 5, 5}}) {
        SCOPED_TRACE(c.index);
        TNewScore created;
        created.info.systemType = c.index;
        created.layout.staffCount = c.staves;
        ASSERT_TRUE(created.Create(library));
        ASSERT_EQ(created.doc.GetScore()->GetPartCount(), 1);
        // The count comes from the file: the orchestra record lists a single staff, yet the file
        // holds five and five are expected.
        EXPECT_EQ(created.Staves(), c.expectedStaves);
        EXPECT_EQ(created.doc.GetScore()->GetTitle(), "My title");
        EXPECT_EQ(created.doc.GetScore()->GetSubtitle(), "Me");
        int32_t note = 0, dots = 0, bpm = 0;
        created.doc.GetScore()->GetTempoParams(note, dots, bpm);
        // The description's default, a quarter at 120, replaces the dotted eighth at 66 stored in
        // the file.
        EXPECT_EQ(note, 4);
        EXPECT_EQ(dots, 0);
        EXPECT_EQ(bpm, 120);
    }
}

// A template file's part shows the title and the composer as the description asks, whatever the
// file held, and takes the description's part name when it gives one.
TEST_F(NewScoreTest, TheDescriptionDecidesWhetherATemplatesTitleAndComposerAreShown) {
    WriteTemplate("Solo.enf", 1);
    CSystemTemplateList library;
    library.Parse(kFiveTemplates);
    struct TCase {
        bool title, composer;
        const char* partName;
        const char* expectedName;
    };
    // The last two cases each switch off one flag, so a mix-up of the two parameters would be
    // noticed. An empty part name leaves the file's part name, which is empty here too.
    for (const TCase& c : {TCase{true, true, "", ""}, TCase{false, true, "Flute", "Flute"}, TCase{true, false, "", ""}}) {
        SCOPED_TRACE(std::to_string(c.title) + std::to_string(c.composer));
        TNewScore created;
        created.info.systemType = 0;
        created.info.titleFlag = c.title;
        created.info.composerFlag = c.composer;
        created.info.partName = c.partName;
        ASSERT_TRUE(created.Create(library));
        const CPart* part = created.doc.GetScore()->GetPart(0);
        // Parameter 0 of the part holds whether the title is shown, parameter 1 the same for the
        // composer.
        EXPECT_EQ(part->GetParam(0), c.title ? 1 : 0);
        EXPECT_EQ(part->GetParam(1), c.composer ? 1 : 0);
        EXPECT_EQ(part->GetName(), c.expectedName);
    }
}

TEST_F(NewScoreTest, MissingTemplatesAndNamesThatAreNoPlainFileNamesFail) {
    WriteTemplate("Solo.enf", 1);
    CSystemTemplateList library;
    library.Parse(kFiveTemplates);
    TNewScore escape;
    escape.info.systemType = 3;  // "../../Solo.enf"
    EXPECT_FALSE(escape.Create(library));
    // A refused creation must leave the score as empty as it was, without a half-made part.
    EXPECT_EQ(escape.doc.GetScore()->GetPartCount(), 0);
    TNewScore missing;
    missing.info.systemType = 2;  // Orchestra.enf was not written
    EXPECT_FALSE(missing.Create(library));
    TNewScore none;
    none.info.systemType = 30;
    // Index 30 is past the list, so the staff count decides, and two staves ask for the piano
    // system. The vocal and piano record does not stand in for it, because identifiers are matched
    // whole.
    none.layout.staffCount = 2;  // no piano template in this library
    EXPECT_FALSE(none.Create(library));
}

TEST_F(NewScoreTest, TheCustomTemplateReadsNoFileAndMakesOnePart) {
    CSystemTemplateList library;
    std::string text = "18\n";
    // Seventeen fillers place the custom record at index 17, the position the custom template is
    // taken from. Their file is never written, so reading one of them by mistake would make the
    // creation fail.
    for (int i = 0; i < 17; ++i) text += "IDR_" + std::to_string(i) + " Missing.enf 5 6 1 4 - -\n 50 48 0 300 290 0x0007 1 0\n";
    text += "IDR_ST_SYSTEM_SOLO_PART - 6 7 2 3 - -\n 50 48 0 300 290 0x0000 2 -1\n 50 48 1 500 480 0x0000 4 3\n";
    library.Parse(text);
    TNewScore created;
    created.info.systemType = CNewScoreInfo::kCustomTemplate;
    created.info.partName = "Flute";
    // The record lists two staves and wins over this count of 1, as the check for two staves below
    // shows.
    created.layout.staffCount = 1;
    ASSERT_TRUE(created.Create(library));
    CScore* score = created.doc.GetScore();
    ASSERT_EQ(score->GetPartCount(), 1);
    EXPECT_EQ(score->GetPart(0)->GetName(), "Flute");
    EXPECT_EQ(created.Staves(), 2);
    // The last two numbers of each staff line land in the description's tables: the first line
    // ends in 2 and -1, the second in 4 and 3. Index 2 lies past the record's staves and keeps the
    // default 1.
    EXPECT_EQ(created.info.valuesA[0], 2);
    EXPECT_EQ(created.info.valuesB[1], 3);
    EXPECT_EQ(created.info.valuesA[2], 1);
    EXPECT_EQ(score->GetTitle(), "My title");
    EXPECT_NE(score->GetPart(0)->GetSystemManager()->GetFirstSystem()->GetTimeSignature(), nullptr);
}

TEST_F(NewScoreTest, InstrumentTemplatesComeFromTheUsersFileElseTheInstalledOne) {
    WriteTemplate("Solo.enf", 1);
    CSystemTemplateList library;
    library.Parse(kFiveTemplates);
    const fs::path user = m_dir / "user";
    fs::create_directories(user);
    const char* former = std::getenv("QUAVERTINE_USER_DIR");
    // Copied as a string before the variable is changed, because the pointer from getenv may not
    // survive that; later the pointer is only compared with null.
    const std::string formerUser = former != nullptr ? former : "";
    ::setenv("QUAVERTINE_USER_DIR", user.c_str(), 1);
    auto writeTable = [](const fs::path& path, const std::string& name) {
        // The table starts empty instead of with its usual contents, so the count of 2 checked
        // later can come only from the two templates added here.
        CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
        table.GetTemplate(table.AddTemplate())->SetName(name);
        table.GetTemplate(table.AddTemplate())->SetName(name + " 2");
        ASSERT_TRUE(table.Save(path.string()));
    };
    struct TCase {
        bool userFile, installedFile;
        const char* firstName;  // null: the template score's own table
    };
    for (const TCase& c : {TCase{true, true, "User"}, TCase{false, true, "Installed"}, TCase{false, false, nullptr}}) {
        SCOPED_TRACE(c.userFile * 2 + c.installedFile);
        // Clears the files of the case before. Removing a file that is not there is no error, so
        // the first case needs no special treatment.
        fs::remove(user / "instemp.def");
        fs::remove(m_dir / "instemp.dat");
        if (c.userFile) writeTable(user / "instemp.def", "User");
        if (c.installedFile) writeTable(m_dir / "instemp.dat", "Installed");
        TNewScore created;
        created.info.systemType = 0;
        ASSERT_TRUE(created.Create(library));
        const CInstrumentTemplateTable& table = created.doc.GetScore()->GetInstrumentTemplates();
        if (c.firstName != nullptr) {
            EXPECT_EQ(table.GetCount(), 2);
            EXPECT_EQ(table.GetName(0), c.firstName);
        } else {
            // With neither file present the score keeps the table it was loaded with, so only the
            // two made-up names can be ruled out.
            EXPECT_NE(table.GetName(0), "User");
            EXPECT_NE(table.GetName(0), "Installed");
        }
    }
    if (former != nullptr)
        ::setenv("QUAVERTINE_USER_DIR", formerUser.c_str(), 1);
    else
        ::unsetenv("QUAVERTINE_USER_DIR");
}

TEST_F(NewScoreTest, EveryPartIsLaidOutOnceBuiltAndAgainAfterThePageSetup) {
    WriteTemplate("Solo.enf", 1);
    CSystemTemplateList library;
    library.Parse(kFiveTemplates);
    // The custom template lays its part out while shaping it, when it is made and once the score is
    // complete; a template file's part once complete and again after the page setup.
    for (const auto& [index, expected] : {std::pair{0, 2}, std::pair{int32_t(CNewScoreInfo::kCustomTemplate), 3}}) {
        SCOPED_TRACE(index);
        TNewScore created;
        qvtest::CRecordingLayout layout;
        created.doc.GetScore()->AttachLayout(&layout);
        created.info.systemType = index;
        created.layout.staffCount = 1;
        ASSERT_TRUE(created.Create(library));
        ASSERT_EQ(layout.parts.size(), size_t(expected));
        for (const auto& call : layout.parts) {
            EXPECT_EQ(call.target, created.doc.GetScore()->GetPart(0));
            EXPECT_EQ(call.value, 0);
        }
        // The layout is declared after the score's holder and so is destroyed before it; detaching
        // keeps the score from holding a pointer to an object that no longer exists.
        created.doc.GetScore()->AttachLayout(nullptr);
    }
}

// A part made from a description under a recording transaction is one undo step: undo takes it
// away, redo gives it back under the same ids.
TEST(NewPartTest, APartFromADescriptionIsUndoneAndRedoneWhole) {
    qvtest::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    CScore* score = doc.GetScore();
    CNewScoreInfo info;
    info.partName = "Oboe";
    info.systemsPerPage = 1;
    info.measuresPerSystem = 3;
    CStaffLayoutList layout;
    layout.staffCount = 2;
    // Creation runs between Begin and Commit, so its many changes form one entry in the history,
    // and a single Undo takes the whole part away.
    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(0);
    CPart* part = score->CreatePartFromDescription(0, &transaction, CPageFormat(), info, layout, CDocPageSetup());
    transaction.Commit();
    ASSERT_NE(part, nullptr);
    // The ids are copied now, because after the undo the part is no longer in the score and this
    // pointer is not used again.
    const uint32_t id = part->GetId();
    const TPartSkeleton skeleton = part->GetSkeletonIds();
    EXPECT_EQ(part->GetName(), "Oboe");
    EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 2);

    ASSERT_TRUE(doc.GetHistory().Undo());
    EXPECT_EQ(score->GetPartCount(), 0);
    ASSERT_TRUE(doc.GetHistory().Redo());
    ASSERT_EQ(score->GetPartCount(), 1);
    // Fetched anew from the score: redo has to restore the ids, while nothing here relies on
    // getting the same object back.
    part = score->GetPart(0);
    EXPECT_EQ(part->GetId(), id);
    const TPartSkeleton again = part->GetSkeletonIds();
    // The five ids are compared as lists, so a failure prints both sets side by side.
    EXPECT_EQ(std::vector<uint32_t>({again.staff, again.column, again.measure, again.startBarline, again.endBarline}),
              std::vector<uint32_t>({skeleton.staff, skeleton.column, skeleton.measure, skeleton.startBarline,
                                     skeleton.endBarline}));
    EXPECT_EQ(part->GetName(), "Oboe");
}

// The templates installed with the program: every one but the custom system loads with the
// staves of its line.
TEST(ShippedTemplatesTest, EveryTemplateLoadsWithItsStaves) {
    CSystemTemplateList library;
    ASSERT_TRUE(library.LoadInstalled());
    ASSERT_EQ(library.GetCount(), 18);
    for (const char* name : {"IDR_ST_SYSTEM_SOLO_PART", "IDR_ST_SYSTEM_PIANO", "IDR_ST_SYSTEM_VOCAL_PIANO",
                             "IDR_ST_SYSTEM_QUARTET", "IDR_ST_SYSTEM_ORCHESTRA"})
        EXPECT_GE(library.Find(name), 0) << name;
    // The last record is the custom system, which has no file to load, so the loop stops before
    // it.
    for (int32_t i = 0; i < library.GetCount() - 1; ++i) {
        const TSystemTemplate* entry = library.GetTemplate(i);
        SCOPED_TRACE(entry->identifier);
        TNewScore created;
        created.info.systemType = i;
        ASSERT_TRUE(created.Create(library));
        ASSERT_EQ(created.doc.GetScore()->GetPartCount(), 1);
        ASSERT_EQ(created.Staves(), entry->staffCount);
        // Each staff opens with the clef of its line (value A); a tablature line makes a six-line
        // tablature staff, a percussion line a percussion staff.
        const CSystemManager* manager = created.doc.GetScore()->GetPart(0)->GetSystemManager();
        for (int32_t s = 0; s < entry->staffCount; ++s) {
            SCOPED_TRACE(s);
            const int32_t kind = entry->staves[static_cast<size_t>(s)].valueA;
            const CStaff* staff = manager->GetStaff(s);
            const CClefChunk* clef = staff->GetMeasure(0)->FindClefAtStart();
            ASSERT_NE(clef, nullptr);
            EXPECT_EQ(clef->GetKind(), kind);
            EXPECT_EQ(staff->IsTablatureStaff(), kind == CClefChunk::kTablature);
            EXPECT_EQ(staff->IsPercussionStaff(), kind == CClefChunk::kPercussion);
            // A tablature staff has six lines, one for each string it shows, and other staves,
            // percussion included, have five here.
            EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::kParamLineCount), kind == CClefChunk::kTablature ? 6 : 5);
            // The staff follows the instrument template of its line and takes its groups.
            EXPECT_EQ(staff->GetInstrumentIndex(), entry->staves[static_cast<size_t>(s)].staffNumber);
            EXPECT_EQ(staff->GetBracketing(), entry->staves[static_cast<size_t>(s)].flags);
        }
        // As many lines of the template's measures as its systems on a Letter page.
        EXPECT_EQ(manager->GetSystemCount(), entry->systemsLetter * entry->measures);
        const CPart* part = created.doc.GetScore()->GetPart(0);
        EXPECT_EQ(part->GetParam(0), 1);  // the title shown
        EXPECT_EQ(part->GetParam(1), 1);  // the composer shown
    }
}

// The vocal and piano system: the voice alone, the piano's two staves under one brace and one
// barline group.
TEST(ShippedTemplatesTest, TheVocalPianoSystemBracesThePianosStaves) {
    CSystemTemplateList library;
    ASSERT_TRUE(library.LoadInstalled());
    TNewScore created;
    created.info.systemType = library.Find("IDR_ST_SYSTEM_VOCAL_PIANO");
    ASSERT_TRUE(created.Create(library));
    const CSystemManager* manager = created.doc.GetScore()->GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 3);
    // Barline group, start and end bits 1, 2, 4; brace group, start and end 256, 512, 1024.
    EXPECT_EQ(manager->GetStaff(0)->GetBracketing(), 0x007u);
    EXPECT_EQ(manager->GetStaff(1)->GetBracketing(), 0x303u);
    EXPECT_EQ(manager->GetStaff(2)->GetBracketing(), 0x505u);
    EXPECT_EQ(manager->GetStaff(0)->GetAbbreviation(), "S.");
    EXPECT_EQ(manager->GetStaff(1)->GetAbbreviation(), "Gr. Pno.");
    EXPECT_EQ(manager->GetStaff(2)->GetAbbreviation(), "Gr. Pno.");
}

}  // namespace
