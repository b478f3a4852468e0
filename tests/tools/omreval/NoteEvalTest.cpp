#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tools/omreval/NoteEval.h"

namespace {

using omreval::TEvalNote;
using omreval::TEvalPage;

// Notes of stave 0 as (measure, onset, key, duration code).
TEvalPage Page(std::vector<std::vector<int>> notes) {
    TEvalPage page;
    page.staves = 1;
    page.measures = 2;
    for (const auto& n : notes) {
        TEvalNote note;
        note.measure = n[0];
        note.onset = n[1];
        note.key = n[2];
        note.duration = n[3];
        page.notes.push_back(note);
    }
    return page;
}

TEST(NoteEvalTest, NotesAreAlignedByEventAndCountedByWhatMatches) {
    struct TCase {
        const char* name;
        TEvalPage truth, found;
        int right, pitch, rhythm;
        std::vector<int> verdicts;  // 0 right, 1 wrong, 2 missed
    } cases[] = {
        {"all right", Page({{0, 0, 60, 5}, {0, 192, 62, 5}}), Page({{0, 0, 60, 5}, {0, 192, 62, 5}}), 2, 2, 2, {0, 0}},
        // A missed eighth moves the onsets after it: the note after it is paired by its key, its
        // pitch right and its rhythm wrong.
        {"a missed event does not shift the pairs", Page({{0, 0, 60, 5}, {0, 192, 62, 5}, {0, 384, 64, 4}}),
         Page({{0, 0, 60, 5}, {0, 192, 64, 4}}), 1, 2, 1, {0, 2, 1}},
        {"a chord's heads in any order", Page({{0, 0, 60, 4}, {0, 0, 64, 4}}), Page({{0, 0, 64, 4}, {0, 0, 60, 4}}), 2,
         2, 2, {0, 0}},
        {"a wrong duration", Page({{0, 0, 60, 5}}), Page({{0, 0, 60, 4}}), 0, 1, 0, {1}},
        {"a wrong key", Page({{0, 0, 60, 5}}), Page({{0, 0, 61, 5}}), 0, 0, 1, {1}},
        {"another measure", Page({{0, 0, 60, 5}}), Page({{1, 0, 60, 5}}), 0, 0, 0, {2}},
        {"an extra note", Page({{0, 0, 60, 4}}), Page({{0, 0, 60, 4}, {0, 0, 67, 4}}), 1, 1, 1, {0}},
    };
    for (const TCase& c : cases) {
        std::vector<int> verdicts;
        const omreval::TEvalCounts counts = omreval::Compare(c.truth, c.found, &verdicts);
        EXPECT_EQ(counts.right, c.right) << c.name;
        EXPECT_EQ(counts.pitch, c.pitch) << c.name;
        EXPECT_EQ(counts.rhythm, c.rhythm) << c.name;
        EXPECT_EQ(verdicts, c.verdicts) << c.name;
        EXPECT_EQ(counts.truth, int(c.truth.notes.size())) << c.name;
        EXPECT_EQ(counts.found, int(c.found.notes.size())) << c.name;
    }
}

// Rests of stave 0 as (measure, onset, duration code, dots[, written code, written dots]).
std::vector<omreval::TEvalRest> Rests(std::vector<std::vector<int>> rests) {
    std::vector<omreval::TEvalRest> out;
    for (const auto& r : rests) {
        omreval::TEvalRest rest;
        rest.measure = r[0];
        rest.onset = r[1];
        rest.duration = r[2];
        rest.dots = r[3];
        if (r.size() == 6) {
            rest.written = r[4];
            rest.writtenDots = r[5];
        }
        out.push_back(rest);
    }
    return out;
}

TEST(NoteEvalTest, RestsAreRightByOnsetDurationAndDots) {
    struct TCase {
        const char* name;
        std::vector<std::vector<int>> truth, found;
        bool pitchOnly;
        int right;
    } cases[] = {
        {"all right", {{0, 0, 4, 0}, {0, 768, 3, 0}}, {{0, 768, 3, 0}, {0, 0, 4, 0}}, false, 2},
        {"a wrong onset", {{0, 384, 5, 0}}, {{0, 192, 5, 0}}, false, 0},
        {"a wrong duration", {{0, 0, 5, 0}}, {{0, 0, 6, 0}}, false, 0},
        {"a wrong dot", {{0, 0, 4, 1}}, {{0, 0, 4, 0}}, false, 0},
        {"another measure", {{0, 0, 2, 0}}, {{1, 0, 2, 0}}, false, 0},
        {"one found rest pairs once", {{0, 0, 5, 0}, {0, 0, 5, 0}}, {{0, 0, 5, 0}}, false, 1},
        {"a tuplet measure counts the rests found", {{0, 0, 5, 0}, {0, 128, 5, 0}}, {{0, 96, 6, 0}}, true, 1},
        // A whole-measure rest of 2/4 the file calls a half: drawn as either.
        {"a measure rest drawn as its written half", {{0, 0, 2, 0, 3, 0}}, {{0, 0, 3, 0}}, false, 1},
        {"a measure rest drawn whole", {{0, 0, 2, 0, 3, 0}}, {{0, 0, 2, 0}}, false, 1},
        {"a measure rest's written value with its dot", {{0, 0, 2, 0, 3, 1}}, {{0, 0, 3, 0}}, false, 0},
        {"a half for a measure rest without a written value", {{0, 0, 2, 0}}, {{0, 0, 3, 0}}, false, 0},
    };
    for (const TCase& c : cases) {
        TEvalPage truth = Page({}), found = Page({});
        truth.rests = Rests(c.truth);
        found.rests = Rests(c.found);
        if (c.pitchOnly) truth.pitchOnly.insert({0, 0});
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.restsRight, c.right) << c.name;
        EXPECT_EQ(counts.rests, int(c.truth.size())) << c.name;
        EXPECT_EQ(counts.restsFound, int(c.found.size())) << c.name;
    }
}

