#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/interchange/ImportTestSupport.h"
#include "fixtures/interchange/MusicXmlExportTestSupport.h"
#include "tests/interchange/SchemaCheck.h"
#include "tests/support/TestPaths.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The export of score part 0 of a score, with a fixed encoding date.
std::string ExportOf(CScore* score) {
    CMusicXmlWriter writer(score, "unused.xml");
    writer.SetEncodingDate("2026-01-02");
    CXmlTextWriter xml;
    writer.BuildDocument(0, xml);
    return xml.GetBytes();
}

// Per staff, the notes in order: each head (or tablature note) as its sounding key, the duration
// of its chunk and its voice; the events of a measure in list order, voice slots in order. Rests
// are left out.
std::vector<std::string> NoteLists(const TImport& in) {
    std::vector<std::string> lists;
    if (in.Part() == nullptr) return lists;
    for (int s = 0; s < in.Staves(); ++s) {
        std::ostringstream line;
        for (int c = 0; c < in.Columns(); ++c) {
            if (in.Measure(c, s) == nullptr) continue;
            for (CVerticalEventChunk* event : in.Events(c, s)) {
                for (int v = 0; v < 4; ++v) {
                    const CDurationChunk* chunk = event->GetVoiceSlot(v);
                    if (chunk == nullptr) continue;
                    const std::string tail = "/" + std::to_string(chunk->GetDuration()) + "v" + std::to_string(v) + " ";
                    if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
                        for (int32_t i = 0; i < stem->GetNoteCount(); ++i)
                            line << stem->GetNoteAt(i)->GetMidiKey(true) << tail;
                    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(chunk)) {
                        for (const auto& note : tab->GetTabNotes()) line << note->GetMidiKey(true) << tail;
                    }
                }
            }
        }
        lists.push_back(line.str());
    }
    return lists;
}

// The suite files whose second export differs from the first, each with its reason, one a line:
// the file name, a tab, the reason; a reason beginning with "notes differ:" also excuses the notes.
std::map<std::string, std::string> ListedDifferences() {
    std::map<std::string, std::string> listed;
    std::ifstream in(std::string(qvtest::kSourceDir) +
                     "/tests/interchange/musicxml-roundtrip-differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        listed[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return listed;
}

TEST(MusicXmlRoundTripTest, TheSuiteSurvivesImportExportImport) {
    const fs::path suite = qvtest::kMusicXmlSuite;
    if (!fs::exists(suite)) GTEST_SKIP() << "the MusicXML suite is missing (" << suite << ")";
    const bool schema = SchemaCheckAvailable();
    EXPECT_TRUE(schema || !SchemaPresent()) << kXmllintMissing;
    const std::map<std::string, std::string> listed = ListedDifferences();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(suite)) {
        if (entry.path().extension() == ".xml") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    const fs::path folder = fs::temp_directory_path() / "qv_musicxml_roundtrip";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::set<std::string> differing;
    // The exports are checked against the schema together, after the loop.
    std::vector<std::pair<std::string, fs::path>> checked;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        TImport first(TImport::TFromFile{}, file.string());
        if (!first.ok) continue;
        const std::string exported = ExportOf(first.Score());
        const fs::path out = folder / name;
        WriteFile(out, exported);
        if (schema) checked.emplace_back(name, out);
        TImport second(TImport::TFromFile{}, out.string());
        // A failed import is reported and the loop goes on, so the schema check still covers every export.
        EXPECT_TRUE(second.ok) << name;
        if (!second.ok) continue;
        const auto reason = listed.find(name);
        if (reason == listed.end() || reason->second.rfind("notes differ:", 0) != 0) {
            EXPECT_EQ(NoteLists(second), NoteLists(first)) << name;
        }
        const std::string again = ExportOf(second.Score());
        if (again != exported) {
            differing.insert(name);
            // With QV_KEEP set the exports stay in the folder for a look, the second beside the first.
            if (std::getenv("QV_KEEP") != nullptr) WriteFile(folder / (name + ".second"), again);
        }
    }
    std::vector<fs::path> exports;
    for (const auto& [name, out] : checked) exports.push_back(out);
    const std::map<std::string, std::string> errors = SchemaErrorsOfEach(exports);
    for (const auto& [name, out] : checked) EXPECT_EQ(errors.at(out.string()), "") << name;
    std::set<std::string> expected;
    for (const auto& [name, reason] : listed) expected.insert(name);
    EXPECT_EQ(differing, expected) << "second exports that differ from the first";
    if (std::getenv("QV_KEEP") == nullptr) fs::remove_all(folder);
}

