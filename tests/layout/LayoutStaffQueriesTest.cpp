// A staff entry's walks and questions over its measures: chunks by tag across measures, the first
// vertical event, verses, and the first measure's values.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

constexpr uint32_t kQueryQuarter = 1u << 7;

// Every measure with rests at the given fractions, laid out on one line; its first staff entry.
CLayoutStaffEntry* LaidOutOnOneLine(TColumnScore& model, int columns, const std::vector<double>& fractions) {
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    for (int c = 0; c < columns; ++c) {
        for (double f : fractions) model.Measure(c, 0)->CreateRestAt(&direct, f, kQueryQuarter, 0);
        model.Column(c)->SetWidth(10000);
    }
    qvtest::SetUsableWidth(model.part, 10000 * columns + 5000);
    CPageBreaker::Relayout(*model.part, false);
    return CPartPages::Of(model.part)->GetPage(0)->GetLine(0)->GetFirstStaffEntry();
}

std::vector<CMeasureChunk*> VerticalEventsInOrder(const TColumnScore& model, int columns) {
    std::vector<CMeasureChunk*> events;
    for (int c = 0; c < columns; ++c) {
        CMeasure* measure = model.Measure(c, 0);
        for (CMeasureChunk* chunk = measure->GetFirstChunk(CVerticalEventChunk::kTag); chunk;
             chunk = measure->GetNextChunk(chunk, CVerticalEventChunk::kTag))
            events.push_back(chunk);
    }
    return events;
}

// The walk by tag crosses from measure to measure and ends after the last one.
TEST(LayoutStaffQueriesTest, TheChunkWalkCrossesMeasures) {
    TColumnScore model(1, 3);
    CLayoutStaffEntry* entry = LaidOutOnOneLine(model, 3, {0.0, 0.5});
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetMeasures().size(), 3u);
    const std::vector<CMeasureChunk*> expected = VerticalEventsInOrder(model, 3);
    ASSERT_EQ(expected.size(), 6u);
    std::vector<CMeasureChunk*> walked;
    for (CMeasureChunk* chunk = entry->FindNextChunk(nullptr, CVerticalEventChunk::kTag); chunk;
         chunk = entry->FindNextChunk(chunk, CVerticalEventChunk::kTag))
        walked.push_back(chunk);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(entry->GetFirstVerticalEvent(), expected.front());

    // A chunk of another score is not on the entry.
    TColumnScore other(1, 1);
    LaidOutOnOneLine(other, 1, {0.0});
    EXPECT_EQ(entry->FindNextChunk(VerticalEventsInOrder(other, 1).front(), CVerticalEventChunk::kTag), nullptr);
}

// Verses: the largest count over the measures, and a verse counts only when every event has it.
TEST(LayoutStaffQueriesTest, AVerseCountsWhenEveryEventHasIt) {
    TColumnScore model(1, 2);
    CLayoutStaffEntry* entry = LaidOutOnOneLine(model, 2, {0.0, 0.5});
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->HasLyricsInVerse(0));
    EXPECT_EQ(entry->GetMaxVerseCount(), 0);
    const std::vector<CMeasureChunk*> events = VerticalEventsInOrder(model, 2);
    for (CMeasureChunk* chunk : events)
        static_cast<CVerticalEventChunk*>(chunk)->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    static_cast<CVerticalEventChunk*>(events[3])->SetLyric(CLyricSyllable("lo", ' ', 1), 1);
    for (int c = 0; c < 2; ++c) model.Measure(c, 0)->UpdateVerseCount();
    EXPECT_TRUE(entry->HasLyricsInVerse(0));
    EXPECT_FALSE(entry->HasLyricsInVerse(1));
    EXPECT_FALSE(entry->HasLyricsInVerse(5));
    EXPECT_EQ(entry->GetMaxVerseCount(), 2);
}

// The first measure's values; measures outside the entry give 0.
TEST(LayoutStaffQueriesTest, TheFirstMeasureAnswersItsValues) {
    TColumnScore model(1, 2);
    model.Measure(0, 0)->SetParam(CMeasure::kParamVertical, 7);
    model.Measure(1, 0)->SetParam(CMeasure::kParamVertical, 9);
    CLayoutStaffEntry* entry = LaidOutOnOneLine(model, 2, {0.0});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetFirstMeasureParam3(), 7);
    for (int32_t outside : {-1, 2}) {
        EXPECT_EQ(entry->GetClefAreaWidth(outside), 0);
        EXPECT_EQ(entry->GetKeyAreaWidth(outside), 0);
    }
    EXPECT_EQ(entry->GetClefAreaWidth(0), model.Measure(0, 0)->GetLeadingClefWidth(entry->GetStaffSpace()));
}

}  // namespace