TEST(NoteEvalTest, AMeasureWithATupletIsScoredByPitch) {
    // Triplet eighths read as plain eighths: right by pitch in the tuplet's measure only.
    TEvalPage truth = Page({{0, 0, 60, 5}, {0, 128, 62, 5}, {1, 0, 64, 5}});
    truth.pitchOnly.insert({0, 0});
    const TEvalPage found = Page({{0, 0, 60, 5}, {0, 192, 62, 5}, {1, 96, 64, 5}});
    std::vector<int> verdicts;
    const omreval::TEvalCounts counts = omreval::Compare(truth, found, &verdicts);
    EXPECT_EQ(counts.right, 2);
    EXPECT_EQ(verdicts, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(counts.pitchOnlyMeasures, 1);
    EXPECT_EQ(counts.pitchOnlyNotes, 2);
    EXPECT_NE(omreval::FiguresLine("page", counts).find("pitch-only measures 1 notes 2"), std::string::npos);
}

TEST(NoteEvalTest, TheTruthGivesRestsAndPitchOnlyMeasures) {
    const std::string path = ::testing::TempDir() + "noteeval_truth.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nsystem 0 first 0 staves 1 measures 2\n"
                "note stave 0 measure 1 key 67 duration 4 dots 0 onset 384\n"
                "rest stave 0 measure 1 duration 4 dots 1 onset 768\n"
                "pitchonly stave 0 measure 0\n"
                "page corpus dpi 300\nrest stave 0 measure 0 duration 2 dots 0 onset 0\n";
    }
    TEvalPage page;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, page, error)) << error;
    ASSERT_EQ(page.rests.size(), 1u);  // the first page's only
    EXPECT_EQ(page.rests[0].measure, 1);
    EXPECT_EQ(page.rests[0].onset, 768);
    EXPECT_EQ(page.rests[0].duration, 4);
    EXPECT_EQ(page.rests[0].dots, 1);
    EXPECT_EQ(page.pitchOnly, (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(page.measures, 2);
    {
        std::ofstream file(path);
        file << "page corpus\nrest stave 0 measure 0 duration 2 dots 0 onset 0 written 3 1\n";
    }
    page = {};
    ASSERT_TRUE(omreval::ReadTruth(path, page, error)) << error;
    ASSERT_EQ(page.rests.size(), 1u);
    EXPECT_EQ(page.rests[0].duration, 2);
    EXPECT_EQ(page.rests[0].written, 3);
    EXPECT_EQ(page.rests[0].writtenDots, 1);
    {
        std::ofstream file(path);
        file << "page corpus\nrest stave 0 measure 0 duration 4\n";
    }
    EXPECT_FALSE(omreval::ReadTruth(path, page, error));
    EXPECT_NE(error.find("a rest without its onset"), std::string::npos);
    std::remove(path.c_str());
}

TEST(NoteEvalTest, TupletsAndEndingsAreRightAtTheirPlaceWithTheirNumbers) {
    const std::string path = ::testing::TempDir() + "noteeval_spanners.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nstave 1 system 0\nsystem 0 first 0 staves 2 measures 3\n"
                "tuplet stave 0 measure 0 number 3\ntuplet stave 0 measure 0 number 3\n"
                "tuplet stave 1 measure 2 number 5\nending measure 1 numbers 1\nending measure 2 numbers 2\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.tuplets.size(), 3u);
    EXPECT_EQ(truth.tuplets[2].stave, 1);
    EXPECT_EQ(truth.tuplets[2].measure, 2);
    EXPECT_EQ(truth.tuplets[2].number, 5);
    ASSERT_EQ(truth.endings.size(), 2u);
    EXPECT_EQ(truth.endings[1].measure, 2);
    EXPECT_EQ(truth.endings[1].numbers, 2);
    struct TCase {
        const char* name;
        std::vector<omreval::TEvalTuplet> tuplets;
        std::vector<omreval::TEvalEnding> endings;
        int tupletsRight, endingsPlaced, endingsRight;
    } cases[] = {
        {"all of them", {{0, 0, 3}, {0, 0, 3}, {1, 2, 5}}, {{1, 1}, {2, 2}}, 3, 2, 2},
        // one found triplet matches one truth triplet only
        {"one of two triplets", {{0, 0, 3}}, {}, 1, 0, 0},
        {"another number", {{0, 0, 6}, {1, 2, 3}}, {}, 0, 0, 0},
        {"another stave or measure", {{1, 0, 3}, {0, 1, 3}}, {}, 0, 0, 0},
        // an ending without its numbers is placed, not right
        {"endings without numbers", {}, {{1, 255}, {2, 0}}, 0, 2, 0},
        {"an ending a measure off", {}, {{0, 1}, {2, 2}}, 0, 1, 1},
        // of two endings at one measure, the one with the right numbers is taken
        {"two at one measure", {}, {{1, 255}, {1, 1}}, 0, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found;
        found.tuplets = c.tuplets;
        found.endings = c.endings;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.tuplets, 3);
        EXPECT_EQ(counts.tupletsFound, int(c.tuplets.size()));
        EXPECT_EQ(counts.tupletsRight, c.tupletsRight);
        EXPECT_EQ(counts.endings, 2);
        EXPECT_EQ(counts.endingsFound, int(c.endings.size()));
        EXPECT_EQ(counts.endingsPlaced, c.endingsPlaced);
        EXPECT_EQ(counts.endingsRight, c.endingsRight);
    }
    omreval::TEvalCounts counts = omreval::Compare(truth, truth);
    const std::string line = omreval::FiguresLine("page", counts);
    EXPECT_NE(line.find(" tuplets 3 found 3 right 3 endings 2 found 2 placed 2 right 2"), std::string::npos) << line;
    // A page without either says nothing of them.
    EXPECT_EQ(omreval::FiguresLine("page", omreval::Compare(TEvalPage{}, TEvalPage{})).find("tuplets"), std::string::npos);
}

// A diagram is placed at its stave and measure and right when every string's word matches; of two
// at one place, the one of the truth's fingering is taken, whatever order either is in.
TEST(NoteEvalTest, ChordDiagramsAreRightByTheirFingering) {
    const std::string path = ::testing::TempDir() + "noteeval_diagrams.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nsystem 0 first 0 staves 1 measures 2\n"
                "diagram stave 0 measure 0 fingering x,3,2,o,1,o\ndiagram stave 0 measure 1 fingering o,2,2,1,o,o\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.diagrams.size(), 2u);
    EXPECT_EQ(truth.diagrams[1].measure, 1);
    EXPECT_EQ(truth.diagrams[1].fingering, "o,2,2,1,o,o");
    using omreval::TEvalDiagram;
    struct TCase {
        const char* name;
        std::vector<TEvalDiagram> found;
        int placed, right;
    } cases[] = {
        {"both", {{0, 1, "o,2,2,1,o,o"}, {0, 0, "x,3,2,o,1,o"}}, 2, 2},
        {"an open string read as not played", {{0, 0, "x,3,2,x,1,o"}}, 1, 0},
        {"a string read without its mark", {{0, 0, "-,3,2,o,1,o"}}, 1, 0},
        {"a dot a row off", {{0, 0, "x,3,3,o,1,o"}}, 1, 0},
        {"a string short", {{0, 0, "3,2,o,1,o"}}, 1, 0},
        {"another measure or stave", {{0, 1, "x,3,2,o,1,o"}, {1, 0, "x,3,2,o,1,o"}}, 1, 0},
        {"the right one of two at a measure", {{0, 0, "x,3,3,o,1,o"}, {0, 0, "x,3,2,o,1,o"}}, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found;
        found.diagrams = c.found;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.diagrams, 2);
        EXPECT_EQ(counts.diagramsFound, int(c.found.size()));
        EXPECT_EQ(counts.diagramsPlaced, c.placed);
        EXPECT_EQ(counts.diagramsRight, c.right);
    }
    // Two at one measure: the first read wrong does not take the second's right reading.
    TEvalPage two, found;
    two.diagrams = {{0, 0, "x,3,2,o,1,o"}, {0, 0, "o,2,2,1,o,o"}};
    found.diagrams = {{0, 0, "o,2,2,1,o,o"}, {0, 0, "x,3,2,x,1,o"}};
    const omreval::TEvalCounts pair = omreval::Compare(two, found);
    EXPECT_EQ(pair.diagramsPlaced, 2);
    EXPECT_EQ(pair.diagramsRight, 1);
    const std::string line = omreval::FiguresLine("page", omreval::Compare(truth, truth));
    EXPECT_NE(line.find(" diagrams 2 found 2 placed 2 right 2"), std::string::npos) << line;
    EXPECT_EQ(omreval::FiguresLine("page", omreval::Compare(TEvalPage{}, TEvalPage{})).find("diagrams"),
              std::string::npos);
}

// A recognized diagram's record in the score: a dot's row, an open ring, a cross, a string with
// nothing found, a barre left out; a chord symbol without strings is no diagram.
TEST(NoteEvalTest, TheScoresChordDiagramsAreReadFromTheirRecords) {
    qvtest::TColumnScore score(1, 2);
    CGuitarChunkData chord;
    chord.frame = 0x65;
    chord.strings = {CGuitarChunkData::kMuted, 3 | CGuitarChunkData::kMarker,
                     2 | CGuitarChunkData::kMarker | CGuitarChunkData::kBarre | (5 << CGuitarChunkData::kBarreEndShift),
                     CGuitarChunkData::kMarker, 0, 1 | CGuitarChunkData::kMarker};
    EXPECT_EQ(omreval::FingeringOf(chord), "x,3,2,o,-,1");
    auto diagram = std::make_unique<CGuitarChordChunk>(uint32_t(score.doc.GetIdCounter().Next()));
    diagram->SetChord(chord);
    score.Measure(1, 0)->AdoptChunk(std::move(diagram));
    auto name = std::make_unique<CGuitarChordChunk>(uint32_t(score.doc.GetIdCounter().Next()));
    name->SetChord(CGuitarChunkData{});
    score.Measure(0, 0)->AdoptChunk(std::move(name));
    // A chord read from its name and shown without frets holds the library's fingering: no diagram.
    auto nameOnly = std::make_unique<CGuitarChordChunk>(uint32_t(score.doc.GetIdCounter().Next()));
    nameOnly->SetChord(chord);
    nameOnly->SetDisplayMode(CGuitarChordChunk::kDisplayNameOnly);
    score.Measure(0, 0)->AdoptChunk(std::move(nameOnly));
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    ASSERT_EQ(page.diagrams.size(), 1u);
    EXPECT_EQ(page.diagrams[0].stave, 0);
    EXPECT_EQ(page.diagrams[0].measure, 1);
    EXPECT_EQ(page.diagrams[0].fingering, "x,3,2,o,-,1");
}

// A dynamic is placed at its stave and measure and right with its word at its onset, an arpeggio
// right at its chord's onset, a segno or coda right at its measure on any stave; one to one, the
// right one of two at a place taken.
TEST(NoteEvalTest, MarksArePlacedAndRightByTheirKind) {
    const std::string path = ::testing::TempDir() + "noteeval_marks.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nstave 1 system 0\nsystem 0 first 0 staves 2 measures 3\n"
                "dynamic stave 0 measure 0 onset 0 kind p\ndynamic stave 1 measure 0 onset 768 kind sfz\n"
                "arpeggio stave 0 measure 1 onset 384\nsegno stave 0 measure 2 onset 0\ncoda stave 0 measure 2 onset 768\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.marks.size(), 5u);
    EXPECT_EQ(truth.marks[1].type, omreval::kDynamic);
    EXPECT_EQ(truth.marks[1].stave, 1);
    EXPECT_EQ(truth.marks[1].onset, 768);
    EXPECT_EQ(truth.marks[1].word, "sfz");
    EXPECT_EQ(truth.marks[2].type, omreval::kArpeggio);
    EXPECT_EQ(truth.marks[4].type, omreval::kCoda);
    using omreval::TEvalMark;
    using omreval::kArpeggio;
    using omreval::kCoda;
    using omreval::kDynamic;
    using omreval::kSegno;
    struct TCase {
        const char* name;
        std::vector<TEvalMark> found;
        int dynamicsPlaced, dynamicsRight, arpeggiosRight, segnosRight, codasRight;
    } cases[] = {
        {"all of them", {{kDynamic, 0, 0, 0, "p"}, {kDynamic, 1, 0, 768, "sfz"}, {kArpeggio, 0, 1, 384, ""},
                         {kSegno, 0, 2, 0, ""}, {kCoda, 0, 2, 0, ""}}, 2, 2, 1, 1, 1},
        {"another word", {{kDynamic, 0, 0, 0, "pp"}, {kDynamic, 1, 0, 768, "sf"}}, 2, 0, 0, 0, 0},
        {"another onset", {{kDynamic, 0, 0, 384, "p"}, {kArpeggio, 0, 1, 0, ""}}, 1, 0, 0, 0, 0},
        {"another stave or measure", {{kDynamic, 1, 1, 0, "p"}, {kDynamic, 1, 1, 768, "sfz"}, {kArpeggio, 1, 1, 384, ""}},
         0, 0, 0, 0, 0},
        // a sign stands over every stave, and a segno is no coda
        {"signs on another stave", {{kSegno, 1, 2, 0, ""}, {kSegno, 0, 2, 0, ""}, {kCoda, 1, 1, 0, ""}}, 0, 0, 0, 1, 0},
        {"the right one of two", {{kDynamic, 0, 0, 0, "f"}, {kDynamic, 0, 0, 0, "p"}}, 1, 1, 0, 0, 0},
        {"one found for two", {{kDynamic, 0, 0, 0, "p"}, {kDynamic, 0, 0, 0, "p"}, {kDynamic, 0, 0, 0, "p"}}, 1, 1, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found;
        found.marks = c.found;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.marks[kDynamic], 2);
        EXPECT_EQ(counts.marks[kArpeggio], 1);
        EXPECT_EQ(counts.marksPlaced[kDynamic], c.dynamicsPlaced);
        EXPECT_EQ(counts.marksRight[kDynamic], c.dynamicsRight);
        EXPECT_EQ(counts.marksRight[kArpeggio], c.arpeggiosRight);
        EXPECT_EQ(counts.marksRight[kSegno], c.segnosRight);
        EXPECT_EQ(counts.marksRight[kCoda], c.codasRight);
    }
    // Two at one place: the first read wrong does not take the second's right reading.
    TEvalPage two, found;
    two.marks = {{kDynamic, 0, 0, 0, "p"}, {kDynamic, 0, 0, 768, "f"}};
    found.marks = {{kDynamic, 0, 0, 768, "f"}, {kDynamic, 0, 0, 0, "mp"}};
    const omreval::TEvalCounts pair = omreval::Compare(two, found);
    EXPECT_EQ(pair.marksPlaced[kDynamic], 2);
    EXPECT_EQ(pair.marksRight[kDynamic], 1);
    const std::string line = omreval::FiguresLine("page", omreval::Compare(truth, truth));
    EXPECT_NE(line.find(" dynamics 2 found 2 placed 2 right 2 arpeggios 1 found 1 placed 1 right 1 segnos 1 found 1 "
                        "placed 1 right 1 codas 1 found 1 placed 1 right 1"),
              std::string::npos)
        << line;
    EXPECT_EQ(omreval::FiguresLine("page", omreval::Compare(TEvalPage{}, TEvalPage{})).find("dynamics"),
              std::string::npos);
}

// A pedal mark is placed at its stave and measure and right as "Ped." or star at its onset; a
// measure-repeat sign is right at its stave and measure.
TEST(NoteEvalTest, PedalMarksAndMeasureRepeatsArePlacedAndRight) {
    const std::string path = ::testing::TempDir() + "noteeval_pedals.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nstave 1 system 0\nsystem 0 first 0 staves 2 measures 2\n"
                "pedal stave 1 measure 0 onset 0 kind down\npedal stave 1 measure 0 onset 768 kind up\n"
                "measure-repeat stave 0 measure 1 onset 0\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.marks.size(), 3u);
    EXPECT_EQ(truth.marks[1].type, omreval::kPedal);
    EXPECT_EQ(truth.marks[1].word, "up");
    EXPECT_EQ(truth.marks[2].type, omreval::kMeasureRepeat);
    using omreval::kMeasureRepeat;
    using omreval::kPedal;
    using omreval::TEvalMark;
    struct TCase {
        const char* name;
        std::vector<TEvalMark> found;
        int pedalsPlaced, pedalsRight, repeatsRight;
    } cases[] = {
        {"all of them", {{kPedal, 1, 0, 768, "up"}, {kPedal, 1, 0, 0, "down"}, {kMeasureRepeat, 0, 1, 0, ""}}, 2, 2, 1},
        {"down and up swapped", {{kPedal, 1, 0, 0, "up"}, {kPedal, 1, 0, 768, "down"}}, 2, 0, 0},
        {"another stave", {{kPedal, 0, 0, 0, "down"}, {kMeasureRepeat, 1, 1, 0, ""}}, 0, 0, 0},
        {"another onset", {{kPedal, 1, 0, 384, "down"}}, 1, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found;
        found.marks = c.found;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.marks[kPedal], 2);
        EXPECT_EQ(counts.marks[kMeasureRepeat], 1);
        EXPECT_EQ(counts.marksPlaced[kPedal], c.pedalsPlaced);
        EXPECT_EQ(counts.marksRight[kPedal], c.pedalsRight);
        EXPECT_EQ(counts.marksRight[kMeasureRepeat], c.repeatsRight);
    }
    const std::string line = omreval::FiguresLine("page", omreval::Compare(truth, truth));
    EXPECT_NE(line.find(" pedals 2 found 2 placed 2 right 2 measure-repeats 1 found 1 placed 1 right 1"),
              std::string::npos)
        << line;
}

// A page of notation the recognizer does not read counts its marks and nothing else: its notes,
// rests, staves and measures stay out of the figures.
TEST(NoteEvalTest, AMarksOnlyPageCountsItsMarksAlone) {
    const std::string path = ::testing::TempDir() + "noteeval_marks_only.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nmarks-only\nstave 0 system 0\nsystem 0 first 0 staves 1 measures 1\n"
                "note stave 0 measure 0 onset 0 key 60 duration 4 x 10 y 10\n"
                "rest stave 0 measure 0 onset 768 duration 4\n"
                "pedal stave 0 measure 0 onset 0 kind down\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    EXPECT_TRUE(truth.marksOnly);
    TEvalPage found = Page({{0, 0, 62, 4}});
    found.marks.push_back({omreval::kPedal, 0, 0, 0, "down"});
    const omreval::TEvalCounts counts = omreval::Compare(truth, found);
    EXPECT_EQ(counts.truth, 0);
    EXPECT_EQ(counts.found, 0);
    EXPECT_EQ(counts.rests, 0);
    EXPECT_EQ(counts.stavesExpected, 0);
    EXPECT_EQ(counts.measuresFound, 0);
    EXPECT_EQ(counts.marks[omreval::kPedal], 1);
    EXPECT_EQ(counts.marksRight[omreval::kPedal], 1);
}

// Two marks of one measure: a found mark right for the second is not spent as the first one's
// wrong match (ppp and fff at the two notes, and only the fff found).
TEST(NoteEvalTest, AMarkRightForOneTruthIsNotTakenByAnother) {
    using omreval::kDynamic;
    TEvalPage truth;
    truth.marks = {{kDynamic, 0, 2, 0, "ppp"}, {kDynamic, 0, 2, 768, "fff"}};
    const struct {
        const char* name;
        std::vector<omreval::TEvalMark> found;
        int placed, right;
    } cases[] = {
        {"only the second", {{kDynamic, 0, 2, 768, "fff"}}, 1, 1},
        {"the first with another word", {{kDynamic, 0, 2, 768, "fff"}, {kDynamic, 0, 2, 0, "pp"}}, 2, 1},
        {"both right", {{kDynamic, 0, 2, 768, "fff"}, {kDynamic, 0, 2, 0, "ppp"}}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found;
        found.marks = c.found;
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.marksPlaced[kDynamic], c.placed);
        EXPECT_EQ(counts.marksRight[kDynamic], c.right);
    }
}

// The score's marks: a dynamic or pedal mark with its kind's word at the onset of the event nearest
// it, an arpeggio at its chord's, a segno or coda on a barline in the measure it opens (the last
// one's end barline in the last measure), a measure-repeat sign in its measure.
TEST(NoteEvalTest, TheScoresMarksAreReadWithTheirPlaces) {
    qvtest::TColumnScore score(1, 2);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    std::vector<CVerticalEventChunk*> events;
    for (const int32_t at : {0x1000, 0x3000}) {
        events.push_back(CVerticalEventChunk::InsertInMeasure(&direct, measure, at));
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, events.back(), 0, 3));
        ASSERT_NE(stem, nullptr);
        ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
    }
    ASSERT_NE(CArpeggioChunk::InsertArpeggio(&direct, events[1], 0), nullptr);
    ASSERT_NE(CDynaSymbolChunk::CreateDynamics(&direct, measure, 7, 0x2C00), nullptr);  // mf, nearer the second
    ASSERT_NE(CDynaSymbolChunk::CreateDynamics(&direct, measure, 12, 0x0800), nullptr);  // sfz
    ASSERT_NE(CPedalChunk::CreatePedal(&direct, measure, CPedalChunk::kKindDown, 0x1200), nullptr);
    ASSERT_NE(CPedalChunk::CreatePedal(&direct, measure, CPedalChunk::kKindRelease, 0x3400), nullptr);
    score.Measure(1, 0)->SetRepeatLastFlag(true);
    score.Column(1)->GetBarline(true)->AddJump(std::make_unique<CJumpChunk>(score.doc.GetIdCounter().Next(), CJumpChunk::kSegno));
    score.Column(1)->GetBarline(false)->AddJump(std::make_unique<CJumpChunk>(score.doc.GetIdCounter().Next(), CJumpChunk::kCoda));
    // A fine is no sign, and the barline between the columns is the second's.
    score.Column(0)->GetBarline(false)->AddJump(std::make_unique<CJumpChunk>(score.doc.GetIdCounter().Next(), CJumpChunk::kFine));
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    std::vector<std::string> marks;
    for (const omreval::TEvalMark& m : page.marks)
        marks.push_back(std::to_string(m.type) + " " + m.word + " " + std::to_string(m.stave) + "/" +
                        std::to_string(m.measure) + ":" + std::to_string(m.onset));
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<std::string>{"0 mf 0/0:768", "0 sfz 0/0:0", "1  0/0:768", "2  0/1:0", "3  0/1:0",
                                               "4 down 0/0:0", "4 up 0/0:768", "5  0/1:0"}));
}