// Common time and alla breve come back as their symbols, not as numbers.
TEST(MusicXmlRoundTripTest, TimeSymbolsComeBackAsSymbols) {
    for (const int beats : {2, 4}) {
        SCOPED_TRACE(beats);
        TExportScore score;
        score.Column(0)->SetTimeSignature(&score.direct, beats, 0);
        score.Stem(0, 0, 0x1000, 0, 2, {2});
        TImport in(ExportOf(score.Score()));
        ASSERT_TRUE(in.ok);
        const CTimeSignatureChunk* time = in.Manager()->GetSystem(0)->GetTimeSignature();
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetNumerator(), beats);
        EXPECT_EQ(time->GetBeatValue(), 0);
    }
}

TEST(MusicXmlRoundTripTest, AChordFrameSurvivesThreeRoundTrips) {
    TExportScore score;
    score.Stem(0, 0, 0x1000, 0, 4, {2});
    auto* chord = new CGuitarChordChunk(uint32_t(score.doc.GetIdCounter().Next()));
    chord->SetOwner(&score.doc);
    chord->SetChordName(0x03, 0, nullptr, "7", nullptr);
    CGuitarChunkData data = chord->GetChord();
    data.frame = 0x65;
    data.position = 1;
    for (int i = 0; i < 6; ++i) data.strings[size_t(i)] = uint16_t((i % 3) | CGuitarChunkData::kMarker);
    chord->SetChord(data);
    chord->SetPosition(0x1000);
    score.Measure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
    std::string text = ExportOf(score.Score());
    const std::string firstFrame = ElementText(text, "\r\n\t\t\t\t<frame");
    ASSERT_NE(firstFrame, "");
    for (int trip = 1; trip <= 3; ++trip) {
        TImport in(text);
        ASSERT_TRUE(in.ok);
        const std::vector<CGuitarChordChunk*> chords = in.Chunks<CGuitarChordChunk>(0);
        ASSERT_EQ(chords.size(), 1u) << trip;
        EXPECT_EQ(chords[0]->GetChord().frame, 0x65) << trip;
        text = ExportOf(in.Score());
        EXPECT_EQ(ElementText(text, "\r\n\t\t\t\t<frame"), firstFrame) << trip;
    }
}

