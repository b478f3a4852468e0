// The sample page's music typed as a NIFF file by hand opens to the sample's own notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/musicxml/InterchangeImporters.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/interchange/NiffBytes.h"
#include "fixtures/painting/SamplePage.h"
#include "fixtures/score/TestDocument.h"

namespace niffsampletest {

using namespace niffbytes;

// The two staves of the sample's eight measures, a measure a string: per event its eighth, its
// value (w h q e), then "r" for a rest or its heads' steps from the bottom line, each with an
// accidental mark (# sharp, n natural, b flat).
const char* const kTreble[8] = {
    "0q2.4.6 2q7 4e8 5e6 6qr", "0q5 2q4 4e5# 5e6 6q7", "0e9 1e8 2e7 3e6 4h4.6.9", "0h3.5.8n 4qr 6q2",
    "0q4b.6 2q5 4e6 5e7 6q8",  "0q9 2q10 4q9 6qr",     "0h2.4.7 4h6",             "0w2.4.6",
};
// Both staves count eighths from the same origin, so treble and bass events that share a leading
// digit get the same x and line up in time.
const char* const kBass[8] = {
    "0h0.4 4h7", "0q3 2q5 4h4.8", "0h0.7 4qr 6q2", "0q4 2q6 4h7",
    "0h5 4h4.8", "0q0 2q2 4q4# 6q7", "0h0.7 4h4", "0w0.7",
};
// The last eighth of a measure, 7, lands at 60 + 7 * 50 = 410, so every event stays left of the
// bar line at 500.
constexpr int kMeasureWidth = 500;
constexpr int kFirstEvent = 60;
constexpr int kEighth = 50;

Bytes Setup() {
    // Each length is the number of fixed bytes that the functions below write before any tags: a
    // note has 6, and a tmsl has 5 followed by its place. Chunks made only of tags, such as sthd,
    // have 0. Changing a chunk's fixed bytes means changing its entry here too.
    const std::pair<const char*, int> lengths[] = {{"part", 10}, {"pghd", 0}, {"syhd", 0}, {"sthd", 0}, {"tmsl", 5},
                                                   {"note", 6},  {"stem", 0}, {"rest", 6}, {"clef", 3}, {"keys", 1},
                                                   {"time", 2},  {"barl", 4}, {"beam", 2}, {"acdl", 1}, {"stbl", -1}};
    Bytes table;
    for (const auto& [id, length] : lengths) table = Cat({table, Id(id), Be32(length)});
    const Bytes nnfo = Cat({{'6', 'a', 0, 0, 0, 0, 0, 0}, {2, 1}, Be16(300), Be16(-1)});
    return List("setp", {Chunk("clt ", table), Chunk("nnfo", nnfo),
                         List("prts", {Chunk("part", Cat({Be16(1), Be16(0), Be16(0), {2, 0xFF, 0xFF, 0}}))}),
                         Chunk("stbl", {'P', 'n', 'o', 0})});
}

// One measure's chunks, its start at x within the staff.
Bytes MeasureChunks(const std::string& text, int x) {
    Bytes out = Chunk("tmsl", Cat({{niff::kSliceMeasureStart, 0, 0, 0, 1}, Place(x, 0)}));
    std::istringstream events(text);
    std::string event;
    // Starts closed for each measure, so a beam pair cannot reach across a bar line; a rest closes
    // it as well.
    bool pairOpen = false;
    while (events >> event) {
        // One digit is enough, as positions run from 0 to 7.
        const int eighth = event[0] - '0';
        const char value = event[1];
        out = Cat({out, Chunk("tmsl", Cat({{niff::kSliceEvent, 0, 0, 0, 1}, Place(kFirstEvent + eighth * kEighth, 0)}))});
        // Quarters and eighths share shape 4, and only the beam chunk tells them apart. The last
        // four bytes of the note and rest chunks are the same for every value, so shape and beam
        // alone carry the length.
        const int shape = value == 'w' ? 2 : value == 'h' ? 3 : 4;
        if (event[2] == 'r') {
            out = Cat({out, Chunk("rest", {uint8_t(shape), 4, 0, 1, 0, 4})});
            pairOpen = false;
            continue;
        }
        // The stem comes before its heads and is written once per event, which makes the heads
        // that follow one chord. Whole notes get one too.
        out = Cat({out, Chunk("stem", {})});
        // Eighths two by two under one beam.
        if (value == 'e') {
            // The first eighth of a pair writes 0, 1 and the second writes 1, 0, so four eighths
            // in a row give two separate beams.
            out = Cat({out, Chunk("beam", {uint8_t(pairOpen ? 1 : 0), uint8_t(pairOpen ? 0 : 1)})});
            pairOpen = !pairOpen;
        }
        std::istringstream heads(event.substr(2));
        std::string head;
        // For "4h4.6.9" the text after the value is "4.6.9", giving three note chunks with steps
        // 4, 6 and 9.
        while (std::getline(heads, head, '.')) {
            // stoi stops at the first character that is not a digit, so "5#" gives step 5 and
            // leaves the mark to be read from the end.
            const int step = std::stoi(head);
            out = Cat({out, Chunk("note", {uint8_t(shape), uint8_t(step), 0, 1, 0, 4})});
            const char mark = head.back();
            const int accidental = mark == '#' ? 4 : mark == 'n' ? 3 : mark == 'b' ? 2 : 0;
            // The accidental must directly follow the note it belongs to; a head ending in a digit
            // gets none.
            if (accidental != 0) out = Cat({out, Chunk("acdl", {uint8_t(accidental)})});
        }
    }
    return out;
}

// A staff of four measures starting at measure first, with its clef, key and, on the first
// line, the time.
Bytes StaffList(const char* const* measures, int first, int y, int id, bool bass) {
    // This opening slice gives the clef, key and time a position before the first measure's own
    // start is written at the same place.
    Bytes content = Cat({Chunk("tmsl", Cat({{niff::kSliceMeasureStart, 0, 0, 0, 1}, Place(0, 0)})),
                         Chunk("clef", {uint8_t(bass ? 2 : 1), uint8_t(bass ? 6 : 2), 0}), Chunk("keys", {1})});
    if (first == 0) content = Cat({content, Chunk("time", {4, 4})});
    for (int m = first; m < first + 4; ++m) {
        // The measure start repeats the first one's place: offsets are counted from it.
        content = Cat({content, MeasureChunks(measures[m], m == first ? 0 : kMeasureWidth)});
        // Bar lines stand only between measures, three to a staff; the slice at 500 is also where
        // the next measure starts.
        if (m < first + 3) {
            content = Cat({content, Chunk("tmsl", Cat({{niff::kSliceEvent, 0, 0, 0, 1}, Place(kMeasureWidth, 0)})),
                           Chunk("barl", Cat({{1, 2}, Be16(1)}))});
        }
    }
    const Bytes header = Chunk("sthd", Cat({Place(200, y), Short(niff::kTagWidth, 4 * kMeasureWidth),
                                            Short(niff::kTagHeight, 80), Short(niff::kTagId, id)}));
    return List("staf", {header, content});
}

Bytes SampleFile() {
    Bytes systems;
    for (int line = 0; line < 2; ++line) {
        // The treble staves start at 400 and 1100, the bass staves 250 lower. Ids 0 and 1 repeat
        // in both systems, tying each staff to its continuation.
        const int top = 400 + line * 700;
        systems = Cat({systems, List("syst", {Chunk("syhd", {}), StaffList(kTreble, 4 * line, top, 0, false),
                                              StaffList(kBass, 4 * line, top + 250, 1, true)})});
    }
    const Bytes page = List("page", {Chunk("pghd", Cat({Short(niff::kTagWidth, 2550), Short(niff::kTagHeight, 3300)})),
                                     systems});
    return Form("NIFF", Setup(), List("data", {page}));
}

// Per event of the measure: the first voice chunk's value and its heads, each as pitch and
// accidental, lowest first.
std::vector<std::vector<int>> Notes(const CMeasure* measure) {
    std::vector<std::vector<int>> out;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        // Chunks that are not events are skipped, so the comparison covers notes and rests only.
        if (event == nullptr) continue;
        for (int v = 0; v < 4; ++v) {
            const CDurationChunk* voice = event->GetVoiceSlot(v);
            if (voice == nullptr) continue;
            // A rest keeps just its duration code, so it never equals an entry that has heads.
            std::vector<int> entry = {voice->GetDurationCode()};
            if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
                std::vector<std::pair<int, int>> heads;
                for (int i = 0; i < stem->GetNoteCount(); ++i)
                    heads.emplace_back(stem->GetNoteAt(i)->GetPitch(), stem->GetNoteAt(i)->GetAccidental());
                // Sorting makes the result independent of the order in which heads were stored.
                std::sort(heads.begin(), heads.end());
                for (const auto& [pitch, accidental] : heads) entry.insert(entry.end(), {pitch, accidental});
            }
            out.push_back(entry);
        }
    }
    return out;
}

