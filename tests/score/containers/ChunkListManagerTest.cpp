/*
 * Checks how lists of score chunks are filled by tag, narrowed to a staff or event, sorted and
 * measured. The fixture puts events, stems and notes into a score of two staves and three columns;
 * a test hands their pointers to a manager and compares the list or the extremes it then gives.
 * The managers borrow the chunks, which stay with their measures or on the test's stack.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "score/containers/ChunkListManager.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;
using TList = CChunkListManager::TList;

constexpr int32_t kLine = 0x88004;

class ChunkListManagerTest : public ::testing::Test {
protected:
    ChunkListManagerTest() : score(2, 3), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {}

    CVerticalEventChunk* Event(int column, int staff, int32_t position) {
        auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        score.Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        return event;
    }
    CStemChunk* Stem(CVerticalEventChunk* event, int voice = 0, int32_t pitch = kLine) {
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, 5));
        CNoteChunk::InsertOnStem(&direct, stem, pitch);
        return stem;
    }

    // Stays ahead of direct: members are built in the order they are declared, and direct takes
    // the address of the id counter inside score.doc.
    TColumnScore score;
    CUndoTransaction direct;
};

// The list goes in out of order. After the sort upper1 leads although its position 100 is larger
// than upper2's 50, because column 0 comes before column 1.
TEST_F(ChunkListManagerTest, KeepStaffKeepsTheEntriesOfOneStaff) {
    CStemChunk* upper1 = Stem(Event(0, 0, 100));
    CStemChunk* lower = Stem(Event(0, 1, 100));
    CStemChunk* upper2 = Stem(Event(1, 0, 50));
    CStemListManager manager;
    EXPECT_EQ(manager.Collect({upper2, lower, upper1}), 3);
    EXPECT_EQ(manager.KeepStaff(score.Staff(0)), 2);
    manager.Sort();
    EXPECT_EQ(manager.GetFirst(), upper1);
    EXPECT_EQ(manager.GetLast(), upper2);
}

// Stem, rest and tablature stem sit in voices 0, 1 and 2 of one event, so a single list holds
// every tag the four managers tell apart.
TEST_F(ChunkListManagerTest, EachManagerCollectsItsOwnTags) {
    CVerticalEventChunk* event = Event(0, 0, 100);
    CChunk* stem = Stem(event, 0);
    CChunk* rest = CRestChunk::InsertInVoice(&direct, event, 1, 4);
    CChunk* tab = CTabulatureStemChunk::InsertInVoice(&direct, event, 2, 4);
    CChunk* note = static_cast<CStemChunk*>(stem)->GetFirstNote();
    const TList all{stem, rest, tab, note, event};
    struct TCase {
        CChunkListManager* manager;
        TList expected;
    };
    CStemListManager stems;
    CDurationChunkListManager durations;
    CNoteChunkListManager notes;
    CVeListManager events;
    for (const TCase& c : {TCase{&stems, {stem}}, TCase{&durations, {stem, rest, tab}}, TCase{&notes, {note}},
                           TCase{&events, {event}}}) {
        EXPECT_EQ(c.manager->Collect(all), int32_t(c.expected.size()));
        EXPECT_EQ(c.manager->GetList(), c.expected);
    }
}

// Column outranks position: the chord at 20000 in column 0 sorts before the note at 10 in column
// 1. Within the chord, kLine - 2 comes before kLine + 4.
TEST_F(ChunkListManagerTest, NotesSortByColumnThenPositionThenPitch) {
    CVerticalEventChunk* late = Event(1, 0, 10);
    CStemChunk* chord = Stem(Event(0, 0, 20000), 0, kLine + 4);
    CNoteChunk* low = CNoteChunk::InsertOnStem(&direct, chord, kLine - 2);
    // Which of its two notes the chord lists first is not assumed; high is whichever is not low.
    CNoteChunk* high = chord->GetFirstNote() == low ? chord->GetLastNote() : chord->GetFirstNote();
    CNoteChunk* later = Stem(late)->GetFirstNote();
    CNoteChunkListManager manager;
    manager.Collect({later, high, low});
    EXPECT_EQ(manager.KeepStaff(score.Staff(0)), 3);
    manager.Sort();
    EXPECT_EQ(manager.GetList(), (TList{low, high, later}));
    EXPECT_EQ(manager.KeepVerticalEvent(chord->GetVerticalEvent()), 2);
    int32_t lowest = 0, highest = 0;
    manager.GetPitchRange(lowest, highest);
    EXPECT_EQ(lowest, kLine - 2);
    EXPECT_EQ(highest, kLine + 4);
}

// b is collected before a and both share one event, so a stable sort leaves b first. loose was
// never put into a measure, so it has neither event nor staff.
TEST_F(ChunkListManagerTest, EqualKeysKeepTheirOrderAndEntriesWithoutEventSortFirst) {
    CVerticalEventChunk* event = Event(0, 0, 100);
    CChunk* a = Stem(event, 0);
    CChunk* b = Stem(event, 1);
    CStemChunk loose(score.doc.GetIdCounter().Next());
    CStemListManager manager;
    manager.Collect({b, a, &loose});
    manager.Sort();
    EXPECT_EQ(manager.GetList(), (TList{&loose, b, a}));
    EXPECT_EQ(manager.KeepStaff(score.Staff(0)), 2) << "an entry without staff is dropped";
}

TEST_F(ChunkListManagerTest, ExtremesOfAnEmptyListAndOfEvents) {
    CStemListManager empty;
    EXPECT_EQ(empty.GetFirst(), nullptr);
    EXPECT_EQ(empty.GetLast(), nullptr);
    EXPECT_EQ(empty.GetMaxTop(), 0);
    EXPECT_EQ(empty.GetMinBottom(), 0x7FFFFFFF);
    CVeListManager noEvents;
    EXPECT_EQ(noEvents.GetMinBottom(), 0x7FFFFFFF);
    // Both start values differ from the expected ones, so the checks show that an empty list
    // overwrites them, leaving lowest above highest.
    int32_t lowest = 0, highest = 1;
    CNoteChunkListManager().GetPitchRange(lowest, highest);
    EXPECT_EQ(lowest, 0x7FFFFFFF);
    EXPECT_EQ(highest, 0);

    CVerticalEventChunk* event = Event(0, 0, 100);
    CStemChunk* stem = Stem(event, 0);
    CDurationChunk* rest = CRestChunk::InsertInVoice(&direct, event, 1, 4);
    CStemListManager stems;
    stems.Collect({stem});
    // Every voice of the stem's event counts, the rest too.
    EXPECT_EQ(stems.GetMaxTop(), event->GetTopY());
    EXPECT_EQ(stems.GetMinBottom(), std::min(stem->GetBottomY(false), rest->GetBottomY(false)));
    CVeListManager events;
    events.Collect({event});
    EXPECT_EQ(events.GetMinBottom(), stems.GetMinBottom());
}

}  // namespace