// A C chord's frame: the low E muted, the A at fret 3, the D at 2, the G open, the B at 1, the high
// E open; from the nut and moved up to start at fret 5. Reopened, the muted string stays muted and
// the open ones open: an open string is written as fret 0 wherever the frame starts.
TEST(MusicXmlRoundTripTest, AChordFrameKeepsItsMutedAndOpenStrings) {
    for (const int position : {1, 5}) {
        SCOPED_TRACE(position);
        TExportScore score;
        score.Stem(0, 0, 0x1000, 0, 4, {2});
        auto* chord = new CGuitarChordChunk(uint32_t(score.doc.GetIdCounter().Next()));
        chord->SetOwner(&score.doc);
        chord->SetChordName(0x03, 0, nullptr, "", nullptr);
        CGuitarChunkData data = chord->GetChord();
        data.frame = 0x65;
        data.position = uint8_t(position);
        const uint16_t marked = CGuitarChunkData::kMarker;
        const uint16_t strings[6] = {CGuitarChunkData::kMuted, uint16_t(3 | marked), uint16_t(2 | marked), marked,
                                     uint16_t(1 | marked), marked};
        for (int i = 0; i < 6; ++i) data.strings[size_t(i)] = strings[i];
        chord->SetChord(data);
        chord->SetPosition(0x1000);
        score.Measure(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
        const std::string text = ExportOf(score.Score());
        // The muted string is left out of the frame; the other five are there, the two open ones at 0.
        EXPECT_EQ(text.find("<string>6</string>"), std::string::npos);
        EXPECT_EQ(CountOf(text, "<frame-note>"), 5);
        EXPECT_EQ(CountOf(text, "<fret>0</fret>"), 2);
        EXPECT_EQ(CountOf(text, "<fret>" + std::to_string(position + 2) + "</fret>"), 1);
        TImport in(text);
        ASSERT_TRUE(in.ok);
        const std::vector<CGuitarChordChunk*> chords = in.Chunks<CGuitarChordChunk>(0);
        ASSERT_EQ(chords.size(), 1u);
        // A frame from the nut writes no first fret and reads back at 0, which is the nut as well.
        EXPECT_EQ(std::max(chords[0]->GetChord().GetPositionFret(), 1), position);
        constexpr uint16_t kSeen = CGuitarChunkData::kRowMask | CGuitarChunkData::kMarker | CGuitarChunkData::kMuted;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(chords[0]->GetChord().strings[size_t(i)] & kSeen, strings[i]) << "string " << i;
    }
}

// A file's first lyric line 80 tenths under the top line (a staff space is 450 units at 5 mm to 40
// tenths): eight spaces, sixteen steps under the top line, on this measure and the next; written
// back and read again it stays there.
TEST(MusicXmlRoundTripTest, TheLyricLineStandsWhereTheFilePutsIt) {
    const auto sung = [](const char* text, const char* height) {
        return Note("C", 5, 4, "<lyric number=\"1\"" + std::string(height) + "><syllabic>single</syllabic><text>" +
                                   text + "</text></lyric>", "whole");
    };
    std::string xml = OnePart(FirstMeasure(sung("la", " default-y=\"-80\"")) + "<measure number=\"2\">" +
                              sung("lo", "") + "</measure>");
    const std::string root = "<score-partwise version=\"3.1\">";
    xml.replace(xml.find(root), root.size(),
                root + "<defaults><scaling><millimeters>5</millimeters><tenths>40</tenths></scaling></defaults>");
    TImport in(xml);
    ASSERT_TRUE(in.ok);
    // The top line of a five-line staff is four lines (eight steps) over its bottom line.
    const int32_t topLine = (in.Measure(0)->GetParam(CMeasure::kParamBottomLine) + 8) * 256;
    const int32_t expected = int32_t((uint32_t(CMeasure::kDefaultVertical) & 0xFF000000u) | uint32_t(topLine - 16 * 256));
    EXPECT_EQ(in.Measure(0)->GetParam(CMeasure::kParamVertical), expected);
    EXPECT_EQ(in.Measure(1)->GetParam(CMeasure::kParamVertical), expected);
    const std::string text = ExportOf(in.Score());
    EXPECT_EQ(CountOf(text, "<lyric number=\"1\" default-y="), 2);
    TImport again(text);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.Measure(0)->GetParam(CMeasure::kParamVertical), expected);
    EXPECT_EQ(again.Measure(1)->GetParam(CMeasure::kParamVertical), expected);
    // Without a height the staff keeps the program's line.
    TImport plain(OnePart(FirstMeasure(sung("la", ""))));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.Measure(0)->GetParam(CMeasure::kParamVertical), CMeasure::kDefaultVertical);
}

