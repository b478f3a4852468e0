#include <gtest/gtest.h>

#include <string>
#include <vector>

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