// A tie is right on the truth's notes, a slur between its events, a hairpin of its kind with ends
// within a quarter; each found one counts once.
TEST(NoteEvalTest, SpannersAreRightWhenTheirEndsMatch) {
    using omreval::TEvalSpanner;
    const auto spanner = [](int type, int kind, std::vector<int> v) {
        TEvalSpanner s;
        s.type = type;
        s.kind = kind;
        s.stave = v[0], s.measure = v[1], s.onset = v[2], s.key = v[3];
        s.endStave = v[4], s.endMeasure = v[5], s.endOnset = v[6];
        return s;
    };
    const TEvalSpanner tie = spanner(omreval::kTie, 0, {0, 0, 384, 60, 0, 1, 0});
    const TEvalSpanner slur = spanner(omreval::kSlur, 0, {0, 0, 0, 0, 0, 1, 384});
    const TEvalSpanner hairpin = spanner(omreval::kHairpin, 1, {1, 2, 0, 0, 1, 2, 768});
    struct TCase {
        const char* name;
        TEvalSpanner found;
        int type;
        bool right;
    } cases[] = {
        {"the tie", tie, omreval::kTie, true},
        {"a tie on another key", spanner(omreval::kTie, 0, {0, 0, 384, 62, 0, 1, 0}), omreval::kTie, false},
        {"a tie to another note", spanner(omreval::kTie, 0, {0, 0, 384, 60, 0, 1, 192}), omreval::kTie, false},
        {"a slur where the tie is", spanner(omreval::kSlur, 0, {0, 0, 384, 60, 0, 1, 0}), omreval::kSlur, false},
        {"the slur", slur, omreval::kSlur, true},
        {"a slur ending an event early", spanner(omreval::kSlur, 0, {0, 0, 0, 0, 0, 1, 192}), omreval::kSlur, false},
        {"the hairpin, its end a quarter early", spanner(omreval::kHairpin, 1, {1, 2, 0, 0, 1, 2, 384}),
         omreval::kHairpin, true},
        {"the hairpin opening the other way", spanner(omreval::kHairpin, 2, {1, 2, 0, 0, 1, 2, 768}),
         omreval::kHairpin, false},
        {"a hairpin on another stave", spanner(omreval::kHairpin, 1, {0, 2, 0, 0, 0, 2, 768}), omreval::kHairpin,
         false},
    };
    TEvalPage truth = Page({});
    truth.spanners = {tie, slur, hairpin};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEvalPage found = Page({});
        found.spanners = {c.found, c.found};
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        for (int t = 0; t < omreval::kSpannerTypes; ++t) {
            EXPECT_EQ(counts.spanners[t], 1);
            EXPECT_EQ(counts.spannersFound[t], t == c.type ? 2 : 0);
            EXPECT_EQ(counts.spannersRight[t], t == c.type && c.right ? 1 : 0);
        }
    }
    const omreval::TEvalCounts none = omreval::Compare(Page({}), Page({}));
    EXPECT_EQ(omreval::FiguresLine("page", none).find("ties"), std::string::npos);
    TEvalPage found = Page({});
    found.spanners = {tie};
    EXPECT_NE(omreval::FiguresLine("page", omreval::Compare(truth, found))
                  .find("ties 1 found 1 right 100.0% slurs 1 found 0 right 0.0% hairpins 1 found 0 right 0.0%"),
              std::string::npos);
}