TEST(MusicXmlRoundTripTest, TheTitleAndComposerAreWrittenBackAsTheyWereRead) {
    const std::string body = "<part-list><score-part id=\"P1\"><part-name>Music</part-name></score-part></part-list>"
                             "<part id=\"P1\">" + FirstMeasure(Note("C", 5, 4, "", "whole")) + "</part>";
    const std::string lyricist = "<creator type=\"lyricist\">Words</creator>";
    const struct {
        const char* name;
        std::string header;
        std::string title, composer;
    } cases[] = {
        {"movement title and composer",
         "<movement-title>Walk Song</movement-title><identification>" + lyricist +
             "<creator type=\"composer\">Tester</creator></identification>",
         "Walk Song", "Tester"},
        {"work title alone", "<work><work-title>Suite</work-title></work>", "Suite", ""},
        {"movement title before the work title",
         "<work><work-title>Suite</work-title></work><movement-title>Gigue</movement-title>", "Gigue", ""},
        {"letters beyond ASCII", "<movement-title>F\xC3\xBCr Elise</movement-title>", "F\xFCr Elise", ""},
        {"no header", "", "", ""},
    };
    for (const auto& c : cases) {
        TImport in("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">" + c.header +
                   body + "</score-partwise>");
        ASSERT_TRUE(in.ok) << c.name;
        EXPECT_EQ(in.Score()->GetTitle(), c.title) << c.name;
        EXPECT_EQ(in.Score()->GetSubtitle(), c.composer) << c.name;
        // The part's first page shows the title and the composer it has.
        EXPECT_EQ(in.Part()->GetParam(0), c.title.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(in.Part()->GetParam(1), c.composer.empty() ? 0 : 1) << c.name;
        const std::string text = ExportOf(in.Score());
        TImport again(text);
        ASSERT_TRUE(again.ok) << c.name;
        EXPECT_EQ(again.Score()->GetTitle(), c.title) << c.name;
        EXPECT_EQ(again.Score()->GetSubtitle(), c.composer) << c.name;
    }
}

// Brackets and joined barlines over several parts are written as part groups and read back onto
// the same staves (an export without them lost every group of a file saved over).
TEST(MusicXmlRoundTripTest, StaffGroupsComeBackOnTheirStaves) {
    const fs::path suite = qvtest::kMusicXmlSuite;
    if (!fs::exists(suite)) GTEST_SKIP() << "the MusicXML suite is missing (" << suite << ")";
    constexpr uint32_t kGroupBits = 0x7F0;
    for (const char* name : {"41c-StaffGroups.xml", "41f-StaffGroups-Overlapping.xml", "41g-StaffGroups-NestingOrder.xml",
                             "73a-Percussion.xml"}) {
        SCOPED_TRACE(name);
        TImport first(TImport::TFromFile{}, (suite / name).string());
        ASSERT_TRUE(first.ok);
        const std::string text = ExportOf(first.Score());
        TImport second(text);
        ASSERT_TRUE(second.ok);
        const CSystemManager* was = first.Part()->GetSystemManager();
        const CSystemManager* is = second.Part()->GetSystemManager();
        ASSERT_EQ(is->GetStaffCount(), was->GetStaffCount());
        int grouped = 0;
        for (int32_t s = 0; s < was->GetStaffCount(); ++s) {
            EXPECT_EQ(is->GetStaff(s)->GetBracketing() & kGroupBits, was->GetStaff(s)->GetBracketing() & kGroupBits) << s;
            grouped += (was->GetStaff(s)->GetBracketing() & kGroupBits) != 0 ? 1 : 0;
        }
        EXPECT_GT(grouped, 0);
    }
}

TEST(MusicXmlRoundTripTest, AVoiceVolumeIsWrittenAgainAsItWasWritten) {
    // Volume 100 stays 100; a volume between two written steps moves to a neighbour once, then keeps.
    struct TCase {
        int volume, written, imported;
    } cases[] = {{100, 79, 100}, {127, 100, 127}, {0, 0, 0}, {1, 1, 1}, {50, 40, 50}, {4, 4, 5}, {64, 51, 64}};
    for (const TCase& c : cases) {
        TExportScore score;
        TVoiceInstrument instrument;
        instrument.channel = 1;
        instrument.program = 0;
        instrument.volume = uint8_t(c.volume);
        score.Staff(0)->SetVoiceInstrument(0, instrument);
        score.Stem(0, 0, 0x1000, 0, 4, {2});
        std::string text = ExportOf(score.Score());
        const std::string written = "<volume>" + std::to_string(c.written) + "</volume>";
        EXPECT_EQ(CountOf(text, written), 1) << c.volume;
        for (int trip = 1; trip <= 2; ++trip) {
            TImport in(text);
            ASSERT_TRUE(in.ok);
            EXPECT_EQ(in.Staff(0)->GetVoiceInstrument(0).volume, c.imported) << c.volume << " trip " << trip;
            text = ExportOf(in.Score());
            EXPECT_EQ(CountOf(text, written), 1) << c.volume << " trip " << trip;
        }
    }
}

TEST(MusicXmlRoundTripTest, FirstAndSecondEndingsComeBackOnTheirBarlines) {
    // Ending 1 over measure 2 closed by an end repeat; endings 2 and 3 over measure 3.
    TExportScore score(1, 4);
    for (int c = 0; c < 4; ++c) score.Stem(c, 0, 0x1000, 0, 2, {4});
    score.Column(1)->GetBarline(true)->SetEndings(0b01);
    score.Column(2)->GetBarline(true)->SetEndings(0b110);
    score.Column(2)->GetBarline(true)->SetEndingCloses(true);
    score.Column(2)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
    score.Column(3)->GetBarline(true)->SetEndingCloses(true);
    const std::string text = ExportOf(score.Score());
    TImport in(text);
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Columns(), 4);
    const struct {
        int column;
        int32_t endings;
        bool closes;
        int32_t kind;
    } barlines[] = {{0, 0, false, CBarlineChunk::kSingle},
                    {1, 0b01, false, CBarlineChunk::kSingle},
                    {2, 0b110, true, CBarlineChunk::kEndRepeat},
                    {3, 0, true, CBarlineChunk::kSingle}};
    for (const auto& b : barlines) {
        SCOPED_TRACE(b.column);
        const CBarlineChunk* barline = in.Manager()->GetSystem(b.column)->GetBarline(true);
        EXPECT_EQ(barline->GetEndings(), b.endings);
        EXPECT_EQ(barline->GetEndingCloses(), b.closes);
        EXPECT_EQ(barline->GetKind(), b.kind);
    }
    // Written again, the measures are what they were but for their laid-out widths.
    const auto measures = [](const std::string& xml) {
        return std::regex_replace(xml.substr(xml.find("<part id")), std::regex(" width=\"[0-9]+\""), "");
    };
    EXPECT_EQ(measures(ExportOf(in.Score())), measures(text));
}

