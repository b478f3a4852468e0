// Capturing a drum style from the percussion notes of a range of measures.
#include "midi/convert/DrumPatternCapture.h"

#include <gtest/gtest.h>

#include <vector>

#include "midi/events/MidiNote.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/tables/DrumStyle.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

TEST(DrumPatternCapture, RangeIsHeldToTheMeasuresThereAre) {
    const struct {
        int32_t count, beginning, length, wantBeginning, wantLength;
    } cases[] = {
        {12, 10, 5, 10, 3}, {12, 15, 1, 12, 1}, {12, 1, 0, 1, 1}, {12, 0, 4, 1, 4}, {12, 3, 4, 3, 4},
    };
    for (const auto& c : cases) {
        int32_t beginning = c.beginning, length = c.length;
        qvdrums::ClampCaptureRange(c.count, beginning, length);
        EXPECT_EQ(beginning, c.wantBeginning) << c.beginning << "+" << c.length;
        EXPECT_EQ(length, c.wantLength) << c.beginning << "+" << c.length;
    }
}

// Two parts of four measures: the first plays a piano, the second drums. Capturing measures 2 and
// 3 from every track takes the drum notes there, counted from measure 2 of the first part; a note
// that continues a tie, a piano note and the notes outside the range are not taken.
TEST(DrumPatternCapture, AllTracksTakeThePercussionNotesOfTheRange) {
    qvtest::TFakeDocument doc;
    CMidiPart* melody = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiPart* drums = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    CMidiInstrument* kit = doc.list.CreateInstrument();
    kit->SetPercussion(true);
    const int32_t length = melody->GetSystem(0)->GetLength();
    const int32_t beat = length / melody->GetSystem(0)->GetNumerator();
    ASSERT_GT(beat, 0);
    auto measure = [&](CMidiPart* part, int system) { return part->GetSystem(system)->GetMeasureSlot(1); };
    qvtest::AddNote(measure(drums, 0), 0, beat, 35, kit);                   // before the range
    qvtest::AddNote(measure(drums, 1), 0, beat, 36, kit)->SetVelocity(90);  // measure 0, beat 0
    qvtest::AddNote(measure(melody, 1), beat, beat, 60, piano);             // not percussion
    CMidiNote* held = qvtest::AddNote(measure(drums, 1), 3 * beat, beat, 49, kit);
    CMidiNote* tied = qvtest::AddNote(measure(drums, 2), 0, beat, 49, kit);
    held->SetTieNext(tied);
    tied->SetTiePrevious(held);
    qvtest::AddNote(measure(drums, 2), beat + beat / 2, beat / 2, 38, kit);  // measure 1, beat 1.5
    qvtest::AddNote(measure(drums, 3), 0, beat, 42, kit);                    // after the range

    CDrumStyle style;
    EXPECT_EQ(qvdrums::CaptureDrumPattern(doc.root, nullptr, 2, 2, style), 3);
    const std::vector<TDrumEvent>& events = style.GetEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key, 36);
    EXPECT_EQ(events[0].measure, 0);
    EXPECT_EQ(events[0].beat, 0);
    EXPECT_EQ(events[0].velocity, 90);
    EXPECT_EQ(events[0].duration, 1000);
    EXPECT_EQ(events[1].key, 49);
    EXPECT_EQ(events[1].beat, 3);
    EXPECT_EQ(events[2].key, 38);
    EXPECT_EQ(events[2].measure, 1);
    EXPECT_EQ(events[2].beat, 1);
    EXPECT_EQ(events[2].fraction, 500);
    EXPECT_EQ(events[2].duration, 500);
    EXPECT_EQ(style.GetMeasures(), 2);
    EXPECT_EQ(style.GetBeats(), melody->GetSystem(1)->GetNumerator());

    // The piano's track alone has no drums.
    CDrumStyle none;
    EXPECT_EQ(qvdrums::CaptureDrumPattern(doc.root, melody->GetTrack(1), 1, 4, none), 0);
    EXPECT_FALSE(none.HasEvents());
    EXPECT_EQ(qvdrums::CountCaptureMeasures(doc.root, drums->GetTrack(1)), 4);
}

}  // namespace