TEST(NoteEvalTest, TheTruthGivesTiesSlursAndHairpins) {
    const std::string path = ::testing::TempDir() + "noteeval_spanners.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\n"
                "tie stave 0 measure 0 onset 0 key 60 endstave 1 endmeasure 2 endonset 384\n"
                "slur stave 0 measure 1 onset 192 endstave 0 endmeasure 1 endonset 576\n"
                "hairpin stave 1 kind 2 measure 0 onset 0 endmeasure 0 endonset 768\n";
    }
    TEvalPage page;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, page, error)) << error;
    ASSERT_EQ(page.spanners.size(), 3u);
    const omreval::TEvalSpanner& tie = page.spanners[0];
    EXPECT_EQ(std::vector<int>({tie.type, tie.stave, tie.measure, tie.onset, tie.key, tie.endStave, tie.endMeasure,
                                tie.endOnset}),
              std::vector<int>({omreval::kTie, 0, 0, 0, 60, 1, 2, 384}));
    EXPECT_EQ(page.spanners[1].type, omreval::kSlur);
    EXPECT_EQ(page.spanners[1].endOnset, 576);
    EXPECT_EQ(page.spanners[2].type, omreval::kHairpin);
    EXPECT_EQ(page.spanners[2].kind, 2);
    EXPECT_EQ(page.spanners[2].endStave, 1);
    std::remove(path.c_str());
}