TEST(MusicXmlRoundTripTest, FermatasComeBackOnTheirSides) {
    TExportScore score(1, 2);
    score.Stem(0, 0, 0x1000, 0, 2, {4})->SetFermata(-1);
    score.Stem(1, 0, 0x1000, 0, 2, {4})->SetFermata(1);
    TImport in(ExportOf(score.Score()));
    ASSERT_TRUE(in.ok);
    ASSERT_EQ(in.Stems(0).size(), 1u);
    ASSERT_EQ(in.Stems(1).size(), 1u);
    EXPECT_EQ(in.Stems(0)[0]->GetFermata(), -1);
    EXPECT_EQ(in.Stems(1)[0]->GetFermata(), 1);
}

TEST(MusicXmlRoundTripTest, ArpeggiosComeBackWithTheirArrow) {
    TExportScore score(1, 2);
    for (int32_t arrow : {0, CArpeggioChunk::kArrowDown}) {
        CStemChunk* chord = score.Stem(arrow == 0 ? 0 : 1, 0, 0x1000, 0, 2, {0, 2, 4});
        ASSERT_NE(CArpeggioChunk::InsertArpeggio(&score.direct, chord->GetVerticalEvent(), arrow), nullptr);
    }
    TImport in(ExportOf(score.Score()));
    ASSERT_TRUE(in.ok);
    for (int column : {0, 1}) {
        ASSERT_EQ(in.Stems(column).size(), 1u) << column;
        const CArpeggioChunk* arpeggio = in.Stems(column)[0]->GetVerticalEvent()->GetArpeggio();
        ASSERT_NE(arpeggio, nullptr) << column;
        EXPECT_EQ(arpeggio->GetArrow(), column == 0 ? 0 : CArpeggioChunk::kArrowDown);
        for (CNoteChunk* head = in.Stems(column)[0]->GetFirstNote(); head != nullptr;
             head = in.Stems(column)[0]->GetNextNote(head)) {
            EXPECT_TRUE(head->IsInRange()) << column;
        }
    }
}

TEST(MusicXmlRoundTripTest, TheTitleAndComposerComeBack) {
    TExportScore score;
    score.Score()->SetTitle("Evening Song");
    score.Score()->SetSubtitle("Night Piece");
    TImport in(ExportOf(score.Score()));
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.Score()->GetTitle(), "Evening Song");
    EXPECT_EQ(in.Score()->GetSubtitle(), "Night Piece");
}

