/*
 * Checks what surrounds the notes in a MusicXML export: the header and page defaults, the part
 * list with its instruments, and the files on disk. The document tests export a TExportScore, or
 * call BuildDocument() on a writer of their own, and look for the expected elements in the text.
 * The file tests work inside a TTempFolder, save through ExportScoreParts() or Write(), and then
 * compare the folder's names and the bytes returned by Read(). TRecordingJob takes the place of a
 * progress display and turns the calls it gets into a string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "score/containers/DrumKitMaps.h"
#include "score/containers/PageTemplates.h"
#include "platform/core/JobProgress.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Both ends of a grand staff share the bit 0x100; 0x200 marks the staff that starts it and 0x400
// the one that ends it.
constexpr uint32_t kGrandStaffStart = 0x100 | 0x200;
constexpr uint32_t kGrandStaffEnd = 0x100 | 0x400;

// A folder of its own under the temporary folder, emptied first and removed at the end.
struct TTempFolder {
    fs::path path;
    explicit TTempFolder(const std::string& name) : path(fs::temp_directory_path() / name) {
        // Clears what an interrupted run may have left under the same name, since the tests
        // compare the complete list of names.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Runs as well when an ASSERT leaves the test early, so the folder does not outlive the test.
    ~TTempFolder() { fs::remove_all(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        // The order of a directory listing is unspecified, so the names are sorted; expected lists
        // must be given in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Binary mode keeps carriage returns and zero bytes as they are. A file that cannot be opened
// reads as an empty string, which makes the comparison fail and does not throw.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MusicXmlExportFrameTest, WritesTheDeclarationDocumentTypeHeaderAndScaling) {
    TExportScore score;
    // The title holds the single byte E9, which must come out as the two UTF-8 bytes C3 A9. The
    // angle brackets here and the ampersand in the subtitle check the escaping; the subtitle is
    // written as the composer.
    score.Score()->SetTitle("Caf\xE9 <1>");
    score.Score()->SetSubtitle("A & B");
    CPageTemplates templates;
    CPageFormat format;
    // 54 of these units make one tenth, so 5400 is expected as 100.00, 2700 as 50.00 and 27 as
    // 0.50. The four margins differ from each other, so a mix-up between them shows.
    format.height = 5400;
    format.width = 2700;
    format.leftMargin = 54;
    format.rightMargin = 108;
    format.topMargin = 27;
    format.bottomMargin = 0;
    templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
    // Mode 1 writes a single set of margins of the type "both", here with the values put into the
    // centred slot.
    templates.layoutMode = 1;
    score.manager->GetPart()->SetPageTemplates(templates);
    const std::string text = score.Export();
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\r\n"
        "\r\n<score-partwise version=\"2.0\">"
        "\r\n\t<movement-title>Caf\xC3\xA9 &lt;1&gt;</movement-title>"
        "\r\n\t<identification>"
        "\r\n\t\t<creator type=\"composer\">A &amp; B</creator>"
        "\r\n\t\t<encoding>"
        "\r\n\t\t\t<software>Quavertine</software>"
        "\r\n\t\t\t<encoding-date>2026-01-02</encoding-date>"
        "\r\n\t\t\t<supports attribute=\"new-system\" element=\"print\" type=\"yes\" value=\"yes\"/>"
        "\r\n\t\t\t<supports attribute=\"new-page\" element=\"print\" type=\"yes\" value=\"yes\"/>"
        "\r\n\t\t</encoding>"
        "\r\n\t</identification>"
        "\r\n\t<defaults>"
        "\r\n\t\t<scaling>"
        "\r\n\t\t\t<millimeters>6.00</millimeters>"
        "\r\n\t\t\t<tenths>40</tenths>"
        "\r\n\t\t</scaling>"
        "\r\n\t\t<page-layout>"
        "\r\n\t\t\t<page-height>100.00</page-height>"
        "\r\n\t\t\t<page-width>50.00</page-width>"
        "\r\n\t\t\t<page-margins type=\"both\">"
        "\r\n\t\t\t\t<left-margin>1.00</left-margin>"
        "\r\n\t\t\t\t<right-margin>2.00</right-margin>"
        "\r\n\t\t\t\t<top-margin>0.50</top-margin>"
        "\r\n\t\t\t\t<bottom-margin>0.00</bottom-margin>"
        "\r\n\t\t\t</page-margins>"
        "\r\n\t\t</page-layout>"
        "\r\n\t</defaults>"
        "\r\n\t<part-list>";
    // Compares from the first byte up to the opening of the part list, so nothing extra can slip
    // in before or between these elements.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The last 19 characters are a line break (2) and the closing tag (17), so the text ends there
    // without a final line break.
    EXPECT_EQ(text.substr(text.size() - 19), "\r\n</score-partwise>");
}

TEST(MusicXmlExportFrameTest, WritesDefaultsByTemplateMode) {
    struct TCase {
        int mode;
        std::vector<std::string> margins;  // the page-margins types written, in order
    };
    // Mode 0 writes no page layout at all, modes 3 and 4 write separate odd and even margins, and
    // modes 1, 2 and 5 write one set for both.
    const TCase cases[] = {{0, {}}, {1, {"both"}}, {2, {"both"}}, {3, {"odd", "even"}}, {4, {"odd", "even"}}, {5, {"both"}}};
    for (const TCase& c : cases) {
        TExportScore score;
        // The mode is changed in a local copy, which has to be set back on the part before the
        // export to have an effect.
        CPageTemplates templates = score.manager->GetPart()->GetPageTemplates();
        templates.layoutMode = c.mode;
        score.manager->GetPart()->SetPageTemplates(templates);
        const std::string defaults = ElementText(score.Export(), "\r\n\t<defaults>");
        EXPECT_EQ(CountOf(defaults, "<page-layout>"), c.mode == 0 ? 0 : 1) << c.mode;
        std::vector<std::string> types;
        for (size_t at = defaults.find("<page-margins type=\""); at != std::string::npos;
             at = defaults.find("<page-margins type=\"", at + 1)) {
            // The search text is 20 characters long, so this is the first character of the type,
            // which then runs up to the next quote.
            const size_t from = at + 20;
            types.push_back(defaults.substr(from, defaults.find('"', from) - from));
        }
        EXPECT_EQ(types, c.margins) << c.mode;
    }
}

// A progress job that logs its range calls.
struct TRecordingJob : IProgressJob {
    std::string log;
    void SetText(const std::string&) override {}
    // Only this call leaves out the leading blank on an empty log. A log that began with a step or
    // a close would start with a blank and not match.
    void OpenRange(int32_t steps) override { log += (log.empty() ? "" : " ") + std::string("open ") + std::to_string(steps); }
    void Step() override { log += " step"; }
    void CloseRange() override { log += " close"; }
    // Runs the work at once and hands its result back, so a failure in it reaches the caller.
    bool Run(const std::function<bool()>& work) override { return work(); }
};

TEST(MusicXmlExportFrameTest, WritesOneFilePerScorePart) {
    struct TCase {
        int scoreParts;
        std::vector<std::string> files;
    };
    const TCase cases[] = {
        {1, {"Song.xml"}},
        {3, {"Song_part1.xml", "Song_part2.xml", "Song_part3.xml"}},
    };
    for (const TCase& c : cases) {
        TTempFolder folder("qv_musicxml_files");
        TExportScore score;
        // Starts at 1 because the score already has one score part when it is built.
        for (int i = 1; i < c.scoreParts; ++i) score.AddScorePart(1, 1);
        TRecordingJob job;
        EXPECT_TRUE(CMusicXmlWriter::ExportScoreParts(score.Score(), (folder.path / "Song.xml").string(), &job));
        // One range over the score parts, one step per part, each part's own range of one step.
        std::string expected = "open " + std::to_string(c.scoreParts);
        // For three score parts the log reads "open 3", then three times "open 1 step close step",
        // then "close". The step after each inner close belongs to the outer range.
        for (int i = 0; i < c.scoreParts; ++i) expected += " open 1 step close step";
        EXPECT_EQ(job.log, expected + " close");
        // The list must match exactly, so this also shows that the export leaves no temporary file
        // in the folder.
        EXPECT_EQ(folder.Names(), c.files);
        for (const std::string& name : c.files) EXPECT_EQ(Read(folder.path / name).substr(0, 5), "<?xml");
    }
}

TEST(MusicXmlExportFrameTest, NamesPartFilesPastTheNinthAndWithoutAnExtension) {
    struct TCase {
        std::string path;
        int index;
        std::string name;
    };
    // The index counts from 0 and the number in the name from 1, so index 9 gives part10. The
    // suffix goes before the extension. A dot in a folder name, as in "/a.b/Song", or at the start
    // of the file name does not begin an extension, so there the suffix goes at the end.
    const TCase cases[] = {
        {"Song.xml", 0, "Song_part1.xml"},
        {"Song.xml", 9, "Song_part10.xml"},
        {"Song.xml", 10, "Song_part11.xml"},
        {"/a/Song.musicxml", 1, "/a/Song_part2.musicxml"},
        {"/a.b/Song", 2, "/a.b/Song_part3"},
        {"/a/.hidden", 0, "/a/.hidden_part1"},
    };
    for (const TCase& c : cases) EXPECT_EQ(CMusicXmlWriter::MakePartFileName(c.path, c.index), c.name) << c.path;
}

TEST(MusicXmlExportFrameTest, AFailedSaveLeavesTheOldFileAsItWas) {
    TTempFolder folder("qv_musicxml_failed");
    TExportScore score;
    // The target cannot be replaced: it is a folder that holds a file.
    const fs::path target = folder.path / "Song.xml";
    // The inner folder keeps the target from being empty, and a file cannot be renamed over a
    // folder.
    fs::create_directories(target / "inside");
    CMusicXmlWriter writer(score.Score(), target.string());
    EXPECT_FALSE(writer.Write(nullptr, 0));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // Only the target is left, so the failed save has removed its own temporary file.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Song.xml"});

    // The save's temporary name is taken by a folder, which even root cannot open for writing.
    const fs::path file = folder.path / "Old.xml";
    // The length is given because the text holds a zero byte; without it the string would end
    // after five characters. The line break, the zero and the byte FF would show any change made
    // to the old content.
    const std::string old("old\r\n\0\xFF", 7);
    WriteFile(file, old);
    fs::path temporary = file;
    // Has to match the name the writer uses for its temporary file: the target path, ".tmp" and
    // the process id. If the writer's naming changes, this must change with it, or the save is no
    // longer blocked.
    temporary += ".tmp" + std::to_string(::getpid());
    fs::create_directories(temporary / "inside");
    CMusicXmlWriter blocked(score.Score(), file.string());
    EXPECT_FALSE(blocked.Write(nullptr, 0));
    EXPECT_EQ(Read(file), old);
}

// An exported part's abbreviation is what its label shows: a part named by its own text writes no
// abbreviation of its instrument template, which would come back as the part's own on import.
TEST(MusicXmlExportFrameTest, APartNamedByItsOwnTextWritesNoTemplateAbbreviation) {
    struct TCase {
        const char* name;
        const char* abbreviation;
        const char* written;
    };
    // A staff with neither name nor abbreviation falls back to the template's "Gr. Pno."; a name
    // alone gives an empty abbreviation; an abbreviation of its own is written as it is.
    const TCase cases[] = {
        {"", "", "Gr. Pno."},
        {"MusicXML Part", "", ""},
        {"Violin", "Vl.", "Vl."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.abbreviation);
        TExportScore score(1, 1);
        CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
        // The pointer leads into the local table, so both names are filled in before the table is
        // handed to the score.
        TInstrumentTemplate* piano = table.GetTemplate(table.AddTemplate());
        piano->SetName("Grand Piano");
        piano->SetAbbreviation("Gr. Pno.");
        score.Score()->SetInstrumentTemplates(table);
        score.Staff(0)->SetName(c.name);
        score.Staff(0)->SetAbbreviation(c.abbreviation);
        score.Stem(0, 0, 0x1000, 0, 2, {4});
        CMusicXmlWriter writer(score.Score(), "unused.xml");
        CXmlTextWriter xml;
        writer.BuildDocument(0, xml);
        // In the second case this looks for an element with nothing in it: the abbreviation
        // element must be there even when it is empty.
        EXPECT_NE(xml.GetBytes().find(std::string("<part-abbreviation>") + c.written + "</part-abbreviation>"),
                  std::string::npos);
    }
}

TEST(MusicXmlExportFrameTest, GroupsGrandStavesIntoOnePartAndLeavesOssiasOut) {
    TExportScore score(3, 1);
    score.Staff(0)->SetBracketing(kGrandStaffStart);
    score.Staff(1)->SetBracketing(kGrandStaffEnd);
    // The new staff takes index 2 and pushes the third staff to index 3, which is why the flute is
    // addressed as Staff(3) below.
    score.manager->InsertStaffAt(0, 2, 2);  // an ossia below the second staff
    score.Staff(0)->SetName("PianoL");
    score.Staff(3)->SetName("Flute");
    score.Staff(3)->SetAbbreviation("Fl.");
    for (int s = 0; s < score.manager->GetStaffCount(); ++s) {
        // The ossia gets no note; each other staff gets one, so both parts have something to
        // write.
        if (!score.Staff(s)->IsOssia()) score.Stem(0, s, 0x1000, 0, 2, {4});
    }
    CMusicXmlWriter writer(score.Score(), "unused.xml");
    CXmlTextWriter xml;
    writer.BuildDocument(0, xml);
    ASSERT_EQ(writer.GetParts().size(), 2u);
    EXPECT_EQ(writer.GetParts()[0].staves.size(), 2u);
    EXPECT_EQ(writer.GetParts()[1].staves, std::vector<const CStaff*>{score.Staff(3)});
    const std::string text = xml.GetBytes();
    // The two staves make one part named after the first of them, and "PianoL" comes out as
    // "Piano".
    EXPECT_NE(text.find("\r\n\t\t<score-part id=\"P1\">"
                        "\r\n\t\t\t<part-name>Piano</part-name>"
                        "\r\n\t\t\t<part-abbreviation>Pno</part-abbreviation>"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\t\t<score-part id=\"P2\">"
                        "\r\n\t\t\t<part-name>Flute</part-name>"
                        "\r\n\t\t\t<part-abbreviation>Fl.</part-abbreviation>"),
              std::string::npos);
    // The blank after the name keeps the root element score-partwise out of the count.
    EXPECT_EQ(CountOf(text, "<score-part "), 2);
    EXPECT_NE(text.find("<staves>2</staves>"), std::string::npos);
}

TEST(MusicXmlExportFrameTest, DeclaresOneInstrumentPerDistinctVoiceInstrument) {
    TExportScore score(1, 1);
    TVoiceInstrument shared;
    // Channel and program are stored from 0 and written from 1, so 2 gives 3 and 40 gives 41.
    // Volume goes from 0-127 to percent: 100 * 100 / 127 is 78.7, written as 79. Pan goes from
    // 0-127 to degrees, so 0 gives -90 and 127 gives 90.
    shared.channel = 2;
    shared.program = 40;
    shared.volume = 100;
    shared.pan = 0;
    score.Staff(0)->SetVoiceInstrument(0, shared);
    score.Staff(0)->SetVoiceInstrument(1, shared);
    // Keeps channel and program and changes only pan and volume, which must be enough to get an
    // instrument of its own.
    TVoiceInstrument other = shared;
    other.pan = 127;
    other.volume = 127;
    score.Staff(0)->SetVoiceInstrument(2, other);
    // One note in each of the voices 0, 1 and 2, so the references counted below can be told apart
    // by voice.
    score.Stem(0, 0, 0x1000, 0, 2, {4});
    score.Stem(0, 0, 0x1000, 1, 2, {0});
    score.Stem(0, 0, 0x1000, 2, 2, {-2});
    const std::string text = score.Export();
    const std::string part = ElementText(text, "\r\n\t\t<score-part id=\"P1\">");
    EXPECT_EQ(CountOf(part, "<score-instrument "), 2);
    // The id carries the staff and the first voice that uses the instrument, so voices 0 and 1
    // share S0V0 and voice 2 gets S0V2.
    EXPECT_NE(part.find("<score-instrument id=\"P1-S0V0\">"), std::string::npos);
    EXPECT_NE(part.find("<score-instrument id=\"P1-S0V2\">"), std::string::npos);
    EXPECT_NE(part.find("\r\n\t\t\t<midi-instrument id=\"P1-S0V0\">"
                        "\r\n\t\t\t\t<midi-channel>3</midi-channel>"
                        "\r\n\t\t\t\t<midi-program>41</midi-program>"
                        "\r\n\t\t\t\t<volume>79</volume>"
                        "\r\n\t\t\t\t<pan>-90</pan>"
                        "\r\n\t\t\t</midi-instrument>"
                        "\r\n\t\t\t<midi-instrument id=\"P1-S0V2\">"
                        "\r\n\t\t\t\t<midi-channel>3</midi-channel>"
                        "\r\n\t\t\t\t<midi-program>41</midi-program>"
                        "\r\n\t\t\t\t<volume>100</volume>"
                        "\r\n\t\t\t\t<pan>90</pan>"
                        "\r\n\t\t\t</midi-instrument>"),
              std::string::npos);
    // The second voice's notes name the instrument declared for the first.
    EXPECT_EQ(CountOf(text, "<instrument id=\"P1-S0V0\"/>"), 2);
    EXPECT_EQ(CountOf(text, "<instrument id=\"P1-S0V2\"/>"), 1);
    // An id for voice 1 would point at an instrument that the part list does not declare.
    EXPECT_EQ(CountOf(text, "<instrument id=\"P1-S0V1\"/>"), 0);
}

TEST(MusicXmlExportFrameTest, DeclaresTheDrumKeysOfAPercussionPart) {
    TExportScore score(1, 1);
    score.Measure(0)->ChangeStartClefKind(&score.direct, CClefChunk::kPercussion);
    // The kits are edited in a local copy and take effect when they are set back on the staff.
    TDrumKitMaps kits = score.Staff(0)->GetDrumKits();
    // The mapped steps 4 and 6 are those of the two stems below, so the first note plays key 36
    // and the second key 38.
    kits.SetKey(5, Step(4), 36);
    kits.SetKey(5, Step(6), 38);
    score.Staff(0)->SetDrumKits(kits);
    score.Stem(0, 0, 0x1000, 0, 3, {4});
    score.Stem(0, 0, 0x4000, 0, 3, {6});
    const std::string text = score.Export();
    const std::string part = ElementText(text, "\r\n\t\t<score-part id=\"P1\">");
    // The id keeps the stored key 36, while the instrument name and midi-unpitched count from 1
    // and show 37. Channel 10 is the percussion channel of General MIDI.
    EXPECT_NE(part.find("\r\n\t\t\t<score-instrument id=\"P1-M36\">"
                        "\r\n\t\t\t\t<instrument-name>MIDI37</instrument-name>"
                        "\r\n\t\t\t</score-instrument>"
                        "\r\n\t\t\t<score-instrument id=\"P1-M38\">"
                        "\r\n\t\t\t\t<instrument-name>MIDI39</instrument-name>"
                        "\r\n\t\t\t</score-instrument>"
                        "\r\n\t\t\t<midi-instrument id=\"P1-M36\">"
                        "\r\n\t\t\t\t<midi-channel>10</midi-channel>"
                        "\r\n\t\t\t\t<midi-program>1</midi-program>"
                        "\r\n\t\t\t\t<midi-unpitched>37</midi-unpitched>"
                        "\r\n\t\t\t</midi-instrument>"
                        "\r\n\t\t\t<midi-instrument id=\"P1-M38\">"),
              std::string::npos)
        << part;
    // The middle line of a five-line staff reads B4 and names its key's instrument.
    EXPECT_NE(text.find("\r\n\t\t\t\t<unpitched>"
                        "\r\n\t\t\t\t\t<display-step>B</display-step>"
                        "\r\n\t\t\t\t\t<display-octave>4</display-octave>"
                        "\r\n\t\t\t\t</unpitched>"
                        "\r\n\t\t\t\t<duration>20</duration>"
                        "\r\n\t\t\t\t<instrument id=\"P1-M36\"/>"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace qvtest