// A recognized score: the rests take their time in the voice, and the staves a system hides are
// not counted.
TEST(NoteEvalTest, TheRecognizedRestsTakeTheirTimeAndHiddenStavesAreNotCounted) {
    qvtest::TColumnScore score(2, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    score.Measure(0, 0)->Hide(nullptr, false);
    CMeasure* measure = score.Measure(0, 1);
    auto* first = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&direct, first, 0, 5);
    ASSERT_NE(rest, nullptr);
    rest->SetDots(1);
    auto* second = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x3000);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, second, 0, 6));
    ASSERT_NE(stem, nullptr);
    ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    ASSERT_EQ(page.rests.size(), 1u);
    EXPECT_EQ(page.rests[0].stave, 0);
    EXPECT_EQ(page.rests[0].onset, 0);
    EXPECT_EQ(page.rests[0].duration, 5);
    EXPECT_EQ(page.rests[0].dots, 1);
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(page.notes[0].stave, 0);
    EXPECT_EQ(page.notes[0].onset, 288);
    EXPECT_EQ(page.staves, 1);
    EXPECT_EQ(page.measures, 1);
}

// A slur binds stems: its ends lie on the notes nearest its anchors, not on a rest nearer them; a
// hairpin's ends take the nearest event of any kind.
TEST(NoteEvalTest, ASlurEndsOnTheNoteNearestItsAnchorsAndAHairpinOnAnyEvent) {
    struct TCase {
        const char* name;
        uint32_t tag;
        int32_t start, end;
        int startOnset, endOnset;
    } cases[] = {
        {"a slur ending past its last note, nearer the rest", CSlurChunkData::kTag, 0x0F00, 0x2C00, 0, 384},
        {"a slur starting just before a note after a rest", CSlurChunkData::kTag, 0x3C00, 0x5000, 1152, 1152},
        {"a slur on its notes", CSlurChunkData::kTag, 0x1000, 0x2000, 0, 384},
        {"a hairpin ending nearer the rest", CHairpinChunkData::kTag, 0x0F00, 0x2C00, 0, 768},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Quarters: notes at 0 and 384, a rest at 768, a note at 1152.
        qvtest::TColumnScore score(1, 1);
        CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
        CMeasure* measure = score.Measure(0, 0);
        for (const int32_t at : {0x1000, 0x2000, 0x4000}) {
            auto* stem = static_cast<CStemChunk*>(
                CStemChunk::InsertInVoice(&direct, CVerticalEventChunk::InsertInMeasure(&direct, measure, at), 0, 4));
            ASSERT_NE(stem, nullptr);
            ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
        }
        ASSERT_NE(CRestChunk::InsertInVoice(&direct, CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x3000), 0, 4),
                  nullptr);
        ASSERT_NE(CLongChunkData::CreateWithAnchors(&direct, c.tag, 1, measure, c.start, measure, c.end), nullptr);
        const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
        ASSERT_EQ(page.spanners.size(), 1u);
        EXPECT_EQ(page.spanners[0].onset, c.startOnset);
        EXPECT_EQ(page.spanners[0].endOnset, c.endOnset);
    }
}