TEST(MusicXmlRoundTripTest, ALoneWholeRestComesBackOnItsStaff) {
    // One staff; two staves with the rest on either; the rest in the second voice (the reader
    // arranges the voices of a measure, so its slot is not compared).
    struct TCase {
        int staves, restStaff, voice;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 1}, {2, 1, 1}};
    // The measures' children without their laid-out widths.
    const auto measures = [](const std::string& text) {
        return std::regex_replace(text.substr(text.find("<part id")), std::regex(" width=\"[0-9]+\""), "");
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.staves) + " staves, rest on " + std::to_string(c.restStaff) + " in voice " +
                     std::to_string(c.voice));
        TExportScore score(c.staves, 2);
        if (c.staves == 2) score.GrandStaff(0, 1);
        score.Rest(0, c.restStaff, 0x1000, c.voice, 2)->SetFermata(-1);
        if (c.staves == 2) score.Stem(0, 1 - c.restStaff, 0x1000, 0, 3, {2});
        score.Stem(1, 0, 0x1000, 0, 3, {4});
        const std::string text = ExportOf(score.Score());
        // A rest other programs show, in its voice, with its fermata.
        EXPECT_EQ(CountOf(text, "<rest measure=\"yes\"/>"), 1);
        EXPECT_EQ(CountOf(MeasureText(text, 1), "<voice>" + std::to_string(c.voice + 4 * c.restStaff + 1) + "</voice>"), 1);
        if (SchemaCheckAvailable()) {
            const fs::path file = fs::temp_directory_path() / "qv_musicxml_lone_rest.xml";
            WriteFile(file, text);
            EXPECT_EQ(SchemaErrors(file), "");
        }
        TImport in(text);
        ASSERT_TRUE(in.ok);
        ASSERT_EQ(in.Staves(), c.staves);
        const auto events = in.Events(0, c.restStaff);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0]->CountVoices(), 1);
        const CRestChunk* rest = nullptr;
        for (int v = 0; v < 4 && rest == nullptr; ++v) rest = dynamic_cast<const CRestChunk*>(events[0]->GetVoiceSlot(v));
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->GetDurationCode(), 2);
        EXPECT_EQ(rest->GetDots(), 0);
        EXPECT_EQ(rest->GetFermata(), -1);
        if (c.staves == 2) EXPECT_EQ(in.Stems(0, 1 - c.restStaff).size(), 1u);
        // Written again, the measures are what they were.
        const std::string again = ExportOf(in.Score());
        if (c.voice == 0) EXPECT_EQ(measures(again), measures(text));
        TImport second(again);
        ASSERT_TRUE(second.ok);
        EXPECT_EQ(measures(ExportOf(second.Score())), measures(again));
    }
}

TEST(MusicXmlRoundTripTest, AVoiceThatChangesStaffKeepsItsBeatsThroughTheExport) {
    for (const char* staves : {"2211", "1212"}) {
        SCOPED_TRACE(staves);
        TImport first(OnePart(FirstMeasure(WanderingVoice(staves), 1, 4, 4, "<staves>2</staves>")));
        ASSERT_TRUE(first.ok);
        const std::string text = ExportOf(first.Score());
        // The time the voice spends on the other staff is skipped, not written as rests.
        EXPECT_EQ(CountOf(text, "<rest"), 0);
        TImport second(text);
        ASSERT_TRUE(second.ok);
        for (int staff = 0; staff < 2; ++staff) {
            EXPECT_EQ(second.StemTimes(0, staff), first.StemTimes(0, staff)) << "staff " << staff + 1;
        }
        EXPECT_EQ(ExportOf(second.Score()), text);
    }
}

// A pickup keeps its own length through the import and the export: the column plays for as long
// as it is filled, and the export writes a measure that does not count, no longer than its notes.
TEST(MusicXmlRoundTripTest, APickupKeepsItsOwnLength) {
    const std::string pickup = "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                               "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
                               Note("G", 4, 1) + "</measure>";
    const std::string full = "<measure number=\"1\">" + Note("C", 5, 4, "", "whole") + "</measure>";
    TImport first(OnePart(pickup + full));
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.Columns(), 2);
    EXPECT_EQ(first.Manager()->GetSystem(0)->GetParam(CSystem::kParamMetricLength), 0);
    EXPECT_EQ(first.Manager()->GetSystem(1)->GetParam(CSystem::kParamMetricLength), 1);
    const std::string exported = ExportOf(first.Score());
    const size_t open = exported.find("<measure ");
    ASSERT_NE(open, std::string::npos);
    const size_t close = exported.find("</measure>", open);
    const std::string measure = exported.substr(open, close - open);
    EXPECT_NE(measure.find("implicit=\"yes\""), std::string::npos) << measure;
    // One quarter of the divisions, nothing written to fill the signature.
    EXPECT_EQ(measure.find("<forward>"), std::string::npos) << measure;
    EXPECT_EQ(exported.find("implicit", close), std::string::npos);
    const fs::path path = fs::path(testing::TempDir()) / "pickup.xml";
    std::ofstream(path, std::ios::binary) << exported;
    TImport second(TImport::TFromFile{}, path.string());
    fs::remove(path);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.Manager()->GetSystem(0)->GetParam(CSystem::kParamMetricLength), 0);
    EXPECT_EQ(second.Manager()->GetSystem(1)->GetParam(CSystem::kParamMetricLength), 1);
}

