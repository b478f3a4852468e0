#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "score/symbols/ClefChunk.h"
#include "score/symbols/GuitarChordChunk.h"
#include "score/symbols/TabulatureNoteChunk.h"
#include "score/symbols/TabulatureStemChunk.h"
#include "tests/interchange/ImportTestSupport.h"
#include "tests/interchange/MusicXmlExportTestSupport.h"
#include "tests/interchange/SchemaCheck.h"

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
// are left out: a measure of a lone whole rest is written as a forward.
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

// The pitched notes a player sounds: heads and tablature notes off percussion staves, a tied head
// counted with the head it continues.
int32_t SoundedNotes(const TImport& in) {
    int32_t count = 0;
    if (in.Part() == nullptr) return count;
    for (int s = 0; s < in.Staves(); ++s) {
        for (int c = 0; c < in.Columns(); ++c) {
            const CMeasure* measure = in.Measure(c, s);
            if (measure == nullptr) continue;
            if (measure->GetStartClef() != nullptr && measure->GetStartClef()->GetKind() == CClefChunk::kPercussion) continue;
            for (CVerticalEventChunk* event : in.Events(c, s)) {
                for (int v = 0; v < 4; ++v) {
                    const CDurationChunk* chunk = event->GetVoiceSlot(v);
                    if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
                        for (int32_t i = 0; i < stem->GetNoteCount(); ++i) count += stem->GetNoteAt(i)->GetTie(0) == nullptr;
                    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(chunk)) {
                        for (const auto& note : tab->GetTabNotes()) count += note->GetTie(0) == nullptr;
                    }
                }
            }
        }
    }
    return count;
}

// The suite files whose second export differs from the first, each with its reason, one a line:
// the file name, a tab, the reason; a reason beginning with "notes differ:" also excuses the notes.
std::map<std::string, std::string> ListedDifferences() {
    std::map<std::string, std::string> listed;
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/interchange/musicxml-roundtrip-differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        listed[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return listed;
}

TEST(MusicXmlRoundTripTest, TheSuiteSurvivesImportExportImport) {
    const fs::path suite = QV_MUSICXML_SUITE;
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
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        TImport first(TImport::TFromFile{}, file.string());
        if (!first.ok) continue;
        const std::string exported = ExportOf(first.Score());
        const fs::path out = folder / name;
        WriteFile(out, exported);
        // The MuseScore check (scripts/musescore-check.sh) takes the exports and their note counts.
        if (const char* keep = std::getenv("QV_MUSICXML_EXPORT_DIR")) {
            WriteFile(fs::path(keep) / name, exported);
            WriteFile(fs::path(keep) / (name + ".notes"), std::to_string(SoundedNotes(first)) + "\n");
        }
        if (schema) {
            EXPECT_EQ(SchemaErrors(out), "") << name;
        }
        TImport second(TImport::TFromFile{}, out.string());
        ASSERT_TRUE(second.ok) << name;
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
    std::set<std::string> expected;
    for (const auto& [name, reason] : listed) expected.insert(name);
    EXPECT_EQ(differing, expected) << "second exports that differ from the first";
    if (std::getenv("QV_KEEP") == nullptr) fs::remove_all(folder);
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
    score.Measure(0)->InsertChunk(chord);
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

}  // namespace
}  // namespace qvtest