// The truth leaves grace notes out: a recognized grace note is no note and takes no time from the
// notes after it.
TEST(NoteEvalTest, AGraceNoteIsNoNoteAndTakesNoTime) {
    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    const auto note = [&](int32_t position, int32_t code, bool grace) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, position);
        event->SetGrace(grace);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, code));
        ASSERT_NE(stem, nullptr);
        ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
    };
    note(0x1000, 5, true);
    note(0x2000, 4, false);
    note(0x3000, 5, true);
    note(0x4000, 4, false);
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    std::vector<std::pair<int, int>> notes;
    for (const TEvalNote& n : page.notes) notes.push_back({n.onset, n.duration});
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 4}, {384, 4}}));
}

// A second voice entering under the first voice's second note starts with it: its rest and the
// note after the rest keep their places in the measure.
TEST(NoteEvalTest, AVoiceEnteringLateStartsWithItsEvent) {
    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    const auto stem = [&](CVerticalEventChunk* event, int voice, int32_t code, int32_t pitch) {
        auto* chunk = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, code));
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(CNoteChunk::InsertOnStem(&direct, chunk, pitch), nullptr);
    };
    auto* first = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000);
    stem(first, 0, 4, 0x88000);
    auto* second = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x2000);
    stem(second, 0, 4, 0x88000);
    ASSERT_NE(CRestChunk::InsertInVoice(&direct, second, 1, 4), nullptr);
    auto* third = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x3000);
    stem(third, 1, 5, 0x80000);
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    ASSERT_EQ(page.rests.size(), 1u);
    EXPECT_EQ(page.rests[0].onset, 384);
    std::vector<std::pair<int, int>> notes;
    for (const TEvalNote& n : page.notes) notes.push_back({n.onset, n.duration});
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 4}, {384, 4}, {768, 5}}));
}

// A head its stem sends to the staff above or below is scored in that stave; with no such stave
// shown it stays in its stem's.
TEST(NoteEvalTest, AHeadOnTheNeighbouringStaffIsThatStavesNote) {
    qvtest::TColumnScore score(3, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    const auto chord = [&](int s, std::vector<int32_t> pitches) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(0, s), 0x1000);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
        ASSERT_NE(stem, nullptr);
        for (const int32_t pitch : pitches) ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, pitch), nullptr);
    };
    const int32_t own = 0x88000, above = 0x208000, below = 0x18008;
    chord(1, {own, above, below});
    chord(0, {above + 2});
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    std::vector<std::pair<int, int>> staves;
    for (const TEvalNote& n : page.notes) staves.push_back({n.stave, n.onset});
    std::sort(staves.begin(), staves.end());
    EXPECT_EQ(staves, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {1, 0}, {2, 0}}));
}

// An engraver draws a chord the file spreads over staves on one of them: its notes are right on any
// stave the chord spans, once each, and nowhere else; notes of ordinary chords stay on their stave.
TEST(NoteEvalTest, AChordSpreadOverStavesIsRightOnAnyOfThem) {
    const std::string path = ::testing::TempDir() + "noteeval_spread.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nstave 1 system 0\nstave 2 system 0\n"
                "system 0 first 0 staves 3 measures 1\n"
                "note stave 0 measure 0 key 72 duration 5 dots 0 onset 0 chord 0 1\n"
                "note stave 1 measure 0 key 60 duration 5 dots 0 onset 0 chord 0 1\n"
                "note stave 0 measure 0 key 67 duration 5 dots 0 onset 192\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.notes.size(), 3u);
    EXPECT_EQ(truth.notes[1].chordFirst, 0);
    EXPECT_EQ(truth.notes[1].chordLast, 1);
    EXPECT_EQ(truth.notes[2].chordFirst, -1);
    const auto found = [](std::vector<std::vector<int>> notes) {  // stave, onset, key, duration
        TEvalPage page;
        for (const auto& n : notes) {
            TEvalNote note;
            note.stave = n[0];
            note.onset = n[1];
            note.key = n[2];
            note.duration = n[3];
            page.notes.push_back(note);
        }
        return page;
    };
    struct TCase {
        const char* name;
        TEvalPage found;
        int right, pitch;
        std::vector<int> verdicts;
    } cases[] = {
        {"where the file puts it", found({{0, 0, 72, 5}, {1, 0, 60, 5}, {0, 192, 67, 5}}), 3, 3, {0, 0, 0}},
        {"all on the upper stave", found({{0, 0, 72, 5}, {0, 0, 60, 5}, {0, 192, 67, 5}}), 3, 3, {0, 0, 0}},
        {"all on the lower stave", found({{1, 0, 72, 5}, {1, 0, 60, 5}, {0, 192, 67, 5}}), 3, 3, {0, 0, 0}},
        {"a wrong duration on the other stave", found({{0, 0, 72, 5}, {0, 0, 60, 4}, {0, 192, 67, 5}}), 2, 3, {0, 1, 0}},
        {"not on a stave it does not span", found({{0, 0, 72, 5}, {2, 0, 60, 5}, {0, 192, 67, 5}}), 2, 2, {0, 2, 0}},
        {"not at another onset", found({{0, 0, 72, 5}, {0, 96, 60, 5}, {0, 192, 67, 5}}), 2, 2, {0, 2, 0}},
        // The upper stave's C5 missed: its stave's pairing takes the C4 there, which then serves no other.
        {"a found note serves once", found({{0, 0, 60, 5}, {0, 192, 67, 5}}), 1, 1, {1, 2, 0}},
    };
    for (const TCase& c : cases) {
        std::vector<int> verdicts;
        const omreval::TEvalCounts counts = omreval::Compare(truth, c.found, &verdicts);
        EXPECT_EQ(counts.right, c.right) << c.name;
        EXPECT_EQ(counts.pitch, c.pitch) << c.name;
        EXPECT_EQ(verdicts, c.verdicts) << c.name;
    }
}