// A short measure after the first (a closing measure, the half of a measure split at a line's end)
// is written as long as it is filled but still counts: only a pickup is marked as not counted.
TEST(MusicXmlRoundTripTest, AShortMeasureAfterTheFirstStillCounts) {
    const std::string full = "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                             "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" +
                             Note("C", 5, 4, "", "whole") + "</measure>";
    const std::string closing = "<measure number=\"2\">" + Note("G", 4, 2, "", "half") + "</measure>";
    TImport first(OnePart(full + closing));
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.Columns(), 2);
    EXPECT_EQ(first.Manager()->GetSystem(1)->GetParam(CSystem::kParamMetricLength), 0);
    const std::string exported = ExportOf(first.Score());
    EXPECT_EQ(exported.find("implicit"), std::string::npos) << exported;
    const fs::path path = fs::path(testing::TempDir()) / "closing.xml";
    std::ofstream(path, std::ios::binary) << exported;
    TImport second(TImport::TFromFile{}, path.string());
    fs::remove(path);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(second.Columns(), 2);
    EXPECT_EQ(second.Manager()->GetSystem(1)->GetParam(CSystem::kParamMetricLength), 0);
    EXPECT_EQ(ExportOf(second.Score()), exported);
}

// A staff that changes to percussion declares the instruments of its drum keys in the part list,
// so that the export comes back with the same keys.
TEST(MusicXmlRoundTripTest, DrumNotesOfAStaffThatTurnsToPercussionKeepTheirKeys) {
    const std::string part =
        "<score-part id=\"P1\"><part-name>Music</part-name><score-instrument id=\"P1-X\"><instrument-name>Tom"
        "</instrument-name></score-instrument><midi-instrument id=\"P1-X\"><midi-channel>10</midi-channel>"
        "<midi-unpitched>46</midi-unpitched></midi-instrument></score-part>";
    const std::string drum = "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave></unpitched>"
                             "<duration>4</duration><instrument id=\"P1-X\"/><type>whole</type></note>";
    const std::string xml = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>" + part +
                            "</part-list><part id=\"P1\">" + FirstMeasure(Note("C", 5, 4, "", "whole")) +
                            "<measure><attributes><clef><sign>percussion</sign></clef></attributes>" + drum +
                            "</measure></part></score-partwise>";
    TImport first(xml);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.Stems(1).size(), 1u);
    EXPECT_EQ(first.Stems(1)[0]->GetNoteAt(0)->GetMidiKey(true), 45);
    const std::string exported = ExportOf(first.Score());
    EXPECT_NE(exported.find("<score-instrument id=\"P1-M45\">"), std::string::npos);
    const fs::path path = fs::path(testing::TempDir()) / "drums.xml";
    std::ofstream(path, std::ios::binary) << exported;
    TImport second(TImport::TFromFile{}, path.string());
    fs::remove(path);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(NoteLists(second), NoteLists(first));
}

// Nested tuplets: an eighth triplet inside a quarter triplet keeps its times through the export.
TEST(MusicXmlRoundTripTest, NestedTupletsKeepTheirTimes) {
    const auto tm = [](int actual, int normal, const std::string& type) {
        return "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>" +
               std::to_string(normal) + "</normal-notes><normal-type>" + type + "</normal-type></time-modification>";
    };
    const auto tuplet = [](const char* kind, int number) {
        return std::string("<notations><tuplet type=\"") + kind + "\" number=\"" + std::to_string(number) + "\"/></notations>";
    };
    // Divisions 18: a quarter triplet is 12, an eighth triplet inside it 4.
    const std::string notes = Note("C", 5, 12, tm(3, 2, "quarter") + tuplet("start", 1)) +
                              Note("D", 5, 4, tm(9, 4, "eighth") + tuplet("start", 2), "eighth") +
                              Note("E", 5, 4, tm(9, 4, "eighth"), "eighth") +
                              Note("F", 5, 4, tm(9, 4, "eighth") + tuplet("stop", 2), "eighth") +
                              Note("G", 5, 12, tm(3, 2, "quarter") + tuplet("stop", 1)) + Note("A", 5, 36, "", "half");
    TImport first(OnePart(FirstMeasure(notes, 18, 4, 4)));
    ASSERT_TRUE(first.ok);
    constexpr int32_t q = 43008;
    const std::vector<int32_t> times = {0, 2 * q / 3, 2 * q / 3 + 2 * q / 9, 2 * q / 3 + 4 * q / 9, 4 * q / 3, 2 * q};
    // Each inner note's time is cut to whole units: the times may fall one unit short.
    const auto near = [&times](const std::vector<int32_t>& got) {
        if (got.size() != times.size()) return false;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::abs(got[i] - times[i]) > 1) return false;
        }
        return true;
    };
    EXPECT_PRED1(near, first.StemTimes(0));
    const fs::path path = fs::path(testing::TempDir()) / "nested.xml";
    std::ofstream(path, std::ios::binary) << ExportOf(first.Score());
    TImport second(TImport::TFromFile{}, path.string());
    fs::remove(path);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.StemTimes(0), first.StemTimes(0));
    EXPECT_EQ(NoteLists(second), NoteLists(first));
}