TEST(NiffSamplePage, TheSamplesMusicTypedAsNiffOpensToTheSamplesNotes) {
    qvtest::CSamplePage sample;
    const CSystemManager* expected = sample.GetScore()->GetPart(0)->GetSystemManager();

    qvtest::CTestDocument doc;
    CInterchangeImporters importers;
    doc.SetScore(std::make_unique<CScore>());
    doc.GetScore()->AttachImporters(&importers);
    const std::string path = testing::TempDir() + "sample.nif";
    {
        // The inner scope closes the stream, so all bytes are on disk before the import opens the
        // file. Binary mode keeps bytes that look like newlines unchanged.
        const Bytes bytes = SampleFile();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(doc.GetScore()->ImportNiff(path));
    std::remove(path.c_str());
    const CSystemManager* imported = doc.GetScore()->GetPart(0)->GetSystemManager();
    // These two checks stop the test before the loops index staves or systems that do not exist.
    // The file's two systems of four measures are expected as eight systems, one measure each.
    ASSERT_EQ(imported->GetStaffCount(), 2);
    ASSERT_EQ(imported->GetSystemCount(), 8);
    for (int column = 0; column < 8; ++column) {
        for (int staff = 0; staff < 2; ++staff) {
            // A mismatch does not end the test, so one run reports every differing measure and
            // staff.
            EXPECT_EQ(Notes(imported->GetSystem(column)->GetMeasure(staff)),
                      Notes(expected->GetSystem(column)->GetMeasure(staff)))
                << "measure " << column + 1 << " staff " << staff + 1;
        }
    }
}

}  // namespace niffsampletest