// A chord of a group beamed across staves is written on the stave between them; its upper stave
// then holds that chord only, and the truth's events with the same keys before it must not take it.
TEST(NoteEvalTest, AnEventPairsWithTheTruthsEventAtItsOnsetAmongEqualKeys) {
    TEvalPage truth, found;
    const auto add = [](TEvalPage& page, int stave, int onset, int key, int first, int last) {
        TEvalNote note;
        note.stave = stave;
        note.onset = onset;
        note.key = key;
        note.duration = 5;
        note.chordFirst = first;
        note.chordLast = last;
        page.notes.push_back(note);
    };
    for (int onset : {0, 192, 384}) {
        add(truth, 0, onset, 72, 0, 2);
        add(truth, 2, onset, 48, 0, 2);
    }
    for (int onset : {0, 192}) {
        add(found, 2, onset, 72, -1, -1);
        add(found, 2, onset, 48, -1, -1);
    }
    add(found, 0, 384, 72, -1, -1);
    add(found, 0, 384, 48, -1, -1);
    std::vector<int> verdicts;
    const omreval::TEvalCounts counts = omreval::Compare(truth, found, &verdicts);
    EXPECT_EQ(counts.right, 6);
    EXPECT_EQ(verdicts, std::vector<int>(6, 0));
    // Keys still come first: an event of other keys at the onset does not draw it away.
    TEvalPage other;
    add(other, 0, 0, 72, -1, -1);
    add(other, 0, 192, 60, -1, -1);
    TEvalPage one;
    add(one, 0, 192, 72, -1, -1);
    EXPECT_EQ(omreval::Compare(other, one, nullptr).pitch, 1);
}

// A column showing a multi-measure rest stands for its count of measures, each a whole rest on every
// stave, and the measures after it are numbered on. An ending over it starts at its first measure.
TEST(NoteEvalTest, AMultiMeasureRestIsAWholeRestInEachOfItsMeasures) {
    qvtest::TColumnScore score(2, 3);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    score.Column(1)->SetMultiRestCount(3);
    for (const auto& [column, numbers] : {std::pair{1, 3}, std::pair{2, 2}}) {
        CBarlineChunk* barline = score.Column(column)->GetBarline(true);
        ASSERT_NE(barline, nullptr);
        barline->SetEndings(numbers);
    }
    auto* event = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(2, 0), 0x1000);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
    ASSERT_NE(stem, nullptr);
    ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
    const TEvalPage page = omreval::NotesOfScore(*score.doc.GetScore());
    std::vector<std::pair<int, int>> rests;
    for (const omreval::TEvalRest& r : page.rests) {
        EXPECT_EQ(r.duration, 2);
        EXPECT_EQ(r.onset, 0);
        rests.push_back({r.stave, r.measure});
    }
    std::sort(rests.begin(), rests.end());
    EXPECT_EQ(rests, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}}));
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(page.notes[0].measure, 4);
    EXPECT_EQ(page.measures, 2 * 5);
    std::vector<std::pair<int, int>> endings;
    for (const omreval::TEvalEnding& e : page.endings) endings.push_back({e.measure, e.numbers});
    EXPECT_EQ(endings, (std::vector<std::pair<int, int>>{{1, 3}, {4, 2}}));
}

TEST(NoteEvalTest, RatesAndTicks) {
    omreval::TEvalCounts counts;
    counts.truth = 10;
    counts.found = 8;
    counts.right = 6;
    EXPECT_DOUBLE_EQ(counts.Precision(), 0.75);
    EXPECT_DOUBLE_EQ(counts.Recall(), 0.6);
    EXPECT_NEAR(counts.F1(), 2 * 0.75 * 0.6 / 1.35, 1e-12);
    EXPECT_EQ(omreval::Ticks(4, 0), 384);
    EXPECT_EQ(omreval::Ticks(5, 1), 288);
    EXPECT_EQ(omreval::Ticks(3, 2), 1344);
    EXPECT_EQ(omreval::Ticks(7, 0), 48);
}

}  // namespace

namespace {

// A truth of two syllables under two quarters, a title and a direction, and a score that holds the
// first syllable right and the second misread: placement counts the first; the pool of words read
// (the score's and others) gives words and characters by kind, its leftovers as extra words.
TEST(NoteEvalTest, TextsAreScoredByWordsCharactersAndPlacement) {
    const std::string path = ::testing::TempDir() + "noteeval_texts.txt";
    {
        std::ofstream file(path);
        file << "page corpus dpi 300\nstave 0 system 0\nsystem 0 first 0 staves 1 measures 1\n"
                "lyric stave 0 measure 0 onset 0 verse 1 hyphen 1 text love\n"
                "lyric stave 0 measure 0 onset 384 verse 1 hyphen 0 text ly\n"
                "title text The Title\n"
                "direction stave 0 measure 0 text poco rit.\n";
    }
    TEvalPage truth;
    std::string error;
    ASSERT_TRUE(omreval::ReadTruth(path, truth, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(truth.texts.size(), 4u);
    EXPECT_EQ(truth.texts[0].text, "love");
    EXPECT_TRUE(truth.texts[0].hyphen);
    EXPECT_EQ(truth.texts[3].kind, omreval::kDirection);
    EXPECT_EQ(truth.texts[3].text, "poco rit.");

    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    const char* syllables[] = {"love", "lv"};
    for (int i = 0; i < 2; ++i) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000 + 0x2000 * i);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
        ASSERT_NE(stem, nullptr);
        ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
        event->SetLyric(CLyricSyllable(syllables[i], i == 0 ? '-' : ' ', 0), 0);
    }
    const TEvalPage found = omreval::NotesOfScore(*score.doc.GetScore());
    ASSERT_EQ(found.texts.size(), 2u);
    EXPECT_EQ(found.texts[1].onset, 384);
    EXPECT_EQ(found.texts[1].verse, 1);

    std::vector<std::string> read = omreval::WordsOf(found.texts);
    for (const char* w : {"The", "Tit1e", "rit.", "zz"}) read.push_back(w);
    const omreval::TTextCounts counts = omreval::CompareTexts(truth, read, &found.texts);
    EXPECT_EQ(counts.syllables, 2);
    EXPECT_EQ(counts.placed, 1);
    // Lyrics: "love" right, "ly" one edit from "lv"; titles: "Title" one edit from "Tit1e";
    // directions: "poco" is farther than its length from "zz", which stays over.
    const int words[] = {2, 2, 2}, right[] = {1, 1, 1}, chars[] = {6, 8, 8}, charsRight[] = {5, 7, 4};
    for (int k = 0; k < omreval::kTextKinds; ++k) {
        EXPECT_EQ(counts.words[k], words[k]) << k;
        EXPECT_EQ(counts.wordsRight[k], right[k]) << k;
        EXPECT_EQ(counts.chars[k], chars[k]) << k;
        EXPECT_EQ(counts.charsRight[k], charsRight[k]) << k;
    }
    EXPECT_EQ(counts.read, 6);
    EXPECT_EQ(counts.extra, 1);
    EXPECT_EQ(omreval::EditDistance("kitten", "sitting"), 3);
}

}  // namespace

