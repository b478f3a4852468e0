#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "score/containers/Measure.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"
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

// Rests of stave 0 as (measure, onset, duration code, dots).
std::vector<omreval::TEvalRest> Rests(std::vector<std::vector<int>> rests) {
    std::vector<omreval::TEvalRest> out;
    for (const auto& r : rests) {
        omreval::TEvalRest rest;
        rest.measure = r[0];
        rest.onset = r[1];
        rest.duration = r[2];
        rest.dots = r[3];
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
        file << "page corpus\nrest stave 0 measure 0 duration 4\n";
    }
    EXPECT_FALSE(omreval::ReadTruth(path, page, error));
    EXPECT_NE(error.find("a rest without its onset"), std::string::npos);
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

// A column showing a multi-measure rest stands for its count of measures, each a whole rest on every
// stave, and the measures after it are numbered on.
TEST(NoteEvalTest, AMultiMeasureRestIsAWholeRestInEachOfItsMeasures) {
    qvtest::TColumnScore score(2, 3);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    score.Column(1)->SetMultiRestCount(3);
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
