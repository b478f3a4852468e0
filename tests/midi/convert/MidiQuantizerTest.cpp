/*
 * Checks quantizing of MIDI notes: tick arithmetic first, then snapping of starts and lengths,
 * then the trimming of chords. Most cases build a small file in memory at 120 ticks per quarter,
 * read it into a model, let a CMidiQuantizer change that model in place and read the notes back
 * with HeadNotes. The input triples are start, pitch, length, while the expected ones are start,
 * length, pitch, so the last two numbers change places between them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

#include "midi/convert/MidiQuantizer.h"
#include "tests/midi/convert/ConvertTestSupport.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using TNotes = std::vector<std::tuple<int32_t, int32_t, int32_t>>;

TEST(MidiQuantizer, NoteValuesAndGridsInTicks) {
    // One dot adds half the quarter, 120 + 60, and a second dot half of that again, 30 more.
    EXPECT_EQ(MidiNoteValueTicks(120, 4, 1), 180);
    EXPECT_EQ(MidiNoteValueTicks(120, 4, 2), 210);
    EXPECT_EQ(MidiGridTicks(120, 2, 3, 5, 0), 40);
    EXPECT_EQ(MidiDurationCodeToTicks(120, 1), 960);
    // The grid lists: "1/128", "1/1", "1/2", "1/4", "1/8", "1/8 Triplet", "1/16", "1/16 Triplet" ...
    const std::vector<int32_t> grids = {3, 480, 240, 120, 60, 40, 30, 20, 15, 10};
    // A whole note is 480 ticks here, so a 128th would be 3.75 and is held as 3; the eighth
    // triplet, choice 5, is 120 / 3 = 40.
    for (int choice = 0; choice < 10; ++choice) EXPECT_EQ(MidiGridChoiceTicks(120, choice), grids[choice]) << choice;
}

TEST(MidiQuantizer, RoundsLengthsByItsMode) {
    struct TCase {
        int32_t rounding, value, expected;
    };
    CMidiQuantizer quantizer;
    // Mode 0 rounds down, 1 up and 2 to the nearest, where the tie at 45 goes down to 30. A value
    // already on the grid stays, even in mode 1. INT32_MAX - 7 is the last multiple of 30 that
    // fits, so rounding up from INT32_MAX has to fall back to it.
    for (const TCase& c : {TCase{0, 44, 30}, TCase{1, 44, 60}, TCase{2, 44, 30}, TCase{2, 45, 30}, TCase{2, 46, 60},
                           TCase{0, 10, 0}, TCase{1, 60, 60},
                           // Up from the last tick would pass it: down instead.
                           TCase{1, INT32_MAX, INT32_MAX - 7}}) {
        quantizer.rounding = c.rounding;
        EXPECT_EQ(quantizer.RoundToGrid(c.value, 30), c.expected) << c.rounding << " " << c.value;
    }
}

TEST(MidiQuantizer, SnapsStartsToTheNearestLineAndLengthsByMode) {
    struct TCase {
        const char* name;
        int32_t rounding;
        bool toNoteOffs;
        TNotes expected;  // a note snapped to no length is gone
    };
    // Notes at 44 (length 44), 45 (46), 46 (100) and 200 (10); grids of 30 ticks.
    for (const TCase& c : {
             // Starts go to the nearest line in all modes: 44 and the tie 45 to 30, 46 to 60, 200
             // to 210. The mode acts on the lengths, so here 10 becomes 0 and the last note
             // disappears.
             TCase{"justify", 2, false, {{30, 30, 60}, {30, 60, 62}, {60, 90, 64}}},
             TCase{"lengthen", 1, false, {{30, 60, 60}, {30, 60, 62}, {60, 120, 64}, {210, 30, 65}}},
             TCase{"shorten", 0, false, {{30, 30, 60}, {30, 30, 62}, {60, 90, 64}}},
             TCase{"note-offs", 2, true, {{30, 60, 60}, {30, 60, 62}, {60, 90, 64}}},
         }) {
        // Read anew for each case, since snapping rewrites the notes in the model.
        qvtest::TReadMidi read(
            qvtest::SmfBytes(1, 120, {qvtest::NoteTrack({{44, 60, 44}, {45, 62, 46}, {46, 64, 100}, {200, 65, 10}})}));
        ASSERT_TRUE(read.ok);
        CMidiQuantizer quantizer;
        quantizer.rounding = c.rounding;
        if (c.toNoteOffs) {
            // Here the end is snapped and the length follows from it: the first note ends at 88,
            // which goes to 90, and 90 - 30 gives 60 where snapping its length of 44 gave 30.
            quantizer.SnapMidiToNoteOffs(read.doc.root, 30, 30);
        } else {
            quantizer.SnapMidi(read.doc.root, 30, 30);
        }
        EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), c.expected) << c.name;
    }
}

TEST(MidiQuantizer, ANoteSnappedPastItsBarlineIsTiedIntoTheNextMeasure) {
    // 4/4 at 120 per quarter: a note from 470 to 700 starts at the barline 480 after snapping.
    qvtest::TReadMidi read(qvtest::SmfBytes(1, 120, {qvtest::NoteTrack({{0, 60, 100}, {470, 62, 230}})}));
    ASSERT_TRUE(read.ok);
    CMidiQuantizer quantizer;
    quantizer.SnapMidiToNoteOffs(read.doc.root, 30, 30);
    // The end at 700 is nearer to 690 than to 720, which leaves 690 - 480 = 210.
    EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), (TNotes{{0, 90, 60}, {480, 210, 62}}));
}

// Near the end of the tick range a start that would snap past the last tick snaps down.
TEST(MidiQuantizer, AStartNearTheLastTickSnapsDown) {
    for (const bool toNoteOffs : {false, true}) {
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
        part->GetSystem(1)->SetStartTick(0x7FFFFF00);
        // The start lies 20 ticks past a line of the 32-tick grid, so the nearest line is the
        // upper one, 0x80000000, one more than an int32_t holds. The length grid of 1 keeps
        // rounding of the length out of the case.
        CMidiNote* note = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 0xF4, 8, 60, nullptr, doc.root.NewObjectId());
        ASSERT_EQ(note->GetAbsoluteTime(), 0x7FFFFFF4);
        CMidiQuantizer quantizer;
        if (toNoteOffs) {
            quantizer.SnapMidiToNoteOffs(doc.root, 0x20, 1);
        } else {
            quantizer.SnapMidi(doc.root, 0x20, 1);
        }
        EXPECT_EQ(note->GetAbsoluteTime(), 0x7FFFFFE0) << toNoteOffs;
        // Moving the start down must not leave the note without a length.
        EXPECT_GE(note->GetTiedDuration(0), 1) << toNoteOffs;
    }
}

TEST(MidiQuantizer, SelectedOnlyLeavesTheOthers) {
    qvtest::TReadMidi read(qvtest::SmfBytes(1, 120, {qvtest::NoteTrack({{44, 60, 60}, {46, 62, 60}})}));
    ASSERT_TRUE(read.ok);
    CMidiMeasure* measure = read.Track(0)->GetMeasure(0);
    for (int i = 0; i < measure->GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
        // The measure can hold events other than notes, hence the null test before the status and
        // pitch are read.
        if (note != nullptr && note->GetStatus() == 0x90 && note->GetPitch() == 62) note->Select();
    }
    CMidiQuantizer quantizer;
    quantizer.selectedOnly = true;
    quantizer.SnapMeasure(*measure, 30, 30);
    // The unselected note stays at 44; snapped, it would stand at 30.
    EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), (TNotes{{44, 60, 60}, {60, 60, 62}}));
}

TEST(MidiQuantizer, ATripletGridKeepsTripletsThatAStraightGridBends) {
    // Eighth triplets on beat 1 (40 ticks each at 120 per quarter), a quarter on beat 2.
    struct TCase {
        int32_t choice;
        TNotes expected;
    };
    // On the straight grid of 30 the inner boundaries 40 and 80 move to 30 and 90, making lengths
    // of 30, 60 and 30. The grid of 40 has lines at both, so nothing moves.
    for (const TCase& c : {TCase{6, {{0, 30, 60}, {30, 60, 62}, {90, 30, 64}, {120, 120, 65}}},
                           TCase{5, {{0, 40, 60}, {40, 40, 62}, {80, 40, 64}, {120, 120, 65}}}}) {
        qvtest::TReadMidi read(
            qvtest::SmfBytes(1, 120, {qvtest::NoteTrack({{0, 60, 40}, {40, 62, 40}, {80, 64, 40}, {120, 65, 120}})}));
        ASSERT_TRUE(read.ok);
        const int32_t grid = MidiGridChoiceTicks(120, c.choice);
        CMidiQuantizer quantizer;
        quantizer.SnapMidiToNoteOffs(read.doc.root, grid, grid);
        EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), c.expected) << c.choice;
    }
}

TEST(MidiQuantizer, ChordsTakeOneDurationAndEndWhereTheNextStarts) {
    struct TCase {
        int32_t rounding;
        bool align;
        TNotes expected;
    };
    // A chord of 60, 90 and 100 ticks at 0, a note at 70, a lone note at 200 that runs past 250.
    for (const TCase& c : {TCase{2, true, {{0, 70, 60}, {0, 70, 64}, {0, 70, 67}, {70, 130, 72}, {200, 50, 74}, {250, 10, 76}}},
                           TCase{1, false, {{0, 60, 60}, {0, 70, 64}, {0, 70, 67}, {70, 130, 72}, {200, 50, 74}, {250, 10, 76}}}}) {
        qvtest::TReadMidi read(qvtest::SmfBytes(
            1, 120, {qvtest::NoteTrack({{0, 60, 60}, {0, 64, 90}, {0, 67, 100}, {70, 72, 130}, {200, 74, 100}, {250, 76, 10}})}));
        ASSERT_TRUE(read.ok);
        CMidiQuantizer quantizer;
        quantizer.rounding = c.rounding;
        quantizer.AlignMidiChords(read.doc.root, c.align);
        EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), c.expected) << c.rounding;
    }
    // Justify alone gives the mean, 83.
    qvtest::TReadMidi read(qvtest::SmfBytes(1, 120, {qvtest::NoteTrack({{0, 60, 60}, {0, 64, 90}, {0, 67, 100}})}));
    ASSERT_TRUE(read.ok);
    CMidiQuantizer quantizer;
    // 250 / 3 is held as the whole number 83, and no later note cuts it short.
    quantizer.AlignMidiChords(read.doc.root, true);
    EXPECT_EQ(qvtest::HeadNotes(read.Track(0)), (TNotes{{0, 83, 60}, {0, 83, 64}, {0, 83, 67}}));
}

}  // namespace
