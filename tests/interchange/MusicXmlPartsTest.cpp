/*
 * Each test puts together a small MusicXML text, imports it into a score and checks what became of
 * its parts: staves, columns, names, brackets, titles and voice instruments. Most tests hand the
 * text to TImport and query the result through it. Two tests write a file and call ImportMusicXml
 * directly, because they need their own progress job or document host, and these also export the
 * score again. The parts of a file end up as staves of a single score part, so the expected values
 * are listed by staff and a two-staff part shifts the indexes after it. Tests about names set up a
 * template folder through environment variables first, and it has to stay alive while the import
 * runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interchange/musicxml/MusicXmlWriter.h"
#include "platform/core/JobProgress.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/StandaloneMidiDocument.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// Both arguments are measure markup and go in unescaped, so they must be well formed. The names
// Flute and Oboe are fixed here, and the tests below expect them on the staves.
std::string TwoParts(const std::string& first, const std::string& second) {
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
           "<score-part id=\"P2\"><part-name>Oboe</part-name></score-part></part-list>"
           "<part id=\"P1\">" + first + "</part><part id=\"P2\">" + second + "</part></score-partwise>";
}

// The first measure comes from FirstMeasure and the later ones are bare measure elements with the
// same content. Measures(3, x) gives one FirstMeasure and two plain ones; a count of 0 gives an
// empty string.
std::string Measures(int count, const std::string& content = "") {
    std::string text;
    for (int i = 0; i < count; ++i) text += i == 0 ? FirstMeasure(content) : "<measure>" + content + "</measure>";
    return text;
}

TEST(MusicXmlParts, TwoPartsOfOneStaffGiveTwoStavesInPartOrder) {
    TImport in(TwoParts(Measures(3, Note("C", 4, 4, "", "whole")), Measures(3, Note("D", 4, 4, "", "whole"))));
    ASSERT_TRUE(in.ok);
    // The two parts of the file share one part of the score, where each is a staff. The column
    // count is the number of measures.
    ASSERT_EQ(in.Score()->GetPartCount(), 1);
    EXPECT_EQ(in.Staves(), 2);
    EXPECT_EQ(in.Columns(), 3);
    EXPECT_EQ(in.Staff(0)->GetRawName(), "Flute");
    EXPECT_EQ(in.Staff(1)->GetRawName(), "Oboe");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(in.Stems(c, 0).size(), 1u);
        EXPECT_EQ(in.Stems(c, 1).size(), 1u);
    }
}

// A progress job that keeps its open ranges and notes every step past a range's end and every range
// closed before its last step.
class TRangeCheckingJob : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    // Ranges nest: a new one goes on top of the stack with no steps taken, and steps count for it
    // until it closes.
    void OpenRange(int32_t steps) override {
        open.push_back({steps, 0});
        ++ranges;
    }
    // The step goes to the innermost range only; closing an inner range does not step the outer
    // one. With OpenRange(2), steps one and two pass and the third makes 3 > 2, a fault. The empty
    // test must come first, since back() on an empty vector is undefined.
    void Step() override {
        if (open.empty() || ++open.back().second > open.back().first) faults.push_back("a step past the range");
    }
    // A range must close with exactly the steps it opened with, so a range of 0 steps may close at
    // once. An overrun range is reported twice, at the step and again here.
    void CloseRange() override {
        if (open.empty()) {
            faults.push_back("a range closed twice");
            // Leaving here keeps back() and pop_back() away from an empty vector.
            return;
        }
        if (open.back().second != open.back().first) {
            faults.push_back("a range of " + std::to_string(open.back().first) + " closed after " +
                             std::to_string(open.back().second));
        }
        open.pop_back();
    }
    // The work runs at once on the calling thread and its result is passed on, so the counters
    // need no locking on account of this call.
    bool Run(const std::function<bool()>& work) override { return work(); }

    // The innermost range is last. In each pair the first number is the steps it opened with and
    // the second the steps taken so far.
    std::vector<std::pair<int32_t, int32_t>> open;
    std::vector<std::string> faults;
    int ranges = 0;
};

// The bar of the opening (and of the saving) file advances through every range to its end: each range
// gets the steps it opened with, and none is left open.
TEST(MusicXmlParts, TheProgressOfAnImportAndAnExportFillsEveryRangeTheyOpen) {
    // Two half notes of duration 2 fill a 4/4 bar, and the slur between them gives the import
    // slurs to finish, which is one of the ranges counted below.
    const std::string slurred = Note("C", 4, 2, "<notations><slur type=\"start\"/></notations>", "half") +
                                Note("D", 4, 2, "<notations><slur type=\"stop\"/></notations>", "half");
    const std::string path = testing::TempDir() + "progress.xml";
    {
        // The inner block closes the stream, so the text has reached the file before the import
        // opens it.
        std::ofstream file(path, std::ios::binary);
        file << TwoParts(Measures(3, slurred), Measures(2, Note("D", 4, 4, "", "whole")));
    }
    CTestDocument doc;
    CInterchangeImporters importers;
    doc.SetScore(std::make_unique<CScore>());
    doc.GetScore()->AttachImporters(&importers);
    TRangeCheckingJob job;
    EXPECT_TRUE(doc.GetScore()->ImportMusicXml(path, &job));
    std::remove(path.c_str());
    EXPECT_EQ(job.faults, std::vector<std::string>{});
    // A range that is never closed adds nothing to the faults, so the leftover stack has to be
    // checked separately.
    EXPECT_TRUE(job.open.empty());
    // The whole, the root's children, each part's measures, the finish and its slurs.
    EXPECT_GE(job.ranges, 6);

    TRangeCheckingJob saving;
    const std::string out = testing::TempDir() + "progress-out.xml";
    // The score that was just imported is the one exported, with a fresh job so that the counts of
    // the two runs do not mix.
    EXPECT_TRUE(CMusicXmlWriter::ExportScoreParts(doc.GetScore(), out, &saving));
    std::remove(out.c_str());
    EXPECT_EQ(saving.faults, std::vector<std::string>{});
    EXPECT_TRUE(saving.open.empty());
    EXPECT_EQ(saving.ranges, 2);  // the score parts, and the one part's document
}

TEST(MusicXmlParts, TheSecondStaffOfAPartStandsBeforeTheNextPart) {
    // The last argument adds the staves element to the first measure; that alone makes this part
    // two staves, while the Oboe part keeps one.
    const std::string grand = FirstMeasure("", 1, 4, 4, "<staves>2</staves>");
    TImport in(TwoParts(grand, Measures(1)));
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Staves(), 3);
    EXPECT_EQ(in.Staff(0)->GetRawName(), "Flute");
    EXPECT_EQ(in.Staff(1)->GetRawName(), "Flute");
    EXPECT_EQ(in.Staff(2)->GetRawName(), "Oboe");
    // The two staves of one part are one grand staff.
    EXPECT_EQ(in.Staff(0)->GetBracketing() & 0x700u, 0x300u);
    // Within the brace bits, 0x100 marks a staff inside the group, 0x200 its first staff and 0x400
    // its last. The upper staff is thus 0x300 and the lower 0x500, and the Oboe staff outside has
    // none.
    EXPECT_EQ(in.Staff(1)->GetBracketing() & 0x700u, 0x500u);
    EXPECT_EQ(in.Staff(2)->GetBracketing() & 0x700u, 0u);
}

TEST(MusicXmlParts, PartGroupsBracketBraceAndJoinTheirStaves) {
    // Parts P1..P4, the third a grand staff; groups given as part-list text around the parts.
    const auto score = [](const std::string& list) {
        // The measures are the same in each case, so only the part list decides the brackets. The
        // third part has two staves, which puts P1 and P2 on staves 0 and 1, P3 on 2 and 3, and P4
        // on 4.
        std::string parts;
        for (int p = 1; p <= 4; ++p) {
            const std::string id = "P" + std::to_string(p);
            parts += "<part id=\"" + id + "\">" + FirstMeasure("", 1, 4, 4, p == 3 ? "<staves>2</staves>" : "") + "</part>";
        }
        return "<score-partwise><part-list>" + list + "</part-list>" + parts + "</score-partwise>";
    };
    const auto part = [](int p) {
        return "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) + "</part-name></score-part>";
    };
    // Without the flag no group-barline element is written at all, so those cases cover a group
    // that says nothing about barlines.
    const auto start = [](int n, const char* symbol, bool barline = false) {
        return "<part-group number=\"" + std::to_string(n) + "\" type=\"start\"><group-symbol>" + symbol +
               "</group-symbol>" + (barline ? "<group-barline>yes</group-barline>" : "") + "</part-group>";
    };
    // A stop is matched to its start by number, which lets groups nest and lets a number be used
    // again after its stop.
    const auto stop = [](int n) { return "<part-group number=\"" + std::to_string(n) + "\" type=\"stop\"/>"; };
    // Each staff's bracket (0x70), brace (0x700) and barline (0x7) bits, staves in order; a staff
    // whose barlines stand alone is a barline group of its own (7).
    const struct {
        const char* name;
        std::string list;
        // The three masks share one pattern: 1 for a member, 2 for the first, 4 for the last. The
        // square bracket over P3 and P4 covers staves 2 to 4 and gives 0x30, 0x10, 0x50, with
        // barlines 3, 1, 5; a staff alone is first and last at once, 1 + 2 + 4 = 7. The grand
        // staff keeps its brace inside the bracket.
        std::vector<uint32_t> brackets, braces, barlines;
    } cases[] = {
        {"a bracket over two parts", start(1, "bracket") + part(1) + part(2) + stop(1) + part(3) + part(4),
         {0x30, 0x50, 0, 0, 0}, {0, 0, 0x300, 0x500, 0}, {7, 7, 7, 7, 7}},
        {"a square bracket with joined barlines over the grand staff and the last part",
         part(1) + part(2) + start(1, "square", true) + part(3) + part(4) + stop(1),
         {0, 0, 0x30, 0x10, 0x50}, {0, 0, 0x300, 0x500, 0}, {7, 7, 0x3, 0x1, 0x5}},
        {"a brace over two single staves", start(1, "brace") + part(1) + part(2) + stop(1) + part(3) + part(4),
         {0, 0, 0, 0, 0}, {0x300, 0x500, 0x300, 0x500, 0}, {7, 7, 7, 7, 7}},
        {"nested brackets show the outer one", start(1, "bracket") + part(1) + start(2, "bracket") + part(2) +
                                                   stop(2) + part(3) + stop(1) + part(4),
         {0x30, 0x10, 0x10, 0x50, 0}, {0, 0, 0x300, 0x500, 0}, {7, 7, 7, 7, 7}},
        {"a line and an unclosed group show nothing", start(1, "line") + part(1) + part(2) + stop(1) +
                                                          start(2, "bracket") + part(3) + part(4),
         {0, 0, 0, 0, 0}, {0, 0, 0x300, 0x500, 0}, {7, 7, 7, 7, 7}},
    };
    // In the nested case the outer group runs from P1 to P3, staves 0 to 3, hence 0x30, 0x10,
    // 0x10, 0x50. The inner group over P2 leaves no first or last mark on staff 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImport in(score(c.list));
        ASSERT_TRUE(in.ok);
        // The count must stop the test when it is wrong, because the loop below asks for staves 0
        // to 4 by index.
        ASSERT_EQ(in.Staves(), 5);
        for (int s = 0; s < 5; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(in.Staff(s)->GetBracketing() & 0x70u, c.brackets[size_t(s)]);
            EXPECT_EQ(in.Staff(s)->GetBracketing() & 0x700u, c.braces[size_t(s)]);
            EXPECT_EQ(in.Staff(s)->GetBracketing() & 0x7u, c.barlines[size_t(s)]);
        }
    }
}

// A named group of numbered players (Flute 1, 2; Horn in F 1 and 2) leads its parts' names and
// abbreviations with its own; a group whose name is hidden, or a part outside, keeps the part's own.
TEST(MusicXmlParts, ANamedGroupLeadsTheNamesOfItsParts) {
    // The caller supplies the whole inside of the score-part, so a case can leave out the
    // abbreviation or hide the name.
    const auto part = [](int p, const std::string& texts) {
        return "<score-part id=\"P" + std::to_string(p) + "\">" + texts + "</score-part>";
    };
    const auto group = [](int n, const std::string& texts) {
        return "<part-group number=\"" + std::to_string(n) + "\" type=\"start\">" + texts + "</part-group>";
    };
    const auto stop = [](int n) { return "<part-group number=\"" + std::to_string(n) + "\" type=\"stop\"/>"; };
    // This group has both a name and an abbreviation; the Flute and Harp groups vary that by
    // giving both or the name alone.
    const std::string horns = "<group-name>Horn in F</group-name><group-abbreviation>F Hn.</group-abbreviation>";
    const struct {
        const char* name;
        std::string list;
        // Group and part texts are joined by a space: "Horn in F" and "1" give "Horn in F 1". A
        // part without an abbreviation lends its name to the group's, so "F Hn." and "Tuba" give
        // "F Hn. Tuba". A hidden part name leaves the group's text alone, and a group without an
        // abbreviation gives none, as with "Harp 1". A group that has only a symbol adds nothing.
        std::vector<std::string> names, abbreviations;  // per staff; the third part is a grand staff
    } cases[] = {
        {"one part of two players", group(1, "<group-name>Flute</group-name><group-abbreviation>Fl.</group-abbreviation>") +
                                        part(1, "<part-name>1, 2</part-name>") + stop(1) +
                                        part(2, "<part-name>Oboe</part-name><part-abbreviation>Ob.</part-abbreviation>") +
                                        part(3, "<part-name>Harp</part-name>"),
         {"Flute 1, 2", "Oboe", "Harp", "Harp"}, {"Fl. 1, 2", "Ob.", "", ""}},
        {"a part each inside a bracket", group(1, "<group-symbol>bracket</group-symbol>") + group(2, horns) +
                                             part(1, "<part-name>1</part-name>") + part(2, "<part-name>2</part-name>") +
                                             stop(2) + part(3, "<part-name>Harp</part-name>") + stop(1),
         {"Horn in F 1", "Horn in F 2", "Harp", "Harp"}, {"F Hn. 1", "F Hn. 2", "", ""}},
        {"a grand staff and a hidden part name", group(1, horns) + part(1, "<part-name print-object=\"no\">Horn</part-name>") +
                                                    part(2, "<part-name>Tuba</part-name>") + stop(1) +
                                                    group(1, "<group-name>Harp</group-name>") +
                                                    part(3, "<part-name>1</part-name>") + stop(1),
         {"Horn in F", "Horn in F Tuba", "Harp 1", "Harp 1"}, {"F Hn.", "F Hn. Tuba", "", ""}},
        {"a hidden group name", group(1, "<group-name print-object=\"no\">Horn in F</group-name>") +
                                    part(1, "<part-name>1</part-name>") + part(2, "<part-name>2</part-name>") + stop(1) +
                                    part(3, "<part-name>Harp</part-name>"),
         {"1", "2", "Harp", "Harp"}, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string parts;
        // Three parts make four staves, as the third has two, and both of its staves are expected
        // to carry the same name.
        for (int p = 1; p <= 3; ++p) {
            parts += "<part id=\"P" + std::to_string(p) + "\">" +
                     FirstMeasure(Note("C", 5, 4, "", "whole"), 1, 4, 4, p == 3 ? "<staves>2</staves>" : "") + "</part>";
        }
        TImport in("<score-partwise><part-list>" + c.list + "</part-list>" + parts + "</score-partwise>");
        ASSERT_TRUE(in.ok);
        ASSERT_EQ(in.Staves(), 4);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(in.Staff(s)->GetName(), c.names[size_t(s)]);
            EXPECT_EQ(in.Staff(s)->GetAbbreviation(), c.abbreviations[size_t(s)]);
        }
    }
}

// A data folder whose instrument templates begin with a grand piano, for as long as it lives.
class TPianoTemplateFolder {
public:
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's folder.
    TPianoTemplateFolder() : m_dir(std::filesystem::temp_directory_path() / ("qv_part_texts_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_dir);
        CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
        TInstrumentTemplate* piano = table.GetTemplate(table.AddTemplate());
        piano->SetName("Grand Piano");
        piano->SetAbbreviation("Gr. Pno.");
        // A constructor cannot return the outcome, so it is kept for the tests to assert before
        // they rely on the template.
        saved = table.Save((m_dir / "instemp.dat").string());
        for (const char* variable : {"QUAVERTINE_DATA_DIR", "QUAVERTINE_USER_DIR"}) {
            const char* value = std::getenv(variable);
            // The value is copied before setenv runs, since the pointer from getenv may not
            // survive the change. A variable that was not set gets no entry. The names kept beside
            // the values point to string literals, so they outlive the loop.
            if (value != nullptr) m_former.emplace_back(variable, value);
            ::setenv(variable, m_dir.c_str(), 1);
        }
    }
    ~TPianoTemplateFolder() {
        ::unsetenv("QUAVERTINE_DATA_DIR");
        ::unsetenv("QUAVERTINE_USER_DIR");
        // Both variables were cleared just before, so one that had no value earlier stays unset
        // and one that had a value gets it back.
        for (const auto& [variable, value] : m_former) ::setenv(variable, value.c_str(), 1);
        std::filesystem::remove_all(m_dir);
    }
    // A copy would restore the environment and delete the folder a second time, while the other
    // object still relied on them.
    TPianoTemplateFolder(const TPianoTemplateFolder&) = delete;
    TPianoTemplateFolder& operator=(const TPianoTemplateFolder&) = delete;
    bool saved = false;

private:
    std::filesystem::path m_dir;
    std::vector<std::pair<const char*, std::string>> m_former;
};

// The staves of a part take the part's own name and abbreviation, never its instrument template's:
// a named part without an abbreviation shows none on any staff.
TEST(MusicXmlParts, TheStavesOfAPartShareItsOwnTextsOnly) {
    // This must be built before the import, so that the variables already point to the folder when
    // the import runs.
    TPianoTemplateFolder templates;
    ASSERT_TRUE(templates.saved);
    TImport in(TwoParts(FirstMeasure("", 1, 4, 4, "<staves>2</staves>"), Measures(1)));
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Staff(1)->GetRawName(), "Flute");
    // The Flute part gives no abbreviation, so "Gr. Pno." here would mean that the template's text
    // had got through.
    EXPECT_EQ(in.Staff(0)->GetRawAbbreviation(), "");
    EXPECT_EQ(in.Staff(1)->GetRawAbbreviation(), "");
}

// A part without a name to show labels its staves with none, not with the name of an instrument
// template the file does not give, beside parts that are named; the document's choice of part
// names is left as it is.
TEST(MusicXmlParts, PartsWithoutANameToShowAreLabelledWithNone) {
    constexpr int32_t kPrefPartNames = 8240;
    TPianoTemplateFolder templates;
    ASSERT_TRUE(templates.saved);
    // Name and abbreviation are independent: an empty name with a visible "Fl." still gives that
    // abbreviation, and a visible name without one gives an empty abbreviation. A hidden text
    // counts as no text for the label.
    const struct {
        const char* partName;
        const char* name;
        const char* abbreviation;
    } cases[] = {
        {"<part-name></part-name>", "", ""},
        {"<part-name/>", "", ""},
        {"<part-name print-object=\"no\">Flute</part-name>", "", ""},
        {"<part-name print-object=\"no\">Flute</part-name><part-abbreviation print-object=\"no\">Fl.</part-abbreviation>",
         "", ""},
        {"<part-name/><part-abbreviation>Fl.</part-abbreviation>", "", "Fl."},
        {"<part-name>Flute</part-name>", "Flute", ""},
        {"<part-name>Flute</part-name><part-abbreviation>Fl.</part-abbreviation>", "Flute", "Fl."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partName);
        // The part under test is a grand staff between two named parts.
        const std::string xml =
            std::string("<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>"
                        "<score-part id=\"P1\"><part-name>Oboe</part-name></score-part><score-part id=\"P2\">") +
            c.partName +
            "</score-part><score-part id=\"P3\"><part-name>Horn</part-name></score-part></part-list>"
            "<part id=\"P1\">" + FirstMeasure(Note("C", 5, 4, "", "whole")) + "</part><part id=\"P2\">" +
            FirstMeasure(Note("C", 5, 4, "", "whole"), 1, 4, 4, "<staves>2</staves>") + "</part><part id=\"P3\">" +
            FirstMeasure(Note("C", 5, 4, "", "whole")) + "</part></score-partwise>";
        TImport in(xml);
        ASSERT_TRUE(in.ok);
        ASSERT_EQ(in.Staves(), 4);
        EXPECT_EQ(in.Staff(0)->GetName(), "Oboe");
        EXPECT_EQ(in.Staff(3)->GetName(), "Horn");
        // Staves 1 and 2 are the two staves of P2; Oboe before them and Horn after them show that
        // the neighbours keep their names.
        for (int s : {1, 2}) {
            SCOPED_TRACE(s);
            EXPECT_EQ(in.Staff(s)->GetName(), c.name);
            EXPECT_EQ(in.Staff(s)->GetAbbreviation(), c.abbreviation);
            EXPECT_EQ(in.Staff(s)->GetLabelAbbreviation(), c.abbreviation);
        }
        // The expected value comes from an untouched document instead of a fixed number, so the
        // test holds whatever the default is.
        EXPECT_EQ(in.doc.GetPrefInt(kPrefPartNames), CTestDocument().GetPrefInt(kPrefPartNames));
    }
}

// A document host that keeps the voices' instruments the import gives.
class CVoiceInstrumentHost : public CStandaloneMidiDocument {
public:
    // A voice that was never given an instrument yields null, which the test below uses to tell a
    // missing instrument from a wrong one.
    CMidiInstrument* GetVoiceInstrument(CStaff& staff, int voice) override {
        const auto found = voices.find({&staff, voice});
        return found != voices.end() ? found->second : nullptr;
    }
    // Setting the same staff and voice again replaces the earlier entry.
    void SetVoiceInstrument(CStaff& staff, int voice, CMidiInstrument* instrument) override { voices[{&staff, voice}] = instrument; }
    // The key is the staff's address with the voice number. Both pointers are borrowed: the map
    // owns neither staff nor instrument, and an entry is of use only while they exist.
    std::map<std::pair<const CStaff*, int>, CMidiInstrument*> voices;
};

// A part name the file hides draws no label but still names the part's instrument, unless the file
// names the instrument itself; exported again, the part still has no label.
TEST(MusicXmlParts, AHiddenPartNameNamesThePartsInstrument) {
    // The second case separates the two sources: the file's own instrument name, Piccolo, wins
    // over the hidden part name, Flute, yet the export still writes Flute as the hidden part name.
    const struct {
        const char* part;
        const char* label;
        const char* instrument;
        // The part name the export writes back.
        const char* exported;
    } cases[] = {
        {"<part-name print-object=\"no\">Flute</part-name>", "", "Flute", "<part-name print-object=\"no\">Flute</part-name>"},
        {"<part-name print-object=\"no\">Flute</part-name>"
         "<score-instrument id=\"I1\"><instrument-name>Piccolo</instrument-name></score-instrument>",
         "", "Piccolo", "<part-name print-object=\"no\">Flute</part-name>"},
        {"<part-name>Flute</part-name><score-instrument id=\"I1\"><instrument-name>Flute</instrument-name>"
         "</score-instrument>",
         "Flute", "Flute", "<part-name>Flute</part-name>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // Locals are destroyed in reverse order, so the document goes first, then the importers,
        // then the host, and nobody is left holding a pointer to something already gone.
        CVoiceInstrumentHost host;
        CInterchangeImporters importers(&host);
        CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        const std::string path = testing::TempDir() + "hidden-name.xml";
        {
            std::ofstream file(path, std::ios::binary);
            file << "<score-partwise><part-list><score-part id=\"P1\">" << c.part
                 << "</score-part></part-list><part id=\"P1\">" << Measures(1, Note("C", 4, 4)) << "</part></score-partwise>";
        }
        ASSERT_TRUE(doc.GetScore()->ImportMusicXml(path, nullptr));
        std::remove(path.c_str());
        CStaff* staff = doc.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0);
        EXPECT_EQ(staff->GetName(), c.label);
        // The four voices are checked although the measure has a single note, so the instrument
        // belongs to the part and not just to a voice that has notes.
        for (int v = 0; v < 4; ++v) {
            const CMidiInstrument* instrument = host.GetVoiceInstrument(*staff, v);
            ASSERT_NE(instrument, nullptr);
            EXPECT_EQ(instrument->GetName(), c.instrument);
        }
        CMusicXmlWriter writer(doc.GetScore(), "unused.xml");
        CXmlTextWriter xml;
        // The document is built into the text writer in memory, and the test searches its bytes
        // without reading a file back.
        writer.BuildDocument(0, xml);
        const std::string exported = xml.GetBytes();
        // This holds in both directions: the plain element must be there when the label is Flute
        // and absent when it is hidden. The hidden form cannot match by accident, because its
        // opening tag carries an attribute.
        EXPECT_EQ(exported.find("<part-name>Flute</part-name>") != std::string::npos, std::string(c.label) == "Flute");
        EXPECT_NE(exported.find(c.exported), std::string::npos);
        // The part's name, shown or hidden, names its MIDI track.
        const CMetaEvChunk* trackName = staff->FindTrackNameEvent();
        ASSERT_NE(trackName, nullptr);
        // The track name follows the part name even in the Piccolo case, where the instrument is
        // called something else.
        EXPECT_EQ(trackName->GetText(), "Flute");
    }
}

TEST(MusicXmlParts, TheHeaderGivesTheScoreItsTitleAndComposer) {
    // The words of one credit are joined as they stand, so the space at the end of "The " is what
    // makes "The Title".
    const std::string creditTitle = "<credit page=\"1\"><credit-type>title</credit-type><credit-words>The </credit-words>"
                                    "<credit-words>Title</credit-words></credit>";
    const std::string creditComposer =
        "<credit><credit-type>composer</credit-type><credit-words>The Composer</credit-words></credit>";
    // A credit of another type and one with no type must not be taken for a title or composer,
    // even when the file offers nothing else.
    const std::string other = "<credit><credit-type>rights</credit-type><credit-words>(c)</credit-words></credit>"
                              "<credit><credit-words>No type</credit-words></credit>";
    // The cases show the order of choice: the movement title comes before the work title, and both
    // title and composer from the metadata come before the credits. A lyricist is not a composer,
    // so the credit is used when that is the sole creator.
    const struct {
        const char* name;
        std::string header;
        const char* title;
        const char* composer;
    } cases[] = {
        {"metadata", "<work><work-title>Work</work-title></work><movement-title>Movement</movement-title>"
                     "<identification><creator type=\"lyricist\">Poet</creator><creator type=\"composer\">Maker"
                     "</creator></identification>" + creditTitle + creditComposer,
         "Movement", "Maker"},
        {"work title", "<work><work-title>Work</work-title></work>", "Work", ""},
        {"credits", "<identification><creator type=\"lyricist\">Poet</creator></identification>" + other +
                        creditTitle + creditComposer,
         "The Title", "The Composer"},
        {"nothing", other, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = OnePart(FirstMeasure(""));
        // The header elements go in just before the part list. The tag has to be present in the
        // text, as substr throws when find returns npos.
        const size_t at = file.find("<part-list>");
        TImport in(file.substr(0, at) + c.header + file.substr(at));
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(in.Score()->GetTitle(), c.title);
        // The score keeps the composer in its subtitle.
        EXPECT_EQ(in.Score()->GetSubtitle(), c.composer);
        // The first page shows what there is: the part's title and composer flags.
        EXPECT_EQ(in.Part()->GetParam(0), *c.title != 0 ? 1 : 0);
        // The test on the first character is a test for an empty string, so the flag is 1 exactly
        // when a composer is expected.
        EXPECT_EQ(in.Part()->GetParam(1), *c.composer != 0 ? 1 : 0);
    }
}

TEST(MusicXmlParts, TheLongestPartNumbersTheColumns) {
    TImport in(TwoParts(Measures(2, Note("C", 4, 4, "", "whole")), Measures(4, Note("C", 4, 4, "", "whole"))));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.Columns(), 4);
    // The first part has two measures, so its staff is empty in the last of the four columns while
    // the second part still has its note there.
    EXPECT_EQ(in.Stems(3, 0).size(), 0u);
    EXPECT_EQ(in.Stems(3, 1).size(), 1u);
}

TEST(MusicXmlParts, APartBeforeThePartListIsSkipped) {
    TImport in("<score-partwise><part id=\"P1\">" + Measures(2, Note("C", 4, 4)) +
               "</part><part-list><score-part id=\"P1\"><part-name>x</part-name></score-part></part-list>"
               "</score-partwise>");
    ASSERT_TRUE(in.ok);
    // Two measures stand in the part that comes too early. One column without events shows that
    // they were not read, though the import still succeeds.
    EXPECT_EQ(in.Columns(), 1);
    EXPECT_TRUE(in.Events(0).empty());
}

// Well-formed XML with the wrong root fails only after a part has been made, so a caller finds one
// staff and one column in the score despite the failure.
TEST(MusicXmlParts, ATimewiseRootLeavesAnEmptyPartAndFails) {
    TImport in("<score-timewise><part-list><score-part id=\"P1\"><part-name>x</part-name></score-part>"
               "</part-list><measure number=\"1\"><part id=\"P1\"/></measure></score-timewise>");
    EXPECT_FALSE(in.ok);
    ASSERT_EQ(in.Score()->GetPartCount(), 1);
    EXPECT_EQ(in.Staves(), 1);
    EXPECT_EQ(in.Columns(), 1);
}

TEST(MusicXmlParts, FilesThatAreNoXmlMakeNoPart) {
    // An empty text, an element that is never closed and plain words each fail without adding a
    // part, unlike the timewise file above.
    for (const char* text : {"", "<score-partwise>", "not xml at all"}) {
        SCOPED_TRACE(text);
        TImport in(text);
        EXPECT_FALSE(in.ok);
        EXPECT_EQ(in.Score()->GetPartCount(), 0);
    }
}

TEST(MusicXmlParts, MidiInstrumentsGiveTheVoicesTheirSettings) {
    const std::string list =
        "<part-list><score-part id=\"P1\"><part-name>Piano</part-name>"
        "<score-instrument id=\"I1\"><instrument-name>Grand</instrument-name></score-instrument>"
        "<midi-instrument id=\"I1\"><midi-channel>3</midi-channel><midi-program>5</midi-program>"
        "<volume>50</volume><pan>-90</pan></midi-instrument></score-part></part-list>";
    TImport in("<score-partwise>" + list + "<part id=\"P1\">" + Measures(1, Note("C", 4, 4)) +
               "</part></score-partwise>");
    ASSERT_TRUE(in.ok);
    for (int v = 0; v < 4; ++v) {
        const TVoiceInstrument& voice = in.Staff(0)->GetVoiceInstrument(v);
        // Channel and program count from 1 in the file and from 0 in the score, so 3 becomes 2 and
        // 5 becomes 4. Volume is a percentage: 50 * 127 / 100 = 63.5, cut to 63. Pan runs from -90
        // to 90, and its left end is 0.
        EXPECT_EQ(voice.channel, 2);
        EXPECT_EQ(voice.program, 4);
        EXPECT_EQ(voice.volume, 63);
        EXPECT_EQ(voice.pan, 0);
    }
}

TEST(MusicXmlParts, VolumeAndPanScaleToMidiValues) {
    const struct {
        const char* volume;
        const char* pan;
        int wantVolume;
        int wantPan;
    } cases[] = {{"100", "90", 127, 127}, {"50", "0", 63, 63}, {"80.5", "-90", 101, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const std::string list = std::string("<part-list><score-part id=\"P1\"><part-name>P</part-name>") +
                                 "<score-instrument id=\"I1\"><instrument-name>x</instrument-name></score-instrument>"
                                 "<midi-instrument id=\"I1\"><volume>" + c.volume + "</volume><pan>" + c.pan +
                                 "</pan></midi-instrument></score-part></part-list>";
        TImport in("<score-partwise>" + list + "<part id=\"P1\">" + Measures(1) + "</part></score-partwise>");
        EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(0).volume, c.wantVolume);
        EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(0).pan, c.wantPan);
    }
}

TEST(MusicXmlParts, AnUnpitchedInstrumentIsNoDefaultInstrument) {
    const std::string list =
        "<part-list><score-part id=\"P1\"><part-name>Drums</part-name>"
        "<score-instrument id=\"I1\"><instrument-name>Snare</instrument-name></score-instrument>"
        "<midi-instrument id=\"I1\"><midi-channel>10</midi-channel><midi-unpitched>39</midi-unpitched>"
        "</midi-instrument></score-part></part-list>";
    TImport in("<score-partwise>" + list + "<part id=\"P1\">" + Measures(1) + "</part></score-partwise>");
    ASSERT_TRUE(in.ok);
    // The whole record is compared with a default one, so nothing from the midi-instrument element
    // may reach the voice, not even the channel it gives.
    EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(0), TVoiceInstrument{});
}

}  // namespace
}  // namespace qvtest