namespace {

// The score keeps its texts in code page 1252 and the truth in UTF-8: "\xD7" is the "×" of "×2",
// and the no-break space between words sung on one note prints as the space the truth has there.
TEST(NoteEvalTest, ASyllableIsComparedAsItPrints) {
    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    const char* syllables[] = {"b\xA0" "c", "\xD7" "2"};
    for (int i = 0; i < 2; ++i) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(0, 0), 0x1000 + 0x2000 * i);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
        ASSERT_NE(stem, nullptr);
        ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, 0x88000), nullptr);
        event->SetLyric(CLyricSyllable(syllables[i], ' ', 0), 0);
    }
    const TEvalPage found = omreval::NotesOfScore(*score.doc.GetScore());
    ASSERT_EQ(found.texts.size(), 2u);
    EXPECT_EQ(found.texts[0].text, "b c");
    EXPECT_EQ(found.texts[1].text, "\xC3\x97" "2");
    TEvalPage truth;
    truth.texts = {{omreval::kLyric, 0, 0, 0, 1, false, "b c"}, {omreval::kLyric, 0, 0, 384, 1, false, "\xC3\x97" "2"}};
    const omreval::TTextCounts counts = omreval::CompareTexts(truth, omreval::WordsOf(found.texts), &found.texts);
    EXPECT_EQ(counts.placed, 2);
    EXPECT_EQ(counts.wordsRight[omreval::kLyric], 3);
}

// Each word or syllable read pairs one truth word at most, the closest pair first: two equal
// syllables of the truth under one note are not both placed by one syllable read, and a misread
// word gives its characters to the truth word it is nearest, whatever the kind or order.
TEST(NoteEvalTest, AReadWordPairsOneTruthWordTheClosestFirst) {
    using omreval::kDirection, omreval::kLyric, omreval::kTitle;
    struct TCase {
        const char* what;
        std::vector<omreval::TEvalText> truth, found;
        int placed;
        int charsRight[omreval::kTextKinds];
    };
    const TCase cases[] = {
        {"equal syllables under one note",
         {{kLyric, 0, 0, 0, 1, false, "la"}, {kLyric, 0, 0, 0, 1, false, "la"}},
         {{kLyric, 0, 0, 0, 1, false, "la"}},
         1,
         {2, 0, 0}},
        {"a later syllable nearer the word read",
         {{kLyric, 0, 0, 0, 1, false, "help"}, {kLyric, 0, 0, 384, 1, false, "hello"}},
         {{kLyric, 0, 0, 384, 1, false, "hell0"}},
         0,
         {4, 0, 0}},
        {"a direction nearer than a title",
         {{kTitle, 0, 0, 0, 0, false, "Ronda"}, {kDirection, 0, 0, 0, 0, false, "Rondo"}},
         {{kDirection, 0, 0, 0, 0, false, "Rondos"}},
         0,
         {0, 0, 4}},
    };
    for (const TCase& c : cases) {
        TEvalPage truth;
        truth.texts = c.truth;
        const omreval::TTextCounts counts = omreval::CompareTexts(truth, omreval::WordsOf(c.found), &c.found);
        EXPECT_EQ(counts.placed, c.placed) << c.what;
        for (int k = 0; k < omreval::kTextKinds; ++k) EXPECT_EQ(counts.charsRight[k], c.charsRight[k]) << c.what << " " << k;
        EXPECT_EQ(counts.extra, 0) << c.what;
    }
}

// The directions a recognized score holds are read words too: a tempo mark and a tempo change by
// their kind's word, a crescendo word by its own text.
TEST(NoteEvalTest, DirectionsInTheScoreAreReadAsTheirWords) {
    qvtest::TColumnScore score(1, 1);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CMeasure* measure = score.Measure(0, 0);
    measure->AdoptChunk(std::make_unique<CTempoSymbolChunk>(uint32_t(score.doc.GetIdCounter().Next()), 9));
    ASSERT_NE(CAccelerandoChunkData::CreateAccelerando(&direct, measure, 0, measure, 0x7FFF, 9), nullptr);
    CCrescendoChunkData* crescendo = CCrescendoChunkData::CreateCrescendo(&direct, measure, 0, measure, 0x7FFF, 1);
    ASSERT_NE(crescendo, nullptr);
    crescendo->SetUncommonName("cresc.");
    std::vector<std::string> words = omreval::WordsOf(omreval::NotesOfScore(*score.doc.GetScore()).texts);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"a", "cresc.", "rit.", "tempo"}));
}

// A measure holding a tuplet is scored by pitch only, its onsets read as plain values: a mark there
// is right at the same note, the fourth here (truth 384, read 576), and wrong at the third.
TEST(NoteEvalTest, AMarkInAPitchOnlyMeasureIsRightAtTheSameNote) {
    using omreval::kDynamic;
    TEvalPage truth = Page({{3, 0, 65, 5}, {3, 128, 69, 5}, {3, 256, 69, 5}, {3, 384, 69, 3}});
    TEvalPage found = Page({{3, 0, 65, 5}, {3, 192, 69, 5}, {3, 384, 69, 5}, {3, 576, 69, 3}});
    truth.marks = {{kDynamic, 0, 3, 384, "fp"}};
    const struct {
        const char* name;
        bool pitchOnly;
        int onset, right;
    } cases[] = {{"the same note", true, 576, 1}, {"the note before", true, 384, 0}, {"onsets read", false, 576, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        truth.pitchOnly.clear();
        if (c.pitchOnly) truth.pitchOnly.insert({0, 3});
        found.marks = {{kDynamic, 0, 3, c.onset, "fp"}};
        const omreval::TEvalCounts counts = omreval::Compare(truth, found);
        EXPECT_EQ(counts.marksPlaced[kDynamic], 1);
        EXPECT_EQ(counts.marksRight[kDynamic], c.right);
    }
}

}  // namespace