// Two voices of a staff, each with its own lyric line: voice 1 in halves, voice 2 in quarters.
// Every syllable is written on a note of the voice that sings it and comes back on its event, in
// its line; either voice may sing the first line.
TEST(MusicXmlRoundTripTest, EachVoiceKeepsItsOwnLyricLine) {
    struct TCase {
        int halvesLine, quartersLine;
    } cases[] = {{0, 1}, {1, 0}};
    // Per event: the duration codes of its voices, then its syllables by line.
    const auto events = [](const std::vector<CVerticalEventChunk*>& list) {
        std::vector<std::string> lines;
        for (const CVerticalEventChunk* event : list) {
            std::string line;
            for (int v = 0; v < 4; ++v) {
                if (const CDurationChunk* chunk = event->GetVoiceSlot(v)) line += std::to_string(chunk->GetDurationCode());
            }
            for (int32_t i = 0; i < event->GetVerseCount(); ++i) {
                if (!event->GetLyric(i).IsEmpty()) line += " " + std::to_string(i) + ":" + event->GetLyric(i).GetText();
            }
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const char* halves[] = {"Long", "night"};
    const char* quarters[] = {"one", "two", "three", "four"};
    for (const TCase& c : cases) {
        SCOPED_TRACE("halves sing line " + std::to_string(c.halvesLine + 1));
        TExportScore score;
        for (int i = 0; i < 4; ++i) {
            CVerticalEventChunk* event = score.Stem(0, 0, 0x2000 * i, 1, 4, {5 - i})->GetVerticalEvent();
            event->SetLyric(CLyricSyllable(quarters[i], CLyricSyllable::kWordEnd, c.quartersLine), c.quartersLine);
            if (i % 2 != 0) continue;
            score.Stem(0, 0, 0x2000 * i, 0, 3, {9});
            event->SetLyric(CLyricSyllable(halves[i / 2], CLyricSyllable::kWordEnd, c.halvesLine), c.halvesLine);
        }
        const std::string text = ExportOf(score.Score());
        if (SchemaCheckAvailable()) {
            const fs::path file = fs::temp_directory_path() / "qv_musicxml_voice_lyrics.xml";
            WriteFile(file, text);
            EXPECT_EQ(SchemaErrors(file), "");
        }
        // Each note element's voice and lyric lines, in order.
        std::vector<std::string> notes;
        for (size_t at = text.find("<note>"); at != std::string::npos; at = text.find("<note>", at + 1)) {
            const std::string note = text.substr(at, text.find("</note>", at) - at);
            std::string line = "v" + note.substr(note.find("<voice>") + 7, 1);
            for (size_t l = note.find("<lyric number=\""); l != std::string::npos; l = note.find("<lyric number=\"", l + 1))
                line += " " + note.substr(l + 15, 1);
            notes.push_back(line);
        }
        const std::string h = " " + std::to_string(c.halvesLine + 1), q = " " + std::to_string(c.quartersLine + 1);
        EXPECT_EQ(notes, (std::vector<std::string>{"v1" + h, "v2" + q, "v2" + q, "v1" + h, "v2" + q, "v2" + q}));
        TImport in(text);
        ASSERT_TRUE(in.ok);
        std::vector<CVerticalEventChunk*> written;
        for (CMeasureChunk* chunk : score.Measure(0)->GetChunks()) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) written.push_back(event);
        }
        EXPECT_EQ(events(in.Events(0)), events(written));
    }
}

}  // namespace
}  // namespace qvtest
