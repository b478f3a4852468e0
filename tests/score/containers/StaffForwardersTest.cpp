/*
 * Checks that calls made on a staff reach the measures, events, stems and spanners below it, and
 * that ranges, voice choices and preselection limit how far they reach. A case builds a small
 * score, calls a staff method and reads the effect back from the single chunks instead of from the
 * staff. Edits that need no history go through the score's direct transaction, while a deletion
 * that is to be undone is recorded between Begin and Commit. Chunks of the first and the last
 * column are checked where it matters, so that a loop stopping too early shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/PitchGroupRecord.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "tests/score/RecordingLayout.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TSpannerScore;

// One staff of three columns, two events a measure, quarter stems in voices 0 and 1.
class StaffForwardersTest : public ::testing::Test {
protected:
    StaffForwardersTest() : s(3) {}

    CStaff* Staff() const { return s.Staff(); }
    // The measure takes ownership on AdoptChunk, so the returned raw pointer is good only while
    // the mark stays in the measure. The last argument decides what RemoveEmptyTempoMarks does
    // with it: a mark set with false goes, one set with true stays.
    CTempoMarkChunk* Mark(int column, int32_t position, bool shown) {
        auto* mark = new CTempoMarkChunk(s.score.doc.GetIdCounter().Next());
        mark->SetPosition(position);
        s.Measure(column)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
        mark->SetTempo(4, 0, 100, shown);
        return mark;
    }
    // Adds the comparison as 0 or 1. The tag check is needed because the measure's chunk list also
    // holds its vertical events.
    int CountMarks(int column) const {
        int count = 0;
        for (CMeasureChunk* chunk : s.Measure(column)->GetChunks()) count += chunk->GetTag() == CTempoMarkChunk::kTag;
        return count;
    }

    TSpannerScore s;
};

TEST_F(StaffForwardersTest, HiddenTempoMarksGoFromEveryMeasure) {
    Mark(0, 0x2000, false);
    Mark(1, 0x2000, true);
    Mark(2, 0x3000, false);
    EXPECT_TRUE(Staff()->RemoveEmptyTempoMarks(&s.direct));
    EXPECT_EQ(CountMarks(0), 0);
    EXPECT_EQ(CountMarks(1), 1);
    EXPECT_EQ(CountMarks(2), 0);
    // The result tells whether a mark was taken out, not whether one exists: the shown mark of
    // column 1 is still there, yet the second call returns false.
    EXPECT_FALSE(Staff()->RemoveEmptyTempoMarks(&s.direct));
}

TEST_F(StaffForwardersTest, SelectingAVoiceTakesItsChunksSignaturesAndSpanners) {
    CTimeSignatureChunk* signature =
        CTimeSignatureChunk::InsertTimeSignature(&s.direct, s.score.Column(1), s.score.doc.GetIdCounter().Next());
    ASSERT_NE(signature, nullptr);
    // Both beams cross a barline, from the last event of one column to the first of the next. The
    // lower one joins only voice 0 stems and the upper one only voice 1 stems, so selecting by
    // voice must tell them apart.
    CBeamChunkData* lower = CBeamChunkData::CreateInStaff(&s.direct, Staff());
    lower->AddStem(s.Stem(0, 1, 0));
    lower->AddStem(s.Stem(1, 0, 0));
    CBeamChunkData* upper = CBeamChunkData::CreateInStaff(&s.direct, Staff());
    upper->AddStem(s.Stem(1, 1, 1));
    upper->AddStem(s.Stem(2, 0, 1));
    // Selected beforehand in the voice that is not asked for. The loop below expects this stem
    // unselected, so selecting voice 1 must also drop an earlier selection.
    s.Stem(2, 1, 0)->SetSelected(true);

    const int32_t voices[] = {1};
    Staff()->SelectVoice(voices, 1, true);
    for (int column = 0; column < 3; ++column) {
        for (int index = 0; index < 2; ++index) {
            EXPECT_TRUE(s.Stem(column, index, 1)->IsSelected()) << column << "/" << index;
            EXPECT_FALSE(s.Stem(column, index, 0)->IsSelected()) << column << "/" << index;
        }
    }
    // The signature sits in no voice and is still selected along with the chosen one; a beam
    // follows the voice of its stems.
    EXPECT_TRUE(signature->IsSelected());
    EXPECT_TRUE(upper->IsSelected());
    EXPECT_FALSE(lower->IsSelected());
}

TEST_F(StaffForwardersTest, MeasureRangesRunFromTheFirstToTheLastGiven) {
    CMeasure* m0 = s.Measure(0);
    CMeasure* m1 = s.Measure(1);
    CMeasure* m2 = s.Measure(2);
    // Supplies measures that the staff under test does not hold. The table below keeps raw
    // pointers into this score, so it has to be declared first and outlive it.
    TSpannerScore other(1);
    struct TCase {
        const char* name;
        CMeasure* from;
        CMeasure* to;
        std::vector<CMeasure*> expected;
    };
    // A null end leaves that side open: from m1 to null visits m1 and m2. Ends in reverse order,
    // or an end the staff does not hold, visit nothing; they must not fall back to the whole
    // staff.
    const TCase cases[] = {
        {"whole staff", nullptr, nullptr, {m0, m1, m2}},
        {"from the second", m1, nullptr, {m1, m2}},
        {"up to the second", nullptr, m1, {m0, m1}},
        {"one measure", m2, m2, {m2}},
        {"backwards", m2, m0, {}},
        {"measure of another staff", other.Measure(0), nullptr, {}},
        {"up to a measure of another staff", m0, other.Measure(0), {}},
    };
    for (const TCase& c : cases) {
        std::vector<CMeasure*> seen;
        // The trailing 3 is handed through to the callback as its value argument. The order of the
        // visits counts too, as the vectors are compared element by element.
        Staff()->ApplyToMeasureRange(
            [&](CMeasure& measure, int32_t value) {
                EXPECT_EQ(value, 3);
                seen.push_back(&measure);
            },
            c.from, c.to, 3);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST_F(StaffForwardersTest, MeasureRecordsHoldOneListPerSlot) {
    // Seven lists go in and four must come out: the call fits the table to the staff's slots,
    // three measures and the null one pushed below, whatever size it had before.
    std::vector<std::vector<TPitchGroupRecord>> records(7);
    // An empty slot keeps an empty list in its place.
    Staff()->GetMeasures().push_back(nullptr);
    Staff()->CollectMeasureRecords(records);
    ASSERT_EQ(records.size(), 4u);
    for (int column = 0; column < 3; ++column) {
        ASSERT_EQ(records[column].size(), 2u) << column;
        for (int index = 0; index < 2; ++index) {
            const TPitchGroupRecord& record = records[column][index];
            EXPECT_EQ(record.event, s.Event(column, index));
            // Both voices sound the same key: one group of two notes.
            ASSERT_EQ(record.groups.size(), 1u);
            EXPECT_EQ(record.groups[0].notes.size(), 2u);
        }
    }
    EXPECT_TRUE(records[3].empty());
    // Takes the null slot off again, so that the score is torn down with the three measures it was
    // built with.
    Staff()->GetMeasures().pop_back();
}

TEST_F(StaffForwardersTest, UsedKeysAreMarkedInTheCallersTable) {
    // Moves one note of the last measure, so the staff uses exactly two keys and the second is
    // found only if the pass gets to the end.
    s.Note(2, 1, 1)->SetPitch(kMiddleLine + 2, true);
    std::array<uint8_t, 256> flags{};
    // A value preset at an index that no note uses shows that the call adds its marks without
    // clearing the caller's table. The loop below starts at 1 for this reason.
    flags[0] = 7;
    Staff()->MarkUsedDrumKeys(flags.data());
    const int32_t middle = s.Note(0, 0, 0)->GetMidiKey(true);
    const int32_t higher = s.Note(2, 1, 1)->GetMidiKey(true);
    ASSERT_NE(middle, higher);
    for (int32_t key = 1; key < 256; ++key) {
        EXPECT_EQ(flags[key], key == middle || key == higher ? 1 : 0) << key;
    }
    EXPECT_EQ(flags[0], 7);
}

// The event pass-throughs reach the last measure as well as the first; those of preselected
// members leave the other stems alone.
TEST_F(StaffForwardersTest, EventPassThroughsReachEveryMeasure) {
    // One pass-through to run, the stem value it changes, and whether a stem that is not
    // preselected has to keep that value.
    struct TCase {
        const char* name;
        std::function<void(CStaff&, CUndoTransaction*)> run;
        std::function<int32_t(CStemChunk*)> value;
        bool preselectedOnly;
    };
    const TCase cases[] = {
        {"half-beam side", [](CStaff& staff, CUndoTransaction* t) { staff.ToggleParam5OfPreselectedStems(t); },
         [](CStemChunk* stem) { return stem->GetPartialBeamSide(); }, true},
        {"head kind of preselected", [](CStaff& staff, CUndoTransaction* t) { staff.SetNoteParam4OfPreselected(t, 2); },
         [](CStemChunk* stem) { return stem->GetFirstNote()->GetHeadKind(); }, true},
        {"head kind of all", [](CStaff& staff, CUndoTransaction* t) { staff.SetNoteParam4Like(t, nullptr, 3); },
         [](CStemChunk* stem) { return stem->GetFirstNote()->GetHeadKind(); }, false},
    };
    for (const TCase& c : cases) {
        // A new score for each case, so that a head kind set by one does not count as the starting
        // value of the next.
        TSpannerScore fresh(3);
        CStemChunk* chosen[] = {fresh.Stem(0, 0, 0), fresh.Stem(2, 1, 0)};
        CStemChunk* other = fresh.Stem(1, 0, 1);
        for (CStemChunk* stem : chosen) stem->SetPreselected();
        const int32_t before = c.value(other);
        // One chosen stem gives the old value for both, which relies on the two starting alike.
        const int32_t chosenBefore = c.value(chosen[1]);
        c.run(*fresh.Staff(), &fresh.direct);
        for (CStemChunk* stem : chosen) EXPECT_NE(c.value(stem), chosenBefore) << c.name;
        // The other stem must be unchanged exactly when the case is limited to preselected stems.
        // For "head kind of all" the flag is false, so there the stem must have changed.
        EXPECT_EQ(c.value(other) == before, c.preselectedOnly) << c.name;
    }
}

TEST_F(StaffForwardersTest, SecondAndFourthVoicesTurnInEveryMeasure) {
    const bool lower = s.Stem(2, 1, 0)->GetStemDirection();
    const bool upper = s.Stem(2, 1, 1)->GetStemDirection();
    // The method's name counts voices from one: its voice 2 is index 1 here. Index 0 therefore
    // keeps its direction.
    Staff()->FlipStemsOfVoices2And4(&s.direct);
    EXPECT_EQ(s.Stem(2, 1, 0)->GetStemDirection(), lower);
    EXPECT_NE(s.Stem(2, 1, 1)->GetStemDirection(), upper);
    // The old direction was read in the last measure; using it for the first relies on the stems
    // of voice 1 starting out alike.
    EXPECT_NE(s.Stem(0, 0, 1)->GetStemDirection(), upper);
}

// Deleting every spanner of a staff takes each out under undo and lays the part out again.
TEST_F(StaffForwardersTest, DeletingAllSpannersRelaysThePartAndUndoBringsThemBack) {
    CUndoTransaction& t = s.Recording();
    t.Begin(44000);
    CHairpinChunkData::CreateHairpin(&t, s.Measure(0), 0x1000, s.Measure(2), 0x6000, CDynamicsChunkData::kCrescendo);
    t.Commit();
    ASSERT_EQ(Staff()->GetLongChunks().size(), 1u);
    // The id is kept because it identifies the spanner after the undo without relying on the
    // object being the same one.
    const uint32_t id = Staff()->GetLongChunks().front()->GetId();

    qvtest::CRecordingLayout layout;
    // Attached around the deletion only, so that creating the hairpin leaves no request in the
    // recording. It is detached again before the undo and before this local object goes away.
    s.score.doc.GetScore()->AttachLayout(&layout);
    t.Begin(44000);
    Staff()->DeleteAllLongChunks(&t);
    t.Commit();
    s.score.doc.GetScore()->AttachLayout(nullptr);

    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    ASSERT_FALSE(layout.parts.empty());
    EXPECT_EQ(layout.parts.back().target, Staff()->GetPart());
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    ASSERT_EQ(Staff()->GetLongChunks().size(), 1u);
    EXPECT_EQ(Staff()->GetLongChunks().front()->GetId(), id);
}

}  // namespace
