/*
 * Checks what RelayoutFrom on a column does with and without a layout attached to the score. Both
 * tests give the second of two rests a wrong start time and expect the call to compute it again.
 * CRecordingLayout notes which column is spaced, and which part is laid out from which column
 * index.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"

namespace {

using qvtest::CRecordingLayout;

// The measure takes over the event and the event takes over the rest, so the returned pointer is
// only for looking at the event.
CVerticalEventChunk* AddRest(qvtest::TColumnScore& score, int column, int32_t position) {
    auto* event = new CVerticalEventChunk(static_cast<uint32_t>(score.doc.GetIdCounter().Next()));
    event->SetPosition(position);
    auto* rest = new CRestChunk(static_cast<uint32_t>(score.doc.GetIdCounter().Next()), 4);
    rest->SetVoice(0);
    event->AddVoice(std::unique_ptr<CDurationChunk>(rest));
    score.Measure(column, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
    return event;
}

TEST(SystemRelayout, TimesTheColumnThenSpacesItAndLaysThePartOutFromIt) {
    qvtest::TColumnScore score(1, 3);
    CRecordingLayout layout;
    score.doc.GetScore()->AttachLayout(&layout);
    AddRest(score, 1, 1000);
    CVerticalEventChunk* second = AddRest(score, 1, 9000);
    // Spoils the time, so the check below passes only if the relayout works it out again from the
    // rest before, which lasts 0xA800.
    second->SetStartTime(0);

    CUndoTransaction& t = score.Transaction();
    score.Column(1)->RelayoutFrom(&t);
    EXPECT_EQ(second->GetTime(), 0xA800);
    ASSERT_EQ(layout.spaced.size(), 1u);
    EXPECT_EQ(layout.spaced[0].target, score.Column(1));
    EXPECT_EQ(layout.spaced[0].transaction, &t);
    ASSERT_EQ(layout.parts.size(), 1u);
    EXPECT_EQ(layout.parts[0].target, score.part);
    EXPECT_EQ(layout.parts[0].value, 1);
}

TEST(SystemRelayout, WithoutALayoutOnlyTheTimesAreComputed) {
    qvtest::TColumnScore score(1, 1);
    AddRest(score, 0, 1000);
    CVerticalEventChunk* second = AddRest(score, 0, 9000);
    second->SetStartTime(0);
    score.Column(0)->RelayoutFrom(nullptr);
    EXPECT_EQ(second->GetTime(), 0xA800);
    // The position stays put, since spacing is the layout's work.
    EXPECT_EQ(second->GetPosition(), 9000);
}

}  // namespace
